// Levenberg-Marquardt minimiser and its two objectives.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Fit.h"
#include "LinearAlgebra.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const int MAX_PASSES = 300;

// Copies the values of the given parameters only.
void copyValues(ParSet& to, const ParSet& from, const std::vector<int>& ids)
{
    for (int id : ids) to.par[id] = from.par[id];
}

}  // namespace

double Fit::LevMarq(ParSet& cur, ParSet& trialSet, const std::vector<int>& points,
                    const std::vector<int>& pars, const FitMat& fm, LevMar& area, LevMar& areaTry,
                    Objective objective)
{
    const bool perSet = objective == &Fit::lMarq;
    const int n = fm.n;
    const int used = perSet ? static_cast<int>(pars.size()) : n;
    const std::vector<int>& idx = fm.idx;

    double chi = (this->*objective)(cur, points, pars, fm, area);
    if (!std::isfinite(chi)) return inf;

    double largest = 1.0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, area.alpha[k][k]);
    double lambda = 1e-8 * largest;
    double factor = 2.0;

    // The per-set objective reads only the set's parameters.
    if (perSet)
        copyValues(trialSet, cur, pars);
    else
        trialSet = cur;
    if (n <= 0) return chi;

    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        bool flat = true;
        for (int k = 0; k < n; ++k)
            if (std::fabs(area.beta[k]) > 1e-15) flat = false;
        if (flat) return chi;

        // LM_solv reads only the leading n × n block: the free parameters.
        std::fill(held.begin(), held.begin() + n, 0);
        if (LM_solv(n, area.alpha, area.beta, delta, lambda) != 0) {
            // A parameter that no point depends on here has a zero row and
            // column: it stays where it is while the others move.
            if (!hold_zero_rows(area, n) || solve_unheld(area, n, lambda) != 0) {
                lambda *= 2.0;
                continue;
            }
        }
        if (negligible_step(cur, idx, n)) return chi;

        if (!place_step(cur, trialSet, idx, n)) {
            // Project: a parameter on a bound that the descent pushes outward
            // stays there, the others are solved for again, and what still
            // leaves the box is clipped onto its bound.
            if (hold_on_bounds(cur, area, fm)) {
                if (solve_unheld(area, n, lambda) != 0) {
                    lambda *= 2.0;
                    continue;
                }
                if (negligible_step(cur, idx, n)) return chi;
            }
            clip_step(cur, trialSet, idx, n);
        }

        double chiNew = perSet ? trial_chi(trialSet, points) : 0.0;
        if (perSet && (!std::isfinite(chiNew) || chiNew >= chi)) {
            lambda *= factor;
            factor *= 2.0;
            continue;
        }
        // Curvature and gradient only where the step is taken.
        chiNew = (this->*objective)(trialSet, points, pars, fm, areaTry);
        if (!std::isfinite(chiNew) || chiNew >= chi) {
            lambda *= factor;
            factor *= 2.0;
            continue;
        }

        // The whole block the objective filled: a nested per-set run leaves
        // the rows of the set's globals at its final point too.
        for (int k = 0; k < used; ++k) {
            for (int j = 0; j < used; ++j) area.alpha[k][j] = areaTry.alpha[k][j];
            area.beta[k] = areaTry.beta[k];
        }
        if (perSet) {
            for (int k = 0; k < n; ++k) cur.par[idx[k]] = trialSet.par[idx[k]];
        } else {
            cur = trialSet;
        }
        // The gain that ends the loop is relative below a chi-square of 1.
        if (chi - chiNew < 1e-12 * std::min(1.0, chi)) return chiNew;
        chi = chiNew;
        lambda *= 0.25;
        factor = 2.0;
    }
    return chi;
}

bool Fit::negligible_step(const ParSet& cur, const std::vector<int>& idx, int n) const
{
    for (int k = 0; k < n; ++k)
        if (std::fabs(delta[k]) > 1e-15 * std::fabs(cur.par[idx[k]])) return false;
    return true;
}

// trial = cur + delta; false when a value leaves its legal range.
bool Fit::place_step(const ParSet& cur, ParSet& trialSet, const std::vector<int>& idx, int n) const
{
    for (int k = 0; k < n; ++k) {
        trialSet.par[idx[k]] = cur.par[idx[k]] + delta[k];
        if (!pardef.isLegal(idx[k], trialSet.par[idx[k]])) return false;
    }
    return true;
}

void Fit::clip_step(const ParSet& cur, ParSet& trialSet, const std::vector<int>& idx, int n) const
{
    for (int k = 0; k < n; ++k) {
        const Elem& e = pardef.elems[idx[k]];
        trialSet.par[idx[k]] = std::min(e.upper, std::max(e.lower, cur.par[idx[k]] + delta[k]));
    }
}

bool Fit::hold_zero_rows(const LevMar& area, int n)
{
    bool any = false;
    for (int k = 0; k < n; ++k) {
        bool zero = true;
        for (int j = 0; j < n && zero; ++j)
            zero = area.alpha[k][j] == 0.0 && area.alpha[j][k] == 0.0;
        if (zero) held[k] = 1;
        any = any || zero;
    }
    return any;
}

bool Fit::hold_on_bounds(const ParSet& ps, const LevMar& area, const FitMat& fm)
{
    bool any = false;
    for (int k = 0; k < fm.n; ++k) {
        const Elem& e = pardef.elems[fm.idx[k]];
        const double v = ps.par[fm.idx[k]];
        // beta is the downhill direction of chi-square.
        const bool outward = (v == e.upper && area.beta[k] > 0.0) ||
                             (v == e.lower && area.beta[k] < 0.0);
        if (outward && !held[k]) {
            held[k] = 1;
            any = true;
        }
    }
    return any;
}

// The block and gradient of the positions below n that are not held, into
// lmReduced (their positions in freePos); returns how many there are.
int Fit::gather_unheld(const LevMar& area, int n)
{
    int m = 0;
    for (int k = 0; k < n; ++k)
        if (!held[k]) freePos[m++] = k;
    for (int a = 0; a < m; ++a) {
        for (int b = 0; b < m; ++b) lmReduced.alpha[a][b] = area.alpha[freePos[a]][freePos[b]];
        lmReduced.beta[a] = area.beta[freePos[a]];
    }
    return m;
}

int Fit::solve_unheld(const LevMar& area, int n, double lambda)
{
    const int m = gather_unheld(area, n);
    const int info = LM_solv(m, lmReduced.alpha, lmReduced.beta, reducedDelta, lambda);
    if (info != 0) return info;
    for (int k = 0; k < n; ++k) delta[k] = 0.0;
    for (int a = 0; a < m; ++a) delta[freePos[a]] = reducedDelta[a];
    return 0;
}

// Chi-square over the points without derivatives, summed as lMarq sums it.
double Fit::trial_chi(ParSet& ps, const std::vector<int>& points)
{
    static std::vector<double> noDerivatives;
    static const std::vector<bool> noMask;
    double chi = 0.0;
    for (int c : points) {
        const Data& d = pardef.data[c];
        double f = calc_y_dy(ps.par, c, noDerivatives, noMask);
        if (!std::isfinite(f)) return inf;
        double r = d.y - f;
        chi += r * r * (d.w * d.w);
    }
    return chi;
}

double Fit::lMarq(ParSet& ps, const std::vector<int>& points, const std::vector<int>& pars,
                  const FitMat& fm, LevMar& area)
{
    const size_t m = pars.size();
    const std::vector<int>& slots = fm.inv;
    area.clear(static_cast<int>(m));
    if (points.empty()) return 0.0;

    double chi = 0.0;
    for (int c : points) {
        for (int id : pars) dyda[id] = 0.0;
        double f = calc_y_dy(ps.par, c, dyda, pardef.fixedMask);
        if (!std::isfinite(f)) return inf;
        const Data& d = pardef.data[c];
        double r = d.y - f;
        double w2 = d.w * d.w;
        for (size_t k = 0; k < m; ++k) {
            double g = dyda[pars[k]];
            if (!std::isfinite(g)) return inf;
            g *= w2;
            if (g == 0.0) continue;
            std::vector<double>& row = area.alpha[slots[k]];
            area.beta[slots[k]] += g * r;
            for (size_t j = 0; j < m; ++j) {
                double h = dyda[pars[j]];
                if (!std::isfinite(h)) return inf;
                row[slots[j]] += h * g;
            }
        }
        chi += r * r * w2;
    }
    return chi;
}

double Fit::gMarq(ParSet& ps, const std::vector<int>&, const std::vector<int>&, const FitMat& fm,
                  LevMar& area)
{
    nestedTrial.resize(pardef.SETsize(), pardef.PAR_size());
    area.clear(fm.n);
    ps.chi2 = 0.0;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        double chiSet = LevMarq(ps, nestedTrial, pardef.pointsBySet[s], setPars[s], setMats[s],
                                lmSet, lmNested, &Fit::lMarq);
        ps.chi[s] = chiSet;
        if (!std::isfinite(chiSet)) {
            ps.chi2 = inf;
            return inf;
        }
        ps.chi2 += chiSet;
        add_profile(s, ps, area);
    }
    return ps.chi2;
}

// Adds set s's share of the global curvature and gradient, from lmSet at the
// set's re-minimised values ps, with the set's own free parameters eliminated
// (Schur complement): the curvature and gradient of chi-square along the
// valley where the set's parameters follow the globals. A parameter held on
// a bound, or one that no point depends on, does not follow and is not
// eliminated. Only the globals that the set refers to take part.
void Fit::add_profile(size_t s, const ParSet& ps, LevMar& area)
{
    const std::vector<SharedSlot>& shared = setShared[s];
    if (shared.empty()) return;
    const FitMat& fm = setMats[s];
    const int n = fm.n;
    const std::vector<std::vector<double>>& A = lmSet.alpha;
    const std::vector<double>& b = lmSet.beta;
    std::fill(held.begin(), held.begin() + n, 0);
    hold_zero_rows(lmSet, n);
    hold_on_bounds(ps, lmSet, fm);
    const int m = gather_unheld(lmSet, n);
    std::vector<std::vector<double>>& inv = lmReduced.alpha;
    // A singular block of the set's own parameters: nothing to eliminate.
    const bool eliminate = m > 0 && LM_inv(m, inv) == 0;
    for (const SharedSlot& g : shared) {
        double grad = b[g.slot];
        if (eliminate) {
            // u = A_ga · (A_aa)^-1, the row of global g.
            for (int j = 0; j < m; ++j) {
                double u = 0.0;
                for (int k = 0; k < m; ++k) u += A[g.slot][freePos[k]] * inv[k][j];
                profileRow[j] = u;
            }
            for (int j = 0; j < m; ++j) grad -= profileRow[j] * b[freePos[j]];
        }
        area.beta[g.global] += grad;
        for (const SharedSlot& h : shared) {
            double curv = A[g.slot][h.slot];
            if (eliminate)
                for (int j = 0; j < m; ++j) curv -= profileRow[j] * A[freePos[j]][h.slot];
            area.alpha[g.global][h.global] += curv;
        }
    }
}

double Fit::minimize_local(ParSet& ps, size_t set)
{
    return LevMarq(ps, localTrial, pardef.pointsBySet[set], setPars[set], setMats[set], lm,
                   lmTrial, &Fit::lMarq);
}

double Fit::minimize_global(ParSet& ps)
{
    return LevMarq(ps, globalTrial, pardef.activePoints, pardef.parIds, globalMat, lm, lmTrial,
                   &Fit::gMarq);
}
