// End-to-end fits of the MQ-CPMG family: synthetic data of several
// coherences at two fields, fitted by the real program, and the real
// six-coherence example fitted from its grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "test_cpmg2_fit_support.h"
#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// Small reproducible noise: a sum of uniform numbers from a fixed LCG.
struct Noise {
    // Fixed seed, so every run draws the same noise and the fit sees the same data each time.
    unsigned long long state = 12345;
    double uniform()
    {
        // One step of a 64-bit linear congruential generator; unsigned arithmetic wraps modulo
        // 2^64 by the language rule.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits over 2^53 give a double in [0, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double gaussian()
    {
        double s = 0.0;
        for (int i = 0; i < 12; ++i) s += uniform();
        // Twelve uniforms have mean 6 and variance 12 * 1/12 = 1, so subtracting 6 gives a roughly
        // standard normal value bounded by ±6.
        return s - 6.0;
    }
};

}  // namespace

TEST(MqcpmgFit, SixCoherencesAtTwoFieldsRecoverTheExchange)
{
    // dwN in 1H ppm units (negative: gammaN/gammaH < 0), dwH in ppm.
    const double dwN = -0.25, dwH = 0.12, kex = 600.0, pb = 0.06;
    const double T = 0.03;
    // Field factors of the two fields, passed as x[3] of each point.
    const double fields[2] = {2.0 * 3.14159265358979323846 * 600.0, 2.0 * 3.14159265358979323846 * 800.0};
    ModelFunc f = model("MQCPMG_Matrix2_p");
    Noise noise;
    // Starting values lie away from the truth, so the fit has to move to recover dwN, dwH, kex and
    // pb.
    std::string text = "FUNCTION MQCPMG_Matrix2_p\nMETHOD ONEEX\nSET syn\n"
                       "PAR dwN -0.2\nPAR dwH 0.08\nPAR kex_0 900\nPAR pb_0 0.04\n";
    for (int code = 0; code < 6; ++code)
        for (int fi = 0; fi < 2; ++fi) {
            char idx[8];
            // The code followed by the field number, e.g. code 3 at the second field gives "032";
            // it is written into each DATA line.
            std::snprintf(idx, sizeof idx, "0%d%d", code, fi + 1);
            // The true R20 differs per code and field (code 3 at the second field: 6 + 3 + 2 =
            // 11); each pair gets its own R20 parameter, started at 10.
            double R20 = 6.0 + code + 2.0 * fi;
            text += "PAR R20_0_" + std::to_string(code) + "_" + std::to_string(fi + 1) + " 10\n";
            for (int n : {1, 2, 3, 5, 8, 12, 20, 30}) {
                // Two pulses per echo in T, e.g. n = 5 gives 2 * 5 / 0.03 ≈ 333.3.
                double nu = 2.0 * n / T;
                // Same x layout as the model reads it: pulse rate, T, second T (unused here, 0),
                // field factor, code.
                std::vector<double> x = {nu, T, 0.0, fields[fi], static_cast<double>(code)};
                double y = value(f, point(x, 5), {dwN, dwH, kex, pb, R20});
                // A 2 % error serves both as the noise scale and as the stated uncertainty, so a
                // good fit gives X2/DoF near 1.
                double err = 0.02 * y;
                y += err * noise.gaussian();
                char line[256];
                std::snprintf(line, sizeof line, "DATA %.10g %.4g 0 %.10g %d %s %.8g %.6g\n", nu, T, fields[fi],
                              code, idx, y, err);
                text += line;
            }
        }
    std::string dir = freshDir("mqcpmg_fit");
    writeFile(dir + "/fit.in", text);
    // File names are relative, so the program must run inside dir.
    RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, Estimate> got = reportEstimates(readFile(dir + "/fit.out"));
    const std::map<std::string, double> truth = {{"dwN", dwN}, {"dwH", dwH}, {"kex_0", kex}, {"pb_0", pb}};
    for (const auto& [name, want] : truth) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_GT(got[name].sd, 0.0) << name;
        // Each estimate must lie within four of its own standard deviations of the truth.
        EXPECT_NEAR(got[name].value, want, 4.0 * got[name].sd) << name;
        // The standard deviation must also stay below 10 % of the true magnitude.
        EXPECT_LT(got[name].sd, 0.1 * std::fabs(want)) << name << ": the data define it";
    }
    ASSERT_TRUE(got.count("X2/DoF"));
    EXPECT_LT(got["X2/DoF"].value, 2.0);
}

namespace {

// The real-data example with its grid lines, method lines and Monte Carlo
// request replaced, and without its plot instructions.
std::string exampleWith(const std::string& methods, const std::string& exchangeLines)
{
    std::istringstream in(readFile(std::string(SOURCE_DIR) + "/examples/korzhnev-mq/korzhnev-mq.in"));
    std::string text, line;
    while (std::getline(in, line)) {
        // The first word of the line; a line without a space yields the whole line, since find
        // returns npos.
        std::string key = line.substr(0, line.find(' '));
        // rfind(prefix, 0) == 0 is a prefix test; the example's own exchange parameters are
        // dropped so only the supplied values remain.
        bool exchange = line.rfind("PAR dw", 0) == 0 || line.rfind("PAR kex_0", 0) == 0 ||
                        line.rfind("PAR pb_0", 0) == 0;
        if (key == "METHOD" || key == "MONTE1" || key == "PLOT" || exchange) continue;
        if (key == "SET") {
            // The method lines go just before each SET line and the exchange lines just after it.
            text += methods + line + "\n" + exchangeLines;
            continue;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

TEST(MqcpmgFit, RealSixCoherenceDataHaveOneMinimum)
{
    // A small grid over both signs of dwH, and plain fits from two starts
    // far from the minimum, all end in the same place.
    struct Case {
        const char* what;
        std::string methods, exchange;
    };
    const Case cases[] = {
        {"grid", "METHOD GRID\nMETHOD ONEEX\n", "PAR dwN -0.3\nPAR dwH -0.4 0.4 2\nPAR kex_0 800\nPAR pb_0 0.03\n"},
        {"start 1", "METHOD ONEEX\n", "PAR dwN -0.6\nPAR dwH -0.15\nPAR kex_0 250\nPAR pb_0 0.08\n"},
        {"start 2", "METHOD ONEEX\n", "PAR dwN -0.3\nPAR dwH -0.4\nPAR kex_0 900\nPAR pb_0 0.03\n"},
    };
    // The minimum every case must reach, each value within a relative 1e-3.
    const std::map<std::string, double> minimum = {
        {"dwN", -0.448859}, {"dwH", -0.271505}, {"kex_0", 363.373}, {"pb_0", 0.0564881}, {"X2/DoF", 0.805301}};
    int run = 0;
    for (const Case& c : cases) {
        // A separate directory per case keeps the input and output files of the cases apart.
        std::string dir = freshDir("korzhnev_" + std::to_string(run++));
        writeFile(dir + "/k.in", exampleWith(c.methods, c.exchange));
        RunResult r = runProgram(KIVAR_BIN, {"-i", "k.in", "-o", "k.out"}, dir);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        std::map<std::string, Estimate> got = reportEstimates(readFile(dir + "/k.out"));
        for (const auto& [name, want] : minimum) {
            ASSERT_TRUE(got.count(name)) << c.what << " " << name;
            EXPECT_NEAR(got[name].value, want, 1e-3 * std::fabs(want)) << c.what << " " << name;
        }
    }
}
