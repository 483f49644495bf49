// Inputs that the fuzz harnesses (tests/fuzz) found to crash, hang or upset
// a sanitizer, kept as fixtures: each must end with a status of its own.
#include <gtest/gtest.h>

#include "RunProgram.h"

namespace {

const std::string found = std::string(FIXTURES_DIR) + "/fuzz/kivar/";

}  // namespace

// A set of three points (as a DATA line with stray bytes once read) whose
// per-set jackknife refits have no degree of freedom; the JACK1 refit's ONEEX then lowers chi-square
// by about 1e-14 per repetition; ONEEX must stop repeating when a repetition
// no longer gains.
TEST(FuzzFound, Jack1RefitAtRoundingLevelProgressEnds)
{
    const std::string dir = freshDir("fuzz_jack1_oneex");
    writeFile(dir + "/run.in", readFile(found + "jack1-oneex-rounding-steps.in"));
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "run.in", "-o", "run.out"}, dir);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fileExists(dir + "/run.out"));
    EXPECT_TRUE(fileExists(dir + "/run.out-jack-final.out"));
}
