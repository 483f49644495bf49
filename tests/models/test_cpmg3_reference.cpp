// Three-state CPMG values against the exact double-echo propagator built from
// matrix exponentials, and against two-state Carver-Richards where the third
// state is empty: it decays at the rates that leave it, and the slower of that
// decay and the exchange of the other two sets R2eff.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_cpmg3_support.h"

using namespace cpmgtest;
using namespace cpmg3test;

namespace {

const double field = 2.0;   // w = field * dw
const double temp = 298.0;
const double R20 = 10.0;
const double rates_[] = {10.0, 25.0, 60.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0};

// Rates in detailed balance (kCB closes the cycle) and shifts of B and C.
struct Regime {
    const char* name;
    double wB, wC;
    double kAB, kBA, kBC, kCA, kAC;
    Rates rates() const { return {kAB, kBA, kBC, kAB * kBC * kCA / (kBA * kAC), kCA, kAC}; }
};

const Regime regimes[] = {
    {"slow", 1500.0, -2500.0, 30.0, 400.0, 20.0, 300.0, 15.0},
    {"intermediate", 1200.0, 600.0, 150.0, 1500.0, 400.0, 1200.0, 100.0},
    {"fast", 400.0, -700.0, 800.0, 8000.0, 3000.0, 9000.0, 500.0},
    {"fast A-B, slow C", 900.0, 3000.0, 700.0, 6000.0, 5.0, 60.0, 4.0},
};

// dS that gives the rate k at temp with the enthalpy dH.
double entropyFor(double k, double dH)
{
    return gasR * std::log(k / (kBoverH * temp)) + dH / temp;
}

struct Case {
    std::string model;
    std::vector<double> x;   // without the pulse rate
    std::vector<double> p;
    Rates rates;             // as the test computes them from p
    double wB, wC;
};

Case matrix3(const Regime& g)
{
    Case c{"CPMG_matrix3", {0.04, 0.0, field}, {g.wB / field, g.wC / field, g.kAB, g.kBA, g.kBC,
                                                 g.kCA, g.kAC, R20}, {}, g.wB, g.wC};
    c.rates = {g.kAB, g.kBA, g.kBC, g.kAB * g.kBC * g.kCA / (g.kBA * g.kAC), g.kCA, g.kAC};
    return c;
}

// Eyring parameters of every rate of the regime; the enthalpies differ.
Case temp3(const Regime& g)
{
    Rates k = g.rates();
    const double kr[6] = {k.kAB, k.kBA, k.kBC, k.kCB, k.kCA, k.kAC};
    const double dH[6] = {10.0, 12.5, 9.0, 11.0, 14.0, 8.0};
    Case c{"CPMG_temp3", {temp, field, 0.0}, {g.wB / field, g.wC / field}, {}, g.wB, g.wC};
    for (double h : dH) c.p.push_back(h);
    for (int i = 0; i < 6; ++i) c.p.push_back(entropyFor(kr[i], dH[i]));
    c.p.push_back(R20);
    double r[6];
    for (int i = 0; i < 6; ++i) r[i] = eyring(temp, c.p[2 + i], c.p[8 + i]);
    c.rates = {r[0], r[1], r[2], r[3], r[4], r[5]};
    return c;
}

// Chains: two pairs of Eyring rates; the chain's other rates are 0.
Case chain(const char* model, double k1, double k2, double k3, double k4, const Regime& g,
           bool linear)
{
    const double dH[4] = {10.0, 12.5, 9.0, 11.0};
    Case c{model, {temp, field, 0.0}, {g.wB / field, g.wC / field}, {}, g.wB, g.wC};
    const double kr[4] = {k1, k2, k3, k4};
    for (double h : dH) c.p.push_back(h);
    for (int i = 0; i < 4; ++i) c.p.push_back(entropyFor(kr[i], dH[i]));
    c.p.push_back(R20);
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = eyring(temp, c.p[2 + i], c.p[6 + i]);
    c.rates = linear ? Rates{r[0], r[1], r[2], r[3], 0.0, 0.0} : Rates{r[0], r[1], 0.0, 0.0, r[2], r[3]};
    return c;
}

Case bind3a(const Regime& g)
{
    Rates k = g.rates();
    // Bkon1, koff1, Bkon2, koff2, k12, k21
    return {"CPMG_bind3a", {0.04, field, 0.0, 0.0},
            {g.wB / field, g.wC / field, k.kAB, k.kBA, k.kAC, k.kCA, k.kBC, k.kCB, R20}, k, g.wB, g.wC};
}

Case bind3b(const Regime& g)
{
    Rates k{g.kAB, g.kBA, g.kBC, g.kCA, 0.0, 0.0};
    return {"CPMG_bind3b", {0.0, field, 0.0, 0.0},
            {g.wB / field, g.wC / field, k.kAB, k.kBA, k.kBC, k.kCB, R20}, k, g.wB, g.wC};
}

// Rates of a bind3c model as the test reads its parameters p and its
// concentration factor: the free partner from the mass balance.
Rates bind3cRates(bool twoFree, const std::vector<double>& p, double factor)
{
    auto ratesAt = [&](double L) {
        return twoFree ? rates2F1B(L, p[2], p[3], p[4], p[5], p[6], p[7])
                       : rates1F2B(L, p[2], p[3], p[4], p[5], p[6], p[7]);
    };
    double L = massBalance(p[8], p[9] * factor, [&](double l) {
        std::array<double, 3> pop = steadyState(ratesAt(l));
        return twoFree ? pop[2] : pop[1] + pop[2];
    });
    return ratesAt(L);
}

// The binding models at a concentration factor; kon2 keeps the cycle in
// detailed balance.
Case bind3c(bool twoFree, double factor, const Regime& g)
{
    const double A0 = 5e-4, B0 = 4e-4;
    double kon1 = 10.0, koff1 = g.kBA, koff2 = g.kCA, k12 = g.kBC, k21 = 0.5 * g.kBA;
    double kon2 = twoFree ? kon1 * k21 * koff2 / (k12 * koff1) : kon1 * k12 * koff2 / (koff1 * k21);
    Case c{twoFree ? "CPMG_bind3c_2F1B" : "CPMG_bind3c_1F2B", {0.0, 0.0, field, factor},
           {g.wB / field, g.wC / field, kon1, koff1, kon2, koff2, k12, k21, A0, B0, R20}, {}, g.wB, g.wC};
    c.rates = bind3cRates(twoFree, c.p, factor);
    return c;
}

std::vector<Case> casesOf(const Regime& g)
{
    std::vector<Case> cases = {matrix3(g), temp3(g), bind3a(g), bind3b(g)};
    cases.push_back(chain("CPMG_temp3linear", g.kAB, g.kBA, g.kBC, g.kCA, g, true));
    cases.push_back(chain("CPMG_temp3folked", g.kAB, g.kBA, g.kCA, g.kAC, g, false));
    for (double factor : {0.5, 1.0, 2.5}) {
        cases.push_back(bind3c(false, factor, g));
        cases.push_back(bind3c(true, factor, g));
    }
    return cases;
}

double modelValue(const Case& c, double nu)
{
    std::vector<double> x = {nu};
    x.insert(x.end(), c.x.begin(), c.x.end());
    return value(model(c.model), point(x, c.p.size()), c.p);
}

}  // namespace

TEST(Cpmg3Reference, EveryModelMatchesTheExactDoubleEchoInDetailedBalance)
{
    int checked = 0;
    for (const Regime& g : regimes)
        for (const Case& c : casesOf(g))
            for (double nu : rates_) {
                double want = R20 + exactExchange(c.wB, c.wC, c.rates, nu);
                double got = modelValue(c, nu);
                EXPECT_NEAR(got, want, 1e-9 * std::fabs(want))
                    << c.model << ", " << g.name << ", nu " << nu;
                ++checked;
            }
    EXPECT_EQ(checked, 4 * 12 * 8);
}

TEST(Cpmg3Reference, StrongDecayBetweenPulsesStaysFinite)
{
    // Slow exchange with large shifts: R2eff near 12000 s^-1 at 10 pulses
    // per second, so the double echo decays by about e^-2400, far below the
    // smallest double, yet R2eff is an ordinary number.
    Regime broad{"broad", 1e5, -1.5e5, 6000.0, 12000.0, 100.0, 12000.0, 6000.0};
    Case c = matrix3(broad);
    double got = modelValue(c, 10.0);
    double want = R20 + exactExchange(c.wB, c.wC, c.rates, 10.0);
    ASSERT_TRUE(std::isfinite(got));
    EXPECT_GT(got, 8000.0);
    EXPECT_NEAR(got, want, 1e-9 * want);
}

TEST(Cpmg3Reduction, AnUnpopulatedThirdStateLeavesTwoStateExchange)
{
    // No path into C: bind3b with Bkon = 0, temp3folked with kAC ~ 0. C's own
    // decay, koff = 300 s^-1, is faster than the A-B exchange of every regime.
    for (const Regime& g : regimes)
        for (double nu : rates_) {
            double want = R20 + carverRichards(g.wB, g.kAB, g.kBA, nu);
            double got = value(model("CPMG_bind3b"), point({nu, 0.0, field, 0.0, 0.0}, 7),
                               {g.wB / field, g.wC / field, g.kAB, g.kBA, 0.0, 300.0, R20});
            EXPECT_NEAR(got, want, 1e-9 * want) << g.name << " nu " << nu;
        }
}

TEST(Cpmg3Reduction, StatesBAndCAtOneShiftActAsOneState)
{
    // wC = wB and equal rates back to A: A exchanges with B+C at kAB + kAC
    // and kBA, whatever B and C do between themselves.
    for (const Regime& g : regimes)
        for (double nu : rates_) {
            double kCA = g.kBA;
            double want = R20 + carverRichards(g.wB, g.kAB + g.kAC, g.kBA, nu);
            double dw = g.wB / field;
            double m3 = value(model("CPMG_matrix3"), point({nu, 0.04, 0.0, field}, 8),
                              {dw, dw, g.kAB, g.kBA, g.kBC, kCA, g.kAC, R20});
            EXPECT_NEAR(m3, want, 1e-9 * want) << "CPMG_matrix3 " << g.name << " nu " << nu;
            // bind3a in detailed balance: Bkon2 = Bkon1 * k12 / k21.
            double k21 = 0.7 * g.kBC + 10.0;
            double a = value(model("CPMG_bind3a"), point({nu, 0.04, field, 0.0, 0.0}, 9),
                             {dw, dw, g.kAB, g.kBA, g.kAB * g.kBC / k21, g.kBA, g.kBC, k21, R20});
            double wantA = R20 + carverRichards(g.wB, g.kAB + g.kAB * g.kBC / k21, g.kBA, nu);
            EXPECT_NEAR(a, wantA, 1e-9 * wantA) << "CPMG_bind3a " << g.name << " nu " << nu;
        }
}

TEST(Cpmg3Reduction, NoExchangeAndNoShiftLeaveR20)
{
    // Shifts of 0: every echo refocuses nothing and exchange adds nothing.
    double got = value(model("CPMG_matrix3"), point({100.0, 0.04, 0.0, field}, 8),
                       {0.0, 0.0, 300.0, 3000.0, 200.0, 1000.0, 50.0, R20});
    EXPECT_NEAR(got, R20, 1e-12 * R20);
}

namespace {

// A binding case with some of its rates (slots of p), or its concentration
// factor, set to zero binding.
struct Emptied {
    const char* what;
    Case (*make)(const Regime&);
    std::vector<size_t> zeroSlots;   // empty: the concentration factor
    bool freeStateAlone;             // B and C both empty
};

Case bind3c1F2B(const Regime& g) { return bind3c(false, 1.0, g); }
Case bind3c2F1B(const Regime& g) { return bind3c(true, 1.0, g); }

// The case with value v in place of zero binding; its rates as the test
// reads them.
Case emptiedTo(const Emptied& e, const Regime& g, double v)
{
    Case c = e.make(g);
    for (size_t k : e.zeroSlots) c.p[k] = v;
    const std::vector<double>& p = c.p;
    if (c.model == "CPMG_bind3a") {
        c.rates = {p[2], p[3], p[6], p[7], p[5], p[4]};
    } else if (c.model == "CPMG_bind3b") {
        c.rates = {p[2], p[3], p[4], p[5], 0.0, 0.0};
    } else {
        if (e.zeroSlots.empty()) c.x[3] = v;
        c.rates = bind3cRates(c.model == "CPMG_bind3c_2F1B", p, c.x[3]);
    }
    return c;
}

const Emptied emptied[] = {
    {"bind3a without binding", bind3a, {2, 4}, true},
    {"bind3a, nothing enters B", bind3a, {2, 7}, false},
    {"bind3a, nothing returns to A", bind3a, {3, 5}, false},
    {"bind3b without a first step", bind3b, {2}, true},
    {"bind3b, nothing returns to A", bind3b, {3}, false},
    {"bind3b, nothing enters C", bind3b, {4}, false},
    {"1F2B apo point", bind3c1F2B, {}, true},
    {"1F2B without binding", bind3c1F2B, {2, 4}, true},
    {"2F1B apo point: C empty", bind3c2F1B, {}, false},
};

}  // namespace

// Zero binding empties states, and an empty state is uncoupled: the value is
// the limit, which the exact double echo gives directly (R20 where only one
// state is left), and tiny binding stays next to it.
TEST(Cpmg3EmptyStates, ZeroBindingGivesTheLimitOfTinyBinding)
{
    for (const Emptied& e : emptied)
        for (const Regime& g : regimes)
            for (double nu : {50.0, 400.0, 2500.0}) {
                Case c = emptiedTo(e, g, 0.0);
                double got = modelValue(c, nu);
                double want = R20 + exactExchange(c.wB, c.wC, c.rates, nu);
                EXPECT_NEAR(got, want, 1e-9 * want) << e.what << ", " << g.name << ", nu " << nu;
                // Tiny binding moves the value in proportion, by up to some
                // 1e3 s^-1 per unit.
                for (double tiny : {1e-12, 1e-20, 1e-40, 1e-300})
                    EXPECT_NEAR(modelValue(emptiedTo(e, g, tiny), nu), got, 1e-12 * got + 1e4 * tiny)
                        << e.what << ", " << g.name << ", nu " << nu << ", binding " << tiny;
            }
    // Only the free state is populated: exactly R20.
    for (const Emptied& e : emptied) {
        if (!e.freeStateAlone) continue;
        for (const Regime& g : regimes) EXPECT_EQ(modelValue(emptiedTo(e, g, 0.0), 300.0), R20) << e.what;
    }
}

// A fit steps every free rate away from zero and back: the derivatives at a
// zero-binding point are finite.
TEST(Cpmg3EmptyStates, DerivativesAtZeroBindingAreFinite)
{
    for (const Emptied& e : emptied) {
        Case c = emptiedTo(e, regimes[1], 0.0);
        std::vector<double> x = {300.0};
        x.insert(x.end(), c.x.begin(), c.x.end());
        Data d = point(x, c.p.size());
        Call call = withDerivatives(model(c.model), d, c.p);
        ASSERT_TRUE(std::isfinite(call.value)) << e.what;
        for (int id : d.map) EXPECT_TRUE(std::isfinite(call.dyda[id])) << e.what << " id " << id;
        EXPECT_EQ(call.dyda[d.map.back()], 1.0) << e.what;
    }
}

namespace {

// A binding case in which one state is empty (no rate enters it) and the two
// others exchange as two states: B of the pair at shift w, with the rates
// kIn into B and kOut back; the empty state decays at emptyDecay.
struct EmptyState {
    const char* what;
    const char* model;
    std::vector<double> x;   // without the pulse rate
    std::vector<double> p;
    double w, kIn, kOut, emptyDecay;
};

const double dw1 = 120.0, dw2 = -200.0;   // w = 240 and -400 rad/s

// The free partner of CPMG_bind3c_1F2B when only A and B exchange: the bound
// share is kAB/(kAB + koff1) with kAB = 1e6·kon1·L.
double partnerOfAB(double A0, double L0, double kon1, double koff1)
{
    return massBalance(A0, L0, [&](double L) { return kon1 * 1e6 * L / (kon1 * 1e6 * L + koff1); });
}

std::vector<EmptyState> emptyStates()
{
    const double A0 = 5e-4, B0 = 4e-4, kon1 = 1.0, koff1 = 150.0;
    const double kAB1F2B = kon1 * 1e6 * partnerOfAB(A0, B0, kon1, koff1);
    return {
        {"bind3a, Bkon2 = k12 = 0: C empty", "CPMG_bind3a", {0.04, field, 0.0, 0.0},
         {dw1, dw2, 300.0, 150.0, 0.0, 2.0, 0.0, 3.0, R20}, field * dw1, 300.0, 150.0, 5.0},
        {"bind3a, Bkon1 = k21 = 0: B empty", "CPMG_bind3a", {0.04, field, 0.0, 0.0},
         {dw1, dw2, 0.0, 2.0, 300.0, 150.0, 3.0, 0.0, R20}, field * dw2, 300.0, 150.0, 5.0},
        {"bind3b, Bkon = 0: C empty", "CPMG_bind3b", {0.0, field, 0.0, 0.0},
         {dw1, dw2, 300.0, 150.0, 0.0, 5.0, R20}, field * dw1, 300.0, 150.0, 5.0},
        {"bind3b, kif = 0: A empty", "CPMG_bind3b", {0.0, field, 0.0, 0.0},
         {dw1, dw2, 5.0, 0.0, 300.0, 150.0, R20}, field * (dw2 - dw1), 300.0, 150.0, 5.0},
        {"1F2B, kon2 = k12 = 0: C empty", "CPMG_bind3c_1F2B", {0.0, 0.0, field, 1.0},
         {dw1, dw2, kon1, koff1, 0.0, 2.0, 0.0, 3.0, A0, B0, R20}, field * dw1, kAB1F2B, koff1, 5.0},
        {"2F1B, kon1 = kon2 = 0: C empty", "CPMG_bind3c_2F1B", {0.0, 0.0, field, 1.0},
         {dw1, dw2, 0.0, 2.0, 0.0, 3.0, 300.0, 150.0, A0, B0, R20}, field * dw1, 300.0, 150.0, 5.0},
        {"2F1B at c = 0: C empty", "CPMG_bind3c_2F1B", {0.0, 0.0, field, 0.0},
         {dw1, dw2, 10.0, 2.0, 5.0, 3.0, 300.0, 150.0, A0, B0, R20}, field * dw1, 300.0, 150.0, 5.0},
    };
}

}  // namespace

// An empty state keeps its own decay, the sum of the rates that leave it:
// R2eff - R20 is the smaller of that decay and the two-state exchange of the
// populated pair. Slow pulsing leaves the exchange above the decay, fast
// pulsing below it.
TEST(Cpmg3EmptyStates, AnEmptyStateDecaysAtTheRatesThatLeaveIt)
{
    const double slowest = 20.0, fastest = 2500.0;
    for (const EmptyState& e : emptyStates()) {
        ASSERT_GT(carverRichards(e.w, e.kIn, e.kOut, slowest), e.emptyDecay) << e.what;
        ASSERT_LT(carverRichards(e.w, e.kIn, e.kOut, fastest), e.emptyDecay) << e.what;
        for (double nu : {slowest, 50.0, 400.0, fastest}) {
            std::vector<double> x = {nu};
            x.insert(x.end(), e.x.begin(), e.x.end());
            const double want = R20 + std::fmin(e.emptyDecay, carverRichards(e.w, e.kIn, e.kOut, nu));
            EXPECT_NEAR(value(model(e.model), point(x, e.p.size()), e.p), want, 1e-9 * want)
                << e.what << ", nu " << nu;
        }
    }
}

// Rates that leave two groups of states that no rate leaves give no value:
// the shares of the groups are not defined. CPMG_bind3c_2F1B without free
// partner and with C or A and B closed off gives R20 instead.
TEST(Cpmg3EmptyStates, GroupsThatNoRateLeavesGiveNoValue)
{
    struct CutOff {
        const char* what;
        const char* model;
        std::vector<double> x;   // without the pulse rate
        std::vector<double> p;
        bool r20;                // R20 in place of no value
    };
    const std::vector<double> a = {0.04, field, 0.0, 0.0}, b = {0.0, field, 0.0, 0.0};
    const std::vector<double> c1 = {0.0, 0.0, field, 1.0}, c0 = {0.0, 0.0, field, 0.0};
    const double A0 = 5e-4, B0 = 4e-4;
    const CutOff cases[] = {
        {"bind3a, no binding rate: A apart", "CPMG_bind3a", a, {dw1, dw2, 0, 0, 0, 0, 300, 150, R20}, false},
        {"bind3a, C apart", "CPMG_bind3a", a, {dw1, dw2, 300, 150, 0, 0, 0, 0, R20}, false},
        {"bind3b, C apart", "CPMG_bind3b", b, {dw1, dw2, 300, 150, 0, 0, R20}, false},
        {"bind3b, A apart", "CPMG_bind3b", b, {dw1, dw2, 0, 0, 300, 150, R20}, false},
        {"1F2B, no binding rate: A apart", "CPMG_bind3c_1F2B", c1,
         {dw1, dw2, 0, 0, 0, 0, 300, 150, A0, B0, R20}, false},
        {"1F2B, C apart", "CPMG_bind3c_1F2B", c1, {dw1, dw2, 1, 150, 0, 0, 0, 0, A0, B0, R20}, false},
        {"2F1B, no binding rate: C apart", "CPMG_bind3c_2F1B", c1,
         {dw1, dw2, 0, 0, 0, 0, 300, 150, A0, B0, R20}, false},
        {"2F1B, no kon, A and B apart", "CPMG_bind3c_2F1B", c1,
         {dw1, dw2, 0, 2, 0, 3, 0, 0, A0, B0, R20}, false},
        {"2F1B at c = 0, no koff", "CPMG_bind3c_2F1B", c0, {dw1, dw2, 10, 0, 5, 0, 300, 150, A0, B0, R20}, true},
        {"2F1B at c = 0, A and B apart", "CPMG_bind3c_2F1B", c0,
         {dw1, dw2, 10, 2, 5, 3, 0, 0, A0, B0, R20}, true},
        {"2F1B, no koff, all partner bound", "CPMG_bind3c_2F1B", c1,
         {dw1, dw2, 10, 0, 5, 0, 300, 150, A0, B0, R20}, true},
    };
    for (const CutOff& c : cases)
        for (double nu : {50.0, 400.0}) {
            std::vector<double> x = {nu};
            x.insert(x.end(), c.x.begin(), c.x.end());
            const double got = value(model(c.model), point(x, c.p.size()), c.p);
            if (c.r20)
                EXPECT_EQ(got, R20) << c.what << ", nu " << nu;
            else
                EXPECT_FALSE(std::isfinite(got)) << c.what << ", nu " << nu << ": " << got;
        }
}
