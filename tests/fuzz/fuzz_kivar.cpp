// kivar's input-file reader on any bytes, then, for inputs that ask for
// little work, the whole run through the program's own driver (report, plot
// files, jackknife, Monte Carlo). Every way the program ends early is caught
// as an exception (fatal under a FatalProbe), so only crashes, sanitizer
// reports, leaks and hangs remain to be found.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Calc.h"
#include "Fatal.h"
#include "FuncLib.h"
#include "FuzzFiles.h"
#include "Method.h"
#include "ParDef.h"
#include "Setup.h"
#include "Xmgr.h"

int kivar_main(int argc, char** argv);

namespace {

const char* const inputName = "fuzz.in";

// Limits of a short run: points, sets, draws per method, grid points, Monte
// Carlo fits and curve points.
const size_t maxPoints = 64;
const size_t maxSets = 6;
const int maxDraws = 30;
const double maxGrid = 400;
const int maxSimulations = 5;
const int maxCurvePoints = 2000;

bool shortRun(const Setup&, Method& methods, ParDef& pardef, Calc& calc, const Xmgr& xmgr)
{
    if (pardef.data.size() > maxPoints || pardef.SETsize() > maxSets) return false;
    for (size_t i = 0; i < methods.size(); ++i) {
        if (methods.Iter(i) > maxDraws || methods.IterMC(i) > maxDraws) return false;
    }
    double grid = 1;
    for (const Elem& e : pardef.elems) grid *= e.size > 1 ? e.size : 1;
    if (grid > maxGrid) return false;
    if (calc.getMonteIter() > maxSimulations) return false;
    for (const Instr& instr : xmgr.instructions)
        if (instr.npts > maxCurvePoints) return false;
    return true;
}

void runArgs(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    kivar_main(static_cast<int>(args.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDir("kivar-fuzz");
    std::cout.setstate(std::ios::badbit);  // progress lines and warnings
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeBytes(inputName, data, size);
    FatalProbe probe;
    bool whole = false;
    try {
        Setup setup;
        Xmgr xmgr;
        xmgr.SetXmgr(true);
        setup.inputFile = inputName;
        setup.outputFile = "fuzz.out";
        Funclib funclib;
        ParDef pardef;
        Method methods;
        Calc calc;
        setup.ReadInputFile(funclib, methods, pardef, calc, xmgr);
        whole = shortRun(setup, methods, pardef, calc, xmgr);
    } catch (const FatalRefusal&) {
    }
    if (!whole) return 0;
    try {
        runArgs({"kivar", "-i", inputName, "-o", "fuzz.out", "-xmgr"});
    } catch (const FatalRefusal&) {
    }
    return 0;
}
