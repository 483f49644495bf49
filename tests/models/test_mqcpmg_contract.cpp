// Registration of the MQ-CPMG family, its input checks with their messages,
// and the derivative rules of the model contract.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// Expected registration of one model: its name, its equation text and its parameter rows in slot
// order. mqTable holds seven of them, and the registry test compares entry i with registry index
// first + i, so the table must stay in registry order.
struct Registered {
    const char* name;
    const char* eqn;
    std::vector<ParmRow> parms;
};

// Parameter rows that several entries share. Each row gives a name, a lower bound, an upper bound
// and a three-character string, and all of them are compared exactly as written.
const ParmRow dwN = {"dwN", -12000, 12000, "000"}, dwH = {"dwH", -12000, 12000, "000"};
const ParmRow R20 = {"R20", 0.1, 100, "111"};
const ParmRow dw3[4] = {{"dwabN", -12000, 12000, "000"}, {"dwabH", -12000, 12000, "000"},
                     {"dwacN", -12000, 12000, "000"}, {"dwacH", -12000, 12000, "000"}};

const std::vector<Registered> mqTable = {
    {"MQCPMG_Richards", "f(dwN, dwH, kex, papb, R20)",
     {dwN, dwH, {"kex", 1, 12000, "100"}, {"papb", 0.001, 0.249, "100"}, R20}},
    {"MQCPMG_Richards_p", "f(dwN, dwH, kex, pb, R20)",
     {dwN, dwH, {"kex", 1, 12000, "100"}, {"pb", 0.005, 0.249, "100"}, R20}},
    {"MQCPMG_Richards_k", "f(dwN, dwH, kab, kba, R20)",
     {dwN, dwH, {"kab", 1, 12000, "100"}, {"kba", 1, 12000, "100"}, R20}},
    {"MQCPMG_Matrix2_p", "f(dwN, dwH, kex, pb, R20)",
     {dwN, dwH, {"kex", 1, 12000, "100"}, {"pb", 0.005, 0.49, "100"}, R20}},
    {"MQCPMG_Matrix2_k", "f(dwN, dwH, kab, kba, R20)",
     {dwN, dwH, {"kab", 1, 12000, "100"}, {"kba", 1, 12000, "100"}, R20}},
    {"MQCPMG_Matrix3_p", "f(dwabN, dwabH, dwacN, dwacH, pb, pc, kex1, kex2, kex3, R20)",
     {dw3[0], dw3[1], dw3[2], dw3[3], {"pb", 0.005, 0.49, "100"}, {"pc", 0.005, 0.49, "100"},
      {"kex1", 0, 12000, "100"}, {"kex2", 0, 12000, "100"}, {"kex3", 0, 12000, "100"}, R20}},
    {"MQCPMG_Matrix3_k", "f(dwabN, dwabH, dwacN, dwacH, kab, kba, kca, kac, kbc, R20)",
     {dw3[0], dw3[1], dw3[2], dw3[3], {"kab", 0, 12000, "100"}, {"kba", 0, 12000, "100"},
      {"kac", 0, 12000, "100"}, {"kca", 0, 12000, "100"}, {"kbc", 0, 12000, "100"}, R20}},
};

// Physically sensible parameters of each model.
std::vector<double> typical(const std::string& name)
{
    // The last value of each set is R20. The papb value 0.0475 is pa·pb for pb = 0.05 (0.95 ×
    // 0.05). Any name not matched here, in practice MQCPMG_Matrix3_k, falls through to the final
    // return.
    if (name == "MQCPMG_Richards") return {-0.2, 0.3, 500.0, 0.0475, 5.0};
    if (name == "MQCPMG_Richards_p" || name == "MQCPMG_Matrix2_p") return {-0.2, 0.3, 500.0, 0.05, 5.0};
    // kab 25 and kba 475 add up to kex 500, and 25 = 0.05 × 500, so the k models describe the same
    // two-state system as the _p models above.
    if (name == "MQCPMG_Richards_k" || name == "MQCPMG_Matrix2_k") return {-0.2, 0.3, 25.0, 475.0, 5.0};
    if (name == "MQCPMG_Matrix3_p") return {-0.2, 0.3, 0.25, 0.1, 0.05, 0.03, 600.0, 300.0, 200.0, 5.0};
    return {-0.2, 0.3, 0.25, 0.1, 30.0, 570.0, 100.0, 190.0, 6.0, 5.0};
}

// Passed as x[3]. The cache test also uses 1.25 times this value as a second field.
constexpr double field = 3769.9111843077517;   // 2*pi*600

// x: rate nu, T = 0.02 (both T columns), field factor, code.
std::vector<double> xAt(double nu, double code, double T = 0.02) { return {nu, T, T, field, code}; }

// Takes the typical parameters of the named model and returns its plain value at x. Death tests
// call this so the process can end inside the model.
double at(const std::string& name, const std::vector<double>& x)
{
    std::vector<double> p = typical(name);
    return value(model(name), point(x, p.size()), p);
}

// The messages must match byte for byte, including the trailing newline and the indented second
// line of the code message.
const std::string rateMessage = "1/tcp is too short. Check the input file\n";
const std::string codeMessage =
    "ERROR: Unknown spin state.\n       0:15N DQ, 1:1H SQ, 2:ZQ, 3:DQ, 4:15N MQ, 5:1H MQ\n";
const std::string echoMessage = "ERROR: N is less than 2.\n";
const std::string largeRateMessage = "1/tcp is too large. Check the input file\n";
const std::string manyEchoesMessage = "ERROR: N is too large.\n";

// An Eq matcher makes EXPECT_EXIT require stderr to equal the text exactly, not just contain a
// regex match.
testing::Matcher<const std::string&> exactly(const std::string& text) { return testing::Eq(text); }

// Only the Matrix models count pulses, so only they are held to the echo-count checks.
bool isMatrixModel(const std::string& name) { return name.find("Matrix") != std::string::npos; }

const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(MqcpmgRegistry, SevenModelsInOrderWithTheirParameters)
{
    Funclib lib;
    int first = lib.Find("MQCPMG_Richards");
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < mqTable.size(); ++i) {
        const Registered& r = mqTable[i];
        expectRegistered(lib, first + static_cast<int>(i), {r.name, r.eqn, "CT-CPMG", 5, 3, 0}, r.parms);
    }
    // The mixed-case name still finds MQCPMG_Matrix2_p at first + 3, so Find does not depend on
    // case.
    EXPECT_EQ(lib.Find("mqcpmg_matrix2_P"), first + 3);
    int before = static_cast<int>(lib.size());
    EXPECT_EQ(lib.Read_MQCPMG_Funcs(0), before + 6);
}

TEST(MqcpmgInputChecks, PulseRatesThatAreNotAtLeastTenEndTheRun)
{
    // The rate is tested before the code, and before any conversion.
    for (const Registered& r : mqTable) {
        // At a rate of 10 with T = 0.2 there are 2 pulses, and the value is finite. Each rejected
        // case uses the invalid code 9, yet the rate message is expected, which proves the rate is
        // checked first. NaN must also fail the check.
        EXPECT_TRUE(std::isfinite(at(r.name, xAt(10.0, 0.0, 0.2)))) << r.name;
        for (double nu : {9.99, 0.0, -20.0, notANumber, -inf})
            EXPECT_EXIT(at(r.name, xAt(nu, 9.0)), testing::ExitedWithCode(1), exactly(rateMessage))
                << r.name << " " << nu;
    }
}

TEST(MqcpmgInputChecks, PulseRatesBeyondThe32BitLimitAreTooLarge)
{
    // Said as such before the integer part is taken (it would overflow).
    for (const Registered& r : mqTable) {
        // 2^31 − 1 is the largest rate accepted. T = 2e-8 keeps T·nu near 43, so the pulse-count
        // limit is not reached.
        EXPECT_TRUE(std::isfinite(at(r.name, xAt(2147483647.0, 0.0, 2e-8)))) << r.name;
        for (double nu : {2147483648.0, 1e15, inf})
            EXPECT_EXIT(at(r.name, xAt(nu, 9.0)), testing::ExitedWithCode(1), exactly(largeRateMessage))
                << r.name << " " << nu;
    }
}

TEST(MqcpmgInputChecks, CodesOutsideZeroToFiveEndTheRun)
{
    // 4294967296 is 2^32, which reduced modulo 2^32 would become the legal code 0. It must still
    // be rejected, as must NaN and the infinities.
    for (const Registered& r : mqTable)
        for (double code : {6.0, -1.0, notANumber, inf, -inf, 1e15, -1e15, 4294967296.0})
            EXPECT_EXIT(at(r.name, xAt(200.0, code)), testing::ExitedWithCode(1), exactly(codeMessage))
                << r.name << " " << code;
}

TEST(MqcpmgInputChecks, CodesAreTruncatedTowardZero)
{
    for (const Registered& r : mqTable) {
        // 5.9 must act as 5 and −0.5 as 0. The inequality between codes 4 and 0 shows that the
        // code really changes the value, so the equalities are not trivially true.
        EXPECT_EQ(at(r.name, xAt(200.0, 5.9)), at(r.name, xAt(200.0, 5.0))) << r.name;
        EXPECT_EQ(at(r.name, xAt(200.0, -0.5)), at(r.name, xAt(200.0, 0.0))) << r.name;
        EXPECT_NE(at(r.name, xAt(200.0, 4.0)), at(r.name, xAt(200.0, 0.0))) << r.name;
    }
}

TEST(MqcpmgInputChecks, PropagatorsNeedTwoRefocusingPulses)
{
    // T*nu rounds to the number of pulses: 1.4 is one, too few for an echo.
    for (const Registered& r : mqTable) {
        // The Richards models accept 70/s at T = 0.02 (1.4 pulses). The Matrix models need 75/s,
        // where 1.5 rounds up to 2. A T of zero, a negative T or a NaN T also leaves too few
        // pulses.
        if (!isMatrixModel(r.name)) {
            EXPECT_TRUE(std::isfinite(at(r.name, xAt(70.0, 4.0, 0.02)))) << r.name;
            continue;
        }
        EXPECT_TRUE(std::isfinite(at(r.name, xAt(75.0, 4.0, 0.02)))) << r.name;
        for (double T : {0.02, 0.0, -0.02, notANumber})
            EXPECT_EXIT(at(r.name, xAt(70.0, 4.0, T)), testing::ExitedWithCode(1), exactly(echoMessage))
                << r.name << " " << T;
    }
}

TEST(MqcpmgInputChecks, PulseCountsBeyondThe32BitLimitAreTooLarge)
{
    // 2^31 - 1 pulses are counted; 2^31 and more would overflow the count.
    for (const Registered& r : mqTable) {
        if (!isMatrixModel(r.name)) continue;
        // 2147483647/s over T = 1 gives exactly 2^31 − 1 pulses, which is accepted. Each rejected
        // pair's product goes past that limit, up to 70 × 1e300.
        EXPECT_TRUE(std::isfinite(at(r.name, xAt(2147483647.0, 0.0, 1.0)))) << r.name;
        for (auto [nu, T] : {std::pair{2147483647.0, 1.01}, {1e9, 3.0}, {70.0, 1e300}})
            EXPECT_EXIT(at(r.name, xAt(nu, 4.0, T)), testing::ExitedWithCode(1), exactly(manyEchoesMessage))
                << r.name << " " << nu << " " << T;
    }
}

TEST(MqcpmgDerivatives, ForwardDifferencesWithAnExactR20)
{
    for (const Registered& r : mqTable) {
        std::vector<double> p = typical(r.name);
        Data d = point(xAt(300.0, 4.0), p.size());
        Call c = withDerivatives(model(r.name), d, p);
        // The forward steps change p while the derivatives are taken, so every value must be put
        // back afterwards.
        EXPECT_EQ(c.p, p) << r.name << ": parameters restored";
        EXPECT_EQ(c.value, value(model(r.name), d, p)) << r.name;
        // R20 only adds to the value, so its derivative must be exactly 1. The loop below
        // therefore skips the last slot.
        EXPECT_EQ(c.dyda[d.map.back()], 1.0) << r.name;
        for (size_t k = 0; k + 1 < p.size(); ++k) {
            double want = centralDifference(model(r.name), d, p, k, 1e-5);
            // A forward step of 1e-9 relative keeps about five digits.
            EXPECT_NEAR(c.dyda[d.map[k]], want, 1e-3 * std::fabs(want) + 1e-4) << r.name << " slot " << k;
        }
        // Every even index of dyda must still hold marker, so the model may write only to the
        // slots that d.map names.
        for (size_t i = 0; i < c.dyda.size(); i += 2) EXPECT_EQ(c.dyda[i], marker) << r.name;
    }
}

TEST(MqcpmgDerivatives, FixedSlotsAreLeftAlone)
{
    for (const Registered& r : mqTable) {
        std::vector<double> p = typical(r.name);
        Data d = point(xAt(300.0, 5.0), p.size());
        std::vector<bool> allFixed(p.size(), true);
        Call c = withDerivatives(model(r.name), d, p, allFixed);
        // With every parameter fixed, no slot is written at all. With only R20 fixed, its slot
        // stays untouched while slot 0 is written.
        for (double v : c.dyda) EXPECT_EQ(v, marker) << r.name;
        std::vector<bool> onlyR20(p.size(), false);
        onlyR20.back() = true;
        Call free = withDerivatives(model(r.name), d, p, onlyR20);
        EXPECT_EQ(free.dyda[d.map.back()], marker) << r.name;
        EXPECT_NE(free.dyda[d.map[0]], marker) << r.name;
    }
}

TEST(MqcpmgDerivatives, ParameterAtZeroGetsTheAbsoluteStep)
{
    // dwN = 0 and, in the three-state model, kex3 = 0 (its lower bound).
    for (const std::string name : {"MQCPMG_Matrix2_p", "MQCPMG_Matrix3_p", "MQCPMG_Richards"}) {
        std::vector<double> p = typical(name);
        p[0] = 0.0;
        size_t zeroSlot = name == "MQCPMG_Matrix3_p" ? 8 : 0;
        p[zeroSlot] = 0.0;
        Data d = point(xAt(300.0, 4.0), p.size());
        Call c = withDerivatives(model(name), d, p);
        std::vector<double> up = p;
        up[zeroSlot] = 1e-9;
        double want = (value(model(name), d, up) - value(model(name), d, p)) / 1e-9;
        EXPECT_TRUE(std::isfinite(c.dyda[d.map[zeroSlot]])) << name;
        EXPECT_EQ(c.dyda[d.map[zeroSlot]], want) << name;
    }
}

TEST(MqcpmgPropagators, KeptDecompositionsAreCachesOnly)
{
    // Every propagator model at two rate sets, every code, two fields and
    // three echo counts: more exchange matrices than the models keep.
    std::vector<SweepCall> calls;
    for (const Registered& r : mqTable) {
        if (!isMatrixModel(r.name)) continue;
        // There are four Matrix models × 2 scales × 6 codes × 2 fields × 3 echo counts, giving 288
        // calls. Scaling moves the second-to-last parameter.
        for (double scale : {1.0, 1.1})
            for (int code = 0; code < 6; ++code)
                for (double f : {field, 1.25 * field})
                    for (int n : {1, 4, 9}) {
                        std::vector<double> p = typical(r.name);
                        p.end()[-2] *= scale;
                        // A rate of n/0.01 over T = 0.02 gives 2n pulses, so n = 4 means a rate of
                        // 400/s and 8 pulses.
                        std::vector<double> x = xAt(n / 0.01, code);
                        x[3] = f;
                        calls.push_back({model(r.name), point(x, p.size()), p});
                    }
    }
    // Each value must be the same whatever order the calls run in, so any kept decomposition can
    // only save work and never change a result.
    expectIndependentOfCallOrder(calls);
}
