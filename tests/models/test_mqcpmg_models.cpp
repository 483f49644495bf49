// Values of the MQ-CPMG models against independent computations: the exact
// two-site CPMG eigenvalue for the single-frequency closed forms, and an
// explicit propagation of every coherence pathway for the multiple-quantum
// closed forms and the propagator models.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_cpmg2_support.h"
#include "test_mqcpmg_support.h"

using cpmgtest::model;
using cpmgtest::point;
using cpmgtest::value;

namespace {

constexpr double fieldFactor = 2.0 * 3.14159265358979323846 * 600.0;   // rad/s per ppm of 1H at 600 MHz

// x of a point: pulse rate, T, T of MQCPMG_Richards, field factor, code.
std::vector<double> xs(double nu, double T, double code, double T2 = 0.0, double f = fieldFactor)
{
    return {nu, T, T2, f, code};
}

double at(const std::string& name, const std::vector<double>& x, const std::vector<double>& p)
{
    return value(model(name), point(x, p.size()), p);
}

// Pulse rate of nEchoes echoes in T (2*nEchoes refocusing pulses).
double rateOf(int nEchoes, double T) { return 2.0 * nEchoes / T; }

struct TwoStateCase {
    double dwN, dwH, kex, pb;
};

const std::vector<TwoStateCase> twoStateCases = {
    {-0.2, 0.3, 500.0, 0.05},     // opposite signs, as 15N and 1H of an amide in one field unit
    {0.45, 0.1, 1500.0, 0.12},
    {-0.05, -0.6, 150.0, 0.3},
};

}  // namespace

TEST(MqcpmgClosedForms, SingleFrequencyCodesGiveTheExactTwoSiteEigenvalue)
{
    // Codes 0 to 3 act through one frequency; T (x[1], x[2]) is not read.
    const double R20 = 7.0;
    for (const TwoStateCase& c : twoStateCases)
        for (int code = 0; code < 4; ++code)
            for (double nu : {40.0, 300.0, 2000.0}) {
                double wN = c.dwN * fieldFactor, wH = c.dwH * fieldFactor;
                double w[4] = {wN, wH, wH - wN, wN + wH};
                double papb = c.pb * (1.0 - c.pb);
                double want = cpmgtest::exactR2effPapb(w[code], c.kex, papb, R20, nu);
                double tol = 1e-7 * std::fabs(want) + 1e-9;
                std::vector<double> x = xs(nu, 0.0, code, 0.0);
                EXPECT_NEAR(at("MQCPMG_Richards", x, {c.dwN, c.dwH, c.kex, papb, R20}), want, tol)
                    << code << " " << nu;
                EXPECT_NEAR(at("MQCPMG_Richards_p", x, {c.dwN, c.dwH, c.kex, c.pb, R20}), want, tol);
                EXPECT_NEAR(at("MQCPMG_Richards_k", x, {c.dwN, c.dwH, c.pb * c.kex, (1 - c.pb) * c.kex, R20}),
                            want, tol);
            }
}

TEST(MqcpmgClosedForms, LargeArgumentFormMatchesTheEigenvalue)
{
    // kex*tau far beyond 710: the acosh form would overflow.
    for (int code = 0; code < 4; ++code) {
        double nu = 10.0;
        double papb = 0.05 * 0.95;
        std::vector<double> p = {1.5, -2.0, 12000.0, papb, 3.0};
        double w[4] = {1.5 * fieldFactor, -2.0 * fieldFactor, -3.5 * fieldFactor, -0.5 * fieldFactor};
        double want = cpmgtest::exactR2effPapb(w[code], 12000.0, papb, 3.0, nu);
        double got = at("MQCPMG_Richards", xs(nu, 0.0, code), p);
        EXPECT_NEAR(got, want, 1e-7 * want) << code;
    }
}

TEST(MqcpmgClosedForms, MultipleQuantumCodesFollowTheExactPathways)
{
    // Codes 4 and 5 against the explicit propagation of the four MQ
    // pathways, for a minor state of one or two percent. The closed form is
    // an approximation: it stays within about 3 % of the exchange
    // contribution there, while a wrong frequency pairing misses by far more.
    struct Case {
        double dwN, dwH, kex, pb;
    };
    const std::vector<Case> cases = {
        {-0.2, 0.3, 500.0, 0.02},
        {0.4, 0.15, 1500.0, 0.02},
        {-0.1, -0.25, 300.0, 0.01},
    };
    const double T = 0.02, R20 = 5.0;
    for (const Case& c : cases)
        for (int code = 4; code < 6; ++code)
            for (int nEchoes : {2, 4, 10, 30}) {
                double nu = rateOf(nEchoes, T);
                mqtest::Exchange e = mqtest::twoStates(c.pb * c.kex, (1 - c.pb) * c.kex, c.dwN * fieldFactor,
                                                       c.dwH * fieldFactor);
                double want = mqtest::pathwayR2(e, code, nu, nEchoes) + R20;
                double papb = c.pb * (1.0 - c.pb);
                double got = at("MQCPMG_Richards", xs(nu, 99.0, code, T), {c.dwN, c.dwH, c.kex, papb, R20});
                EXPECT_NEAR(got, want, 0.035 * (want - R20) + 0.01) << code << " " << nEchoes << " " << c.kex;
                EXPECT_NEAR(at("MQCPMG_Richards_p", xs(nu, T, code, 99.0), {c.dwN, c.dwH, c.kex, c.pb, R20}),
                            got, 1e-9 * got);
                EXPECT_NEAR(at("MQCPMG_Richards_k", xs(nu, T, code, 99.0),
                               {c.dwN, c.dwH, c.pb * c.kex, (1 - c.pb) * c.kex, R20}),
                            got, 1e-9 * got);
            }
}

TEST(MqcpmgClosedForms, OnlyTheMultipleQuantumCodesReadT)
{
    std::vector<double> p = {-0.2, 0.3, 500.0, 0.04, 5.0};
    std::vector<double> pp = {-0.2, 0.3, 500.0, 0.05, 5.0};
    for (int code = 0; code < 6; ++code) {
        bool mq = code >= 4;
        double base = at("MQCPMG_Richards", xs(200.0, 0.02, code, 0.02), p);
        EXPECT_EQ(at("MQCPMG_Richards", xs(200.0, 0.04, code, 0.02), p), base) << code;
        EXPECT_EQ(at("MQCPMG_Richards", xs(200.0, 0.02, code, 0.04), p) == base, !mq) << code;
        double baseP = at("MQCPMG_Richards_p", xs(200.0, 0.02, code, 0.02), pp);
        EXPECT_EQ(at("MQCPMG_Richards_p", xs(200.0, 0.02, code, 0.04), pp), baseP) << code;
        EXPECT_EQ(at("MQCPMG_Richards_p", xs(200.0, 0.04, code, 0.02), pp) == baseP, !mq) << code;
    }
}

TEST(MqcpmgClosedForms, CorrectionFactorIsContinuousAcrossTheOverflowOfItsSines)
{
    // The sines of the correction factor grow as exp(kex/nu) and
    // exp(kex/(2 nu)): they overflow near kex/nu = 710 and 1420. The value
    // must run smoothly through both, at its large-kex limit.
    const double T = 0.02, nu = 10.0;
    for (int code = 4; code < 6; ++code)
        for (double from : {700.0, 1410.0}) {
            std::vector<double> values;
            for (double ratio = from; ratio <= from + 20.0; ratio += 0.5) {
                double v = at("MQCPMG_Richards_p", xs(nu, T, code), {-0.2, 0.3, ratio * nu, 0.03, 5.0});
                ASSERT_TRUE(std::isfinite(v)) << code << " " << ratio;
                values.push_back(v);
            }
            // Smooth: second differences tiny against the slope.
            for (size_t i = 1; i + 1 < values.size(); ++i) {
                double second = values[i + 1] - 2.0 * values[i] + values[i - 1];
                double slope = std::fabs(values[i + 1] - values[i - 1]);
                EXPECT_LT(std::fabs(second), 1e-2 * slope + 1e-12) << code << " " << from << " " << i;
            }
        }
}

TEST(MqcpmgClosedForms, PapbAboveAQuarterIsOutsideTheDomain)
{
    double v = at("MQCPMG_Richards", xs(200.0, 0.02, 0, 0.02), {-0.2, 0.3, 500.0, 0.26, 5.0});
    EXPECT_FALSE(std::isfinite(v));
}

// --- propagator models ---

namespace {

struct PathCase {
    const char* model;
    int code;
    int nEchoes;
};

// Every code, even and odd echo counts (1 included), both parametrisations;
// the long trains need every bit of the power of the two-echo propagator.
std::vector<PathCase> pathCases()
{
    std::vector<PathCase> cases;
    for (const char* m : {"MQCPMG_Matrix2_p", "MQCPMG_Matrix2_k", "MQCPMG_Matrix3_p", "MQCPMG_Matrix3_k"})
        for (int code = 0; code < 6; ++code)
            for (int n : {1, 2, 3, 4, 7, 12, 29, 46}) cases.push_back({m, code, n});
    return cases;
}

// Parameters of each propagator model for one exchange system, and the
// system as the pathway propagation sees it.
struct System {
    std::vector<double> p;
    mqtest::Exchange e;
};

System systemFor(const std::string& name, double R20)
{
    System s;
    if (name == "MQCPMG_Matrix2_p") {
        double kex = 700.0, pb = 0.08;
        s.p = {-0.25, 0.35, kex, pb, R20};
        s.e = mqtest::twoStates(pb * kex, (1 - pb) * kex, -0.25 * fieldFactor, 0.35 * fieldFactor);
    } else if (name == "MQCPMG_Matrix2_k") {
        // The second state is the more populated one: its intensities count.
        double kab = 900.0, kba = 400.0;
        s.p = {0.3, 0.12, kab, kba, R20};
        s.e = mqtest::twoStates(kab, kba, 0.3 * fieldFactor, 0.12 * fieldFactor);
    } else {
        double pb = 0.07, pc = 0.04;
        double dw[4] = {-0.25, 0.35, 0.4, 0.15};
        s.e = mqtest::threeStates(pb, pc, 800.0, 300.0, 200.0, dw[0] * fieldFactor, dw[1] * fieldFactor,
                                  dw[2] * fieldFactor, dw[3] * fieldFactor);
        if (name == "MQCPMG_Matrix3_p")
            s.p = {dw[0], dw[1], dw[2], dw[3], pb, pc, 800.0, 300.0, 200.0, R20};
        else
            s.p = {dw[0], dw[1], dw[2], dw[3], s.e.rate[0][1], s.e.rate[1][0], s.e.rate[1][2],
                   s.e.rate[2][0], s.e.rate[0][2], R20};
    }
    return s;
}

}  // namespace

TEST(MqcpmgPropagators, EveryCodeAndEchoCountFollowsTheExplicitPathways)
{
    const double T = 0.03, R20 = 6.0;
    for (const PathCase& c : pathCases()) {
        System s = systemFor(c.model, R20);
        double nu = rateOf(c.nEchoes, T);
        double want = mqtest::pathwayR2(s.e, c.code, nu, c.nEchoes) + R20;
        double got = at(c.model, xs(nu, T, c.code), s.p);
        EXPECT_NEAR(got, want, 1e-9 * std::fabs(want)) << c.model << " code " << c.code << " N " << c.nEchoes;
    }
}

TEST(MqcpmgPropagators, ParametrisationsAgree)
{
    const double T = 0.02;
    for (int code = 0; code < 6; ++code)
        for (int n : {1, 4, 9}) {
            std::vector<double> x = xs(rateOf(n, T), T, code);
            double kex = 650.0, pb = 0.1;
            double byP = at("MQCPMG_Matrix2_p", x, {0.2, -0.3, kex, pb, 4.0});
            double byK = at("MQCPMG_Matrix2_k", x, {0.2, -0.3, pb * kex, (1 - pb) * kex, 4.0});
            EXPECT_NEAR(byP, byK, 1e-9 * byP) << code << " " << n;
            System s3 = systemFor("MQCPMG_Matrix3_p", 4.0), k3 = systemFor("MQCPMG_Matrix3_k", 4.0);
            EXPECT_NEAR(at("MQCPMG_Matrix3_p", x, s3.p), at("MQCPMG_Matrix3_k", x, k3.p), 1e-9 * byP)
                << code << " " << n;
        }
}

TEST(MqcpmgPropagators, ThreeStatesWithAnEmptyThirdStateAreTwoStates)
{
    const double T = 0.02;
    for (int code = 0; code < 6; ++code)
        for (int n : {1, 2, 5}) {
            std::vector<double> x = xs(rateOf(n, T), T, code);
            double two = at("MQCPMG_Matrix2_p", x, {0.2, -0.3, 650.0, 0.1, 4.0});
            double three = at("MQCPMG_Matrix3_p", x, {0.2, -0.3, 0.9, 0.5, 0.1, 0.0, 650.0, 300.0, 200.0, 4.0});
            EXPECT_NEAR(three, two, 1e-9 * two) << code << " " << n;
        }
}

TEST(MqcpmgPropagators, TheTwoMultipleQuantumCodesDiffer)
{
    // 15N and 1H refocusing pulses leave partners of opposite frequency.
    std::vector<double> x4 = xs(rateOf(3, 0.02), 0.02, 4), x5 = xs(rateOf(3, 0.02), 0.02, 5);
    std::vector<double> p2 = {0.2, -0.3, 650.0, 0.1, 4.0};
    EXPECT_GT(std::fabs(at("MQCPMG_Matrix2_p", x4, p2) - at("MQCPMG_Matrix2_p", x5, p2)), 0.1);
    System s3 = systemFor("MQCPMG_Matrix3_p", 4.0);
    EXPECT_GT(std::fabs(at("MQCPMG_Matrix3_p", x4, s3.p) - at("MQCPMG_Matrix3_p", x5, s3.p)), 0.1);
}

TEST(MqcpmgPropagators, EchoCountIsTheNearestIntegerOfTTimesRate)
{
    // T*nu of 1.9999998 and of 66.66666 * 0.03 count two pulses (N = 1);
    // T*nu = 40.0000001 counts 40 (N = 20).
    std::vector<double> p = {0.2, -0.3, 650.0, 0.1, 4.0};
    double exact1 = at("MQCPMG_Matrix2_p", xs(2.0 / 0.03, 0.03, 4), p);
    double low1 = at("MQCPMG_Matrix2_p", xs(66.66666, 0.03, 4), p);
    EXPECT_TRUE(std::isfinite(low1));
    EXPECT_NEAR(low1, exact1, 1e-4 * exact1);
    EXPECT_TRUE(std::isfinite(at("MQCPMG_Matrix2_p", xs(1.9999998 / 0.03, 0.03, 4), p)));
    EXPECT_TRUE(std::isfinite(at("MQCPMG_Matrix2_p", xs(1.9 / 0.03, 0.03, 4), p)));
    System s = systemFor("MQCPMG_Matrix2_p", 6.0);
    double want20 = mqtest::pathwayR2(s.e, 4, 40.0 / 0.03, 20) + 6.0;
    EXPECT_NEAR(at("MQCPMG_Matrix2_p", xs(40.0000001 / 0.03, 0.03, 4), s.p), want20, 1e-6 * want20);
}
