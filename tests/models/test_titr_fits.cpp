// Every titration model is selected by name and fitted end to end on a
// titration series made by the model itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cpmg2_fit_support.h"

using namespace cpmgtest;

namespace {

// Builds fit cases for the titration models from series that the model itself produces at the true
// parameters, and checks that each fit gets back to the truth. series and exchangeFit turn a model
// name, its parameter names and true values into declarations: free parameters start away from the
// truth and the others are held. expectFitRecoversTruth then runs each fit. The last test runs the
// program on three inputs that differ only in a CALC or a PLOT line. It requires the reports to
// match once the run-dependent parts are cut out.
std::vector<FitPoint> series(const std::vector<double>& p, double A, double maxEq, int steps)
{
    std::vector<FitPoint> pts;
    for (int k = 0; k <= steps; ++k) pts.push_back({{maxEq * A * k / steps, A, 0.0, 800.0}, "00", p});
    return pts;
}

// The parameters named in free start at 0.9 of their true value; the others are fixed.
FitCase exchangeFit(const std::string& name, const std::vector<std::string>& names,
                    const std::vector<double>& truth, const std::vector<std::string>& free)
{
    // Every exchange fit uses A = 2e-4 titrated to 4 equivalents in 24 steps: 25 points with x[0]
    // from 0 to 8e-4 in steps of about 3.33e-5.
    FitCase c{name, {}, {}, series(truth, 2e-4, 4.0, 24)};
    for (size_t k = 0; k < names.size(); ++k) {
        bool isFree = false;
        // A name counts as free if it appears anywhere in free; names absent from free are fixed.
        for (const std::string& f : free) isFree = isFree || f == names[k];
        if (isFree) {
            // For example, a true koff of 1e4 starts the fit at 9000. Only free parameters go into
            // truth, so fixed values are never compared after the fit.
            c.declarations.push_back("PAR " + names[k] + " " + number(0.9 * truth[k]));
            c.truth[names[k]] = truth[k];
        } else {
            c.declarations.push_back("FIXED " + names[k] + " " + number(truth[k]));
        }
    }
    return c;
}

// Thirteen names, in the slot order of the thirteen-value truth vectors passed with them below.
const std::vector<std::string> twoPathNames = {"kon1", "koff1", "kon2", "koff2", "k12", "k21", "R20",
                                               "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"};

}  // namespace

TEST(TitrFits, Classic2RecoversShiftAffinityAndSitesPerTitrant)
{
    FitCase c{"TITR_classic2", {"PAR Dd -0.7", "PAR Kd 3e-5", "PAR bmol 1.7"},
              {{"Dd", -0.8}, {"Kd", 2e-5}, {"bmol", 2.0}}, {}};
    // Two series, at A0 = 1e-4 and 4e-5, each of 17 points from 0 to 1.6 equivalents of titrant.
    for (double A0 : {1e-4, 4e-5})
        for (int k = 0; k <= 16; ++k)
            c.points.push_back({{k * 0.1 * A0, A0, 0.0, 0.0}, "00", {-0.8, 2e-5, 2.0}});
    expectFitRecoversTruth(c);
}

TEST(TitrFits, ClassicselfRecoversDimerShiftAndAffinity)
{
    // Only the difference dd - dm enters the shift: dm is held.
    FitCase c{"TITR_classicself", {"FIXED dm 0.3", "PAR dd -0.5", "PAR Kd 1e-3"},
              {{"dd", -0.9}, {"Kd", 2e-4}}, {}};
    for (int k = 0; k <= 16; ++k) {
        // A0 runs in quarter-decade steps from 1e-6 up to 1e-2 at k = 16. The points carry only
        // two x columns.
        double A0 = 1e-6 * std::pow(10.0, k * 0.25);
        c.points.push_back({{A0, 0.0}, "0", {0.3, -0.9, 2e-4}});
    }
    expectFitRecoversTruth(c);
}

TEST(TitrFits, Bind2RecoversTheTitrantFactor)
{
    // fB0 is free, so the fit must recover the factor on the titrant column: it starts at 0.99
    // against 1.1.
    expectFitRecoversTruth(exchangeFit("TITR_Bind2", {"kon", "koff", "R20", "Ddfb", "bmol", "fA0", "fB0"},
                                       {1e10, 1e4, 8.0, -0.5, 1.0, 1.0, 1.1}, {"koff", "Ddfb", "fB0"}));
}

TEST(TitrFits, EveryExchangeModelFitsARateAndAShift)
{
    std::vector<FitCase> cases = {
        exchangeFit("TITR_Bind2l", {"kon", "koff", "R20", "Ddfb", "fA0", "fB0"},
                    {1e10, 5e4, 8.0, 0.4, 1.0, 1.0}, {"koff", "Ddfb"}),
        exchangeFit("TITR_Bind3l", {"kon", "koff", "k12", "k21", "R20", "Ddfb", "Ddfi", "bmol", "fA0", "fB0"},
                    {1e10, 2e5, 8e4, 5e4, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0}, {"koff", "Ddfb"}),
        exchangeFit("TITR_Bind3f",
                    {"kon1", "koff1", "kon2", "koff2", "R20", "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"},
                    {1e10, 1e5, 5e9, 2e5, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, {"koff1", "Ddfb"}),
        exchangeFit("TITR_Bind4d", twoPathNames,
                    {1e10, 1e5, 5e9, 2e5, 3e4, 2e4, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, {"koff1", "Ddfb"}),
        exchangeFit("TITR_Bind4d3", twoPathNames,
                    {1e10, 1e5, 5e9, 2e5, 3e4, 2e4, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, {"koff1", "Ddfb"}),
        exchangeFit("TITR_Bind4fl", twoPathNames,
                    {1e10, 1e5, 5e9, 2e5, 8e4, 3e4, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, {"koff1", "Ddfb"}),
        exchangeFit("TITR_Bind4fl2",
                    {"kon1", "koff1", "kon2", "koff2", "k12", "k21", "R20", "Ddfb", "Ddfi", "Ddfo", "bmol",
                     "imol", "fA0", "fB0"},
                    {1e10, 1e5, 5e9, 2e5, 8e4, 3e4, 8.0, 0.4, -0.3, 0.2, 1.0, 1.0, 1.0, 1.0},
                    {"koff1", "Ddfb"}),
        exchangeFit("TITR_Bind4fl3",
                    {"kon", "koff", "k12", "k21", "R20", "Ddfb", "Ddfi", "bmol", "imol", "fA0", "fB0"},
                    {1e10, 1e5, 8e4, 3e4, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}, {"koff", "Ddfb"}),
    };
    // Each case is fitted and checked on its own.
    for (const FitCase& c : cases) expectFitRecoversTruth(c);
}

namespace {

// The model is tried at the CALC points and at the ends of the plot curves
// when the input is read; a series that starts with titrant continues the
// peak that the model followed last, so those trials must leave it as found.
TEST(TitrFits, CheckedCalcAndPlotPointsLeaveTheFollowedPeakAsFound)
{
    const std::string head = "FUNCTION TITR_Bind2\nMETHOD ONEEX\n";
    const std::string set = "SET mid\nPAR kon 1e6\nPAR koff 5 50 2\nPAR R20 10\nPAR Ddfb -0.5\n"
                            "FIXED bmol 1\nFIXED fA0 1\nFIXED fB0 1\n"
                            "DATA 0.6e-4 2e-4 0 800 00 -0.02 0.005\n"
                            "DATA 1.2e-4 2e-4 0 800 00 -0.03 0.005\n"
                            "DATA 2.0e-4 2e-4 0 800 00 -0.45 0.005\n"
                            "DATA 3.0e-4 2e-4 0 800 00 -0.49 0.005\n"
                            "DATA 4.0e-4 2e-4 0 800 00 -0.50 0.005\n";
    // All three inputs are written into one fresh directory and run there, so their outputs sit
    // side by side.
    const std::string dir = freshDir("titr_checked_points");
    writeFile(dir + "/plain.in", head + set);
    writeFile(dir + "/calc.in", head + "CALC REX r 1e-4 2e-4 0 800 00\n" + set);
    writeFile(dir + "/plot.in", head + "PLOT mid 0 2e-4 0 800 00 0 5e-4 20\n" + set);
    runProgram(KIVAR_BIN, {"-i", "plain.in", "-o", "plain.out"}, dir);
    runProgram(KIVAR_BIN, {"-i", "calc.in", "-o", "calc.out"}, dir);
    // The plot run is the only one with -xmgr, which adds the plot output to the run.
    runProgram(KIVAR_BIN, {"-i", "plot.in", "-o", "plot.out", "-xmgr"}, dir);
    // Keeps the report from "# INIT" on and drops the span from "# Fit duration" up to the next
    // "SET", which would differ between runs. It also removes the line of the CALC result named r,
    // which only the calc run has.
    auto results = [](std::string report) {
        report = report.substr(report.find("# INIT"));
        report.erase(report.find("# Fit duration"), report.find("SET") - report.find("# Fit duration"));
        const size_t calcLine = report.find("\t    r\t");
        if (calcLine != std::string::npos)
            report.erase(calcLine, report.find('\n', calcLine) + 1 - calcLine);
        return report;
    };
    const std::string plain = results(readFile(dir + "/plain.out"));
    // Identical reports show that trying the model at the CALC point left the followed peak
    // unchanged for the fit.
    EXPECT_EQ(plain, results(readFile(dir + "/calc.out")));
    // The same holds for the trials at the ends of the plot curves.
    EXPECT_EQ(plain, results(readFile(dir + "/plot.out")));
}

}  // namespace
