// Memory that cannot be had ends kivar with a message and status 1, never an
// abort, and never a reading that stops early as if the file ended there.
#include <gtest/gtest.h>

#include <cstdio>

#include "RunProgram.h"

TEST(OutOfMemory, ALineTooLongToHoldEndsTheRunWithAMessage)
{
    // The address-space limit would bind the emulator, not the program.
    if (std::string(PROGRAM_RUNNER) != "") GTEST_SKIP() << "runs under an emulator";
    const std::string dir = freshDir("out_of_memory");
    // A 40 MB comment line in a run that needs a few MB otherwise.
    writeFile(dir + "/huge.in", "FUNCTION Linear\nMETHOD ONE\n#" + std::string(40000000, 'x') +
                                    "\nSET s\nPAR a 0\nPAR b 1\nDATA 0 1 1\nDATA 1 3 1\n"
                                    "DATA 2 5 1\n");
    const RunResult r = runProgram(
        "/bin/sh", {"-c", "ulimit -v 45000 && exec \"$0\" -i huge.in -o huge.out", KIVAR_BIN}, dir);
    std::remove((dir + "/huge.in").c_str());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("ERROR: Unable to allocate memory in routine main\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_FALSE(fileExists(dir + "/huge.out"));
}
