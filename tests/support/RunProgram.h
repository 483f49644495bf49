#ifndef TEST_RUN_PROGRAM_H
#define TEST_RUN_PROGRAM_H

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// What a finished program left behind.
struct RunResult {
    int status = -1;       // exit status; -1 when it did not exit normally
    int signal = 0;        // the signal that ended it; 0 when it exited
    std::string out;       // standard output
    std::string err;       // standard error
};

// Work done in the child after its streams are set up and before the
// program starts (limits, signal dispositions, other streams).
using ChildSetup = std::function<void()>;

// The signals that end a run early (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and
// SIGXFSZ with their default disposition and unblocked, as in a shell's
// foreground job.
void defaultSignals();

// defaultSignals, and no file grows beyond limit bytes: a write past the
// limit raises SIGXFSZ at its default disposition, as under "ulimit -f".
ChildSetup fileSizeLimit(rlim_t limit);

// Runs program with args in directory dir (created if missing), stdin from
// /dev/null, and captures both streams whole.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const ChildSetup& setup = nullptr);

// The two halves of runProgram, for a test that acts on the program while
// it runs: startProgram returns its process id, finishProgram waits for it.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, const ChildSetup& setup = nullptr);
RunResult finishProgram(pid_t pid, const std::string& dir);

// A fresh empty directory for one test, below a directory of the running
// test's own.
std::string freshDir(const std::string& name);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

#endif
