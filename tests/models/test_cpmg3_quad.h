// The three-site CPMG double echo in quad precision (__float128, 113-bit
// significand), without eigenvectors: the half-echo propagator from a Taylor
// series with scaling and squaring, and the decay of the echo train from
// the spectral radius of the double-echo propagator by Gelfand's formula,
// rho(Q) = lim |Q^n|^(1/n), over n = 2^64 echoes. Squaring a propagator of
// a step h that is 1 - lambda·h for a slow state keeps lambda to
// 1e-34·|R·t|, so one rate may exceed the others by some 1e18 before the
// reference loses digits.
#ifndef TEST_CPMG3_QUAD_H
#define TEST_CPMG3_QUAD_H

#include <array>
#include <cmath>

#include "test_cpmg3_support.h"

namespace cpmg3quad {

using qd = __float128;

struct qc {
    qd re = 0, im = 0;
};

inline qc operator+(qc a, qc b) { return {a.re + b.re, a.im + b.im}; }
inline qc operator*(qc a, qc b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline qc scaled(qc a, qd s) { return {a.re * s, a.im * s}; }
inline qd magnitude(qd x) { return x < 0 ? -x : x; }

using QMat = std::array<qc, 9>;   // row-major 3x3

inline QMat mul(const QMat& a, const QMat& b)
{
    QMat c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[3 * i + j] = c[3 * i + j] + a[3 * i + k] * b[3 * k + j];
    return c;
}

inline QMat conj(QMat a)
{
    for (qc& v : a) v.im = -v.im;
    return a;
}

inline qd largestPart(const QMat& a)
{
    qd m = 0;
    for (const qc& v : a) m = std::max(m, std::max(magnitude(v.re), magnitude(v.im)));
    return m;
}

// Divides a by the power of 2 that brings its largest part into [1/2, 2)
// and returns the power's exponent.
inline long takeOutPowerOf2(QMat& a)
{
    qd m = largestPart(a), f = 1;
    if (m == 0) return 0;
    long e = 0;
    for (; m * f >= 2; ++e) f *= 0.5;
    for (; m * f < 0.5; --e) f *= 2;
    for (qc& v : a) v = scaled(v, f);
    return e;
}

// exp(a) = m·2^log2Scale.
struct QExp {
    QMat m;
    long double log2Scale = 0;
};

inline QExp expm(QMat a)
{
    qd norm = 0;   // largest row sum
    for (int i = 0; i < 3; ++i) {
        qd row = 0;
        for (int j = 0; j < 3; ++j) row += magnitude(a[3 * i + j].re) + magnitude(a[3 * i + j].im);
        norm = std::max(norm, row);
    }
    int squarings = 0;
    qd f = 1;
    for (; norm * f > 0.125; ++squarings) f *= 0.5;
    for (qc& v : a) v = scaled(v, f);
    QExp r;
    QMat term{};
    for (int i = 0; i < 3; ++i) r.m[4 * i].re = term[4 * i].re = 1;
    for (int k = 1; k <= 22; ++k) {   // 8^-23/23! < 1e-40
        term = mul(term, a);
        for (qc& v : term) v = scaled(v, qd(1) / k);
        for (int i = 0; i < 9; ++i) r.m[i] = r.m[i] + term[i];
    }
    for (int s = 0; s < squarings; ++s) {
        r.m = mul(r.m, r.m);
        r.log2Scale = 2 * r.log2Scale + takeOutPowerOf2(r.m);
    }
    return r;
}

// ln rho(q·2^log2Scale).
inline long double logSpectralRadius(QMat q, long double log2Scale)
{
    long double perEcho = log2Scale + takeOutPowerOf2(q);   // log2 of the scale of q^n, over n
    long double weight = 1;
    for (int j = 0; j < 64; ++j) {
        q = mul(q, q);
        weight *= 0.5L;
        perEcho += weight * takeOutPowerOf2(q);
    }
    return (perEcho + weight * std::log2(static_cast<long double>(largestPart(q)))) * std::log(2.0L);
}

// R2eff - R20 of the three-site CPMG train at pulse rate nu, as
// cpmg3test::exactExchange: P = exp(L/(2 nu)) of the Bloch-McConnell matrix
// L (shifts wB, wC of B and C relative to A, rad/s) and the double echo
// (P·P*)·(P*·P) over 2/nu.
inline double exchange(double wB, double wC, const cpmg3test::Rates& k, double nu)
{
    const qd t = qd(0.5) / qd(nu);
    QMat L;
    L[0] = {-(qd(k.kAB) + k.kAC), 0};
    L[1] = {k.kBA, 0};
    L[2] = {k.kCA, 0};
    L[3] = {k.kAB, 0};
    L[4] = {-(qd(k.kBA) + k.kBC), wB};
    L[5] = {k.kCB, 0};
    L[6] = {k.kAC, 0};
    L[7] = {k.kBC, 0};
    L[8] = {-(qd(k.kCB) + k.kCA), wC};
    for (qc& v : L) v = scaled(v, t);
    QExp P = expm(L);
    QMat Pc = conj(P.m);
    QMat Q = mul(mul(P.m, Pc), mul(Pc, P.m));
    return static_cast<double>(-0.5L * nu * logSpectralRadius(Q, 4 * P.log2Scale));
}

}  // namespace cpmg3quad

#endif
