// Alternative configuration: CLEANEX is registered last and fits end to end.
#include <gtest/gtest.h>

#include <cmath>

#include "FuncLib.h"
#include "../models/test_fit_by_name.h"

TEST(AltCleanex, RegisteredLastAndFitted)
{
    Funclib lib;
    EXPECT_EQ(lib.Find("cleanex"), static_cast<int>(lib.size()) - 1);
    EXPECT_EQ(lib.Find("R1RHO_OFF"), -1);

    // Build-up from dMa/dt = -(R1a + k) Ma + k Mw, dMw/dt = -R1b Mw.
    const double k = 25.0, R1a = 1.2, R1b = 0.4;
    fitbyname::NamedFit fit{KIVAR_ALT_BIN, "CLEANEX",
                            {"PAR k 20", "PAR R1a 1.5", "PAR R1b 0.5"},
                            {{"k", k}, {"R1a", R1a}, {"R1b", R1b}},
                            {}};
    for (double t : {0.005, 0.01, 0.02, 0.04, 0.07, 0.1, 0.2, 0.4, 0.7, 1.0}) {
        double a = R1a + k;
        double y = k * (std::exp(-R1b * t) - std::exp(-a * t)) / (a - R1b);
        fit.data.push_back(fitbyname::dataLine({t, 0.0}, "1", y));
    }
    fitbyname::expectFitRecovers(fit);
}
