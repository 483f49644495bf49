// Constant, linear, exponential and Gaussian models (analytic derivatives).
#include "func_exp.h"

#include <cmath>
#include <limits>

#include "FuncLib.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// +-inf when the exponent is out of range, 0 when it may be evaluated.
double guard(double e)
{
    if (e < expLow) return -inf;
    if (e > expHigh) return inf;
    return 0.0;
}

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
    if (double g = guard(e); g != 0.0) return g;
    double ex = std::exp(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = x * p[0] * ex;
    }
    return p[0] * ex;
}

double fexp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x = point.x[0];
    double e = p[1] * x;
    if (double g = guard(e); g != 0.0) return g;
    double ex = std::exp(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = x * p[0] * ex;
        dyda[point.map[2]] = 1.0;
    }
    return p[0] * ex + p[2];
}

double fgauss(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x2 = point.x[0] * point.x[0];
    double e = -p[1] * x2;
    if (double g = guard(e); g != 0.0) return g;
    double ex = std::exp(e);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex;
        dyda[point.map[1]] = -p[0] * x2 * ex;
    }
    return p[0] * ex;
}

double fgauss2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double x2 = point.x[0] * point.x[0];
    double e1 = -p[1] * x2;
    double e2 = -p[3] * x2;
    // Both underflow tests come before the overflow tests.
    if (e1 < expLow || e2 < expLow) return -inf;
    if (e1 > expHigh || e2 > expHigh) return inf;
    double ex1 = std::exp(e1);
    double ex2 = std::exp(e2);
    if (!dyda.empty()) {
        dyda[point.map[0]] = ex1;
        dyda[point.map[1]] = -p[0] * x2 * ex1;
        dyda[point.map[2]] = ex2;
        dyda[point.map[3]] = -p[2] * x2 * ex2;
    }
    return p[0] * ex1 + p[2] * ex2;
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
