// Two-exponential decay with tied amplitudes and an inversion-recovery curve.
#include "func_bio.h"

#include <cmath>

#include "FuncLib.h"
#include "exp_term.h"

// a*exp(b*x) + |1 - a|*exp(e*x) + f: the second amplitude is tied to the
// first, whatever sign 1 - a has.
double f2exp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double a = p[0], b = p[1], e = p[2], f = p[3];
    double X = point.x[0];
    double u1 = b * X, u2 = e * X;
    double a2 = std::fabs(1.0 - a);
    double value = expTerm(a, u1) + expTerm(a2, u2) + f;
    if (!std::isfinite(value) || dyda.empty()) return value;
    // d|1 - a|/da is -1 below a = 1 and +1 from a = 1 on.
    double side = a < 1.0 ? -1.0 : 1.0;
    dyda[point.map[0]] = std::exp(u1) + side * std::exp(u2);
    dyda[point.map[1]] = expTerm(a * X, u1);
    dyda[point.map[2]] = expTerm(a2 * X, u2);
    dyda[point.map[3]] = 1.0;
    return value;
}

// M0*(1 - 2*exp(b*x)): b = -R1 brings an inverted magnetisation back to M0.
double fsire(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double a = p[0], b = p[1];
    double x = point.x[0];
    double u = b * x;
    double value = a - expTerm(2.0 * a, u);
    if (!std::isfinite(value) || dyda.empty()) return value;
    dyda[point.map[0]] = 1.0 - 2.0 * std::exp(u);
    dyda[point.map[1]] = -expTerm(2.0 * a * x, u);
    return value;
}

int Funclib::Read_Bio_Funcs(int)
{
    int i = Define_Func(f2exp3, "2Exp3", "f(x) = Aexp(Bx) +  (1-A)exp(Ex) + F", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    Define_Parm(i, "e", -1e6, 1e6, "");
    Define_Parm(i, "f", -1e9, 1e9, "");
    i = Define_Func(fsire, "SIRE", "f(x) = M0-2*Mo*exp(Bx)", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1.5, 1.5, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    return i;
}
