// The METHOD list: INIT, ONE, ONEEX, RANDOM, MCMIN and RMCMIN, per data set
// and global. GRID is in Fit_grid.cpp.
#include <cmath>
#include <ctime>
#include <iostream>

#include "Fatal.h"
#include "Fit.h"

namespace {

// Draws for one parameter before it keeps its value: a range that admits no
// legal value must not stall the search.
const int MAX_DRAWS = 1000;

// A usable chi-square: neither NaN nor an infinity.
bool usable(double v) { return std::isfinite(v); }

// A repeated minimisation (ONEEX) or a new best of a perturbation search
// (MCMIN, RMCMIN) counts as progress only when it lowers chi-square by more
// than this fraction of it: the minimiser's own test (a step that gains less
// than 1e-12 ends it) made relative, with room for the rounding of a sum of
// many terms. A gain G moves the parameters by about sqrt(G) standard
// deviations (0.005 for 1e-9 of a chi-square of 27,000), while a parameter
// creeping along a legal bound can keep gaining that little for ever.
const double PROGRESS = 1e-9;

// At most this many repetitions of ONEEX, and this many restarts of the count
// of a perturbation search, whatever the gains.
const int MAX_REPEATS = 100;
// Every gain that counts as progress sends the count back to its start, but only MAX_RESTARTS
// times; a search of n perturbations therefore makes at most about 1001 × n passes, e.g. 50,050
// for n = 50.
const int MAX_RESTARTS = 1000;

// From an unusable chi-square, any usable one is progress.
bool progress(double before, double after)
{
    // An unusable result is never progress, even after an unusable start.
    if (!usable(after)) return false;
    if (!usable(before)) return true;
    // Example: before = 27,000 needs a gain above 2.7e-5; 27,000 → 26,999.99997 counts, 27,000 →
    // 26,999.99998 does not.
    return before - after > PROGRESS * std::fabs(before);
}

}  // namespace

void Fit::run_FIT(bool simulation)
{
    // Methods run in list order, each starting from the best that the one before leaves; a
    // simulation (a jackknife refit) skips directory output, keeps saved untouched and gives no
    // bound warnings.
    startTime = std::time(nullptr);
    display_chi_header();
    for (size_t i = 0; i < method.size(); ++i) {
        int type = method.Type(i);
        switch (type) {
        case 1: run_INIT(i, simulation); break;
        case 2: run_ONE(i); break;
        case 3: run_ONEEX(i); break;
        case 4: run_GRID(i); break;
        case 5: run_RANDOM(i, method.Iter(i)); break;
        case 6: run_MCMIN(i, method.Iter(i), method.Scale(i)); break;
        case 7: run_RMCMIN(i, method.Iter(i), method.IterMC(i), method.Scale(i)); break;
        // A method type outside 1..7 ends the program.
        default: fatal("", 1);
        }
        if (verbose == 2 && !simulation) make_dir(static_cast<int>(i), Method::typeName(type));
    }
    // The covariance is taken at the final best, for simulations as well.
    calc_covar(best);
    if (!simulation) {
        // saved holds the plain fit: a simulation's INIT starts from it and the jackknife measures
        // its deviations from it.
        saved = best;
        warn_on_bounds();
    }
    endTime = std::time(nullptr);
}

// A free parameter that ends on a bound of its legal range may want to go
// beyond it; its standard deviation describes the inner side only.
void Fit::warn_on_bounds() const
{
    for (size_t id = 0; id < pardef.PAR_size(); ++id) {
        if (pardef.fixedMask[id]) continue;
        const Elem& e = pardef.elems[id];
        const double v = best.par[id];
        // Exact equality suffices: clip_step puts a clipped value exactly on e.lower or e.upper.
        if (v != e.lower && v != e.upper) continue;
        std::cerr << "WARNING: " << e.fullName << " ended on the "
                  << (v == e.lower ? "lower" : "upper") << " bound of its legal range, " << v
                  << ".\n";
    }
}

void Fit::method_done(const char* label)
{
    // The per-set methods move the total by differences: sum it afresh.
    if (is_local()) best.recalc_chi();
    if (verbose) std::cerr << "\n";
    // The ratio uses the global DoF, in the per-set mode as well.
    store_chi2(label, best.chi2 / pardef.gDoF());
}

// ---- INIT ------------------------------------------------------------------

void Fit::run_INIT(size_t i, bool simulation)
{
    // A simulation restarts from the plain fit, so no refit starts from the previous refit's
    // result.
    if (simulation)
        best = saved;
    else
        check_parm_range(best);
    best.chi2 = 0.0;
    for (size_t s = 0; s < pardef.SETsize(); ++s) best.chi2 += calc_chi(best, s);
    if (!usable(best.chi2)) std::cerr << "WARNING: Bad initial parameters\n";
    // The set column shows 0 for a global run and the number of sets for a per-set run.
    int setColumn = is_global() ? 0 : static_cast<int>(pardef.SETsize());
    display_chi(static_cast<int>(i), "INIT", setColumn, 1, 1, best.chi2, 0.0, 0.0);
    method_done("# INIT         X2/DoF = ");
}

// ---- ONE -------------------------------------------------------------------

void Fit::run_ONE(size_t i)
{
    check_chi(best);
    if (is_global()) {
        run_globalONE(i);
    } else {
        // trial starts as a full copy of best; each set's pass then works on that set's values
        // only.
        trial = best;
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localONE(i, s);
    }
    method_done("# ONE          X2/DoF = ");
}

void Fit::run_localONE(size_t i, size_t s)
{
    const int setNo = static_cast<int>(s) + 1;
    double c0 = best.chi2;
    sync_trial(s);
    const double chi = minimize_local(trial, s);
    // A set's result is judged by its own chi-square, not by the total.
    if (usable(chi) && chi < best.chi[s]) {
        trial.set_chi(s, chi);
        best.copy_set(trial, pardef.parsBySet[s], s);
        display_chi(static_cast<int>(i), "ONE", setNo, 1, 1, best.chi2, c0, trial.chi2);
    } else {
        // On rejection trial's set is synchronised again before the next set's pass.
        sync_trial(s);
        display_chi(static_cast<int>(i), "ONE", setNo, 1, 1, best.chi2, c0, best.chi2);
    }
}

void Fit::run_globalONE(size_t i)
{
    double c0 = best.chi2;
    trial = best;
    trial.chi2 = minimize_global(trial);
    // A rejected minimum leaves best unchanged; trial keeps it until the next method copies over
    // it.
    if (usable(trial.chi2) && trial.chi2 < best.chi2) best = trial;
    display_chi(static_cast<int>(i), "ONE", 0, 1, 1, best.chi2, c0, trial.chi2);
}

// ---- ONEEX -----------------------------------------------------------------

void Fit::run_ONEEX(size_t i)
{
    check_chi(best);
    if (is_global()) {
        run_globalONEEX(i);
    } else {
        trial = best;
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localONEEX(i, s);
    }
    method_done("# ONEEX        X2/DoF = ");
}

void Fit::run_localONEEX(size_t i, size_t s)
{
    const int setNo = static_cast<int>(s) + 1;
    double c0 = best.chi2;
    sync_trial(s);
    double last = trial.chi2;
    double previous = INFINITY;
    // With previous infinite, the first pass runs whenever the start is usable; an unusable start
    // makes no pass. Example: totals 100 → 99 → 98.99999999 stop after the third pass, since a
    // gain of 1e-8 is below 9.9e-8.
    for (int repeat = 0; repeat < MAX_REPEATS && progress(previous, last); ++repeat) {
        double now;
        const double chi = minimize_local(trial, s);
        // The comparison is on the set's chi-square, while last and now hold totals.
        if (usable(chi) && chi < best.chi[s]) {
            trial.set_chi(s, chi);
            best.copy_set(trial, pardef.parsBySet[s], s);
            now = trial.chi2;
        } else {
            sync_trial(s);
            // A rejected pass reports the unchanged best total, so last equals previous and the
            // loop ends.
            now = best.chi2;
        }
        display_chi(static_cast<int>(i), "ONEEX", setNo, 1, 1, best.chi2, c0, now);
        previous = last;
        last = now;
    }
}

void Fit::run_globalONEEX(size_t i)
{
    double c0 = best.chi2;
    trial = best;
    double last = best.chi2;
    double previous = INFINITY;
    for (int repeat = 0; repeat < MAX_REPEATS && progress(previous, last); ++repeat) {
        double chi = minimize_global(trial);
        trial.chi2 = chi;
        if (usable(chi) && chi < best.chi2) best = trial;
        display_chi(static_cast<int>(i), "ONEEX", 0, 1, 1, best.chi2, c0, chi);
        previous = last;
        last = chi;
    }
}

// ---- RANDOM ----------------------------------------------------------------

double Fit::unirand()
{
    std::mt19937 gen = freshGenerator();
    return uniform(gen);
}

double Fit::gaussrand()
{
    std::mt19937 gen = freshGenerator();
    return normal(gen);
}

void Fit::rand_parm(size_t id, ParSet& ps)
{
    double range = pardef.grd_range(id);
    // A parameter with no positive range, or one not marked for the grid, is set to its grid start
    // instead of a draw.
    if (!(range > 0.0) || !pardef.isGRID(id)) {
        ps.par[id] = pardef.grd_start(id);
        return;
    }
    for (int draw = 0; draw < MAX_DRAWS; ++draw) {
        // Example: start 2, range 3 and a draw of 0.5 give 3.5.
        double v = pardef.grd_start(id) + unirand() * range;
        if (pardef.isLegal(id, v)) {
            ps.par[id] = v;
            // After MAX_DRAWS illegal draws the parameter keeps the value it had.
            return;
        }
    }
}

void Fit::run_RANDOM(size_t i, int n)
{
    if (is_global()) {
        run_globalRANDOM(i, n);
    } else {
        trial = best;
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localRANDOM(i, s, n);
    }
    method_done("# RANDOM       X2/DoF = ");
}

void Fit::run_localRANDOM(size_t i, size_t s, int n)
{
    const int setNo = static_cast<int>(s) + 1;
    sync_trial(s);
    for (int draw = 1; draw <= n; ++draw) {
        for (int id : setPars[s]) rand_parm(id, trial);
        // g, the chi-square at the drawn point before minimisation, is only shown.
        double g = chi_with_set(trial, s);
        const double chi = minimize_local(trial, s);
        // An unusable minimum is neither kept nor shown, but still uses up a draw.
        if (!usable(chi)) continue;
        trial.set_chi(s, chi);
        // An unusable best total takes any usable draw.
        if (!usable(best.chi2) || best.chi[s] > chi) best.copy_set(trial, pardef.parsBySet[s], s);
        display_chi(static_cast<int>(i), "RANDOM", setNo, draw, n, best.chi2, g, trial.chi2);
    }
    sync_trial(s);
}

void Fit::run_globalRANDOM(size_t i, int n)
{
    trial = best;
    for (int draw = 1; draw <= n; ++draw) {
        // Every parameter is drawn, including the global ones, before one global minimisation.
        for (size_t id = 0; id < pardef.PAR_size(); ++id) rand_parm(id, trial);
        double g = calc_chi(trial);
        double chi = minimize_global(trial);
        trial.chi2 = chi;
        if (!usable(chi)) continue;
        if (!usable(best.chi2) || best.chi2 > chi) best = trial;
        display_chi(static_cast<int>(i), "RANDOM", 0, draw, n, best.chi2, g, chi);
    }
}

// ---- MCMIN -----------------------------------------------------------------

void Fit::mc_parm(size_t id, ParSet& ps, double scale)
{
    // Parameters not marked for the grid are never perturbed.
    if (!pardef.isGRID(id)) return;
    for (int draw = 0; draw < MAX_DRAWS; ++draw) {
        // The perturbation is relative: scale 0.1, draw −0.5 and value 4 give 3.8. A value of 0
        // therefore stays 0.
        double v = (gaussrand() * scale + 1.0) * ps.par[id];
        if (pardef.isLegal(id, v)) {
            ps.par[id] = v;
            return;
        }
    }
}

void Fit::run_MCMIN(size_t i, int n, double scale)
{
    check_chi(best);
    if (is_global()) {
        run_globalMCMIN(i, n, scale);
    } else {
        trial = best;
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localMCMIN(i, s, n, scale);
    }
    method_done("# MCMIN        X2/DoF = ");
}

void Fit::run_localMCMIN(size_t i, size_t s, int n, double scale)
{
    const int setNo = static_cast<int>(s) + 1;
    int k = 0;
    int restarts = 0;
    // k counts the perturbations since the last gain that counts; draws whose start or minimum is
    // unusable still count.
    while (k < n) {
        // Each perturbation starts from the set's best values, not from the previous perturbed
        // point.
        sync_trial(s);
        for (int id : setPars[s]) mc_parm(id, trial, scale);
        double c0 = chi_with_set(trial, s);
        if (!usable(c0)) {
            ++k;
            continue;
        }
        const double chi = minimize_local(trial, s);
        if (!usable(chi)) {
            ++k;
            continue;
        }
        trial.set_chi(s, chi);
        if (chi < best.chi[s]) {
            const bool gain = progress(best.chi[s], chi);
            best.copy_set(trial, pardef.parsBySet[s], s);
            // A lower chi-square always replaces best, but only a gain above PROGRESS resets k to
            // 1; short-circuiting means restarts grows only on such gains.
            k = gain && restarts++ < MAX_RESTARTS ? 1 : k + 1;
        } else {
            ++k;
        }
        display_chi(static_cast<int>(i), "MCMIN", setNo, k, n, best.chi2, c0, trial.chi2);
    }
    sync_trial(s);
}

void Fit::run_globalMCMIN(size_t i, int n, double scale)
{
    int k = 0;
    int restarts = 0;
    while (k < n) {
        // As in the per-set form, every perturbation starts from the current best.
        trial = best;
        for (size_t id = 0; id < pardef.PAR_size(); ++id) mc_parm(id, trial, scale);
        double c0 = calc_chi(trial);
        if (!usable(c0)) {
            ++k;
            continue;
        }
        double chi = minimize_global(trial);
        trial.chi2 = chi;
        if (!usable(chi)) {
            ++k;
            continue;
        }
        if (chi < best.chi2) {
            const bool gain = progress(best.chi2, chi);
            best = trial;
            k = gain && restarts++ < MAX_RESTARTS ? 1 : k + 1;
        } else {
            ++k;
        }
        display_chi(static_cast<int>(i), "MCMIN", 0, k, n, best.chi2, c0, chi);
    }
}

// ---- RMCMIN ----------------------------------------------------------------

void Fit::run_RMCMIN(size_t i, int n, int m, double scale)
{
    // trial is copied from best before either branch, so the global form also starts from a whole,
    // consistent point.
    trial = best;
    if (is_global()) {
        run_globalRMCMIN(i, n, m, scale);
    } else {
        for (size_t s = 0; s < pardef.SETsize(); ++s) run_localRMCMIN(i, s, n, m, scale);
    }
    method_done("# RMCMIN       X2/DoF = ");
}

void Fit::run_localRMCMIN(size_t i, size_t s, int n, int m, double scale)
{
    const int setNo = static_cast<int>(s) + 1;
    const int pos = static_cast<int>(i);
    const std::vector<int>& own = setPars[s];
    // Best of the current restart: the set's values, its chi-square and the
    // total that goes with them.
    std::vector<double> restartPar(own.size());
    double restartChi = 0.0;
    double r0 = 0.0;
    // keepRestart records the best point of the current random restart, the centre for its
    // perturbations.
    auto keepRestart = [&] {
        for (size_t k = 0; k < own.size(); ++k) restartPar[k] = trial.par[own[k]];
        restartChi = trial.chi[s];
        r0 = trial.chi2;
    };
    sync_trial(s);
    // n random restarts, each followed by a perturbation search of up to m passes around that
    // restart's best point.
    for (int r = 1; r <= n; ++r) {
        for (int id : own) rand_parm(id, trial);
        double c0 = chi_with_set(trial, s);
        double chi = minimize_local(trial, s);
        // An unusable minimum skips this restart's perturbation search entirely.
        if (!usable(chi)) continue;
        trial.set_chi(s, chi);
        if (!usable(best.chi2) || best.chi[s] > chi) best.copy_set(trial, pardef.parsBySet[s], s);
        display_chi(pos, "RMCMIN", setNo, r, n, best.chi2, c0, trial.chi2);

        keepRestart();
        int k = 0;
        int restarts = 0;
        while (k < m) {
            // Each perturbation starts from the restart's best, which may be worse than the
            // overall best.
            for (size_t j = 0; j < own.size(); ++j) trial.par[own[j]] = restartPar[j];
            trial.chi[s] = restartChi;
            trial.chi2 = r0;
            for (int id : own) mc_parm(id, trial, scale);
            chi = minimize_local(trial, s);
            if (usable(chi)) {
                trial.set_chi(s, chi);
                if (chi < restartChi) {
                    // k = 0 becomes 1 after the ++k below, the same reset as in MCMIN.
                    if (progress(restartChi, chi) && restarts++ < MAX_RESTARTS) k = 0;
                    keepRestart();
                }
                // The overall best is updated separately, whether or not the restart's own best
                // moved.
                if (chi < best.chi[s]) best.copy_set(trial, pardef.parsBySet[s], s);
                display_chi(pos, "RMCMIN", setNo, r, n, best.chi2, c0, trial.chi2);
            }
            ++k;
        }
    }
    sync_trial(s);
}

void Fit::run_globalRMCMIN(size_t i, int n, int m, double scale)
{
    const int pos = static_cast<int>(i);
    ParSet restart = best;
    trial = best;
    for (int r = 1; r <= n; ++r) {
        for (size_t id = 0; id < pardef.PAR_size(); ++id) rand_parm(id, trial);
        double c0 = calc_chi(trial);
        double chi = minimize_global(trial);
        trial.chi2 = chi;
        if (!usable(chi)) continue;
        if (!usable(best.chi2) || best.chi2 > chi) best = trial;
        // The total is summed afresh from trial's per-set chi-squares before it is shown and kept.
        trial.recalc_chi();
        display_chi(pos, "RMCMIN", 0, r, n, best.chi2, c0, trial.chi2);

        // The restart point takes the values and per-set chi-squares; its total is kept apart in
        // r0.
        restart.par = trial.par;
        restart.chi = trial.chi;
        double r0 = trial.chi2;
        int k = 0;
        int restarts = 0;
        while (k < m) {
            trial.par = restart.par;
            trial.chi = restart.chi;
            trial.chi2 = r0;
            for (size_t id = 0; id < pardef.PAR_size(); ++id) mc_parm(id, trial, scale);
            chi = minimize_global(trial);
            trial.chi2 = chi;
            if (usable(chi)) {
                // Progress is measured against the restart's best, r0, not against the overall
                // best.
                if (chi < r0) {
                    if (progress(r0, chi) && restarts++ < MAX_RESTARTS) k = 0;
                    restart.par = trial.par;
                    restart.chi = trial.chi;
                    r0 = chi;
                }
                if (chi < best.chi2) best = trial;
                display_chi(pos, "RMCMIN", 0, r, n, best.chi2, c0, chi);
            }
            ++k;
        }
    }
}
