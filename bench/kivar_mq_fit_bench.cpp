// The real six-coherence MQ-CPMG example fitted as the program fits it: the
// input file read, a 256-point GRID and ONEEX with MQCPMG_Matrix2_p over 210
// points (the error analysis that the example asks for is not run).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRun.h"
#include "Setup.h"

namespace {

void mqExampleFit(benchmark::State& state)
{
    const std::string input = std::string(SOURCE_DIR) + "/examples/korzhnev-mq/korzhnev-mq.in";
    for (auto _ : state) {
        RunObjects run;
        Setup setup;
        std::string args[] = {"kivar", "-i", input, "-o", "unused.out"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data()};
        setup.ProcCmdLine(5, argv, run.xmgr);
        setup.ReadInputFile(run.funclib, run.method, run.pardef, run.calc, run.xmgr);
        run.pardef.prep();
        Fit fit(run.version, run.funclib, run.method, run.pardef, run.calc, run.xmgr, "unused.out",
                0, 6);
        fit.run_FIT(false);
        // The label keeps the fit from being optimised away (DoNotOptimize
        // on a double may clobber it with this compiler).
        state.counters["points"] = static_cast<double>(run.pardef.data.size());
        state.SetLabel("X2/DoF " + std::to_string(fit.best.chi2 / run.pardef.gDoF()));
    }
}

}  // namespace

BENCHMARK(mqExampleFit)->Unit(benchmark::kSecond)->Iterations(1);
