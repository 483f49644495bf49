// The input file reader through the real program: token counts, order rules,
// conversions and messages, compared whole (standard output, standard error,
// exit status). Every case stops at an error, so nothing after the reader runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RunProgram.h"

namespace {

// One program run: the input text written to case.in, any extra command-line options, and the
// standard error, standard output and exit status that the run must produce; what labels every
// failed expectation.
struct Case {
    const char* what;
    std::string input;
    std::string err;
    // Most cases expect nothing on standard output; the cases that reach the "#ERROR" message
    // about adjustable parameters expect it here, because that message goes to standard output and
    // the others go to standard error.
    std::string out = "";
    // Appended after the default "-i case.in -o case.out"; cases that pass a second "-i" expect
    // the open error to name the later file, and "-noerr" switches the error column off.
    std::vector<std::string> options = {};
    // Defaults to 1 because nearly every case ends at an error; the one run that only warns sets
    // 0.
    int status = 1;
};

// One x value, no index digits; parameters a, b.
const std::string exp2 = "FUNCTION Exp2\n";
// Three x values, two index digits; dw "00", kex "10", papb "10", R20 "11".
const std::string richards = "FUNCTION CPMG_Richards\n";
const std::string richardsSet =
    richards + "SET s\nPAR dw 100\nPAR kex 1000\nPAR papb 0.01\nPAR R20 10\n";

// The line text is echoed as written (for example "jack1 x"), while the keyword is given in its
// canonical form ("JACK"), so prefixes such as "#" or "1" and lower case never reach the first
// half of the message.
std::string wrongCount(const std::string& kw, int line, const std::string& text)
{
    return "ERROR: The number of parameters for '" + kw + "' is wrong.\nLine " +
           std::to_string(line) + ": " + text + "\n";
}

std::string wrongRange(const std::string& kw, int line, const std::string& text)
{
    return "ERROR: Keyword '" + kw + "' has a wrong parameter range.\nLine " +
           std::to_string(line) + ": " + text + "\n";
}

// Many cases end with a "DAT" line: an unrecognized keyword there shows that every earlier line
// was accepted, since reading stops at the first error.
std::string notRecognized(const std::string& kw, int line, const std::string& text)
{
    return "ERROR: Keyword '" + kw + "' not recognized.\nLine " + std::to_string(line) +
           ": " + text + "\n";
}

std::string atLine(const std::string& message, int line, const std::string& text)
{
    return message + "Line " + std::to_string(line) + ": " + text + "\n";
}

// No line number follows this message, and one run can print it more than once, as the case that
// expects it twice shows.
const std::string noFunction = "ERROR: No 'FUNCTION' specified.\n";

// All cases share one directory and one case.in, rewritten before each run, so they run strictly
// in order; each expectation is tagged with the case label so a failure names its case.
void runCases(const std::string& dirName, const std::vector<Case>& cases)
{
    const std::string dir = freshDir(dirName);
    for (const Case& c : cases) {
        writeFile(dir + "/case.in", c.input);
        // The paths are relative and resolve inside dir, which runProgram is given as its third
        // argument.
        std::vector<std::string> args = {"-i", "case.in", "-o", "case.out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runProgram(KIVAR_BIN, args, dir);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

}  // namespace

TEST(InputFile, TokenCountsOfEveryKeyword)
{
    // Expected counts follow from the accepted forms: with three x values, "CALC REX r 1 2 3 11"
    // has seven tokens (keyword, type, label, three x values, index), so six and eight both fail.
    // DATA with an index needs seven with the error column, and five are too few under -noerr. For
    // one x value, PLOT may have seven tokens, so eight fail; PLOT2 needs eight, so seven fail.
    runCases("input_counts", {
        {"FUNCTION alone", "FUNCTION\n", wrongCount("FUNCTION", 1, "FUNCTION")},
        {"FUNCTION twice named", "FUNCTION Exp2 Exp3\n",
         wrongCount("FUNCTION", 1, "FUNCTION Exp2 Exp3")},
        {"METHOD alone", exp2 + "METHOD\n", wrongCount("METHOD", 2, "METHOD")},
        {"METHOD with 7 tokens", exp2 + "METHOD ONE 1 2 3 4 5\n",
         wrongCount("METHOD", 2, "METHOD ONE 1 2 3 4 5")},
        {"a comment after the tokens counts", exp2 + "METHOD ONE # a b c d\n",
         wrongCount("METHOD", 2, "METHOD ONE # a b c d")},
        {"JACK with a token", exp2 + "JACK 1\n", wrongCount("JACK", 2, "JACK 1")},
        {"JACK1 with a token", exp2 + "jack1 x\n", wrongCount("JACK", 2, "jack1 x")},
        {"MONTE alone", exp2 + "MONTE\n", wrongCount("MONTE", 2, "MONTE")},
        {"MONTE1 with 3 tokens", exp2 + "MONTE1 5 6\n", wrongCount("MONTE", 2, "MONTE1 5 6")},
        {"CALC for x dimension 3 with 6 tokens", richards + "CALC REX r 1 2 3\n",
         wrongCount("CALC", 2, "CALC REX r 1 2 3")},
        {"CALC for x dimension 3 with 8 tokens", richards + "CALC REX r 1 2 3 11 9\n",
         wrongCount("CALC", 2, "CALC REX r 1 2 3 11 9")},
        {"PLOT alone", exp2 + "PLOT\n", wrongCount("PLOT", 2, "PLOT")},
        {"PLOT with dimX + 7 tokens", exp2 + "PLOT p 1 0 1 2 3 4\n",
         wrongCount("PLOT", 2, "PLOT p 1 0 1 2 3 4")},
        {"PLOT2 with dimX + 6 tokens", exp2 + "PLOT2 p 1 0 1 2 3\n",
         wrongCount("PLOT2", 2, "PLOT2 p 1 0 1 2 3")},
        {"GPAR with 3 tokens", exp2 + "GPAR g 1\n", wrongCount("GPAR", 2, "GPAR g 1")},
        {"GREST with 7 tokens", exp2 + "GREST g 1 2 3 4 5\n",
         wrongCount("GREST", 2, "GREST g 1 2 3 4 5")},
        {"GFIXED with 2 tokens", exp2 + "GFIXED g\n", wrongCount("GFIXED", 2, "GFIXED g")},
        {"SET alone", exp2 + "SET\n", wrongCount("SET", 2, "SET")},
        {"#SET with 3 tokens", exp2 + "#set a b\n", wrongCount("SET", 2, "#set a b")},
        {"PAR with 2 tokens", exp2 + "SET s\nPAR a\n", wrongCount("PAR", 3, "PAR a")},
        {"PAR with 7 tokens", exp2 + "SET s\nPAR a 1 2 3 4 5\n",
         wrongCount("PAR", 3, "PAR a 1 2 3 4 5")},
        {"REST with 3 tokens", exp2 + "SET s\nREST a 1\n", wrongCount("REST", 3, "REST a 1")},
        {"FIXED with 4 tokens", exp2 + "SET s\nFIXED a 1 2\n",
         wrongCount("FIXED", 3, "FIXED a 1 2")},
        {"DATA without its error", exp2 + "SET s\nDATA 0.1 10\n",
         wrongCount("DATA", 3, "DATA 0.1 10")},
        {"DATA with dimX + 5 tokens", exp2 + "SET s\nDATA 1 2 3 4 5\n",
         wrongCount("DATA", 3, "DATA 1 2 3 4 5")},
        {"DATA with an index, without its error", richardsSet + "DATA 1 2 3 11 5\n",
         wrongCount("DATA", 7, "DATA 1 2 3 11 5")},
        {"DATA with an index and 8 tokens", richardsSet + "DATA 1 2 3 11 5 1 9\n",
         wrongCount("DATA", 7, "DATA 1 2 3 11 5 1 9")},
        {"DATA without y under -noerr", richardsSet + "DATA 1 2 3 11\n",
         wrongCount("DATA", 7, "DATA 1 2 3 11"), "", {"-noerr"}},
        {"unknown keyword", exp2 + "DAT 1 2\n", notRecognized("DAT", 2, "DAT 1 2")},
    });
}

TEST(InputFile, RangesIndexesAndOrderRules)
{
    // Several cases fix which check comes first: a reversed PAR range is reported before the name
    // "dw" (not an Exp2 parameter) is looked up, and DATA before SET is reported before its
    // missing tokens.
    runCases("input_rules", {
        {"GPAR reversed", exp2 + "GPAR g 2 1\n", wrongRange("GPAR", 2, "GPAR g 2 1")},
        {"GREST reversed", exp2 + "GREST g 2 1 3\n", wrongRange("GREST", 2, "GREST g 2 1 3")},
        {"REST reversed", exp2 + "SET s\nREST a 2 1\n", wrongRange("REST", 3, "REST a 2 1")},
        {"PAR reversed, before its name is checked", exp2 + "SET s\nPAR dw 200 100\n",
         wrongRange("PAR", 3, "PAR dw 200 100")},
        {"PLOT xlo above xhi", exp2 + "PLOT p 1 0 5 2 10\n",
         wrongRange("PLOT", 2, "PLOT p 1 0 5 2 10")},
        {"PAR before SET", exp2 + "PAR a 1\n",
         atLine("ERROR: Keyword 'PAR' cannot preceed the 'SET' keyword.\n", 2, "PAR a 1")},
        {"REST before SET", exp2 + "REST a 1 2\n",
         atLine("ERROR: Keyword 'REST' cannot preceed the 'SET' keyword.\n", 2, "REST a 1 2")},
        {"FIXED before SET", exp2 + "FIXED a 1\n",
         atLine("ERROR: Keyword 'FIXED' cannot preceed the 'SET' keyword.\n", 2, "FIXED a 1")},
        {"DATA before SET, before its count", exp2 + "DATA\n",
         atLine("ERROR: Keyword 'DATA' cannot preceed the 'SET' keyword.\n", 2, "DATA")},
        {"index token too long", richardsSet + "DATA 1 2 3 123 5 1\n",
         atLine("ERROR: Index is not defined correctly.\n", 7, "DATA 1 2 3 123 5 1")},
        {"CALC for a model without index digits", exp2 + "CALC REX r 1 x\n",
         atLine("ERROR: Index is not defined correctly.\n", 2, "CALC REX r 1 x")},
        {"PLOT2 reads an index for every model", exp2 + "PLOT2 p 1 0 1 2 3 4\n",
         atLine("ERROR: Index is not defined correctly.\n", 2, "PLOT2 p 1 0 1 2 3 4")},
        {"lines before FUNCTION are read with the message", "SET s\nGPAR g 1 2\nfunction Exp2\nDAT\n",
         noFunction + noFunction + notRecognized("DAT", 4, "DAT")},
        {"MONTE 1", exp2 + "MONTE 1\n",
         "ERROR: Monte Carlo simulations require more than 2 iterations.\n"},
        {"MONTE1 0x1", exp2 + "MONTE1 0x1\n",
         "ERROR: Monte Carlo simulations require more than 2 iterations.\n"},
        {"MONTE 2 is accepted", exp2 + "MONTE 2\nDAT\n", notRecognized("DAT", 3, "DAT")},
        {"MONTE without errors", exp2 + "MONTE 100\n",
         "ERROR: Unable to perform Monte Carlo error analysis without a measure of\n"
         " the uncertainty of each point.\n",
         "", {"-noerr"}},
        {"unknown method", exp2 + "METHOD SIMPLEX\n",
         "ERROR: Optimization type 'SIMPLEX' not recognized.\n"
         "Valid methods are INIT, GRID, ONE, ONEEX, RANDOM and MCMIN.\n"},
        {"MCMIN without its scale", exp2 + "METHOD mcmin 20\n",
         "ERROR: insufficient options for METHOD MCMIN\n"},
        {"unknown CALC type", richards + "CALC RDC r 1 2 3 11\n",
         "ERROR: CALC 'RDC' is not recognized.\n"},
        {"unknown input file", "", "ERROR: Unable to open 'missing.in'\n", "",
         {"-i", "missing.in"}},
        {"a directory as input file", "", "ERROR: Unable to open '.'\n", "", {"-i", "."}},
    });
}

TEST(InputFile, ParameterNamesAndDeclarations)
{
    // CPMG_Richards gives R20 two index digits and dw none, so "R20_1" lacks one index and "dw_1"
    // has one too many. A point with index 12 needs "R20_1_2", which only "R20_1_1" was declared
    // against. Two points for two parameters drop the set, and no data then leaves more adjustable
    // parameters than points. "GPAR g 1 2 1 1.5" holds g at its initial value 1.5, and the run
    // with three points and an unused global exits 0.
    runCases("input_names", {
        {"too few indices", richards + "SET s\nPAR R20_1 5\n",
         "ERROR: Insufficient indices on par 'R20_1'\n"},
        {"index on a parameter without index digits", richards + "SET s\nPAR dw_1 5\n",
         "ERROR: Parameter name 'dw_1' has too many indices\n"},
        {"trailing underscore", richards + "SET s\nFIXED R20_1_ 5\n",
         "ERROR: Badly constructed parameter 'R20_1_'\n"},
        {"unknown name", richards + "SET s\nREST foo 1 2\n",
         "ERROR: Parameter name 'foo' unrecognized.\n"
         "Valid parameter names for the model:\t'dw'\t'kex'\t'papb'\t'R20'\n"},
        {"global names compare exactly", richards + "GPAR K 1 2\nSET s\nPAR kex k\n",
         "ERROR: Set 's' par 'kex' references unknown variable 'k'\n"},
        {"point without a matching declaration",
         richards + "SET s\nPAR dw 100\nPAR kex 1000\nPAR papb 0.01\nPAR R20_1_1 10\n"
                    "DATA 1 2 3 12 5 1\n",
         "ERROR: Set 's' missing declaration ofparameter 'R20_1_2'\n"},
        {"set with too few points, then none left",
         exp2 + "SET s\nPAR a 1\nPAR b 1\nDATA 0 1 1\nDATA 1 2 1\n", "",
         "WARNING: Too few data points. 's' is omitted.\n"
         "#ERROR: More adjustable parameters than data points.\n"},
        {"an unused global is held and leaves the degrees of freedom",
         exp2 + "GPAR g 1 2\nSET s\nPAR a 1\nPAR b 1\nDATA 0 1 1\nDATA 1 2 1\nDATA 2 3 1\n",
         "WARNING: No data point depends on GLOBAL::g; it is held at 1.\n", "", {}, 0},
        {"an unused global and no data",
         exp2 + "GPAR g 1 2 1 1.5\n",
         "WARNING: No data point depends on GLOBAL::g; it is held at 1.5.\n",
         "#ERROR: More adjustable parameters than data points.\n"},
        {"no data set at all", exp2 + "METHOD ONE\n", "",
         "#ERROR: More adjustable parameters than data points.\n"},
    });
}

// Every character of an index token is a decimal digit; a parameter name's
// index values are decimal digits too.
TEST(InputFile, IndexDigitsAreDecimalDigits)
{
    const std::string badIndex = "ERROR: Index is not defined correctly.\n";
    std::vector<Case> cases;
    // Each token contains at least one character outside 0-9, so the index check must refuse it
    // even where strtol or strtod would read a prefix or a sign.
    for (const char* token : {"0a", "a1", "0x", "0.", "+1", "-1", "\xd9\xa1"}) {
        const std::string data = std::string("DATA 500 * 509.3357 ") + token + " 19.9529 0.4";
        cases.push_back({token, richardsSet + data + "\n", atLine(badIndex, 7, data)});
    }
    // CALC, PLOT and PLOT2 read their index token with the same rule, each placed so that the
    // token count itself is right.
    const char* calc = "CALC REX r 1 2 3 1x";
    const char* plot = "PLOT p 1 2 3 x1";
    const char* plot2 = "PLOT2 p 1 2 3 1: 1 0 10 5";
    cases.push_back({calc, richards + calc + "\n", atLine(badIndex, 2, calc)});
    cases.push_back({plot, richards + plot + "\n", atLine(badIndex, 2, plot)});
    cases.push_back({plot2, richards + plot2 + "\n", atLine(badIndex, 2, plot2)});
    const std::string names = "Valid parameter names for the model:\t'dw'\t'kex'\t'papb'\t'R20'\n";
    // An index part in a parameter name that is not all decimal digits makes the whole name
    // unrecognized, rather than causing an index error.
    for (const char* name : {"R20_x_1", "R20_0x1_2", "kex_1.", "R20_1_+2"})
        cases.push_back({name, richards + "SET s\nPAR " + name + " 10\n",
                         "ERROR: Parameter name '" + std::string(name) + "' unrecognized.\n" +
                             names});
    // Decimal digits read as written: 08 is field 8, not 0.
    cases.push_back({"R20_08_2 does not serve the points of index 02",
                     richards + "SET s\nPAR dw 100\nPAR kex 1000\nPAR papb 0.01\n"
                                "PAR R20_08_2 10\nDATA 1 2 3 02 5 1\n",
                     "ERROR: Set 's' missing declaration ofparameter 'R20_0_2'\n"});
    runCases("input_index_digits", cases);
}

TEST(InputFile, FixtureFilesOfLineHandling)
{
    // The fixture files are passed by absolute path, so the working directory only receives x.out;
    // the expected line numbers check how the reader counts lines across line endings, separators,
    // comments and a skipped set.
    const std::string dir = freshDir("input_fixtures");
    struct FixtureCase {
        const char* file;
        std::string err;
    };
    const FixtureCase cases[] = {
        {"crlf.in", notRecognized("BAD", 3, "BAD 1")},
        {"no-final-newline.in", notRecognized("BAD", 3, "BAD")},
        {"separators-and-comments.in", notRecognized("BAD", 16, "BAD")},
        {"skipped-set-globals.in", wrongCount("GPAR", 13, "GPAR g 1 2 3 4 5 6")},
    };
    for (const FixtureCase& c : cases) {
        const RunResult r = runProgram(
            KIVAR_BIN, {"-i", std::string(FIXTURES_DIR) + "/input/" + c.file, "-o", "x.out"},
            dir);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, c.err) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
    }
}

// Faults that the reader turns into clear errors at the line that causes them.
TEST(InputFile, UnsafeInputIsRejectedAtItsLine)
{
    const std::string switchError =
        "ERROR: Keyword 'FUNCTION' cannot change the model after 'PAR', 'REST', 'FIXED', "
        "'DATA', 'CALC' or 'PLOT' lines.\n";
    const std::string badError =
        "ERROR: The experimental error on a 'DATA' line must be a positive number.\n";
    const std::string exp2Set = exp2 + "SET s\nPAR a 1\nPAR b 1\n";
    // The same model may be selected again (the name compares without case), but a different model
    // after any declaration, point or request is refused at the FUNCTION line. CALC types that
    // read parameter slots need that many model parameters: PB three, PB_MQ four.
    runCases("input_faults", {
        // A model is never applied to points, declarations or requests read under another.
        {"no FUNCTION line at all", "METHOD ONE\n", noFunction},
        {"empty file", "", noFunction},
        {"FUNCTION after DATA", exp2Set + "DATA 0 1 1\nFUNCTION Linear\n",
         atLine(switchError, 6, "FUNCTION Linear")},
        {"FUNCTION after PLOT", exp2 + "PLOT p\nFUNCTION Gauss\n",
         atLine(switchError, 3, "FUNCTION Gauss")},
        {"first FUNCTION after PLOT", "PLOT p\nFUNCTION Exp2\n",
         noFunction + atLine(switchError, 2, "FUNCTION Exp2")},
        {"FUNCTION after a CALC line", richards + "CALC REX r 1 2 3 11\nFUNCTION Exp2\n",
         atLine(switchError, 3, "FUNCTION Exp2")},
        {"FUNCTION after a PAR line", exp2 + "SET s\nPAR a 1\nFUNCTION Gauss\n",
         atLine(switchError, 4, "FUNCTION Gauss")},
        {"the same model again is accepted", exp2Set + "DATA 0 1 1\nFUNCTION exp2\nDAT\n",
         notRecognized("DAT", 7, "DAT")},
        // CALC types that read a parameter slot the model lacks.
        {"PB on a one-parameter model", "FUNCTION CPMG_const\nCALC PB pb 1 2 3 11\n",
         atLine("ERROR: CALC 'PB' needs a model with at least 3 parameters.\n", 2,
                "CALC PB pb 1 2 3 11")},
        {"PB_MQ on a three-parameter model", "FUNCTION CPMG_Meiboom\nCALC PB_MQ pb 1 2 3 11\n",
         atLine("ERROR: CALC 'PB_MQ' needs a model with at least 4 parameters.\n", 2,
                "CALC PB_MQ pb 1 2 3 11")},
        {"PB_RDC on a four-parameter model", richards + "CALC pb_rdc pb 1 2 3 11\nDAT\n",
         notRecognized("DAT", 3, "DAT")},
        // Uneven grids need a finite range of at least 1.
        {"exponential grid over a range below 1", exp2 + "SET s\nPAR a 0 0.5 3e\n",
         wrongRange("PAR", 3, "PAR a 0 0.5 3e")},
        {"powers of ten from the end over 0.5", exp2 + "GPAR g 1 1.5 2T\n",
         wrongRange("GPAR", 2, "GPAR g 1 1.5 2T")},
        {"square grid over an open range", exp2 + "GREST g 0 inf 2g\n",
         wrongRange("GREST", 2, "GREST g 0 inf 2g")},
        {"grids that fit are accepted",
         "FUNCTION Exp3\nSET s\nPAR a 0 1 3e\nPAR b 0 0.5 1e\nREST c 0 inf 5E\n"
         "GPAR g 0 0.5 9\nGPAR h 5 5 3e\nGREST k 2 2 4T\nDAT\n",
         notRecognized("DAT", 9, "DAT")},
        {"square grid over an empty range", exp2 + "SET s\nPAR a 5 5 2G\n",
         wrongRange("PAR", 3, "PAR a 5 5 2G")},
        // Points between an infinite end and the other are no numbers.
        {"even grid from minus infinity", exp2 + "SET s\nPAR a -inf 2 2\n",
         wrongRange("PAR", 3, "PAR a -inf 2 2")},
        {"even grid to infinity", exp2 + "GPAR g 1 inf 3\n", wrongRange("GPAR", 2, "GPAR g 1 inf 3")},
        {"REST grid from minus infinity", exp2 + "SET s\nREST a -1e999 1 2\n",
         wrongRange("REST", 3, "REST a -1e999 1 2")},
        {"GREST grid over both infinities", exp2 + "GREST g -inf inf 2\n",
         wrongRange("GREST", 2, "GREST g -inf inf 2")},
        {"one-point grids at any end are read",
         exp2 + "SET s\nREST a 1 inf 5\nREST b -inf inf 3\nPAR a -inf 1 1\nGPAR g -inf inf\nDAT\n",
         notRecognized("DAT", 7, "DAT")},
        // Grid sizes below 1 and integers beyond int.
        {"grid size 0", exp2 + "SET s\nPAR a 1 2 0\n",
         atLine("ERROR: Keyword 'PAR' needs a grid size of at least 1.\n", 3, "PAR a 1 2 0")},
        {"negative grid size", exp2 + "GPAR g 1 2 -3e\n",
         atLine("ERROR: Keyword 'GPAR' needs a grid size of at least 1.\n", 2,
                "GPAR g 1 2 -3e")},
        {"grid size beyond int", exp2 + "SET s\nREST a 1 2 4294967298\n",
         atLine("ERROR: Integer '4294967298' is out of range.\n", 3,
                "REST a 1 2 4294967298")},
        {"MONTE count beyond int", exp2 + "MONTE 4294967298\n",
         atLine("ERROR: Integer '4294967298' is out of range.\n", 2, "MONTE 4294967298")},
        {"METHOD count beyond int", exp2 + "METHOD RMCMIN 5 -99999999999 0.1\n",
         atLine("ERROR: Integer '-99999999999' is out of range.\n", 2,
                "METHOD RMCMIN 5 -99999999999 0.1")},
        {"a missing option is reported before a count beyond int",
         exp2 + "METHOD MCMIN 99999999999\n", "ERROR: insufficient options for METHOD MCMIN\n"},
        {"PLOT points beyond int", exp2 + "PLOT p 1 0 1 2 0x100000000\n",
         atLine("ERROR: Integer '0x100000000' is out of range.\n", 2,
                "PLOT p 1 0 1 2 0x100000000")},
        // A point's weight is 1/dy.
        {"error 0", exp2Set + "DATA 0 1 0\n", atLine(badError, 5, "DATA 0 1 0")},
        {"negative error", exp2Set + "DATA 0 1 -0.5\n", atLine(badError, 5, "DATA 0 1 -0.5")},
        {"infinite error", exp2Set + "DATA 0 1 inf\n", atLine(badError, 5, "DATA 0 1 inf")},
        {"error that is not a number", exp2Set + "DATA 0 1 nan\n",
         atLine(badError, 5, "DATA 0 1 nan")},
        {"error column ignored under -noerr", exp2Set + "DATA 0 1 0\nDAT\n",
         notRecognized("DAT", 6, "DAT"), "", {"-noerr"}},
        // Two slots of one point on one adjustable parameter.
        {"one global for two slots",
         "FUNCTION Linear\nGPAR g 1 2\nSET s\nPAR a g\nPAR b g\nDATA 0 1 1\n",
         "ERROR: Set 's' par 'a' and par 'b' refer to the same parameter 'g' at one point.\n"},
        {"one fixed global for two slots is accepted",
         "FUNCTION Linear\nGFIXED g 1\nSET s\nPAR a g\nPAR b g\nDATA 0 1 1\nDAT\n",
         notRecognized("DAT", 7, "DAT")},
    });
}

namespace {

// The names in a directory.
std::vector<std::string> entriesOf(const std::string& dir)
{
    // Directory order is unspecified, but the only comparison is against a single name, so order
    // never matters.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string malformed(const std::string& kw, const std::string& kind, const std::string& token,
                      int line, const std::string& text)
{
    // The kind is "integer" for count positions and "number" for others; the token is quoted as
    // written.
    return atLine("ERROR: Keyword '" + kw + "' has a malformed " + kind + " '" + token + "'.\n",
                  line, text);
}

}  // namespace

// A token in a numeric position is one whole number as strtod reads it, a
// count one whole integer as strtol reads it with automatic base; anything
// else ends the run at its line, before anything is written.
TEST(InputFile, MalformedNumbersAreRefusedAtTheirLine)
{
    const std::string exp2Set = exp2 + "SET s\nPAR a 1\nPAR b 1\n";
    // One numeric position in a line: count marks a position read as an integer, and gridSize
    // marks a grid-size position, which also accepts a trailing spacing letter, so malformed
    // grid-size forms are tried there as well.
    struct Position {
        std::string before;  // the lines above
        std::string line;    // '@' stands for the token
        std::string keyword;
        bool count;
        bool gridSize = false;
    };
    const Position positions[] = {
        {exp2Set, "DATA @ 1 1", "DATA", false},
        {exp2Set, "DATA 0 @ 1", "DATA", false},
        {exp2Set, "data 0 1 @", "DATA", false},
        {richardsSet, "DATA 1 @ 3 11 5 1", "DATA", false},
        {richardsSet, "DATA 1 2 3 11 @ 1", "DATA", false},
        {exp2 + "SET s\n", "PAR a @ 2", "PAR", false},
        {exp2 + "SET s\n", "PAR a 1 @", "PAR", false},
        {exp2 + "SET s\n", "PAR a 1 2 @", "PAR", true, true},
        {exp2 + "SET s\n", "PAR a 1 2 3 @", "PAR", false},
        {exp2 + "SET s\n", "REST a @ 2", "REST", false},
        {exp2 + "SET s\n", "REST a 1 2 @", "REST", true, true},
        {exp2 + "SET s\n", "REST a 1 2 3 @", "REST", false},
        {exp2 + "SET s\n", "FIXED a @", "FIXED", false},
        {exp2, "GPAR g @ 2", "GPAR", false},
        {exp2, "GPAR g 1 @", "GPAR", false},
        {exp2, "GREST g 1 2 @", "GREST", true, true},
        {exp2, "GREST g 1 2 3 @", "GREST", false},
        {exp2, "GFIXED g @", "GFIXED", false},
        {exp2, "METHOD RANDOM @", "METHOD", true},
        {exp2, "METHOD MCMIN @ 0.1", "METHOD", true},
        {exp2, "METHOD MCMIN 20 @", "METHOD", false},
        {exp2, "METHOD RMCMIN @ 5 0.1", "METHOD", true},
        {exp2, "METHOD rmcmin 5 @ 0.1", "METHOD", true},
        {exp2, "METHOD RMCMIN 5 5 @", "METHOD", false},
        {exp2, "MONTE @", "MONTE", true},
        {exp2, "MONTE1 @", "MONTE", true},
        {richards, "CALC REX r @ 2 3 11", "CALC", false},
        {richards, "CALC PB r 1 2 @ 11", "CALC", false},
        {exp2, "PLOT p @ 0", "PLOT", false},
        {exp2, "PLOT p 1 0 @ 2 10", "PLOT", false},
        {exp2, "PLOT p 1 0 1 @ 10", "PLOT", false},
        {exp2, "PLOT p 1 0 1 2 @", "PLOT", true},
        {richards, "PLOT2 p 1 @ 3 11 1 0 10 11", "PLOT2", false},
        {richards, "PLOT2 p 1 2 3 11 @ 0 10 11", "PLOT2", false},
        {richards, "PLOT2 p 1 2 3 11 1 @ 10 11", "PLOT2", false},
        {richards, "PLOT2 p 1 2 3 11 1 0 @ 11", "PLOT2", false},
        {richards, "PLOT2 p 1 2 3 11 1 0 10 @", "PLOT2", true},
    };
    const std::vector<std::string> notNumbers = {"abc",  "24.5O90", "382.00x18", "1e3x",
                                                 "0x",   "--5",     "1e",        ".",
                                                 "5-2",  "nan5",    "1.5.2",     "0.6\xe2\x80\x8b"};
    const std::vector<std::string> notCounts = {"abc", "1.5", "1e3", "12abc", "0x", "--5", "+"};
    // Bad forms that apply only to grid sizes, where a letter may end the count.
    const std::vector<std::string> notSizes = {"5ee", "e", "2.5e", "10x", "0x1g5"};
    // Every bad token at one position, two of them in turn at every other.
    const std::string dir = freshDir("input_malformed");
    for (size_t i = 0; i < std::size(positions); ++i) {
        const Position& p = positions[i];
        // Count positions draw from notCounts and other positions from notNumbers; grid-size
        // positions put notSizes first, giving 5 + 7 = 12 tokens.
        std::vector<std::string> bad = p.count ? notCounts : notNumbers;
        if (p.gridSize) bad.insert(bad.begin(), notSizes.begin(), notSizes.end());
        std::vector<std::string> tokens = bad;
        // Position 1 tries every malformed number; every other position tries two, rotating
        // through the list by index. For example, position 7 ("PAR a 1 2 @", with 12 grid-size
        // tokens) gets bad[7] "1e3" and bad[8] "12abc".
        if (i != 1) tokens = {bad[i % bad.size()], bad[(i + 1) % bad.size()]};
        const int lineNo = static_cast<int>(std::count(p.before.begin(), p.before.end(), '\n')) + 1;
        for (const std::string& token : tokens) {
            std::string line = p.line;
            line.replace(line.find('@'), 1, token);
            writeFile(dir + "/case.in", p.before + line + "\n");
            const RunResult r = runProgram(KIVAR_BIN, {"-i", "case.in", "-o", "case.out"}, dir);
            EXPECT_EQ(r.status, 1) << line;
            EXPECT_EQ(r.out, "") << line;
            EXPECT_EQ(r.err, malformed(p.keyword, p.count ? "integer" : "number", token, lineNo,
                                       line));
            // case.in must be the only file, which shows that no case.out was created before the
            // error stopped the run.
            EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"case.in"}) << line;
        }
    }
}

// Every form of a whole number that strtod and strtol read is taken as
// before: signs, a leading or trailing point, exponents, hexadecimal and
// octal counts, grid sizes that end in a spacing letter, "*" for an x value;
// a token that is no whole number after PAR's name names a global; tokens
// that are not read (an error column under -noerr, a PLOT index of a model
// without index digits) are not examined.
TEST(InputFile, WholeNumbersOfEveryFormAreRead)
{
    runCases("input_whole_numbers", {
        {"numbers and counts of every form",
         exp2 + "METHOD RANDOM 0x10\nMETHOD MCMIN 010 .5\nMETHOD RMCMIN +5 5 1e-1\n"
                "MONTE 0X10\nMONTE1 +3\nGPAR g -1e-3 .5 010 +.25\nGREST h 1 101 0x1e\n"
                "GFIXED k +5\nPLOT p * 0\nPLOT q .5 junk 1e-3 +5. 0x10\n"
                "SET s\nPAR a 0x10\nPAR b -.5 5. 10E 1E0\nDATA * 1e2 .5\n"
                "DATA +1 -2.5e-1 5e-1\nDAT\n",
         notRecognized("DAT", 17, "DAT")},
        {"a count in hexadecimal", exp2 + "MONTE 0x1\n",
         "ERROR: Monte Carlo simulations require more than 2 iterations.\n"},
        {"an error column under -noerr is not read",
         exp2 + "SET s\nPAR a 1\nPAR b 1\nDATA 0 1 abc\nDAT\n", notRecognized("DAT", 6, "DAT"),
         "", {"-noerr"}},
        {"PAR's third token names a global unless it is one whole number",
         exp2 + "SET s\nPAR a 1e3x\n",
         "ERROR: Set 's' par 'a' references unknown variable '1e3x'\n"},
        {"the count is checked before the numbers", exp2 + "SET s\nDATA abc 1\n",
         wrongCount("DATA", 3, "DATA abc 1")},
        {"the method name is checked before the numbers", exp2 + "METHOD RANDOMX abc\n",
         "ERROR: Optimization type 'RANDOMX' not recognized.\n"
         "Valid methods are INIT, GRID, ONE, ONEEX, RANDOM and MCMIN.\n"},
    });
}
