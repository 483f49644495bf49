// Cost of the MQ-CPMG models per data point: value-only and value-and-gradient
// calls over a six-coherence data set at two fields (pulse counts 1 to 40 in
// T = 30 ms), swept as the fitting engine sweeps it. kex changes at every
// sweep, so every curve needs its eigen-decompositions anew, as after a step
// of the minimiser.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data.h"
#include "func_mqcpmg.h"

namespace {

const double fields[2] = {3769.91, 5026.55};   // 2*pi*600 and 2*pi*800: ppm of 1H to rad/s

struct Problem {
    std::vector<Data> points;
    std::vector<double> par;   // the exchange parameters, then one R20 per curve
    std::vector<bool> fixed;
};

// Points of every code and field; the exchange parameters take map entries
// 0 .. nExchange-1, the curve's R20 the next free one.
Problem makeProblem(const std::vector<double>& exchange)
{
    Problem pr;
    pr.par = exchange;
    const double T = 0.03;
    for (int code = 0; code < 6; ++code)
        for (int f = 0; f < 2; ++f) {
            int r20 = static_cast<int>(pr.par.size());
            pr.par.push_back(10.0);
            for (int n : {1, 2, 3, 4, 6, 8, 10, 13, 16, 20, 25, 30, 35, 40}) {
                Data d;
                d.x = {2.0 * n / T, T, T, fields[f], static_cast<double>(code)};
                d.index = {0, code, f + 1};
                for (size_t k = 0; k < exchange.size(); ++k) d.map.push_back(static_cast<int>(k));
                d.map.push_back(r20);
                pr.points.push_back(d);
            }
        }
    pr.fixed.assign(pr.par.size(), false);
    return pr;
}

void sweep(benchmark::State& state, ModelFunc f, const std::vector<double>& exchange, bool gradient)
{
    Problem pr = makeProblem(exchange);
    std::vector<double> dyda(gradient ? pr.par.size() : 0);
    std::vector<bool> noFixed;
    const std::vector<bool>& fixed = gradient ? pr.fixed : noFixed;
    double p[10];
    double trial = 0.0;
    for (auto _ : state) {
        trial += 1e-3;
        pr.par[2] = exchange[2] + trial;
        double chi2 = 0.0;
        for (const Data& d : pr.points) {
            for (size_t k = 0; k < d.map.size(); ++k) p[k] = pr.par[d.map[k]];
            double r = f(d, p, dyda, fixed) - 12.0;
            chi2 += r * r;
        }
        benchmark::DoNotOptimize(chi2);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pr.points.size()));
}

const std::vector<double> twoState = {-0.25, 0.12, 600.0, 0.06};
const std::vector<double> threeState = {-0.25, 0.12, 0.3, -0.1, 0.06, 0.03, 600.0, 300.0, 200.0};

void BM_Richards_p(benchmark::State& s) { sweep(s, fmqcpmg_richards_p, twoState, s.range(0)); }
void BM_Matrix2_p(benchmark::State& s) { sweep(s, fmqcpmg_matrix2_p, twoState, s.range(0)); }
void BM_Matrix3_p(benchmark::State& s) { sweep(s, fmqcpmg_matrix3_p, threeState, s.range(0)); }

}  // namespace

// Argument: 0 value only, 1 value and gradient.
BENCHMARK(BM_Richards_p)->Arg(0)->Arg(1);
BENCHMARK(BM_Matrix2_p)->Arg(0)->Arg(1);
BENCHMARK(BM_Matrix3_p)->Arg(0)->Arg(1);
