// Cost of the per-set jackknife per data set: Exp2 data sets a·exp(b·x) of
// eight points each, no global parameter, refitted by INIT and ONEEX (as
// JACK1 does) once per left-out point. Every refit touches its own set
// only, so "time_per_set" should stay flat from 10 to 3000 sets; a rise shows
// work that grows with the number of sets inside a refit.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRun.h"

namespace {

// Per-set Exp2 decays, each with its own a and b.
void prepareLocalDecays(RunObjects& run, int nSets)
{
    run.funclib.Pick_Func("Exp2");
    run.pardef.setRule(run.funclib.Get_Rules());
    for (int s = 0; s < nSets; ++s) {
        run.pardef.Add_Set("set" + std::to_string(s + 1));
        run.pardef.Add_PAR("a", 1, 10000, 2, 0, 100);
        run.pardef.Add_PAR("b", -10, -0.1, 2, 0, -1.0);
        addDecayPoints(run.pardef, s);
    }
    run.pardef.prep();
    run.method.Add({"METHOD", "ONEEX"});
}

void perSetJackknife(benchmark::State& state)
{
    const int nSets = static_cast<int>(state.range(0));
    RunObjects run;
    prepareLocalDecays(run, nSets);
    FittedRun fitted(run, "kivar_jack_bench.out", "-jack");
    for (auto _ : state) {
        fitted.fit->run_JACK();
        benchmark::DoNotOptimize(fitted.fit->sd.chi2);
    }
    state.counters["sets"] = nSets;
    state.counters["time_per_set"] =
        benchmark::Counter(nSets, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(perSetJackknife)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
