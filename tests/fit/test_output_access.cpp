// Whether the run may write its outputs is asked before the fit, as a user
// meets it (the runs give up root where the tests have it): an output it
// may not write ends the run with nothing made or changed. A replaced file
// keeps its owner and group where the run may give them, and a path is
// taken as the system takes it, whatever the length of the folder names
// above the working directory.
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "RunProgram.h"

namespace {

// A line fitted with both error analyses and a plot instruction.
const std::string lineInput =
    "FUNCTION Linear\nMETHOD ONE\nJACK1\nMONTE 3\nPLOT line\nSET s\nPAR a 0\nPAR b 1\n"
    "DATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\nDATA 3 6.9 0.1\n";

// Every name below dir with its text (folders as "(folder)"), its
// permissions and its owner.
std::map<std::string, std::string> state(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    for (auto at = fs::recursive_directory_iterator(dir); at != fs::recursive_directory_iterator(); ++at) {
        struct stat info;
        lstat(at->path().c_str(), &info);
        std::string text = "(link)";
        if (S_ISDIR(info.st_mode)) text = "(folder)";
        if (S_ISREG(info.st_mode)) text = readFile(at->path().string());
        names[at->path().lexically_relative(dir).string()] =
            text + " " + std::to_string(info.st_mode & 07777) + " " + std::to_string(info.st_uid) +
            ":" + std::to_string(info.st_gid);
        if (at->is_symlink()) at.disable_recursion_pending();
    }
    return names;
}

std::string opening(const std::string& name)
{
    return "Error: Opening file '" + name + "'\n";
}

void make(const std::string& path, const std::string& text, mode_t mode)
{
    writeFile(path, text);
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    giveToUnprivileged(path);
}

void folder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    giveToUnprivileged(path);
    ASSERT_EQ(0, chmod(path.c_str(), mode));
}

// The folders below dir given back their owner's permissions, so that the
// next run of the tests can clear them; the earlier plot files, which are
// no plot files, removed before the rendering test meets them.
void openUp(const std::string& dir)
{
    chmod(dir.c_str(), 0755);
    std::vector<std::string> earlierPlots;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_directory() && !entry.is_symlink()) chmod(entry.path().c_str(), 0755);
        if (entry.path().extension() == ".xmgr" && readFile(entry.path().string()) == "earlier\n")
            earlierPlots.push_back(entry.path().string());
    }
    for (const std::string& plot : earlierPlots) std::filesystem::remove(plot);
}

}  // namespace

TEST(OutputAccess, AnOutputTheRunMayNotWriteEndsTheRunBeforeTheFit)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;  // after "-i j.in -o"
        std::function<void(const std::string&)> prepare;
        std::string err;
        bool needsAnotherUser = false;  // the files of the test's user are another's
        bool keepsRoot = false;         // run as the test runs (root or not)
    };
    const Case cases[] = {
        {"a read-only jackknife file, with -vv", {"out", "-vv"},
         [](const std::string& d) { make(d + "/out-jack", "earlier\n", 0444); }, opening("out-jack")},
        {"a read-only plot file", {"out", "-xmgr"},
         [](const std::string& d) { make(d + "/s.xmgr", "earlier\n", 0444); }, opening("s.xmgr")},
        {"a new report in a folder the run may not write in", {"ro/out"},
         [](const std::string& d) { folder(d + "/ro", 0555); }, opening("ro/out")},
        {"a writable report in a folder the run may not write in", {"ro/out"},
         [](const std::string& d) {
             folder(d + "/ro", 0755);
             make(d + "/ro/out", "earlier\n", 0666);
             chmod((d + "/ro").c_str(), 0555);
         },
         opening("ro/out")},
        {"a Monte Carlo summary linked into such a folder", {"out"},
         [](const std::string& d) {
             folder(d + "/ro", 0555);
             symlink("ro/sum", (d + "/out-monte.sum").c_str());
             giveToUnprivileged(d + "/out-monte.sum");
         },
         opening("out-monte.sum")},
        {"a read-only step plot file of an earlier run", {"out", "-vv", "-xmgr"},
         [](const std::string& d) {
             folder(d + "/02-ONE", 0755);
             make(d + "/02-ONE/s.xmgr", "earlier\n", 0444);
         },
         opening("02-ONE/s.xmgr")},
        {"a step folder of an earlier run the run may not write in", {"out", "-vv"},
         [](const std::string& d) { folder(d + "/01-INIT", 0555); }, opening("01-INIT/out")},
        {"step folders where the working directory takes none", {"w/out", "-vv"},
         [](const std::string& d) {
             folder(d + "/w", 0755);
             chmod(d.c_str(), 0555);
         },
         "no directory found\n"},
        {"a writable file of another user in a sticky folder", {"tmp/out"},
         [](const std::string& d) {
             ASSERT_EQ(0, mkdir((d + "/tmp").c_str(), 0755));
             ASSERT_EQ(0, chmod((d + "/tmp").c_str(), 01777));
             writeFile(d + "/tmp/out", "earlier\n");
             ASSERT_EQ(0, chmod((d + "/tmp/out").c_str(), 0666));
         },
         opening("tmp/out"), true},
        {"a link to a new name where the system makes no file", {"out"},
         [](const std::string& d) { symlink("/proc/kout", (d + "/out-jack").c_str()); },
         opening("out-jack"), false, true},
    };
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string kivar = reachableProgram(KIVAR_BIN);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshReachableDir("output_access_" + std::to_string(n++));
        if (c.needsAnotherUser && !runningAsRoot()) continue;
        giveToUnprivileged(dir);
        make(dir + "/j.in", lineInput, 0644);
        make(dir + "/out", "earlier report\n", 0644);
        c.prepare(dir);
        const std::map<std::string, std::string> before = state(dir);
        std::vector<std::string> args = {"-i", "j.in", "-o"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runProgram(kivar, args, dir, c.keepsRoot ? ChildSetup() : unprivileged());
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(before, state(dir)) << "nothing made or changed";
        openUp(dir);
    }
}

// Root may write anywhere but on a read-only file system.
TEST(OutputAccess, AnOutputOnAReadOnlyFileSystemEndsTheRunBeforeTheFit)
{
    int n = 0;
    for (const std::string output : {"ro/new", "ro/out"}) {
        SCOPED_TRACE(output);
        const std::string dir = freshDir("output_read_only_" + std::to_string(n++));
        writeFile(dir + "/j.in", lineInput);
        writeFile(dir + "/out", "earlier report\n");
        std::filesystem::create_directory(dir + "/shown");
        writeFile(dir + "/shown/out", "earlier\n");
        std::filesystem::create_directory(dir + "/ro");
        const std::map<std::string, std::string> before = state(dir);
        const RunResult r =
            runProgram(KIVAR_BIN, {"-i", "j.in", "-o", output, "-vv"}, dir, readOnlyMount("shown", "ro"));
        if (r.status == SETUP_FAILED) GTEST_SKIP() << "no read-only mount here";
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(opening(output), r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(before, state(dir)) << "nothing made or changed";
    }
}

// The rules that refuse those outputs let these through.
TEST(OutputAccess, OutputsTheRunMayReplaceAreWritten)
{
    struct Case {
        const char* what;
        std::string output;
        std::function<void(const std::string&)> prepare;
        bool needsAnotherUser = false;
    };
    const Case cases[] = {
        {"the run's own file in a sticky folder", "tmp/out",
         [](const std::string& d) {
             ASSERT_EQ(0, mkdir((d + "/tmp").c_str(), 01777));
             ASSERT_EQ(0, chmod((d + "/tmp").c_str(), 01777));
             make(d + "/tmp/out", "earlier\n", 0644);
         }},
        {"a read-only file of another user in a folder of the run's own", "mine/out",
         [](const std::string& d) {
             folder(d + "/mine", 0755);
             writeFile(d + "/mine/out", "earlier\n");
             ASSERT_EQ(0, chmod((d + "/mine/out").c_str(), 0666));
         },
         true},
        {"a file of another user in a sticky folder of the run's own", "mine/out",
         [](const std::string& d) {
             folder(d + "/mine", 01777);
             writeFile(d + "/mine/out", "earlier\n");
             ASSERT_EQ(0, chmod((d + "/mine/out").c_str(), 0666));
         },
         true},
    };
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string kivar = reachableProgram(KIVAR_BIN);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshReachableDir("output_access_granted_" + std::to_string(n++));
        if (c.needsAnotherUser && !runningAsRoot()) continue;
        giveToUnprivileged(dir);
        make(dir + "/j.in", lineInput, 0644);
        c.prepare(dir);
        const RunResult r =
            runProgram(kivar, {"-i", "j.in", "-o", c.output, "-vv", "-xmgr"}, dir, unprivileged());
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0u, readFile(dir + "/" + c.output).find("# KIVAR VERSION 2.4.4\n"));
        EXPECT_TRUE(fileExists(dir + "/" + c.output + "-monte-final.out"));
        EXPECT_TRUE(fileExists(dir + "/02-ONE/s.xmgr"));
        openUp(dir);
    }
}

namespace {

struct Owner {
    uid_t user;
    gid_t group;
    mode_t mode;
    bool operator==(const Owner& o) const { return user == o.user && group == o.group && mode == o.mode; }
};

std::ostream& operator<<(std::ostream& os, const Owner& o)
{
    return os << o.user << ":" << o.group << " " << std::oct << o.mode << std::dec;
}

Owner ownerOf(const std::string& path)
{
    struct stat info;
    stat(path.c_str(), &info);
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

// A group that the unprivileged user does not have by birth.
const gid_t otherGroup = 100;

}  // namespace

TEST(OutputAccess, AReplacedOutputKeepsItsOwnerAndGroup)
{
    if (!runningAsRoot()) GTEST_SKIP() << "needs files of another user";
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string kivar = reachableProgram(KIVAR_BIN);
    const std::string dir = freshReachableDir("output_owner");
    giveToUnprivileged(dir);
    writeFile(dir + "/j.in", lineInput);
    // Files of a user that root replaces: the user keeps them, mode 600 and all.
    for (const char* name : {"out", "out-jack", "s.xmgr"}) {
        make(dir + std::string("/") + name, "earlier\n", 0600);
    }
    ASSERT_EQ(0, link((dir + "/out").c_str(), (dir + "/other-name").c_str()));
    RunResult r = runProgram(kivar, {"-i", "j.in", "-o", "out", "-xmgr"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* name : {"out", "out-jack", "s.xmgr"}) {
        EXPECT_EQ((Owner{UNPRIVILEGED, UNPRIVILEGED, 0600}), ownerOf(dir + "/" + name)) << name;
    }
    EXPECT_EQ(0u, readFile(dir + "/out").find("# KIVAR VERSION"));
    EXPECT_EQ("earlier\n", readFile(dir + "/other-name")) << "a hard link's other name keeps the earlier text";
    EXPECT_EQ(0u, ownerOf(dir + "/out-monte").user) << "a new file is the run's";

    // A user keeps a group of their own and gives up one that is not.
    ASSERT_EQ(0, lchown((dir + "/out").c_str(), UNPRIVILEGED, otherGroup));
    ASSERT_EQ(0, chmod((dir + "/out").c_str(), 0640));
    ASSERT_EQ(0, lchown((dir + "/out-jack").c_str(), UNPRIVILEGED, 0));
    ASSERT_EQ(0, chmod((dir + "/out-jack").c_str(), 0664));
    for (const char* name : {"out-monte", "out-monte.sum", "out-monte-final.out", "out-jack.sum",
                             "out-jack-final.out", "s.xmgr"})
        giveToUnprivileged(dir + "/" + name);
    r = runProgram(kivar, {"-i", "j.in", "-o", "out", "-xmgr"}, dir, unprivileged({otherGroup}));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ((Owner{UNPRIVILEGED, otherGroup, 0640}), ownerOf(dir + "/out"));
    EXPECT_EQ((Owner{UNPRIVILEGED, UNPRIVILEGED, 0664}), ownerOf(dir + "/out-jack"));
}

TEST(OutputAccess, APathTheSystemRefusesIsRefusedAndOneItOpensIsWritten)
{
    std::string dots;
    for (int k = 0; k < 2100; ++k) dots += "./";
    std::string ups, upsShort;
    for (int k = 0; k < 820; ++k) ups += "d/../";
    for (int k = 0; k < 815; ++k) upsShort += "d/../";
    struct Case {
        const char* what;
        std::string output;
        bool opens;
    };
    const Case cases[] = {
        {"4,203 characters of ./", dots + "out", false},
        {"4,103 characters of d/../", ups + "out", false},
        {"4,078 characters of d/../ (4,094 with -monte-final.out)", upsShort + "out", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("output_long_path_" + std::to_string(n++));
        writeFile(dir + "/j.in", lineInput);
        std::filesystem::create_directory(dir + "/d");
        const RunResult r = runProgram(KIVAR_BIN, {"-i", "j.in", "-o", c.output}, dir);
        if (!c.opens) {
            EXPECT_EQ(1, r.status);
            EXPECT_EQ(opening(c.output), r.err);
            EXPECT_EQ((std::vector<std::string>{"d", "j.in"}), namesInChain(dir, {}));
            continue;
        }
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0u, readFile(dir + "/out").find("# KIVAR VERSION 2.4.4\n"));
        EXPECT_EQ(0u, readFile(dir + "/out-monte-final.out").find("# KIVAR VERSION 2.4.4\n"));
    }
}

TEST(OutputAccess, AWorkingDirectoryBeyondThePathLimitTakesEveryOutput)
{
    const std::string dir = freshDir("output_deep");
    const std::vector<std::string> chain = deepFolders(dir, 4090);
    writeFileBelow(dir, chain, "j.in", lineInput);
    writeFileBelow(dir, chain, "out", "earlier report\n");
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "j.in", "-o", "out", "-vv", "-xmgr"}, dir,
                                   enterFolders(chain));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, readFileBelow(dir, chain, "out").find("# KIVAR VERSION 2.4.4\n"));
    const std::vector<std::string> names = {"01-INIT", "02-ONE", "j.in", "out", "out-jack",
                                            "out-jack-final.out", "out-jack.sum", "out-monte",
                                            "out-monte-final.out", "out-monte.sum", "s.xmgr"};
    EXPECT_EQ(names, namesInChain(dir, chain)) << "nothing else, no temporary file left";
    std::vector<std::string> step = chain;
    step.push_back("02-ONE");
    EXPECT_EQ((std::vector<std::string>{"out", "s.xmgr"}), namesInChain(dir, step));
    // Plot files beyond the path limit are out of the rendering test's reach.
    EXPECT_EQ(0, std::system(("rm -rf '" + dir + "/" + chain[0] + "'").c_str()));
}

namespace {

// n data sets, each a line of four points, with a plot instruction.
std::string manySetsInput(int n)
{
    std::string text = "FUNCTION Linear\nMETHOD ONE\nPLOT line\n";
    for (int s = 0; s < n; ++s)
        text += "SET r" + std::to_string(s) +
                "\nPAR a 0\nPAR b 1\nDATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\nDATA 3 6.9 0.1\n";
    return text;
}

}  // namespace

// However many outputs a run has, it holds a few descriptors at a time:
// checked and written one after the other, each folder let go before the
// next. A second run meets the "-vv" folders of the first.
TEST(OutputAccess, HundredsOfOutputsNeedAFewDescriptors)
{
    const int sets = 300;
    const std::string dir = freshDir("output_descriptors");
    writeFile(dir + "/j.in", manySetsInput(sets));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunResult r =
            runProgram(KIVAR_BIN, {"-i", "j.in", "-o", "out", "-vv", "-xmgr"}, dir, descriptorLimit(32));
        ASSERT_EQ(0, r.status) << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
        EXPECT_EQ(std::string::npos, r.err.find("Error"));
        for (const std::string folder : {"", "01-INIT/", "02-ONE/"}) {
            EXPECT_EQ(0u, readFile(dir + "/" + folder + "out").find("# KIVAR VERSION 2.4.4\n")) << folder;
            for (int s = 0; s < sets; s += 37) {
                const std::string plot = dir + "/" + folder + "r" + std::to_string(s) + ".xmgr";
                EXPECT_NE(std::string::npos, readFile(plot).find("@ AUTOSCALE")) << plot;
            }
            // The report and a plot file per set; beside them the input and
            // the two "-vv" directories. Nothing else, no temporary file.
            const size_t names = static_cast<size_t>(sets) + 1 + (folder.empty() ? 3 : 0);
            EXPECT_EQ(names, namesInChain(dir + "/" + folder, {}).size()) << "in '" << folder << "'";
        }
    }
    // With descriptors for the input alone, no output can be asked for:
    // the run ends as before, with nothing changed.
    const std::map<std::string, std::string> before = state(dir);
    const RunResult r =
        runProgram(KIVAR_BIN, {"-i", "j.in", "-o", "out", "-vv", "-xmgr"}, dir, descriptorLimit(4));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(opening("out"), r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(before, state(dir)) << "nothing made or changed";
    // Hundreds of plot files of one line each: not worth the rendering test's time.
    std::filesystem::remove_all(dir);
}

// Absolute paths are opened from the root: a run whose working directory it
// may not search writes them as the system would, and refuses only what is
// named from that directory.
TEST(OutputAccess, AbsoluteOutputsNeedNoWorkingDirectory)
{
    if (!runningAsRoot()) GTEST_SKIP() << "a user cannot be shut out of the test's folder and back";
    if (!canGiveUpRoot()) GTEST_SKIP() << "the runs cannot give up root";
    const std::string kivar = reachableProgram(KIVAR_BIN);
    struct Case {
        const char* what;
        std::vector<std::string> options;  // after "-o"
        bool written;
        std::string err;
    };
    const std::string od = "/od/out";
    const Case cases[] = {
        {"report and analysis files named from the root", {od}, true, ""},
        {"plot files named from the working directory", {od, "-xmgr"}, false, opening("s.xmgr")},
        {"-vv directories in the working directory", {od, "-vv"}, false, "no directory found\n"},
        {"a report named from the working directory", {"out"}, false, opening("out")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshReachableDir("output_absolute_" + std::to_string(n++));
        giveToUnprivileged(dir);
        make(dir + "/j.in", lineInput, 0644);
        folder(dir + "/od", 0755);
        folder(dir + "/shut", 0);
        const std::map<std::string, std::string> before = state(dir);
        std::vector<std::string> args = {"-i", dir + "/j.in", "-o"};
        for (const std::string& option : c.options) args.push_back(option == od ? dir + od : option);
        const RunResult r = runProgram(kivar, args, dir + "/shut", unprivileged());
        chmod((dir + "/shut").c_str(), 0755);
        if (!c.written) {
            EXPECT_EQ(1, r.status);
            EXPECT_EQ(c.err, r.err);
            chmod((dir + "/shut").c_str(), 0);
            EXPECT_EQ(before, state(dir)) << "nothing made or changed";
            chmod((dir + "/shut").c_str(), 0755);
            continue;
        }
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0u, readFile(dir + "/od/out").find("# KIVAR VERSION 2.4.4\n"));
        EXPECT_EQ(0u, readFile(dir + "/od/out-monte-final.out").find("# KIVAR VERSION 2.4.4\n"));
        EXPECT_EQ((std::vector<std::string>{"out", "out-jack", "out-jack-final.out", "out-jack.sum",
                                            "out-monte", "out-monte-final.out", "out-monte.sum"}),
                  namesInChain(dir + "/od", {}));
        EXPECT_EQ(std::vector<std::string>{}, namesInChain(dir + "/shut", {}));
    }
}

// A file made for an output whose opening then fails is removed again: the
// earlier file stays as it was.
TEST(OutputAccess, AnOutputThatFailsToOpenAfterItIsMadeLeavesTheEarlierFile)
{
    const std::string dir = freshDir("output_open_fails");
    writeFile(dir + "/j.in", lineInput);
    std::filesystem::create_directory(dir + "/od");
    writeFile(dir + "/od/out", "earlier report\n");
    const std::map<std::string, std::string> before = state(dir);
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "j.in", "-o", "od/out"}, dir, preloaded("fail_fdopen"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(opening("od/out"), r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(before, state(dir)) << "the earlier report kept, no temporary file left";
}

// What a rename cannot replace is found before the fit, as root too: a
// folder that keeps its names (append-only: its check file could not be
// removed again), a file that may not change, a file mounted on its name.
TEST(OutputAccess, OutputsARenameCannotReplaceEndTheRunBeforeTheFit)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;  // after "-i j.in -o"
        std::string flagged;               // "" for none
        int flags;
        std::string mountedOn;             // "" for none
        std::string err;
        std::string workIn = "";           // the working directory, "" for the test's
    };
    const Case cases[] = {
        {"a new report in an append-only folder", {"a/new"}, "a", FS_APPEND_FL, "", opening("a/new")},
        {"a report in an append-only folder", {"a/out"}, "a", FS_APPEND_FL, "", opening("a/out")},
        {"a report in an immutable folder", {"a/out"}, "a", FS_IMMUTABLE_FL, "", opening("a/out")},
        {"an immutable plot file", {"out", "-xmgr"}, "s.xmgr", FS_IMMUTABLE_FL, "", opening("s.xmgr")},
        {"an append-only jackknife file", {"out"}, "out-jack", FS_APPEND_FL, "", opening("out-jack")},
        {"-vv directories in an append-only working directory", {"../a/out", "-vv"}, "w", FS_APPEND_FL, "",
         "no directory found\n", "w"},
        {"a summary mounted on its name", {"out"}, "", 0, "out-jack.sum", opening("out-jack.sum")},
        {"a plot file mounted on its name", {"out", "-xmgr"}, "", 0, "s.xmgr", opening("s.xmgr")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("output_rename_" + std::to_string(n++));
        writeFile(dir + "/j.in", lineInput);
        writeFile(dir + "/out", "earlier report\n");
        std::filesystem::create_directory(dir + "/a");
        std::filesystem::create_directory(dir + "/w");
        writeFile(dir + "/a/out", "earlier report\n");
        for (const char* name : {"s.xmgr", "out-jack", "out-jack.sum", "shown"}) writeFile(dir + "/" + name, "earlier\n");
        // The flags are given back before the earlier plot file, which is
        // no plot file, is removed out of the rendering test's way.
        const auto check = [&] {
            InodeFlags flagged;
            if (!c.flagged.empty() && !flagged.set(dir + "/" + c.flagged, c.flags)) {
                std::cout << "no inode flags here: " << c.what << " not run\n";
                return;
            }
            ChildSetup setup;
            if (!c.mountedOn.empty()) setup = bindMount("shown", c.mountedOn);
            if (!c.workIn.empty()) setup = enterFolders({c.workIn});
            const std::map<std::string, std::string> before = state(dir);
            std::vector<std::string> args = {"-i", c.workIn.empty() ? "j.in" : "../j.in", "-o"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const RunResult run = runProgram(KIVAR_BIN, args, dir, setup);
            if (run.status == SETUP_FAILED) {
                std::cout << "no mount here: " << c.what << " not run\n";
                return;
            }
            EXPECT_EQ(1, run.status);
            EXPECT_EQ(c.err, run.err);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(before, state(dir)) << "nothing made, left or changed";
        };
        check();
        std::filesystem::remove(dir + "/s.xmgr");
    }
}
