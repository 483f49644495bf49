// Cost of the three-state CPMG models per data point: value-only calls and
// value-and-gradient calls (one more worker call per adjustable parameter)
// over two fields and 15 pulse rates, as the fitting engine sweeps a data
// set. A parameter changes at every sweep, so each field's curve needs its
// 3x3 eigen-decompositions anew, as after a step of the minimiser.
#include <benchmark/benchmark.h>

#include <vector>

#include "Data.h"
#include "func_cpmg3.h"

namespace {

const double fields[2] = {318.3348, 509.3357};   // 15N at 500 and 800 MHz

struct Problem {
    ModelFunc model;
    std::vector<Data> points;
    std::vector<double> par;
    std::vector<bool> fixed;
};

// 30 points; every slot maps to its own parameter, R20 to one per field.
Problem makeProblem(ModelFunc model, std::vector<double> par, std::vector<double> xTail, int fieldCol)
{
    Problem pr{model, {}, par, {}};
    size_t slots = par.size();
    pr.par.push_back(par.back() + 2.0);   // R20 of the second field
    pr.fixed.assign(pr.par.size(), false);
    for (int f = 0; f < 2; ++f)
        for (int i = 1; i <= 15; ++i) {
            Data d;
            d.x = {133.34 * i};
            d.x.insert(d.x.end(), xTail.begin(), xTail.end());
            d.x[fieldCol] = fields[f];
            for (size_t k = 0; k < slots; ++k) d.map.push_back(static_cast<int>(k));
            d.map.back() = static_cast<int>(slots - 1 + f);
            pr.points.push_back(d);
        }
    return pr;
}

Problem matrix3()
{
    return makeProblem(fcpmg_matrix3, {3.0, -2.0, 150.0, 1500.0, 100.0, 500.0, 50.0, 10.0},
                       {0.04, 0.0, 0.0}, 3);
}

Problem bind3c2F1B()
{
    return makeProblem(fcpmg_bind3c_2F1B,
                       {3.0, -2.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0, 5e-4, 4e-4, 10.0},
                       {0.0, 0.0, 0.0, 1.5}, 3);
}

void sweep(benchmark::State& state, Problem pr, bool gradient)
{
    std::vector<double> dyda(gradient ? pr.par.size() : 0);
    std::vector<bool> noFixed;
    const std::vector<bool>& fixed = gradient ? pr.fixed : noFixed;
    std::vector<double> p(pr.points[0].map.size());
    double trial = 0.0;
    for (auto _ : state) {
        trial += 1e-6;
        pr.par[2] *= 1.0 + trial * 1e-9;
        double chi2 = 0.0;
        for (const Data& d : pr.points) {
            for (size_t k = 0; k < p.size(); ++k) p[k] = pr.par[d.map[k]];
            double y = pr.model(d, p.data(), dyda, fixed);
            chi2 += y * y;
        }
        benchmark::DoNotOptimize(chi2);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pr.points.size()));
}

void BM_Matrix3Value(benchmark::State& state) { sweep(state, matrix3(), false); }
void BM_Matrix3Gradient(benchmark::State& state) { sweep(state, matrix3(), true); }
void BM_Bind3c2F1BValue(benchmark::State& state) { sweep(state, bind3c2F1B(), false); }
void BM_Bind3c2F1BGradient(benchmark::State& state) { sweep(state, bind3c2F1B(), true); }

}  // namespace

BENCHMARK(BM_Matrix3Value);
BENCHMARK(BM_Matrix3Gradient);
BENCHMARK(BM_Bind3c2F1BValue);
BENCHMARK(BM_Bind3c2F1BGradient);
