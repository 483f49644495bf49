// Three-state CPMG values at the corners of the legal ranges against the
// double echo in quad precision: stiff rates (one state left far faster
// than the others change), empty states (a rate at its lower bound, so that
// nothing enters a state), and rates going to 0 by decades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_cpmg3_quad.h"

using namespace cpmgtest;
using namespace cpmg3test;

namespace {

const double field = 382.0017752442399;   // rad/s per ppm of 15N at 14.1 T
const double tolerance = 1e-9;            // relative

// CPMG_matrix3: p = dwab, dwac, kab, kba, kbc, kca, kac, R20.
double matrix3Value(const std::vector<double>& p, double nu)
{
    return value(model("CPMG_matrix3"), point({nu, 0.04, 0.0, field}, 8), p);
}

double matrix3Exact(const std::vector<double>& p, double nu)
{
    Rates k{p[2], p[3], p[4], p[2] * p[4] * p[5] / (p[3] * p[6]), p[5], p[6]};
    return p[7] + cpmg3quad::exchange(p[0] * field, p[1] * field, k, nu);
}

// A point with every rate away from its bound.
const std::vector<double> referencePoint = {2.0, -1.5, 400.0, 2000.0, 300.0, 100.0, 50.0, 12.0};

std::string describe(const std::vector<double>& p, double nu)
{
    std::string s = "nu " + std::to_string(nu) + ", p";
    char buf[32];
    for (double v : p) {
        std::snprintf(buf, sizeof buf, " %.6g", v);
        s += buf;
    }
    return s;
}

// A value against the quad-precision echo; returns the relative error.
double expectMatrix3Exact(const std::vector<double>& p, double nu)
{
    double want = matrix3Exact(p, nu);
    double got = matrix3Value(p, nu);
    EXPECT_NEAR(got, want, tolerance * want) << describe(p, nu);
    return std::fabs(got - want) / want;
}

// The worst relative error of a test, in its XML record.
void recordWorst(double worst)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", worst);
    ::testing::Test::RecordProperty("worstRelativeError", buf);
}

// Log-uniform draws.
class Draws {
public:
    explicit Draws(unsigned seed) : rng(seed) {}
    double logUniform(double lo, double hi)
    {
        return lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0.0, 1.0)(rng));
    }
    double shift() { return (rng() % 2 ? 1.0 : -1.0) * logUniform(0.01, 100.0); }

private:
    std::mt19937 rng;
};

}  // namespace

// --- stiff rates ---

// kCB = kab·kbc·kca/(kba·kac) of CPMG_matrix3 exceeds the other rates by up
// to 1e9 when kba and kac are small: the slow decays that make R2eff sit
// beside a C -> B conversion of up to 5e12 s^-1. One draw in three is
// stiff; the others are ordinary legal points.
TEST(Cpmg3StiffRates, Matrix3MatchesTheQuadPrecisionEchoAtRandomLegalDraws)
{
    Draws d(2718);
    double worst = 0.0;
    for (int draw = 0; draw < 300; ++draw) {
        double kab = d.logUniform(0.01, 12000.0), kbc = d.logUniform(0.01, 12000.0);
        double kca = d.logUniform(0.01, 12000.0), kba, kac;
        if (draw % 3 == 0) {
            kab = d.logUniform(1.0, 12000.0);
            kbc = d.logUniform(1.0, 12000.0);
            kca = d.logUniform(1.0, 12000.0);
            // kba·kac that gives the drawn kCB (at most 12000^2), split
            // between the two within their range.
            double product = kab * kbc * kca / d.logUniform(1e5, 5e12);
            kba = d.logUniform(product / 12000.0, 12000.0);
            kac = product / kba;
        } else {
            kba = d.logUniform(0.01, 12000.0);
            kac = d.logUniform(0.01, 12000.0);
        }
        std::vector<double> p = {d.shift(), d.shift(), kab, kba, kbc, kca, kac, d.logUniform(0.1, 100.0)};
        worst = std::fmax(worst, expectMatrix3Exact(p, d.logUniform(10.0, 5000.0)));
    }
    recordWorst(worst);
}

namespace {

// dS that gives the rate k at T with the enthalpy dH.
double entropyFor(double k, double dH, double T)
{
    return gasR * std::log(k / (kBoverH * T)) + dH / T;
}

// A temperature model with its rates as the model forms them.
struct TempCase {
    std::string model;
    std::vector<double> p;
    Rates rates;
};

// Eyring parameters p (enthalpies, then entropies, of the given barriers)
// for the rates k at T, each barrier with its own enthalpy.
std::vector<double> eyringParameters(double dwab, double dwac, const std::vector<double>& k, double T)
{
    std::vector<double> p = {dwab, dwac};
    for (size_t i = 0; i < k.size(); ++i) p.push_back(3.0 + 2.0 * i);
    for (size_t i = 0; i < k.size(); ++i) p.push_back(entropyFor(k[i], p[2 + i], T));
    p.push_back(11.0);
    return p;
}

// The rates the model computes from p (the chains' missing rates are 0).
Rates eyringRates(const std::string& model, const std::vector<double>& p, double T)
{
    size_t n = (p.size() - 3) / 2;
    std::vector<double> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = eyring(T, p[2 + i], p[2 + n + i]);
    if (model == "CPMG_temp3") return {r[0], r[1], r[2], r[3], r[4], r[5]};
    if (model == "CPMG_temp3linear") return {r[0], r[1], r[2], r[3], 0.0, 0.0};
    return {r[0], r[1], 0.0, 0.0, r[2], r[3]};
}

TempCase tempCase(const std::string& model, double dwab, double dwac, const std::vector<double>& k, double T)
{
    TempCase c{model, eyringParameters(dwab, dwac, k, T), {}};
    c.rates = eyringRates(model, c.p, T);
    return c;
}

double tempValue(const TempCase& c, double T, double nu)
{
    return value(model(c.model), point({nu, T, field, 0.0}, c.p.size()), c.p);
}

double tempExact(const TempCase& c, double nu)
{
    return c.p.back() + cpmg3quad::exchange(c.p[0] * field, c.p[1] * field, c.rates, nu);
}

double expectTempExact(const TempCase& c, double T, double nu)
{
    double want = tempExact(c, nu);
    double got = tempValue(c, T, nu);
    EXPECT_NEAR(got, want, tolerance * want) << c.model << ", T " << T << ", " << describe(c.p, nu);
    return std::fabs(got - want) / want;
}

}  // namespace

// The temperature models share the propagator: one Eyring rate far above
// the others (a low barrier) in each of them. CPMG_temp3 keeps its six
// rates in detailed balance, as the double echo assumes.
TEST(Cpmg3StiffRates, TemperatureModelsMatchTheQuadPrecisionEcho)
{
    const double T = 298.0;
    Draws d(31415);
    double worst = 0.0;
    for (int draw = 0; draw < 30; ++draw) {
        double kab = d.logUniform(1.0, 12000.0), kba = d.logUniform(1.0, 12000.0);
        double kbc = d.logUniform(1.0, 12000.0), kca = d.logUniform(1.0, 12000.0);
        double fast = d.logUniform(1e5, 1e12);
        double dwab = d.shift(), dwac = d.shift(), nu = d.logUniform(10.0, 5000.0);
        // temp3: C -> B fast; kAC closes the cycle.
        double kac = kab * kbc * kca / (kba * fast);
        worst = std::fmax(worst, expectTempExact(tempCase("CPMG_temp3", dwab, dwac,
                                                          {kab, kba, kbc, fast, kca, kac}, T), T, nu));
        // Chain A <-> B <-> C, C -> B fast; chain B <-> A <-> C, C -> A fast.
        worst = std::fmax(worst, expectTempExact(tempCase("CPMG_temp3linear", dwab, dwac,
                                                          {kab, kba, kbc, fast}, T), T, nu));
        worst = std::fmax(worst, expectTempExact(tempCase("CPMG_temp3folked", dwab, dwac,
                                                          {kab, kba, fast, kca}, T), T, nu));
    }
    recordWorst(worst);
}

// --- empty states ---

namespace {

// CPMG_matrix3 at rates on their lower bound 0 (kCB follows as 0).
struct Bound {
    const char* what;
    std::vector<size_t> zeroSlots;
    bool onlyOneState;   // one state holds everything: exactly R20
};

const Bound bounds[] = {
    {"kab = 0: B empty", {2}, false},
    {"kca = 0: only C", {5}, true},
    {"kbc = 0: chain B-A-C", {4}, false},
    {"kab = kbc = 0: B empty", {2, 4}, false},
    {"kab = kca = 0: only C", {2, 5}, true},
    {"kbc = kca = 0: only C", {4, 5}, true},
};

}  // namespace

TEST(Cpmg3EmptyStates, Matrix3AtItsLowerBoundsIsTheUncoupledLimit)
{
    // kab = 0 against a 50-digit computation of the same double echo.
    std::vector<double> p = referencePoint;
    p[2] = 0.0;
    EXPECT_NEAR(matrix3Value(p, 1000.0), 12.905596147090473, tolerance * 12.905596147090473);
    for (const Bound& b : bounds) {
        std::vector<double> q = referencePoint;
        for (size_t k : b.zeroSlots) q[k] = 0.0;
        for (double nu : {20.0, 300.0, 1000.0, 4000.0}) {
            if (b.onlyOneState)
                EXPECT_EQ(matrix3Value(q, nu), q[7]) << b.what << ", nu " << nu;
            else
                expectMatrix3Exact(q, nu);
        }
    }
}

// A fit steps a rate away from its bound and back: the derivatives there
// are finite and follow the one-sided slope into the legal range.
TEST(Cpmg3EmptyStates, DerivativesOfMatrix3AtItsLowerBoundsAreFinite)
{
    ModelFunc m3 = model("CPMG_matrix3");
    for (const Bound& b : bounds) {
        std::vector<double> p = referencePoint;
        for (size_t k : b.zeroSlots) p[k] = 0.0;
        Data d = point({300.0, 0.04, 0.0, field}, 8);
        Call c = withDerivatives(m3, d, p);
        ASSERT_TRUE(std::isfinite(c.value)) << b.what;
        for (int id : d.map) EXPECT_TRUE(std::isfinite(c.dyda[id])) << b.what << " id " << id;
        for (size_t k : b.zeroSlots) {
            std::vector<double> up = p;
            up[k] = 1e-4;
            double slope = (value(m3, d, up) - c.value) / 1e-4;
            EXPECT_NEAR(c.dyda[d.map[k]], slope, 1e-3 * std::fabs(slope) + 1e-3) << b.what << " slot " << k;
        }
    }
}

// Eyring rates underflow to 0 at a high barrier and a low temperature; each
// temperature model with a state that nothing enters, or that nothing
// leaves.
TEST(Cpmg3EmptyStates, TemperatureModelsWithAVanishingRateAreTheUncoupledLimit)
{
    const double T = 50.0;
    const double zeroH = 50.0, zeroS = -1.0;   // exp(-2000) of kB·T/h: 0
    ASSERT_EQ(eyring(T, zeroH, zeroS), 0.0);
    struct Zeroed {
        const char* what;
        std::string model;
        std::vector<double> rates;   // the model's barriers in order
        std::vector<size_t> zeroed;  // barriers set to zero rate
    };
    const std::vector<double> six = {400.0, 2000.0, 300.0, 120.0, 100.0, 50.0};   // in detailed balance
    const Zeroed cases[] = {
        {"temp3, kab = kcb = 0: B empty", "CPMG_temp3", six, {0, 3}},
        {"temp3, kca = kcb = 0: C holds all", "CPMG_temp3", six, {3, 4}},
        {"temp3linear, kab = 0: only A", "CPMG_temp3linear", {400.0, 2000.0, 300.0, 20.0}, {0}},
        {"temp3linear, kbc = 0: C empty", "CPMG_temp3linear", {400.0, 2000.0, 300.0, 20.0}, {2}},
        {"temp3linear, kba = 0: A empty", "CPMG_temp3linear", {400.0, 2000.0, 300.0, 20.0}, {1}},
        {"temp3folked, kab = 0: B empty", "CPMG_temp3folked", {400.0, 2000.0, 100.0, 50.0}, {0}},
        {"temp3folked, kac = 0: C empty", "CPMG_temp3folked", {400.0, 2000.0, 100.0, 50.0}, {3}},
        {"temp3folked, kca = 0: only C", "CPMG_temp3folked", {400.0, 2000.0, 100.0, 50.0}, {2}},
    };
    for (const Zeroed& z : cases) {
        TempCase c = tempCase(z.model, 2.0, -1.5, z.rates, T);
        size_t n = z.rates.size();
        for (size_t i : z.zeroed) {
            c.p[2 + i] = zeroH;
            c.p[2 + n + i] = zeroS;
        }
        c.rates = eyringRates(z.model, c.p, T);
        for (double nu : {20.0, 300.0, 1000.0, 4000.0}) {
            double got = tempValue(c, T, nu);
            double want = tempExact(c, nu);
            EXPECT_NEAR(got, want, tolerance * want) << z.what << ", nu " << nu;
        }
    }
}

// --- rates going to 0 ---

// Each rate of CPMG_matrix3 by decades down to the smallest normal doubles.
// kab, kbc and kca take kCB to 0 with them; kba and kac send it to
// infinity (stiff), and the quad reference follows it up to kCB ~ 1e18;
// beyond, the value is the limit: without kac the A <-> B exchange alone
// (C is reached from B and left at once), without kba all in B: R20.
TEST(Cpmg3VanishingRates, Matrix3FollowsEachRateToZeroByDecades)
{
    std::vector<double> decades;
    for (int e = 1; e <= 20; ++e) decades.push_back(e);
    for (int e = 30; e <= 300; e += 15) decades.push_back(e);
    const size_t kab = 2, kba = 3, kbc = 4, kca = 5, kac = 6;
    double worst = 0.0;
    for (double nu : {50.0, 1000.0}) {
        for (size_t slot : {kab, kbc, kca})
            for (double e : decades) {
                std::vector<double> p = referencePoint;
                p[slot] = std::pow(10.0, -e);
                worst = std::fmax(worst, expectMatrix3Exact(p, nu));
            }
        const double twoState = referencePoint[7]
                                + carverRichards(referencePoint[0] * field, referencePoint[kab],
                                                 referencePoint[kba], nu);
        for (size_t slot : {kba, kac})
            for (double e : decades) {
                std::vector<double> p = referencePoint;
                p[slot] = std::pow(10.0, -e);
                if (e <= 12) {
                    worst = std::fmax(worst, expectMatrix3Exact(p, nu));
                    continue;
                }
                double limit = slot == kac ? twoState : referencePoint[7];
                // The limit is met to first order in the vanishing rate.
                EXPECT_NEAR(matrix3Value(p, nu), limit, tolerance * limit)
                    << "slot " << slot << " at 1e-" << e << ", nu " << nu;
            }
    }
    recordWorst(worst);
}

// With every other rate at its upper bound, kCB = kab·kbc·kca/(kba·kac)
// passes the largest double before kba or kac reach the smallest: the
// value stays at its limit down to the subnormals, and 0 has none.
TEST(Cpmg3VanishingRates, Matrix3KeepsItsLimitWhereTheClosingRateOverflows)
{
    const std::vector<double> fast = {2.0, -1.5, 12000.0, 12000.0, 12000.0, 12000.0, 12000.0, 12.0};
    const size_t kab = 2, kba = 3, kac = 6;
    for (double nu : {50.0, 1000.0}) {
        const double twoState =
            fast[7] + carverRichards(fast[0] * field, fast[kab], fast[kba], nu);
        for (size_t slot : {kba, kac}) {
            const double limit = slot == kac ? twoState : fast[7];
            for (double tiny : {1e-150, 1e-250, 1e-290, 1e-300, 1e-305, 1e-310, 4.9e-324}) {
                std::vector<double> p = fast;
                p[slot] = tiny;
                EXPECT_NEAR(matrix3Value(p, nu), limit, tolerance * limit)
                    << "slot " << slot << " at " << tiny << ", nu " << nu;
            }
            std::vector<double> p = fast;
            p[slot] = 0.0;
            EXPECT_FALSE(std::isfinite(matrix3Value(p, nu))) << "slot " << slot << " at 0";
        }
    }
}

// The chains of the temperature models with one Eyring rate going to 0 by
// decades at a barrier of 50 kcal/mol (down to the smallest rate that a legal
// entropy gives at 298 K): the state behind it empties (temp3linear: A is left
// no more, temp3folked: B is entered no more).
TEST(Cpmg3VanishingRates, TemperatureChainsFollowARateToZeroByDecades)
{
    const double T = 298.0;
    double worst = 0.0;
    for (const char* name : {"CPMG_temp3linear", "CPMG_temp3folked"}) {
        const std::vector<double> k = {400.0, 2000.0, 300.0, 100.0};
        for (int e = 1; e <= 240; e += e < 20 ? 1 : 10) {
            TempCase c = tempCase(name, 2.0, -1.5, k, T);
            c.p[2] = 50.0;
            c.p[6] = entropyFor(std::pow(10.0, -e), 50.0, T);
            ASSERT_GE(c.p[6], -1.0) << e;
            c.rates = eyringRates(name, c.p, T);
            for (double nu : {50.0, 1000.0}) worst = std::fmax(worst, expectTempExact(c, T, nu));
        }
    }
    recordWorst(worst);
}

// Rates near 0 can leave two states that decay almost equally slowly: the
// two largest eigenvalues of the double echo then nearly meet (within 1e-5
// to 1e-9 of each other here), while R2eff - R20 is as small as 2e-11 at
// fast pulsing. Stiff and ordinary cases at the smallest R20.
TEST(Cpmg3VanishingRates, TwoEquallySlowStatesKeepTheirDigits)
{
    struct Slow {
        std::vector<double> p;   // dwab, dwac, kab, kba, kbc, kca, kac, R20
        double nu;
    };
    const Slow cases[] = {
        {{-7.43, 3.46, 0.0474, 2.5e-10, 6.62, 0.135, 0.0351, 0.1}, 4322.4},
        {{-2.06, -95.1, 5.64e-8, 7.23e-7, 9.07e-4, 1.56, 3.1e-10, 0.1}, 4750.0},
        {{-0.119, 3.29, 8120.0, 0.278, 9.08e-5, 1.01e-5, 0.0249, 0.1}, 4197.4},
        {{-0.0936, 5.77, 2.04e-5, 115.0, 10.1, 2.22e-6, 1.46e-5, 0.1}, 1810.6},
        {{0.0132, 0.424, 0.901, 0.00205, 1.65e-6, 0.316, 631.0, 0.1}, 4982.7},
    };
    double worst = 0.0;
    for (const Slow& c : cases) worst = std::fmax(worst, expectMatrix3Exact(c.p, c.nu));
    recordWorst(worst);
}
