// Analytic derivatives of the two-state CPMG models against central
// differences of their values, in every regime and in both branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// A model name, the point x, parameters in slot order and a label that names the regime in failure
// messages.
struct Case {
    const char* model;
    std::vector<double> x;
    std::vector<double> p;
    const char* what;
};

// Every slot's derivative (nothing fixed) against central differences; the
// entries of no slot stay untouched.
void expectDerivativesMatch(const Case& c)
{
    ModelFunc f = model(c.model);
    // An unresolved name would leave f null and the calls below would have nothing to run.
    ASSERT_NE(f, nullptr) << c.model;
    Data d = point(c.x, c.p.size());
    Call call = withDerivatives(f, d, c.p);
    ASSERT_TRUE(std::isfinite(call.value)) << c.model << " " << c.what;
    // The call must hand back a parameter vector equal to the input, so any perturbation of p
    // during the derivative call has to be undone.
    EXPECT_EQ(call.p, c.p) << "parameters restored";
    for (size_t k = 0; k < c.p.size(); ++k) {
        // A relative step of 1e-4 keeps the rounding noise of the value
        // (about 1e-12 of it) below the tolerance.
        double numeric = centralDifference(f, d, c.p, k, 1e-4);
        // The analytic value is read at the dyda position that d.map gives for slot k.
        double analytic = call.dyda[d.map[k]];
        // h estimates the step of a relative 1e-4, with 1e-4 as fallback for a parameter of 0; it
        // only scales the tolerance.
        double h = 1e-4 * (std::fabs(c.p[k]) > 0 ? std::fabs(c.p[k]) : 1.0);
        // A relative 1e-5 plus the value's rounding divided by the step: for a value of 20 and kex
        // = 1500, h = 0.15 and the second term is 1e-11 * 20 / 0.15, about 1.3e-9.
        double tol = 1e-5 * std::fabs(numeric) + 1e-11 * std::max(1.0, std::fabs(call.value)) / h;
        EXPECT_NEAR(analytic, numeric, tol) << c.model << " (" << c.what << ") slot " << k;
    }
    // Even positions are no slot's, so the derivative call must leave them at marker.
    for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker) << i;
}

// Field factor of 15N at 18.8 T: dw in ppm to rad/s.
const double f800 = 509.34;

}  // namespace

TEST(Cpmg2Derivatives, RichardsFamilyInEveryRegime)
{
    // Slow, intermediate and fast exchange plus the labelled overflow and large-argument points;
    // the CPMG_RDC cases take code 0, 1 and 2 in x[3] so each branch is exercised.
    const Case cases[] = {
        {"CPMG_Richards", {100.0, 298.0, f800}, {2.0, 1500.0, 0.05, 12.0}, "intermediate"},
        {"CPMG_Richards", {2000.0, 298.0, f800}, {4.0, 150.0, 0.02, 8.0}, "slow"},
        {"CPMG_Richards", {40.0, 298.0, f800}, {0.5, 6000.0, 0.2, 3.0}, "fast"},
        {"CPMG_Richards", {10.0, 298.0, 1.0}, {200.0, 5000.0, 0.1, 6.0}, "eta+ near 500, A*A overflows"},
        {"CPMG_Richards", {10.0, 298.0, 1.0}, {300.0, 7000.0, 0.1, 6.0}, "eta+ near 700"},
        {"CPMG_Richards", {10.0, 298.0, 1.0}, {800.0, 9000.0, 0.1, 10.0}, "large argument"},
        {"CPMG_Richards", {10.0, 0.0, 1.0}, {28200.0, 28200.0, 0.249, 5.0}, "D_p*cosh overflows"},
        {"CPMG_Richards_p", {150.0, 298.0, f800}, {2.5, 1200.0, 0.08, 9.0}, "intermediate"},
        {"CPMG_Richards_p", {10.0, 298.0, 1.0}, {300.0, 8000.0, 0.3, 9.0}, "large argument"},
        {"CPMG_Richards_k", {300.0, 298.0, f800}, {1.5, 90.0, 1800.0, 11.0}, "intermediate"},
        {"CPMG_Richards_k", {10.0, 298.0, 1.0}, {200.0, 4000.0, 3000.0, 11.0}, "eta+ near 700"},
        {"CPMG_Richards_probes", {500.0, 298.0, f800, 2.0}, {3.0, 700.0, 0.1, 7.0}, "slow"},
        {"CPMG_RDC", {200.0, 298.0, f800, 0.0}, {2.0, 40.0, 1100.0, 0.07, 10.0}, "code 0"},
        {"CPMG_RDC", {200.0, 298.0, f800, 1.0}, {2.0, 40.0, 1100.0, 0.07, 10.0}, "code 1"},
        {"CPMG_RDC", {80.0, 298.0, f800, 2.0}, {1.0, -25.0, 2500.0, 0.15, 10.0}, "code 2"},
        {"CPMG_TEMP2", {120.0, 290.0, f800}, {2.0, 19.45, 19.59, 0.02, 0.025, 9.0}, "kab 300, kba 3000"},
        {"CPMG_TEMP2", {900.0, 310.0, 300.0}, {1.0, 22.54, 22.37, 0.027, 0.03, 4.0}, "kab 650, kba 3900"},
        {"CPMG_Bind2", {250.0, 0.0, f800, 1.0}, {2.0, 300.0, 900.0, 8.0}, "intermediate"},
        {"CPMG_Bind2c", {250.0, 0.0, f800, 1.0}, {2.0, 20.0, 900.0, 5e-4, 3e-4, 8.0}, "ligand short"},
        {"CPMG_Bind2c", {60.0, 0.0, f800, 2.5}, {1.5, 5.0, 400.0, 2e-4, 5e-4, 8.0}, "ligand excess"},
    };
    // Each case checks all of its slots and the untouched even positions.
    for (const Case& c : cases) expectDerivativesMatch(c);
}

TEST(Cpmg2Derivatives, ClosedFormModels)
{
    // CPMG_const has one slot, R20; the Meiboom cases run through the labelled X values up to the
    // point where cosh overflows.
    const Case cases[] = {
        {"CPMG_const", {100.0, 0.0, 1.0}, {5.0}, "constant"},
        {"CPMG_Meiboom", {50.0, 0.0, 2.0}, {2000.0, 4e4, 5.0}, "X = 20"},
        {"CPMG_Meiboom", {500.0, 0.0, f800}, {300.0, 3.0, 3.0}, "X = 0.3"},
        {"CPMG_Meiboom", {10.0, 0.0, 2.0}, {20000.0, 4e5, 5.0}, "X = 1000, cosh overflows"},
        {"CPMG_Torchia", {100.0, 0.0, f800}, {2.0, 1500.0, 0.05, 12.0}, "intermediate"},
        {"CPMG_Torchia", {1000.0, 0.0, f800}, {0.5, 300.0, 0.1, 4.0}, "slow"},
    };
    for (const Case& c : cases) expectDerivativesMatch(c);
}

TEST(Cpmg2Derivatives, LargeArgumentBranchGivesFiniteValuesAndDerivatives)
{
    // kex/nu far beyond the cosh limit.
    ModelFunc f = model("CPMG_Richards");
    Data d = point({10.0, 0.0, 1.0}, 4);
    // kex = 12000 at a pulse rate of 10 gives kex / nu = 1200.
    Call c = withDerivatives(f, d, {2000.0, 12000.0, 0.2, 10.0});
    EXPECT_TRUE(std::isfinite(c.value));
    // Every slot, not only the value, must stay finite on this branch.
    for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(c.dyda[d.map[k]])) << k;
    // The R20 slot still holds exactly 1.0 here.
    EXPECT_EQ(c.dyda[d.map[3]], 1.0);
}
