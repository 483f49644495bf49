// What the README says kivar does, run through the real program: the files
// of the error analyses and how their means and deviations are made, the
// percentile rows' ranks, the lines of the CALC quantities, where
// the points of uneven grids lie, where a declared range starts, the
// three-state trap that REST lines keep a fit out of, the warnings written
// on the standard output, and what a killed run leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DocExamples.h"
#include "RunProgram.h"

namespace {

const char* const kErrorChapter = "Error analyses: JACK, JACK1, MONTE and MONTE1";
const char* const kCalcChapter = "Derived quantities: CALC lines";

std::vector<CodeBlock> chapterBlocks(const std::string& chapter)
{
    std::vector<CodeBlock> found;
    for (const CodeBlock& b : codeBlocks(sourceFile("README.md")))
        if (b.chapter == chapter) found.push_back(b);
    return found;
}

// The chapter's block whose first line starts with prefix.
std::string shownBlock(const std::string& chapter, const std::string& prefix)
{
    for (const CodeBlock& b : chapterBlocks(chapter))
        if (!b.lines.empty() && b.lines[0].compare(0, prefix.size(), prefix) == 0) return b.text();
    ADD_FAILURE() << "README chapter '" << chapter << "' shows no block starting '" << prefix << "'";
    return "";
}

// The chapter's first complete kivar input.
std::string shownInput(const std::string& chapter)
{
    for (const CodeBlock& b : chapterBlocks(chapter))
        if (isKivarInput(b) && isCompleteInput(b)) return b.text();
    ADD_FAILURE() << "README chapter '" << chapter << "' has no complete input";
    return "";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Runs kivar on input as run.in in a fresh directory; the directory.
std::string runInput(const std::string& name, const std::string& input,
                     const std::vector<std::string>& extra = {})
{
    const std::string dir = freshDir(name);
    writeFile(dir + "/run.in", input);
    std::vector<std::string> args{"-i", "run.in", "-o", "run.out"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = runProgram(KIVAR_BIN, args, dir);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    EXPECT_EQ(r.err, "") << name;
    return dir;
}

// Per name, the values of the record lines of a -jack or -monte file that
// match line (name and value captured), X2/DoF left out.
std::map<std::string, std::vector<double>> valuesByName(const std::string& file, const std::regex& line)
{
    std::map<std::string, std::vector<double>> values;
    std::smatch m;
    for (const std::string& text : splitLines(file))
        if (std::regex_match(text, m, line) && m[1] != "X2/DoF") values[m[1]].push_back(std::stod(m[2]));
    return values;
}

// Per parameter name, the values of the records of a -jack or -monte file.
std::map<std::string, std::vector<double>> recordValues(const std::string& file)
{
    return valuesByName(file, std::regex(R"(#\d+:\t([^\t]+)\t(\S+))"));
}

// Per label, the values of the CALC lines of a -jack or -monte file.
std::map<std::string, std::vector<double>> calcRecordValues(const std::string& file)
{
    return valuesByName(file, std::regex(R"(#\d+:\t\t([^\t]+)\t(\S+))"));
}

// The lines of a text that match pattern, in order.
std::vector<std::string> matchingLines(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (const std::string& line : splitLines(text))
        if (std::regex_match(line, pattern)) found.push_back(line);
    return found;
}

struct ValueAndDeviation {
    double value = NAN, deviation = NAN;
};

// "\tNAME\tVALUE (DEVIATION)" lines of a .sum or -final.out file.
std::map<std::string, ValueAndDeviation> summaryValues(const std::string& file)
{
    std::map<std::string, ValueAndDeviation> values;
    const std::regex line(R"(\t([^\t]+)\t *(\S+) \((\S+)\))");
    std::smatch m;
    for (const std::string& l : splitLines(file))
        if (std::regex_match(l, m, line) && m[1] != "X2/DoF")
            values[m[1]] = {std::stod(m[2]), std::stod(m[3])};
    return values;
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v) sum += x;
    return sum / v.size();
}

// The value on the report line "\tname\tVALUE (...)".
double reportValue(const std::string& report, const std::string& name)
{
    const std::regex line("\t" + name + "\t *(\\S+)");
    std::smatch m;
    for (const std::string& l : splitLines(report))
        if (std::regex_search(l, m, line) && m.position(0) == 0) return std::stod(m[1]);
    ADD_FAILURE() << "no report line for " << name;
    return NAN;
}

}  // namespace

TEST(ReadmeErrorAnalyses, JackknifeFilesAreTheOnesShownWithTheStatedDeviations)
{
    const std::string dir = runInput("jack_files", shownInput(kErrorChapter));
    const std::string records = readFile(dir + "/run.out-jack");
    const std::string firstRecord = shownBlock(kErrorChapter, "Jackknife simulations (");
    EXPECT_EQ(records.substr(0, firstRecord.size()), firstRecord);
    const std::string sum = readFile(dir + "/run.out-jack.sum");
    EXPECT_EQ(sum, shownBlock(kErrorChapter, "# Jackknife error analysis results"));
    const std::string final = readFile(dir + "/run.out-jack-final.out");
    const size_t body = final.find("# Error Analysis: JACK\n");
    ASSERT_NE(body, std::string::npos) << final;
    EXPECT_EQ(final.substr(body), shownBlock(kErrorChapter, "# Error Analysis: JACK"));

    // Mean Σv/n; deviation √((n − 1)/n · Σ(v − v₀)²) about the plain fit v₀.
    const auto refits = recordValues(records);
    const auto means = summaryValues(sum);
    const auto plain = summaryValues(final);
    ASSERT_EQ(refits.size(), 2u);
    for (const auto& [name, v] : refits) {
        ASSERT_EQ(v.size(), 6u) << name;
        const double v0 = plain.at(name).value;
        double squares = 0;
        for (double x : v) squares += (x - v0) * (x - v0);
        const double n = static_cast<double>(v.size());
        EXPECT_NEAR(means.at(name).value, mean(v), 1e-5 * std::fabs(mean(v))) << name;
        const double deviation = std::sqrt((n - 1) / n * squares);
        EXPECT_NEAR(means.at(name).deviation, deviation, 2e-3 * deviation) << name;
        EXPECT_EQ(plain.at(name).deviation, means.at(name).deviation) << name;
    }
}

TEST(ReadmeErrorAnalyses, MonteCarloFilesHaveTheShownLayoutAndSampleDeviations)
{
    const std::string input = replaced(shownInput(kErrorChapter), "JACK1\n", "MONTE1 10\n");
    const std::string dir = runInput("monte_files", input);
    const std::string records = readFile(dir + "/run.out-monte");
    EXPECT_EQ(records.compare(0, 30, "Monte Carlo simulations (10)\n#"), 0) << records;
    const std::string sum = readFile(dir + "/run.out-monte.sum");

    // The README's percentile rows are laid out as the file's 19 rows.
    const std::regex row(R"(\t\t0\.\d+\t *\S+(\t\*\*\*)?)");
    const std::vector<std::string> shown = splitLines(shownBlock(kErrorChapter, "\t\tPercentile"));
    ASSERT_GT(shown.size(), 2u);
    EXPECT_NE(sum.find("\n" + shown[0] + "\n"), std::string::npos) << sum;
    for (size_t k = 1; k < shown.size(); ++k)
        if (shown[k].find("...") == std::string::npos) {
            EXPECT_TRUE(std::regex_match(shown[k], row)) << shown[k];
        }
    int tableRows = 0;
    for (const std::string& line : splitLines(sum))
        if (std::regex_match(line, row)) ++tableRows;
    EXPECT_EQ(tableRows, 19) << sum;

    // Mean Σv/n; deviation √(Σ(v − mean)²/(n − 1)).
    const auto simulations = recordValues(records);
    const auto means = summaryValues(sum);
    ASSERT_EQ(simulations.size(), 2u);
    for (const auto& [name, v] : simulations) {
        const double m = mean(v);
        double squares = 0;
        for (double x : v) squares += (x - m) * (x - m);
        const double deviation = std::sqrt(squares / (v.size() - 1));
        EXPECT_NEAR(means.at(name).value, m, 1e-5 * std::fabs(m)) << name;
        EXPECT_NEAR(means.at(name).deviation, deviation, 2e-3 * deviation) << name;
    }
}

// The README's jackknife example searched from a grid, whose minimum is
// clear: refits through the whole METHOD list and refits by INIT and ONEEX
// give the same numbers.
TEST(ReadmeErrorAnalyses, JackAndJack1AgreeWhereTheMinimumIsClear)
{
    std::string input = replaced(shownInput(kErrorChapter), "METHOD ONEEX\n", "METHOD GRID\nMETHOD ONEEX\n");
    input = replaced(replaced(input, "PAR a 1000\n", "PAR a 500 1500 3\n"), "PAR b -5\n", "PAR b -10 -1 3\n");
    const std::string full = runInput("jack_full", replaced(input, "JACK1\n", "JACK\n"));
    const std::string short1 = runInput("jack_short", input);
    EXPECT_EQ(readFile(full + "/run.out-jack.sum"), readFile(short1 + "/run.out-jack.sum"));
}

// The README's own cases of the percentile rows' ranks: the fractions are
// sums of 0.05 in double precision, and the one written 0.5 (or 0.55) lies
// just below, so that f·n + 0.5 falls just short of the next rank.
TEST(ReadmeErrorAnalyses, PercentileRowsTakeTheRanksTheTextNames)
{
    struct Case {
        int simulations;
        const char* row;
        size_t rank;
    };
    const Case cases[] = {{25, "0.5", 12}, {10, "0.55", 5}};
    const std::regex setChi(R"(#\d+:\tX2/DoF\t(\S+)\t.*)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string n = std::to_string(c.simulations);
        const std::string dir =
            runInput("percentile_" + n, replaced(shownInput(kErrorChapter), "JACK1\n", "MONTE1 " + n + "\n"));
        std::vector<std::string> chis;
        std::smatch m;
        for (const std::string& line : splitLines(readFile(dir + "/run.out-monte")))
            if (std::regex_match(line, m, setChi)) chis.push_back(m[1]);
        ASSERT_EQ(chis.size(), static_cast<size_t>(c.simulations));
        std::sort(chis.begin(), chis.end(),
                  [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
        const std::regex row(std::string(R"(\t\t)") + c.row + R"(\t *(\S+)(\t\*\*\*)?)");
        const std::vector<std::string> rows = matchingLines(readFile(dir + "/run.out-monte.sum"), row);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(std::regex_match(rows[0], m, row));
        EXPECT_EQ(m[1].str(), chis[c.rank - 1]);
    }
}

// The CALC chapter's example: the report, jackknife and Monte Carlo lines
// it shows are the ones the program writes, and pB follows from papb.
TEST(ReadmeCalc, ShownLinesAreTheOnesTheExampleWrites)
{
    const std::string input = shownInput(kCalcChapter);
    const std::string dir = runInput("calc_jack", input);
    const std::string report = readFile(dir + "/run.out");
    EXPECT_NE(report.find("\n" + shownBlock(kCalcChapter, "SET\t")), std::string::npos) << report;
    const std::string records = readFile(dir + "/run.out-jack");
    const std::string firstRecord = shownBlock(kCalcChapter, "Jackknife simulations (");
    EXPECT_EQ(records.substr(0, firstRecord.size()), firstRecord);
    EXPECT_EQ(readFile(dir + "/run.out-jack.sum"), shownBlock(kCalcChapter, "# Jackknife error analysis results"));
    const std::string final = readFile(dir + "/run.out-jack-final.out");
    const size_t body = final.find("# Error Analysis: JACK\n");
    ASSERT_NE(body, std::string::npos) << final;
    EXPECT_EQ(final.substr(body), shownBlock(kCalcChapter, "# Error Analysis: JACK"));

    // pB = (1 − √(1 − 4·papb))/2 at every refit's papb.
    const std::vector<double> papb = recordValues(records)["papb"];
    const std::vector<double> pB = calcRecordValues(records)["pB"];
    ASSERT_EQ(papb.size(), 16u);
    ASSERT_EQ(pB.size(), papb.size());
    for (size_t k = 0; k < pB.size(); ++k) {
        const double want = (1 - std::sqrt(1 - 4 * papb[k])) / 2;
        EXPECT_NEAR(pB[k], want, 2e-6 * want) << "refit " << k + 1;
    }

    // With MONTE1 10 the Monte Carlo files hold the same lines.
    const std::string monte = runInput("calc_monte", replaced(input, "JACK1\n", "MONTE1 10\n"));
    const std::regex sumLine(R"(\t\t([^\t]+)\t\S+\t\(\S+\))");
    std::vector<std::string> labels;
    std::smatch m;
    for (const std::string& line : splitLines(shownBlock(kCalcChapter, "\t\tRex500")))
        if (std::regex_match(line, m, sumLine)) labels.push_back(m[1]);
    ASSERT_EQ(labels, (std::vector<std::string>{"Rex500", "Rex800", "pB"}));
    std::vector<std::string> sumLabels;
    for (const std::string& line : matchingLines(readFile(monte + "/run.out-monte.sum"), sumLine)) {
        std::regex_match(line, m, sumLine);
        sumLabels.push_back(m[1]);
    }
    EXPECT_EQ(sumLabels, labels);
    const auto simulated = calcRecordValues(readFile(monte + "/run.out-monte"));
    for (const std::string& label : labels) EXPECT_EQ(simulated.at(label).size(), 10u) << label;
    const std::regex finalLine(R"(\t    ([^\t]+)\t\S+\t\(\S+\))");
    EXPECT_EQ(matchingLines(readFile(monte + "/run.out-monte-final.out"), finalLine).size(), labels.size());
}

TEST(ReadmeGrids, UnevenGridPointsLieWhereTheTableSays)
{
    // f = c at two points of value 0 and error 1: X2/DoF at a start is 2c².
    struct Grid {
        const char* size;
        double (*point)(double lo, double hi, int k, int n);
    };
    auto even = [](double lo, double hi, int k, int n) { return lo + k * (hi - lo) / (n - 1); };
    auto low = [](double lo, double hi, int k, int n) {
        return k == 0 ? lo : lo + std::pow(hi - lo, double(k) / (n - 1));
    };
    auto lowSquared = [](double lo, double hi, int k, int n) {
        const double f = double(k) / (n - 1);
        return k == 0 ? lo : lo + std::pow(hi - lo, f * f);
    };
    auto high = [](double lo, double hi, int k, int n) {
        return k == 0 ? hi : hi - std::pow(hi - lo, double(k) / (n - 1));
    };
    auto highSquared = [](double lo, double hi, int k, int n) {
        const double f = double(k) / (n - 1);
        return k == 0 ? hi : hi - std::pow(hi - lo, f * f);
    };
    const Grid grids[] = {{"4", even},  {"4e", low},  {"4t", low},          {"4g", lowSquared},
                          {"4E", high}, {"4T", high}, {"4G", highSquared}};
    const double lo = 2, hi = 50;
    const std::regex start(R"(1\.GRID\s+\(\s*1,\s*(\d+)/\s*4\)\s+(\S+)\s+->)");
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.size);
        const std::string input = std::string("FUNCTION Constant\nMETHOD GRID\nSET s\nPAR c 2 50 ") +
                                  g.size + "\nDATA 1 0 1\nDATA 2 0 1\n";
        const std::string dir = freshDir(std::string("grid_") + g.size);
        writeFile(dir + "/run.in", input);
        const RunResult r = runProgram(KIVAR_BIN, {"-v", "-i", "run.in", "-o", "run.out"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        int seen = 0;
        for (std::sregex_iterator m(r.err.begin(), r.err.end(), start), end; m != end; ++m) {
            const int k = std::stoi((*m)[1]) - 1;
            const double c = g.point(lo, hi, k, 4);
            EXPECT_NEAR(std::stod((*m)[2]), 2 * c * c, 1e-5 * 2 * c * c) << "point " << k;
            ++seen;
        }
        EXPECT_EQ(seen, 4) << r.err;
    }
}

TEST(ReadmeGrids, RangeWithoutStartValueStartsAtLo)
{
    const std::string dir = runInput("start_at_lo", "FUNCTION Exp2\nSET decay\nPAR a 100 2000 2\n"
                                                    "PAR b -20 -0.1 2 -5\nDATA 0.00 1002 20\n"
                                                    "DATA 0.02 905 20\nDATA 0.05 781 20\n");
    const std::string report = readFile(dir + "/run.out");
    EXPECT_EQ(reportValue(report, "a"), 100);
    EXPECT_EQ(reportValue(report, "b"), -5);
}

// The README's three-state example, and the same data with the PAR lines
// that its text names in place of the REST lines.
TEST(ReadmeThreeState, RestLinesKeepTheFitOutOfTheTrap)
{
    const std::string chapter = "Three-state CPMG models";
    const std::string input = shownInput(chapter);
    const std::string text = chapterText(sourceFile("README.md"), chapter);
    const size_t from = text.find("The three-state trap.");
    ASSERT_NE(from, std::string::npos);
    std::string trapDeclarations;
    const std::string paragraph = text.substr(from, text.find("\n\n", from) - from);
    const std::regex parLine("`(PAR [^`]+)`");
    for (std::sregex_iterator m(paragraph.begin(), paragraph.end(), parLine), end; m != end; ++m)
        trapDeclarations += (*m)[1].str() + "\n";
    std::string trapInput;
    bool placed = false;
    for (const std::string& line : splitLines(input)) {
        if (keywordOf(line) != "REST") {
            trapInput += line + "\n";
            continue;
        }
        if (!placed) trapInput += trapDeclarations;
        placed = true;
    }
    ASSERT_EQ(std::count(trapDeclarations.begin(), trapDeclarations.end(), '\n'), 6)
        << trapDeclarations;

    const std::string rest = readFile(runInput("three_state_rest", input) + "/run.out");
    const std::string trap = readFile(runInput("three_state_trap", trapInput) + "/run.out");
    // Without the REST lines the fit ends in one of the two traps the text
    // names, as the last digits of the arithmetic lead it: B switched off
    // with C exchanging in its place, or C's shift far off with R20 low.
    const bool bSwitchedOff = reportValue(trap, "kab") < 5 && reportValue(trap, "kbc") < 5 &&
                              reportValue(trap, "kca") > 1000;
    const bool cFarOff = std::fabs(reportValue(trap, "dwac")) > 30 && reportValue(trap, "R20_0_1") < 5;
    EXPECT_TRUE(bSwitchedOff || cFarOff) << trap;
    EXPECT_GT(reportValue(rest, "kab"), 50);
    EXPECT_LT(std::fabs(reportValue(rest, "dwac")), 10);
    EXPECT_GT(reportValue(rest, "R20_0_1"), 8);
    EXPECT_LT(globalChi2(rest), globalChi2(trap));
}

namespace {

// The paragraph of a README chapter that starts with prefix, every run of
// white space in it written as one blank.
std::string readmeParagraph(const std::string& chapter, const std::string& prefix)
{
    const std::string text = chapterText(sourceFile("README.md"), chapter);
    const size_t from = text.find("\n" + prefix);
    if (from == std::string::npos) {
        ADD_FAILURE() << "README chapter '" << chapter << "' has no paragraph starting '" << prefix << "'";
        return "";
    }
    const std::string paragraph = text.substr(from + 1, text.find("\n\n", from) - from - 1);
    return std::regex_replace(paragraph, std::regex(R"(\s+)"), " ");
}

std::set<std::string> namesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The name of the file under way that a run left in dir ("" when none).
std::string leftOver(const std::string& dir, const std::regex& pattern)
{
    for (const std::string& name : namesIn(dir))
        if (std::regex_match(name, pattern)) return name;
    return "";
}

}  // namespace

// A set with no more points than free parameters is dropped with a warning
// on the standard output, and -xmgr without PLOT lines warns there too; the
// run goes on, writes what it would have written without the set, and ends
// with exit status 0. The README quotes both warnings.
TEST(ReadmeWarnings, TwoWarningsGoToTheStandardOutputAndTheRunGoesOn)
{
    const std::string decay = "SET decay\nPAR a 1000\nPAR b -5\n"
                              "DATA 0.00 1002 20\nDATA 0.02 905 20\nDATA 0.05 781 20\n";
    const std::string head = "FUNCTION Exp2\nMETHOD ONE\n";
    const std::string dropped = "SET short\nPAR a 1000\nFIXED b -5\nDATA 0.00 1002 20\n";
    const std::string dir = freshDir("warnings_on_stdout");
    writeFile(dir + "/run.in", head + decay + dropped);
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "run.in", "-o", "run.out", "-xmgr"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string tooFew = "WARNING: Too few data points. 'short' is omitted.";
    const std::string noPlot = "#WARNING: No plot instructions given";
    EXPECT_EQ(r.out, tooFew + "\n" + noPlot + "\n");

    const std::string alone = runInput("warnings_without_the_set", head + decay, {"-xmgr"});
    const std::regex duration("# Fit duration .*\n");
    EXPECT_EQ(std::regex_replace(readFile(dir + "/run.out"), duration, ""),
              std::regex_replace(readFile(alone + "/run.out"), duration, ""));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"run.in", "run.out", "decay.xmgr"}));

    const std::string paragraph =
        readmeParagraph("Legal ranges and bounds", "Warnings are not written into the report");
    for (const std::string& shown : {replaced(tooFew, "'short'", "'TITLE'"), noPlot})
        EXPECT_NE(paragraph.find("\"" + shown + "\""), std::string::npos) << shown << "\n" << paragraph;
}

// A run killed by SIGKILL cannot remove the file it was writing: it stays
// beside the output as .kivar- and six letters or digits, and a later run
// writes its outputs without touching it.
TEST(ReadmeKilledRun, TheFileUnderWayStaysAndLaterRunsLeaveItAlone)
{
    std::string input = "FUNCTION Linear\nMETHOD ONE\nMONTE 1000000000\nSET s0\nPAR a 0\nPAR b 1\n";
    for (int i = 0; i < 20; ++i)
        input += "DATA " + std::to_string(i) + " " + std::to_string(1 + 2 * i + 0.1 * (i % 5 - 2)) + " 0.1\n";
    const std::string dir = freshDir("killed_run");
    writeFile(dir + "/run.in", input);
    const std::regex underWay(R"(\.kivar-[A-Za-z0-9]{6})");
    const pid_t pid = startProgram(KIVAR_BIN, {"-i", "run.in", "-o", "run.out"}, dir);
    // The report is in place and the Monte Carlo records are under way.
    bool midway = false;
    for (int polls = 0; polls < 30000 && !midway; ++polls) {
        const std::string name = leftOver(dir, underWay);
        midway = fileExists(dir + "/run.out") && !name.empty() && !readFile(dir + "/" + name).empty();
        if (!midway) usleep(2000);
    }
    kill(pid, SIGKILL);
    const RunResult killed = finishProgram(pid, dir);
    ASSERT_TRUE(midway) << killed.err;
    EXPECT_EQ(killed.signal, SIGKILL);
    const std::string name = leftOver(dir, underWay);
    ASSERT_NE(name, "");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"run.in", "run.out", name}));
    const std::string records = readFile(dir + "/" + name);
    EXPECT_EQ(records.rfind("Monte Carlo simulations (1000000000)\n#1: s0\n", 0), 0u) << records.substr(0, 80);

    writeFile(dir + "/run.in", replaced(input, "MONTE 1000000000\n", "MONTE 2\n"));
    const RunResult later = runProgram(KIVAR_BIN, {"-i", "run.in", "-o", "run.out"}, dir);
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"run.in", "run.out", "run.out-monte", "run.out-monte.sum",
                                                   "run.out-monte-final.out", name}));
    EXPECT_EQ(readFile(dir + "/" + name), records);
    EXPECT_EQ(readFile(dir + "/run.out-monte").rfind("Monte Carlo simulations (2)\n", 0), 0u);
}
