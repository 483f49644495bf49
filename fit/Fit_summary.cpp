// Records of the jackknife refits and Monte Carlo simulations, and the
// summary (".sum") and final ("-final.out") files of both analyses. Every
// number is written with the stream's default six significant digits.
#include <iomanip>
#include <iterator>

#include "Fit.h"

namespace {

// Analysis type codes; report_final writes nothing for any other value.
const int JACKKNIFE = 1;
const int MONTE_CARLO = 2;

// Percentile rows of the Monte Carlo summary: only for more than 9 runs.
const int MIN_SIMS_FOR_PERCENTILES = 10;
// Nineteen rows, for the fractions 0.05, 0.10 and so on up to 0.95.
const int PERCENTILE_ROWS = 19;

// The block of one data set in a record, numbered n.
void writeSetRecord(Fit& fit, std::ostream& out, size_t s, long n)
{
    // Every line carries the prefix "#n:". The values come from best, not saved.
    ParDef& pardef = fit.pardef;
    out << "#" << n << ": " << pardef.TITLE(s) << "\n";
    const std::vector<int>& list = pardef.parsBySet[s];
    for (size_t j = 0; j < list.size(); ++j)
        out << "#" << n << ":\t" << pardef.namesBySet[s][j] << "\t" << fit.best.par[list[j]]
            << "\n";
    // Each calc is evaluated on best and stored for later means and deviations: in the jackknife
    // store when a jack type is set, otherwise among the plain values.
    for (size_t c = 0; c < fit.calc.size(); ++c) {
        const double v = fit.run_CALC(s, c, fit.best);
        out << "#" << n << ":\t\t" << fit.calc.Label(c) << "\t" << v << "\n";
        if (fit.calc.getJackType() != 0)
            fit.calc.addJack(s, c, v);
        else
            fit.calc.addVal(s, c, v);
    }
    const int dof = pardef.lDoF(s);
    out << "#" << n << ":\tX2/DoF\t" << fit.best.chi[s] / dof << "\t(DoF = " << dof << ")\n";
}

void writeGlobalRecord(Fit& fit, std::ostream& out, long n)
{
    const int dof = fit.pardef.gDoF();
    out << "#" << n << ": GLOBAL X2/DoF\t" << fit.best.chi2 / dof << "\t(DoF = " << dof
        << ")\n\n";
}

double calcDeviation(const Calc& calc, int type, size_t s, size_t c)
{
    // JACKKNIFE takes the jackknife deviation; any other type takes calcStdev.
    return type == JACKKNIFE ? calc.calcJackStdev(s, c) : calc.calcStdev(s, c);
}

void writePercentiles(Fit& fit, std::ostream& out, size_t s)
{
    const int dof = fit.pardef.lDoF(s);
    out << "\t\tPercentile\tX2/DoF\n";
    // f grows by repeated addition of 0.05, so it carries rounding, but six digits still print the
    // last row as 0.95.
    double f = 0.05;
    for (int row = 0; row < PERCENTILE_ROWS; ++row) {
        const double c = fit.pchi(s, f);
        out << "\t\t" << f << "\t" << std::setw(7) << c / dof;
        // Marks each percentile whose chi exceeds the saved fit's chi for this set.
        if (c > fit.saved.chi[s]) out << "\t***";
        out << "\n";
        f += 0.05;
    }
}

}  // namespace

void Fit::report_SimResult(std::ostream& out, int i)
{
    for (size_t s = 0; s < pardef.SETsize(); ++s) writeSetRecord(*this, out, s, i);
    writeGlobalRecord(*this, out, i);
}

// Only set s gets a block, but the global line follows it; k is the record number.
void Fit::report_localJackResult(std::ostream& out, unsigned long s, unsigned long k)
{
    writeSetRecord(*this, out, s, static_cast<long>(k));
    writeGlobalRecord(*this, out, static_cast<long>(k));
}

double Fit::pchi(unsigned long set, double fraction)
{
    // Returns the r-th element of the list in its stored order.
    const std::list<double>& chis = simChi[set];
    if (chis.empty()) return 0.0;
    // r is the rounded rank. For example, 0.05 of 30 gives 2, 0.05 of 10 gives 1, and 0.95 of 10
    // gives 10, the last element. Ranks below 1 are raised to 1, and ranks above the count are cut
    // to the count.
    long r = static_cast<long>(fraction * static_cast<double>(chis.size()) + 0.5);
    if (r < 2) r = 1;
    if (r > static_cast<long>(chis.size())) r = static_cast<long>(chis.size());
    return *std::next(chis.begin(), r - 1);
}

void Fit::report_SimParm(std::ostream& out, int type)
{
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        // Shows the mean parameters from sum with the deviations from sd.
        write_set_params(out, s, sum.par, sd.par);
        for (size_t c = 0; c < calc.size(); ++c)
            out << "\t\t" << calc.Label(c) << "\t" << calc.calcMean(s, c) << "\t("
                << calcDeviation(calc, type, s, c) << ")\n";
        const int dof = pardef.lDoF(s);
        out << "\tX2/DoF\t" << sum.chi[s] / dof << " (" << sd.chi[s] / dof << ") "
            << "(DoF = " << dof << ")\n\n";
        // Percentiles are written only for Monte Carlo runs of at least MIN_SIMS_FOR_PERCENTILES
        // iterations.
        if (type == MONTE_CARLO && calc.getMonteIter() >= MIN_SIMS_FOR_PERCENTILES)
            writePercentiles(*this, out, s);
    }
    // The jackknife's global line counts the left-out point.
    const int dof = pardef.gDoF() - (type == JACKKNIFE ? 1 : 0);
    out << "Global X2/DoF = " << sum.chi2 / dof << "  (" << sd.chi2 / dof << ")\n";
}

void Fit::report_FinalParm(std::ostream& out, int type)
{
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        // Shows the plain fit's saved values with the analysis deviations from sd.
        write_set_params(out, s, saved.par, sd.par);
        for (size_t c = 0; c < calc.size(); ++c)
            out << "\t    " << calc.Label(c) << "\t" << run_CALC(s, c, saved) << "\t("
                << calcDeviation(calc, type, s, c) << ")\n";
        const int dof = pardef.lDoF(s);
        out << "\tX2/DoF\t" << saved.chi[s] / dof << " (DoF = " << dof << ")\n\n";
    }
    out << "Global X2/DoF\t" << saved.chi2 / pardef.gDoF() << " (DoF = " << pardef.gDoF()
        << ")\n";
}

void Fit::report_final(int type)
{
    if (type != JACKKNIFE && type != MONTE_CARLO) return;
    const bool jack = type == JACKKNIFE;

    // One stream for both files in turn.
    OutputStream file;
    // The stream reference is taken once and serves both files, each opened and closed by name in
    // turn.
    std::ostream& out = file.stream();
    // Both file names extend outputFile with a suffix for the analysis type.
    const std::string sumName = outputFile + (jack ? "-jack.sum" : "-monte.sum");
    open_file(file, sumName);
    out << (jack ? "# Jackknife error analysis results\n" : "# Monte Carlo error analysis results\n");
    report_SimParm(out, type);
    close_file(file, sumName);

    const std::string finalName = outputFile + (jack ? "-jack-final.out" : "-monte-final.out");
    open_file(file, finalName);
    // The main report's header: the input's METHOD list and the plain fit's
    // result lines, which come first.
    report_header(out, inputMethods, static_cast<int>(inputMethods.size()));
    if (jack)
        out << "# Error Analysis: JACK\n\n";
    else
        out << "# Error Analysis: MONTE " << calc.getMonteIter() << "\n\n";
    report_FinalParm(out, type);
    close_file(file, finalName);
}
