// Alternative configuration: the model names it registers, in their order,
// and the registration rows of its own families.
#include <gtest/gtest.h>

#include <sstream>

#include "FuncLib.h"
#include "RegistryRows.h"
#include "RunProgram.h"

namespace {

// The expected registry in order, 52 names. It serves as the exact text of the listing and as the
// order reference that each listed name is checked against.
const char* const allNames[] = {
    "Sig", "Sig_boltz", "Constant", "Linear", "Exp2", "Exp3", "Gauss", "Gauss2", "2Exp3", "SIRE",
    "CPMG_const", "CPMG_Meiboom", "CPMG_Torchia", "CPMG_Richards", "CPMG_Richards_p",
    "CPMG_Richards_k", "CPMG_Richards_probes", "CPMG_RDC", "CPMG_TEMP2", "CPMG_Bind2",
    "CPMG_Bind2c", "CPMG_matrix3", "CPMG_temp3", "CPMG_temp3linear", "CPMG_temp3folked",
    "CPMG_bind3a", "CPMG_bind3b", "CPMG_bind3c_1F2B", "CPMG_bind3c_2F1B",
    "MQCPMG_Richards", "MQCPMG_Richards_p", "MQCPMG_Richards_k", "MQCPMG_Matrix2_p",
    "MQCPMG_Matrix2_k", "MQCPMG_Matrix3_p", "MQCPMG_Matrix3_k",
    "R1RHO_CONST", "R1RHO_CONST_ON", "R1RHO_CONST_OFF", "R1RHO_LONDON", "R1RHO_LONDON_OFF",
    "R1RHO_LONDON_ON", "R1RHO_KAY", "R1RHO_KAY_ON", "R1RHO_KAY_OFF", "R1RHO_PALMER02",
    "R1RHO_PALMER02_ON", "R1RHO_PALMER02_OFF", "R1RHO_PALMER05", "R1RHO_PALMER05_ON",
    "R1RHO_PALMER05_OFF", "CLEANEX"};

// The listing that a FUNCTION line naming an unknown model ends the run with.
RunResult runUnknownModel(const std::string& dirName, const std::string& model)
{
    // A fresh directory per call keeps each run's input and output apart. The paths passed to the
    // program are relative to this directory.
    const std::string dir = freshDir(dirName);
    // The input holds only the FUNCTION line, so the run ends as soon as the name fails to
    // resolve.
    writeFile(dir + "/unknown.in", "FUNCTION " + model + "\n");
    return runProgram(KIVAR_ALT_BIN, {"-i", "unknown.in", "-o", "unknown.out"}, dir);
}

// The quoted names of a "Valid function names: " line, in order.
std::vector<std::string> listedNames(const std::string& err)
{
    std::vector<std::string> names;
    // Each name follows this prefix as 'name' plus one space, e.g. "'Sig' 'Sig_boltz' \n".
    const std::string head = "Valid function names: ";
    size_t at = err.find(head);
    // No listing line gives an empty vector.
    if (at == std::string::npos) return names;
    // The loop continues while the character at the cursor is a quote, so it stops at the trailing
    // newline after the last name's space.
    for (at += head.size(); at < err.size() && err[at] == '\'';) {
        size_t end = err.find('\'', at + 1);
        names.push_back(err.substr(at + 1, end - at - 1));
        // Skips the closing quote and the single space, landing on the next opening quote.
        at = end + 2;
    }
    return names;
}

}  // namespace

// The whole stderr must match: the error line, every name quoted with a trailing space, then one
// newline.
TEST(AltRegistry, UnknownNameListsTheFiftyTwoModelsInOrder)
{
    const RunResult r = runUnknownModel("alt_listing", "TITR_Bind2");
    std::string expected = "ERROR: Function name 'TITR_Bind2' is not recognized.\nValid function names: ";
    for (const char* name : allNames) expected += "'" + std::string(name) + "' ";
    expected += "\n";
    // Checks the array itself, so a name added to or dropped from the list shows up here.
    EXPECT_EQ(sizeof allNames / sizeof allNames[0], 52u);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected);
}

TEST(AltRegistry, RegisteredFamiliesKeepTheirOrderAndStandardOnlyNamesAreRefused)
{
    // Names of the standard configuration, each of which this configuration must refuse with the
    // same listing.
    for (const char* standardOnly : {"TITR_Bind2", "RDD_RD", "R1RHO_OFF", "ZZ_R1", "Model0", "UV_BIND2"}) {
        const RunResult r = runUnknownModel("alt_refused", standardOnly);
        EXPECT_EQ(r.status, 1) << standardOnly;
        // rfind from position 0 matching at 0 is a starts-with check on the first eleven names of
        // the listing.
        EXPECT_EQ(r.err.rfind("ERROR: Function name '" + std::string(standardOnly) +
                                  "' is not recognized.\nValid function names: 'Sig' 'Sig_boltz' "
                                  "'Constant' 'Linear' 'Exp2' 'Exp3' 'Gauss' 'Gauss2' '2Exp3' "
                                  "'SIRE' 'CPMG_const' ",
                              0),
                  0u)
            << r.err;
        // Every listed name belongs to this configuration, in its place.
        const std::vector<std::string> listed = listedNames(r.err);
        // next only moves forward, so the listed names must form a subsequence of allNames. A name
        // that is out of order or absent pushes next to the end and fails the check below.
        size_t next = 0;
        for (const std::string& name : listed) {
            while (next < std::size(allNames) && name != allNames[next]) ++next;
            EXPECT_LT(next, std::size(allNames)) << name << " is out of order or foreign";
        }
        // The listing ends with the last name that Funclib registers.
        EXPECT_EQ(listed.back(), Funclib().names.back());
    }
    // Sig leads the registry; the families follow one another as registered.
    Funclib lib;
    // Find resolves names regardless of case, as "sig_BOLTZ" and "2exp3" show.
    EXPECT_EQ(lib.Find("Sig"), 0);
    EXPECT_EQ(lib.Find("sig_BOLTZ"), 1);
    EXPECT_EQ(lib.Find("2exp3"), lib.Find("Gauss2") + 1);
    // The R1rho family is 15 consecutive entries, R1RHO_CONST to R1RHO_PALMER05_OFF, so their
    // indices differ by 14.
    EXPECT_EQ(lib.Find("R1RHO_PALMER05_OFF") - lib.Find("R1RHO_CONST"), 14);
}

TEST(AltRegistry, OwnRowsOfThisConfiguration)
{
    // One expected registration row: name, equation text, output header, x and index dimensions,
    // and the parameter rows with bounds and flags.
    struct Row {
        const char* name;
        const char* eqn;
        const char* header;
        int dimX, dimIndex;
        std::vector<ParmRow> parms;
    };
    // Shared by R1RHO_LONDON and R1RHO_LONDON_OFF. The on form has its own bounds (phi up to
    // 1e+09, R20 from 0.01).
    const std::vector<ParmRow> london = {{"phi", 1e-05, 1e+08, "100"}, {"kex", 1, 80000, "100"},
                                      {"R20", 0.1, 100, "110"}, {"R1", 0.01, 100, "110"}};
    // pB's upper bound is 0.1 for Kay, 0.49 for Palmer02 and 0.499 for Palmer05. The plain and off
    // forms append R1, and the on forms omit it.
    auto twoSite = [](double pB, bool r1) {
        std::vector<ParmRow> v = {{"dw", -12000, 12000, "000"}, {"kex", 1, 80000, "100"},
                               {"pB", 0.001, pB, "100"}, {"R20", 0.1, 100, "110"}};
        if (r1) v.push_back({"R1", 0.01, 100, "110"});
        return v;
    };
    // All six Palmer rows, on forms included, expect this same equation text.
    const char* palmer = "f(dw,kex,pB,R20,R1)";
    const Row rows[] = {
        {"Sig", "f(x) = (bn+bd*exp(dh/R*tm - dh/R*x))/(1+exp(dh/R*tm-dh/R*x))", "SIG", 1, 0,
         {{"bd", -10, 0, ""}, {"bn", 0, 10, ""}, {"tm", 1, 500, ""}, {"dh", 1, 500000, ""}}},
        {"Sig_boltz", "f(x) = a2 + (a1-a2)/[1+exp(x-tm/m)]", "SIG_BOLTZ", 1, 0,
         {{"a1", 0, 1, ""}, {"a2", -1, 0, ""}, {"tm", 1, 300, ""}, {"m", 1, 100, ""}}},
        {"Exp3", "f(x) = Aexp(Bx) + C", "EXP", 1, 0,
         {{"a", -1e9, 1e9, ""}, {"b", -1e6, 1e6, ""}, {"c", -1e9, 1e9, ""}}},
        {"Gauss", "f(x) = Aexp(-Bx^2) + C", "EXP", 1, 0,
         {{"a", -1e9, 1e9, ""}, {"b", -1e9, 1e9, ""}, {"c", -1e9, 1e9, ""}}},
        {"Gauss2", "f(x) = Aexp(-Bx^2) + Cexp(-Dx^2)", "EXP", 1, 0,
         {{"a", 0, 0.5, ""}, {"b", -1e6, 1e6, ""}, {"c", 0.5, 1, ""}, {"d", -1e6, 1e6, ""}}},
        {"2Exp3", "f(x) = Aexp(Bx) +  (1-A)exp(Ex) + F", "EXP", 1, 0,
         {{"a", -1e9, 1e9, ""}, {"b", -1e6, 1e6, ""}, {"e", -1e6, 1e6, ""}, {"f", -1e9, 1e9, ""}}},
        {"SIRE", "f(x) = M0-2*Mo*exp(Bx)", "EXP", 1, 0, {{"a", -1.5, 1.5, ""}, {"b", -1e6, 1e6, ""}}},
        {"R1RHO_CONST", "f(R20,R1)", "R1rho", 4, 3, {{"R20", 0.01, 100, "110"}, {"R1", 0.01, 100, "110"}}},
        {"R1RHO_CONST_ON", "f(R20)", "R1rho", 4, 3, {{"R20", 0.01, 100, "110"}}},
        {"R1RHO_CONST_OFF", "f(R20,R1)", "R1rho_off", 4, 3,
         {{"R20", 0.01, 100, "110"}, {"R1", 0.01, 100, "110"}}},
        {"R1RHO_LONDON", "f(phi,kex,R20,R1)", "R1rho", 4, 3, london},
        {"R1RHO_LONDON_OFF", "f(phi,kex,R20,R1)", "R1rho_off", 4, 3, london},
        {"R1RHO_LONDON_ON", "f(phi,kex,R20)", "R1rho", 4, 3,
         {{"phi", 1e-05, 1e+09, "100"}, {"kex", 1, 80000, "100"}, {"R20", 0.01, 100, "110"}}},
        {"R1RHO_KAY", "f(dw,kex,pB,R20,R1)", "R1rho", 4, 3, twoSite(0.1, true)},
        {"R1RHO_KAY_ON", "f(dw,kex,pB,R20)", "R1rho", 4, 3, twoSite(0.1, false)},
        {"R1RHO_KAY_OFF", "f(dw,kex,pB,R20,R1)", "R1rho_off", 4, 3, twoSite(0.1, true)},
        {"R1RHO_PALMER02", palmer, "R1rho", 4, 3, twoSite(0.49, true)},
        {"R1RHO_PALMER02_ON", palmer, "R1rho", 4, 3, twoSite(0.49, false)},
        {"R1RHO_PALMER02_OFF", palmer, "R1rho_off", 4, 3, twoSite(0.49, true)},
        {"R1RHO_PALMER05", palmer, "R1rho", 4, 3, twoSite(0.499, true)},
        {"R1RHO_PALMER05_ON", palmer, "R1rho", 4, 3, twoSite(0.499, false)},
        {"R1RHO_PALMER05_OFF", palmer, "R1rho_off", 4, 3, twoSite(0.499, true)},
    };
    // One library serves every row; each Pick_Func replaces the previous selection.
    Funclib lib;
    for (const Row& row : rows) {
        // Pick_Func must come first because expectRegistered reads the entry through lib.selected.
        lib.Pick_Func(row.name);
        expectRegistered(lib, lib.selected, {row.name, row.eqn, row.header, row.dimX, row.dimIndex, 0},
                         row.parms);
    }
}
