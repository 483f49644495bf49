// The optimisation methods of the METHOD list, per data set and global.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ExactMessage.h"
#include "FitProblem.h"

using namespace fitproblem;

namespace {

// Returns 12345, 12346, … on successive calls; the counter is a function-local static, so it keeps
// counting across every test in the process and a test's seeds depend on how many seeds earlier
// tests drew.
std::uint32_t counterSeed()
{
    static std::uint32_t next = 12345;
    return next++;
}

// Random draws repeat from run to run inside this fixture.
class Methods : public testing::Test {
protected:
    // Every test of the fixture draws its seeds from counterSeed; TearDown passes nullptr so the
    // counter is not left installed after the test.
    void SetUp() override { setSeedSource(counterSeed); }
    void TearDown() override { setSeedSource(nullptr); }
};

// Noise-free Exp2 data: a·exp(b·x) at x = 0, 0.1, ..., 0.7.
void exp2Points(FitProblem& run, double a, double b)
{
    // Eight points with errors of 1 % of the amplitude, so each set weighs its residuals relative
    // to its own scale.
    for (int k = 0; k < 8; ++k) {
        double x = 0.1 * k;
        run.pardef.Add_DATA({x}, {0}, a * std::exp(b * x), 0.01 * a);
    }
}

const double rateTrue = -3.0;
const double amplitudes[3] = {100.0, 250.0, 40.0};

// Three sets of Exp2; with shared = true the rate b is the global "k".
void exp2Problem(FitProblem& run, bool shared)
{
    ParDef& pd = run.pardef;
    // The global rate gets the same range, grid and start as the per-set b below, so the two
    // variants differ only in sharing.
    if (shared) pd.Add_GPAR("k", -10, -0.5, 3, 0, -1.0);
    const char* titles[3] = {"s1", "s2", "s3"};
    for (int s = 0; s < 3; ++s) {
        pd.Add_Set(titles[s]);
        // The starts (a = 80, b = -1) are away from every true value (amplitudes 100, 250, 40;
        // rate -3), so each method has to move them.
        pd.Add_PAR("a", 1, 1000, 3, 0, 80);
        if (shared)
            pd.Add_PAR("b", "k");
        else
            pd.Add_PAR("b", -10, -0.5, 3, 0, -1.0);
        exp2Points(run, amplitudes[s], rateTrue);
    }
}

TEST_F(Methods, EveryMethodRecoversKnownParameters)
{
    // Each inner list is a method name followed by its arguments as strings.
    const std::vector<std::vector<std::string>> lists = {
        {"ONE"}, {"ONEEX"}, {"GRID"}, {"RANDOM", "3"}, {"MCMIN", "3", "0.01"},
        {"RMCMIN", "2", "2", "0.01"}};
    for (bool shared : {false, true}) {
        for (const auto& line : lists) {
            FitProblem run("Exp2");
            exp2Problem(run, shared);
            run.methods({line});
            Fit& fit = run.build();
            fit.run_FIT(false);
            SCOPED_TRACE(line[0] + (shared ? " global" : " per set"));
            EXPECT_LT(fit.saved.chi2, 1e-12);
            for (int s = 0; s < 3; ++s) {
                const std::vector<int>& ids = run.pardef.parsBySet[s];
                EXPECT_NEAR(amplitudes[s], fit.saved.par[ids[0]], 1e-6 * amplitudes[s]);
                EXPECT_NEAR(rateTrue, fit.saved.par[ids[1]], 1e-8);
            }
            // methodLines[0] is the INIT line; find returning 0 means the second line begins with
            // "# " and the method name.
            ASSERT_EQ(2u, fit.methodLines.size());
            EXPECT_EQ(0u, fit.methodLines[1].find("# " + line[0]));
        }
    }
}

TEST_F(Methods, InitAloneKeepsTheStartValues)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 1.5);
    run.point(1, 1);
    run.point(2, 2);
    Fit& fit = run.build();
    fit.run_FIT(false);
    EXPECT_EQ(1.5, fit.saved.par[0]);
    // The numbers match a model p·x with unit errors: residuals 0.5 and 1 give 0.25 + 1.0, two
    // points less one parameter leave one degree of freedom, and Σx² = 1 + 4 = 5 gives the
    // variance 1/5.
    EXPECT_DOUBLE_EQ(0.25 + 1.0, fit.saved.chi2);
    EXPECT_DOUBLE_EQ(std::sqrt(1.0 / 5.0), fit.stdev[0]) << "covariance at the start values";
    ASSERT_EQ(1u, fit.methodLines.size());
    EXPECT_EQ("# INIT         X2/DoF = 1.25", fit.methodLines[0]);
}

// Exp2 whose start rate overflows: the chi-square at the start is infinite.
void badStart(FitProblem& run, const std::string& methodLine)
{
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("a", 1, 1000, 2, 0, 100);
    // Start b = 800 lies outside the grid -4..-2; at x = 0.7, exp(560) is about 1e243, finite, but
    // its squared residual exceeds the double range, so chi-square at the start is infinite.
    run.pardef.Add_PAR("b", -4, -2, 2, 0, 800);
    exp2Points(run, 100, rateTrue);
    run.methods({{methodLine, "2"}});
}

TEST_F(Methods, OneAfterAnUnusableStartEndsTheRun)
{
    FitProblem run("Exp2");
    badStart(run, "ONE");
    Fit& fit = run.build();
    // ONE has no draw to replace the start, so the run exits with code 1; exactly() requires
    // stderr to be the warning and the error and nothing more.
    EXPECT_EXIT(fit.run_FIT(false), testing::ExitedWithCode(1),
                exactly("WARNING: Bad initial parameters\nERROR: Bad initial parameters\n"));
}

TEST_F(Methods, RandomRecoversFromAnUnusableStart)
{
    FitProblem run("Exp2");
    badStart(run, "RANDOM");
    Fit& fit = run.build();
    testing::internal::CaptureStderr();
    fit.run_FIT(false);
    // Only the warning appears: the random draws find usable values, so no error follows.
    EXPECT_EQ("WARNING: Bad initial parameters\n", testing::internal::GetCapturedStderr());
    EXPECT_LT(fit.saved.chi2, 1e-12);
    EXPECT_NEAR(rateTrue, fit.saved.par[1], 1e-8);
}

TEST_F(Methods, RandomWithoutDrawsLeavesBestAndStoresItsLine)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 1.5);
    run.point(1, 1);
    run.point(2, 2);
    run.methods({{"RANDOM", "0"}});
    Fit& fit = run.build();
    fit.run_FIT(false);
    // With zero draws best keeps the start 1.5, and the RANDOM line reports the start's X2/DoF,
    // 1.25, the same value INIT reports.
    EXPECT_EQ(1.5, fit.best.par[0]);
    ASSERT_EQ(2u, fit.methodLines.size());
    EXPECT_EQ("# RANDOM       X2/DoF = 1.25", fit.methodLines[1]);
}

TEST_F(Methods, McminWithOneAttemptAndAParameterAtZero)
{
    FitProblem run("TestQuad");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("a", -5, 5, 2, 0, 0.5);
    run.pardef.Add_PAR("b", -5, 5, 2, 0, 1.0);
    run.pardef.Add_PAR("c", -5, 5, 2, 0, 0.0);
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) run.point(x, 1 + 2 * x + 0.01 * x * x);
    Fit& fit = run.atStart();
    valueCalls.clear();
    fit.run_MCMIN(1, 1, 0.05);
    // A relative perturbation leaves 0 at 0; the minimiser's trials move c.
    size_t starts = 0;
    // Counts evaluations with c exactly 0: the perturbed start keeps c at 0, while the minimiser's
    // trials move c off it.
    for (const std::vector<double>& p : valueCalls) starts += p[2] == 0.0;
    ASSERT_FALSE(valueCalls.empty());
    EXPECT_EQ(1u, starts) << "one attempt: one evaluation of its perturbed start";
    // The first evaluation is the perturbed start: c is still 0 but a has left 0.5.
    EXPECT_EQ(0.0, valueCalls[0][2]);
    EXPECT_NE(0.5, valueCalls[0][0]);
}

// A model whose derivative is far too large: every minimisation ends on its
// pass limit short of the minimum, so only repetitions get further.
double oneexRun(const char* methodName, std::string* progress)
{
    FitProblem run("TestSluggish");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 0.0);
    run.point(1, 1);
    run.point(2, 2);
    run.methods({{methodName}});
    // Progress output is switched on only when the caller wants the progress text.
    Fit& fit = run.build(progress ? 1 : 0);
    testing::internal::CaptureStderr();
    fit.run_FIT(false);
    std::string err = testing::internal::GetCapturedStderr();
    if (progress) *progress = err;

    // One more minimisation from best: for ONEEX it must not lower chi-square further, showing the
    // repetitions stopped only once they no longer gained.
    ParSet again = fit.best;
    double further = fit.minimize_local(again, 0);
    if (std::string(methodName) == "ONEEX") {
        EXPECT_GE(further, fit.best.chi[0]) << "one more repetition would lower chi-square";
    }
    return fit.best.chi2;
}

TEST_F(Methods, OneexRepeatsUntilChiSquareStopsFalling)
{
    std::string progress;
    const double once = oneexRun("ONE", nullptr);
    const double repeated = oneexRun("ONEEX", &progress);
    EXPECT_LT(repeated, once);
    size_t repetitions = 0;
    // Each "\r1.ONEEX" progress line marks a repetition; at least three show the minimisation was
    // repeated, not run once.
    for (size_t at = progress.find("\r1.ONEEX"); at != std::string::npos;
         at = progress.find("\r1.ONEEX", at + 1))
        ++repetitions;
    EXPECT_GE(repetitions, 3u);
}

// Child of the death tests below: 42 when the search ended by itself.
void boundedChild(FitProblem& run)
{
    // If the search never ends, SIGALRM kills the child after 60 s and the death test fails
    // instead of hanging; exit code 42 means the search ended with p still at 2.
    alarm(60);
    Fit& fit = run.build();
    fit.run_FIT(false);
    std::exit(fit.saved.par[0] == 2.0 ? 42 : 3);
}

TEST_F(Methods, PerturbationsWithoutALegalValueKeepTheValue)
{
    // A legal range of one value: no perturbation of it is legal.
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_REST("p", 2, 2, 1, 0, 2);
    run.point(1, 1);
    run.point(2, 2);
    run.methods({{"MCMIN", "2", "0.01"}, {"RMCMIN", "2", "2", "0.01"}});
    EXPECT_EXIT(boundedChild(run), testing::ExitedWithCode(42), "");
}

TEST_F(Methods, RandomDrawsWithoutALegalValueKeepTheValue)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 10, 2, 0, 5);
    run.point(1, 1);
    run.point(2, 2);
    Fit& fit = run.atStart();
    // Restrained after building, so the legal range 20..30 shares no value with the grid 0..10;
    // rand_parm must then return with p at its start value 5.
    run.pardef.elems[0].Restraint(20, 30);  // the grid lies outside the legal range
    ParSet ps = fit.best;
    EXPECT_EXIT(
        {
            alarm(60);
            fit.rand_parm(0, ps);
            std::exit(ps.par[0] == 5.0 ? 42 : 3);
        },
        testing::ExitedWithCode(42), "");
}

TEST_F(Methods, UnknownMethodTypeEndsWithoutAMessage)
{
    FitProblem run("TestScale");
    run.pardef.Add_Set("A");
    run.pardef.Add_PAR("p", 0, 4, 3, 0, 1.5);
    run.point(1, 1);
    run.point(2, 2);
    // Type 9 matches none of the method types; run_FIT exits with code 1 and writes nothing to
    // stderr.
    run.method.methods.push_back(OneMethod{9, 10, 10, 0.01});
    Fit& fit = run.build();
    EXPECT_EXIT(fit.run_FIT(false), testing::ExitedWithCode(1), exactly(""));
}

}  // namespace
