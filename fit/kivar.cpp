// kivar: fits models to NMR data.
#include <new>
#include <stdexcept>
#include <string>

#include "Calc.h"
#include "Fatal.h"
#include "Fit.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Setup.h"
#include "Xmgr.h"

namespace {

int run(int argc, char** argv)
{
    const std::string version = "2.4.4";
    Fit::guard_outputs();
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
    setup.checkCalcPoints(funclib, pardef, calc);

    Fit fit(version, funclib, methodList, pardef, calc, xmgr, setup.GetOutputFile(),
            setup.IsVerb(), setup.GetPrec());
    const bool plots = xmgr.isXmgr();
    // Set titles name the plot files: a bad one ends the run before any is written.
    if (plots) fit.check_plot_names();
    fit.check_outputs(setup.GetInputFile());
    fit.check_grid();
    fit.run_FIT(false);
    fit.report_fit(static_cast<int>(methodList.size()));
    if (plots) fit.plot_xmgr(0, "");

    // Jackknife; "JACK1" refits with [INIT, ONEEX] and gives the user's list back.
    int columns = 0;
    const int jackType = calc.getJackType();
    if (jackType == 1 || jackType == 2) {
        if (jackType == 1) {
            backupList = methodList;
            setup.resetMETHOD_ONEEX(methodList);
        }
        fit.run_JACK();
        fit.report_final(1);
        if (plots) {
            fit.plot_xmgr(1, "Jackknife");
            columns = 1;
        }
        if (jackType == 1) methodList = backupList;
    }

    // Monte Carlo; "MONTE1" refits with [INIT, ONEEX].
    const int monteType = calc.getMonteType();
    if (monteType == 1 || monteType == 2) {
        if (monteType == 1) setup.resetMETHOD_ONEEX(methodList);
        fit.run_MONTE();
        fit.report_final(2);
        if (plots) fit.plot_xmgr(columns + 1, "Monte Carlo");
    }
    return 0;
}

}  // namespace

// Memory that cannot be had ends the run with a message, wherever it is asked for.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fatal("ERROR: Unable to allocate memory in routine main\n");
    } catch (const std::length_error&) {
        fatal("ERROR: Unable to allocate memory in routine main\n");
    }
}
