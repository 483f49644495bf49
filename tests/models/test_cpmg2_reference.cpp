// Two-state CPMG values against an exact propagator computation and against
// identities between the models.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// Used only to build the expected frequency change pi*dJ of the RDC codes.
constexpr double pi = 3.14159265358979323846;

// eta+ of the Carver-Richards expression, to label the branch a case takes.
double etaPlus(double w, double kex, double papb, double nu)
{
    // psi and zeta are the real and imaginary parts under the complex root that gives eta+; kex
    // equal to w makes psi zero, as in the overflow test.
    double psi = kex * kex - w * w;
    double zeta = 2.0 * w * kex * std::sqrt(1.0 - 4.0 * papb);
    // hypot is at least |psi|, so psi + hypot is never negative and the root is real. Slow row at
    // nu 10: psi = -3.99e6 and zeta about 3.58e5 give hypot about 4.006e6, so eta+ =
    // sqrt(8005)/10, about 8.9.
    return std::sqrt((psi + std::hypot(psi, zeta)) * 0.5) / nu;
}

// w is the minor state's shift in rad/s, as exactR2effPapb takes it. papb = pA*pB must stay at or
// below 0.25 so that sqrt(1 - 4 papb) is real. regime only labels failures.
struct Exchange {
    double w, kex, papb, R20;
    const char* regime;
};

const Exchange regimes[] = {
    {2000.0, 100.0, 0.05, 4.0, "slow"},
    {3000.0, 400.0, 0.15, 12.0, "slow, large shift"},
    {1500.0, 1500.0, 0.10, 8.0, "intermediate"},
    {900.0, 1200.0, 0.2475, 2.0, "intermediate, near-equal populations"},
    {500.0, 5000.0, 0.20, 6.0, "fast"},
    {800.0, 9000.0, 0.10, 10.0, "fast, large argument at low rates"},
    {3000.0, 11000.0, 0.05, 20.0, "fast, large argument, large shift"},
};
// The lowest rates lift the two large-argument rows over the cosh limit.
const double rates[] = {10.0, 12.5, 50.0, 133.3, 400.0, 1000.0, 2000.0, 4000.0};

}  // namespace

TEST(Cpmg2Reference, RichardsMatchesTheExactPropagatorInEveryRegime)
{
    ModelFunc f = model("CPMG_Richards");
    const double field = 2.5;   // w = field * dw
    // Splits the 56 regime-rate pairs by the side of the cosh limit that eta+ falls on. Only the
    // two large-argument rows at nu 10 and 12.5 reach it, four pairs in all.
    int largeCases = 0, acoshCases = 0;
    for (const Exchange& e : regimes)
        for (double nu : rates) {
            Data d = point({nu, 298.0, field}, 4);
            // The model gets dw = w/field and the field in x[2], so the rad/s shift matches the
            // reference's w.
            double got = value(f, d, {e.w / field, e.kex, e.papb, e.R20});
            double want = exactR2effPapb(e.w, e.kex, e.papb, e.R20, nu);
            EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << e.regime << " nu " << nu;
            (etaPlus(e.w, e.kex, e.papb, nu) >= 710.475860073944 ? largeCases : acoshCases)++;
        }
    // The floors keep an edit of regimes or rates from leaving either branch of the model
    // untested.
    EXPECT_GE(largeCases, 3);
    EXPECT_GE(acoshCases, 40);
}

TEST(Cpmg2Reference, CoshTermOverflowBelowTheLimitStillGivesTheValue)
{
    // eta+ just below the cosh limit with D_p well above 1 (nearly equal
    // populations): D_p*cosh(eta+) exceeds the range of a double although
    // R2eff is an ordinary number.
    ModelFunc f = model("CPMG_Richards");
    // kex equals w, so psi is 0 and eta+ = sqrt(zeta/2)/nu. A zeta of about 1.006e8 gives eta+
    // about 709.2, under the limit, while D_p comes to about 8.4.
    const double nu = 10.0, kex = 28200.0, w = 28200.0, papb = 0.249;
    double eta = etaPlus(w, kex, papb, nu);
    double psi = kex * kex - w * w;
    double zeta = 2.0 * w * kex * std::sqrt(1.0 - 4.0 * papb);
    double Dp = 0.5 * ((w * w + kex * kex) / std::hypot(psi, zeta) + 1.0);
    // These assertions guard the premise: changed constants that miss the case stop the test
    // instead of letting it pass.
    ASSERT_LT(eta, 710.475860073944);
    ASSERT_TRUE(std::isinf(Dp * std::cosh(eta)));
    // Field 1 passes w through unscaled.
    Data d = point({nu, 0.0, 1.0}, 4);
    double got = value(f, d, {w, kex, papb, 5.0});
    EXPECT_NEAR(got, exactR2effPapb(w, kex, papb, 5.0, nu), 1e-9 * got);
}

TEST(Cpmg2Reference, PopulationAndRateFormsEqualRichards)
{
    ModelFunc richards = model("CPMG_Richards");
    ModelFunc byPb = model("CPMG_Richards_p");
    ModelFunc byRates = model("CPMG_Richards_k");
    ModelFunc probes = model("CPMG_Richards_probes");
    for (const Exchange& e : regimes)
        for (double nu : {20.0, 300.0, 3000.0}) {
            // pb is the smaller root of pb(1 - pb) = papb; for example, papb 0.05 gives pb about
            // 0.0528. Richards gets pb*(1 - pb), so both sides start from the same rounded pb.
            double pb = 0.5 * (1.0 - std::sqrt(1.0 - 4.0 * e.papb));
            double want = value(richards, point({nu, 290.0, 1.5}, 4),
                                {e.w / 1.5, e.kex, pb * (1.0 - pb), e.R20});
            double tol = 1e-11 * std::fabs(want);
            EXPECT_NEAR(value(byPb, point({nu, 290.0, 1.5}, 4), {e.w / 1.5, e.kex, pb, e.R20}),
                        want, tol) << e.regime;
            // kab = pb*kex leads to the minor state, and kba takes the rest of kex.
            double kab = pb * e.kex, kba = e.kex - kab;
            EXPECT_NEAR(value(byRates, point({nu, 290.0, 1.5}, 4), {e.w / 1.5, kab, kba, e.R20}),
                        want, tol) << e.regime;
            // With 3.0 in its fourth x column, the probes model must still give the plain Richards
            // value.
            EXPECT_NEAR(value(probes, point({nu, 290.0, 1.5, 3.0}, 4),
                              {e.w / 1.5, e.kex, pb * (1.0 - pb), e.R20}),
                        want, tol) << e.regime;
        }
}

TEST(Cpmg2Reference, RdcCodesShiftTheFrequencyByPiTimesDJ)
{
    ModelFunc rdc = model("CPMG_RDC");
    ModelFunc richards = model("CPMG_Richards");
    const double f = 4.0, dw = 300.0, dJ = 35.0, kex = 900.0, papb = 0.08, R20 = 7.0;
    struct Case {
        double code;
        double shift;   // change of w
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Codes far outside int (2^32 + 1.5 would wrap to 1 if converted), NaN
    // and the infinities are "any other code", decided without conversion.
    const Case cases[] = {{0.0, 0.0}, {3.0, 0.0}, {-1.0, 0.0}, {1.0, -pi * dJ},
                          {1.9, -pi * dJ}, {2.0, pi * dJ}, {2.7, pi * dJ},
                          {std::nextafter(1.0, 0.0), 0.0}, {std::nextafter(3.0, 0.0), pi * dJ},
                          {std::nan(""), 0.0}, {inf, 0.0}, {-inf, 0.0}, {1e15, 0.0},
                          {-1e300, 0.0}, {4294967297.5, 0.0}};
    // Codes truncate toward zero. 1 and 1.9 lower w by pi*dJ, 2 and 2.7 raise it, and the values
    // just below 1 and 3 act as 0 and 2.
    for (const Case& c : cases)
        for (double nu : {25.0, 250.0, 2500.0}) {
            double got = value(rdc, point({nu, 300.0, f, c.code}, 5), {dw, dJ, kex, papb, R20});
            // The shift is divided by f because the model scales dw by f. Code 2 adds pi*35, about
            // 110 rad/s, which is about 27.5 on dw.
            double want = value(richards, point({nu, 300.0, f}, 4),
                                {dw + c.shift / f, kex, papb, R20});
            EXPECT_NEAR(got, want, 1e-11 * want) << "code " << c.code << " nu " << nu;
        }
}

TEST(Cpmg2Reference, BindingAndTemperatureModelsEqualTheRateForm)
{
    ModelFunc byRates = model("CPMG_Richards_k");
    ModelFunc bind2 = model("CPMG_Bind2");
    ModelFunc bind2c = model("CPMG_Bind2c");
    ModelFunc temp2 = model("CPMG_TEMP2");
    const double f = 3.0, dw = 250.0, R20 = 9.0;
    for (double nu : {30.0, 600.0, 5000.0}) {
        Data rk = point({nu, 0.0, f}, 4);

        // [B]kon and koff are the forward and backward rates.
        double Bkon = 150.0, koff = 1100.0;
        // Bind2 must equal the rate form with kab = Bkon and kba = koff. The tolerance is
        // absolute: 1e-11*R20*10 = 9e-10.
        EXPECT_NEAR(value(bind2, point({nu, 0.0, f, 2.0}, 4), {dw, Bkon, koff, R20}),
                    value(byRates, rk, {dw, Bkon, koff, R20}), 1e-11 * R20 * 10);

        // Eyring rates at T.
        double T = 290.0, dHab = 19.45, dHba = 19.59, dSab = 0.02, dSba = 0.025;   // kab 300, kba 3000
        double R = 0.001985878;   // kcal mol^-1 K^-1; kB/h = 2.0836644e10 s^-1 K^-1
        // Eyring rate (kB/h) T exp(dS/R) exp(-dH/(RT)), using the constants noted above.
        double kab = 2.0836644e10 * T * std::exp(dSab / R) * std::exp(-dHab / (R * T));
        double kba = 2.0836644e10 * T * std::exp(dSba / R) * std::exp(-dHba / (R * T));
        double want = value(byRates, point({nu, T, f}, 4), {dw, kab, kba, R20});
        EXPECT_NEAR(value(temp2, point({nu, T, f}, 6), {dw, dHab, dHba, dSab, dSba, R20}), want,
                    1e-10 * want);

        // Free ligand from the quadratic of A + B <-> AB with totals A0 and conc*B0.
        double kon = 2e7, koffc = 800.0, A0 = 5e-4, B0 = 4e-4, conc = 1.5;
        // Kd = 4e-5 M and Bt = 6e-4 M give b = -6e-5 and freeB about 1.88e-4 M, so kab is about
        // 3760 s^-1.
        double Kd = koffc / kon;                 // M
        double Bt = conc * B0;
        double b = A0 + Kd - Bt;
        // This is the positive root of freeB^2 + b*freeB - Kd*Bt = 0, the mass balance with the
        // complex eliminated.
        double freeB = 0.5 * (-b + std::sqrt(b * b + 4.0 * Kd * Bt));
        double want2 = value(byRates, point({nu, 0.0, f}, 4), {dw, kon * freeB, koffc, R20});
        // Bind2c takes kon divided by 1e6, and its x[3] multiplies B0.
        EXPECT_NEAR(value(bind2c, point({nu, 0.0, f, conc}, 6), {dw, kon / 1e6, koffc, A0, B0, R20}),
                    want2, 1e-9 * want2);
    }
}

TEST(Cpmg2Reference, MeiboomIsTheFastExchangeLimitOfRichards)
{
    ModelFunc meiboom = model("CPMG_Meiboom");
    ModelFunc richards = model("CPMG_Richards");
    const double f = 2.0, dw = 50.0, papb = 0.1, R20 = 5.0;
    for (double ratio : {30.0, 300.0}) {
        // kex is ratio times w = f*dw = 100 rad/s, so 3000 s^-1 at ratio 30.
        double kex = ratio * f * dw;
        for (double nu : {10.0, 100.0, 1000.0, 1e4}) {
            double rexR = value(richards, point({nu, 0.0, f}, 4), {dw, kex, papb, R20}) - R20;
            double rexM = value(meiboom, point({nu, 0.0, f}, 3), {kex, papb * dw * dw, R20}) - R20;
            // A relative tolerance of 3/ratio^2 allows 0.33% at ratio 30 and 0.0033% at ratio 300,
            // so the gap must shrink as (w/kex)^2.
            EXPECT_NEAR(rexM, rexR, 3.0 / (ratio * ratio) * rexR) << ratio << " " << nu;
        }
    }
}

TEST(Cpmg2Reference, ConstantIgnoresEveryXValue)
{
    ModelFunc c = model("CPMG_const");
    // The model has one slot, and the value is exactly that parameter, even for zero or negative
    // x.
    EXPECT_EQ(value(c, point({0.0, 0.0, 0.0}, 1), {3.25}), 3.25);
    EXPECT_EQ(value(c, point({-5.0, 1.0, 7.0}, 1), {0.5}), 0.5);
}
