// Standard configuration: the registration list and the plot axis blocks.
#include "FuncLib.h"
#include "Setup.h"
#include "Xmgr.h"

Funclib::Funclib()
{
    Read_Exp_Funcs(0);
    Read_CPMG2_Funcs(0);
    Read_MQCPMG_Funcs(0);
    Read_RDD_Funcs(0);
}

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
    return false;
}
