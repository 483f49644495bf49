// Alternative configuration: the MQ-CPMG family is registered and fits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FuncLib.h"
#include "RunProgram.h"

TEST(AltMqcpmg, SevenModelsFollowEachOtherByName)
{
    Funclib lib;
    const char* names[] = {"MQCPMG_Richards",  "MQCPMG_Richards_p", "MQCPMG_Richards_k", "MQCPMG_Matrix2_p",
                           "MQCPMG_Matrix2_k", "MQCPMG_Matrix3_p",  "MQCPMG_Matrix3_k"};
    int first = lib.Find(names[0]);
    ASSERT_GE(first, 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lib.Find(names[i]), first + i) << names[i];
}

TEST(AltMqcpmg, KivarAltFitsAPropagatorModel)
{
    // R20 alone is free: the fit reaches the value the data were made with
    // (12.5 from the exchange-free points of code 0).
    std::string input = "FUNCTION mqcpmg_matrix2_p\nMETHOD ONEEX\nSET s\n"
                        "FIXED dwN 0\nFIXED dwH 0.1\nFIXED kex_0 500\nFIXED pb_0 0.05\nPAR R20_0_0_0 10\n"
                        "DATA 100 0.02 0 3769.9 0 000 12.5 0.1\n"
                        "DATA 200 0.02 0 3769.9 0 000 12.5 0.1\n"
                        "DATA 400 0.02 0 3769.9 0 000 12.5 0.1\n";
    std::string dir = freshDir("alt_mqcpmg");
    writeFile(dir + "/fit.in", input);
    RunResult r = runProgram(KIVAR_ALT_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = readFile(dir + "/fit.out");
    EXPECT_NE(report.find("MODEL  MQCPMG_Matrix2_p\n"), std::string::npos) << report;
    size_t at = report.find("\tR20_0_0_0\t");
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_NEAR(std::strtod(report.c_str() + at + 11, nullptr), 12.5, 1e-6) << report;
}

TEST(AltMqcpmg, PulseRatesAndCountsPastThe32BitLimitAreTooLarge)
{
    // The family's checks are shared: a pulse rate of 2^31 or more, or
    // 2^31 pulses or more in T, is said to be too large; nothing is written.
    struct Case {
        const char* x01;
        const char* message;
    };
    const Case cases[] = {{"3e9 0.02", "1/tcp is too large. Check the input file\n"},
                          {"1e9 3", "ERROR: N is too large.\n"}};
    for (const Case& c : cases) {
        std::string input = "FUNCTION mqcpmg_matrix2_p\nMETHOD ONEEX\nSET s\n"
                            "FIXED dwN 0\nFIXED dwH 0.1\nFIXED kex_0 500\nFIXED pb_0 0.05\nPAR R20_0_0_0 10\n"
                            "DATA 100 0.02 0 3769.9 0 000 12.5 0.1\n"
                            "DATA " + std::string(c.x01) + " 0 3769.9 0 000 12.5 0.1\n";
        std::string dir = freshDir("alt_mqcpmg_limits");
        writeFile(dir + "/fit.in", input);
        RunResult r = runProgram(KIVAR_ALT_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
        EXPECT_EQ(r.status, 1) << c.x01;
        EXPECT_EQ(r.out, "") << c.x01;
        EXPECT_EQ(r.err, c.message) << c.x01;
        EXPECT_EQ(readFile(dir + "/fit.out"), "") << c.x01;
    }
}
