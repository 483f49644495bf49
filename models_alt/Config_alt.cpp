// Alternative configuration: the registration list and the plot axis blocks.
#include <iostream>

#include "FuncLib.h"
#include "Setup.h"
#include "Xmgr.h"

Funclib::Funclib()
{
    Read_Exp_Funcs(0);
    Read_CPMG2_Funcs(0);
    Read_MQCPMG_Funcs(0);
}

const std::vector<std::string>& Xmgr::axisBlock(const std::string& tag)
{
    static const std::vector<std::string> r1rho =
        axisBlockLines(R"(\xw\f{}\s1\N/(2\xp\f{}) (s\S-1\N))",
                       R"(\qR\Q\s1\xr\f{}\N\Seff\N (s\S-1\N))", 0, 0);
    static const std::vector<std::string> r1rhoOff =
        axisBlockLines(R"(\xW\f{}/(2\xp\f{}) (Hz))", R"(\qR\Q\s1\xr\f{}\N\Seff\N (s\S-1\N))", 0, 0);
    static const std::vector<std::string> none;
    if (tag == "CT-CPMG") return cpmgAxisBlock();
    if (tag == "R1rho") return r1rho;
    if (tag == "R1rho_off") return r1rhoOff;
    if (tag == "CLEANEX") return cleanexAxisBlock();
    return none;
}

// A DATA line without its error value turns experimental errors off for the
// rest of the run, as -noerr would have done.
bool Setup::acceptMissingError(Xmgr& xmgr)
{
    std::cerr << "WARNING: Assuming that no experimental error is specficed." << std::endl;
    xmgr.SetError(false);
    return true;
}
