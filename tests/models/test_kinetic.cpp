// Kinetic chain-position models: values against explicit sums over the chain
// and binding equilibria solved by bisection (a = 1, b = 1, values next to 1
// and c4 = 0 included), finished decays, derivatives against central
// differences (at the factors' upper bound 1 against closed forms and
// backward differences) and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "test_cpmg2_support.h"
#include "test_zz_kinetic_reference.h"

using namespace cpmgtest;
using zzref::ChainPoint;

namespace {

const double inf = std::numeric_limits<double>::infinity();

Data chainPoint(const ChainPoint& q, size_t slots, bool withConcentrations)
{
    if (withConcentrations) return point({q.t, q.N, q.n, q.c3, q.c4}, slots);
    return point({q.t, q.N, q.n}, slots);
}

// Positions along a chain of ten and of twenty sites, short to long times.
const ChainPoint chainPoints[] = {
    {0.5, 10, 1, 1e-4, 2e-4},  {20.0, 10, 5, 1e-4, 2e-4}, {300.0, 10, 10, 1e-4, 2e-4},
    {40.0, 20, 1, 3e-4, 1e-4}, {7.0, 20, 13, 5e-5, 5e-5}, {900.0, 20, 20, 2e-4, 1e-3},
};

// The relative accuracy a double evaluation of i0*exp(z) can keep.
double tolerance(double value, double i0)
{
    if (value == 0.0) return 0.0;
    return 1e-13 * std::fabs(value) * (1.0 + std::fabs(std::log(value / i0)));
}

struct Params {
    std::vector<double> p;
    const char* what;
};

void expectAgainstReference(const char* name, const std::vector<Params>& sets, bool conc,
                            double (*ref)(const ChainPoint&, const std::vector<double>&))
{
    ModelFunc f = model(name);
    for (const Params& s : sets)
        for (const ChainPoint& q : chainPoints) {
            double want = ref(q, s.p);
            double got = value(f, chainPoint(q, s.p.size(), conc), s.p);
            EXPECT_NEAR(got, want, tolerance(want, s.p[0])) << name << " " << s.what << " t=" << q.t << " n=" << q.n;
        }
}

double ref1(const ChainPoint& q, const std::vector<double>& p) { return (double)zzref::model1Ref(q, p[0], p[1], p[2], p[3]); }
double ref2(const ChainPoint& q, const std::vector<double>& p) { return (double)zzref::model2Ref(q, p[0], p[1], p[2], p[3]); }
double ref10(const ChainPoint& q, const std::vector<double>& p)
{
    return (double)zzref::model10Ref(q, p[0], p[1], p[2], p[3], p[4]);
}
double ref20(const ChainPoint& q, const std::vector<double>& p)
{
    return (double)zzref::model20Ref(q, p[0], p[1], p[2], p[3], p[4]);
}

// Derivatives of every slot against central differences; analytic models
// store fixed slots too, finite-difference models leave them alone.
void expectDerivatives(const char* name, const ChainPoint& q, const std::vector<double>& p, bool conc,
                       bool analytic, const std::string& what, double relTol = 1e-6)
{
    ModelFunc f = model(name);
    Data d = chainPoint(q, p.size(), conc);
    std::vector<bool> fixedSlots(p.size(), false);
    fixedSlots[0] = true;
    Call c = withDerivatives(f, d, p, fixedSlots);
    ASSERT_TRUE(std::isfinite(c.value)) << name << " " << what;
    EXPECT_EQ(c.p, p) << name << " " << what;
    // Forward steps of 1e-9*|p| carry the value's rounding.
    double noise = analytic ? 1e-9 : 1e-6 * (1.0 + std::fabs(std::log(c.value / p[0])));
    for (size_t k = 0; k < p.size(); ++k) {
        if (k == 0 && !analytic) {
            EXPECT_EQ(c.dyda[d.map[0]], marker) << name << " " << what;
            continue;
        }
        // Small steps: past a = 1 the continued models meet a branch point
        // of the binding root within about 1e-3.
        double numeric = centralDifference(f, d, p, k, 1e-6);
        double scale = std::fabs(c.value) / (std::fabs(p[k]) > 0 ? std::fabs(p[k]) : 1.0);
        EXPECT_NEAR(c.dyda[d.map[k]], numeric, relTol * std::fabs(numeric) + noise * scale)
            << name << " (" << what << ") slot " << k;
    }
    for (size_t i = 0; i < c.dyda.size(); i += 2) EXPECT_EQ(c.dyda[i], marker);
}

}  // namespace

TEST(KineticReference, Model0And1And2AgainstTheirPowersOfTheChainFactors)
{
    ModelFunc f0 = model("Model0");
    for (const ChainPoint& q : chainPoints) {
        double want = 1.3 * std::exp(-0.02 * q.t);
        EXPECT_NEAR(value(f0, chainPoint(q, 2, false), {1.3, 0.02}), want, tolerance(want, 1.3)) << q.t;
    }
    expectAgainstReference("Model1",
                           {{{1.2, 0.8, 0.6, 0.05}, "a 0.8 b 0.6"},
                            {{0.7, 0.0, 0.3, 0.01}, "a 0"},
                            {{1.0, 0.999, 0.5, 0.9}, "a near 1"}},
                           false, ref1);
    expectAgainstReference("Model2",
                           {{{0.9, 0.7, 0.02, 0.1}, "a 0.7"}, {{1.5, 0.2, 0.9, 0.001}, "a 0.2"}}, false, ref2);
}

TEST(KineticReference, FactorsOfOneLeaveTheIntensity)
{
    for (const ChainPoint& q : chainPoints) {
        EXPECT_EQ(value(model("Model1"), chainPoint(q, 4, false), {1.2, 1.0, 1.0, 0.7}), 1.2);
        EXPECT_EQ(value(model("Model2"), chainPoint(q, 4, false), {1.2, 1.0, 0.3, 0.7}), 1.2);
        // a = b = 1 (their upper bound): the rate factor vanishes.
        EXPECT_EQ(value(model("Model10"), chainPoint(q, 5, true), {1.2, 1.0, 1.0, 1e-4, 5.0}), 1.2);
        EXPECT_EQ(value(model("Model20"), chainPoint(q, 5, true), {1.2, 1.0, 1e-4, 5.0, 2.0}), 1.2);
        ChainPoint at0 = q;
        at0.t = 0.0;
        EXPECT_EQ(value(model("Model10"), chainPoint(at0, 5, true), {1.2, 0.8, 0.6, 1e-4, 5.0}), 1.2);
        EXPECT_EQ(value(model("Model20"), chainPoint(at0, 5, true), {1.2, 0.8, 1e-4, 5.0, 2.0}), 1.2);
        EXPECT_EQ(value(model("Model0"), chainPoint(at0, 2, false), {1.2, 0.5}), 1.2);
    }
}

TEST(KineticReference, Model10AgainstChainSumsAndTheBindingEquilibrium)
{
    expectAgainstReference("Model10",
                           {{{1.1, 0.9, 0.7, 1e-4, 5.0}, "a 0.9 b 0.7"},
                            {{0.8, 0.3, 0.95, 3e-5, 0.2}, "a 0.3 b 0.95"},
                            {{1.1, 1.0, 0.7, 1e-4, 5.0}, "a = 1"},
                            {{1.1, 0.9, 1.0, 1e-4, 5.0}, "b = 1"},
                            {{1.0, 0.0, 0.0, 1e-4, 0.01}, "a = b = 0"}},
                           true, ref10);
}

TEST(KineticReference, Model20AgainstChainSumsAndTheBindingEquilibrium)
{
    expectAgainstReference("Model20",
                           {{{1.0, 0.85, 3e-5, 2.0, 0.5}, "a 0.85"},
                            {{0.6, 0.4, 1e-3, 0.05, 3.0}, "a 0.4"},
                            {{1.0, 0.0, 1e-4, 0.01, 0.02}, "a = 0"}},
                           true, ref20);
}

// Next to a = 1 the deficit N + 1 - G is a few 1e-7 and (1 - a^(N+1))/(1 - a)
// has lost its digits; with times long enough for an O(1) exponent the values
// still match the chain sums.
TEST(KineticReference, ValuesNextToFactorOneKeepTheirDigits)
{
    for (double gap : {1e-9, 1e-12}) {
        double a = 1.0 - gap;
        for (int n : {1, 5, 20}) {
            ChainPoint q{0.3 / gap, 20, (double)n, 1e-4, 2e-4};
            std::vector<double> p10 = {1.1, a, 1.0, 1e-4, 5.0};
            double want10 = ref10(q, p10);
            EXPECT_LT(want10, 0.9 * 1.1);
            EXPECT_NEAR(value(model("Model10"), chainPoint(q, 5, true), p10), want10, 1e-11 * want10) << gap << " " << n;
            std::vector<double> p20 = {1.1, a, 1e-4, 2.0, 0.5};
            double want20 = ref20(q, p20);
            EXPECT_LT(want20, 0.9 * 1.1);
            EXPECT_NEAR(value(model("Model20"), chainPoint(q, 5, true), p20), want20, 1e-11 * want20) << gap << " " << n;
        }
    }
}

TEST(KineticReference, NoSecondConcentrationGivesTheLimit)
{
    for (const ChainPoint& base : chainPoints) {
        ChainPoint q = base;
        q.c4 = 0.0;
        std::vector<double> p10 = {1.1, 0.9, 0.7, 1e-4, 5.0};
        double want10 = ref10(q, p10);
        EXPECT_NEAR(value(model("Model10"), chainPoint(q, 5, true), p10), want10, tolerance(want10, 1.1)) << q.t;
        std::vector<double> p20 = {1.0, 0.85, 3e-5, 2.0, 0.5};
        double want20 = ref20(q, p20);
        EXPECT_NEAR(value(model("Model20"), chainPoint(q, 5, true), p20), want20, tolerance(want20, 1.0)) << q.t;
    }
}

// A kinetic time course far past exp's range is a finished decay: 0 with
// zero derivatives, never an infinite value.
TEST(KineticFinishedDecay, UnderflowIsZeroAndOnlyRealOverflowIsInfinite)
{
    ChainPoint late{3600.0, 10, 3, 1e-4, 2e-4};
    struct Late {
        const char* name;
        std::vector<double> p;
        bool conc;
    };
    const Late lates[] = {
        {"Model0", {1.0, 0.3}, false},
        {"Model1", {1.0, 0.5, 0.5, 0.9}, false},
        {"Model2", {1.0, 0.5, 0.9, 0.9}, false},
        {"Model10", {1.0, 0.5, 0.5, 1e-4, 100.0}, true},
        {"Model20", {1.0, 0.5, 1e-5, 100.0, 100.0}, true},
    };
    for (const Late& l : lates) {
        Data d = chainPoint(late, l.p.size(), l.conc);
        Call c = withDerivatives(model(l.name), d, l.p);
        EXPECT_EQ(c.value, 0.0) << l.name;
        for (size_t k = 0; k < l.p.size(); ++k) EXPECT_EQ(c.dyda[d.map[k]], 0.0) << l.name << " " << k;

        // Negative time: the same exponent grows past the largest double.
        ChainPoint early = late;
        early.t = -late.t;
        Data e = chainPoint(early, l.p.size(), l.conc);
        Call g = withDerivatives(model(l.name), e, l.p);
        EXPECT_EQ(g.value, inf) << l.name;
        for (double v : g.dyda) EXPECT_EQ(v, marker) << l.name;
    }
    // k*t = 745.0 is subnormal, 745.2 underflows: both finite.
    for (double kt : {745.0, 745.2}) {
        double got = value(model("Model0"), point({kt / 0.5, 10, 1}, 2), {2.0, 0.5});
        EXPECT_EQ(got, 2.0 * std::exp(-kt)) << kt;
    }
}

TEST(KineticDerivatives, AnalyticModelsAgainstCentralDifferences)
{
    for (const ChainPoint& q : chainPoints) {
        expectDerivatives("Model0", q, {1.3, 0.02}, false, true, "k 0.02");
        expectDerivatives("Model1", q, {1.2, 0.8, 0.6, 0.005}, false, true, "a 0.8 b 0.6");
        expectDerivatives("Model1", q, {1.2, 1.0, 1.0, 0.005}, false, true, "a = b = 1");
        expectDerivatives("Model2", q, {0.9, 0.7, 0.002, 0.01}, false, true, "a 0.7");
        expectDerivatives("Model2", q, {0.9, 1.0, 0.002, 0.01}, false, true, "a = 1");
    }
}

TEST(KineticDerivatives, FiniteDifferenceModelsAgainstCentralDifferences)
{
    for (const ChainPoint& q : chainPoints) {
        expectDerivatives("Model10", q, {1.1, 0.9, 0.7, 1e-4, 0.05}, true, false, "a 0.9 b 0.7", 1e-5);
        expectDerivatives("Model10", q, {1.1, 0.999, 0.7, 1e-4, 0.05}, true, false, "a 0.999", 1e-5);
        expectDerivatives("Model20", q, {1.0, 0.85, 3e-5, 0.02, 0.005}, true, false, "a 0.85", 1e-5);
    }
}

namespace {

// Slope of slot k of a reference by a second-order difference backwards from
// p[k], so that no evaluation passes the slot's upper bound.
double backwardSlope(double (*ref)(const ChainPoint&, const std::vector<double>&), const ChainPoint& q,
                     std::vector<double> p, size_t k, double h)
{
    const double at = p[k];
    auto f = [&](double v) {
        p[k] = v;
        return ref(q, p);
    };
    return (3.0 * f(at) - 4.0 * f(at - h) + f(at - 2.0 * h)) / (2.0 * h);
}

}  // namespace

// a = 1 and b = 1 are the factors' upper bounds; past them the chain deficit
// is negative and the binding root soon leaves the reals, so the difference
// steps backwards. At a = b = 1 (Model20: a = 1) the rate factor vanishes and
// the slopes are closed forms: i0 t kcat (c3/kd) times n or N - n + 1.
TEST(KineticDerivatives, AtFactorOneTheDerivativesStayInsideTheRange)
{
    // A one-sided step of 1e-9 carries the curvature: good to some 1e-5.
    const double tol = 5e-5;
    for (const ChainPoint& q : chainPoints) {
        const double m = q.N - q.n + 1.0;
        std::vector<double> p10 = {1.1, 1.0, 1.0, 1e-4, 0.05};
        Data d10 = chainPoint(q, 5, true);
        Call c10 = withDerivatives(model("Model10"), d10, p10);
        const double rate10 = p10[0] * q.t * p10[4] * q.c3 / p10[3];
        EXPECT_EQ(c10.value, 1.1);
        EXPECT_NEAR(c10.dyda[d10.map[1]], rate10 * q.n, tol * rate10 * q.n) << q.t << " " << q.n;
        EXPECT_NEAR(c10.dyda[d10.map[2]], rate10 * m, tol * rate10 * m) << q.t << " " << q.n;
        EXPECT_EQ(c10.dyda[d10.map[3]], 0.0);
        EXPECT_EQ(c10.dyda[d10.map[4]], 0.0);

        std::vector<double> p20 = {1.0, 1.0, 3e-5, 0.02, 0.005};
        Call c20 = withDerivatives(model("Model20"), d10, p20);
        const double slope20 = p20[0] * q.t * (p20[3] * q.n + p20[4] * m) * q.c3 / p20[2];
        EXPECT_EQ(c20.value, 1.0);
        EXPECT_NEAR(c20.dyda[d10.map[1]], slope20, tol * slope20) << q.t << " " << q.n;
        for (size_t k = 2; k < 5; ++k) EXPECT_EQ(c20.dyda[d10.map[k]], 0.0) << k;

        // a = 1 beside b = 0.7: against the chain sums, differenced backwards.
        std::vector<double> p = {1.1, 1.0, 0.7, 1e-4, 0.05};
        Call c = withDerivatives(model("Model10"), d10, p);
        const double want = backwardSlope(ref10, q, p, 1, 1e-5);
        const double noise = 1e-6 * std::fabs(c.value) * (1.0 + std::fabs(std::log(c.value / p[0])));
        EXPECT_NEAR(c.dyda[d10.map[1]], want, tol * std::fabs(want) + noise) << q.t << " " << q.n;
        const double wantB = centralDifference(model("Model10"), d10, p, 2, 1e-6);
        EXPECT_NEAR(c.dyda[d10.map[2]], wantB, tol * std::fabs(wantB) + noise) << q.t << " " << q.n;
    }
}

// With kcat*t so large that the decay ends within one step of a = 1, the
// slope is the secant of the step: finite, positive and below the tangent.
TEST(KineticDerivatives, SteepDecaysAtFactorOneHaveFiniteSlopes)
{
    const ChainPoint q = chainPoints[1];
    for (double kcat : {1e6, 1e12, 1e20}) {
        Data d = chainPoint(q, 5, true);
        std::vector<double> p10 = {1.1, 1.0, 1.0, 1e-4, kcat};
        Call c10 = withDerivatives(model("Model10"), d, p10);
        const double tangent10 = 1.1 * q.t * kcat * q.c3 / 1e-4 * q.n;
        std::vector<double> p20 = {1.1, 1.0, 1e-4, kcat, kcat};
        Call c20 = withDerivatives(model("Model20"), d, p20);
        const double tangent20 = 1.1 * q.t * kcat * (q.N + 1.0) * q.c3 / 1e-4;
        for (const Call* c : {&c10, &c20}) {
            EXPECT_EQ(c->value, 1.1) << kcat;
            for (size_t k = 1; k < d.map.size(); ++k)
                EXPECT_TRUE(std::isfinite(c->dyda[d.map[k]])) << kcat << " slot " << k;
        }
        EXPECT_GT(c10.dyda[d.map[1]], 0.0);
        EXPECT_LE(c10.dyda[d.map[1]], tangent10);
        EXPECT_GT(c20.dyda[d.map[1]], 0.0);
        EXPECT_LE(c20.dyda[d.map[1]], tangent20);
    }
}

TEST(KineticRegistry, ModelsAreSelectedByNameWithTheirParameters)
{
    Funclib lib;
    const char* names[] = {"Model0", "Model1", "Model2", "Model10", "Model20"};
    int first = lib.Find("model0");
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, lib.Find("ZZ_Bind2c") + 1);
    for (int i = 0; i < 5; ++i) {
        int m = first + i;
        EXPECT_EQ(lib.Find(names[i]), m);
        EXPECT_EQ(lib.xmgrHeaders[m], "EXP");
        EXPECT_EQ(lib.dimX[m], i < 3 ? 3 : 5) << names[i];
        EXPECT_EQ(lib.dimIndex[m], 2);
        EXPECT_EQ(lib.dist[m], 0);
    }
    EXPECT_EQ(lib.eqns[first], "f(x) = I0*exp(-Kt)");
    EXPECT_EQ(lib.eqns[first + 1], "f(x) = I0*exp(A^n+B^(N-n+1)-2)*K*t)");
    EXPECT_EQ(lib.eqns[first + 3], lib.eqns[first + 1]);
    EXPECT_EQ(lib.eqns[first + 2], "f(x) = I0*exp(((A^n-1)*K1+(A^(N-n+1)-1)*K2)*t)");
    EXPECT_EQ(lib.eqns[first + 4], lib.eqns[first + 2]);
    using S = std::vector<std::string>;
    using V = std::vector<double>;
    EXPECT_EQ(lib.rules[first + 1].names, (S{"i0", "a", "b", "k"}));
    EXPECT_EQ(lib.rules[first + 1].markups, (S{"11", "00", "00", "10"}));
    EXPECT_EQ(lib.rules[first + 2].names, (S{"i0", "a", "k1", "k2"}));
    EXPECT_EQ(lib.rules[first + 2].markups, (S{"11", "00", "10", "10"}));
    EXPECT_EQ(lib.rules[first + 3].names, (S{"i0", "a", "b", "kd", "kcat"}));
    EXPECT_EQ(lib.rules[first + 3].lower, (V{0, 0, 0, 1e-10, 0}));
    EXPECT_EQ(lib.rules[first + 3].upper, (V{2, 1, 1, 1e50, 1e20}));
    EXPECT_EQ(lib.rules[first + 4].names, (S{"i0", "a", "kd", "kcat1", "kcat2"}));
    EXPECT_EQ(lib.rules[first + 4].markups, (S{"11", "00", "00", "00", "00"}));
    EXPECT_EQ(lib.rules[first].names, (S{"i0", "k"}));
    EXPECT_EQ(lib.rules[first].upper, (V{2, 1}));
}
