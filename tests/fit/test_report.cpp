// Report file, result lines and progress table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "FitProblem.h"
#include "RunProgram.h"

using namespace fitproblem;

namespace {

// Input files come from the fixture tree, while each run works in a fresh directory, so relatively
// named outputs land in that directory.
std::string fixture(const std::string& name) { return std::string(FIXTURES_DIR) + "/fit/" + name; }

TEST(ReportFile, LayoutWithPrecisionThree)
{
    std::string dir = freshDir("report_prec3");
    RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("two-lines-init.in"), "-o", "fit.out",
                                         "-prec", "3"},
                             dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    // Worked totals: set one gives 0.333 × 3 = 1 and set two gives 0.125 × 2 = 0.25, so the global
    // value is 1.25 / 5 = 0.25. The 5 is the 7 points less the two fitted a values. Each a carries
    // its error in parentheses, and b is printed without one.
    EXPECT_EQ("# KIVAR VERSION 2.4.4\n"
              "MODEL  Linear\n"
              "EQN    f(x) = A + Bx\n"
              "METHOD INIT\n"
              "\n"
              "# Fitting results\n"
              "# Total data points = 7\n"
              "# Total degrees of freedom (DoF) = 5\n"
              "# INIT         X2/DoF = 0.25\n"
              "# Fit duration        0h0m0s\n"
              "\n"
              "SET\tone\n"
              "\ta\t   12.3 (0.5)\n"
              "\tb\t      2\n"
              "\tX2/DoF\t0.333 (DoF = 3)\n"
              "\n"
              "SET\ttwo\n"
              "\ta\t      5 (0.577)\n"
              "\tb\t      1\n"
              "\tX2/DoF\t0.125 (DoF = 2)\n"
              "\n"
              "Global X2/DoF\t0.25 (DoF = 5)\n",
              withoutDuration(readFile(dir + "/fit.out")));
}

TEST(ReportFile, ProgressTableOfAPerSetRun)
{
    std::string dir = freshDir("report_progress");
    RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("two-lines-init.in"), "-o", "fit.out", "-v"},
                             dir);
    EXPECT_EQ(0, r.status);
    // The rule is 73 characters wide for a per-set run; a run with a global parameter uses 66.
    const std::string dashes(73, '-');
    // Each progress line begins with a carriage return, so on a terminal the next line overwrites
    // it. The last line shown belongs to set 2.
    EXPECT_EQ(dashes + "\n" +
                  "  METHOD (set ,       #/  total)          X2/DoF           | best X2/DoF\n" +
                  dashes + "\n" +
                  "\r0.INIT   (   2,       1/      1)                0.25       | 0.25      \n",
              r.err);
}

TEST(ReportFile, UnusableBestEndsTheRunWithoutAReport)
{
    std::string dir = freshDir("report_bad_start");
    RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("bad-start.in"), "-o", "fit.out"}, dir);
    // With bad-start.in the run prints only the warning, exits with 1 and creates no report file.
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("WARNING: Bad initial parameters\n", r.err);
    EXPECT_FALSE(fileExists(dir + "/fit.out"));
}

TEST(ReportFile, FilesThatCannotBeWrittenEndTheRun)
{
    struct Case {
        std::string output, message;
    };
    // /dev/full opens but every write to it fails, which gives the writing error. A path through a
    // missing directory fails already at opening.
    for (const Case& c : {Case{"/dev/full", "Error: Writing file '/dev/full'\n"},
                          Case{"missing/fit.out", "Error: Opening file 'missing/fit.out'\n"}}) {
        std::string dir = freshDir("report_unwritable");
        RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("two-lines-init.in"), "-o", c.output},
                                 dir);
        EXPECT_EQ(1, r.status) << c.output;
        EXPECT_EQ(c.message, r.err);
    }
}

// ---- per-method directories ("-vv") -----------------------------------------

int countLines(const std::string& text, const std::string& start)
{
    // Each match includes the newline before start, so only lines after the first count. Moving at
    // one past each match avoids finding the same one twice.
    int n = 0;
    for (size_t at = 0; (at = text.find("\n" + start, at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(MethodDirectories, EachMethodGetsItsReportBesideAMainReportInAFolder)
{
    std::string dir = freshDir("report_dirs");
    // The program does not create results/ for the main report. The method directories go into the
    // working directory instead, and the last check confirms none is nested as 01-INIT/results.
    ASSERT_EQ(0, std::system(("mkdir -p '" + dir + "/results'").c_str()));
    RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("decay-one.in"), "-o", "results/fit.out",
                                         "-vv"},
                             dir);
    ASSERT_EQ(0, r.status) << r.err;

    std::string main = readFile(dir + "/results/fit.out");
    std::string init = readFile(dir + "/01-INIT/fit.out");
    std::string one = readFile(dir + "/02-ONE/fit.out");
    // The main report names both methods, INIT and ONE. Each method directory holds the report as
    // it stood after that method, so 01-INIT shows only INIT, and 02-ONE, the last method, matches
    // the main report apart from the duration.
    EXPECT_EQ(2, countLines(main, "METHOD "));
    EXPECT_EQ(1, countLines(init, "METHOD "));
    EXPECT_EQ(1, countLines(init, "# INIT "));
    EXPECT_EQ(0, countLines(init, "# ONE "));
    EXPECT_EQ(2, countLines(one, "METHOD "));
    EXPECT_EQ(withoutDuration(main), withoutDuration(one));
    EXPECT_NE(std::string::npos, init.find("X2/DoF\t0.00462276 (DoF = 6)"))
        << "the directory shows the fit as it stood after its method";
    EXPECT_FALSE(fileExists(dir + "/01-INIT/results"));
}

TEST(MethodDirectories, AbsoluteOutputNameKeepsTheMainReport)
{
    std::string dir = freshDir("report_dirs_absolute");
    RunResult r =
        runProgram(KIVAR_BIN, {"-i", fixture("decay-one.in"), "-o", dir + "/fit.out", "-vv"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(2, countLines(readFile(dir + "/fit.out"), "METHOD "));
    EXPECT_EQ(1, countLines(readFile(dir + "/01-INIT/fit.out"), "METHOD "));
    EXPECT_EQ(2, countLines(readFile(dir + "/02-ONE/fit.out"), "METHOD "));
}

TEST(MethodDirectories, TenthMethodNameHasNoFixedWidth)
{
    std::string dir = freshDir("report_dirs_ten");
    std::string input = readFile(fixture("decay-one.in"));
    std::string extra;
    // Seven more ONE methods and a GRID after the fixture's ONE make ten methods: INIT first, ONE
    // as 2 to 9 and GRID as 10. The number always gets one leading 0 rather than padding to two
    // digits, so the tenth directory is 010-GRID.
    for (int k = 0; k < 7; ++k) extra += "METHOD ONE\n";
    extra += "METHOD GRID\n";
    writeFile(dir + "/ten.in", std::regex_replace(input, std::regex("METHOD ONE\n"),
                                                  "METHOD ONE\n" + extra));
    RunResult r = runProgram(KIVAR_BIN, {"-i", "ten.in", "-o", "fit.out", "-vv"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* name : {"01-INIT", "02-ONE", "09-ONE", "010-GRID"})
        EXPECT_TRUE(fileExists(dir + "/" + name + "/fit.out")) << name;
    EXPECT_FALSE(fileExists(dir + "/10-GRID"));
}

TEST(MethodDirectories, UnusableStartEndsInTheFirstDirectory)
{
    std::string dir = freshDir("report_dirs_bad");
    RunResult r = runProgram(KIVAR_BIN, {"-i", fixture("bad-start.in"), "-o", "fit.out", "-vv"},
                             dir);
    EXPECT_EQ(1, r.status);
    const std::string dashes(73, '-');
    // The warning comes after the header and before the progress line. That line shows inf for
    // both values with no padding.
    EXPECT_EQ(dashes + "\n" +
                  "  METHOD (set ,       #/  total)          X2/DoF           | best X2/DoF\n" +
                  dashes + "\n" + "WARNING: Bad initial parameters\n" +
                  "\r0.INIT   (   1,       1/      1)                inf | inf\n",
              r.err);
    // The first method's directory is created, but neither it nor the working directory receives a
    // report.
    EXPECT_TRUE(fileExists(dir + "/01-INIT"));
    EXPECT_FALSE(fileExists(dir + "/01-INIT/fit.out"));
    EXPECT_FALSE(fileExists(dir + "/fit.out"));
}

// ---- engine-level pieces ------------------------------------------------------

struct Reporting : public testing::Test {
    // One set A with parameters a, b and c and four points at x = 1 to 4. The value 0.21 given to
    // c is the one the CALC test derives pb from.
    Reporting() : run("TestQuad")
    {
        run.pardef.Add_Set("A");
        run.pardef.Add_PAR("a", 0, 1, 2, 0, 0.5);
        run.pardef.Add_PAR("b", 0, 1, 2, 0, 0.5);
        run.pardef.Add_PAR("c", 0, 0.25, 2, 0, 0.21);
        for (double x : {1.0, 2.0, 3.0, 4.0}) run.point(x, 1.0);
    }
    FitProblem run;
};

TEST_F(Reporting, ProgressValuesInAndOutOfRange)
{
    Fit& fit = run.build(1);
    run.pardef.setgDoF(1);
    struct Case {
        int i, set;
        double best, from, to;
        std::string line;
    };
    // Set 0 drops the set column. Tiny and huge values take four-decimal scientific form (2e-6,
    // 3e6), 1.23456789 is cut to six significant digits, and infinity prints as inf with no
    // padding.
    const std::vector<Case> cases = {
        {0, 3, 0.0, 0, 0, "\r0.INIT   (   3,       1/      1)                0          | 0         "},
        {2, 0, 3e6, 2e-6, 1.23456789,
         "\r2.ONE    (      1/      1)  2.0000e-06 -> 1.23457    | 3.0000e+06"},
        {1, 12, 1e-5, 99999.5, INFINITY,
         "\r1.ONE    (  12,       1/      1)  99999.5    -> inf | 1.0000e-05"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // Index 0 is labelled INIT. From and to fill the X2/DoF column as "from -> to", or a
        // single value when they are equal, and best fills the column after the bar.
        fit.display_chi(c.i, c.i == 0 ? "INIT" : "ONE", c.set, 1, 1, c.best, c.from, c.to);
        EXPECT_EQ(c.line, testing::internal::GetCapturedStderr());
    }
}

TEST_F(Reporting, QuietRunsShowNoProgress)
{
    // Built with 0, the fit prints neither the header nor any progress line.
    Fit& fit = run.build(0);
    testing::internal::CaptureStderr();
    fit.display_chi_header();
    fit.display_chi(1, "ONE", 1, 1, 1, 1.0, 2.0, 1.0);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(Reporting, GlobalRunHeaderHasNoSetColumn)
{
    run.pardef.Add_GFIXED("g", 1.0);
    Fit& fit = run.build(1);
    testing::internal::CaptureStderr();
    fit.display_chi_header();
    // Adding the global fixed parameter g makes the run global: there is no set column, and the
    // rule is 66 characters wide.
    const std::string dashes(66, '-');
    EXPECT_EQ(dashes + "\n" + "  METHOD (      #/  total)         X2/DoF            | best X2/DoF\n" +
                  dashes + "\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(Reporting, DurationInHoursMinutesAndSeconds)
{
    Fit& fit = run.build();
    fit.startTime = 1000;
    // 3725 seconds pass between start and end: 3600 make 1h, 120 make 2m and 5 remain. A blank
    // line follows.
    fit.endTime = 1000 + 3725;
    std::string path = freshDir("report_duration") + "/time.out";
    {
        std::ofstream out(path);
        fit.report_time(out);
    }
    EXPECT_EQ("# Fit duration        1h2m5s\n\n", readFile(path));
}

TEST_F(Reporting, ResultLinesHaveSixDigits)
{
    Fit& fit = run.build();
    // store_chi2 appends the label and value to methodLines with six significant digits:
    // 0.123456789 becomes 0.123457, and 2.5e-7 becomes 2.5e-07.
    fit.store_chi2("# ONE          X2/DoF = ", 0.123456789);
    fit.store_chi2("# GRID         X2/DoF = ", 2.5e-7);
    EXPECT_EQ((std::vector<std::string>{"# ONE          X2/DoF = 0.123457",
                                        "# GRID         X2/DoF = 2.5e-07"}),
              fit.methodLines);
}

TEST_F(Reporting, CalcLinesComeBeforeEachSetsChiSquare)
{
    // Two CALC entries are added. The report lists them, indented, after the set's parameter lines
    // and directly before its X2/DoF line.
    run.calc.Add("PB", "pb", {0.0}, {0});
    run.calc.Add("PB", "pb2", {0.0}, {0});
    Fit& fit = run.build(0, freshDir("report_calc") + "/calc.out", 4);
    fit.run_FIT(false);
    fit.report_fit(1);
    std::string report = readFile(fit.outputFile);
    // c = 0.21: (1 - sqrt(1 - 0.84)) / 2 = 0.3
    size_t set = report.find("\tc\t   0.21 (");
    size_t pb = report.find("\n\t    pb\t0.3\n\t    pb2\t0.3\n\tX2/DoF\t");
    EXPECT_NE(std::string::npos, set);
    EXPECT_NE(std::string::npos, pb);
    // The c line of set A must come before the pb lines.
    EXPECT_LT(set, pb);
}

}  // namespace
