// A call that fails is never taken as an answer ("empty", "no such file",
// an identity of its own): the run ends with a message that names the file
// and exit status 1. A check that comes before the fit then leaves the
// input and every earlier output as they were and no temporary file; a
// plot that cannot be read back to add an analysis column stays as the fit
// wrote it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <stdexcept>

#include "OutputFixtures.h"
#include "RunProgram.h"

namespace {

// The run's working directory, for FAIL_FILE.
const std::string WORKING = "(working directory)";

struct FailingCall {
    const char* call;
    const char* file;  // by its last name, or WORKING
    const char* error;
};

// The run with the shim that fails call on the file of that last name.
ChildSetup failing(const FailingCall& f, const std::string& file)
{
    const ChildSetup preload = preloaded("fail_call");
    return [=] {
        preload();
        setenv("FAIL_CALL", f.call, 1);
        setenv("FAIL_FILE", file.c_str(), 1);
        setenv("FAIL_ERRNO", f.error, 1);
    };
}

struct Row {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> earlier;  // files there before the run
    std::map<std::string, std::string> links;    // symbolic links: name, target
    FailingCall failing;
    std::string err;
    // The call fails after the fit, which has written its outputs; else
    // before anything is written.
    bool afterFit;
};

std::string lastName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

void makeLinks(const std::string& dir, const std::map<std::string, std::string>& links)
{
    for (const auto& [name, target] : links)
        if (symlink(target.c_str(), (dir + "/" + name).c_str()) != 0)
            throw std::runtime_error("cannot link " + name);
}

// What a run without failures leaves below a fresh folder of the inputs.
std::map<std::string, std::string> plainRun(const std::string& name,
                                            const std::map<std::string, std::string>& inputs,
                                            const std::vector<std::string>& args)
{
    const std::string dir = freshDir(name);
    writeFiles(dir, inputs);
    const RunResult run = runProgram(KIVAR_BIN, args, dir);
    if (run.status != 0) throw std::runtime_error("plain run failed: " + run.err);
    return namesBelow(dir);
}

}  // namespace

TEST(FailingCalls, AFailingCallEndsTheRunAndNothingItCannotVouchForIsWritten)
{
    const std::vector<std::string> plotted = {"-i", "j.in", "-o", "out", "-xmgr"};
    const std::string plotFailed = "Error: Opening file 's.xmgr'\n";
    const Row rows[] = {
        {"the plot's status for its read-back", KIVAR_BIN, plotted, {}, {},
         {"stat", "s.xmgr", "EACCES"}, plotFailed, true},
        {"the plot's opening for its read-back", KIVAR_BIN, plotted, {}, {},
         {"open", "s.xmgr", "EMFILE"}, plotFailed, true},
        {"the plot's read-back", KIVAR_BIN, plotted, {}, {},
         {"read", "s.xmgr", "EIO"}, plotFailed, true},
        {"kivar's input status, the input named as output", KIVAR_BIN,
         {"-i", "j.in", "-o", "j.in"}, {}, {},
         {"stat", "j.in", "EIO"}, "ERROR: Unable to open 'j.in'\n", false},
        {"the status of the folder of kivar's report", KIVAR_BIN,
         {"-i", "j.in", "-o", "sub/s.xmgr", "-xmgr"}, {{"sub/notes", "earlier\n"}}, {},
         {"fstat", "sub", "EIO"}, "Error: Opening file 'sub/s.xmgr'\n", false},
        {"the working folder's status, report and plot alike named", KIVAR_BIN,
         {"-i", "j.in", "-o", "s.xmgr", "-xmgr"}, {}, {},
         {"fstat", WORKING.c_str(), "EIO"}, "Error: Opening file 's.xmgr'\n", false},
        {"the working directory's status for the -vv directories", KIVAR_BIN,
         {"-i", "j.in", "-o", "out", "-vv"}, {{"out", "earlier\n"}}, {},
         {"fstatat", WORKING.c_str(), "EIO"}, "no directory found\n", false},
        {"peakint's output status, the output the peak list", PEAKINT_BIN,
         {"-i", "peak.in", "-o", "peaks.xpk"}, {}, {},
         {"stat", "peaks.xpk", "EIO"}, "ERROR: Unable to open 'peaks.xpk'\n", false},
        {"peakint's input status, the output a link to the peak list", PEAKINT_BIN,
         {"-i", "peak.in", "-o", "list.xpk"}, {}, {{"list.xpk", "peaks.xpk"}},
         {"stat", "peaks.xpk", "EIO"}, "ERROR: Unable to open 'peaks.xpk'\n", false},
    };
    const std::map<std::string, std::string> inputs = programInputs();

    // After the fit: every output as a run without failures writes it, but
    // the plot as the fit wrote it, without the jackknife column.
    std::map<std::string, std::string> plainFit = inputs;
    const std::string jackknife = "JACK1\n";
    plainFit["j.in"].erase(plainFit["j.in"].find(jackknife), jackknife.size());
    std::map<std::string, std::string> afterFit = plainRun("plain", inputs, plotted);
    afterFit["s.xmgr"] = plainRun("plain_fit", plainFit, plotted).at("s.xmgr");
    ASSERT_NE(std::string::npos, afterFit["s.xmgr"].find("@ TYPE xydy")) << "the fit's data";

    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string dir = freshDir("failing_" + std::to_string(n++));
        std::map<std::string, std::string> files = inputs;
        files.insert(row.earlier.begin(), row.earlier.end());
        writeFiles(dir, files);
        makeLinks(dir, row.links);
        const std::map<std::string, std::string> before = namesBelow(dir);
        const std::string file = row.failing.file == WORKING ? lastName(dir) : row.failing.file;

        const RunResult run = runProgram(row.program, row.args, dir, failing(row.failing, file));
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(row.err, run.err);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("", changedNames(row.afterFit ? afterFit : before, namesBelow(dir)));
    }
}
