// Peak lists in NMRView's text layout: cutting lines into columns, the column
// lookup, the data lines, and the messages of broken lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "MalformedRun.h"
#include "PeakList.h"
#include "PeakListWriter.h"
#include "RunProgram.h"
#include "Spectrum.h"
#include "SpectrumWriter.h"
#include "Tokenizer.h"

namespace {

std::vector<std::string> columnsOf(const std::string& text)
{
    std::istringstream in(text);
    Tokenizer tokenizer;
    EXPECT_TRUE(tokenizer.readLine(in));
    std::vector<std::string> columns;
    for (int k = 0; k < tokenizer.columnCount(); ++k) columns.push_back(tokenizer.getString(k));
    return columns;
}

// A spectrum whose index of a shift is (10 - ppm) * 100 - 1 in dimension 1
// and (130 - ppm) * 20 - 1 in dimension 2.
Spectrum referencedSpectrum()
{
    Spectrum s;
    s.obsMHz = {500.0, 50.0};
    s.hzPerPoint = {5.0, 2.5};
    s.edgePpm = {10.0, 130.0};
    return s;
}

PeakList readList(const std::string& dirName, const std::string& text)
{
    const std::string dir = freshDir(dirName);
    writeFile(dir + "/peaks.xpk", text);
    PeakList list;
    list.read(dir + "/peaks.xpk", referencedSpectrum(), false);
    return list;
}

}  // namespace

TEST(PeakintTokenizer, CutsLinesIntoColumns)
{
    struct Case {
        std::string line;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \t lead   two\t\t", {"lead", "two"}},
        {"x,y z", {"x,y", "z"}},
        {"{label with blanks} next", {"{label with blanks}", "next"}},
        {"{a\tb} c", {"{a\tb}", "c"}},
        {"{a b}tail more", {"{a b}tail", "more"}},
        {"{} {x y}{z w}", {"{}", "{x y}{z w}"}},
        {"} a", {"}", "a"}},
        {"first {never closed\tat all", {"first", "{never closed\tat all"}},
        {"cr\r", {"cr\r"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(columnsOf(c.line + "\nnext line\n"), c.columns) << c.line;
    // A last line without a line feed is read too; then there are no more.
    std::istringstream in("one {two three}");
    Tokenizer tokenizer;
    EXPECT_TRUE(tokenizer.readLine(in));
    EXPECT_EQ(tokenizer.columnCount(), 2);
    EXPECT_FALSE(tokenizer.readLine(in));
    EXPECT_EQ(tokenizer.columnCount(), 0);
}

TEST(PeakintTokenizer, ColumnValues)
{
    std::istringstream in("HN.P N15.P HN.P 0x1A 010 8.123456789 word 1e39 -7.5e-3 "
                          "-2147483648 2147483648 -0x80000001 99999999999999999999\n");
    Tokenizer t;
    ASSERT_TRUE(t.readLine(in));
    EXPECT_EQ(t.findColumn("HN.P"), 0);   // the first of two
    EXPECT_EQ(t.findColumn("N15.P"), 1);
    EXPECT_EQ(t.findColumn("hn.p"), -1);  // case matters
    EXPECT_EQ(t.findColumn("HN"), -1);
    int n = -1;
    EXPECT_EQ(t.getInt(3, n), IntegerRead::ok);
    EXPECT_EQ(n, 26);
    EXPECT_EQ(t.getInt(4, n), IntegerRead::ok);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(t.getInt(9, n), IntegerRead::ok);
    EXPECT_EQ(n, INT_MIN);
    double v = -1;
    EXPECT_TRUE(t.getFloat(5, v));
    EXPECT_EQ(v, double(8.123456789f));
    EXPECT_NE(v, 8.123456789);
    EXPECT_TRUE(t.getFloat(7, v));
    EXPECT_TRUE(std::isinf(v));
    EXPECT_TRUE(t.getFloat(8, v));
    EXPECT_EQ(v, double(-7.5e-3f));
    // A column that is not one whole number gives no value.
    n = -1, v = -1;
    EXPECT_EQ(t.getInt(6, n), IntegerRead::malformed);
    EXPECT_EQ(t.getInt(5, n), IntegerRead::malformed);
    EXPECT_FALSE(t.getFloat(6, v));
    // Nor does an integer that an int cannot hold, on any word size.
    for (int k : {10, 11, 12}) EXPECT_EQ(t.getInt(k, n), IntegerRead::outOfRange) << k;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(v, -1);
}

TEST(PeakintTokenizer, ExtraDelimitersAndQuotePairs)
{
    Tokenizer t;
    t.addDelimiter(',');
    t.addQuotePair('"', '"');
    EXPECT_TRUE(t.isDelimiter(','));
    EXPECT_FALSE(t.isDelimiter('\0'));
    std::istringstream in("a,b \"c d\" {e f}\n");
    ASSERT_TRUE(t.readLine(in));
    ASSERT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.getString(1), "b");
    EXPECT_EQ(t.getString(2), "\"c d\"");
    EXPECT_EQ(t.getString(3), "{e f}");
}

TEST(PeakintPeakList, ReadsPeaksAndConvertsToPoints)
{
    const PeakList list = readList(
        "peakint_peaklist",
        peakListHeader() +
            peakLine({"1", "{1.HN}", 8.5, 0.05, 120.0, 0.4}) +
            peakLine({"2", "{2.HN}", 7.0, 0.02, 110.0, 0.2, "-1"}) +       // deleted
            peakLine({"012", "{?}", 9.25, 0.10, 125.5, 1.0, "-1.0"}) +     // kept
            peakLine({"0x10", "{side chain}", 6.5, 0.03, 112.25, 0.3}) +
            peakLine({"5", "{{odd}}", 10.0, 0.0, 130.0, 0.0, "deleted"}) +
            peakLine({"6", "plain", 8.123456789, 0.05, 120, 0.4}));
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.labelColumn, 1);
    EXPECT_EQ(list.positionColumns[0], 2);
    EXPECT_EQ(list.widthColumns[0], 4);
    EXPECT_EQ(list.positionColumns[1], 9);
    EXPECT_EQ(list.widthColumns[1], 11);
    const std::vector<int> numbers = {1, 10, 16, 5, 6};
    const std::vector<std::string> labels = {"1.HN", "012.tmp", "side chain", "odd", "plain"};
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.number(i), numbers[i]);
        EXPECT_EQ(list.label(i), labels[i]);
    }
    // Closed forms of the referencing above, in single-precision ppm.
    auto index1 = [](double ppm) { return (10.0 - double(float(ppm))) * 100.0 - 1; };
    auto index2 = [](double ppm) { return (130.0 - double(float(ppm))) * 20.0 - 1; };
    const double ppm1[] = {8.5, 9.25, 6.5, 10.0, 8.123456789};
    const double ppm2[] = {120.0, 125.5, 112.25, 130.0, 120.0};
    const double width1[] = {0.05, 0.10, 0.03, 0.0, 0.05};
    const double width2[] = {0.4, 1.0, 0.3, 0.0, 0.4};
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_NEAR(list.position(i, 0), index1(ppm1[i]), 1e-9) << i;
        EXPECT_NEAR(list.position(i, 1), index2(ppm2[i]), 1e-9) << i;
        EXPECT_NEAR(list.bounds(i, 0), double(float(width1[i])) * 100.0, 1e-9) << i;
        EXPECT_NEAR(list.bounds(i, 1), double(float(width2[i])) * 20.0, 1e-9) << i;
    }
    EXPECT_EQ(list.position(3, 0), -1.0);  // the edge shift
}

TEST(PeakintPeakList, ColumnsFoundByTheirTitles)
{
    // Other dimension names, another column order and a title line with
    // leading blanks and tabs.
    const PeakList list = readList("peakint_peaklist_order",
                                   "x\nH1 C13 extra\n\n\n\n"
                                   "\tC13.B C13.P H1.B junk H1.L H1.P\n"
                                   "7 0.5 121.0 0.04 q {A 1} 8.25 n n n n n n n n n n 0\n"
                                   "8 0.5 121.0 0.04 q {B} 8.75 n n n n n n n n n n 0 extra\n");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.label(0), "A 1");
    EXPECT_EQ(list.label(1), "B");
    EXPECT_NEAR(list.position(0, 0), (10.0 - 8.25) * 100 - 1, 1e-9);
    EXPECT_NEAR(list.position(1, 0), (10.0 - 8.75) * 100 - 1, 1e-9);
    EXPECT_NEAR(list.position(0, 1), (130.0 - 121.0) * 20 - 1, 1e-9);
    EXPECT_NEAR(list.bounds(0, 0), double(0.04f) * 100, 1e-9);
    EXPECT_NEAR(list.bounds(0, 1), 0.5 * 20, 1e-9);
}

TEST(PeakintPeakList, VerboseCountAndEmptyList)
{
    const std::string dir = freshDir("peakint_peaklist_verbose");
    std::string text = peakListHeader();
    for (int k = 0; k < 25; ++k)
        text += peakLine({std::to_string(k), "{x}", 8.0, 0.05, 120.0, 0.4, k % 8 == 3 ? "-1" : "0"});
    writeFile(dir + "/peaks.xpk", text);
    writeFile(dir + "/empty.xpk", peakListHeader());
    testing::internal::CaptureStdout();
    PeakList list;
    EXPECT_EQ(list.read(dir + "/peaks.xpk", referencedSpectrum(), true), 22);
    PeakList empty;
    EXPECT_EQ(empty.read(dir + "/empty.xpk", referencedSpectrum(), true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "22 peaks found\n\n0 peaks found\n\n");
}

TEST(PeakintPeakList, BrokenListsEndTheRun)
{
    struct Case {
        std::string name;
        std::string text;
        std::string err;
        int status;
    };
    const std::string header = peakListHeader();
    const std::string good = peakLine({"1", "{1.HN}", 8.5, 0.05, 120.0, 0.4});
    const std::string shortLine = "1 {1.HN} 8.5 0.02 0.05 ++ 0.0 {?} {1.N} 120\n";
    const Case cases[] = {
        {"missing.xpk", "", "ERROR: Unable to open 'missing.xpk'\n", 1},
        // A column that a line lacks is an error like every other.
        {"blank.xpk", header + good + "\n" + good, "Column index (17) exceeds maximum (0)\n", 1},
        {"short.xpk", header + shortLine, "Column index (17) exceeds maximum (10)\n", 1},
        {"onename.xpk", "x\nHN\n\n\n\nHN.L HN.P\n", "Column index (1) exceeds maximum (1)\n", 1},
        {"nolines.xpk", "only one line\n", "Column index (0) exceeds maximum (0)\n", 1},
        // A title beyond the data line's last column.
        {"late.xpk",
         "x\nHN N15\n\n\n\nHN.L HN.B N15.P N15.B a b c d e f g h i j k l m n o p q HN.P\n"
         "1 {a} 0.1 120 0.4 a b c d e f g h i j k l 0\n",
         "Column index (22) exceeds maximum (18)\n", 1},
        // Every title must be there.
        {"nolabel.xpk", "x\nHN N15\n\n\n\nHN.P HN.B N15.P N15.B N15.L\n",
         "ERROR: Column 'HN.L' not found in the peak list 'nolabel.xpk'\n", 1},
        {"nowidth.xpk", "x\nHN N15\n\n\n\nHN.L HN.P HN.B N15.P N15.W\n",
         "ERROR: Column 'N15.B' not found in the peak list 'nowidth.xpk'\n", 1},
        {"case.xpk", "x\nHN N15\n\n\n\nHN.L hn.P HN.B N15.P N15.B\n",
         "ERROR: Column 'HN.P' not found in the peak list 'case.xpk'\n", 1},
        // Positions and widths must be numbers that points can be made of.
        {"nan.xpk", header + good + peakLine({"2", "{2}", std::nan(""), 0.05, 120.0, 0.4}),
         "ERROR: Line 8 of 'nan.xpk': peak position or width is not a finite number.\n", 1},
        {"inf.xpk", header + peakLine({"2", "{2}", 8.0, 0.05, 120.0, 1e39}),
         "ERROR: Line 7 of 'inf.xpk': peak position or width is not a finite number.\n", 1},
    };
    const std::string dir = freshDir("peakint_peaklist_errors");
    Plane plane(8, 8);
    writeFile(dir + "/s.ft2", nmrPipeBytes(pipeFileFor(plane, 1, 1), plane));
    for (const Case& c : cases) {
        writeFile(dir + "/peak.in", "BOXSIZE 0\nSPECTRUM s.ft2\nPEAKLIST " + c.name + "\n");
        if (!c.text.empty()) writeFile(dir + "/" + c.name, c.text);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fileExists(dir + "/peak.out")) << c.name;
    }
    // A directory opens as a stream but is no peak list, nor is it a spectrum.
    mkdir((dir + "/listdir").c_str(), 0755);
    struct DirCase {
        std::string input, err;
    };
    const DirCase dirCases[] = {
        {"BOXSIZE 0\nSPECTRUM s.ft2\nPEAKLIST listdir\n", "ERROR: Unable to open 'listdir'\n"},
        {"BOXSIZE 0\nSPECTRUM listdir\nPEAKLIST x.xpk\n", "ERROR: Unable to open 'listdir'\n"},
    };
    for (const DirCase& c : dirCases) {
        writeFile(dir + "/peak.in", c.input);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fileExists(dir + "/peak.out"));
    }
}

TEST(PeakintPeakList, ALineTooLongToHoldEndsTheRunWithAMessage)
{
    // The address-space limit would bind the emulator, not the program.
    if (std::string(PROGRAM_RUNNER) != "") GTEST_SKIP() << "runs under an emulator";
    const std::string dir = freshDir("peakint_peaklist_memory");
    Plane plane(8, 8);
    writeFile(dir + "/s.ft2", nmrPipeBytes(pipeFileFor(plane, 1, 1), plane));
    writeFile(dir + "/peak.in", "BOXSIZE 0\nSPECTRUM s.ft2\nPEAKLIST huge.xpk\n");
    // A 40 MB line where the dimension names stand.
    writeFile(dir + "/huge.xpk", "x\n" + std::string(40000000, 'H') + " N15\n\n\n\nHN.L\n");
    const RunResult r = runProgram(
        "/bin/sh", {"-c", "ulimit -v 45000 && exec \"$0\" -i peak.in -o peak.out", PEAKINT_BIN},
        dir);
    std::remove((dir + "/huge.xpk").c_str());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ERROR: Unable to allocate memory in routine main\n", r.err);
    EXPECT_FALSE(fileExists(dir + "/peak.out"));
}

namespace {

// A data line of the usual layout with column k replaced by text.
std::string withColumn(const ListedPeak& peak, int k, const std::string& text)
{
    std::istringstream in(peakLine(peak));
    std::vector<std::string> columns;
    for (std::string column; in >> column;) columns.push_back(column);
    columns[k] = text;
    std::string line;
    for (const std::string& column : columns) line += (line.empty() ? "" : " ") + column;
    return line + "\n";
}

// A run directory: an 8 x 8 spectrum s.ft2 of zeros and peak.in, which reads
// the peak list peaks.xpk with BOXSIZE 0.
std::string peakListRunDir(const std::string& name)
{
    const std::string dir = freshDir(name);
    Plane plane(8, 8);
    writeFile(dir + "/s.ft2", nmrPipeBytes(pipeFileFor(plane, 1, 1), plane));
    writeFile(dir + "/peak.in", "BOXSIZE 0\nSPECTRUM s.ft2\nPEAKLIST peaks.xpk\n");
    return dir;
}

// A peak inside that spectrum.
const ListedPeak kGoodPeak = {"1", "{1.HN}", 8.5, 0.05, 120.0, 0.4};

}  // namespace

// The peak number, positions and widths must each be one whole number; the
// run ends at the first line that holds anything else, before the output
// file is opened. Columns that are not read (labels, the other columns of
// the layout, every column of a deleted peak) may hold any text.
TEST(PeakintPeakList, MalformedNumbersAreRefusedAtTheirLine)
{
    const std::string dir = peakListRunDir("peakint_peaklist_malformed");
    const ListedPeak& good = kGoodPeak;
    struct Column {
        int k;
        std::string what;
        bool integer;
    };
    const Column columns[] = {
        {0, "the number column", true}, {2, "column 'HN.P'", false},
        {4, "column 'HN.B'", false},    {9, "column 'N15.P'", false},
        {11, "column 'N15.B'", false},
    };
    const std::vector<std::string> notIntegers = {"abc", "1.5", "1e1", "3abc", "0x", "--1"};
    const std::vector<std::string> notNumbers = {"abc", "8.5O1", "382.00x18", "1e3x", "0x", "--5",
                                                 "{8.5}"};
    for (const Column& c : columns)
        for (const std::string& token : c.integer ? notIntegers : notNumbers) {
            writeFile(dir + "/peaks.xpk",
                      peakListHeader() + peakLine(good) + withColumn(good, c.k, token));
            expectMalformed(dir, "ERROR: Line 8 of 'peaks.xpk': ", c.what, c.integer, token);
        }

    // Whole numbers of every form, and text in the columns that are not
    // read, give what the plain forms give.
    const ListedPeak second = {"16", "{x}", 8.5, 0.05, 120.0, 0.4};
    const ListedPeak third = {"8", "{ab}", 8.5, 0.05, 120.0, 0.4};
    const std::string forms = peakListHeader() + withColumn(good, 2, "+8.5e0") +
                              withColumn({"0x10", "{x}", 8.5, 0.05, 120.0, 0.4}, 11, ".4") +
                              withColumn({"010", "{ab}", 8.5, 0.05, 120.0, 0.4}, 5, "x?") +
                              "junk {gone} x y z ++ 0.000 {?} {?} q r s ++ 0.000 {?} a b -1 {?} 0\n";
    const std::string plain = peakListHeader() + peakLine(good) + peakLine(second) + peakLine(third);
    std::vector<RunResult> runs;
    std::vector<std::string> outputs;
    for (const std::string& list : {forms, plain}) {
        writeFile(dir + "/peaks.xpk", list);
        runs.push_back(runProgram(PEAKINT_BIN, {"-v", "-i", "peak.in", "-o", "peak.out"}, dir));
        outputs.push_back(readFile(dir + "/peak.out"));
    }
    EXPECT_EQ(runs[0].status, 0) << runs[0].err;
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0].find("  16\tx\t"), std::string::npos) << outputs[0];
    EXPECT_NE(runs[0].out.find("3 peaks found"), std::string::npos) << runs[0].out;
}

// A peak number is an int: a larger integer, of any form, ends the run at its
// line; the int limits themselves are read and written as they are.
TEST(PeakintPeakList, PeakNumbersBeyondIntAreRefusedAtTheirLine)
{
    const std::string dir = peakListRunDir("peakint_peaklist_out_of_range");
    const ListedPeak& good = kGoodPeak;
    const std::vector<std::string> beyond = {"4294967296",  "-99999999999", "2147483648",
                                             "-2147483649", "0x100000000",  "99999999999999999999"};
    for (const std::string& token : beyond) {
        writeFile(dir + "/peaks.xpk", peakListHeader() + peakLine(good) + withColumn(good, 0, token));
        expectOutOfRange(dir, "ERROR: Line 8 of 'peaks.xpk': ", "the number column", token);
    }

    writeFile(dir + "/peaks.xpk", peakListHeader() + withColumn(good, 0, "2147483647") +
                                      withColumn(good, 0, "-2147483648") +
                                      withColumn(good, 0, "-0x80000000"));
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string table = readFile(dir + "/peak.out");
    std::vector<std::string> numbers;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0) numbers.push_back(line.substr(2, line.find('\t') - 2));
    EXPECT_EQ(numbers, (std::vector<std::string>{"2147483647", "-2147483648", "-2147483648"}))
        << table;
}
