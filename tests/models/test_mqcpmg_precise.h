// A high-precision reference for the MQ-CPMG propagator models: every
// coherence pathway of the constant-time period propagated half echo by half
// echo with exponentials of the exchange generators, formed by a Taylor
// series with scaling and squaring in quadruple precision. No eigenvectors
// are needed, so defective (coalescing) and stiff generators are as exact
// as any other.
#ifndef TEST_MQCPMG_PRECISE_H
#define TEST_MQCPMG_PRECISE_H

#include <array>
#include <cmath>
#include <vector>

#include "test_mqcpmg_support.h"

namespace mqprecise {

#ifdef __SIZEOF_FLOAT128__
using Real = __float128;
#else
using Real = long double;
#endif

struct Cx {
    Real re = 0, im = 0;
};
inline Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx scaled(Cx a, Real s) { return {a.re * s, a.im * s}; }
inline Real absBound(Cx a) { return (a.re < 0 ? -a.re : a.re) + (a.im < 0 ? -a.im : a.im); }

// n x n complex matrix (n <= 3), row-major.
struct Mat {
    int n = 0;
    std::array<Cx, 9> a{};
    Cx& at(int i, int j) { return a[i * 3 + j]; }
    Cx at(int i, int j) const { return a[i * 3 + j]; }
};

inline Mat identity(int n)
{
    Mat r;
    r.n = n;
    for (int i = 0; i < n; ++i) r.at(i, i) = {1, 0};
    return r;
}

inline Mat mul(const Mat& x, const Mat& y)
{
    Mat r;
    r.n = x.n;
    for (int i = 0; i < x.n; ++i)
        for (int j = 0; j < x.n; ++j) {
            Cx s;
            for (int k = 0; k < x.n; ++k) s = s + x.at(i, k) * y.at(k, j);
            r.at(i, j) = s;
        }
    return r;
}

// exp(a): scaled to a norm below 1/16, 30 Taylor terms, squared back.
inline Mat expm(Mat a)
{
    Real norm = 0;
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < a.n; ++j) norm += absBound(a.at(i, j));
    int squarings = 0;
    Real scale = 1;
    while (norm * scale > Real(1) / 16) {
        scale /= 2;
        ++squarings;
    }
    for (Cx& v : a.a) v = scaled(v, scale);
    Mat r = identity(a.n), term = identity(a.n);
    for (int k = 1; k <= 30; ++k) {
        term = mul(term, a);
        for (Cx& v : term.a) v = scaled(v, Real(1) / k);
        for (int i = 0; i < 9; ++i) r.a[i] = r.a[i] + term.a[i];
    }
    for (int i = 0; i < squarings; ++i) r = mul(r, r);
    return r;
}

// Exchange between n states: rate[i][j] is the rate i -> j, pop the
// equilibrium populations, wN and wH the 15N and 1H offsets of each state
// (rad/s; state 0 is the reference).
struct System {
    int n = 2;
    Real rate[3][3] = {};
    Real pop[3] = {};
    Real wN[3] = {}, wH[3] = {};
};

// Two states from kAB and kBA; offsets of B.
inline System twoStates(Real kAB, Real kBA, Real wN, Real wH)
{
    System s;
    s.n = 2;
    s.rate[0][1] = kAB;
    s.rate[1][0] = kBA;
    s.pop[0] = kBA / (kAB + kBA);
    s.pop[1] = kAB / (kAB + kBA);
    s.wN[1] = wN;
    s.wH[1] = wH;
    return s;
}

// Three states from the six rates and their equilibrium populations.
inline System threeStates(const Real k[3][3], const Real pop[3], Real wBN, Real wBH, Real wCN, Real wCH)
{
    System s;
    s.n = 3;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s.rate[i][j] = i == j ? 0 : k[i][j];
        s.pop[i] = pop[i];
    }
    s.wN[1] = wBN;
    s.wH[1] = wBH;
    s.wN[2] = wCN;
    s.wH[2] = wCH;
    return s;
}

// Generator of the coherence whose frequency in state i is
// sN*wN[i] + sH*wH[i], times the time t: dm/dt = L m.
inline Mat generator(const System& s, int sN, int sH, Real t)
{
    Mat L;
    L.n = s.n;
    for (int i = 0; i < s.n; ++i) {
        Real out = 0;
        for (int j = 0; j < s.n; ++j) {
            if (j == i) continue;
            out += s.rate[i][j];
            L.at(j, i) = L.at(j, i) + Cx{s.rate[i][j] * t, 0};
        }
        L.at(i, i) = L.at(i, i) + Cx{-out * t, (sN * s.wN[i] + sH * s.wH[i]) * t};
    }
    return L;
}

// ln x for x beyond the range of doubles: powers of 2^64 taken out first.
inline double logOf(Real x)
{
    if (!(x > 0) || x - x != 0) return std::log(static_cast<double>(x));   // not positive, or infinite
    const Real big = Real(18446744073709551616.0);   // 2^64
    int powers = 0;
    for (; x > big; x /= big) ++powers;
    for (; x < 1 / big; x *= big) --powers;
    return std::log(static_cast<double>(x)) + powers * 64 * std::log(2.0);
}

// Exchange contribution to R2eff: 2*nEchoes refocusing pulses at
// (k - 1/2)/nu, the middle pulse at nEchoes/nu, the summed intensity of the
// most populated state (the first of equals) after the period, divided by T.
inline double exchangeR2(const System& s, int code, double nu, int nEchoes, double T)
{
    mqtest::Scheme sc = mqtest::scheme(code);
    Real half = Real(1) / (2 * Real(nu));
    // Half-echo propagators of every coherence met, by its sign pair.
    Mat Q[3][3];
    bool made[3][3] = {};
    int major = 0;
    for (int i = 1; i < s.n; ++i)
        if (s.pop[i] > s.pop[major]) major = i;
    Real sum = 0;
    int units = 4 * nEchoes;   // the period in half echoes
    for (auto start : sc.starts) {
        auto [sN, sH] = start;
        std::array<Cx, 3> m{};
        for (int i = 0; i < s.n; ++i) m[i] = {s.pop[i], 0};
        for (int u = 1; u <= units; ++u) {
            Mat& P = Q[sN + 1][sH + 1];
            if (!made[sN + 1][sH + 1]) {
                P = expm(generator(s, sN, sH, half));
                made[sN + 1][sH + 1] = true;
            }
            std::array<Cx, 3> next{};
            for (int i = 0; i < s.n; ++i)
                for (int k = 0; k < s.n; ++k) next[i] = next[i] + P.at(i, k) * m[k];
            m = next;
            if (u % 2 == 1) {   // a refocusing pulse
                sN *= sc.cpmgN;
                sH *= sc.cpmgH;
            } else if (u == 2 * nEchoes) {
                sN *= sc.midN;
                sH *= sc.midH;
            }
        }
        sum += m[major].re;
    }
    Real ratio = Real(sc.starts.size()) * s.pop[major] / sum;
    return logOf(ratio) / T;
}

}  // namespace mqprecise

#endif
