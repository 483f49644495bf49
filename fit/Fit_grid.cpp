// Grid search: a minimisation from every point of the parameters' grids.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Fatal.h"
#include "Fit.h"

namespace {

// Odometer over a list of parameters, counter[k] the grid position of
// list[k]: the first counts fastest; the walk ends when the last one reaches
// its grid size. Returns whether a point follows.
bool advance(std::vector<int>& counter, const std::vector<int>& list, const ParDef& pardef)
{
    if (list.empty()) return false;
    ++counter.front();
    for (size_t k = 0; k + 1 < list.size(); ++k) {
        if (counter[k] >= pardef.grd_size(list[k])) {
            counter[k] = 0;
            ++counter[k + 1];
        }
    }
    return counter.back() < pardef.grd_size(list.back());
}

// Sets the listed parameters to their grid points.
void placeOnGrid(Fit& fit, ParSet& ps, const std::vector<int>& list, const std::vector<int>& counter)
{
    for (size_t k = 0; k < list.size(); ++k) ps.par[list[k]] = fit.set_grid(list[k], counter[k]);
}

// More grid points than this are refused: at a microsecond per minimisation
// they would take more than ten days.
const long long MAX_GRID_POINTS = 1000000000000LL;

// a·b, or MAX_GRID_POINTS + 1 once the product passes the limit (so that
// no product of grid sizes can overflow).
long long timesCapped(long long a, long long b)
{
    if (a == 0 || b == 0) return 0;
    if (a > MAX_GRID_POINTS / b) return MAX_GRID_POINTS + 1;
    return a * b;
}

long long gridPoints(const std::vector<int>& list, const ParDef& pardef)
{
    long long total = 1;
    for (int id : list) total = timesCapped(total, std::max(pardef.grd_size(id), 0));
    return total;
}

// The points of the grid walk, checked against the limit.
long long checkedTotal(long long total)
{
    if (total > MAX_GRID_POINTS)
        fatal("ERROR: GRID has more than " + std::to_string(MAX_GRID_POINTS) +
              " points to visit; reduce the grid sizes.\n");
    return total;
}

// The two-level walk of a global run: the global parameters (increasing
// ids), each set's non-global ones (in the set's order) and the number of
// points shown, capped as above.
struct GlobalWalk {
    std::vector<int> globals;
    std::vector<std::vector<int>> inner;
    long long total = 0;
};

GlobalWalk globalWalk(const ParDef& pardef, const Fit& fit)
{
    GlobalWalk walk;
    for (size_t id = 0; id < pardef.PAR_size(); ++id)
        if (pardef.isGlobal(id)) walk.globals.push_back(static_cast<int>(id));
    walk.inner.resize(pardef.SETsize());
    long long innerTotal = 0;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        for (int id : fit.setParams(s))
            if (pardef.isLocal(id)) walk.inner[s].push_back(id);
        innerTotal = std::min(innerTotal + gridPoints(walk.inner[s], pardef), MAX_GRID_POINTS + 1);
    }
    walk.total = timesCapped(innerTotal, gridPoints(walk.globals, pardef));
    return walk;
}

}  // namespace

void Fit::check_grid() const
{
    bool grid = false;
    for (size_t i = 0; i < method.size(); ++i) grid = grid || method.Type(i) == 4;
    if (!grid) return;
    if (is_global()) {
        checkedTotal(globalWalk(pardef, *this).total);
        return;
    }
    for (size_t s = 0; s < pardef.SETsize(); ++s) checkedTotal(gridPoints(setPars[s], pardef));
}

double Fit::set_grid(size_t id, int k)
{
    const double start = pardef.grd_start(id);
    const double end = pardef.grd_end(id);
    const double ks = k * pardef.grd_step(id);
    const int code = pardef.grd_interval(id);
    if (k == 0) return (code >= 4 && code <= 6) ? end : start;
    switch (code) {
    // A range wider than the largest double has no step; its points are
    // placed by their fraction of the way.
    case 0:
        return std::isfinite(pardef.grd_step(id))
                   ? start + ks
                   : pardef.grd_between(id, static_cast<double>(k) / (pardef.grd_size(id) - 1));
    case 1: return start + std::exp(ks);
    case 2: return start + std::exp(ks * ks);
    case 3: return start + std::pow(10.0, ks);
    case 4: return end - std::exp(ks);
    case 5: return end - std::exp(ks * ks);
    case 6: return end - std::pow(10.0, ks);
    default: return start;
    }
}

void Fit::run_GRID(size_t i)
{
    check_grid();
    if (is_global()) {
        run_globalGRID(i);
    } else {
        trial = best;
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localGRID(i, s);
    }
    method_done("# GRID         X2/DoF = ");
}

void Fit::run_localGRID(size_t i, size_t s)
{
    const std::vector<int>& list = setPars[s];
    const long long total = checkedTotal(gridPoints(list, pardef));
    std::vector<int> counter(list.size(), 0);
    sync_trial(s);
    long long count = 0;
    bool more = true;
    while (more) {
        ++count;
        placeOnGrid(*this, trial, list, counter);
        double g = chi_with_set(trial, s);
        trial.set_chi(s, minimize_local(trial, s));
        if (std::isfinite(trial.chi[s]) && trial.chi[s] < best.chi[s])
            best.copy_set(trial, pardef.parsBySet[s], s);
        more = advance(counter, list, pardef);
        display_chi(static_cast<int>(i), "GRID", static_cast<int>(s) + 1, count, total, best.chi2,
                    g, trial.chi2);
    }
    sync_trial(s);
}

void Fit::run_globalGRID(size_t i)
{
    const size_t nSets = pardef.SETsize();
    const size_t nPars = pardef.PAR_size();
    const int pos = static_cast<int>(i);

    const GlobalWalk walk = globalWalk(pardef, *this);
    const std::vector<int>& globals = walk.globals;
    const std::vector<std::vector<int>>& inner = walk.inner;
    const long long total = checkedTotal(walk.total);

    std::vector<int> globalCounter(globals.size(), 0);
    std::vector<std::vector<int>> innerCounter(nSets);
    for (size_t s = 0; s < nSets; ++s) innerCounter[s].assign(inner[s].size(), 0);
    ParSet G = best;
    long long count = 0;
    bool moreGlobal = true;
    while (moreGlobal) {
        for (size_t id = 0; id < nPars; ++id) G.par[id] = pardef.grd_start(id);
        placeOnGrid(*this, G, globals, globalCounter);
        double g = calc_chi(G);
        trial = G;

        for (size_t s = 0; s < nSets; ++s) {
            double bestLocal = std::numeric_limits<double>::infinity();
            bool more = true;
            while (more) {
                placeOnGrid(*this, G, inner[s], innerCounter[s]);
                G.chi[s] = minimize_local(G, s);
                if (std::isfinite(G.chi[s])) {
                    if (G.chi[s] < bestLocal) {
                        trial.copy(G, pardef.parsBySet[s], s);
                        bestLocal = G.chi[s];
                    }
                    // trial is a consistent point (values and chi-squares):
                    // take it whole, never its total alone.
                    if (trial.chi2 < best.chi2) best = trial;
                }
                more = advance(innerCounter[s], inner[s], pardef);
                ++count;
                G.recalc_chi();
                display_chi(pos, "GRID", 0, count, total, best.chi2, g, G.chi2);
            }
            std::fill(innerCounter[s].begin(), innerCounter[s].end(), 0);
        }

        double chi = minimize_global(trial);
        trial.chi2 = chi;
        if (std::isfinite(chi) && chi < best.chi2) best = trial;
        display_chi(pos, "GRID", 0, count, total, best.chi2, g, chi);
        moreGlobal = advance(globalCounter, globals, pardef);
    }
}
