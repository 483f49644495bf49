// ZZ exchange models: values against the matrix exponential of the
// longitudinal two-site exchange matrix, finished decays, equal eigenvalues,
// derivatives against central differences and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "test_cpmg2_support.h"
#include "test_zz_kinetic_reference.h"

using namespace cpmgtest;
using zzref::ZZCase;

namespace {

// This is the value expected when the R1 model's exponential overflows.
const double inf = std::numeric_limits<double>::infinity();

// Slow to fast exchange; k1 = kon*10^6*[L] runs from about 1 to 1e8 s^-1.
const ZZCase zzCases[] = {
    {1.0, 0.001, 1.0, 1.5, 2.5, 1e-3, 1e-3, 0.5, 0.4, "slow"},
    {2.0, 0.5, 20.0, 1.2, 3.0, 5e-4, 1e-3, 1.0, 0.3, "intermediate"},
    {0.8, 10.0, 300.0, 0.9, 4.0, 1e-3, 1e-3, 2.0, 0.6, "ligand in excess"},
    {1.5, 100.0, 2000.0, 1.1, 6.0, 2e-4, 1e-3, 0.3, 1.0, "fast"},
    {1.0, 1e5, 12000.0, 1.0, 20.0, 1e-3, 1e-3, 2.0, 2.0, "very fast"},
    {1.0, 1e5, 12000.0, 2.0, 0.5, 1e-3, 1e-3, 2.0, 5.0, "very fast, bound relaxes slower"},
    {3.0, 0.01, 5.0, 30.0, 0.01, 2e-3, 1e-6, 0.1, 1.5, "little ligand, deep decay"},
    {1.0, 1.0, 50.0, 2.0, 3.0, 1e-3, 1e-3, 0.0, 0.7, "no ligand"},
    {1.0, 1.0, 2.0, 3.0, 1.0, 1e-3, 1e-3, 0.0, 0.7, "no ligand, equal eigenvalues"},
    {1.0, 1.0, 2.0, 3.0, 1.0, 1e-3, 1e-3, 1e-12, 0.7, "nearly equal eigenvalues"},
};

// The mixing time is the first x value and the titrant concentration the fourth; zzParams follows
// the registered parameter order checked at the end of this file.
Data zzPoint(const ZZCase& c) { return point({c.t, 0.0, 0.0, c.conc}, 7); }
std::vector<double> zzParams(const ZZCase& c) { return {c.I0, c.kon, c.koff, c.R10f, c.R10b, c.A0, c.B0}; }

}  // namespace

TEST(ZZReference, Bind2cIsTheFreeStateOfTheExchangeMatrixExponential)
{
    ModelFunc f = model("ZZ_Bind2c");
    for (const ZZCase& c : zzCases) {
        double want = (double)zzref::zzFree(c);
        double got = value(f, zzPoint(c), zzParams(c));
        // The reference exponentiates the exchange matrix in long double, so a relative 1e-11
        // leaves room only for the model's own rounding.
        EXPECT_NEAR(got, want, 1e-11 * std::fabs(want)) << c.what;
    }
}

TEST(ZZReference, Bind2cWithoutLigandIsTheFreeStateDecay)
{
    ModelFunc f = model("ZZ_Bind2c");
    // R10f < R10b + koff, and the equal-eigenvalue case R10f = R10b + koff.
    for (double R10f : {1.5, 3.0}) {
        std::vector<double> p = {2.0, 1.0, 2.0, R10f, 1.0, 1e-3, 1e-3};
        for (double t : {0.1, 1.0, 20.0}) {
            // With zero concentration k1 = 0 and the empty bound state feeds nothing back, so only
            // the free decay at R10f remains. At R10f = 3.0 the two diagonal rates coincide, since
            // R10b + koff = 1 + 2.
            double got = value(f, point({t, 0.0, 0.0, 0.0}, 7), p);
            EXPECT_NEAR(got, 2.0 * std::exp(-R10f * t), 1e-14 * 2.0 * std::exp(-R10f * t)) << R10f << " " << t;
        }
    }
}

TEST(ZZReference, BothModelsGiveI0AtZeroMixingTime)
{
    for (const ZZCase& c : zzCases) {
        ZZCase at0 = c;
        at0.t = 0.0;
        EXPECT_NEAR(value(model("ZZ_Bind2c"), zzPoint(at0), zzParams(at0)), c.I0, 1e-15 * c.I0) << c.what;
    }
    EXPECT_EQ(value(model("ZZ_R1"), point({0.0, 0.0, 0.0, 0.0}, 2), {3.5, 12.0}), 3.5);
}

TEST(ZZFinishedDecay, R1BeyondTheExponentRangeIsZeroNotInfinite)
{
    ModelFunc f = model("ZZ_R1");
    const double I0 = 2.0;
    // R1*t = 745.0 is subnormal, 745.2 and 5000 underflow to 0.
    for (double R1t : {745.0, 745.2, 5000.0}) {
        const double R1 = 10.0, t = R1t / R1;
        Data d = point({t, 0.0, 0.0, 0.0}, 2);
        Call c = withDerivatives(f, d, {I0, R1});
        double e = std::exp(-R1 * t);
        EXPECT_EQ(c.value, I0 * e) << R1t;
        EXPECT_EQ(c.dyda[d.map[0]], e) << R1t;
        EXPECT_EQ(c.dyda[d.map[1]], -t * I0 * e) << R1t;
    }
    // A growth past the largest double is a real overflow: +inf, nothing stored.
    Data d = point({-80.0, 0.0, 0.0, 0.0}, 2);
    Call c = withDerivatives(f, d, {I0, 10.0});
    EXPECT_EQ(c.value, inf);
    for (double v : c.dyda) EXPECT_EQ(v, marker);
}

TEST(ZZFinishedDecay, Bind2cFarPastItsDecayIsZeroWithFiniteDerivatives)
{
    ModelFunc f = model("ZZ_Bind2c");
    ZZCase c = zzCases[1];
    c.t = 500.0;
    Call call = withDerivatives(f, zzPoint(c), zzParams(c));
    EXPECT_EQ(call.value, 0.0);
    // The odd entries 2k+1 hold the seven parameters' derivatives, and each must be exactly zero,
    // not NaN.
    for (size_t k = 0; k < 7; ++k) EXPECT_EQ(call.dyda[2 * k + 1], 0.0) << k;
}

TEST(ZZDerivatives, R1AnalyticDerivativesOfEverySlotEvenWhenFixed)
{
    ModelFunc f = model("ZZ_R1");
    for (double t : {0.0, 0.05, 0.7, 3.0})
        for (double R1 : {0.001, 1.3, 45.0}) {
            std::vector<double> p = {4.2, R1};
            Data d = point({t, 0.0, 0.0, 0.0}, 2);
            // The flags mark parameters as fixed; ZZ_R1 still fills both derivative slots.
            Call c = withDerivatives(f, d, p, {true, true});
            for (size_t k = 0; k < 2; ++k) {
                double numeric = centralDifference(f, d, p, k, 1e-3);
                // The absolute 1e-13 covers derivatives that are zero, such as the R1 derivative
                // at t = 0.
                EXPECT_NEAR(c.dyda[d.map[k]], numeric, 1e-8 * std::fabs(numeric) + 1e-13) << t << " " << R1 << " " << k;
            }
            for (size_t i = 0; i < c.dyda.size(); i += 2) EXPECT_EQ(c.dyda[i], marker);
        }
}

TEST(ZZDerivatives, Bind2cForwardDifferencesOfFreeSlotsOnly)
{
    ModelFunc f = model("ZZ_Bind2c");
    for (const ZZCase& c : zzCases) {
        std::vector<double> p = zzParams(c);
        Data d = zzPoint(c);
        // A0 and B0 fixed: their entries stay untouched.
        Call call = withDerivatives(f, d, p, {false, false, false, false, false, true, true});
        // The parameter vector must come back unchanged after the difference steps.
        EXPECT_EQ(call.p, p) << c.what;
        for (size_t k = 0; k < 5; ++k) {
            double numeric = centralDifference(f, d, p, k, 1e-4);
            // Forward differences at the step 1e-9*|p| carry the value's
            // rounding, which grows with the decay's exponent.
            double exponent = std::fabs(std::log(call.value / c.I0));
            double scale = std::fabs(call.value) * (1.0 + exponent) / std::fabs(p[k]);
            EXPECT_NEAR(call.dyda[d.map[k]], numeric, 1e-6 * std::fabs(numeric) + 1e-6 * scale)
                << c.what << " slot " << k;
        }
        // Fixed A0 and B0 get no derivative, so their slots keep marker.
        EXPECT_EQ(call.dyda[d.map[5]], marker);
        EXPECT_EQ(call.dyda[d.map[6]], marker);
        for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker);
    }
}

TEST(ZZRegistry, ModelsAreSelectedByNameWithTheirParameters)
{
    Funclib lib;
    // The lower- and upper-case lookups must both succeed, so Find ignores case.
    int r1 = lib.Find("zz_r1");
    int bind = lib.Find("ZZ_BIND2C");
    ASSERT_GE(r1, 0);
    ASSERT_EQ(bind, r1 + 1);
    // The kinetic models must be registered after the two ZZ entries.
    EXPECT_GT(lib.Find("Model0"), bind);   // the kinetic family follows
    EXPECT_EQ(lib.names[r1], "ZZ_R1");
    EXPECT_EQ(lib.eqns[r1], "f(x) = I0*exp(-R1t)");
    EXPECT_EQ(lib.eqns[bind], "f(I0, kon, koff, R10f, R10b, A0, B0)");
    for (int i : {r1, bind}) {
        EXPECT_EQ(lib.xmgrHeaders[i], "EXP");
        EXPECT_EQ(lib.dimX[i], 4);
        EXPECT_EQ(lib.dimIndex[i], 3);
        EXPECT_EQ(lib.dist[i], 0);
    }
    const Rules& r = lib.rules[bind];
    EXPECT_EQ(r.names, (std::vector<std::string>{"I0", "kon", "koff", "R10f", "R10b", "A0", "B0"}));
    EXPECT_EQ(r.lower, (std::vector<double>{0.001, 0.001, 1, 0.001, 0.001, 1e-9, 1e-9}));
    EXPECT_EQ(r.upper, (std::vector<double>{10, 100000, 12000, 50, 50, 0.01, 0.01}));
    EXPECT_EQ(r.markups, (std::vector<std::string>{"111", "100", "100", "110", "110", "000", "000"}));
    EXPECT_EQ(lib.rules[r1].names, (std::vector<std::string>{"I0", "R1"}));
    EXPECT_EQ(lib.rules[r1].lower, (std::vector<double>{0, 0.001}));
    EXPECT_EQ(lib.rules[r1].upper, (std::vector<double>{10, 50}));
}
