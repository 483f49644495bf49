// Intensity-difference (RDD) models: values against the exact two-site
// propagator, identities with the CPMG models, derivatives against central
// differences, memos, pulse-rate stops and registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// This threshold on etaPlus sorts each pulse rate into one of two evaluation branches; the
// reference test counts which orders occur.
constexpr double etaLimitValue = 710.475860073944;

double etaPlus(double w, double kex, double papb, double nu)
{
    double psi = kex * kex - w * w;
    double zeta = 2.0 * w * kex * std::sqrt(1.0 - 4.0 * papb);
    // This needs papb <= 0.25 for the square root. Example for the case "both rates large
    // argument": w = 800 and kex = 9000 give psi = 8.036e7, zeta = 1.115e7 and a root of 8986.
    // That makes 898.6 at rate 10 and 748.8 at rate 12, both above the threshold, but 8.99 at rate
    // 1000.
    return std::sqrt((psi + std::hypot(psi, zeta)) * 0.5) / nu;
}

struct RddCase {
    // nu1 and nu2 are the two pulse rates, T the delay and f the field factor applied to dw.
    double nu1, nu2, T, f;
    double dw, kex, papb, R20, I0;
    const char* what;
};

// The later cases put the two rates on different sides of etaLimitValue in both orders.
const RddCase rddCases[] = {
    {50.0, 1000.0, 0.04, 80.0, 10.0, 1500.0, 0.05, 10.0, 1e5, "intermediate"},
    {1000.0, 50.0, 0.04, 80.0, 10.0, 1500.0, 0.05, 10.0, 1e5, "rates swapped"},
    {25.0, 500.0, 0.03, 50.0, 40.0, 200.0, 0.1, 6.0, 3e4, "slow"},
    {100.0, 2000.0, 0.06, 50.0, 4.0, 6000.0, 0.2, 15.0, 2e6, "fast"},
    {10.0, 12.0, 0.04, 1.0, 800.0, 9000.0, 0.1, 10.0, 1e5, "both rates large argument"},
    {1000.0, 10.0, 0.04, 1.0, 800.0, 9000.0, 0.1, 10.0, 1e5, "first rate acosh, second large"},
    {10.0, 1000.0, 0.04, 1.0, 800.0, 9000.0, 0.1, 10.0, 1e5, "first rate large, second acosh"},
    {10.0, 100.0, 0.04, 1.0, 3000.0, 9000.0, 0.2, 10.0, 1e5, "first large, second near the limit"},
};

// x is {nu1, nu2, T, f}; p is {dw, kex, papb, R20, I0}.
std::vector<double> xOf(const RddCase& c) { return {c.nu1, c.nu2, c.T, c.f}; }
std::vector<double> pOf(const RddCase& c) { return {c.dw, c.kex, c.papb, c.R20, c.I0}; }

// Every slot from the first up to (not including) slotEnd, default all.
void expectDerivativesMatch(const char* name, const std::vector<double>& x,
                            const std::vector<double>& p, const std::string& what,
                            size_t slotEnd = 99)
{
    ModelFunc f = model(name);
    Data d = point(x, p.size());
    Call call = withDerivatives(f, d, p);
    ASSERT_TRUE(std::isfinite(call.value)) << name << " " << what;
    // Slots at or beyond slotEnd are skipped; the default 99 covers every slot.
    for (size_t k = 0; k < std::min(slotEnd, p.size()); ++k) {
        double numeric = centralDifference(f, d, p, k, 1e-4);
        double h = 1e-4 * (std::fabs(p[k]) > 0 ? std::fabs(p[k]) : 1.0);
        // The rounding term scales with the value plus I0 when there are more than three
        // parameters, since both can be large. For the first case that is about 1e5, giving
        // 1e-11*1e5/h.
        double size = std::max(1.0, std::fabs(call.value) + (p.size() > 3 ? std::fabs(p.back()) : 0.0));
        double tol = 1e-5 * std::fabs(numeric) + 1e-11 * size / h;
        EXPECT_NEAR(call.dyda[d.map[k]], numeric, tol) << name << " (" << what << ") slot " << k;
    }
    // Even-indexed dyda entries must still hold marker.
    for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker) << i;
}

const std::string rateMessage = "1/tcp is too short. Check the input file\n";

}  // namespace

TEST(RddReference, RichardsIsTheDifferenceOfTwoExactDecays)
{
    ModelFunc f = model("RDD_Richards");
    bool mixed[2] = {false, false};
    for (const RddCase& c : rddCases) {
        double w = c.f * c.dw;
        double R1 = exactR2effPapb(w, c.kex, c.papb, c.R20, c.nu1);
        double R2 = exactR2effPapb(w, c.kex, c.papb, c.R20, c.nu2);
        double E1 = std::exp(-c.T * R1), E2 = std::exp(-c.T * R2);
        // The model is I0 times the decay at the second rate minus the decay at the first, so
        // swapping the rates flips the sign.
        double want = c.I0 * (E2 - E1);
        // The tolerance is scaled by how fast the decays move with R: 1e-9 of I0*T*(R1*E1 +
        // R2*E2).
        double tol = 1e-9 * c.I0 * c.T * (R1 * E1 + R2 * E2);
        EXPECT_NEAR(value(f, point(xOf(c), 5), pOf(c)), want, tol) << c.what;
        bool large1 = etaPlus(w, c.kex, c.papb, c.nu1) >= etaLimitValue;
        bool large2 = etaPlus(w, c.kex, c.papb, c.nu2) >= etaLimitValue;
        // mixed[0] marks only the second rate above the limit; mixed[1] marks only the first.
        if (large1 != large2) mixed[large1 ? 1 : 0] = true;
    }
    EXPECT_TRUE(mixed[0] && mixed[1]) << "both mixed-branch orders covered";
}

TEST(RddReference, EqualRatesGiveZeroAndZeroDerivatives)
{
    for (const char* name : {"RDD_Richards", "RDD_RD", "RDD_Meiboom"}) {
        bool meiboom = std::string(name) == "RDD_Meiboom";
        // The Meiboom model takes {kex, pdw, R20, I0}; the other two take {dw, kex, papb, R20,
        // I0}.
        std::vector<double> p = meiboom ? std::vector<double>{1500.0, 1e4, 10.0, 1e5}
                                        : std::vector<double>{10.0, 1500.0, 0.05, 10.0, 1e5};
        for (double nu : {20.0, 400.0}) {
            Data d = point({nu, nu, 0.04, 80.0}, p.size());
            Call c = withDerivatives(model(name), d, p);
            EXPECT_EQ(c.value, 0.0) << name;
            // I0 is left out because its slope is value/I0, and the value here is already 0.
            for (size_t k = 0; k + 1 < p.size(); ++k) EXPECT_EQ(c.dyda[d.map[k]], 0.0) << name << " " << k;
        }
    }
}

TEST(RddReference, RdModelIsPlainDispersionAtZeroIntensity)
{
    ModelFunc rd = model("RDD_RD");
    ModelFunc rdd = model("RDD_Richards");
    ModelFunc cpmg = model("CPMG_Richards");
    for (const RddCase& c : rddCases) {
        std::vector<double> p = pOf(c);
        // At nonzero I0, RDD_RD must match RDD_Richards bit for bit.
        EXPECT_EQ(value(rd, point(xOf(c), 5), p), value(rdd, point(xOf(c), 5), p)) << c.what;
        // I0 = 0 switches RDD_RD to dispersion: R2eff at the first rate, as CPMG_Richards gives
        // it.
        p[4] = 0.0;
        double want = value(cpmg, point({c.nu1, 0.0, c.f}, 4), {c.dw, c.kex, c.papb, c.R20});
        EXPECT_NEAR(value(rd, point(xOf(c), 5), p), want, 1e-12 * want) << c.what;
    }
    // The second rate is not read for dispersion points.
    std::vector<double> p = {10.0, 1500.0, 0.05, 10.0, 0.0};
    EXPECT_TRUE(std::isfinite(value(rd, point({100.0, 0.0, 0.04, 80.0}, 5), p)));
}

TEST(RddReference, MeiboomIsTheDifferenceOfTwoMeiboomDecays)
{
    ModelFunc rdd = model("RDD_Meiboom");
    ModelFunc cpmg = model("CPMG_Meiboom");
    const double kex = 3000.0, pdw = 2e3, R20 = 8.0, I0 = 5e4, T = 0.05, f = 60.0;
    for (double nu1 : {20.0, 100.0})
        for (double nu2 : {40.0, 4000.0}) {
            // CPMG_Meiboom at each rate supplies the two decay rates.
            double R1 = value(cpmg, point({nu1, 0.0, f}, 3), {kex, pdw, R20});
            double R2 = value(cpmg, point({nu2, 0.0, f}, 3), {kex, pdw, R20});
            double want = I0 * (std::exp(-T * R2) - std::exp(-T * R1));
            EXPECT_NEAR(value(rdd, point({nu1, nu2, T, f}, 4), {kex, pdw, R20, I0}), want,
                        1e-12 * I0) << nu1 << " " << nu2;
        }
    // No pulse-rate test: a rate below 10 is evaluated.
    EXPECT_TRUE(std::isfinite(value(rdd, point({5.0, 2.0, T, f}, 4), {kex, pdw, R20, I0})));
    // RDD_const returns its single parameter for any point.
    EXPECT_EQ(value(model("RDD_const"), point({0.0, 0.0, 0.0, 0.0}, 1), {42.0}), 42.0);
}

TEST(RddDerivatives, EveryModelAgainstCentralDifferences)
{
    for (const RddCase& c : rddCases) {
        expectDerivativesMatch("RDD_Richards", xOf(c), pOf(c), c.what);
        expectDerivativesMatch("RDD_RD", xOf(c), pOf(c), c.what);
        std::vector<double> rdPoint = pOf(c);
        rdPoint[4] = 0.0;
        // I0 = 0 selects the dispersion form, so I0 itself is not differenced.
        expectDerivativesMatch("RDD_RD", xOf(c), rdPoint, std::string(c.what) + ", I0 = 0", 4);
    }
    // These points put field factors of 80 and 2 against rates of 10 to 5000, in both orders.
    const std::vector<std::vector<double>> meiboomX = {
        {50.0, 1000.0, 0.04, 80.0}, {1000.0, 50.0, 0.04, 80.0}, {10.0, 1000.0, 0.04, 2.0},
        {1000.0, 10.0, 0.04, 2.0}, {10.0, 5000.0, 0.04, 2.0}};
    for (const auto& x : meiboomX) {
        expectDerivativesMatch("RDD_Meiboom", x, {1500.0, 1e4, 10.0, 1e5}, "kex 1500");
        // X of 750 at rate 10; at rate 5000 X is 1.5, where sech^2 matters.
        expectDerivativesMatch("RDD_Meiboom", x, {15000.0, 4e5, 10.0, 1e5}, "X of 750 at rate 10");
    }
    expectDerivativesMatch("RDD_const", {50.0, 100.0, 0.04, 80.0}, {3e4}, "constant");
}

TEST(RddDerivatives, FixedSlotsAndTheIntensityAndR20Slots)
{
    std::vector<double> x = {50.0, 1000.0, 0.04, 80.0};
    std::vector<double> p = {10.0, 1500.0, 0.05, 10.0, 1e5};
    std::vector<bool> allFixed(5, true);
    for (const char* name : {"RDD_Richards", "RDD_RD"}) {
        Data d = point(x, 5);
        Call all = withDerivatives(model(name), d, p);
        Call c = withDerivatives(model(name), d, p, allFixed);
        // With every slot fixed, dw, kex and papb keep marker.
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(c.dyda[d.map[k]], marker) << name << " " << k;
        EXPECT_EQ(c.dyda[d.map[3]], all.dyda[d.map[3]]) << name << ": R20 stored even when fixed";
        EXPECT_EQ(c.dyda[d.map[4]], all.dyda[d.map[4]]) << name << ": I0 stored even when fixed";
        // R20 adds equally to both rates, so d/dR20 of I0*(exp(-T*R2) - exp(-T*R1)) is exactly -T
        // times the value.
        EXPECT_EQ(all.dyda[d.map[3]], -x[2] * all.value);
        // The value is linear in I0, so its slope is value/I0.
        EXPECT_EQ(all.dyda[d.map[4]], all.value / p[4]);
    }
    // A dispersion point: 1 for R20 and 0 for I0, fixed or not.
    std::vector<double> rdp = p;
    rdp[4] = 0.0;
    Data d = point(x, 5);
    Call c = withDerivatives(model("RDD_RD"), d, rdp, allFixed);
    // The dispersion form is R2eff, which holds R20 with slope 1 and does not involve I0.
    EXPECT_EQ(c.dyda[d.map[3]], 1.0);
    EXPECT_EQ(c.dyda[d.map[4]], 0.0);
    // The Meiboom form stores only slots that are not fixed.
    Data dm = point(x, 4);
    Call m = withDerivatives(model("RDD_Meiboom"), dm, {1500.0, 1e4, 10.0, 1e5}, {true, true, true, true});
    for (double v : m.dyda) EXPECT_EQ(v, marker);
}

TEST(RddMemo, CachesChangeNoResult)
{
    const std::vector<double> x = {50.0, 1000.0, 0.04, 80.0};
    const std::vector<double> p = {10.0, 1500.0, 0.05, 10.0, 1e5};
    // q differs from p only in dw, which gives a different memo key.
    const std::vector<double> q = {11.0, 1500.0, 0.05, 10.0, 1e5};
    std::vector<double> rdp = p;
    rdp[4] = 0.0;
    // The comparison is bit-exact, so a stale memo entry of any size fails.
    auto same = [](const Call& a, const Call& b, const std::string& what) {
        EXPECT_EQ(a.value, b.value) << what;
        for (size_t i = 0; i < a.dyda.size(); ++i) EXPECT_EQ(a.dyda[i], b.dyda[i]) << what << " " << i;
    };
    for (const char* name : {"RDD_Richards", "RDD_RD"}) {
        ModelFunc f = model(name);
        Data d = point(x, 5);
        value(f, d, q);
        Call want = withDerivatives(f, d, p);
        value(f, d, q);
        value(f, d, p);
        same(withDerivatives(f, d, p), want, std::string(name) + " value-only first");
        value(f, d, q);
        // A call with some slots fixed must not leave a partial entry that a later full call
        // reuses.
        withDerivatives(f, d, p, {false, true, true, false, false});
        same(withDerivatives(f, d, p), want, std::string(name) + " rows of fixed slots");
        // The key holds x[3] but not the rates or T.
        std::vector<double> x2 = {70.0, 300.0, 0.05, 80.0};
        value(f, d, q);
        Call want2 = withDerivatives(f, point(x2, 5), p);
        withDerivatives(f, d, p);
        same(withDerivatives(f, point(x2, 5), p), want2, std::string(name) + " other rates");
        std::vector<double> x3 = {50.0, 1000.0, 0.04, 81.0};
        value(f, d, q);
        Call want3 = withDerivatives(f, point(x3, 5), p);
        withDerivatives(f, d, p);
        same(withDerivatives(f, point(x3, 5), p), want3, std::string(name) + " other field");
        // Not a number in the key never hits.
        for (size_t k = 0; k < 3; ++k) {
            std::vector<double> bad = p;
            bad[k] = std::numeric_limits<double>::quiet_NaN();
            // After priming with p, a NaN never compares equal, so the key cannot match and the
            // result must be NaN.
            value(f, d, p);
            EXPECT_TRUE(std::isnan(value(f, d, bad))) << name << " " << k;
        }
    }
    // The dispersion path of RDD_RD fills the same memo as its intensity path.
    ModelFunc rd = model("RDD_RD");
    Data d = point(x, 5);
    value(rd, d, q);
    Call wantRd = withDerivatives(rd, d, rdp);
    Call wantI = withDerivatives(rd, d, p);
    value(rd, d, q);
    value(rd, d, rdp);
    same(withDerivatives(rd, d, p), wantI, "intensity after dispersion");
    same(withDerivatives(rd, d, rdp), wantRd, "dispersion after intensity");
    // The two models keep separate memos.
    Call rich = withDerivatives(model("RDD_Richards"), d, p);
    withDerivatives(rd, d, q);
    same(withDerivatives(model("RDD_Richards"), d, p), rich, "RDD_Richards after RDD_RD");
}

TEST(RddPulseRate, RatesBelowTenEndTheRunWhereTheyAreTested)
{
    const std::vector<double> p = {10.0, 1500.0, 0.05, 10.0, 1e5};
    auto run = [&](const char* name, double nu1, double nu2, double I0) {
        std::vector<double> pp = p;
        pp[4] = I0;
        return value(model(name), point({nu1, nu2, 0.04, 80.0}, 5), pp);
    };
    // Each stop must exit with code 1 and print exactly rateMessage.
    auto exits = testing::ExitedWithCode(1);
    testing::Matcher<const std::string&> message(rateMessage);
    EXPECT_EXIT(run("RDD_Richards", 9.99, 100.0, 1e5), exits, message);
    EXPECT_EXIT(run("RDD_Richards", 100.0, 9.99, 1e5), exits, message);
    EXPECT_EXIT(run("RDD_RD", 100.0, 9.99, 1e5), exits, message);
    EXPECT_EXIT(run("RDD_RD", 9.99, 100.0, 0.0), exits, message);
    // At I0 = 0, RDD_RD reads only nu1, so a second rate of 9.99 is never tested.
    EXPECT_TRUE(std::isfinite(run("RDD_RD", 100.0, 9.99, 0.0)));
    // A rate of exactly 10 passes; only rates below ten stop the run.
    EXPECT_TRUE(std::isfinite(run("RDD_Richards", 10.0, 10.0, 1e5)));
}

TEST(RddRegistry, FourModelsWithTheirTables)
{
    struct Registered {
        const char* name;
        const char* eqn;
        std::vector<ParmRow> parms;
    };
    const Registered table[] = {
        {"RDD_const", "f(I0)", {{"I0", 1, 1e9, "01"}}},
        {"RDD_Meiboom", "f(R20, pdw, kex, I0)",
         {{"kex", 0.1, 12000, "00"}, {"pdw", 1e-30, 3.6e7, "00"}, {"R20", 0.1, 50, "01"}, {"I0", 0, 1e9, "01"}}},
        {"RDD_Richards", "f(dw, kex, papb, R20, I0)",
         {{"dw", 1, 12000, "00"}, {"kex", 1, 12000, "00"}, {"papb", 0.001, 0.249, "00"},
          {"R20", 0.1, 100, "01"}, {"I0", 0, 1e9, "01"}}},
        {"RDD_RD", "f(dw, kex, papb, R20, I0)",
         {{"dw", 1, 12000, "00"}, {"kex", 1, 12000, "00"}, {"papb", 0.001, 0.249, "00"},
          {"R20", 0.1, 100, "01"}, {"I0", 0, 1e9, "01"}}},
    };
    Funclib lib;
    int first = lib.Find("RDD_const");
    ASSERT_GE(first, 0);
    for (int i = 0; i < 4; ++i) {
        const Registered& r = table[i];
        // Every RDD model has dimX 4, dimIndex 2 and noise code 0, where the R1rho models use code
        // 1.
        expectRegistered(lib, first + i, {r.name, r.eqn, "RDD", 4, 2, 0}, r.parms);
    }
    // The family follows the CPMG family (the families between are registered
    // by their own units) and its registration returns its last index.
    EXPECT_GT(first, lib.Find("CPMG_Bind2c"));
    int before = static_cast<int>(lib.size());
    // Registering again appends four more and returns the last index, before + 3.
    EXPECT_EQ(lib.Read_RDD_Funcs(0), before + 3);
}
