/*
 * Collects the run's settings from the command line and then from a keyword file, and ends the run
 * through fatal on any bad argument, keyword or value. init runs parseArguments first, so the -i
 * name is known before readInputFile opens that file. readInputFile splits each line into tokens
 * and sends it, by its first token matched case-insensitively, to a setter that reads the later
 * tokens. The first SPECTRUM line fixes how many tokens every SPECTRUM line has; their optional
 * third and fourth tokens fill two parallel PARAMETERS lists that writeParameters prints per
 * spectrum.
 */
#include "Settings.h"

#include "Fatal.h"
#include "Numbers.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// Tab, comma and space all separate tokens, and a run of them counts as one separator, so "a,, b"
// gives the two tokens "a" and "b".
const char* const kDelimiters = "\t, ";

std::string lineTag(int lineNumber)
{
    return "ERROR(line #" + std::to_string(lineNumber) + "): ";
}

}  // namespace

// boxHalfWidth starts empty so readInputFile can tell whether a BOXSIZE line was seen; both
// tolerances stay at 10 Hz unless a TOLERANCE line replaces them.
Settings::Settings()
    : verboseMode(false),
      firstSpectrumLine(true),
      absoluteMode(false),
      tokenCount(0),
      spectrumTokenCount(0),
      toleranceHz{10.0, 10.0}
{
}

bool Settings::init(int argc, char** argv)
{
    // With no arguments at all, only the usage text is printed and the run ends with status 1.
    if (argc == 1) usage(1);
    parseArguments(argc, argv);
    readInputFile();
    if (verboseMode) {
        // The full width is 2 * half + 1 points, computed in long long so a half width near the
        // int limit cannot overflow; BOXSIZE 3 5 prints "Box size = 7 x 11".
        const long long width1 = 2LL * boxHalfWidth[0] + 1;
        const long long width2 = 2LL * boxHalfWidth[1] + 1;
        std::cout << "Box size = " << width1 << " x " << width2 << "\n\n";
    }
    return verboseMode;
}

void Settings::usage(int status) const
{
    std::cerr << "valid parameters:\n"
              << "  -i INPUT FILE\n"
              << "  -o OUTPUT FILE\n"
              << "  -v       verbose mode\n"
              << "  -abs     absolute intensity\n";
    // usage never returns: fatal, given an empty message, ends the run with the given status.
    fatal("", status);
}

void Settings::parseArguments(int argc, char** argv)
{
    // Arguments are taken left to right, and a repeated -i or -o keeps the last name; -i and -o
    // take the next argument whatever it is, so "-i -v" names a file "-v".
    for (int a = 1; a < argc; ++a) {
        const std::string argument = argv[a];
        if (argument == "-v") {
            verboseMode = true;
        } else if (argument == "-i") {
            if (a + 1 >= argc) {
                std::cerr << "ERROR: No input file specified\n";
                usage(1);
            }
            inputFileName = argv[++a];
        } else if (argument == "-o") {
            if (a + 1 >= argc) {
                std::cerr << "ERROR: No output file specified\n";
                usage(1);
            }
            outputFileName = argv[++a];
        } else if (argument == "-abs") {
            absoluteMode = true;
        } else {
            std::cerr << "ERROR: Parameter '" << argument << "' not understood.\n";
            usage(1);
        }
    }
}

void Settings::readInputFile()
{
    std::ifstream in(inputFileName);
    if (!in || isDirectory(inputFileName))
        fatal("ERROR: Unable to open '" + inputFileName + "'\n");
    // A line that cannot be held or read must not end the file early: the
    // stream passes the failure on (memory to the driver, reading here).
    in.exceptions(std::ios::badbit);
    // Lines are counted from 1, blank and comment lines included, so messages give the line as it
    // appears in the file.
    int lineNumber = 0;
    while (readLineOf(in)) {
        ++lineNumber;
        // A blank or delimiter-only line has no tokens; a comment is any line whose first token
        // starts with '#'.
        if (tokenCount == 0 || isComment('#')) continue;
        if (isKeyword("FIELD")) {
            setField(lineNumber);
        } else if (isKeyword("BOXSIZE")) {
            setBoxSize(lineNumber);
        } else if (isKeyword("PEAKLIST")) {
            setPeakList(lineNumber);
        } else if (isKeyword("TOLERANCE")) {
            setTolerance(lineNumber);
        } else if (isKeyword("SPECTRUM")) {
            setSpectrum(lineNumber);
        } else {
            fatal("ERROR (line " + std::to_string(lineNumber) + "): '" + tokens[0] +
                  "' not recognized.\n");
        }
    }
    in.close();
    // These tests run after the whole file is read, so keywords may come in any order; a repeated
    // keyword other than SPECTRUM overwrites the earlier value.
    if (spectrumFiles.empty()) fatal("ERROR: No SPECTRUM specified.\n");
    if (boxHalfWidth.empty()) fatal("ERROR: No BOXSIZE specified.\n");
}

bool Settings::readLineOf(std::istream& in)
{
    try {
        // readLine gives -1 only when getline fails at the end of the file; a line with no tokens
        // gives 0 and the loop goes on. A badbit failure becomes a fatal naming the input file.
        return readLine(in) >= 0;
    } catch (const std::ios_base::failure&) {
        fatal("ERROR: Unable to read '" + inputFileName + "'\n");
    }
}

int Settings::readLine(std::istream& in)
{
    std::string line;
    // tokens are cleared only after a successful getline, so at the end of the file tokens and
    // tokenCount still hold the last line.
    if (!std::getline(in, line)) return -1;
    tokens.clear();
    std::size_t start = line.find_first_not_of(kDelimiters);
    while (start != std::string::npos) {
        const std::size_t end = line.find_first_of(kDelimiters, start);
        // When end is npos, substr takes the rest of the line.
        tokens.push_back(line.substr(start, end - start));
        if (end == std::string::npos) break;
        start = line.find_first_not_of(kDelimiters, end);
    }
    tokenCount = static_cast<int>(tokens.size());
    return tokenCount;
}

bool Settings::isComment(char c) const
{
    return !tokens.empty() && !tokens[0].empty() && tokens[0][0] == c;
}

bool Settings::isKeyword(const char* keyword) const
{
    // The whole first token must match, in any case: "spectrum" and "Spectrum" match SPECTRUM, but
    // "SPECTRUMS" does not.
    return !tokens.empty() && strcasecmp(tokens[0].c_str(), keyword) == 0;
}

void Settings::setField(int lineNumber)
{
    if (tokenCount == 1) fatal(lineTag(lineNumber) + "No FIELD specified.\n");
    fieldText = tokens[1];
}

void Settings::setPeakList(int lineNumber)
{
    if (tokenCount == 1) fatal(lineTag(lineNumber) + "No PEAKLIST specified.\n");
    peakListFileName = tokens[1];
}

void Settings::setTolerance(int lineNumber)
{
    // Both tolerances are required; any token after the third is ignored.
    if (tokenCount < 3) fatal(lineTag(lineNumber) + "Insufficent parameters.\n");
    const double tolerance1 = doubleToken(1, lineNumber, "TOLERANCE");
    const double tolerance2 = doubleToken(2, lineNumber, "TOLERANCE");
    // An infinite or undefined window can neither be searched nor folded.
    if (!std::isfinite(tolerance1) || !std::isfinite(tolerance2))
        fatal(lineTag(lineNumber) + "TOLERANCE is not a finite number.\n");
    toleranceHz[0] = tolerance1;
    toleranceHz[1] = tolerance2;
}

void Settings::setBoxSize(int lineNumber)
{
    if (tokenCount == 1) fatal(lineTag(lineNumber) + "No BOXSIZE specified.\n");
    // assign makes boxHalfWidth non-empty, which is what readInputFile checks for BOXSIZE.
    boxHalfWidth.assign(2, 0);
    boxHalfWidth[0] = intToken(1, lineNumber, "BOXSIZE");
    // Only exactly three tokens give dimension 2 its own half width; with two tokens, or four or
    // more, dimension 2 reuses the first, so "BOXSIZE 2" gives a 5 x 5 box.
    boxHalfWidth[1] = tokenCount == 3 ? intToken(2, lineNumber, "BOXSIZE") : boxHalfWidth[0];
    if (boxHalfWidth[0] < 0 || boxHalfWidth[1] < 0) {
        // The message names the first negative half width.
        const int value = boxHalfWidth[0] < 0 ? boxHalfWidth[0] : boxHalfWidth[1];
        fatal(lineTag(lineNumber) + "Negative BOXSIZE (" + std::to_string(value) + ").\n");
    }
}

int Settings::intToken(int k, int lineNumber, const char* keyword) const
{
    int value = 0;
    const IntegerRead read = readInt(tokens[k], value);
    if (read != IntegerRead::ok) fatal(lineTag(lineNumber) + unreadInteger(keyword, tokens[k], read));
    return value;
}

double Settings::doubleToken(int k, int lineNumber, const char* keyword) const
{
    double value = 0.0;
    if (!readDouble(tokens[k], value))
        fatal(lineTag(lineNumber) + malformedNumber(keyword, tokens[k], false));
    return value;
}

void Settings::setSpectrum(int lineNumber)
{
    // Every later SPECTRUM line must have the first one's token count, so parameters1 and
    // parameters2 each end up with one entry per spectrum or stay empty.
    if (firstSpectrumLine) {
        spectrumTokenCount = tokenCount;
        firstSpectrumLine = false;
    }
    if (tokenCount == 1) fatal(lineTag(lineNumber) + "No SPECTRUM specified.\n");
    spectrumFiles.push_back(tokens[1]);
    if (tokenCount != spectrumTokenCount)
        fatal(lineTag(lineNumber) + "Insufficent parameters.\n");
    // For example, "SPECTRUM a.nv 5.0 x" adds "5.0" to parameters1 and "x" to parameters2.
    if (tokenCount > 2) appendParameter(parameters1, tokens[2], lineNumber);
    if (tokenCount > 3) appendParameter(parameters2, tokens[3], lineNumber);
}

// A lone double quote repeats the previous SPECTRUM line's value.
void Settings::appendParameter(std::vector<std::string>& list, const std::string& token,
                               int lineNumber)
{
    if (token != "\"") {
        list.push_back(token);
        return;
    }
    // A quote on the first SPECTRUM line has no earlier value to copy and ends the run.
    if (list.empty())
        fatal(lineTag(lineNumber) + "No earlier PARAMETERS value to repeat for '\"'.\n");
    list.push_back(list.back());
}

void Settings::writeField(std::ostream& out) const
{
    // Nothing is written unless a FIELD line gave a value.
    if (!fieldText.empty()) out << "# FIELD(MHz): " << fieldText << "\n#\n";
}

void Settings::writeSpectrum(int k, std::ostream& out) const
{
    // Spectra are numbered from 1 in the output.
    out << "# SPECTRUM " << (k + 1) << ": " << spectrumFiles[k] << "\n";
}

void Settings::writeParameters(int k, std::ostream& out) const
{
    // Since every SPECTRUM line had the same token count, parameters1 (and parameters2 when there
    // were four or more tokens) holds an entry for each k.
    if (spectrumTokenCount < 3) return;
    out << "# PARAMETERS: " << parameters1[k];
    if (spectrumTokenCount > 3) out << "\t" << parameters2[k];
    out << "\n";
}
