// Fits whose parameters meet a bound of their legal range on the way or at
// the end reach the bounded least-squares minimum; a parameter that no point
// depends on is held; a fit at a tiny chi-square goes on to its minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoundedFit.h"
#include "ExactMessage.h"
#include "RunProgram.h"

namespace {

using boundedfit::Case;
using boundedfit::Param;
using boundedfit::Point;

ModelFunc standardModel(const std::string& name)
{
    static Funclib lib;
    int i = lib.Find(name);
    return i < 0 ? nullptr : lib.funcs[i];
}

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
    Case c;
    c.what = what;
    c.program = KIVAR_BIN;
    c.modelName = name;
    c.model = standardModel(name);
    return c;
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
