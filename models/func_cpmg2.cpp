// Two-state CPMG relaxation dispersion: Carver-Richards models with analytic
// derivatives, and the fast-exchange (Meiboom) and Torchia closed forms.
#include "func_cpmg2.h"

#include <cfloat>
#include <cmath>

#include "Fatal.h"
#include "FuncLib.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double kBoverH = 2.0836644e10;   // Eyring prefactor (s^-1 K^-1)
constexpr double gasR = 0.001985878;       // kcal mol^-1 K^-1
// Only Temp2Core, Bind2Core and Bind2cCore pass normPad as the pad; the other cores pass 0.
constexpr double normPad = 1e-30;          // keeps 1/norm finite in the binding models

// Row of a parameter that acts through kex (dkex = dk) and zeta.
DerivRow kexRow(const TwoSite& e, double dk, double zdz)
{
    // kex enters both psi = kex^2 - w^2 and the sum w^2 + kex^2 only as kex^2, so both derivatives
    // are 2*kex*dk.
    return derivRow(e, dk, zdz, 2.0 * e.kex * dk, 2.0 * e.kex * dk);
}

// Row of dw when w = f*dw.
DerivRow dwRow(const TwoSite& e, double f, double dw, double zdz)
{
    // With w = f*dw, d(w^2)/d(dw) = 2*f^2*dw. This lowers psi and raises the sum by the same
    // amount.
    return derivRow(e, 0.0, zdz, -2.0 * dw * f * f, 2.0 * dw * f * f);
}

}  // namespace

void check_itcp()
{
    // Reached when a pulse rate below 10 s^-1 is met; the message goes through fatal.
    fatal("1/tcp is too short. Check the input file\n");
}

void setTwoSite(TwoSite& e, double kex, double w, double zeta, double pad)
{
    e.kex = kex;
    e.w = w;
    e.zeta = zeta;
    // For example, kex = 1000, w = 0 and zeta = 0 give psi = norm = 1e6, so X = 1, D_p = 1 and D_m
    // = 0.
    e.psi = kex * kex - w * w;
    e.norm = std::sqrt(e.psi * e.psi + zeta * zeta);
    // pad is added before inverting, so the binding and temperature models keep inv finite when
    // norm is 0.
    e.inv = 1.0 / (e.norm + pad);
    e.X = (w * w + kex * kex) * e.inv;
    e.D_p = (e.X + 1.0) * 0.5;
    // D_p - D_m is always 1, so one derivative dD serves both.
    e.D_m = (e.X - 1.0) * 0.5;
}

DerivRow derivRow(const TwoSite& e, double dkex, double zdz, double dpsi, double dsum)
{
    // dnorm follows from norm^2 = psi^2 + zeta^2. zdz is zeta times dzeta, so it enters without
    // another factor of zeta.
    double dnorm = (e.psi * dpsi + zdz) * e.inv;
    // This is half the derivative of X = sum/norm, that is (dsum - X*dnorm)/(2*norm).
    double dD = 0.5 * e.inv * (dsum - e.X * dnorm);
    // The order is fixed: echoDerivative reads row[0] as dkex, row[2] as dpsi, row[3] as dnorm and
    // row[4] as dD.
    return {dkex, zdz, dpsi, dnorm, dD};
}

void RichardsCore::set(double field, double dwIn, double kex, double papbIn)
{
    f = field;
    dw = dwIn;
    papb = papbIn;
    // s = sqrt(1 - 4*papb) is the population difference; for example, papb = 0.09 gives s = 0.8,
    // with pa = 0.9 and pb = 0.1.
    s = std::sqrt(1.0 - 4.0 * papb);
    double w = f * dw;
    setTwoSite(e, kex, w, 2.0 * w * kex * s, 0.0);
}

DerivRow RichardsCore::row(int k) const
{
    switch (k) {
    // Rows follow the slot order dw, kex, papb. zeta = 2*w*kex*s is linear in w and kex.
    case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * e.kex * s);
    case 1: return kexRow(e, 1.0, e.zeta * 2.0 * e.w * s);
    // ds/dpapb = -2/s, so zeta*dzeta/dpapb = -2*zeta^2/s^2, which is written with s^2 as 1 -
    // 4*papb.
    default: return kexRow(e, 0.0, -2.0 * e.zeta * e.zeta / (1.0 - 4.0 * papb));
    }
}

void echoRate(EchoRate& r, double nu, double psi, double D_p, double D_m, double norm, double padP)
{
    r.nu = nu;
    r.tau = 1.0 / nu;
    r.etaP = r.tau * std::sqrt((psi + norm) * 0.5);
    r.etaM = r.tau * std::sqrt((norm - psi) * 0.5);
    // The negated comparison also takes the large-argument path when etaP is NaN.
    r.large = !(etaLimit > r.etaP);
    if (!r.large) {
        r.coshP = std::cosh(r.etaP);
        r.cosM = std::cos(r.etaM);
        r.A = D_p * r.coshP - D_m * r.cosM;
        // D_p*cosh(eta+) may overflow just below the limit; the
        // large-argument form is exact to double precision there.
        r.large = r.A > DBL_MAX;
    }
    if (r.large) {
        // For large etaP, acosh(A) is about log(2A) and A is about D_p*exp(etaP)/2, which gives
        // log(D_p) + etaP.
        r.acoshA = std::log(D_p) + r.etaP;
        r.facP = r.tau / std::sqrt(8.0 * (psi + norm));
        return;
    }
    r.acoshA = std::acosh(r.A);
    r.sinhP = std::sinh(r.etaP);
    r.sinM = std::sin(r.etaM);
    // sqrt(A*A - 1) written so that it cannot overflow for large A.
    r.G = nu * 0.5 / (std::sqrt(r.A - 1.0) * std::sqrt(r.A + 1.0) + 1e-30);
    r.facP = r.tau / (std::sqrt(8.0 * (psi + norm)) + padP);
    // facP and facM turn dpsi and dnorm into the derivatives of etaP and etaM: detaP = (dpsi +
    // dnorm)*facP and detaM = (dnorm - dpsi)*facM.
    r.facM = r.tau / (std::sqrt(8.0 * (norm - psi)) + 1e-30);
}

double echoDerivative(const EchoRate& r, const DerivRow& row, double D_p, double D_m)
{
    if (r.large)
        return (row[0] - r.nu * (row[4] / (D_p + 1e-30) + (row[2] + row[3]) * r.facP)) * 0.5;
    // dA = dD*(coshP - cosM) + D_p*sinhP*detaP + D_m*sinM*detaM, because D_p and D_m share dD.
    return 0.5 * row[0]
           - r.G * (row[4] * (r.coshP - r.cosM) + (row[2] + row[3]) * r.facP * D_p * r.sinhP
                    + (row[3] - row[2]) * r.facM * D_m * r.sinM);
}

namespace {

// R2eff at the point's pulse rate x[0] from the exchange intermediates; with
// derivatives, those of every non-fixed slot before R20 and 1 for R20.
double calc_R2(const Data& point, std::vector<double>& dyda, const std::vector<bool>& fixed,
               const DerivRow* pdrv, int r20Pos, double kex, double R20, double psi, double D_p,
               double D_m, double norm)
{
    double nu = point.x[0];
    if (10.0 > nu) check_itcp();
    EchoRate r;
    echoRate(r, nu, psi, D_p, D_m, norm, 1e-30);
    // R2eff = (kex - nu*acosh(A))/2 + R20, or the large-argument value of acoshA when etaP is
    // large.
    double R2eff = (kex - nu * r.acoshA) * 0.5 + R20;
    if (dyda.empty()) return R2eff;
    size_t last = point.map.size() - 1;
    // The slot at position k takes the row at position k. All slots before the last are exchange
    // parameters, and fixed ones keep whatever dyda already holds.
    for (size_t k = 0; k < last; ++k) {
        int id = point.map[k];
        if (fixed[id]) continue;
        dyda[id] = echoDerivative(r, pdrv[k], D_p, D_m);
    }
    // R20 only adds to R2eff, so its derivative is 1; it is written even when R20 is fixed.
    dyda[r20Pos] = 1.0;
    return R2eff;
}

// R2eff from a memo that holds the point's key; R20 is the last slot.
template <class Core, size_t N>
double evalCore(const CoreMemo<Core, N>& memo, const Data& point, double* p,
                std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    const TwoSite& e = memo.core.e;
    // R20 is p[nRows] with slot map[nRows], so each core's rows cover exactly the slots before
    // R20.
    return calc_R2(point, dyda, fixed, memo.rows.data(), point.map[Core::nRows], e.kex,
                   p[Core::nRows], e.psi, e.D_p, e.D_m, e.norm);
}

struct RichardsPCore {
    static constexpr int nRows = 3;
    double f = 0.0, dw = 0.0, pb = 0.0;
    TwoSite e;
    void set(double field, double dwIn, double kex, double pbIn)
    {
        f = field;
        dw = dwIn;
        pb = pbIn;
        double w = f * dw;
        // 1 - 2*pb is pa - pb, so zeta = 2*w*kex*(pa - pb).
        setTwoSite(e, kex, w, 2.0 * w * kex * (1.0 - 2.0 * pb), 0.0);
    }
    DerivRow row(int k) const
    {
        switch (k) {
        case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * e.kex * (1.0 - 2.0 * pb));
        case 1: return kexRow(e, 1.0, e.zeta * 2.0 * e.w * (1.0 - 2.0 * pb));
        // d(1 - 2*pb)/dpb = -2, so zeta*dzeta/dpb = -4*w*kex*zeta.
        default: return kexRow(e, 0.0, -4.0 * e.w * e.kex * e.zeta);
        }
    }
};

struct RichardsKCore {
    static constexpr int nRows = 3;
    double f = 0.0, dw = 0.0, kab = 0.0;
    TwoSite e;
    void set(double field, double dwIn, double kabIn, double kba)
    {
        f = field;
        dw = dwIn;
        kab = kabIn;
        double kex = kab + kba;
        double w = f * dw;
        // With kex = kab + kba, zeta reduces to 2*w*(kba - kab). This is why kab and kba move zeta
        // by -2w and +2w in row.
        setTwoSite(e, kex, w, 2.0 * w * kex * (1.0 - 2.0 * kab / kex), 0.0);
    }
    DerivRow row(int k) const
    {
        switch (k) {
        case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * e.kex * (1.0 - 2.0 * kab / e.kex));
        case 1: return kexRow(e, 1.0, -2.0 * e.w * e.zeta);
        default: return kexRow(e, 1.0, 2.0 * e.w * e.zeta);
        }
    }
};

// Pulse-sequence code 1 lowers w by pi*dJ, code 2 raises it.
double rdcSign(int code)
{
    if (code == 1) return -pi;
    if (code == 2) return pi;
    return 0.0;
}

struct RdcCore {
    static constexpr int nRows = 4;
    double f = 0.0, c = 0.0, papb = 0.0, s = 0.0;
    TwoSite e;
    void set(double field, int code, double dw, double dJ, double kex, double papbIn)
    {
        f = field;
        c = rdcSign(code);
        papb = papbIn;
        s = std::sqrt(1.0 - 4.0 * papb);
        // For example, code 1 with dJ = 10 lowers w by 10*pi, about 31.4, from f*dw.
        double w = f * dw + c * dJ;
        setTwoSite(e, kex, w, 2.0 * w * kex * s, 0.0);
    }
    DerivRow row(int k) const
    {
        switch (k) {
        // w has two terms here, so d(w^2) is written directly: 2*w*f for dw and 2*w*c for dJ.
        // Slots run dw, dJ, kex, papb.
        case 0: return derivRow(e, 0.0, 2.0 * f * e.kex * s * e.zeta, -2.0 * f * e.w, 2.0 * f * e.w);
        case 1: return derivRow(e, 0.0, 2.0 * c * e.kex * s * e.zeta, -2.0 * c * e.w, 2.0 * c * e.w);
        case 2: return kexRow(e, 1.0, e.zeta * 2.0 * e.w * s);
        default: return kexRow(e, 0.0, -2.0 * e.zeta * e.zeta / (1.0 - 4.0 * papb));
        }
    }
};

// Eyring rate of a barrier dH (kcal/mol), dS (kcal/mol/K) at temperature T.
double eyring(double T, double dH, double dS)
{
    // This equals kBoverH*T*exp(-(dH - T*dS)/(gasR*T)); the fitted enthalpies and entropies use
    // gasR's kcal units.
    return kBoverH * T * std::exp((-dH / T + dS) / gasR);
}

struct Temp2Core {
    static constexpr int nRows = 5;
    double f = 0.0, dw = 0.0, T = 0.0, kab = 0.0, kba = 0.0;
    TwoSite e;
    void set(double temp, double field, const double* p)
    {
        f = field;
        dw = p[0];
        T = temp;
        kab = eyring(T, p[1], p[3]);
        kba = eyring(T, p[2], p[4]);
        double w = f * dw;
        // kex = kab + kba and zeta = 2*w*(kab - kba), so kab raises zeta and kba lowers it.
        setTwoSite(e, kab + kba, w, 2.0 * w * (kab - kba), normPad);
    }
    DerivRow row(int k) const
    {
        double wz = 2.0 * e.w * e.zeta;
        switch (k) {
        case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * (kab - kba));
        // dk/d(dH) = -k/(gasR*T) and dk/d(dS) = k/gasR. zeta moves by +2w*d for kab and -2w*d for
        // kba, giving the signs of wz.
        case 1: { double d = -kab / (gasR * T); return kexRow(e, d, wz * d); }
        case 2: { double d = -kba / (gasR * T); return kexRow(e, d, -wz * d); }
        case 3: { double d = kab / gasR; return kexRow(e, d, wz * d); }
        default: { double d = kba / gasR; return kexRow(e, d, -wz * d); }
        }
    }
};

struct Bind2Core {
    static constexpr int nRows = 3;
    double f = 0.0, dw = 0.0, Bkon = 0.0, koff = 0.0;
    TwoSite e;
    void set(double field, double dwIn, double BkonIn, double koffIn)
    {
        f = field;
        dw = dwIn;
        Bkon = BkonIn;
        koff = koffIn;
        double w = f * dw;
        // Bkon and koff take the places of kab and kba, so kex = Bkon + koff and zeta = 2*w*(Bkon
        // - koff).
        setTwoSite(e, Bkon + koff, w, 2.0 * w * (Bkon - koff), normPad);
    }
    DerivRow row(int k) const
    {
        switch (k) {
        case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * (Bkon - koff));
        case 1: return kexRow(e, 1.0, 2.0 * e.w * e.zeta);
        default: return kexRow(e, 1.0, -2.0 * e.w * e.zeta);
        }
    }
};

// Binding with the free ligand solved from the totals A0 and conc*B0.
struct Bind2cCore {
    static constexpr int nRows = 5;
    double f = 0.0, dw = 0.0, conc = 0.0, koff = 0.0;
    double Kd = 0.0, L = 0.0, bb = 0.0, F = 0.0, kab = 0.0;
    TwoSite e;
    void set(double field, double concIn, const double* p)
    {
        f = field;
        conc = concIn;
        dw = p[0];
        double kon = p[1];
        koff = p[2];
        double A0 = p[3], B0 = p[4];
        // The 1e-6 factors convert between kon's units and the concentrations of A0 and B0; kab
        // multiplies back by 1e6.
        Kd = koff / kon * 1e-6;
        L = conc * B0;
        bb = L - A0 - Kd;
        double q = std::sqrt(4.0 * conc * B0 * Kd + bb * bb);
        // F is the positive root of F^2 - bb*F - conc*B0*Kd = 0, which stays finite and
        // non-negative for non-negative totals and Kd.
        F = 0.5 * (q + bb);
        kab = kon * F * 1e6;
        double w = f * dw;
        setTwoSite(e, kab + koff, w, 2.0 * w * (kab - koff), normPad);
    }
    DerivRow row(int k) const
    {
        // Since F = (q + bb)/2, the denominator 2*F - bb equals q, so invq is 1/q without another
        // square root.
        double invq = 1.0 / (2.0 * F - bb);
        double wz = 2.0 * e.w * e.zeta;
        switch (k) {
        case 0: return dwRow(e, f, dw, e.zeta * 2.0 * f * (kab - koff));
        case 1: { double d = 1e6 * (F + Kd * (F - L) * invq); return kexRow(e, d, wz * d); }
        // d is dkab/dkoff + 1. zeta = 2*w*(kab - koff) moves by 2*w*(d - 1 - 1), which is where d
        // - 2 comes from.
        case 2: { double d = 1.0 - (F - L) * invq; return kexRow(e, d, wz * (d - 2.0)); }
        case 3: { double d = -kab * invq; return kexRow(e, d, wz * d); }
        default: { double d = conc * e.kex * invq; return kexRow(e, d, wz * d); }
        }
    }
};

}  // namespace

double fcpmg_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>&)
{
    // The derivative is set even when R20 is fixed.
    if (!dyda.empty()) dyda[point.map[0]] = 1.0;
    return p[0];
}

double fcpmg_meiboom(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed)
{
    double nu = point.x[0];
    if (10.0 > nu) check_itcp();
    double f2 = point.x[2] * point.x[2];
    double kex = p[0], pdw = p[1];
    // The form is R2eff = pdw*f^2/kex*(1 - tanh(X)/X) + R20 with X = kex/(2*nu). For example, kex
    // = 200 and nu = 100 give X = 1.
    double X = kex * 0.5 / nu;
    double t = std::tanh(X) / X;
    if (!dyda.empty()) {
        if (!fixed[point.map[0]]) {
            double ch = std::cosh(X);
            // Beyond etaLimit, sech^2 is taken as 0 instead of being computed from cosh.
            double sech2 = X >= etaLimit ? 0.0 : 1.0 / (ch * ch);
            dyda[point.map[0]] = pdw * f2 / (kex * kex) * (2.0 * t - 1.0 - sech2);
        }
        if (!fixed[point.map[1]]) dyda[point.map[1]] = f2 / kex * (1.0 - t);
        if (!fixed[point.map[2]]) dyda[point.map[2]] = 1.0;
    }
    return pdw * f2 / kex * (1.0 - t) + p[2];
}

double fcpmg_torchia(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed)
{
    double nu = point.x[0];
    if (10.0 > nu) check_itcp();
    double f = point.x[2];
    double kex = p[1], papb = p[2];
    double w = p[0] * f;
    double s = std::sqrt(1.0 - 4.0 * papb);
    // pa = (1 + s)/2 is the larger population; for example, papb = 0.09 gives pa = 0.9.
    double pa = (s + 1.0) * 0.5;
    double w2 = w * w, w4 = w2 * w2;
    double S = std::sqrt(144.0 * nu * nu * nu * nu + pa * w2 * pa * w2);
    double den = S + kex * kex;
    // r = papb*w^2*kex/(S + kex^2) with S = sqrt(144*nu^4 + pa^2*w^4). R20 is added on top of r.
    double r = papb * w2 * kex / den;
    if (!dyda.empty()) {
        if (!fixed[point.map[0]]) dyda[point.map[0]] = 2.0 * r / w * f * (1.0 - pa * pa * w4 / (S * den));
        if (!fixed[point.map[1]]) dyda[point.map[1]] = r / kex * (1.0 - 2.0 * kex * kex / den);
        if (!fixed[point.map[2]])
            dyda[point.map[2]] = r / papb * (papb * w4 * pa / (s * S * den) + 1.0);
        // Slots run dw, kex, papb, R20, and each derivative is written only when its slot is not
        // fixed.
        if (!fixed[point.map[3]]) dyda[point.map[3]] = 1.0;
    }
    return p[3] + r;
}

double fcpmg_richards(const Data& point, double* p, std::vector<double>& dyda,
                      const std::vector<bool>& fixed)
{
    // The static memo is shared by every call to this model. Its key is x[1], the field, dw, kex
    // and papb; R20 stays out of the key because it only adds to R2eff.
    static CoreMemo<RichardsCore, 5> memo;
    double field = point.x[2];
    memo.recall({point.x[1], field, p[0], p[1], p[2]},
                [&](RichardsCore& core) { core.set(field, p[0], p[1], p[2]); }, point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_richards_p(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>& fixed)
{
    static CoreMemo<RichardsPCore, 5> memo;
    double field = point.x[2];
    memo.recall({point.x[1], field, p[0], p[1], p[2]},
                [&](RichardsPCore& core) { core.set(field, p[0], p[1], p[2]); },
                point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_richards_k(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>& fixed)
{
    static CoreMemo<RichardsKCore, 5> memo;
    double field = point.x[2];
    memo.recall({point.x[1], field, p[0], p[1], p[2]},
                [&](RichardsKCore& core) { core.set(field, p[0], p[1], p[2]); },
                point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_richards_probes(const Data& point, double* p, std::vector<double>& dyda,
                             const std::vector<bool>& fixed)
{
    static CoreMemo<RichardsCore, 6> memo;
    double field = point.x[2];
    // x[3] joins the key, so points that differ only in x[3] give different keys, even though the
    // core does not use it.
    memo.recall({point.x[1], field, point.x[3], p[0], p[1], p[2]},
                [&](RichardsCore& core) { core.set(field, p[0], p[1], p[2]); }, point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

namespace {

// The pulse-sequence code x[3] truncated toward zero, decided on the double
// (no conversion of NaN, infinities or huge values): 1 for 1 <= x < 2, 2 for
// 2 <= x < 3, 0 for any other code.
int pulseSequenceCode(double x)
{
    if (x >= 1.0 && x < 2.0) return 1;
    if (x >= 2.0 && x < 3.0) return 2;
    return 0;
}

}  // namespace

double fcpmg_rdc(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    static CoreMemo<RdcCore, 7> memo;
    double field = point.x[2];
    // The code, not the raw x[3], goes into the key and the core, so x[3] values that truncate to
    // the same code give the same key.
    int code = pulseSequenceCode(point.x[3]);
    memo.recall({point.x[1], field, static_cast<double>(code), p[0], p[1], p[2], p[3]},
                [&](RdcCore& core) { core.set(field, code, p[0], p[1], p[2], p[3]); },
                point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_temp2(const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>& fixed)
{
    static CoreMemo<Temp2Core, 7> memo;
    double T = point.x[1], field = point.x[2];
    memo.recall({T, field, p[0], p[1], p[2], p[3], p[4]},
                [&](Temp2Core& core) { core.set(T, field, p); }, point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_bind2(const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>& fixed)
{
    static CoreMemo<Bind2Core, 5> memo;
    double field = point.x[2];
    // This key uses the field and x[3] but not x[1], unlike the Richards models.
    memo.recall({field, point.x[3], p[0], p[1], p[2]},
                [&](Bind2Core& core) { core.set(field, p[0], p[1], p[2]); }, point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

double fcpmg_bind2c(const Data& point, double* p, std::vector<double>& dyda,
                    const std::vector<bool>& fixed)
{
    static CoreMemo<Bind2cCore, 7> memo;
    double field = point.x[2], conc = point.x[3];
    memo.recall({field, conc, p[0], p[1], p[2], p[3], p[4]},
                [&](Bind2cCore& core) { core.set(field, conc, p); }, point, dyda, fixed);
    return evalCore(memo, point, p, dyda, fixed);
}

int Funclib::Read_CPMG2_Funcs(int)
{
    // This tag matches the CT-CPMG axis block in axisBlock, so each model below gets the CPMG axis
    // labels.
    const char* hdr = "CT-CPMG";
    int i = Define_Func(fcpmg_const, "CPMG_const", "f(R20)", hdr, 3, 2, 0);
    Define_Parm(i, "R20", 0.01, 50, "11");

    i = Define_Func(fcpmg_meiboom, "CPMG_Meiboom", "f(R20,pdw,kex)", hdr, 3, 2, 0);
    Define_Parm(i, "kex", 0.1, 12000, "10");
    Define_Parm(i, "pdw", 1e-30, 3.6e7, "10");
    Define_Parm(i, "R20", 0.1, 50, "11");

    i = Define_Func(fcpmg_torchia, "CPMG_Torchia", "f(dw, kex, papb, R20)", hdr, 3, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kex", 1, 12000, "10");
    Define_Parm(i, "papb", 0.001, 0.113, "10");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_richards, "CPMG_Richards", "f(dw, kex, papb, R20)", hdr, 3, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kex", 1, 12000, "10");
    Define_Parm(i, "papb", 0.001, 0.249, "10");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_richards_p, "CPMG_Richards_p", "f(dw, kex, pb, R20)", hdr, 3, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kex", 1, 12000, "10");
    Define_Parm(i, "pb", 0.005, 0.49, "10");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_richards_k, "CPMG_Richards_k", "f(dw, kab, kba, R20)", hdr, 3, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "kab", 1, 12000, "10");
    Define_Parm(i, "kba", 1, 12000, "10");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_richards_probes, "CPMG_Richards_probes", "f(dw, kex, papb, R20)", hdr, 4, 3, 0);
    Define_Parm(i, "dw", 1, 12000, "001");
    Define_Parm(i, "kex", 1, 12000, "100");
    Define_Parm(i, "papb", 0.001, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fcpmg_rdc, "CPMG_RDC", "f(dw, dJ, kex, papb, R20)", hdr, 4, 3, 0);
    Define_Parm(i, "dw", 1, 12000, "000");
    Define_Parm(i, "dJ", -200, 200, "000");
    Define_Parm(i, "kex", 1, 12000, "100");
    Define_Parm(i, "papb", 0.001, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    // The bounds follow eyring's units, kcal/mol for the dH slots and kcal/mol/K for the dS slots.
    i = Define_Func(fcpmg_temp2, "CPMG_TEMP2", "f(dw, dHab, dHba, dSab, dSba, R20)", hdr, 3, 2, 0);
    Define_Parm(i, "dw", 1, 12000, "00");
    Define_Parm(i, "dHab", -50, 50, "00");
    Define_Parm(i, "dHba", -50, 50, "00");
    Define_Parm(i, "dSab", -1, 1, "00");
    Define_Parm(i, "dSba", -1, 1, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_bind2, "CPMG_Bind2", "f(dw, koff, [B]kon, R20)", hdr, 4, 3, 0);
    Define_Parm(i, "dw", 1, 12000, "000");
    Define_Parm(i, "Bkon", 1, 12000, "101");
    Define_Parm(i, "koff", 1, 12000, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fcpmg_bind2c, "CPMG_Bind2c", "f(dw, kon, koff, A0, B0, R20)", hdr, 4, 3, 0);
    Define_Parm(i, "dw", 1, 12000, "000");
    // kon has a much wider range than koff because Bind2cCore multiplies it by the free
    // concentration F and 1e6 to form kab.
    Define_Parm(i, "kon", 1, 1e11, "100");
    Define_Parm(i, "koff", 1, 12000, "100");
    Define_Parm(i, "A0", 1e-9, 0.01, "000");
    Define_Parm(i, "B0", 1e-9, 0.01, "000");
    Define_Parm(i, "R20", 0.1, 100, "111");
    return i;
}
