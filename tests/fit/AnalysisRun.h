#ifndef TEST_ANALYSIS_RUN_H
#define TEST_ANALYSIS_RUN_H

// A whole kivar run built in the test process from an input text, for the
// error analyses and the plot files: the real input reader fills the run's
// objects, a few probe models join the registry, and the random numbers can
// be seeded.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Calc.h"
#include "Fit.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Random.h"
#include "RunProgram.h"
#include "Setup.h"
#include "Xmgr.h"

namespace analysis {

// ---- Seeded random numbers -------------------------------------------------
// Every draw builds a generator from the seed source; counting seeds give a
// reproducible stream, and the count tells which draw is being made.
inline std::uint32_t seedCount = 0;
inline std::uint32_t countingSeed() { return ++seedCount; }

struct SeededDraws {
    explicit SeededDraws(std::uint32_t start)
    {
        seedCount = start;
        setSeedSource(countingSeed);
    }
    ~SeededDraws() { setSeedSource(nullptr); }
    SeededDraws(const SeededDraws&) = delete;
    SeededDraws& operator=(const SeededDraws&) = delete;
};

// ---- Probe models ------------------------------------------------------------
// The run whose point lists the probes watch (null: not watched).
inline const ParDef* watched = nullptr;
// False once a model call saw a point list out of input order.
inline bool inputOrderKept = true;
// While seedCount equals this, ProbeLine and ProbeQuad are not a number.
inline std::uint32_t poisonedDraw = 0;

inline bool poisoned() { return poisonedDraw != 0 && seedCount == poisonedDraw; }

inline void watchOrder(const Data& point)
{
    if (!watched || point.set < 0 || static_cast<size_t>(point.set) >= watched->SETsize()) return;
    const std::vector<int>& own = watched->pointsBySet[point.set];
    if (!std::is_sorted(own.begin(), own.end()) ||
        !std::is_sorted(watched->activePoints.begin(), watched->activePoints.end()))
        inputOrderKept = false;
}

// f = a + b*x.
inline double probeLine(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>&)
{
    watchOrder(point);
    if (poisoned()) return std::numeric_limits<double>::quiet_NaN();
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = point.x[0];
    }
    return p[0] + p[1] * point.x[0];
}

// f = a + b*x + c*x^2 with one index digit (CALC lines need one).
inline double probeQuad(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>&)
{
    const double x = point.x[0];
    if (poisoned()) return std::numeric_limits<double>::quiet_NaN();
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = x;
        dyda[point.map[2]] = x * x;
    }
    return p[0] + p[1] * x + p[2] * x * x;
}

// f = a + b*x with noise through the delay in the second x value.
inline double probeDelay(const Data& point, double* p, std::vector<double>& dyda,
                         const std::vector<bool>&)
{
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = point.x[0];
    }
    return p[0] + p[1] * point.x[0];
}

// f = a + b*x0 + x1 with one index digit; not a number for x0 < 0.
inline double probePlane(const Data& point, double* p, std::vector<double>& dyda,
                         const std::vector<bool>&)
{
    if (point.x[0] < 0) return std::numeric_limits<double>::quiet_NaN();
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = point.x[0];
    }
    return p[0] + p[1] * point.x[0] + point.x[1];
}

inline void registerProbes(Funclib& lib)
{
    int i = lib.Define_Func(probeLine, "ProbeLine", "f(x) = A + Bx", "EXP", 1, 0, 0);
    lib.Define_Parm(i, "a", -1e9, 1e9, "");
    lib.Define_Parm(i, "b", -1e9, 1e9, "");
    i = lib.Define_Func(probeQuad, "ProbeQuad", "f(x) = A + Bx + Cx^2", "EXP", 1, 1, 0);
    lib.Define_Parm(i, "a", -1e9, 1e9, "0");
    lib.Define_Parm(i, "b", -1e9, 1e9, "0");
    lib.Define_Parm(i, "c", -1e9, 1e9, "0");
    i = lib.Define_Func(probeDelay, "ProbeDelay", "f(x, tau) = A + Bx", "EXP", 2, 0, 1);
    lib.Define_Parm(i, "a", -1e9, 1e9, "");
    lib.Define_Parm(i, "b", -1e9, 1e9, "");
    i = lib.Define_Func(probePlane, "ProbePlane", "f(x, y) = A + Bx + y", "CT-CPMG", 2, 1, 0);
    lib.Define_Parm(i, "a", -1e9, 1e9, "0");
    lib.Define_Parm(i, "b", -1e9, 1e9, "0");
}

// ---- Working directory -------------------------------------------------------
// Plot files go to the working directory: tests that write them move there.
struct InDir {
    explicit InDir(const std::string& dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) before = buf;
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~InDir()
    {
        if (!before.empty() && chdir(before.c_str()) != 0) std::abort();
    }
    InDir(const InDir&) = delete;
    InDir& operator=(const InDir&) = delete;
    std::string before;
};

// ---- The run -----------------------------------------------------------------
struct AnalysisRun {
    // Reads input (written to dir/run.in) with "-o dir/run.out" and options.
    AnalysisRun(const std::string& directory, const std::string& input,
                const std::vector<std::string>& options = {})
        : dir(directory)
    {
        writeFile(dir + "/run.in", input);
        std::vector<std::string> args = {"kivar", "-i", dir + "/run.in", "-o", dir + "/run.out"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        setup.ProcCmdLine(static_cast<int>(args.size()), argv.data(), xmgr);
        registerProbes(funclib);
        setup.ReadInputFile(funclib, methods, pardef, calc, xmgr);
        pardef.prep();
        fit = std::make_unique<Fit>(version, funclib, methods, pardef, calc, xmgr,
                                    setup.GetOutputFile(), setup.IsVerb(), setup.GetPrec());
    }
    ~AnalysisRun() { watched = nullptr; }
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    std::string file(const std::string& suffix) const { return readFile(dir + "/run.out" + suffix); }

    std::string dir;
    std::string version = "2.4.4";
    Setup setup;
    Xmgr xmgr;
    Funclib funclib;
    ParDef pardef;
    Method methods;
    Calc calc;
    std::unique_ptr<Fit> fit;
};

// The state that the analyses change and must give back exactly.
struct AnalysisState {
    explicit AnalysisState(const ParDef& pd)
        : active(pd.activePoints), bySet(pd.pointsBySet), globalDoF(pd.gDoF()),
          localDoF(pd.localDoF)
    {
        for (const Data& d : pd.data) {
            std::uint64_t bits;
            std::memcpy(&bits, &d.y, sizeof bits);
            yBits.push_back(bits);
        }
    }
    bool operator==(const AnalysisState& o) const
    {
        return active == o.active && bySet == o.bySet && globalDoF == o.globalDoF &&
               localDoF == o.localDoF && yBits == o.yBits;
    }

    std::vector<int> active;
    std::vector<std::vector<int>> bySet;
    int globalDoF;
    std::vector<int> localDoF;
    std::vector<std::uint64_t> yBits;
};

// The lines of a text, without their line ends.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace analysis

#endif
