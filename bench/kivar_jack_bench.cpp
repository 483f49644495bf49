// Cost of the per-set jackknife per data set: Exp2 data sets a·exp(b·x) of
// eight points each, no global parameter, refitted by INIT and ONEEX (as
// JACK1 does) once per left-out point. Every refit touches its own set
// only, so "time_per_set" should stay flat from 10 to 3000 sets; a rise shows
// work that grows with the number of sets inside a refit.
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

struct LocalDecays {
    explicit LocalDecays(int nSets)
    {
        funclib.Pick_Func("Exp2");
        pardef.setRule(funclib.Get_Rules());
        for (int s = 0; s < nSets; ++s) {
            pardef.Add_Set("set" + std::to_string(s + 1));
            pardef.Add_PAR("a", 1, 10000, 2, 0, 100);
            pardef.Add_PAR("b", -10, -0.1, 2, 0, -1.0);
            const double amplitude = 50.0 + 7.0 * (s % 40);
            for (int p = 0; p < 8; ++p) {
                double x = 0.05 * p;
                double noise = 0.01 * amplitude * std::sin(12.9898 * (s * 8 + p));
                pardef.Add_DATA({x}, {0}, amplitude * std::exp(-3.0 * x) + noise,
                                0.01 * amplitude);
            }
        }
        pardef.prep();
        method.Add({"METHOD", "ONEEX"});
        output = (std::filesystem::temp_directory_path() / "kivar_jack_bench.out").string();
        fit = std::make_unique<Fit>(version, funclib, method, pardef, calc, xmgr, output, 0, 6);
        fit->run_FIT(false);
    }
    ~LocalDecays() { std::filesystem::remove(output + "-jack"); }

    std::string version = "2.4.4";
    Funclib funclib;
    Method method;
    ParDef pardef;
    Calc calc;
    Xmgr xmgr;
    std::string output;
    std::unique_ptr<Fit> fit;
};

void perSetJackknife(benchmark::State& state)
{
    const int nSets = static_cast<int>(state.range(0));
    LocalDecays problem(nSets);
    for (auto _ : state) {
        problem.fit->run_JACK();
        benchmark::DoNotOptimize(problem.fit->sd.chi2);
    }
    state.counters["sets"] = nSets;
    state.counters["time_per_set"] =
        benchmark::Counter(nSets, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(perSetJackknife)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
