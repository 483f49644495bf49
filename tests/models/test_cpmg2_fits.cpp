// Every two-state CPMG model is selected by name and fitted end to end: the
// program recovers the parameters that made its data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_cpmg2_fit_support.h"

using namespace cpmgtest;

namespace {

const double fields[2] = {318.3348, 509.3357};   // 15N at 500 and 800 MHz

// Points at eight pulse rates per field; pOf gives the true parameters of a
// point from its field number (1, 2).
std::vector<FitPoint> twoFields(double temp, const std::string& firstDigit,
                                const std::vector<double>& extraX, const std::string& lastDigits,
                                const std::function<std::vector<double>(int)>& pOf)
{
    // Sixteen points per call: eight pulse rates on each of the two fields.
    std::vector<FitPoint> pts;
    for (int field = 1; field <= 2; ++field)
        for (int n = 1; n <= 8; ++n) {
            FitPoint pt;
            // Pulse rates run 250, 500, ..., 2000; extraX follows the field factor, so a probe,
            // sequence code, concentration or titration factor lands in x[3].
            pt.x = std::vector<double>{250.0 * n, temp, fields[field - 1]};
            for (double v : extraX) pt.x.push_back(v);
            // Index digits are firstDigit, then the field number, then lastDigits, e.g. "0" + "2"
            // + "1" gives "021".
            pt.index = firstDigit + std::to_string(field) + lastDigits;
            // inputFile evaluates the model at these values to make y, so they must be in the
            // model's slot order.
            pt.p = pOf(field);
            pts.push_back(pt);
        }
    return pts;
}

}  // namespace

TEST(Cpmg2Fits, RichardsFormsRecoverTheirParameters)
{
    // R20 differs per field, matching the R20_0_1 and R20_0_2 declarations, which each start 1
    // below their truth.
    auto r20 = [](int field) { return field == 1 ? 8.0 : 11.0; };
    // Noiseless data; every PAR line starts away from the truth, and each fitted value must land
    // within the default relative 1e-4.
    FitCase richards{"CPMG_Richards",
                     {"PAR dw 2.3", "PAR kex 1000", "PAR papb 0.05", "PAR R20_0_1 7", "PAR R20_0_2 10"},
                     {{"dw", 2.0}, {"kex", 1200.0}, {"papb", 0.06}, {"R20_0_1", 8.0}, {"R20_0_2", 11.0}},
                     twoFields(298.0, "0", {}, "", [&](int f) {
                         return std::vector<double>{2.0, 1200.0, 0.06, r20(f)};
                     })};
    expectFitRecoversTruth(richards);

    // Same data layout with pb as the third slot, true value 0.065.
    FitCase byPb{"CPMG_Richards_p",
                 {"PAR dw 2.3", "PAR kex 1000", "PAR pb 0.05", "PAR R20_0_1 7", "PAR R20_0_2 10"},
                 {{"dw", 2.0}, {"kex", 1200.0}, {"pb", 0.065}, {"R20_0_1", 8.0}, {"R20_0_2", 11.0}},
                 twoFields(298.0, "0", {}, "", [&](int f) {
                     return std::vector<double>{2.0, 1200.0, 0.065, r20(f)};
                 })};
    expectFitRecoversTruth(byPb);

    // Both rates are fitted separately, kab = 80 and kba = 1100, from starts of 70 and 1000.
    FitCase byRates{"CPMG_Richards_k",
                    {"PAR dw 2.3", "PAR kab 70", "PAR kba 1000", "PAR R20_0_1 7", "PAR R20_0_2 10"},
                    {{"dw", 2.0}, {"kab", 80.0}, {"kba", 1100.0}, {"R20_0_1", 8.0}, {"R20_0_2", 11.0}},
                    twoFields(298.0, "0", {}, "", [&](int f) {
                        return std::vector<double>{2.0, 80.0, 1100.0, r20(f)};
                    })};
    expectFitRecoversTruth(byRates);

    // The probe is the third index digit; dw depends on it.
    FitCase probes{"CPMG_Richards_probes",
                   {"PAR dw_1 2.3", "PAR kex 1000", "PAR papb 0.05", "PAR R20_0_1_1 7", "PAR R20_0_2_1 10"},
                   {{"dw_1", 2.0}, {"kex", 1200.0}, {"papb", 0.06}, {"R20_0_1_1", 8.0}, {"R20_0_2_1", 11.0}},
                   twoFields(298.0, "0", {1.0}, "1", [&](int f) {
                       // x[3] = 1.0 and index "0f1" place every point on probe 1, so dw_1 and
                       // R20_0_f_1 are the names fitted.
                       return std::vector<double>{2.0, 1200.0, 0.06, r20(f)};
                   })};
    expectFitRecoversTruth(probes);
}

TEST(Cpmg2Fits, RdcRecoversTheCouplingFromThreeSequences)
{
    // One undivided R20 covers both fields here: the truth uses 10 on each.
    FitCase rdc{"CPMG_RDC",
                {"PAR dw 2.3", "PAR dJ 10", "PAR kex 1000", "PAR papb 0.05", "PAR R20 9"},
                {{"dw", 2.0}, {"dJ", 40.0}, {"kex", 1200.0}, {"papb", 0.06}, {"R20", 10.0}},
                {}};
    // Codes 0, 1 and 2 go into x[3] while the index stays "0f0" for all, so the three sequences
    // share every parameter; 48 points in all.
    for (double code : {0.0, 1.0, 2.0}) {
        auto pts = twoFields(298.0, "0", {code}, "0", [](int) {
            return std::vector<double>{2.0, 40.0, 1200.0, 0.06, 10.0};
        });
        // Points of all three codes are appended into one set.
        rdc.points.insert(rdc.points.end(), pts.begin(), pts.end());
    }
    expectFitRecoversTruth(rdc);
}

TEST(Cpmg2Fits, FastExchangeAndTorchiaForms)
{
    auto r20 = [](int field) { return field == 1 ? 8.0 : 11.0; };
    // Parameters in slot order kex, pdw, R20, as registered; no dw is declared.
    FitCase meiboom{"CPMG_Meiboom",
                    {"PAR kex 3000", "PAR pdw 0.15", "PAR R20_0_1 7", "PAR R20_0_2 10"},
                    {{"kex", 2500.0}, {"pdw", 0.2}, {"R20_0_1", 8.0}, {"R20_0_2", 11.0}},
                    twoFields(298.0, "0", {}, "", [&](int f) {
                        return std::vector<double>{2500.0, 0.2, r20(f)};
                    })};
    expectFitRecoversTruth(meiboom);

    FitCase torchia{"CPMG_Torchia",
                    {"PAR dw 2.3", "PAR kex 1000", "PAR papb 0.05", "PAR R20_0_1 7", "PAR R20_0_2 10"},
                    {{"dw", 2.0}, {"kex", 1200.0}, {"papb", 0.06}, {"R20_0_1", 8.0}, {"R20_0_2", 11.0}},
                    twoFields(298.0, "0", {}, "", [&](int f) {
                        return std::vector<double>{2.0, 1200.0, 0.06, r20(f)};
                    })};
    expectFitRecoversTruth(torchia);

    // A single R20 of 6.5 for both fields, started at 4.
    FitCase constant{"CPMG_const", {"PAR R20 4"}, {{"R20", 6.5}},
                     twoFields(298.0, "0", {}, "", [](int) { return std::vector<double>{6.5}; })};
    expectFitRecoversTruth(constant);
}

TEST(Cpmg2Fits, TemperatureSeriesRecoversEnthalpiesAndEntropies)
{
    // Index digit 1 is the temperature, digit 2 the field; kab near 300 and
    // kba near 3000 s^-1 at 290 K.
    FitCase temp2{"CPMG_TEMP2",
                  {"PAR dw 2.2", "PAR dHab 19.3", "PAR dHba 19.7", "PAR dSab 0.0195", "PAR dSba 0.0255",
                   "PAR R20 9"},
                  {{"dw", 2.0}, {"dHab", 19.45}, {"dHba", 19.59}, {"dSab", 0.02}, {"dSba", 0.025},
                   {"R20", 10.0}},
                  {}};
    // Three temperatures, each with its own first index digit 1, 2 or 3 via t + 1.
    const double temps[3] = {280.0, 290.0, 300.0};
    for (int t = 0; t < 3; ++t) {
        auto pts = twoFields(temps[t], std::to_string(t + 1), {}, "", [](int) {
            return std::vector<double>{2.0, 19.45, 19.59, 0.02, 0.025, 10.0};
        });
        temp2.points.insert(temp2.points.end(), pts.begin(), pts.end());
    }
    // The tolerance is relaxed tenfold to 1e-3 for this model.
    expectFitRecoversTruth(temp2, 1e-3);
}

TEST(Cpmg2Fits, BindingModelsRecoverTheirRates)
{
    // Index digit 3 is the concentration; [B]kon depends on it.
    FitCase bind2{"CPMG_Bind2",
                  {"PAR dw 2.3", "PAR Bkon_0_1 150", "PAR Bkon_0_2 250", "PAR koff 1000", "PAR R20 9"},
                  {{"dw", 2.0}, {"Bkon_0_1", 100.0}, {"Bkon_0_2", 200.0}, {"koff", 1100.0}, {"R20", 10.0}},
                  {}};
    // The concentration code c goes into x[3] and the last index digit, and the true Bkon is 100 *
    // c, giving Bkon_0_1 = 100 and Bkon_0_2 = 200.
    for (int c = 1; c <= 2; ++c) {
        // The temperature coordinate is 0.0 for the binding models.
        auto pts = twoFields(0.0, "0", {double(c)}, std::to_string(c), [c](int) {
            return std::vector<double>{2.0, 100.0 * c, 1100.0, 10.0};
        });
        bind2.points.insert(bind2.points.end(), pts.begin(), pts.end());
    }
    expectFitRecoversTruth(bind2);

    // Totals A0 and B0 fixed; the ligand is titrated by the factor x[3].
    FitCase bind2c{"CPMG_Bind2c",
                   {"PAR dw 2.3", "PAR kon 15", "PAR koff 1000", "FIXED A0 5e-4", "FIXED B0 4e-4", "PAR R20 9"},
                   {{"dw", 2.0}, {"kon", 20.0}, {"koff", 800.0}, {"R20", 10.0}},
                   {}};
    // A0 and B0 are FIXED and absent from truth, but each point's parameters still carry 5e-4 and
    // 4e-4 so y is made with the same totals.
    const double factors[3] = {0.5, 1.0, 2.0};
    for (int c = 0; c < 3; ++c) {
        // The titration factor goes into x[3] and the index ends in c + 1, giving three
        // concentration codes of sixteen points each.
        auto pts = twoFields(0.0, "0", {factors[c]}, std::to_string(c + 1), [](int) {
            return std::vector<double>{2.0, 20.0, 800.0, 5e-4, 4e-4, 10.0};
        });
        bind2c.points.insert(bind2c.points.end(), pts.begin(), pts.end());
    }
    expectFitRecoversTruth(bind2c);
}

TEST(Cpmg2Fits, PulseRateBelowTenStopsTheProgram)
{
    std::string dir = freshDir("cpmg_fit_rate_stop");
    // Five points with the second at rate 9.99; one bad rate among valid ones must stop the whole
    // run rather than be skipped.
    writeFile(dir + "/fit.in",
              "FUNCTION CPMG_Richards\nMETHOD ONE\nSET s\nPAR dw 2\nPAR kex 1000\nPAR papb 0.05\n"
              "PAR R20 8\nDATA 100 * 300 01 12 0.2\nDATA 9.99 * 300 01 13 0.2\n"
              "DATA 200 * 300 01 11 0.2\nDATA 400 * 300 01 10 0.2\nDATA 800 * 300 01 9 0.2\n");
    RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
    // Exit status 1, the exact rate message on stderr and nothing on stdout.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "1/tcp is too short. Check the input file\n");
    EXPECT_EQ(r.out, "");
}
