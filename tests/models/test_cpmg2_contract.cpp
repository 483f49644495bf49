// Registration of the two-state CPMG family, the pulse-rate stop and the
// derivative-vector rules of the model contract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "test_cpmg2_support.h"

using namespace cpmgtest;

namespace {

// One expected registry row: the strings and dimensions handed to expectRegistered, plus one
// ParmRow per parameter whose digit string has dimIndex characters, e.g. "11" for the dimension-3
// models and "111" for the dimension-4 ones.
struct Registered {
    const char* name;
    const char* eqn;
    int dimX, dimIndex;
    std::vector<ParmRow> parms;
};

// Entries are in registration order, because the registry test checks entry i at index first + i;
// adding, dropping or reordering a model here or in the registry breaks that test. R20 is the last
// row of every entry, which the contract test depends on.
const std::vector<Registered> cpmg2Table = {
    {"CPMG_const", "f(R20)", 3, 2, {{"R20", 0.01, 50, "11"}}},
    {"CPMG_Meiboom", "f(R20,pdw,kex)", 3, 2,
     {{"kex", 0.1, 12000, "10"}, {"pdw", 1e-30, 3.6e7, "10"}, {"R20", 0.1, 50, "11"}}},
    {"CPMG_Torchia", "f(dw, kex, papb, R20)", 3, 2,
     {{"dw", 1, 12000, "00"}, {"kex", 1, 12000, "10"}, {"papb", 0.001, 0.113, "10"}, {"R20", 0.1, 100, "11"}}},
    {"CPMG_Richards", "f(dw, kex, papb, R20)", 3, 2,
     {{"dw", 1, 12000, "00"}, {"kex", 1, 12000, "10"}, {"papb", 0.001, 0.249, "10"}, {"R20", 0.1, 100, "11"}}},
    {"CPMG_Richards_p", "f(dw, kex, pb, R20)", 3, 2,
     {{"dw", 1, 12000, "00"}, {"kex", 1, 12000, "10"}, {"pb", 0.005, 0.49, "10"}, {"R20", 0.1, 100, "11"}}},
    {"CPMG_Richards_k", "f(dw, kab, kba, R20)", 3, 2,
     {{"dw", 1, 12000, "00"}, {"kab", 1, 12000, "10"}, {"kba", 1, 12000, "10"}, {"R20", 0.1, 100, "11"}}},
    {"CPMG_Richards_probes", "f(dw, kex, papb, R20)", 4, 3,
     {{"dw", 1, 12000, "001"}, {"kex", 1, 12000, "100"}, {"papb", 0.001, 0.249, "100"}, {"R20", 0.1, 100, "111"}}},
    {"CPMG_RDC", "f(dw, dJ, kex, papb, R20)", 4, 3,
     {{"dw", 1, 12000, "000"}, {"dJ", -200, 200, "000"}, {"kex", 1, 12000, "100"},
      {"papb", 0.001, 0.249, "100"}, {"R20", 0.1, 100, "111"}}},
    {"CPMG_TEMP2", "f(dw, dHab, dHba, dSab, dSba, R20)", 3, 2,
     {{"dw", 1, 12000, "00"}, {"dHab", -50, 50, "00"}, {"dHba", -50, 50, "00"}, {"dSab", -1, 1, "00"},
      {"dSba", -1, 1, "00"}, {"R20", 0.1, 100, "11"}}},
    {"CPMG_Bind2", "f(dw, koff, [B]kon, R20)", 4, 3,
     {{"dw", 1, 12000, "000"}, {"Bkon", 1, 12000, "101"}, {"koff", 1, 12000, "100"}, {"R20", 0.1, 100, "111"}}},
    {"CPMG_Bind2c", "f(dw, kon, koff, A0, B0, R20)", 4, 3,
     {{"dw", 1, 12000, "000"}, {"kon", 1, 1e11, "100"}, {"koff", 1, 12000, "100"}, {"A0", 1e-9, 0.01, "000"},
      {"B0", 1e-9, 0.01, "000"}, {"R20", 0.1, 100, "111"}}},
};

// A point of the model with a pulse rate nu and harmless other values.
Call callAtRate(const Registered& r, double nu)
{
    // Every coordinate starts at 1.0, so dimension-4 models also get a value for x[3]; only x[0]
    // and x[1] are then overwritten.
    std::vector<double> x(r.dimX, 1.0);
    x[0] = nu;
    x[1] = 298.0;
    std::vector<double> p;
    // Each parameter sits at the middle of its registered bounds, e.g. kex (1 + 12000) / 2 =
    // 6000.5 and dJ (-200 + 200) / 2 = 0.
    for (const ParmRow& q : r.parms) p.push_back(0.5 * (q.lower + q.upper));
    // No fixed flags are passed, so this call asks for every slot's derivative.
    return withDerivatives(model(r.name), point(x, p.size()), p);
}

// Compared exactly, trailing newline included, with what the exiting call writes to stderr.
const std::string rateMessage = "1/tcp is too short. Check the input file\n";

}  // namespace

TEST(Cpmg2Registry, ElevenModelsFollowTheExponentialFamilyInOrder)
{
    Funclib lib;
    // The CPMG family starts right after Gauss2, and the assert pins that start to index 6.
    int first = lib.Find("Gauss2") + 1;
    ASSERT_EQ(first, 6);
    for (size_t i = 0; i < cpmg2Table.size(); ++i) {
        const Registered& r = cpmg2Table[i];
        expectRegistered(lib, first + static_cast<int>(i), {r.name, r.eqn, "CT-CPMG", r.dimX, r.dimIndex, 0},
                         r.parms);
    }
    // The registration function returns the index of its last model.
    int before = static_cast<int>(lib.size());
    // A second call on a registry that already holds the family appends the eleven models again,
    // so it returns the earlier size plus 10.
    EXPECT_EQ(lib.Read_CPMG2_Funcs(0), before + 10);
}

TEST(Cpmg2Registry, ModelNamesAreFoundWithoutRegardToCase)
{
    Funclib lib;
    EXPECT_EQ(lib.Find("cpmg_richards"), lib.Find("CPMG_Richards"));
    EXPECT_EQ(lib.Find("CPMG_TEMP2"), lib.Find("cpmg_temp2"));
}

TEST(Cpmg2PulseRate, RateBelowTenEndsTheRunEveryModelButConstAcceptsTen)
{
    for (const Registered& r : cpmg2Table) {
        // A rate of exactly 10 is accepted and must give a finite value.
        Call ok = callAtRate(r, 10.0);
        EXPECT_TRUE(std::isfinite(ok.value)) << r.name;
        // CPMG_const skips the exit check: even a rate of 0 gives a finite value.
        if (std::string(r.name) == "CPMG_const") {
            EXPECT_TRUE(std::isfinite(callAtRate(r, 0.0).value));
            continue;
        }
        // EXPECT_EXIT runs the call in a child process, which must exit with status 1 and print
        // exactly rateMessage; 9.99 lies just below the threshold of 10.
        EXPECT_EXIT(callAtRate(r, 9.99), testing::ExitedWithCode(1),
                    testing::Matcher<const std::string&>(rateMessage))
            << r.name;
    }
}

TEST(Cpmg2Contract, DerivativeCallsTouchOnlyTheirOwnSlots)
{
    // Core models store every slot that is not fixed and R20 always; the
    // closed forms store only slots that are not fixed.
    for (const Registered& r : cpmg2Table) {
        std::vector<double> x(r.dimX, 1.0);
        // x[0] = 200 is above the pulse-rate stop; for dimension-4 models x[3] stays 1.0.
        x[0] = 200.0;
        x[1] = 298.0;
        x[2] = 80.0;
        std::vector<double> p;
        for (const ParmRow& q : r.parms) p.push_back(0.5 * (q.lower + q.upper));
        Data d = point(x, p.size());
        std::string name = r.name;
        // Meiboom and Torchia store nothing for fixed slots, R20 included; the other nine always
        // write 1.0 into the R20 slot.
        bool closedForm = name == "CPMG_Meiboom" || name == "CPMG_Torchia";
        std::vector<bool> allFixed(p.size(), true);
        Call c = withDerivatives(model(r.name), d, p, allFixed);
        // The condition k + 1 < p.size() skips the last slot, R20, which is checked separately
        // below.
        for (size_t k = 0; k + 1 < p.size(); ++k) EXPECT_EQ(c.dyda[d.map[k]], marker) << name << " " << k;
        if (closedForm)
            EXPECT_EQ(c.dyda[d.map.back()], marker) << name;
        else
            EXPECT_EQ(c.dyda[d.map.back()], 1.0) << name << ": R20 is stored even when fixed";
        // Even positions belong to no slot of d.map, so no model may write there.
        for (size_t i = 0; i < c.dyda.size(); i += 2) EXPECT_EQ(c.dyda[i], marker) << name;
        Call all = withDerivatives(model(r.name), d, p);
        // With nothing fixed every model, closed form or not, must give exactly 1.0 in the R20
        // slot.
        EXPECT_EQ(all.dyda[d.map.back()], 1.0) << name << ": d/dR20";
    }
}
