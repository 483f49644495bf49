// Constant, linear, exponential and Gaussian models (analytic derivatives).
#include "func_exp.h"

#include <cmath>
#include <limits>

#include "FuncLib.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// exp(e) for an exponent that passed the overflow test: an exponential
// below the smallest normal double has decayed to nothing and is exactly 0
// (so are its derivatives), never a subnormal or an infinity.
double decayed(double e) { return e < expLow ? 0.0 : std::exp(e); }

// x·a·ex with ex = 0 kept at 0 even when x·a is not finite (a finished
// decay contributes nothing to the derivatives).
double scaled(double factor, double ex) { return ex == 0.0 ? 0.0 : factor * ex; }

}  // namespace

double fconst(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    if (!dyda.empty()) dyda[point.map[0]] = 1.0;
    return p[0];
}

double fline(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x = point.x[0];
    if (!dyda.empty()) {
        dyda[point.map[0]] = 1.0;
        dyda[point.map[1]] = x;
    }
    return p[0] + p[1] * x;
}

double fexp2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x = point.x[0];
    double e = p[1] * x;
    if (e > expHigh) return inf;
    double ex = decayed(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = scaled(x * p[0], ex);
    }
    return scaled(p[0], ex);
}

double fexp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x = point.x[0];
    double e = p[1] * x;
    if (e > expHigh) return inf;
    double ex = decayed(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = scaled(x * p[0], ex);
        dyda[point.map[2]] = 1.0;
    }
    return scaled(p[0], ex) + p[2];
}

double fgauss(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x2 = point.x[0] * point.x[0];
    double e = -p[1] * x2;
    if (e > expHigh) return inf;
    double ex = decayed(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = scaled(-p[0] * x2, ex);
    }
    return scaled(p[0], ex);
}

double fgauss2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x2 = point.x[0] * point.x[0];
    double e1 = -p[1] * x2;
    double e2 = -p[3] * x2;
    // A term that has decayed contributes 0; either term overflowing is +inf.
    if (e1 > expHigh || e2 > expHigh) return inf;
    double ex1 = decayed(e1);
    double ex2 = decayed(e2);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex1;
        dyda[point.map[1]] = scaled(-p[0] * x2, ex1);
        dyda[point.map[2]] = ex2;
        dyda[point.map[3]] = scaled(-p[2] * x2, ex2);
    }
    return scaled(p[0], ex1) + scaled(p[2], ex2);
}

int Funclib::Read_Exp_Funcs(int)
{
    int i = Define_Func(fconst, "Constant", "f(x) = C", "EXP", 1, 0, 0);
    Define_Parm(i, "c", -1e9, 1e9, "");
    i = Define_Func(fline, "Linear", "f(x) = A + Bx", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    i = Define_Func(fexp2, "Exp2", "f(x) = Aexp(Bx)", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    i = Define_Func(fexp3, "Exp3", "f(x) = Aexp(Bx) + C", "EXP", 1, 0, 0);
    Define_Parm(i, "a", -1e9, 1e9, "");
    Define_Parm(i, "b", -1e6, 1e6, "");
    Define_Parm(i, "c", -1e9, 1e9, "");
    // The Gaussian rows differ between the configurations.
    return Define_Gauss_Funcs(i);
}
