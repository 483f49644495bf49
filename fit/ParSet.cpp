/*
 * Holds a fit state: one chi-square per data set, their sum chi2 and one value per parameter. The
 * copy methods move a single set's share from another state.
 */
#include "ParSet.h"

#include <algorithm>
#include <cmath>

void ParSet::resize(size_t nSets, size_t nPars)
{
    chi.resize(nSets, 0.0);
    par.resize(nPars, 0.0);
}

void ParSet::zero()
{
    chi2 = 0.0;
    std::fill(chi.begin(), chi.end(), 0.0);
    std::fill(par.begin(), par.end(), 0.0);
}

void ParSet::recalc_chi()
{
    chi2 = 0.0;
    for (double c : chi) chi2 += c;
}

void ParSet::copy(const ParSet& from, const std::vector<int>& ids, size_t set)
{
    chi[set] = from.chi[set];
    recalc_chi();
    for (int id : ids) par[id] = from.par[id];
}

void ParSet::set_chi(size_t set, double value)
{
    const double old = chi[set];
    chi[set] = value;
    // The sum is adjusted only where that stays exact: an infinite or NaN term would make value -
    // old NaN, so in that case the total is summed afresh.
    if (std::isfinite(old) && std::isfinite(value) && std::isfinite(chi2))
        chi2 += value - old;
    else
        recalc_chi();
}

void ParSet::copy_set(const ParSet& from, const std::vector<int>& ids, size_t set)
{
    set_chi(set, from.chi[set]);
    for (int id : ids) par[id] = from.par[id];
}
