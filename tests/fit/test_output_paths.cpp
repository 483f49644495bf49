// Outputs of a run never destroy its input or each other: every path the run
// would write is compared, before anything is written, with the input file
// and with the other outputs (existing files by device and inode, names not
// yet made by their resolved names).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "RunProgram.h"

namespace {

std::string line(const std::string& title)
{
    return "FUNCTION Linear\nMETHOD ONE\nPLOT line\nSET " + title +
           "\nPAR a 0\nPAR b 1\nDATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\n";
}

// The names of everything below dir, one a line, in order.
std::string listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(std::filesystem::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    return text;
}

std::string overwrites(const std::string& output, const std::string& input)
{
    return "ERROR: Output file '" + output + "' would overwrite the input '" + input + "'\n";
}

// Two outputs that name one file, each named by what it is.
std::string sameFile(const std::string& first, const std::string& second)
{
    return "ERROR: The " + first + " and the " + second + " are the same file\n";
}

}  // namespace

TEST(OutputPaths, AnOutputThatIsTheInputOrAnotherOutputEndsTheRunBeforeAnyIsWritten)
{
    struct Case {
        const char* what;
        std::string input;        // the input file's path in the directory
        std::string text;         // its contents
        std::vector<std::string> args;
        std::string err;
        // "name>target": symbolic links made first, in order; a target
        // need not exist.
        std::vector<std::string> links = {};
    };
    const Case cases[] = {
        {"report names the input", "x.in", line("s"), {"-i", "x.in", "-o", "x.in"},
         overwrites("x.in", "x.in")},
        {"report names the input otherwise", "x.in", line("s"), {"-i", "x.in", "-o", "./x.in"},
         overwrites("./x.in", "x.in")},
        {"plot file is the input", "p.xmgr", line("p"), {"-i", "p.xmgr", "-o", "r", "-xmgr"},
         overwrites("p.xmgr", "p.xmgr")},
        {"Monte Carlo file is the input", "out-monte", line("s") + "MONTE 3\n",
         {"-i", "out-monte", "-o", "out"}, overwrites("out-monte", "out-monte")},
        {"jackknife summary is the input", "r-jack.sum", line("s") + "JACK\n",
         {"-i", "r-jack.sum", "-o", "r"}, overwrites("r-jack.sum", "r-jack.sum")},
        {"Monte Carlo final file is the input", "r-monte-final.out", line("s") + "MONTE1 3\n",
         {"-i", "r-monte-final.out", "-o", "r"}, overwrites("r-monte-final.out", "r-monte-final.out")},
        {"report through a symbolic link", "x.in", line("s"), {"-i", "x.in", "-o", "lnk"},
         overwrites("lnk", "x.in"), {"lnk>x.in"}},
        {"step report is the input", "02-ONE/r", line("s"), {"-i", "02-ONE/r", "-o", "r", "-vv"},
         overwrites("02-ONE/r", "02-ONE/r")},
        {"step plot file is the input", "01-INIT/s.xmgr", line("s"),
         {"-i", "01-INIT/s.xmgr", "-o", "r", "-vv", "-xmgr"},
         overwrites("01-INIT/s.xmgr", "01-INIT/s.xmgr")},
        {"plot file replaces the report", "x.in", line("s"), {"-i", "x.in", "-o", "s.xmgr", "-xmgr"},
         sameFile("report 's.xmgr'", "plot file 's.xmgr' of SET 's'")},
        {"plot file replaces the report through a linked directory", "x.in", line("s"),
         {"-i", "x.in", "-o", "here/s.xmgr", "-xmgr"},
         sameFile("report 'here/s.xmgr'", "plot file 's.xmgr' of SET 's'"), {"here>."}},
        {"report is a step directory", "x.in", line("s"), {"-i", "x.in", "-o", "01-INIT", "-vv"},
         sameFile("report '01-INIT'", "-vv directory '01-INIT'")},
        {"report is a step report", "x.in", line("s"), {"-i", "x.in", "-o", "02-ONE/r", "-vv"},
         sameFile("report '02-ONE/r'", "-vv report '02-ONE/r'")},
        {"step report is a step plot file", "sub/x.in", line("s"),
         {"-i", "sub/x.in", "-o", "sub/s.xmgr", "-vv", "-xmgr"},
         sameFile("-vv report '01-INIT/s.xmgr'", "-vv plot file '01-INIT/s.xmgr' of SET 's'")},
        {"step directory links to the working directory", "x.in", line("s"),
         {"-i", "x.in", "-o", "r", "-vv", "-xmgr"}, sameFile("report 'r'", "-vv report '01-INIT/r'"),
         {"01-INIT>."}},
        // Links to outputs that the run has not made yet.
        {"report links to a plot file", "x.in", line("s"), {"-i", "x.in", "-o", "out", "-xmgr"},
         sameFile("report 'out'", "plot file 's.xmgr' of SET 's'"), {"out>s.xmgr"}},
        {"report links to the jackknife file", "x.in", line("s") + "JACK\n",
         {"-i", "x.in", "-o", "out"}, sameFile("report 'out'", "jackknife file 'out-jack'"),
         {"out>out-jack"}},
        {"report links to the Monte Carlo summary", "x.in", line("s") + "MONTE 3\n",
         {"-i", "x.in", "-o", "out"}, sameFile("report 'out'", "Monte Carlo summary 'out-monte.sum'"),
         {"out>out-monte.sum"}},
        {"report links to the Monte Carlo final report", "x.in", line("s") + "MONTE1 3\n",
         {"-i", "x.in", "-o", "out"},
         sameFile("report 'out'", "Monte Carlo final report 'out-monte-final.out'"),
         {"out>./out-monte-final.out"}},
        {"report links to a step report", "x.in", line("s"), {"-i", "x.in", "-o", "out", "-vv"},
         sameFile("report 'out'", "-vv report '01-INIT/out'"), {"out>01-INIT/out"}},
        {"report links to a step plot file", "x.in", line("s"),
         {"-i", "x.in", "-o", "out", "-vv", "-xmgr"},
         sameFile("report 'out'", "-vv plot file '02-ONE/s.xmgr' of SET 's'"),
         {"out>02-ONE/s.xmgr"}},
        {"report links to a step directory", "x.in", line("s"), {"-i", "x.in", "-o", "out", "-vv"},
         sameFile("report 'out'", "-vv directory '02-ONE'"), {"out>.//./02-ONE"}},
        {"a chain of links through a linked directory", "x.in", line("s"),
         {"-i", "x.in", "-o", "out", "-xmgr"}, sameFile("report 'out'", "plot file 's.xmgr' of SET 's'"),
         {"here>.", "far>here/s.xmgr", "out>far"}},
        {"a linked directory not made yet", "x.in", line("s"), {"-i", "x.in", "-o", "d/r", "-vv"},
         sameFile("report 'd/r'", "-vv report '01-INIT/r'"), {"d>01-INIT"}},
        {"a link reached through another spelling of the directory", "sub/x.in", line("s"),
         {"-i", "sub/x.in", "-o", "./sub/../out", "-xmgr"},
         sameFile("report './sub/../out'", "plot file 's.xmgr' of SET 's'"), {"out>sub/../s.xmgr"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("output_paths_" + std::to_string(n++));
        const std::filesystem::path input = std::filesystem::path(dir) / c.input;
        std::filesystem::create_directories(input.parent_path());
        writeFile(input.string(), c.text);
        for (const std::string& link : c.links) {
            const size_t at = link.find('>');
            ASSERT_EQ(0, symlink(link.substr(at + 1).c_str(), (dir + "/" + link.substr(0, at)).c_str()));
        }
        const std::string before = listing(dir);
        const RunResult r = runProgram(KIVAR_BIN, c.args, dir);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.text, readFile(input.string())) << "the input is kept";
        EXPECT_EQ(before, listing(dir)) << "nothing is written";
        // An input named like a plot file is no plot file for the rendering test.
        if (input.extension() == ".xmgr") std::filesystem::remove(input);
    }
}

TEST(OutputPaths, AHardLinkToTheInputIsTheInput)
{
    const std::string dir = freshDir("output_paths_hard_link");
    writeFile(dir + "/x.in", line("s"));
    ASSERT_EQ(0, link((dir + "/x.in").c_str(), (dir + "/copy").c_str()));
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "x.in", "-o", "copy"}, dir);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(overwrites("copy", "x.in"), r.err);
    EXPECT_EQ(line("s"), readFile(dir + "/x.in"));
}

TEST(OutputPaths, OutputsOfAnEarlierRunAreReplaced)
{
    const std::string dir = freshDir("output_paths_rerun");
    writeFile(dir + "/x.in", line("s") + "JACK\nMONTE 3\n");
    const std::vector<std::string> args = {"-i", "x.in", "-o", "r", "-vv", "-xmgr"};
    ASSERT_EQ(0, runProgram(KIVAR_BIN, args, dir).status);
    const std::string first = listing(dir);
    const RunResult again = runProgram(KIVAR_BIN, args, dir);
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_EQ(first, listing(dir));
    EXPECT_EQ(line("s") + "JACK\nMONTE 3\n", readFile(dir + "/x.in"));
}
