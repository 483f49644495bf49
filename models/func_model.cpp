// Kinetic chain-position models: the intensity of a site at position n of a
// chain of N sites decays with a rate built from per-step factors a^n and
// b^(N-n+1). Every exponential that underflows is a finished decay (0); only
// an exponent past the largest double is infinite.
#include "func_model.h"

#include <cmath>
#include <limits>

#include "FuncLib.h"
#include "func_exp.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// ln(a) for a > 0; near a = 1 through log1p, where a - 1 is exact.
double logOf(double a)
{
    return a >= 0.5 ? std::log1p(a - 1.0) : std::log(a);
}

// a^e - 1, exact to rounding also where a^e is close to 1.
double powm1(double a, double e)
{
    if (e == 0.0) return 0.0;
    if (a > 0.0) return std::expm1(e * logOf(a));
    return std::pow(a, e) - 1.0;
}

// d(a^e)/da.
double powSlope(double a, double e)
{
    return e == 0.0 ? 0.0 : e * std::pow(a, e - 1.0);
}

// N + 1 - (1 - a^(N+1))/(1 - a), which for whole N is the sum over
// j = 0..N of (1 - a^j); 0 at a = 1. Where (N+1)(1 - a) is small the two
// terms cancel, so there it is summed as the binomial series in d = 1 - a:
// sum over k >= 2 of (-1)^k C(N+1, k) d^(k-1).
double chainDeficit(double a, double N)
{
    double M = N + 1.0;
    double d = 1.0 - a;
    if (!(std::fabs(M * d) <= 0.5 && std::fabs(d) <= 0.5)) return M + powm1(a, M) / d;
    double term = 0.5 * M * (M - 1.0) * d;
    double sum = term;
    for (int k = 2; k < 200 && term != 0.0 && std::fabs(term) > 1e-18 * std::fabs(sum); ++k) {
        term *= -(M - k) / (k + 1) * d;
        sum += term;
    }
    return sum;
}

// Rate factor of the binding equilibrium of the concentrations c3 and c4 at
// dissociation constant kd, with a chain whose summed deficit is u:
// 2 c3 / (kd + (c4 + c3) u + sqrt((kd + (c4 - c3) u)^2 + 4 c3 kd u)).
// This is the free root of the equilibrium with K = kd/u written without
// cancellation; it stays finite as K grows without bound (u = 0, a = b = 1)
// and at c4 = 0.
double bindingFactor(double u, double kd, double c3, double c4)
{
    double lin = kd + (c4 - c3) * u;
    double root = std::sqrt(lin * lin + 4.0 * c3 * kd * u);
    return 2.0 * c3 / (kd + (c4 + c3) * u + root);
}

// Registered upper bounds of the slots of "Model10" and "Model20". Their
// differences step backwards from a bound: past a = 1 or b = 1 the chain
// deficit turns negative and the binding root soon leaves the reals.
const double model10Upper[] = {2, 1, 1, 1e50, 1e20};
const double model20Upper[] = {2, 1, 1e50, 1e20, 1e20};

// i0*exp(z) for the value-only workers.
double decayed(double i0, double z)
{
    if (z > expHigh) return std::copysign(inf, i0);
    return i0 * std::exp(z);
}

}  // namespace

// i0*exp(-k*t).
double fmodel0(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double t = point.x[0];
    double i0 = p[0], k = p[1];
    double z = -k * t;
    if (z > expHigh) return std::copysign(inf, i0);
    double e = std::exp(z);
    if (!dyda.empty()) {
        dyda[point.map[0]] = e;
        dyda[point.map[1]] = -t * i0 * e;
    }
    return i0 * e;
}

// i0*exp(k*(a^n + b^(N-n+1) - 2)*t).
double fmodel1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double t = point.x[0], N = point.x[1], n = point.x[2];
    double i0 = p[0], a = p[1], b = p[2], k = p[3];
    double m = N - n + 1.0;
    double S = powm1(a, n) + powm1(b, m);
    double z = k * S * t;
    if (z > expHigh) return std::copysign(inf, i0);
    double e = std::exp(z);
    double f = i0 * e;
    if (!dyda.empty()) {
        dyda[point.map[0]] = e;
        dyda[point.map[1]] = powSlope(a, n) * k * t * f;
        dyda[point.map[2]] = powSlope(b, m) * k * t * f;
        dyda[point.map[3]] = S * t * f;
    }
    return f;
}

// i0*exp(((a^n - 1)*k1 + (a^(N-n+1) - 1)*k2)*t).
double fmodel2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double t = point.x[0], N = point.x[1], n = point.x[2];
    double i0 = p[0], a = p[1], k1 = p[2], k2 = p[3];
    double m = N - n + 1.0;
    double P = powm1(a, n), Q = powm1(a, m);
    double z = (P * k1 + Q * k2) * t;
    if (z > expHigh) return std::copysign(inf, i0);
    double e = std::exp(z);
    double f = i0 * e;
    if (!dyda.empty()) {
        dyda[point.map[0]] = e;
        dyda[point.map[1]] = (k1 * powSlope(a, n) + k2 * powSlope(a, m)) * t * f;
        dyda[point.map[2]] = P * t * f;
        dyda[point.map[3]] = Q * t * f;
    }
    return f;
}

// "Model1" whose rate constant kcat*w*[complex]/c4 comes from the binding
// equilibrium of c3 and c4 at K = w*kd, w = 1/(deficit(a) + deficit(b)).
double model10(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double t = point.x[0], N = point.x[1], n = point.x[2], c3 = point.x[3], c4 = point.x[4];
    double i0 = p[0], a = p[1], b = p[2], kd = p[3], kcat = p[4];
    double u = chainDeficit(a, N) + chainDeficit(b, N);
    double keff = kcat * bindingFactor(u, kd, c3, c4);
    double S = powm1(a, n) + powm1(b, N - n + 1.0);
    return decayed(i0, t * S * keff);
}

// "Model2" whose rates are kcat1 and kcat2 times the equilibrium factor
// q*c/(c4*kd) of c3 and c4 at K = kd/(2*deficit(a)).
double model20(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double t = point.x[0], N = point.x[1], n = point.x[2], c3 = point.x[3], c4 = point.x[4];
    double i0 = p[0], a = p[1], kd = p[2], kcat1 = p[3], kcat2 = p[4];
    double factor = bindingFactor(2.0 * chainDeficit(a, N), kd, c3, c4);
    double rate = powm1(a, N - n + 1.0) * kcat2 + powm1(a, n) * kcat1;
    return decayed(i0, t * rate * factor);
}

double fmodel10(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesBelow(model10, model10Upper, point, p, dyda, fixed);
}

double fmodel20(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesBelow(model20, model20Upper, point, p, dyda, fixed);
}

int Funclib::Read_Model_Funcs(int)
{
    int i = Define_Func(fmodel0, "Model0", "f(x) = I0*exp(-Kt)", "EXP", 3, 2, 0);
    Define_Parm(i, "i0", 0, 2, "11");
    Define_Parm(i, "k", 0, 1, "11");

    i = Define_Func(fmodel1, "Model1", "f(x) = I0*exp(A^n+B^(N-n+1)-2)*K*t)", "EXP", 3, 2, 0);
    Define_Parm(i, "i0", 0, 2, "11");
    Define_Parm(i, "a", 0, 1, "00");
    Define_Parm(i, "b", 0, 1, "00");
    Define_Parm(i, "k", 0, 1, "10");

    i = Define_Func(fmodel2, "Model2", "f(x) = I0*exp(((A^n-1)*K1+(A^(N-n+1)-1)*K2)*t)", "EXP", 3, 2, 0);
    Define_Parm(i, "i0", 0, 2, "11");
    Define_Parm(i, "a", 0, 1, "00");
    Define_Parm(i, "k1", 0, 1, "10");
    Define_Parm(i, "k2", 0, 1, "10");

    i = Define_Func(fmodel10, "Model10", "f(x) = I0*exp(A^n+B^(N-n+1)-2)*K*t)", "EXP", 5, 2, 0);
    Define_Parm(i, "i0", 0, model10Upper[0], "11");
    Define_Parm(i, "a", 0, model10Upper[1], "00");
    Define_Parm(i, "b", 0, model10Upper[2], "00");
    Define_Parm(i, "kd", 1e-10, model10Upper[3], "00");
    Define_Parm(i, "kcat", 0, model10Upper[4], "00");

    i = Define_Func(fmodel20, "Model20", "f(x) = I0*exp(((A^n-1)*K1+(A^(N-n+1)-1)*K2)*t)", "EXP", 5, 2, 0);
    Define_Parm(i, "i0", 0, model20Upper[0], "11");
    Define_Parm(i, "a", 0, model20Upper[1], "00");
    Define_Parm(i, "kd", 1e-10, model20Upper[2], "00");
    Define_Parm(i, "kcat1", 0, model20Upper[3], "00");
    Define_Parm(i, "kcat2", 0, model20Upper[4], "00");
    return i;
}
