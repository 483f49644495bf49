// Runs that end on their own: repetitions and restarts that gain nothing
// measurable stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FitProblem.h"
#include "RunProgram.h"

namespace {

// The number of progress lines of each fit (the plain fit, then every
// simulation), split at the simulation headers.
std::vector<int> progressLinesPerFit(const std::string& err, const std::string& method)
{
    std::vector<int> counts(1, 0);
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find_first_of("\r\n", at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.rfind("# Monte Carlo simulation #", 0) == 0) counts.push_back(0);
        if (line.rfind("1." + method, 0) == 0) ++counts.back();
        at = end + 1;
    }
    return counts;
}

TEST(BoundedRuns, OneexStopsWhenAParameterCreepsAlongItsBound)
{
    // Without a tolerance each repetition of this refit gains 3e-8 of a
    // chi-square of 243, and the repetitions never end.
    const std::string dir = freshDir("oneex_bound");
    RunResult r = runProgram(KIVAR_BIN,
                             {"-v", "-i", std::string(FIXTURES_DIR) + "/fit/oneex-bound.in", "-o",
                              "bound.out"},
                             dir);
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<int> repetitions = progressLinesPerFit(r.err, "ONEEX");
    ASSERT_EQ(3u, repetitions.size()) << r.err;  // the plain fit and two simulations
    for (int n : repetitions) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 10) << "as many repetitions as an ordinary fit needs";
    }
    EXPECT_NE(std::string::npos, readFile(dir + "/bound.out").find("\tdw\t    1.5 ("));
}

}  // namespace

namespace {

struct GridCase {
    const char* what;
    std::string input;
};

TEST(BoundedRuns, GridTooLargeToVisitIsRefusedBeforeAnythingRuns)
{
    // A method before the GRID would leave its -vv directory behind if the
    // grid were refused only when its turn comes.
    const std::string head = "FUNCTION Linear\nMETHOD ONE\nMETHOD GRID\n";
    const std::string points = "DATA 0 1 1\nDATA 1 2 1\nDATA 2 3.1 1\n";
    const GridCase cases[] = {
        // 2e12 points in one set, the second set harmless.
        {"per set", head + "SET A\nPAR a 0 1 2000000\nPAR b 0 1 1000000\n" + points +
                        "SET B\nPAR a 0 1 2\nPAR b 0 1 2\n" + points},
        // The harmless set first: the refusal does not wait for the other.
        {"second set", head + "SET B\nPAR a 0 1 2\nPAR b 0 1 2\n" + points +
                           "SET A\nPAR a 0 1 2000000\nPAR b 0 1 1000000\n" + points},
        // Sizes whose product overflows even 64 bits.
        {"global", head + "GPAR g 0 1 2147483647\nSET A\nPAR a 0 1 2147483647\nPAR b g\n" +
                       points + "SET B\nPAR a 0 1 2147483647\nPAR b g\n" + points},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir(std::string("grid_refused_") + c.what);
        writeFile(dir + "/grid.in", c.input);
        RunResult r = runProgram(KIVAR_BIN, {"-vv", "-xmgr", "-i", "grid.in", "-o", "grid.out"}, dir);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("ERROR: GRID has more than 1000000000000 points to visit; reduce the grid sizes.\n",
                  r.err);
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(std::vector<std::string>{"grid.in"}, written);
    }
}

}  // namespace

namespace {

// f = a + b·x; ends the process (status 0) once the grid places a at 1.
double stopAtSecondGridValue(const Data& point, double* p, std::vector<double>& dyda,
                             const std::vector<bool>&)
{
    if (dyda.empty() && p[0] == 1.0) std::_Exit(0);
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = point.x[0];
    }
    return p[0] + p[1] * point.x[0];
}

void firstGridPointOfTenBillion()
{
    fitproblem::FitProblem run("TestQuad");
    const int i = run.funclib.Define_Func(stopAtSecondGridValue, "StopAtOne", "f(x) = A + Bx",
                                          "EXP", 1, 0, 0);
    run.funclib.Define_Parm(i, "a", -1e6, 1e6, "");
    run.funclib.Define_Parm(i, "b", -1e6, 1e6, "");
    run.funclib.Pick_Func("StopAtOne");
    run.pardef.setRule(run.funclib.Get_Rules());
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("a", 0, 99999, 100000, 0, 0);
    run.pardef.Add_PAR("b", 0, 99999, 100000, 0, 0);
    for (double x : {0.0, 1.0, 2.0}) run.point(x, 5.25 + 2.5 * x);
    run.methods({{"GRID"}});
    run.build(1).run_FIT(false);
    std::exit(3);
}

TEST(BoundedRuns, GridPointCountsBeyondTheRangeOfInt)
{
    // 100000 × 100000 points: 10000000000, shown whole (not 1410065408).
    EXPECT_EXIT(firstGridPointOfTenBillion(), testing::ExitedWithCode(0),
                "1\\.GRID   \\(   1,       1/10000000000\\)");
}

}  // namespace
