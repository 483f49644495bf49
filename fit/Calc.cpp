/*
 * Holds the derived quantities of the CALC list and their per-set statistics. Calc::Add turns a
 * type name into a code and an evaluation point, prep sizes every quantity's per-set sums for a
 * number of sets, and zero clears them between analyses without resizing. Calc::run evaluates one
 * quantity from a fitted parameter vector. Its results go either to addVal, for a plain mean and
 * sample deviation, or to addJack, which sums squared deviations from the plain-fit value and so
 * needs store to have set that value for the set first.
 */
#include "Calc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <strings.h>

#include "Fatal.h"

OneCalc::OneCalc(int type, const std::string& label, const Data& point)
    : calcType(type), calcLabel(label), data(point)
{
}

// PB reads slot 2 of the point's map, PB_RDC and PB_MQ slot 3; REX and unknown codes read no
// single slot.
int OneCalc::paramSlot() const
{
    switch (calcType) {
    case 2: return 2;
    case 3:
    case 4: return 3;
    default: return -1;
    }
}

void OneCalc::prep(size_t nSets)
{
    // Resizes all five per-set vectors to nSets; zero only refills them, so prep must come first
    // or the later per-set calls index empty vectors.
    count.assign(nSets, 0);
    sum.assign(nSets, 0.0);
    sumsq.assign(nSets, 0.0);
    stored.assign(nSets, 0.0);
    spread.assign(nSets, RunningSpread());
}

void OneCalc::zero()
{
    std::fill(count.begin(), count.end(), 0);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(sumsq.begin(), sumsq.end(), 0.0);
    std::fill(stored.begin(), stored.end(), 0.0);
    std::fill(spread.begin(), spread.end(), RunningSpread());
}

void OneCalc::addVal(size_t set, double v)
{
    sum[set] += v;
    sumsq[set] += v * v;
    count[set] += 1;
    spread[set].add(v);
}

// Deviations are taken from the stored plain-fit value; with c values jackStdev returns
// sqrt((c-1)/c · Σd²), so three deviations of 1 give sqrt(2·3/3) ≈ 1.414.
void OneCalc::addJack(size_t set, double v)
{
    double d = v - stored[set];
    sum[set] += v;
    sumsq[set] += d * d;
    count[set] += 1;
    spread[set].add(v);
}

void OneCalc::store(size_t set, double v)
{
    stored[set] = v;
}

double OneCalc::mean(size_t set) const
{
    // A set with no values gives 0 rather than a division by zero.
    return count[set] >= 1 ? sum[set] / count[set] : 0.0;
}

// Sample standard deviation from the deviations of the running mean: equal
// values give exactly 0. Infinite values give a spread that is not a number.
double OneCalc::stdev(size_t set) const
{
    int c = count[set];
    if (c < 2) return 0.0;
    return std::sqrt(spread[set].squares / (c - 1));
}

double OneCalc::jackStdev(size_t set) const
{
    int c = count[set];
    if (c < 2) return 0.0;
    double radicand = (c - 1) * sumsq[set] / c;
    return radicand < 0.0 ? 0.0 : std::sqrt(radicand);
}

void Calc::Add(const std::string& type, const std::string& label,
               const std::vector<double>& x, const std::vector<int>& index)
{
    static const char* const types[] = {"REX", "PB", "PB_RDC", "PB_MQ"};
    int code = 0;
    // Case-insensitive match; the first hit sets code 1 to 4 in the order of types and ends the
    // loop.
    for (int k = 0; k < 4 && code == 0; ++k)
        if (strcasecmp(type.c_str(), types[k]) == 0) code = k + 1;
    if (code == 0) fatal("ERROR: CALC '" + type + "' is not recognized.\n");
    Data point;
    point.set = 0;
    point.x = x;
    point.index = index;
    point.y = 0.0;
    point.dy = 0.0;
    point.w = 0.0;
    calcs.emplace_back(code, label, point);
}

void Calc::prep(int nSets)
{
    for (OneCalc& c : calcs) c.prep(static_cast<size_t>(nSets));
}

void Calc::zero()
{
    for (OneCalc& c : calcs) c.zero();
}

int Calc::checkIndex(const std::vector<int>& index,
                     const std::vector<std::vector<int>>& setIndexes)
{
    // Exact vector equality; the first match returns 1.
    for (const std::vector<int>& s : setIndexes)
        if (s == index) return 1;
    return 0;
}

namespace {

// Minor-state population from the product of the two populations.
double populationFromProduct(double papb)
{
    // Smaller root of pb² - pb + papb = 0: papb = 0.06 gives (1 - sqrt(0.76))/2 ≈ 0.064, while
    // papb above 0.25 gives a root that is not a number, returned as infinity.
    double pb = (1.0 - std::sqrt(1.0 - 4.0 * papb)) / 2.0;
    return std::isfinite(pb) ? pb : std::numeric_limits<double>::infinity();
}

}  // namespace

double Calc::run(size_t i, const std::vector<double>& par, ModelFunc fn,
                 const std::vector<std::vector<int>>& setIndexes)
{
    OneCalc& c = calcs[i];
    Data& point = c.data;
    switch (c.calcType) {
    case 1: {
        // REX is evaluated only when its index equals one of the set indexes; otherwise it
        // contributes 0.
        if (setIndexes.empty() || !checkIndex(point.index, setIndexes)) return 0.0;
        try {
            scratch.resize(point.map.size());
        } catch (const std::bad_alloc&) {
            fatal("ERROR: Unable to allocate memory in routine run\n");
        }
        for (size_t k = 0; k < point.map.size(); ++k) scratch[k] = par[point.map[k]];
        std::vector<double> noDerivatives;
        const std::vector<bool> noFixed;
        // Exchange contribution: R2 at a slow pulse rate minus R2 at a fast one.
        point.x[0] = 50.0;
        double slow = fn(point, scratch.data(), noDerivatives, noFixed);
        point.x[0] = 100000.0;
        double fast = fn(point, scratch.data(), noDerivatives, noFixed);
        return slow - fast;
    }
    case 2:
    case 3:
    case 4:
        // The point's map must have at least paramSlot() + 1 entries.
        return populationFromProduct(par[point.map[c.paramSlot()]]);
    default:
        return 0.0;
    }
}
