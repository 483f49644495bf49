// CLEANEX model: values against the matrix exponential of its two rate
// equations, the limit where both decays are equally fast, fast exchange over
// long mixing times, derivatives against central differences, registration
// and an end-to-end fit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "test_cpmg2_support.h"
#include "test_fit_by_name.h"

using namespace cpmgtest;

namespace {

// Extended precision, so that the squarings keep the reference to double accuracy.
using Mat = std::array<long double, 4>;   // row-major 2x2

Mat mul(const Mat& a, const Mat& b)
{
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

// exp(A) by scaling and squaring of a Taylor series.
Mat expm(Mat a)
{
    double norm = 0.0;
    for (long double v : a) norm = std::max(norm, static_cast<double>(std::fabs(v)));
    int squarings = 0;
    while (norm > 0.05) {
        norm *= 0.5;
        ++squarings;
    }
    for (long double& v : a) v = std::ldexp(v, -squarings);
    Mat r = {1.0, 0.0, 0.0, 1.0}, term = r;
    for (int n = 1; n <= 25; ++n) {
        term = mul(term, a);
        for (long double& v : term) v /= n;
        for (int i = 0; i < 4; ++i) r[i] += term[i];
    }
    for (int i = 0; i < squarings; ++i) r = mul(r, r);
    return r;
}

// Amide magnetisation fed by water: dMa/dt = -(R1a + k) Ma + k Mw,
// dMw/dt = -R1b Mw, from Ma = 0, Mw = 1.
double rateEquations(double k, double R1a, double R1b, double t)
{
    Mat L = {-(R1a + k) * t, k * t, 0.0L, -R1b * t};
    return static_cast<double>(expm(L)[1]);
}

struct Case {
    double t, k, R1a, R1b;
    const char* what;
};

const Case cases[] = {
    {0.05, 30.0, 1.5, 0.6, "ordinary"},
    {0.2, 5.0, 2.0, 0.3, "slow exchange"},
    {0.01, 800.0, 0.8, 1.2, "fast exchange"},
    {0.1, 1.0, 0.5, 3.0, "amide decay slower than water"},
    {0.1, 10.0, 0.5, 0.51, "exponent difference just below 1"},
    {0.1, 10.0, 0.5, 0.49, "exponent difference just above 1"},
    {0.1, 0.5, 0.5, 10.99, "exponent difference just below -1"},
    {0.3, 1.0, 0.5, 1.5, "equal decays"},
    {0.3, 1.0, 0.5, 1.5 + 1e-9, "one side of equal decays"},
    {0.3, 1.0, 0.5, 1.5 - 1e-7, "other side of equal decays"},
    {0.284, 2500.0, 1.0, 0.5, "large exponent"},
    {1.0, 2500.0, 100.0, 2.0, "larger exponent"},
    {5.0, 2500.0, 100.0, 100.0, "water nearly gone"},
};

std::vector<double> pOf(const Case& c) { return {c.k, c.R1a, c.R1b}; }

double cleanex(const Case& c)
{
    return value(model("CLEANEX"), point({c.t, 0.0}, 3), pOf(c));
}

}  // namespace

TEST(CleanexRegistry, RegisteredAfterTheR1rhoFamilyWithPlainNoise)
{
    Funclib lib;
    int id = lib.Find("cleanex");
    expectRegistered(lib, id, {"CLEANEX", "f(k, R1a, R1b)", "CLEANEX", 2, 1, 0},
                     {{"k", 0, 2500, "0"}, {"R1a", 0, 100, "1"}, {"R1b", 0, 100, "1"}});
    EXPECT_EQ(id, lib.Find("R1RHO_MILOUSHEV") + 1);
    int before = static_cast<int>(lib.size());
    EXPECT_EQ(lib.Read_CLEANEX_Funcs(0), before);
}

TEST(CleanexValues, SolutionOfTheRateEquations)
{
    for (const Case& c : cases) {
        double want = rateEquations(c.k, c.R1a, c.R1b, c.t);
        ASSERT_GT(want, 0.0) << c.what;
        EXPECT_NEAR(cleanex(c), want, 1e-12 * want) << c.what;
    }
    // No exchange, no build-up; no time, no build-up.
    EXPECT_EQ(cleanex({0.1, 0.0, 1.0, 2.0, ""}), 0.0);
    EXPECT_EQ(cleanex({0.0, 50.0, 1.0, 2.0, ""}), 0.0);
    // x[1] is not read.
    EXPECT_EQ(value(model("CLEANEX"), point({0.05, 99.0}, 3), {30.0, 1.5, 0.6}), cleanex(cases[0]));
}

// R1a + k = R1b: the build-up k t exp(-R1b t), and no lost digits on either
// side of that line (second-order expansion in d = R1a + k - R1b).
TEST(CleanexValues, EqualDecaysGiveTheirLimitWithoutCancellation)
{
    const double t = 0.3, k = 1.0, R1a = 0.5, R1b = 1.5;
    double limit = k * t * std::exp(-R1b * t);
    EXPECT_NEAR(cleanex({t, k, R1a, R1b, ""}), limit, 1e-15 * limit);
    for (double d : {1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6}) {
        double b = R1a + k - d;
        double want = k * t * std::exp(-b * t) * (1.0 - d * t / 2.0 + d * d * t * t / 6.0);
        EXPECT_NEAR(cleanex({t, k, R1a, b, ""}), want, 2e-15 * want) << d;
    }
}

// A fast exchange over a long mixing time: the amide decay underflows, the
// build-up follows the water decay and is evaluated.
TEST(CleanexValues, LargeDecayExponentsAreEvaluated)
{
    for (double t : {0.284, 0.3, 1.0, 2.0}) {
        const double k = 2500.0, R1a = 1.0, R1b = 0.5;
        double want = k / (R1a + k - R1b) * std::exp(-R1b * t);
        double got = cleanex({t, k, R1a, R1b, ""});
        EXPECT_NEAR(got, want, 1e-14 * want) << t;
    }
    // Both decays finished: 0 with finite derivatives.
    Data d = point({1000.0, 0.0}, 3);
    Call c = withDerivatives(model("CLEANEX"), d, {2500.0, 100.0, 1.0});
    EXPECT_EQ(c.value, 0.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.dyda[d.map[k]], 0.0) << k;
    // Only a growing exponential (a rate below 0 by a REST line) overflows.
    Call grow = withDerivatives(model("CLEANEX"), d, {1.0, 1.0, -1.0});
    EXPECT_EQ(grow.value, std::numeric_limits<double>::infinity());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grow.dyda[d.map[k]], marker) << k;
}

TEST(CleanexDerivatives, AgainstCentralDifferencesAndTheEqualDecayLimit)
{
    ModelFunc f = model("CLEANEX");
    for (const Case& c : cases) {
        Data d = point({c.t, 0.0}, 3);
        // Every slot is written, fixed or not.
        Call call = withDerivatives(f, d, pOf(c), {true, true, true});
        for (size_t k = 0; k < 3; ++k) {
            double numeric = centralDifference(f, d, pOf(c), k, 1e-4);
            double h = 1e-4 * pOf(c)[k];
            EXPECT_NEAR(call.dyda[d.map[k]], numeric, 1e-7 * std::fabs(numeric) + 1e-15 * call.value / h)
                << c.what << " slot " << k;
        }
        for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker);
    }
    // On the line: G = t Eb and dG/da = dG/db = -t^2 Eb / 2.
    const double t = 0.3, k = 1.0, R1a = 0.5, R1b = 1.5;
    double Eb = std::exp(-R1b * t);
    Data d = point({t, 0.0}, 3);
    Call call = withDerivatives(f, d, {k, R1a, R1b});
    EXPECT_NEAR(call.dyda[d.map[0]], t * Eb - k * t * t * Eb / 2, 1e-15);
    EXPECT_NEAR(call.dyda[d.map[1]], -k * t * t * Eb / 2, 1e-15);
    EXPECT_NEAR(call.dyda[d.map[2]], -k * t * t * Eb / 2, 1e-15);
    // A value-only call writes nothing.
    std::vector<double> none;
    std::vector<double> p = {k, R1a, R1b};
    f(d, p.data(), none, {});
    EXPECT_TRUE(none.empty());
}

TEST(CleanexFit, BuildUpRecoversExchangeAndBothRates)
{
    const double k = 12.0, R1a = 1.8, R1b = 0.6;
    fitbyname::NamedFit fit{KIVAR_BIN, "CLEANEX",
                            {"PAR k 10", "PAR R1a 1.5", "PAR R1b 0.7"},
                            {{"k", k}, {"R1a", R1a}, {"R1b", R1b}},
                            {}};
    for (double t : {0.005, 0.01, 0.02, 0.04, 0.06, 0.08, 0.1, 0.15, 0.2, 0.3, 0.5, 0.8})
        fit.data.push_back(fitbyname::dataLine({t, 0.0}, "1", rateEquations(k, R1a, R1b, t)));
    fitbyname::expectFitRecovers(fit);
}
