// The memos of the core CPMG models are caches only: every call returns the
// value and derivatives of its own inputs, whatever came before it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

struct MemoCase {
    const char* model;
    std::vector<double> x;    // x[0] is varied by the tests
    std::vector<double> p;    // R20 last
    std::vector<double> q;    // other exchange parameters, same x
    std::vector<size_t> keyColumns;   // x columns in the key
};

const MemoCase memoCases[] = {
    {"CPMG_Richards", {100.0, 298.0, 80.0}, {2.0, 1500.0, 0.05, 12.0}, {3.0, 900.0, 0.1, 12.0}, {1, 2}},
    {"CPMG_Richards_p", {100.0, 298.0, 80.0}, {2.0, 1500.0, 0.05, 12.0}, {2.0, 1400.0, 0.05, 12.0}, {1, 2}},
    {"CPMG_Richards_k", {100.0, 298.0, 80.0}, {2.0, 100.0, 1500.0, 12.0}, {2.0, 100.0, 1600.0, 12.0}, {1, 2}},
    {"CPMG_Richards_probes", {100.0, 298.0, 80.0, 1.0}, {2.0, 1500.0, 0.05, 12.0}, {2.5, 1500.0, 0.05, 12.0}, {1, 2, 3}},
    {"CPMG_RDC", {100.0, 298.0, 80.0, 1.0}, {2.0, 30.0, 1500.0, 0.05, 12.0}, {2.0, 31.0, 1500.0, 0.05, 12.0}, {1, 2, 3}},
    {"CPMG_TEMP2", {100.0, 290.0, 80.0}, {2.0, 19.45, 19.59, 0.02, 0.025, 9.0}, {2.0, 19.45, 19.59, 0.021, 0.025, 9.0}, {1, 2}},
    {"CPMG_Bind2", {100.0, 0.0, 80.0, 1.0}, {2.0, 300.0, 900.0, 8.0}, {2.0, 300.0, 800.0, 8.0}, {2, 3}},
    {"CPMG_Bind2c", {100.0, 0.0, 80.0, 1.0}, {2.0, 20.0, 900.0, 5e-4, 3e-4, 8.0}, {2.0, 20.0, 900.0, 4e-4, 3e-4, 8.0}, {2, 3}},
};

// A call with a key that differs from p's, so that the next call of p misses.
void evict(const MemoCase& c)
{
    value(model(c.model), point(c.x, c.q.size()), c.q);
}

// Derivatives of a call whose memo was empty for its key.
Call fresh(const MemoCase& c, const std::vector<double>& x, const std::vector<double>& p,
           std::vector<bool> fixedSlots = {})
{
    evict(c);
    return withDerivatives(model(c.model), point(x, p.size()), p, fixedSlots);
}

void expectSame(const Call& a, const Call& b, const std::string& what)
{
    EXPECT_EQ(a.value, b.value) << what;
    for (size_t i = 0; i < a.dyda.size(); ++i) EXPECT_EQ(a.dyda[i], b.dyda[i]) << what << " entry " << i;
}

}  // namespace

TEST(Cpmg2Memo, ValueOnlyCallThenDerivativeCallGivesTheFreshDerivatives)
{
    for (const MemoCase& c : memoCases) {
        Call want = fresh(c, c.x, c.p);
        ModelFunc f = model(c.model);
        Data d = point(c.x, c.p.size());
        evict(c);
        EXPECT_EQ(value(f, d, c.p), want.value) << c.model;
        expectSame(withDerivatives(f, d, c.p), want, std::string(c.model) + " after value-only");
    }
}

TEST(Cpmg2Memo, RowsLeftOutForFixedSlotsAreComputedWhenLaterNeeded)
{
    for (const MemoCase& c : memoCases) {
        Call want = fresh(c, c.x, c.p);
        ModelFunc f = model(c.model);
        Data d = point(c.x, c.p.size());
        std::vector<bool> allButLast(c.p.size(), true);
        allButLast.back() = false;
        Call partial = fresh(c, c.x, c.p, allButLast);
        EXPECT_EQ(partial.value, want.value);
        for (size_t k = 0; k + 1 < c.p.size(); ++k)
            EXPECT_EQ(partial.dyda[d.map[k]], marker) << c.model << " fixed slot " << k << " written";
        // Same key, now nothing fixed: the rows must be there.
        expectSame(withDerivatives(f, d, c.p), want, std::string(c.model) + " after fixed call");
        // One slot at a time, each on a memo that holds rows of other slots only.
        for (size_t k = 0; k + 1 < c.p.size(); ++k) {
            std::vector<bool> onlyK(c.p.size(), true);
            onlyK[k] = false;
            withDerivatives(f, d, c.p, onlyK);
        }
        evict(c);
        for (size_t k = 0; k + 1 < c.p.size(); ++k) {
            std::vector<bool> onlyK(c.p.size(), true);
            onlyK[k] = false;
            Call one = withDerivatives(f, d, c.p, onlyK);
            EXPECT_EQ(one.dyda[d.map[k]], want.dyda[d.map[k]]) << c.model << " slot " << k;
        }
    }
}

TEST(Cpmg2Memo, InterleavedKeysRatesAndR20GiveEachCallItsOwnResult)
{
    for (const MemoCase& c : memoCases) {
        ModelFunc f = model(c.model);
        std::vector<double> x2 = c.x;
        x2[0] = 733.0;
        std::vector<double> r20 = c.p;
        r20.back() += 1.75;
        Call p1 = fresh(c, c.x, c.p);
        Call p2 = fresh(c, x2, c.p);
        Call pr = fresh(c, c.x, r20);
        Call q1 = withDerivatives(f, point(c.x, c.q.size()), c.q);
        evict(c);
        // Same key, other rate, other R20, then back and forth between keys.
        expectSame(withDerivatives(f, point(c.x, c.p.size()), c.p), p1, std::string(c.model) + " p");
        expectSame(withDerivatives(f, point(x2, c.p.size()), c.p), p2, std::string(c.model) + " rate");
        expectSame(withDerivatives(f, point(c.x, c.p.size()), r20), pr, std::string(c.model) + " R20");
        expectSame(withDerivatives(f, point(c.x, c.q.size()), c.q), q1, std::string(c.model) + " q");
        expectSame(withDerivatives(f, point(c.x, c.p.size()), c.p), p1, std::string(c.model) + " p again");
        // Each key column matters: a changed column after p gives the fresh result.
        for (size_t col : c.keyColumns) {
            std::vector<double> xc = c.x;
            xc[col] = col == 3 && std::string(c.model) == "CPMG_RDC" ? 2.0 : xc[col] * 1.25;
            Call want = fresh(c, xc, c.p);
            withDerivatives(f, point(c.x, c.p.size()), c.p);
            expectSame(withDerivatives(f, point(xc, c.p.size()), c.p), want,
                       std::string(c.model) + " column " + std::to_string(col));
        }
    }
}

TEST(Cpmg2Memo, NotANumberInTheKeyNeverHits)
{
    for (const MemoCase& c : memoCases) {
        ModelFunc f = model(c.model);
        Data d = point(c.x, c.p.size());
        for (size_t k = 0; k + 1 < c.p.size(); ++k) {
            std::vector<double> bad = c.p;
            bad[k] = notANumber;
            value(f, d, c.p);
            EXPECT_TRUE(std::isnan(value(f, d, bad))) << c.model << " slot " << k;
            EXPECT_TRUE(std::isnan(value(f, d, bad))) << c.model << " slot " << k << " twice";
            EXPECT_EQ(value(f, d, c.p), fresh(c, c.x, c.p).value) << c.model;
        }
        // The field factor scales the shift in every core model.
        std::vector<double> xn = c.x;
        xn[2] = notANumber;
        value(f, d, c.p);
        EXPECT_TRUE(std::isnan(value(f, point(xn, c.p.size()), c.p))) << c.model << " field";
    }
}

TEST(Cpmg2Memo, RdcCodeIsTruncatedBeforeItIsCompared)
{
    // 1.2 and 1.9 are the same code: equal results; 2.0 is another.
    ModelFunc f = model("CPMG_RDC");
    std::vector<double> p = {2.0, 30.0, 1500.0, 0.05, 12.0};
    Call a = withDerivatives(f, point({100.0, 298.0, 80.0, 1.2}, 5), p);
    Call b = withDerivatives(f, point({100.0, 298.0, 80.0, 1.9}, 5), p);
    Call c = withDerivatives(f, point({100.0, 298.0, 80.0, 2.0}, 5), p);
    expectSame(a, b, "codes 1.2 and 1.9");
    EXPECT_NE(a.value, c.value);
}
