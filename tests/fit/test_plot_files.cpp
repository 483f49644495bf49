// Grace plot files: names from set titles, per-method directories, the
// analysis columns, and the writers' graph sets, colours, curves and tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "AnalysisRun.h"

using namespace analysis;

namespace {

const std::string fixtures = std::string(FIXTURES_DIR) + "/analysis/";

std::string twoSets(const std::string& first, const std::string& second)
{
    return "FUNCTION Linear\nMETHOD ONE\nPLOT line\n"
           "SET " + first + "\nPAR a 0\nPAR b 1\nDATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\n"
           "SET " + second + "\nPAR a 0\nPAR b 1\nDATA 0 2 0.1\nDATA 1 2.9 0.1\nDATA 2 4.2 0.1\n";
}

RunResult runInput(const std::string& dir, const std::string& input,
                   std::vector<std::string> options)
{
    // The result of mkdir is not checked, so a directory that already exists is reused; the
    // refused-curve test relies on this to run a second time in the same directory.
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/run.in", input);
    // The program runs with dir as its working directory, so run.out and any plot files land
    // inside dir.
    std::vector<std::string> args = {"-i", "run.in", "-o", "run.out"};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(KIVAR_BIN, args, dir);
}

// Every file below dir whose name ends in ".xmgr".
std::string plotFilesBelow(const std::string& dir)
{
    std::string found;
    // The walk is recursive so that plot files inside method subdirectories such as 01-INIT and
    // 02-ONE are found as well; the result lists one path per line and is empty when none exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string path = entry.path().string();
        // The size check comes first so that compare never gets a start position past the end for
        // names shorter than five characters.
        if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".xmgr") == 0)
            found += path + "\n";
    }
    return found;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Each search resumes one character after the last match, so overlapping matches count: "aa"
    // occurs 3 times in "aaaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Each bad title must end the run with status 1 and exactly its message, both with -xmgr alone and
// with -vv. The search for plot files covers the parent directory, so a file escaping through
// "../escape" would also be caught.
TEST(PlotFiles, TitlesThatCannotNameAPlotFileEndTheRunBeforeAnyIsWritten)
{
    struct Case {
        std::string first, second;
        std::string message;
    };
    // The long title plus the five bytes of ".xmgr" makes 256 bytes, one more than the 255 that
    // the next test accepts.
    const Case cases[] = {
        {"a/b", "ok", "ERROR: SET title 'a/b' cannot name a plot file\n"},
        {"ok", "../escape", "ERROR: SET title '../escape' cannot name a plot file\n"},
        {".", "ok", "ERROR: SET title '.' cannot name a plot file\n"},
        {"..", "ok", "ERROR: SET title '..' cannot name a plot file\n"},
        {"same", "same",
         "ERROR: Two data sets are titled 'same'; their plot files would have the same name\n"},
        // The system would cut the name at the NUL byte, without ".xmgr".
        {"ok", std::string("run.in\0x", 8),
         "ERROR: SET title '" + std::string("run.in\0x", 8) + "' cannot name a plot file\n"},
        // One byte more than a file name may have, with ".xmgr".
        {std::string(251, 't'), "ok",
         "ERROR: SET title '" + std::string(251, 't') + "' cannot name a plot file\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-xmgr"}, std::vector<std::string>{"-vv", "-xmgr"}}) {
            // The first option separates the two runs of a case in failure messages: it is "-xmgr"
            // for the first and "-vv" for the second.
            SCOPED_TRACE(c.first + " " + c.second + " " + options[0]);
            // n grows with every run, including the plain run below, so no run ever reuses
            // another's directory.
            const std::string parent = freshDir("plot_titles_" + std::to_string(n++));
            const std::string dir = parent + "/work";
            RunResult r = runInput(dir, twoSets(c.first, c.second), options);
            EXPECT_EQ(1, r.status);
            EXPECT_EQ(c.message, r.err);
            EXPECT_EQ("", plotFilesBelow(parent));
            EXPECT_FALSE(fileExists(dir + "/run.out")) << "the check comes before the fit";
        }
        // Titles matter only when plot files are wanted.
        RunResult plain = runInput(freshDir("plot_titles_" + std::to_string(n++)),
                                   twoSets(c.first, c.second), {});
        // Slashes, dot names, an embedded NUL and duplicate titles all pass without -xmgr.
        EXPECT_EQ(0, plain.status) << plain.err;
    }
}

// A title of 250 bytes plus ".xmgr" gives a 255-byte name, which is accepted. With -vv it is
// written at the top level and in each method directory.
TEST(PlotFiles, TheLongestTitleNamesItsPlotFile)
{
    const std::string title(250, 't');
    const std::string dir = freshDir("plot_long_title");
    RunResult r = runInput(dir, twoSets(title, "ok"), {"-vv", "-xmgr"});
    ASSERT_EQ(0, r.status) << r.err;
    for (const std::string& path : {dir + "/" + title + ".xmgr", dir + "/02-ONE/" + title + ".xmgr",
                                   dir + "/01-INIT/" + title + ".xmgr"}) {
        EXPECT_TRUE(fileExists(path));
        // Grace cannot open a path this long; the rendering test skips them.
        std::remove(path.c_str());
    }
}

TEST(PlotFiles, ACurveTheModelRefusesEndsTheRunBeforeAnyFileIsWritten)
{
    // Pulse rates below 10 end a Carver-Richards evaluation; the data start at 133.
    const std::string data =
        "SET res\nPAR dw 2 8\nPAR kex 1500\nPAR papb 0.02\nPAR R20_0_1 8\n"
        "DATA 133.34 * 318.3348 01 16.05 0.31\nDATA 266.66 * 318.3348 01 14.88 0.30\n"
        "DATA 400.00 * 318.3348 01 14.36 0.30\nDATA 533.34 * 318.3348 01 12.66 0.29\n"
        "DATA 666.66 * 318.3348 01 12.36 0.29\nDATA 800.00 * 318.3348 01 11.09 0.28\n";
    auto input = [&](const std::string& plot) {
        return "FUNCTION CPMG_Richards\nMETHOD ONE\n" + plot + "\n" + data;
    };
    const std::string refused = "1/tcp is too short. Check the input file\n"
                                "ERROR: Keyword 'PLOT' has a wrong parameter range.\n";
    struct Case {
        std::string plot;
        std::string err;
    };
    // From 0 to 1000 in 11 points, the curve starts at 0; a single point at 9.5 also lies below
    // 10. Both are refused, while a range starting at 10 passes.
    const Case cases[] = {
        {"PLOT r 0 0 318.3348 01 0 1000 11", refused + "Line 3: PLOT r 0 0 318.3348 01 0 1000 11\n"},
        {"PLOT r 0 0 318.3348 01 9.5 9.5 1", refused + "Line 3: PLOT r 0 0 318.3348 01 9.5 9.5 1\n"},
        // The data's range, and a range from 10 up.
        {"PLOT r 0 0 318.3348 01", ""},
        {"PLOT r 0 0 318.3348 01 10 1000 11", ""},
        // A curve for index digits no point has is never drawn.
        {"PLOT r 0 0 318.3348 02 0 1000 11", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        const std::string dir = freshDir("plot_refused_" + std::to_string(n++));
        RunResult r = runInput(dir, input(c.plot), {"-xmgr"});
        // The status, the message, the presence of plot files and the presence of run.out all
        // switch together on whether an error is expected.
        EXPECT_EQ(c.err.empty() ? 0 : 1, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ(!c.err.empty(), plotFilesBelow(dir).empty());
        EXPECT_EQ(c.err.empty(), fileExists(dir + "/run.out"));
        // Without plot files the curve is never evaluated.
        EXPECT_EQ(0, runInput(dir, input(c.plot), {}).status);
    }
}

TEST(PlotFiles, EachMethodDirectoryHoldsThePlotsOfItsStep)
{
    const std::string dir = freshDir("plot_vv");
    RunResult r = runInput(dir, twoSets("one", "two"), {"-vv", "-xmgr"});
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* title : {"one", "two"}) {
        const std::string top = readFile(dir + "/" + title + ".xmgr");
        const std::string init = readFile(dir + "/01-INIT/" + title + ".xmgr");
        const std::string one = readFile(dir + "/02-ONE/" + title + ".xmgr");
        EXPECT_EQ(top, one) << "the last step is the plain fit";
        // The INIT table shows a at its starting value 0, with a deviation column opening after
        // it.
        EXPECT_NE(std::string::npos, init.find("@ STRING DEF \"a           0         (")) << init;
        EXPECT_NE(init, one);
        // Every one of the three files ends with the string switch-on followed by one single
        // AUTOSCALE line.
        for (const std::string* plot : {&top, &init, &one}) {
            EXPECT_TRUE(endsWith(*plot, "\"\n@ STRING on\n@ AUTOSCALE\n")) << *plot;
            EXPECT_EQ(1u, count(*plot, "@ AUTOSCALE"));
        }
    }
}

TEST(PlotFiles, NoPlotFileWithoutXmgr)
{
    const std::string dir = freshDir("plot_none");
    // JACK and MONTE 2 are added so that even the analysis steps are shown to write no plot file.
    RunResult r = runInput(dir, twoSets("one", "two") + "JACK\nMONTE 2\n", {});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", plotFilesBelow(dir));
    // The Monte Carlo summary proves the analyses did run.
    EXPECT_TRUE(fileExists(dir + "/run.out-monte.sum"));
}

TEST(PlotFiles, AnalysisColumnsFollowTheTablesAlreadyWritten)
{
    const std::string monteHeading = "@ STRING DEF \"Monte Carlo (Error)\"\n";
    const std::string jackHeading = "@ STRING DEF \"Jackknife (Error)\"\n";
    const std::string input = readFile(fixtures + "monte-short.in");

    // With MONTE alone, its column takes the first analysis position at x 0.73.
    const std::string alone = freshDir("plot_monte_alone");
    ASSERT_EQ(0, runInput(alone, input, {"-xmgr"}).status);
    const std::string a = readFile(alone + "/line.xmgr");
    EXPECT_NE(std::string::npos, a.find("@ STRING 0.73, 0.45\n" + monteHeading));
    EXPECT_EQ(std::string::npos, a.find(jackHeading));

    // Adding JACK gives 0.73 to the jackknife and moves Monte Carlo one step of 0.28, to 1.01,
    // after it.
    const std::string both = freshDir("plot_monte_after_jack");
    ASSERT_EQ(0, runInput(both, input + "JACK\n", {"-xmgr"}).status);
    const std::string b = readFile(both + "/line.xmgr");
    EXPECT_NE(std::string::npos, b.find("@ STRING 0.73, 0.45\n" + jackHeading));
    EXPECT_NE(std::string::npos, b.find("@ STRING 1.01, 0.45\n" + monteHeading));
    EXPECT_LT(b.find(jackHeading), b.find(monteHeading));
    // Three headings sit at height 0.45 in this file, two of them the analysis columns.
    EXPECT_EQ(3u, count(b, "0.45\n@ STRING DEF"));
    // Grace autoscales once, after every table: the columns go before that line.
    for (const std::string* plot : {&a, &b}) {
        EXPECT_TRUE(endsWith(*plot, "\n@ STRING on\n@ AUTOSCALE\n"));
        EXPECT_EQ(1u, count(*plot, "@ AUTOSCALE"));
    }
}

TEST(PlotFiles, WithoutPlotInstructionsOnlyTheTableIsWritten)
{
    const std::string dir = freshDir("plot_no_instructions");
    std::string input = twoSets("one", "two");
    // "PLOT line\n" is exactly 10 characters, so replacing 10 characters with nothing deletes the
    // whole line.
    input.replace(input.find("PLOT line\n"), 10, "");
    RunResult r = runInput(dir, input, {"-xmgr"});
    ASSERT_EQ(0, r.status) << r.err;
    // The warning is printed once per data set: twice here, for sets one and two.
    EXPECT_EQ("#WARNING: No plot instructions given\n#WARNING: No plot instructions given\n", r.out);
    const std::string one = readFile(dir + "/one.xmgr");
    // The file begins directly with the table's string block, at offset 0.
    EXPECT_EQ(0u, one.find("@ WITH STRING\n"));
    EXPECT_EQ(std::string::npos, one.find("@ TYPE"));
    // No graph set, nothing for Grace to scale.
    EXPECT_EQ(std::string::npos, one.find("@ AUTOSCALE"));
}

TEST(PlotFiles, GraphSetsAndColoursOfSixteenInstructions)
{
    std::string input = "FUNCTION ProbeLine\nMETHOD ONE\n";
    for (int k = 0; k < 16; ++k) input += "PLOT p" + std::to_string(k) + "\n";
    input += "SET s\nPAR a 0\nPAR b 1\nDATA 0 1 1\nDATA 1 2 1\nDATA 2 3.5 1\n";
    // AnalysisRun fits in process, and xplot is called directly on the best parameter set for set
    // index 0.
    AnalysisRun run(freshDir("plot_sixteen"), input);
    std::ostringstream out;
    run.xmgr.xplot(out, run.fit->best, 0, run.pardef, run.funclib);
    const std::string text = out.str();
    for (int k = 0; k < 16; ++k) {
        // Colours cycle through 1 to 15, so instruction 15 gets colour 1 again, like instruction
        // 0.
        const int colour = k % 15 + 1;
        // Each instruction k owns two graph sets: 2k for its data and 2k+1 for its curve.
        const std::string data = "@ S" + std::to_string(2 * k);
        const std::string curve = "@ S" + std::to_string(2 * k + 1);
        EXPECT_NE(std::string::npos, text.find(data + " COLOR " + std::to_string(colour) + "\n"))
            << data;
        EXPECT_NE(std::string::npos, text.find(curve + " COLOR " + std::to_string(colour) + "\n"))
            << curve;
    }
    // Sixteen instructions use S0 to S31, so S32 must not appear.
    EXPECT_EQ(std::string::npos, text.find("@ S32 "));
}

TEST(PlotFiles, AnInstructionForOtherIndexValuesStillTakesAColour)
{
    // "other" asks for index value 2, which no point has; "mine" asks for 1, which every point
    // has.
    AnalysisRun run(freshDir("plot_index"),
                    "FUNCTION ProbeQuad\nMETHOD ONE\nPLOT other 0 2\nPLOT mine 0 1\n"
                    "SET s\nPAR a 0\nPAR b 1\nPAR c 0\nDATA 0 1 1 1\nDATA 1 1 2 1\n"
                    "DATA 2 1 3.5 1\nDATA 3 1 4 1\n");
    std::ostringstream out;
    run.xmgr.xplot(out, run.fit->best, 0, run.pardef, run.funclib);
    const std::string text = out.str();
    // "mine" gets graph set S0 but colour 2: the skipped instruction takes no graph set and no
    // legend, yet it still uses up colour 1.
    EXPECT_NE(std::string::npos, text.find("@ S0 COLOR 2\n"));
    EXPECT_NE(std::string::npos, text.find("@ legend string 0 \"Data mine\"\n"));
    EXPECT_EQ(std::string::npos, text.find("other"));
}

TEST(PlotFiles, WithoutErrorsTheBarsAreHidden)
{
    AnalysisRun run(freshDir("plot_noerr"),
                    "FUNCTION ProbeLine\nMETHOD ONE\nPLOT line\n"
                    "SET s\nPAR a 0\nPAR b 1\nDATA 0 1 0.2\nDATA 1 2 0.2\nDATA 2 3.5 0.2\n",
                    {"-noerr"});
    std::ostringstream out;
    run.xmgr.xplot(out, run.fit->best, 0, run.pardef, run.funclib);
    const std::string text = out.str();
    // With -noerr, the bars are hidden by giving both the bar and its riser line style 0.
    EXPECT_NE(std::string::npos, text.find("@ S0 ERRORBAR LENGTH 0.5\n"
                                           "@ S0 ERRORBAR LINESTYLE 0\n"
                                           "@ S0 ERRORBAR RISER LINESTYLE 0\n"
                                           "@ legend string 0 \"Data line\"\n"));
    // The given errors of 0.2 are written as 1.0.
    EXPECT_NE(std::string::npos, text.find("\t0\t1\t1.0\n\t1\t2\t1.0\n\t2\t3.5\t1.0\n&\n"));
}

TEST(PlotFiles, CurvesStepBothXValuesAndLeaveOutUnusablePoints)
{
    // x runs from -1 to 1 in 5 points, the second x value from 5 up by 10;
    // the model is not a number below x = 0.
    AnalysisRun run(freshDir("plot_curve"),
                    "FUNCTION ProbePlane\nMETHOD ONE\nPLOT2 p 0 5 1 10 -1 1 5\n"
                    "SET s\nPAR a 0\nPAR b 1\nDATA 0 0 1 0.5 1\nDATA 1 0 1 2.5 1\n"
                    "DATA 2 0 1 4.5 1\n");
    ParSet ps = run.fit->best;
    // The parameters are set by hand so that the curve values do not depend on the fit's result.
    ps.par[0] = 1.0;
    ps.par[1] = 2.0;
    std::ostringstream out;
    run.xmgr.xplot(out, ps, 0, run.pardef, run.funclib);
    const std::string text = out.str();
    // Of the x values -1, -0.5, 0, 0.5 and 1, only the three at 0 and above are written; the two
    // negative ones are left out.
    EXPECT_NE(std::string::npos, text.find("@ TYPE xy\n\t0\t26\n\t0.5\t37\n\t1\t48\n&\n")) << text;
}

TEST(PlotFiles, TablesShowDeviationsOfAdjustableParametersOnly)
{
    AnalysisRun run(freshDir("plot_tables"),
                    "FUNCTION ProbeQuad\nMETHOD ONE\n"
                    "SET s\nPAR a 0\nFIXED b 2\nPAR c 0\nDATA 0 1 1 1\nDATA 1 1 3 1\n"
                    "DATA 2 1 5.5 1\nDATA 3 1 7 1\n");
    ParSet ps = run.fit->best;
    // b is fixed, so its deviation of 9 below should not appear in the table.
    ps.par = {1.5, 2.0, 0.123456789};
    ps.chi = {3.0};
    const std::vector<double> dev = {0.25, 9.0, 0.001};
    std::ostringstream table;
    // The labels are padded to 12 characters and the values to 10; 0.123456789 is shown as
    // 0.12346.
    run.xmgr.annot_plot(table, ps, 0, run.pardef, &dev);
    EXPECT_NE(std::string::npos, table.str().find("\"a           1.5       (0.25)\"\n"));
    EXPECT_NE(std::string::npos, table.str().find("\"b           2         \"\n"));
    EXPECT_NE(std::string::npos, table.str().find("\"c           0.12346   (0.001)\"\n"));
    // X2/DoF is chi 3 over 4 points minus the 2 adjustable parameters a and c: 3 / 2 = 1.5.
    EXPECT_NE(std::string::npos, table.str().find("@ STRING 0.03, 0.364\n"
                                                  "@ STRING DEF \"X2/DoF      1.5       \"\n"));
    std::ostringstream column;
    ParSet sd = ps;
    sd.par = dev;
    sd.chi = {0.5};
    // Passing 2 places the column at x 1.01, the second analysis position seen earlier. Unlike the
    // table, this column shows the fixed b with a deviation of 9.
    run.xmgr.annot_sims(column, ps, sd, 0, run.pardef, 2, "Monte Carlo");
    EXPECT_NE(std::string::npos, column.str().find("@ STRING 1.01, 0.404\n"
                                                   "@ STRING DEF \"2         (9)\"\n"));
    EXPECT_NE(std::string::npos, column.str().find("\"1.5       (0.25)\"\n"));
}
