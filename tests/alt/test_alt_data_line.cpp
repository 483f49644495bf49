// Alternative configuration: a DATA line without its error value turns
// experimental errors off for the rest of the run.
#include <gtest/gtest.h>

#include "Calc.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "RunProgram.h"
#include "Setup.h"
#include "Xmgr.h"

namespace {

// Compared character for character with the program's stderr.
const std::string warning = "WARNING: Assuming that no experimental error is specficed.\n";
const std::string noMonte =
    "ERROR: Unable to perform Monte Carlo error analysis without a measure of\n"
    " the uncertainty of each point.\n";
const std::string exp2Set = "FUNCTION Exp2\nSET s\nPAR a 1\nPAR b 1\n";
const std::string richardsSet =
    "FUNCTION CPMG_Richards\nSET s\nPAR dw 100\nPAR kex 1000\nPAR papb 0.01\nPAR R20 10\n";

}  // namespace

TEST(AltDataLine, MissingErrorWarnsOnceAndSwitchesErrorsOff)
{
    struct Case {
        const char* what;
        std::string input;
        std::string err;
    };
    // Every case ends with status 1 and nothing on stdout, and the warning appears once however
    // many lines lack an error. In the first case "DATA 0.4 13 0" passes after the switch, while
    // the same zero error is refused in the last case, where errors are still on.
    const Case cases[] = {
        {"later lines follow the errors-off rule and MONTE is refused",
         exp2Set + "DATA 0.1 10 0.5\nDATA 0.2 11\nDATA 0.3 12\nDATA 0.4 13 0\nMONTE 5\n",
         warning + noMonte},
        {"a MONTE line read before the switch was accepted",
         exp2Set + "MONTE 5\nDATA 0.2 11\nDAT\n",
         warning + "ERROR: Keyword 'DAT' not recognized.\nLine 7: DAT\n"},
        {"index digits: 7 tokens warn", richardsSet + "DATA 1 2 3 11 5 1\nDATA 1 2 3 11 5\nDAT\n",
         warning + "ERROR: Keyword 'DAT' not recognized.\nLine 9: DAT\n"},
        {"fewer tokens are still a wrong count", exp2Set + "DATA 0.1\n",
         "ERROR: The number of parameters for 'DATA' is wrong.\nLine 5: DATA 0.1\n"},
        {"the error value is still checked while errors are on", exp2Set + "DATA 0.1 10 0\n",
         "ERROR: The experimental error on a 'DATA' line must be a positive number.\n"
         "Line 5: DATA 0.1 10 0\n"},
    };
    const std::string dir = freshDir("alt_data_line");
    for (const Case& c : cases) {
        writeFile(dir + "/case.in", c.input);
        const RunResult r = runProgram(KIVAR_ALT_BIN, {"-i", "case.in", "-o", "case.out"}, dir);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

TEST(AltDataLine, PointsBeforeTheSwitchKeepTheirErrors)
{
    const std::string dir = freshDir("alt_data_values");
    ::Setup setup;
    Xmgr xmgr;
    Funclib funclib;
    ParDef pardef;
    Method methods;
    Calc calc;
    setup.inputFile = dir + "/values.in";
    // The third DATA line gives an error of 0.25 and a fourth token, 9.
    writeFile(setup.inputFile, exp2Set + "DATA 0.1 10 0.5\nDATA 0.2 11\nDATA 0.3 12 0.25 9\n");
    testing::internal::CaptureStderr();
    setup.ReadInputFile(funclib, methods, pardef, calc, xmgr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
    EXPECT_FALSE(xmgr.isError());
    // The three DATA lines all become points; the warning is not an error.
    ASSERT_EQ(pardef.data.size(), 3u);
    // Only the point read before the switch keeps its given error; later points get 1.0 even when
    // their line gives one. The extra token leaves y at 12.
    EXPECT_EQ(pardef.data[0].dy, 0.5);
    EXPECT_EQ(pardef.data[1].dy, 1.0);
    EXPECT_EQ(pardef.data[2].dy, 1.0);
    EXPECT_EQ(pardef.data[2].y, 12);
}

TEST(AltDataLine, TokenCountsOfTheAlternativeFamilies)
{
    struct Case {
        std::string input;
        std::vector<double> dy;
    };
    // In each case the first line after the switch, and every one after it, gets an error of 1.0
    // whatever its line says.
    const Case cases[] = {
        // Four x values and three index digits: 8 tokens carry an error, 7 do not.
        {"FUNCTION R1RHO_CONST\nSET s\nPAR R20 10\nPAR R1 1\n"
         "DATA 500 0 0 1 000 10 0.5\nDATA 600 0 0 1 000 11\nDATA 700 0 0 1 000 12\n"
         "DATA 800 0 0 1 000 13 0.25\n",
         {0.5, 1.0, 1.0, 1.0}},
        // One x value, no index: DATA x y dy, DATA x y, and a fifth token ignored.
        {"FUNCTION Sig\nSET s\nPAR bd -1\nPAR bn 1\nPAR tm 300\nPAR dh 5e4\n"
         "DATA 290 0.9 0.1\nDATA 300 0.1\nDATA 310 -0.9 0.2 7\n",
         {0.1, 1.0, 1.0}},
    };
    const std::string dir = freshDir("alt_data_counts");
    for (const Case& c : cases) {
        ::Setup setup;
        Xmgr xmgr;
        Funclib funclib;
        ParDef pardef;
        Method methods;
        Calc calc;
        setup.inputFile = dir + "/counts.in";
        writeFile(setup.inputFile, c.input);
        testing::internal::CaptureStderr();
        setup.ReadInputFile(funclib, methods, pardef, calc, xmgr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), warning) << c.input;
        ASSERT_EQ(pardef.data.size(), c.dy.size()) << c.input;
        for (size_t i = 0; i < c.dy.size(); ++i) EXPECT_EQ(pardef.data[i].dy, c.dy[i]) << c.input << i;
    }
}
