// Rotating-frame relaxation R1rho with an off-resonance spin lock.
//
// The fast-exchange models give the exchange contribution in the effective
// field we, Rex = kex*phi/(we^2 + kex^2), with phi (or papb*dw^2) scaled by
// the square of the field factor f. The tilted-frame forms project R20 + Rex
// and R1 on the effective field: R1rho = (R20 + Rex)*sin^2(theta) +
// R1*cos^2(theta), sin^2(theta) = w1^2/we^2 with the spin-lock field w1 =
// 2*pi*B1. R1RHO_MILOUSHEV is the two-site expression of Miloushev and
// Palmer (2005), valid beyond fast exchange.
#include "func_r1rho_off.h"

#include <cmath>

#include "FuncLib.h"

namespace {

const double twoPi = 6.283185307179586;
const double pi = 3.141592653589793;

// Stores v at slot k unless its parameter is fixed.
void store(std::vector<double>& dyda, const std::vector<bool>& fixed, const Data& point, int k,
           double v)
{
    int id = point.map[k];
    if (!fixed[id]) dyda[id] = v;
}

// Fast exchange with 1/(we^2 + kex^2) given: R1rho = kex*f2*phi/D + R20.
double fastExchange(const Data& point, double* p, std::vector<double>& dyda,
                    const std::vector<bool>& fixed, double invD, double f2)
{
    double phi = p[0], kex = p[1], R20 = p[2];
    double value = kex * f2 * phi * invD + R20;
    if (dyda.empty()) return value;
    store(dyda, fixed, point, 0, kex * f2 * invD);
    store(dyda, fixed, point, 1, f2 * phi * invD * (1.0 - 2.0 * kex * kex * invD));
    store(dyda, fixed, point, 2, 1.0);
    return value;
}

// The tilt of the effective field we^2 (in units of 1e8 in x[0]) under the
// spin lock of B1 Hz: s = sin^2, c = cos^2 and ds/dB1.
struct Tilt {
    double weSq, s, c, dsdB1;
};

Tilt tiltOf(const Data& point, double B1)
{
    Tilt t;
    t.weSq = 1e8 * point.x[0];
    double w1 = (B1 + B1) * pi;
    t.s = w1 * w1 / t.weSq;
    t.c = 1.0 - t.s;
    // d(w1^2)/dB1 = 2*w1*2*pi, finite at B1 = 0 where 2*s/B1 is not.
    t.dsdB1 = 2.0 * w1 * twoPi / t.weSq;
    return t;
}

// (R20 + Rex)*s + R1*c for a tilted-frame model whose Rex = kex*A/D with
// the amplitude A (phi*f^2 or papb*(dw*f)^2); slots R20, R1 and B1 follow
// the exchange slots. Derivatives of the exchange slots are dRex/dp * s.
struct Tilted {
    double value, Rex, invD;
};

Tilted tiltedValue(const Tilt& t, double kex, double A, double R20, double R1)
{
    Tilted r;
    r.invD = 1.0 / (t.weSq + kex * kex);
    r.Rex = kex * A * r.invD;
    r.value = (R20 + r.Rex) * t.s + R1 * t.c;
    return r;
}

void storeTiltedTail(const Data& point, std::vector<double>& dyda, const std::vector<bool>& fixed,
                     int r20Slot, const Tilt& t, const Tilted& r, double R20, double R1)
{
    store(dyda, fixed, point, r20Slot, t.s);
    store(dyda, fixed, point, r20Slot + 1, t.c);
    store(dyda, fixed, point, r20Slot + 2, (R20 + r.Rex - R1) * t.dsdB1);
}

}  // namespace

// x: effective field in Hz, delay, field factor.
double fR1rho_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    double we = twoPi * point.x[0];
    double f = point.x[2];
    return fastExchange(point, p, dyda, fixed, 1.0 / (we * we + p[1] * p[1]), f * f);
}

// x: we^2 in units of 1e8, delay, (unused), field factor.
double fR1rho_off_0(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    double f = point.x[3];
    return fastExchange(point, p, dyda, fixed, 1.0 / (1e8 * point.x[0] + p[1] * p[1]), f * f);
}

// Slots: phi, kex, R20, R1, B1.
double fR1rho_off_1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    double phi = p[0], kex = p[1], R20 = p[2], R1 = p[3];
    double f2 = point.x[3] * point.x[3];
    Tilt t = tiltOf(point, p[4]);
    Tilted r = tiltedValue(t, kex, phi * f2, R20, R1);
    if (dyda.empty()) return r.value;
    store(dyda, fixed, point, 0, kex * f2 * t.s * r.invD);
    store(dyda, fixed, point, 1, phi * f2 * t.s * (1.0 - 2.0 * kex * kex * r.invD) * r.invD);
    storeTiltedTail(point, dyda, fixed, 2, t, r, R20, R1);
    return r.value;
}

// Slots: dw, kex, papb, R20, R1, B1.
double fR1rho_off_2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    double dw = p[0], kex = p[1], papb = p[2], R20 = p[3], R1 = p[4];
    double f = point.x[3];
    double wSq = (dw * f) * (dw * f);
    Tilt t = tiltOf(point, p[5]);
    Tilted r = tiltedValue(t, kex, papb * wSq, R20, R1);
    if (dyda.empty()) return r.value;
    store(dyda, fixed, point, 0, 2.0 * dw * f * f * papb * kex * t.s * r.invD);
    store(dyda, fixed, point, 1, papb * wSq * t.s * (1.0 - 2.0 * kex * kex * r.invD) * r.invD);
    store(dyda, fixed, point, 2, kex * wSq * t.s * r.invD);
    storeTiltedTail(point, dyda, fixed, 3, t, r, R20, R1);
    return r.value;
}

// Slots: dw, kex, pb, R20, R1; x: offset O (rad/s) of the population-average
// resonance from the carrier, delay, spin-lock field w1 (rad/s), field
// factor. The sites resonate at O + pb*w (A) and O - pa*w (B); the tilt and
// the average field E belong to the population-average resonance, the site
// fields E1, E2 to the two sites.
double R1rho_Miloushev(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kex = p[1], pb = p[2], R20 = p[3], R1 = p[4];
    double w = p[0] * point.x[3];
    double pa = 1.0 - pb;
    double O = point.x[0], w1 = point.x[2];
    double theta = std::atan2(w1, O);
    double sinT = std::sin(theta), cosT = std::cos(theta);
    double sinSq = sinT * sinT;
    double w1Sq = w1 * w1;
    double E1 = (O + pb * w) * (O + pb * w) + w1Sq;
    double E2 = (O - pa * w) * (O - pa * w) + w1Sq;
    double E = O * O + w1Sq;
    double kexSq = kex * kex;
    double Q = sinSq * pa * pb * w * w;
    double E12 = E1 * E2;
    double denom = E12 / E + kexSq - Q * (1.0 + 2.0 * kexSq * (pa * E1 + pb * E2) / (E12 + E * kexSq));
    double Rex = kex * Q / denom;
    return R1 * cosT * cosT + R20 * sinSq + Rex;
}

double fR1rho_Miloushev(const Data& point, double* p, std::vector<double>& dyda,
                        const std::vector<bool>& fixed)
{
    return finiteDifferences(R1rho_Miloushev, point, p, dyda, fixed);
}

int Funclib::Read_R1RHO_OFF_Funcs(int)
{
    const char* hdr = "R1rho";
    int i = Define_Func(fR1rho_off, "R1RHO_OFF", "f(phi,kex,R20)", hdr, 3, 2, 1);
    Define_Parm(i, "phi", 1e-5, 1e9, "10");
    Define_Parm(i, "kex", 1, 80000, "10");
    Define_Parm(i, "R20", 0.1, 50, "11");

    i = Define_Func(fR1rho_off_0, "R1RHO_OFF_0", "f(phi,kex,R20)", hdr, 4, 2, 1);
    Define_Parm(i, "phi", 1e-5, 1e9, "10");
    Define_Parm(i, "kex", 1, 80000, "10");
    Define_Parm(i, "R20", 0.1, 50, "11");

    i = Define_Func(fR1rho_off_1, "R1RHO_OFF_1", "f(phi,kex,R20)", hdr, 4, 2, 1);
    Define_Parm(i, "phi", 1e-5, 1e8, "10");
    Define_Parm(i, "kex", 1, 12000, "10");
    Define_Parm(i, "R20", 0.1, 50, "10");
    Define_Parm(i, "R1", 0.1, 10, "10");
    Define_Parm(i, "B1", 0.1, 10000, "01");

    i = Define_Func(fR1rho_off_2, "R1RHO_OFF_2", "f(dw,kex,papb,R20)", hdr, 4, 3, 1);
    Define_Parm(i, "dw", 1, 12000, "000");
    Define_Parm(i, "kex", 1, 12000, "100");
    Define_Parm(i, "papb", 0.001, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 50, "110");
    Define_Parm(i, "R1", 0.1, 10, "110");
    Define_Parm(i, "B1", 0.1, 10000, "001");

    i = Define_Func(fR1rho_Miloushev, "R1RHO_MILOUSHEV", "f(dw,kex,papb,R20)", hdr, 4, 3, 1);
    Define_Parm(i, "dw", 1, 12000, "100");
    Define_Parm(i, "kex", 1, 12000, "100");
    Define_Parm(i, "pb", 0.001, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 50, "101");
    Define_Parm(i, "R1", 0.1, 10, "101");
    return i;
}
