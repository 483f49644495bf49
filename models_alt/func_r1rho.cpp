// R1rho of a spin locked off or on resonance. The tilted forms weigh the
// longitudinal rate R1 by cos^2(theta) and the transverse rate (R20 plus the
// exchange contribution) by sin^2(theta), theta being the tilt of the
// effective field from z.
#include "func_r1rho.h"

#include <cmath>

#include "FuncLib.h"

namespace {

// Hz-to-rad/s conversion for the spin-lock field and the offset: 2*pi*nu, written as (nu + nu)*pi.
const double pi = 3.141592653589793;

double angular(double nu)
{
    return (nu + nu) * pi;
}

// sin^2 of the tilt of a field with transverse part y and longitudinal part x.
double tiltSin2(double y, double x)
{
    // The angle from atan2 lies in (-pi, pi], and squaring the sine makes the result independent
    // of the sign of x. For example, y = x gives 45 degrees and 0.5, and x = 0 with y != 0 gives
    // 1. With both parts zero, atan2 returns 0, so the result is 0.
    double s = std::sin(std::atan2(y, x));
    return s * s;
}

// The spin lock of one point: field w1 and carrier offset o (rad/s), and the
// field factor that scales the shift difference.
struct SpinLock {
    double w1, o, phi;
};

// Plain and on-resonance forms read (nu1, offset); the _off forms (offset, nu1).
SpinLock plainLock(const Data& point)
{
    // Both x[0] and x[1] are in Hz and converted here, so every model below works in rad/s. x[3]
    // is used unconverted as the field factor.
    return {angular(point.x[0]), angular(point.x[1]), point.x[3]};
}

SpinLock offLock(const Data& point)
{
    return {angular(point.x[1]), angular(point.x[0]), point.x[3]};
}

// point.map turns the model's local parameter slot into the fit's global index. A fixed
// parameter's entry is left as it was, so callers must not rely on it being overwritten.
void store(std::vector<double>& dyda, const std::vector<bool>& fixed, const Data& point, int slot,
           double value)
{
    int id = point.map[slot];
    if (!fixed[id]) dyda[id] = value;
}

// The derivatives are the weights themselves: d/dR20 = sin^2 and d/dR1 = cos^2 = 1 - sin^2.
double constTilted(const SpinLock& L, const Data& point, double* p, std::vector<double>& dyda,
                   const std::vector<bool>& fixed)
{
    double R20 = p[0], R1 = p[1];
    double s = tiltSin2(L.w1, L.o);
    if (!dyda.empty()) {
        store(dyda, fixed, point, 0, s);
        store(dyda, fixed, point, 1, 1.0 - s);
    }
    return R1 * (1.0 - s) + R20 * s;
}

// Fast exchange (London, Deverell): Rex = phi*kex/(w1^2 + o^2 + kex^2).
double londonTilted(const SpinLock& L, const Data& point, double* p, std::vector<double>& dyda,
                    const std::vector<bool>& fixed)
{
    // phi is scaled by the square of the point's field factor. The kex derivative, phi f2 s (D - 2
    // kex^2)/D^2, vanishes where kex^2 = w1^2 + o^2, which is the maximum of Rex over kex.
    double phi = p[0], kex = p[1], R20 = p[2], R1 = p[3];
    double f2 = L.phi * L.phi;
    double s = tiltSin2(L.w1, L.o);
    double D = L.w1 * L.w1 + L.o * L.o + kex * kex;
    if (!dyda.empty()) {
        store(dyda, fixed, point, 0, f2 * s * kex / D);
        store(dyda, fixed, point, 1, phi * f2 * s / D * (1.0 - 2.0 * kex * kex / D));
        store(dyda, fixed, point, 2, s);
        store(dyda, fixed, point, 3, 1.0 - s);
    }
    return R1 * (1.0 - s) + (phi * f2 * kex / D + R20) * s;
}

// Two-site exchange with a small minor population (Kay): o is the offset from
// the population-averaged shift, so site B sits at (1 - pB)*d - o.
double kayTilted(const SpinLock& L, const Data& point, double* p, std::vector<double>& dyda,
                 const std::vector<bool>& fixed)
{
    // Rex = pB d^2 kex/D with d = dw*field factor. Differentiating through a = (1 - pB) d - o
    // gives the dw and pB derivatives below, each carrying a correction term in a d/D. The tilt is
    // taken against -o, not against site B.
    double kex = p[1], pB = p[2], R20 = p[3], R1 = p[4];
    double d = p[0] * L.phi;
    double a = (1.0 - pB) * d - L.o;
    double D = a * a + L.w1 * L.w1 + kex * kex;
    double s = tiltSin2(L.w1, -L.o);
    if (!dyda.empty()) {
        store(dyda, fixed, point, 0, 2.0 * s * pB * L.phi * d * kex / D * (1.0 - (1.0 - pB) * a * d / D));
        store(dyda, fixed, point, 1, pB * s * d * d / D * (1.0 - 2.0 * kex * kex / D));
        store(dyda, fixed, point, 2, s * d * d * kex / D * (1.0 + 2.0 * pB * a * d / D));
        store(dyda, fixed, point, 3, s);
        store(dyda, fixed, point, 4, 1.0 - s);
    }
    return R1 * (1.0 - s) + (pB * d * d * kex / D + R20) * s;
}

// Offsets of the Palmer models: o is the carrier's offset from site A, Omega
// minus the population-averaged offset, OmegaA and OmegaB the sites' offsets.
struct SiteOffsets {
    // s holds sin^2 of the tilt of the field from the population-averaged position.
    double Omega, OmegaA, OmegaB, s;
};

SiteOffsets siteOffsets(const SpinLock& L, double d, double pB)
{
    // Tracing the algebra gives OmegaA = -o and OmegaB = d - o. For example, with o = 0, pB = 0.1
    // and d = 1000: Omega = -100, OmegaA = 0 and OmegaB = 1000.
    double Omega = L.o - pB * d;
    double OmegaA = -pB * d - Omega;
    double OmegaB = (1.0 - pB) * d - Omega;
    return {Omega, OmegaA, OmegaB, tiltSin2(L.w1, -Omega)};
}

// Trott and Palmer (2002), tilted.
double palmer02(const SpinLock& L, const double* p)
{
    // Rex = pA pB d^2 kex / K. K replaces the single Lorentzian denominator with OmegaA^2 + w1^2
    // and OmegaB^2 + w1^2 scaled by the averaged-site term, plus kex^2.
    double kex = p[1], pB = p[2], R20 = p[3], R1 = p[4];
    double d = p[0] * L.phi;
    double w2 = L.w1 * L.w1;
    SiteOffsets S = siteOffsets(L, d, pB);
    double K = (S.OmegaA * S.OmegaA + w2) * (S.OmegaB * S.OmegaB + w2) / (S.Omega * S.Omega + w2) +
               kex * kex;
    return (1.0 - S.s) * R1 + ((1.0 - pB) * pB * d * d * kex / K + R20) * S.s;
}

// Miloushev and Palmer (2005), tilted.
double palmer05(const SpinLock& L, const double* p)
{
    // A, B and E are the squared effective fields at site A, site B and the average. K is the 2002
    // denominator with a further term subtracted, which is proportional to P and the tilt weight
    // s.
    double kex = p[1], pB = p[2], R20 = p[3], R1 = p[4];
    double d = p[0] * L.phi;
    double w2 = L.w1 * L.w1;
    double k2 = kex * kex;
    SiteOffsets S = siteOffsets(L, d, pB);
    double A = S.OmegaA * S.OmegaA + w2;
    double B = S.OmegaB * S.OmegaB + w2;
    double E = S.Omega * S.Omega + w2;
    double P = (1.0 - pB) * pB * d * d;
    double K = A * B / E + k2 - P * S.s * (1.0 + 2.0 * k2 * ((1.0 - pB) * A + pB * B) / (k2 * E + A * B));
    return (1.0 - S.s) * R1 + (kex * P / K + R20) * S.s;
}

}  // namespace

// The plain and _off entry points differ only in which data column is read as the field and which
// as the offset; the model body is shared.
double fR1rho_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return constTilted(plainLock(point), point, p, dyda, fixed);
}

double fR1rho_const_off(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>& fixed)
{
    return constTilted(offLock(point), point, p, dyda, fixed);
}

double fR1rho_const_on(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>& fixed)
{
    // On resonance, the lock is purely transverse, so only R20 is left and its derivative is 1.
    if (!dyda.empty()) store(dyda, fixed, point, 0, 1.0);
    return p[0];
}

double fR1rho_London(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed)
{
    return londonTilted(plainLock(point), point, p, dyda, fixed);
}

double fR1rho_London_off(const Data& point, double* p, std::vector<double>& dyda,
                         const std::vector<bool>& fixed)
{
    return londonTilted(offLock(point), point, p, dyda, fixed);
}

double fR1rho_London_on(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>& fixed)
{
    // Same Lorentzian as londonTilted with o = 0. There, s = 1 and R1 drops out, so this form has
    // only three parameters.
    double phi = p[0], kex = p[1], R20 = p[2];
    double f2 = point.x[3] * point.x[3];
    double w1 = angular(point.x[0]);
    double D = w1 * w1 + kex * kex;
    if (!dyda.empty()) {
        store(dyda, fixed, point, 0, f2 * kex / D);
        store(dyda, fixed, point, 1, phi * f2 / D * (1.0 - 2.0 * kex * kex / D));
        store(dyda, fixed, point, 2, 1.0);
    }
    return phi * f2 * kex / D + R20;
}

double fR1rho_Kay(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return kayTilted(plainLock(point), point, p, dyda, fixed);
}

double fR1rho_Kay_off(const Data& point, double* p, std::vector<double>& dyda,
                      const std::vector<bool>& fixed)
{
    return kayTilted(offLock(point), point, p, dyda, fixed);
}

double fR1rho_Kay_on(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed)
{
    // Kay's form at o = 0: a = (1 - pB) d, s = 1, no R1 slot. The derivatives are those of
    // kayTilted with s = 1.
    double kex = p[1], pB = p[2], R20 = p[3];
    double phi = point.x[3];
    double d = p[0] * phi;
    double w1 = angular(point.x[0]);
    double a = (1.0 - pB) * d;
    double D = a * a + w1 * w1 + kex * kex;
    if (!dyda.empty()) {
        store(dyda, fixed, point, 0, 2.0 * pB * phi * d * kex / D * (1.0 - (1.0 - pB) * a * d / D));
        store(dyda, fixed, point, 1, pB * d * d / D * (1.0 - 2.0 * kex * kex / D));
        store(dyda, fixed, point, 2, d * d * kex / D * (1.0 + 2.0 * pB * a * d / D));
        store(dyda, fixed, point, 3, 1.0);
    }
    return pB * d * d * kex / D + R20;
}

// Value-only workers: they ignore dyda and fixed. Their derivatives come from the
// finiteDifferences wrappers further down.
double R1rho_Palmer02(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return palmer02(plainLock(point), p);
}

double R1rho_Palmer02_off(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return palmer02(offLock(point), p);
}

// On resonance with site A: no tilt, OmegaA = 0, OmegaB = d.
double R1rho_Palmer02_on(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kex = p[1], pB = p[2], R20 = p[3];
    double d = p[0] * point.x[3];
    double w1 = angular(point.x[0]);
    double w2 = w1 * w1;
    // This is palmer02 at o = 0 (OmegaA = 0, OmegaB = d, Omega = -pB d), with the tilt weight
    // taken as 1 instead of sin^2 of that angle.
    double K = kex * kex + (d * d + w2) * w2 / ((pB * d) * (pB * d) + w2);
    return (1.0 - pB) * pB * d * d * kex / K + R20;
}

double R1rho_Palmer05(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return palmer05(plainLock(point), p);
}

double R1rho_Palmer05_off(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return palmer05(offLock(point), p);
}

double R1rho_Palmer05_on(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    // palmer05 at o = 0 in the same way: A = w1^2, B = d^2 + w1^2 and E = (pB d)^2 + w1^2, with
    // the tilt weight taken as 1.
    double kex = p[1], pB = p[2], R20 = p[3];
    double d = p[0] * point.x[3];
    double w1 = angular(point.x[0]);
    double k2 = kex * kex;
    double A = w1 * w1;
    double B = d * d + A;
    double E = (pB * d) * (pB * d) + A;
    double P = pB * (1.0 - pB) * d * d;
    double K = A * B / E + k2 - P * (1.0 + 2.0 * k2 * ((1.0 - pB) * A + pB * B) / (E * k2 + A * B));
    return kex * P / K + R20;
}

// The Palmer models differentiate numerically; dw at exactly 0 is legal and
// takes the wrapper's absolute step.
double fR1rho_Palmer02(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Palmer02, point, p, dyda, fixed);
}

double fR1rho_Palmer02_off(const Data& point, double* p, std::vector<double>& dyda,
                           const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Palmer02_off, point, p, dyda, fixed);
}

double fR1rho_Palmer02_on(const Data& point, double* p, std::vector<double>& dyda,
                          const std::vector<bool>& fixed)
{
    double value = finiteDifferences(R1rho_Palmer02_on, point, p, dyda, fixed);
    // R20 enters additively: its derivative is exactly 1.
    if (!dyda.empty()) store(dyda, fixed, point, 3, 1.0);
    return value;
}

double fR1rho_Palmer05(const Data& point, double* p, std::vector<double>& dyda,
                       const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Palmer05, point, p, dyda, fixed);
}

double fR1rho_Palmer05_off(const Data& point, double* p, std::vector<double>& dyda,
                           const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Palmer05_off, point, p, dyda, fixed);
}

double fR1rho_Palmer05_on(const Data& point, double* p, std::vector<double>& dyda,
                          const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Palmer05_on, point, p, dyda, fixed);
}

namespace {

// Registers phi, kex, R20 and R1 in the order londonTilted reads p[0..3].
void defineLondon(Funclib& lib, int i)
{
    lib.Define_Parm(i, "phi", 1e-05, 1e+08, "100");
    lib.Define_Parm(i, "kex", 1, 80000, "100");
    lib.Define_Parm(i, "R20", 0.1, 100, "110");
    lib.Define_Parm(i, "R1", 0.01, 100, "110");
}

// The parameters of the two-site models: dw, kex, pB, R20 and (tilted) R1.
void defineTwoSite(Funclib& lib, int i, double pBHigh, bool withR1)
{
    // The order dw, kex, pB, R20, R1 matches p[0..4] in the two-site models. withR1 is false for
    // the _on forms, which read only p[0..3]. pBHigh caps the minor population per model.
    lib.Define_Parm(i, "dw", -12000, 12000, "000");
    lib.Define_Parm(i, "kex", 1, 80000, "100");
    lib.Define_Parm(i, "pB", 0.001, pBHigh, "100");
    lib.Define_Parm(i, "R20", 0.1, 100, "110");
    if (withR1) lib.Define_Parm(i, "R1", 0.01, 100, "110");
}

}  // namespace

int Funclib::Read_R1RHO_Funcs(int)
{
    // Each model's tag, "R1rho" or "R1rho_off", is the key Xmgr::axisBlock uses to pick the x-axis
    // label: field strength for the plain forms, offset in Hz for _off. The function returns the
    // index of the last model registered.
    int i = Define_Func(fR1rho_const, "R1RHO_CONST", "f(R20,R1)", "R1rho", 4, 3, 0);
    Define_Parm(i, "R20", 0.01, 100, "110");
    Define_Parm(i, "R1", 0.01, 100, "110");
    i = Define_Func(fR1rho_const_on, "R1RHO_CONST_ON", "f(R20)", "R1rho", 4, 3, 0);
    Define_Parm(i, "R20", 0.01, 100, "110");
    i = Define_Func(fR1rho_const_off, "R1RHO_CONST_OFF", "f(R20,R1)", "R1rho_off", 4, 3, 0);
    Define_Parm(i, "R20", 0.01, 100, "110");
    Define_Parm(i, "R1", 0.01, 100, "110");

    i = Define_Func(fR1rho_London, "R1RHO_LONDON", "f(phi,kex,R20,R1)", "R1rho", 4, 3, 0);
    defineLondon(*this, i);
    i = Define_Func(fR1rho_London_off, "R1RHO_LONDON_OFF", "f(phi,kex,R20,R1)", "R1rho_off", 4, 3, 0);
    defineLondon(*this, i);
    i = Define_Func(fR1rho_London_on, "R1RHO_LONDON_ON", "f(phi,kex,R20)", "R1rho", 4, 3, 0);
    // Registered by hand instead of with defineLondon, because it has no R1 and takes phi up to
    // 1e9 and R20 from 0.01.
    Define_Parm(i, "phi", 1e-05, 1e+09, "100");
    Define_Parm(i, "kex", 1, 80000, "100");
    Define_Parm(i, "R20", 0.01, 100, "110");

    // Kay models cap pB at 0.1. The Palmer models below allow up to 0.49 and 0.499.
    i = Define_Func(fR1rho_Kay, "R1RHO_KAY", "f(dw,kex,pB,R20,R1)", "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.1, true);
    i = Define_Func(fR1rho_Kay_on, "R1RHO_KAY_ON", "f(dw,kex,pB,R20)", "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.1, false);
    i = Define_Func(fR1rho_Kay_off, "R1RHO_KAY_OFF", "f(dw,kex,pB,R20,R1)", "R1rho_off", 4, 3, 0);
    defineTwoSite(*this, i, 0.1, true);

    // The on-resonance Palmer texts name R1 although those models have none.
    const char* palmerEqn = "f(dw,kex,pB,R20,R1)";
    i = Define_Func(fR1rho_Palmer02, "R1RHO_PALMER02", palmerEqn, "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.49, true);
    i = Define_Func(fR1rho_Palmer02_on, "R1RHO_PALMER02_ON", palmerEqn, "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.49, false);
    i = Define_Func(fR1rho_Palmer02_off, "R1RHO_PALMER02_OFF", palmerEqn, "R1rho_off", 4, 3, 0);
    defineTwoSite(*this, i, 0.49, true);
    i = Define_Func(fR1rho_Palmer05, "R1RHO_PALMER05", palmerEqn, "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.499, true);
    i = Define_Func(fR1rho_Palmer05_on, "R1RHO_PALMER05_ON", palmerEqn, "R1rho", 4, 3, 0);
    defineTwoSite(*this, i, 0.499, false);
    i = Define_Func(fR1rho_Palmer05_off, "R1RHO_PALMER05_OFF", palmerEqn, "R1rho_off", 4, 3, 0);
    defineTwoSite(*this, i, 0.499, true);
    return i;
}
