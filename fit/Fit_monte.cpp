// Monte Carlo error analysis: the plain fit's model values plus Gaussian
// noise scaled by each point's error, refitted again and again.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "Fatal.h"
#include "Fit.h"
#include "Spread.h"

namespace {

// Chi-square list entry of a simulation that was not stored.
const double FAILED_CHI = 9.999e99;

// Noise code of the models whose noise is transformed through a delay.
const int DELAY_NOISE = 1;

// The delay-transformed noise divides by the delay: every point needs a
// positive one, checked before any simulation runs.
void checkDelays(const Fit& fit)
{
    if (fit.funclib.Get_dist() != DELAY_NOISE) return;
    const size_t col = static_cast<size_t>(fit.funclib.posTau());
    for (const Data& d : fit.pardef.data) {
        const double tau = col < d.x.size() ? d.x[col] : NAN;
        if (tau > 0.0) continue;
        std::ostringstream msg;
        msg << "ERROR: Monte Carlo noise of model '" << fit.funclib.Name()
            << "' needs a positive delay; SET '" << fit.pardef.TITLE(d.set)
            << "' has a point with delay " << tau << "\n";
        fatal(msg.str());
    }
}

// One noise value for point d: Gaussian, or for the delay code
// -ln(1 + e*tau)/tau, drawn again while e*tau <= -1.
double drawNoise(Fit& fit, const Data& d, bool delayNoise, size_t tauCol)
{
    for (;;) {
        const double e = fit.gaussrand() * d.dy;
        if (!delayNoise) return e;
        const double tau = d.x[tauCol];
        const double t = e * tau;
        if (t <= -1.0) continue;
        return -std::log(1.0 + t) / tau;
    }
}

// Fills every y with a synthetic value; false when one is not finite.
bool makeSynthetic(Fit& fit, const std::vector<double>& model)
{
    const bool delayNoise = fit.funclib.Get_dist() == DELAY_NOISE;
    const size_t tauCol = static_cast<size_t>(fit.funclib.posTau());
    bool finite = true;
    std::vector<Data>& data = fit.pardef.data;
    for (size_t j = 0; j < data.size(); ++j) {
        data[j].y = drawNoise(fit, data[j], delayNoise, tauCol) + model[j];
        finite = finite && std::isfinite(data[j].y);
    }
    return finite;
}

// A refit starts from the plain fit; a start whose chi-square is not finite
// could not be refitted (the methods and the covariance need a finite one).
bool startUsable(Fit& fit)
{
    fit.trial = fit.saved;
    return std::isfinite(fit.calc_chi(fit.trial));
}

bool resultFinite(const ParSet& ps)
{
    if (!std::isfinite(ps.chi2)) return false;
    for (double v : ps.par)
        if (!std::isfinite(v)) return false;
    return true;
}

// The running spreads of every parameter, every set's chi-square and the
// total over the stored simulations.
struct Spreads {
    std::vector<RunningSpread> par;
    std::vector<RunningSpread> chi;
    RunningSpread total;
};

void accumulate(Fit& fit, Spreads& spreads)
{
    const ParSet& b = fit.best;
    for (size_t e = 0; e < b.par.size(); ++e) {
        fit.sum.par[e] += b.par[e];
        spreads.par[e].add(b.par[e]);
    }
    for (size_t s = 0; s < b.chi.size(); ++s) {
        fit.sum.chi[s] += b.chi[s];
        spreads.chi[s].add(b.chi[s]);
        fit.simChi[s].push_back(b.chi[s]);
    }
    fit.sum.chi2 += b.chi2;
    spreads.total.add(b.chi2);
}

// Means and sample standard deviations over the n stored simulations.
void average(Fit& fit, const Spreads& spreads, int n)
{
    for (size_t e = 0; e < fit.sum.par.size(); ++e) {
        fit.sum.par[e] /= n;
        fit.sd.par[e] = fit.compute_stdev(spreads.par[e].squares, n);
    }
    for (size_t s = 0; s < fit.sum.chi.size(); ++s) {
        fit.sum.chi[s] /= n;
        fit.sd.chi[s] = fit.compute_stdev(spreads.chi[s].squares, n);
    }
    fit.sum.chi2 /= n;
    fit.sd.chi2 = fit.compute_stdev(spreads.total.squares, n);
}

}  // namespace

double Fit::compute_stdev(double squares, int n)
{
    const double q = squares / (n - 1);
    return q > 0.0 ? std::sqrt(q) : 0.0;
}

void Fit::push_sort(std::list<double>& list, double value)
{
    auto at = list.begin();
    while (at != list.end() && *at < value) ++at;
    list.insert(at, value);
}

void Fit::sort_chi_list(std::list<double>& list)
{
    const bool ordered = std::none_of(list.begin(), list.end(), [](double v) { return std::isnan(v); });
    if (!ordered) {
        // A NaN stops push_sort's walk wherever it stands: replay the inserts.
        std::list<double> replay;
        for (double v : list) push_sort(replay, v);
        list.swap(replay);
        return;
    }
    // push_sort puts a value in front of its equals: the latest first.
    list.reverse();
    list.sort();  // stable
}

void Fit::run_MONTE()
{
    checkDelays(*this);
    sum.zero();
    sd.zero();
    calc.zero();
    simChi.assign(pardef.SETsize(), std::list<double>());

    std::vector<Data>& data = pardef.data;
    std::vector<double> measured(data.size());
    std::vector<double> model(data.size());
    std::vector<double> noDerivatives;
    const std::vector<bool> noMask;
    for (size_t j = 0; j < data.size(); ++j) {
        measured[j] = data[j].y;
        model[j] = calc_y_dy(saved.par, static_cast<int>(j), noDerivatives, noMask);
    }

    const int k = calc.getMonteIter();
    const std::string name = outputFile + "-monte";
    OutputStream file;
    open_file(file, name);
    std::ostream& out = file.stream();
    out << "Monte Carlo simulations (" << k << ")\n";

    Spreads spreads;
    spreads.par.resize(sum.par.size());
    spreads.chi.resize(sum.chi.size());
    int n = k;
    for (int i = 1; i <= k; ++i) {
        if (verbose) std::cerr << "\n# Monte Carlo simulation #" << i << "/" << n << std::endl;
        bool stored = makeSynthetic(*this, model) && startUsable(*this);
        if (stored) {
            run_FIT(true);
            stored = resultFinite(best);
        }
        if (stored) {
            accumulate(*this, spreads);
            report_SimResult(out, i);
        } else {
            --n;
            std::cerr << "# Simulation hit nan - not storing result\n";
            for (std::list<double>& chis : simChi) chis.push_back(FAILED_CHI);
        }
    }
    for (std::list<double>& chis : simChi) sort_chi_list(chis);
    average(*this, spreads, n);

    for (size_t j = 0; j < data.size(); ++j) data[j].y = measured[j];
    close_file(file, name);
}
