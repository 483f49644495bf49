// Command line of kivar.
#include "Setup.h"

#include <cstring>
#include <iostream>

#include "Fatal.h"
#include "Xmgr.h"

void Setup::ShowHelp(int status, const char* progName)
{
    // The usage text goes to the error stream, and fatal then receives status with an empty
    // message.
    std::cerr << "KIVAR fitting program usage:\t" << progName << " {parameters}\n\n"
              << "Valid parameters:\n"
              << "  -i INPUT FILE\n"
              << "  -o OUTPUT FILE\n"
              << "  -d INPUT FILE = kivar.in, OUTPUT FILE = kivar.out\n"
              << "  -v       Shows verbose messages\n"
              << "  -vv      Store the result of each method\n"
              << "  -xmgr    Outputs Grace (XMGR) files\n"
              << "  -noerr   Experimental error is set to 1.0\n"
              << "  -h       Displays this help message\n";
    fatal("", status);
}

namespace {

bool isOneOf(const char* arg, std::initializer_list<const char*> forms)
{
    // Matching is exact and case-sensitive, so "-DV" is rejected.
    for (const char* f : forms)
        if (std::strcmp(arg, f) == 0) return true;
    return false;
}

// The report's precision: one whole integer as strtol reads it with
// automatic base, bounded alike on every word size.
int readPrecision(const char* text)
{
    // wholeInteger rejects leading blanks and trailing text, and it uses the automatic base:
    // "0x10" reads as 16, "010" as 8, and "12a" fails.
    long long value = 0;
    bool outOfRange = false;
    if (!Setup::wholeInteger(text, value, outOfRange) || outOfRange || value < 0 || value > 40)
        fatal("ERROR: Parameter '-prec' needs a value from 0 to 40.\n");
    return static_cast<int>(value);
}

}  // namespace

void Setup::ProcCmdLine(int argc, char** argv, Xmgr& xmgr)
{
    // When argc is 0, argv[0] may be null, so an empty name is used for the help text.
    const char* prog = argv[0] ? argv[0] : "";
    if (argc <= 1) {
        std::cerr << "ERROR: No parameter is specified.\n";
        ShowHelp(1, prog);
    }
    auto useDefaults = [this] {
        inputFile = "kivar.in";
        outputFile = "kivar.out";
    };
    // Options take effect from left to right, so later file options override earlier ones: "-i
    // a.in -d" ends with kivar.in.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0) {
            ShowHelp(0, prog);
        } else if (std::strcmp(arg, "-v") == 0) {
            verbose = 1;
        } else if (std::strcmp(arg, "-vv") == 0) {
            verbose = 2;
        } else if (std::strcmp(arg, "-noerr") == 0) {
            xmgr.SetError(false);
        } else if (std::strcmp(arg, "-xmgr") == 0) {
            xmgr.SetXmgr(true);
        } else if (std::strcmp(arg, "-i") == 0) {
            // The pre-increment takes the next argument as the value, whatever it looks like: "-o
            // -v" names the output file "-v" and does not turn on verbose output.
            if (++i >= argc) fatal("ERROR: No input file specified\n");
            inputFile = argv[i];
        } else if (std::strcmp(arg, "-o") == 0) {
            if (++i >= argc) fatal("ERROR: No output file specified\n");
            outputFile = argv[i];
        } else if (std::strcmp(arg, "-prec") == 0) {
            if (++i >= argc) fatal("ERROR: No precision value specified\n");
            prec = readPrecision(argv[i]);
        } else if (std::strcmp(arg, "-d") == 0) {
            useDefaults();
        } else if (isOneOf(arg, {"-dv", "-vd"})) {
            verbose = 1;
            useDefaults();
        } else if (isOneOf(arg, {"-dx", "-xd"})) {
            xmgr.SetXmgr(true);
            useDefaults();
        } else if (isOneOf(arg, {"-dvx", "-dxv", "-vdx", "-vxd", "-xdv", "-xvd"})) {
            verbose = 1;
            xmgr.SetXmgr(true);
            useDefaults();
        } else if (isOneOf(arg, {"-vx", "-xv"})) {
            verbose = 1;
            xmgr.SetXmgr(true);
        } else {
            std::cerr << "ERROR: Parameter '" << arg << "' not understood.\n";
            ShowHelp(1, prog);
        }
    }
    // Only the output file is required here, so "-i in.txt" alone ends the run.
    if (outputFile.empty()) fatal("ERROR: No output file is specified.\n");
}
