// Standard configuration: every model it registers, in registration order, as
// the listing of an unknown FUNCTION name shows them.
#include <gtest/gtest.h>

#include <string>

#include "FuncLib.h"
#include "RunProgram.h"

namespace {

const char* const allNames[] = {
    "Constant", "Linear", "Exp2", "Exp3", "Gauss", "Gauss2",
    "CPMG_const", "CPMG_Meiboom", "CPMG_Torchia", "CPMG_Richards", "CPMG_Richards_p",
    "CPMG_Richards_k", "CPMG_Richards_probes", "CPMG_RDC", "CPMG_TEMP2", "CPMG_Bind2",
    "CPMG_Bind2c",
    "CPMG_matrix3", "CPMG_temp3", "CPMG_temp3linear", "CPMG_temp3folked", "CPMG_bind3a",
    "CPMG_bind3b", "CPMG_bind3c_1F2B", "CPMG_bind3c_2F1B",
    "MQCPMG_Richards", "MQCPMG_Richards_p", "MQCPMG_Richards_k", "MQCPMG_Matrix2_p",
    "MQCPMG_Matrix2_k", "MQCPMG_Matrix3_p", "MQCPMG_Matrix3_k",
    "R1RHO_OFF", "R1RHO_OFF_0", "R1RHO_OFF_1", "R1RHO_OFF_2", "R1RHO_MILOUSHEV",
    "CLEANEX",
    "TITR_classic2", "TITR_classicself", "TITR_Bind2", "TITR_Bind2l", "TITR_Bind3l",
    "TITR_Bind3f", "TITR_Bind4d", "TITR_Bind4d3", "TITR_Bind4fl", "TITR_Bind4fl2",
    "TITR_Bind4fl3",
    "RDD_const", "RDD_Meiboom", "RDD_Richards", "RDD_RD",
    "UV_BIND2",
    "ZZ_R1", "ZZ_Bind2c",
    "Model0", "Model1", "Model2", "Model10", "Model20"};

}  // namespace

TEST(StandardRegistry, UnknownNameListsEveryModelInOrder)
{
    const std::string dir = freshDir("standard_listing");
    writeFile(dir + "/unknown.in", "FUNCTION Gauss3\n");
    const RunResult r = runProgram(KIVAR_BIN, {"-i", "unknown.in", "-o", "unknown.out"}, dir);
    // The expected message quotes each name and follows it with a space, so the list ends with
    // "'Model20' " and then the newline.
    std::string expected = "ERROR: Function name 'Gauss3' is not recognized.\nValid function names: ";
    for (const char* name : allNames) expected += "'" + std::string(name) + "' ";
    expected += "\n";
    // A near-miss name such as Gauss3 is still unknown. The run exits with 1, prints nothing on
    // standard output and creates no output file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected);
    EXPECT_FALSE(fileExists(dir + "/unknown.out"));
}

TEST(StandardRegistry, ModelIndexIsItsPlaceInTheListing)
{
    Funclib lib;
    // Find returns each name's place in allNames. With 61 names, CPMG_Richards is at 9 and Model20
    // is last at 60.
    for (size_t i = 0; i < std::size(allNames); ++i) EXPECT_EQ(lib.Find(allNames[i]), static_cast<int>(i));
    // Names compare without regard to case.
    EXPECT_EQ(lib.Find("cpmg_richards"), 9);
    EXPECT_EQ(lib.Find("model20"), 60);
}
