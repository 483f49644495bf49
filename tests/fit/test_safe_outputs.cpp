// A run that fails leaves no partial output and every earlier one as it
// was: CALC points the model refuses end the run when the input is read,
// and every file is written beside its place and put there only when
// complete.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "RunProgram.h"

namespace {

// Every file below dir (directories as names alone) with its text.
std::map<std::string, std::string> filesBelow(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        files[name] = entry.is_directory() ? "(directory)" : readFile(entry.path().string());
    }
    return files;
}

// kivar's arguments for dir/run.in with the report run.out.
std::vector<std::string> kivarArgs(std::vector<std::string> options)
{
    std::vector<std::string> args = {"-i", "run.in", "-o", "run.out"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

RunResult runKivar(const std::string& dir, std::vector<std::string> options,
                   const ChildSetup& setup = nullptr)
{
    return runProgram(KIVAR_BIN, kivarArgs(options), dir, setup);
}

RunResult runKivar(const std::string& dir, const std::string& input,
                   std::vector<std::string> options)
{
    writeFile(dir + "/run.in", input);
    return runKivar(dir, options);
}

// MQ-CPMG propagation at a constant time of 20 ms: 1/tcp = 100 gives two
// pulses, the REX evaluation at 1/tcp = 50 only one.
std::string mqInput(const std::string& calc)
{
    std::string in = "FUNCTION MQCPMG_Matrix2_p\nMETHOD ONE\n" + calc +
                     "\nSET res\nPAR dwN -0.4\nFIXED dwH 0.2\nPAR kex_0 500\nFIXED pb_0 0.05\n"
                     "PAR R20_0_0_1 10\n";
    const char* points[] = {"100 0.02 * 3141.5927 0 001 14.2", "200 0.02 * 3141.5927 0 001 12.9",
                            "400 0.02 * 3141.5927 0 001 11.7", "600 0.02 * 3141.5927 0 001 11.2",
                            "800 0.02 * 3141.5927 0 001 10.9", "1000 0.02 * 3141.5927 0 001 10.7"};
    for (const char* p : points) in += std::string("DATA ") + p + " 0.3\n";
    return in;
}

const std::string titrInput =
    "FUNCTION TITR_classic2\nMETHOD ONE\nCALC REX rex 0 0 0 0 00\n"
    "SET t\nPAR Dd -0.5\nPAR Kd 1e-5\nFIXED bmol 1\n"
    "DATA 0 1e-4 0 0 00 0 0.01\nDATA 5e-5 1e-4 0 0 00 -0.2 0.01\n"
    "DATA 1e-4 1e-4 0 0 00 -0.3 0.01\nDATA 2e-4 1e-4 0 0 00 -0.38 0.01\n";

std::string refusedCalc(const std::string& model, const std::string& line)
{
    return model + "ERROR: Keyword 'CALC' has a wrong parameter range.\nLine 3: " + line + "\n";
}

}  // namespace

TEST(SafeOutputs, CalcPointsTheModelRefusesEndTheRunBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::string input;
        std::string err;  // empty: the run completes
    };
    const std::string tooFewPulses = "CALC REX rex 0 0.02 * 3141.5927 0 001";
    const std::string unknownCode = "CALC REX rex 0 0.04 * 3141.5927 9 001";
    const Case cases[] = {
        {"one pulse at 1/tcp = 50", mqInput(tooFewPulses),
         refusedCalc("ERROR: N is less than 2.\n", tooFewPulses)},
        {"coherence code 9", mqInput(unknownCode),
         refusedCalc("ERROR: Unknown spin state.\n"
                     "       0:15N DQ, 1:1H SQ, 2:ZQ, 3:DQ, 4:15N MQ, 5:1H MQ\n",
                     unknownCode)},
        {"A0 of 0", titrInput,
         refusedCalc("ERROR: A0 should be a positive number.\n", "CALC REX rex 0 0 0 0 00")},
        // Two pulses at 1/tcp = 50; index digits that no point has: never evaluated.
        {"40 ms", mqInput("CALC REX rex 0 0.04 * 3141.5927 0 001"), ""},
        {"other index digits", mqInput("CALC REX rex 0 0.02 * 3141.5927 0 002"), ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("calc_refused_" + std::to_string(n++));
        // A report and a step report of an earlier run.
        writeFile(dir + "/run.out", "earlier report\n");
        std::filesystem::create_directory(dir + "/01-INIT");
        writeFile(dir + "/01-INIT/run.out", "earlier step report\n");
        writeFile(dir + "/run.in", c.input);
        const std::map<std::string, std::string> before = filesBelow(dir);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"-vv", "-xmgr"}}) {
            const RunResult r = runKivar(dir, c.input, options);
            if (c.err.empty()) {
                EXPECT_EQ(0, r.status) << r.err;
                EXPECT_NE(std::string::npos, readFile(dir + "/run.out").find("\t    rex\t"));
                continue;
            }
            EXPECT_EQ(1, r.status);
            EXPECT_EQ(c.err, r.err);
            EXPECT_EQ("", r.out);
            EXPECT_EQ(before, filesBelow(dir)) << "nothing written, nothing replaced";
        }
    }
}

namespace {

// Linear fits of sets of three points; with a shared slope ("g") all sets
// are fitted together.
std::string lineSets(int sets, bool shared)
{
    std::ostringstream in;
    in << "FUNCTION Linear\nMETHOD ONE\n" << (shared ? "GPAR g -10 10\n" : "");
    for (int s = 0; s < sets; ++s) {
        in << "SET s" << s << "\nPAR a 0\n" << (shared ? "PAR b g\n" : "PAR b 1\n");
        for (int i = 0; i < 3; ++i) in << "DATA " << i << " " << 1 + 2 * i + 0.1 * ((i + s) % 3 - 1) << " 0.1\n";
    }
    return in.str();
}

// The text with its fit duration, which depends on the machine's load, blanked.
std::string anyDuration(const std::string& text)
{
    return std::regex_replace(text, std::regex("# Fit duration +[0-9hms]+\n"), "# Fit duration\n");
}

// One set of twenty points and a plot instruction.
std::string longSet(const std::string& analysis)
{
    std::ostringstream in;
    in << "FUNCTION Linear\nMETHOD ONE\nPLOT line\n" << analysis << "SET s0\nPAR a 0\nPAR b 1\n";
    for (int i = 0; i < 20; ++i) in << "DATA " << i << " " << 1 + 2 * i + 0.1 * (i % 5 - 2) << " 0.1\n";
    return in.str();
}

}  // namespace

TEST(SafeOutputs, AFileThatCannotBeWrittenWholeLeavesTheEarlierOne)
{
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        std::string failing;  // the first file larger than the limit
    };
    const Case cases[] = {
        {"report", lineSets(20, false), {}, "run.out"},
        {"-vv report", lineSets(20, true), {"-vv"}, "01-INIT/run.out"},
        {"-vv plot file", longSet(""), {"-vv", "-xmgr"}, "01-INIT/s0.xmgr"},
        {"plot file", longSet(""), {"-xmgr"}, "s0.xmgr"},
        {"jackknife file", longSet("JACK\n"), {}, "run.out-jack"},
        {"Monte Carlo file", longSet("MONTE 20\n"), {}, "run.out-monte"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs of a complete run.
        const std::string whole = freshDir("whole_" + std::to_string(n));
        ASSERT_EQ(0, runKivar(whole, c.input, c.options).status);
        const std::map<std::string, std::string> complete = filesBelow(whole);
        ASSERT_EQ(1u, complete.count(c.failing));

        // Every output there already, from an earlier run.
        const std::string dir = freshDir("limited_" + std::to_string(n++));
        for (const auto& file : complete) {
            const std::string path = dir + "/" + file.first;
            if (file.second == "(directory)")
                std::filesystem::create_directories(path);
            else
                writeFile(path, "earlier " + file.first + "\n");
        }
        writeFile(dir + "/run.in", c.input);
        // The files written before the failing one are less than half its size.
        const RunResult r = runKivar(dir, c.options, fileSizeLimit(complete.at(c.failing).size() / 2));
        EXPECT_EQ(0, r.signal);
        EXPECT_EQ(1, r.status);
        const std::string message = "Error: Writing file '" + c.failing + "'\n";
        ASSERT_GE(r.err.size(), message.size()) << r.err;
        EXPECT_EQ(message, r.err.substr(r.err.size() - message.size()));
        EXPECT_EQ("earlier " + c.failing + "\n", readFile(dir + "/" + c.failing));
        // Every other file is the earlier one or complete; no file beside them.
        const std::map<std::string, std::string> after = filesBelow(dir);
        for (const auto& file : after) {
            ASSERT_EQ(1u, complete.count(file.first)) << file.first << " is left behind";
            if (file.first == "run.in" || file.second == "(directory)") continue;
            if (file.second != "earlier " + file.first + "\n") {
                EXPECT_EQ(anyDuration(complete.at(file.first)), anyDuration(file.second)) << file.first;
            }
        }
        EXPECT_EQ(complete.size(), after.size());
        // The earlier files named like plot files are no plot files for the rendering test.
        for (const auto& file : after)
            if (file.second == "earlier " + file.first + "\n" &&
                std::filesystem::path(file.first).extension() == ".xmgr")
                std::filesystem::remove(dir + "/" + file.first);
    }
}

TEST(SafeOutputs, AReplacedOutputKeepsItsLinkAndItsPermissions)
{
    const std::string dir = freshDir("link_and_mode");
    std::filesystem::create_directory(dir + "/kept");
    writeFile(dir + "/kept/report", "earlier report\n");
    ASSERT_EQ(0, chmod((dir + "/kept/report").c_str(), 0640));
    ASSERT_EQ(0, symlink("kept/report", (dir + "/run.out").c_str()));
    ASSERT_EQ(0, runKivar(dir, lineSets(1, false), {}).status);

    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/run.out")) << "the link is not replaced";
    const std::string report = readFile(dir + "/kept/report");
    EXPECT_EQ(0u, report.find("# KIVAR VERSION ")) << report;
    struct stat info;
    ASSERT_EQ(0, stat((dir + "/kept/report").c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/kept"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"report"}, names) << "no file left beside it";
}

namespace {

bool temporaryFileIn(const std::string& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(".kivar-", 0) == 0) return true;
    return false;
}

bool running(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until the run writes its Monte Carlo file, the jackknife's files
// complete, reading whatever arrives on fd (unless -1) meanwhile. False
// when the run ends first, or is still elsewhere after a minute.
bool awaitMonteCarlo(const std::string& dir, pid_t pid, int fd)
{
    for (int polls = 0; polls < 30000; ++polls) {
        char buf[4096];
        if (fd >= 0)
            while (read(fd, buf, sizeof buf) > 0) {
            }
        if (fileExists(dir + "/run.out-jack-final.out") && temporaryFileIn(dir)) return true;
        if (!running(pid)) return false;
        usleep(2000);
    }
    return false;
}

}  // namespace

TEST(SafeOutputs, ASignalLeavesTheEarlierFilesAndTheCompletedOnes)
{
    // The jackknife completes; the Monte Carlo analysis would go on for hours.
    const std::string input = longSet("JACK\nMONTE 1000000000\n");
    struct Case {
        const char* what;
        int signal;
        bool progressIntoPipe;  // -v into a pipe that its reader closes
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGPIPE", SIGPIPE, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = freshDir("signal_" + std::to_string(n++));
        writeFile(dir + "/run.in", input);
        writeFile(dir + "/run.out-monte", "earlier run.out-monte\n");
        int progress[2] = {-1, -1};
        if (c.progressIntoPipe) {
            ASSERT_EQ(0, pipe(progress));
        }
        const int readEnd = progress[0];
        const int writeEnd = progress[1];
        const pid_t pid = startProgram(
            KIVAR_BIN, kivarArgs(c.progressIntoPipe ? std::vector<std::string>{"-v"}
                                                    : std::vector<std::string>{}),
            dir, [readEnd, writeEnd] {
                defaultSignals();
                if (writeEnd < 0) return;
                dup2(writeEnd, 2);
                close(writeEnd);
                close(readEnd);
            });
        if (c.progressIntoPipe) {
            close(writeEnd);
            fcntl(readEnd, F_SETFL, O_NONBLOCK);
        }
        const bool midway = awaitMonteCarlo(dir, pid, readEnd);
        if (c.progressIntoPipe)
            close(readEnd);  // the next progress line meets a closed pipe
        else
            kill(pid, c.signal);
        if (!midway) kill(pid, SIGKILL);
        const RunResult r = finishProgram(pid, dir);
        ASSERT_TRUE(midway) << r.err;
        EXPECT_EQ(c.signal, r.signal);

        std::map<std::string, std::string> after = filesBelow(dir);
        for (auto& file : after)
            if (file.first != "run.out-monte") file.second = file.second.substr(0, 24);
        const std::map<std::string, std::string> expected = {
            {"run.in", input.substr(0, 24)},
            {"run.out", "# KIVAR VERSION 2.4.4\nMO"},
            {"run.out-jack", "Jackknife simulations (2"},
            {"run.out-jack.sum", "# Jackknife error analys"},
            {"run.out-jack-final.out", "# KIVAR VERSION 2.4.4\nMO"},
            {"run.out-monte", "earlier run.out-monte\n"},
        };
        EXPECT_EQ(expected, after);
    }
}
