// Sigmoid transitions: a van 't Hoff two-state unfolding curve over the
// temperature and a Boltzmann sigmoid. Both values lie between their two
// plateaus, so they are formed from exp(-|z|), which can neither overflow
// nor turn inf/inf into NaN however steep the transition.
#include "func_sig.h"

#include <cmath>

#include "FuncLib.h"

namespace {

// Gas constant in cal/(mol K): dh is in cal/mol.
const double gasConstant = 1.987;

// The two weights of a two-state population with exp(z) = upper/lower:
// upper = e/(1+e), lower = 1/(1+e), and their product e/(1+e)^2, the slope
// of upper over z.
struct Populations {
    double upper, lower, slope;
};

Populations populations(double z)
{
    double small = std::exp(-std::fabs(z));
    double major = 1.0 / (1.0 + small);
    double minor = small * major;
    if (z > 0.0) return {major, minor, major * minor};
    return {minor, major, major * minor};
}

// slope*factor where a vanished slope wins over a huge factor.
double chain(double slope, double factor)
{
    return slope == 0.0 ? 0.0 : slope * factor;
}

}  // namespace

// (bn + bd*e)/(1 + e) with e = exp(dh/R*(1/tm - 1/T)): bd is the plateau
// above the melting temperature tm, bn the one below.
double fsig(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double bd = p[0], bn = p[1], tm = p[2], dh = p[3];
    double T = point.x[0] + 1e-30;
    // dh/R*(1/tm - 1/T), written so that no digits cancel near tm.
    double g = (T - tm) / (gasConstant * tm * T);
    double z = dh * g;
    Populations w = populations(z);
    double value = bd * w.upper + bn * w.lower;
    if (dyda.empty()) return value;
    double dz = (bd - bn) * w.slope;
    dyda[point.map[0]] = w.upper;
    dyda[point.map[1]] = w.lower;
    dyda[point.map[2]] = chain(dz, -dh / (gasConstant * tm * tm));
    dyda[point.map[3]] = chain(dz, g);
    return value;
}

// a2 + (a1 - a2)/(1 + exp((x - tm)/m)): a1 below the midpoint tm, a2 above.
double fsig_boltz(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double a1 = p[0], a2 = p[1], tm = p[2], m = p[3];
    double u = 1e-30 + point.x[0] - tm;
    double z = u / m;
    Populations w = populations(z);
    double value = a1 * w.lower + a2 * w.upper;
    if (dyda.empty()) return value;
    double dz = (a1 - a2) * w.slope;
    dyda[point.map[0]] = w.lower;
    dyda[point.map[1]] = w.upper;
    dyda[point.map[2]] = chain(dz, 1.0 / m);
    dyda[point.map[3]] = chain(dz, z / m);
    return value;
}

int Funclib::Read_Sig_Funcs(int)
{
    int i = Define_Func(fsig, "Sig", "f(x) = (bn+bd*exp(dh/R*tm - dh/R*x))/(1+exp(dh/R*tm-dh/R*x))",
                        "SIG", 1, 0, 0);
    Define_Parm(i, "bd", -10, 0, "");
    Define_Parm(i, "bn", 0, 10, "");
    Define_Parm(i, "tm", 1, 500, "");
    Define_Parm(i, "dh", 1, 500000, "");
    i = Define_Func(fsig_boltz, "Sig_boltz", "f(x) = a2 + (a1-a2)/[1+exp(x-tm/m)]", "SIG_BOLTZ", 1, 0, 0);
    Define_Parm(i, "a1", 0, 1, "");
    Define_Parm(i, "a2", -1, 0, "");
    Define_Parm(i, "tm", 1, 300, "");
    Define_Parm(i, "m", 1, 100, "");
    return i;
}
