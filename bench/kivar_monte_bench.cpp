// Cost of the Monte Carlo analysis per simulation: one Exp2 decay of eight
// points refitted by INIT and ONEEX (as MONTE1 does) for 2000 and 20000
// simulations. The chi-square lists are sorted once at the end, so
// "time_per_simulation" should stay flat; a rise shows per-simulation work
// that grows with the number of simulations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Calc.h"
#include "Fit.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Xmgr.h"

namespace {

struct Decay {
    explicit Decay(int simulations)
    {
        funclib.Pick_Func("Exp2");
        pardef.setRule(funclib.Get_Rules());
        pardef.Add_Set("decay");
        pardef.Add_PAR("a", 100, 2000, 2, 0, 1000);
        pardef.Add_PAR("b", -20, -0.1, 2, 0, -5);
        for (int p = 0; p < 8; ++p) {
            double x = 0.05 * p;
            pardef.Add_DATA({x}, {0}, 1000.0 * std::exp(-5.0 * x) + 20.0 * std::sin(3.7 * p),
                            20.0);
        }
        pardef.prep();
        method.Add({"METHOD", "ONEEX"});
        calc.SetMonte(1, simulations);
        output = (std::filesystem::temp_directory_path() / "kivar_monte_bench.out").string();
        fit = std::make_unique<Fit>(version, funclib, method, pardef, calc, xmgr, output, 0, 6);
        fit->run_FIT(false);
    }
    ~Decay() { std::filesystem::remove(output + "-monte"); }

    std::string version = "2.4.4";
    Funclib funclib;
    Method method;
    ParDef pardef;
    Calc calc;
    Xmgr xmgr;
    std::string output;
    std::unique_ptr<Fit> fit;
};

void monteCarlo(benchmark::State& state)
{
    const int simulations = static_cast<int>(state.range(0));
    Decay problem(simulations);
    for (auto _ : state) {
        problem.fit->run_MONTE();
        benchmark::DoNotOptimize(problem.fit->sd.chi2);
    }
    state.counters["simulations"] = simulations;
    state.counters["time_per_simulation"] =
        benchmark::Counter(simulations, benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(monteCarlo)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
