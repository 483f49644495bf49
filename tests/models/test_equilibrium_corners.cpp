// Equilibrium solvers as each rate and concentration goes to 0 by decades
// (1e-1 ... 1e-300 of its value, and 0): the free concentration against the
// scheme's own species balance bisected in long double, and the models'
// values continuous into the limit. The partner of two free forms (2F1B) to
// rounding, against its balance in quad precision bisected over the doubles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Data.h"
#include "func_cpmg3.h"
#include "func_titr_solve.h"
#include "test_cpmg2_support.h"
#include "test_two_path_species.h"

namespace {

using LD = long double;

// Root of g over [lo, hi] (g(lo) < 0 < g(hi)) by bisection, evaluating g
// at interior points only.
template <typename G>
LD bisectInside(G g, LD lo, LD hi)
{
    for (int it = 0; it < 20000; ++it) {
        LD mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi) break;
        if (g(mid) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

// Multipliers 1, 1e-1, ..., 1e-300 and 0 of a parameter's base value.
std::vector<double> decades()
{
    std::vector<double> f;
    for (int k = 0; k <= 300; ++k) f.push_back(std::pow(10.0, -k));
    f.push_back(0.0);
    return f;
}

// --- three-state binding models of the CPMG family ---

// Parameters of the model reference's example: dw1, dw2, kon1, koff1, kon2,
// koff2, k12, k21, A0, B0, R20; a point at 1/tcp 500, field 318.3348 and
// concentration factor 1.5.
const std::vector<double> bind3cExample = {1.0, 2.5, 10.0, 1000.0, 5.0, 200.0, 100.0, 50.0, 5e-4, 5e-4, 12.0};
const char* const bind3cNames[] = {"dw1", "dw2", "kon1", "koff1", "kon2", "koff2", "k12", "k21", "A0", "B0"};

Data bind3cPoint()
{
    Data d;
    d.x = {500.0, 0.0, 0.0, 318.3348, 1.5};
    return d;
}

// Steady-state weights of the three states (spanning trees of the cycle)
// at free partner L, rates as the models read them (kon per uM and s).
template <typename T = LD>
struct Weights {
    T a, b, c;
};

// 2F1B: A <-> B (k12, k21), A + L <-> C (kon1, koff1), B + L <-> C (kon2, koff2).
template <typename T = LD>
Weights<T> weights2F1B(T L, const std::vector<double>& p)
{
    T K1 = T(p[2]) * 1000000 * L, koff1 = p[3], K2 = T(p[4]) * 1000000 * L, koff2 = p[5], k12 = p[6],
      k21 = p[7];
    return {k21 * koff1 + K2 * koff1 + koff2 * k21, k12 * koff2 + K1 * koff2 + koff1 * k12,
            K1 * K2 + k12 * K2 + k21 * K1};
}

// 1F2B: A + L <-> B (kon1, koff1), B <-> C (k12, k21), C <-> A + L (koff2, kon2).
Weights<> weights1F2B(LD L, const std::vector<double>& p)
{
    LD K1 = LD(p[2]) * 1e6L * L, koff1 = p[3], K2 = LD(p[4]) * 1e6L * L, koff2 = p[5], k12 = p[6],
       k21 = p[7];
    return {koff1 * koff2 + k12 * koff2 + k21 * koff1, K1 * k21 + K2 * k21 + koff2 * K1,
            K2 * k12 + K1 * k12 + koff1 * K2};
}

// Free partner L in [0, L0] with L + A0 * (bound share) = L0.
template <typename W>
double partnerByBisection(const std::vector<double>& p, double L0, W weights, bool twoBound)
{
    auto g = [&](LD L) {
        Weights<> w = weights(L, p);
        LD bound = (twoBound ? w.b + w.c : w.c) / (w.a + w.b + w.c);
        return L + LD(p[8]) * bound - LD(L0);
    };
    return static_cast<double>(bisectInside(g, 0.0L, LD(L0)));
}

}  // namespace

TEST(EquilibriumCorners, BindingPartnerOfThreeStateModelsFollowsItsBalanceToZero)
{
    // Each rate and each total concentration in turn goes to 0 by decades.
    const double conc = bind3cPoint().x[4];
    for (int twoFree = 0; twoFree < 2; ++twoFree)
        for (int slot = 2; slot <= 9; ++slot)
            for (double m : decades()) {
                std::vector<double> p = bind3cExample;
                p[slot] *= m;
                double L0 = p[9] * conc;
                double L = twoFree ? free_partner_2F1B(p[8], L0, p[2], p[3], p[4], p[5], p[6], p[7])
                                   : free_partner_1F2B(p[8], L0, p[2], p[3], p[4], p[5], p[6], p[7]);
                double want = twoFree ? partnerByBisection(p, L0, weights2F1B<LD>, false)
                                      : partnerByBisection(p, L0, weights1F2B, true);
                ASSERT_NEAR(L, want, 1e-9 * want + 1e-300)
                    << (twoFree ? "2F1B " : "1F2B ") << bind3cNames[slot] << " x " << m;
            }
}

TEST(EquilibriumCorners, ThreeStateBindingValuesAreContinuousAsARateVanishes)
{
    // Once a rate is below 1e-10 of every other one, the value is the one at
    // 0 within 1e-9; above that, every value exists.
    const Data point = bind3cPoint();
    std::vector<double> dyda;
    std::vector<bool> fixed;
    for (auto worker : {cpmg_bind3c_1F2B, cpmg_bind3c_2F1B})
        for (int slot = 2; slot <= 7; ++slot) {
            std::vector<double> p = bind3cExample;
            p[slot] = 0.0;
            double atZero = worker(point, p.data(), dyda, fixed);
            ASSERT_TRUE(std::isfinite(atZero)) << bind3cNames[slot];
            for (double m : decades()) {
                p = bind3cExample;
                p[slot] *= m;
                double f = worker(point, p.data(), dyda, fixed);
                ASSERT_TRUE(std::isfinite(f)) << bind3cNames[slot] << " x " << m;
                if (m <= 1e-14) {
                    EXPECT_NEAR(f, atZero, 1e-9 * atZero)
                        << (worker == cpmg_bind3c_2F1B ? "2F1B " : "1F2B ") << bind3cNames[slot] << " x " << m;
                }
            }
        }
}

// --- CPMG_bind3c_2F1B: the free partner to rounding as kon1 or kon2 vanishes ---

namespace {

using Quad = __float128;

Quad magnitude(Quad v) { return v < 0 ? -v : v; }

// The totals' balance L - L0 + A0·(bound share) at a double L in quad
// precision. Where more than half of A0 is bound it is formed as
// L + (A0 - L0) - A0·(free share): the few free proteins keep their digits.
Quad totalsBalance(const std::vector<double>& p, double L0, double L)
{
    Weights<Quad> w = weights2F1B<Quad>(Quad(L), p);
    const Quad A0 = p[8], all = w.a + w.b + w.c;
    if (w.c <= w.a + w.b) return Quad(L) - L0 + A0 * w.c / all;
    return Quad(L) + (A0 - L0) - A0 * (w.a + w.b) / all;
}

// The free partner as the double nearest the root: bisection over the
// doubles of [0, L0], taken in the order of their bit patterns, of the sign
// of the balance. The weights may all vanish at L = 0: where the balance is
// not below 0 at the smallest double, the root is 0.
double partnerOnDoubles(const std::vector<double>& p, double L0)
{
    auto bitsOf = [](double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    auto doubleOf = [](std::uint64_t u) {
        double v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    };
    if (totalsBalance(p, L0, doubleOf(1)) >= 0) return 0.0;
    std::uint64_t lo = 1, hi = bitsOf(L0);
    while (hi - lo > 1) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        (totalsBalance(p, L0, doubleOf(mid)) < 0 ? lo : hi) = mid;
    }
    const double below = doubleOf(lo), above = doubleOf(hi);
    return magnitude(totalsBalance(p, L0, below)) < magnitude(totalsBalance(p, L0, above)) ? below : above;
}

// kon values of the sweeps: 20 a decade from 1e-14 to 1e-6, then 1e-40,
// 1e-300 and 0.
std::vector<double> vanishingKon()
{
    std::vector<double> kon;
    for (int k = 0; k <= 160; ++k) kon.push_back(std::pow(10.0, -14.0 + k / 20.0));
    for (double v : {1e-40, 1e-300, 0.0}) kon.push_back(v);
    return kon;
}

struct RateSet {
    const char* what;
    std::vector<double> p;   // as the model's parameters
    double conc;             // the point's concentration factor: L0 = B0·conc
};

// dw1, dw2, kon1, koff1, kon2, koff2, k12, k21, A0, B0, R20.
const RateSet rateSets[] = {
    {"slow release, partner to spare", {1.0, 2.5, 10.0, 1.0, 5.0, 1.0, 100.0, 50.0, 0.01, 0.01, 12.0}, 1.5},
    {"model example", {1.0, 2.5, 10.0, 1000.0, 5.0, 200.0, 100.0, 50.0, 5e-4, 5e-4, 12.0}, 1.5},
    {"no release, partner to spare", {1.0, 2.5, 10.0, 0.0, 5.0, 0.0, 100.0, 50.0, 0.01, 0.01, 12.0}, 1.5},
    {"no release, equimolar", {1.0, 2.5, 10.0, 0.0, 5.0, 0.0, 100.0, 50.0, 0.01, 0.01, 12.0}, 1.0},
    {"no release, protein to spare", {1.0, 2.5, 10.0, 0.0, 5.0, 0.0, 100.0, 50.0, 0.01, 0.01, 12.0}, 0.5},
    {"release to B only", {1.0, 2.5, 10.0, 0.0, 5.0, 200.0, 100.0, 50.0, 5e-4, 5e-4, 12.0}, 1.0},
    {"tight, protein in excess", {1.0, 2.5, 1000.0, 0.01, 800.0, 0.02, 300.0, 150.0, 1e-3, 1e-5, 12.0}, 1.0},
    {"no A-B exchange", {1.0, 2.5, 10.0, 1000.0, 5.0, 200.0, 0.0, 0.0, 5e-4, 5e-4, 12.0}, 1.0},
    {"far from detailed balance", {1.0, 2.5, 50.0, 10.0, 0.5, 3000.0, 5000.0, 20.0, 3e-4, 6e-4, 12.0}, 1.0},
    {"nanomolar", {1.0, 2.5, 100.0, 1.0, 20.0, 2.0, 10.0, 10.0, 2e-9, 3e-9, 12.0}, 1.0},
};

}  // namespace

TEST(EquilibriumCorners, TwoFreeFormsPartnerIsRightToRoundingAsEitherKonVanishes)
{
    const double eps = std::numeric_limits<double>::epsilon();
    for (const RateSet& set : rateSets)
        for (int slot : {2, 4})
            for (double kon : vanishingKon()) {
                std::vector<double> p = set.p;
                p[slot] = kon;
                const double L0 = p[9] * set.conc;
                const double want = partnerOnDoubles(p, L0);
                const double L = free_partner_2F1B(p[8], L0, p[2], p[3], p[4], p[5], p[6], p[7]);
                ASSERT_NEAR(L, want, 8.0 * eps * want + DBL_TRUE_MIN)
                    << set.what << ": " << bind3cNames[slot] << " " << kon;
            }
}

TEST(EquilibriumCorners, TwoFreeFormsPartnerIsRightToRoundingAtExtremeRatesOfRates)
{
    // Rates far apart: products of two that leave the doubles, or a tiny
    // factor that every weight shares. kon1, koff1, kon2, koff2, k12, k21,
    // A0, L0.
    struct Extreme {
        const char* what;
        double v[8];
    };
    const Extreme cases[] = {
        {"a tiny k12 alone leads out of A", {0.0, 0.0, 107.5, 2.5e-6, 1.7e-226, 0.0, 2.6e-5, 2.6e-5}},
        {"B drains into C, a slow way back", {96860.0, 2.6e-6, 5.8e-174, 0.0, 0.0, 0.0, 3.4e-8, 3.4e-8}},
        {"kon1 near the smallest double", {9.8e-298, 0.0, 0.0, 0.0, 2914.0, 0.007, 1.4e-11, 7.8e-10}},
        {"release near the smallest double", {10.0, 1e-300, 5.0, 1e-300, 100.0, 50.0, 0.01, 0.01}},
        {"release below 1e-300", {10.0, 1e-302, 5.0, 1e-302, 100.0, 50.0, 0.01, 0.01}},
        {"association beyond 1e150", {1e150, 1.0, 1e148, 1.0, 100.0, 50.0, 1e-3, 1e-3}},
        {"every rate tiny", {1e-290, 1e-300, 1e-290, 1e-300, 1e-300, 1e-300, 1e-3, 2e-3}},
    };
    const double eps = std::numeric_limits<double>::epsilon();
    for (const Extreme& c : cases) {
        const double L0 = c.v[7];
        std::vector<double> p = {0.0, 0.0, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], c.v[6], L0};
        const double want = partnerOnDoubles(p, L0);
        EXPECT_NEAR(free_partner_2F1B(c.v[6], L0, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]), want,
                    8.0 * eps * want + DBL_TRUE_MIN)
            << c.what;
    }
}

TEST(EquilibriumCorners, TwoFreeFormsValueIsSmoothAsKon1Vanishes)
{
    // koff1 = koff2 = 1, kon2 = 5, A0 = B0 = 0.01, partner at 1.5 times B0:
    // below kon1 = 1e-6 the value is linear in kon1, on the line through its
    // values at 0 and 1e-6, with no step anywhere between.
    const Data point = bind3cPoint();
    std::vector<double> p = rateSets[0].p;
    std::vector<double> dyda;
    std::vector<bool> fixed;
    auto valueAt = [&](double kon1) {
        p[2] = kon1;
        return cpmg_bind3c_2F1B(point, p.data(), dyda, fixed);
    };
    const double atZero = valueAt(0.0), atTop = valueAt(1e-6);
    ASSERT_GT(std::fabs(atTop - atZero), 1e-8);
    for (double kon1 : vanishingKon())
        EXPECT_NEAR(valueAt(kon1), atZero + (atTop - atZero) * (kon1 / 1e-6), 1e-12 * atZero) << kon1;
}

TEST(EquilibriumCorners, TwoFreeFormsWithoutReleaseHaveEverythingBoundForEveryKon)
{
    // koff1 = koff2 = 0 and either kon above 0: the partner binds until it or
    // the protein runs out. With partner to spare only C is populated; without,
    // no partner is left free, where the steady state is 0/0 and the value
    // is the limit of a slow release. Either way R20.
    const Data point = bind3cPoint();
    std::vector<double> dyda;
    std::vector<bool> fixed;
    for (double conc : {1.5, 1.0, 0.5}) {
        Data d = point;
        d.x[4] = conc;
        for (int slot : {2, 4})
            for (double kon : vanishingKon()) {
                std::vector<double> p = rateSets[2].p;
                p[slot] = kon;
                EXPECT_EQ(cpmg_bind3c_2F1B(d, p.data(), dyda, fixed), p[10])
                    << "conc " << conc << " " << bind3cNames[slot] << " " << kon;
            }
        std::vector<double> slow = rateSets[2].p;
        slow[3] = slow[5] = 1e-14;
        EXPECT_NEAR(cpmg_bind3c_2F1B(d, slow.data(), dyda, fixed), slow[10], 1e-10) << "conc " << conc;
    }
}

// --- titration schemes ---

namespace {

// Multipliers 1, 1e-1, ..., 1e-20, then every tenth decade to 1e-300, and 0.
std::vector<double> sparseDecades()
{
    std::vector<double> f;
    for (int k = 0; k <= 20; ++k) f.push_back(std::pow(10.0, -k));
    for (int k = 30; k <= 300; k += 10) f.push_back(std::pow(10.0, -k));
    f.push_back(0.0);
    return f;
}

}  // namespace

TEST(EquilibriumCorners, TwoPathFreeConcentrationFollowsItsBalanceToZero)
{
    // kon2, koff2, k12, k21 (legal from 0) and the two totals in turn go to
    // 0; equal and unequal weights. Values: kon1, koff1, kon2, koff2, k12,
    // k21, A, B.
    const std::vector<double> base = {1e9, 1e4, 1e8, 5e3, 2000.0, 1000.0, 2e-4, 1e-4};
    const char* const names[] = {"kon1", "koff1", "kon2", "koff2", "k12", "k21", "A", "B"};
    for (double b : {1.0, 2.0, 0.7})
        for (int slot : {2, 3, 4, 5, 6, 7, 8})
            for (double m : sparseDecades()) {
                std::vector<double> v = base;
                // Slot 8: both ways back (koff2 and k21) at once, past equivalence.
                if (slot == 8) {
                    v[3] *= m;
                    v[5] *= m;
                    v[7] = 3e-4;
                } else {
                    v[slot] *= m;
                }
                double A = v[6], B = v[7];
                double F = solve_two_path(v[0], v[1], v[2], v[3], v[4], v[5], A, B, 1.0, b, 1.0);
                const char* what = slot == 8 ? "koff2 and k21" : names[slot];
                if (A == 0.0) {
                    EXPECT_TRUE(F == 0.0 || F == INFINITY) << what;
                    continue;
                }
                twopath::Rates r{v[0], v[1], v[2], v[3], v[4], v[5], 1.0, b};
                std::vector<double> roots = twopath::physicalRoots(r, A, B);
                // No way back and titrant to spare: every A bound, F -> 0.
                double want = B == 0.0 ? A : roots.empty() && m == 0.0 && slot == 8 ? 0.0
                                                                                      : twopath::nearestRoot(roots, A, 1.0);
                ASSERT_NEAR(F, want, 1e-9 * want) << "b " << b << " " << what << " x " << m;
            }
}

TEST(EquilibriumCorners, ReducedAndTwoSiteTitrationBalancesHoldToZero)
{
    // Without the second path: k12, k21 and the totals to 0; the two-site
    // ligand balance with its totals to 0.
    const double kon1 = 1e9, koff1 = 1e4, k12 = 2000.0, k21 = 1000.0;
    for (double b : {1.0, 2.0})
        for (double B0 : {1e-4, 3e-4})
        for (int slot = 0; slot < 4; ++slot)
            for (double m : sparseDecades()) {
                double v[4] = {k12, k21, 2e-4, B0};
                v[slot] *= m;
                double A = v[2], B = v[3];
                if (A == 0.0) continue;
                auto balance = [&](LD F) {
                    LD K = kon1, d = koff1, i = 1.0L, bb = b;
                    LD Q = K * K * v[0] * bb * F * F + (v[0] * bb + i * v[1]) * d * K * F + i * v[1] * d * d;
                    LD Sa = i * B * v[1] * d * K * F / Q, Sb = bb * B * v[0] * d * K * F / Q,
                       Sc = bb * B * v[0] * K * K * F * F / Q;
                    return F + i * Sa + bb * Sb + (i + bb) * Sc - A;
                };
                double want = static_cast<double>(bisectInside(balance, 0.0L, LD(A)));
                double F = solve_cubic_trig(kon1, koff1, v[0], v[1], A, B, 1.0, b);
                // At equivalence (b B = A) with k21 -> 0 the root falls below
                // the rounding of A, where the balance cancels.
                ASSERT_NEAR(F, want, 1e-9 * want + 1e-16 * A) << "b " << b << " slot " << slot << " x " << m;
            }
    for (int slot = 0; slot < 2; ++slot)
        for (double m : sparseDecades()) {
            double v[2] = {2e-4, 1e-4};
            v[slot] *= m;
            double A = v[0], B = v[1], K = 1e5;
            if (A == 0.0) continue;
            auto balance = [&](LD F) {
                LD kf = K * F;
                return F + B * (kf + 2 * kf * kf) / (1 + kf + kf * kf) - A;
            };
            double want = static_cast<double>(bisectInside(balance, 0.0L, LD(A)));
            ASSERT_NEAR(free_bind2l(K, A, B), want, 1e-9 * want) << "slot " << slot << " x " << m;
        }
}

// --- every model that solves a binding equilibrium, at its values ---

namespace {

// A parameter (p) or x value (x) that is legal down to 0.
struct Corner {
    char where;
    int index;
};

struct EquilibriumModel {
    const char* name;
    std::vector<double> p;
    std::vector<double> x;
    std::vector<Corner> corners;
    bool series;   // a titration: the point follows the one without titrant
};

double valueAt(const EquilibriumModel& m, const std::vector<double>& p, const std::vector<double>& x)
{
    ModelFunc f = cpmgtest::model(m.name);
    if (m.series) {
        std::vector<double> start = x;
        start[0] = 0.0;
        cpmgtest::value(f, cpmgtest::point(start, p.size()), p);
    }
    return cpmgtest::value(f, cpmgtest::point(x, p.size()), p);
}

}  // namespace

TEST(EquilibriumCorners, EveryBindingModelIsContinuousAsARateOrConcentrationVanishes)
{
    const std::vector<double> titr = {1e-4, 2e-4, 0.0, 800.0};
    const std::vector<double> twoPath = {1e9, 1e4, 1e8, 5e3, 2000.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0};
    std::vector<double> unequal = twoPath;
    unequal[9] = 2.0;
    const std::vector<Corner> twoPathCorners = {{'p', 2}, {'p', 3}, {'p', 4}, {'p', 5}, {'x', 1}};
    const EquilibriumModel models[] = {
        {"CPMG_Bind2c", {2.0, 10.0, 500.0, 5e-4, 5e-4, 12.0}, {500.0, 0.0, 318.3348, 1.5}, {{'x', 3}}, false},
        {"ZZ_Bind2c", {1.0, 10.0, 50.0, 1.0, 1.5, 5e-4, 5e-4}, {0.2, 0.0, 0.0, 1.5}, {{'x', 3}}, false},
        {"UV_BIND2", {1.0, 3.0, 1e4, 1.0, 0.01}, {0.05, 1e-4, 2e-4}, {{'p', 2}, {'p', 3}, {'x', 1}, {'x', 2}}, false},
        {"CPMG_bind3c_1F2B", bind3cExample, bind3cPoint().x, {{'p', 2}, {'p', 3}, {'p', 4}, {'p', 5}, {'p', 6}, {'p', 7}, {'x', 4}}, false},
        {"CPMG_bind3c_2F1B", bind3cExample, bind3cPoint().x, {{'p', 2}, {'p', 3}, {'p', 4}, {'p', 5}, {'p', 6}, {'p', 7}, {'x', 4}}, false},
        {"TITR_Bind2", {1e9, 1e4, 10.0, -0.5, 1.0, 1.0, 1.0}, titr, {{'x', 1}}, true},
        {"TITR_Bind2l", {1e9, 1e4, 10.0, -0.5, 1.0, 1.0}, titr, {{'x', 1}}, true},
        {"TITR_Bind3l", {1e9, 1e4, 2000.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0}, titr, {{'p', 2}, {'p', 3}, {'x', 1}}, true},
        {"TITR_Bind3f", {1e9, 1e4, 1e8, 5e3, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0}, titr, {{'x', 1}}, true},
        {"TITR_Bind4d", twoPath, titr, twoPathCorners, true},
        {"TITR_Bind4d", unequal, titr, twoPathCorners, true},
        {"TITR_Bind4d3", twoPath, titr, twoPathCorners, true},
        {"TITR_Bind4d3", unequal, titr, twoPathCorners, true},
        {"TITR_Bind4fl", twoPath, titr, twoPathCorners, true},
        {"TITR_Bind4fl2", {1e9, 1e4, 1e8, 5e3, 2000.0, 1000.0, 10.0, -0.5, -0.2, -0.3, 1.0, 1.0, 1.0, 1.0}, titr,
         twoPathCorners, true},
        {"TITR_Bind4fl3", {1e9, 1e4, 2000.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0}, titr, {{'p', 2}, {'p', 3}, {'x', 1}}, true},
    };
    for (const EquilibriumModel& m : models)
        for (const Corner& c : m.corners) {
            auto at = [&](double factor) {
                std::vector<double> p = m.p, x = m.x;
                (c.where == 'p' ? p : x)[c.index] *= factor;
                return valueAt(m, p, x);
            };
            const double atZero = at(0.0);
            for (double factor : sparseDecades()) {
                double f = at(factor);
                std::string what = std::string(m.name) + " " + c.where + "[" + std::to_string(c.index) + "] x " +
                                   std::to_string(std::log10(factor));
                if (std::isinf(atZero) && factor <= 1e-14) {
                    EXPECT_EQ(f, atZero) << what;
                    continue;
                }
                ASSERT_TRUE(std::isfinite(f) || std::isinf(atZero)) << what << ": " << f;
                if (factor <= 1e-14) {
                    EXPECT_NEAR(f, atZero, 1e-9 * std::fabs(atZero) + 1e-12) << what;
                }
            }
        }
}
