// Fitted values, chi-square and standard deviations against independent
// least-squares solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ExactMessage.h"
#include "FitProblem.h"

using namespace fitproblem;

namespace {

// Deterministic scatter of about one unit.
double scatter(int k) { return std::sin(1.7 * k + 0.3) + 0.5 * std::cos(3.1 * k); }

TEST(Covariance, OneParameterFromTwoPoints)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 1.2);
    run.point(1, 1);
    run.point(2, 2);
    // The fit stands at its start values without running a method, so calc_covar works from the
    // curvature at p = 1.2.
    Fit& fit = run.atStart();
    fit.calc_covar(fit.best);
    EXPECT_DOUBLE_EQ(std::sqrt(1.0 / 5.0), fit.stdev[0]);  // curvature 1 + 4, unit weights
}

// A weighted straight line, where the normal equations give a closed form for the fitted values
// and their errors.
TEST(Covariance, WeightedStraightLineMatchesTheClosedForm)
{
    FitProblem run("Linear");
    run.pardef.Add_Set("line");
    run.pardef.Add_PAR("a", -100, 100, 2, 0, 0);
    run.pardef.Add_PAR("b", -100, 100, 2, 0, 1);
    double S = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    std::vector<double> xs, ys, ws;
    for (int k = 0; k < 9; ++k) {
        // The error grows with k, from 0.1 to 0.5, so the weights 1/dy² differ by a factor of 25
        // and an unweighted fit would miss.
        double x = 0.5 * k, y = 3.0 - 1.25 * x + 0.2 * scatter(k), dy = 0.1 + 0.05 * k;
        run.point(x, y, dy);
        double w = 1.0 / (dy * dy);
        S += w, Sx += w * x, Sy += w * y, Sxx += w * x * x, Sxy += w * x * y;
        xs.push_back(x), ys.push_back(y), ws.push_back(w);
    }
    run.methods({{"ONE"}});
    Fit& fit = run.build();
    fit.run_FIT(false);

    // The standard deviations are the square roots of the diagonal of the inverse of the normal
    // matrix [[S, Sx], [Sx, Sxx]], whose determinant is det.
    const double det = S * Sxx - Sx * Sx;
    const double a = (Sxx * Sy - Sx * Sxy) / det, b = (S * Sxy - Sx * Sy) / det;
    double chi = 0;
    for (size_t k = 0; k < xs.size(); ++k) chi += ws[k] * std::pow(ys[k] - a - b * xs[k], 2);
    EXPECT_NEAR(a, fit.saved.par[0], 1e-9);
    EXPECT_NEAR(b, fit.saved.par[1], 1e-9);
    EXPECT_NEAR(chi, fit.saved.chi2, 1e-9 * chi);
    EXPECT_NEAR(std::sqrt(Sxx / det), fit.stdev[0], 1e-9);
    EXPECT_NEAR(std::sqrt(S / det), fit.stdev[1], 1e-9);
}

// Solves the n × n system m·v = r in place (Gaussian elimination with
// partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> m, std::vector<double> r)
{
    const size_t n = r.size();
    for (size_t c = 0; c < n; ++c) {
        // Partial pivoting: the row with the largest magnitude in column c becomes the pivot row.
        size_t p = c;
        for (size_t i = c + 1; i < n; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
        std::swap(m[c], m[p]);
        std::swap(r[c], r[p]);
        for (size_t i = c + 1; i < n; ++i) {
            double f = m[i][c] / m[c][c];
            for (size_t j = c; j < n; ++j) m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    std::vector<double> v(n);
    // Back substitution from the last row upwards; i-- > 0 visits n−1 down to 0 without the
    // unsigned index wrapping past zero.
    for (size_t i = n; i-- > 0;) {
        double s = r[i];
        for (size_t j = i + 1; j < n; ++j) s -= m[i][j] * v[j];
        v[i] = s / m[i][i];
    }
    return v;
}

// The inverse of a symmetric positive definite matrix, by solving for each
// column of the identity.
std::vector<std::vector<double>> inverse(const std::vector<std::vector<double>>& m)
{
    const size_t n = m.size();
    std::vector<std::vector<double>> inv(n, std::vector<double>(n));
    // Column c of the inverse is the solution of m·v = e_c.
    for (size_t c = 0; c < n; ++c) {
        std::vector<double> unit(n, 0.0);
        unit[c] = 1.0;
        std::vector<double> col = solve(m, unit);
        for (size_t r = 0; r < n; ++r) inv[r][c] = col[r];
    }
    return inv;
}

// Three SETs share one rate k, declared as a global and referred to by each SET's b, while each
// SET has its own amplitude a, which gives 21 points and four free parameters.
TEST(Covariance, GlobalExponentialMatchesAJointFitOfAllPoints)
{
    // a_s·exp(k·x) for three sets with a shared rate k.
    const double amps[3] = {120.0, 60.0, 300.0};
    const double rate = -2.2;
    struct Point {
        int set;
        double x, y, w2;
    };
    std::vector<Point> pts;
    FitProblem run("Exp2");
    ParDef& pd = run.pardef;
    pd.Add_GPAR("k", -10, -0.1, 2, 0, -1.0);
    for (int s = 0; s < 3; ++s) {
        pd.Add_Set("set" + std::to_string(s + 1));
        pd.Add_PAR("a", 1, 1000, 2, 0, 100);
        pd.Add_PAR("b", "k");
        for (int k = 0; k < 7; ++k) {
            double x = 0.15 * k, clean = amps[s] * std::exp(rate * x);
            double dy = 0.02 * amps[s] + 0.5;
            double y = clean + dy * scatter(10 * s + k);
            run.point(x, y, dy);
            pts.push_back({s, x, y, 1.0 / (dy * dy)});
        }
    }
    run.methods({{"ONEEX"}});
    Fit& fit = run.build();
    fit.run_FIT(false);

    // Independent Gauss-Newton over all four parameters: theta = (k, a1, a2, a3).
    std::vector<double> theta = {-2.0, 100.0, 50.0, 250.0};
    for (int it = 0; it < 60; ++it) {
        std::vector<std::vector<double>> m(4, std::vector<double>(4, 0.0));
        std::vector<double> r(4, 0.0);
        for (const Point& p : pts) {
            double e = std::exp(theta[0] * p.x);
            double res = p.y - theta[1 + p.set] * e;
            // The derivative by k is a·x·e, the one by the point's own amplitude is e, and the
            // other amplitudes do not enter this point.
            double j[4] = {theta[1 + p.set] * p.x * e, 0, 0, 0};
            j[1 + p.set] = e;
            for (int u = 0; u < 4; ++u) {
                r[u] += j[u] * res * p.w2;
                for (int v = 0; v < 4; ++v) m[u][v] += j[u] * j[v] * p.w2;
            }
        }
        std::vector<double> step = solve(m, r);
        for (int u = 0; u < 4; ++u) theta[u] += step[u];
    }
    double chi = 0;
    std::vector<std::vector<double>> curvature(4, std::vector<double>(4, 0.0));
    for (const Point& p : pts) {
        double e = std::exp(theta[0] * p.x);
        chi += std::pow(p.y - theta[1 + p.set] * e, 2) * p.w2;
        double j[4] = {theta[1 + p.set] * p.x * e, 0, 0, 0};
        j[1 + p.set] = e;
        for (int u = 0; u < 4; ++u)
            for (int v = 0; v < 4; ++v) curvature[u][v] += j[u] * j[v] * p.w2;
    }
    // The covariance is the inverse of the curvature at the solution.
    const std::vector<std::vector<double>> cov = inverse(curvature);

    // The global k is declared before any SET, and it is the parameter with id 0.
    const int kId = 0;
    EXPECT_NEAR(theta[0], fit.saved.par[kId], 1e-8);
    EXPECT_NEAR(chi, fit.saved.chi2, 1e-9 * chi);
    for (int s = 0; s < 3; ++s) {
        // The id of SET s's amplitude, which is the first parameter of that SET.
        int aId = pd.parsBySet[s][0];
        EXPECT_NEAR(theta[1 + s], fit.saved.par[aId], 1e-7 * theta[1 + s]);
        // Marginal: the diagonal of the inverse of the whole free block.
        const double want = std::sqrt(cov[1 + s][1 + s]);
        EXPECT_NEAR(want, fit.stdev[aId], 1e-6 * want);
        // The conditional form (the set's block alone) is clearly smaller.
        EXPECT_LT(1.0 / std::sqrt(curvature[1 + s][1 + s]), 0.99 * want);
    }
    const double wantK = std::sqrt(cov[0][0]);
    EXPECT_NEAR(wantK, fit.stdev[kId], 1e-6 * wantK);
    EXPECT_LT(1.0 / std::sqrt(curvature[0][0]), 0.95 * wantK);
}

// Weights are 1/0.5² = 4, so the free block of b and c has sums 4x², 4x³ and 4x⁴, and the fixed a
// must neither enter it nor make it singular.
TEST(Covariance, FixedParametersGetZeroAndDoNotBlockTheFreeOnes)
{
    FitProblem run("TestQuad");
    run.pardef.Add_Set("A");
    run.pardef.Add_FIXED("a", 0.5);
    run.pardef.Add_PAR("b", -5, 5, 2, 0, 1);
    run.pardef.Add_PAR("c", -5, 5, 2, 0, 0.1);
    double sxx = 0, sx3 = 0, sx4 = 0;
    for (double x : {1.0, 2.0, 3.0, 4.0}) {
        run.point(x, 1 + x, 0.5);
        sxx += 4 * x * x, sx3 += 4 * x * x * x, sx4 += 4 * x * x * x * x;
    }
    Fit& fit = run.atStart();
    fit.calc_covar(fit.best);
    const double det = sxx * sx4 - sx3 * sx3;
    EXPECT_EQ(0.0, fit.stdev[0]);
    EXPECT_NEAR(std::sqrt(sx4 / det), fit.stdev[1], 1e-12);
    EXPECT_NEAR(std::sqrt(sxx / det), fit.stdev[2], 1e-12);
}

// r_1 takes only the points with index 1 (x = 1 and 3) and r_2 only those with index 2 (x = 2 and
// 4), so their curvatures are 1 + 9 and 4 + 16.
TEST(Covariance, IndexedParametersTakeOnlyTheirOwnPoints)
{
    FitProblem run("TestIndexed");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("r_1", 0, 5, 2, 0, 1);
    run.pardef.Add_PAR("r_2", 0, 5, 2, 0, 1);
    run.pardef.Add_DATA({1.0}, {1}, 1.0, 1.0);
    run.pardef.Add_DATA({2.0}, {2}, 2.0, 1.0);
    run.pardef.Add_DATA({3.0}, {1}, 3.0, 1.0);
    run.pardef.Add_DATA({4.0}, {2}, 4.0, 1.0);
    Fit& fit = run.atStart();
    fit.calc_covar(fit.best);
    EXPECT_DOUBLE_EQ(1.0 / std::sqrt(1.0 + 9.0), fit.stdev[0]);
    EXPECT_DOUBLE_EQ(1.0 / std::sqrt(4.0 + 16.0), fit.stdev[1]);
}

// k stands for both r_1 and r_2, so it is one parameter with its curvature summed over all four
// points: 1 + 4 + 9 + 16 = 30, and it is fitted as a line through the origin, sxy/sxx.
TEST(Covariance, GlobalReferredToUnderTwoNamesCountsOnce)
{
    FitProblem run("TestIndexed");
    ParDef& pd = run.pardef;
    pd.Add_GPAR("k", 0, 5, 2, 0, 1);
    pd.Add_Set("A");
    pd.Add_PAR("r_1", "k");
    pd.Add_PAR("r_2", "k");
    const double xs[4] = {1, 2, 3, 4}, ys[4] = {2.1, 3.9, 6.2, 7.8};
    double sxx = 0, sxy = 0;
    for (int k = 0; k < 4; ++k) {
        pd.Add_DATA({xs[k]}, {k % 2 + 1}, ys[k], 1.0);
        sxx += xs[k] * xs[k], sxy += xs[k] * ys[k];
    }
    run.methods({{"ONE"}});
    Fit& fit = run.build();
    fit.run_FIT(false);
    EXPECT_NEAR(sxy / sxx, fit.saved.par[0], 1e-10);
    EXPECT_DOUBLE_EQ(1.0 / std::sqrt(sxx), fit.stdev[0]);
}

TEST(Covariance, SingularSetBlockGivesNotANumber)
{
    // Every x equal: a and b of a + b·x cannot be told apart.
    FitProblem run("Linear");
    run.pardef.Add_Set("flat");
    run.pardef.Add_PAR("a", -5, 5, 2, 0, 1);
    run.pardef.Add_PAR("b", -5, 5, 2, 0, 1);
    // All points at x = 2, so the derivatives by a and by b are proportional and the 2 × 2 block
    // is singular.
    for (double y : {1.0, 2.0, 3.0}) run.point(2.0, y);
    Fit& fit = run.atStart();
    testing::internal::CaptureStderr();
    fit.calc_covar(fit.best);
    EXPECT_EQ("ERROR: Standard deviations cannot be computed for SET 'flat'\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(std::isnan(fit.stdev[0]));
    EXPECT_TRUE(std::isnan(fit.stdev[1]));
}

// Three equal points at x = 0 per SET give the global g no curvature; the error names no SET, and
// g and every amplitude coupled to it get not a number.
TEST(Covariance, SingularGlobalBlockGivesNotANumberToEveryCoupledParameter)
{
    // The global slope b multiplies x = 0 everywhere; set C does not use it.
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_GPAR("g", -5, 5, 2, 0, 1);
    for (const char* title : {"A", "B", "C"}) {
        pd.Add_Set(title);
        pd.Add_PAR("a", -5, 5, 2, 0, 1);
        if (std::string(title) == "C")
            pd.Add_FIXED("b", 0);
        else
            pd.Add_PAR("b", "g");
        pd.Add_FIXED("c", 0);
        for (double y : {1.0, 2.0, 3.0}) run.point(0.0, y);
    }
    Fit& fit = run.atStart();
    testing::internal::CaptureStderr();
    fit.calc_covar(fit.best);
    EXPECT_EQ("ERROR: Standard deviations cannot be computed\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(std::isnan(fit.stdev[0]));
    EXPECT_TRUE(std::isnan(fit.stdev[pd.parsBySet[0][0]]));
    EXPECT_TRUE(std::isnan(fit.stdev[pd.parsBySet[1][0]]));
    // The uncoupled set's block is the whole story for its parameter.
    EXPECT_DOUBLE_EQ(1.0 / std::sqrt(3.0), fit.stdev[pd.parsBySet[2][0]]);
}

TEST(Covariance, SingularSetBlockInAGlobalFitNamesTheSetAndTheWhole)
{
    // Set "flat" has every x equal: its a and c of a + g·x + c·x² coincide.
    FitProblem run("TestQuad");
    ParDef& pd = run.pardef;
    pd.Add_GPAR("g", -5, 5, 2, 0, 1);
    for (const char* title : {"good", "flat"}) {
        pd.Add_Set(title);
        pd.Add_PAR("a", -5, 5, 2, 0, 1);
        pd.Add_PAR("b", "g");
        pd.Add_PAR("c", -5, 5, 2, 0, 0);
        for (double x : {1.0, 2.0, 3.0, 4.0}) run.point(title[0] == 'f' ? 2.0 : x, x);
    }
    Fit& fit = run.atStart();
    testing::internal::CaptureStderr();
    // The singular SET is reported first and then the whole fit, and every parameter's deviation
    // becomes not a number.
    fit.calc_covar(fit.best);
    EXPECT_EQ("ERROR: Standard deviations cannot be computed for SET 'flat'\n"
              "ERROR: Standard deviations cannot be computed\n",
              testing::internal::GetCapturedStderr());
    for (size_t id = 0; id < pd.PAR_size(); ++id) EXPECT_TRUE(std::isnan(fit.stdev[id])) << id;
}

TEST(Covariance, UnusableBestEndsTheRunWithoutAMessage)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 1.2);
    run.point(1, 1);
    run.point(2, 2);
    Fit& fit = run.atStart();
    ParSet ps = fit.best;
    // An infinite chi-square cannot be used, and calc_covar ends the run with status 1 without
    // printing anything.
    ps.chi2 = inf;
    EXPECT_EXIT(fit.calc_covar(ps), testing::ExitedWithCode(1), exactly(""));
}

}  // namespace
