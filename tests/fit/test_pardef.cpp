// Parameter and data model with a toy model of three x values and two index
// digits: dw depends on the first digit, kex on both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ExactMessage.h"
#include "ParDef.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Every test starts from this model: dw with default bounds 0 to 100 and kex with 1 to 1e4; a GPAR
// referenced by one of them takes these bounds.
ParDef toyModel()
{
    Rules rules;
    rules.Define_Parm("dw", 0, 100, "10");
    rules.Define_Parm("kex", 1, 1e4, "11");
    ParDef p;
    p.setRule(rules);
    return p;
}

void addPoint(ParDef& p, std::vector<int> index, double y = 1.0)
{
    // Every point has the same three x values and error 0.5, which comes back as a weight w of
    // 2.0.
    p.Add_DATA({0.1, 0.2, 0.3}, index, y, 0.5);
}

// n points of the same index.
void addPoints(ParDef& p, int n, std::vector<int> index)
{
    // y runs 0, 1, 2 and so on, so the points differ only in y.
    for (int k = 0; k < n; ++k) addPoint(p, index, k);
}

}  // namespace

TEST(ParDefMaps, PointsTakeTheFirstMatchingDeclarationOfTheirSet)
{
    ParDef p = toyModel();
    p.Add_Set("A");
    p.Add_PAR("dw_1", 1, 2, 2, 0, inf);   // id 0
    p.Add_PAR("dw", 3, 4, 2, 0, inf);     // id 1: every other first digit
    p.Add_PAR("kex_2_3", 5, 6, 2, 0, inf);  // id 2
    p.Add_PAR("kex", 7, 8, 2, 0, inf);    // id 3
    p.Add_PAR("KEX", 9, 10, 2, 0, inf);   // id 4: shadowed, never in a map
    addPoint(p, {1, 3});
    addPoint(p, {2, 3});
    addPoint(p, {2, 1});
    addPoints(p, 4, {1, 1});
    // A map holds one id per slot in rule order, dw first: index {1,3} takes dw_1 (id 0) and, as
    // kex_2_3 needs {2,3}, kex (id 3).
    EXPECT_EQ(p.data[0].map, (std::vector<int>{0, 3}));
    EXPECT_EQ(p.data[1].map, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.data[2].map, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.data[3].map, (std::vector<int>{0, 3}));
    EXPECT_EQ(p.data[1].w, 2.0);
    EXPECT_EQ(p.data[1].set, 0);

    testing::internal::CaptureStderr();
    p.prep();
    // The shadowed declaration maps no point: it is held at its start and
    // leaves the degrees of freedom.
    EXPECT_EQ("WARNING: No data point depends on A::KEX; it is held at 9.\n",
              testing::internal::GetCapturedStderr());
    // Seven points less the four parameters used (ids 0 to 3): KEX, held, takes no degree of
    // freedom; with one set the global count equals the local one.
    EXPECT_EQ(p.lDoF(0), 7 - 4);
    EXPECT_EQ(p.gDoF(), 7 - 4);
    EXPECT_FALSE(p.localMask[0][4]);
    EXPECT_TRUE(p.fixedMask[4]);

    // A CALC or plot point of any index gets its map from the set's declarations.
    Data calcPoint;
    calcPoint.index = {2, 3};
    // The point is never added to data, yet gets the same map a stored point of index {2,3} gets.
    p.Get_datamap(calcPoint, 0);
    EXPECT_EQ(calcPoint.map, (std::vector<int>{1, 2}));
    // The arguments are the slot, the set and the index: slot 1 (kex) at {5,5} matches only the
    // plain kex, id 3, and slot 0 at {1,9} matches dw_1, id 0.
    EXPECT_EQ(p.match_local(1, 0, {5, 5}), 3);
    EXPECT_EQ(p.match_local(0, 0, {1, 9}), 0);
}

TEST(ParDefMaps, DeclarationsAfterAPointDoNotReachIt)
{
    ParDef p = toyModel();
    p.Add_Set("late");
    p.Add_PAR("dw", 1, 2, 2, 0, inf);
    // The slot is named by its rule name and the index digits, so kex at {1,2} becomes kex_1_2.
    // EXPECT_EXIT runs the call in a child process, so p in this test never holds the failed
    // point.
    EXPECT_EXIT(addPoint(p, {1, 2}), testing::ExitedWithCode(1),
                exactly("ERROR: Set 'late' missing declaration ofparameter 'kex_1_2'\n"));
    p.Add_PAR("kex_3_4", 1, 2, 2, 0, inf);
    EXPECT_EXIT(addPoint(p, {1, 2}), testing::ExitedWithCode(1),
                exactly("ERROR: Set 'late' missing declaration ofparameter 'kex_1_2'\n"));
}

TEST(ParDefMaps, GlobalsAreFoundByTheirExactName)
{
    ParDef p = toyModel();
    p.Add_GPAR("k", 1, 2, 1, 0, inf);
    p.Add_Set("S");
    p.Add_PAR("kex", "k");
    // The referring declaration adds no parameter: the set lists the global's id 0 under the slot
    // name kex.
    EXPECT_EQ(p.parsBySet[0], std::vector<int>{0});
    EXPECT_EQ(p.namesBySet[0], std::vector<std::string>{"kex"});
    // References to globals are matched by exact name, so "K" finds nothing although "k" exists.
    EXPECT_EXIT(p.Add_PAR("dw", "K"), testing::ExitedWithCode(1),
                exactly("ERROR: Set 'S' par 'dw' references unknown variable 'K'\n"));
}

// A model stores one derivative per slot: two slots of one point on one
// adjustable parameter would lose a gradient term.
TEST(ParDefMaps, TwoSlotsOfAPointOnOneAdjustableParameterAreRejected)
{
    ParDef p = toyModel();
    p.Add_GPAR("g", 1, 2, 1, 0, inf);
    p.Add_GFIXED("f", 5);
    p.Add_Set("S");
    p.Add_PAR("dw_1", "g");
    p.Add_PAR("dw", 1, 2, 1, 0, inf);
    p.Add_PAR("kex_1_2", "g");
    p.Add_PAR("kex_2_2", "g");
    p.Add_PAR("kex", "f");
    // (1,1) uses g and f, (2,2) a local and g: no slot is shared.
    addPoint(p, {1, 1});
    addPoint(p, {2, 2});
    // ids: g 0, f 1, the local dw 2; (1,1) maps dw_1 to g and kex to f, and (2,2) maps dw to 2 and
    // kex_2_2 to g.
    EXPECT_EQ(p.data[0].map, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.data[1].map, (std::vector<int>{2, 0}));
    // At (1,2) both dw_1 and kex_1_2 match and both lead to g, so the adjustable g would fill two
    // slots of one point.
    EXPECT_EXIT(addPoint(p, {1, 2}), testing::ExitedWithCode(1),
                exactly("ERROR: Set 'S' par 'dw_1' and par 'kex_1_2' refer to the same "
                        "parameter 'g' at one point.\n"));

    // A fixed parameter has no derivative to lose.
    ParDef q = toyModel();
    q.Add_GFIXED("f", 5);
    q.Add_Set("S");
    q.Add_PAR("dw", "f");
    q.Add_PAR("kex", "f");
    addPoint(q, {1, 1});
    // Both slots hold the fixed f, id 0, and the point is accepted.
    EXPECT_EQ(q.data[0].map, (std::vector<int>{0, 0}));
}

TEST(ParDefModel, MasksAndDegreesOfFreedomFollowWhoUsesAParameter)
{
    ParDef p = toyModel();
    p.Add_GPAR("shared", 1, 2, 1, 0, inf);  // 0: used by A and B
    p.Add_GPAR("single", 1, 2, 1, 0, inf);  // 1: used by A only
    p.Add_GPAR("unused", 1, 2, 1, 0, inf);  // 2
    p.Add_GFIXED("fixed", 3);               // 3
    p.Add_Set("A");
    p.Add_PAR("dw", "shared");
    p.Add_PAR("kex_1_1", "single");
    p.Add_PAR("kex", "fixed");
    addPoints(p, 3, {1, 1});
    addPoints(p, 2, {2, 2});
    p.Add_Set("B");
    p.Add_PAR("dw", "shared");
    p.Add_FIXED("kex_1_1", 50);             // 4
    p.Add_PAR("kex", 1, 10, 3, 0, inf);     // 5
    addPoints(p, 3, {1, 1});
    addPoints(p, 1, {3, 3});
    testing::internal::CaptureStderr();
    p.prep();
    EXPECT_EQ("WARNING: No data point depends on GLOBAL::unused; it is held at 1.\n",
              testing::internal::GetCapturedStderr());

    ASSERT_EQ(p.SETsize(), 2u);
    ASSERT_EQ(p.PAR_size(), 6u);
    // A parameter is global when two sets use it (shared), local to a set when only that set uses
    // it (single in A, id 5 in B), and fixed when fixed or when no point uses it (unused).
    EXPECT_EQ(p.globalMask, (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(p.localMask[0], (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_EQ(p.localMask[1], (std::vector<bool>{false, false, false, false, false, true}));
    // The unused global is held.
    EXPECT_EQ(p.fixedMask, (std::vector<bool>{false, false, true, true, true, false}));
    EXPECT_TRUE(p.isFIXED(2));
    // Points 9, non-fixed parameters 0, 1 and 5.
    EXPECT_EQ(p.gDoF(), 9 - 3);
    EXPECT_EQ(p.lDoF(0), 5 - 2);
    EXPECT_EQ(p.lDoF(1), 4 - 2);
    EXPECT_EQ(p.globalIds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(p.elems[0].sets, (std::vector<int>{0, 1}));
    // base is the slot of the first reference: shared fills dw (slot 0), fixed fills kex (slot 1).
    EXPECT_EQ(p.elems[0].base, 0);
    EXPECT_EQ(p.elems[3].base, 1);
    EXPECT_TRUE(p.isGlobal(0));
    EXPECT_TRUE(p.isLocal(1));
    EXPECT_TRUE(p.isFIXED(4));
    EXPECT_TRUE(p.isGRID(5));
    EXPECT_EQ(p.FullName(5), "B::kex");
    EXPECT_EQ(p.FullName(0), "GLOBAL::shared");
    // Points are numbered across sets in the order they were added: A's five take 0 to 4, so B's
    // four are 5 to 8.
    EXPECT_EQ(p.pointsBySet[1], (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(p.activePoints.size(), 9u);
    EXPECT_EQ(p.parIds, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ParDefModel, OneSetReferringTwiceToAGlobalMakesItGlobal)
{
    ParDef p = toyModel();
    p.Add_GPAR("g", 1, 2, 1, 0, inf);
    p.Add_Set("A");
    p.Add_PAR("dw", "g");
    p.Add_PAR("kex_1_1", "g");
    p.Add_PAR("kex", 1, 2, 1, 0, inf);
    addPoints(p, 4, {2, 2});
    p.prep();
    // sets lists one entry per reference, so set 0 appears twice, and that alone marks g global
    // rather than local to A.
    EXPECT_EQ(p.elems[0].sets, (std::vector<int>{0, 0}));
    EXPECT_TRUE(p.globalMask[0]);
    EXPECT_FALSE(p.localMask[0][0]);
    EXPECT_EQ(p.lDoF(0), 4 - 3);  // the reference counts twice
}

TEST(ParDefModel, DistinctIndexVectorsInOrderOfFirstAppearance)
{
    ParDef p = toyModel();
    p.Add_Set("A");
    p.Add_PAR("dw", 1, 2, 1, 0, inf);
    p.Add_PAR("kex", 1, 2, 1, 0, inf);
    for (int first : {1, 2, 1, 3}) addPoint(p, {first, 0});
    p.prep();
    // {1,0} appears twice among the points but once here, at the place of its first appearance.
    EXPECT_EQ(p.indexesBySet[0],
              (std::vector<std::vector<int>>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST(ParDefModel, TooFewPointsOverallEndTheRunOnStandardOutput)
{
    // A set that keeps its degrees of freedom leaves some to the run, and a
    // global that no point uses is held: only a run without data has none.
    ParDef p = toyModel();
    p.Add_GPAR("unused", 1, 2, 1, 0, inf);
    // EXPECT_EXIT matches the child's standard error, so only the held-parameter warning may
    // appear there.
    EXPECT_EXIT(p.prep(), testing::ExitedWithCode(1),
                exactly("WARNING: No data point depends on GLOBAL::unused; it is held at 1.\n"));

    ParDef none = toyModel();
    EXPECT_EXIT(none.prep(), testing::ExitedWithCode(1), exactly(""));
}

// Dropping a set removes its points and the parameters it declared; a global
// declared while the set was open survives with its id lists intact.
TEST(ParDefModel, DroppedSetLeavesLaterGlobalsAndOtherSetsIntact)
{
    ParDef p = toyModel();
    p.Add_GPAR("early", 1, 2, 1, 0, inf);   // 0
    p.Add_Set("A");
    p.Add_PAR("dw", 1, 2, 1, 0, inf);       // 1
    p.Add_PAR("kex", "early");
    addPoints(p, 3, {1, 1});
    // ids before the drop: early 0, A's dw 1, B's dw 2, late 3, kex_9_9 4.
    p.Add_Set("B");                          // dropped: 1 point, 2 parameters
    p.Add_PAR("dw", 3, 4, 1, 0, inf);       // 2
    p.Add_GREST("late", 5, 60, 1, 0, inf);  // 3 -> 2
    p.Add_FIXED("kex_9_9", 7);              // 4
    p.Add_PAR("kex", "early");
    addPoint(p, {9, 9});
    testing::internal::CaptureStdout();
    // Opening C closes B, whose single point is too few, and the warning goes to standard output;
    // C then takes B's place as set 1.
    p.Add_Set("C");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Too few data points. 'B' is omitted.\n");
    EXPECT_EQ(p.curSet, 1);
    p.Add_PAR("dw", "late");
    p.Add_PAR("kex", 8, 9, 1, 0, inf);      // 3
    addPoints(p, 3, {2, 2});
    p.prep();

    EXPECT_EQ(p.titles, (std::vector<std::string>{"A", "C"}));
    ASSERT_EQ(p.PAR_size(), 4u);
    // Dropping B removes ids 2 and 4, so late moves from 3 to 2 and keeps its bounds 5 to 60 and
    // start 5, and C's kex becomes 3.
    EXPECT_EQ(p.Name(2), "late");
    EXPECT_EQ(p.Name(3), "kex");
    EXPECT_EQ(p.FullName(3), "C::kex");
    EXPECT_EQ(p.grd_start(2), 5);
    EXPECT_EQ(p.elems[2].lower, 5);
    EXPECT_EQ(p.elems[2].upper, 60);
    EXPECT_EQ(p.elems[2].sets, std::vector<int>{1});
    // B's reference to early leaves with B, so only set 0 is left in its list.
    EXPECT_EQ(p.elems[0].sets, std::vector<int>{0});
    EXPECT_EQ(p.globals.size(), 2u);
    EXPECT_EQ(p.globals[1].elem, 2);
    EXPECT_EQ(p.globals[1].name, "late");
    EXPECT_EQ(p.globalIds, (std::vector<int>{0, 2}));
    EXPECT_EQ(p.parIds, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(p.fixedMask, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(p.parsBySet[1], (std::vector<int>{2, 3}));
    ASSERT_EQ(p.data.size(), 6u);
    EXPECT_EQ(p.data[3].map, (std::vector<int>{2, 3}));
    EXPECT_EQ(p.data[3].set, 1);
    EXPECT_EQ(p.data[0].map, (std::vector<int>{1, 0}));
    EXPECT_EQ(p.pointsBySet[1], (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(p.activePoints, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Each set keeps 3 points less 2 parameters used: A uses dw and early, C uses late and kex.
    EXPECT_EQ(p.localDoF, (std::vector<int>{1, 1}));
    EXPECT_EQ(p.localMask[1], (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(p.gDoF(), 6 - 4);
}

TEST(ParDefModel, LastSetTooSmallIsDroppedByPrep)
{
    ParDef p = toyModel();
    p.Add_Set("A");
    p.Add_PAR("dw", 1, 2, 1, 0, inf);
    p.Add_PAR("kex", 1, 2, 1, 0, inf);
    addPoints(p, 3, {1, 1});
    p.Add_Set("B");
    p.Add_PAR("dw", 1, 2, 1, 0, inf);
    p.Add_PAR("kex", 1, 2, 1, 0, inf);
    addPoints(p, 2, {1, 1});
    testing::internal::CaptureStdout();
    // prep applies the same rule to the last set: two points against two parameters are too few,
    // while A's three are enough.
    p.prep();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Too few data points. 'B' is omitted.\n");
    EXPECT_EQ(p.SETsize(), 1u);
    EXPECT_EQ(p.curSet, 1);
    EXPECT_EQ(p.PAR_size(), 2u);
    EXPECT_EQ(p.data.size(), 3u);
    EXPECT_EQ(p.localMask.size(), 1u);
}

TEST(ParDefElem, GridStepsStartValuesAndLegalRanges)
{
    struct Case {
        double lo, hi;
        int size;
        double code;
        double step;
    };
    // For lo 1, hi 101 the range is 100: code 0 steps linearly, 100 over size-1 = 2 intervals
    // gives 50; codes 1 and 4.9 give log(100)/2, 2 and 5 give its square root over 2, 3 and 6 with
    // size 5 give 2/4; size 1 or code 7 give step 0.
    const Case cases[] = {
        {1, 101, 3, 0, 50},
        {1, 101, 3, 1, std::log(100.0) / 2},
        {1, 101, 3, 4.9, std::log(100.0) / 2},
        {1, 101, 3, 2, std::sqrt(std::log(100.0)) / 2},
        {1, 101, 3, 5, std::sqrt(std::log(100.0)) / 2},
        {1, 101, 5, 3, 2.0 / 4},
        {1, 101, 5, 6, 2.0 / 4},
        {1, 101, 1, 0, 0},
        {1, 101, 3, 7, 0},
    };
    for (const Case& c : cases) {
        Elem e;
        e.setGrid(c.lo, c.hi, c.size, c.code, inf);
        EXPECT_DOUBLE_EQ(e.step, c.step) << c.code;
        // The code is truncated toward zero, so 4.9 yields interval 4 and the same step as code 1.
        EXPECT_EQ(e.interval, static_cast<int>(c.code));
        EXPECT_EQ(e.range, c.hi - c.lo);
        EXPECT_EQ(e.initial, c.lo);
        EXPECT_EQ(e.type, 1);
    }
    // Codes that no int holds are "any other code", without conversion.
    for (double code : {notANumber, inf, -inf, 1e300, -3e9, 2147483648.0}) {
        Elem odd;
        odd.setGrid(1, 101, 3, code, inf);
        EXPECT_EQ(odd.interval, -1) << code;
        EXPECT_EQ(odd.step, 0.0) << code;
    }
    Elem e;
    // A NaN start, like the infinite one above, gives lo as the start; 1.5, within 1 to 2, is
    // kept.
    e.setGrid(1, 2, 2, 0, notANumber);
    EXPECT_EQ(e.initial, 1);
    e.setGrid(1, 2, 2, 0, 1.5);
    EXPECT_EQ(e.initial, 1.5);

    ParDef p = toyModel();
    p.Add_GPAR("g", 10, 20, 1, 0, inf);
    p.Add_Set("A");
    p.Add_REST("dw", 2, inf, 5, 1, 9);
    p.Add_REST("kex_1_1", 2, 3, 2, 0, inf);
    p.Add_PAR("kex", "g");
    // elems[1] is dw, declared with an infinite upper bound: its grid shrinks to the single point
    // lo 2, ignoring size 5 and start 9, while the range check keeps only the lower bound.
    const Elem& open = p.elems[1];
    EXPECT_EQ(open.type, 1);
    EXPECT_EQ(open.start, 2);
    EXPECT_EQ(open.end, 2);
    EXPECT_EQ(open.initial, 2);
    EXPECT_EQ(open.size, 1);
    EXPECT_EQ(open.step, 0);
    EXPECT_TRUE(p.isLegal(1, 1e300));
    EXPECT_FALSE(p.isLegal(1, 1.9));
    // A NaN value is illegal even where no upper bound exists.
    EXPECT_FALSE(p.isLegal(1, notANumber));
    EXPECT_TRUE(p.isLegal(2, 3));
    EXPECT_FALSE(p.isLegal(2, 3.5));
    // A referenced GPAR takes the default bounds of the referring base.
    EXPECT_TRUE(p.isLegal(0, 1e4));
    EXPECT_FALSE(p.isLegal(0, 0.5));

    ParDef q = toyModel();
    q.Add_GPAR("free", 10, 20, 1, 0, inf);
    q.Add_GREST("tight", 10, 20, 1, 0, inf);
    q.Add_GFIXED("fixed", 3);
    q.Add_Set("A");
    q.Add_PAR("kex", "tight");
    // Unreferenced globals are never adjusted: any value is legal.
    EXPECT_TRUE(q.isLegal(0, -1e300));
    EXPECT_TRUE(q.isLegal(2, 1e300));
    // tight is referenced, so its own bounds 10 to 20 apply and 21 is illegal, though kex's
    // default bounds would allow it.
    EXPECT_FALSE(q.isLegal(1, 21));
    // A fixed global is a one-point grid at its value 3.
    EXPECT_EQ(q.grd_start(2), 3);
    EXPECT_EQ(q.grd_initial(2), 3);
    EXPECT_EQ(q.grd_size(2), 1);
}
