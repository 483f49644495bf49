// The objects of one kivar run, as main owns them, and synthetic decays for
// the engine benchmarks.
#ifndef KIVAR_BENCH_RUN_H
#define KIVAR_BENCH_RUN_H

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

struct RunObjects {
    std::string version = "2.4.4";
    Funclib funclib;
    Method method;
    ParDef pardef;
    Calc calc;
    Xmgr xmgr;
};

// Eight points of set s: a·exp(-3x), a = 50 + 7·(s mod 40), with a
// deterministic ripple and errors of 1 % of a.
inline void addDecayPoints(ParDef& pardef, int s)
{
    const double amplitude = 50.0 + 7.0 * (s % 40);
    for (int p = 0; p < 8; ++p) {
        double x = 0.05 * p;
        double noise = 0.01 * amplitude * std::sin(12.9898 * (s * 8 + p));
        pardef.Add_DATA({x}, {0}, amplitude * std::exp(-3.0 * x) + noise, 0.01 * amplitude);
    }
}

// A prepared run fitted once, writing its analysis file (output + suffix)
// under the temporary directory; the file is removed at the end.
struct FittedRun {
    FittedRun(RunObjects& run, const std::string& name, const std::string& suffix)
        : output((std::filesystem::temp_directory_path() / name).string()), analysisFile(output + suffix)
    {
        fit = std::make_unique<Fit>(run.version, run.funclib, run.method, run.pardef, run.calc,
                                    run.xmgr, output, 0, 6);
        fit->run_FIT(false);
    }
    ~FittedRun() { std::filesystem::remove(analysisFile); }
    FittedRun(const FittedRun&) = delete;
    FittedRun& operator=(const FittedRun&) = delete;

    std::string output;
    std::string analysisFile;
    std::unique_ptr<Fit> fit;
};

#endif
