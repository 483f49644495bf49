// Cost of the Monte Carlo analysis per simulation: one Exp2 decay of eight
// points refitted by INIT and ONEEX (as MONTE1 does) for 2000 and 20000
// simulations. The chi-square lists are sorted once at the end, so
// "time_per_simulation" should stay flat; a rise shows per-simulation work
// that grows with the number of simulations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchRun.h"

namespace {

// One Exp2 decay with MONTE1 simulations.
void prepareDecay(RunObjects& run, int simulations)
{
    run.funclib.Pick_Func("Exp2");
    run.pardef.setRule(run.funclib.Get_Rules());
    run.pardef.Add_Set("decay");
    run.pardef.Add_PAR("a", 100, 2000, 2, 0, 1000);
    run.pardef.Add_PAR("b", -20, -0.1, 2, 0, -5);
    for (int p = 0; p < 8; ++p) {
        double x = 0.05 * p;
        run.pardef.Add_DATA({x}, {0}, 1000.0 * std::exp(-5.0 * x) + 20.0 * std::sin(3.7 * p), 20.0);
    }
    run.pardef.prep();
    run.method.Add({"METHOD", "ONEEX"});
    run.calc.SetMonte(1, simulations);
}

void monteCarlo(benchmark::State& state)
{
    const int simulations = static_cast<int>(state.range(0));
    RunObjects run;
    prepareDecay(run, simulations);
    FittedRun fitted(run, "kivar_monte_bench.out", "-monte");
    for (auto _ : state) {
        fitted.fit->run_MONTE();
        benchmark::DoNotOptimize(fitted.fit->sd.chi2);
    }
    state.counters["simulations"] = simulations;
    state.counters["time_per_simulation"] =
        benchmark::Counter(simulations, benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(monteCarlo)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
