// METHOD list, CALC list and its accumulators, parameter sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Calc.h"
#include "ExactMessage.h"
#include "Method.h"
#include "ParSet.h"

namespace {

// Infinity is the PB result expected beyond q = 0.25 and an input for the accumulator tests.
const double inf = std::numeric_limits<double>::infinity();

// Builds the token vector that Method::Add takes from a list of literals.
std::vector<std::string> words(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// y = p0 * x0 + p1 * x1; records nothing in dyda.
double linearInX(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    // Reads p[0] and p[1] only, so p must hold at least two values.
    return p[0] * point.x[0] + p[1] * point.x[1];
}

}  // namespace

TEST(MethodList, EntriesAndReportTexts)
{
    // A new list already holds one entry: type 1 with 10 iterations, 10 Monte Carlo iterations and
    // scale 0.01.
    Method m;
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.Type(0), 1);
    EXPECT_EQ(m.Iter(0), 10);
    EXPECT_EQ(m.IterMC(0), 10);
    EXPECT_EQ(m.Scale(0), 0.01);

    struct Case {
        std::vector<std::string> tokens;
        int type, iter, iterMC;
        double scale;
        const char* report;
    };
    // Names are matched regardless of case, tokens after ONE are ignored, "0x10" reads as 16, GRID
    // reports its count of 10 with no space, and the scale is reported to six significant digits,
    // so 0.123456789 prints as 0.123457.
    const Case cases[] = {
        {words({"METHOD", "INIT"}), 1, 10, 10, 0.01, "METHOD INIT"},
        {words({"METHOD", "grid"}), 4, 10, 10, 0.01, "METHOD GRID10"},
        {words({"METHOD", "ONE", "7", "x"}), 2, 10, 10, 0.01, "METHOD ONE"},
        {words({"METHOD", "OneEx"}), 3, 10, 10, 0.01, "METHOD ONEEX"},
        {words({"METHOD", "RANDOM", "50"}), 5, 50, 10, 0.01, "METHOD RANDOM 50"},
        {words({"METHOD", "RANDOM", "0x10", "9"}), 5, 16, 10, 0.01, "METHOD RANDOM 16"},
        {words({"METHOD", "mcmin", "20", "0.05"}), 6, 20, 10, 0.05, "METHOD MCMIN 20 0.05"},
        {words({"METHOD", "RMCMIN", "5", "3", "1e-05"}), 7, 5, 3, 1e-5,
         "METHOD RMCMIN 5 3 1e-05"},
        {words({"METHOD", "MCMIN", "20", "0.123456789"}), 6, 20, 10, 0.123456789,
         "METHOD MCMIN 20 0.123457"},
    };
    for (const Case& c : cases) {
        // A fresh list each time, so the added entry always sits at index 1 after the default
        // entry.
        Method list;
        list.Add(c.tokens);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.Type(1), c.type) << c.report;
        EXPECT_EQ(list.Iter(1), c.iter) << c.report;
        EXPECT_EQ(list.IterMC(1), c.iterMC) << c.report;
        EXPECT_EQ(list.Scale(1), c.scale) << c.report;
        EXPECT_EQ(list.report(1), c.report);
    }
    Method copy;
    copy.Add(words({"METHOD", "ONE"}));
    Method other = copy;
    // Clear leaves no entries, not even the default, while the copy keeps both, so the two lists
    // are independent.
    copy.Clear();
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_EQ(other.size(), 2u);
    other.methods[1].type = 9;
    // A type with no name reports an empty string.
    EXPECT_EQ(other.report(1), "");
}

TEST(MethodList, UnknownNamesAndMissingOptionsEndTheRun)
{
    struct Case {
        std::vector<std::string> tokens;
        std::string err;
    };
    // Each bad METHOD line ends the process with code 1: RANDOM needs a count, MCMIN a count and
    // scale, and RMCMIN three numbers.
    const Case cases[] = {
        {words({"METHOD", "SIMPLEX"}),
         "ERROR: Optimization type 'SIMPLEX' not recognized.\n"
         "Valid methods are INIT, GRID, ONE, ONEEX, RANDOM and MCMIN.\n"},
        {words({"METHOD", "random"}), "ERROR: insufficient options for METHOD RANDOM\n"},
        {words({"METHOD", "MCMIN", "20"}), "ERROR: insufficient options for METHOD MCMIN\n"},
        {words({"METHOD", "RMCMIN", "5", "3"}), "ERROR: insufficient options for METHOD RMCMIN\n"},
    };
    for (const Case& c : cases) {
        Method m;
        EXPECT_EXIT(m.Add(c.tokens), testing::ExitedWithCode(1), exactly(c.err)) << c.err;
    }
}

TEST(CalcList, TypesAndRequests)
{
    Calc calc;
    // Calc names are matched regardless of case and map to types 1 to 4 in the order REX, PB,
    // PB_RDC, PB_MQ.
    calc.Add("rex", "Rex", {0.5, 2.0}, {1});
    calc.Add("PB", "pb", {1, 2}, {1});
    calc.Add("Pb_Rdc", "pb2", {1, 2}, {1});
    calc.Add("PB_MQ", "pb3", {1, 2}, {1});
    ASSERT_EQ(calc.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(calc.calcs[i].type(), static_cast<int>(i) + 1);
    EXPECT_EQ(calc.Label(1), "pb");
    // PB reads parameter slot 2 and PB_MQ slot 3, while REX reads none (-1).
    EXPECT_EQ(calc.calcs[1].paramSlot(), 2);
    EXPECT_EQ(calc.calcs[3].paramSlot(), 3);
    EXPECT_EQ(calc.calcs[0].paramSlot(), -1);
    EXPECT_TRUE(calc.getData(0).map.empty());
    EXPECT_EQ(calc.getData(0).x, (std::vector<double>{0.5, 2.0}));

    EXPECT_EQ(calc.getJackType(), 0);
    EXPECT_EQ(calc.getMonteType(), 0);
    // Each SetJack or SetMonte call replaces the previous one, so the last type and count win.
    calc.SetJack(1);
    calc.SetJack(2);
    calc.SetMonte(1, 100);
    calc.SetMonte(2, 5);
    EXPECT_EQ(calc.getJackType(), 2);
    EXPECT_EQ(calc.getMonteType(), 2);
    EXPECT_EQ(calc.getMonteIter(), 5);

    EXPECT_EXIT(calc.Add("RDC", "x", {1}, {1}), testing::ExitedWithCode(1),
                exactly("ERROR: CALC 'RDC' is not recognized.\n"));
}

TEST(CalcList, RexIsTheDifferenceBetweenSlowAndFastPulsing)
{
    Calc calc;
    calc.Add("REX", "Rex", {7.0, 2.0}, {1, 2});
    // map sends each function parameter to an entry of par, here p0 = par[1] = 0.5 and p1 = par[0]
    // = 3.
    calc.getData(0).map = {1, 0};
    const std::vector<double> par = {3.0, 0.5};  // p0 = par[1], p1 = par[0]
    const std::vector<std::vector<int>> indexes = {{0, 0}, {1, 2}};
    // run evaluates with x0 = 50 and then x0 = 100000, keeping x1 = 2, so the difference is (25 +
    // 6) - (50000 + 6); the x1 term cancels and x0 is left at 100000.
    EXPECT_DOUBLE_EQ(calc.run(0, par, linearInX, indexes), 0.5 * (50.0 - 100000.0));
    EXPECT_EQ(calc.getData(0).x[0], 100000.0);
    EXPECT_EQ(calc.getData(0).x[1], 2.0);
    // With no entry equal to the calc's own index vector {1, 2}, run returns 0.
    EXPECT_EQ(calc.run(0, par, linearInX, {{1, 3}}), 0.0);
    EXPECT_EQ(calc.run(0, par, linearInX, {}), 0.0);
    EXPECT_EQ(Calc::checkIndex({1, 2}, indexes), 1);
    EXPECT_EQ(Calc::checkIndex({1}, indexes), 0);
}

TEST(CalcList, PopulationFromTheProductOfPopulations)
{
    Calc calc;
    calc.Add("PB", "pb", {0}, {1});
    calc.Add("PB_MQ", "pbmq", {0}, {1});
    // PB reads map[2] = 1, so par[1], and PB_MQ reads map[3] = 0, so par[0]; the 9s are slots
    // never read.
    calc.getData(0).map = {9, 9, 1, 9};
    calc.getData(1).map = {9, 9, 9, 0};
    struct Case {
        double q, pb;
    };
    // The expected values are the smaller root of pb(1 - pb) = q: q = 0.09 gives (1 - 0.8)/2 =
    // 0.1, q = 0.25 gives 0.5, and past 0.25 there is no real root, where infinity is expected.
    for (const Case& c : {Case{0.25, 0.5}, Case{0.3, inf}, Case{0.0, 0.0},
                          Case{0.09, 0.1}}) {
        const std::vector<double> par = {c.q, c.q};
        for (size_t i = 0; i < 2; ++i) {
            const double pb = calc.run(i, par, nullptr, {});
            if (std::isinf(c.pb))
                EXPECT_EQ(pb, c.pb) << c.q;
            else
                EXPECT_NEAR(pb, c.pb, 1e-15) << c.q;
        }
    }
    // The slot that is read is the model's third (PB) or fourth (PB_MQ).
    EXPECT_NEAR(calc.run(0, {0.0, 0.09}, nullptr, {}), 0.1, 1e-15);
}

TEST(CalcList, AccumulatorsGiveMeansAndDeviations)
{
    Calc calc;
    calc.Add("PB", "a", {0}, {1});
    // prep(2) gives each calc per-slot vectors of length 2, indexed by the first argument of
    // addVal and the rest; the second argument picks the calc.
    calc.prep(2);
    // With no values the mean is 0, and with one value the deviation is 0.
    EXPECT_EQ(calc.calcMean(0, 0), 0.0);
    calc.addVal(0, 0, 1.0);
    EXPECT_EQ(calc.calcStdev(0, 0), 0.0);
    calc.addVal(0, 0, 2.0);
    calc.addVal(0, 0, 3.0);
    EXPECT_DOUBLE_EQ(calc.calcMean(0, 0), 2.0);
    // Values 1, 2 and 3 give mean 2 and a deviation of sqrt((1 + 0 + 1)/2) = 1, the n - 1 form.
    EXPECT_DOUBLE_EQ(calc.calcStdev(0, 0), 1.0);

    calc.storeResult(1, 0, 2.0);
    calc.addJack(1, 0, 1.0);
    // One jackknife value gives no spread.
    EXPECT_EQ(calc.calcJackStdev(1, 0), 0.0);
    calc.addJack(1, 0, 3.0);
    EXPECT_DOUBLE_EQ(calc.calcJackStdev(1, 0), 1.0);
    EXPECT_DOUBLE_EQ(calc.calcMean(1, 0), 2.0);

    // zero clears the counts and the stored results of every slot.
    calc.zero();
    EXPECT_EQ(calc.calcs[0].count, (std::vector<int>{0, 0}));
    EXPECT_EQ(calc.calcs[0].stored, (std::vector<double>{0.0, 0.0}));

    // Three equal values whose sums round so that the radicand is below 0.
    for (int k = 0; k < 3; ++k) calc.addVal(0, 0, 0.1);
    const double s = calc.calcs[0].sum[0];
    ASSERT_LT(calc.calcs[0].sumsq[0] - s * s / 3, 0.0);
    // A negative radicand from rounding yields 0, not the NaN of a square root of a negative.
    EXPECT_EQ(calc.calcStdev(0, 0), 0.0);

    // Infinite values (PB beyond q = 0.25) have no spread: not a number, never 0.
    calc.zero();
    // One infinite value makes the mean infinite and the spread NaN, in the plain and the
    // jackknife accumulators alike.
    calc.addVal(0, 0, 0.1);
    calc.addVal(0, 0, inf);
    EXPECT_EQ(calc.calcMean(0, 0), inf);
    EXPECT_TRUE(std::isnan(calc.calcStdev(0, 0)));
    calc.storeResult(1, 0, inf);
    calc.addJack(1, 0, inf);
    calc.addJack(1, 0, 0.1);
    EXPECT_TRUE(std::isnan(calc.calcJackStdev(1, 0)));
}

TEST(CalcList, SampleDeviationKeepsTheDigitsOfItsSpread)
{
    // Values a long way from zero with a small spread: 1e6 + k/1024 is exact
    // in double, and the sample deviation of the k = 1..n part is
    // sqrt(n(n+1)/12)/1024. Equal values have none at all.
    struct Case {
        const char* what;
        std::vector<double> values;
        double deviation;
    };
    std::vector<double> far;
    // k/1024 is a binary fraction, so each value is exact; for n = 40 the deviation is
    // sqrt(136.7)/1024, about 0.0114, and the relative tolerance of 1e-12 requires it to keep its
    // digits despite the offset of 1e6.
    for (int k = 1; k <= 40; ++k) far.push_back(1e6 + k / 1024.0);
    const Case cases[] = {
        {"far from zero", far, std::sqrt(40.0 * 41.0 / 12.0) / 1024.0},
        {"equal tenths", std::vector<double>(12, 0.1), 0.0},
        {"equal and large", std::vector<double>(50, 8.2), 0.0},
        {"equal and negative", std::vector<double>(7, -1.7e-3), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calc calc;
        calc.Add("PB", "pb", {0.0}, {});
        calc.prep(1);
        // Monte Carlo values come as plain values, or as jackknife values
        // when a jackknife ran first (its plain-fit values cleared).
        for (auto add : {&Calc::addVal, &Calc::addJack}) {
            // Cleared before each pass so both accumulators start from the same empty state.
            calc.zero();
            for (double v : c.values) (calc.*add)(0, 0, v);
            // Equal values must give exactly 0.
            if (c.deviation == 0.0)
                EXPECT_EQ(0.0, calc.calcStdev(0, 0));
            else
                EXPECT_NEAR(c.deviation, calc.calcStdev(0, 0), 1e-12 * c.deviation);
        }
    }
}

TEST(ParameterSets, ResizeZeroTotalsAndPerSetCopies)
{
    ParSet a;
    // The first count sizes chi and the second par, each filled with zeros.
    a.resize(2, 3);
    EXPECT_EQ(a.chi, (std::vector<double>{0, 0}));
    EXPECT_EQ(a.par, (std::vector<double>{0, 0, 0}));
    a.par = {1, 2, 3};
    a.chi = {4, 5};
    a.resize(3, 2);
    // Resizing keeps the leading values and pads with zeros: par {1, 2, 3} becomes {1, 2} and chi
    // {4, 5} becomes {4, 5, 0}.
    EXPECT_EQ(a.par, (std::vector<double>{1, 2}));
    EXPECT_EQ(a.chi, (std::vector<double>{4, 5, 0}));
    a.recalc_chi();
    // recalc_chi sums chi: 4 + 5 + 0 = 9.
    EXPECT_EQ(a.chi2, 9.0);

    ParSet b;
    b.resize(3, 2);
    b.par = {10, 20};
    b.chi = {1, 2, 3};
    b.chi2 = -1;
    // Copies b's chi at the given index and the listed par entries; with none listed par stays,
    // and chi2 is recomputed as 4 + 2 + 0 = 6, ignoring b's -1.
    a.copy(b, {}, 1);
    EXPECT_EQ(a.chi, (std::vector<double>{4, 2, 0}));
    EXPECT_EQ(a.chi2, 6.0);
    EXPECT_EQ(a.par, (std::vector<double>{1, 2}));
    // Copies par[1] = 20 and chi[2] = 3, so chi becomes {4, 2, 3} and chi2 becomes 9.
    a.copy(b, {1}, 2);
    EXPECT_EQ(a.par, (std::vector<double>{1, 20}));
    EXPECT_EQ(a.chi2, 9.0);

    // zero sets every value to 0 but keeps the sizes.
    a.zero();
    EXPECT_EQ(a.chi2, 0.0);
    EXPECT_EQ(a.par, (std::vector<double>{0, 0}));
    EXPECT_EQ(a.chi, (std::vector<double>{0, 0, 0}));
}
