#ifndef KIVAR_FUNCLIB_H
#define KIVAR_FUNCLIB_H

#include <string>
#include <vector>

#include "Data.h"
#include "Rule.h"

// Derivatives of a value-only worker by forward differences with the step
// 1e-9*|p[k]| (1e-9 when p[k] is 0) for every slot that is not fixed; p is
// restored. A value that is not finite stores no derivatives. Returns the
// worker's value at p.
double finiteDifferences(ModelFunc worker, const Data& point, double* p,
                         std::vector<double>& dyda, const std::vector<bool>& fixed);
// As above, but a slot whose forward step would pass its upper bound
// (upper[k], one per slot: where the model's range ends) steps backwards by h.
double finiteDifferencesBelow(ModelFunc worker, const double* upper, const Data& point, double* p,
                              std::vector<double>& dyda, const std::vector<bool>& fixed);
// As finiteDifferences for every slot but additiveSlot, a parameter added to
// the value (an R20): its derivative is exactly 1, without another call of
// the worker.
double finiteDifferencesAdditive(ModelFunc worker, int additiveSlot, const Data& point, double* p,
                                 std::vector<double>& dyda, const std::vector<bool>& fixed);

// State that a model carries from one call to the next (the titration
// models' branch memory), copied out into plain numbers and back in, so that
// the engine can give a data set the state that the plain order of
// evaluation gives it.
using MemoryOut = void (*)(std::vector<double>& memory);
using MemoryIn = void (*)(const std::vector<double>& memory);

// The registry of every model a build can fit. The constructor is the
// build's registration list (one unit per configuration).
class Funclib {
public:
    Funclib();

    int Define_Func(ModelFunc fn, const char* name, const char* eqn,
                    const char* xmgrHeader, int dimX, int dimIndex, int dist);
    void Define_Parm(int model, const char* name, double lower, double upper,
                     const char* markup);
    // For a model whose value depends on the calls before it.
    void Define_Memory(int model, MemoryOut out, MemoryIn in);
    void Pick_Func(const std::string& name);
    [[noreturn]] void ERROR_invalid_func(const std::string& name) const;

    // Registration functions, one per model family.
    int Read_Exp_Funcs(int);
    int Read_CPMG2_Funcs(int);
    int Read_CPMG3_Funcs(int);
    int Read_MQCPMG_Funcs(int);
    int Read_R1RHO_OFF_Funcs(int);
    int Read_CLEANEX_Funcs(int);
    int Read_TITR_Funcs(int);
    int Read_RDD_Funcs(int);
    int Read_UV_Funcs(int);
    int Read_ZZ_Funcs(int);
    int Read_Model_Funcs(int);
    // Families of the alternative configuration.
    int Read_Sig_Funcs(int);
    int Read_Bio_Funcs(int);
    int Read_R1RHO_Funcs(int);
    // The Gauss and Gauss2 rows of Read_Exp_Funcs, which each configuration
    // gives itself; returns the index of Gauss2.
    int Define_Gauss_Funcs(int);

    // The selected model.
    bool hasSelection() const { return selected >= 0; }
    const Rules& Get_Rules() const { return rules[selected]; }
    const std::string& Name() const { return names[selected]; }
    const std::string& Eqn() const { return eqns[selected]; }
    const std::string& XmgrHeader() const { return xmgrHeaders[selected]; }
    int Get_dimX() const { return dimX[selected]; }
    int Get_dimIndex() const { return dimIndex[selected]; }
    int Get_dist() const { return dist[selected]; }
    int posTau() const { return tauIndex[selected]; }
    // The selected model's memory (nothing for a model without one).
    void saveMemory(std::vector<double>& memory) const;
    void restoreMemory(const std::vector<double>& memory) const;

    // The registry as a whole (for listings and tests).
    size_t size() const { return funcs.size(); }
    int Find(const std::string& name) const;

    int selected = -1;
    std::vector<ModelFunc> funcs;
    std::vector<std::string> names;
    std::vector<std::string> eqns;
    std::vector<std::string> xmgrHeaders;
    std::vector<int> dimX;
    std::vector<int> dimIndex;
    std::vector<int> dist;
    std::vector<int> tauIndex;
    std::vector<Rules> rules;
    std::vector<MemoryOut> memoryOut;
    std::vector<MemoryIn> memoryIn;
    ModelFunc current = nullptr;
};

#endif
