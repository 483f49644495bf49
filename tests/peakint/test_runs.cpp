// Whole runs of peakint on small spectra with exact shifts and sums: the
// output file, the progress and warning lines, and every way a run can end
// early.
#include <gtest/gtest.h>

#include <linux/fs.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "PeakListWriter.h"
#include "RunProgram.h"
#include "SpectrumWriter.h"

namespace {

// Three 16 x 8 spectra. Shifts are 2 + (15 - i) * 0.5 ppm in dimension 1
// and 100 + (7 - j) * 0.25 ppm in dimension 2, exact in binary.
//   peak 1 at (5,3) in a, moves to (6,3) in b; c has its largest value at
//     (7,3), outside the window kept from a;
//   peak 2 negative at (10,5);
//   peak 12 at (12,2), listed one spectral width (2 ppm) low in dimension 2;
//   peak 4 a noise reference at (2,6), negative;
//   peak 5 deleted.
std::vector<Plane> scenarioPlanes()
{
    // The expected sums in kBlock1, kBlock2 and kBlock3 rely on every point not set here being
    // zero; planes[0], [1] and [2] are written as a.ft2, b.ft2 and c.ft2.
    std::vector<Plane> planes(3, Plane(16, 8));
    Plane& a = planes[0];
    // Peak 1 in a: with BOXSIZE 1 the 3 x 3 box around (5,3) sums 10 + 2 + 3 + 1 + 1 = 17, the Int
    // of kBlock1; (4,3) and (6,3) are its neighbours in dimension 1, (5,2) and (5,4) in dimension
    // 2.
    a.at(5, 3) = 10, a.at(4, 3) = 2, a.at(6, 3) = 3, a.at(5, 2) = 1, a.at(5, 4) = 1;
    // Peak 2's box around (10,5) takes -8 and -1 and gives -9; the most negative value sets the
    // centre of a negative peak.
    a.at(10, 5) = -8, a.at(11, 5) = -1;
    a.at(12, 2) = 6;
    a.at(2, 6) = -4;
    Plane& b = planes[1];
    // In b the largest value of peak 1 is at (6,3), 6.5 ppm: the box over points 5..7 and 2..4
    // sums 12 + 4 = 16, as kBlock2 shows.
    b.at(6, 3) = 12, b.at(5, 3) = 4;
    b.at(10, 5) = -6;
    b.at(12, 2) = 5;
    b.at(2, 6) = -3;
    Plane& c = planes[2];
    // c's search stays in the window taken from a's point (5,3), so 20 at (7,3) is never found:
    // the maximum is 9 at (5,3), and its box, points 4..6, takes 9 + 1 = 10 at 7 ppm, as in
    // kBlock3.
    c.at(7, 3) = 20, c.at(5, 3) = 9, c.at(6, 3) = 1;
    c.at(10, 5) = -5;
    c.at(12, 2) = 4;
    c.at(2, 6) = -2;
    return planes;
}

// Dimension 1: 4096 Hz over 16 points is 256 Hz, 0.5 ppm at 512 MHz, with the origin 1024 Hz = 2
// ppm at point 15; dimension 2: 128 Hz over 8 points is 16 Hz, 0.25 ppm at 64 MHz, with 6400 Hz =
// 100 ppm at point 7. The verbose runs print these 256Hz and 16Hz as the size of one point.
PipeFile scenarioPipe(const Plane& plane, bool big)
{
    PipeFile f = pipeFileFor(plane, 1, 1);
    f.obsMHz[0] = 512, f.swHz[0] = 4096, f.originHz[0] = 1024;
    f.obsMHz[1] = 64, f.swHz[1] = 128, f.originHz[1] = 6400;
    // True writes the file in the other byte order, which the run reports with kSwapNotice at each
    // header it reads.
    f.bigEndian = big;
    return f;
}

// The same axes in NMRView terms: point 15 at 2 ppm and point 7 at 100 ppm. The 4 and 8 given to
// viewFileFor are the tile sizes that LaterSpectraMustMatchTheFirst reports as 4 x 8.
ViewFile scenarioView(const Plane& plane, bool big)
{
    ViewFile f = viewFileFor(plane, 4, 8);
    f.obsMHz[0] = 512, f.swHz[0] = 4096, f.refPoint[0] = 15, f.refPpm[0] = 2;
    f.obsMHz[1] = 64, f.swHz[1] = 128, f.refPoint[1] = 7, f.refPpm[1] = 100;
    f.bigEndian = big;
    return f;
}

// By the shifts above, 7.0/101.0 is point (5,3), 4.5/100.5 is (10,5) and 8.5/100.25 is (2,6).
// 99.25 ppm would be point 10 of 8 in dimension 2, so it folds by one width of 8 x 0.25 = 2 ppm to
// 101.25, point 2. The entry with the extra "-1" is peak 5, absent from every expected table.
std::string scenarioPeaks()
{
    return peakListText({
        {"1", "{A}", 7.0, 1.0, 101.0, 0.5},
        {"2", "B", 4.5, 1.0, 100.5, 0.5},
        {"5", "{gone}", 5.0, 1.0, 101.0, 0.5, "-1"},
        {"12", "{?}", 3.5, 1.0, 99.25, 0.25},
        {"4", "{noise peak}", 8.5, 1.0, 100.25, 0.5},
    });
}

// BOXSIZE 1 gives the 3 x 3 box of kVerboseOut; the " on c's line repeats b's parameter, hence
// 0.02 in kBlock3; FIELD's first value, 512.0, is written as it stands in kField. Several tests
// edit this text by find and replace, so "BOXSIZE 1" and the file names must stay spelled as they
// are.
const char* const kScenarioInput =
    "# peakint test run\n"
    "FIELD 512.0 MHz\n"
    "BOXSIZE 1\n"
    "TOLERANCE 300, 20\n"
    "PEAKLIST peaks.xpk\n"
    "SPECTRUM a.ft2 0.01\n"
    "SPECTRUM b.ft2 0.02\n"
    "SPECTRUM c.ft2 \"\n";

// pipeHalf: quadrature flags 0 and 1, each row followed by as many
// skipped bytes, in the other byte order.
enum class Format { pipe, pipeSwapped, pipeHalf, view, viewSwapped };

// Turns a plane into file bytes for each Format; pipeHalf starts from the swapped NMRPipe header
// and clears only the first quadrature flag.
std::string spectrumBytes(const Plane& plane, Format format)
{
    switch (format) {
    case Format::pipe: return nmrPipeBytes(scenarioPipe(plane, false), plane);
    case Format::pipeSwapped: return nmrPipeBytes(scenarioPipe(plane, true), plane);
    case Format::pipeHalf: {
        PipeFile file = scenarioPipe(plane, true);
        file.quad[0] = 0;
        return nmrPipeBytes(file, plane);
    }
    case Format::view: return nmrViewBytes(scenarioView(plane, false), plane);
    case Format::viewSwapped: return nmrViewBytes(scenarioView(plane, true), plane);
    }
    return "";
}

// The spectra, peak list and input file of the scenario in a fresh folder;
// with reachable, one that a run given up root may reach.
std::string scenarioDir(const std::string& name, Format format = Format::pipe, bool reachable = false)
{
    const std::string dir = reachable ? freshReachableDir(name) : freshDir(name);
    const std::vector<Plane> planes = scenarioPlanes();
    // These names must match the SPECTRUM lines of kScenarioInput; the input file is written as
    // peak.in, the name every run passes with -i.
    const char* names[] = {"a.ft2", "b.ft2", "c.ft2"};
    for (int k = 0; k < 3; ++k) writeFile(dir + "/" + names[k], spectrumBytes(planes[k], format));
    writeFile(dir + "/peaks.xpk", scenarioPeaks());
    writeFile(dir + "/peak.in", kScenarioInput);
    return dir;
}

// A block: the spectrum's number and name as listed, its parameters, the column line, one row per
// kept peak in list order, and an empty line. Braces are dropped from labels, "{?}" is written as
// 12.tmp, and 12's Pos2 is the folded 101.25.
const std::string kBlock1 =
    "# SPECTRUM 1: a.ft2\n"
    "# PARAMETERS: 0.01\n"
    "# Num\tLabel\tPos1\tPos2\tInt\n"
    "  1\tA\t7\t101\t17\n"
    "  2\tB\t4.5\t100.5\t-9\n"
    "  12\t12.tmp\t3.5\t101.25\t6\n"
    "  4\tnoise peak\t8.5\t100.25\t-4\n"
    "\n";
// Peak 1 follows b's maximum to 6.5 ppm; the other peaks keep their points, with b's values.
const std::string kBlock2 =
    "# SPECTRUM 2: b.ft2\n"
    "# PARAMETERS: 0.02\n"
    "# Num\tLabel\tPos1\tPos2\tInt\n"
    "  1\tA\t6.5\t101\t16\n"
    "  2\tB\t4.5\t100.5\t-6\n"
    "  12\t12.tmp\t3.5\t101.25\t5\n"
    "  4\tnoise peak\t8.5\t100.25\t-3\n"
    "\n";
// Peak 1 is back at 7 ppm because c is searched in the window from a, not from b.
const std::string kBlock3 =
    "# SPECTRUM 3: c.ft2\n"
    "# PARAMETERS: 0.02\n"
    "# Num\tLabel\tPos1\tPos2\tInt\n"
    "  1\tA\t7\t101\t10\n"
    "  2\tB\t4.5\t100.5\t-5\n"
    "  12\t12.tmp\t3.5\t101.25\t4\n"
    "  4\tnoise peak\t8.5\t100.25\t-2\n"
    "\n";
// Leads the output only when the input has a FIELD line, as HeaderLinesFollowTheInputFile shows.
const std::string kField = "# FIELD(MHz): 512.0\n#\n";
const std::string kWhole = kField + kBlock1 + kBlock2 + kBlock3;
// Peak 2 is counted from 0 among the kept peaks (1, 2, 12, 4 once 5 is dropped), so it is listed
// peak 12; error messages count the same way, #3 being the noise peak.
const std::string kFoldWarning = "WARNING: Peak 2 folded 1 times in the indirect dimension.\n";
const std::string kSwapNotice = "Correcting data for apparent byte-swap.\n";

// The names in dir.
std::set<std::string> namesIn(const std::string& dir)
{
    // directory_iterator skips "." and "..", so the set holds exactly the names a run could add or
    // remove.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Drops the minus sign from peak B's integral in a block (-9, -6 or -5), the form -abs writes,
// while the noise peak's negative values stay. Each pattern is changed at its first match only; a
// block holds at most one of them.
std::string absolute(std::string block)
{
    for (const char* negative : {"\t-9\n", "\t-6\n", "\t-5\n"}) {
        const std::size_t p = block.find(negative);
        // p + 1 is the '-' that follows the tab.
        if (p != std::string::npos) block.erase(p + 1, 1);
    }
    return block;
}

// Standard output of a -v run on the scenario: 3 x 3 is 2 x 1 + 1 from BOXSIZE 1, and 4 peaks are
// the five listed less the deleted one.
const std::string kVerboseOut =
    "Box size = 3 x 3\n\n"
    "NMRPipe format\n"
    "4 peaks found\n\n"
    "Spectrum = a.ft2\n"
    "Spectrum = b.ft2\n"
    "Spectrum = c.ft2\n";

}  // namespace

TEST(PeakintRun, ThreeSpectraWholeOutput)
{
    const std::string dir = scenarioDir("peakint_run");
    // Without -v standard output stays empty and standard error holds only the fold warning.
    RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kFoldWarning);
    EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1 + kBlock2 + kBlock3);

    // An existing output file is emptied; -abs spares only noise labels.
    r = runProgram(PEAKINT_BIN, {"-abs", "-v", "-i", "peak.in", "-o", "peak.out"}, dir);
    // -v sends the progress lines to standard output and the dimension table to standard error,
    // where the table comes before the fold warning.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kVerboseOut);
    EXPECT_EQ(r.err, "Dim\t\tSize\t\tObs\t\t1pt\n"
                     "1\t\t16pt\t\t512MHz\t256Hz\n"
                     "2\t\t8pt\t\t64MHz\t16Hz\n\n" +
                         kFoldWarning);
    // The whole file is the second run's, so the earlier output was replaced, not appended to.
    EXPECT_EQ(readFile(dir + "/peak.out"),
              kField + absolute(kBlock1) + absolute(kBlock2) + absolute(kBlock3));
}

TEST(PeakintRun, SameTablesFromEveryFormat)
{
    // NMRView files in the other byte order give a notice at every header.
    const std::string viewTable = "Dim\t\tNuc\t\tSize\t\tObs\t\t1pt\n"
                                  "1\t\tHN" + std::string(14, '\0') + "\t\t16pt\t\t512MHz\t256Hz\n"
                                  "2\t\tN15" + std::string(13, '\0') + "\t\t8pt\t\t64MHz\t16Hz\n\n";
    struct Case {
        Format format;
        std::string formatLine, err;
    };
    // For swapped files the first notice comes from the header read before the dimension table,
    // and the three after the fold warning from a, b and c as each is measured.
    const Case cases[] = {
        {Format::pipeSwapped, "NMRPipe format\n",
         kSwapNotice + "Dim\t\tSize\t\tObs\t\t1pt\n1\t\t16pt\t\t512MHz\t256Hz\n"
                       "2\t\t8pt\t\t64MHz\t16Hz\n\n" + kFoldWarning + kSwapNotice + kSwapNotice + kSwapNotice},
        {Format::view, "NMRView format\n", viewTable + kFoldWarning},
        {Format::viewSwapped, "NMRView format\n",
         kSwapNotice + viewTable + kFoldWarning + kSwapNotice + kSwapNotice + kSwapNotice},
    };
    for (const Case& c : cases) {
        // A fresh folder per format; every format must give the native NMRPipe tables.
        const std::string dir = scenarioDir("peakint_run_formats", c.format);
        const RunResult r = runProgram(PEAKINT_BIN, {"-v", "-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.status, 0);
        std::string out = kVerboseOut;
        // 15 is the length of "NMRPipe format\n", the part that names the format.
        out.replace(out.find("NMRPipe format\n"), 15, c.formatLine);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1 + kBlock2 + kBlock3);
    }
}

TEST(PeakintRun, HeaderLinesFollowTheInputFile)
{
    const std::string dir = scenarioDir("peakint_run_headers");
    // No FIELD line and no parameters after the spectrum names; TOLERANCE is also read without the
    // comma.
    writeFile(dir + "/peak.in",
              "BOXSIZE 1\nTOLERANCE 300 20\nPEAKLIST peaks.xpk\nSPECTRUM a.ft2\nSPECTRUM c.ft2\n");
    // In two.in the " on the second line takes the first line's 1, so the second spectrum's
    // parameters are 1 and y.
    writeFile(dir + "/two.in", "BOXSIZE 1\nTOLERANCE 300 20\nPEAKLIST peaks.xpk\n"
                               "SPECTRUM a.ft2 1 x\nSPECTRUM a.ft2 \" y\n");
    writeFile(dir + "/empty.xpk", peakListHeader());
    // empty.xpk has the header and no peaks; BOXSIZE 0 gives a 1 x 1 box.
    writeFile(dir + "/none.in", "BOXSIZE 0\nPEAKLIST empty.xpk\nSPECTRUM a.ft2\nSPECTRUM b.ft2\n");
    std::string blockA = kBlock1, blockC = kBlock3;
    // 19 is the length of "# PARAMETERS: 0.01\n" and of the 0.02 line: a spectrum without
    // parameters has no PARAMETERS line at all.
    blockA.erase(blockA.find("# PARAMETERS"), 19);
    blockC.erase(blockC.find("# PARAMETERS"), 19);
    // c is the second spectrum here, so it is numbered 2; its integrals stay kBlock3's since its
    // window still comes from a.
    blockC.replace(blockC.find("SPECTRUM 3"), 10, "SPECTRUM 2");
    RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 0);
    // With no FIELD line the file starts at the first block.
    EXPECT_EQ(readFile(dir + "/peak.out"), blockA + blockC);

    std::string first = kBlock1, second = kBlock1;
    // Parameters are joined by tabs: "0.01\n", 5 characters, becomes "1\tx\n".
    first.replace(first.find("0.01\n"), 5, "1\tx\n");
    second.replace(second.find("SPECTRUM 1"), 10, "SPECTRUM 2");
    second.replace(second.find("0.01\n"), 5, "1\ty\n");
    r = runProgram(PEAKINT_BIN, {"-i", "two.in", "-o", "two.out"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir + "/two.out"), first + second);

    r = runProgram(PEAKINT_BIN, {"-v", "-i", "none.in", "-o", "none.out"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Box size = 1 x 1\n\nNMRPipe format\n0 peaks found\n\n"
                     "Spectrum = a.ft2\nSpectrum = b.ft2\n");
    // With no peaks each block keeps only its spectrum line and column line.
    EXPECT_EQ(readFile(dir + "/none.out"),
              "# SPECTRUM 1: a.ft2\n# Num\tLabel\tPos1\tPos2\tInt\n\n"
              "# SPECTRUM 2: b.ft2\n# Num\tLabel\tPos1\tPos2\tInt\n\n");
}

TEST(PeakintRun, BoxOutsideTheDataEndsTheRunAfterTheBlocksMeasured)
{
    const std::string dir = scenarioDir("peakint_run_box");
    // In b the noise peak moves to the last row, where a box of half
    // width 1 leaves the data: the first block stays, the second is not
    // written.
    Plane b = scenarioPlanes()[1];
    // b's noise value moves from row 6 to row 7, the last of 8; a box of half width 1 centred
    // there needs row 8.
    b.at(2, 6) = 0;
    b.at(2, 7) = -3;
    writeFile(dir + "/b.ft2", spectrumBytes(b, Format::pipe));
    RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kFoldWarning + "ERROR: Box for peak #3 centered at (2,7) --\n"
                                    "\tBox extends outside bounds of data array!\n");
    // a's block is written before b's box fails, and the run still ends with status 1.
    EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1);

    struct Case {
        std::string box, err;
    };
    // BOXSIZE 1 2: half widths 1 and 2, so the noise peak at row 6 needs rows 4..8 in a. BOXSIZE 5
    // 0: peak 12 at point 12 needs 7..17 of 0..15, while peak 0 at 5 (0..10) and peak 1 at 10
    // (5..15) fit. The largest int half widths already fail at the first peak.
    const Case cases[] = {
        {"BOXSIZE 1 2", "ERROR: Box for peak #3 centered at (2,6) --\n"},
        {"BOXSIZE 5 0", "ERROR: Box for peak #2 centered at (12,2) --\n"},
        {"BOXSIZE 2147483647", "ERROR: Box for peak #0 centered at (5,3) --\n"},
        {"BOXSIZE 0 2147483647", "ERROR: Box for peak #0 centered at (5,3) --\n"},
    };
    for (const Case& c : cases) {
        std::string input = kScenarioInput;
        // 9 is the length of "BOXSIZE 1", the text each case replaces.
        input.replace(input.find("BOXSIZE 1"), 9, c.box);
        writeFile(dir + "/peak.in", input);
        r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.status, 1) << c.box;
        EXPECT_EQ(r.err, kFoldWarning + c.err + "\tBox extends outside bounds of data array!\n");
        // These boxes fail in a, before any table is measured, so the output reads back empty,
        // without the kField + kBlock1 of the run above.
        EXPECT_EQ(readFile(dir + "/peak.out"), "") << c.box;
    }
}

TEST(PeakintRun, OutputNeverOverwritesAnInput)
{
    const std::string dir = scenarioDir("peakint_run_same_file");
    // The link's target is relative and resolves inside dir; b.hard is the same file as b.ft2
    // under a second name.
    ASSERT_EQ(symlink("peaks.xpk", (dir + "/peaks.link").c_str()), 0);
    ASSERT_EQ(link((dir + "/b.ft2").c_str(), (dir + "/b.hard").c_str()), 0);
    struct Case {
        std::string output, input;
    };
    // Each output reaches an input by its name, a leading ./, a symbolic link, a hard link or an
    // absolute path; the message quotes the output as given and the input as the input file names
    // it.
    const Case cases[] = {
        {"peak.in", "peak.in"}, {"peaks.xpk", "peaks.xpk"}, {"./a.ft2", "a.ft2"},
        {"c.ft2", "c.ft2"},     {"peaks.link", "peaks.xpk"}, {"b.hard", "b.ft2"},
        {dir + "/b.ft2", "b.ft2"},
    };
    for (const Case& c : cases) {
        const std::string before = readFile(dir + "/" + c.input);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", c.output}, dir);
        EXPECT_EQ(r.status, 1);
        // The fold warning comes first, so this check follows the placing of the peak list on the
        // first spectrum.
        EXPECT_EQ(r.err, kFoldWarning + "ERROR: Output file '" + c.output +
                             "' would overwrite the input '" + c.input + "'\n");
        EXPECT_EQ(readFile(dir + "/" + c.input), before) << c.output;
    }
}

TEST(PeakintRun, OutputThatCannotBeWritten)
{
    const std::string dir = scenarioDir("peakint_run_output");
    struct Case {
        std::string output, err;
    };
    // /dev/full opens but every write to it fails with ENOSPC, hence "write" here where the others
    // say "open".
    const Case cases[] = {
        {"", "ERROR: Unable to open ''\n"},
        {"no/such/dir.out", "ERROR: Unable to open 'no/such/dir.out'\n"},
        {".", "ERROR: Unable to open '.'\n"},
        {"/dev/full", "ERROR: Unable to write '/dev/full'\n"},
        // Paths the system cannot follow to a file.
        {"nosuch/../peak.out", "ERROR: Unable to open 'nosuch/../peak.out'\n"},
        {"peaks.xpk/", "ERROR: Unable to open 'peaks.xpk/'\n"},
        {"peaks.xpk/.", "ERROR: Unable to open 'peaks.xpk/.'\n"},
        {"a.ft2/../peak.out", "ERROR: Unable to open 'a.ft2/../peak.out'\n"},
        {"newdir/", "ERROR: Unable to open 'newdir/'\n"},
        {"loop.link", "ERROR: Unable to open 'loop.link'\n"},
    };
    // A link to itself, which the system refuses to follow with ELOOP.
    ASSERT_EQ(symlink("loop.link", (dir + "/loop.link").c_str()), 0);
    // Taken after the link exists; a refused run must add no name to dir, not even a file under
    // way.
    const std::set<std::string> before = namesIn(dir);
    const std::string peaks = readFile(dir + "/peaks.xpk");
    const std::string first = readFile(dir + "/a.ft2");
    for (const Case& c : cases) {
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", c.output}, dir);
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.err, kFoldWarning + c.err);
        EXPECT_EQ(namesIn(dir), before) << c.output;
    }
    // Checked once after all cases, the peaks.xpk/ and a.ft2/ spellings among them.
    EXPECT_EQ(readFile(dir + "/peaks.xpk"), peaks);
    EXPECT_EQ(readFile(dir + "/a.ft2"), first);
}

namespace {

// n links name1 -> name2 -> ... -> name<n> -> end, made in dir.
void linkChain(const std::string& dir, const std::string& name, int n, const std::string& end)
{
    // Link k points to name<k+1>, the last to end, all relative to dir; for n = 3: name1 -> name2
    // -> name3 -> end.
    for (int k = 1; k <= n; ++k) {
        const std::string to = k < n ? name + std::to_string(k + 1) : end;
        // ASSERT_EQ in a void helper returns from the helper only; the calling test goes on.
        ASSERT_EQ(symlink(to.c_str(), (dir + "/" + name + std::to_string(k)).c_str()), 0);
    }
}

// A file's text, permissions and owner.
std::string fileState(const std::string& path)
{
    // lstat, so a symbolic link reports its own mode and owner; the mode is cut to 07777 and
    // printed in decimal, so 0600 appears as 384.
    struct stat info;
    // A missing name gives "(none)", so an output that appears or vanishes shows up in a
    // comparison.
    if (lstat(path.c_str(), &info) != 0) return "(none)";
    return readFile(path) + " " + std::to_string(info.st_mode & 07777) + " " +
           std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

}  // namespace

// Whether the output may be made or replaced where its path leads is asked
// before any spectrum is measured, as a user meets it (the runs give up
// root where the tests have it), and the system decides what the path
// names: what it refuses ends the run, with nothing made or changed.
TEST(PeakintRun, AnOutputTheRunMayNotWriteOrThatTheSystemRefusesEndsTheRunBeforeMeasuring)
{
    // 2100 copies of "./" make 4200 characters, beyond the 4096-byte limit Linux puts on a path
    // name, though each step leads back to the same folder.
    std::string dots;
    for (int k = 0; k < 2100; ++k) dots += "./";
    struct Case {
        const char* what;
        std::string output;
        void (*prepare)(const std::string&);
        bool needsAnotherUser = false;  // the files of the test's user are another's
        bool keepsRoot = false;         // run as the test runs (root or not)
    };
    const Case cases[] = {
        {"a read-only earlier output", "peak.out",
         [](const std::string& d) { ASSERT_EQ(chmod((d + "/peak.out").c_str(), 0444), 0); }},
        {"a new name in a folder the run may not write in", "ro/new.out",
         [](const std::string& d) { ASSERT_EQ(chmod((d + "/ro").c_str(), 0555), 0); }},
        {"a writable file in a folder the run may not write in", "ro/peak.out",
         [](const std::string& d) {
             // The file is the run's user's and writable, but the folder's 0555 lets nothing be
             // made beside it or renamed onto it.
             writeFile(d + "/ro/peak.out", "earlier output\n");
             giveToUnprivileged(d + "/ro/peak.out");
             ASSERT_EQ(chmod((d + "/ro/peak.out").c_str(), 0666), 0);
             ASSERT_EQ(chmod((d + "/ro").c_str(), 0555), 0);
         }},
        {"a writable file of another user in a sticky folder", "tmp/peak.out",
         [](const std::string& d) {
             // 01777 sets the sticky bit: the file belongs to the test's user and everyone may
             // write it, but in a sticky folder only its owner, the folder's owner or root may
             // rename onto it. This needs the test to run as root, or the file would be the run's
             // own.
             ASSERT_EQ(mkdir((d + "/tmp").c_str(), 0755), 0);
             ASSERT_EQ(chmod((d + "/tmp").c_str(), 01777), 0);
             writeFile(d + "/tmp/peak.out", "earlier output\n");
             ASSERT_EQ(chmod((d + "/tmp/peak.out").c_str(), 0666), 0);
         },
         true},
        {"a link to a new name where the system makes no file", "peak.out",
         [](const std::string& d) {
             // /proc makes no file under a new name, so the link's target cannot be created; the
             // run keeps the test's rights, root included.
             std::remove((d + "/peak.out").c_str());
             ASSERT_EQ(symlink("/proc/kout", (d + "/peak.out").c_str()), 0);
         },
         false, true},
        {"20 links to a folder, up, then 21 links to a new name", "cd1/../cm1",
         [](const std::string& d) {
             // cd1/../cm1 follows 20 links to ro, goes up, then 21 links to new.out: 41 in one
             // lookup, one more than the 40 Linux follows, so the open fails with ELOOP.
             linkChain(d, "cd", 20, "ro");
             linkChain(d, "cm", 21, "new.out");
         }},
        {"4,203 characters of ./", dots + "peak.out", [](const std::string&) {}},
    };
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string peakint = reachableProgram(PEAKINT_BIN);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // n counts every case before the skip, so each folder name stays tied to its case.
        const std::string dir = scenarioDir("peakint_run_access_" + std::to_string(n++), Format::pipe, true);
        if (c.needsAnotherUser && !runningAsRoot()) continue;
        // Everything made so far goes to the unprivileged user, so only what the case prepares can
        // stop the run.
        for (const std::string& name : namesIn(dir)) giveToUnprivileged(dir + "/" + name);
        giveToUnprivileged(dir);
        // An earlier output that every refused run must leave with its text, mode and owner.
        writeFile(dir + "/peak.out", "earlier output\n");
        giveToUnprivileged(dir + "/peak.out");
        ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
        giveToUnprivileged(dir + "/ro");
        c.prepare(dir);
        // Taken after prepare, so the comparison shows only what the run made or removed.
        const std::vector<std::set<std::string>> before = {namesIn(dir), namesIn(dir + "/ro")};
        const std::string earlier = fileState(dir + "/peak.out");
        const RunResult r = runProgram(peakint, {"-i", "peak.in", "-o", c.output}, dir,
                                       c.keepsRoot ? ChildSetup() : unprivileged());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The error follows the fold warning and no table is written, so the check comes after the
        // peak list is placed and before measuring.
        EXPECT_EQ(r.err, kFoldWarning + "ERROR: Unable to open '" + c.output + "'\n");
        const std::vector<std::set<std::string>> after = {namesIn(dir), namesIn(dir + "/ro")};
        EXPECT_EQ(after, before) << "nothing made";
        EXPECT_EQ(fileState(dir + "/peak.out"), earlier);
        // Gives ro back the write bits that some cases take away.
        ASSERT_EQ(chmod((dir + "/ro").c_str(), 0755), 0);
    }
}

// Root may write anywhere but on a read-only file system.
TEST(PeakintRun, AnOutputOnAReadOnlyFileSystemIsRefusedBeforeMeasuring)
{
    // The run keeps the test's rights, root included, so only the read-only mount can stop it.
    for (const std::string output : {"ro/new.out", "ro/peak.out"}) {
        SCOPED_TRACE(output);
        const std::string dir = scenarioDir("peakint_run_read_only");
        ASSERT_EQ(mkdir((dir + "/shown").c_str(), 0755), 0);
        writeFile(dir + "/shown/peak.out", "earlier output\n");
        ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
        const std::set<std::string> before = namesIn(dir);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", output}, dir,
                                       readOnlyMount("shown", "ro"));
        // SETUP_FAILED means the mount could not be made here; the test is then skipped, not
        // failed.
        if (r.status == SETUP_FAILED) GTEST_SKIP() << "no read-only mount here";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kFoldWarning + "ERROR: Unable to open '" + output + "'\n");
        EXPECT_EQ(namesIn(dir), before);
        EXPECT_EQ(namesIn(dir + "/shown"), std::set<std::string>{"peak.out"});
        EXPECT_EQ(readFile(dir + "/shown/peak.out"), "earlier output\n");
    }
}

TEST(PeakintRun, AReplacedOutputKeepsItsOwnerAndGroup)
{
    if (!runningAsRoot()) GTEST_SKIP() << "needs a file of another user";
    const std::string dir = scenarioDir("peakint_run_owner");
    writeFile(dir + "/peak.out", "earlier output\n");
    // Mode 0600 and the unprivileged owner are what the replaced output must keep.
    ASSERT_EQ(chmod((dir + "/peak.out").c_str(), 0600), 0);
    giveToUnprivileged(dir + "/peak.out");
    // A second name for the earlier file, so it shows whether that file was rewritten or replaced.
    ASSERT_EQ(link((dir + "/peak.out").c_str(), (dir + "/other.name").c_str()), 0);
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // fileState prints 0600 as 384; both owner and group must be UNPRIVILEGED although the run is
    // root's.
    const std::string owner = " 384 " + std::to_string(UNPRIVILEGED) + ":" + std::to_string(UNPRIVILEGED);
    EXPECT_EQ(fileState(dir + "/peak.out"), kWhole + owner) << "its user still reads it";
    // other.name still holding the earlier text shows that peak.out now names another file, not
    // the old one rewritten in place.
    EXPECT_EQ(fileState(dir + "/other.name"), "earlier output\n" + owner)
        << "a hard link's other name keeps the earlier text";
}

// The system opens these: the output goes where they lead.
TEST(PeakintRun, PathsTheSystemOpensTakeTheOutput)
{
    const std::string dir = scenarioDir("peakint_run_long_paths");
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    // cd1/../cm1 now follows 20 links to real, goes up, then 20 to new.out: 40 in all, still
    // within what the system follows.
    linkChain(dir, "cd", 20, "real");
    linkChain(dir, "cm", 20, "new.out");
    RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "cd1/../cm1"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/new.out"), kWhole) << "40 links";

    // A working directory whose absolute name is beyond the system's limit.
    const std::vector<std::string> chain = deepFolders(dir, 4090);
    // Copies of the inputs are written into the deepest folder of the chain, where the run starts.
    for (const char* name : {"peak.in", "peaks.xpk", "a.ft2", "b.ft2", "c.ft2"})
        writeFileBelow(dir, chain, name, readFile(dir + "/" + name));
    r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir, enterFolders(chain));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBelow(dir, chain, "peak.out"), kWhole);
    // Exactly these six names: the output under way was renamed into place and nothing else was
    // left.
    EXPECT_EQ(namesInChain(dir, chain),
              (std::vector<std::string>{"a.ft2", "b.ft2", "c.ft2", "peak.in", "peak.out", "peaks.xpk"}));
}

// Absolute paths are opened from the root: a run whose working directory it
// may not search writes them as the system would, and refuses only an
// output named from that directory.
TEST(PeakintRun, AbsolutePathsNeedNoWorkingDirectory)
{
    if (!runningAsRoot()) GTEST_SKIP() << "a user cannot be shut out of the test's folder and back";
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string peakint = reachableProgram(PEAKINT_BIN);
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "an absolute output" : "an output named from the working directory");
        const std::string dir = scenarioDir(absolute ? "peakint_run_absolute" : "peakint_run_relative",
                                            Format::pipe, true);
        // Puts the absolute path in place of the name after each first " name": the PEAKLIST line
        // for peaks.xpk and the SPECTRUM lines for the spectra.
        std::string input = kScenarioInput;
        for (const char* name : {"peaks.xpk", "a.ft2", "b.ft2", "c.ft2"}) {
            const std::size_t at = input.find(std::string(" ") + name);
            // at + 1 skips the space found with the name.
            input.replace(at + 1, std::strlen(name), dir + "/" + name);
        }
        writeFile(dir + "/abs.in", input);
        ASSERT_EQ(mkdir((dir + "/od").c_str(), 0755), 0);
        // Mode 0 shuts the unprivileged run out of its own working directory.
        ASSERT_EQ(mkdir((dir + "/shut").c_str(), 0), 0);
        giveToUnprivileged(dir + "/od");
        giveToUnprivileged(dir + "/shut");
        const std::string output = absolute ? dir + "/od/pout" : "pout";
        const RunResult r =
            runProgram(peakint, {"-i", dir + "/abs.in", "-o", output}, dir + "/shut", unprivileged());
        // Opened again before it is listed.
        ASSERT_EQ(chmod((dir + "/shut").c_str(), 0755), 0);
        EXPECT_EQ(namesIn(dir + "/shut"), std::set<std::string>{});
        // The relative name must be opened in shut, which the run may not search: refused, and
        // nothing made in od.
        if (!absolute) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, kFoldWarning + "ERROR: Unable to open 'pout'\n");
            EXPECT_EQ(namesIn(dir + "/od"), std::set<std::string>{});
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, kFoldWarning);
        std::string whole = kWhole;
        for (const char* name : {"a.ft2", "b.ft2", "c.ft2"}) {
            // The spectrum lines quote the names as listed, now absolute: ": a.ft2" becomes ":
            // <dir>/a.ft2".
            const std::size_t at = whole.find(std::string(": ") + name);
            whole.replace(at + 2, std::strlen(name), dir + "/" + name);
        }
        EXPECT_EQ(readFile(dir + "/od/pout"), whole);
        // Only pout: the file written under way was renamed onto it.
        EXPECT_EQ(namesIn(dir + "/od"), std::set<std::string>{"pout"});
    }
}

// A file made for the output whose opening then fails, before any spectrum
// is measured, is removed again: the earlier table stays as it was.
TEST(PeakintRun, AnOutputThatFailsToOpenAfterItIsMadeKeepsTheEarlierTable)
{
    const std::string dir = scenarioDir("peakint_run_open_fails");
    ASSERT_EQ(mkdir((dir + "/od").c_str(), 0755), 0);
    writeFile(dir + "/od/pout", "earlier output\n");
    const std::set<std::string> before = namesIn(dir);
    // preloaded("fail_fdopen") is the child setup for this run; the expected error is the same as
    // for an output that cannot be made.
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "od/pout"}, dir, preloaded("fail_fdopen"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kFoldWarning + "ERROR: Unable to open 'od/pout'\n");
    // The file made for the output and then given up is gone: dir and od hold the same names as
    // before.
    EXPECT_EQ(namesIn(dir), before);
    EXPECT_EQ(namesIn(dir + "/od"), std::set<std::string>{"pout"});
    EXPECT_EQ(readFile(dir + "/od/pout"), "earlier output\n");
}

// What a rename cannot replace is refused before measuring, as root too: a
// folder that keeps its names (immutable, or append-only: the file under
// way could not be removed again), a file that may not change, a file
// mounted on its name.
TEST(PeakintRun, OutputsARenameCannotReplaceAreRefusedBeforeMeasuring)
{
    struct Case {
        const char* what;
        std::string output;
        std::string flagged;  // "" for none
        int flags;
        bool mounted;         // a file mounted on the output's name
    };
    const Case cases[] = {
        {"a new output in an append-only folder", "a/new.out", "a", FS_APPEND_FL, false},
        {"an output in an append-only folder", "a/peak.out", "a", FS_APPEND_FL, false},
        {"an output in an immutable folder", "a/peak.out", "a", FS_IMMUTABLE_FL, false},
        {"an immutable output", "peak.out", "peak.out", FS_IMMUTABLE_FL, false},
        {"an append-only output", "peak.out", "peak.out", FS_APPEND_FL, false},
        {"an output mounted on its name", "peak.out", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scenarioDir("peakint_run_rename");
        writeFile(dir + "/peak.out", "earlier output\n");
        writeFile(dir + "/shown", "shown\n");
        ASSERT_EQ(mkdir((dir + "/a").c_str(), 0755), 0);
        writeFile(dir + "/a/peak.out", "earlier output\n");
        // Taken before any flag is set or mount made.
        const std::string earlier = fileState(dir + "/" + c.output);
        const std::vector<std::set<std::string>> before = {namesIn(dir), namesIn(dir + "/a")};
        InodeFlags flagged;
        // Where the file system takes no such flags the case is reported on standard output and
        // skipped with continue, so the other cases still run; GTEST_SKIP would end the whole
        // test.
        if (!c.flagged.empty() && !flagged.set(dir + "/" + c.flagged, c.flags)) {
            std::cout << "no inode flags here: " << c.what << " not run\n";
            continue;
        }
        // Only the mounted case puts shown onto the output's name; the rest run with the default
        // setup.
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", c.output}, dir,
                                       c.mounted ? bindMount("shown", c.output) : ChildSetup());
        if (r.status == SETUP_FAILED) {
            std::cout << "no mount here: " << c.what << " not run\n";
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kFoldWarning + "ERROR: Unable to open '" + c.output + "'\n");
        const std::vector<std::set<std::string>> after = {namesIn(dir), namesIn(dir + "/a")};
        // Neither folder gains a file under way nor loses one.
        EXPECT_EQ(after, before) << "nothing made or left";
        EXPECT_EQ(fileState(dir + "/" + c.output), earlier);
        // The mount's source keeps its text, so nothing was written through the mounted name.
        EXPECT_EQ(readFile(dir + "/shown"), "shown\n");
    }
}

TEST(PeakintRun, LaterSpectraMustMatchTheFirst)
{
    const Plane plane = scenarioPlanes()[1];
    // One point wider in dimension 1 than every plane of the scenario.
    Plane wider(17, 8);
    PipeFile flags = scenarioPipe(plane, false);
    flags.quad[0] = 0;  // same sizes, other layout
    ViewFile tiles = scenarioView(plane, false);
    // The first tile size goes from 4 to 8; the sizes stay 16 x 8.
    tiles.tile[0] = 8;
    const std::string differs = "ERROR: Spectrum 'b.ft2' differs from the first spectrum in its ";
    struct Case {
        Format format;
        std::string bytes, err;
    };
    // a, the first spectrum, sets the sizes, quadrature flags, format and tiles that b must share;
    // the quadrature message shows pipeFileFor's 1 and 1 as the flags. In the swapped NMRView case
    // the notice comes from b's header, read before the sizes are compared.
    const Case cases[] = {
        {Format::pipe, nmrPipeBytes(scenarioPipe(wider, false), wider),
         differs + "sizes (17 x 8 points, not 16 x 8).\n"},
        {Format::pipe, nmrPipeBytes(flags, plane),
         differs + "quadrature flags (0 and 1, not 1 and 1).\n"},
        {Format::pipe, spectrumBytes(plane, Format::view),
         "ERROR: Spectrum 'b.ft2' is not in the format of the first spectrum.\n"},
        {Format::view, spectrumBytes(plane, Format::pipe),
         "ERROR: Spectrum 'b.ft2' is not in the format of the first spectrum.\n"},
        {Format::view, nmrViewBytes(tiles, plane), differs + "tile sizes (8 x 8, not 4 x 8).\n"},
        {Format::view, nmrViewBytes(scenarioView(wider, true), wider),
         kSwapNotice + differs + "sizes (17 x 8 points, not 16 x 8).\n"},
        {Format::pipe, "", "ERROR: Unable to read the header of 'b.ft2'\n"},
    };
    for (const Case& c : cases) {
        const std::string dir = scenarioDir("peakint_run_later", c.format);
        writeFile(dir + "/b.ft2", c.bytes);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kFoldWarning + c.err);
        // a's table is written before b is opened, and only it is kept.
        EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1);
    }
    const std::string dir = scenarioDir("peakint_run_missing");
    std::remove((dir + "/c.ft2").c_str());
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 1);
    // This message has no ERROR prefix; the tables of a and b are kept.
    EXPECT_EQ(r.err, kFoldWarning + "Unable to open datafile c.ft2\n");
    EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1 + kBlock2);
}

TEST(PeakintRun, DataThatEndsEarly)
{
    const Plane plane = scenarioPlanes()[1];
    const std::string pipe = spectrumBytes(plane, Format::pipe);  // rows of 64 bytes
    // Rows of 64 bytes, each followed by 64 skipped bytes.
    const std::string half = spectrumBytes(plane, Format::pipeHalf);
    const std::string view = spectrumBytes(plane, Format::view);
    const std::string notices = kSwapNotice + kFoldWarning + kSwapNotice;  // open, a
    struct Case {
        Format format;
        std::string bytes, err;
    };
    // Lengths count the 2048-byte NMRPipe header, then 64-byte rows of 16 four-byte points: 2048 +
    // 64 x 2 + 4 x 14 stops after 14 points of row 2, and 2048 + 64 x 7 + 4 x 15 + 3 three bytes
    // into the last point of the last row. In pipeHalf a row takes 128 bytes, so 2048 + 128 x 4 +
    // 64 + 10 ends 10 bytes into the bytes skipped after row 4.
    const Case cases[] = {
        {Format::pipe, pipe.substr(0, 2048), kFoldWarning + "Error reading file @ point (1,0\n"},
        {Format::pipe, pipe.substr(0, 2048 + 4 * 3 + 2), kFoldWarning + "Error reading file @ point (4,0\n"},
        {Format::pipe, pipe.substr(0, 2048 + 64 * 2 + 4 * 14),
         kFoldWarning + "Error reading file @ point (15,2\n"},
        {Format::pipe, pipe.substr(0, 2048 + 64 * 2 + 4 * 15),
         kFoldWarning + "Error reading file @ point (0,3\n"},
        {Format::pipe, pipe.substr(0, 2048 + 64 * 7 + 4 * 15 + 3),
         kFoldWarning + "Error reading file @ point (15,7\n"},
        {Format::pipeHalf, half.substr(0, 2048 + 128 * 4 + 64 + 10),
         notices + kSwapNotice + "Error reading file @ point (0,5\n"},
        {Format::pipeHalf, half.substr(0, 2048 + 128 * 7 + 63),
         notices + kSwapNotice + "Error reading file @ point (15,7\n"},
        {Format::view, view.substr(0, view.size() - 1), kFoldWarning + "Error reading file\n"},
    };
    for (const Case& c : cases) {
        const std::string dir = scenarioDir("peakint_run_short", c.format);
        writeFile(dir + "/b.ft2", c.bytes);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // a is read in full before b fails, so its table is always kept.
        EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1);
    }
    // The bytes skipped after the last row may be missing.
    const std::string dir = scenarioDir("peakint_run_short", Format::pipeHalf);
    // 2048 + 128 x 7 + 64 holds all eight rows and leaves out only the 64 bytes skipped after the
    // last.
    writeFile(dir + "/b.ft2", half.substr(0, 2048 + 128 * 7 + 64));
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 0);
    // One notice more than in the failing cases, since c's header is read as well.
    EXPECT_EQ(r.err, notices + kSwapNotice + kSwapNotice);
    EXPECT_EQ(readFile(dir + "/peak.out"), kField + kBlock1 + kBlock2 + kBlock3);
}

TEST(PeakintRun, WindowsFarOutsideTheSpectrum)
{
    const std::string dir = scenarioDir("peakint_run_far");
    // Listed ten spectral widths too high in dimension 1 (80 ppm) and far
    // beyond any count of widths in dimension 2.
    writeFile(dir + "/far.xpk", peakListText({{"1", "{A}", 87.0, 1.0, 101.0, 0.5}}));
    writeFile(dir + "/huge.xpk", peakListText({{"1", "{A}", 7.0, 1.0, -3e38, 0.5}}));
    writeFile(dir + "/wide.xpk", peakListText({{"1", "{A}", 7.0, 3e37, 101.0, 0.5}}));
    // No FIELD and no TOLERANCE lines; the only peak is counted as 0 in the messages.
    writeFile(dir + "/far.in", "BOXSIZE 1\nPEAKLIST far.xpk\nSPECTRUM a.ft2\n");
    writeFile(dir + "/huge.in", "BOXSIZE 1\nPEAKLIST huge.xpk\nSPECTRUM a.ft2\n");
    writeFile(dir + "/wide.in", "BOXSIZE 1\nPEAKLIST wide.xpk\nSPECTRUM a.ft2\n");
    RunResult r = runProgram(PEAKINT_BIN, {"-i", "far.in", "-o", "far.out"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "WARNING: Peak 0 folded 10 times in the direct dimension.\n");
    EXPECT_EQ(readFile(dir + "/far.out"),
              "# SPECTRUM 1: a.ft2\n# Num\tLabel\tPos1\tPos2\tInt\n  1\tA\t7\t101\t17\n\n");
    r = runProgram(PEAKINT_BIN, {"-i", "huge.in", "-o", "huge.out"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Peak 0 lies too far outside the spectrum to be folded in the "
                     "indirect dimension.\n");
    // The peak is refused before the output is made.
    EXPECT_FALSE(fileExists(dir + "/huge.out"));
    r = runProgram(PEAKINT_BIN, {"-i", "wide.in", "-o", "wide.out"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Peak 0 lies too far outside the spectrum to be folded in the "
                     "direct dimension.\n");
}

// A write past a file-size limit fails like any other: a message, status 1,
// the file the output was to replace as it was (or none), nothing beside it.
TEST(PeakintRun, AWriteThatFailsLeavesTheEarlierOutput)
{
    const std::string err = kFoldWarning + "ERROR: Unable to write 'peak.out'\n";
    // The standard error stream, a file here too, stays below every limit.
    ASSERT_LT(err.size() + 10, (kField + kBlock1).size());
    struct Case {
        const char* what;
        rlim_t limit;
    };
    // A limit of a table's end plus 10 bytes lets that table through and stops the next; "first
    // table" stops inside the first, and "last byte" stops one byte short of the whole output.
    const Case cases[] = {
        {"first table", err.size() + 10},
        {"second table", (kField + kBlock1).size() + 10},
        {"third table", (kField + kBlock1 + kBlock2).size() + 10},
        {"last byte", kWhole.size() - 1},
    };
    for (const Case& c : cases)
        for (bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier output" : ""));
            const std::string dir = scenarioDir("peakint_run_size_limit");
            if (earlier) writeFile(dir + "/peak.out", "earlier output\n");
            const std::set<std::string> before = namesIn(dir);
            const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir,
                                           fileSizeLimit(c.limit));
            // A write past the limit raises SIGXFSZ, whose default ends the process; the run must
            // end with status 1, not by that signal.
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, err);
            // Nothing is left beside the output, and with no earlier file no output appears.
            EXPECT_EQ(namesIn(dir), before);
            if (earlier) {
                EXPECT_EQ(readFile(dir + "/peak.out"), "earlier output\n");
            }
        }
    // The whole output within the limit.
    const std::string dir = scenarioDir("peakint_run_size_limit");
    // A limit of exactly the output's size lets every byte through.
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir,
                                   fileSizeLimit(kWhole.size()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kFoldWarning);
    EXPECT_EQ(readFile(dir + "/peak.out"), kWhole);
}

// The output is written beside the file that its name leads to and takes
// that file's place, link and permissions kept, when the run ends: complete,
// or stopped by an error after the tables measured so far.
TEST(PeakintRun, TheOutputTakesThePlaceOfTheFileItsNameLeadsTo)
{
    // The same b that ends BoxOutsideTheDataEndsTheRunAfterTheBlocksMeasured after a's table.
    Plane boxOut = scenarioPlanes()[1];  // the noise peak moves to the last row
    boxOut.at(2, 6) = 0;
    boxOut.at(2, 7) = -3;
    struct Case {
        const char* what;
        std::string b, err, table;
        bool removeC;
    };
    const Case cases[] = {
        {"complete", spectrumBytes(scenarioPlanes()[1], Format::pipe), kFoldWarning, kWhole, false},
        {"box error in the second spectrum", spectrumBytes(boxOut, Format::pipe),
         kFoldWarning + "ERROR: Box for peak #3 centered at (2,7) --\n"
                        "\tBox extends outside bounds of data array!\n",
         kField + kBlock1, false},
        {"third spectrum missing", spectrumBytes(scenarioPlanes()[1], Format::pipe),
         kFoldWarning + "Unable to open datafile c.ft2\n", kField + kBlock1 + kBlock2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scenarioDir("peakint_run_place");
        writeFile(dir + "/b.ft2", c.b);
        if (c.removeC) std::remove((dir + "/c.ft2").c_str());
        std::filesystem::create_directory(dir + "/kept");
        writeFile(dir + "/kept/table", "earlier output\n");
        ASSERT_EQ(chmod((dir + "/kept/table").c_str(), 0640), 0);
        // peak.out is a relative link to kept/table, whose mode is 0640.
        ASSERT_EQ(symlink("kept/table", (dir + "/peak.out").c_str()), 0);
        const std::set<std::string> before = namesIn(dir);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        // Only the complete run has nothing after the fold warning and ends with status 0.
        EXPECT_EQ(r.status, c.err == kFoldWarning ? 0 : 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(dir + "/kept/table"), c.table);
        // The table went into the file the link leads to; the link itself stays a link.
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/peak.out"));
        struct stat info;
        ASSERT_EQ(stat((dir + "/kept/table").c_str(), &info), 0);
        // The replaced file keeps the mode 0640 set before the run.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        // Neither folder keeps a file under way.
        EXPECT_EQ(namesIn(dir), before);
        EXPECT_EQ(namesIn(dir + "/kept"), std::set<std::string>{"table"});
    }

    // Spellings that lead to a file not yet made.
    const std::string dir = scenarioDir("peakint_run_new_place");
    std::filesystem::create_directory(dir + "/kept");
    ASSERT_EQ(symlink("kept/fresh", (dir + "/fresh.link").c_str()), 0);
    ASSERT_EQ(symlink("fresh.link", (dir + "/chain.link").c_str()), 0);
    struct Spelling {
        std::string output, file;
    };
    // chain.link leads through fresh.link to kept/fresh, not yet made; kept/../back.out resolves
    // to back.out in dir; the absolute spelling passes a "./".
    const Spelling spellings[] = {
        {"chain.link", "kept/fresh"},
        {"kept/../back.out", "back.out"},
        {dir + "/kept/./whole.out", "kept/whole.out"},
    };
    // umask is read only by setting it, so it is set to 0 and put back at once; a new output gets
    // 0666 less it, e.g. 0644 under umask 022.
    const mode_t mask = umask(0);
    umask(mask);
    for (const Spelling& s : spellings) {
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", s.output}, dir);
        EXPECT_EQ(r.status, 0) << s.output;
        EXPECT_EQ(readFile(dir + "/" + s.file), kWhole) << s.output;
        struct stat info;
        ASSERT_EQ(stat((dir + "/" + s.file).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask) << s.output;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/fresh.link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/chain.link"));
    // fresh comes from chain.link and whole.out from the absolute spelling; back.out lies in dir
    // itself.
    EXPECT_EQ(namesIn(dir + "/kept"), (std::set<std::string>{"fresh", "whole.out"}));
}

namespace {

// Waits until the run has written size bytes beside its output and has
// neither ended nor put them in place; false after half a minute.
bool awaitTablesUnderWay(const std::string& dir, std::size_t size)
{
    // 15000 polls of 2 ms make the half minute.
    for (int polls = 0; polls < 15000; ++polls) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            std::error_code failed;
            // The error_code form of file_size does not throw when an entry vanishes or is no
            // regular file, and then returns (uintmax_t)-1, which matches no size. An exact match
            // means the tables so far are written and the file still has its under-way name.
            if (name.rfind(".peakint-", 0) == 0 && entry.file_size(failed) == size) return true;
        }
        usleep(2000);
    }
    return false;
}

}  // namespace

// A run ended by a signal removes its output under way: the earlier file
// stays as it was and nothing is left beside it.
TEST(PeakintRun, ASignalLeavesTheEarlierOutput)
{
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(s);
        const std::string dir = scenarioDir("peakint_run_signal");
        writeFile(dir + "/peak.out", "earlier output\n");
        // The run waits at the third spectrum, a pipe nobody writes.
        std::remove((dir + "/c.ft2").c_str());
        // Opening a FIFO for reading blocks until a writer opens it, so the run stops after b's
        // table.
        ASSERT_EQ(mkfifo((dir + "/c.ft2").c_str(), 0644), 0);
        // Taken with the FIFO in place, so a file under way left behind would show as an added
        // name.
        std::set<std::string> before = namesIn(dir);
        const pid_t pid = startProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir,
                                       defaultSignals);
        // FIELD plus two blocks is what the file under way holds while the run waits at c.
        const bool waiting = awaitTablesUnderWay(dir, (kField + kBlock1 + kBlock2).size());
        kill(pid, s);
        const RunResult r = finishProgram(pid, dir);
        // Checked only after kill and finishProgram, so the run is ended and reaped even when the
        // wait timed out.
        EXPECT_TRUE(waiting);
        EXPECT_EQ(r.signal, s);
        EXPECT_EQ(readFile(dir + "/peak.out"), "earlier output\n");
        EXPECT_EQ(namesIn(dir), before);
    }
}

// A search window without a data point in a dimension takes the points on
// either side, with a warning: in the first spectrum only when the listed
// position lies between two points, more than half the width from each; in
// the later ones only with a negative tolerance.
TEST(PeakintRun, AWindowWithoutADataPointIsWidenedWithAWarning)
{
    // Peak A on point (5,3) with widths 0; peak B at 4.6 ppm, 0.2 points from
    // point 10 and 0.8 from point 9 in dimension 1, on point 5 in dimension 2.
    auto warning = [](int peak, int dimension) {
        return "WARNING: No data points are contained within the box for peak #" +
               std::to_string(peak) + "\n" +
               "The box was modified to contain the nearest two data points in the dimension " +
               std::to_string(dimension) + ".\n";
    };
    struct Case {
        double widthB;  // ppm; 0.5 ppm is one point
        std::string tolerance, err;
    };
    // B's width 0.1 ppm is 0.2 points, half of it 0.1 points, while B lies 0.2 points from point
    // 10: no point inside, a warning. 0.3 ppm gives a half width of 0.3 points and reaches point
    // 10. A lies on its point, so width 0 still holds it.
    const Case cases[] = {
        {0.0, "", warning(1, 1)},
        {0.1, "", warning(1, 1)},
        {0.3, "", ""},
        {0.0, "TOLERANCE -1 20\n", warning(1, 1) + warning(0, 1) + warning(1, 1)},
        {0.3, "TOLERANCE 10 -1\n", warning(0, 2) + warning(1, 2)},
    };
    for (const Case& c : cases) {
        const std::string dir = scenarioDir("peakint_run_empty_window");
        writeFile(dir + "/w.xpk", peakListText({{"1", "{A}", 7.0, 0.0, 101.0, 0.0},
                                                {"2", "B", 4.6, c.widthB, 100.5, 0.0}}));
        // BOXSIZE 0: the box is the single point found, so only the windows are tested.
        writeFile(dir + "/w.in", "BOXSIZE 0\n" + c.tolerance + "PEAKLIST w.xpk\nSPECTRUM a.ft2\n"
                                 "SPECTRUM b.ft2\n");
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "w.in", "-o", "w.out"}, dir);
        EXPECT_EQ(r.status, 0) << c.widthB << " " << c.tolerance;
        EXPECT_EQ(r.err, c.err) << c.widthB << " " << c.tolerance;
    }
}
