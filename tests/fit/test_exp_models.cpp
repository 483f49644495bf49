// Constant, linear, exponential and Gaussian models: analytic derivatives
// against central differences, and the limits of the exponent: overflow is
// infinite, a decayed exponential is 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FuncLib.h"
#include "func_exp.h"

namespace {

// Infinity, the value expected for an exponent that overflows.
const double inf = std::numeric_limits<double>::infinity();

// One row of the table: a model function with its display name and its number of parameter slots.
struct Model {
    const char* name;
    ModelFunc fn;
    int nPar;
};

const Model models[] = {
    {"Constant", fconst, 1}, {"Linear", fline, 2},  {"Exp2", fexp2, 2},
    {"Exp3", fexp3, 3},      {"Gauss", fgauss, 2}, {"Gauss2", fgauss2, 4},
};

// A point whose slots map to scattered fit-parameter ids.
Data pointAt(double x, int nPar)
{
    Data d;
    d.x = {x};
    d.index = {0};
    // Slot k maps to fit-parameter id 2k+1, so slots 0 to 3 fill dyda at ids 1, 3, 5 and 7; the
    // even ids belong to no slot and must stay at their sentinel.
    for (int k = 0; k < nPar; ++k) d.map.push_back(2 * k + 1);
    return d;
}

// An empty derivative vector and an empty fixed mask ask for the value only; p is a copy, so the
// caller's vector cannot change.
double value(ModelFunc fn, const Data& d, std::vector<double> p)
{
    std::vector<double> none;
    return fn(d, p.data(), none, {});
}

}  // namespace

TEST(ExpModels, DerivativesMatchCentralDifferences)
{
    const std::vector<double> params = {1.7, -2.3, 0.4, 0.9};
    for (const Model& m : models) {
        for (double x : {-1.3, 0.0, 0.25, 2.0}) {
            Data d = pointAt(x, m.nPar);
            std::vector<double> p(params.begin(), params.begin() + m.nPar);
            // Sized to hold the highest mapped id, 2·nPar−1, plus a spare id at 2·nPar, and filled
            // with 99 so that a write to any unmapped id shows.
            std::vector<double> dyda(2 * m.nPar + 1, 99.0);
            const std::vector<bool> fixed(dyda.size(), false);
            std::vector<double> work = p;
            const double f = m.fn(d, work.data(), dyda, fixed);
            EXPECT_EQ(work, p) << m.name;
            EXPECT_DOUBLE_EQ(f, value(m.fn, d, p)) << m.name;
            for (int k = 0; k < m.nPar; ++k) {
                // A step that grows with the parameter: for p = 1.7 it is 1e-5·2.7 = 2.7e-5, and
                // it never falls below 1e-5 at p = 0.
                const double h = 1e-5 * (1 + std::fabs(p[k]));
                std::vector<double> up = p, down = p;
                up[k] += h;
                down[k] -= h;
                const double central = (value(m.fn, d, up) - value(m.fn, d, down)) / (2 * h);
                // The tolerance is relative to the size of the central difference, with a floor of
                // 1e-6 for slopes near 0.
                EXPECT_NEAR(dyda[2 * k + 1], central, 1e-6 * (1 + std::fabs(central)))
                    << m.name << " slot " << k << " x " << x;
                EXPECT_EQ(dyda[2 * k], 99.0) << m.name;
            }
            // Value-only calls leave the (empty) derivative vector alone.
            std::vector<double> empty;
            EXPECT_DOUBLE_EQ(m.fn(d, p.data(), empty, {}), f);
            EXPECT_TRUE(empty.empty());
        }
    }
}

TEST(ExpModels, ClosedFormValues)
{
    EXPECT_DOUBLE_EQ(value(fconst, pointAt(5, 1), {2.5}), 2.5);
    EXPECT_DOUBLE_EQ(value(fline, pointAt(3, 2), {1, 2}), 7);
    EXPECT_DOUBLE_EQ(value(fexp2, pointAt(2, 2), {3, -0.5}), 3 * std::exp(-1.0));
    EXPECT_DOUBLE_EQ(value(fexp3, pointAt(2, 3), {3, -0.5, 1}), 3 * std::exp(-1.0) + 1);
    EXPECT_DOUBLE_EQ(value(fgauss, pointAt(2, 2), {3, 0.25}), 3 * std::exp(-1.0));
    EXPECT_DOUBLE_EQ(value(fgauss2, pointAt(2, 4), {3, 0.25, 2, 0.5}),
                     3 * std::exp(-1.0) + 2 * std::exp(-2.0));

    // Gauss at x = 0: the amplitude, with derivatives 1 and 0.
    Data d = pointAt(0, 2);
    std::vector<double> p = {4, 7};
    std::vector<double> dyda(5, 99.0);
    EXPECT_EQ(fgauss(d, p.data(), dyda, std::vector<bool>(5, false)), 4);
    EXPECT_EQ(dyda[1], 1);
    EXPECT_EQ(dyda[3], 0);
}

TEST(ExpModels, OverflowIsInfiniteAndADecayedTermContributesNothing)
{
    // expected derivatives by slot; empty: none may be stored (overflow).
    struct Case {
        const char* what;
        ModelFunc fn;
        std::vector<double> p;
        double x;
        double expected;
        std::vector<double> derivs;
    };
    // The exponent limits the models test against; below is the largest double under the lower
    // limit.
    const double lo = expLow;
    const double hi = expHigh;
    const double below = std::nextafter(lo, -inf);
    // The second Gauss2 term exp(-D·x²) at D = 0.5 and x = 1.
    const double tail = std::exp(-0.5);
    // With x = 1, Exp2's exponent is B itself, so the cases sit exactly on, just below and just
    // above each limit; a decayed term gives 0 with zero derivatives, while overflow gives
    // infinity and leaves every derivative slot untouched.
    const Case cases[] = {
        {"Exp2 at the lower limit", fexp2, {1, lo}, 1, std::exp(lo), {std::exp(lo), std::exp(lo)}},
        {"Exp2 just below", fexp2, {1, below}, 1, 0.0, {0, 0}},
        {"Exp2 decayed", fexp2, {3, -80}, 10, 0.0, {0, 0}},
        {"Exp2 at the upper limit", fexp2, {1, hi}, 1, std::exp(hi), {std::exp(hi), std::exp(hi)}},
        {"Exp2 just above", fexp2, {1, std::nextafter(hi, inf)}, 1, inf, {}},
        {"Exp3 decayed leaves the offset", fexp3, {2, -100, 0.5}, 10, 0.5, {0, 0, 1}},
        {"Exp3 above", fexp3, {1, 710, 5}, 1, inf, {}},
        {"Gauss decayed", fgauss, {1, 710}, 1, 0.0, {0, 0}},
        {"Gauss decayed where x squared overflows", fgauss, {1e9, 1}, 1e200, 0.0, {0, 0}},
        {"Gauss above", fgauss, {1, -710}, 1, inf, {}},
        {"Gauss2 with one narrow term", fgauss2, {1, 800, 2, 0.5}, 1, 2 * tail,
         {0, 0, tail, -2 * tail}},
        {"Gauss2 overflow of e1 wins over a decayed e2", fgauss2, {1, -800, 1, 800}, 1, inf, {}},
        {"Gauss2 overflow of e2", fgauss2, {1, 0, 1, -800}, 1, inf, {}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.p.size());
        Data d = pointAt(c.x, n);
        std::vector<double> p = c.p;
        std::vector<double> dyda(2 * n + 1, 99.0);
        const double f = c.fn(d, p.data(), dyda, std::vector<bool>(dyda.size(), false));
        EXPECT_EQ(f, c.expected) << c.what;
        EXPECT_EQ(value(c.fn, d, c.p), c.expected) << c.what;
        for (int k = 0; k < n; ++k) {
            // An empty derivs list means overflow, so every slot must still hold the sentinel.
            const double want = c.derivs.empty() ? 99.0 : c.derivs[k];
            EXPECT_DOUBLE_EQ(dyda[2 * k + 1], want) << c.what << " slot " << k;
        }
    }
    // An exponent that is not a number gives a value that is not a number.
    EXPECT_TRUE(std::isnan(value(fexp2, pointAt(1, 2), {1, std::nan("")})));
    EXPECT_TRUE(std::isnan(value(fgauss2, pointAt(1, 4), {1, std::nan(""), 1, 1})));
}

// The six models take the first six entries of the library, in this order, each with one x column,
// no index columns and the EXP Grace header.
TEST(ExpModels, RegisteredFirstWithTheirTables)
{
    Funclib lib;
    ASSERT_GE(lib.size(), 6u);
    const char* names[] = {"Constant", "Linear", "Exp2", "Exp3", "Gauss", "Gauss2"};
    const char* eqns[] = {"f(x) = C", "f(x) = A + Bx", "f(x) = Aexp(Bx)",
                          "f(x) = Aexp(Bx) + C", "f(x) = Aexp(-Bx^2)",
                          "f(x) = Aexp(-Bx^2) + Cexp(-Dx^2)"};
    const char* params[] = {"c", "ab", "ab", "abc", "ab", "abcd"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lib.names[i], names[i]);
        EXPECT_EQ(lib.eqns[i], eqns[i]);
        EXPECT_EQ(lib.xmgrHeaders[i], "EXP");
        EXPECT_EQ(lib.dimX[i], 1);
        EXPECT_EQ(lib.dimIndex[i], 0);
        EXPECT_EQ(lib.dist[i], 0);
        const Rules& r = lib.rules[i];
        ASSERT_EQ(r.basePAR_size(), std::string(params[i]).size());
        for (size_t k = 0; k < r.basePAR_size(); ++k) {
            EXPECT_EQ(r.names[k], std::string(1, params[i][k]));
            EXPECT_EQ(r.markups[k], "");
            // Rate parameters b and d get bounds of ±1e6, amplitudes and offsets ±1e9.
            const bool rate = r.names[k] == "b" || r.names[k] == "d";
            EXPECT_EQ(r.lower[k], rate ? -1e6 : -1e9);
            EXPECT_EQ(r.upper[k], rate ? 1e6 : 1e9);
        }
    }
    EXPECT_EQ(lib.funcs[2], &fexp2);
}
