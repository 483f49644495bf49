// Every RDD model is selected by name and fitted end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cpmg2_fit_support.h"

using namespace cpmgtest;

namespace {

const double fields[2] = {318.3348, 509.3357};   // 15N at 500 and 800 MHz
const double ctDelay = 0.04;                      // s

// Intensity differences at eight first rates against a second rate of 2000
// s^-1; the second index digit is the field. I0 and R20 enter only as
// I0*exp(-T*R20), so R20 is held fixed.
std::vector<FitPoint> differences(const std::vector<double>& exchange)
{
    std::vector<FitPoint> pts;
    for (int field = 1; field <= 2; ++field)
        for (int n = 1; n <= 8; ++n) {
            FitPoint pt;
            pt.x = std::vector<double>{250.0 * n, 2000.0, ctDelay, fields[field - 1]};
            pt.index = "0" + std::to_string(field);
            pt.p = exchange;
            pt.p.push_back(field == 1 ? 8.0 : 11.0);   // R20
            pt.p.push_back(field == 1 ? 1e5 : 2e5);    // I0
            pts.push_back(pt);
        }
    return pts;
}

}  // namespace

TEST(RddFits, RichardsAndMeiboomRecoverExchangeAndIntensities)
{
    FitCase richards{"RDD_Richards",
                     {"PAR dw 2.3", "PAR kex 1000", "PAR papb 0.05", "FIXED R20_1 8", "FIXED R20_2 11",
                      "PAR I0_1 9e4", "PAR I0_2 2.2e5"},
                     {{"dw", 2.0}, {"kex", 1200.0}, {"papb", 0.06}, {"I0_1", 1e5}, {"I0_2", 2e5}},
                     differences({2.0, 1200.0, 0.06})};
    expectFitRecoversTruth(richards);

    FitCase meiboom{"RDD_Meiboom",
                    {"PAR kex 3000", "PAR pdw 0.15", "FIXED R20_1 8", "FIXED R20_2 11", "PAR I0_1 9e4",
                     "PAR I0_2 2.2e5"},
                    {{"kex", 2500.0}, {"pdw", 0.2}, {"I0_1", 1e5}, {"I0_2", 2e5}},
                    differences({2500.0, 0.2})};
    expectFitRecoversTruth(meiboom);

    FitCase constant{"RDD_const", {"PAR I0_1 900", "PAR I0_2 2000"}, {{"I0_1", 1000.0}, {"I0_2", 2500.0}}, {}};
    for (int field = 1; field <= 2; ++field)
        for (int n = 1; n <= 4; ++n)
            constant.points.push_back({{250.0 * n, 2000.0, ctDelay, fields[field - 1]},
                                       "0" + std::to_string(field),
                                       {field == 1 ? 1000.0 : 2500.0}});
    expectFitRecoversTruth(constant);
}

TEST(RddFits, RdModelFitsDispersionAndIntensityPointsTogether)
{
    // Digit 1 = 1: R2eff points (I0 fixed at 0) at 800 MHz; digit 1 = 2:
    // intensity differences at 500 MHz.
    FitCase rd{"RDD_RD",
               {"PAR dw 2.3", "PAR kex 1000", "PAR papb 0.05", "PAR R20_1 10", "FIXED I0_1 0",
                "FIXED R20_2 8", "PAR I0_2 9e4"},
               {{"dw", 2.0}, {"kex", 1200.0}, {"papb", 0.06}, {"R20_1", 11.0}, {"I0_2", 1e5}},
               {}};
    for (int n = 1; n <= 8; ++n) {
        rd.points.push_back({{250.0 * n, 0.0, 0.0, fields[1]}, "01", {2.0, 1200.0, 0.06, 11.0, 0.0}});
        rd.points.push_back({{250.0 * n, 2000.0, ctDelay, fields[0]}, "02", {2.0, 1200.0, 0.06, 8.0, 1e5}});
    }
    expectFitRecoversTruth(rd);
}
