// Titration equilibrium solvers against their schemes' mass balances solved
// by bisection here, and the eigenvalue-tracking rule on matrices with known
// eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Bisect.h"
#include "func_titr_solve.h"
#include "test_two_path_species.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Two-path scheme with interconversion, no second path: the bound A per free
// A is B*U(F)/Q(F) with Q the species denominator; F solves A - F = B F U/Q.
double reducedBalance(double F, double kon1, double koff1, double k12, double k21, double A,
                      double B, double i, double b)
{
    double Q = kon1 * kon1 * k12 * b * F * F + (k12 * b + i * k21) * koff1 * kon1 * F +
               i * k21 * koff1 * koff1;
    double U = kon1 * kon1 * k12 * b * (i + b) * F + kon1 * koff1 * (i * i * k21 + k12 * b * b);
    return (A - F) * Q - B * F * U;
}

double reducedByBisection(double kon1, double koff1, double k12, double k21, double A, double B,
                          double i, double b)
{
    return bisect(
        [&](double F) { return -reducedBalance(F, kon1, koff1, k12, k21, A, B, i, b); }, 0.0, A);
}

struct Scheme {
    double kon1, koff1, k12, k21, i, b;
    const char* what;
};

const Scheme reducedSchemes[] = {
    {1e6, 1e3, 1.0, 1.0, 1.0, 1.0, "weak, Kd 1 mM"},
    {1e7, 10.0, 5.0, 2.0, 1.0, 1.0, "Kd 1 uM"},
    {1e8, 1e-4, 1.0, 1.0, 1.0, 1.0, "Kd 1 pM"},
    {1e9, 1e-3, 30.0, 3.0, 2.0, 1.0, "sub-nanomolar, weights 2 and 1"},
    {1e8, 1.0, 0.0, 4.0, 1.0, 1.0, "k12 = 0: leading coefficient 0"},
    {1e7, 50.0, 100.0, 1e-3, 1.0, 2.0, "interconversion far to the second form"},
};

}  // namespace

TEST(TitrSolvers, CubicClosedFormGivesItsRootsInOrder)
{
    double out[4];
    solve_cubic(out, 1, -6, 11, -6);
    EXPECT_NEAR(out[0], 3, 1e-12);
    EXPECT_NEAR(out[1], 1, 1e-12);
    EXPECT_NEAR(out[2], 2, 1e-12);
    EXPECT_EQ(out[3], 0.0);
    solve_cubic(out, 1, 0, 0, -8);
    EXPECT_NEAR(out[0], 2, 1e-12);
    EXPECT_NEAR(out[1], -1, 1e-12);
    EXPECT_NEAR(out[2], -1, 1e-12);
    EXPECT_NEAR(out[3], std::sqrt(3.0), 1e-12);
    solve_cubic(out, 1, -6, 12, -8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], 2, 1e-12);
    EXPECT_EQ(out[3], 0.0);
}

TEST(TitrSolvers, QuarticResidualIsTheMagnitudeOfThePolynomial)
{
    // (x - 1)(x - 2)(x^2 + 1) = x^4 - 3x^3 + 3x^2 - 3x + 2
    EXPECT_NEAR(quartic_abs(-3, 3, -3, 2, 1.0, 0.0), 0.0, 1e-15);
    EXPECT_NEAR(quartic_abs(-3, 3, -3, 2, 0.0, 1.0), 0.0, 1e-14);
    EXPECT_DOUBLE_EQ(quartic_abs(-3, 3, -3, 2, 3.0, 0.0), 20.0);
    EXPECT_DOUBLE_EQ(quartic_abs(-3, 3, -3, 2, 1.5, 0.0), 0.8125);
    // At x = i*2: (2i - 1)(2i - 2)(-3) = -3(-4 - 6i + 2) = 6 + 18i.
    EXPECT_NEAR(quartic_abs(-3, 3, -3, 2, 0.0, 2.0), std::hypot(6.0, 18.0), 1e-12);
}

TEST(TitrSolvers, ReducedCubicMatchesTheMassBalanceFromWeakToSubNanomolar)
{
    const double A = 1e-4;
    for (const Scheme& s : reducedSchemes)
        for (double eq : {0.0, 0.1, 0.5, 0.99, 1.0, 1.01, 2.0, 5.0, 20.0}) {
            double B = eq * A;
            double F = solve_cubic_trig(s.kon1, s.koff1, s.k12, s.k21, A, B, s.i, s.b);
            double want = reducedByBisection(s.kon1, s.koff1, s.k12, s.k21, A, B, s.i, s.b);
            ASSERT_TRUE(std::isfinite(F)) << s.what << " eq " << eq;
            EXPECT_GE(F, 0.0);
            EXPECT_LE(F, A);
            EXPECT_NEAR(F, want, 1e-9 * want + 1e-300) << s.what << " eq " << eq;
        }
}

TEST(TitrSolvers, ReducedCubicAtPicomolarAffinityIsThePhysicalRoot)
{
    // Where the trigonometric form alone rounds to a value that is not a number.
    double F = solve_cubic_trig(1e8, 1e-4, 1.0, 1.0, 1e-4, 2e-4, 1.0, 1.0);
    ASSERT_TRUE(std::isfinite(F));
    EXPECT_NEAR(F, 3.3e-13, 0.05e-13);
    EXPECT_NEAR(F, reducedByBisection(1e8, 1e-4, 1.0, 1.0, 1e-4, 2e-4, 1.0, 1.0), 1e-9 * F);
}

TEST(TitrSolvers, ReducedCubicIsFiniteAndPhysicalForRandomLegalRates)
{
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, u(gen)); };
    for (int n = 0; n < 3000; ++n) {
        double kon1 = logUniform(1e3, 1e10), koff1 = logUniform(1e-10, 1e10);
        double k12 = logUniform(1e-3, 1e4), k21 = logUniform(1e-3, 1e4);
        double i = logUniform(0.5, 3), b = logUniform(0.5, 3);
        double A = logUniform(1e-6, 1e-3), B = A * 20 * u(gen);
        double F = solve_cubic_trig(kon1, koff1, k12, k21, A, B, i, b);
        ASSERT_TRUE(F >= 0 && F <= A) << "draw " << n << ": F = " << F;
        double want = reducedByBisection(kon1, koff1, k12, k21, A, B, i, b);
        ASSERT_NEAR(F, want, 1e-8 * want + 1e-300) << "draw " << n;
    }
}

namespace {

// Coefficients of the two-path scheme's balance (F - A) T(F) + B F U(F).
struct TwoPath {
    double kon1, koff1, kon2, koff2, k12, k21, i, b;

    double balance(double F, double A, double B) const
    {
        double ib = i + b;
        double T0 = ib * (koff1 * koff2 * (k12 * b * b + k21 * i * i) + koff1 * koff2 * (koff1 + koff2) * i * b +
                          koff1 * koff1 * k21 * i * i + koff2 * koff2 * k12 * b * b);
        double T1 = kon1 * koff1 * koff2 * i * ib * ib + 2 * kon1 * koff1 * k12 * i * i * b +
                    kon1 * koff1 * k21 * i * i * ib + kon1 * koff1 * koff1 * i * i * (i - b) +
                    2 * kon1 * koff2 * k12 * i * b * b + kon1 * koff2 * k21 * i * i * ib +
                    kon1 * koff2 * koff2 * i * b * ib + kon2 * koff1 * koff2 * b * ib * ib +
                    kon2 * koff1 * k12 * b * b * ib + 2 * kon2 * koff1 * k21 * i * i * b +
                    kon2 * koff1 * koff1 * i * b * ib + kon2 * koff2 * k12 * b * b * ib +
                    2 * kon2 * koff2 * k21 * i * b * b + kon2 * koff2 * koff2 * b * b * (b - i);
        double T2 = kon1 * kon2 * koff1 * i * b * (b + 3 * i) + kon1 * kon2 * koff2 * i * b * (3 * b + i) +
                    2 * kon1 * kon2 * k12 * i * b * b + 2 * kon1 * kon2 * k21 * i * i * b +
                    kon1 * kon1 * koff1 * i * i * (i - b) + kon1 * kon1 * koff2 * i * i * ib +
                    2 * kon1 * kon1 * k12 * i * i * b + kon2 * kon2 * koff1 * b * b * ib +
                    kon2 * kon2 * koff2 * b * b * (b - i) + 2 * kon2 * kon2 * k21 * i * b * b;
        double T3 = 2 * kon1 * kon2 * i * b * (kon2 * b + kon1 * i);
        double U0 = ib * (kon1 * i * (koff1 * koff2 * i * b + (koff1 + koff2) * (k12 * b * b + k21 * i * i) +
                                      koff2 * koff2 * i * b) +
                          kon2 * b * (koff1 * koff2 * i * b + (koff1 + koff2) * (k12 * b * b + k21 * i * i) +
                                      koff1 * koff1 * i * b));
        double U1 = 2 * kon1 * kon2 * (koff1 + koff2) * i * b * (i * i + i * b + b * b) +
                    2 * kon1 * kon2 * k12 * i * b * b * ib + 2 * kon1 * kon2 * k21 * i * i * b * ib +
                    kon1 * kon1 * koff1 * i * i * i * (i - b) + kon1 * kon1 * koff2 * i * i * i * ib +
                    2 * kon1 * kon1 * k12 * i * i * b * ib + kon2 * kon2 * koff1 * b * b * b * ib +
                    kon2 * kon2 * koff2 * b * b * b * (b - i) + 2 * kon2 * kon2 * k21 * i * b * b * ib;
        double U2 = 2 * kon1 * kon2 * i * b * ib * (kon2 * b + kon1 * i);
        double T = T0 + F * (T1 + F * (T2 + F * T3));
        double U = U0 + F * (U1 + F * U2);
        return (F - A) * T + B * F * U;
    }
};

const TwoPath twoPaths[] = {
    {1e6, 1e3, 2e6, 5e2, 10.0, 5.0, 1.0, 1.0},
    {1e7, 1.0, 1e6, 10.0, 100.0, 50.0, 1.0, 1.0},
    {1e8, 1e-2, 5e7, 1e-1, 1.0, 2.0, 1.0, 1.0},
    {1e9, 1e-1, 1e9, 1e-1, 5.0, 5.0, 2.0, 1.0},
    {3e5, 30.0, 1e7, 3.0, 0.0, 0.0, 1.0, 2.0},
};

}  // namespace

TEST(TitrSolvers, QuarticMatchesTheTwoPathMassBalance)
{
    const double A = 2e-4;
    for (const TwoPath& s : twoPaths)
        for (double eq : {0.05, 0.5, 1.0, 2.0, 10.0, 20.0}) {
            double B = eq * A;
            double F = solve_quartic(s.kon1, s.koff1, s.kon2, s.koff2, s.k12, s.k21, A, B, s.i, s.b);
            double want = bisect([&](double x) { return s.balance(x, A, B); }, 0.0, A);
            ASSERT_TRUE(std::isfinite(F)) << "kon1 " << s.kon1 << " eq " << eq;
            EXPECT_NEAR(F, want, 1e-9 * want) << "kon1 " << s.kon1 << " eq " << eq;
        }
}

namespace {

// Every root of the balance in [0, 1.000001 A] where it changes sign: a
// scan on a linear and a logarithmic grid (down to 1e-30 A), each sign
// change bisected.
std::vector<double> rootsInRange(const TwoPath& s, double A, double B)
{
    std::vector<double> xs = {0.0};
    const double top = 1.000001 * A;
    for (int k = 0; k <= 600; ++k) xs.push_back(top * std::pow(10.0, -30.0 + 30.0 * k / 600));
    for (int k = 1; k <= 2000; ++k) xs.push_back(top * k / 2000.0);
    std::sort(xs.begin(), xs.end());
    std::vector<double> roots;
    auto P = [&](double x) { return s.balance(x, A, B); };
    for (size_t k = 1; k < xs.size(); ++k)
        if ((P(xs[k - 1]) < 0) != (P(xs[k]) < 0)) roots.push_back(bisect(P, xs[k - 1], xs[k]));
    return roots;
}

}  // namespace

namespace {

twopath::Rates ratesOf(const TwoPath& s)
{
    return {s.kon1, s.koff1, s.kon2, s.koff2, s.k12, s.k21, s.i, s.b};
}

}  // namespace

TEST(TitrSolvers, TwoPathRootIsAPhysicalEquilibriumOfItsOwnSpecies)
{
    // With i != b the balance of the species may have two roots in [0, A],
    // one of them with a negative free titrant; the solver takes the
    // physical one, and of several the one nearest the share it is given
    // (all free at the start of a series).
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, u(gen)); };
    int unphysical = 0;
    for (int n = 0; n < 1000; ++n) {
        TwoPath s{logUniform(1e3, 1e10), logUniform(1e-3, 1e6), logUniform(1e3, 1e10),
                  logUniform(1e-3, 1e6),  logUniform(1e-3, 1e4), logUniform(1e-3, 1e4),
                  logUniform(0.5, 3),     logUniform(0.5, 3)};
        if (n % 5 == 0) s.b = s.i;
        double A = logUniform(1e-5, 1e-3), B = 5 * A * u(gen);
        double share = n % 3 == 0 ? 1.0 : u(gen);
        double F = solve_two_path(s.kon1, s.koff1, s.kon2, s.koff2, s.k12, s.k21, A, B, s.i, s.b, share);
        std::vector<double> all = twopath::balanceRoots(ratesOf(s), A, B);
        std::vector<double> roots = twopath::physicalOnly(ratesOf(s), A, B, all);
        if (all.size() > roots.size()) ++unphysical;
        if (roots.empty()) {
            EXPECT_EQ(F, inf) << "draw " << n;
            continue;
        }
        double want = twopath::nearestRoot(roots, A, share);
        ASSERT_NEAR(F, want, 1e-9 * want) << "draw " << n << ", " << roots.size() << " roots";
        twopath::Species sp = twopath::speciesAt(ratesOf(s), F, A, B);
        EXPECT_LE(std::fabs(double(sp.balance)), 1e-9 * A) << "draw " << n;
        EXPECT_GE(double(sp.freeTitrant), -1e-9 * B) << "draw " << n;
    }
    // The draws hold balances with a second root, where the free titrant is negative.
    EXPECT_GT(unphysical, 5);
}

TEST(TitrSolvers, TwoPathExamplesWithUnequalWeightsOrNoWayBack)
{
    // The model reference's rates; A 0.2 mM.
    struct Case {
        double koff2, k21, i, b, eq;
        const char* what;
    };
    const Case cases[] = {
        {5e3, 1000.0, 1.0, 2.0, 0.25, "bmol 2 at 0.25 equivalents"},
        {5e3, 1000.0, 2.0, 1.0, 0.25, "weights exchanged"},
        {0.0, 0.0, 1.0, 1.0, 0.05, "koff2 = k21 = 0: F = 0 solves the expanded balance"},
        {0.0, 0.0, 1.0, 2.0, 0.05, "the same with bmol 2"},
    };
    const double A = 2e-4;
    for (const Case& c : cases) {
        double B = c.eq * A;
        TwoPath s{1e9, 1e4, 1e8, c.koff2, 2000.0, c.k21, c.i, c.b};
        double F = solve_two_path(s.kon1, s.koff1, s.kon2, s.koff2, s.k12, s.k21, A, B, s.i, s.b, 1.0);
        std::vector<double> roots = twopath::physicalRoots(ratesOf(s), A, B);
        ASSERT_FALSE(roots.empty()) << c.what;
        double want = twopath::nearestRoot(roots, A, 1.0);
        ASSERT_NEAR(F, want, 1e-9 * want) << c.what;
        twopath::Species sp = twopath::speciesAt(ratesOf(s), F, A, B);
        EXPECT_LE(std::fabs(double(sp.balance)), 1e-12 * A) << c.what;
        EXPECT_GE(double(sp.freeTitrant), -1e-12 * B) << c.what;
    }
}

TEST(TitrSolvers, QuarticApproachesTheReducedCubicAsTheSecondPathVanishes)
{
    const double A = 1e-4;
    for (double eq : {0.3, 1.0, 4.0}) {
        double B = eq * A;
        double F4 = solve_quartic(1e7, 10.0, 1e-6, 1e-12, 5.0, 2.0, A, B, 1.0, 1.0);
        double F3 = solve_cubic_trig(1e7, 10.0, 5.0, 2.0, A, B, 1.0, 1.0);
        EXPECT_NEAR(F4, F3, 1e-6 * F3) << eq;
    }
}

TEST(TitrSolvers, SecondPathSwitchedOffIsTheLimitOfAVanishingKon2)
{
    // kon2 = 0 (its lower bound) leaves a cubic balance; its root is the one
    // that kon2 -> 0 approaches, for equal and unequal weights.
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, u(gen)); };
    for (int n = 0; n < 1000; ++n) {
        TwoPath s{logUniform(1e3, 1e10), logUniform(1e-3, 1e6), 0.0, logUniform(1e-3, 1e6),
                  logUniform(1e-3, 1e4), logUniform(1e-3, 1e4), logUniform(0.5, 3), 0.0};
        s.b = n % 2 == 0 ? s.i : logUniform(0.5, 3);
        double A = logUniform(1e-5, 1e-3), B = 5 * A * u(gen);
        auto solve = [&](double kon2) {
            return solve_quartic(s.kon1, s.koff1, kon2, s.koff2, s.k12, s.k21, A, B, s.i, s.b);
        };
        double F = solve(0.0);
        ASSERT_TRUE(F >= 0 && F <= 1.000001 * A) << "draw " << n << ": F = " << F;
        std::vector<double> roots = rootsInRange(s, A, B);
        bool found = roots.empty();   // a double root: nothing to scan
        for (double r : roots) found = found || std::fabs(F - r) <= 1e-9 * r;
        EXPECT_TRUE(found) << "draw " << n << ": F = " << F;
        EXPECT_NEAR(solve(1e-300), F, 1e-14 * F) << "draw " << n;
        EXPECT_NEAR(solve(1e-12), F, 1e-9 * F) << "draw " << n;
    }
}

TEST(TitrSolvers, TwoSiteLigandBalanceIsSolvedFromWeakToTight)
{
    // L = B/(1 + KF + (KF)^2) free titrant with two sites; A = F + L (KF + 2 (KF)^2).
    const double A = 1e-4;
    for (double K : {1e2, 1e4, 1e6, 1e8, 1e10, 1e12})
        for (double eq : {0.0, 0.1, 0.5, 1.0, 2.0, 20.0}) {
            double B = eq * A;
            auto balance = [&](double F) {
                double kf = K * F;
                return F + B * (kf + 2 * kf * kf) / (1 + kf + kf * kf) - A;
            };
            double want = bisect(balance, 0.0, A);
            double F = free_bind2l(K, A, B);
            ASSERT_TRUE(std::isfinite(F)) << K << " " << eq;
            EXPECT_NEAR(F, want, 1e-9 * want + 1e-300) << K << " " << eq;
        }
}

TEST(TitrSolvers, FreeSitesKeepTheirDigitsWhenTheTitrantIsScarce)
{
    // v^2 + D v - q = 0 with D >> q: v = q/D (1 - q/D^2 + ...).
    double v = free_sites(1e-4, 1e-18);
    EXPECT_NEAR(v, 1e-14 * (1 - 1e-10), 1e-26);
    EXPECT_NEAR(free_sites(-1e-4, 1e-18), 1e-4 + 1e-14, 1e-18);
    EXPECT_NEAR(free_sites(0.0, 4.0), 2.0, 1e-15);
}

namespace {

// Upper-triangular complex matrix: its eigenvalues are its diagonal.
void diagonalMatrix(int n, const double* re, const double* im, double* M)
{
    for (int k = 0; k < 2 * n * n; ++k) M[k] = 0.0;
    for (int k = 0; k < n; ++k) {
        M[2 * (k + k * n)] = re[k];
        M[2 * (k + k * n) + 1] = im[k];
    }
    if (n > 1) M[2 * (0 + 1 * n)] = 0.5;   // off-diagonal coupling that keeps the spectrum
}

}  // namespace

TEST(TitrTracking, ChangedCallFollowsTheBranchWhoseSlopesContinue)
{
    const double scale = 100.0;
    // Shifts 0.1, 0.5, 0.9 ppm; rates 5, 7, 9 s^-1.
    double re[3] = {-5, -7, -9}, im[3] = {10, 50, 90};
    double M[18];
    diagonalMatrix(3, re, im, M);
    double prev[2] = {0.0, 7.0}, slope[2] = {10.0, 0.0};
    double S = track_eig3(M, true, prev, slope, scale, 0.05);
    // Slopes from (0, 7) over 0.05: branch 1 has (10, 0), the stored slope.
    EXPECT_DOUBLE_EQ(S, 0.5);
    EXPECT_DOUBLE_EQ(prev[0], 0.5);
    EXPECT_DOUBLE_EQ(prev[1], 7.0);
    EXPECT_DOUBLE_EQ(slope[0], 10.0);
    EXPECT_DOUBLE_EQ(slope[1], 0.0);
    int branch = titr_branch;

    // An unchanged call reads the same position of the new matrix and moves nothing.
    double im2[3] = {20, 60, 95};
    diagonalMatrix(3, re, im2, M);
    double before[4] = {prev[0], prev[1], slope[0], slope[1]};
    double S2 = track_eig3(M, false, prev, slope, scale, 0.05);
    EXPECT_EQ(titr_branch, branch);
    // The same position of a matrix with the same order of eigenvalues.
    EXPECT_DOUBLE_EQ(S2, 0.6);
    EXPECT_EQ(prev[0], before[0]);
    EXPECT_EQ(prev[1], before[1]);
    EXPECT_EQ(slope[0], before[2]);
    EXPECT_EQ(slope[1], before[3]);
}

TEST(TitrTracking, EqualDistancesKeepTheEarlierEigenvalue)
{
    // Two branches at equal distance from the stored slopes: +-1 ppm from a
    // previous shift of 0 with zero slope; the earlier position wins.
    double M[8];
    double re[2] = {-5, -5}, im[2] = {100, -100};
    diagonalMatrix(2, re, im, M);
    double prev[2] = {0.0, 5.0}, slope[2] = {0.0, 0.0};
    double S = track_eig(2, M, true, prev, slope, 100.0, 1.0);
    EXPECT_EQ(std::fabs(S), 1.0);
    // Which one came first depends on the eigen-solver's order; the chosen
    // position is the smaller of the two.
    EXPECT_EQ(titr_branch, 0);
}

TEST(TitrTracking, NoFiniteDistanceGivesInfinityAndKeepsTheMemory)
{
    double M[18];
    double re[3] = {-5, -7, -9}, im[3] = {10, 50, 90};
    diagonalMatrix(3, re, im, M);
    titr_branch = 2;
    double prev[2] = {0.0, 7.0}, slope[2] = {inf, 0.0};
    double S = track_eig3(M, true, prev, slope, 100.0, 0.05);
    EXPECT_EQ(S, inf);
    EXPECT_EQ(titr_branch, 2);
    EXPECT_EQ(prev[0], 0.0);
    EXPECT_EQ(prev[1], 7.0);
    EXPECT_EQ(slope[0], inf);
}

TEST(TitrTracking, FourStateMatrixTracksLikeTheSmallerOnes)
{
    double M[32] = {};
    double re[4] = {-1, -2, -3, -4}, im[4] = {0, 100, 200, 300};
    for (int k = 0; k < 4; ++k) {
        M[2 * (k + 4 * k)] = re[k];
        M[2 * (k + 4 * k) + 1] = im[k];
    }
    double prev[2] = {1.9, 3.0}, slope[2] = {1.0, 0.0};
    double S = track_eig4(M, true, prev, slope, 100.0, 0.1);
    EXPECT_DOUBLE_EQ(S, 2.0);
    EXPECT_DOUBLE_EQ(slope[0], 1.0);
}
