// Alternative configuration: the registration list, its Gaussian models, the
// plot axis blocks and the DATA-line rule.
#include <iostream>

#include "FuncLib.h"
#include "Setup.h"
#include "Xmgr.h"
#include "func_exp.h"
#include "func_gauss.h"

Funclib::Funclib()
{
    Read_Sig_Funcs(0);
    Read_Exp_Funcs(0);
    Read_Bio_Funcs(0);
    Read_CPMG2_Funcs(0);
    Read_CPMG3_Funcs(0);
    Read_MQCPMG_Funcs(0);
    Read_R1RHO_Funcs(0);
    Read_CLEANEX_Funcs(0);
}

// Gauss carries an offset here, and Gauss2 keeps its first amplitude below
// 0.5 and its second above.
int Funclib::Define_Gauss_Funcs(int)
{
    int i = Define_Func(fgauss_offset, "Gauss", "f(x) = Aexp(-Bx^2) + C", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e9, 1e9, "");
    Define_Parm(i, "c", -1e9, 1e9, "");
    i = Define_Func(fgauss2, "Gauss2", "f(x) = Aexp(-Bx^2) + Cexp(-Dx^2)", "EXP", 1, 0, 0);
    Define_Parm(i, "a", 0, 0.5, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    Define_Parm(i, "c", 0.5, 1, "");
    Define_Parm(i, "d", -1e6, 1e6, "");
    return i;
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
