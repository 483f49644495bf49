#ifndef TEST_FIT_PROBLEM_H
#define TEST_FIT_PROBLEM_H

// A run built in code for the engine's tests: the registry with a few small
// test models added, a parameter model filled through ParDef's own entry
// points, and the engine on top.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Calc.h"
#include "Fit.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Xmgr.h"

namespace fitproblem {

const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Parameter values of every model call with derivatives (one objective
// evaluation of the minimiser calls the model once per point).
inline std::vector<std::vector<double>> derivativeCalls;
// Parameter values of every value-only call.
inline std::vector<std::vector<double>> valueCalls;

inline void record(const Data& point, const double* p, size_t n, const std::vector<double>& dyda)
{
    if (point.x[0] != 1.0) return;  // one entry per evaluation: the point at x = 1
    (dyda.empty() ? valueCalls : derivativeCalls).emplace_back(p, p + n);
}

// f = p·x; not a number for x < 0.
inline double testScale(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>&)
{
    const double x = point.x[0];
    record(point, p, 1, dyda);
    if (x < 0) return notANumber;
    if (!dyda.empty()) dyda[point.map[0]] = x;
    return p[0] * x;
}

// The slope factor that testLiar reports instead of 1.
inline double liarSlope(double p) { return 0.1 * (1.0 - p) * (1.0 - p) + 1e-3; }

// f = p·x with a derivative far too small, the more so near p = 1: the
// minimiser overshoots, more and more as it closes in.
inline double testLiar(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>&)
{
    record(point, p, 1, dyda);
    if (!dyda.empty()) dyda[point.map[0]] = liarSlope(p[0]) * point.x[0];
    return p[0] * point.x[0];
}

// f = p·x with a derivative 100 times too large: every step covers a
// hundredth of the way, so a minimisation ends on its pass limit.
inline double testSluggish(const Data& point, double* p, std::vector<double>& dyda,
                           const std::vector<bool>&)
{
    record(point, p, 1, dyda);
    if (!dyda.empty()) dyda[point.map[0]] = 100.0 * point.x[0];
    return p[0] * point.x[0];
}

// f = a + b·x + c·x².
inline double testQuad(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>&)
{
    const double x = point.x[0];
    record(point, p, 3, dyda);
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = x;
        dyda[point.map[2]] = x * x;
    }
    return p[0] + p[1] * x + p[2] * x * x;
}

// f = r·x with one index digit: r_1, r_2, ... are separate parameters.
inline double testIndexed(const Data& point, double* p, std::vector<double>& dyda,
                          const std::vector<bool>&)
{
    if (!dyda.empty()) dyda[point.map[0]] = point.x[0];
    return p[0] * point.x[0];
}

inline void registerTestModels(Funclib& lib)
{
    int i = lib.Define_Func(testScale, "TestScale", "f(x) = Px", "EXP", 1, 0, 0);
    lib.Define_Parm(i, "p", -1e6, 1e6, "");
    i = lib.Define_Func(testLiar, "TestLiar", "f(x) = Px", "EXP", 1, 0, 0);
    lib.Define_Parm(i, "p", -1e6, 1e6, "");
    i = lib.Define_Func(testSluggish, "TestSluggish", "f(x) = Px", "EXP", 1, 0, 0);
    lib.Define_Parm(i, "p", -1e6, 1e6, "");
    i = lib.Define_Func(testQuad, "TestQuad", "f(x) = A + Bx + Cx^2", "EXP", 1, 0, 0);
    lib.Define_Parm(i, "a", -1e6, 1e6, "");
    lib.Define_Parm(i, "b", -1e6, 1e6, "");
    lib.Define_Parm(i, "c", -1e6, 1e6, "");
    i = lib.Define_Func(testIndexed, "TestIndexed", "f(x) = Rx", "EXP", 1, 1, 0);
    lib.Define_Parm(i, "r", -1e6, 1e6, "1");
}

struct FitProblem {
    explicit FitProblem(const std::string& model)
    {
        registerTestModels(funclib);
        funclib.Pick_Func(model);
        pardef.setRule(funclib.Get_Rules());
        derivativeCalls.clear();
        valueCalls.clear();
    }
    FitProblem(const FitProblem&) = delete;
    FitProblem& operator=(const FitProblem&) = delete;

    void methods(const std::vector<std::vector<std::string>>& lines)
    {
        for (const auto& line : lines) {
            std::vector<std::string> tokens = {"METHOD"};
            tokens.insert(tokens.end(), line.begin(), line.end());
            method.Add(tokens);
        }
    }

    // One point of a model without index digits.
    void point(double x, double y, double dy = 1.0) { pardef.Add_DATA({x}, {0}, y, dy); }

    Fit& build(int verbose = 0, const std::string& output = "unused.out", int prec = 6)
    {
        pardef.prep();
        fit = std::make_unique<Fit>(version, funclib, method, pardef, calc, xmgr, output, verbose,
                                    prec);
        return *fit;
    }

    // The engine's best parameters after INIT alone (start values).
    Fit& atStart()
    {
        Fit& f = build();
        f.run_INIT(0, false);
        return f;
    }

    std::string version = "2.4.4";
    Funclib funclib;
    Method method;
    ParDef pardef;
    Calc calc;
    Xmgr xmgr;
    std::unique_ptr<Fit> fit;
};

}  // namespace fitproblem

#endif
