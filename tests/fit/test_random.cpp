// Random numbers: a generator seeded anew for every draw, polar Gaussians.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "FitProblem.h"

using namespace fitproblem;

namespace {

// A counting seed makes every draw's seed known in advance, so each expected value can be rebuilt
// from std::mt19937.
std::uint32_t nextSeed = 0;
std::uint32_t countingSeed() { return nextSeed++; }

struct RandomDraws : public testing::Test {
    RandomDraws() : run("TestScale")
    {
        run.pardef.Add_Set("A");
        run.pardef.Add_PAR("p", 0, 1, 2, 0, 0.5);
        run.point(1, 1);
        run.point(2, 2);
        run.build();
    }
    // The seed source is reset after every test, so the clock test does not inherit the counting
    // seeds.
    ~RandomDraws() override { setSeedSource(nullptr); }
    FitProblem run;
};

// Each unirand seeds a new mt19937 with the next seed and returns a single generate_canonical
// value: seeds 77, 78 and 79 here.
TEST_F(RandomDraws, UniformIsOneCanonicalDrawOfAFreshlySeededGenerator)
{
    setSeedSource(countingSeed);
    nextSeed = 77;
    for (std::uint32_t seed = 77; seed < 80; ++seed) {
        std::mt19937 gen(seed);
        double want = std::generate_canonical<double, 53>(gen);
        EXPECT_EQ(want, run.fit->unirand());
    }
}

// One generator, seeded 1000, serves the whole rejection loop. The first call returns v·m; the
// second returns the kept u·m without drawing again, which clears hasKept.
TEST_F(RandomDraws, GaussiansComeInPolarPairsWithOneKept)
{
    setSeedSource(countingSeed);
    nextSeed = 1000;
    // The pair from the first generator (seed 1000).
    std::mt19937 gen(1000);
    double u, v, r;
    do {
        u = 2.0 * std::generate_canonical<double, 53>(gen) - 1.0;
        v = 2.0 * std::generate_canonical<double, 53>(gen) - 1.0;
        r = u * u + v * v;
    } while (r > 1.0 || r == 0.0);
    double m = std::sqrt(-2.0 * std::log(r) / r);

    EXPECT_FALSE(run.fit->normal.hasKept);
    EXPECT_EQ(v * m, run.fit->gaussrand());
    EXPECT_EQ(u * m, run.fit->gaussrand()) << "the second value of the pair, kept";
    EXPECT_FALSE(run.fit->normal.hasKept);
}

TEST_F(RandomDraws, ClockSeedsDifferFromDrawToDraw)
{
    // With no seed source set, the seeds come from the clock, and two consecutive draws must still
    // differ.
    double first = run.fit->unirand();
    double second = run.fit->unirand();
    EXPECT_NE(first, second);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
}

}  // namespace
