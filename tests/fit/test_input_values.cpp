// What the input reader stores: conversions of tokens and the values that
// reach the parameter model, the METHOD and CALC lists and the plot settings.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "Calc.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "RunProgram.h"
#include "Setup.h"
#include "Xmgr.h"

namespace {

// Model function for the Toy entry: it returns the first parameter and only has to exist, since
// these tests stop after the input file is read.
double toy(const Data&, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return p[0];
}

// Every object ReadInputFile fills, kept together so each test can look at the whole result of one
// read.
struct Run {
    Setup setup;
    Xmgr xmgr;
    Funclib funclib;
    ParDef pardef;
    Method methods;
    Calc calc;
};

// Reads text with the standard registry plus "Toy": three x values, two
// index digits, dw on the first digit and kex on both.
std::unique_ptr<Run> read(const std::string& text, bool errors = true)
{
    // Tests may run in parallel processes: one directory per test.
    static const std::string dir = freshDir(
        std::string("input_values_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Increments on every call so that each read writes its own input file in the shared
    // directory, which is created on the first call in the process and named after the test that
    // runs at that time.
    static int count = 0;
    auto r = std::make_unique<Run>();
    // The returned entry number ties the two parameter definitions below to Toy; their bounds (dw
    // 0 to 100, kex 1 to 1e4) are the ones that the parameter test expects referenced and fixed
    // entries to inherit.
    const int i = r->funclib.Define_Func(toy, "Toy", "f(dw, kex)", "NONE", 3, 2, 0);
    r->funclib.Define_Parm(i, "dw", 0, 100, "10");
    r->funclib.Define_Parm(i, "kex", 1, 1e4, "11");
    // With errors off, DATA lines are read without an error column, and every point gets dy and w
    // of 1.
    r->xmgr.SetError(errors);
    r->setup.inputFile = dir + "/input" + std::to_string(++count) + ".in";
    writeFile(r->setup.inputFile, text);
    r->setup.ReadInputFile(r->funclib, r->methods, r->pardef, r->calc, r->xmgr);
    return r;
}

}  // namespace

TEST(InputTokens, SeparatorsNumbersAndIndexes)
{
    ::Setup s;  // the test fixture has a member of that name
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"  PAR,kex\t\t1500 ,", {"PAR", "kex", "1500"}},
        {" \t,, ", {}},
        {"", {}},
        {"x", {"x"}},
        {"a\rb;c", {"a\rb;c"}},
        {"@  with g0", {"@", "with", "g0"}},
    };
    for (const Case& c : cases) {
        // Blanks, tabs and commas separate tokens, and runs of them produce no empty tokens; a
        // carriage return and ";" are ordinary characters, so "a\rb;c" is one token.
        EXPECT_EQ(s.TokenizeText(c.text), static_cast<int>(c.tokens.size())) << c.text;
        EXPECT_EQ(s.tokens, c.tokens) << c.text;
        EXPECT_EQ(s.nTokens, static_cast<int>(c.tokens.size()));
    }

    // IsNumeric accepts a token whose start reads as a number, such as "1e3x", so it is looser
    // than the whole-number rule of the reader; "inf" and "nan" are refused.
    for (const char* yes : {"1500", "1e3x", "-.5", "+3", "0x1A", "2.", "1e-3"})
        EXPECT_TRUE(Setup::IsNumeric(yes)) << yes;
    for (const char* no : {"k", "inf", "nan", "-", ".", "e5", "x1", ""})
        EXPECT_FALSE(Setup::IsNumeric(no)) << no;

    // dimX and dimIndex are set directly, without a FUNCTION line: GetDataX(1) then reads three x
    // values from token 1 on, with "*" read as 0 and "0x10" as 16, and GetIndex splits "90" into
    // the digits 9 and 0.
    s.dimX = 3;
    s.dimIndex = 2;
    s.TokenizeText("DATA * 1e3 0x10 1a");
    EXPECT_EQ(s.GetDataX(1), (std::vector<double>{0, 1000, 16}));
    EXPECT_EQ(s.GetIndex("90"), (std::vector<int>{9, 0}));
    s.TokenizeText("X 0x10 010 +12 .5e1");
    // GetInt uses automatic base, so "0x10" is 16 and "010" is 8, while GetDouble reads "0x10" as
    // 16 as well; IsMatch compares the first token without case, and IsLastChar checks the last
    // character of token 4 (".5e1").
    EXPECT_EQ(s.GetInt(1), 16);
    EXPECT_EQ(s.GetInt(2), 8);
    EXPECT_EQ(s.GetInt(3), 12);
    EXPECT_EQ(s.GetDouble(4), 5.0);
    EXPECT_EQ(s.GetDouble(1), 16.0);
    EXPECT_TRUE(s.IsMatch("x"));
    EXPECT_TRUE(s.IsLastChar(4, '1'));
}

TEST(InputValues, ParameterLinesStoreGridsStartValuesAndReferences)
{
    auto r = read("FUNCTION Toy\n"
                  "GPAR g 100 200\n"                 // 0
                  "GREST h 1 50 5e 10\n"             // 1
                  "GFIXED f 3\n"                     // 2
                  "SET s\n"
                  "PAR kex 1500\n"                   // 3
                  "PAR dw g\n"
                  "PAR kex_1_1 1e3\n"                // 4
                  "PAR dw_1 100 100\n"               // 5
                  "PAR dw_2 100 200\n"               // 6
                  "PAR kex_1_2 1 101 10e\n"          // 7
                  "PAR kex_1_3 1 101 0x1e\n"         // 8
                  "PAR kex_1_4 1 101 10G 50\n"       // 9
                  "PAR kex_1_5 1 101 010\n"          // 10
                  "REST kex_2_2 1 50 5 10\n"         // 11
                  "FIXED kex_3_3 7\n"                // 12
                  "PAR kex_4_4 h\n"
                  "GFIXED 1e3x 7\n"                  // 13
                  "PAR kex_5_5 1e3x\n");            // not one whole number: a global's name
    // Fourteen entries result from these lines, since "PAR dw g" and "PAR kex_4_4 h" only refer to
    // existing globals. In the table, type 2 marks fixed entries, and an unspaced grid has code 0
    // while a trailing "e" gives 1 and "G" gives 5. "0x1e" is 30 points with code 1, and "010" is
    // 8 points. The initial value is the range start unless one is given, as with 10 and 50.
    const ParDef& p = r->pardef;
    ASSERT_EQ(p.PAR_size(), 14u);
    struct Expect {
        int id;
        int type;
        double start, end;
        int size, code;
        double initial;
    };
    const Expect expected[] = {
        {0, 1, 100, 200, 1, 0, 100},  {1, 1, 1, 50, 5, 1, 10},     {2, 2, 3, 3, 1, 0, 3},
        {3, 1, 1500, 1500, 1, 0, 1500}, {4, 1, 1000, 1000, 1, 0, 1000},
        {5, 1, 100, 100, 1, 0, 100},  {6, 1, 100, 200, 2, 0, 100}, {7, 1, 1, 101, 10, 1, 1},
        {8, 1, 1, 101, 30, 1, 1},     {9, 1, 1, 101, 10, 5, 50},   {10, 1, 1, 101, 8, 0, 1},
        {11, 1, 1, 50, 5, 0, 10},     {12, 2, 7, 7, 1, 0, 7},      {13, 2, 7, 7, 1, 0, 7},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(p.elems[e.id].type, e.type) << e.id;
        EXPECT_EQ(p.grd_start(e.id), e.start) << e.id;
        EXPECT_EQ(p.grd_end(e.id), e.end) << e.id;
        EXPECT_EQ(p.grd_size(e.id), e.size) << e.id;
        EXPECT_EQ(p.grd_interval(e.id), e.code) << e.id;
        EXPECT_EQ(p.grd_initial(e.id), e.initial) << e.id;
    }
    EXPECT_EQ(p.namesBySet[0][1], "dw");
    // Entries are listed in the order the set's lines declare them, so references to the globals g
    // (0) and h (1) sit among the set's own entries.
    EXPECT_EQ(p.parsBySet[0], (std::vector<int>{3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 13}));
    EXPECT_EQ(p.fixedMask, (std::vector<bool>{false, false, true, false, false, false, false,
                                              false, false, false, false, false, true, true}));
    EXPECT_EQ(p.FullName(3), "s::kex");
    // A reference gives a GPAR its base's bounds; a GREST keeps its own.
    EXPECT_EQ(p.elems[0].lower, 0);
    EXPECT_EQ(p.elems[0].upper, 100);
    EXPECT_EQ(p.elems[1].lower, 1);
    EXPECT_EQ(p.elems[1].upper, 50);
    EXPECT_EQ(p.elems[11].lower, 1);
    EXPECT_EQ(p.elems[11].upper, 50);
    EXPECT_EQ(p.elems[12].lower, 1);
    EXPECT_EQ(p.elems[12].upper, 1e4);
}

TEST(InputValues, DataLinesWithAndWithoutErrors)
{
    const std::string toySet = "FUNCTION Toy\nSET s\nPAR dw 1\nPAR kex 1\n";
    // With Toy, "*" reads as 0 and the index "12" becomes {1, 2}, and the weight is 1/dy = 1/0.5 =
    // 2; map lists the entries serving dw and kex at this point.
    auto on = read(toySet + "DATA 1 * 3 12 5 0.5\n");
    ASSERT_EQ(on->pardef.data.size(), 1u);
    const Data& d = on->pardef.data[0];
    EXPECT_EQ(d.x, (std::vector<double>{1, 0, 3}));
    EXPECT_EQ(d.index, (std::vector<int>{1, 2}));
    EXPECT_EQ(d.y, 5);
    EXPECT_EQ(d.dy, 0.5);
    EXPECT_EQ(d.w, 2);
    EXPECT_EQ(d.map, (std::vector<int>{0, 1}));

    // With errors off, the first line has no error token and the second has one that is left
    // unread, so both points keep dy and w at 1.
    auto off = read(toySet + "DATA 1 2 3 12 5\nDATA 1 2 3 12 6 0.5\n", false);
    ASSERT_EQ(off->pardef.data.size(), 2u);
    for (const Data& point : off->pardef.data) {
        EXPECT_EQ(point.dy, 1.0);
        EXPECT_EQ(point.w, 1.0);
    }
    EXPECT_EQ(off->pardef.data[1].y, 6);

    const std::string expSet = "FUNCTION Exp2\nSET s\nPAR a 1\nPAR b 1\n";
    // Exp2 has no index digits, so the index is {0}, and the fifth token after the error is not
    // read.
    auto plain = read(expSet + "DATA 0.1 10 0.5 ignored\n");
    EXPECT_EQ(plain->pardef.data[0].x, std::vector<double>{0.1});
    EXPECT_EQ(plain->pardef.data[0].index, std::vector<int>{0});
    EXPECT_EQ(plain->pardef.data[0].y, 10);
    EXPECT_EQ(plain->pardef.data[0].dy, 0.5);
    auto plainOff = read(expSet + "DATA 0.1 10\nDATA 0.2 11 0.5\n", false);
    EXPECT_EQ(plainOff->pardef.data[0].dy, 1.0);
    EXPECT_EQ(plainOff->pardef.data[1].dy, 1.0);
}

TEST(InputValues, SkippedSetsIgnoreOnlyTheirSetLines)
{
    // Inside "#set b", the malformed PAR and DATA lines are ignored, but GPAR and METHOD are still
    // read, as the global count shows. The methods hold two entries for one METHOD line, because
    // one entry is already present before any line is read.
    auto r = read("FUNCTION Exp2\n"
                  "SET a\nPAR a 1\nPAR b 1\nDATA 0 1 1\nDATA 1 2 1\nDATA 2 3 1\n"
                  "#set b\nPAR zz 1 2 3 4 5 6 7\nDATA 1\nGPAR g 1 2\nMETHOD ONE\n"
                  "SET c\nPAR a g\nPAR b 2\nDATA 5 6 1\nDATA 6 7 1\n");
    const ParDef& p = r->pardef;
    EXPECT_EQ(p.titles, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(p.data.size(), 5u);
    EXPECT_EQ(p.globals.size(), 1u);
    EXPECT_EQ(r->methods.size(), 2u);
    EXPECT_FALSE(r->setup.skipping);
    EXPECT_EQ(r->setup.lineNo, 18);  // the empty read after the last line feed counts
}

TEST(InputValues, RunLevelLines)
{
    // Standard error is captured to show that three lines before FUNCTION produce the message only
    // once, and those lines are still stored: the global and METHOD RANDOM 50.
    testing::internal::CaptureStderr();
    auto r = read("METHOD RANDOM 50\n"
                  "GPAR g 1 2\n"
                  "   @ title \"x\"\n"
                  "FUNCTION Toy\n"
                  "jack1\nJACK\nMONTE1 0x10\nMONTE 20\n"
                  "CALC rex r 1 2 3 12\n"
                  "PLOT name\n"
                  "PLOT p2 1 2 3 12\n"
                  "PLOT p3 1 2 3 12 0.5 2 40\n"
                  "PLOT2 p4 1 2 3 12 0.25 0 10 11\n",
                  true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: No 'FUNCTION' specified.\n");
    EXPECT_EQ(r->pardef.globals.size(), 1u);
    ASSERT_EQ(r->methods.size(), 2u);
    EXPECT_EQ(r->methods.report(1), "METHOD RANDOM 50");
    // Later JACK and MONTE lines replace earlier ones, so type 2 and 20 iterations come from
    // "JACK" and "MONTE 20".
    EXPECT_EQ(r->calc.getJackType(), 2);
    EXPECT_EQ(r->calc.getMonteType(), 2);
    EXPECT_EQ(r->calc.getMonteIter(), 20);
    ASSERT_EQ(r->calc.size(), 1u);
    EXPECT_EQ(r->calc.calcs[0].type(), 1);
    EXPECT_EQ(r->calc.Label(0), "r");
    EXPECT_EQ(r->calc.getData(0).x, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r->calc.getData(0).index, (std::vector<int>{1, 2}));

    const std::vector<Instr>& plots = r->xmgr.instructions;
    ASSERT_EQ(plots.size(), 4u);
    // A PLOT without a range keeps xlo at DBL_MAX, xhi at -DBL_MAX, 0 points and dx 1, and a bare
    // name also leaves x at zeros and the index at {0}; PLOT2 takes dx from the value after its
    // index.
    EXPECT_EQ(plots[0].name, "name");
    EXPECT_EQ(plots[0].x, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(plots[0].index, std::vector<int>{0});
    EXPECT_EQ(plots[0].xlo, DBL_MAX);
    EXPECT_EQ(plots[0].xhi, -DBL_MAX);
    EXPECT_EQ(plots[0].npts, 0);
    EXPECT_EQ(plots[0].dx, 1.0);
    EXPECT_EQ(plots[1].x, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(plots[1].index, (std::vector<int>{1, 2}));
    EXPECT_EQ(plots[1].xlo, DBL_MAX);
    EXPECT_EQ(plots[2].xlo, 0.5);
    EXPECT_EQ(plots[2].xhi, 2);
    EXPECT_EQ(plots[2].npts, 40);
    EXPECT_EQ(plots[2].dx, 1.0);
    EXPECT_EQ(plots[3].dx, 0.25);
    EXPECT_EQ(plots[3].xlo, 0);
    EXPECT_EQ(plots[3].xhi, 10);
    EXPECT_EQ(plots[3].npts, 11);

    // The "@" line keeps its leading blanks and stands before the header lines.
    ASSERT_EQ(r->xmgr.commands.size(), 20u);
    EXPECT_EQ(r->xmgr.commands[0], "   @ title \"x\"");
    EXPECT_EQ(r->xmgr.commands[1], "@ VERSION 40102");

    // After the call, there are still two method entries, the second of type 3 instead of the
    // RANDOM entry, and Setup::line holds the replacement line.
    r->setup.resetMETHOD_ONEEX(r->methods);
    ASSERT_EQ(r->methods.size(), 2u);
    EXPECT_EQ(r->methods.Type(0), 1);
    EXPECT_EQ(r->methods.Type(1), 3);
    EXPECT_EQ(r->setup.line, "METHOD ONEEX");
}

TEST(InputValues, PlotWithoutIndexDigitsSkipsTheIndexToken)
{
    // For Exp2, "junk" stands in the index position and is skipped, so 1, 3 and 7 land in xlo, xhi
    // and npts; the lowercase "function exp2" selects the same model again and is accepted.
    auto r = read("FUNCTION Exp2\nPLOT p 0.5 junk\nPLOT q 0.5 junk 1 3 7\nfunction exp2\n");
    const std::vector<Instr>& plots = r->xmgr.instructions;
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].x, std::vector<double>{0.5});
    EXPECT_EQ(plots[0].index, std::vector<int>{0});
    EXPECT_EQ(plots[1].xlo, 1);
    EXPECT_EQ(plots[1].xhi, 3);
    EXPECT_EQ(plots[1].npts, 7);
    // Selecting the same model again repeats its header lines.
    EXPECT_EQ(r->xmgr.commands.size(), 2 * (19u + 8u));
    // Exp2 gives one x value and two parameter slots.
    EXPECT_EQ(r->setup.dimX, 1);
    EXPECT_EQ(r->setup.nSlots, 2);
}
