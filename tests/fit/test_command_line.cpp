// kivar's command line: options, combined forms, messages and exit statuses.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "Setup.h"
#include "Xmgr.h"

namespace {

// The exact help text the program prints; prog is the path it was started with, which the first
// line repeats, so expected messages must be built from the same path the test runs.
const std::string usage(const std::string& prog)
{
    return "KIVAR fitting program usage:\t" + prog + " {parameters}\n\n"
           "Valid parameters:\n"
           "  -i INPUT FILE\n"
           "  -o OUTPUT FILE\n"
           "  -d INPUT FILE = kivar.in, OUTPUT FILE = kivar.out\n"
           "  -v       Shows verbose messages\n"
           "  -vv      Store the result of each method\n"
           "  -xmgr    Outputs Grace (XMGR) files\n"
           "  -noerr   Experimental error is set to 1.0\n"
           "  -h       Displays this help message\n";
}

// Both objects that ProcCmdLine fills, kept together so a test can check file names, verbosity and
// the Grace switches from one call.
struct Parsed {
    Setup setup;
    Xmgr xmgr;
};

// Runs the option parser in this process, without starting the program, for options that parse
// without error.
Parsed parse(std::vector<std::string> args)
{
    // ProcCmdLine sees argv[0] as a real main would, so the options begin at argv[1].
    args.insert(args.begin(), "kivar");
    std::vector<char*> argv;
    // The pointers point into the strings of args, which is why args is taken by value and must
    // not change size while argv is in use.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    // argc counts the program name but not the trailing null pointer.
    p.setup.ProcCmdLine(static_cast<int>(args.size()), argv.data(), p.xmgr);
    return p;
}

}  // namespace

// Each case runs the built program as its own process and checks the exit status, the exact
// standard error and an empty standard output; -h ends the run with status 0 even after other
// options and before an unknown one.
TEST(CommandLine, HelpAndMissingArgumentsEndTheRun)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string prog = KIVAR_BIN;
    const Case cases[] = {
        {{"-h"}, 0, usage(prog)},
        {{"-o", "x", "-h", "-bogus"}, 0, usage(prog)},
        {{}, 1, "ERROR: No parameter is specified.\n" + usage(prog)},
        {{"-V"}, 1, "ERROR: Parameter '-V' not understood.\n" + usage(prog)},
        {{"-i", "in"}, 1, "ERROR: No output file is specified.\n"},
        {{"-i"}, 1, "ERROR: No input file specified\n"},
        {{"-d", "-o"}, 1, "ERROR: No output file specified\n"},
        {{"-d", "-prec"}, 1, "ERROR: No precision value specified\n"},
        {{"-vx", "-i", "in"}, 1, "ERROR: No output file is specified.\n"},
        // A precision the report cannot use, read alike on every word size.
        {{"-d", "-prec", "41"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "-1"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "1000000000"}, 1,
         "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "4294967306"}, 1,
         "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "99999999999999999999999"}, 1,
         "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "-0x80000000"}, 1,
         "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        // The value must be one whole integer.
        {{"-d", "-prec", "12abc"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "abc"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", "8.0"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", ""}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
        {{"-d", "-prec", " 8"}, 1, "ERROR: Parameter '-prec' needs a value from 0 to 40.\n"},
    };
    // One working directory for every case, so no case depends on files left by another.
    std::string dir = freshDir("command_line_errors");
    for (const Case& c : cases) {
        RunResult r = runProgram(prog, c.args, dir);
        // The streamed argument count is the only hint of which case failed.
        EXPECT_EQ(r.status, c.status) << c.args.size();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Options are applied left to right: -d sets both file names, so a later -o overrides its output
// name and an earlier one is reset to kivar.out.
TEST(CommandLine, OptionsSetNamesSwitchesAndLaterOnesWin)
{
    Parsed a = parse({"-d", "-o", "out.txt"});
    EXPECT_EQ(a.setup.inputFile, "kivar.in");
    EXPECT_EQ(a.setup.GetOutputFile(), "out.txt");

    Parsed b = parse({"-o", "out.txt", "-d"});
    EXPECT_EQ(b.setup.GetOutputFile(), "kivar.out");

    Parsed c = parse({"-i", "a.in", "-o", "a.out", "-vx"});
    EXPECT_EQ(c.setup.IsVerb(), 1);
    EXPECT_TRUE(c.xmgr.isXmgr());
    EXPECT_EQ(c.setup.inputFile, "a.in");
    EXPECT_EQ(c.setup.GetOutputFile(), "a.out");

    // Every order of the letters d, v and x in one option gives the same result, and the d in it
    // resets an earlier -i to kivar.in.
    for (const char* form : {"-dvx", "-dxv", "-vdx", "-vxd", "-xdv", "-xvd"}) {
        Parsed d = parse({"-i", "a.in", form});
        EXPECT_EQ(d.setup.IsVerb(), 1) << form;
        EXPECT_TRUE(d.xmgr.isXmgr()) << form;
        EXPECT_EQ(d.setup.inputFile, "kivar.in") << form;
        EXPECT_EQ(d.setup.GetOutputFile(), "kivar.out") << form;
    }
    for (const char* form : {"-dx", "-xd"}) {
        Parsed d = parse({form});
        EXPECT_EQ(d.setup.IsVerb(), 0) << form;
        EXPECT_TRUE(d.xmgr.isXmgr()) << form;
    }
    for (const char* form : {"-dv", "-vd"}) {
        Parsed d = parse({form});
        EXPECT_EQ(d.setup.IsVerb(), 1) << form;
        EXPECT_FALSE(d.xmgr.isXmgr()) << form;
    }

    // The verbosity level is the last option's: -vv after -v gives 2, and -dv after -vv brings it
    // back to 1.
    EXPECT_EQ(parse({"-d", "-v", "-vv"}).setup.IsVerb(), 2);
    EXPECT_EQ(parse({"-vv", "-dv"}).setup.IsVerb(), 1);

    // Errors are on by default and -noerr turns them off without turning on Grace output.
    Parsed e = parse({"-d", "-noerr"});
    EXPECT_FALSE(e.xmgr.isError());
    EXPECT_FALSE(e.xmgr.isXmgr());
    EXPECT_TRUE(parse({"-d"}).xmgr.isError());
    EXPECT_TRUE(parse({"-d", "-xmgr"}).xmgr.isXmgr());

    // A value is taken whatever it looks like.
    EXPECT_EQ(parse({"-o", "-v"}).setup.GetOutputFile(), "-v");
}

// Without -prec the precision is 6; a value may be hexadecimal with 0x, octal with a leading 0
// (010 is 8) or carry a plus sign, and both ends 0 and 40 are accepted.
TEST(CommandLine, PrecisionIsReadWithAutomaticBase)
{
    EXPECT_EQ(parse({"-d"}).setup.GetPrec(), 6);
    EXPECT_EQ(parse({"-d", "-prec", "0x0a"}).setup.GetPrec(), 10);
    EXPECT_EQ(parse({"-d", "-prec", "010"}).setup.GetPrec(), 8);
    EXPECT_EQ(parse({"-d", "-prec", "+12"}).setup.GetPrec(), 12);
    EXPECT_EQ(parse({"-d", "-prec", "0"}).setup.GetPrec(), 0);
    EXPECT_EQ(parse({"-d", "-prec", "40"}).setup.GetPrec(), 40);
}
