// ZZ exchange: a single longitudinal decay, and the free-state magnetisation
// of a species A exchanging with its complex AB, the free ligand following
// from the binding equilibrium at the point's ligand concentration.
#include "func_zz.h"

#include <cmath>
#include <limits>

#include "FuncLib.h"
#include "func_exp.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Free ligand L of A + B <-> AB (totals A0 and B, dissociation constant Kd):
// the positive root of L^2 + (Kd + A0 - B) L - Kd B = 0, taken from the side
// on which the two terms of the root do not cancel.
double freeLigand(double Kd, double A0, double B)
{
    double g = B - A0 - Kd;
    double r = std::hypot(g, 2.0 * std::sqrt(Kd * B));
    return g >= 0.0 ? 0.5 * (g + r) : 2.0 * Kd * B / (r - g);
}

}  // namespace

// I0*exp(-R1*t). A decay that underflows is complete (0, with zero
// derivatives); only an exponent past the largest double is infinite.
double fzz_r1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    double t = point.x[0];
    double I0 = p[0], R1 = p[1];
    double z = -R1 * t;
    if (z > expHigh) return std::copysign(inf, I0);
    double e = std::exp(z);
    if (!dyda.empty()) {
        dyda[point.map[0]] = e;
        dyda[point.map[1]] = -t * I0 * e;
    }
    return I0 * e;
}

// Free state f and complex b exchange with k1 = kon*[L] (f -> b) and koff
// (b -> f); the free-state magnetisation, all of it in f at t = 0, is
// I0*(ws*exp(-lminus*t) + wf*exp(-lplus*t)) with the eigenvalues lplus >=
// lminus of the relaxation matrix [[R10f + k1, -koff], [-k1, R10b + koff]].
double zz_bind2c(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double t = point.x[0], conc = point.x[3];
    double I0 = p[0], kon = p[1], koff = p[2], R10f = p[3], R10b = p[4], A0 = p[5], B0 = p[6];
    // kon is in 10^6 M^-1 s^-1.
    double Kd = koff / (1e6 * kon);
    double L = freeLigand(Kd, A0, conc * B0);
    double k1 = 1e6 * kon * L;

    double delta = R10f + k1 - R10b - koff;
    double D = std::hypot(delta, 2.0 * std::sqrt(k1 * koff));
    double lplus = 0.5 * (R10f + R10b + k1 + koff + D);
    // The slow eigenvalue from the determinant: (T - D)/2 would cancel in
    // fast exchange.
    double det = R10f * R10b + R10f * koff + k1 * R10b;
    double lminus = lplus > 0.0 ? det / lplus : 0.0;

    // Weights (D - delta)/2D of the slow and (D + delta)/2D of the fast mode;
    // the smaller one as 2 k1 koff/(D (D + |delta|)). Equal eigenvalues
    // (D = 0) leave a single decay.
    double wSlow = 0.5, wFast = 0.5;
    if (D > 0.0) {
        double large = 0.5 * (D + std::fabs(delta)) / D;
        double small = 2.0 * k1 * koff / (D * (D + std::fabs(delta)));
        wSlow = delta >= 0.0 ? small : large;
        wFast = delta >= 0.0 ? large : small;
    }
    return I0 * (wSlow * std::exp(-lminus * t) + wFast * std::exp(-lplus * t));
}

double fzz_bind2c(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferences(zz_bind2c, point, p, dyda, fixed);
}

int Funclib::Read_ZZ_Funcs(int)
{
    int i = Define_Func(fzz_r1, "ZZ_R1", "f(x) = I0*exp(-R1t)", "EXP", 4, 3, 0);
    Define_Parm(i, "I0", 0, 10, "111");
    Define_Parm(i, "R1", 0.001, 50, "111");

    i = Define_Func(fzz_bind2c, "ZZ_Bind2c", "f(I0, kon, koff, R10f, R10b, A0, B0)", "EXP", 4, 3, 0);
    Define_Parm(i, "I0", 0.001, 10, "111");
    Define_Parm(i, "kon", 0.001, 100000, "100");
    Define_Parm(i, "koff", 1, 12000, "100");
    Define_Parm(i, "R10f", 0.001, 50, "110");
    Define_Parm(i, "R10b", 0.001, 50, "110");
    Define_Parm(i, "A0", 1e-9, 0.01, "000");
    Define_Parm(i, "B0", 1e-9, 0.01, "000");
    return i;
}
