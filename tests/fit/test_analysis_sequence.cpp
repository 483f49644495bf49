// The analyses in kivar's run sequence: which METHOD list each one refits
// with, and which files a run leaves.
#include <gtest/gtest.h>

#include "AnalysisRun.h"

using namespace analysis;

namespace {

// A single set "line" with parameters a and b and five points that rise by about 2 per unit of x.
const std::string lineData =
    "SET line\nPAR a -5 5 3 0\nPAR b 0 4 3 1\n"
    "DATA 0 0.9 0.2\nDATA 1 3.1 0.2\nDATA 2 5.0 0.2\nDATA 3 7.2 0.2\nDATA 4 8.8 0.2\n";

// The input is written as run.in in dir and the program runs there, so run.out and its analysis
// files land in dir too.
RunResult runInput(const std::string& dir, const std::string& input,
                   std::vector<std::string> options)
{
    writeFile(dir + "/run.in", input);
    std::vector<std::string> args = {"-i", "run.in", "-o", "run.out"};
    args.insert(args.end(), options.begin(), options.end());
    return runProgram(KIVAR_BIN, args, dir);
}

// The METHOD lines of a report header.
std::vector<std::string> methodLines(const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : lines(text))
        if (line.rfind("METHOD ", 0) == 0) found.push_back(line.substr(7, line.find(' ', 7) - 7));
    return found;
}

// The lines of text before the first that starts with end.
std::string linesBefore(const std::string& text, const std::string& end)
{
    std::string head;
    for (const std::string& line : lines(text)) {
        // If no line starts with end, the whole text is returned, each line ending in a newline.
        if (line.rfind(end, 0) == 0) break;
        head += line + "\n";
    }
    return head;
}

// The report header of the main report, and that of each final file of the
// analyses: they are the same, the input's METHOD list and the plain fit's
// result lines.
void expectFinalHeaders(const std::string& dir, const std::vector<std::string>& finals)
{
    // The main report is cut at the duration line and each final file at its analysis section, so
    // only the common header is compared.
    const std::string main = linesBefore(readFile(dir + "/run.out"), "# Fit duration");
    ASSERT_NE(std::string::npos, main.find("\nMETHOD ONE\n")) << main;
    for (const std::string& name : finals)
        EXPECT_EQ(main, linesBefore(readFile(dir + "/" + name), "# Error Analysis:")) << name;
}

// The progress text of one stretch of the run.
std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    // An empty to, or a to that is never found, runs the stretch to the end of the text.
    const size_t end = to.empty() ? std::string::npos : text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TEST(AnalysisSequence, Jack1RefitsWithOneexAndGivesTheListBack)
{
    const std::string dir = freshDir("sequence_jack1_monte");
    RunResult r = runInput(dir,
                           "FUNCTION Linear\nMETHOD GRID\nMETHOD ONE\nJACK1\nMONTE 2\n" + lineData,
                           {"-v"});
    // Later checks read stderr progress, which -v turns on.
    ASSERT_EQ(0, r.status) << r.err;
    expectFinalHeaders(dir, {"run.out-jack-final.out", "run.out-monte-final.out"});
    const std::vector<std::string> monte = methodLines(readFile(dir + "/run.out-monte-final.out"));
    // The Monte Carlo final file lists INIT first, then the input's GRID and ONE. GRID is checked
    // only as a prefix because more follows it on the line.
    ASSERT_EQ(3u, monte.size());
    EXPECT_EQ("INIT", monte[0]);
    EXPECT_EQ(0u, monte[1].find("GRID"));
    EXPECT_EQ("ONE", monte[2]);

    // The jackknife refits must show ONEEX and no GRID. The Monte Carlo stretch after them must
    // show the input's list again.
    const std::string jack = between(r.err, "# Jackknife simulation #1", "# Monte Carlo simulation #1");
    const std::string mc = between(r.err, "# Monte Carlo simulation #1", "");
    ASSERT_FALSE(jack.empty());
    ASSERT_FALSE(mc.empty());
    EXPECT_NE(std::string::npos, jack.find("1.ONEEX "));
    EXPECT_EQ(std::string::npos, jack.find("GRID"));
    EXPECT_NE(std::string::npos, mc.find("1.GRID "));
    EXPECT_NE(std::string::npos, mc.find("2.ONE "));
    EXPECT_EQ(std::string::npos, mc.find("ONEEX"));
}

TEST(AnalysisSequence, Monte1AfterJack1ResetsTheListAgain)
{
    const std::string dir = freshDir("sequence_jack1_monte1");
    RunResult r = runInput(dir,
                           "FUNCTION Linear\nMETHOD GRID\nMETHOD ONE\nJACK1\nMONTE1 2\n" + lineData,
                           {"-v"});
    ASSERT_EQ(0, r.status) << r.err;
    expectFinalHeaders(dir, {"run.out-jack-final.out", "run.out-monte-final.out"});
    // After JACK1, MONTE1 refits with ONEEX as well and without GRID.
    const std::string mc = between(r.err, "# Monte Carlo simulation #1", "");
    EXPECT_NE(std::string::npos, mc.find("1.ONEEX "));
    EXPECT_EQ(std::string::npos, mc.find("GRID"));
}

TEST(AnalysisSequence, APlainRunWritesNoAnalysisFiles)
{
    const std::string dir = freshDir("sequence_plain");
    // -xmgr writes line.xmgr, named after the set. It is checked so that the absence of analysis
    // files is not simply due to a run that wrote nothing.
    RunResult r = runInput(dir, "FUNCTION Linear\nMETHOD ONE\n" + lineData, {"-xmgr"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fileExists(dir + "/run.out"));
    EXPECT_TRUE(fileExists(dir + "/line.xmgr"));
    for (const char* suffix : {"-jack", "-jack.sum", "-jack-final.out", "-monte", "-monte.sum",
                               "-monte-final.out"})
        EXPECT_FALSE(fileExists(dir + "/run.out" + suffix)) << suffix;
}
