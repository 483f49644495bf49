// Standard configuration: the registration list, its Gaussian models and the
// plot axis blocks.
#include "FuncLib.h"
#include "Setup.h"
#include "Xmgr.h"
#include "func_exp.h"

// Model families are registered in this order, and each registration call gets the argument 0.
Funclib::Funclib()
{
    Read_Exp_Funcs(0);
    Read_CPMG2_Funcs(0);
    Read_CPMG3_Funcs(0);
    Read_MQCPMG_Funcs(0);
    Read_R1RHO_OFF_Funcs(0);
    Read_CLEANEX_Funcs(0);
    Read_TITR_Funcs(0);
    Read_RDD_Funcs(0);
    Read_UV_Funcs(0);
    Read_ZZ_Funcs(0);
    Read_Model_Funcs(0);
}

int Funclib::Define_Gauss_Funcs(int)
{
    // The header tag EXP selects the Delay/Intensity axis block in axisBlock below. The a and c
    // ranges are wide, since they scale the intensity.
    int i = Define_Func(fgauss, "Gauss", "f(x) = Aexp(-Bx^2)", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    i = Define_Func(fgauss2, "Gauss2", "f(x) = Aexp(-Bx^2) + Cexp(-Dx^2)", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    Define_Parm(i, "c", -1e9, 1e9, "");
    Define_Parm(i, "d", -1e6, 1e6, "");
    return i;
}

// Blocks are built on first use and kept for the run. Any tag not listed gets the empty block, so
// its plot header has no axis lines.
const std::vector<std::string>& Xmgr::axisBlock(const std::string& tag)
{
    static const std::vector<std::string> r1rho =
        axisBlockLines(R"(\xw\f{}\se\N\S2\N (10\S8\N (rad/s\N)\S2\N))",
                       R"(\qR\Q\s2\N\Seff\N (s\S-1\N))", 0, 0);
    static const std::vector<std::string> exp = axisBlockLines("Delay (s)", "Intensity (a.u.)", 1, 1);
    static const std::vector<std::string> none;
    if (tag == "CT-CPMG") return cpmgAxisBlock();
    if (tag == "R1rho") return r1rho;
    if (tag == "EXP") return exp;
    if (tag == "CLEANEX") return cleanexAxisBlock();
    return none;
}

// A DATA line without its error value is a wrong token count while errors are on.
bool Setup::acceptMissingError(Xmgr&)
{
    // Always false, so in this configuration a DATA line missing its error is never accepted.
    return false;
}
