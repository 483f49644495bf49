// CLEANEX: amide magnetisation Ma fed from water magnetisation Mw at the
// exchange rate k,
//     dMa/dt = -(R1a + k)*Ma + k*Mw,   dMw/dt = -R1b*Mw,   Ma(0) = 0, Mw(0) = 1,
// so that Ma(t) = k*(exp(-R1b*t) - exp(-(R1a + k)*t))/(R1a + k - R1b).
//
// With the two decay rates a = R1a + k and b = R1b, the slower s = min(a, b)
// and v = |a - b|*t, the difference quotient is written as
//     G = (exp(-b*t) - exp(-a*t))/(a - b) = t*exp(-s*t)*phi(v),
//     phi(v) = (1 - exp(-v))/v,
// which has no cancellation near a = b (phi(0) = 1), and whose exponential
// only underflows for a finished decay.
#include "func_cleanex.h"

#include <cmath>
#include <limits>

#include "FuncLib.h"
#include "func_exp.h"

namespace {

// (1 - exp(-v))/v, 1 at v = 0.
double phiOf(double v)
{
    return v == 0.0 ? 1.0 : -std::expm1(-v) / v;
}

// psi(v) = -phi'(v) = (1 - (1 + v)*exp(-v))/v^2; its series
// sum_{n>=2} (-1)^n (n-1) v^(n-2)/n! for |v| < 1, where the closed form cancels.
double psiOf(double v)
{
    if (std::fabs(v) >= 1.0) return (-std::expm1(-v) - v * std::exp(-v)) / (v * v);
    double sum = 0.0, power = 1.0, factorial = 2.0;
    for (int n = 2; n <= 20; ++n) {
        sum += (n % 2 == 0 ? 1.0 : -1.0) * (n - 1) * power / factorial;
        power *= v;
        factorial *= n + 1;
    }
    return sum;
}

}  // namespace

// Slots: k, R1a, R1b; x[0] = mixing time t.
double fcleanex(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double k = p[0], R1a = p[1], R1b = p[2];
    double t = point.x[0];
    double a = R1a + k, b = R1b;
    bool aSlower = a < b;
    double slow = aSlower ? a : b;
    double v = std::fabs(a - b) * t;
    // Only a growing exponential (a negative rate or time) can overflow.
    if (-slow * t > expHigh) return std::numeric_limits<double>::infinity();
    double Es = std::exp(-slow * t);
    double G = t * Es * phiOf(v);
    double value = k * G;
    if (dyda.empty()) return value;
    // dG/d(fast rate) = -t^2 Es psi; dG/d(slow rate) = -t G + t^2 Es psi.
    double dFast = -t * t * Es * psiOf(v);
    double dSlow = -t * G - dFast;
    double dGda = aSlower ? dSlow : dFast;
    double dGdb = aSlower ? dFast : dSlow;
    dyda[point.map[0]] = G + k * dGda;
    dyda[point.map[1]] = k * dGda;
    dyda[point.map[2]] = k * dGdb;
    return value;
}

int Funclib::Read_CLEANEX_Funcs(int)
{
    int i = Define_Func(fcleanex, "CLEANEX", "f(k, R1a, R1b)", "CLEANEX", 2, 1, 0);
    Define_Parm(i, "k", 0, 2500, "0");
    Define_Parm(i, "R1a", 0, 100, "1");
    Define_Parm(i, "R1b", 0, 100, "1");
    return i;
}
