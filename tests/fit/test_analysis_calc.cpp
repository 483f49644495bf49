// CALC quantities in the error analyses: the jackknife's means and deviations
// around the plain fit's value against leave-one-out least squares, and the
// Monte Carlo sample deviation when a jackknife ran before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "AnalysisRun.h"
#include "LeastSquares.h"
#include "SimRecords.h"

using namespace analysis;
using leastsquares::Row;

namespace {

// Two quadratics (index digit 1) with the curvature shared or per set.
struct Obs {
    // set indexes titles; dy is the standard error of y.
    int set;
    double x, y, dy;
};
// Set 0 has six points at x = 0 to 5 with dy 0.2; set 1 has five points with dy 0.3. The jackknife
// test uses one index k for both this array and quadRows, so their order must match.
const Obs observations[] = {{0, 0, 1.05, 0.2}, {0, 1, 1.83, 0.2}, {0, 2, 3.09, 0.2},
                            {0, 3, 4.21, 0.2}, {0, 4, 5.88, 0.2}, {0, 5, 7.46, 0.2},
                            {1, 0, 2.1, 0.3},  {1, 1, 1.5, 0.3},  {1, 2, 1.45, 0.3},
                            {1, 3, 1.35, 0.3}, {1, 4, 1.7, 0.3}};
const char* const titles[2] = {"one", "two"};

// Both sets fit a, b and c with ONEEX, the given analysis lines, and two CALC lines. With global,
// c in each set names the GPAR curv. Each DATA line carries x, the index digit 1, y and dy.
std::string quadInput(bool global, const std::string& analyses)
{
    std::string in = "FUNCTION ProbeQuad\nMETHOD ONEEX\n" + analyses +
                     "CALC PB pb 0 1\nCALC REX rex 0 1\n";
    if (global) in += "GPAR curv -1 1 1 0.1\n";
    for (int s = 0; s < 2; ++s) {
        in += std::string("SET ") + titles[s] + "\nPAR a 1\nPAR b 1\n";
        in += global ? "PAR c curv\n" : "PAR c 0.1\n";
        for (const Obs& o : observations) {
            if (o.set != s) continue;
            in += "DATA " + std::to_string(o.x) + " 1 " + std::to_string(o.y) + " " +
                  std::to_string(o.dy) + "\n";
        }
    }
    return in;
}

// Design over (a1, b1, a2, b2, c) with a shared c, or (a1, b1, c1, a2, b2, c2).
std::vector<Row> quadRows(bool global)
{
    std::vector<Row> rows;
    for (const Obs& o : observations) {
        // Global: five columns, with the shared c in column 4. Per set: six columns. A point of
        // set 1 starts at column 2 (global) or column 3 (per set).
        std::vector<double> d(global ? 5 : 6, 0.0);
        const int base = global ? 2 * o.set : 3 * o.set;
        d[base] = 1.0;
        d[base + 1] = o.x;
        d[global ? 4 : base + 2] = o.x * o.x;
        rows.push_back(Row{d, o.y, o.dy});
    }
    return rows;
}

// The CALC quantities of set s from a solution: PB of the curvature, and
// REX = f(50) - f(100000).
double calcValue(bool global, const std::vector<double>& theta, int s, const std::string& label)
{
    // Example for s = 1: global reads b at theta[3] and c at theta[4]; per set reads b at theta[4]
    // and c at theta[5].
    const double b = theta[global ? 2 * s + 1 : 3 * s + 1];
    const double c = theta[global ? 4 : 3 * s + 2];
    // The smaller root of p² - p + c = 0; it is NaN for c > 0.25.
    if (label == "pb") return (1.0 - std::sqrt(1.0 - 4.0 * c)) / 2.0;
    // a cancels in the difference, so only b and c enter.
    return b * (50.0 - 100000.0) + c * (50.0 * 50.0 - 100000.0 * 100000.0);
}

// The value and the bracketed deviation of a CALC line "<lead><label>\t".
std::pair<double, double> calcLine(const std::string& text, const std::string& title,
                                   const std::string& lead, const std::string& label)
{
    const size_t block = text.find("SET\t" + title + "\n");
    // If the set is absent, the search starts at npos and also fails, giving the NaN pair. That
    // NaN makes every EXPECT_NEAR on it fail.
    const size_t at = text.find(lead + label + "\t", block);
    if (block == std::string::npos || at == std::string::npos) return {NAN, NAN};
    const char* p = text.c_str() + at + lead.size() + label.size() + 1;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    // The value must be followed directly by a tab and "(", which opens the deviation.
    if (std::string(end, 2) != "\t(") return {NAN, NAN};
    return {value, std::strtod(end + 2, nullptr)};
}

void expectClose(double expected, double actual, const std::string& what)
{
    // The relative tolerance is 2e-5; the 1e-9 absolute part keeps an expected 0 from needing an
    // exact match.
    EXPECT_NEAR(expected, actual, 2e-5 * std::fabs(expected) + 1e-9) << what;
}

}  // namespace

TEST(AnalysisCalc, JackknifeMeanAndDeviationAroundThePlainFit)
{
    // Global form: every refit counts for every set. Per-set form: only the
    // refits of the set's own points.
    for (bool global : {true, false}) {
        SCOPED_TRACE(global ? "global" : "per set");
        AnalysisRun run(freshDir(global ? "calc_jack_global" : "calc_jack_per_set"),
                        quadInput(global, "JACK\n"));
        run.fit->run_FIT(false);
        run.fit->run_JACK();
        run.fit->report_final(1);
        const std::string sum = run.file("-jack.sum");
        const std::string final = run.file("-jack-final.out");

        const std::vector<Row> rows = quadRows(global);
        const std::vector<double> full = leastsquares::solve(rows);
        for (int s = 0; s < 2; ++s) {
            for (const std::string label : {"pb", "rex"}) {
                SCOPED_TRACE(std::string(titles[s]) + " " + label);
                const double plain = calcValue(global, full, s, label);
                double total = 0.0, squares = 0.0, count = 0.0;
                // Leave-one-out over every observation; k indexes observations and rows alike.
                for (long k = 0; k < static_cast<long>(rows.size()); ++k) {
                    if (!global && observations[k].set != s) continue;
                    const double v = calcValue(global, leastsquares::solve(rows, k), s, label);
                    total += v;
                    // Deviations are taken around the plain fit's value, not around the mean of
                    // the refits.
                    squares += (v - plain) * (v - plain);
                    count += 1.0;
                }
                // Jackknife variance: (n-1)/n times the sum of squares. Example: the global form
                // has 11 refits, giving 10/11; per set, "one" has 6 and "two" has 5.
                const double deviation = std::sqrt((count - 1.0) / count * squares);

                // In the summary, CALC lines carry two leading tabs and the mean; in the final
                // file, a tab and four spaces lead the plain fit's value.
                const std::pair<double, double> mean = calcLine(sum, titles[s], "\t\t", label);
                expectClose(total / count, mean.first, "mean in the summary");
                expectClose(deviation, mean.second, "deviation in the summary");
                const std::pair<double, double> fit = calcLine(final, titles[s], "\t    ", label);
                expectClose(plain, fit.first, "plain value in the final file");
                expectClose(deviation, fit.second, "deviation in the final file");
            }
        }
    }
}

TEST(AnalysisCalc, MonteCarloAfterAJackknifeGivesTheSampleDeviation)
{
    // The jackknife's plain-fit values must not leak into the Monte Carlo sums.
    AnalysisRun run(freshDir("calc_jack_monte"), quadInput(true, "JACK\nMONTE 12\n"));
    SeededDraws draws(5);
    run.fit->run_FIT(false);
    run.fit->run_JACK();
    run.fit->report_final(1);
    run.fit->run_MONTE();
    run.fit->report_final(2);

    const std::vector<simrecords::Record> recs = simrecords::parse(run.file("-monte"));
    // MONTE 12 must give exactly 12 records.
    ASSERT_EQ(12u, recs.size());
    const std::string sum = run.file("-monte.sum");
    for (int s = 0; s < 2; ++s) {
        for (const std::string label : {"pb", "rex"}) {
            SCOPED_TRACE(std::string(titles[s]) + " " + label);
            double mean = 0.0;
            for (const simrecords::Record& r : recs) mean += simrecords::value(r, titles[s], label);
            mean /= static_cast<double>(recs.size());
            double squares = 0.0;
            for (const simrecords::Record& r : recs) {
                const double d = simrecords::value(r, titles[s], label) - mean;
                squares += d * d;
            }
            // The sample deviation is taken around the Monte Carlo mean and divided by n - 1 = 11.
            // This differs from the jackknife, which centres on the plain fit.
            const double deviation = std::sqrt(squares / static_cast<double>(recs.size() - 1));
            const std::pair<double, double> line = calcLine(sum, titles[s], "\t\t", label);
            EXPECT_NEAR(mean, line.first, 1e-5 * std::fabs(mean));
            EXPECT_NEAR(deviation, line.second, 1e-3 * deviation);
        }
    }
}
