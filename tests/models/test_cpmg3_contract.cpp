// Registration of the three-state CPMG family, the derivative rules of the
// model contract, values outside the model's domain, and the free partner of
// the two binding models against the mass balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "func_cpmg3.h"
#include "test_cpmg3_support.h"

using namespace cpmgtest;
using namespace cpmg3test;

namespace {

// One expected registry row plus a point inside the model's domain. In every row, dimX equals the
// length of x and each flag string in parms is dimIndex characters long.
struct Registered {
    const char* name;
    const char* eqn;
    int dimX, dimIndex, dist;
    std::vector<ParmRow> parms;
    std::vector<double> x;   // a point's x values (pulse rate first)
    std::vector<double> p;   // parameters in the model's domain
};

// Rows come out as dwab and dwac, then each dH in the given order, each dS in the same order, then
// R20, matching the eqn strings. Six barriers give 15 rows.
std::vector<ParmRow> eyringParms(std::vector<const char*> barriers)
{
    std::vector<ParmRow> v = {{"dwab", -12000, 12000, "00"}, {"dwac", -12000, 12000, "00"}};
    for (const char* b : barriers) v.push_back({std::string("dH") + b, -50, 50, "00"});
    for (const char* b : barriers) v.push_back({std::string("dS") + b, -1, 1, "00"});
    v.push_back({"R20", 0.1, 100, "11"});
    return v;
}

// The two bind3c models differ only in the names of their two shifts.
std::vector<ParmRow> bind3cParms(const char* dw1, const char* dw2)
{
    return {{dw1, -12000, 12000, "000"}, {dw2, -12000, 12000, "000"}, {"kon1", 0, 10000, "100"},
            {"koff1", 0, 12000, "100"},  {"kon2", 0, 10000, "100"},   {"koff2", 0, 12000, "100"},
            {"k12", 0, 12000, "100"},    {"k21", 0, 12000, "100"},    {"A0", 1e-9, 0.01, "000"},
            {"B0", 1e-9, 0.01, "000"},   {"R20", 1, 100, "111"}};
}

// Built once on first use. Row order is registration order, because the registry test gives row i
// the id after CPMG_Bind2c plus i.
const std::vector<Registered>& table()
{
    static const std::vector<Registered> t = {
        {"CPMG_matrix3", "f(dwab, dwac, kab, kba, kbc, kca, kac, R20)", 4, 2, 1,
         {{"dwab", -12000, 12000, "00"}, {"dwac", -12000, 12000, "00"}, {"kab", 0, 12000, "10"},
          {"kba", 0, 12000, "10"}, {"kbc", 0, 12000, "10"}, {"kca", 0, 12000, "10"},
          {"kac", 0, 12000, "10"}, {"R20", 0.1, 100, "11"}},
         {300.0, 0.04, 0.0, 80.0}, {3.0, -5.0, 150.0, 1500.0, 400.0, 1200.0, 100.0, 12.0}},
        {"CPMG_temp3",
         "f(dwab, dwac, dHab, dHba, dHbc, dHcb, dHca, dHac, dSab, dSba, dSbc, dScb, dSca, dSac, R20)",
         4, 2, 0, eyringParms({"ab", "ba", "bc", "cb", "ca", "ac"}), {300.0, 298.0, 80.0, 0.0},
         {3.0, -5.0, 10, 12, 9, 11, 13, 8, -0.014991, -0.003707, -0.016398, -0.009325, -0.000794, -0.022507, 12.0}},
        {"CPMG_temp3linear", "f(dwab, dwac, dHab, dHba, dHbc, dHcb, dSab, dSba, dSbc, dScb, R20)", 4,
         2, 0, eyringParms({"ab", "ba", "bc", "cb"}), {300.0, 298.0, 80.0, 0.0},
         {3.0, -5.0, 10, 12, 9, 11, -0.014991, -0.003707, -0.016398, -0.009325, 12.0}},
        {"CPMG_temp3folked", "f(dwab, dwac, dHab, dHba, dHca, dHac, dSab, dSba, dSca, dSac, R20)", 4,
         2, 0, eyringParms({"ab", "ba", "ca", "ac"}), {300.0, 298.0, 80.0, 0.0},
         {3.0, -5.0, 10, 12, 13, 8, -0.014991, -0.003707, -0.000794, -0.022507, 12.0}},
        {"CPMG_bind3a", "f(dwfb1, dwfb2, Bkon1, koff1, Bkon2, koff2, k12, k21, R20)", 5, 3, 1,
         {{"dwfb1", -12000, 12000, "000"}, {"dwfb2", -12000, 12000, "000"},
          {"Bkon1", 0, 12000, "101"}, {"koff1", 0, 12000, "100"}, {"Bkon2", 0, 12000, "101"},
          {"koff2", 0, 12000, "100"}, {"k12", 0, 12000, "100"}, {"k21", 0, 12000, "100"},
          {"R20", 0.1, 100, "111"}},
         {300.0, 0.04, 80.0, 0.0, 0.0}, {3.0, -5.0, 150.0, 1500.0, 100.0, 1200.0, 400.0, 800.0, 12.0}},
        {"CPMG_bind3b", "f(dwfi, dwfb, kfi, kif, Bkon, koff, R20)", 5, 3, 0,
         {{"dwfi", -12000, 12000, "000"}, {"dwfb", -12000, 12000, "000"}, {"kfi", 0, 12000, "100"},
          {"kif", 0, 12000, "100"}, {"Bkon", 0, 12000, "101"}, {"koff", 0, 12000, "100"},
          {"R20", 0.1, 100, "111"}},
         {300.0, 0.0, 80.0, 0.0, 0.0}, {3.0, -5.0, 150.0, 1500.0, 400.0, 1200.0, 12.0}},
        {"CPMG_bind3c_1F2B", "f(dwfb1, dwfb2, kon1, koff1, k12, k21, A0, B0, R20)", 5, 3, 0,
         bind3cParms("dwfb1", "dwfb2"), {300.0, 0.0, 0.0, 80.0, 1.5},
         {3.0, -5.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0, 5e-4, 4e-4, 12.0}},
        {"CPMG_bind3c_2F1B", "f(dwf1f2, dwf1b, kon1, koff1, k12, k21, A0, B0, R20)", 5, 3, 0,
         bind3cParms("dwf1f2", "dwf1b"), {300.0, 0.0, 0.0, 80.0, 1.5},
         {3.0, -5.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0, 5e-4, 4e-4, 12.0}},
    };
    return t;
}

const double inf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Cpmg3Registry, EightModelsFollowTheTwoStateFamilyInOrder)
{
    Funclib lib;
    // A negative id from Find, which model() treats as not found, makes first at most 0 and stops
    // the test here.
    int first = lib.Find("CPMG_Bind2c") + 1;
    ASSERT_GT(first, 0);
    for (size_t i = 0; i < table().size(); ++i) {
        const Registered& r = table()[i];
        int id = first + static_cast<int>(i);
        expectRegistered(lib, id, {r.name, r.eqn, "CT-CPMG", r.dimX, r.dimIndex, r.dist}, r.parms);
        EXPECT_EQ(lib.Find(r.name), id);
    }
    // Lookup ignores case for this name.
    EXPECT_EQ(lib.Find("cpmg_temp3LINEAR"), lib.Find("CPMG_temp3linear"));
    int before = static_cast<int>(lib.size());
    EXPECT_EQ(lib.Read_CPMG3_Funcs(0), before + 7);
}

TEST(Cpmg3Contract, ForwardDifferencesMatchCentralDifferencesAndR20IsExactlyOne)
{
    for (const Registered& r : table()) {
        ModelFunc f = model(r.name);
        Data d = point(r.x, r.p.size());
        Call c = withDerivatives(f, d, r.p);
        // Call.p is copied after the call, so this catches a model that leaves a stepped parameter
        // behind once its differences are done.
        EXPECT_EQ(c.p, r.p) << r.name << ": parameters restored";
        // The value given with derivatives must match the value-only call bit for bit.
        EXPECT_EQ(c.value, value(f, d, r.p)) << r.name;
        ASSERT_TRUE(std::isfinite(c.value)) << r.name;
        // R20's entry must be exactly 1, which a difference quotient would not give.
        EXPECT_EQ(c.dyda[d.map.back()], 1.0) << r.name;
        for (size_t k = 0; k + 1 < r.p.size(); ++k) {
            double want = centralDifference(f, d, r.p, k);
            // The step 1e-9·|p| sees the rounding of the eigen-decomposition,
            // about 1e-13 of the value.
            double tol = 1e-4 * std::fabs(want) + 1e-4 * std::fabs(c.value) / std::fabs(r.p[k]);
            EXPECT_NEAR(c.dyda[d.map[k]], want, tol) << r.name << " slot " << k;
        }
        // point maps slots to odd ids only, so every even entry must still hold the marker.
        for (size_t i = 0; i < c.dyda.size(); i += 2) EXPECT_EQ(c.dyda[i], marker) << r.name;
    }
}

TEST(Cpmg3Contract, FixedSlotsAreLeftAloneAndR20IsNotDifferenced)
{
    for (const Registered& r : table()) {
        ModelFunc f = model(r.name);
        Data d = point(r.x, r.p.size());
        std::vector<bool> allFixed(r.p.size(), true);
        // With every slot fixed, not even R20's entry of 1 may be written.
        Call none = withDerivatives(f, d, r.p, allFixed);
        for (double v : none.dyda) EXPECT_EQ(v, marker) << r.name;
        // Every second slot fixed, R20 free.
        std::vector<bool> someFixed(r.p.size(), false);
        // The bound k + 1 < size keeps R20 free. Of matrix3's eight slots, 0, 2, 4 and 6 are fixed
        // and 1, 3, 5 and 7 are free.
        for (size_t k = 0; k + 1 < r.p.size(); k += 2) someFixed[k] = true;
        Call some = withDerivatives(f, d, r.p, someFixed);
        for (size_t k = 0; k < r.p.size(); ++k)
            if (someFixed[k])
                EXPECT_EQ(some.dyda[d.map[k]], marker) << r.name << " slot " << k;
            else
                EXPECT_NE(some.dyda[d.map[k]], marker) << r.name << " slot " << k;
        EXPECT_EQ(some.dyda[d.map.back()], 1.0) << r.name;
    }
}

TEST(Cpmg3Contract, KeptDecompositionsAreCachesOnly)
{
    // Every model at three rate sets, two fields and three pulse rates: more
    // exchange matrices than the models keep, each met again after others.
    std::vector<SweepCall> calls;
    for (const Registered& r : table()) {
        // The field column is found by value: each row's x holds 80.0 exactly once, at index 3 for
        // matrix3 and both bind3c models and at index 2 for the rest.
        size_t fieldColumn = std::find(r.x.begin(), r.x.end(), 80.0) - r.x.begin();
        for (double scale : {1.0, 1.1, 0.95})
            for (double field : {80.0, 120.0})
                for (double nu : {100.0, 300.0, 1000.0}) {
                    std::vector<double> x = r.x, p = r.p;
                    x[0] = nu;
                    x[fieldColumn] = field;
                    // p[3] is kba, dHba, koff1 or kif depending on the row, so each scale gives
                    // another exchange matrix.
                    p[3] *= scale;
                    calls.push_back({model(r.name), point(x, p.size()), p});
                }
    }
    // This makes 144 calls: 8 models, 3 scales, 2 fields and 3 rates. Each is repeated in shuffled
    // order after calls at scaled parameters.
    expectIndependentOfCallOrder(calls);
}

TEST(Cpmg3Contract, AFreeParameterAtZeroGetsAFiniteDerivative)
{
    // dwab = 0 in matrix3, against central differences (the absolute step
    // 1e-9 sees the value's rounding, so only a few digits); Bkon2 = 0 in
    // bind3a: the one-sided slope into the legal range.
    ModelFunc m3 = model("CPMG_matrix3");
    // dwab = 0 lies inside its range of -12000 to 12000, so central differences across zero stay
    // legal.
    Data d = point({300.0, 0.04, 0.0, 80.0}, 8);
    std::vector<double> p = {0.0, -5.0, 150.0, 1500.0, 400.0, 1200.0, 100.0, 12.0};
    Call c = withDerivatives(m3, d, p);
    ASSERT_TRUE(std::isfinite(c.dyda[d.map[0]]));
    // The tolerance is an absolute 0.05, because the value's rounding leaves the difference only a
    // few digits.
    EXPECT_NEAR(c.dyda[d.map[0]], centralDifference(m3, d, p, 0), 0.05);

    ModelFunc a = model("CPMG_bind3a");
    Data da = point({300.0, 0.04, 80.0, 0.0, 0.0}, 9);
    // Bkon2 (slot 4) is 0, the lower bound of its range, so only an upward step stays legal.
    std::vector<double> pa = {3.0, -5.0, 150.0, 1500.0, 0.0, 1200.0, 400.0, 800.0, 12.0};
    Call ca = withDerivatives(a, da, pa);
    std::vector<double> up = pa;
    up[4] = 1e-3;
    // A forward slope over 1e-3 is used, since a step below 0 would leave the range. The model's
    // entry must agree with it within 3e-3.
    double slope = (value(a, da, up) - value(a, da, pa)) / 1e-3;
    ASSERT_TRUE(std::isfinite(ca.dyda[da.map[4]]));
    EXPECT_NEAR(ca.dyda[da.map[4]], slope, 3e-3);
}

TEST(Cpmg3Domain, ZeroRatesAndOverflowingRatesGiveNonFiniteValuesWithoutEndingTheRun)
{
    // kba = 0 divides by zero in kCB: the matrix is not finite.
    Data d = point({300.0, 0.04, 0.0, 80.0}, 8);
    EXPECT_FALSE(std::isfinite(
        value(model("CPMG_matrix3"), d, {3.0, -5.0, 150.0, 0.0, 400.0, 1200.0, 100.0, 12.0})));
    // kac = 0 (slot 6) must also give a non-finite value.
    EXPECT_FALSE(std::isfinite(
        value(model("CPMG_matrix3"), d, {3.0, -5.0, 150.0, 1500.0, 400.0, 1200.0, 0.0, 12.0})));
    // The derivative path on the same point must also return a non-finite value and not stop the
    // run.
    Call c = withDerivatives(model("CPMG_matrix3"), d, {3.0, -5.0, 150.0, 0.0, 400.0, 1200.0, 100.0, 12.0});
    EXPECT_FALSE(std::isfinite(c.value));
    // Eyring rates that overflow at a low temperature.
    Data t = point({300.0, 50.0, 80.0, 0.0}, 11);
    EXPECT_FALSE(std::isfinite(value(model("CPMG_temp3linear"), t,
                                     {3.0, -5.0, -50, 12, 9, 11, 1.0, -0.003707, -0.016398, -0.009325, 12.0})));
}

// --- free partner of the binding models ---

namespace {

// The totals A0 of protein and L0 of partner come first, then the rates in the argument order of
// the free_partner functions.
struct Binding {
    const char* what;
    double A0, L0, kon1, koff1, kon2, koff2, k12, k21;
};

// The cases cover zero kon1 or kon2, no B-C exchange, rates far from detailed balance and
// nanomolar totals.
const Binding bindings[] = {
    {"equimolar", 5e-4, 5e-4, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0},
    {"partner in excess", 1e-4, 2e-3, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0},
    {"tight, protein in excess", 1e-3, 1e-5, 1000.0, 0.01, 800.0, 0.02, 300.0, 150.0},
    {"weak", 2e-4, 3e-4, 0.01, 5000.0, 0.02, 8000.0, 30.0, 70.0},
    {"one way to bind (kon2 = 0)", 5e-4, 4e-4, 10.0, 400.0, 0.0, 900.0, 300.0, 150.0},
    {"other way to bind (kon1 = 0)", 5e-4, 4e-4, 0.0, 400.0, 7.0, 900.0, 300.0, 150.0},
    {"no B-C exchange", 5e-4, 4e-4, 10.0, 400.0, 5.0, 900.0, 0.0, 0.0},
    {"far from detailed balance", 3e-4, 6e-4, 50.0, 10.0, 0.5, 3000.0, 5000.0, 20.0},
    {"nanomolar", 2e-9, 3e-9, 100.0, 1.0, 20.0, 2.0, 10.0, 10.0},
};

double bound1F2B(const Binding& b, double L)
{
    // Bound fraction at free partner L, taken from the steady-state populations of the three-state
    // rates. In 1F2B, states 1 and 2 both count as bound.
    std::array<double, 3> p = steadyState(rates1F2B(L, b.kon1, b.koff1, b.kon2, b.koff2, b.k12, b.k21));
    return p[1] + p[2];
}

double bound2F1B(const Binding& b, double L)
{
    // In 2F1B only state 2 is bound.
    return steadyState(rates2F1B(L, b.kon1, b.koff1, b.kon2, b.koff2, b.k12, b.k21))[2];
}

}  // namespace

TEST(Cpmg3FreePartner, BothBindingModelsSolveTheMassBalance)
{
    for (const Binding& b : bindings) {
        // The reference free partner comes from massBalance over the bound fraction, checked to a
        // relative 1e-9.
        double want1 = massBalance(b.A0, b.L0, [&](double L) { return bound1F2B(b, L); });
        double got1 = free_partner_1F2B(b.A0, b.L0, b.kon1, b.koff1, b.kon2, b.koff2, b.k12, b.k21);
        EXPECT_NEAR(got1, want1, 1e-9 * want1) << "1F2B " << b.what;
        double want2 = massBalance(b.A0, b.L0, [&](double L) { return bound2F1B(b, L); });
        double got2 = free_partner_2F1B(b.A0, b.L0, b.kon1, b.koff1, b.kon2, b.koff2, b.k12, b.k21);
        EXPECT_NEAR(got2, want2, 1e-9 * want2) << "2F1B " << b.what;
    }
}

TEST(Cpmg3FreePartner, NoBindingLeavesEveryPartnerFree)
{
    // kon1 = kon2 = 0: nothing binds, with or without the other terms.
    EXPECT_DOUBLE_EQ(free_partner_2F1B(5e-4, 4e-4, 0.0, 400.0, 0.0, 900.0, 300.0, 150.0), 4e-4);
    // Exact equality: with no kon the result is L0 itself, also with zero koff or with zero k12
    // and k21.
    EXPECT_EQ(free_partner_2F1B(5e-4, 4e-4, 0.0, 0.0, 0.0, 0.0, 300.0, 150.0), 4e-4);
    EXPECT_EQ(free_partner_2F1B(5e-4, 4e-4, 0.0, 400.0, 0.0, 900.0, 0.0, 0.0), 4e-4);
    EXPECT_EQ(free_partner_1F2B(5e-4, 4e-4, 0.0, 400.0, 0.0, 900.0, 300.0, 150.0), 4e-4);
    // No partner at all.
    EXPECT_EQ(free_partner_2F1B(5e-4, 0.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0), 0.0);
    // With L0 = 0 the free partner is exactly 0 in both models.
    EXPECT_EQ(free_partner_1F2B(5e-4, 0.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0), 0.0);
}

TEST(Cpmg3FreePartner, IrreversibleBindingUsesUpThePartner)
{
    // koff1 = koff2 = 0: every partner binds while protein is left.
    EXPECT_EQ(free_partner_2F1B(5e-4, 4e-4, 10.0, 0.0, 5.0, 0.0, 300.0, 150.0), 0.0);
    // The partner exceeds the protein by 1e-4, which stays free; the 1e-16 slack covers the
    // rounding of 5e-4 - 4e-4.
    EXPECT_NEAR(free_partner_2F1B(4e-4, 5e-4, 10.0, 0.0, 5.0, 0.0, 300.0, 150.0), 1e-4, 1e-16);
    EXPECT_EQ(free_partner_1F2B(5e-4, 4e-4, 10.0, 0.0, 5.0, 0.0, 300.0, 150.0), 0.0);
    EXPECT_NEAR(free_partner_1F2B(4e-4, 5e-4, 10.0, 0.0, 5.0, 0.0, 300.0, 150.0), 1e-4, 1e-16);
}

TEST(Cpmg3FreePartner, NoNonNegativeConcentrationGivesInfinity)
{
    // A negative partner total (a B0 below 0 from an open REST range).
    EXPECT_EQ(free_partner_2F1B(5e-4, -4e-4, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0), inf);
    EXPECT_EQ(free_partner_2F1B(5e-4, -4e-4, 0.0, 400.0, 0.0, 900.0, 300.0, 150.0), inf);
    // The model passes the infinite free partner on as an infinite value.
    EXPECT_EQ(value(model("CPMG_bind3c_2F1B"), point({300.0, 0.0, 0.0, 80.0, 1.0}, 11),
                    {3.0, -5.0, 10.0, 400.0, 5.0, 900.0, 300.0, 150.0, 5e-4, -4e-4, 12.0}),
              inf);
}

TEST(Cpmg3FreePartner, TwoFreeFormsWithoutBindingExchangeAsTwoStates)
{
    // kon1 = kon2 = 0 is a legal point of a fit: the value is the A <-> B
    // exchange of the two free forms, and the run goes on.
    const double f = 80.0;
    for (double nu : {50.0, 300.0, 2000.0}) {
        Call c = withDerivatives(model("CPMG_bind3c_2F1B"), point({nu, 0.0, 0.0, f, 1.0}, 11),
                                 {3.0, -5.0, 0.0, 400.0, 0.0, 900.0, 300.0, 150.0, 5e-4, 4e-4, 12.0});
        // The expected value is R20 plus the two-state exchange term at shift 3.0*80 = 240, with
        // k12 = 300 and k21 = 150 as the two rates.
        double want = 12.0 + carverRichards(3.0 * f, 300.0, 150.0, nu);
        EXPECT_NEAR(c.value, want, 1e-9 * want) << nu;
        // Every mapped slot must get a finite derivative, including kon1 and kon2 at 0.
        for (int id : point({nu, 0.0, 0.0, f, 1.0}, 11).map)
            EXPECT_TRUE(std::isfinite(c.dyda[id])) << nu << " id " << id;
    }
}
