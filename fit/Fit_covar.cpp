// Standard deviations from the inverse of the curvature at the best fit.
//
// Per-set run: the inverse of each set's free block. Global run: the
// marginal deviations, the diagonal of the inverse of the whole free block
// (global and per-set parameters together). That block is an arrow: every
// set's own parameters couple only to the globals, so it is inverted through
// the Schur complement of the per-set blocks,
//   S = A_gg - sum_s A_gs A_ss^-1 A_sg,   cov_gg = S^-1,
//   cov_ss = A_ss^-1 + U_s S^-1 U_s^T,    U_s = A_ss^-1 A_sg,
// at a cost linear in the number of sets. A block that cannot be inverted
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

// Curvature of set s at ps: the set's free block in lmSet (positions of
// setMats[s]); in a global run also the columns of the set's free globals
// (at their set slots, beyond the free block) and their own block, summed
// into lmTrial at global positions.
void Fit::add_curvature(const ParSet& ps, size_t s, bool withGlobals)
{
    const std::vector<int>& list = setPars[s];
    const int n = setMats[s].n;
    const std::vector<int>& slots = setMats[s].inv;
    const std::vector<SharedSlot>& shared = setShared[s];
    lmSet.clear(n);
    if (withGlobals)
        for (int k = 0; k < n; ++k)
            for (const SharedSlot& g : shared) lmSet.alpha[k][g.slot] = 0.0;
    for (int c : pardef.pointsBySet[s]) {
        for (int id : list) dyda[id] = 0.0;
        calc_y_dy(ps.par, c, dyda, pardef.fixedMask);
        const double w2 = pardef.data[c].w * pardef.data[c].w;
        for (size_t k = 0; k < list.size(); ++k) {
            if (slots[k] >= n) continue;
            const double dk = dyda[list[k]] * w2;
            std::vector<double>& row = lmSet.alpha[slots[k]];
            for (size_t j = 0; j < list.size(); ++j) {
                if (slots[j] >= n) continue;
                row[slots[j]] += dyda[list[j]] * dk;
            }
            if (!withGlobals) continue;
            for (const SharedSlot& g : shared) row[g.slot] += dyda[globalMat.idx[g.global]] * dk;
        }
        if (!withGlobals) continue;
        for (const SharedSlot& a : shared) {
            const double da = dyda[globalMat.idx[a.global]] * w2;
            for (const SharedSlot& b : shared)
                lmTrial.alpha[a.global][b.global] += dyda[globalMat.idx[b.global]] * da;
        }
    }
}

bool Fit::invert_set_block(size_t s)
{
    const FitMat& fm = setMats[s];
    const bool ok = LM_inv(fm.n, lmSet.alpha) == 0;
    if (!ok) {
        std::cerr << "ERROR: Standard deviations cannot be computed"
                  << " for SET '" << pardef.TITLE(s) << "'" << std::endl;
    }
    for (int k = 0; k < fm.n; ++k) stdev[fm.idx[k]] = ok ? std::sqrt(lmSet.alpha[k][k]) : notANumber;
    return ok;
}

// After invert_set_block: U_s = A_ss^-1 A_sg into coupling[s] (row k, one
// entry per shared global), and S -= A_gs U_s in lmTrial.
void Fit::eliminate_set(size_t s)
{
    const int n = setMats[s].n;
    const std::vector<SharedSlot>& shared = setShared[s];
    const size_t m = shared.size();
    std::vector<double>& U = coupling[s];
    U.assign(static_cast<size_t>(n) * m, 0.0);
    const std::vector<std::vector<double>>& A = lmSet.alpha;
    for (int k = 0; k < n; ++k)
        for (size_t j = 0; j < m; ++j) {
            double u = 0.0;
            for (int l = 0; l < n; ++l) u += A[k][l] * A[l][shared[j].slot];
            U[k * m + j] = u;
        }
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j) {
            double t = 0.0;
            for (int k = 0; k < n; ++k) t += A[k][shared[i].slot] * U[k * m + j];
            lmTrial.alpha[shared[i].global][shared[j].global] -= t;
        }
}

// With S^-1 in lmTrial: the set's marginal variances are its conditional
// ones (stdev² from invert_set_block) plus the diagonal of U_s S^-1 U_s^T.
void Fit::add_global_share(size_t s)
{
    const FitMat& fm = setMats[s];
    const std::vector<SharedSlot>& shared = setShared[s];
    const size_t m = shared.size();
    const std::vector<double>& U = coupling[s];
    for (int k = 0; k < fm.n; ++k) {
        double extra = 0.0;
        for (size_t i = 0; i < m; ++i) {
            double row = 0.0;
            for (size_t j = 0; j < m; ++j)
                row += lmTrial.alpha[shared[i].global][shared[j].global] * U[k * m + j];
            extra += U[k * m + i] * row;
        }
        const double conditional = stdev[fm.idx[k]];
        stdev[fm.idx[k]] = std::sqrt(conditional * conditional + extra);
    }
}

void Fit::covar_set(const ParSet& ps, size_t s)
{
    if (!std::isfinite(ps.chi2)) fatal("", 1);
    add_curvature(ps, s, false);
    invert_set_block(s);
}

void Fit::calc_covar(const ParSet& ps)
{
    if (!std::isfinite(ps.chi2)) fatal("", 1);
    std::fill(stdev.begin(), stdev.end(), 0.0);
    const bool globalRun = is_global();
    const int G = globalMat.n;
    if (!globalRun) {
        for (size_t s = 0; s < pardef.SETsize(); ++s) {
            add_curvature(ps, s, false);
            invert_set_block(s);
        }
        return;
    }

    lmTrial.clear(G);
    coupling.resize(pardef.SETsize());
    bool ok = true;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        add_curvature(ps, s, true);
        const bool setOk = invert_set_block(s);
        if (setShared[s].empty()) continue;  // not coupled: its own block is exact
        if (setOk)
            eliminate_set(s);
        else
            ok = false;
    }
    ok = ok && LM_inv(G, lmTrial.alpha) == 0;
    if (!ok) std::cerr << "ERROR: Standard deviations cannot be computed\n";
    for (int a = 0; a < G; ++a)
        stdev[globalMat.idx[a]] = ok ? std::sqrt(lmTrial.alpha[a][a]) : notANumber;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        if (setShared[s].empty()) continue;
        if (ok) {
            add_global_share(s);
        } else {
            const FitMat& fm = setMats[s];
            for (int k = 0; k < fm.n; ++k) stdev[fm.idx[k]] = notANumber;
        }
    }
}
