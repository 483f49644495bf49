// peakint's command line and input file: what they store, their messages and
// exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "MalformedRun.h"
#include "RunProgram.h"
#include "Settings.h"

namespace {

// Usage text that ends every bad command line; an empty argument list expects it alone, and every
// other case puts one specific error line before it.
const std::string kUsage =
    "valid parameters:\n"
    "  -i INPUT FILE\n"
    "  -o OUTPUT FILE\n"
    "  -v       verbose mode\n"
    "  -abs     absolute intensity\n";

// Settings read from an input file with the given text.
Settings readSettings(const std::string& dirName, const std::string& text)
{
    const std::string dir = freshDir(dirName);
    writeFile(dir + "/peak.in", text);
    // inputFileName must be set before readInputFile, which reads that name. Every text given here
    // carries both SPECTRUM and BOXSIZE, since ErrorsNameTheLine shows that a missing one ends the
    // run with status 1.
    Settings settings;
    settings.inputFileName = dir + "/peak.in";
    settings.readInputFile();
    return settings;
}

}  // namespace

TEST(PeakintCommandLine, BadArgumentsEndWithUsage)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Options are matched exactly and by case, so -vv, -V and -ABS are refused. A trailing -i or
    // -o with no value reports the missing file even after otherwise valid options.
    const Case cases[] = {
        {{}, kUsage},
        {{"-x"}, "ERROR: Parameter '-x' not understood.\n" + kUsage},
        {{"-vv"}, "ERROR: Parameter '-vv' not understood.\n" + kUsage},
        {{"-V"}, "ERROR: Parameter '-V' not understood.\n" + kUsage},
        {{"-i", "a.in", "-ABS"}, "ERROR: Parameter '-ABS' not understood.\n" + kUsage},
        {{"-i"}, "ERROR: No input file specified\n" + kUsage},
        {{"-v", "-o", "out", "-i"}, "ERROR: No input file specified\n" + kUsage},
        {{"-i", "a.in", "-o"}, "ERROR: No output file specified\n" + kUsage},
    };
    const std::string dir = freshDir("peakint_cmdline");
    for (const Case& c : cases) {
        const RunResult r = runProgram(PEAKINT_BIN, c.args, dir);
        // The streamed c.err labels a failing expectation with its case.
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(PeakintCommandLine, InputFileThatCannotBeOpened)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The value after -i is taken as it is, even when it looks like an option.
    const Case cases[] = {
        {{"-i", "missing.in", "-o", "x.out"}, "ERROR: Unable to open 'missing.in'\n"},
        {{"-o", "x.out"}, "ERROR: Unable to open ''\n"},
        {{"-i", "-o"}, "ERROR: Unable to open '-o'\n"},
        {{"-i", "first.in", "-i", "second.in"}, "ERROR: Unable to open 'second.in'\n"},
        {{"-i", "indir", "-o", "x.out"}, "ERROR: Unable to open 'indir'\n"},
    };
    // An open failure prints only its own error line and no usage. Without -i the name stays empty
    // and prints as ''. A repeated -i keeps the last value, and a directory counts as unopenable.
    const std::string dir = freshDir("peakint_cmdline_open");
    // first.in opens fine, so the failure in the -i first.in -i second.in case proves the later
    // value replaced the earlier one.
    writeFile(dir + "/first.in", "SPECTRUM a.ft2\nBOXSIZE 1\n");
    mkdir((dir + "/indir").c_str(), 0755);
    for (const Case& c : cases) {
        const RunResult r = runProgram(PEAKINT_BIN, c.args, dir);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // No failing case leaves an output file, so the input is opened before the output file.
    EXPECT_FALSE(fileExists(dir + "/x.out"));
}

TEST(PeakintCommandLine, OptionsAreStored)
{
    // argv[0] is the program name. The value after -i is kept even though it starts with '-'. The
    // -v after it is still read as an option, and the second -o replaces "first" with "-second".
    std::vector<std::string> args = {"peakint", "-abs", "-o", "first", "-i",
                                     "-name",   "-v",   "-o", "-second"};
    std::vector<char*> argv;
    // argv holds pointers into the strings' buffers, so args must outlive the parseArguments call.
    for (std::string& a : args) argv.push_back(a.data());
    Settings settings;
    settings.parseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(settings.verbose());
    EXPECT_TRUE(settings.absolute());
    EXPECT_EQ(settings.inputFile(), "-name");
    EXPECT_EQ(settings.outputFile(), "-second");
}

TEST(PeakintInputFile, ErrorsNameTheLine)
{
    struct Case {
        std::string text;
        std::string err;
    };
    const Case cases[] = {
        {"BOXSIZE 1\n\n# note\nCOLOUR red\n", "ERROR (line 4): 'COLOUR' not recognized.\n"},
        {"SPECTRUMS a.ft2\n", "ERROR (line 1): 'SPECTRUMS' not recognized.\n"},
        {"FIELD\n", "ERROR(line #1): No FIELD specified.\n"},
        {"\n, \t\nfield ,\n", "ERROR(line #3): No FIELD specified.\n"},
        {"BOXSIZE\n", "ERROR(line #1): No BOXSIZE specified.\n"},
        {"PEAKLIST\n", "ERROR(line #1): No PEAKLIST specified.\n"},
        {"SPECTRUM\n", "ERROR(line #1): No SPECTRUM specified.\n"},
        {"TOLERANCE 20\n", "ERROR(line #1): Insufficent parameters.\n"},
        {"TOLERANCE\n", "ERROR(line #1): Insufficent parameters.\n"},
        {"BOXSIZE -1 2\n", "ERROR(line #1): Negative BOXSIZE (-1).\n"},
        {"BOXSIZE 1 -3\n", "ERROR(line #1): Negative BOXSIZE (-3).\n"},
        {"BOXSIZE -4\n", "ERROR(line #1): Negative BOXSIZE (-4).\n"},
        {"BOXSIZE -99999999999\n",
         "ERROR(line #1): BOXSIZE has an out-of-range integer '-99999999999'.\n"},
        {"SPECTRUM a.ft2 1.0\nSPECTRUM b.ft2\n", "ERROR(line #2): Insufficent parameters.\n"},
        {"SPECTRUM a.ft2\nSPECTRUM b.ft2 1.0\n", "ERROR(line #2): Insufficent parameters.\n"},
        {"SPECTRUM a.ft2 1 2\n\nSPECTRUM b.ft2 1\n", "ERROR(line #3): Insufficent parameters.\n"},
        {"SPECTRUM a.ft2 1\nSPECTRUM\n", "ERROR(line #2): No SPECTRUM specified.\n"},
        {"BOXSIZE 1\nPEAKLIST a.xpk\n", "ERROR: No SPECTRUM specified.\n"},
        {"", "ERROR: No SPECTRUM specified.\n"},
        // Without a box the run cannot measure anything.
        {"SPECTRUM a.ft2\n", "ERROR: No BOXSIZE specified.\n"},
        // A ditto mark needs an earlier value to repeat.
        {"SPECTRUM a.ft2 \"\n", "ERROR(line #1): No earlier PARAMETERS value to repeat for '\"'.\n"},
        {"SPECTRUM a.ft2 1 \"\n",
         "ERROR(line #1): No earlier PARAMETERS value to repeat for '\"'.\n"},
        // Infinite or undefined tolerances could never be searched or folded.
        {"TOLERANCE inf 10\n", "ERROR(line #1): TOLERANCE is not a finite number.\n"},
        {"TOLERANCE 10 nan\n", "ERROR(line #1): TOLERANCE is not a finite number.\n"},
        {"TOLERANCE 10 1e999\n", "ERROR(line #1): TOLERANCE is not a finite number.\n"},
    };
    const std::string dir = freshDir("peakint_input_errors");
    for (const Case& c : cases) {
        writeFile(dir + "/peak.in", c.text);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
        // Any input error ends the run before peak.out is created.
        EXPECT_FALSE(fileExists(dir + "/peak.out")) << c.text;
    }
}

TEST(PeakintInputFile, VerboseBoxSizeLine)
{
    const std::string dir = freshDir("peakint_verbose_box");
    // Each half width h gives 2h+1 points: 2 gives 5 and 1 gives 3. The line appears before the
    // spectrum open error, so it is printed while the input file is read.
    writeFile(dir + "/peak.in", "boxsize 2 1\nSpectrum missing.ft2\n");
    const RunResult r = runProgram(PEAKINT_BIN, {"-v", "-i", "peak.in", "-o", "o"}, dir);
    EXPECT_EQ(r.out, "Box size = 5 x 3\n\n");
    EXPECT_EQ(r.err, "ERROR: Unable to open 'missing.ft2'\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PeakintInputFile, BoxSizeForms)
{
    struct Case {
        std::string line;
        int h1, h2;
    };
    // Exactly two values set each dimension. One value, or three or more tokens, set both
    // dimensions to the first value, which is why "2 x 4" never reads x. Values are read with
    // automatic base: 010 is 8, 0x10 is 16 and 0X1f is 31. "-0" is accepted as 0, and a later
    // BOXSIZE line replaces an earlier one.
    const Case cases[] = {
        {"BOXSIZE 2", 2, 2},
        {"BOXSIZE 2 1", 2, 1},
        {"BOXSIZE 2 1 7", 2, 2},
        {"BOXSIZE 2 1 7 9", 2, 2},
        {"BOXSIZE 010", 8, 8},
        {"BOXSIZE 0x10 3", 16, 3},
        {"BOXSIZE 1 1", 1, 1},
        {"BOXSIZE\t1\t1", 1, 1},
        {"BOXSIZE,1,1", 1, 1},
        {"BOXSIZE , 1 ,\t, 1", 1, 1},
        {"  \tBoxSize +3 0", 3, 0},
        {"BOXSIZE 2 x 4", 2, 2},  // the token after two values is not read
        {"BOXSIZE 2147483647 0x7fffffff", 2147483647, 2147483647},
        {"BOXSIZE 9\nBOXSIZE 4 5", 4, 5},
        {"BOXSIZE 0X1f -0", 31, 0},
    };
    for (const Case& c : cases) {
        // The appended SPECTRUM line supplies the spectrum that every accepted file needs.
        const Settings s = readSettings("peakint_boxsize", c.line + "\nSPECTRUM a.ft2\n");
        EXPECT_EQ(s.boxSize(0), c.h1) << c.line;
        EXPECT_EQ(s.boxSize(1), c.h2) << c.line;
    }
}

TEST(PeakintInputFile, KeywordsCommentsAndValues)
{
    // Comments may follow spaces or commas. FIELD keeps only its first token, and extra tokens
    // after PeakList are ignored; file names keep their case. A ditto mark repeats the previous
    // spectrum's parameter, so two.ft2 and three.ft2 get "Delay". "\r" stays in "0.5\r" because
    // only spaces, tabs and commas separate tokens.
    const Settings s = readSettings(
        "peakint_keywords",
        "  # a comment line\n"
        "#FIELD 800\n"
        ",,#BOXSIZE -5\n"
        "\n"
        "field 600.13 MHz\n"
        "PeakList Peaks.XPK extra\n"
        "tolerance +.125e2, 0x10\n"
        "BOXSIZE 1\n"
        "SPECTRUM One.ft2\tDelay\n"
        "spectrum two.ft2 \"\n"
        "SPECTRUM three.ft2 \"\n"
        "SPECTRUM four.ft2 0.5\r\n");
    EXPECT_EQ(s.fieldText, "600.13");
    EXPECT_EQ(s.peakListFile(), "Peaks.XPK");
    EXPECT_DOUBLE_EQ(s.tolerance1(), 12.5);
    EXPECT_DOUBLE_EQ(s.tolerance2(), 16.0);  // strtod reads hexadecimal too
    ASSERT_EQ(s.spectrumCount(), 4);
    EXPECT_EQ(s.spectrumFile(0), "One.ft2");
    EXPECT_EQ(s.spectrumFile(1), "two.ft2");
    EXPECT_EQ(s.parameters1,
              (std::vector<std::string>{"Delay", "Delay", "Delay", "0.5\r"}));
    EXPECT_TRUE(s.parameters2.empty());
    EXPECT_FALSE(s.firstSpectrumLine);
    // Three tokens means keyword, file and one parameter, which is why parameters2 stays empty.
    EXPECT_EQ(s.spectrumTokenCount, 3);
}

TEST(PeakintInputFile, DefaultsAndLastLineWithoutEnd)
{
    // The final line has no newline yet is still read. The values checked below are the defaults
    // that apply when TOLERANCE, FIELD and PEAKLIST are absent.
    const Settings s = readSettings("peakint_defaults", "BOXSIZE 1\nSPECTRUM a.ft2");
    EXPECT_EQ(s.tolerance1(), 10.0);
    EXPECT_EQ(s.tolerance2(), 10.0);
    EXPECT_EQ(s.fieldText, "");
    EXPECT_EQ(s.peakListFile(), "");
    ASSERT_EQ(s.spectrumCount(), 1);
    EXPECT_EQ(s.spectrumFile(0), "a.ft2");
    EXPECT_FALSE(s.verbose());
    EXPECT_FALSE(s.absolute());
}

TEST(PeakintInputFile, HeaderLinesOfTheOutput)
{
    struct Case {
        std::string text;
        std::string field, spectrum2, parameters2;
    };
    // writeField writes nothing without FIELD, even when FIELD comes after the spectra. Index 1 is
    // the second spectrum. Parameters are joined by a tab: the ditto in "20 \"" repeats x from the
    // first line, which gives "20\tx".
    const Case cases[] = {
        {"SPECTRUM a.ft2\nSPECTRUM b.ft2\n", "", "# SPECTRUM 2: b.ft2\n", ""},
        {"FIELD 600.13 MHz\nSPECTRUM a.ft2 10\nSPECTRUM b.ft2 \"\n",
         "# FIELD(MHz): 600.13\n#\n", "# SPECTRUM 2: b.ft2\n", "# PARAMETERS: 10\n"},
        {"SPECTRUM a.ft2 10 x\nSPECTRUM b.ft2 20 \"\nFIELD 500\n", "# FIELD(MHz): 500\n#\n",
         "# SPECTRUM 2: b.ft2\n", "# PARAMETERS: 20\tx\n"},
    };
    for (const Case& c : cases) {
        // BOXSIZE 0 is accepted, giving a single point per dimension.
        const Settings s = readSettings("peakint_headers", "BOXSIZE 0\n" + c.text);
        std::ostringstream field, spectrum, parameters;
        s.writeField(field);
        s.writeSpectrum(1, spectrum);
        s.writeParameters(1, parameters);
        EXPECT_EQ(field.str(), c.field) << c.text;
        EXPECT_EQ(spectrum.str(), c.spectrum2) << c.text;
        EXPECT_EQ(parameters.str(), c.parameters2) << c.text;
    }
}

// A number is one whole token as strtod reads it, a box half width one whole
// integer as strtol reads it with automatic base; anything else ends the run
// at its line before the output file is opened.
TEST(PeakintInputFile, MalformedNumbersAreRefusedAtTheirLine)
{
    struct Position {
        std::string line;  // '@' stands for the token
        std::string keyword;
        bool integer;
    };
    // '@' is replaced by each token. integer picks the token list and the kind of message that
    // expectMalformed expects.
    const Position positions[] = {
        {"BOXSIZE @", "BOXSIZE", true},
        {"boxsize @ 1", "BOXSIZE", true},
        {"BOXSIZE 1 @", "BOXSIZE", true},
        {"TOLERANCE @ 10", "TOLERANCE", false},
        {"TOLERANCE 10 @", "TOLERANCE", false},
    };
    // Each token either has no digits that strtol or strtod accept, or leaves characters after
    // them. For example, strtol stops at the '.' of "1.5" and the 'e' of "1e1", while strtod stops
    // at the 'O' of "24.5O90".
    const std::vector<std::string> notIntegers = {"abc", "1.5", "1e1", "3abc", "0x", "--1", "+"};
    const std::vector<std::string> notNumbers = {"abc", "24.5O90", "382.00x18", "1e3x",
                                                 "0x",  "--5",     "1e",        "."};
    const std::string dir = freshDir("peakint_input_malformed");
    for (const Position& p : positions)
        for (const std::string& token : p.integer ? notIntegers : notNumbers) {
            std::string line = p.line;
            line.replace(line.find('@'), 1, token);
            writeFile(dir + "/peak.in", "FIELD 600\n" + line + "\nSPECTRUM a.ft2\n");
            expectMalformed(dir, "ERROR(line #2): ", p.keyword, p.integer, token);
        }
}

// A box half width is an int: a larger integer, of any form, ends the run at
// its line; the largest int is read.
TEST(PeakintInputFile, IntegersBeyondIntAreRefusedAtTheirLine)
{
    const std::string positions[] = {"BOXSIZE @", "boxsize @ 1", "BOXSIZE 1 @"};
    // Each value lies just outside int in some base: 2147483648, 0x80000000 and octal 020000000000
    // all equal 2^31. -2147483649 and -0x80000001 are one below the smallest int, and the
    // twenty-digit value exceeds long as well.
    const std::vector<std::string> beyond = {
        "99999999999", "2147483648",          "0x80000000", "020000000000",
        "-2147483649", "99999999999999999999", "-0x80000001"};
    const std::string dir = freshDir("peakint_input_out_of_range");
    for (const std::string& position : positions)
        for (const std::string& token : beyond) {
            std::string line = position;
            line.replace(line.find('@'), 1, token);
            writeFile(dir + "/peak.in", "FIELD 600\n" + line + "\nSPECTRUM a.ft2\n");
            expectOutOfRange(dir, "ERROR(line #2): ", "BOXSIZE", token);
        }
}
