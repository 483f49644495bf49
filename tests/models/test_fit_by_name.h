// End-to-end fits of a model selected by name: data lines made by the test
// (from its own reference formulas), a run of the real program, and the
// fitted values read back from its report.
#ifndef TEST_FIT_BY_NAME_H
#define TEST_FIT_BY_NAME_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "test_cpmg2_fit_support.h"

namespace fitbyname {

struct NamedFit {
    std::string program;                     // KIVAR_BIN or KIVAR_ALT_BIN
    std::string model;
    std::vector<std::string> declarations;   // PAR, REST and FIXED lines
    std::map<std::string, double> truth;     // declared name -> true value
    std::vector<std::string> data;           // DATA lines
};

// "DATA x... index y error" with an error of 1 % of y + 0.01.
inline std::string dataLine(const std::vector<double>& x, const std::string& index, double y)
{
    std::string line = "DATA";
    for (double v : x) line += " " + cpmgtest::number(v);
    return line + " " + index + " " + cpmgtest::number(y) + " " +
           cpmgtest::number(0.01 * std::fabs(y) + 0.01);
}

inline void expectFitRecovers(const NamedFit& c, double relTol = 1e-4)
{
    std::string text = "FUNCTION " + c.model + "\nMETHOD ONEEX\nSET fit\n";
    for (const std::string& line : c.declarations) text += line + "\n";
    for (const std::string& line : c.data) text += line + "\n";
    cpmgtest::expectReportRecovers(c.program, c.model, text, c.truth, relTol);
}

}  // namespace fitbyname

#endif
