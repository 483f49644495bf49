// R1rho off-resonance models: values against the fast-exchange and
// tilted-frame forms written out again, the Miloushev-Palmer form against its
// published expression and the exact two-site Bloch-McConnell rate,
// derivatives against central differences, registration and end-to-end fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "test_cpmg2_support.h"
#include "test_fit_by_name.h"

using namespace cpmgtest;

namespace {

const double PI = 3.14159265358979323846;

// --- independent references ---

// Fast exchange: kex*phi*f^2/(we^2 + kex^2) + R20 with we^2 in (rad/s)^2.
double fastExchange(double weSq, double f, double phi, double kex, double R20)
{
    // Example for the first offCase: we = 2pi*500 = 3141.6, so we^2 = 9.87e6. With kex^2 = 2.5e7
    // the denominator is 3.487e7. The numerator is 5000*8e5*1 = 4e9, which gives Rex = 114.7 and a
    // rate of 126.7 with R20 = 12.
    return kex * phi * f * f / (weSq + kex * kex) + R20;
}

// Tilted frame: the tilt angle from the spin-lock field and the effective
// field, sin(theta) = w1/we.
double tiltedFrame(double weSq, double B1, double Rex, double R20, double R1)
{
    // The tilt follows from sin(theta) = w1/we, with B1 converted from Hz to rad/s. A field B1
    // above we/2pi makes the asin argument exceed 1. Example for the first tilt case: we = 2e4, w1
    // = 2pi*1500 = 9424.8, so sin(theta) = 0.471 and sin^2 = 0.222.
    double theta = std::asin(2.0 * PI * B1 / std::sqrt(weSq));
    double s = std::sin(theta), c = std::cos(theta);
    // R1 is weighted by cos^2 and R20 plus Rex by sin^2. On resonance (w1 = we) the cos^2 term is
    // about 1e-33 and the result is R20 + Rex.
    return R1 * c * c + (R20 + Rex) * s * s;
}

// Miloushev and Palmer (2005) with the sites at O + pb*w (A) and O - pa*w
// (B) from the carrier, O their population average.
double miloushevPalmer(double O, double w1, double w, double kex, double pb, double R20, double R1)
{
    double pa = 1.0 - pb;
    // These are the effective field magnitudes at each site's own offset. The sites sit pb*w above
    // and pa*w below the average, so their mean weighted by population is O.
    double wA = std::hypot(O + pb * w, w1), wB = std::hypot(O - pa * w, w1);
    double wAv = std::hypot(O, w1);
    // The tilt is taken from the population-average field. At O = 0 this gives sinT = 1 and cosT =
    // 0, so R1 drops out.
    double sinT = w1 / wAv, cosT = O / wAv;
    double ampl = sinT * sinT * pa * pb * w * w;
    double wA2 = wA * wA, wB2 = wB * wB, wAv2 = wAv * wAv, k2 = kex * kex;
    // The correction factor depends on kex^2 and on both site fields. It enters only through the
    // ampl term of the denominator below.
    double correction = 1.0 + 2.0 * k2 * (pa * wA2 + pb * wB2) / (wA2 * wB2 + wAv2 * k2);
    double Rex = ampl * kex / (wA2 * wB2 / wAv2 + k2 - ampl * correction);
    return R1 * cosT * cosT + R20 * sinT * sinT + Rex;
}

// Exact two-site R1rho: minus the smallest-magnitude eigenvalue of the 6x6
// Bloch-McConnell matrix (Mx, My, Mz of A, then of B), found by inverse
// iteration with an LU factorisation written here.
double blochMcConnellR1rho(double O, double w1, double w, double kex, double pb, double R20, double R1)
{
    using Row = std::array<double, 6>;
    std::array<Row, 6> L{};
    double pa = 1.0 - pb;
    // The forward rates split kex as pb*kex out of A and pa*kex out of B. They sum to kex and
    // balance at equilibrium, since pa*kAB = pb*kBA.
    double kAB = pb * kex, kBA = pa * kex;
    // The lambda fills one site's 3x3 block starting at row o. Mx and My lose R20 plus the
    // outgoing rate, the offset rotates Mx into My, and w1 rotates My into Mz, which loses R1 plus
    // the outgoing rate. Both sites share R20 and R1.
    auto site = [&](int o, double offset, double kOut) {
        L[o][o] = -R20 - kOut;
        L[o][o + 1] = -offset;
        L[o + 1][o] = offset;
        L[o + 1][o + 1] = -R20 - kOut;
        L[o + 1][o + 2] = -w1;
        L[o + 2][o + 1] = w1;
        L[o + 2][o + 2] = -R1 - kOut;
    };
    site(0, O + pb * w, kAB);
    site(3, O - pa * w, kBA);
    // This loop fills the off-diagonal exchange blocks: A gains from B at kBA and B gains from A
    // at kAB, for each of the three components.
    for (int i = 0; i < 3; ++i) {
        L[i][i + 3] = kBA;
        L[i + 3][i] = kAB;
    }
    int piv[6];
    // In-place LU with partial pivoting puts the unit-lower multipliers below the diagonal and U
    // on and above it. Whole rows are swapped, earlier multipliers included, and piv[c] records
    // which row moved into row c.
    for (int c = 0; c < 6; ++c) {
        int p = c;
        for (int r = c + 1; r < 6; ++r)
            if (std::fabs(L[r][c]) > std::fabs(L[p][c])) p = r;
        std::swap(L[c], L[p]);
        piv[c] = p;
        for (int r = c + 1; r < 6; ++r) {
            L[r][c] /= L[c][c];
            for (int j = c + 1; j < 6; ++j) L[r][j] -= L[r][c] * L[c][j];
        }
    }
    // The start vector is all ones. The loop runs 300 inverse-iteration steps with no convergence
    // test.
    Row x{1, 1, 1, 1, 1, 1};
    double lambda = 0.0;
    for (int it = 0; it < 300; ++it) {
        Row y = x;
        // The recorded swaps are applied in the same order as during factorisation. Applying them
        // in any other order would permute the right-hand side wrongly.
        for (int c = 0; c < 6; ++c) std::swap(y[c], y[piv[c]]);
        // Forward substitution uses the unit lower factor, so no division is needed here.
        for (int r = 0; r < 6; ++r)
            for (int j = 0; j < r; ++j) y[r] -= L[r][j] * y[j];
        for (int r = 5; r >= 0; --r) {
            for (int j = r + 1; j < 6; ++j) y[r] -= L[r][j] * y[j];
            y[r] /= L[r][r];
        }
        double yx = 0.0, yy = 0.0;
        for (int i = 0; i < 6; ++i) {
            yx += y[i] * x[i];
            yy += y[i] * y[i];
        }
        // With x normalised and y = L^{-1} x, y.x / y.y tends to the eigenvalue of smallest
        // magnitude. For an exact eigenvector y = x/lambda, which gives exactly lambda. That
        // eigenvalue is a decay, so its negative is returned as the rate.
        lambda = yx / yy;
        // Renormalising keeps y from growing by 1/|lambda| on every pass.
        for (int i = 0; i < 6; ++i) x[i] = y[i] / std::sqrt(yy);
    }
    return -lambda;
}

// --- cases ---

struct OffCase {
    // nuE is in Hz; the tests convert it to we = 2pi*nuE. f scales phi as f^2.
    double nuE;   // effective field, Hz
    double f;
    double phi, kex, R20;
};

// These cases span fast exchange and the third case, where kex = 80 sits well below we = 314.
const OffCase offCases[] = {
    {500.0, 1.0, 8e5, 5000.0, 12.0},
    {3000.0, 2.5, 1e4, 20000.0, 3.0},
    {50.0, 0.3, 1e7, 80.0, 40.0},
    {8000.0, 10.0, 3e2, 60000.0, 0.5},
};

struct TiltCase {
    // we^2 is stored divided by 1e8, as the _0, _1 and _2 models read it. The fourth case has B1 =
    // 0.3 Hz: w1 = 1.88 against we = 1e4, a tilt of about 1.9e-4.
    double weSq1e8;   // we^2 / 1e8
    double f;
    double dw, kex, papb, R20, R1, B1;
};

const TiltCase tiltCases[] = {
    {4.0, 1.0, 3000.0, 5000.0, 0.09, 12.0, 1.5, 1500.0},
    {0.5, 2.0, 800.0, 1200.0, 0.2, 30.0, 0.8, 600.0},
    {9.0, 0.5, 9000.0, 11000.0, 0.01, 5.0, 9.0, 4000.0},
    {1.0, 1.0, 2000.0, 300.0, 0.24, 20.0, 2.0, 0.3},
};

// This is the phi that R1RHO_OFF_1 takes for a TiltCase. For the first case 0.09*3000^2 = 8.1e5.
double phiOf(const TiltCase& c) { return c.papb * c.dw * c.dw; }

struct MiloCase {
    // O and w1 are in rad/s. f multiplies dw, so the last case has w = 50*40 = 2000.
    double O, w1, f;
    double dw, kex, pb, R20, R1;
};

const MiloCase miloCases[] = {
    {-3000.0, 2 * PI * 300, 1.0, 5000.0, 2000.0, 0.05, 10.0, 1.5},
    {2500.0, 2 * PI * 1500, 2.0, 500.0, 8000.0, 0.01, 10.0, 1.5},
    {0.0, 2 * PI * 1000, 1.0, 3000.0, 5000.0, 0.1, 15.0, 2.0},
    {-3500.0, 2 * PI * 200, 1.0, 11000.0, 12000.0, 0.24, 10.0, 1.0},
    {-12000.0, 2 * PI * 50, 50.0, 40.0, 300.0, 0.2, 25.0, 0.5},
};

// The x layout is {offset, delay, w1, f}. The delay in x[1] is the slot the registry routes Monte
// Carlo noise through.
std::vector<double> miloX(const MiloCase& c) { return {c.O, 0.05, c.w1, c.f}; }
std::vector<double> miloP(const MiloCase& c) { return {c.dw, c.kex, c.pb, c.R20, c.R1}; }

double slowestSite(const MiloCase& c)
{
    // This passes f*dw as the site separation w, the way the model combines its field factor and
    // dw.
    return miloushevPalmer(c.O, c.w1, c.f * c.dw, c.kex, c.pb, c.R20, c.R1);
}

// Every slot's derivative against central differences; fwdStep > 0 allows
// for the rounding of a forward difference with that relative step.
void expectDerivatives(const char* name, const std::vector<double>& x, const std::vector<double>& p,
                       const std::string& what, double fwdStep = 0.0)
{
    ModelFunc f = model(name);
    // The second argument sizes the point for p.size() parameters; d.map gives each parameter's
    // slot in dyda.
    Data d = point(x, p.size());
    Call call = withDerivatives(f, d, p);
    ASSERT_TRUE(std::isfinite(call.value)) << name << " " << what;
    for (size_t k = 0; k < p.size(); ++k) {
        double numeric = centralDifference(f, d, p, k, 1e-4);
        double scale = std::fabs(p[k]) > 0 ? std::fabs(p[k]) : 1.0;
        // Tolerance is a relative 1e-7 of the central difference plus a rounding term for |value|
        // + 1 divided by the step 1e-4 times |p[k]|, or times 1 at zero. Example: value 100 and p
        // = 5000 give 1.01e-7 from the rounding term.
        double tol = 1e-7 * std::fabs(numeric) + 1e-11 * (std::fabs(call.value) + 1.0) / (1e-4 * scale);
        if (fwdStep > 0.0)
            tol += 1e-5 * std::fabs(numeric) + 1e-15 * (std::fabs(call.value) + 1.0) / (fwdStep * scale);
        EXPECT_NEAR(call.dyda[d.map[k]], numeric, tol) << name << " (" << what << ") slot " << k;
    }
    // Every even-indexed entry must still hold marker after the call, so derivatives may land only
    // in the other entries.
    for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker) << name << " " << i;
}

}  // namespace

TEST(R1rhoOffRegistry, FiveModelsInOrderWithDelayNoise)
{
    struct Registered {
        const char* name;
        const char* eqn;
        int dimX, dimIndex;
        std::vector<ParmRow> parms;
    };
    // Each row gives name, equation text, dimX, dimIndex and the expected parameter rows with
    // their bounds and flag strings.
    const std::vector<Registered> table = {
        {"R1RHO_OFF", "f(phi,kex,R20)", 3, 2,
         {{"phi", 1e-5, 1e9, "10"}, {"kex", 1, 80000, "10"}, {"R20", 0.1, 50, "11"}}},
        {"R1RHO_OFF_0", "f(phi,kex,R20)", 4, 2,
         {{"phi", 1e-5, 1e9, "10"}, {"kex", 1, 80000, "10"}, {"R20", 0.1, 50, "11"}}},
        {"R1RHO_OFF_1", "f(phi,kex,R20)", 4, 2,
         {{"phi", 1e-5, 1e8, "10"}, {"kex", 1, 12000, "10"}, {"R20", 0.1, 50, "10"}, {"R1", 0.1, 10, "10"},
          {"B1", 0.1, 10000, "01"}}},
        {"R1RHO_OFF_2", "f(dw,kex,papb,R20)", 4, 3,
         {{"dw", 1, 12000, "000"}, {"kex", 1, 12000, "100"}, {"papb", 0.001, 0.249, "100"},
          {"R20", 0.1, 50, "110"}, {"R1", 0.1, 10, "110"}, {"B1", 0.1, 10000, "001"}}},
        {"R1RHO_MILOUSHEV", "f(dw,kex,papb,R20)", 4, 3,
         {{"dw", 1, 12000, "100"}, {"kex", 1, 12000, "100"}, {"pb", 0.001, 0.249, "100"},
          {"R20", 0.1, 50, "101"}, {"R1", 0.1, 10, "101"}}},
    };
    Funclib lib;
    // The five models must sit at consecutive indices starting at this one, in table order.
    int first = lib.Find("R1RHO_OFF");
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < table.size(); ++i) {
        const Registered& r = table[i];
        // Monte Carlo noise goes through the relaxation delay in x[1] (code 1).
        expectRegistered(lib, first + static_cast<int>(i), {r.name, r.eqn, "R1rho", r.dimX, r.dimIndex, 1},
                         r.parms);
    }
    // Between the CPMG families and CLEANEX; the registration returns the
    // index of its last model.
    EXPECT_GT(first, lib.Find("CPMG_Bind2c"));
    // CLEANEX directly follows the fifth model.
    EXPECT_EQ(lib.Find("CLEANEX"), first + 5);
    // A lowercase name finds the same entry, so lookup ignores case.
    EXPECT_EQ(lib.Find("r1rho_miloushev"), first + 4);
    int before = static_cast<int>(lib.size());
    // Registering again with 0 appends five more after the current entries and returns the index
    // of the last, before + 4.
    EXPECT_EQ(lib.Read_R1RHO_OFF_Funcs(0), before + 4);
}

TEST(R1rhoOffValues, FastExchangeModelsAgainstTheirClosedForm)
{
    for (const OffCase& c : offCases) {
        double we = 2.0 * PI * c.nuE;
        double want = fastExchange(we * we, c.f, c.phi, c.kex, c.R20);
        std::vector<double> p = {c.phi, c.kex, c.R20};
        // A relative tolerance of 1e-13 leaves only rounding between the model and the rewritten
        // form.
        EXPECT_NEAR(value(model("R1RHO_OFF"), point({c.nuE, 0.03, c.f}, 3), p), want, 1e-13 * want)
            << c.nuE;
        // The same field as we^2/1e8; x[1] and x[2] are not read.
        double got0 = value(model("R1RHO_OFF_0"), point({we * we / 1e8, 0.03, 77.0, c.f}, 3), p);
        EXPECT_NEAR(got0, want, 1e-13 * want) << c.nuE;
        // Changing x[1] and x[2] must leave the result bit-identical, not merely close.
        EXPECT_EQ(value(model("R1RHO_OFF_0"), point({we * we / 1e8, 9.0, -5.0, c.f}, 3), p), got0);
        // R1RHO_OFF likewise ignores the delay in x[1].
        EXPECT_EQ(value(model("R1RHO_OFF"), point({c.nuE, 9.0, c.f}, 3), p),
                  value(model("R1RHO_OFF"), point({c.nuE, 0.03, c.f}, 3), p));
    }
}

TEST(R1rhoOffValues, TiltedFrameModelsAgainstTheTiltFromB1)
{
    for (const TiltCase& c : tiltCases) {
        double weSq = 1e8 * c.weSq1e8;
        // Rex is taken with R20 = 0 because tiltedFrame adds R20 itself under the sin^2 weight.
        double Rex = fastExchange(weSq, c.f, phiOf(c), c.kex, 0.0);
        double want = tiltedFrame(weSq, c.B1, Rex, c.R20, c.R1);
        // x[2] is 0 for the tilted models. The point is sized for 5 or 6 parameters to match each
        // model.
        std::vector<double> x = {c.weSq1e8, 0.04, 0.0, c.f};
        double got1 = value(model("R1RHO_OFF_1"), point(x, 5), {phiOf(c), c.kex, c.R20, c.R1, c.B1});
        double got2 =
            value(model("R1RHO_OFF_2"), point(x, 6), {c.dw, c.kex, c.papb, c.R20, c.R1, c.B1});
        EXPECT_NEAR(got1, want, 1e-12 * want) << c.B1;
        EXPECT_NEAR(got2, want, 1e-12 * want) << c.B1;
    }
    // A spin lock as strong as the effective field (on resonance): R20 + Rex.
    double weSq = 4e8, B1 = std::sqrt(weSq) / (2.0 * PI);
    double Rex = fastExchange(weSq, 1.5, 2e5, 3000.0, 0.0);
    std::vector<double> x = {4.0, 0.04, 0.0, 1.5};
    EXPECT_NEAR(value(model("R1RHO_OFF_1"), point(x, 5), {2e5, 3000.0, 11.0, 1.2, B1}), 11.0 + Rex,
                1e-12 * (11.0 + Rex));
    // With dw = 1000 and papb = 0.2, phi = 0.2*1e6 = 2e5, the same exchange as the R1RHO_OFF_1
    // call above.
    EXPECT_NEAR(value(model("R1RHO_OFF_2"), point(x, 6), {1000.0, 3000.0, 0.2, 11.0, 1.2, B1}),
                11.0 + Rex, 1e-12 * (11.0 + Rex));
}

TEST(R1rhoOffDerivatives, AnalyticModelsAgainstCentralDifferencesB1Included)
{
    for (const OffCase& c : offCases) {
        std::vector<double> p = {c.phi, c.kex, c.R20};
        expectDerivatives("R1RHO_OFF", {c.nuE, 0.03, c.f}, p, "plain");
        double we = 2.0 * PI * c.nuE;
        expectDerivatives("R1RHO_OFF_0", {we * we / 1e8, 0.03, 0.0, c.f}, p, "plain");
    }
    for (const TiltCase& c : tiltCases) {
        std::vector<double> x = {c.weSq1e8, 0.04, 0.0, c.f};
        expectDerivatives("R1RHO_OFF_1", x, {phiOf(c), c.kex, c.R20, c.R1, c.B1}, "tilted");
        expectDerivatives("R1RHO_OFF_2", x, {c.dw, c.kex, c.papb, c.R20, c.R1, c.B1}, "tilted");
    }
    // B1 = 0: no spin lock, R1rho = R1, with a finite B1 derivative (0).
    std::vector<double> x = {2.0, 0.04, 0.0, 1.0};
    Data d = point(x, 5);
    // B1 = 0 gives theta = 0, cos^2 = 1, and a value of exactly R1.
    Call c = withDerivatives(model("R1RHO_OFF_1"), d, {1e5, 2000.0, 10.0, 1.3, 0.0});
    EXPECT_DOUBLE_EQ(c.value, 1.3);
    // The B1 slope must be exactly zero here.
    EXPECT_EQ(c.dyda[d.map[4]], 0.0);
    expectDerivatives("R1RHO_OFF_2", x, {1000.0, 2000.0, 0.1, 10.0, 1.3, 0.0}, "B1 = 0");
}

TEST(R1rhoOffContract, ValueCallsWriteNothingFixedSlotsStayUntouched)
{
    struct Use {
        const char* name;
        std::vector<double> x, p;
    };
    const Use uses[] = {
        {"R1RHO_OFF", {800.0, 0.03, 1.0}, {8e5, 5000.0, 12.0}},
        {"R1RHO_OFF_0", {2.0, 0.03, 0.0, 1.0}, {8e5, 5000.0, 12.0}},
        {"R1RHO_OFF_1", {2.0, 0.03, 0.0, 1.0}, {8e5, 5000.0, 12.0, 1.5, 1500.0}},
        {"R1RHO_OFF_2", {2.0, 0.03, 0.0, 1.0}, {3000.0, 5000.0, 0.09, 12.0, 1.5, 1500.0}},
        {"R1RHO_MILOUSHEV", {-3000.0, 0.03, 2000.0, 1.0}, {3000.0, 5000.0, 0.09, 12.0, 1.5}},
    };
    for (const Use& u : uses) {
        Data d = point(u.x, u.p.size());
        std::vector<double> dyda(dydaSize(d), marker);
        std::vector<double> none;
        std::vector<double> p = u.p;
        // A value-only call gets an empty derivative vector and no fixed list. It must neither
        // grow that vector nor change p.
        double v = model(u.name)(d, p.data(), none, {});
        EXPECT_TRUE(none.empty()) << u.name;
        EXPECT_EQ(p, u.p) << u.name;
        // Each slot is fixed in turn. The fixed one must keep marker while every other slot gets a
        // derivative.
        for (size_t k = 0; k < u.p.size(); ++k) {
            std::vector<bool> fixedSlots(u.p.size(), false);
            fixedSlots[k] = true;
            Call c = withDerivatives(model(u.name), d, u.p, fixedSlots);
            // The derivative call must return exactly the value-only result, so any parameter
            // stepping must not leak into the value.
            EXPECT_EQ(c.value, v) << u.name;
            EXPECT_EQ(c.p, u.p) << u.name << ": parameters restored";
            for (size_t j = 0; j < u.p.size(); ++j)
                if (j == k)
                    EXPECT_EQ(c.dyda[d.map[j]], marker) << u.name << " fixed slot " << k;
                else
                    EXPECT_NE(c.dyda[d.map[j]], marker) << u.name << " slot " << j;
        }
    }
}

TEST(R1rhoMiloushev, PublishedExpressionWithThePopulationAverageTilt)
{
    ModelFunc f = model("R1RHO_MILOUSHEV");
    for (const MiloCase& c : miloCases) {
        // The reference is the hand-written Miloushev-Palmer form with w = f*dw.
        double want = slowestSite(c);
        EXPECT_NEAR(value(f, point(miloX(c), 5), miloP(c)), want, 1e-12 * want) << c.O;
    }
    // At O = 0 the average field is the spin lock: sin^2 = 1, R1 drops out.
    MiloCase c = miloCases[2];
    double at0 = value(f, point(miloX(c), 5), miloP(c));
    std::vector<double> p = miloP(c);
    // R1 is moved from 2.0 to 7.0. At O = 0 its weight cos^2 is exactly zero, so the value must be
    // bit-identical.
    p[4] = 7.0;
    EXPECT_EQ(value(f, point(miloX(c), 5), p), at0);
    double w = c.dw * c.f, pa = 1 - c.pb, w1Sq = c.w1 * c.w1;
    // At O = 0, wA^2 = (pb*w)^2 + w1^2 = eA, wB^2 = eB and the average field squared is w1^2.
    // Example: w = 3000, pb = 0.1 and w1^2 = 3.948e7 give eA = 3.957e7 and eB = 4.677e7.
    double eA = c.pb * c.pb * w * w + w1Sq, eB = pa * pa * w * w + w1Sq;
    // For case 2, ampl = 0.9*0.1*9e6 = 8.1e5, with sin^2 = 1.
    double ampl = pa * c.pb * w * w, k2 = c.kex * c.kex;
    double Rex = ampl * c.kex /
                 (eA * eB / w1Sq + k2 - ampl * (1 + 2 * k2 * (pa * eA + c.pb * eB) / (eA * eB + w1Sq * k2)));
    EXPECT_NEAR(at0, c.R20 + Rex, 1e-12 * at0);
}

TEST(R1rhoMiloushev, SmallMinorPopulationFollowsTheExactTwoSiteRate)
{
    ModelFunc f = model("R1RHO_MILOUSHEV");
    for (double pb : {0.01, 0.05})
        for (double kex : {2000.0, 8000.0})
            for (double w : {1000.0, 5000.0})
                for (double O : {-3000.0, 0.0, 2500.0})
                    for (double nu1 : {300.0, 1500.0}) {
                        double w1 = 2 * PI * nu1, R20 = 10.0, R1 = 1.5;
                        // The exact rate from the 6x6 matrix is the reference for 2*2*2*3*2 = 48
                        // combinations.
                        double exact = blochMcConnellR1rho(O, w1, w, kex, pb, R20, R1);
                        double sinSq = w1 * w1 / (O * O + w1 * w1);
                        // Subtracting the no-exchange baseline, weighted by the population-average
                        // tilt, leaves the exchange part alone.
                        double Rex = exact - R1 * (1 - sinSq) - R20 * sinSq;
                        // Rex must be positive, since the tolerance below is a fraction of it.
                        ASSERT_GT(Rex, 0.0);
                        // dw = w/2 with f = 2 makes the model's f*dw equal w.
                        double got = value(f, point({O, 0.05, w1, 2.0}, 5), {w / 2.0, kex, pb, R20, R1});
                        // A 2.5% share of Rex is allowed, since the closed form approximates the
                        // exact rate for small pb.
                        EXPECT_NEAR(got, exact, 0.025 * Rex)
                            << pb << " " << kex << " " << w << " " << O << " " << nu1;
                    }
}

// Where the tilt of one site's field would put a pole in the denominator the
// rate stays finite and close to the exact two-site rate.
TEST(R1rhoMiloushev, NoPoleAtOrdinarySpinLockFields)
{
    ModelFunc f = model("R1RHO_MILOUSHEV");
    // These are the parameters of the last miloCase.
    const double w1 = 2 * PI * 200, dw = 11000.0, kex = 12000.0, pb = 0.24, R20 = 10.0, R1 = 1.0;
    for (double O : {-3500.0, -3000.0}) {
        double exact = blochMcConnellR1rho(O, w1, dw, kex, pb, R20, R1);
        EXPECT_NEAR(value(f, point({O, 0.05, w1, 1.0}, 5), {dw, kex, pb, R20, R1}), exact, 0.01 * exact)
            << O;
    }
    // These anchor values pin the exact rate itself at the two offsets, 199 and 278 within 0.5.
    EXPECT_NEAR(blochMcConnellR1rho(-3500.0, w1, dw, kex, pb, R20, R1), 199.0, 0.5);
    EXPECT_NEAR(blochMcConnellR1rho(-3000.0, w1, dw, kex, pb, R20, R1), 278.0, 0.5);
    // The sweep covers 801 offsets from -20000 to 20000 in steps of 50. Every rate must exceed the
    // no-exchange baseline and stay below 1e4, so no offset lands on a pole.
    for (double O = -20000.0; O <= 20000.0; O += 50.0) {
        double sinSq = w1 * w1 / (O * O + w1 * w1);
        double got = value(f, point({O, 0.05, w1, 1.0}, 5), {dw, kex, pb, R20, R1});
        EXPECT_GT(got, R1 * (1 - sinSq) + R20 * sinSq) << O;
        EXPECT_LT(got, 1e4) << O;
    }
}

TEST(R1rhoMiloushev, ForwardDifferencesAgreeAndParametersAtZeroGetASlope)
{
    for (const MiloCase& c : miloCases)
        expectDerivatives("R1RHO_MILOUSHEV", miloX(c), miloP(c), "case", 1e-9);
    // R20 and R1 at exactly 0: the wrapper's absolute step gives finite
    // slopes, sin^2 and cos^2 of the tilt.
    MiloCase c = miloCases[0];
    std::vector<double> p = miloP(c);
    p[3] = 0.0;
    p[4] = 0.0;
    Data d = point(miloX(c), 5);
    Call call = withDerivatives(model("R1RHO_MILOUSHEV"), d, p);
    // Example for case 0: O = -3000 and w1 = 2pi*300 = 1885 give sin^2 = 3.553e6/1.2553e7 = 0.283.
    double sinSq = c.w1 * c.w1 / (c.O * c.O + c.w1 * c.w1);
    // Rex does not involve R20 or R1, so their slopes are the tilt weights sin^2 and cos^2.
    EXPECT_NEAR(call.dyda[d.map[3]], sinSq, 1e-6);
    EXPECT_NEAR(call.dyda[d.map[4]], 1.0 - sinSq, 1e-6);
    // The parameters must come back unchanged after the stepping.
    EXPECT_EQ(call.p, p);
}

// --- end-to-end fits, data from the references above ---

namespace {

using fitbyname::dataLine;
using fitbyname::NamedFit;

// Offsets of an off-resonance series (rad/s) at two spin-lock fields.
const double offsets[] = {-9000.0, -5000.0, -3000.0, -1500.0, -500.0, 0.0, 700.0, 2000.0, 4000.0, 8000.0};
const double spinLocks[2] = {500.0, 1500.0};   // B1, Hz

}  // namespace

TEST(R1rhoOffFits, FastExchangeModelsRecoverPhiKexAndR20)
{
    const double phi = 6e5, kex = 4000.0;
    const double fields[2] = {1.0, 1.6};
    const double R20[2] = {11.0, 14.0};
    // The fit is named by binary and model and takes input lines with starting values and the
    // values the fit must recover. Its data lines are added below.
    NamedFit plain{KIVAR_BIN, "R1RHO_OFF",
                   {"PAR phi 5e5", "PAR kex 3000", "PAR R20_0_1 10", "PAR R20_0_2 15"},
                   {{"phi", phi}, {"kex", kex}, {"R20_0_1", R20[0]}, {"R20_0_2", R20[1]}},
                   {}};
    // The copy keeps the same start lines and expected values; only the model and the data layout
    // differ.
    NamedFit squared = plain;
    squared.model = "R1RHO_OFF_0";
    for (int i = 0; i < 2; ++i)
        for (double nu : {100.0, 300.0, 600.0, 1000.0, 1500.0, 2500.0, 4000.0}) {
            double we = 2 * PI * nu;
            double y = fastExchange(we * we, fields[i], phi, kex, R20[i]);
            // Points at the two fields carry the indices 01 and 02, for the two R20 parameters
            // R20_0_1 and R20_0_2.
            std::string index = "0" + std::to_string(i + 1);
            plain.data.push_back(dataLine({nu, 0.05, fields[i]}, index, y));
            // The squared model gets we^2/1e8 with x[2] = 0 and the same y.
            squared.data.push_back(dataLine({we * we / 1e8, 0.05, 0.0, fields[i]}, index, y));
        }
    fitbyname::expectFitRecovers(plain);
    fitbyname::expectFitRecovers(squared);
}

// Two spin-lock fields, known (fixed) B1; the off-resonance profile fixes
// the exchange and both relaxation rates.
TEST(R1rhoOffFits, TiltedFrameModelsAtTwoSpinLockFields)
{
    // The true values give phi = 0.09*3000^2 = 8.1e5.
    const double dw = 3000.0, kex = 5000.0, papb = 0.09, R20 = 12.0, R1 = 1.5;
    NamedFit one{KIVAR_BIN, "R1RHO_OFF_1",
                 {"PAR phi 6e5", "PAR kex 4000", "PAR R20 10", "PAR R1 2", "FIXED B1_1 500",
                  "FIXED B1_2 1500"},
                 {{"phi", papb * dw * dw}, {"kex", kex}, {"R20", R20}, {"R1", R1}},
                 {}};
    // dw and papb enter as papb*dw^2 only: papb is held.
    NamedFit two{KIVAR_BIN, "R1RHO_OFF_2",
                 {"PAR dw 2500", "PAR kex 4000", "FIXED papb 0.09", "PAR R20 10", "PAR R1 2",
                  "FIXED B1_1 500", "FIXED B1_2 1500"},
                 {{"dw", dw}, {"kex", kex}, {"R20", R20}, {"R1", R1}},
                 {}};
    for (int i = 0; i < 2; ++i)
        for (double O : offsets) {
            double w1 = 2 * PI * spinLocks[i];
            // The effective field grows with offset. At O = 0 and 500 Hz, weSq = w1^2 and the tilt
            // is 90 degrees.
            double weSq = O * O + w1 * w1;
            double y = tiltedFrame(weSq, spinLocks[i], fastExchange(weSq, 1.0, papb * dw * dw, kex, 0.0),
                                   R20, R1);
            std::vector<double> x = {weSq / 1e8, 0.05, 0.0, 1.0};
            one.data.push_back(dataLine(x, "0" + std::to_string(i + 1), y));
            // R1RHO_OFF_2 has a three-digit index where R1RHO_OFF_1 has two, matching its dimIndex
            // of 3 against 2.
            two.data.push_back(dataLine(x, "00" + std::to_string(i + 1), y));
        }
    fitbyname::expectFitRecovers(one);
    fitbyname::expectFitRecovers(two);
}

TEST(R1rhoOffFits, MiloushevRecoversShiftExchangeAndPopulation)
{
    const double dw = 2500.0, kex = 1500.0, pb = 0.1, R20 = 12.0, R1 = 1.5;
    NamedFit fit{KIVAR_BIN, "R1RHO_MILOUSHEV",
                 {"PAR dw 2200", "PAR kex 1700", "PAR pb 0.08", "PAR R20 11", "PAR R1 1.8"},
                 {{"dw", dw}, {"kex", kex}, {"pb", pb}, {"R20", R20}, {"R1", R1}},
                 {}};
    // Two spin locks times ten offsets give 20 points.
    for (double B1 : spinLocks)
        for (double O : offsets) {
            double w1 = 2 * PI * B1;
            double y = miloushevPalmer(O, w1, dw, kex, pb, R20, R1);
            // Here x[2] carries w1 in rad/s, and the index has three digits, matching dimIndex 3.
            fit.data.push_back(dataLine({O, 0.05, w1, 1.0}, "000", y));
        }
    fitbyname::expectFitRecovers(fit);
}

// The Monte Carlo noise of these models divides by the delay in x[1].
TEST(R1rhoOffFits, MonteCarloNoiseNeedsThePointsDelay)
{
    std::string dir = freshDir("r1rho_monte");
    std::string text = "FUNCTION R1RHO_OFF\nMONTE 3\nSET s\nPAR phi 6e5\nPAR kex 4000\nPAR R20 11\n";
    for (double nu : {100.0, 300.0, 600.0, 1000.0, 2500.0}) {
        double we = 2 * PI * nu;
        // Only the point at 600 Hz gets a delay of 0.
        text += dataLine({nu, nu == 600.0 ? 0.0 : 0.05, 1.0}, "01", fastExchange(we * we, 1.0, 6e5, 4000.0, 11.0)) +
                "\n";
    }
    writeFile(dir + "/mc.in", text);
    RunResult r = runProgram(KIVAR_BIN, {"-i", "mc.in", "-o", "mc.out"}, dir);
    // The run must stop with status 1 and name both the model and the set.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Monte Carlo noise of model 'R1RHO_OFF' needs a positive delay; SET 's' has a "
                     "point with delay 0\n");

    // The zero delay appears as " 0 1 01", followed by field 1 and index 01. Replacing its first
    // two characters makes it " 0.05".
    size_t zero = text.find(" 0 1 01");
    ASSERT_NE(zero, std::string::npos);
    text.replace(zero, 2, " 0.05");
    writeFile(dir + "/mc.in", text);
    r = runProgram(KIVAR_BIN, {"-i", "mc.in", "-o", "mc.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // With every delay positive, the run succeeds and writes the -monte output next to mc.out.
    EXPECT_TRUE(fileExists(dir + "/mc.out-monte"));
}
