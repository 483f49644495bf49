// Chi-square, free-parameter numbering and the Levenberg-Marquardt minimiser.
#include <gtest/gtest.h>

#include <cmath>

#include "FitProblem.h"

using namespace fitproblem;

namespace {

TEST(FitMat, FreeParametersLeadTheOthersFillFromTheEnd)
{
    FitMat fm;
    fm.build({false, false, true, false, false, true, false});
    EXPECT_EQ(2, fm.n);
    EXPECT_EQ((std::vector<int>{2, 5, 6, 4, 3, 1, 0}), fm.idx);
    EXPECT_EQ(1, fm.inv[5]);
    EXPECT_EQ(6, fm.inv[0]);
    for (int id = 0; id < 7; ++id) EXPECT_EQ(id, fm.idx[fm.inv[id]]);
}

TEST(ChiSquare, NonFiniteModelValueMakesTheSetInfinite)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 2, 2, 1, 0, 2);
    run.point(1, 1);
    run.point(2, 2);
    run.point(-1, 0);  // not a number here
    run.point(3, 3);
    run.pardef.Add_Set("B");
    run.pardef.Add_PAR("p", 2, 2, 1, 0, 2);
    run.point(1, 0);
    run.point(2, 0);
    Fit& fit = run.atStart();

    ParSet ps = fit.best;
    EXPECT_EQ(inf, fit.calc_chi(ps, 0));
    EXPECT_EQ(inf, ps.chi[0]) << "never the partial sum of the points before";
    ps.chi.assign(2, -1.0);
    EXPECT_EQ(inf, fit.calc_chi(ps));
    EXPECT_EQ(inf, ps.chi2);
    EXPECT_EQ(inf, ps.chi[0]);
    EXPECT_EQ(4.0 + 16.0, ps.chi[1]) << "later sets are still evaluated";
}

TEST(LevenbergMarquardt, SetWithoutFreeParametersWarnsAndEvaluatesOnce)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("Frozen");
    run.pardef.Add_FIXED("p", 3);
    run.point(1, 1);
    run.point(2, 2);
    testing::internal::CaptureStderr();
    Fit& fit = run.build();
    EXPECT_EQ("WARNING (Frozen): All parameters are fixed\n",
              testing::internal::GetCapturedStderr());

    ParSet ps = fit.best;
    ps.par[0] = 3;
    derivativeCalls.clear();
    EXPECT_EQ(4.0 + 16.0, fit.minimize_local(ps, 0));
    EXPECT_EQ(3.0, ps.par[0]);
    EXPECT_EQ(1u, derivativeCalls.size());
}

// One free parameter p of f = p·x, started at start.
struct Line {
    explicit Line(const char* model, double start) : run(model)
    {
        run.pardef.Add_Set("A");
        run.pardef.Add_PAR("p", start, start, 1, 0, start);
    }
    double minimise()
    {
        Fit& fit = run.fit ? *run.fit : run.atStart();
        ps = fit.best;
        derivativeCalls.clear();
        valueCalls.clear();
        return fit.minimize_local(ps, 0);
    }
    FitProblem run;
    ParSet ps;
};

TEST(LevenbergMarquardt, InitialDampingFollowsTheLargestCurvature)
{
    struct Case {
        double curvature, lambda0;
    };
    for (Case c : {Case{0.5, 1e-8}, Case{3e4, 3e-4}}) {
        Line line("TestScale", 0.0);
        line.run.point(1, 1, 1.0 / std::sqrt(c.curvature));
        line.run.point(0, 0);
        line.minimise();
        ASSERT_GE(valueCalls.size(), 1u);
        // A linear model: the first step is 1/(1 + lambda0).
        double lambda0 = 1.0 / valueCalls[0][0] - 1.0;
        EXPECT_NEAR(c.lambda0, lambda0, c.lambda0 * 1e-6) << c.curvature;
    }
}

TEST(LevenbergMarquardt, DampingScheduleOverRejectedAndAcceptedSteps)
{
    // The model's derivative is far too small: steps overshoot until the
    // damping has grown, so runs of rejections follow accepted steps.
    // Least squares p = 1 with chi-square 500: the loop ends by the absolute gain.
    Line line("TestLiar", 0.0);
    line.run.point(1, 1.2, 0.01);
    line.run.point(2, 1.9, 0.01);
    line.minimise();
    // Every trial is first evaluated without derivatives.
    const std::vector<std::vector<double>>& trials = valueCalls;
    ASSERT_GT(trials.size(), 12u);

    auto chi = [](double p) { return 1e4 * ((1.2 - p) * (1.2 - p) + (1.9 - 2 * p) * (1.9 - 2 * p)); };
    double cur = derivativeCalls[0][0];
    double previousLambda = -1.0;
    double factor = 2.0;
    bool lastAccepted = false;
    bool acceptedBefore = false;
    int rejectRuns = 0, inRun = 0;
    for (size_t t = 1; t <= trials.size(); ++t) {
        double p = trials[t - 1][0];
        // step = (5·h·(1 - cur)) / (5·h²·(1 + lambda)), h the reported slope
        double lambda = (1.0 - cur) / (liarSlope(cur) * (p - cur)) - 1.0;
        if (t == 1) {
            // 1e-8 of the curvature 5e4·h².
            const double lambda0 = 1e-8 * 5e4 * liarSlope(cur) * liarSlope(cur);
            EXPECT_NEAR(lambda0, lambda, lambda0 * 1e-6);
        } else {
            double ratio = lambda / previousLambda;
            double expected = lastAccepted ? 0.25 : factor;
            EXPECT_NEAR(expected, ratio, expected * 1e-4) << "trial " << t;
            if (lastAccepted) {
                factor = 2.0;
            } else {
                factor *= 2.0;
            }
        }
        lastAccepted = chi(p) < chi(cur);
        if (lastAccepted) {
            if (inRun >= 3 && acceptedBefore) ++rejectRuns;
            inRun = 0;
            acceptedBefore = true;
            cur = p;
        } else {
            ++inRun;
        }
        previousLambda = lambda;
    }
    EXPECT_GE(rejectRuns, 1) << "three or more rejections in a row after an accepted step";
    // Derivatives at the start and at every accepted trial only.
    size_t accepted = 0;
    double at = derivativeCalls[0][0];
    for (const std::vector<double>& t : trials)
        if (chi(t[0]) < chi(at)) {
            at = t[0];
            ++accepted;
        }
    EXPECT_EQ(accepted + 1, derivativeCalls.size());
    EXPECT_NEAR(1.0, line.ps.par[0], 1e-6);
}

TEST(LevenbergMarquardt, BoundsThatBlockEveryStepKeepTheStart)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_REST("p", -1, 0, 2, 0, 0);  // legal range [-1, 0], start 0
    run.point(1, 1);
    run.point(2, 2);
    Fit& fit = run.atStart();
    ParSet ps = fit.best;
    derivativeCalls.clear();
    EXPECT_EQ(5.0, fit.minimize_local(ps, 0));
    EXPECT_EQ(0.0, ps.par[0]);
    EXPECT_EQ(1u, derivativeCalls.size()) << "an illegal trial is never evaluated";
}

TEST(LevenbergMarquardt, StopsAtOnceWhenTheGradientVanishes)
{
    Line line("TestScale", 2.0);
    line.run.point(1, 2);
    line.run.point(2, 4);
    EXPECT_EQ(0.0, line.minimise());
    EXPECT_EQ(2.0, line.ps.par[0]);
    EXPECT_EQ(1u, derivativeCalls.size());
}

TEST(LevenbergMarquardt, StopsWhenTheStepIsNegligibleAgainstTheValues)
{
    // Residuals of a few units in the last place of 1000.
    const double y1 = std::nextafter(std::nextafter(1000.0, 2000.0), 2000.0);
    Line line("TestScale", 1000.0);
    line.run.point(1, y1);
    line.run.point(2, 2 * y1);
    double start = (y1 - 1000.0) * (y1 - 1000.0) * 5.0;
    EXPECT_DOUBLE_EQ(start, line.minimise());
    EXPECT_EQ(1000.0, line.ps.par[0]);
    EXPECT_EQ(1u, derivativeCalls.size());
}

// A step that gains less than 1e-12 of chi-square (of 1 below a chi-square
// of 1) is taken and ends the loop.
TEST(LevenbergMarquardt, TinyImprovementIsTakenAndReturned)
{
    // Least squares p = 1.2 with chi-square 5; a start 1e-8 above gains 5e-14.
    Line line("TestScale", 1.2 + 1e-8);
    line.run.point(1, 1, 0.1);
    line.run.point(2, 2.5, 0.1);
    double chi = line.minimise();
    EXPECT_NEAR(5.0, chi, 1e-12);
    EXPECT_NEAR(1.2, line.ps.par[0], 1e-13);
    EXPECT_EQ(2u, derivativeCalls.size()) << "the start and the one step taken";
}

TEST(LevenbergMarquardt, ImprovementsAreMeasuredAgainstATinyChiSquare)
{
    // Exact data: chi-square 5e-14 at the start; the gain of the first step
    // is below 1e-12 in absolute terms, yet the loop goes on to the minimum.
    Line line("TestLiar", 1.0 + 1e-7);
    line.run.point(1, 1);
    line.run.point(2, 2);
    double chi = line.minimise();
    EXPECT_LT(chi, 1e-24);
    EXPECT_NEAR(1.0, line.ps.par[0], 1e-12);
}

TEST(LevenbergMarquardt, EmptyPointListGivesZeroAndAZeroedBlock)
{
    Line line("TestScale", 1.0);
    line.run.point(1, 1);
    line.run.point(2, 2);
    Fit& fit = line.run.atStart();
    fit.lm.alpha[0][0] = 7.0;
    fit.lm.beta[0] = 7.0;
    ParSet ps = fit.best;
    EXPECT_EQ(0.0, fit.lMarq(ps, {}, fit.setParams(0), fit.setMats[0], fit.lm));
    EXPECT_EQ(0.0, fit.lm.alpha[0][0]);
    EXPECT_EQ(0.0, fit.lm.beta[0]);
}

TEST(GlobalObjective, OneUnusableSetMakesTheWholeEvaluationInfinite)
{
    FitProblem run("TestScale");
    run.pardef.Add_GPAR("g", 0, 10, 1, 0, 1);
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", "g");
    run.point(1, 1);
    run.point(2, 2);
    run.pardef.Add_Set("B");
    run.pardef.Add_PAR("p", "g");
    run.point(2, 2);
    run.point(-1, 0);
    Fit& fit = run.atStart();
    ParSet ps = fit.best;
    EXPECT_EQ(inf, fit.minimize_global(ps));
}

// Sets A (b = g1, c = g2), B (b = g1, c fixed) and C (b fixed, c = g2) of
// f = a + b·x + c·x², each with its own a.
TEST(GlobalObjective, SumsTheProfileOfOnlyTheGlobalsThatEachSetRefersTo)
{
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_GPAR("g1", -10, 10, 1, 0, 0.5);
    pd.Add_GPAR("g2", -10, 10, 1, 0, -0.25);
    const std::vector<double> xs = {1, 2, 3, 4, 5};
    auto points = [&](double a, double b, double c, double dy) {
        for (double x : xs) run.point(x, a + b * x + c * x * x + 0.1 * std::sin(x), dy);
    };
    pd.Add_Set("A");
    pd.Add_PAR("a", -10, 10, 1, 0, 1.0);
    pd.Add_PAR("b", "g1");
    pd.Add_PAR("c", "g2");
    points(1.5, 0.4, -0.2, 0.5);
    pd.Add_Set("B");
    pd.Add_PAR("a", -10, 10, 1, 0, 2.0);
    pd.Add_PAR("b", "g1");
    pd.Add_FIXED("c", 0.3);
    points(2.5, 0.6, 0.3, 2.0);
    pd.Add_Set("C");
    pd.Add_PAR("a", -10, 10, 1, 0, -1.0);
    pd.Add_FIXED("b", 0.7);
    pd.Add_PAR("c", "g2");
    points(-1.0, 0.8, -0.3, 1.0);
    Fit& fit = run.atStart();
    ASSERT_EQ(2, fit.globalMat.n);

    // Independent sums: per set, a at its least-squares value for the given
    // globals, and a eliminated from the curvature (derivatives 1, x, x²).
    double S[2][2] = {{0, 0}, {0, 0}}, grad[2] = {0, 0};
    const ParSet start = fit.best;
    for (size_t s = 0; s < 3; ++s) {
        const std::vector<int>& ids = pd.pointsBySet[s];
        const std::vector<int>& map = pd.data[ids[0]].map;
        const double b = start.par[map[1]], c = start.par[map[2]];
        const bool refers[2] = {map[1] == 0, map[2] == 1};
        double saa = 0, sy = 0, sag[2] = {0, 0}, sgg[2][2] = {{0, 0}, {0, 0}};
        for (int id : ids) {
            const Data& d = pd.data[id];
            const double x = d.x[0], w2 = d.w * d.w, dg[2] = {x, x * x};
            saa += w2;
            sy += w2 * (d.y - b * x - c * x * x);
            for (int g = 0; g < 2; ++g) {
                sag[g] += w2 * dg[g];
                for (int h = 0; h < 2; ++h) sgg[g][h] += w2 * dg[g] * dg[h];
            }
        }
        const double aBest = sy / saa;
        for (int id : ids) {
            const Data& d = pd.data[id];
            const double x = d.x[0], w2 = d.w * d.w, dg[2] = {x, x * x};
            const double r = d.y - aBest - b * x - c * x * x;
            for (int g = 0; g < 2; ++g)
                if (refers[g]) grad[g] += w2 * dg[g] * r;
        }
        for (int g = 0; g < 2; ++g)
            for (int h = 0; h < 2; ++h)
                if (refers[g] && refers[h]) S[g][h] += sgg[g][h] - sag[g] * sag[h] / saa;
    }

    ParSet ps = start;
    LevMar area;
    area.resize(2);
    area.alpha = {{99, 99}, {99, 99}};
    area.beta = {99, 99};
    fit.gMarq(ps, pd.activePoints, pd.parIds, fit.globalMat, area);
    for (int g = 0; g < 2; ++g) {
        for (int h = 0; h < 2; ++h)
            EXPECT_NEAR(S[g][h], area.alpha[g][h], 1e-9 * std::fabs(S[g][h])) << g << h;
        EXPECT_NEAR(grad[g], area.beta[g], 1e-8 * std::fabs(grad[g]) + 1e-12) << g;
    }
}

}  // namespace
