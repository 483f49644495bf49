// The README's peakint example: its input file and peak list, run on two
// NMRPipe planes made here, give the output table that the README shows.
#include <gtest/gtest.h>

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

}  // namespace

TEST(PeakintReadme, ExampleGivesTheOutputShown)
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
    ASSERT_TRUE(input && peakList && output) << "README chapter '" << kChapter << "'";

    const std::string dir = freshDir("readme");
    writeFile(dir + "/series.in", input->text());
    writeFile(dir + "/peaks.xpk", peakList->text());
    const std::vector<Plane> planes = seriesPlanes();
    writeFile(dir + "/plane1.ft2", nmrPipeBytes(seriesHeader(planes[0]), planes[0]));
    writeFile(dir + "/plane2.ft2", nmrPipeBytes(seriesHeader(planes[1]), planes[1]));

    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "series.in", "-o", "series.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The README shows the file without its closing empty line.
    EXPECT_EQ(readFile(dir + "/series.out"), output->text() + "\n");
}
