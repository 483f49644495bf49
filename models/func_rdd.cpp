// Relaxation-dispersion intensity differences: I0*(exp(-T*R2eff(nu2)) -
// exp(-T*R2eff(nu1))) for a constant-time CPMG element of length T, with the
// two-state exchange of the CPMG family and analytic derivatives.
#include "func_rdd.h"

#include <cmath>

#include "FuncLib.h"
#include "func_cpmg2.h"

namespace {

// Exchange part of R2eff at one rate from its echo terms.
double exchangeR2(const EchoRate& r, double kex)
{
    // Only the exchange contribution; each caller adds R20 itself, so R20 must stay out of this
    // term.
    return (kex - r.nu * r.acoshA) * 0.5;
}

// V = I0*(E2 - E1) for the rates x[0] and x[1]; each rate takes the acosh
// or the large-argument form by its own eta+.
double calc_rdd(const Data& point, std::vector<double>& dyda, const std::vector<bool>& fixed,
                const DerivRow* pdrv, int r20Pos, int i0Pos, double kex, double R20, double I0,
                double psi, double D_p, double D_m, double norm)
{
    double nu1 = point.x[0], nu2 = point.x[1];
    if (10.0 > nu1 || 10.0 > nu2) check_itcp();
    // x[0] and x[1] are the two pulse rates, x[2] the constant-time length T, and x[3] the field
    // factor read by richardsAt.
    double T = point.x[2];
    EchoRate r1, r2;
    echoRate(r1, nu1, psi, D_p, D_m, norm, 0.0);
    echoRate(r2, nu2, psi, D_p, D_m, norm, 0.0);
    double E1 = std::exp(-T * (exchangeR2(r1, kex) + R20));
    double E2 = std::exp(-T * (exchangeR2(r2, kex) + R20));
    // V is positive when the second rate relaxes less: T = 0.04 with R2eff 20 at nu1 and 10 at nu2
    // gives E1 = 0.449, E2 = 0.670 and V = 0.221 I0.
    double V = I0 * (E2 - E1);
    if (dyda.empty()) return V;
    // The last two mapped parameters are R20 and I0, which are set after the loop; each earlier
    // parameter has its own derivative row in pdrv.
    size_t n = point.map.size() - 2;
    for (size_t k = 0; k < n; ++k) {
        int id = point.map[k];
        if (fixed[id]) continue;
        double dR1 = echoDerivative(r1, pdrv[k], D_p, D_m);
        double dR2 = echoDerivative(r2, pdrv[k], D_p, D_m);
        // Chain rule through both exponentials: dE/dq = -T E dR/dq for each rate.
        dyda[id] = -I0 * T * (E2 * dR2 - E1 * dR1);
    }
    // R20 enters both exponents alike, so dV/dR20 = -T I0 (E2 - E1) = -T V.
    dyda[r20Pos] = -T * V;
    dyda[i0Pos] = E2 - E1;
    return V;
}

using RichardsMemo = CoreMemo<RichardsCore, 4>;

// The exchange intermediates of (dw, kex, papb) at field factor x[3].
const RichardsCore& richardsAt(RichardsMemo& memo, const Data& point, double* p,
                               const std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    // The key is the field with dw, kex and papb, and the lambda fills the core from them; the
    // derivative rows that callers read from memo.rows belong to this same memo.
    double field = point.x[3];
    return memo.recall(
        {field, p[0], p[1], p[2]}, [&](RichardsCore& core) { core.set(field, p[0], p[1], p[2]); },
        point, dyda, fixed);
}

double rddRichards(RichardsMemo& memo, const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>& fixed)
{
    const TwoSite& e = richardsAt(memo, point, p, dyda, fixed).e;
    // p[3] and p[4] are R20 and I0, with their dyda slots at map[3] and map[4].
    return calc_rdd(point, dyda, fixed, memo.rows.data(), point.map[3], point.map[4], e.kex, p[3],
                    p[4], e.psi, e.D_p, e.D_m, e.norm);
}

}  // namespace

double frdd_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    // Written whether or not I0 is fixed, since the value is I0 itself.
    if (!dyda.empty()) dyda[point.map[0]] = 1.0;
    return p[0];
}

double frdd_meiboom(const Data& point, double* p, std::vector<double>& dyda,
                    const std::vector<bool>& fixed)
{
    double f2 = point.x[3] * point.x[3];
    double T = point.x[2];
    double kex = p[0], R20 = p[2], I0 = p[3];
    // pdw is scaled by the square of the field factor x[3].
    double A = p[1] * f2;
    double X[2], t[2], E[2];
    for (int i = 0; i < 2; ++i) {
        // X = kex/(2 nu) and t = tanh(X)/X give R2eff = A/kex (1 - t) + R20; kex = 1000 and nu =
        // 100 give X = 5 and t near 0.2.
        X[i] = kex * 0.5 / point.x[i];
        t[i] = std::tanh(X[i]) / X[i];
        E[i] = std::exp(-T * (A / kex * (1.0 - t[i]) + R20));
    }
    double V = I0 * (E[1] - E[0]);
    if (dyda.empty()) return V;
    if (!fixed[point.map[0]]) {
        double d[2];
        for (int i = 0; i < 2; ++i) {
            // sech^2 vanishes where cosh overflows; each rate on its own.
            double ch = std::cosh(X[i]);
            double sech2 = X[i] >= etaLimit ? 0.0 : 1.0 / (ch * ch);
            // The derivative of A/kex (1 - t) in kex, using dX/dkex = X/kex and dt/dX = (sech^2 -
            // t)/X, collapses to A/kex^2 (2t - 1 - sech^2).
            d[i] = A / (kex * kex) * (2.0 * t[i] - 1.0 - sech2);
        }
        dyda[point.map[0]] = -I0 * T * (E[1] * d[1] - E[0] * d[0]);
    }
    if (!fixed[point.map[1]])
        dyda[point.map[1]] = -I0 * T * (E[1] * f2 / kex * (1.0 - t[1]) - E[0] * f2 / kex * (1.0 - t[0]));
    if (!fixed[point.map[2]]) dyda[point.map[2]] = -T * V;
    if (!fixed[point.map[3]]) dyda[point.map[3]] = E[1] - E[0];
    return V;
}

double frdd_richards(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed)
{
    // Each model has its own static memo, so RDD_Richards and RDD_RD do not share cached
    // intermediates.
    static RichardsMemo memo;
    return rddRichards(memo, point, p, dyda, fixed);
}

// With I0 = 0 the point is a plain dispersion point: R2eff at x[0].
double frdd_rd(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    static RichardsMemo memo;
    // A nonzero I0 gives the intensity difference exactly as RDD_Richards computes it.
    if (p[4] != 0.0) return rddRichards(memo, point, p, dyda, fixed);

    const TwoSite& e = richardsAt(memo, point, p, dyda, fixed).e;
    double nu = point.x[0];
    if (10.0 > nu) check_itcp();
    EchoRate r;
    echoRate(r, nu, e.psi, e.D_p, e.D_m, e.norm, 0.0);
    double R2eff = exchangeR2(r, e.kex) + p[3];
    if (dyda.empty()) return R2eff;
    // Rows 0 to 2 are dw, kex and papb; the exchange derivative here is already dR2eff/dq.
    for (int k = 0; k < 3; ++k) {
        int id = point.map[k];
        if (fixed[id]) continue;
        dyda[id] = echoDerivative(r, memo.rows[k], e.D_p, e.D_m);
    }
    dyda[point.map[3]] = 1.0;
    // I0 does not enter this branch, so its derivative is zero.
    dyda[point.map[4]] = 0.0;
    return R2eff;
}

// The order of each model's Define_Parm calls fixes the p index its function reads; for example,
// RDD_Meiboom takes kex, pdw, R20 and I0 as p[0] to p[3].
int Funclib::Read_RDD_Funcs(int)
{
    const char* hdr = "RDD";
    int i = Define_Func(frdd_const, "RDD_const", "f(I0)", hdr, 4, 2, 0);
    Define_Parm(i, "I0", 1, 1e9, "01");

    i = Define_Func(frdd_meiboom, "RDD_Meiboom", "f(R20, pdw, kex, I0)", hdr, 4, 2, 0);
    Define_Parm(i, "kex", 0.1, 12000, "00");
    Define_Parm(i, "pdw", 1e-30, 3.6e7, "00");
    Define_Parm(i, "R20", 0.1, 50, "01");
    Define_Parm(i, "I0", 0, 1e9, "01");

    i = Define_Func(frdd_richards, "RDD_Richards", "f(dw, kex, papb, R20, I0)", hdr, 4, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kex", 1, 12000, "00");
    Define_Parm(i, "papb", 0.001, 0.249, "00");
    Define_Parm(i, "R20", 0.1, 100, "01");
    Define_Parm(i, "I0", 0, 1e9, "01");

    i = Define_Func(frdd_rd, "RDD_RD", "f(dw, kex, papb, R20, I0)", hdr, 4, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kex", 1, 12000, "00");
    Define_Parm(i, "papb", 0.001, 0.249, "00");
    Define_Parm(i, "R20", 0.1, 100, "01");
    Define_Parm(i, "I0", 0, 1e9, "01");
    return i;
}
