// The README's peakint example: its input file and peak list, run on two
// NMRPipe planes made here, give the output table that the README shows;
// the FIELD line's value as the README says; what a killed run leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DocExamples.h"
#include "RunProgram.h"
#include "SpectrumWriter.h"

namespace {

const char* const kChapter = "peakint: input file, peak list, spectra and output";

// Shifts 8.14 - 0.01·(i + 1) ppm in the direct dimension and
// 123 - 0.25·(j + 1) ppm in the indirect one.
PipeFile seriesHeader(const Plane& plane)
{
    PipeFile f = pipeFileFor(plane, 1, 1);
    f.obsMHz[0] = 600, f.swHz[0] = 384, f.originHz[0] = 4500;
    f.obsMHz[1] = 60.8f, f.swHz[1] = 486.4f, f.originHz[1] = 6992;
    return f;
}

// A peak of height h at (i, j) with a tenth of it on the four neighbours.
void addPeak(Plane& plane, int i, int j, float h)
{
    plane.at(i, j) = h;
    for (int d : {-1, 1}) {
        plane.at(i + d, j) = h / 10;
        plane.at(i, j + d) = h / 10;
    }
}

// Peak 12.HN at the listed point, 13.HN one point downfield of it in the
// first plane and two in the second, and a negative noise point.
std::vector<Plane> seriesPlanes()
{
    std::vector<Plane> planes(2, Plane(64, 32));
    addPeak(planes[0], 10, 10, 1000);
    addPeak(planes[0], 34, 21, 800);
    planes[0].at(48, 7) = -30;
    addPeak(planes[1], 10, 10, 600);
    addPeak(planes[1], 35, 21, 500);
    planes[1].at(48, 7) = -20;
    return planes;
}

// What the chapter shows: the input file, the peak list and the output.
struct ShownExample {
    std::string input, peakList, output;
};

ShownExample shownExample()
{
    const CodeBlock* input = nullptr;
    const CodeBlock* peakList = nullptr;
    const CodeBlock* output = nullptr;
    const std::vector<CodeBlock> blocks = codeBlocks(sourceFile("README.md"));
    for (const CodeBlock& b : blocks) {
        if (b.chapter != kChapter) continue;
        if (isPeakintInput(b)) input = &b;
        if (b.lines.size() > 6 && b.lines[5].find("HN.L") != std::string::npos) peakList = &b;
        if (!b.lines.empty() && b.lines[0].compare(0, 8, "# FIELD(") == 0) output = &b;
    }
    if (!(input && peakList && output)) {
        ADD_FAILURE() << "README chapter '" << kChapter << "'";
        return {};
    }
    // The README shows the file without its closing empty line.
    return {input->text(), peakList->text(), output->text() + "\n"};
}

// A fresh directory holding the input file given, the example's peak list
// and its two planes.
std::string exampleDir(const std::string& name, const std::string& input)
{
    const std::string dir = freshDir(name);
    writeFile(dir + "/series.in", input);
    writeFile(dir + "/peaks.xpk", shownExample().peakList);
    const std::vector<Plane> planes = seriesPlanes();
    writeFile(dir + "/plane1.ft2", nmrPipeBytes(seriesHeader(planes[0]), planes[0]));
    writeFile(dir + "/plane2.ft2", nmrPipeBytes(seriesHeader(planes[1]), planes[1]));
    return dir;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::set<std::string> namesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(PeakintReadme, ExampleGivesTheOutputShown)
{
    const ShownExample shown = shownExample();
    const std::string dir = exampleDir("readme", shown.input);
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "series.in", "-o", "series.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir + "/series.out"), shown.output);
}

// The FIELD line's first value is written as it stands, the rest of the
// line is not read, and without the line the output has no FIELD lines:
// the README's own case, `FIELD 600.13 MHz`, among them.
TEST(PeakintReadme, FieldWritesItsFirstValue)
{
    const ShownExample shown = shownExample();
    const std::string text = chapterText(sourceFile("README.md"), kChapter);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("`(FIELD [^`]+)` writes \"([^\"]+)\"")));
    struct Case {
        std::string line, head;
    };
    const Case cases[] = {
        {m[1].str() + "\n", m[2].str() + "\n#\n"},
        {"FIELD 0600,13\n", "# FIELD(MHz): 0600\n#\n"},
        {"", ""},
    };
    const std::string shownHead = "# FIELD(MHz): 600\n#\n";
    ASSERT_EQ(shown.output.rfind(shownHead, 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string dir = exampleDir("readme_field", replaced(shown.input, "FIELD 600\n", c.line));
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "series.in", "-o", "series.out"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir + "/series.out"), c.head + shown.output.substr(shownHead.size()));
    }
}

// A run killed by SIGKILL while it waits for its second spectrum (a pipe
// nobody writes) leaves the first table in its file under way, .peakint-
// and six letters or digits beside the output; a later run writes the
// output without touching it.
TEST(PeakintReadme, AKilledRunLeavesItsFileUnderWay)
{
    const ShownExample shown = shownExample();
    const std::string dir = exampleDir("readme_killed", shown.input);
    std::remove((dir + "/plane2.ft2").c_str());
    ASSERT_EQ(mkfifo((dir + "/plane2.ft2").c_str(), 0644), 0);
    const std::string firstTable = shown.output.substr(0, shown.output.find("# SPECTRUM 2"));
    const std::regex underWay(R"(\.peakint-[A-Za-z0-9]{6})");
    const pid_t pid = startProgram(PEAKINT_BIN, {"-i", "series.in", "-o", "series.out"}, dir);
    std::string name;
    for (int polls = 0; polls < 15000 && name.empty(); ++polls) {
        for (const std::string& n : namesIn(dir))
            if (std::regex_match(n, underWay) && readFile(dir + "/" + n).size() >= firstTable.size() - 1)
                name = n;
        if (name.empty()) usleep(2000);
    }
    kill(pid, SIGKILL);
    const RunResult killed = finishProgram(pid, dir);
    ASSERT_NE(name, "") << killed.err;
    EXPECT_EQ(killed.signal, SIGKILL);
    const std::string tables = readFile(dir + "/" + name);
    EXPECT_EQ(firstTable.rfind(tables, 0), 0u) << tables;
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"series.in", "peaks.xpk", "plane1.ft2", "plane2.ft2", name}));

    std::remove((dir + "/plane2.ft2").c_str());
    const std::vector<Plane> planes = seriesPlanes();
    writeFile(dir + "/plane2.ft2", nmrPipeBytes(seriesHeader(planes[1]), planes[1]));
    const RunResult later = runProgram(PEAKINT_BIN, {"-i", "series.in", "-o", "series.out"}, dir);
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(readFile(dir + "/series.out"), shown.output);
    EXPECT_EQ(readFile(dir + "/" + name), tables);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"series.in", "peaks.xpk", "plane1.ft2", "plane2.ft2",
                                                   "series.out", name}));
}
