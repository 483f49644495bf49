#include "FuncLib.h"

#include <strings.h>

#include <cmath>

#include "Fatal.h"

namespace {

// Stays empty: the derivative vector of a value-only call.
std::vector<double> valueOnly;

// The worker's value f0 at p and, when dyda is not empty and f0 is finite
// (a value that is not finite stores no derivatives), forward differences of
// every slot but skipSlot that is not fixed; p is restored. With upper (one
// bound per slot), a slot whose forward step would pass its bound steps
// backwards instead.
double differenced(ModelFunc worker, const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>& fixed, int skipSlot, const double* upper = nullptr)
{
    const double f0 = worker(point, p, valueOnly, fixed);
    if (dyda.empty() || !std::isfinite(f0)) return f0;
    for (size_t k = 0; k < point.map.size(); ++k) {
        int id = point.map[k];
        if (static_cast<int>(k) == skipSlot || fixed[id]) continue;
        double h = 1e-9 * std::fabs(p[k]);
        // A parameter at 0 (a rate at its lower bound) still needs a step.
        if (h == 0.0) h = 1e-9;
        double saved = p[k];
        if (upper && saved + h > upper[k]) h = -h;
        p[k] = saved + h;
        double f1 = worker(point, p, valueOnly, fixed);
        dyda[id] = (f1 - f0) / h;
        p[k] = saved;
    }
    return f0;
}

}  // namespace

double finiteDifferences(ModelFunc worker, const Data& point, double* p,
                         std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return differenced(worker, point, p, dyda, fixed, -1);
}

double finiteDifferencesBelow(ModelFunc worker, const double* upper, const Data& point, double* p,
                              std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return differenced(worker, point, p, dyda, fixed, -1, upper);
}

double finiteDifferencesAdditive(ModelFunc worker, int additiveSlot, const Data& point, double* p,
                                 std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    const double f0 = differenced(worker, point, p, dyda, fixed, additiveSlot);
    const int id = point.map[additiveSlot];
    if (!dyda.empty() && std::isfinite(f0) && !fixed[id]) dyda[id] = 1.0;
    return f0;
}

int Funclib::Define_Func(ModelFunc fn, const char* name, const char* eqn,
                         const char* xmgrHeader, int nX, int nIndex, int noise)
{
    funcs.push_back(fn);
    names.emplace_back(name);
    eqns.emplace_back(eqn);
    xmgrHeaders.emplace_back(xmgrHeader);
    dimX.push_back(nX);
    dimIndex.push_back(nIndex);
    dist.push_back(noise);
    tauIndex.push_back(noise == 1 ? 1 : 0);
    return static_cast<int>(funcs.size()) - 1;
}

void Funclib::Define_Parm(int model, const char* name, double lower, double upper,
                          const char* markup)
{
    rules.resize(funcs.size());
    rules[model].Define_Parm(name, lower, upper, markup);
}

void Funclib::Define_Memory(int model, MemoryOut out, MemoryIn in)
{
    memoryOut.resize(funcs.size(), nullptr);
    memoryIn.resize(funcs.size(), nullptr);
    memoryOut[model] = out;
    memoryIn[model] = in;
}

void Funclib::saveMemory(std::vector<double>& memory) const
{
    if (selected >= 0 && static_cast<size_t>(selected) < memoryOut.size() && memoryOut[selected])
        memoryOut[selected](memory);
}

void Funclib::restoreMemory(const std::vector<double>& memory) const
{
    if (selected >= 0 && static_cast<size_t>(selected) < memoryIn.size() && memoryIn[selected] &&
        !memory.empty())
        memoryIn[selected](memory);
}

int Funclib::Find(const std::string& name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

void Funclib::Pick_Func(const std::string& name)
{
    int i = Find(name);
    if (i < 0) ERROR_invalid_func(name);
    rules.resize(funcs.size());
    selected = i;
    current = funcs[i];
}

void Funclib::ERROR_invalid_func(const std::string& name) const
{
    std::string msg = "ERROR: Function name '" + name + "' is not recognized.\n"
                      "Valid function names: ";
    for (const std::string& n : names) msg += "'" + n + "' ";
    fatal(msg + "\n");
}
