// Fits of the alternative models whose parameters end on a bound of their
// legal range reach the bounded least-squares minimum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoundedFit.h"

namespace {

using boundedfit::Case;
using boundedfit::Point;

ModelFunc altModel(const std::string& name)
{
    static Funclib lib;
    int i = lib.Find(name);
    return i < 0 ? nullptr : lib.funcs[i];
}

TEST(AltBoundedFits, NormalisedMeltingCurveWithPlateausOnTheirBounds)
{
    // Plateaus 1 and 0 are the upper bounds of a1 and a2: the noise pushes
    // the least-squares plateaus beyond them.
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Case c;
        c.what = "Sig_boltz, normalised";
        c.program = KIVAR_ALT_BIN;
        c.modelName = "Sig_boltz";
        c.model = altModel("Sig_boltz");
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
