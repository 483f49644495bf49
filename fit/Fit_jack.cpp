// Jackknife error analysis: every data point is left out once and the data
// refitted from the plain fit. The point is taken out of its lists at its
// own position and put back there, so the other points keep their input
// order (models that carry state from point to point rely on it).
#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

#include "Fit.h"

namespace {

// Lowers (by -1) or raises (by +1) the global and every set's DoF.
void shiftAllDoF(ParDef& pardef, int by)
{
    pardef.setgDoF(pardef.gDoF() + by);
    for (size_t s = 0; s < pardef.SETsize(); ++s) pardef.setlDoF(s, pardef.lDoF(s) + by);
}

// Sums of one refit: values, and squared deviations from the plain fit.
void addRefit(double& sum, double& sumsq, double value, double plain)
{
    sum += value;
    const double d = value - plain;
    sumsq += d * d;
}

// Global form: one refit of all sets per left-out point.
void globalJackknife(Fit& fit, std::ostream& out)
{
    ParDef& pardef = fit.pardef;
    std::vector<int>& active = pardef.activePoints;
    const size_t nPoints = pardef.data.size();
    shiftAllDoF(pardef, -1);
    for (size_t pos = 0; pos < active.size(); ++pos) {
        const int i = static_cast<int>(pos) + 1;
        if (fit.verbose)
            std::cerr << "\n# Jackknife simulation #" << i << "/" << nPoints << std::endl;
        const int k = active[pos];
        std::vector<int>& own = pardef.pointsBySet[pardef.data[k].set];
        const auto at = std::find(own.begin(), own.end(), k);
        const auto ownPos = at - own.begin();

        active.erase(active.begin() + static_cast<long>(pos));
        own.erase(at);
        fit.run_FIT(true);
        own.insert(own.begin() + ownPos, k);
        active.insert(active.begin() + static_cast<long>(pos), k);

        for (size_t e = 0; e < fit.best.par.size(); ++e)
            addRefit(fit.sum.par[e], fit.sd.par[e], fit.best.par[e], fit.saved.par[e]);
        for (size_t s = 0; s < fit.best.chi.size(); ++s)
            addRefit(fit.sum.chi[s], fit.sd.chi[s], fit.best.chi[s], fit.saved.chi[s]);
        addRefit(fit.sum.chi2, fit.sd.chi2, fit.best.chi2, fit.saved.chi2);
        fit.report_SimResult(out, i);
    }
    shiftAllDoF(pardef, +1);

    const double n = static_cast<double>(nPoints);
    const double factor = (n - 1.0) / n;
    for (size_t e = 0; e < fit.sum.par.size(); ++e) {
        fit.sum.par[e] /= n;
        fit.sd.par[e] = std::sqrt(factor * fit.sd.par[e]);
    }
    for (size_t s = 0; s < fit.sum.chi.size(); ++s) {
        fit.sum.chi[s] /= n;
        fit.sd.chi[s] = std::sqrt(factor * fit.sd.chi[s]);
    }
    fit.sum.chi2 /= n;
    fit.sd.chi2 = std::sqrt(factor * fit.sd.chi2);
}

// One per-set method step: the set's own method, then its result line.
void finishLocalStep(Fit& fit, const char* label)
{
    if (fit.verbose) std::cerr << "\n";
    fit.store_chi2(label, fit.best.chi2 / fit.pardef.gDoF());
}

}  // namespace

void Fit::run_JACK()
{
    sum.zero();
    sd.zero();
    calc.zero();
    for (size_t s = 0; s < pardef.SETsize(); ++s)
        for (size_t c = 0; c < calc.size(); ++c) calc.storeResult(s, c, run_CALC(s, c, saved));

    const std::string name = outputFile + "-jack";
    OutputStream file;
    open_file(file, name);
    std::ostream& out = file.stream();
    out << "Jackknife simulations (" << pardef.data.size() << ")\n";
    if (is_local())
        run_JACKlocal(out);
    else
        globalJackknife(*this, out);
    close_file(file, name);
}

// A refit of set s changes only the set's values and chi-square in best and
// trial; everything else stays at the plain fit (every set's chi-square with
// all its points, jackChi), so a refit costs the same for any number of sets.
// A model that carries state from point to point (titration tracking) sees
// each refit as in a pass over all sets in input order: set s starts from
// the state that the sets before it leave, and its minimisation from the
// state at the end of the pass (the set itself, when it is the last).
void Fit::run_JACKlocal(std::ostream& out)
{
    startTime = std::time(nullptr);
    best = saved;
    jackChi.assign(pardef.SETsize(), 0.0);
    jackSetMemory.resize(pardef.SETsize());
    best.chi2 = 0.0;
    for (size_t t = 0; t < pardef.SETsize(); ++t) {
        funclib.saveMemory(jackSetMemory[t]);
        best.chi2 += jackChi[t] = calc_chi(best, t);
    }
    funclib.saveMemory(jackEndMemory);
    jackTotal = best.chi2;
    trial = best;
    pardef.setgDoF(pardef.gDoF() - 1);
    const size_t nPoints = pardef.data.size();
    size_t counter = 0;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        pardef.setlDoF(s, pardef.lDoF(s) - 1);
        std::vector<int>& own = pardef.pointsBySet[s];
        const size_t n = own.size();
        for (size_t k = 1; k <= n; ++k) {
            if (verbose) {
                ++counter;
                std::cerr << "\n# Jackknife simulation #" << counter << "/" << nPoints << " ("
                          << pardef.TITLE(s) << " #" << k << "/" << n << ")\n";
            }
            const auto pos = static_cast<long>(k - 1);
            const int p = own[k - 1];
            own.erase(own.begin() + pos);

            display_chi_header();
            for (size_t m = 0; m < method.size(); ++m) {
                switch (method.Type(m)) {
                case 1: run_JACKlocalINIT(m, s); break;
                case 2: run_JACKlocalONE(m, s); break;
                case 3: run_JACKlocalONEEX(m, s); break;
                case 4: run_JACKlocalGRID(m, s); break;
                case 5: run_JACKlocalRANDOM(m, s, method.Iter(m)); break;
                case 6: run_JACKlocalMCMIN(m, s, method.Iter(m), method.Scale(m)); break;
                case 7:
                    run_JACKlocalRMCMIN(m, s, method.Iter(m), method.IterMC(m), method.Scale(m));
                    break;
                default: break;
                }
            }
            covar_set(best, s);
            accum_LocalJackResult(s);
            report_localJackResult(out, s, k);

            own.insert(own.begin() + pos, p);
        }
        pardef.setlDoF(s, pardef.lDoF(s) + 1);
        // Back to the plain fit for the next set's refits; the last refit
        // stays in best (and its deviations in stdev).
        if (s + 1 < pardef.SETsize() && n > 0) {
            for (int id : setPars[s]) best.par[id] = trial.par[id] = saved.par[id];
            best.chi[s] = trial.chi[s] = jackChi[s];
            best.chi2 = trial.chi2 = jackTotal;
            covar_set(best, s);
        }
    }
    calc_localJackResult();
    pardef.setgDoF(pardef.gDoF() + 1);
    endTime = std::time(nullptr);
}

void Fit::run_JACKlocalINIT(size_t m, size_t s)
{
    // The other sets hold the plain fit already (run_JACKlocal).
    for (int id : setPars[s]) best.par[id] = saved.par[id];
    best.chi[s] = jackChi[s];
    best.chi2 = jackTotal;
    funclib.restoreMemory(jackSetMemory[s]);
    chi_with_set(best, s);
    if (s + 1 < pardef.SETsize()) funclib.restoreMemory(jackEndMemory);
    if (!std::isfinite(best.chi2)) std::cerr << "WARNING: Bad initial parameters\n";
    if (verbose) {
        display_chi(static_cast<int>(m), "INIT", static_cast<int>(s) + 1, 1, 1, best.chi2, 0.0,
                    0.0);
        std::cerr << "\n";
    }
    store_chi2("# INIT       X2/DoF = ", best.chi2 / pardef.gDoF());
}

void Fit::run_JACKlocalONE(size_t m, size_t s)
{
    run_localONE(m, s);
    finishLocalStep(*this, "# ONE          X2/DoF = ");
}

void Fit::run_JACKlocalONEEX(size_t m, size_t s)
{
    run_localONEEX(m, s);
    finishLocalStep(*this, "# ONEEX        X2/DoF = ");
}

void Fit::run_JACKlocalGRID(size_t m, size_t s)
{
    run_localGRID(m, s);
    finishLocalStep(*this, "# GRID        X2/DoF = ");
}

void Fit::run_JACKlocalRANDOM(size_t m, size_t s, int iter)
{
    run_localRANDOM(m, s, iter);
    finishLocalStep(*this, "# RANDOM      X2/DoF = ");
}

void Fit::run_JACKlocalMCMIN(size_t m, size_t s, int iter, double scale)
{
    run_localMCMIN(m, s, iter, scale);
    finishLocalStep(*this, "# MCMIN       X2/DoF = ");
}

void Fit::run_JACKlocalRMCMIN(size_t m, size_t s, int iter, int iterMC, double scale)
{
    run_localRMCMIN(m, s, iter, iterMC, scale);
    finishLocalStep(*this, "# RMCMIN      X2/DoF = ");
}

void Fit::accum_LocalJackResult(size_t s)
{
    addRefit(sum.chi2, sd.chi2, best.chi2, saved.chi2);
    addRefit(sum.chi[s], sd.chi[s], best.chi[s], saved.chi[s]);
    for (int e : pardef.parsBySet[s]) addRefit(sum.par[e], sd.par[e], best.par[e], saved.par[e]);
}

void Fit::calc_localJackResult()
{
    const double nPoints = static_cast<double>(pardef.data.size());
    sum.chi2 /= nPoints;
    sd.chi2 = std::sqrt(((nPoints - 1.0) / nPoints) * sd.chi2);
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        const double n = static_cast<double>(pardef.pointsBySet[s].size());
        sum.chi[s] /= n;
        sd.chi[s] = std::sqrt(sd.chi[s] * (n - 1.0) / n);
        for (int e : pardef.parsBySet[s]) {
            sum.par[e] /= n;
            sd.par[e] = std::sqrt(sd.par[e] * (n - 1.0) / n);
        }
    }
}
