// Every ZZ exchange and kinetic model is selected by name and fitted end to
// end on data made by the test's own references; the program recovers the
// parameters that made them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "test_cpmg2_fit_support.h"
#include "test_zz_kinetic_reference.h"

using namespace cpmgtest;
using zzref::ChainPoint;

namespace {

// A fit scenario: the model, its PAR and FIXED lines with starting values, the parameter values
// the report must reproduce, and the DATA text.
struct KineticFit {
    std::string model;
    std::vector<std::string> declarations;
    std::map<std::string, double> truth;
    std::string data;   // DATA lines
};

// One DATA line: x values, index digits, y and an error of 1 % + 0.001.
std::string dataLine(const std::vector<double>& x, const std::string& index, double y)
{
    std::string line = "DATA";
    for (double v : x) line += " " + number(v);
    // For y = 0.5 the error is 0.006; the 0.001 keeps the error positive where the decay has
    // reached 0.
    return line + " " + index + " " + number(y) + " " + number(0.01 * std::fabs(y) + 0.001) + "\n";
}

void expectFitRecovers(const KineticFit& c, double relTol = 1e-4)
{
    // The declarations and then the data follow this header; expectReportRecovers runs the program
    // on the text and compares the reported parameters with the truth within relTol.
    std::string text = "FUNCTION " + c.model + "\nMETHOD ONEEX\nSET fit\n";
    for (const std::string& line : c.declarations) text += line + "\n";
    expectReportRecovers(KIVAR_BIN, c.model, text + c.data, c.truth, relTol);
}

// Times of a kinetic series that runs far past exp's range at the truth.
const double lateTimes[] = {0, 0.5, 1, 2, 3, 5, 8, 12, 20, 60, 300, 1200, 3600};

}  // namespace

// k*t reaches 1080 at the truth: a decay that is simply complete.
TEST(KineticFits, DecayRecordedFarPastExpRangeRecoversItsRate)
{
    KineticFit m0{"Model0", {"PAR i0 0.9", "PAR k 0.2"}, {{"i0", 1.0}, {"k", 0.3}}, ""};
    // At k = 0.3 the last time, 3600, gives exp(-1080), which is 0 in double, so the late points
    // carry y = 0 with error 0.001.
    for (double t : lateTimes) m0.data += dataLine({t, 10, 1}, "11", std::exp(-0.3 * t));
    expectFitRecovers(m0, 1e-6);

    KineticFit r1{"ZZ_R1", {"PAR I0 4", "PAR R1 12"}, {{"I0", 5.0}, {"R1", 20.0}}, ""};
    // R1 t reaches 1200 at t = 60, again far past exp's range.
    for (double t : {0.0, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 2.0, 10.0, 60.0})
        r1.data += dataLine({t, 0, 0, 0}, "111", 5.0 * std::exp(-20.0 * t));
    expectFitRecovers(r1, 1e-6);
}

TEST(KineticFits, ChainModelsRecoverTheirFactorsAndRates)
{
    const double times[] = {1, 4, 15, 40};
    KineticFit m1{"Model1",
                  {"PAR i0 0.95", "PAR a 0.7", "PAR b 0.5", "PAR k 0.04"},
                  {{"i0", 1.0}, {"a", 0.8}, {"b", 0.6}, {"k", 0.05}},
                  ""};
    KineticFit m2{"Model2",
                  {"PAR i0 0.95", "PAR a 0.6", "PAR k1 0.03", "PAR k2 0.08"},
                  {{"i0", 1.0}, {"a", 0.7}, {"k1", 0.02}, {"k2", 0.1}},
                  ""};
    for (int n = 1; n <= 10; ++n)
        for (double t : times) {
            // These chain models do not use c3 and c4, so both are 0; the long double references
            // are cast to double for the DATA lines.
            ChainPoint q{t, 10, (double)n, 0, 0};
            m1.data += dataLine({t, 10, (double)n}, "11", (double)zzref::model1Ref(q, 1.0, 0.8, 0.6, 0.05));
            m2.data += dataLine({t, 10, (double)n}, "11", (double)zzref::model2Ref(q, 1.0, 0.7, 0.02, 0.1));
        }
    expectFitRecovers(m1);
    expectFitRecovers(m2);
}

TEST(KineticFits, BindingChainModelsRecoverKdAndTurnover)
{
    KineticFit m10{"Model10",
                   {"PAR i0 0.95", "PAR a 0.85", "PAR b 0.75", "PAR kd 1.3e-3", "PAR kcat 4"},
                   {{"i0", 1.0}, {"a", 0.9}, {"b", 0.7}, {"kd", 1e-3}, {"kcat", 5.0}},
                   ""};
    KineticFit m20{"Model20",
                   {"PAR i0 0.95", "PAR a 0.8", "PAR kd 1.3e-3", "PAR kcat1 2.5", "PAR kcat2 0.4"},
                   {{"i0", 1.0}, {"a", 0.85}, {"kd", 1e-3}, {"kcat1", 2.0}, {"kcat2", 0.5}},
                   ""};
    // c4 stays at 2e-4 while c3 takes three values, so the references solve the binding
    // equilibrium with the complex below both.
    for (double c3 : {2e-5, 1e-4, 5e-4})
        for (int n : {1, 3, 6, 10})
            for (double t : {1.0, 3.0, 10.0, 30.0}) {
                ChainPoint q{t, 10, (double)n, c3, 2e-4};
                std::vector<double> x = {t, 10, (double)n, c3, 2e-4};
                m10.data += dataLine(x, "11", (double)zzref::model10Ref(q, 1.0, 0.9, 0.7, 1e-3, 5.0));
                m20.data += dataLine(x, "11", (double)zzref::model20Ref(q, 1.0, 0.85, 1e-3, 2.0, 0.5));
            }
    expectFitRecovers(m10);
    expectFitRecovers(m20);
}

TEST(ZZFits, Bind2cRecoversOnAndOffRatesFromATitratedSeries)
{
    KineticFit zz{"ZZ_Bind2c",
                  {"PAR I0 0.9", "PAR kon 0.07", "PAR koff 14", "PAR R10f 1.2", "PAR R10b 3.5",
                   "FIXED A0 0.001", "FIXED B0 0.001"},
                  {{"I0", 1.0}, {"kon", 0.1}, {"koff", 10.0}, {"R10f", 1.5}, {"R10b", 3.0}},
                  ""};
    for (double conc : {0.0, 0.25, 0.5, 1.0, 2.0})
        for (double t : {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4, 0.8}) {
            // The fixed B0 = 1e-3 scales conc inside zzFree. The series at conc = 0 has no ligand
            // and constrains R10f alone, and the others tie kon and koff to the exchange.
            zzref::ZZCase c{1.0, 0.1, 10.0, 1.5, 3.0, 1e-3, 1e-3, conc, t, ""};
            zz.data += dataLine({t, 0, 0, conc}, "111", (double)zzref::zzFree(c));
        }
    expectFitRecovers(zz);
}
