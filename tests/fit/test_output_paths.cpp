// Outputs of a run never destroy its input or each other: every path the run
// would write is taken, before anything is written, as the system takes it
// (a path it cannot open ends the run), and compared with the input file and
// with the other outputs (existing files by device and inode, names not yet
// made by their resolved names).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "RunProgram.h"

namespace {

// Builds an input with one SET titled by title, the parameters a and b and three DATA points; the
// cases append JACK, MONTE or MONTE1 to make the run add those outputs, and with -xmgr the title
// names the plot file, so SET s gives s.xmgr.
std::string line(const std::string& title)
{
    return "FUNCTION Linear\nMETHOD ONE\nPLOT line\nSET " + title +
           "\nPAR a 0\nPAR b 1\nDATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\n";
}

// The names, one a line, in order.
std::string joined(std::vector<std::string> names)
{
    // names is taken by value, so sorting leaves the caller's vector alone; sorting makes the text
    // independent of directory iteration order, so equal sets of names give equal text.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    return text;
}

// Returns every entry below dir (files, folders, FIFOs, links) as a path relative to dir, such as
// "01-INIT/r", in iteration order and unsorted; callers that compare use joined.
std::vector<std::string> namesBelow(const std::string& dir)
{
    std::vector<std::string> names;
    namespace fs = std::filesystem;
    for (auto at = fs::recursive_directory_iterator(dir); at != fs::recursive_directory_iterator();
         ++at) {
        // The relative form keeps the name of the case directory out of the listing, so a listing
        // taken before a run compares directly with one taken after.
        names.push_back(at->path().lexically_relative(dir).string());
        // A link (a loop among them) is listed, not followed.
        if (at->is_symlink()) at.disable_recursion_pending();
    }
    return names;
}

// The names of everything below dir, one a line, in order.
std::string listing(const std::string& dir)
{
    // Only names are captured, not contents: equal listings mean the run added and removed
    // nothing, and contents that matter are checked separately with readFile.
    return joined(namesBelow(dir));
}

// The expected standard error when an output resolves to the input; both paths appear as given on
// the command line, so "-o ./x.in" yields "Output file './x.in' would overwrite the input 'x.in'".
std::string overwrites(const std::string& output, const std::string& input)
{
    return "ERROR: Output file '" + output + "' would overwrite the input '" + input + "'\n";
}

// Two outputs that name one file, each named by what it is.
std::string sameFile(const std::string& first, const std::string& second)
{
    // first and second are whole descriptions such as "report 'out'" or "plot file 's.xmgr' of SET
    // 's'"; the cases pass them in the order the run reports them.
    return "ERROR: The " + first + " and the " + second + " are the same file\n";
}

}  // namespace

TEST(OutputPaths, AnOutputThatIsTheInputOrAnotherOutputEndsTheRunBeforeAnyIsWritten)
{
    // One run that must fail: the input is written first, then the links in order, and the output
    // paths in args are relative to the case directory where the input lies.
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
    // From the cases: -o r with JACK adds r-jack and r-jack.sum, MONTE adds r-monte and
    // r-monte.sum, MONTE1 adds r-monte-final.out, -vv adds the step folders 01-INIT and 02-ONE in
    // the working directory, each holding a report named by the last part of -o, and -xmgr adds
    // s.xmgr beside them. So -o sub/s.xmgr with -vv -xmgr collides only inside 01-INIT. Link
    // targets spelled with extra "./", "//" or "sub/.." still resolve to the same file, and the
    // message keeps the spelling the user gave.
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
    // Numbering the folders gives each case its own directory, so no case sees files or links left
    // by another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("output_paths_" + std::to_string(n++));
        const std::filesystem::path input = std::filesystem::path(dir) / c.input;
        // The input may lie in a subfolder, such as "sub/x.in" or the step folder "02-ONE/r",
        // which must exist before the file can be written.
        std::filesystem::create_directories(input.parent_path());
        writeFile(input.string(), c.text);
        for (const std::string& link : c.links) {
            // A link is "name>target", split at its first '>'; the target is passed to symlink
            // verbatim, so it is resolved relative to the link's folder and may name nothing yet.
            const size_t at = link.find('>');
            // An ASSERT inside the loop returns from the whole test, so a link that cannot be made
            // ends the remaining cases too.
            ASSERT_EQ(0, symlink(link.substr(at + 1).c_str(), (dir + "/" + link.substr(0, at)).c_str()));
        }
        // Taken after the input and links exist, so the comparison afterwards shows only what the
        // run itself changed.
        const std::string before = listing(dir);
        const RunResult r = runProgram(KIVAR_BIN, c.args, dir);
        // Status 1 with empty standard output: the run stops on the path check and the error text
        // alone must match.
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.text, readFile(input.string())) << "the input is kept";
        EXPECT_EQ(before, listing(dir)) << "nothing is written";
        // An input named like a plot file is no plot file for the rendering test.
        if (input.extension() == ".xmgr") std::filesystem::remove(input);
    }
}

// A hard link is a second name for the same inode, so it is caught although its name differs; the
// message shows "copy" as given to -o.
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

// The files left by the first run are neither the input nor another output of this run, so the
// second run must succeed; an equal listing shows it replaced them without leaving extra names
// such as temporary files.
TEST(OutputPaths, OutputsOfAnEarlierRunAreReplaced)
{
    const std::string dir = freshDir("output_paths_rerun");
    writeFile(dir + "/x.in", line("s") + "JACK\nMONTE 3\n");
    const std::vector<std::string> args = {"-i", "x.in", "-o", "r", "-vv", "-xmgr"};
    // Without a successful first run there is nothing to replace, and the comparison below would
    // prove nothing.
    ASSERT_EQ(0, runProgram(KIVAR_BIN, args, dir).status);
    const std::string first = listing(dir);
    const RunResult again = runProgram(KIVAR_BIN, args, dir);
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_EQ(first, listing(dir));
    EXPECT_EQ(line("s") + "JACK\nMONTE 3\n", readFile(dir + "/x.in"));
}

// ---- paths as the system takes them -----------------------------------------

namespace {

// Starts with "Error:" rather than the "ERROR:" of the other messages, so the text shows which
// check ended the run; it names the output that failed, such as "r-jack" rather than the -o value.
std::string opening(const std::string& output)
{
    return "Error: Opening file '" + output + "'\n";
}

// n symbolic links l1 -> l2 -> ... -> ln -> end.
std::vector<std::string> chain(int n, const std::string& end)
{
    std::vector<std::string> links;
    // chain(3, "new") gives {"l1>l2", "l2>l3", "l3>new"}; for n of 1 or less the loop adds nothing
    // and only "l<n>>end" is returned.
    for (int k = 1; k < n; ++k) links.push_back("l" + std::to_string(k) + ">l" + std::to_string(k + 1));
    links.push_back("l" + std::to_string(n) + ">" + end);
    return links;
}

// The contents of s.xmgr as an earlier run would have left it; failing runs must leave it
// untouched even when a case aims at it.
const std::string earlierPlot = "earlier plot\n";

// A folder for one run: the input x.in, a file, a FIFO, a folder, a link to
// itself, the plot file of an earlier run, and the links ("name>target") of
// the case.
std::string oddPlaces(const std::string& name, const std::string& input,
                      const std::vector<std::string>& links)
{
    // Uses EXPECT rather than ASSERT because a gtest ASSERT can only return from a void function
    // and this one returns the folder.
    const std::string dir = freshDir(name);
    writeFile(dir + "/x.in", input);
    writeFile(dir + "/file", "a file\n");
    writeFile(dir + "/s.xmgr", earlierPlot);
    EXPECT_EQ(0, mkfifo((dir + "/fifo").c_str(), 0644));
    EXPECT_EQ(0, mkdir((dir + "/real").c_str(), 0755));
    // "loop" points at itself, so any path through it fails to resolve.
    EXPECT_EQ(0, symlink("loop", (dir + "/loop").c_str()));
    // Case links are made after the fixed entries, so a link named like one of them fails symlink
    // and is reported.
    for (const std::string& link : links) {
        const size_t at = link.find('>');
        EXPECT_EQ(0, symlink(link.substr(at + 1).c_str(), (dir + "/" + link.substr(0, at)).c_str()));
    }
    return dir;
}

std::vector<std::string> withInput(std::vector<std::string> args)
{
    // Prepends the input name that oddPlaces writes, so case args hold only the outputs.
    args.insert(args.begin(), {"-i", "x.in"});
    return args;
}

}  // namespace

TEST(OutputPaths, APathTheSystemCannotOpenOrThatLeadsToTheInputEndsTheRunBeforeAnyIsWritten)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "-i x.in"
        std::string err;
        std::vector<std::string> links = {};
        std::string input = line("s");
    };
    // The system resolves each component before "..", so "nosuch/../x.in" fails although it reads
    // as x.in, and a trailing "/" or "/." after x.in asks for a folder. Forty chained links
    // resolve while forty-one are refused. A step folder that the -vv run will make is judged as
    // if it existed, but without -vv "01-INIT/r" has no folder. The last case collides with the
    // earlier s.xmgr as a plot file, not as the input.
    const Case cases[] = {
        // The system cannot open these.
        {"up from a folder that does not exist", {"-o", "nosuch/../x.in"}, opening("nosuch/../x.in")},
        {"up from a file", {"-o", "file/../x.in"}, opening("file/../x.in")},
        {"up from a FIFO", {"-o", "fifo/../x.in"}, opening("fifo/../x.in")},
        {"up from a link loop", {"-o", "loop/../x.in"}, opening("loop/../x.in")},
        {"a slash after the input's name", {"-o", "x.in/"}, opening("x.in/")},
        {"/. after the input's name", {"-o", "x.in/."}, opening("x.in/.")},
        {"a slash after the input's name, with a jackknife", {"-o", "x.in/"}, opening("x.in/"), {},
         line("s") + "JACK\n"},
        {"a slash after a new name", {"-o", "new/"}, opening("new/")},
        {"a folder", {"-o", "real"}, opening("real")},
        {"a last ..", {"-o", "real/.."}, opening("real/..")},
        {"a link loop", {"-o", "loop"}, opening("loop")},
        {"a link up from a folder that does not exist", {"-o", "out"}, opening("out"),
         {"out>nosuch/../x.in"}},
        {"a link with a slash after the input's name", {"-o", "out"}, opening("out"), {"out>x.in/"}},
        {"41 links", {"-o", "l1"}, opening("l1"), chain(41, "new")},
        {"a step folder without -vv", {"-o", "01-INIT/r"}, opening("01-INIT/r")},
        {"the report up from a folder that does not exist, with plot files",
         {"-o", "nosuch/../s.xmgr", "-xmgr"}, opening("nosuch/../s.xmgr")},
        {"a jackknife file up from a folder that does not exist", {"-o", "r"}, opening("r-jack"),
         {"r-jack>nosuch/../x.in"}, line("s") + "JACK\n"},
        {"a step folder that links nowhere", {"-o", "r", "-vv"}, "no directory found\n",
         {"01-INIT>nowhere"}},
        // These lead where the input or another output is.
        {"up from a folder", {"-o", "real/../x.in"}, overwrites("real/../x.in", "x.in")},
        {"up from a linked folder", {"-o", "up/../x.in"}, overwrites("up/../x.in", "x.in"),
         {"up>real"}},
        {"a link up from a linked folder", {"-o", "out"}, overwrites("out", "x.in"),
         {"up>real", "out>up/../x.in"}},
        {"up from a step folder that the run makes", {"-o", "01-INIT/../x.in", "-vv"},
         overwrites("01-INIT/../x.in", "x.in")},
        {"40 links", {"-o", "l1"}, overwrites("l1", "x.in"), chain(40, "x.in")},
        {"the report up from a folder, with plot files", {"-o", "real/../s.xmgr", "-xmgr"},
         sameFile("report 'real/../s.xmgr'", "plot file 's.xmgr' of SET 's'")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = oddPlaces("output_odd_paths_" + std::to_string(n++), c.input, c.links);
        const std::string before = listing(dir);
        const RunResult r = runProgram(KIVAR_BIN, withInput(c.args), dir);
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.input, readFile(dir + "/x.in")) << "the input is kept";
        // Several cases aim at s.xmgr through "..", so its earlier contents must survive every
        // failed check.
        EXPECT_EQ(earlierPlot, readFile(dir + "/s.xmgr"));
        EXPECT_EQ(before, listing(dir)) << "nothing is written, no temporary file left";
        std::filesystem::remove(dir + "/s.xmgr");  // no plot file for the rendering test
    }
}

TEST(OutputPaths, APathThroughFoldersAndLinksWritesWhereTheSystemLeadsIt)
{
    // report is where the resolved path leads, and made lists every name the run adds relative to
    // the folder; the run's own outputs must be listed too.
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "-i x.in"
        std::string report;             // where the report is found
        std::vector<std::string> made;  // every name the run adds
        std::vector<std::string> links = {};
    };
    // In "a link into a step folder", -o out with -vv adds 01-INIT/out and 02-ONE/out, while the
    // link sends the report itself into 02-ONE/r; a link through "real/.." to a missing file
    // creates new and keeps the link.
    const Case cases[] = {
        {"a folder", {"-o", "real/r"}, "real/r", {"real/r"}},
        {"up from a folder and back", {"-o", "./real/.././real/r"}, "real/r", {"real/r"}},
        {"a linked folder", {"-o", "up/r"}, "real/r", {"real/r"}, {"up>real"}},
        {"a link to a file not made yet", {"-o", "out"}, "new", {"new"}, {"out>real/../new"}},
        {"40 links to a file not made yet", {"-o", "l1"}, "new", {"new"}, chain(40, "new")},
        {"a link into a step folder that the run makes", {"-o", "out", "-vv"}, "02-ONE/r",
         {"01-INIT", "01-INIT/out", "02-ONE", "02-ONE/out", "02-ONE/r"}, {"out>02-ONE/r"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = oddPlaces("output_good_paths_" + std::to_string(n++), line("s"), c.links);
        std::vector<std::string> names = namesBelow(dir);
        // The expected listing is the listing before the run plus made; joined sorts them, so a
        // name listed in made that already exists would appear twice and fail the check.
        names.insert(names.end(), c.made.begin(), c.made.end());
        const std::string expected = joined(names);

        const RunResult r = runProgram(KIVAR_BIN, withInput(c.args), dir);
        EXPECT_EQ(0, r.status) << r.err;
        // A find result of 0 means the file begins with the report header, so the file at the
        // resolved place is the report and not some other output.
        EXPECT_EQ(0u, readFile(dir + "/" + c.report).find("# KIVAR VERSION 2.4.4\nMODEL"));
        EXPECT_EQ(line("s"), readFile(dir + "/x.in"));
        EXPECT_EQ(expected, listing(dir)) << "nothing else written, no temporary file left";
        // The args carry no -xmgr, so this removes the earlier plot file made by oddPlaces.
        std::filesystem::remove(dir + "/s.xmgr");
    }
}
