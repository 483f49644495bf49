// Cost of a global fit per data set: Exp2 data sets a_s·exp(k·x) with a
// shared rate k and one amplitude per set, fitted with METHOD ONE from a
// distant start (engine construction, INIT, the nested minimisation and the
// covariance). "time_per_set" should stay flat from 10 to 1000 sets; a rise
// shows work that grows faster than the data.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRun.h"

namespace {

// Exp2 decays with one amplitude per set and the shared rate k.
void prepareGlobalDecays(RunObjects& run, int nSets)
{
    run.funclib.Pick_Func("Exp2");
    run.pardef.setRule(run.funclib.Get_Rules());
    run.pardef.Add_GPAR("k", -10, -0.1, 2, 0, -1.0);
    for (int s = 0; s < nSets; ++s) {
        run.pardef.Add_Set("set" + std::to_string(s + 1));
        run.pardef.Add_PAR("a", 1, 10000, 2, 0, 100);
        run.pardef.Add_PAR("b", "k");
        addDecayPoints(run.pardef, s);
    }
    run.pardef.prep();
    run.method.Add({"METHOD", "ONE"});
}

void globalExp2(benchmark::State& state)
{
    const int nSets = static_cast<int>(state.range(0));
    RunObjects run;
    prepareGlobalDecays(run, nSets);
    for (auto _ : state) {
        Fit fit(run.version, run.funclib, run.method, run.pardef, run.calc, run.xmgr, "unused.out", 0,
                6);
        fit.run_FIT(false);
        benchmark::DoNotOptimize(fit.saved.chi2);
    }
    state.counters["sets"] = nSets;
    state.counters["time_per_set"] =
        benchmark::Counter(nSets, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(globalExp2)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
