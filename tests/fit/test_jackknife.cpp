// Jackknife analysis: global and per-set forms against leave-one-out least
// squares, numbering, restored state, the input order of the points and the
// tracking record that titration sets start their refits from.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AnalysisRun.h"
#include "LeastSquares.h"
#include "SimRecords.h"

using namespace analysis;
using leastsquares::Row;

namespace {

// Two sets of a straight line; with a global slope or with a slope per set.
const char* const globalInput =
    "FUNCTION ProbeLine\n"
    "METHOD ONEEX\n"
    "JACK\n"
    "GPAR slope -100 100 1 1\n"
    "SET first\n"
    "PAR a 0\n"
    "PAR b slope\n"
    "DATA 0 1.1 0.5\n"
    "DATA 1 2.9 0.5\n"
    "DATA 2 5.2 0.5\n"
    "SET second\n"
    "PAR a 0\n"
    "PAR b slope\n"
    "DATA 0 -0.8 1\n"
    "DATA 1 1.3 1\n"
    "DATA 2 2.9 1\n"
    "DATA 3 5.1 1\n";

const char* const perSetInput =
    "FUNCTION ProbeLine\n"
    "METHOD ONEEX\n"
    "JACK1\n"
    "SET first\n"
    "PAR a 0\n"
    "PAR b 1\n"
    "DATA 0 1.1 0.5\n"
    "DATA 1 2.9 0.5\n"
    "DATA 2 5.2 0.5\n"
    "SET second\n"
    "PAR a 0\n"
    "PAR b 1\n"
    "DATA 0 -0.8 1\n"
    "DATA 1 1.3 1\n"
    "DATA 2 2.9 1\n"
    "DATA 3 5.1 1\n";

struct Obs {
    int set;
    double x, y, dy;
};
const Obs observations[] = {{0, 0, 1.1, 0.5}, {0, 1, 2.9, 0.5}, {0, 2, 5.2, 0.5},
                            {1, 0, -0.8, 1},  {1, 1, 1.3, 1},   {1, 2, 2.9, 1},
                            {1, 3, 5.1, 1}};

// Parameters (a_first, a_second, slope) of the joint fit.
std::vector<Row> globalRows()
{
    std::vector<Row> rows;
    for (const Obs& o : observations)
        rows.push_back(Row{{o.set == 0 ? 1.0 : 0.0, o.set == 1 ? 1.0 : 0.0, o.x}, o.y, o.dy});
    return rows;
}

// Parameters (a, b) of one set's own fit.
std::vector<Row> setRows(int set)
{
    std::vector<Row> rows;
    for (const Obs& o : observations)
        if (o.set == set) rows.push_back(Row{{1.0, o.x}, o.y, o.dy});
    return rows;
}

// sqrt((n - 1)/n * sum of squared deviations from the full fit).
double jackDeviation(const std::vector<double>& refits, double full)
{
    const double n = static_cast<double>(refits.size());
    double ss = 0.0;
    for (double v : refits) ss += (v - full) * (v - full);
    return std::sqrt((n - 1.0) / n * ss);
}

double mean(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

void expectClose(double expected, double actual, double rel, const std::string& what)
{
    EXPECT_NEAR(expected, actual, rel * std::fabs(expected) + 1e-9) << what;
}

}  // namespace

TEST(Jackknife, GlobalFormLeavesOutEachPointInInputOrder)
{
    AnalysisRun run(freshDir("jack_global"), globalInput);
    Fit& fit = *run.fit;
    fit.run_FIT(false);
    const AnalysisState before(run.pardef);
    watched = &run.pardef;
    inputOrderKept = true;
    fit.run_JACK();
    watched = nullptr;

    EXPECT_TRUE(inputOrderKept) << "a refit saw the other points out of input order";
    EXPECT_TRUE(AnalysisState(run.pardef) == before) << "point lists, DoF or y values changed";

    const std::vector<Row> rows = globalRows();
    const std::vector<double> full = leastsquares::solve(rows);
    const std::vector<simrecords::Record> recs = simrecords::parse(run.file("-jack"));
    ASSERT_EQ(7u, recs.size());
    std::vector<std::vector<double>> refits(3);
    for (long i = 0; i < 7; ++i) {
        SCOPED_TRACE("refit " + std::to_string(i + 1));
        const std::vector<double> loo = leastsquares::solve(rows, i);
        for (int p = 0; p < 3; ++p) refits[p].push_back(loo[p]);
        EXPECT_EQ(i + 1, recs[i].number);
        expectClose(loo[0], simrecords::value(recs[i], "first", "a"), 1e-5, "a first");
        expectClose(loo[1], simrecords::value(recs[i], "second", "a"), 1e-5, "a second");
        expectClose(loo[2], simrecords::value(recs[i], "first", "b"), 1e-5, "slope");
        // Every DoF is one lower while the global form runs.
        EXPECT_NE(std::string::npos, recs[i].sets[0].fields.at("X2/DoF").find("\t(DoF = 0)"));
        EXPECT_NE(std::string::npos, recs[i].sets[1].fields.at("X2/DoF").find("\t(DoF = 1)"));
        EXPECT_NE(std::string::npos, recs[i].global.find("\t(DoF = 3)"));
        EXPECT_NEAR(leastsquares::chiSquare(rows, loo, i) / 3.0, std::strtod(recs[i].global.c_str(), nullptr),
                    1e-5);
    }

    const int aFirst = run.pardef.parsBySet[0][0];
    const int aSecond = run.pardef.parsBySet[1][0];
    const int slope = run.pardef.parsBySet[0][1];
    const int ids[3] = {aFirst, aSecond, slope};
    for (int p = 0; p < 3; ++p) {
        expectClose(mean(refits[p]), fit.sum.par[ids[p]], 1e-7, "mean " + std::to_string(p));
        expectClose(jackDeviation(refits[p], full[p]), fit.sd.par[ids[p]], 1e-5,
                    "deviation " + std::to_string(p));
    }
}

TEST(Jackknife, PerSetFormRefitsEachSetByItselfNumberedPerSet)
{
    AnalysisRun run(freshDir("jack_per_set"), perSetInput, {"-v"});
    Fit& fit = *run.fit;
    testing::internal::CaptureStderr();
    fit.run_FIT(false);
    const AnalysisState before(run.pardef);
    watched = &run.pardef;
    inputOrderKept = true;
    fit.run_JACK();
    watched = nullptr;
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(inputOrderKept) << "a refit saw the other points out of input order";
    EXPECT_TRUE(AnalysisState(run.pardef) == before) << "point lists, DoF or y values changed";

    // Refits numbered per set; the verbose counter runs over all points.
    const std::vector<simrecords::Record> recs = simrecords::parse(run.file("-jack"));
    ASSERT_EQ(7u, recs.size());
    const int numbers[7] = {1, 2, 3, 1, 2, 3, 4};
    const char* titles[7] = {"first", "first", "first", "second", "second", "second", "second"};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(numbers[r], recs[r].number);
        ASSERT_EQ(1u, recs[r].sets.size());
        EXPECT_EQ(titles[r], recs[r].sets[0].title);
        const std::string counter = "\n# Jackknife simulation #" + std::to_string(r + 1) + "/7 (" +
                                    titles[r] + " #" + std::to_string(numbers[r]) + "/" +
                                    (r < 3 ? "3" : "4") + ")\n";
        EXPECT_NE(std::string::npos, err.find(counter)) << counter;
        // The set refitted has one DoF fewer; the global DoF is one lower.
        const std::string setDoF = r < 3 ? "\t(DoF = 0)" : "\t(DoF = 1)";
        EXPECT_NE(std::string::npos, recs[r].sets[0].fields.at("X2/DoF").find(setDoF));
        EXPECT_NE(std::string::npos, recs[r].global.find("\t(DoF = 2)"));
    }

    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("set " + std::to_string(s));
        const std::vector<Row> rows = setRows(s);
        const std::vector<double> full = leastsquares::solve(rows);
        std::vector<std::vector<double>> refits(2);
        std::vector<double> chis;
        for (long k = 0; k < static_cast<long>(rows.size()); ++k) {
            const std::vector<double> loo = leastsquares::solve(rows, k);
            refits[0].push_back(loo[0]);
            refits[1].push_back(loo[1]);
            chis.push_back(leastsquares::chiSquare(rows, loo, k));
            const int r = (s == 0 ? 0 : 3) + static_cast<int>(k);
            expectClose(loo[0], simrecords::value(recs[r], titles[r], "a"), 1e-5, "a");
            expectClose(loo[1], simrecords::value(recs[r], titles[r], "b"), 1e-5, "b");
        }
        for (int p = 0; p < 2; ++p) {
            const int id = run.pardef.parsBySet[s][p];
            expectClose(mean(refits[p]), fit.sum.par[id], 1e-7, "mean");
            expectClose(jackDeviation(refits[p], full[p]), fit.sd.par[id], 1e-5, "deviation");
        }
        expectClose(mean(chis), fit.sum.chi[s], 1e-5, "mean chi-square");
    }
}

TEST(Jackknife, PerSetStepsStoreTheirOwnResultLines)
{
    // Every method type in a per-set refit, with its own label.
    AnalysisRun run(freshDir("jack_labels"), std::string(perSetInput) +
                                                 "METHOD ONE\nMETHOD GRID\nMETHOD RANDOM 1\n"
                                                 "METHOD MCMIN 1 0.01\nMETHOD RMCMIN 1 1 0.01\n");
    SeededDraws draws(100);
    Fit& fit = *run.fit;
    fit.run_FIT(false);
    const size_t plain = fit.methodLines.size();
    ASSERT_EQ(7u, plain);
    fit.run_JACK();
    const char* labels[7] = {"# INIT       X2/DoF = ",   "# ONEEX        X2/DoF = ",
                             "# ONE          X2/DoF = ", "# GRID        X2/DoF = ",
                             "# RANDOM      X2/DoF = ",  "# MCMIN       X2/DoF = ",
                             "# RMCMIN      X2/DoF = "};
    ASSERT_EQ(plain + 7 * 7, fit.methodLines.size());
    for (size_t k = 0; k < 7 * 7; ++k)
        EXPECT_EQ(0u, fit.methodLines[plain + k].find(labels[k % 7])) << fit.methodLines[plain + k];
}

TEST(Jackknife, RefitsThatReturnThePlainFitHaveZeroDeviation)
{
    // A line through every point: each refit gives the plain fit again.
    AnalysisRun run(freshDir("jack_exact"),
                    "FUNCTION ProbeLine\nMETHOD ONEEX\nJACK\n"
                    "SET exact\nPAR a 0\nPAR b 1\n"
                    "DATA 0 1 1\nDATA 1 3 1\nDATA 2 5 1\nDATA 3 7 1\n");
    Fit& fit = *run.fit;
    fit.run_FIT(false);
    fit.run_JACK();
    for (int id : run.pardef.parsBySet[0]) {
        EXPECT_NEAR(fit.saved.par[id], fit.sum.par[id], 1e-9);
        EXPECT_NEAR(0.0, fit.sd.par[id], 1e-7);
    }
}

namespace {

// ---- Titration sets: the per-set refits keep the plain order's tracking ----

// Per-set jackknife whose every refit first evaluates every set in input
// order at the plain fit, as the plain fit's INIT does, then refits its set
// by ONEEX: the reference for models that carry state from point to point.
void jackknifeInPlainOrder(Fit& fit)
{
    ParDef& pd = fit.pardef;
    fit.sum.zero();
    fit.sd.zero();
    fit.calc.zero();
    std::ofstream out(fit.outputFile + "-jack");
    out << "Jackknife simulations (" << pd.data.size() << ")\n";
    pd.setgDoF(pd.gDoF() - 1);
    for (size_t s = 0; s < pd.SETsize(); ++s) {
        pd.setlDoF(s, pd.lDoF(s) - 1);
        std::vector<int>& own = pd.pointsBySet[s];
        const size_t n = own.size();
        for (size_t k = 1; k <= n; ++k) {
            const int p = own[k - 1];
            own.erase(own.begin() + static_cast<long>(k - 1));
            fit.best = fit.saved;
            fit.best.chi2 = 0.0;
            for (size_t t = 0; t < pd.SETsize(); ++t) fit.best.chi2 += fit.calc_chi(fit.best, t);
            fit.trial = fit.best;
            for (size_t m = 1; m < fit.method.size(); ++m) fit.run_localONEEX(m, s);
            fit.accum_LocalJackResult(s);
            fit.report_localJackResult(out, s, k);
            own.insert(own.begin() + static_cast<long>(k - 1), p);
        }
        pd.setlDoF(s, pd.lDoF(s) + 1);
    }
    fit.calc_localJackResult();
    pd.setgDoF(pd.gDoF() + 1);
}

struct TitrationSets {
    const char* what;
    const char* model;
    std::vector<std::string> declarations;   // one set's PAR and FIXED lines
    std::vector<double> truth;               // the model's parameters for the data
    std::vector<std::pair<int, int>> steps;  // per set: its first and last titrant step (of 0.2 equivalents)
};

// Sets of 0.2-equivalent steps over A = 0.2 mM at 800 MHz, the shifts made
// by the model in input order with a small wiggle.
std::string titrationInput(const TitrationSets& c)
{
    Funclib lib;
    const ModelFunc f = lib.funcs[lib.Find(c.model)];
    std::vector<double> p = c.truth, none;
    std::vector<bool> fixed(p.size(), false);
    std::ostringstream in;
    in << "FUNCTION " << c.model << "\nMETHOD ONEEX\nJACK\n";
    for (size_t s = 0; s < c.steps.size(); ++s) {
        in << "SET set" << s + 1 << "\n";
        for (const std::string& line : c.declarations) in << line << "\n";
        for (int k = c.steps[s].first; k <= c.steps[s].second; ++k) {
            Data d;
            d.x = {k * 0.2 * 2e-4, 2e-4, 0.0, 800.0};
            for (size_t j = 0; j < p.size(); ++j) d.map.push_back(static_cast<int>(j));
            const double y = f(d, p.data(), none, fixed) + 0.01 * std::sin(1.3 * k + static_cast<double>(s));
            in << "DATA " << d.x[0] << " " << d.x[1] << " 0 800 00 " << y << " 0.01\n";
        }
    }
    return in.str();
}

}  // namespace

TEST(Jackknife, TitrationSetsRefitFromThePlainOrdersTrackingRecord)
{
    // A set whose first point has titrant continues the eigenvalue tracking
    // of the set evaluated before it; every refit of it must start there.
    const std::vector<std::string> bind2 = {"PAR kon 1.3e8", "PAR koff 80", "FIXED R20 8", "PAR Ddfb -1.3",
                                            "FIXED bmol 1", "FIXED fA0 1", "FIXED fB0 1"};
    const std::vector<double> bind2Truth = {1e8, 100.0, 8.0, -1.4, 1.0, 1.0, 1.0};
    const TitrationSets cases[] = {
        {"second set from 0.4 equivalents", "TITR_Bind2", bind2, bind2Truth, {{0, 12}, {2, 12}}},
        {"middle set from 0.4 equivalents, a short last set", "TITR_Bind2", bind2, bind2Truth,
         {{0, 12}, {2, 12}, {1, 4}}},
        {"middle and last sets from 0.4 equivalents", "TITR_Bind2", bind2, bind2Truth, {{0, 8}, {2, 12}, {2, 3}}},
    };
    for (const TitrationSets& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = titrationInput(c);
        AnalysisRun run(freshDir("jack_titration_run"), input);
        run.fit->run_FIT(false);
        run.fit->run_JACK();
        run.fit->report_final(1);

        AnalysisRun ref(freshDir("jack_titration_ref"), input);
        ref.fit->run_FIT(false);
        jackknifeInPlainOrder(*ref.fit);
        ref.fit->report_final(1);

        for (const char* suffix : {"-jack", "-jack.sum", "-jack-final.out"})
            EXPECT_EQ(ref.file(suffix), run.file(suffix)) << suffix;
    }
}
