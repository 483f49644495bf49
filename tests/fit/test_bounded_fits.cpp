// Fits whose parameters meet a bound of their legal range on the way or at
// the end reach the bounded least-squares minimum; a parameter that no point
// depends on is held; a fit at a tiny chi-square goes on to its minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BoundedFit.h"
#include "ExactMessage.h"
#include "RunProgram.h"

namespace {

using boundedfit::Case;
using boundedfit::Param;
using boundedfit::Point;

// Points at the given x values (plus constant extra columns), every slot
// mapped to the parameter of the same position.
std::vector<Point> points(const std::vector<double>& xs, size_t slots,
                          const std::vector<double>& extra = {})
{
    std::vector<Point> list;
    for (double x : xs) {
        Point p;
        p.x = {x};
        p.x.insert(p.x.end(), extra.begin(), extra.end());
        for (size_t k = 0; k < slots; ++k) p.slots.push_back(static_cast<int>(k));
        list.push_back(p);
    }
    return list;
}

Case standardCase(const char* what, const std::string& name)
{
    return boundedfit::namedCase(what, KIVAR_BIN, name);
}

TEST(BoundedFits, ReachTheBoundedMinimumFromGridStarts)
{
    std::vector<Case> cases;
    {
        // A decay on a baseline that the noise would put below 0; the
        // baseline is restrained to be positive.
        Case c = standardCase("decay with a non-negative baseline", "Exp3");
        c.pars = {{"a", 10, 500, 120, 5}, {"b", -10, -0.1, -1.5, 5}, {"c", 0, 50, 0.5, 5, true}};
        c.points = points({0, 0.1, 0.2, 0.4, 0.6, 0.8, 1.2, 1.6, 2.0, 2.5, 3.0, 4.0}, 3);
        c.absNoise = 1.0;
        c.seed = 7;
        cases.push_back(c);
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        // CLEANEX build-up at short mixing times: R1a and R1b are hardly
        // defined and the noise takes one onto its bound 0.
        Case c = standardCase("CLEANEX build-up, k, R1a and R1b free", "CLEANEX");
        c.pars = {{"k", 0, 50, 8, 6}, {"R1a", 0, 10, 1.2, 6}, {"R1b", 0, 5, 0.8, 6}};
        c.points = points({0.005, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1}, 3, {0});
        c.index = "1";
        c.relNoise = 0.02;
        c.absNoise = 0.0005;
        c.seed = seed;
        cases.push_back(c);
    }
    for (const Case& c : cases) boundedfit::expectReachesMinimum(c);
}

}  // namespace

namespace {

// Data of order 1e-5 fitted with unit errors: chi-square of order 1e-14.
TEST(BoundedFits, TinyChiSquareGoesOnToItsMinimum)
{
    Case c = standardCase("decay of order 1e-5, -noerr", "Exp2");
    c.pars = {{"a", 1e-6, 1e-4, 2.0e-5, 5}, {"b", -10, -0.1, -3.0, 5}};
    c.points = points({0, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5}, 2);
    c.relNoise = 0.0;
    c.absNoise = 5e-8;
    c.noErr = true;
    c.methods = "METHOD ONE\n";
    c.seed = 3;
    boundedfit::expectReachesMinimum(c);
}

const std::string cleanexHeader = "FUNCTION CLEANEX\nMETHOD ONEEX\nSET amide\n"
                                  "PAR k 0 50 2 5\nPAR R1a 1.5\nPAR R1b 0.9\n";
const std::string cleanexData = "DATA 0.01 0 1 0.047 0.001\nDATA 0.02 0 1 0.091 0.002\n"
                                "DATA 0.04 0 1 0.170 0.003\nDATA 0.06 0 1 0.238 0.004\n"
                                "DATA 0.10 0 1 0.349 0.006\n";

// A second R1a declared for a digit that no point carries: held with a
// warning, out of the degrees of freedom, reported as fixed; the fit of the
// others is that of the input without it.
TEST(BoundedFits, ParameterThatNoPointDependsOnIsHeld)
{
    const std::string dir = freshDir("held_parameter");
    writeFile(dir + "/plain.in", cleanexHeader + cleanexData);
    writeFile(dir + "/extra.in", cleanexHeader + "PAR R1a_2 4 8 2 5\n" + cleanexData);
    const RunResult plain = runProgram(KIVAR_BIN, {"-i", "plain.in", "-o", "plain.out"}, dir);
    const RunResult extra = runProgram(KIVAR_BIN, {"-i", "extra.in", "-o", "extra.out"}, dir);
    ASSERT_EQ(0, plain.status) << plain.err;
    EXPECT_EQ(0, extra.status);
    EXPECT_EQ("WARNING: No data point depends on amide::R1a_2; it is held at 5.\n", extra.err);
    std::string want = readFile(dir + "/plain.out");
    const size_t at = want.find("\tX2/DoF\t");
    ASSERT_NE(std::string::npos, at);
    want.insert(at, "\tR1a_2\t      5\n");
    auto withoutDuration = [](std::string text) {
        const size_t from = text.find("# Fit duration");
        return text.erase(from, text.find('\n', from) - from);
    };
    EXPECT_EQ(withoutDuration(want), withoutDuration(readFile(dir + "/extra.out")));
}

// A free parameter ending on a bound of its legal range is named after the
// plain fit; the report keeps its form.
TEST(BoundedFits, ParameterEndingOnABoundIsNamed)
{
    const std::string dir = freshDir("bound_warning");
    // Data that want a negative baseline c, restrained to [0, 50].
    writeFile(dir + "/fit.in", "FUNCTION Exp3\nMETHOD GRID\nMETHOD ONEEX\nSET decay\n"
                               "PAR a 50 200 3\nPAR b -5 -0.5 3\nREST c 0 50 3\n"
                               "DATA 0 95 1\nDATA 0.5 53 1\nDATA 1 28 1\nDATA 1.5 13 1\n"
                               "DATA 2 5 1\nDATA 3 -1 1\nDATA 4 -2 1\n");
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out"}, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("WARNING: decay::c ended on the lower bound of its legal range, 0.\n", r.err);
    EXPECT_NE(std::string::npos, readFile(dir + "/fit.out").find("\tc\t      0 ("));
}

}  // namespace

namespace {

// Two CLEANEX build-ups sharing k, each with its own R1a and R1b: the per-set
// parameters meet their bound 0 inside the nested minimisations of the
// global fit.
TEST(BoundedFits, GlobalFitWithPerSetParametersOnTheirBounds)
{
    const ModelFunc f = boundedfit::registeredModel("CLEANEX");
    const std::vector<double> times = {0.005, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1};
    const double truth[2][2] = {{1.2, 0.8}, {0.6, 1.5}};  // R1a, R1b of each set
    const double k = 8.0;
    std::vector<double> ys, dys;
    std::mt19937 gen(5);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::string input = "FUNCTION CLEANEX\nMETHOD GRID\nMETHOD ONEEX\nGPAR kx 0 50 6\n";
    auto modelAt = [&](double t, double kv, double R1a, double R1b) {
        Case c;
        c.model = f;
        c.index = "1";
        Point pt{{t, 0}, {0, 1, 2}};
        return boundedfit::modelValue(c, pt, {kv, R1a, R1b});
    };
    for (int s = 0; s < 2; ++s) {
        input += "SET s" + std::to_string(s) + "\nPAR k kx\nPAR R1a 0 10 6\nPAR R1b 0 5 6\n";
        for (double t : times) {
            const double y0 = modelAt(t, k, truth[s][0], truth[s][1]);
            const double dy = 0.02 * y0 + 0.0005;
            ys.push_back(y0 + dy * normal(gen));
            dys.push_back(dy);
            input += "DATA " + boundedfit::number(t) + " 0 1 " + boundedfit::number(ys.back()) + " " +
                     boundedfit::number(dy) + "\n";
        }
    }
    const std::string dir = freshDir("bounded_global");
    writeFile(dir + "/fit.in", input);
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "fit.in", "-o", "fit.out", "-prec", "15"}, dir);
    ASSERT_EQ(0, r.status) << r.err;
    const double chi = boundedfit::reportChi(readFile(dir + "/fit.out"));

    // Independent: k, R1a and R1b of both sets in one box.
    boundedmin::Residuals residuals = [&](const std::vector<double>& p) {
        std::vector<double> res;
        for (int s = 0; s < 2; ++s)
            for (size_t i = 0; i < times.size(); ++i) {
                const size_t n = s * times.size() + i;
                res.push_back((ys[n] - modelAt(times[i], p[0], p[1 + 2 * s], p[2 + 2 * s])) / dys[n]);
            }
        return res;
    };
    const std::vector<boundedmin::Axis> box = {
        {0, 2500, 0, 50}, {0, 100, 0, 10}, {0, 100, 0, 5}, {0, 100, 0, 10}, {0, 100, 0, 5}};
    const boundedmin::Minimum best = boundedmin::minimum(residuals, box, 9);
    EXPECT_LE(chi, best.chi * (1.0 + 1e-6)) << "minimum at k " << best.p[0] << ", R1a/R1b "
                                             << best.p[1] << " " << best.p[2] << ", " << best.p[3]
                                             << " " << best.p[4] << "\n" << r.err;
}

}  // namespace
