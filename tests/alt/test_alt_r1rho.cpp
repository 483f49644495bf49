// R1rho family of the alternative configuration against forms written here:
// the fast-exchange (London/Deverell) rate, Kay's small-population form,
// Trott-Palmer 2002, Miloushev-Palmer 2005, their on-resonance limits, and
// the exact two-site rate of the 6x6 rotating-frame Bloch-McConnell matrix.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "func_r1rho.h"

namespace {

const double twoPi = 2 * M_PI;

struct Model {
    const char* name;
    ModelFunc fn;
    int nPar;
};

// x = (nu1, offset, -, field factor) for the plain and on forms.
Data pointAt(double x0, double x1, double phi, int nPar)
{
    Data d;
    d.x = {x0, x1, 0, phi};
    d.index = {0, 0, 0};
    for (int k = 0; k < nPar; ++k) d.map.push_back(2 * k + 1);
    return d;
}

double value(const Model& m, const Data& d, std::vector<double> p)
{
    std::vector<double> none;
    return m.fn(d, p.data(), none, {});
}

// Derivatives in slot order; the entries between the slots stay untouched
// and p is restored.
std::vector<double> derivatives(const Model& m, const Data& d, const std::vector<double>& p)
{
    std::vector<double> dyda(2 * m.nPar + 1, 99.0);
    std::vector<double> work = p;
    const double f = m.fn(d, work.data(), dyda, std::vector<bool>(dyda.size(), false));
    EXPECT_DOUBLE_EQ(f, value(m, d, p)) << m.name;
    for (int k = 0; k < m.nPar; ++k) EXPECT_NEAR(work[k], p[k], 1e-12 * (1 + std::fabs(p[k]))) << m.name;
    std::vector<double> slots;
    for (int k = 0; k < m.nPar; ++k) {
        slots.push_back(dyda[2 * k + 1]);
        EXPECT_EQ(dyda[2 * k], 99.0) << m.name;
    }
    return slots;
}

// Parameters of the two-site models.
struct TwoSite {
    double dw, kex, pB, R20, R1;
};

// Site offsets from the carrier (rad/s) and the rates of one spin lock.
struct Lock {
    double w1, deltaA, deltaB;
};

// R1 cos^2 + R2 sin^2 of the tilt from the population-averaged offset.
double tilted(const TwoSite& s, const Lock& L, double rex)
{
    const double mean = (1 - s.pB) * L.deltaA + s.pB * L.deltaB;
    const double sin2 = L.w1 * L.w1 / (L.w1 * L.w1 + mean * mean);
    return s.R1 * (1 - sin2) + (s.R20 + rex) * sin2;
}

// The exchange terms below are the transverse rates that sin^2 weighs.
// Trott and Palmer (2002): pA pB d^2 kex / (wa^2 wb^2 / we^2 + kex^2).
double trottPalmer(const TwoSite& s, const Lock& L, double d)
{
    const double pA = 1 - s.pB;
    const double mean = pA * L.deltaA + s.pB * L.deltaB;
    const double wa2 = L.deltaA * L.deltaA + L.w1 * L.w1;
    const double wb2 = L.deltaB * L.deltaB + L.w1 * L.w1;
    const double we2 = mean * mean + L.w1 * L.w1;
    return pA * s.pB * d * d * s.kex / (wa2 * wb2 / we2 + s.kex * s.kex);
}

// Miloushev and Palmer (2005).
double miloushevPalmer(const TwoSite& s, const Lock& L, double d)
{
    const double pA = 1 - s.pB;
    const double mean = pA * L.deltaA + s.pB * L.deltaB;
    const double wa2 = L.deltaA * L.deltaA + L.w1 * L.w1;
    const double wb2 = L.deltaB * L.deltaB + L.w1 * L.w1;
    const double we2 = mean * mean + L.w1 * L.w1;
    const double sin2 = L.w1 * L.w1 / we2;
    const double k2 = s.kex * s.kex;
    const double P = pA * s.pB * d * d;
    const double denom = wa2 * wb2 / we2 + k2 -
                         sin2 * P * (1 + 2 * k2 * (pA * wa2 + s.pB * wb2) / (wa2 * wb2 + we2 * k2));
    return P * s.kex / denom;
}

// Kay's form for a small minor population: pB d^2 kex / (dB^2 + w1^2 + kex^2).
double kay(const TwoSite& s, const Lock& L, double d)
{
    return s.pB * d * d * s.kex / (L.deltaB * L.deltaB + L.w1 * L.w1 + s.kex * s.kex);
}

// ---- exact two-site R1rho ------------------------------------------------

using Mat6 = std::array<std::array<double, 6>, 6>;
using Vec6 = std::array<double, 6>;

// Bloch-McConnell evolution of (MxA, MyA, MzA, MxB, MyB, MzB) in the frame
// of the spin lock along x, with chemical exchange A <-> B.
Mat6 blochMcConnell(const TwoSite& s, const Lock& L)
{
    Mat6 m{};
    const double kAB = s.pB * s.kex, kBA = (1 - s.pB) * s.kex;
    const double delta[2] = {L.deltaA, L.deltaB};
    const double leave[2] = {kAB, kBA};
    for (int site = 0; site < 2; ++site) {
        const int o = 3 * site;
        m[o][o] = -s.R20 - leave[site];
        m[o][o + 1] = -delta[site];
        m[o + 1][o] = delta[site];
        m[o + 1][o + 1] = -s.R20 - leave[site];
        m[o + 1][o + 2] = -L.w1;
        m[o + 2][o + 1] = L.w1;
        m[o + 2][o + 2] = -s.R1 - leave[site];
    }
    for (int c = 0; c < 3; ++c) {
        m[3 + c][c] = kAB;
        m[c][3 + c] = kBA;
    }
    return m;
}

// Solves m y = b by Gaussian elimination with partial pivoting.
Vec6 solve(Mat6 m, Vec6 b)
{
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 6; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 6; ++k) m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    Vec6 y{};
    for (int r = 5; r >= 0; --r) {
        double sum = b[r];
        for (int k = r + 1; k < 6; ++k) sum -= m[r][k] * y[k];
        y[r] = sum / m[r][r];
    }
    return y;
}

// R1rho is the slowest decay of the matrix: minus its eigenvalue of least
// magnitude, found by inverse iteration.
double exactR1rho(const TwoSite& s, const Lock& L)
{
    const Mat6 m = blochMcConnell(s, L);
    Vec6 v = {1, 1, 1, 1, 1, 1};
    double lambda = 0;
    for (int it = 0; it < 2000; ++it) {
        Vec6 y = solve(m, v);
        double norm = 0, dot = 0;
        for (int k = 0; k < 6; ++k) {
            norm += y[k] * y[k];
            dot += y[k] * v[k];
        }
        norm = std::sqrt(norm);
        double vv = 0;
        for (int k = 0; k < 6; ++k) vv += v[k] * v[k];
        lambda = vv / dot;  // v = lambda * y once converged
        for (int k = 0; k < 6; ++k) v[k] = y[k] / norm;
    }
    return -lambda;
}

const Model constant = {"R1RHO_CONST", fR1rho_const, 2};
const Model constantOn = {"R1RHO_CONST_ON", fR1rho_const_on, 1};
const Model constantOff = {"R1RHO_CONST_OFF", fR1rho_const_off, 2};
const Model london = {"R1RHO_LONDON", fR1rho_London, 4};
const Model londonOn = {"R1RHO_LONDON_ON", fR1rho_London_on, 3};
const Model londonOff = {"R1RHO_LONDON_OFF", fR1rho_London_off, 4};
const Model kayPlain = {"R1RHO_KAY", fR1rho_Kay, 5};
const Model kayOn = {"R1RHO_KAY_ON", fR1rho_Kay_on, 4};
const Model kayOff = {"R1RHO_KAY_OFF", fR1rho_Kay_off, 5};
const Model palmer02 = {"R1RHO_PALMER02", fR1rho_Palmer02, 5};
const Model palmer02On = {"R1RHO_PALMER02_ON", fR1rho_Palmer02_on, 4};
const Model palmer02Off = {"R1RHO_PALMER02_OFF", fR1rho_Palmer02_off, 5};
const Model palmer05 = {"R1RHO_PALMER05", fR1rho_Palmer05, 5};
const Model palmer05On = {"R1RHO_PALMER05_ON", fR1rho_Palmer05_on, 4};
const Model palmer05Off = {"R1RHO_PALMER05_OFF", fR1rho_Palmer05_off, 5};

std::vector<double> params(const TwoSite& s, int n)
{
    std::vector<double> p = {s.dw, s.kex, s.pB, s.R20, s.R1};
    p.resize(n);
    return p;
}

const double fields[] = {400, 1000, 2500};
const double offsets[] = {-1500, -200, 0, 350, 1200};

}  // namespace

TEST(AltR1rho, ConstantAndLondonAgainstTheTiltedFastExchangeRate)
{
    const double phiField = 1.3;
    const double phi = 4e5, kex = 6000, R20 = 12, R1 = 1.4;
    for (double nu1 : fields) {
        for (double nuo : offsets) {
            const double w1 = twoPi * nu1, o = twoPi * nuo;
            const double cos2 = o * o / (o * o + w1 * w1), sin2 = 1 - cos2;
            const double rex = phi * phiField * phiField * kex / (w1 * w1 + o * o + kex * kex);
            const Data d = pointAt(nu1, nuo, phiField, 4);
            EXPECT_NEAR(value(constant, d, {R20, R1}), R1 * cos2 + R20 * sin2, 1e-12);
            EXPECT_NEAR(value(london, d, {phi, kex, R20, R1}), R1 * cos2 + (R20 + rex) * sin2, 1e-12);
            EXPECT_EQ(value(constantOn, d, {R20}), R20);
            const double rexOn = phi * phiField * phiField * kex / (w1 * w1 + kex * kex);
            EXPECT_NEAR(value(londonOn, d, {phi, kex, R20}), R20 + rexOn, 1e-12);
        }
    }
}

TEST(AltR1rho, TwoSiteFormsAgainstTheirPublishedExpressions)
{
    const TwoSite sites[] = {{1800, 2500, 0.03, 11, 1.6}, {-900, 9000, 0.08, 8, 0.9}, {3000, 700, 0.3, 15, 2}};
    for (const TwoSite& s : sites) {
        for (double phiField : {1.0, 0.8}) {
            const double d = s.dw * phiField;
            for (double nu1 : fields) {
                for (double nuo : offsets) {
                    const double w1 = twoPi * nu1, o = twoPi * nuo;
                    const Data pt = pointAt(nu1, nuo, phiField, 5);
                    // Palmer: o is the carrier's offset from site A.
                    const Lock palmerLock = {w1, -o, d - o};
                    const double tp = tilted(s, palmerLock, trottPalmer(s, palmerLock, d));
                    const double mp = tilted(s, palmerLock, miloushevPalmer(s, palmerLock, d));
                    EXPECT_NEAR(value(palmer02, pt, params(s, 5)), tp, 1e-10 * tp) << nu1 << " " << nuo;
                    EXPECT_NEAR(value(palmer05, pt, params(s, 5)), mp, 1e-10 * mp) << nu1 << " " << nuo;
                    // Kay: o is the carrier's offset from the population average.
                    const Lock kayLock = {w1, -o - s.pB * d, -o + (1 - s.pB) * d};
                    const double k = tilted(s, kayLock, kay(s, kayLock, d));
                    EXPECT_NEAR(value(kayPlain, pt, params(s, 5)), k, 1e-10 * k) << nu1 << " " << nuo;

                    // On resonance with site A, without tilt and without R1.
                    const Lock onA = {w1, 0, d};
                    const double tpOn = s.R20 + trottPalmer(s, onA, d);
                    EXPECT_NEAR(value(palmer02On, pt, params(s, 4)), tpOn, 1e-10 * tpOn);
                    // Kay on resonance with the average: the plain form at offset 0.
                    const Lock onMean = {w1, -s.pB * d, (1 - s.pB) * d};
                    const double kOn = s.R20 + kay(s, onMean, d);
                    EXPECT_NEAR(value(kayOn, pt, params(s, 4)), kOn, 1e-10 * kOn);
                }
            }
        }
    }
}

TEST(AltR1rho, MiloushevPalmerOnResonanceKeepsItsCorrectionUntilted)
{
    // The on form of 2005 is the tilted form with sin^2 = 1 and site A on resonance.
    const TwoSite s = {2200, 1800, 0.12, 9, 1.1};
    for (double nu1 : fields) {
        const double w1 = twoPi * nu1, d = s.dw;
        const double pA = 1 - s.pB, k2 = s.kex * s.kex;
        const double wa2 = w1 * w1, wb2 = d * d + w1 * w1, we2 = s.pB * d * s.pB * d + w1 * w1;
        const double P = pA * s.pB * d * d;
        const double rex = P * s.kex /
                           (wa2 * wb2 / we2 + k2 - P * (1 + 2 * k2 * (pA * wa2 + s.pB * wb2) / (wa2 * wb2 + we2 * k2)));
        const double expected = s.R20 + rex;
        EXPECT_NEAR(value(palmer05On, pointAt(nu1, 777, 1, 4), params(s, 4)), expected, 1e-10 * expected);
    }
}

TEST(AltR1rho, SmallPopulationsApproachTheExactBlochMcConnellRate)
{
    struct Case {
        TwoSite s;
        double tolerance;  // of the exchange contribution, relative
    };
    const Case cases[] = {
        {{1500, 3000, 0.02, 10, 1.5}, 0.02},
        {{-2500, 8000, 0.01, 14, 0.8}, 0.02},
        {{800, 20000, 0.05, 6, 2.0}, 0.02},
    };
    for (const Case& c : cases) {
        const TwoSite& s = c.s;
        for (double nu1 : fields) {
            for (double nuo : offsets) {
                const double w1 = twoPi * nu1, o = twoPi * nuo;
                const Data pt = pointAt(nu1, nuo, 1, 5);
                const Lock palmerLock = {w1, -o, s.dw - o};
                const double exact = exactR1rho(s, palmerLock);
                const double base = tilted(s, palmerLock, 0);
                const double rex = exact - base;
                ASSERT_GT(rex, 0) << nu1 << " " << nuo;
                const double m05 = value(palmer05, pt, params(s, 5));
                const double m02 = value(palmer02, pt, params(s, 5));
                EXPECT_NEAR(m05, exact, c.tolerance * rex + 1e-9) << "2005 " << nu1 << " " << nuo;
                EXPECT_NEAR(m02, exact, 2 * c.tolerance * rex + 1e-9) << "2002 " << nu1 << " " << nuo;
                const Lock kayLock = {w1, -o - s.pB * s.dw, -o + (1 - s.pB) * s.dw};
                const double exactKay = exactR1rho(s, kayLock);
                const double rexKay = exactKay - tilted(s, kayLock, 0);
                // Kay's form drops pA from pA*pB: it runs high by about pB.
                EXPECT_NEAR(value(kayPlain, pt, params(s, 5)), exactKay, (s.pB + c.tolerance) * rexKay + 1e-9)
                    << "Kay " << nu1 << " " << nuo;
            }
        }
    }
}

TEST(AltR1rho, OffFormsArePlainFormsWithFieldAndOffsetExchanged)
{
    const TwoSite s = {1700, 2600, 0.06, 10, 1.2};
    struct Pair {
        Model plain, off;
        std::vector<double> p;
    };
    const Pair pairs[] = {
        {constant, constantOff, {11, 1.3}},
        {london, londonOff, {3e5, 5000, 9, 1.1}},
        {kayPlain, kayOff, params(s, 5)},
        {palmer02, palmer02Off, params(s, 5)},
        {palmer05, palmer05Off, params(s, 5)},
    };
    for (const Pair& pr : pairs) {
        for (double nu1 : fields) {
            for (double nuo : offsets) {
                const Data plain = pointAt(nu1, nuo, 0.9, pr.plain.nPar);
                const Data off = pointAt(nuo, nu1, 0.9, pr.off.nPar);
                EXPECT_EQ(value(pr.off, off, pr.p), value(pr.plain, plain, pr.p)) << pr.off.name;
                EXPECT_EQ(derivatives(pr.off, off, pr.p), derivatives(pr.plain, plain, pr.p)) << pr.off.name;
            }
        }
    }
    // The const form at (field 100, offset 0) is the off form at (offset 100, field 0) read plainly.
    EXPECT_EQ(value(constantOff, pointAt(100, 0, 1, 2), {11, 1.3}),
              value(constant, pointAt(0, 100, 1, 2), {11, 1.3}));
}

TEST(AltR1rho, DerivativesMatchCentralDifferences)
{
    const TwoSite s = {1700, 2600, 0.06, 10, 1.2};
    struct Case {
        Model model;
        std::vector<double> p;
        double tolerance;
        bool forward;
    };
    const Case cases[] = {
        {constant, {11, 1.3}, 1e-7, false},
        {constantOn, {11}, 1e-7, false},
        {london, {3e5, 5000, 9, 1.1}, 1e-7, false},
        {londonOn, {3e5, 5000, 9}, 1e-7, false},
        {kayPlain, params(s, 5), 1e-7, false},
        {kayOn, params(s, 4), 1e-7, false},
        {kayOff, params(s, 5), 1e-7, false},
        // Forward differences: first-order accurate.
        {palmer02, params(s, 5), 1e-4, true},
        {palmer02On, params(s, 4), 1e-4, true},
        {palmer05, params(s, 5), 1e-4, true},
        {palmer05On, params(s, 4), 1e-4, true},
        {palmer05Off, params(s, 5), 1e-4, true},
    };
    for (const Case& c : cases) {
        for (double nu1 : fields) {
            for (double nuo : offsets) {
                const Data pt = pointAt(nu1, nuo, 1.1, c.model.nPar);
                const std::vector<double> d = derivatives(c.model, pt, c.p);
                for (int k = 0; k < c.model.nPar; ++k) {
                    const double h = 1e-5 * std::fabs(c.p[k]);
                    std::vector<double> up = c.p, down = c.p;
                    up[k] += h;
                    down[k] -= h;
                    const double central = (value(c.model, pt, up) - value(c.model, pt, down)) / (2 * h);
                    // A forward step of 1e-9*|p| leaves the value's rounding divided by the step.
                    const double noise = c.forward ? 1e-6 * (1 + std::fabs(value(c.model, pt, c.p))) / std::fabs(c.p[k]) : 1e-10;
                    EXPECT_NEAR(d[k], central, c.tolerance * std::fabs(central) + noise)
                        << c.model.name << " slot " << k << " at " << nu1 << ", " << nuo;
                }
            }
        }
    }
}

TEST(AltR1rho, PalmerDerivativesAtZeroShiftDifferenceAreFinite)
{
    // dw = 0 is legal; the tilt still depends on dw through the averaged offset.
    for (const Model& m : {palmer02, palmer02On, palmer05, palmer05On, palmer02Off, palmer05Off}) {
        const std::vector<double> p = params({0, 2600, 0.06, 10, 1.2}, m.nPar);
        const Data pt = pointAt(1000, 300, 1, m.nPar);
        const std::vector<double> d = derivatives(m, pt, p);
        for (double v : d) EXPECT_TRUE(std::isfinite(v)) << m.name;
        const double h = 1e-3;
        std::vector<double> up = p, down = p;
        up[0] = h;
        down[0] = -h;
        const double central = (value(m, pt, up) - value(m, pt, down)) / (2 * h);
        EXPECT_NEAR(d[0], central, 1e-4 * std::fabs(central) + 1e-5) << m.name;
    }
}

TEST(AltR1rho, OnResonanceAndZeroFieldLimits)
{
    const TwoSite s = {1700, 2600, 0.06, 10, 1.2};
    // Offset 0: no tilt, the plain forms equal their on forms and R1 drops out.
    struct Pair {
        Model plain, on;
        std::vector<double> p;
    };
    const Pair pairs[] = {
        {constant, constantOn, {11, 1.3}},
        {london, londonOn, {3e5, 5000, 9, 1.1}},
        {kayPlain, kayOn, params(s, 5)},
    };
    for (const Pair& pr : pairs) {
        const Data pt = pointAt(900, 0, 1.2, pr.plain.nPar);
        const std::vector<double> onP(pr.p.begin(), pr.p.begin() + pr.on.nPar);
        EXPECT_NEAR(value(pr.plain, pt, pr.p), value(pr.on, pt, onP), 1e-12) << pr.plain.name;
        EXPECT_EQ(derivatives(pr.plain, pt, pr.p).back(), 0.0) << pr.plain.name;
    }
    // Field 0 with an offset: the lock is along z and the rate is R1.
    const Data zeroField = pointAt(0, 500, 1, 4);
    EXPECT_EQ(value(constant, zeroField, {11, 1.3}), 1.3);
    EXPECT_EQ(value(london, zeroField, {3e5, 5000, 9, 1.1}), 1.1);
    EXPECT_EQ(derivatives(london, zeroField, {3e5, 5000, 9, 1.1}), (std::vector<double>{0, 0, 0, 1}));
    // R20 of the 2002 on form: exactly 1.
    EXPECT_EQ(derivatives(palmer02On, pointAt(900, 0, 1, 4), params(s, 4))[3], 1.0);
}

TEST(AltR1rho, FixedSlotsAndValueOnlyCallsLeaveDerivativesAlone)
{
    const TwoSite s = {1700, 2600, 0.06, 10, 1.2};
    for (const Model& m : {constant, london, kayPlain, kayOn, palmer02, palmer02On, palmer05Off}) {
        const Data pt = pointAt(900, 300, 1, m.nPar);
        std::vector<double> p = m.nPar == 2 ? std::vector<double>{11, 1.3}
                                            : m.nPar == 4 && m.fn == fR1rho_London
                                                  ? std::vector<double>{3e5, 5000, 9, 1.1}
                                                  : params(s, m.nPar);
        std::vector<double> dyda(2 * m.nPar + 1, 99.0);
        std::vector<bool> fixed(dyda.size(), false);
        fixed[1] = true;  // slot 0
        fixed[2 * m.nPar - 1] = true;  // the last slot
        m.fn(pt, p.data(), dyda, fixed);
        EXPECT_EQ(dyda[1], 99.0) << m.name;
        EXPECT_EQ(dyda[2 * m.nPar - 1], 99.0) << m.name;
        if (m.nPar > 2) {
            EXPECT_NE(dyda[3], 99.0) << m.name;
        }
        std::vector<double> none;
        m.fn(pt, p.data(), none, {});
        EXPECT_TRUE(none.empty());
    }
}
