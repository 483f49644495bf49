// Independent references for the ZZ exchange and kinetic chain-position
// models, in long double: the two-site longitudinal exchange matrix
// exponentiated by scaling and squaring, binding equilibria solved by
// bisection, and chain sums written out term by term.
#ifndef TEST_ZZ_KINETIC_REFERENCE_H
#define TEST_ZZ_KINETIC_REFERENCE_H

#include <algorithm>
#include <cmath>

#include "Bisect.h"

namespace zzref {

using ld = long double;

struct M2 {
    ld a11, a12, a21, a22;
};

inline M2 mul(const M2& x, const M2& y)
{
    return {x.a11 * y.a11 + x.a12 * y.a21, x.a11 * y.a12 + x.a12 * y.a22,
            x.a21 * y.a11 + x.a22 * y.a21, x.a21 * y.a12 + x.a22 * y.a22};
}

// exp(A) for a 2x2 matrix with nonnegative off-diagonal entries. Shifted by
// its smallest diagonal entry, A - mu*I is nonnegative: every Taylor term is
// nonnegative and nothing cancels, so the series may run at a large norm and
// few squarings (each doubles the relative error) remain. The shift's factor
// goes into the scaled step before squaring.
inline M2 expMetzler(const M2& A)
{
    ld mu = std::min(A.a11, A.a22);
    M2 C{A.a11 - mu, A.a12, A.a21, A.a22 - mu};
    ld norm = std::max(C.a11 + C.a12, C.a21 + C.a22);
    int s = 0;
    while (norm > 4000.0L) {
        norm *= 0.5L;
        ++s;
    }
    ld scale = std::ldexp(1.0L, -s);
    M2 Cs{C.a11 * scale, C.a12 * scale, C.a21 * scale, C.a22 * scale};
    M2 sum{1, 0, 0, 1}, term{1, 0, 0, 1};
    for (int k = 1; k < 20000; ++k) {
        term = mul(term, Cs);
        ld inv = 1.0L / k;
        term = {term.a11 * inv, term.a12 * inv, term.a21 * inv, term.a22 * inv};
        sum = {sum.a11 + term.a11, sum.a12 + term.a12, sum.a21 + term.a21, sum.a22 + term.a22};
        bool converged = term.a11 <= 1e-22L * sum.a11 && term.a12 <= 1e-22L * sum.a12 &&
                         term.a21 <= 1e-22L * sum.a21 && term.a22 <= 1e-22L * sum.a22;
        if (k > norm && converged) break;
    }
    ld e = std::exp(mu * scale);
    M2 P{sum.a11 * e, sum.a12 * e, sum.a21 * e, sum.a22 * e};
    for (int i = 0; i < s; ++i) P = mul(P, P);
    return P;
}

// Free ligand of A + B <-> AB (totals A0, B; dissociation constant Kd):
// AB = B - L and Kd*(B - L) = (A0 - (B - L))*L, by bisection on [0, B].
inline ld freeLigand(ld Kd, ld A0, ld B)
{
    return bisect([&](ld L) { return (A0 - (B - L)) * L - Kd * (B - L); }, 0.0L, B);
}

struct ZZCase {
    double I0, kon, koff, R10f, R10b, A0, B0;
    double conc, t;
    const char* what;
};

// Free-state magnetisation after the mixing time t, all of it in the free
// state at t = 0; kon in 10^6 M^-1 s^-1.
inline ld zzFree(const ZZCase& c)
{
    ld Kd = (ld)c.koff / (1e6L * c.kon);
    ld L = freeLigand(Kd, c.A0, (ld)c.conc * c.B0);
    ld k1 = 1e6L * c.kon * L;
    ld t = c.t;
    // d(Mf, Mb)/dt = [[-(R10f + k1), koff], [k1, -(R10b + koff)]] (Mf, Mb)
    M2 A{-(c.R10f + k1) * t, (ld)c.koff * t, k1 * t, -(c.R10b + (ld)c.koff) * t};
    return c.I0 * expMetzler(A).a11;
}

// 1 - a^j for a close to 1 without cancellation.
inline ld oneMinusPow(ld a, ld j)
{
    return a > 0.5L ? -std::expm1(j * std::log1p(a - 1.0L)) : 1.0L - std::pow(a, j);
}

// (N + 1) - sum_{j=0..N} a^j, summed over the chain's positions.
inline ld chainSumDeficit(ld a, int N)
{
    ld sum = 0.0L;
    for (int j = 0; j <= N; ++j) sum += oneMinusPow(a, j);
    return sum;
}

// Complex x of the equilibrium (c3 - x)(c4 - x) = K x, by bisection on
// [0, min(c3, c4)].
inline ld complexOf(ld K, ld c3, ld c4)
{
    return bisect([&](ld x) { return (c3 - x) * (c4 - x) - K * x; }, 0.0L, std::min(c3, c4));
}

struct ChainPoint {
    double t, N, n, c3, c4;
};

// "Model10": rate k*(a^n + b^(N-n+1) - 2) with k = kcat*w*x/c4, w the
// inverse summed deficit and x the complex at K = w*kd.
inline ld model10Ref(const ChainPoint& q, ld i0, ld a, ld b, ld kd, ld kcat)
{
    int N = (int)q.N;
    ld u = chainSumDeficit(a, N) + chainSumDeficit(b, N);
    ld S = -oneMinusPow(a, q.n) - oneMinusPow(b, q.N - q.n + 1);
    if (S == 0.0L) return i0;
    ld w = 1.0L / u;
    ld K = w * kd;
    ld keff = q.c4 > 0 ? kcat * w * complexOf(K, q.c3, q.c4) / q.c4
                       : kcat * w * q.c3 / (K + q.c3);   // limit c4 -> 0
    return i0 * std::exp(q.t * S * keff);
}

// "Model20": rates kcat1, kcat2 times q*c/(c4*kd), with c and q the free
// concentrations at K = kd/(2*deficit(a)).
inline ld model20Ref(const ChainPoint& q, ld i0, ld a, ld kd, ld kcat1, ld kcat2)
{
    int N = (int)q.N;
    ld G = chainSumDeficit(a, N);
    ld rate = -oneMinusPow(a, q.N - q.n + 1) * kcat2 - oneMinusPow(a, q.n) * kcat1;
    if (rate == 0.0L) return i0;
    ld K = kd / (2.0L * G);
    ld factor;
    if (q.c4 > 0) {
        ld x = complexOf(K, q.c3, q.c4);
        factor = (q.c4 - x) * (q.c3 - x) / (q.c4 * kd);
    } else {
        factor = q.c3 / (kd + 2.0L * G * q.c3);   // limit c4 -> 0
    }
    return i0 * std::exp(q.t * rate * factor);
}

inline ld model1Ref(const ChainPoint& q, ld i0, ld a, ld b, ld k)
{
    return i0 * std::exp(k * (std::pow(a, (ld)q.n) + std::pow(b, (ld)(q.N - q.n + 1)) - 2.0L) * q.t);
}

inline ld model2Ref(const ChainPoint& q, ld i0, ld a, ld k1, ld k2)
{
    ld z = ((std::pow(a, (ld)q.n) - 1.0L) * k1 + (std::pow(a, (ld)(q.N - q.n + 1)) - 1.0L) * k2) * q.t;
    return i0 * std::exp(z);
}

}  // namespace zzref

#endif
