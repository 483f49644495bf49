// UV_BIND2 against the textbook time course of P + L <-> PL and against an
// ODE integration of the rate law, its limits, derivatives and a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Bisect.h"
#include "test_cpmg2_fit_support.h"

using namespace cpmgtest;

namespace {

// Each case sets total protein P0 and ligand L0, the free and bound extinction coefficients ef and
// eb, the rates kon and koff and a baseline offset; pOf passes the last five, in this order, as
// the model's parameters.
struct UvCase {
    double P0, L0, ef, eb, kon, koff, offset;
};

// The cases cover ligand in excess and in deficit, a nearly irreversible equal mix, and a weak
// binder with eb < ef, whose absorbance falls as complex forms.
const UvCase uvCases[] = {
    {1e-5, 2e-5, 1e4, 2.5e4, 1e5, 0.1, 0.01},
    {5e-5, 5e-6, 8e3, 3e4, 3e6, 20.0, -0.02},
    {2e-5, 2e-5, 1e4, 2e4, 1e6, 1e-3, 0.0},    // nearly equal, nearly irreversible
    {1e-4, 3e-4, 5e3, 1e3, 1e4, 5.0, 0.05},   // weak, absorbance falls
};

std::vector<double> pOf(const UvCase& c) { return {c.ef, c.eb, c.kon, c.koff, c.offset}; }

// Textbook integrated rate law of reversible second-order association.
double textbookComplex(double t, double P0, double L0, double kon, double koff)
{
    // a = Kd + P0 + L0 and s is the root of its discriminant, so (a - s)/2 and (a + s)/2 solve C^2
    // - aC + P0 L0 = 0. At t = 0, h = (a + s)(a - s) and the result is 0; as t grows, e goes to 0
    // and the result goes to (a - s)/2, the equilibrium complex.
    double a = koff / kon + P0 + L0;
    double s = std::sqrt(a * a - 4 * P0 * L0);
    double e = std::exp(-kon * s * t);
    double g = (a + s) * (a + s), h = 4 * P0 * L0 * e;
    return 0.5 * (a + s * (g + h) / (h - g));
}

// dC/dt = kon (P0 - C)(L0 - C) - koff C from C(0) = 0, classical Runge-Kutta.
double odeComplex(double t, double P0, double L0, double kon, double koff)
{
    auto rate = [&](double C) { return kon * (P0 - C) * (L0 - C) - koff * C; };
    // The step is t/20000, so t = 0 returns C = 0 without evaluating the rate.
    const int steps = 20000;
    double h = t / steps, C = 0;
    for (int k = 0; k < steps; ++k) {
        double k1 = rate(C), k2 = rate(C + h * k1 / 2), k3 = rate(C + h * k2 / 2), k4 = rate(C + h * k3);
        C += h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
    }
    return C;
}

// Unbound protein P0 - C absorbs at ef and complex at eb; free ligand adds nothing.
double absorbance(const UvCase& c, double C) { return c.ef * (c.P0 - C) + c.eb * C + c.offset; }

// A time scale of the approach to equilibrium.
double relaxationTime(const UvCase& c)
{
    double a = c.koff / c.kon + c.P0 + c.L0;
    double s = std::sqrt(a * a - 4 * c.P0 * c.L0);
    // The floor of half the total concentration keeps the time finite when s vanishes. In the
    // third case s is about 2.8e-7, below the floor of 2e-5, so the time is 1/(1e6 * 2e-5) = 0.05
    // s.
    return 1.0 / (c.kon * std::max(s, 0.5 * (c.P0 + c.L0)));
}

}  // namespace

TEST(UvBind2, FollowsTheTextbookTimeCourseAndTheRateLaw)
{
    ModelFunc f = model("UV_BIND2");
    ASSERT_NE(f, nullptr);
    for (const UvCase& c : uvCases) {
        double tau = relaxationTime(c);
        // These multiples of the relaxation time sample the rise, the bend and the plateau.
        for (double m : {0.01, 0.3, 1.0, 3.0, 10.0}) {
            double t = m * tau;
            double got = value(f, point({t, c.P0, c.L0}, 5), pOf(c));
            // The tolerance is relative to (ef + eb) P0, the size of the absorbance.
            double scale = (c.ef + c.eb) * c.P0;
            EXPECT_NEAR(got, absorbance(c, odeComplex(t, c.P0, c.L0, c.kon, c.koff)), 1e-9 * scale)
                << c.kon << " t " << t;
            EXPECT_NEAR(got, absorbance(c, textbookComplex(t, c.P0, c.L0, c.kon, c.koff)), 1e-9 * scale)
                << c.kon << " t " << t;
        }
    }
}

TEST(UvBind2, StartsWithoutComplexAndEndsAtEquilibrium)
{
    ModelFunc f = model("UV_BIND2");
    for (const UvCase& c : uvCases) {
        EXPECT_DOUBLE_EQ(value(f, point({0.0, c.P0, c.L0}, 5), pOf(c)), c.ef * c.P0 + c.offset);
        // Equilibrium complex: C (Kd) = (P0 - C)(L0 - C), below both totals.
        double Kd = c.koff / c.kon;
        // At 0 the function is P0 L0 > 0, and at min(P0, L0) it is -Kd times that value, which is
        // not positive, so the bracket holds the smaller, physical root.
        double C = bisect([&](double x) { return (c.P0 - x) * (c.L0 - x) - Kd * x; }, 0.0,
                          std::min(c.P0, c.L0));
        double got = value(f, point({1e4 * relaxationTime(c), c.P0, c.L0}, 5), pOf(c));
        EXPECT_NEAR(got, absorbance(c, C), 1e-9 * (c.ef + c.eb) * c.P0) << c.kon;
    }
}

TEST(UvBind2, IrreversibleBindingOfEqualAmountsHasItsLimit)
{
    // koff = 0 and P0 = L0: the square root vanishes; C = P0^2 kon t/(1 + P0 kon t).
    ModelFunc f = model("UV_BIND2");
    UvCase c{2e-5, 2e-5, 1e4, 3e4, 1e6, 0.0, 0.01};
    for (double t : {0.0, 0.01, 0.1, 1.0, 100.0}) {
        double C = c.P0 * c.P0 * c.kon * t / (1 + c.P0 * c.kon * t);
        EXPECT_NEAR(value(f, point({t, c.P0, c.L0}, 5), pOf(c)), absorbance(c, C), 1e-12) << t;
        EXPECT_NEAR(C, odeComplex(t, c.P0, c.L0, c.kon, c.koff), 1e-12 * c.P0 + (t > 10 ? 1e-10 : 0.0));
    }
    // No association at all: the free absorbance.
    EXPECT_DOUBLE_EQ(value(f, point({5.0, c.P0, c.L0}, 5), {1e4, 3e4, 0.0, 1.0, 0.01}), 1e4 * c.P0 + 0.01);
}

TEST(UvBind2, ForwardDifferencesMatchCentralDifferences)
{
    ModelFunc f = model("UV_BIND2");
    for (const UvCase& c : uvCases) {
        std::vector<double> p = pOf(c);
        // The noise bound divides by |p[k]|, so a zero offset is replaced by a nonzero one.
        if (p[4] == 0.0) p[4] = 0.003;
        Data d = point({relaxationTime(c), c.P0, c.L0}, 5);
        Call call = withDerivatives(f, d, p);
        for (size_t k = 0; k < p.size(); ++k) {
            double want = centralDifference(f, d, p, k, 1e-5);
            // This allows a rounding of 1e-15 of the absorbance scale, divided by a forward step
            // of 1e-9 |p[k]|.
            double noise = 1e-15 * (c.ef + c.eb) * c.P0 / (1e-9 * std::fabs(p[k]));
            EXPECT_NEAR(call.dyda[d.map[k]], want, 1e-6 * std::fabs(want) + noise) << c.kon << " slot " << k;
        }
        // Even entries of dyda must still hold marker, so the derivatives land only in the mapped
        // slots.
        for (size_t i = 0; i < call.dyda.size(); i += 2) EXPECT_EQ(call.dyda[i], marker);
    }
}

TEST(UvBind2, FitRecoversRatesAndAbsorbances)
{
    // The starting values in the PAR lines lie off the truth that makes the data, 16 times from 0
    // to 3 s at two concentration pairs.
    FitCase c{"UV_BIND2",
              {"PAR ef 9e3", "PAR eb 2.2e4", "PAR kon 1.5e5", "PAR koff 0.15", "PAR offset 0.005"},
              {{"ef", 1e4}, {"eb", 2.5e4}, {"kon", 1e5}, {"koff", 0.1}, {"offset", 0.01}},
              {}};
    std::vector<double> truth = {1e4, 2.5e4, 1e5, 0.1, 0.01};
    for (auto [P0, L0] : {std::pair{1e-5, 2e-5}, std::pair{2e-5, 5e-5}})
        for (int k = 0; k <= 15; ++k) c.points.push_back({{0.2 * k, P0, L0}, "00", truth});
    expectFitRecoversTruth(c);
}
