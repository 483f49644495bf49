// UV binding kinetics: P + L <-> PL (kon, koff) from no complex at t = 0,
// absorbance ef*[P] + eb*[PL] + offset.
#include "func_uv.h"

#include <cmath>

#include "FuncLib.h"

namespace {

// (1 - exp(-z))/z, 1 at z = 0.
double relaxedFraction(double z)
{
    return z == 0.0 ? 1.0 : -std::expm1(-z) / z;
}

// Complex concentration at time t. With a = Kd + P0 + L0 and
// s = sqrt(a^2 - 4 P0 L0) the closed form
//   C = 2 P0 L0 (1 - e) / ((a + s) - (a - s) e),  e = exp(-kon s t),
// is written with phi = (1 - e)/s, which keeps its limit at s = 0 (equal
// concentrations, no dissociation) and its digits at early times.
double complexAt(double t, double P0, double L0, double kon, double koff)
{
    if (kon == 0.0) return 0.0;   // nothing binds
    double Kd = koff / kon;
    double a = Kd + (P0 + L0);
    double dPL = P0 - L0;
    double s = std::sqrt(dPL * dPL + Kd * (Kd + 2 * (P0 + L0)));   // a^2 - 4 P0 L0 >= 0
    double z = kon * s * t;
    double phi = kon * t * relaxedFraction(z);
    double e = std::exp(-z);
    return 2 * P0 * L0 * phi / (a * phi + 1 + e);
}

double uv_bind2(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double ef = p[0], eb = p[1], kon = p[2], koff = p[3], offset = p[4];
    double t = point.x[0], P0 = point.x[1], L0 = point.x[2];
    double C = complexAt(t, P0, L0, kon, koff);
    return ef * (P0 - C) + eb * C + offset;
}

}  // namespace

double fuv_bind2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferences(uv_bind2, point, p, dyda, fixed);
}

int Funclib::Read_UV_Funcs(int)
{
    int i = Define_Func(fuv_bind2, "UV_BIND2", "f(P0, L0, ef, eb, kon, koff, offset)", "EXP", 3, 2, 0);
    Define_Parm(i, "ef", 0, 1e10, "00");
    Define_Parm(i, "eb", 0, 1e10, "00");
    Define_Parm(i, "kon", 0, 1e10, "00");
    Define_Parm(i, "koff", 0, 1e9, "00");
    Define_Parm(i, "offset", -1, 1, "11");
    return i;
}
