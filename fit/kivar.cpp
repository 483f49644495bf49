// kivar: fits models to NMR data.
#include <string>

#include "Calc.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Setup.h"
#include "Xmgr.h"

int main(int argc, char** argv)
{
    const std::string version = "2.4.4";
    Setup setup;
    Xmgr xmgr;
    setup.ProcCmdLine(argc, argv, xmgr);

    Funclib funclib;
    ParDef pardef;
    Method methodList;
    Method backupList;
    Calc calc;
    setup.ReadInputFile(funclib, methodList, pardef, calc, xmgr);
    pardef.prep();
    return 0;
}
