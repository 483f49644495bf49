// Base-parameter rules: parameter names, index patterns and their messages.
#include <gtest/gtest.h>

#include "ExactMessage.h"
#include "Rule.h"

namespace {

// A model with two index digits: dw depends on the first, kex on both.
Rules twoDigitRules()
{
    Rules r;
    r.Define_Parm("dw", 1, 12000, "10");
    r.Define_Parm("kex", 1, 12000, "11");
    return r;
}

Rules plainRules()
{
    Rules r;
    r.Define_Parm("c", -1e9, 1e9, "");
    return r;
}

}  // namespace

TEST(Rules, NamesGiveBaseAndIndexPattern)
{
    struct Case {
        const char* name;
        int base;
        std::vector<int> pattern;
    };
    // decompose returns the base's place in definition order (dw 0, kex 1) and fills one entry per
    // pattern digit, with -1 where the name gives no index. Matching ignores case, and indices
    // read as decimal even with leading zeros, so 010 is 10 and 08 is 8.
    const Case cases[] = {
        {"dw", 0, {-1, -1}},   {"DW", 0, {-1, -1}},    {"kex", 1, {-1, -1}},
        {"dw_3", 0, {3, -1}},  {"kex_1_2", 1, {1, 2}}, {"KEX_01_010", 1, {1, 10}},
        {"dw_08", 0, {8, -1}}, {"dw_12", 0, {12, -1}},
    };
    const Rules rules = twoDigitRules();
    for (const Case& c : cases) {
        std::vector<int> pattern;
        EXPECT_EQ(rules.decompose(c.name, pattern), c.base) << c.name;
        EXPECT_EQ(pattern, c.pattern) << c.name;
    }
    std::vector<int> pattern;
    // The pattern of c is empty, so the pattern stays empty, and the uppercase name still matches.
    EXPECT_EQ(plainRules().decompose("C", pattern), 0);
    EXPECT_TRUE(pattern.empty());
}

TEST(Rules, MalformedNamesEndTheRun)
{
    struct Case {
        const char* name;
        std::string err;
    };
    // kex needs both indices and dw takes only one. A trailing underscore leaves an empty index.
    // An unknown base lists every defined name, each after a tab.
    const Case cases[] = {
        {"kex_1", "ERROR: Insufficient indices on par 'kex_1'\n"},
        {"dw_3_4", "ERROR: Parameter name 'dw_3_4' has too many indices\n"},
        {"dw_", "ERROR: Badly constructed parameter 'dw_'\n"},
        {"kex_1_", "ERROR: Badly constructed parameter 'kex_1_'\n"},
        {"R2_1", "ERROR: Parameter name 'R2_1' unrecognized.\n"
                 "Valid parameter names for the model:\t'dw'\t'kex'\n"},
    };
    // An index value that is not decimal digits names no parameter.
    for (const char* name : {"dw_x", "kex_0x1_2", "kex_1_+2", "dw_-1", "dw_1.", "kex__1",
                             "dw_9a"}) {
        std::vector<int> pattern;
        // Signs, hex, a decimal point, letters or an empty index all make the name unknown rather
        // than badly constructed.
        EXPECT_EXIT(twoDigitRules().decompose(name, pattern), testing::ExitedWithCode(1),
                    exactly("ERROR: Parameter name '" + std::string(name) +
                            "' unrecognized.\nValid parameter names for the model:\t'dw'\t'kex'\n"))
            << name;
    }
    const Rules rules = twoDigitRules();
    for (const Case& c : cases) {
        std::vector<int> pattern;
        EXPECT_EXIT(rules.decompose(c.name, pattern), testing::ExitedWithCode(1),
                    exactly(c.err))
            << c.name;
    }
    std::vector<int> pattern;
    // With an empty pattern, any index at all is too many.
    EXPECT_EXIT(plainRules().decompose("c_1", pattern), testing::ExitedWithCode(1),
                exactly("ERROR: Parameter name 'c_1' has too many indices\n"));
}

TEST(Rules, MarkupBuildsIndexedNames)
{
    const Rules rules = twoDigitRules();
    std::string out;
    // markup writes the base name followed by the indices its pattern uses. kex takes both and dw
    // only the first, so the second value is dropped, and too few values end the run.
    rules.markup(out, 1, {1, 2});
    EXPECT_EQ(out, "kex_1_2");
    rules.markup(out, 0, {1, 2});
    EXPECT_EQ(out, "dw_1");
    EXPECT_EXIT(rules.markup(out, 1, {1}), testing::ExitedWithCode(1),
                exactly("ERROR (Rules::markup): Index list too short\n"));
}
