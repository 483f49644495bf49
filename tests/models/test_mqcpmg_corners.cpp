// Values of the MQ-CPMG propagator models where an eigen-decomposition
// fails them, against a quadruple-precision propagation that needs no
// eigenvectors: defective exchange matrices (two eigenvalues meet at
// coalescence, equal populations and a shift equal to kab + kba) and their
// neighbourhood, stiff three-state matrices whose derived C -> B rate is
// many orders above the others, and random legal draws of every model.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "test_cpmg2_support.h"
#include "test_mqcpmg_precise.h"

using mqprecise::Real;

namespace {

// One point of a propagator model: its parameters and x (pulse rate from
// the echo count: 2*echoes pulses in T).
struct Case {
    std::string model;
    std::vector<double> p;
    double f;
    int code;
    int echoes;
    double T;
};

double rateOf(const Case& c) { return 2.0 * c.echoes / c.T; }

double modelValue(const Case& c)
{
    Data d = cpmgtest::point({rateOf(c), c.T, c.T, c.f, static_cast<double>(c.code)}, c.p.size());
    return cpmgtest::value(cpmgtest::model(c.model), d, c.p);
}

// The exchange system a model's parameters describe, from the physics:
// detailed balance, kex = kAB + kBA of each pair, and for MQCPMG_Matrix3_k
// slot 6 the rate B -> C, slot 8 A -> C and C -> B from the cycle condition.
mqprecise::System systemOf(const Case& c)
{
    const std::vector<double>& p = c.p;
    Real f = c.f;
    if (c.model == "MQCPMG_Matrix2_p") {
        Real kex = p[2], pb = p[3];
        return mqprecise::twoStates(pb * kex, (1 - pb) * kex, p[0] * f, p[1] * f);
    }
    if (c.model == "MQCPMG_Matrix2_k") return mqprecise::twoStates(p[2], p[3], p[0] * f, p[1] * f);
    Real k[3][3] = {};
    Real pop[3];
    if (c.model == "MQCPMG_Matrix3_p") {
        Real pb = p[4], pc = p[5], pa = 1 - pb - pc;
        k[0][1] = p[6] * pb / (pa + pb);
        k[1][0] = p[6] * pa / (pa + pb);
        k[1][2] = p[7] * pc / (pb + pc);
        k[2][1] = p[7] * pb / (pb + pc);
        k[0][2] = p[8] * pc / (pa + pc);
        k[2][0] = p[8] * pa / (pa + pc);
        pop[0] = pa;
        pop[1] = pb;
        pop[2] = pc;
    } else {
        k[0][1] = p[4];
        k[1][0] = p[5];
        k[1][2] = p[6];
        k[2][0] = p[7];
        k[0][2] = p[8];
        k[2][1] = k[0][1] * k[1][2] * k[2][0] / (k[1][0] * k[0][2]);
        Real b = k[0][1] / k[1][0], cc = b * k[1][2] / k[2][1];
        pop[0] = 1 / (1 + b + cc);
        pop[1] = b * pop[0];
        pop[2] = cc * pop[0];
    }
    return mqprecise::threeStates(k, pop, p[0] * f, p[1] * f, p[2] * f, p[3] * f);
}

double reference(const Case& c)
{
    return mqprecise::exchangeR2(systemOf(c), c.code, rateOf(c), c.echoes, c.T) + c.p.back();
}

// Largest relative error over the cases; each case beyond 1e-9 is reported.
// Where the period ends with a negative intensity (strong exchange at few
// echoes) there is no rate, and the model must not give one.
double worstError(const std::vector<Case>& cases, const std::string& what)
{
    double worst = 0.0;
    int withoutRate = 0;
    for (const Case& c : cases) {
        double want = reference(c), got = modelValue(c);
        if (!std::isfinite(want)) {
            EXPECT_FALSE(std::isfinite(got)) << what << ": " << c.model << " code " << c.code;
            ++withoutRate;
            continue;
        }
        double err = std::fabs(got - want) / std::fabs(want);
        if (std::isnan(err)) err = INFINITY;
        worst = std::fmax(worst, err);
        EXPECT_LE(err, 1e-9) << what << ": " << c.model << " code " << c.code << " N " << c.echoes << " p[0] "
                             << c.p[0] << " p[2] " << c.p[2] << " got " << got << " want " << want;
    }
    std::cout << what << ": worst relative error " << worst << " over " << cases.size() - withoutRate
              << " points (" << withoutRate << " without a rate)\n";
    return worst;
}

// Relative offsets from a meeting point, the point itself first; the
// larger ones reach where the decomposition serves again.
std::vector<double> offsets()
{
    std::vector<double> d = {0.0};
    for (double e = 1e-6; e > 0.5e-13; e /= 10.0) {
        d.push_back(e);
        d.push_back(-e);
    }
    return d;
}

}  // namespace

TEST(MqcpmgCoalescence, MeetingPointsHaveTheirValueWithoutWarning)
{
    // Equal rates and a shift equal to kab + kba: the exchange matrix of the
    // code is defective. The first is the known value 10.65254217547547
    // (f = 1, dwN = 200, kab = kba = 100, 1/tcp = 500, T = 0.04).
    const std::vector<Case> meetings = {
        {"MQCPMG_Matrix2_k", {200.0, 0.0, 100.0, 100.0, 10.0}, 1.0, 0, 10, 0.04},
        {"MQCPMG_Matrix2_k", {1.0, 0.0, 500.0, 500.0, 5.0}, 1000.0, 0, 2, 0.02},
        {"MQCPMG_Matrix2_p", {1.0, 0.0, 1000.0, 0.5, 5.0}, 1000.0, 4, 3, 0.02},
    };
    EXPECT_NEAR(reference(meetings[0]), 10.65254217547547, 1e-13);
    for (const Case& c : meetings) {
        testing::internal::CaptureStderr();
        double first = modelValue(c), second = modelValue(c);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.model;
        double want = reference(c);
        EXPECT_NEAR(first, want, 1e-9 * want) << c.model;
        EXPECT_EQ(second, first) << c.model;
    }
}

TEST(MqcpmgCoalescence, DefectiveMatricesAndTheirNeighbourhood)
{
    // Each system meets coalescence in the coherence of the code listed
    // (for codes 4 and 5 in one of the two propagators); the shift that
    // makes it so is moved by relative offsets from 1e-6 down to 1e-13.
    struct Meeting {
        std::string model;
        std::vector<double> p;   // the offset moves p[0], or p[1] where dwN is 0
        double f;
        std::vector<int> codes;
    };
    const std::vector<Meeting> meetings = {
        {"MQCPMG_Matrix2_k", {200.0, 0.0, 100.0, 100.0, 10.0}, 1.0, {0, 2, 3, 4, 5}},
        {"MQCPMG_Matrix2_k", {2000.0, 0.0, 1000.0, 1000.0, 4.0}, 1.0, {0, 2, 3, 4, 5}},
        {"MQCPMG_Matrix2_k", {200.0, 0.0, 1000.0, 1000.0, 4.0}, 10.0, {0, 2}},
        {"MQCPMG_Matrix2_k", {0.0, 200.0, 1000.0, 1000.0, 4.0}, 10.0, {1, 2, 3}},
        {"MQCPMG_Matrix2_p", {-400.0, 100.0, 300.0, 0.5, 8.0}, 1.0, {3, 4, 5}},
        {"MQCPMG_Matrix2_p", {0.0, 600.0, 600.0, 0.5, 8.0}, 1.0, {1, 2, 3}},
        {"MQCPMG_Matrix3_p", {200.0, 0.0, -0.3, 0.2, 0.375, 0.25, 200.0, 0.0, 0.0, 6.0}, 1.0, {0, 2, 4, 5}},
        {"MQCPMG_Matrix3_p", {0.0, 300.0, 0.1, 0.0, 0.375, 0.25, 300.0, 0.0, 0.0, 6.0}, 1.0, {1, 3}},
    };
    std::vector<Case> cases;
    for (const Meeting& m : meetings)
        for (int code : m.codes)
            for (int echoes : {1, 4, 10, 25})
                for (double d : offsets()) {
                    Case c{m.model, m.p, m.f, code, echoes, 0.04};
                    int moved = m.p[0] != 0.0 ? 0 : 1;
                    c.p[moved] *= 1.0 + d;
                    cases.push_back(c);
                }
    worstError(cases, "coalescence");
}

namespace {

double logUniform(std::mt19937& rng, double lo, double hi)
{
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

double uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// A legal point of a propagator model: shifts of up to 2 ppm at 600 MHz,
// rates from 1 to 12000/s, populations over their legal range, 1 to 40
// echoes in 20 to 60 ms.
Case randomCase(std::mt19937& rng, const std::string& model)
{
    Case c{model, {}, 3769.9111843077517, static_cast<int>(uniform(rng, 0.0, 6.0)),
           static_cast<int>(logUniform(rng, 1.0, 40.99)), uniform(rng, 0.02, 0.06)};
    int shifts = model.find("Matrix2") != std::string::npos ? 2 : 4;
    for (int i = 0; i < shifts; ++i) c.p.push_back(uniform(rng, -2.0, 2.0));
    if (model == "MQCPMG_Matrix2_p") {
        c.p.push_back(logUniform(rng, 1.0, 12000.0));
        c.p.push_back(uniform(rng, 0.005, 0.49));
    } else if (model == "MQCPMG_Matrix3_p") {
        c.p.push_back(uniform(rng, 0.005, 0.49));
        c.p.push_back(uniform(rng, 0.005, 0.49));
        for (int i = 0; i < 3; ++i) c.p.push_back(logUniform(rng, 1.0, 12000.0));
    } else {
        int rates = model == "MQCPMG_Matrix2_k" ? 2 : 5;
        for (int i = 0; i < rates; ++i) c.p.push_back(logUniform(rng, 1.0, 12000.0));
    }
    c.p.push_back(uniform(rng, 0.1, 100.0));
    return c;
}

}  // namespace

TEST(MqcpmgStiffRates, ThreeStatesWithAHugeDerivedRate)
{
    // kab, kac (B -> C) and kca of thousands per second over a small kba and
    // kbc (A -> C): C -> B = kab kac kca/(kba kbc) from 1e6 to 5e12/s, across
    // the point where the decomposition gives way to the split exponential.
    std::mt19937 rng(20261217);
    std::vector<Case> cases;
    for (int i = 0; i < 250; ++i) {
        Case c = randomCase(rng, "MQCPMG_Matrix3_k");
        double kab = logUniform(rng, 300.0, 12000.0), kac = logUniform(rng, 300.0, 12000.0);
        double kca = logUniform(rng, 300.0, 12000.0), kba = logUniform(rng, 1e-3, 12000.0);
        double kCB = logUniform(rng, 1e6, 5e12);
        double kbc = kab * kac * kca / (kba * kCB);
        if (kbc > 12000.0) continue;
        c.p[4] = kab;
        c.p[5] = kba;
        c.p[6] = kac;
        c.p[7] = kca;
        c.p[8] = kbc;
        cases.push_back(c);
    }
    ASSERT_GT(cases.size(), 150u);
    worstError(cases, "stiff three-state");
}

// MQCPMG_Matrix3_k with kba or kbc (A -> C) going to 0 by half decades
// down to 1e-300: C -> B = kab kac kca/(kba kbc) grows without bound, past
// the largest double. The quad reference follows it by decades while kba
// or kbc is at least 1e-12 (C -> B up to 1e23/s); below, the value is the
// limit: without kbc the A <-> B exchange alone (C is reached from B and
// left at once), without kba everything in B, R20. At 0 there is no value.
TEST(MqcpmgStiffRates, VanishingKbaOrKbcMeetTheirLimit)
{
    // kab, kba, kac (B -> C), kca, kbc (A -> C).
    const std::vector<std::vector<double>> rateSets = {{75.0, 1425.0, 300.0, 400.0, 20.0},
                                                       {12000.0, 12000.0, 12000.0, 12000.0, 12000.0},
                                                       {3000.0, 500.0, 50.0, 8000.0, 1.0}};
    const size_t kab = 4, kba = 5, kbc = 8;
    const double R20 = 2.0;
    double worst = 0.0;
    for (const std::vector<double>& rates : rateSets)
        for (int code = 0; code < 6; ++code)
            for (int echoes : {1, 6}) {
                Case base{"MQCPMG_Matrix3_k", {-0.405, 0.12, 0.2, -0.05}, 3141.5927, code, echoes, 0.03};
                base.p.insert(base.p.end(), rates.begin(), rates.end());
                base.p.push_back(R20);
                const double f = base.f;
                const double twoStates =
                    R20 + mqprecise::exchangeR2(mqprecise::twoStates(base.p[kab], base.p[kba], base.p[0] * f,
                                                                     base.p[1] * f),
                                                code, rateOf(base), echoes, base.T);
                for (size_t slot : {kba, kbc}) {
                    const std::string what = (slot == kba ? "kba" : "kbc") + std::string(" set ")
                                             + std::to_string(rates[0]) + " code " + std::to_string(code)
                                             + " N " + std::to_string(echoes);
                    for (int half = 0; half <= 600; half += half < 24 ? 2 : 1) {
                        Case c = base;
                        c.p[slot] = std::pow(10.0, -0.5 * half);
                        double got = modelValue(c);
                        double want = half <= 24 ? reference(c) : slot == kba ? R20 : twoStates;
                        double err = std::fabs(got - want) / want;
                        worst = std::fmax(worst, std::isnan(err) ? INFINITY : err);
                        ASSERT_LE(err, 1e-10) << what << " at 1e-" << 0.5 * half << ": got " << got
                                              << " want " << want;
                    }
                    Case zero = base;
                    zero.p[slot] = 0.0;
                    EXPECT_FALSE(std::isfinite(modelValue(zero))) << what;
                }
            }
    std::cout << "vanishing kba or kbc: worst relative error " << worst << "\n";
}

// Exchange so strong, or a delay so long, that the intensity after the
// period falls below the smallest double ((R2eff - R20)·T beyond 708): the
// rate stays that of the quad propagation. A pulse train across the point
// where e^(-(R2eff - R20)·T) leaves the doubles; legal rates of 12000/s at
// 10 pulses per second, where a single half echo decays by e^-600 or more;
// a defective (coalescing) matrix; and a stiff three-state one (C -> B near
// 1e14/s), each decaying far beyond it.
TEST(MqcpmgStrongDecay, IntensitiesBelowTheSmallestDoubleKeepTheirRate)
{
    const double f = 3141.59;
    const std::vector<double> two = {0.0, 4.0, 3300.0, 3300.0, 15.0};
    const std::vector<double> twoFast = {-10.0, 10.0, 12000.0, 12000.0, 15.0};
    const std::vector<double> defective = {10000.0, 0.0, 5000.0, 5000.0, 15.0};   // f = 1, code 0
    const std::vector<double> threeFast = {-10.0, 10.0, 20.0, -20.0, 12000.0, 12000.0,
                                           12000.0, 12000.0, 12000.0, 15.0};
    const std::vector<double> threeP = {-10.0, 10.0, 20.0, -20.0, 0.3, 0.3, 12000.0, 12000.0, 12000.0, 15.0};
    std::vector<double> stiff = threeFast;
    stiff[8] = 1e-6;
    std::vector<Case> cases;
    for (int echoes : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 100, 200})
        cases.push_back({"MQCPMG_Matrix2_k", two, f, 2, echoes, echoes / 200.0});
    for (int code : {0, 4, 5})
        for (int echoes : {1, 2}) cases.push_back({"MQCPMG_Matrix2_k", twoFast, f, code, echoes, 0.2 * echoes});
    for (int code : {1, 4}) cases.push_back({"MQCPMG_Matrix3_k", threeFast, f, code, 1, 0.2});
    cases.push_back({"MQCPMG_Matrix3_p", threeP, f, 4, 1, 0.2});
    for (int echoes : {10, 11}) cases.push_back({"MQCPMG_Matrix2_k", defective, 1.0, 0, echoes, echoes / 20.0});
    for (int code : {0, 4}) cases.push_back({"MQCPMG_Matrix3_k", stiff, f, code, 2, 0.4});
    double worst = 0.0, strongest = 0.0;
    for (const Case& c : cases) {
        double want = reference(c), got = modelValue(c);
        ASSERT_TRUE(std::isfinite(want)) << c.model << " code " << c.code << " N " << c.echoes;
        strongest = std::fmax(strongest, (want - c.p.back()) * c.T);
        double err = std::fabs(got - want) / want;
        worst = std::fmax(worst, std::isnan(err) ? INFINITY : err);
        EXPECT_LE(err, 1e-9) << c.model << " code " << c.code << " N " << c.echoes << " T " << c.T << ": got "
                             << got << " want " << want;
    }
    EXPECT_GT(strongest, 2000.0);
    std::cout << "strong decay: worst relative error " << worst << ", largest (R2eff - R20)·T " << strongest << "\n";
}

TEST(MqcpmgPropagators, RandomLegalDrawsMatchThePreciseReference)
{
    std::mt19937 rng(17122026);
    std::vector<Case> cases;
    for (const char* m : {"MQCPMG_Matrix2_p", "MQCPMG_Matrix2_k", "MQCPMG_Matrix3_p", "MQCPMG_Matrix3_k"})
        for (int i = 0; i < 75; ++i) cases.push_back(randomCase(rng, m));
    worstError(cases, "random legal draws");
}
