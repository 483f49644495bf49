// End-to-end fits of the CPMG and RDD models: data made by the model at known
// parameters (no noise), an input file that selects the model by name and
// starts away from the truth, a run of the real program, and the fitted
// values read back from its report.
#ifndef TEST_CPMG2_FIT_SUPPORT_H
#define TEST_CPMG2_FIT_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "test_cpmg2_support.h"

namespace cpmgtest {

struct FitPoint {
    std::vector<double> x;
    std::string index;
    std::vector<double> p;   // true parameter values of this point, slot order
};

struct FitCase {
    std::string model;
    std::vector<std::string> declarations;   // PAR, REST and FIXED lines
    std::map<std::string, double> truth;     // declared name -> true value
    std::vector<FitPoint> points;
};

inline std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The input file: one set, METHOD ONEEX, y from the model at the truth with
// an error of 1 % + 0.01.
inline std::string inputFile(const FitCase& c)
{
    ModelFunc f = model(c.model);
    std::string text = "FUNCTION " + c.model + "\nMETHOD ONEEX\nSET fit\n";
    for (const std::string& line : c.declarations) text += line + "\n";
    for (const FitPoint& pt : c.points) {
        double y = value(f, point(pt.x, pt.p.size()), pt.p);
        text += "DATA";
        for (double x : pt.x) text += " " + number(x);
        text += " " + pt.index + " " + number(y) + " " + number(0.01 * std::fabs(y) + 0.01) + "\n";
    }
    return text;
}

// One line of the report's parameter table: value and deviation (0 where
// the line gives none).
struct Estimate {
    double value = 0.0, sd = 0.0;
};

// The report's table lines "\tname\tvalue (sd)" by name.
inline std::map<std::string, Estimate> reportEstimates(const std::string& report)
{
    std::map<std::string, Estimate> table;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != '\t') continue;
        size_t tab = line.find('\t', 1);
        if (tab == std::string::npos) continue;
        Estimate e;
        e.value = std::strtod(line.c_str() + tab + 1, nullptr);
        size_t open = line.find('(', tab);
        if (open != std::string::npos) e.sd = std::strtod(line.c_str() + open + 1, nullptr);
        table[line.substr(1, tab - 1)] = e;
    }
    return table;
}

// Runs program on the input text with ten digits in the report and expects
// every parameter of truth within relTol of its value.
inline void expectReportRecovers(const std::string& program, const std::string& model,
                                 const std::string& input, const std::map<std::string, double>& truth,
                                 double relTol)
{
    std::string dir = freshDir("fit_" + model);
    writeFile(dir + "/fit.in", input);
    RunResult r = runProgram(program, {"-i", "fit.in", "-o", "fit.out", "-prec", "10"}, dir);
    ASSERT_EQ(r.status, 0) << model << "\n" << r.err;
    std::string report = readFile(dir + "/fit.out");
    EXPECT_NE(report.find("MODEL  " + model + "\n"), std::string::npos) << report;
    std::map<std::string, Estimate> got = reportEstimates(report);
    for (const auto& [name, want] : truth) {
        ASSERT_TRUE(got.count(name)) << model << " " << name << "\n" << report;
        EXPECT_NEAR(got[name].value, want, relTol * std::fabs(want))
            << model << " " << name << "\n" << report;
    }
}

inline void expectFitRecoversTruth(const FitCase& c, double relTol = 1e-4)
{
    expectReportRecovers(KIVAR_BIN, c.model, inputFile(c), c.truth, relTol);
}

}  // namespace cpmgtest

#endif
