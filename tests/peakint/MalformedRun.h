#ifndef PEAKINT_TEST_MALFORMED_RUN_H
#define PEAKINT_TEST_MALFORMED_RUN_H

#include <gtest/gtest.h>

#include <string>

#include "RunProgram.h"

// Runs peakint on peak.in in dir: the run must end at token, before the
// output file is opened, with status 1 and the message err.
inline void expectRefusedToken(const std::string& dir, const std::string& err,
                               const std::string& token)
{
    const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
    EXPECT_EQ(r.status, 1) << token;
    EXPECT_EQ(r.out, "") << token;
    EXPECT_EQ(r.err, err);
    EXPECT_FALSE(fileExists(dir + "/peak.out")) << token;
}

// A token that is no whole number: the message where + what + " has a
// malformed integer '" + token + "'.\n" (or "number").
inline void expectMalformed(const std::string& dir, const std::string& where,
                            const std::string& what, bool integer, const std::string& token)
{
    expectRefusedToken(dir,
                       where + what + " has a malformed " + (integer ? "integer" : "number") +
                           " '" + token + "'.\n",
                       token);
}

// An integer beyond int: where + what + " has an out-of-range integer '" +
// token + "'.\n".
inline void expectOutOfRange(const std::string& dir, const std::string& where,
                             const std::string& what, const std::string& token)
{
    expectRefusedToken(dir, where + what + " has an out-of-range integer '" + token + "'.\n",
                       token);
}

#endif
