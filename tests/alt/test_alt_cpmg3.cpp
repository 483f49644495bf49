// Alternative configuration: the three-state CPMG models are registered
// right after the two-state ones and fit end to end in kivar-alt.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "FuncLib.h"
#include "RunProgram.h"

namespace {

// The three-state names in the order they are expected to be registered.
const char* const cpmg3Names[] = {"CPMG_matrix3",     "CPMG_temp3",  "CPMG_temp3linear",
                                  "CPMG_temp3folked", "CPMG_bind3a", "CPMG_bind3b",
                                  "CPMG_bind3c_1F2B", "CPMG_bind3c_2F1B"};

}  // namespace

TEST(AltCpmg3, EightModelsFollowTheTwoStateFamily)
{
    Funclib lib;
    // Find returns -1 for an unknown name, which makes first 0 and stops the test at the assertion
    // below.
    int first = lib.Find("CPMG_Bind2c") + 1;
    ASSERT_GT(first, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lib.Find(cpmg3Names[i]), first + i) << cpmg3Names[i];
}

TEST(AltCpmg3, ChainModelFitsInTheAlternativeProgram)
{
    // CPMG_bind3b, free <-> intermediate <-> bound: noise-free data at two
    // fields from the model; kfi and R20 are fitted.
    Funclib lib;
    ModelFunc f = lib.funcs[lib.Find("CPMG_bind3b")];
    const double fields[2] = {318.3348, 509.3357};
    std::ostringstream in;
    in.precision(17);
    in << "FUNCTION CPMG_bind3b\nMETHOD ONE\nSET s\nPAR dwfi 2.5\nFIXED dwfb -2\nPAR kfi 180\n"
          "FIXED kif 1500\nFIXED Bkon 100\nFIXED koff 700\nPAR R20 9\n";
    for (int k = 0; k < 2; ++k)
        for (int i = 1; i <= 10; ++i) {
            Data d;
            // x[0] is the CPMG frequency (150 to 1500 in steps of 150), and x[2] is the field.
            d.x = {150.0 * i, 0.0, fields[k], 0.0, 0.0};
            d.map = {0, 1, 2, 3, 4, 5, 6};
            // True parameters in the order of the PAR and FIXED lines: dwfi, dwfb, kfi, kif, Bkon,
            // koff, R20.
            std::vector<double> p = {3.0, -2.0, 150.0, 1500.0, 100.0, 700.0, 10.0};
            std::vector<double> none;
            std::vector<bool> noFixed;
            double y = f(d, p.data(), none, noFixed);
            in << "DATA " << d.x[0] << " 0 " << fields[k] << " 0 0 0" << k + 1 << "1 " << y << " "
               << 0.01 * y << "\n";
        }
    std::string dir = freshDir("alt_cpmg3_bind3b");
    writeFile(dir + "/fit.in", in.str());
    RunResult r = runProgram(KIVAR_ALT_BIN, {"-i", "fit.in", "-o", "fit.out", "-prec", "10"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = readFile(dir + "/fit.out");
    EXPECT_NE(report.find("MODEL  CPMG_bind3b\n"), std::string::npos) << report;
    auto fitted = [&](const std::string& name) {
        // Reads the number after "\tname\t" in the report, skipping both tabs; an absent name
        // gives NaN, so EXPECT_NEAR fails.
        size_t at = report.find("\t" + name + "\t");
        return at == std::string::npos ? std::nan("") : std::strtod(report.c_str() + at + name.size() + 2, nullptr);
    };
    EXPECT_NEAR(fitted("dwfi"), 3.0, 3e-4);
    EXPECT_NEAR(fitted("kfi"), 150.0, 0.015);
    EXPECT_NEAR(fitted("R20"), 10.0, 1e-3);
}
