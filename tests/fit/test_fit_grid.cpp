// Grid search: grid values, visiting order, counting and the global walk.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <regex>
#include <sstream>

#include "FitProblem.h"
#include "RunProgram.h"

using namespace fitproblem;

namespace {

void quadPoints(FitProblem& run, int n, double a, double b, double c)
{
    for (int k = 1; k <= n; ++k) {
        double x = k;
        run.point(x, a + b * x + c * x * x + 0.05 * std::sin(7.0 * k), 0.1);
    }
}

TEST(Grid, ValuesOfEverySpacingCode)
{
    // Start 1, end 101, three points: codes 0..6 and one beyond.
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    const double codes[9] = {0, 1, 2, 3, 4, 5, 6, 9, 0};
    for (int s = 0; s < 3; ++s) {
        pd.Add_Set("S" + std::to_string(s));
        pd.Add_PAR("a", 1, 101, 3, codes[3 * s], 50);
        pd.Add_PAR("b", 1, 101, 3, codes[3 * s + 1], 50);
        pd.Add_PAR("c", 1, 101, s == 2 ? 1 : 3, codes[3 * s + 2], 50);
        quadPoints(run, 4, 0, 0, 0);
    }
    Fit& fit = run.build();
    const double q = std::pow(100.0, 0.25);  // exp((sqrt(ln 100)/2)^2)
    const std::vector<std::vector<double>> want = {
        {1, 51, 101},          // 0: even
        {1, 11, 101},          // 1: exponential from the start
        {1, 1 + q, 101},       // 2: exp of a square from the start
        {1, 11, 101},          // 3: powers of ten from the start
        {101, 91, 1},          // 4: exponential from the end
        {101, 101 - q, 1},     // 5: exp of a square from the end
        {101, 91, 1},          // 6: powers of ten from the end
        {1, 1, 1},             // another code: the start
    };
    for (size_t id = 0; id < want.size(); ++id)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(want[id][k], fit.set_grid(id, k), 1e-12) << "code " << codes[id] << " k " << k;
    EXPECT_EQ(1.0, fit.set_grid(8, 0)) << "a grid of one point";
}

// A range wider than the largest double: every point finite, inside the
// range and evenly placed (against long double, which holds the range);
// ordinary grids keep the points they always had.
TEST(Grid, RangeWiderThanTheLargestDouble)
{
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_Set("S");
    pd.Add_REST("a", -1e308, 1e308, 5, 0, 0);
    pd.Add_REST("b", -DBL_MAX, DBL_MAX, 2, 0, 0);
    pd.Add_PAR("c", 0.1, 0.7, 7, 0, 0.1);
    quadPoints(run, 4, 0, 0, 0);
    Fit& fit = run.build();
    for (int k = 0; k < 5; ++k) {
        const double v = fit.set_grid(0, k);
        const long double want = -1e308L + k * (2e308L / 4);
        EXPECT_TRUE(std::isfinite(v)) << k;
        EXPECT_TRUE(v >= -1e308 && v <= 1e308) << k;
        EXPECT_NEAR(static_cast<double>(want), v, 1e293) << k;
    }
    EXPECT_EQ(1e308, fit.set_grid(0, 4));
    EXPECT_EQ(-DBL_MAX, fit.set_grid(1, 0));
    EXPECT_EQ(DBL_MAX, fit.set_grid(1, 1));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(0.1 + k * ((0.7 - 0.1) / 6), fit.set_grid(2, k)) << k;
}

// The whole run: a grid over such a range finds the minimum between its
// ends (the closed form of a one-parameter linear fit).
TEST(Grid, RunOverARangeWiderThanTheLargestDouble)
{
    const std::string dir = freshDir("grid_wide_range");
    writeFile(dir + "/wide.in", "FUNCTION Linear\nMETHOD GRID\nSET s\nREST a -1e308 1e308 3\n"
                                "FIXED b 1\nDATA 0 2 0.1\nDATA 1 3 0.1\nDATA 2 4.1 0.1\n");
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "wide.in", "-o", "wide.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The start (the lower end) gives no finite chi-square.
    EXPECT_EQ(r.err, "WARNING: Bad initial parameters\n");
    const double y[3] = {2, 3, 4.1};
    const double a = (y[0] + y[1] - 1 + y[2] - 2) / 3;
    double chi2 = 0;
    for (int x = 0; x < 3; ++x) chi2 += std::pow((y[x] - a - x) / 0.1, 2);
    std::ostringstream want;
    want << "\ta\t" << a << " (" << 0.1 / std::sqrt(3.0) << ")\n\tb\t      1\n\tX2/DoF\t"
         << chi2 / 2 << " (DoF = 2)\n";
    const std::string report = readFile(dir + "/wide.out");
    EXPECT_NE(report.find("SET\ts\n" + want.str()), std::string::npos) << report;
}

TEST(Grid, PerSetWalkChangesTheFirstParameterFastest)
{
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_Set("A");
    pd.Add_PAR("a", 0, 2, 3, 0, 1);
    pd.Add_FIXED("b", 5);
    pd.Add_PAR("c", 10, 20, 2, 0, 10);
    quadPoints(run, 5, 1, 5, 10);
    Fit& fit = run.atStart();
    valueCalls.clear();
    fit.run_localGRID(1, 0);
    const std::vector<std::vector<double>> visits = {{0, 5, 10}, {1, 5, 10}, {2, 5, 10},
                                                      {0, 5, 20}, {1, 5, 20}, {2, 5, 20}};
    // The minimiser's trials are evaluated too; they leave the grid.
    auto onGrid = [](const std::vector<double>& p) {
        return (p[0] == 0 || p[0] == 1 || p[0] == 2) && (p[2] == 10 || p[2] == 20);
    };
    std::vector<std::vector<double>> starts;
    for (const std::vector<double>& p : valueCalls)
        if (onGrid(p)) starts.push_back(p);
    EXPECT_EQ(visits, starts);
}

// Counts of the progress lines of a GRID run.
std::vector<std::pair<int, int>> gridCounts(const std::string& err)
{
    std::vector<std::pair<int, int>> counts;
    std::regex line("\r1\\.GRID   \\( *([0-9]+)/ *([0-9]+)\\)");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it)
        counts.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return counts;
}

TEST(Grid, GlobalWalkCountsTheSumOfTheSetGridsTimesTheGlobalGrid)
{
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_Set("A");
    pd.Add_PAR("a", 0, 3, 4, 0, 1);  // declared before the globals
    pd.Add_GPAR("g1", 0, 2, 3, 0, 1);
    pd.Add_GPAR("g2", -1, 1, 2, 0, 0);
    pd.Add_PAR("b", "g1");
    pd.Add_PAR("c", "g2");
    quadPoints(run, 5, 1, 1, 0.5);
    pd.Add_Set("B");
    pd.Add_PAR("a", 0, 4, 5, 0, 1);
    pd.Add_PAR("b", "g1");
    pd.Add_PAR("c", "g2");
    quadPoints(run, 5, 2, 1, 0.5);
    pd.Add_Set("C");  // nothing of its own to walk: one inner point
    pd.Add_FIXED("a", 0.5);
    pd.Add_PAR("b", "g1");
    pd.Add_PAR("c", "g2");
    quadPoints(run, 4, 0.5, 1, 0.5);
    run.methods({{"GRID"}});
    Fit& fit = run.build(1);
    testing::internal::CaptureStderr();
    fit.run_FIT(false);
    std::vector<std::pair<int, int>> counts = gridCounts(testing::internal::GetCapturedStderr());

    // 3·2 global points; per point 4 + 5 + 1 inner lines and one line after
    // the global minimisation, which repeats the count.
    std::vector<std::pair<int, int>> want;
    int count = 0;
    for (int g = 0; g < 6; ++g) {
        for (int k = 0; k < 10; ++k) want.emplace_back(++count, 60);
        want.emplace_back(count, 60);
    }
    EXPECT_EQ(want, counts);
}

TEST(Grid, GlobalWalkKeepsValuesAndChiSquareTogether)
{
    // The global cannot move (a one-point legal range), so the global
    // minimisation adds nothing to the best per-set combination.
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_GREST("g", 2, 2, 1, 0, 2);
    for (int s = 0; s < 2; ++s) {
        pd.Add_Set(s == 0 ? "A" : "B");
        pd.Add_PAR("a", -20, 20, 3, 0, 19);
        pd.Add_PAR("b", "g");
        pd.Add_FIXED("c", 0.1);
        quadPoints(run, 5, 3.0 + s, 2, 0.1);
    }
    run.methods({{"GRID"}});
    Fit& fit = run.build();
    fit.run_FIT(false);
    ParSet check = fit.saved;
    fit.calc_chi(check);
    EXPECT_NEAR(check.chi2, fit.saved.chi2, 1e-9 * check.chi2);
    EXPECT_NEAR(check.chi[0], fit.saved.chi[0], 1e-9 * check.chi[0]);
    EXPECT_NEAR(3.0, fit.saved.par[pd.parsBySet[0][0]], 0.1);
    EXPECT_NEAR(4.0, fit.saved.par[pd.parsBySet[1][0]], 0.1);
}

}  // namespace
