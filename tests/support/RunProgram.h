#ifndef TEST_RUN_PROGRAM_H
#define TEST_RUN_PROGRAM_H

#include <string>
#include <vector>

// What a finished program left behind.
struct RunResult {
    int status = -1;       // exit status; -1 when it did not exit normally
    std::string out;       // standard output
    std::string err;       // standard error
};

// Runs program with args in directory dir (created if missing), stdin from
// /dev/null, and captures both streams whole.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir);

// A fresh empty directory for one test, below a directory of the running
// test's own.
std::string freshDir(const std::string& name);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

#endif
