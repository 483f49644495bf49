// Checks of grid starts, grid ends and start values before a fit.
#include <gtest/gtest.h>

#include "ExactMessage.h"
#include "FitProblem.h"
#include "RunProgram.h"

using namespace fitproblem;

namespace {

// Two sets of f = a + b·x + c·x²; the legal range of every parameter is
// [-1e6, 1e6].
struct StartChecks : public testing::Test {
    StartChecks() : run("TestQuad") {}
    // Adds a SET whose a runs on a grid from aStart to aEnd and starts at aInit, whose b runs from
    // -1 to 1 and starts at bInit, and whose c is fixed at 0, with three points y = x.
    void set(const char* title, double aStart, double aEnd, double aInit, double bInit)
    {
        run.pardef.Add_Set(title);
        run.pardef.Add_PAR("a", aStart, aEnd, 2, 0, aInit);
        run.pardef.Add_PAR("b", -1, 1, 2, 0, bInit);
        run.pardef.Add_FIXED("c", 0);
        for (double x : {1.0, 2.0, 3.0}) run.point(x, x);
    }
    FitProblem run;
};

TEST_F(StartChecks, ValuesOnTheBoundsAreLegal)
{
    set("A", -1e6, 1e6, 1e6, -1);
    Fit& fit = run.build();
    // Values on the edges of the legal range pass: the call returns and leaves the start values as
    // they were.
    fit.check_parm_range(fit.best);
    EXPECT_EQ(1e6, fit.best.par[0]) << "the start values stay";
    EXPECT_EQ(-1.0, fit.best.par[1]);
}

TEST_F(StartChecks, EveryIllegalStartValueIsListed)
{
    set("A", 0, 1, 2e6, 0.5);
    set("B", 0, 1, 0.5, -3e6);
    Fit& fit = run.build();
    // Every illegal start value is reported, one line each as SET::name and value, before the run
    // ends with status 1.
    EXPECT_EXIT(fit.check_parm_range(fit.best), testing::ExitedWithCode(1),
                exactly("ERROR: Illegal initial parameters\nA::a 2e+06\nB::b -3e+06\n"));
}

TEST_F(StartChecks, GridStartsAreCheckedBeforeGridEnds)
{
    set("A", -2e6, 3e6, 0, 0);  // both the start and the end are illegal
    Fit& fit = run.build();
    // Once a grid start is illegal the check stops there, so the illegal grid end of 3e6 is never
    // reported.
    EXPECT_EXIT(fit.check_parm_range(fit.best), testing::ExitedWithCode(1),
                exactly("ERROR: Illegal initial parameters\nA::a -2e+06\n"));
}

// With -vv a plain file at the place of a method directory ends the run with status 1 before any
// output file is written.
TEST(MethodDirectoryErrors, AFileInThePlaceOfTheDirectoryEndsTheRun)
{
    std::string dir = freshDir("report_dirs_blocked");
    writeFile(dir + "/01-INIT", "not a directory\n");
    RunResult r = runProgram(KIVAR_BIN,
                             {"-i", std::string(FIXTURES_DIR) + "/fit/two-lines-init.in", "-o",
                              "fit.out", "-vv"},
                             dir);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no directory found\n"));
    EXPECT_FALSE(fileExists(dir + "/fit.out"));
}

}  // namespace
