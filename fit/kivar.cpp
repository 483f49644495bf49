// kivar: fits models to NMR data.
#include <string>

#include "FuncLib.h"
#include "Setup.h"
#include "Xmgr.h"

int main(int argc, char** argv)
{
    const std::string version = "2.4.4";
    Setup setup;
    Xmgr xmgr;
    setup.ProcCmdLine(argc, argv, xmgr);

    Funclib funclib;
    return 0;
}
