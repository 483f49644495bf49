// Runs that end on their own: repetitions and restarts that gain nothing
// measurable stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

// The number of progress lines of each fit (the plain fit, then every
// simulation), split at the simulation headers.
std::vector<int> progressLinesPerFit(const std::string& err, const std::string& method)
{
    std::vector<int> counts(1, 0);
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find_first_of("\r\n", at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.rfind("# Monte Carlo simulation #", 0) == 0) counts.push_back(0);
        if (line.rfind("1." + method, 0) == 0) ++counts.back();
        at = end + 1;
    }
    return counts;
}

TEST(BoundedRuns, OneexStopsWhenAParameterCreepsAlongItsBound)
{
    // Without a tolerance each repetition of this refit gains 3e-8 of a
    // chi-square of 243, and the repetitions never end.
    const std::string dir = freshDir("oneex_bound");
    RunResult r = runProgram(KIVAR_BIN,
                             {"-v", "-i", std::string(FIXTURES_DIR) + "/fit/oneex-bound.in", "-o",
                              "bound.out"},
                             dir);
    ASSERT_EQ(0, r.status) << r.err;
    const std::vector<int> repetitions = progressLinesPerFit(r.err, "ONEEX");
    ASSERT_EQ(3u, repetitions.size()) << r.err;  // the plain fit and two simulations
    for (int n : repetitions) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 10) << "as many repetitions as an ordinary fit needs";
    }
    EXPECT_NE(std::string::npos, readFile(dir + "/bound.out").find("\tdw\t    1.5 ("));
}

}  // namespace
