// Grace header lines and plot instructions of the standard configuration.
#include <gtest/gtest.h>

#include <cfloat>

#include "AxisBlock.h"
#include "Xmgr.h"

namespace {

// Every header emits these lines first and in this order, whatever the tag.
const std::vector<std::string> common = {
    "@ VERSION 40102",          "@ CLEAR STRING",        "@ PAGE SIZE 595, 842",
    "@ VIEW XMIN 0.10",         "@ VIEW XMAX 0.95",      "@ VIEW YMIN 0.55",
    "@ VIEW YMAX 0.92",         "@ legend on",           "@ legend box off",
    "@ legend box fill off",    "@ legend box color 1",  "@ legend box linewidth 1",
    "@ legend box linestyle 1", "@ legend x1 0.60",      "@ legend y1 0.90",
    "@ legend char size 0.6",   "@ g0 on",               "@ g0 hidden false",
    "@ with g0",
};

// a is taken by value, so the caller's vector is left unchanged and the result is a followed by b.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(XmgrHeader, EachTagGetsTheCommonLinesAndItsAxisBlock)
{
    struct Case {
        std::string tag;
        std::vector<std::string> block;
    };
    // Only the four exact tags add an axis block. Tags that match none of them, including "exp",
    // which differs from "EXP" only in case, get the common lines alone.
    const Case cases[] = {
        {"CT-CPMG", expectedAxisBlock("1/\\xt\\f{}\\sCP\\N (s\\S-1\\N)", "\\qR\\Q\\s2\\N\\Seff\\N (s\\S-1\\N)", "0", "0")},
        {"R1rho", expectedAxisBlock("\\xw\\f{}\\se\\N\\S2\\N (10\\S8\\N (rad/s\\N)\\S2\\N)",
                        "\\qR\\Q\\s2\\N\\Seff\\N (s\\S-1\\N)", "0", "0")},
        {"EXP", expectedAxisBlock("Delay (s)", "Intensity (a.u.)", "1", "1")},
        {"CLEANEX", expectedAxisBlock("Delay (s)", "I(t) / I\\s0", "2", "1")},
        {"TITRATION", {}},
        {"RDD", {}},
        {"exp", {}},
        {"R1rho_off", {}},
    };
    for (const Case& c : cases) {
        // A fresh Xmgr per case, so its commands start empty.
        Xmgr x;
        x.header(c.tag);
        EXPECT_EQ(x.commands, concat(common, c.block)) << c.tag;
    }
}

TEST(XmgrHeader, LinesAccumulateInOrderAndAreNeverCleared)
{
    // A line added before any header stays first. Each header call appends its lines, so two calls
    // repeat the common block, and the second adds EXP's axis block.
    Xmgr x;
    x.add_XMGRcommand(" @ title \"first\"");
    x.header("TITRATION");
    x.header("EXP");
    std::vector<std::string> want = {" @ title \"first\""};
    want = concat(want, common);
    want = concat(want, common);
    want = concat(want, expectedAxisBlock("Delay (s)", "Intensity (a.u.)", "1", "1"));
    EXPECT_EQ(x.commands, want);
}

TEST(XmgrHeader, SwitchesAndInstructions)
{
    Xmgr x;
    // The defaults are no Xmgr output and error output on.
    EXPECT_FALSE(x.isXmgr());
    EXPECT_TRUE(x.isError());
    // The bounds are stored as given, even reversed as DBL_MAX and -DBL_MAX, as the next checks
    // show.
    x.add_plot("dw", {0.0, 0.0}, {0}, DBL_MAX, -DBL_MAX, 0, 1.0);
    x.add_plot("curve", {1.5, 600.0}, {1, 2}, 10.0, 1000.0, 50, 0.5);
    ASSERT_EQ(x.instructions.size(), 2u);
    EXPECT_EQ(x.instructions[0].xlo, DBL_MAX);
    EXPECT_EQ(x.instructions[0].xhi, -DBL_MAX);
    EXPECT_EQ(x.instructions[1].name, "curve");
    EXPECT_EQ(x.instructions[1].x, (std::vector<double>{1.5, 600.0}));
    EXPECT_EQ(x.instructions[1].index, (std::vector<int>{1, 2}));
    EXPECT_EQ(x.instructions[1].npts, 50);
    EXPECT_EQ(x.instructions[1].dx, 0.5);
}
