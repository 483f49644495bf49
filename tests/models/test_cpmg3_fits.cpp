// End-to-end: a three-state fit of noisy two-field data made by the exact
// propagator, every model selected by name and fitted by the program, the
// binding model at kon1 = kon2 = 0, and the Monte Carlo noise of the
// temperature models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../fit/AnalysisRun.h"
#include "RunProgram.h"
#include "test_cpmg2_fit_support.h"
#include "test_cpmg3_support.h"

using namespace cpmgtest;
using namespace cpmg3test;

namespace {

// Factors that turn a shift in ppm into rad/s, one per field; the index f of each loop below picks
// the field, and f + 1 gives the digit of the data index, 01 or 02, that ties a point to R20_0_1
// or R20_0_2.
const double fields[2] = {318.3348, 509.3357};   // 15N at 500 and 800 MHz: ppm to rad/s

// Standard Gaussian numbers of a fixed stream (Box-Muller on mt19937).
struct Noise {
    std::mt19937 gen;
    explicit Noise(std::uint32_t seed) : gen(seed) {}
    double operator()()
    {
        // Adding 1 to the draw and dividing by 2^32 + 1 keeps u1 strictly inside (0, 1), so the
        // log is always finite; u2 lies in [0, 1). Only the cosine branch is used, so each number
        // costs two draws.
        double u1 = (gen() + 1.0) / 4294967297.0, u2 = gen() / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    }
};

}  // namespace

TEST(Cpmg3Fits, MatrixModelRecoversThreeStateExchangeFromNoisyTwoFieldData)
{
    // 3 and -2 ppm; A -> B 150/s, B -> A 1500/s, B -> C 100/s, C -> A 500/s,
    // A -> C 50/s; C -> B from detailed balance.
    const double dwab = 3.0, dwac = -2.0, kab = 150, kba = 1500, kbc = 100, kca = 500, kac = 50;
    const double R20[2] = {10.0, 12.0};
    const double err = 0.05;
    // C -> B closes the cycle in detailed balance: 150·100·500 / (1500·50) = 7.5e6 / 7.5e4 = 100
    // s^-1.
    Rates k{kab, kba, kbc, kab * kbc * kca / (kba * kac), kca, kac};
    Noise noise(7);
    std::ostringstream in;
    in << "FUNCTION CPMG_matrix3\nMETHOD ONE\nSET fit\nPAR dwab 3.3\nPAR dwac -1.8\nPAR kab 170\n"
          "PAR kba 1300\nPAR kbc 120\nPAR kca 560\nPAR kac 45\nPAR R20_0_1 9\nPAR R20_0_2 11\n";
    // Ten significant digits for nu and y in the input text.
    in.precision(10);
    for (int f = 0; f < 2; ++f)
        for (int i = 1; i <= 15; ++i) {
            // Fifteen frequencies from 133.34 to 2000.1 Hz at each field, so the fit sees 30
            // points.
            double nu = 133.34 * i;
            // The true curve plus Gaussian noise whose deviation equals the error given on the
            // DATA line.
            double y = R20[f] + exactExchange(dwab * fields[f], dwac * fields[f], k, nu) + err * noise();
            in << "DATA " << nu << " 0.04 0 " << fields[f] << " 0" << f + 1 << " " << y << " " << err << "\n";
        }
    std::string dir = freshDir("cpmg3_fit_matrix3");
    writeFile(dir + "/fit.in", in.str());
    // The program runs inside the fresh directory, so the relative names fit.in and fit.out
    // resolve there.
    RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = readFile(dir + "/fit.out");
    std::map<std::string, Estimate> got = reportEstimates(report);
    const std::map<std::string, double> truth = {
        {"dwab", dwab}, {"dwac", dwac}, {"kab", kab}, {"kba", kba}, {"kbc", kbc},
        {"kca", kca}, {"kac", kac}, {"R20_0_1", R20[0]}, {"R20_0_2", R20[1]}};
    // Each true parameter must be reported with a positive deviation below 70 % of its true size,
    // and lie within 3 deviations of it.
    for (const auto& [name, want] : truth) {
        ASSERT_TRUE(got.count(name)) << name << "\n" << report;
        const Estimate& g = got[name];
        EXPECT_GT(g.sd, 0.0) << name;
        EXPECT_LT(g.sd, 0.7 * std::fabs(want)) << name << ": determined by the data";
        EXPECT_NEAR(g.value, want, 3.0 * g.sd) << name;
    }
    // Chi-square per degree of freedom of pure noise.
    EXPECT_NE(report.find("X2/DoF"), std::string::npos);
    // The offset 14 skips the label and its tab to reach the number.
    double chi = std::strtod(report.c_str() + report.find("Global X2/DoF\t") + 14, nullptr);
    // 30 points less 9 adjusted parameters leave 21 degrees of freedom; pure noise of the stated
    // error gives a value near 1, and these bounds allow for the scatter of 21 terms.
    EXPECT_GT(chi, 0.3);
    EXPECT_LT(chi, 2.5);
}

TEST(Cpmg3Fits, EveryModelIsSelectedByNameAndFitted)
{
    // Noise-free data from the model at the truth; two adjustable parameters
    // started away from it, the others fixed.
    auto twoFields = [](std::vector<double> xTail, const std::string& lastDigit, std::vector<double> p,
                        size_t r20) {
        // Ten frequencies, 150 to 1500 Hz, per field. The x vector is nu followed by xTail, where
        // each -1 becomes that field's ppm factor, and the slot r20 of the truth gets 10 or 12 by
        // field.
        std::vector<FitPoint> pts;
        for (int f = 0; f < 2; ++f)
            for (int i = 1; i <= 10; ++i) {
                FitPoint pt;
                pt.x.assign(1, 150.0 * i);
                for (double v : xTail) pt.x.push_back(v == -1.0 ? fields[f] : v);
                pt.index = "0" + std::to_string(f + 1) + lastDigit;
                pt.p = p;
                pt.p[r20] = f == 0 ? 10.0 : 12.0;
                pts.push_back(pt);
            }
        return pts;
    };
    // Free PAR lines come first, then a FIXED line per name; 17 digits write each fixed value back
    // as the same double.
    auto fixedLines = [](const std::vector<std::string>& names, const std::vector<double>& p,
                         std::vector<std::string> free) {
        std::vector<std::string> lines = std::move(free);
        for (size_t k = 0; k < names.size(); ++k) {
            std::ostringstream s;
            s.precision(17);
            s << "FIXED " << names[k] << " " << p[k];
            lines.push_back(s.str());
        }
        return lines;
    };
    // Shifts, four enthalpies, then four entropies. R20 is pushed on later.
    const std::vector<double> eyringP = {3.0, -2.0, 10, 12, 9, 11, -0.014991, -0.003707, -0.016398, -0.009325};
    const std::vector<double> folkedP = {3.0, -2.0, 10, 12, 13, 8, -0.014991, -0.003707, -0.000794, -0.022507};
    std::vector<FitCase> cases;
    {
        // R20 sits in slot 7 and is filled per field by twoFields.
        std::vector<double> p = {3.0, -2.0, 150, 1500, 100, 500, 50, 0};
        cases.push_back({"CPMG_matrix3",
                         fixedLines({"dwac", "kba", "kbc", "kca", "kac"}, {-2.0, 1500, 100, 500, 50},
                                    {"PAR dwab 2.5", "PAR kab 180", "PAR R20_0_1 9", "PAR R20_0_2 11"}),
                         {{"dwab", 3.0}, {"kab", 150.0}, {"R20_0_1", 10.0}, {"R20_0_2", 12.0}},
                         twoFields({0.04, 0.0, -1.0}, "", p, 7)});
    }
    {
        // Two shifts, six enthalpies, then the six entropies below; R20 lands in slot 14. dHba is
        // 12.5 here, the free value the fit must find.
        std::vector<double> p = {3.0, -2.0, 10, 12.5, 9, 11, 14, 8};
        const double dS[6] = {-0.014991, -0.003707, -0.016398, -0.009325, -0.000794, -0.022507};
        for (double s : dS) p.push_back(s);
        p.push_back(0);
        cases.push_back({"CPMG_temp3",
                         fixedLines({"dwac", "dHab", "dHbc", "dHcb", "dHca", "dHac", "dSab", "dSba", "dSbc",
                                     "dScb", "dSca", "dSac"},
                                    {-2.0, 10, 9, 11, 14, 8, dS[0], dS[1], dS[2], dS[3], dS[4], dS[5]},
                                    {"PAR dwab 2.5", "PAR dHba 12.4", "PAR R20_0_1 9", "PAR R20_0_2 11"}),
                         {{"dwab", 3.0}, {"dHba", 12.5}, {"R20_0_1", 10.0}, {"R20_0_2", 12.0}},
                         twoFields({298.0, -1.0, 0.0}, "", p, 14)});
    }
    for (int folked = 0; folked < 2; ++folked) {
        std::vector<double> p = folked ? folkedP : eyringP;
        p.push_back(0);
        std::vector<std::string> names = folked
            ? std::vector<std::string>{"dwac", "dHab", "dHca", "dHac", "dSab", "dSba", "dSca", "dSac"}
            : std::vector<std::string>{"dwac", "dHab", "dHbc", "dHcb", "dSab", "dSba", "dSbc", "dScb"};
        // Every enthalpy but p[3] (dHba, left free) and all four entropies, in the order of names.
        std::vector<double> vals = {p[1], p[2], p[4], p[5], p[6], p[7], p[8], p[9]};
        cases.push_back({folked ? "CPMG_temp3folked" : "CPMG_temp3linear",
                         fixedLines(names, vals, {"PAR dwab 2.5", "PAR dHba 11.9", "PAR R20_0_1 9", "PAR R20_0_2 11"}),
                         {{"dwab", 3.0}, {"dHba", 12.0}, {"R20_0_1", 10.0}, {"R20_0_2", 12.0}},
                         twoFields({298.0, -1.0, 0.0}, "", p, 10)});
    }
    {
        // Slot 8 holds R20.
        std::vector<double> p = {3.0, -2.0, 150, 1500, 50, 500, 100, 300, 0};
        cases.push_back({"CPMG_bind3a",
                         fixedLines({"dwfb2", "koff1", "Bkon2", "koff2", "k12", "k21"}, {-2.0, 1500, 50, 500, 100, 300},
                                    {"PAR dwfb1 2.5", "PAR Bkon1 180", "PAR R20_0_1_1 9", "PAR R20_0_2_1 11"}),
                         {{"dwfb1", 3.0}, {"Bkon1", 150.0}, {"R20_0_1_1", 10.0}, {"R20_0_2_1", 12.0}},
                         twoFields({0.04, -1.0, 0.0, 0.0}, "1", p, 8)});
    }
    {
        // Slot 6 holds R20.
        std::vector<double> p = {3.0, -2.0, 150, 1500, 100, 700, 0};
        cases.push_back({"CPMG_bind3b",
                         fixedLines({"dwfb", "kif", "Bkon", "koff"}, {-2.0, 1500, 100, 700},
                                    {"PAR dwfi 2.5", "PAR kfi 180", "PAR R20_0_1_1 9", "PAR R20_0_2_1 11"}),
                         {{"dwfi", 3.0}, {"kfi", 150.0}, {"R20_0_1_1", 10.0}, {"R20_0_2_1", 12.0}},
                         twoFields({0.0, -1.0, 0.0, 0.0}, "1", p, 6)});
    }
    for (const char* name : {"CPMG_bind3c_1F2B", "CPMG_bind3c_2F1B"}) {
        std::vector<double> p = {3.0, -2.0, 10.0, 400, 5.0, 900, 300, 150, 5e-4, 4e-4, 0};
        // Index 12 is the first character after "CPMG_bind3c_", '1' for 1F2B and '2' for 2F1B,
        // which chooses the shift names.
        std::string dw1 = name[12] == '1' ? "dwfb1" : "dwf1f2";
        std::string dw2 = name[12] == '1' ? "dwfb2" : "dwf1b";
        FitCase c{name,
                  fixedLines({dw2, "koff1", "kon2", "koff2", "k12", "k21", "A0", "B0"},
                             {-2.0, 400, 5.0, 900, 300, 150, 5e-4, 4e-4},
                             {"PAR " + dw1 + " 2.5", "PAR kon1 12", "PAR R20_0_1_1 9", "PAR R20_0_2_1 11"}),
                  {{dw1, 3.0}, {"kon1", 10.0}, {"R20_0_1_1", 10.0}, {"R20_0_2_1", 12.0}},
                  {}};
        // Two concentration factors, the last x entry, give 40 points that share one R20 per
        // field.
        for (double factor : {0.5, 1.5}) {
            auto pts = twoFields({0.0, 0.0, -1.0, factor}, "1", p, 10);
            c.points.insert(c.points.end(), pts.begin(), pts.end());
        }
        cases.push_back(c);
    }
    for (const FitCase& c : cases) expectFitRecoversTruth(c, 1e-4);
}

// Only the two free forms remain coupled, through k12 and k21, and the fit must still recover k12.
TEST(Cpmg3Fits, TwoFreeFormsWithoutBindingFitToTheEnd)
{
    // kon1 and kon2 fixed at 0 (legal values): the run goes on and fits the
    // exchange of the two free forms.
    std::vector<double> p = {3.0, -2.0, 0.0, 400, 0.0, 900, 300, 150, 5e-4, 4e-4, 10.0};
    FitCase c{"CPMG_bind3c_2F1B",
              {"PAR dwf1f2 2.5", "FIXED dwf1b -2", "FIXED kon1 0", "FIXED koff1 400", "FIXED kon2 0",
               "FIXED koff2 900", "PAR k12 250", "FIXED k21 150", "FIXED A0 5e-4", "FIXED B0 4e-4",
               "PAR R20 9"},
              {{"dwf1f2", 3.0}, {"k12", 300.0}, {"R20", 10.0}},
              {}};
    for (int f = 0; f < 2; ++f)
        for (int i = 1; i <= 10; ++i)
            c.points.push_back({{150.0 * i, 0.0, 0.0, fields[f], 1.0}, "011", p});
    expectFitRecoversTruth(c, 1e-4);
}

TEST(Cpmg3Fits, ATitrationWithItsApoPointFitsToTheEnd)
{
    // Concentration factor 0 (no partner): the apo points are R20 and the
    // fit runs through them.
    std::vector<double> p = {3.0, -2.0, 10.0, 400, 5.0, 900, 300, 150, 5e-4, 4e-4, 0};
    FitCase c{"CPMG_bind3c_1F2B",
              {"PAR dwfb1 2.5", "FIXED dwfb2 -2", "PAR kon1 12", "FIXED koff1 400", "FIXED kon2 5",
               "FIXED koff2 900", "FIXED k12 300", "FIXED k21 150", "FIXED A0 5e-4", "FIXED B0 4e-4",
               "PAR R20_0_1_1 9", "PAR R20_0_2_1 11"},
              {{"dwfb1", 3.0}, {"kon1", 10.0}, {"R20_0_1_1", 10.0}, {"R20_0_2_1", 12.0}},
              {}};
    // Factor 0 adds the apo points with no partner; 60 points in all.
    for (double factor : {0.0, 0.5, 1.5})
        for (int f = 0; f < 2; ++f)
            for (int i = 1; i <= 10; ++i) {
                // The truth of R20 for this point's field, in the slot that the model reads last.
                p[10] = f == 0 ? 10.0 : 12.0;
                c.points.push_back({{150.0 * i, 0.0, 0.0, fields[f], factor}, "0" + std::to_string(f + 1) + "1", p});
            }
    expectFitRecoversTruth(c, 1e-4);
}

TEST(Cpmg3MonteCarlo, TemperatureModelNoiseHasTheSizeOfTheDataErrors)
{
    // Only R20 adjustable: the model is linear in it, its error is
    // err/sqrt(N), and the Monte Carlo spread must show the same.
    const int points = 30, simulations = 100;
    const double err = 0.2;
    std::ostringstream in;
    in.precision(17);
    in << "FUNCTION CPMG_temp3linear\nMETHOD ONE\nMONTE " << simulations << "\nSET t\n"
       << "FIXED dwab 3\nFIXED dwac -2\nFIXED dHab 10\nFIXED dHba 12\nFIXED dHbc 9\nFIXED dHcb 11\n"
       << "FIXED dSab -0.014991\nFIXED dSba -0.003707\nFIXED dSbc -0.016398\nFIXED dScb -0.009325\n"
       << "PAR R20 9\n";
    // temp3linear has four barriers; its missing rates are 0, as the model forms them.
    Rates k{eyring(298.0, 10, -0.014991), eyring(298.0, 12, -0.003707), eyring(298.0, 9, -0.016398),
            eyring(298.0, 11, -0.009325), 0.0, 0.0};
    Noise noise(11);
    for (int i = 0; i < points; ++i) {
        // Fields alternate, so each frequency from 100 to 1500 Hz is measured once at each field.
        double f = fields[i % 2], nu = 100.0 * (i / 2 + 1);
        double y = 10.0 + exactExchange(3.0 * f, -2.0 * f, k, nu) + err * noise();
        in << "DATA " << nu << " 298 " << f << " 0 0" << (i % 2) + 1 << " " << y << " " << err << "\n";
    }
    analysis::AnalysisRun run(freshDir("cpmg3_monte_temp3linear"), in.str());
    // Constructed before both runs and alive until the test ends.
    analysis::SeededDraws draws(3);
    run.fit->run_FIT(false);
    // The Monte Carlo run follows the fit.
    run.fit->run_MONTE();
    // Looks up R20's index by its name in the parameter definitions; -1 remains if it is absent.
    int r20 = -1;
    for (size_t id = 0; id < run.pardef.elems.size(); ++id)
        if (run.pardef.elems[id].name == "R20") r20 = static_cast<int>(id);
    ASSERT_GE(r20, 0);
    // 0.2 / sqrt(30) ≈ 0.0365; the 25 % tolerance is wider than the sampling spread of 100
    // simulations.
    const double expected = err / std::sqrt(double(points));
    // A sample deviation of 100 values is within about 7 % of the true one.
    EXPECT_NEAR(run.fit->sd.par[r20], expected, 0.25 * expected);
}
