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

// Parameter values of the report's table ("\tname\tvalue (sd)").
inline std::map<std::string, double> reportValues(const std::string& report)
{
    std::map<std::string, double> values;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != '\t') continue;
        size_t tab = line.find('\t', 1);
        if (tab == std::string::npos) continue;
        values[line.substr(1, tab - 1)] = std::strtod(line.c_str() + tab + 1, nullptr);
    }
    return values;
}

inline void expectFitRecoversTruth(const FitCase& c, double relTol = 1e-4)
{
    std::string dir = freshDir("cpmg_fit_" + c.model);
    writeFile(dir + "/fit.in", inputFile(c));
    RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out", "-prec", "10"}, dir);
    ASSERT_EQ(r.status, 0) << c.model << "\n" << r.err;
    std::string report = readFile(dir + "/fit.out");
    EXPECT_NE(report.find("MODEL  " + c.model), std::string::npos) << report;
    std::map<std::string, double> got = reportValues(report);
    for (const auto& [name, want] : c.truth) {
        ASSERT_TRUE(got.count(name)) << c.model << " " << name << "\n" << report;
        EXPECT_NEAR(got[name], want, relTol * std::fabs(want)) << c.model << " " << name;
    }
}

}  // namespace cpmgtest

#endif
