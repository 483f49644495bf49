// Alternative configuration: its axis blocks and its program's usage text.
#include <gtest/gtest.h>

#include "AxisBlock.h"
#include "RunProgram.h"
#include "Xmgr.h"

TEST(AltXmgrHeader, AxisBlocksFollowTheTagExactly)
{
    // Shared by the R1rho and R1rho_off tags.
    const std::string r1rhoY = "\\qR\\Q\\s1\\xr\\f{}\\N\\Seff\\N (s\\S-1\\N)";
    struct Case {
        std::string tag;
        std::vector<std::string> block;
    };
    // A tag with an empty block adds no axis lines. Tags are matched exactly, so "r1rho" gets none
    // while "R1rho" does.
    const Case cases[] = {
        {"CT-CPMG", expectedAxisBlock("1/\\xt\\f{}\\sCP\\N (s\\S-1\\N)", "\\qR\\Q\\s2\\N\\Seff\\N (s\\S-1\\N)", "0", "0")},
        {"R1rho", expectedAxisBlock("\\xw\\f{}\\s1\\N/(2\\xp\\f{}) (s\\S-1\\N)", r1rhoY, "0", "0")},
        {"R1rho_off", expectedAxisBlock("\\xW\\f{}/(2\\xp\\f{}) (Hz)", r1rhoY, "0", "0")},
        {"CLEANEX", expectedAxisBlock("Delay (s)", "I(t) / I\\s0", "2", "1")},
        {"EXP", {}},
        {"SIG", {}},
        {"SIG_BOLTZ", {}},
        {"r1rho", {}},
    };
    for (const Case& c : cases) {
        Xmgr x;
        x.header(c.tag);
        // Each header has 19 fixed commands, from the version line to "@ with g0" at index 18, and
        // any axis block comes after them.
        ASSERT_EQ(x.commands.size(), 19 + c.block.size()) << c.tag;
        EXPECT_EQ(x.commands.front(), "@ VERSION 40102");
        EXPECT_EQ(x.commands[18], "@ with g0");
        EXPECT_EQ(std::vector<std::string>(x.commands.begin() + 19, x.commands.end()), c.block) << c.tag;
    }
}

// -h writes the usage to stderr only and exits with status 0, naming the program by the path it
// was started with.
TEST(AltProgram, HelpTextAndStatus)
{
    const std::string prog = KIVAR_ALT_BIN;
    RunResult r = runProgram(prog, {"-h"}, freshDir("alt_help"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "KIVAR fitting program usage:\t" + prog + " {parameters}\n\n"
                     "Valid parameters:\n"
                     "  -i INPUT FILE\n"
                     "  -o OUTPUT FILE\n"
                     "  -d INPUT FILE = kivar.in, OUTPUT FILE = kivar.out\n"
                     "  -v       Shows verbose messages\n"
                     "  -vv      Store the result of each method\n"
                     "  -xmgr    Outputs Grace (XMGR) files\n"
                     "  -noerr   Experimental error is set to 1.0\n"
                     "  -h       Displays this help message\n");
}
