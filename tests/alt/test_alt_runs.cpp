// Alternative configuration end to end: fits of steep sigmoids and of on- and
// off-resonance R1rho data through kivar-alt, the axis blocks of its plot
// files, and plot files after a DATA line turned errors off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "AxisBlock.h"
#include "RunProgram.h"

namespace {

// Every expected plot header starts with these lines; withBlock appends the model's axis block
// after them, and a model with an empty block ends its header here.
const std::vector<std::string> commonLines = {
    "@ VERSION 40102",          "@ CLEAR STRING",        "@ PAGE SIZE 595, 842",
    "@ VIEW XMIN 0.10",         "@ VIEW XMAX 0.95",      "@ VIEW YMIN 0.55",
    "@ VIEW YMAX 0.92",         "@ legend on",           "@ legend box off",
    "@ legend box fill off",    "@ legend box color 1",  "@ legend box linewidth 1",
    "@ legend box linestyle 1", "@ legend x1 0.60",      "@ legend y1 0.90",
    "@ legend char size 0.6",   "@ g0 on",               "@ g0 hidden false",
    "@ with g0",
};
const std::string r1rhoY = "\\qR\\Q\\s1\\xr\\f{}\\N\\Seff\\N (s\\S-1\\N)";
// On-resonance R1rho plots put the spin-lock strength on x; the off-resonance block below differs
// only in its x label, which is the offset in Hz.
const std::vector<std::string> r1rhoBlock =
    expectedAxisBlock("\\xw\\f{}\\s1\\N/(2\\xp\\f{}) (s\\S-1\\N)", r1rhoY, "0", "0");
const std::vector<std::string> r1rhoOffBlock =
    expectedAxisBlock("\\xW\\f{}/(2\\xp\\f{}) (Hz)", r1rhoY, "0", "0");
const std::vector<std::string> cpmgBlock =
    expectedAxisBlock("1/\\xt\\f{}\\sCP\\N (s\\S-1\\N)", "\\qR\\Q\\s2\\N\\Seff\\N (s\\S-1\\N)", "0", "0");

// The binary runs with dir as its working directory, so the relative names run.in and run.out and
// the plot files all land there. Options follow "-o run.out", so {"-xmgr"} gives "-i run.in -o
// run.out -xmgr".
RunResult runAlt(const std::string& dir, const std::string& input, std::vector<std::string> options = {})
{
    writeFile(dir + "/run.in", input);
    std::vector<std::string> args = {"-i", "run.in", "-o", "run.out"};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(KIVAR_ALT_BIN, args, dir);
}

// A parameter's value from the report's table ("\tname\tvalue (error)").
double reported(const std::string& report, const std::string& name)
{
    // The tabs on both sides keep "a1" from matching inside a longer name. A missing name returns
    // NaN, and NaN fails any EXPECT_NEAR. strtod stops at the space, so the " (error)" part is
    // ignored.
    const std::string key = "\t" + name + "\t";
    const size_t at = report.find(key);
    if (at == std::string::npos) return NAN;
    return std::strtod(report.c_str() + at + key.size(), nullptr);
}

// The header lines of a plot file: everything before its first empty line.
std::vector<std::string> headerLines(const std::string& path)
{
    std::istringstream in(readFile(path));
    std::vector<std::string> lines;
    // The loop stops at the first empty line or at end of file, and that empty line is not kept.
    for (std::string line; std::getline(in, line) && !line.empty();) lines.push_back(line);
    return lines;
}

std::vector<std::string> withBlock(const std::vector<std::string>& block)
{
    std::vector<std::string> all = commonLines;
    all.insert(all.end(), block.begin(), block.end());
    return all;
}

std::string number(double v)
{
    std::ostringstream out;
    // Fifteen digits keep the rounding in DATA values near 1e-15. The default six digits would add
    // errors near 1e-6, larger than some fit tolerances here.
    out.precision(15);
    out << v;
    return out.str();
}

// Two-site exchange of Kay's form on resonance (x = nu1 Hz, field factor phi).
double kayOn(double nu1, double phi, double dw, double kex, double pB, double R20)
{
    // Only nu1 is turned into rad/s, while dw is scaled by phi as given. For nu1 100, phi 1, dw
    // 1500, kex 3000, pB 0.05: d 1500, a 1425, w1 628.3, and the result is 337.5e6/11.43e6 + 10 ≈
    // 39.5.
    const double d = dw * phi, w1 = 2 * M_PI * nu1, a = (1 - pB) * d;
    return pB * d * d * kex / (a * a + w1 * w1 + kex * kex) + R20;
}

// Miloushev-Palmer 2005 with a tilted lock; o is the carrier's offset from site A.
double palmer05(double nu1, double nuo, double dw, double kex, double pB, double R20, double R1)
{
    // w1 and the offset o are turned into rad/s, while dw is used as given. wa2, wb2 and we2 are
    // the squared effective fields at site A, at site B and at the population average.
    const double w1 = 2 * M_PI * nu1, o = 2 * M_PI * nuo, pA = 1 - pB, k2 = kex * kex;
    const double mean = -o + pB * dw;
    const double wa2 = o * o + w1 * w1, wb2 = (dw - o) * (dw - o) + w1 * w1, we2 = mean * mean + w1 * w1;
    // sin2 is the squared sine of the tilt angle. If o equals pB*dw, then mean is 0 and sin2 is 1,
    // so R1 drops out of the result.
    const double sin2 = w1 * w1 / we2;
    const double P = pA * pB * dw * dw;
    const double rex = P * kex /
                       (wa2 * wb2 / we2 + k2 - sin2 * P * (1 + 2 * k2 * (pA * wa2 + pB * wb2) / (wa2 * wb2 + we2 * k2)));
    return R1 * (1 - sin2) + (R20 + rex) * sin2;
}

}  // namespace

TEST(AltRuns, SteepBoltzmannSigmoidIsFittedToItsTrueSlope)
{
    // Beyond (x - tm)/m = 6.56 the data sit on the lower plateau.
    std::string input = "FUNCTION Sig_boltz\nMETHOD ONE 50 50\nSET s\nPAR a1 0.5\nPAR a2 -0.2\nPAR tm 245\nPAR m 10\n";
    // There are 41 points from 200 to 300 in steps of 2.5. The data are a2 + (a1 - a2)/(1 + e)
    // with a1 0.8, a2 -0.4, tm 250 and m 2.5, far from the starting values above.
    for (int i = 0; i <= 40; ++i) {
        const double x = 200 + 2.5 * i;
        input += "DATA " + number(x) + " " + number(-0.4 + 1.2 / (1 + std::exp((x - 250) / 2.5))) + " 0.01\n";
    }
    const std::string dir = freshDir("alt_sig_boltz_fit");
    const RunResult r = runAlt(dir, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(dir + "/run.out");
    EXPECT_NEAR(reported(report, "a1"), 0.8, 1e-5) << report;
    EXPECT_NEAR(reported(report, "a2"), -0.4, 1e-5);
    EXPECT_NEAR(reported(report, "tm"), 250, 1e-3);
    EXPECT_NEAR(reported(report, "m"), 2.5, 1e-5);
}

TEST(AltRuns, SigmoidWithLargeEnthalpyIsFittedPastTheRangeOfExp)
{
    // dh/R*(1/tm - 1/T) reaches -566 at 150 K and +440 at 450 K, where exp(2z)
    // overflows.
    std::string input = "FUNCTION Sig\nMETHOD ONE 50 50\nSET s\nPAR bd -1\nPAR bn 2\nPAR tm 238\nPAR dh 2e5\n";
    std::vector<double> temperatures;
    // The coarse grid has 31 points from 150 to 450 K. The second loop adds 24 quarter-kelvin
    // points between 236 and 244, leaving out the whole kelvins (for example 236.25, 236.5,
    // 236.75, 237.25).
    for (int i = 0; i <= 30; ++i) temperatures.push_back(150 + 10 * i);
    for (int i = 0; i <= 32; ++i)
        if (i % 4 != 0) temperatures.push_back(236 + 0.25 * i);
    for (double T : temperatures) {
        // The data are computed in long double because exp of the exponent overflows in double
        // beyond 709.78. They are (bn + bd e)/(1 + e) with bn 3, bd -2, tm 240 and dh 4.5e5.
        const long double e = expl(4.5e5L / 1.987L * (1 / 240.0L - 1 / static_cast<long double>(T)));
        input += "DATA " + number(T) + " " + number(static_cast<double>((3 - 2 * e) / (1 + e))) + " 0.01\n";
    }
    const std::string dir = freshDir("alt_sig_fit");
    const RunResult r = runAlt(dir, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(dir + "/run.out");
    EXPECT_NEAR(reported(report, "bd"), -2, 1e-5) << report;
    EXPECT_NEAR(reported(report, "bn"), 3, 1e-5);
    EXPECT_NEAR(reported(report, "tm"), 240, 1e-3);
    // dh is allowed 5 in 4.5e5, about 1e-5 relative, in line with the other tolerances.
    EXPECT_NEAR(reported(report, "dh"), 4.5e5, 5);
}

TEST(AltRuns, OnResonanceR1rhoDataAtTwoFields)
{
    std::string input = "FUNCTION R1RHO_KAY_ON\nMETHOD ONE 50 50\nPLOT field1 0 0 0 1 000 100 3500 5\n"
                        "SET on\nPAR dw 1000\nPAR kex 2000\nPAR pB 0.03\nPAR R20 12\n";
    // The third index digit selects no parameter: both fields share R20.
    for (const auto& [index, phi] : {std::pair<const char*, double>{"000", 1.0}, {"001", 1.6}})
        for (double nu1 : {100, 200, 300, 500, 800, 1200, 1800, 2500, 3500})
            input += "DATA " + number(nu1) + " 0 0 " + number(phi) + " " + index + " " +
                     number(kayOn(nu1, phi, 1500, 3000, 0.05, 10)) + " 0.05\n";
    // The data hold 18 points: the same nine lock strengths at field factors 1 and 1.6, made with
    // dw 1500, kex 3000, pB 0.05 and R20 10.
    const std::string dir = freshDir("alt_r1rho_on_fit");
    const RunResult r = runAlt(dir, input, {"-xmgr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(dir + "/run.out");
    EXPECT_NEAR(reported(report, "dw"), 1500, 0.01) << report;
    EXPECT_NEAR(reported(report, "kex"), 3000, 0.01);
    EXPECT_NEAR(reported(report, "pB"), 0.05, 1e-6);
    EXPECT_NEAR(reported(report, "R20"), 10, 1e-4);
    // With -xmgr the plot file is named after the set, here "on".
    EXPECT_EQ(headerLines(dir + "/on.xmgr"), withBlock(r1rhoBlock));
}

TEST(AltRuns, OffResonanceR1rhoDataWithNumericalDerivatives)
{
    // The _OFF form reads the offset first, so its curves run over the offset.
    std::string input = "FUNCTION R1RHO_PALMER05_OFF\nMETHOD ONE 50 50\nPLOT lock1000 0 1000 0 1 000 -2000 2000 9\n"
                        "SET off\nPAR dw 1000\nPAR kex 3000\nPAR pB 0.02\nPAR R20 12\nPAR R1 1\n";
    for (double nu1 : {500, 1000, 1500})
        for (int i = 0; i <= 16; ++i) {
            const double nuo = -2000 + 250 * i;
            input += "DATA " + number(nuo) + " " + number(nu1) + " 0 1 000 " +
                     number(palmer05(nu1, nuo, 1200, 2000, 0.04, 9, 1.5)) + " 0.05\n";
        }
    // The data hold 51 points: 17 offsets from -2000 to 2000 Hz at each of three lock strengths.
    // They are made with dw 1200, kex 2000, pB 0.04, R20 9 and R1 1.5.
    const std::string dir = freshDir("alt_r1rho_off_fit");
    const RunResult r = runAlt(dir, input, {"-xmgr"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readFile(dir + "/run.out");
    EXPECT_NEAR(reported(report, "dw"), 1200, 0.1) << report;
    EXPECT_NEAR(reported(report, "kex"), 2000, 0.1);
    EXPECT_NEAR(reported(report, "pB"), 0.04, 1e-5);
    EXPECT_NEAR(reported(report, "R20"), 9, 1e-3);
    EXPECT_NEAR(reported(report, "R1"), 1.5, 1e-3);
    EXPECT_EQ(headerLines(dir + "/off.xmgr"), withBlock(r1rhoOffBlock));
}

TEST(AltRuns, PlotFilesCarryTheAxisBlockOfTheirModel)
{
    // Each case runs one model on six made-up points and checks only the plot header, not the fit.
    struct Case {
        std::string model;
        std::string pars;
        std::string plot;
        std::string point;  // x values (and index) of the points, %d their number
        std::vector<std::string> block;
    };
    const Case cases[] = {
        {"CPMG_Richards", "PAR dw 100\nPAR kex 1000\nPAR papb 0.01\nPAR R20 10\n",
         "PLOT p 100 300 1 00 100 1000 4", "%d00 300 1 00", cpmgBlock},
        {"R1RHO_CONST", "PAR R20 10\nPAR R1 1\n", "PLOT p 0 300 0 1 000 100 1000 4", "%d00 300 0 1 000",
         r1rhoBlock},
        {"R1RHO_CONST_OFF", "PAR R20 10\nPAR R1 1\n", "PLOT p 0 500 0 1 000 -900 900 4",
         "-%d00 500 0 1 000", r1rhoOffBlock},
        {"Sig", "PAR bd -1\nPAR bn 1\nPAR tm 300\nPAR dh 5e4\n", "PLOT p 280 270 330 4", "29%d", {}},
        {"Sig_boltz", "PAR a1 0.8\nPAR a2 -0.4\nPAR tm 250\nPAR m 3\n", "PLOT p 240 240 260 4", "24%d", {}},
        {"2Exp3", "PAR a 0.3\nPAR b -2\nPAR e -0.5\nPAR f 0.1\n", "PLOT p 0 0 3 4", "0.%d", {}},
        {"Gauss", "PAR a 1\nPAR b 1\nPAR c 0\n", "PLOT p 0 -2 2 4", "0.%d", {}},
    };
    for (const Case& c : cases) {
        std::string data;
        for (int i = 1; i <= 6; ++i) {
            std::string x = c.point;
            // The first "%d" is replaced by 1 to 6. So "%d00 300 1 00" gives x values 100 to 600,
            // "29%d" gives 291 to 296, and "0.%d" gives 0.1 to 0.6.
            x.replace(x.find("%d"), 2, std::to_string(i));
            data += "DATA " + x + " 0.5 0.1\n";
        }
        const std::string dir = freshDir("alt_axis_" + c.model);
        // The input has no METHOD line. Every point has y 0.5 and error 0.1.
        const RunResult r = runAlt(dir, "FUNCTION " + c.model + "\n" + c.plot + "\nSET s\n" + c.pars + data, {"-xmgr"});
        ASSERT_EQ(r.status, 0) << c.model << ": " << r.err << r.out;
        // Every case names its set "s", so the header is read from s.xmgr in that case's own
        // directory.
        EXPECT_EQ(headerLines(dir + "/s.xmgr"), withBlock(c.block)) << c.model;
    }
}

TEST(AltRuns, PlotFilesAfterTheMissingErrorSwitchAreThoseOfNoerr)
{
    // The first DATA line has no error column: every point then weighs 1.
    const std::string input = "FUNCTION Exp3\nMETHOD ONE\nPLOT p 0 0 4 5\nSET s\nPAR a 1\nPAR b -1\nPAR c 0\n"
                              "DATA 0 2.1\nDATA 1 0.8\nDATA 2 0.4 0.05\nDATA 3 0.3\nDATA 4 0.2 0.01 9\n";
    // Separate directories keep the two runs from overwriting each other's s.xmgr and run.out.
    const std::string switched = freshDir("alt_switch_plot");
    const std::string noerr = freshDir("alt_noerr_plot");
    const RunResult a = runAlt(switched, input, {"-xmgr"});
    const RunResult b = runAlt(noerr, input, {"-xmgr", "-noerr"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // stderr must hold exactly this one line, with its spelling as written, even though later DATA
    // lines do carry errors.
    EXPECT_EQ(a.err, "WARNING: Assuming that no experimental error is specficed.\n");
    EXPECT_EQ(b.err, "");
    const std::string plot = readFile(switched + "/s.xmgr");
    EXPECT_EQ(plot, readFile(noerr + "/s.xmgr"));
    // The plot must also switch its error bars off.
    EXPECT_NE(plot.find("@ S0 ERRORBAR LINESTYLE 0\n"), std::string::npos);
    // Apart from what withoutDuration strips, the two reports must be identical.
    EXPECT_EQ(withoutDuration(readFile(switched + "/run.out")),
              withoutDuration(readFile(noerr + "/run.out")));
}
