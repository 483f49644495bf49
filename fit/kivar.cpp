// kivar: fits models to NMR data.
#include <string>

#include "Calc.h"
#include "Fit.h"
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

    Fit fit(version, funclib, methodList, pardef, calc, xmgr, setup.GetOutputFile(),
            setup.IsVerb(), setup.GetPrec());
    fit.run_FIT(false);
    fit.report_fit(static_cast<int>(methodList.size()));

    // Plot files of the plain fit (with "-xmgr"): to be added with the plot writer.
    // Jackknife (JACK / JACK1) and Monte Carlo (MONTE / MONTE1) analyses, each
    // followed by its summary files: to be added with the error analyses.
    return 0;
}
