// Monte Carlo analysis: seeded reproducibility, spread against the
// covariance of a linear model, failed simulations, restored y values and
// the delay-transformed noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <random>
#include <vector>
#include <sstream>

#include "AnalysisRun.h"
#include "ExactMessage.h"
#include "SimRecords.h"

using namespace analysis;

namespace {

// One set of a straight line, y = offset + 2 + 0.5x plus a fixed pattern of
// errors.
std::string lineInput(int simulations, double offset = 0.0)
{
    std::ostringstream in;
    // 17 significant digits let each double be read back unchanged, so an offset of 1e8 keeps its
    // small digits.
    in.precision(17);
    in << "FUNCTION ProbeLine\nMETHOD ONE\nMONTE " << simulations << "\n"
       << "SET line\nPAR a " << offset + 1 << "\nPAR b 1\n";
    // Fixed errors in units of each point's dy, so every run sees the same data.
    const double pattern[10] = {0.3, -1.1, 0.8, 0.2, -0.5, 1.4, -0.9, 0.1, 0.6, -0.7};
    for (int k = 0; k < 10; ++k) {
        // dy grows from 0.5 to 1.4; e.g. k = 3 gives dy = 0.8 and y = offset + 3.5 + 0.2·0.8 =
        // offset + 3.66.
        const double dy = 0.5 + 0.1 * k;
        in << "DATA " << k << " " << offset + 2.0 + 0.5 * k + pattern[k] * dy << " " << dy
           << "\n";
    }
    return in.str();
}

// Runs the plain fit, the analysis, its summary and the plot files.
void runMonteWithPlots(AnalysisRun& run)
{
    InDir here(run.dir);
    // The plain fit runs first; run_MONTE follows it here and in every other test.
    run.fit->run_FIT(false);
    run.fit->report_fit(static_cast<int>(run.methods.size()));
    // Plot 0 is written after the fit and plot 1 after the simulations.
    run.fit->plot_xmgr(0, "");
    run.fit->run_MONTE();
    run.fit->report_final(2);
    run.fit->plot_xmgr(1, "Monte Carlo");
}

}  // namespace

TEST(MonteCarlo, SeededRunsWriteTheSameFilesTwice)
{
    // PLOT line makes line.xmgr one of the compared files.
    const std::string input = lineInput(12) + "PLOT line\n";
    std::vector<std::string> first;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass uses its own directory, so the second pass cannot read the first pass's files.
        AnalysisRun run(freshDir("monte_twice_" + std::to_string(pass)), input, {"-xmgr"});
        // Both passes set up draws with the same seed 4242 before running.
        SeededDraws draws(4242);
        runMonteWithPlots(run);
        const std::vector<std::string> files = {run.file("-monte"), run.file("-monte.sum"),
                                                run.file("-monte-final.out"),
                                                readFile(run.dir + "/line.xmgr")};
        if (pass == 0) {
            first = files;
            // 12 records, one for each simulation that MONTE 12 asks for.
            EXPECT_EQ(12u, simrecords::parse(files[0]).size());
        } else {
            // Byte-for-byte equal, file by file.
            for (size_t f = 0; f < files.size(); ++f) EXPECT_EQ(first[f], files[f]) << "file " << f;
        }
    }
    // Another seed gives other simulations.
    AnalysisRun other(freshDir("monte_twice_other"), input, {"-xmgr"});
    SeededDraws draws(777);
    runMonteWithPlots(other);
    // Only the simulation file is compared; another seed must change it.
    EXPECT_NE(first[0], other.file("-monte"));
}

TEST(MonteCarlo, SpreadAgreesWithTheCovarianceOfALinearModel)
{
    // An intercept of 1e8 has a spread of about 3e-9 of its value: its
    // deviation must come out as well as that of an intercept of 2.
    for (const double offset : {0.0, 1e8}) {
        SCOPED_TRACE(offset);
        const int simulations = 300;
        // The offset selects directory 0 or 1.
        AnalysisRun run(freshDir("monte_spread_" + std::to_string(offset > 0)),
                        lineInput(simulations, offset));
        SeededDraws draws(1);
        Fit& fit = *run.fit;
        fit.run_FIT(false);
        const AnalysisState before(run.pardef);
        fit.run_MONTE();
        // The analysis must restore the y values, lists and degrees of freedom it changed during
        // the simulations.
        EXPECT_TRUE(AnalysisState(run.pardef) == before) << "y values, lists or DoF changed";

        // Closed-form covariance of weighted least squares for y = a + bx.
        double s = 0, sx = 0, sxx = 0;
        for (const Data& d : run.pardef.data) {
            // Weights 1/dy², as in the weighted fit.
            const double w = 1.0 / (d.dy * d.dy);
            s += w;
            sx += w * d.x[0];
            sxx += w * d.x[0] * d.x[0];
        }
        // Determinant of the 2 x 2 normal matrix [[s, sx], [sx, sxx]].
        const double det = s * sxx - sx * sx;
        // The diagonal of its inverse gives the variances: sxx/det for a and s/det for b.
        const double sigmaA = std::sqrt(sxx / det);
        const double sigmaB = std::sqrt(s / det);
        // parsBySet[0] lists the set's parameters with a first and b second.
        const int a = run.pardef.parsBySet[0][0];
        const int b = run.pardef.parsBySet[0][1];

        // A sample deviation of 300 values is within about 4% (one sigma) of
        // the true one; the means lie within a few sigma/sqrt(300) of the fit.
        EXPECT_NEAR(sigmaA, fit.sd.par[a], 0.15 * sigmaA);
        // 0.15 allows nearly four times the 4% one-sigma spread.
        EXPECT_NEAR(sigmaB, fit.sd.par[b], 0.15 * sigmaB);
        EXPECT_NEAR(fit.saved.par[a], fit.sum.par[a], 4 * sigmaA / std::sqrt(simulations));
        // The tolerance is 4·sigma/sqrt(300), about 0.23·sigma.
        EXPECT_NEAR(fit.saved.par[b], fit.sum.par[b], 4 * sigmaB / std::sqrt(simulations));
        // Chi-square of pure noise: mean DoF (8), variance 2 DoF.
        EXPECT_NEAR(8.0, fit.sum.chi[0], 4 * std::sqrt(16.0 / simulations));
        // The deviation of the chi-square is sqrt(2·8) = 4.
        EXPECT_NEAR(4.0, fit.sd.chi[0], 0.15 * 4.0);
        ASSERT_EQ(static_cast<size_t>(simulations), fit.simChi[0].size());
        // The chi-square list must be stored sorted.
        EXPECT_TRUE(std::is_sorted(fit.simChi[0].begin(), fit.simChi[0].end()));
    }
}

TEST(MonteCarlo, AFixedParameterHasNoSpread)
{
    // Every simulation keeps b at 0.1 exactly; its Monte Carlo column in the
    // plot file shows a deviation of exactly 0.
    const std::string dir = freshDir("monte_fixed");
    // FIXED b 0.1 keeps b out of the fit, so each simulation keeps it unchanged.
    writeFile(dir + "/run.in", "FUNCTION Linear\nMETHOD ONE\nMONTE 12\nPLOT line\n"
                               "SET line\nPAR a 1\nFIXED b 0.1\n"
                               "DATA 0 1.02 0.1\nDATA 1 1.07 0.1\nDATA 2 1.25 0.1\n"
                               "DATA 3 1.31 0.1\nDATA 4 1.38 0.1\n");
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "run.in", "-o", "run.out", "-xmgr"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    const std::string plot = readFile(dir + "/line.xmgr");
    // The plot text must show 0.1 with a deviation of (0).
    EXPECT_NE(std::string::npos, plot.find("@ STRING 0.73, 0.404\n@ STRING DEF \"0.1       (0)\"\n"))
        << plot;
}

TEST(MonteCarlo, AFailedSimulationIsDroppedAndTheRunGoesOn)
{
    AnalysisRun run(freshDir("monte_failed"), lineInput(10));
    SeededDraws draws(0);
    Fit& fit = *run.fit;
    fit.run_FIT(false);
    const AnalysisState before(run.pardef);
    // The fourth simulation's data make the model unusable at its start.
    poisonedDraw = 4 * 10;
    testing::internal::CaptureStderr();
    fit.run_MONTE();
    const std::string err = testing::internal::GetCapturedStderr();
    // Reset so that later runs draw normally.
    poisonedDraw = 0;
    fit.report_final(2);

    EXPECT_EQ("# Simulation hit nan - not storing result\n", err);
    EXPECT_TRUE(AnalysisState(run.pardef) == before);
    const std::string text = run.file("-monte");
    // The header counts the 10 simulations asked for, not the 9 stored.
    EXPECT_EQ(0u, text.find("Monte Carlo simulations (10)\n"));
    const std::vector<simrecords::Record> recs = simrecords::parse(text);
    ASSERT_EQ(9u, recs.size());
    double sumA = 0.0;
    for (size_t r = 0; r < recs.size(); ++r) {
        // Numbering skips the failed fourth: r = 0..2 give 1..3 and r = 3..8 give 5..10.
        EXPECT_EQ(static_cast<int>(r < 3 ? r + 1 : r + 2), recs[r].number);
        sumA += simrecords::value(recs[r], "line", "a");
    }
    const int a = run.pardef.parsBySet[0][0];
    // The reported mean is taken over the 9 stored simulations only.
    EXPECT_NEAR(sumA / 9.0, fit.sum.par[a], 1e-5 * std::fabs(sumA / 9.0)) << "mean over the 9 stored";

    ASSERT_EQ(10u, fit.simChi[0].size());
    // The failed simulation stays in the chi-square list as 9.999e99, which sorts to the end.
    EXPECT_EQ(9.999e99, fit.simChi[0].back());
    const std::string sum = run.file("-monte.sum");
    std::ostringstream failedRow;
    // The failed value appears in the summary divided by the 8 degrees of freedom.
    failedRow << "\t\t0.95\t" << 9.999e99 / 8 << "\t***\n";
    EXPECT_NE(std::string::npos, sum.find(failedRow.str())) << sum;
}

TEST(MonteCarlo, ASingleStoredSimulationHasZeroDeviation)
{
    AnalysisRun run(freshDir("monte_single"), lineInput(2));
    SeededDraws draws(0);
    Fit& fit = *run.fit;
    fit.run_FIT(false);
    // With two simulations the poison hits the second one, leaving a single stored simulation.
    poisonedDraw = 2 * 10;
    testing::internal::CaptureStderr();
    fit.run_MONTE();
    testing::internal::GetCapturedStderr();
    poisonedDraw = 0;
    for (int id : run.pardef.parsBySet[0]) {
        EXPECT_TRUE(std::isfinite(fit.sum.par[id]));
        // One stored value gives a deviation of exactly 0, not NaN.
        EXPECT_EQ(0.0, fit.sd.par[id]);
    }
    EXPECT_EQ(0.0, fit.sd.chi2);
}

TEST(MonteCarlo, DelayNoiseNeedsAPositiveDelayBeforeAnySimulation)
{
    const std::string dir = freshDir("monte_delay_zero");
    const std::string input =
        "FUNCTION ProbeDelay\nMETHOD ONE\nMONTE 5\nSET decay\nPAR a 1\nPAR b 1\n"
        "DATA 0 0.5 1.1 0.1\nDATA 1 0.5 2.9 0.1\nDATA 2 0 5.2 0.1\nDATA 3 0.5 7.1 0.1\n";
    AnalysisRun run(dir, input);
    run.fit->run_FIT(false);
    // The run exits before any simulation starts.
    EXPECT_EXIT(run.fit->run_MONTE(), testing::ExitedWithCode(1),
                exactly("ERROR: Monte Carlo noise of model 'ProbeDelay' needs a positive delay; "
                        "SET 'decay' has a point with delay 0\n"));
    // Nothing of the simulations is written.
    EXPECT_FALSE(fileExists(dir + "/run.out-monte"));
}

TEST(MonteCarlo, DelayNoiseGivesFiniteDataEvenForLargeErrors)
{
    // e * tau often falls to -1 or below here: such draws are repeated.
    const std::string input =
        "FUNCTION ProbeDelay\nMETHOD ONE\nMONTE 20\nSET decay\nPAR a 1\nPAR b 1\n"
        "DATA 0 2 1.1 3\nDATA 1 2 2.9 3\nDATA 2 2 5.2 3\nDATA 3 2 7.1 3\n";
    AnalysisRun run(freshDir("monte_delay_large"), input);
    SeededDraws draws(9);
    run.fit->run_FIT(false);
    const AnalysisState before(run.pardef);
    testing::internal::CaptureStderr();
    run.fit->run_MONTE();
    // No simulation is dropped, so nothing is printed to stderr.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // All 20 simulations are stored.
    EXPECT_EQ(20u, simrecords::parse(run.file("-monte")).size());
    EXPECT_TRUE(AnalysisState(run.pardef) == before);
}

TEST(MonteCarlo, SortedChiSquaresAndPercentiles)
{
    AnalysisRun run(freshDir("monte_lists"), lineInput(2));
    Fit& fit = *run.fit;
    std::list<double> l;
    for (double v : {3.0, 1.0, 2.0, 2.0, 5.0}) fit.push_sort(l, v);
    // Duplicates are kept and placed next to each other.
    EXPECT_EQ((std::list<double>{1.0, 2.0, 2.0, 3.0, 5.0}), l);
    fit.push_sort(l, std::nan(""));
    EXPECT_TRUE(std::isnan(l.front())) << "not a number goes to the front";
    std::list<double> zeros;
    fit.push_sort(zeros, 0.0);
    fit.push_sort(zeros, -0.0);
    // -0.0 compares equal to 0.0 and is inserted in front of it.
    EXPECT_TRUE(std::signbit(zeros.front())) << "an equal value goes in front";

    // Two lists: 20 values and 10 values.
    fit.simChi.assign(2, {});
    for (int k = 1; k <= 20; ++k) fit.simChi[0].push_back(k);
    for (int k = 1; k <= 10; ++k) fit.simChi[1].push_back(k);
    EXPECT_EQ(1.0, fit.pchi(0, 0.05));
    EXPECT_EQ(10.0, fit.pchi(0, 0.5));
    // 0.95 of 20 gives the nineteenth value.
    EXPECT_EQ(19.0, fit.pchi(0, 0.95));
    EXPECT_EQ(1.0, fit.pchi(1, 0.05));
    // In the ten-value list 0.05 and 0.1 both give the first value.
    EXPECT_EQ(1.0, fit.pchi(1, 0.1));
    // The accumulated 0.55 lies just below 0.55: the fifth, not the sixth.
    double f = 0.05;
    // Eleven additions of 0.05 give a sum just below 0.55.
    for (int row = 0; row < 10; ++row) f += 0.05;
    EXPECT_EQ(5.0, fit.pchi(1, f));

    EXPECT_EQ(0.0, fit.compute_stdev(0.0, 1)) << "one value: 0/0";
    // Values 1, 2, 3: the squared deviations sum to 2, divided by n − 1 = 2 gives 1.
    EXPECT_DOUBLE_EQ(1.0, fit.compute_stdev(2.0, 3)) << "values 1, 2, 3";
    // No values give 0 as well.
    EXPECT_EQ(0.0, fit.compute_stdev(0.0, 0)) << "no value";
}

// Bit patterns of a list, so that -0 and 0 and the places of NaNs count.
std::vector<uint64_t> bitsOf(const std::list<double>& l)
{
    std::vector<uint64_t> bits;
    for (double v : l) {
        uint64_t b;
        // memcpy copies the bytes without breaking aliasing rules.
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    }
    return bits;
}

TEST(MonteCarlo, OneSortAtTheEndGivesTheListsThatInsertionBuilds)
{
    AnalysisRun run(freshDir("monte_sort"), lineInput(2));
    Fit& fit = *run.fit;
    const double nan = std::nan("");
    std::mt19937 gen(7);
    // Few distinct values, so that ties (and -0 against 0) are common.
    const double pool[] = {0.0, -0.0, 1.5, 2.5, 2.5, 9.999e99, 0.25, 7.0};
    for (int trialNo = 0; trialNo < 200; ++trialNo) {
        // Lengths 0 to 29, so empty lists are tried too.
        const int length = static_cast<int>(gen() % 30);
        // Every fourth trial may hold NaNs.
        const bool withNan = trialNo % 4 == 0;
        std::list<double> collected, inserted;
        for (int k = 0; k < length; ++k) {
            double v = pool[gen() % 8];
            if (withNan && gen() % 5 == 0) v = nan;
            collected.push_back(v);
            fit.push_sort(inserted, v);
        }
        // One sort of the collected list must give exactly the list that insertion built, NaN and
        // −0 positions included.
        fit.sort_chi_list(collected);
        EXPECT_EQ(bitsOf(inserted), bitsOf(collected)) << "trial " << trialNo;
    }
}
