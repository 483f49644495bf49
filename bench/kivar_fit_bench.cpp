// Cost of a global fit per data set: Exp2 data sets a_s·exp(k·x) with a
// shared rate k and one amplitude per set, fitted with METHOD ONE from a
// distant start (engine construction, INIT, the nested minimisation and the
// covariance). "time_per_set" should stay flat from 10 to 1000 sets; a rise
// shows work that grows faster than the data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "Calc.h"
#include "Fit.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Xmgr.h"

namespace {

struct GlobalDecays {
    explicit GlobalDecays(int nSets)
    {
        funclib.Pick_Func("Exp2");
        pardef.setRule(funclib.Get_Rules());
        pardef.Add_GPAR("k", -10, -0.1, 2, 0, -1.0);
        for (int s = 0; s < nSets; ++s) {
            pardef.Add_Set("set" + std::to_string(s + 1));
            pardef.Add_PAR("a", 1, 10000, 2, 0, 100);
            pardef.Add_PAR("b", "k");
            const double amplitude = 50.0 + 7.0 * (s % 40);
            for (int p = 0; p < 8; ++p) {
                double x = 0.05 * p;
                double noise = 0.01 * amplitude * std::sin(12.9898 * (s * 8 + p));
                pardef.Add_DATA({x}, {0}, amplitude * std::exp(-3.0 * x) + noise,
                                0.01 * amplitude);
            }
        }
        pardef.prep();
        method.Add({"METHOD", "ONE"});
    }

    std::string version = "2.4.4";
    Funclib funclib;
    Method method;
    ParDef pardef;
    Calc calc;
    Xmgr xmgr;
};

void globalExp2(benchmark::State& state)
{
    const int nSets = static_cast<int>(state.range(0));
    GlobalDecays problem(nSets);
    for (auto _ : state) {
        Fit fit(problem.version, problem.funclib, problem.method, problem.pardef, problem.calc,
                problem.xmgr, "unused.out", 0, 6);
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
