// Cost of the two-state CPMG model per data point: value-and-gradient calls
// of CPMG_Richards over a global data set (two fields, 15 pulse rates per
// field, many residues, shared kex and papb), swept as the fitting engine
// sweeps it: points in input order, parameters filled through each point's map.
#include <benchmark/benchmark.h>

#include <vector>

#include "Data.h"
#include "func_cpmg2.h"

namespace {

const double fields[2] = {318.34, 509.34};   // 15N at 11.7 T and 18.8 T: ppm to rad/s

struct Problem {
    std::vector<Data> points;
    std::vector<double> par;   // kex, papb, then dw and two R20 per residue
    std::vector<bool> fixed;
};

// Residue r uses dw at 2 + 3r and R20 of field j at 3 + 3r + j.
Problem makeProblem(int residues, bool fieldsInterleaved)
{
    Problem pr;
    pr.par = {1200.0, 0.06};
    for (int r = 0; r < residues; ++r) {
        pr.par.push_back(0.5 + 0.03 * r);
        pr.par.push_back(10.0);
        pr.par.push_back(13.0);
    }
    pr.fixed.assign(pr.par.size(), false);
    // Input files list a residue's points field by field; interleaving the
    // fields makes every call change the memo key.
    for (int r = 0; r < residues; ++r)
        for (int i = 0; i < 30; ++i) {
            int field = fieldsInterleaved ? i % 2 : i / 15;
            int rate = fieldsInterleaved ? i / 2 : i % 15;
            Data d;
            d.x = {133.33 * (rate + 1), 298.0, fields[field]};
            d.index = {1, field + 1};
            d.map = {2 + 3 * r, 0, 1, 3 + 3 * r + field};
            pr.points.push_back(d);
        }
    return pr;
}

void sweep(benchmark::State& state, bool interleaved)
{
    Problem pr = makeProblem(static_cast<int>(state.range(0)), interleaved);
    std::vector<double> dyda(pr.par.size());
    double p[4];
    double trial = 0.0;
    for (auto _ : state) {
        // Each sweep sees new parameter values, as every minimiser step does.
        trial += 1e-3;
        pr.par[0] = 1200.0 + trial;
        double chi2 = 0.0;
        for (const Data& d : pr.points) {
            for (int k = 0; k < 4; ++k) p[k] = pr.par[d.map[k]];
            double y = fcpmg_richards(d, p, dyda, pr.fixed);
            chi2 += y * y + dyda[d.map[1]];
        }
        benchmark::DoNotOptimize(chi2);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pr.points.size()));
}

void BM_RichardsGradient(benchmark::State& state) { sweep(state, false); }
void BM_RichardsGradientFieldsInterleaved(benchmark::State& state) { sweep(state, true); }

}  // namespace

BENCHMARK(BM_RichardsGradient)->Arg(10)->Arg(100);
BENCHMARK(BM_RichardsGradientFieldsInterleaved)->Arg(100);
