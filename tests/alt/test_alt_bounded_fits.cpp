// Fits of the alternative models whose parameters end on a bound of their
// legal range reach the bounded least-squares minimum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoundedFit.h"

namespace {

using boundedfit::Case;
using boundedfit::Point;

TEST(AltBoundedFits, NormalisedMeltingCurveWithPlateausOnTheirBounds)
{
    // Plateaus 1 and 0 are the upper bounds of a1 and a2: the noise pushes
    // the least-squares plateaus beyond them.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Case c = boundedfit::namedCase("Sig_boltz, normalised", KIVAR_ALT_BIN, "Sig_boltz");
        c.pars = {{"a1", 0, 1, 1, 3}, {"a2", -1, 0, 0, 3}, {"tm", 1, 300, 55, 5}, {"m", 1, 100, 3, 5}};
        for (double x = 20; x <= 90; x += 2.5) c.points.push_back(Point{{x}, {0, 1, 2, 3}});
        c.absNoise = 0.02;
        c.relNoise = 0.0;
        c.seed = seed;
        c.scanPerAxis = 12;
        boundedfit::expectReachesMinimum(c);
    }
}

}  // namespace

namespace {

// On resonance R1 has no effect: its derivative is 0 at every point. The
// other parameters still reach the minimum.
TEST(AltBoundedFits, ParameterWithAZeroColumnOnResonance)
{
    for (unsigned seed : {1u, 2u}) {
        Case c = boundedfit::namedCase("R1RHO_KAY on resonance, R1 free", KIVAR_ALT_BIN, "R1RHO_KAY");
        c.pars = {{"dw", 500, 8000, 3000, 4},
                  {"kex", 500, 20000, 5000, 4},
                  {"pB", 0.001, 0.5, 0.05, 1},
                  {"R20", 0.1, 30, 10, 4},
                  {"R1", 0.01, 5, 1.5, 3}};
        c.pars[2].fixed = true;
        c.pars[1].logScan = true;
        for (double nu1 : {500., 750., 1000., 1500., 2000., 2500., 3000., 4000., 5000., 6000.})
            c.points.push_back(Point{{nu1, 0, 0, 1}, {0, 1, 2, 3, 4}});
        c.index = "111";
        c.relNoise = 0.01;
        c.seed = seed;
        c.scanPerAxis = 12;
        boundedfit::expectReachesMinimum(c);
    }
}

}  // namespace

namespace {

// A normalised two-component decay (fractions a and 1 - a) over 5 s whose
// baseline is restrained to be non-negative: the noise puts the
// least-squares baseline below 0, and f ends on its bound.
boundedfit::Case twoComponentDecay()
{
    Case c = boundedfit::namedCase("two-component decay, baseline on 0", KIVAR_ALT_BIN, "2Exp3");
    boundedfit::Param fraction{"a", 0, 1, 0.7, 3, true}, baseline{"f", 0, 0.05, 0.002, 2, true};
    c.pars = {fraction, boundedfit::gridded("b", -1e6, 1e6, -8, -20, -2, 3),
              boundedfit::gridded("e", -1e6, 1e6, -0.6, -1, -0.1, 3), baseline};
    for (double x : {0., 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 1.3, 1.6, 2.0, 2.5, 3.0, 4.0, 5.0})
        c.points.push_back(Point{{x}, {0, 1, 2, 3}});
    c.relNoise = 0;
    c.absNoise = 0.005;
    c.seed = 3;
    c.scanPerAxis = 12;
    return c;
}

// Inversion recovery normalised to the fully relaxed intensity, M0
// restrained to at most 1: the noise asks for more, and a ends on 1.
boundedfit::Case inversionRecovery()
{
    Case c = boundedfit::namedCase("inversion recovery, M0 on 1", KIVAR_ALT_BIN, "SIRE");
    boundedfit::Param m0{"a", 0.5, 1, 1.0, 3, true};
    c.pars = {m0, boundedfit::gridded("b", -1e6, 1e6, -1.2, -3, -0.3, 4)};
    for (double delay : {0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0})
        c.points.push_back(Point{{delay}, {0, 1}});
    c.relNoise = 0;
    c.absNoise = 0.01;
    c.seed = 2;
    return c;
}

TEST(AltBoundedFits, TwoExponentialFamily)
{
    for (const Case& c : {twoComponentDecay(), inversionRecovery()}) boundedfit::expectReachesMinimum(c);
}

}  // namespace
