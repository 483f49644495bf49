// Sigmoid, two-exponential, inversion-recovery and offset-Gaussian models of
// the alternative configuration: values in extended precision at steep
// transitions and past the range of exp, derivatives against central
// differences and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "func_bio.h"
#include "func_gauss.h"
#include "func_sig.h"

namespace {

using Real = long double;
// Expected value for results that really overflow.
const double inf = std::numeric_limits<double>::infinity();
// The reference forms and closed-form derivatives divide by this R. Agreement to 1e-14 needs it to
// equal the constant fsig uses.
const Real R = 1.987L;

struct Model {
    const char* name;
    ModelFunc fn;
    int nPar;
};

// The parameter counts size each point's slot map and each derivative vector.
const Model sigmoid = {"Sig", fsig, 4};
const Model boltzmann = {"Sig_boltz", fsig_boltz, 4};
const Model twoExp = {"2Exp3", f2exp3, 4};
const Model sire = {"SIRE", fsire, 2};
const Model gauss = {"Gauss", fgauss_offset, 3};

// A point whose slots map to scattered fit-parameter ids.
Data pointAt(double x, int nPar)
{
    Data d;
    d.x = {x};
    d.index = {0};
    // Slot k goes to parameter id 2k+1; for four parameters the map is {1, 3, 5, 7}. Derivatives
    // therefore land at odd positions, and any write to an even position shows up.
    for (int k = 0; k < nPar; ++k) d.map.push_back(2 * k + 1);
    return d;
}

double value(const Model& m, double x, std::vector<double> p)
{
    std::vector<double> none;
    // p is taken by value because the model needs a non-const pointer. The empty derivative and
    // fixed-flag vectors ask for the value only.
    return m.fn(pointAt(x, m.nPar), p.data(), none, {});
}

// Derivatives in slot order from a call with a full derivative vector; the
// entries between the slots must stay untouched.
std::vector<double> derivatives(const Model& m, double x, std::vector<double> p, bool fixedAll = false)
{
    Data d = pointAt(x, m.nPar);
    // 99 is a sentinel. The size 2*nPar + 1 covers the highest id, 2*nPar - 1.
    std::vector<double> dyda(2 * m.nPar + 1, 99.0);
    std::vector<double> work = p;
    // The model works on a copy, so the check below can catch any change to the parameters.
    m.fn(d, work.data(), dyda, std::vector<bool>(dyda.size(), fixedAll));
    EXPECT_EQ(work, p) << m.name;
    std::vector<double> slots;
    for (int k = 0; k < m.nPar; ++k) {
        slots.push_back(dyda[2 * k + 1]);
        EXPECT_EQ(dyda[2 * k], 99.0) << m.name;
    }
    return slots;
}

// The textbook forms in extended precision (exp reaches e^11356 there).
Real sigRef(const std::vector<double>& p, Real T)
{
    Real bd = p[0], bn = p[1], tm = p[2], dh = p[3];
    // For sigP at 300 K, z = 3e5/1.987 * (1/100 - 1/300) ≈ 1006. That overflows exp in double, but
    // here e is finite and the value comes out ≈ bd = -2.
    Real e = expl(dh / R * (1 / tm - 1 / T));
    return (bn + bd * e) / (1 + e);
}

Real boltzRef(const std::vector<double>& p, Real x)
{
    Real a1 = p[0], a2 = p[1], tm = p[2], m = p[3];
    // For boltzP at 270 the exponent is 8 and e^8 ≈ 2981, so -0.4 + 1.2/2982 ≈ -0.39960, as
    // checked below.
    return a2 + (a1 - a2) / (1 + expl((x - tm) / m));
}

Real twoExpRef(const std::vector<double>& p, Real x)
{
    Real a = p[0];
    // The second amplitude is |1 - a|. For twoP at x 20, 0.7 e^-10 + 0.1 ≈ 0.10003, and the first
    // term is negligible.
    return a * expl(p[1] * x) + fabsl(1 - a) * expl(p[2] * x) + p[3];
}

Real sireRef(const std::vector<double>& p, Real x)
{
    // At x = 0 this is -p[0].
    return p[0] * (1 - 2 * expl(p[1] * x));
}

Real gaussRef(const std::vector<double>& p, Real x)
{
    // At x = 0 this is p[0] + p[2].
    return p[0] * expl(-p[1] * x * x) + p[2];
}

}  // namespace

TEST(AltSigBio, ValuesAgreeWithExtendedPrecisionFarIntoTheTails)
{
    struct Case {
        const char* what;
        Model model;
        std::vector<double> p;
        double x;
        Real reference;
    };
    const std::vector<double> sigP = {-2, 3, 100, 3e5};
    const std::vector<double> steepSig = {-2, 3, 240, 4.5e5};
    const std::vector<double> boltzP = {0.8, -0.4, 250, 2.5};
    const std::vector<double> twoP = {0.3, -50, -0.5, 0.1};
    // For "a = 1" the model gets an exponent of 800, whose term e^1600 overflows double, while the
    // reference uses 0. The model must drop the zero-amplitude term instead of returning NaN. For
    // "small amplitude, large exponent", 1e-300·e^720 ≈ e^29.2 is finite, though e^720 alone is
    // not. Likewise 1e-300·e^729 for the growing Gauss.
    const Case cases[] = {
        // The exponent of Sig passes 709.78 at 300 K: the value is the bd plateau.
        {"Sig far above tm", sigmoid, sigP, 300, sigRef(sigP, 300)},
        {"Sig far below tm", sigmoid, sigP, 40, sigRef(sigP, 40)},
        {"Sig at tm", sigmoid, sigP, 100, sigRef(sigP, 100)},
        {"Sig near tm", sigmoid, steepSig, 240.3, sigRef(steepSig, 240.3)},
        {"Sig at 800 K", sigmoid, {-1, 2, 700, 5e4}, 800, sigRef({-1, 2, 700, 5e4}, 800)},
        // Past (x - tm)/m = 6.56 the old guard on 1 + e gave +inf.
        {"Sig_boltz steep", boltzmann, boltzP, 270, boltzRef(boltzP, 270)},
        {"Sig_boltz beyond exp", boltzmann, {0.8, -0.4, 250, 1}, 1250, boltzRef({0.8, -0.4, 250, 1}, 1250)},
        {"Sig_boltz at 310, tm 300, m 1", boltzmann, {0.6, -0.2, 300, 1}, 310,
         boltzRef({0.6, -0.2, 300, 1}, 310)},
        {"Sig_boltz far below tm", boltzmann, boltzP, 10, boltzRef(boltzP, 10)},
        {"Sig_boltz at tm", boltzmann, boltzP, 250, boltzRef(boltzP, 250)},
        // One exponential underflows, the other term and the offset remain.
        {"2Exp3 first term underflows", twoExp, twoP, 20, twoExpRef(twoP, 20)},
        {"2Exp3 second term underflows", twoExp, {0.3, -0.5, -50, 0.1}, 20,
         twoExpRef({0.3, -0.5, -50, 0.1}, 20)},
        {"2Exp3 a = 1 drops the second term", twoExp, {1, -0.5, 800, 0.1}, 2, twoExpRef({1, -0.5, 0, 0.1}, 2)},
        {"2Exp3 a = 0 drops the first term", twoExp, {0, 800, -0.5, 0.1}, 2, twoExpRef({0, 0, -0.5, 0.1}, 2)},
        {"2Exp3 a > 1", twoExp, {1.5, -0.2, -3, 0.1}, 2, twoExpRef({1.5, -0.2, -3, 0.1}, 2)},
        {"2Exp3 small amplitude, large exponent", twoExp, {1e-300, 1, -1, 0}, 720,
         twoExpRef({1e-300, 1, -1, 0}, 720)},
        {"SIRE recovered", sire, {0.9, -2}, 400, sireRef({0.9, -2}, 400)},
        {"SIRE at x = 0", sire, {0.9, -2}, 0, -0.9L},
        {"SIRE zero amplitude", sire, {0, 1}, 800, 0},
        {"Gauss in the wings", gauss, {5, 1, 0.5}, 30, gaussRef({5, 1, 0.5}, 30)},
        {"Gauss at x = 0", gauss, {5, 1, 0.5}, 0, 5.5L},
        {"Gauss zero amplitude, growing", gauss, {0, -1, 0.5}, 30, 0.5L},
        {"Gauss growing, small amplitude", gauss, {1e-300, -1, 0}, 27, gaussRef({1e-300, -1, 0}, 27)},
    };
    for (const Case& c : cases) {
        const double v = value(c.model, c.x, c.p);
        const double ref = static_cast<double>(c.reference);
        EXPECT_TRUE(std::isfinite(v)) << c.what;
        // The tolerance is relative 1e-14, with an absolute floor of 1e-14 near zero.
        EXPECT_NEAR(v, ref, 1e-14 * (1 + std::fabs(ref))) << c.what;
    }
    // The two cases that the models were first checked against.
    EXPECT_NEAR(value(boltzmann, 270, boltzP), -0.39960, 5e-6);
    // sigRef gives -2 here because z ≈ 1006.
    EXPECT_NEAR(value(sigmoid, 300, sigP), -2, 1e-15);
    EXPECT_NEAR(value(twoExp, 20, twoP), 0.10003, 5e-6);
}

TEST(AltSigBio, OnlyValuesThatReallyOverflowAreInfinite)
{
    struct Case {
        const char* what;
        Model model;
        std::vector<double> p;
        double x;
        double expected;
    };
    // At x 1 the term 0.3 e^800 is infinite while 0.7 e^-800 is 0, so the sum is +inf. The SIRE
    // and Gauss cases grow as -2·e^800 and -2·e^900.
    const Case cases[] = {
        {"2Exp3 first term overflows, second underflows", twoExp, {0.3, 800, -800, 0}, 1, inf},
        {"2Exp3 negative amplitude overflows", twoExp, {-0.3, 800, -1, 0}, 1, -inf},
        {"SIRE growing", sire, {0.9, 1}, 800, -inf},
        {"Gauss growing", gauss, {-2, -1, 0}, 30, -inf},
    };
    for (const Case& c : cases) {
        Data d = pointAt(c.x, c.model.nPar);
        std::vector<double> dyda(2 * c.model.nPar + 1, 99.0);
        std::vector<double> p = c.p;
        // The value must be exactly ±inf, not NaN or the largest double.
        EXPECT_EQ(c.model.fn(d, p.data(), dyda, std::vector<bool>(dyda.size(), false)), c.expected)
            << c.what;
        // No derivative is stored with an infinite value.
        EXPECT_EQ(dyda, std::vector<double>(dyda.size(), 99.0)) << c.what;
    }
}

TEST(AltSigBio, DerivativesMatchCentralDifferences)
{
    struct Case {
        Model model;
        std::vector<double> p;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {sigmoid, {-2, 3, 240, 4.5e4}, {200, 235, 240, 245, 290}},
        {boltzmann, {0.8, -0.4, 250, 2.5}, {240, 249, 250, 253, 262}},
        {twoExp, {0.3, -2, -0.5, 0.1}, {0, 0.3, 1, 3}},
        {twoExp, {1.4, -2, -0.5, 0.1}, {0.3, 1, 3}},
        {sire, {0.9, -2}, {0, 0.1, 0.7, 2}},
        {gauss, {1.7, 0.8, -0.3}, {-1.5, 0, 0.4, 2}},
    };
    for (const Case& c : cases) {
        for (double x : c.xs) {
            const std::vector<double> d = derivatives(c.model, x, c.p);
            // Every slot is stored, fixed or not.
            EXPECT_EQ(derivatives(c.model, x, c.p, true), d) << c.model.name;
            for (int k = 0; k < c.model.nPar; ++k) {
                // The step is 1e-6 relative to the parameter, plus 1e-6: for tm 240 h ≈ 2.4e-4,
                // and for dh 4.5e4 h ≈ 0.045.
                const double h = 1e-6 * (1 + std::fabs(c.p[k]));
                std::vector<double> up = c.p, down = c.p;
                up[k] += h;
                down[k] -= h;
                const double central = (value(c.model, x, up) - value(c.model, x, down)) / (2 * h);
                // The second 2Exp3 case, with a = 1.4, covers |1 - a| = a - 1.
                EXPECT_NEAR(d[k], central, 1e-6 * (1 + std::fabs(central)))
                    << c.model.name << " slot " << k << " x " << x;
            }
        }
    }
}

TEST(AltSigBio, SigmoidDerivativesStayFiniteFarBeyondTheTransition)
{
    // Closed-form derivatives in extended precision, e/(1+e)^2 = exp(-|z|)/(1+exp(-|z|))^2.
    for (double T : {150.0, 200.0, 239.0, 241.0, 350.0, 900.0}) {
        const std::vector<double> p = {-2, 3, 240, 4.5e5};
        const Real bd = p[0], bn = p[1], tm = p[2], dh = p[3];
        const Real z = dh / R * (1 / tm - 1 / static_cast<Real>(T));
        const Real e = expl(z);
        // At 900 K, z ≈ 692 and e still fits in double, but (1 + e)^2 ≈ e^1384 does not. A plain
        // double evaluation would give inf/inf there, while these references stay finite.
        const Real slope = (bd - bn) * e / ((1 + e) * (1 + e));
        const Real expected[] = {e / (1 + e), 1 / (1 + e), slope * (-dh / (R * tm * tm)),
                                 slope * (1 / (R * tm) - 1 / (R * T))};
        const std::vector<double> d = derivatives(sigmoid, T, p);
        for (int k = 0; k < 4; ++k) {
            const double ref = static_cast<double>(expected[k]);
            EXPECT_TRUE(std::isfinite(d[k])) << "T " << T << " slot " << k;
            // The 1e-300 floor matters only where the expected value is zero or very small.
            EXPECT_NEAR(d[k], ref, 1e-12 * std::fabs(ref) + 1e-300) << "T " << T << " slot " << k;
        }
    }
    // At 1500 the exponent is 500 and (1 + e)^2 overflows double. At -3000 it is -1300 and e
    // underflows, so the a2 and slope terms go to 0.
    for (double x : {150.0, 249.0, 262.0, 270.0, 1500.0, -3000.0}) {
        const std::vector<double> p = {0.8, -0.4, 250, 2.5};
        const Real a1 = p[0], a2 = p[1], tm = p[2], m = p[3];
        const Real u = x - tm;
        const Real e = expl(u / m);
        const Real slope = (a1 - a2) * e / ((1 + e) * (1 + e));
        const Real expected[] = {1 / (1 + e), e / (1 + e), slope / m, slope * u / (m * m)};
        const std::vector<double> d = derivatives(boltzmann, x, p);
        for (int k = 0; k < 4; ++k) {
            const double ref = static_cast<double>(expected[k]);
            EXPECT_TRUE(std::isfinite(d[k])) << "x " << x << " slot " << k;
            EXPECT_NEAR(d[k], ref, 1e-12 * std::fabs(ref) + 1e-300) << "x " << x << " slot " << k;
        }
    }
}

TEST(AltSigBio, UnderflowingTermsLeaveTheirDerivativesAtZero)
{
    // 2Exp3 with the first exponential gone: a's derivative is -exp(e x).
    const std::vector<double> d = derivatives(twoExp, 20, {0.3, -50, -0.5, 0.1});
    // With b = -50, e^(b x) = e^-1000 is 0 in double, so b's derivative a·x·e^(b x) is exactly 0.
    // e's derivative is |1 - a|·x·e^(e x) = 0.7·20·e^-10, and c's is 1.
    EXPECT_NEAR(d[0], -std::exp(-10.0), 1e-18);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_NEAR(d[2], 20 * 0.7 * std::exp(-10.0), 1e-16);
    EXPECT_EQ(d[3], 1.0);
    // At x 30, e^-900 underflows, so the a and b derivatives are 0. At x 0 the exponential is 1
    // and b's derivative carries x² = 0.
    const std::vector<double> g = derivatives(gauss, 30, {5, 1, 0.5});
    EXPECT_EQ(g, (std::vector<double>{0, 0, 1}));
    const std::vector<double> at0 = derivatives(gauss, 0, {5, 1, 0.5});
    EXPECT_EQ(at0, (std::vector<double>{1, 0, 1}));
    const std::vector<double> s = derivatives(sire, 0, {0.9, -2});
    // At x 0, p[0]'s derivative is 1 - 2e^0 = -1.
    EXPECT_EQ(s[0], -1.0);
}
