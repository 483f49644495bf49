// Titration models: closed-form isotherms against their equilibria solved by
// bisection here, the two-state exchange model against eigenvalues and the
// tracking rule computed here, fast-exchange limits, the titration series
// rules (reset, R20, scaling columns), derivatives against central
// differences and the A0 stop.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "Bisect.h"
#include "RunProgram.h"
#include "test_cpmg2_support.h"
#include "test_cpmg3_support.h"
#include "test_two_path_species.h"

using namespace cpmgtest;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double twoPi = 6.283185307179586;

// Free binding sites v of a 1:1 equilibrium: (sites - v)(Kd + v) = A v.
double freeSitesByBisection(double sites, double Kd, double A)
{
    return bisect([&](double v) { return (sites - v) * (Kd + v) - A * v; }, 0.0, sites);
}

// --- titration series ---

using Xs = std::vector<std::vector<double>>;

// Points at 0..maxEq equivalents of titrant (x[0]) over A (x[1]) at a field in MHz.
Xs titration(double A, double maxEq, int steps, double mhz = 800.0)
{
    Xs xs;
    for (int k = 0; k <= steps; ++k) xs.push_back({maxEq * A * k / steps, A, 0.0, mhz});
    return xs;
}

std::vector<double> seriesValues(ModelFunc f, const Xs& xs, const std::vector<double>& p)
{
    std::vector<double> out;
    for (const auto& x : xs) out.push_back(value(f, point(x, p.size()), p));
    return out;
}

std::vector<Call> seriesCalls(ModelFunc f, const Xs& xs, const std::vector<double>& p)
{
    std::vector<Call> out;
    for (const auto& x : xs) out.push_back(withDerivatives(f, point(x, p.size()), p));
    return out;
}

struct ExchangeCase {
    const char* name;
    std::vector<double> p;
    int titrantScale;   // slot of the factor that scales x[0]
};

// Kd in the micromolar range, exchange fast to intermediate at 800 MHz.
const ExchangeCase exchangeCases[] = {
    {"TITR_Bind2", {1e8, 300.0, 8.0, -0.6, 1.0, 1.0, 1.0}, 6},
    {"TITR_Bind2l", {1e8, 500.0, 8.0, 0.4, 1.0, 1.0}, 5},
    {"TITR_Bind3l", {1e8, 2e3, 800.0, 500.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0}, 9},
    {"TITR_Bind3f", {1e8, 1e3, 5e7, 2e3, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 10},
    {"TITR_Bind4d", {1e8, 1e3, 5e7, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 11},
    {"TITR_Bind4d3", {1e8, 1e3, 5e7, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 11},
    {"TITR_Bind4fl", {1e8, 1e3, 5e7, 2e3, 800.0, 300.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 12},
    {"TITR_Bind4fl2", {1e8, 1e3, 5e7, 2e3, 800.0, 300.0, 8.0, 0.4, -0.3, 0.2, 1.0, 1.0, 1.0, 1.0}, 13},
    {"TITR_Bind4fl3", {1e8, 1e3, 800.0, 300.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 10},
};

// The same schemes with every rate 100 times faster: the observed eigenvalue
// stays well apart from the others, where finite differences are accurate.
std::vector<ExchangeCase> fastCases()
{
    std::vector<ExchangeCase> cases;
    for (const ExchangeCase& c : exchangeCases) {
        ExchangeCase f = c;
        std::string n(c.name);
        size_t rates = n == "TITR_Bind2" || n == "TITR_Bind2l" ? 2
                       : n == "TITR_Bind3l" || n == "TITR_Bind3f" || n == "TITR_Bind4fl3" ? 4
                                                                                             : 6;
        for (size_t k = 0; k < rates; ++k) f.p[k] *= 100;
        cases.push_back(f);
    }
    return cases;
}

// --- the two-state model computed here ---

using cd = std::complex<double>;

// Eigenvalues of a small complex matrix (row-major) from its characteristic
// polynomial (Faddeev-LeVerrier), roots by Durand-Kerner, each polished by
// Newton steps on the polynomial.
std::vector<cd> eigenvaluesByHand(const std::vector<cd>& M, int n)
{
    std::vector<cd> c(n + 1);   // p(l) = sum c[k] l^k, c[n] = 1
    c[n] = 1.0;
    std::vector<cd> Mk(n * n, 0.0), AMk(n * n);
    for (int k = 1; k <= n; ++k) {
        for (int i = 0; i < n; ++i) Mk[i * n + i] += c[n - k + 1];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cd sum = 0.0;
                for (int l = 0; l < n; ++l) sum += M[i * n + l] * Mk[l * n + j];
                AMk[i * n + j] = sum;
            }
        cd trace = 0.0;
        for (int i = 0; i < n; ++i) trace += AMk[i * n + i];
        c[n - k] = -trace / double(k);
        Mk = AMk;
    }
    auto poly = [&](cd l, cd& dp) {
        cd v = c[n];
        dp = 0.0;
        for (int k = n - 1; k >= 0; --k) {
            dp = dp * l + v;
            v = v * l + c[k];
        }
        return v;
    };
    double radius = 0;
    for (const cd& v : M) radius = std::max(radius, std::abs(v));
    radius *= n;
    std::vector<cd> roots(n);
    for (int k = 0; k < n; ++k) roots[k] = radius * std::pow(cd(0.4, 0.9), k);
    for (int it = 0; it < 2000; ++it)
        for (int k = 0; k < n; ++k) {
            cd dp, den = 1.0;
            for (int j = 0; j < n; ++j)
                if (j != k) den *= roots[k] - roots[j];
            roots[k] -= poly(roots[k], dp) / den;
        }
    for (cd& r : roots)
        for (int it = 0; it < 5; ++it) {
            cd dp, v = poly(r, dp);
            if (std::abs(dp) > 0) r -= v / dp;
        }
    return roots;
}

// The tracking rule over a series of eigenvalue sets: at each new titrant
// the eigenvalue whose shift and rate slopes continue those of the branch;
// at the titrant of the call before, the eigenvalue at the position chosen
// then.
struct HandTracker {
    double lastB = 0, step = 0, prev[2] = {0, 0}, slope[2] = {0, 0};
    bool changed = false;
    int branch = 0;

    // Returns true (value 0) at zero titrant.
    bool open(double B, double R20)
    {
        changed = B != lastB;
        if (changed) {
            step = B - lastB;
            lastB = B;
        }
        if (lastB != 0) return false;
        prev[0] = 0;
        prev[1] = R20;
        slope[0] = slope[1] = 0;
        return true;
    }

    double follow(const std::vector<cd>& lambda, double w)
    {
        if (!changed) return lambda[branch].imag() / w;
        double best = inf;
        for (size_t k = 0; k < lambda.size(); ++k) {
            double s = lambda[k].imag() / w, g = -lambda[k].real();
            double dist = std::fabs((s - prev[0]) / step - slope[0]) + std::fabs((g - prev[1]) / step - slope[1]);
            if (dist < best) {
                best = dist;
                branch = static_cast<int>(k);
            }
        }
        double s = lambda[branch].imag() / w, g = -lambda[branch].real();
        slope[0] = (s - prev[0]) / step;
        slope[1] = (g - prev[1]) / step;
        prev[0] = s;
        prev[1] = g;
        return s;
    }
};

// Shifts of the Bind2 series (p = kon, koff, R20, Dd, bmol, fA0, fB0) from
// the eigenvalues of its 2 x 2 exchange matrix [[a, b], [c, d]], which
// eigenvalues(a, b, c, d) returns in its own order.
template <typename Eigenvalues>
std::vector<double> bind2Series(const Xs& xs, const std::vector<double>& p, Eigenvalues eigenvalues)
{
    double kon = p[0], koff = p[1], R20 = p[2], Dd = p[3], bmol = p[4];
    std::vector<double> out;
    HandTracker tr;
    for (const auto& x : xs) {
        double B = x[0] * p[6], A = x[1] * p[5], w = twoPi * x[3];
        if (tr.open(B, R20)) {
            out.push_back(0.0);
            continue;
        }
        double kOn = kon * freeSitesByBisection(bmol * B, koff / kon, A);
        out.push_back(tr.follow(eigenvalues(cd(-R20 - kOn), cd(koff), cd(kOn), cd(-R20 - koff, Dd * w)), w));
    }
    return out;
}

// The two roots of the characteristic polynomial, mean -+ the square root.
std::vector<cd> rootsOfCharacteristic2(cd a, cd b, cd c, cd d)
{
    cd half = (a + d) / 2.0, root = std::sqrt((a - d) * (a - d) / 4.0 + b * c);
    return {half + root, half - root};
}

// Eigenvalues of a complex 2 x 2 matrix from LAPACK's general eigen-solver,
// in its order.
std::vector<cd> generalEigenvalues2(cd a, cd b, cd c, cd d)
{
    double M[8] = {a.real(), a.imag(), c.real(), c.imag(), b.real(), b.imag(), d.real(), d.imag()};
    double w[4], vr[2], work[8], rwork[4];
    int n = 2, one = 1, lwork = 4, info = 0;
    zgeev_("N", "N", &n, M, &n, w, vr, &one, vr, &one, work, &lwork, rwork, &info, 1, 1);
    return {cd(w[0], w[1]), cd(w[2], w[3])};
}

// Root u in [0, B] of n u^2 + (A + Ke - n B) u - Ke B (free sites of the
// competing-form schemes).
double competingSites(double n, double Ke, double A, double B)
{
    return bisect([&](double u) { return n * u * u + (A + Ke - n * B) * u - Ke * B; }, 0.0, B);
}

}  // namespace

// --- closed forms ---

TEST(TitrClassic, Classic2IsTheExactOneToOneIsotherm)
{
    ModelFunc f = model("TITR_classic2");
    const double A0 = 1e-4, Dd = -0.8;
    for (double Kd : {1e-3, 1e-5, 1e-7, 1e-9, 3e-10})
        for (double bmol : {1.0, 2.5})
            for (double eq : {0.0, 0.05, 0.5, 1.0 / bmol, 1.0, 3.0, 20.0}) {
                double x0 = eq * A0;
                // Complex C: (A0 - C)(bmol x0 - C) = Kd C.
                double hi = std::min(A0, bmol * x0);
                double C = bisect([&](double c) { return (A0 - c) * (bmol * x0 - c) - Kd * c; }, 0.0, hi);
                double got = value(f, point({x0, A0, 0, 0}, 3), {Dd, Kd, bmol});
                EXPECT_NEAR(got, Dd * C / A0, 1e-12 * std::fabs(Dd)) << Kd << " " << bmol << " " << eq;
            }
}

TEST(TitrClassic, ClassicselfIsTheMonomerDimerIsotherm)
{
    ModelFunc f = model("TITR_classicself");
    const double dm = 0.3, dd = -1.1;
    for (double Kd : {1e-2, 1e-4, 1e-6, 1e-9})
        for (double A0 : {1e-6, 1e-5, 1e-4, 1e-3, 1e-1}) {
            // Dimerised fraction y: A0 = M + 2D, Kd = M^2 / (2D), M = A0 (1 - y).
            double y = bisect([&](double q) { return Kd * q - A0 * (1 - q) * (1 - q); }, 0.0, 1.0);
            double got = value(f, point({A0, 0}, 3), {dm, dd, Kd});
            EXPECT_NEAR(got, (dd - dm) * y, 1e-12) << Kd << " " << A0;
        }
    EXPECT_NEAR(value(f, point({1e6, 0}, 3), {dm, dd, 1e-6}), dd - dm, 1e-5);
}

TEST(TitrClassic, AnalyticDerivativesIncludingBmolMatchCentralDifferences)
{
    ModelFunc c2 = model("TITR_classic2");
    for (double Kd : {1e-4, 1e-6, 1e-9})
        for (double eq : {0.1, 0.9, 1.0, 2.0}) {
            std::vector<double> p = {-0.8, Kd, 2.0};
            Data d = point({eq * 1e-4, 1e-4, 0, 0}, 3);
            Call call = withDerivatives(c2, d, p, {true, true, true});
            for (size_t k = 0; k < 3; ++k) {
                double want = centralDifference(c2, d, p, k, 1e-5);
                EXPECT_NEAR(call.dyda[d.map[k]], want, 2e-5 * std::fabs(want) + 1e-9)
                    << "Kd " << Kd << " eq " << eq << " slot " << k;
            }
        }
    ModelFunc self = model("TITR_classicself");
    for (double A0 : {1e-6, 1e-4, 1e-2}) {
        std::vector<double> p = {0.3, -1.1, 1e-4};
        Data d = point({A0, 0}, 3);
        Call call = withDerivatives(self, d, p);
        for (size_t k = 0; k < 3; ++k) {
            double want = centralDifference(self, d, p, k, 1e-5);
            EXPECT_NEAR(call.dyda[d.map[k]], want, 1e-6 * std::fabs(want) + 1e-12) << A0 << " " << k;
        }
    }
}

TEST(TitrClassic, NoTitrantGivesZeroShift)
{
    EXPECT_EQ(value(model("TITR_classic2"), point({0, 1e-4, 0, 0}, 3), {-0.8, 1e-6, 1.0}), 0.0);
}

TEST(TitrClassic, NonPositiveA0EndsTheRunAsAFailure)
{
    struct Stop {
        const char* model;
        const char* input;
    };
    const Stop stops[] = {
        {"TITR_classic2",
         "FUNCTION TITR_classic2\nSET one\nPAR Dd -0.5\nPAR Kd 1e-5\nFIXED bmol 1\n"
         "DATA 5e-5 1e-4 0 0 00 -0.2 0.01\nDATA 8e-5 1e-4 0 0 00 -0.3 0.01\n"
         "DATA 1e-4 1e-4 0 0 00 -0.35 0.01\nDATA 1e-4 0 0 0 00 -0.3 0.01\n"},
        {"TITR_classicself",
         "FUNCTION TITR_classicself\nSET one\nPAR dm 0\nPAR dd -1\nPAR Kd 1e-5\n"
         "DATA 1e-4 0 0 -0.2 0.01\nDATA 2e-4 0 0 -0.3 0.01\nDATA 3e-4 0 0 -0.4 0.01\n"
         "DATA 4e-4 0 0 -0.5 0.01\nDATA 0 0 0 -0.3 0.01\n"},
    };
    for (const Stop& s : stops) {
        std::string dir = freshDir(std::string("a0_") + s.model);
        writeFile(dir + "/t.in", s.input);
        RunResult r = runProgram(KIVAR_BIN, {"-i", "t.in", "-o", "t.out"}, dir);
        EXPECT_EQ(r.status, 1) << s.model;
        EXPECT_EQ(r.err, "ERROR: A0 should be a positive number.\n") << s.model;
        EXPECT_EQ(r.out, "") << s.model;
        EXPECT_FALSE(fileExists(dir + "/t.out")) << s.model;
    }
}

// --- exchange models ---

TEST(TitrExchange, Bind2FollowsTheEigenvalueBranchOfItsExchangeMatrix)
{
    ModelFunc f = model("TITR_Bind2");
    struct Rates {
        double kon, koff, bmol;
    };
    const Rates rates[] = {
        {3e7, 30.0, 1.0},     // slow exchange, Kd 1 uM
        {1e9, 1e4, 1.0},      // fast, Kd 10 uM
        {1e8, 1e3, 2.0},      // intermediate, two sites per titrant
        {1e9, 0.05, 1.0},     // slow, Kd 50 pM
        {1e10, 1.0, 0.5},     // slow, Kd 0.1 nM
    };
    const double A = 2e-4;
    for (const Rates& r : rates)
        for (double maxEq : {2.0, 20.0}) {
            Xs xs = titration(A, maxEq, 40);
            std::vector<double> p = {r.kon, r.koff, 8.0, -1.4, r.bmol, 1.0, 1.0};
            std::vector<double> got = seriesValues(f, xs, p);
            std::vector<double> want = bind2Series(xs, p, rootsOfCharacteristic2);
            for (size_t k = 0; k < xs.size(); ++k)
                EXPECT_NEAR(got[k], want[k], 1e-7) << "kon " << r.kon << " koff " << r.koff << " point " << k;
        }
}

TEST(TitrExchange, Bind2IsTheGeneralEigenSolversBranchToRounding)
{
    // Every titrant twice, at another field or another concentration of A:
    // the second point reads the eigenvalue at the position chosen by the
    // first, so the order of the two eigenvalues must be the general
    // solver's, also where the bound state's exchange rate crosses the free
    // state's.
    const std::vector<std::vector<double>> rates = {
        {1e8, 300.0, 8.0, -0.6, 1.0, 1.0, 1.0},    // intermediate
        {3e7, 30.0, 8.0, -1.4, 1.0, 1.0, 1.0},     // slow, Kd 1 uM
        {1e9, 1e4, 8.0, -1.4, 1.0, 1.0, 1.0},      // fast, Kd 10 uM
        {1e8, 1e3, 8.0, 0.9, 2.0, 1.1, 0.9},       // two sites per titrant, scaled columns
        {1e9, 0.05, 8.0, -1.4, 1.0, 1.0, 1.0},     // slow, Kd 50 pM
        {1e10, 1e6, 8.0, -1.2, 1.5, 1.0, 1.0},     // fast
        {1e16, 1e6, 8.0, -1.0, 1.0, 1.0, 1.0},     // fast, Kd 0.1 nM
        {5e8, 6e3, 30.0, 2.0, 1.0, 1.0, 1.0},      // near coalescence at 800 MHz
    };
    ModelFunc f = model("TITR_Bind2");
    const double A = 2e-4;
    for (const std::vector<double>& p : rates)
        for (double maxEq : {2.0, 20.0}) {
            Xs xs;
            for (int k = 0; k <= 30; ++k) {
                double B = maxEq * A * k / 30;
                xs.push_back({B, A, 0.0, 800.0});
                xs.push_back({B, A, 0.0, 600.0});
                xs.push_back({B, 1.3 * A, 0.0, 800.0});
            }
            std::vector<double> want = bind2Series(xs, p, generalEigenvalues2);
            std::vector<double> got = seriesValues(f, xs, p);
            std::vector<Call> calls = seriesCalls(f, xs, p);
            for (size_t k = 0; k < xs.size(); ++k) {
                // Relative, down to shifts of 1e-3 ppm.
                double tol = 1e-12 * std::max(std::fabs(want[k]), 1e-3);
                EXPECT_NEAR(got[k], want[k], tol) << "kon " << p[0] << " koff " << p[1] << " point " << k;
                EXPECT_NEAR(calls[k].value, want[k], tol) << "kon " << p[0] << " koff " << p[1] << " point " << k;
            }
        }
}

TEST(TitrExchange, FastExchangeGivesThePopulationWeightedShift)
{
    const double A = 2e-4, Dd = -1.2, Ddi = 0.7;
    Xs xs = titration(A, 20.0, 40);
    // Bind2: bound fraction from the site balance.
    {
        double kon = 1e10, koff = 1e6, bmol = 1.5;
        std::vector<double> got = seriesValues(model("TITR_Bind2"), xs, {kon, koff, 8.0, Dd, bmol, 1.0, 1.0});
        for (size_t k = 0; k < xs.size(); ++k) {
            double B = xs[k][0];
            double v = freeSitesByBisection(bmol * B, koff / kon, A);
            double bound = (bmol * B - v) / A;
            EXPECT_NEAR(got[k], bound * Dd, 2e-4) << k;
        }
    }
    // Bind3l: bound A split between the two bound forms as k21 : k12.
    {
        double kon = 1e10, koff = 1e6, k12 = 3e6, k21 = 2e6, bmol = 1.0;
        std::vector<double> got =
            seriesValues(model("TITR_Bind3l"), xs, {kon, koff, k12, k21, 8.0, Dd, Ddi, bmol, 1.0, 1.0});
        double Kp = koff / kon * k21 / (k12 + k21);
        for (size_t k = 0; k < xs.size(); ++k) {
            double v = freeSitesByBisection(bmol * xs[k][0], Kp, A);
            double bound = v / (Kp + v);
            double want = bound * (k21 * Ddi + k12 * Dd) / (k12 + k21);
            EXPECT_NEAR(got[k], want, 2e-4) << k;
        }
    }
}

TEST(TitrExchange, Bind2lPeaksSitWhereItsMassBalancePutsThem)
{
    // A on a titrant with two sites: free F, singly bound K L F and doubly
    // bound 2 K^2 L F^2 (both bound forms at Ddfb), L = B/(1 + K F + (K F)^2).
    // Fast exchange: one peak at the bound share of the balance. Slow: every
    // peak at its own shift, 0 or Ddfb.
    struct Case {
        double kon, koff, A, mhz;
        bool fast;
    };
    const Case cases[] = {
        {1e9, 1e6, 2e-3, 600.0, true},
        {1e10, 1e6, 2e-4, 800.0, true},
        {1e10, 1e7, 1e-3, 500.0, true},
        {1e5, 1e-2, 2e-4, 800.0, false},
        {1e4, 1e-1, 1e-3, 600.0, false},
    };
    const double Dd = -1.2;
    for (const Case& c : cases) {
        Xs xs = titration(c.A, 4.0, 40, c.mhz);
        std::vector<double> got = seriesValues(model("TITR_Bind2l"), xs, {c.kon, c.koff, 8.0, Dd, 1.0, 1.0});
        const double K = c.kon / c.koff;
        for (size_t k = 0; k < xs.size(); ++k) {
            double B = xs[k][0];
            double F = bisect(
                [&](double x) {
                    double kf = K * x;
                    return x + B * (kf + 2 * kf * kf) / (1 + kf + kf * kf) - c.A;
                },
                0.0, c.A);
            if (c.fast) {
                EXPECT_NEAR(got[k], Dd * (1 - F / c.A), 1e-3 * std::fabs(Dd))
                    << "kon " << c.kon << " koff " << c.koff << " point " << k;
            } else {
                double own = std::fabs(got[k]) < std::fabs(got[k] - Dd) ? 0.0 : Dd;
                EXPECT_NEAR(got[k], own, 1e-4) << "kon " << c.kon << " koff " << c.koff << " point " << k;
            }
        }
    }
}

TEST(TitrExchange, TightBindingKeepsItsPopulationsWhenTheTitrantIsScarce)
{
    // Kd 0.1 nM, fast exchange: before equivalence nearly every titrant is
    // bound and the free sites are tiny.
    double kon = 1e16, koff = 1e6, A = 2e-4;
    Xs xs = titration(A, 2.0, 20);
    std::vector<double> got = seriesValues(model("TITR_Bind2"), xs, {kon, koff, 8.0, -1.0, 1.0, 1.0, 1.0});
    for (size_t k = 1; k < xs.size(); ++k) {
        double B = xs[k][0];
        double v = freeSitesByBisection(B, koff / kon, A);
        EXPECT_NEAR(got[k], -(B - v) / A, 1e-4) << k;
    }
}

TEST(TitrExchange, ReducedTwoPathSchemeAtPicomolarAffinityStaysFinite)
{
    // No second path (kon2 = koff2 = 0), Kd 1 pM, A 0.1 mM: the free A falls
    // to about 1e-13 M past equivalence.
    for (const char* name : {"TITR_Bind4d", "TITR_Bind4d3"}) {
        ModelFunc f = model(name);
        std::vector<double> p = {1e8, 1e-4, 0.0, 0.0, 1.0, 1.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0};
        Xs xs = titration(1e-4, 10.0, 50);
        std::vector<double> got = seriesValues(f, xs, p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_TRUE(std::isfinite(got[k])) << name << " " << k;
        // k12 = 0: the cubic loses its leading term.
        p[4] = 0.0;
        got = seriesValues(f, xs, p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_TRUE(std::isfinite(got[k])) << name << " k12 0, " << k;
    }
}

TEST(TitrExchange, ThreeAndFourStateModelsFollowTheirMatricesEigenvalues)
{
    const double A = 2e-4, R20 = 8.0;
    Xs xs = titration(A, 6.0, 30);
    // TITR_Bind3l: free, intermediate (Ddfi) and bound (Ddfb) forms.
    for (double scale : {1.0, 30.0}) {
        double kon = 1e8, koff = 2e3 * scale, k12 = 800.0 * scale, k21 = 500.0 * scale, Ddfb = 0.4,
               Ddfi = -0.3, bmol = 1.0;
        std::vector<double> got = seriesValues(model("TITR_Bind3l"), xs,
                                               {kon, koff, k12, k21, R20, Ddfb, Ddfi, bmol, 1.0, 1.0});
        HandTracker tr;
        for (size_t k = 0; k < xs.size(); ++k) {
            double B = xs[k][0], w = twoPi * xs[k][3];
            if (tr.open(B, R20)) {
                EXPECT_EQ(got[k], 0.0);
                continue;
            }
            double Kp = koff / kon * k21 / (k12 + k21);
            double kf = kon * freeSitesByBisection(bmol * B, Kp, A);
            // Row r, column c: rate from state c to state r.
            std::vector<cd> M = {-R20 - kf, koff, 0.0,
                                 kf, cd(-R20 - koff - k12, Ddfi * w), k21,
                                 0.0, k12, cd(-R20 - k21, Ddfb * w)};
            EXPECT_NEAR(got[k], tr.follow(eigenvaluesByHand(M, 3), w), 1e-6) << "Bind3l x" << scale << " " << k;
        }
    }
    // TITR_Bind4fl: free, first form and its isomer, second form.
    for (double scale : {1.0, 30.0}) {
        double kon1 = 1e8, koff1 = 1e3 * scale, kon2 = 5e7, koff2 = 2e3 * scale, k12 = 800.0 * scale,
               k21 = 300.0 * scale, Ddfb = 0.4, Ddfi = -0.3, bmol = 1.0, imol = 1.0;
        std::vector<double> got =
            seriesValues(model("TITR_Bind4fl"), xs,
                         {kon1, koff1, kon2, koff2, k12, k21, R20, Ddfb, Ddfi, bmol, imol, 1.0, 1.0});
        HandTracker tr;
        for (size_t k = 0; k < xs.size(); ++k) {
            double B = xs[k][0], w = twoPi * xs[k][3];
            if (tr.open(B, R20)) continue;
            double K1 = koff1 / kon1 * k21 / (k12 + k21), K2 = koff2 / kon2;
            double Ke = K1 * K2 / (K1 + K2), n = (K2 * bmol + K1 * imol) / (K1 + K2);
            double u = competingSites(n, Ke, A, B);
            double in1 = bmol * kon1 * u, in2 = imol * kon2 * u;
            std::vector<cd> M = {-R20 - in1 - in2, koff1, 0.0, koff2,
                                 in1, cd(-R20 - koff1 - k12, Ddfi * w), k21, 0.0,
                                 0.0, k12, cd(-R20 - k21, Ddfb * w), 0.0,
                                 in2, 0.0, 0.0, cd(-R20 - koff2, Ddfi * w)};
            EXPECT_NEAR(got[k], tr.follow(eigenvaluesByHand(M, 4), w), 1e-6) << "Bind4fl x" << scale << " " << k;
        }
    }
}

TEST(TitrExchange, EveryModelStartsFromZeroAndIgnoresACommonR20)
{
    for (const ExchangeCase& c : exchangeCases) {
        ModelFunc f = model(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        Xs xs = titration(2e-4, 5.0, 25);
        std::vector<double> base = seriesValues(f, xs, c.p);
        EXPECT_EQ(base[0], 0.0) << c.name;
        std::vector<double> p = c.p;
        std::string n(c.name);
        size_t r20 = n == "TITR_Bind2" || n == "TITR_Bind2l" ? 2 : n == "TITR_Bind3l" || n == "TITR_Bind3f" || n == "TITR_Bind4fl3" ? 4 : 6;
        p[r20] = 23.0;
        std::vector<double> moved = seriesValues(f, xs, p);
        for (size_t k = 0; k < xs.size(); ++k) {
            ASSERT_TRUE(std::isfinite(base[k])) << c.name << " " << k;
            EXPECT_NEAR(moved[k], base[k], 1e-9) << c.name << " point " << k;
        }
    }
}

TEST(TitrExchange, TitrantFactorScalesTheFirstColumn)
{
    for (const ExchangeCase& c : exchangeCases) {
        ModelFunc f = model(c.name);
        Xs xs = titration(2e-4, 5.0, 20);
        std::vector<double> base = seriesValues(f, xs, c.p);
        Xs doubled = xs;
        for (auto& x : doubled) x[0] *= 2;
        std::vector<double> p = c.p;
        p[c.titrantScale] *= 0.5;
        std::vector<double> same = seriesValues(f, doubled, p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(same[k], base[k], 1e-9) << c.name << " " << k;
        // The other factor scales the observed species' column.
        Xs halved = xs;
        for (auto& x : halved) x[1] *= 0.5;
        p = c.p;
        p[c.titrantScale == 11 ? 12 : c.titrantScale - 1] *= 2;
        same = seriesValues(f, halved, p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(same[k], base[k], 1e-9) << c.name << " " << k;
    }
}

TEST(TitrExchange, ValuesAreTheSameWithAndWithoutDerivatives)
{
    // The slow-exchange series on which perturbed titrant steps once switched branches.
    std::vector<ExchangeCase> cases(std::begin(exchangeCases), std::end(exchangeCases));
    cases.push_back({"TITR_Bind2", {3e7, 30.0, 8.0, -1.4, 1.0, 1.0, 1.0}, 6});
    for (const ExchangeCase& c : cases) {
        ModelFunc f = model(c.name);
        Xs xs = titration(2e-4, 10.0, 50);
        std::vector<double> values = seriesValues(f, xs, c.p);
        std::vector<Call> calls = seriesCalls(f, xs, c.p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(calls[k].value, values[k]) << c.name << " point " << k;
        // And again value-only after the derivative pass.
        std::vector<double> again = seriesValues(f, xs, c.p);
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(again[k], values[k]) << c.name << " point " << k;
    }
    // The slow series reaches the bound shift at 0.6 equivalents in both passes.
    ModelFunc f = model("TITR_Bind2");
    Xs xs = titration(2e-4, 10.0, 50);
    std::vector<Call> calls = seriesCalls(f, xs, {3e7, 30.0, 8.0, -1.4, 1.0, 1.0, 1.0});
    EXPECT_NEAR(calls[3].value, -1.4, 1e-3);
}

TEST(TitrExchange, ForwardDifferencesMatchCentralDifferencesOfTheSeries)
{
    for (const ExchangeCase& c : fastCases()) {
        ModelFunc f = model(c.name);
        Xs xs = titration(2e-4, 4.0, 8);
        std::vector<Call> calls = seriesCalls(f, xs, c.p);
        for (size_t j : {size_t(2), size_t(5), size_t(8)})
            for (size_t k = 0; k < c.p.size(); ++k) {
                // The whole series replayed at p +- h, so that every point is tracked alike.
                auto at = [&](double h) {
                    std::vector<double> up = c.p, down = c.p;
                    up[k] += h;
                    down[k] -= h;
                    return (seriesValues(f, xs, up)[j] - seriesValues(f, xs, down)[j]) / (2 * h);
                };
                double h = 1e-5 * (c.p[k] != 0 ? std::fabs(c.p[k]) : 1.0);
                double want = (4 * at(h / 2) - at(h)) / 3;
                Data d = point(xs[j], c.p.size());
                double got = calls[j].dyda[d.map[k]];
                // Rounding of the shift (~1e-14 ppm) over the forward step 1e-9*|p|.
                double noise = 1e-5 / (c.p[k] != 0 ? std::fabs(c.p[k]) : 1.0);
                EXPECT_NEAR(got, want, 1e-4 * std::fabs(want) + noise) << c.name << " point " << j << " slot " << k;
            }
    }
}

TEST(TitrExchange, ForbiddenOrDegenerateRatesGiveInfinity)
{
    Xs xs = titration(2e-4, 3.0, 6);
    std::vector<double> fl3 = seriesValues(model("TITR_Bind4fl3"),
                                           xs, {1e8, 1e3, 300.0, 800.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0});
    for (double v : fl3) EXPECT_EQ(v, inf);
}

TEST(TitrExchange, Bind4d3SecondFormThatNothingEnters)
{
    // kon2 = k12 = 0 with koff2 > 0: the empty form's shares are phi2 = 0,
    // psi2 = 1, its eigenvalue has the rate R20 + koff2 and lies nearest the
    // free state at the first point, so the series takes its shift Ddfb.
    ModelFunc f = model("TITR_Bind4d3");
    Xs xs = titration(2e-4, 3.0, 12);
    std::vector<double> p = {1e9, 1e4, 0.0, 1e-10, 0.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0};
    std::vector<double> got = seriesValues(f, xs, p);
    for (size_t k = 1; k < xs.size(); ++k) EXPECT_NEAR(got[k], -0.5, 1e-12) << k;
    // No way into or out of it at all: its amount is not defined.
    p[3] = 0.0;
    p[5] = 0.0;
    got = seriesValues(f, xs, p);
    EXPECT_EQ(got[0], 0.0);
    for (size_t k = 1; k < xs.size(); ++k) EXPECT_EQ(got[k], inf) << k;
}

TEST(TitrExchange, SecondPathSwitchedOffIsTheLimitOfAVanishingKon2)
{
    // kon2 = 0, its lower bound, with koff2 != 0: the series of a second
    // path that binds ever more weakly.
    struct Case {
        std::vector<double> p;   // kon1, koff1, kon2, koff2, k12, k21, R20, Ddfb, Ddfi, bmol, imol, fA0, fB0
        const char* what;
    };
    const Case cases[] = {
        {{1e8, 1e3, 0.0, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, "equal weights"},
        {{1e9, 5e4, 0.0, 10.0, 3e3, 1e3, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, "fast"},
        {{1e8, 1e3, 0.0, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 2.0, 1.0, 1.0, 1.0}, "bmol 2, imol 1"},
        {{1e7, 10.0, 0.0, 1e3, 1.0, 40.0, 8.0, 0.4, -0.3, 0.7, 1.5, 1.0, 1.0}, "tight, imol 1.5"},
    };
    Xs xs = titration(2e-4, 5.0, 25);
    for (const char* name : {"TITR_Bind4d", "TITR_Bind4d3"})
        for (const Case& c : cases) {
            ModelFunc f = model(name);
            std::vector<double> off = seriesValues(f, xs, c.p);
            for (double kon2 : {1e-300, 1e-12}) {
                std::vector<double> p = c.p;
                p[2] = kon2;
                std::vector<double> weak = seriesValues(f, xs, p);
                for (size_t k = 0; k < xs.size(); ++k) {
                    ASSERT_TRUE(std::isfinite(off[k])) << name << " " << c.what << " point " << k;
                    EXPECT_NEAR(off[k], weak[k], 1e-9 * std::fabs(off[k]) + 1e-12)
                        << name << " " << c.what << " kon2 " << kon2 << " point " << k;
                }
            }
        }
}

namespace {

// Shifts of a TITR_Bind4d (four states) or TITR_Bind4d3 (three states)
// series computed here: at each titrant the physical equilibrium of the
// scheme's own species that continues the series (all A free at its start),
// the exchange matrix of the model's description, its eigenvalues by hand
// and the tracking rule.
std::vector<double> twoPathSeriesByHand(const Xs& xs, const std::vector<double>& p, bool fourStates)
{
    const double kon1 = p[0], koff1 = p[1], kon2 = p[2], koff2 = p[3], k12 = p[4], k21 = p[5], R20 = p[6],
                 Ddfb = p[7], Ddfi = p[8], bmol = p[9], imol = p[10];
    // TITR_Bind4d weighs the first path with imol, TITR_Bind4d3 with bmol.
    const double i = fourStates ? imol : bmol, b = fourStates ? bmol : imol;
    const twopath::Rates r{kon1, koff1, kon2, koff2, k12, k21, i, b};
    std::vector<double> out;
    HandTracker tr;
    double share = 1.0;
    for (const auto& x : xs) {
        double B = x[0] * p[11], A = x[1] * p[12], w = twoPi * x[3];
        if (tr.open(B, R20)) {
            share = 1.0;
            out.push_back(0.0);
            continue;
        }
        double F = twopath::nearestRoot(twopath::physicalRoots(r, A, B), A, share);
        if (tr.changed) share = F / A;
        twopath::Species s = twopath::speciesAt(r, F, A, B);
        double Sa = s.Sa, Sb = s.Sb, Sc = s.Sc, L = s.freeTitrant;
        std::vector<cd> M;   // row-major
        if (fourStates) {
            double ib = i + b;
            M = {-R20 - i * L * kon1 - b * L * kon2 - i * kon1 * Sb - b * kon2 * Sa, koff1, koff2,
                 (b * koff2 + i * koff1) / ib,
                 i * L * kon1, cd(-R20 - koff1 - b / i * k12 - kon2 * F, Ddfi * w), i / b * k21, i * koff2 / ib,
                 b * L * kon2, b / i * k12, cd(-R20 - koff2 - i / b * k21 - kon1 * F, Ddfb * w), b * koff1 / ib,
                 i * kon1 * Sb + b * kon2 * Sa, kon2 * F, kon1 * F,
                 cd(-R20 - koff1 - koff2, (b * Ddfb + i * Ddfi) * w / ib)};
        } else {
            double part = Sc / (i + b);
            double phi1 = Sa / (Sa + part), psi1 = part / (Sa + part);
            double phi2 = Sb / (Sb + part), psi2 = part / (Sb + part);
            double on1 = bmol * kon1 * (L + Sb), on2 = imol * kon2 * (L + Sa);
            M = {-R20 - on1 - on2, (phi1 + psi1) * koff1, (phi2 + psi2) * koff2,
                 on1, cd(-R20 - (phi1 + psi1) * koff1 - phi1 * k12, Ddfi * w), phi2 * k21,
                 on2, phi1 * k12, cd(-R20 - (phi2 + psi2) * koff2 - phi2 * k21, Ddfb * w)};
        }
        out.push_back(tr.follow(eigenvaluesByHand(M, fourStates ? 4 : 3), w));
    }
    return out;
}

}  // namespace

TEST(TitrExchange, TwoPathModelsFollowThePhysicalEquilibriumOfTheirSpecies)
{
    // The model reference's rates; unequal weights, where the expanded
    // balance's root had a negative free titrant, and koff2 = k21 = 0, where
    // it was F = 0 with species 0/0.
    struct Case {
        std::vector<double> p;   // kon1, koff1, kon2, koff2, k12, k21, R20, Ddfb, Ddfi, bmol, imol, fA0, fB0
        double maxEq;
        const char* what;
    };
    const Case cases[] = {
        {{1e9, 1e4, 1e8, 5e3, 2000.0, 1000.0, 10.0, -0.5, -0.2, 2.0, 1.0, 1.0, 1.0}, 3.0, "bmol 2"},
        {{1e9, 1e4, 1e8, 5e3, 2000.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 2.5, 1.0, 1.0}, 3.0, "imol 2.5"},
        {{1e8, 1e3, 5e7, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 0.6, 1.7, 1.0, 1.0}, 5.0, "slower, bmol 0.6"},
        {{1e9, 1e4, 1e8, 0.0, 2000.0, 0.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0}, 0.25, "koff2 = k21 = 0"},
        {{1e8, 1e3, 5e7, 0.0, 300.0, 0.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, 2.0, "koff2 = k21 = 0, slower"},
        {{1e8, 1e3, 5e7, 0.0, 300.0, 0.0, 8.0, 0.4, -0.3, 1.5, 0.8, 1.0, 1.0}, 2.0, "koff2 = k21 = 0, unequal"},
        {{1e8, 1e3, 0.0, 0.0, 300.0, 0.0, 8.0, 0.4, -0.3, 1.0, 2.0, 1.0, 1.0}, 2.0, "one path, k21 = 0"},
        {{1e9, 1e4, 1e8, 0.0, 2000.0, 0.0, 10.0, -0.5, -0.2, 2.0, 1.0, 1.0, 1.0}, 0.25, "koff2 = k21 = 0, bmol 2"},
        {{1e9, 1e4, 0.0, 0.0, 0.0, 1000.0, 10.0, -0.5, -0.2, 1.0, 1.0, 1.0, 1.0}, 3.0, "second form empty"},
        {{1e8, 1e3, 0.0, 0.0, 0.0, 200.0, 8.0, 0.4, -0.3, 1.5, 0.8, 1.0, 1.0}, 3.0, "second form empty, unequal"},
    };
    for (const Case& c : cases)
        for (bool four : {true, false}) {
            Xs xs = titration(2e-4, c.maxEq, 20);
            std::vector<double> got = seriesValues(model(four ? "TITR_Bind4d" : "TITR_Bind4d3"), xs, c.p);
            // Without a way back the titrant may bind all of A (F = 0, where
            // the species are 0/0): the limit of ways back of 1e-25 s^-1. A
            // second form that nothing enters takes the shares of k12 -> 0.
            std::vector<double> limit = c.p;
            if (limit[5] == 0.0) limit[5] = 1e-25;
            if (limit[3] == 0.0 && limit[2] != 0.0) limit[3] = 1e-25;
            if (limit[4] == 0.0) limit[4] = 1e-25;
            std::vector<double> want = twoPathSeriesByHand(xs, limit, four);
            for (size_t k = 0; k < xs.size(); ++k)
                EXPECT_NEAR(got[k], want[k], 1e-9) << (four ? "Bind4d " : "Bind4d3 ") << c.what << " point " << k;
        }
}
