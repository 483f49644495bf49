// Realistic fits of every model family whose parameters meet a bound of
// their legal range on the way or at the end: noisy data made by the model,
// the grid a user would write, GRID then ONEEX by the program, and its
// chi-square against the bounded least-squares minimum found in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoundedFit.h"

namespace {

using boundedfit::Case;
using boundedfit::fixedAt;
using boundedfit::gridded;
using boundedfit::Param;
using boundedfit::Point;
using boundedfit::started;

const double twoPi = 6.283185307179586;
const double n15At500 = 318.3348, n15At800 = 509.3357;  // rad/s per ppm of 15N

Case standardCase(const char* what, const std::string& name)
{
    return boundedfit::namedCase(what, KIVAR_BIN, name);
}

void expectEachReachesMinimum(const std::vector<Case>& cases)
{
    for (const Case& c : cases) boundedfit::expectReachesMinimum(c);
}

// 15N dispersion at 500 and 800 MHz, constant time 30 ms (15 pulse rates
// each). xTail holds the x values after the pulse rate, its last one the
// shift scale of the field. slots maps every model slot but the last (R20)
// to a parameter of the case; index 01 and 02 select R20 of each field, the
// case's parameters r20 and r20 + 1.
std::vector<Point> twoFieldDispersion(std::vector<double> xTail, std::vector<int> slots, size_t r20)
{
    std::vector<Point> points;
    for (int field = 0; field < 2; ++field)
        for (int i = 1; i <= 15; ++i) {
            std::vector<double> x = {133.34 * i};
            x.insert(x.end(), xTail.begin(), xTail.end());
            x.back() = field ? n15At800 : n15At500;
            std::vector<int> s = slots;
            s.push_back(static_cast<int>(r20) + field);
            points.push_back(Point{x, s, field ? "02" : "01"});
        }
    return points;
}

// Two-state dispersion of one residue at two fields, shared dw, kex and
// population, one R20 per field started at 10 and 12.
Case twoStateCpmg(const char* what, const std::string& model, Param population, double dw, double kex,
                  double r20At500, double r20At800, unsigned seed)
{
    Case c = standardCase(what, model);
    c.pars = {gridded("dw", 1, 12000, dw, 1, 6, 4), gridded("kex", 1, 12000, kex, 300, 6000, 4, true),
              population, started("R20_0_1", 0.1, 100, r20At500, 10, 0.1, 20),
              started("R20_0_2", 0.1, 100, r20At800, 12, 0.1, 20)};
    c.points = twoFieldDispersion({298, 0}, {0, 1, 2}, 3);
    c.relNoise = 0.02;
    c.absNoise = 0.1;
    c.seed = seed;
    c.scanPerAxis = 8;
    return c;
}

TEST(BoundedFamilyFits, TwoStateCpmg)
{
    expectEachReachesMinimum({
        // Exchange faster than the pulse rates: dw and papb trade, and dw
        // ends on its lower bound.
        twoStateCpmg("fast exchange, dw on 1 ppm", "CPMG_Richards",
                     gridded("papb", 0.001, 0.249, 0.08, 0.01, 0.2, 4), 1.5, 6000, 10, 12, 4),
        // A minor state of well under 1 %: pb ends on its lower bound.
        twoStateCpmg("slow exchange, pb on 0.005", "CPMG_Richards_p",
                     gridded("pb", 0.005, 0.49, 0.007, 0.005, 0.1, 4), 4, 500, 10, 12, 10),
        // A flexible residue whose R20 is below 1 s^-1: R20 of 800 MHz ends
        // on its lower bound, from a start of 12.
        twoStateCpmg("flexible residue, R20 on 0.1", "CPMG_Richards",
                     gridded("papb", 0.001, 0.249, 0.03, 0.01, 0.2, 4), 3, 4000, 0.6, 0.8, 2),
    });
}

TEST(BoundedFamilyFits, ThreeStateCpmg)
{
    // A ⇌ B slow (150 and 1500 s^-1), A ⇌ C fast (kac 200, kca 4000 s^-1,
    // 1 ppm): the data hardly tell a faster C exchange from a larger R20,
    // and kca ends on its bound 12000.
    Case c = standardCase("A-B slow, A-C fast, kca on 12000", "CPMG_matrix3");
    c.pars = {gridded("dwab", -12000, 12000, 3.0, 1, 5, 3),
              fixedAt("dwac", 1.0),
              fixedAt("kab", 150),
              fixedAt("kba", 1500),
              fixedAt("kbc", 100),
              gridded("kca", 0, 12000, 4000, 1000, 8000, 3, true),
              gridded("kac", 0, 12000, 200, 50, 500, 3, true),
              started("R20_0_1", 0.1, 100, 2, 10, 0.1, 20),
              started("R20_0_2", 0.1, 100, 3, 10, 0.1, 20)};
    c.points = twoFieldDispersion({0.03, 0, 0}, {0, 1, 2, 3, 4, 5, 6}, 7);
    c.relNoise = 0.02;
    c.absNoise = 0.1;
    c.seed = 3;
    c.scanPerAxis = 6;
    expectEachReachesMinimum({c});
}

TEST(BoundedFamilyFits, MultipleQuantumCpmg)
{
    // 15N and 1H single- and multiple-quantum dispersion at 500 and 800 MHz
    // (shifts in ppm of 1H: dwN is the 15N shift times -0.10133) of a minor
    // state of 0.5 %: pb ends on its lower bound. One R20 per coherence and
    // field, each started at 15.
    Case c = standardCase("minor state of 0.5 %, pb on 0.005", "MQCPMG_Richards_p");
    c.pars = {gridded("dwN", -12000, 12000, -0.405, -0.6, -0.2, 2),
              gridded("dwH", -12000, 12000, 0.2, -0.4, 0.4, 2),
              gridded("kex", 1, 12000, 1500, 200, 2000, 3, true),
              gridded("pb", 0.005, 0.249, 0.005, 0.01, 0.1, 3, true)};
    const int codes[4] = {0, 1, 4, 5};                 // 15N SQ, 1H SQ, 15N MQ, 1H MQ
    const double delays[4] = {0.04, 0.03, 0.02, 0.02};  // constant-time periods (s)
    const double r20[2][4] = {{10, 14, 16, 20}, {12, 16, 19, 24}};
    for (int field = 0; field < 2; ++field)
        for (int k = 0; k < 4; ++k) {
            const std::string code = std::to_string(codes[k]), digit = std::to_string(field + 1);
            c.pars.push_back(started("R20_0_" + code + "_" + digit, 0.1, 100, r20[field][k], 15, 15, 15));
            const int r20Slot = static_cast<int>(c.pars.size()) - 1;
            const double scale = twoPi * (field ? 800 : 500);  // rad/s per ppm of 1H
            for (int pulses = 2; pulses <= 40; pulses += 4)
                c.points.push_back(Point{{pulses / delays[k], delays[k], 0, scale, 1.0 * codes[k]},
                                         {0, 1, 2, 3, r20Slot},
                                         "0" + code + digit});
        }
    c.relNoise = 0.02;
    c.absNoise = 0.2;
    c.seed = 3;
    c.scanPerAxis = 7;
    expectEachReachesMinimum({c});
}

TEST(BoundedFamilyFits, OffResonanceR1rho)
{
    // 15N R1rho at spin-lock fields of 1 and 2 kHz, offsets up to 6 kHz, of
    // an exchange near 10^4 s^-1: kex ends on the registry bound 12000.
    Case c = standardCase("fast exchange, kex on 12000", "R1RHO_OFF_1");
    c.pars = {gridded("phi", 1e-5, 1e8, 65700, 1e4, 2e5, 3, true),
              gridded("kex", 1, 12000, 9000, 1000, 10000, 4, true),
              started("R20", 0.1, 50, 12, 10, 2, 30),
              fixedAt("R1", 1.4),
              fixedAt("B1_1", 1000),
              fixedAt("B1_2", 2000)};
    const double locks[2] = {1000, 2000};  // Hz
    for (int k = 0; k < 2; ++k)
        for (double offset : {0., 250., 500., 1000., 1500., 2000., 3000., 4000., 6000.}) {
            const double effective2 = twoPi * twoPi * (locks[k] * locks[k] + offset * offset);
            c.points.push_back(Point{{effective2 / 1e8, 0.05, 0, 1}, {0, 1, 2, 3, 4 + k}, k ? "02" : "01"});
        }
    c.relNoise = 0.015;
    c.absNoise = 0.1;
    c.seed = 3;
    c.scanPerAxis = 10;
    expectEachReachesMinimum({c});
}

// Weak binding followed by two residues of a 0.2 mM protein up to 10 mM
// ligand: the data define little more than Kd/bmol, so the stoichiometry
// bmol ends on one of its bounds, 1 or 5, and where the shifts do not bend
// Kd runs onto its bound 1 M.
Case weakBinding(const char* what, double Kd, unsigned seed)
{
    Case c = standardCase(what, "TITR_classic2");
    c.pars = {gridded("Dd_1", -5, 5, 0.3, 0.1, 1, 3), gridded("Kd", 1e-10, 1, Kd, 1e-4, 1e-2, 3, true),
              gridded("bmol", 1, 5, 1, 1, 5, 3), gridded("Dd_2", -5, 5, -0.15, -0.5, -0.05, 2)};
    for (int residue = 0; residue < 2; ++residue)
        for (double ligand : {0., 0.25e-3, 0.5e-3, 1e-3, 1.5e-3, 2e-3, 3e-3, 4e-3, 6e-3, 8e-3, 10e-3})
            c.points.push_back(Point{{ligand, 2e-4, 0, 600}, {residue ? 3 : 0, 1, 2}, residue ? "20" : "10"});
    c.relNoise = 0;
    c.absNoise = 0.004;  // ppm
    c.seed = seed;
    c.scanPerAxis = 8;
    return c;
}

TEST(BoundedFamilyFits, Titration)
{
    expectEachReachesMinimum({weakBinding("Kd 5 mM, bmol on 1", 5e-3, 1),
                              weakBinding("Kd 30 mM, bmol on 5", 3e-2, 3),
                              weakBinding("Kd 80 mM, Kd on 1 M", 8e-2, 2)});
}

// Intensity differences between 1/tcp = 50 s^-1 and 20 higher rates (constant
// time 40 ms, 15N at 600 MHz) of a minor state of 0.4 %.
Case intensityDifferences(const char* what, Param r20, Param i0, unsigned seed)
{
    Case c = standardCase(what, "RDD_Richards");
    c.pars = {gridded("dw", 1, 12000, 4, 1, 6, 3), gridded("kex", 1, 12000, 500, 300, 6000, 4, true),
              gridded("papb", 0.001, 0.249, 0.004, 0.01, 0.2, 3, true), r20, i0};
    for (int pulses = 2; pulses <= 40; pulses += 2)
        c.points.push_back(Point{{50, pulses / 0.04, 0.04, 382.0}, {0, 1, 2, 3, 4}, "01"});
    c.relNoise = 0;
    c.absNoise = 1500;  // spectral noise, 0.15 % of I0
    c.seed = seed;
    c.scanPerAxis = 8;
    return c;
}

TEST(BoundedFamilyFits, IntensityDifferences)
{
    expectEachReachesMinimum({
        // R20 from a reference experiment, I0 fitted: papb ends on 0.001.
        intensityDifferences("R20 known, papb on 0.001", fixedAt("R20_1", 10),
                             started("I0_1", 0, 1e9, 1e6, 1e6, 5e5, 2e6), 6),
        // I0 from a reference spectrum, R20 fitted: R20 ends on 0.1.
        intensityDifferences("I0 known, R20 on 0.1", started("R20_1", 0.1, 100, 10, 12, 2, 20),
                             fixedAt("I0_1", 1e6), 7),
    });
}

TEST(BoundedFamilyFits, UvBinding)
{
    // Stopped-flow absorbance of 10 uM protein mixed with 20, 50 and 100 uM
    // ligand over 2 s; the complex hardly dissociates (koff 0.02 s^-1) and
    // koff ends on its bound 0.
    Case c = standardCase("tight binding, koff on 0", "UV_BIND2");
    c.pars = {started("ef", 0, 1e10, 1e4, 1e4, 5e3, 2e4), started("eb", 0, 1e10, 1.6e4, 1.5e4, 5e3, 3e4),
              gridded("kon", 0, 1e10, 1e6, 1e5, 1e7, 3, true), gridded("koff", 0, 1e9, 0.02, 0, 1, 3),
              fixedAt("offset", 0)};
    for (double ligand : {20e-6, 50e-6, 100e-6})
        for (int k = 0; k <= 20; ++k)
            c.points.push_back(Point{{0.1 * k, 10e-6, ligand}, {0, 1, 2, 3, 4}, "11"});
    c.relNoise = 0;
    c.absNoise = 0.001;  // absorbance units
    c.seed = 2;
    c.scanPerAxis = 8;
    expectEachReachesMinimum({c});
}

TEST(BoundedFamilyFits, ZzExchange)
{
    // 15N ZZ exchange of a 0.5 mM protein with 0.5 and 1 mM ligand; R1 of the
    // large complex is small and ends on its bound 0.001.
    Case c = standardCase("slow R1 of the complex, R10b on 0.001", "ZZ_Bind2c");
    c.pars = {started("I0_0_0_1", 0.001, 10, 1.0, 1, 0.8, 1.2),
              gridded("kon", 0.001, 100000, 0.02, 0.005, 0.1, 3, true),
              gridded("koff", 1, 12000, 5, 1, 20, 3, true),
              started("R10f", 0.001, 50, 1.5, 1, 0.5, 3),
              started("R10b", 0.001, 50, 0.3, 1, 0.001, 5),
              fixedAt("A0", 5e-4),
              fixedAt("B0", 1e-3),
              started("I0_0_0_2", 0.001, 10, 0.9, 1, 0.7, 1.1)};
    for (int series = 0; series < 2; ++series)
        for (double mixing : {0.01, 0.05, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 1.0})
            c.points.push_back(Point{{mixing, 0, 0, series ? 1.0 : 0.5},
                                     {series ? 7 : 0, 1, 2, 3, 4, 5, 6},
                                     series ? "002" : "001"});
    c.relNoise = 0;
    c.absNoise = 0.015;
    c.seed = 5;
    c.scanPerAxis = 5;
    expectEachReachesMinimum({c});
}

TEST(BoundedFamilyFits, KineticChain)
{
    // Normalised intensities of positions 1, 3, 6 and 8 of a chain of 8
    // over an hour; the chain is attacked almost only from one end, and b
    // ends on its bound 0.
    Case c = standardCase("one-sided chain, b on 0", "Model1");
    c.pars = {fixedAt("i0", 1), gridded("a", 0, 1, 0.7, 0.2, 0.9, 3), gridded("b", 0, 1, 0.03, 0.1, 0.9, 3),
              gridded("k", 0, 1, 0.02, 0.005, 0.1, 3, true)};
    for (int position : {1, 3, 6, 8})
        for (double minutes : {0., 5., 10., 15., 20., 30., 40., 60.})
            c.points.push_back(Point{{minutes, 8, 1.0 * position}, {0, 1, 2, 3}, "11"});
    c.relNoise = 0;
    c.absNoise = 0.01;
    c.seed = 1;
    c.scanPerAxis = 12;
    expectEachReachesMinimum({c});
}

}  // namespace
