// The files of the error analyses, compared whole with golden files, and
// their failures: a file that cannot be opened or written ends the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "AnalysisRun.h"

using namespace analysis;

namespace {

// Fixture inputs sit directly in this directory and their expected outputs in its "golden/"
// subdirectory; the trailing slash lets names be appended as they are.
const std::string fixtures = std::string(FIXTURES_DIR) + "/analysis/";

std::string golden(const std::string& name)
{
    return readFile(fixtures + "golden/" + name);
}

// Runs kivar on a fixture input in a fresh directory.
RunResult runFixture(const std::string& dir, const std::string& input,
                     std::vector<std::string> options)
{
    // The input is named by its bare name on the command line, so it is copied into dir, the
    // directory handed to runProgram, under the same name.
    writeFile(dir + "/" + input, readFile(fixtures + input));
    std::vector<std::string> args = {"-i", input, "-o", "run.out"};
    // Options follow the fixed arguments, so {"-xmgr"} gives "-i jack-global.in -o run.out -xmgr".
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(KIVAR_BIN, args, dir);
}

void expectGolden(const std::string& dir, const std::string& file, const std::string& goldenName)
{
    // The golden text is the expected value, and the file name is streamed so that a failure says
    // which output differed.
    EXPECT_EQ(golden(goldenName), readFile(dir + "/" + file)) << file;
}

// Two sets of a quadratic with an index digit, two CALC quantities and a
// fixed parameter; the fifth of twelve simulations fails.
const char* const monteInput =
    "FUNCTION ProbeQuad\n"
    "METHOD ONE\n"
    "MONTE 12\n"
    "CALC PB pb 0 1\n"
    "CALC REX rex 0 1\n"
    "PLOT quad 0 1\n"
    "SET one\n"
    "PAR a 1\n"
    "PAR b 1\n"
    "PAR c 0.1\n"
    "DATA 0 1 1.05 0.2\n"
    "DATA 1 1 1.83 0.2\n"
    "DATA 2 1 3.09 0.2\n"
    "DATA 3 1 4.21 0.2\n"
    "DATA 4 1 5.88 0.2\n"
    "DATA 5 1 7.46 0.2\n"
    "SET two\n"
    "PAR a 1\n"
    "PAR b 1\n"
    "FIXED c 0.05\n"
    "DATA 0 1 2.1 0.3\n"
    "DATA 1 1 1.4 0.3\n"
    "DATA 2 1 1.3 0.3\n"
    "DATA 3 1 0.8 0.3\n"
    "DATA 4 1 0.9 0.3\n";

}  // namespace

TEST(SummaryFiles, GlobalJackknifeFilesAndPlotFile)
{
    const std::string dir = freshDir("golden_jack_global");
    RunResult r = runFixture(dir, "jack-global.in", {"-xmgr"});
    // ASSERT stops the test on a nonzero status and prints stderr, so no file comparisons run
    // against a failed run.
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    // Each output name is the -o name "run.out" plus a suffix; plot files are named after sets
    // instead, as first.xmgr here.
    expectGolden(dir, "run.out-jack", "jack-global-jack");
    expectGolden(dir, "run.out-jack.sum", "jack-global-jack.sum");
    expectGolden(dir, "run.out-jack-final.out", "jack-global-jack-final.out");
    expectGolden(dir, "first.xmgr", "jack-global-first.xmgr");
}

TEST(SummaryFiles, PerSetJackknifeFilesAfterAMethodListReset)
{
    // JACK1 refits with INIT and ONEEX: the final file still shows the
    // report's header, the input's methods with the plain fit's result lines.
    const std::string dir = freshDir("golden_jack_per_set");
    RunResult r = runFixture(dir, "jack-per-set.in", {});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    expectGolden(dir, "run.out-jack", "jack-per-set-jack");
    expectGolden(dir, "run.out-jack.sum", "jack-per-set-jack.sum");
    expectGolden(dir, "run.out-jack-final.out", "jack-per-set-jack-final.out");
}

TEST(SummaryFiles, MonteCarloFilesAndPlotFile)
{
    // The run is driven in-process rather than through the binary, so the seeded draws and the
    // poisoned draw below can reach it.
    AnalysisRun run(freshDir("golden_monte"), monteInput, {"-xmgr"});
    SeededDraws draws(31);
    // Set to 86, relative to the seed 31, so that by the input's comment the fifth of twelve
    // simulations hits nan; it is reset to 0 after the run so later tests draw normally.
    poisonedDraw = 31 + 5 * 11;
    // Stderr is captured so the test can require exactly one message: the failed simulation.
    testing::internal::CaptureStderr();
    {
        // The inner block bounds InDir, so the calls below run with run.dir as their directory.
        InDir here(run.dir);
        // The calls mirror a program run: the plain fit and its plot with index 0 and no label,
        // then the simulations, the final report and a second plot labelled "Monte Carlo".
        run.fit->run_FIT(false);
        run.fit->plot_xmgr(0, "");
        run.fit->run_MONTE();
        run.fit->report_final(2);
        run.fit->plot_xmgr(1, "Monte Carlo");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    poisonedDraw = 0;
    // Only the poisoned simulation is reported and skipped; the eleven others are stored silently.
    EXPECT_EQ("# Simulation hit nan - not storing result\n", err);
    expectGolden(run.dir, "run.out-monte", "monte-monte");
    expectGolden(run.dir, "run.out-monte.sum", "monte-monte.sum");
    expectGolden(run.dir, "run.out-monte-final.out", "monte-monte-final.out");
    expectGolden(run.dir, "one.xmgr", "monte-one.xmgr");
}

TEST(SummaryFiles, AFileThatCannotBeOpenedOrWrittenEndsTheRun)
{
    struct Case {
        std::string input;
        std::string file;     // blocked by a directory, or a link to a full disk
        // When true, the path is a symlink to /dev/full, so opening succeeds but writing fails
        // with no space left. When false, it is a directory, so opening it for writing fails.
        bool full;
        std::string message;
    };
    const std::string jack = "jack-global.in";
    const std::string monte = "monte-short.in";
    // Each jackknife output and plot file, and each Monte Carlo output, is tried blocked, on a
    // full disk, or both. The expected stderr tells an open failure from a write failure.
    const Case cases[] = {
        {jack, "run.out-jack", false, "Error: Opening file 'run.out-jack'\n"},
        {jack, "run.out-jack", true, "Error: Writing file 'run.out-jack'\n"},
        {jack, "run.out-jack.sum", false, "Error: Opening file 'run.out-jack.sum'\n"},
        {jack, "run.out-jack.sum", true, "Error: Writing file 'run.out-jack.sum'\n"},
        {jack, "run.out-jack-final.out", false, "Error: Opening file 'run.out-jack-final.out'\n"},
        {jack, "run.out-jack-final.out", true, "Error: Writing file 'run.out-jack-final.out'\n"},
        {jack, "first.xmgr", false, "Error: Opening file 'first.xmgr'\n"},
        {jack, "second.xmgr", true, "Error: Writing file 'second.xmgr'\n"},
        {monte, "run.out-monte", false, "Error: Opening file 'run.out-monte'\n"},
        {monte, "run.out-monte", true, "Error: Writing file 'run.out-monte'\n"},
        {monte, "run.out-monte.sum", true, "Error: Writing file 'run.out-monte.sum'\n"},
        {monte, "run.out-monte-final.out", false,
         "Error: Opening file 'run.out-monte-final.out'\n"},
    };
    // n gives every case a directory of its own, so a blocker from one case never meets the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.full ? " on a full disk" : " blocked"));
        const std::string dir = freshDir("summary_blocked_" + std::to_string(n++));
        const std::string path = dir + "/" + c.file;
        if (c.full)
            ASSERT_EQ(0, symlink("/dev/full", path.c_str()));
        else
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        RunResult r = runFixture(dir, c.input, {"-xmgr"});
        // Either failure must end the run with status 1 and exactly one error line naming the
        // file.
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.message, r.err);
    }
}
