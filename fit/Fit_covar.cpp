// Standard deviations from the inverse of the curvature at the best fit.
//
// Per-set parameters: the inverse of their set's free block. Global
// parameters: the inverse of the global free block summed over all sets,
// taken at the sets' own best values (correlations with the per-set
// parameters do not enter either block). A block that cannot be inverted
// gives NaN, never the root of a curvature entry.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "Fatal.h"
#include "Fit.h"
#include "LinearAlgebra.h"

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void Fit::add_curvature(const ParSet& ps, size_t s, bool withGlobals)
{
    const std::vector<int>& list = setPars[s];
    const int n = setMats[s].n;
    const std::vector<int>& slots = setMats[s].inv;
    lmSet.clear(n);
    for (int c : pardef.pointsBySet[s]) {
        for (int id : list) dyda[id] = 0.0;
        calc_y_dy(ps.par, c, dyda, pardef.fixedMask);
        const double w2 = pardef.data[c].w * pardef.data[c].w;
        for (size_t k = 0; k < list.size(); ++k) {
            if (slots[k] >= n) continue;
            for (size_t j = 0; j < list.size(); ++j) {
                if (slots[j] >= n) continue;
                lmSet.alpha[slots[k]][slots[j]] += dyda[list[j]] * dyda[list[k]] * w2;
            }
        }
        if (!withGlobals) continue;
        for (const SharedSlot& a : setShared[s]) {
            const double da = dyda[globalMat.idx[a.global]];
            for (const SharedSlot& b : setShared[s])
                lmTrial.alpha[a.global][b.global] += dyda[globalMat.idx[b.global]] * da * w2;
        }
    }
}

void Fit::invert_set_block(size_t s)
{
    const FitMat& fm = setMats[s];
    bool ok = LM_inv(fm.n, lmSet.alpha) == 0;
    if (!ok) {
        std::cerr << "ERROR: Standard deviations cannot be computed"
                  << " for SET '" << pardef.TITLE(s) << "'" << std::endl;
    }
    for (int k = 0; k < fm.n; ++k) stdev[fm.idx[k]] = ok ? std::sqrt(lmSet.alpha[k][k]) : notANumber;
}

void Fit::calc_covar(const ParSet& ps)
{
    if (!std::isfinite(ps.chi2)) fatal("", 1);
    std::fill(stdev.begin(), stdev.end(), 0.0);
    const bool globalRun = is_global();
    const int G = globalMat.n;
    if (globalRun) lmTrial.clear(G);

    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        add_curvature(ps, s, globalRun);
        invert_set_block(s);
    }
    if (!globalRun) return;

    bool ok = LM_inv(G, lmTrial.alpha) == 0;
    if (!ok) std::cerr << "ERROR: Standard deviations cannot be computed\n";
    for (int a = 0; a < G; ++a)
        stdev[globalMat.idx[a]] = ok ? std::sqrt(lmTrial.alpha[a][a]) : notANumber;
}
