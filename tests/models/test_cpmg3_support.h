// Helpers for the three-state CPMG tests: the exact double-echo R2eff of a
// three-site exchange built from matrix exponentials (Taylor series with
// scaling and squaring) and a general eigenvalue solver, the two-state
// Carver-Richards expression, Eyring rates, and the free partner found from
// the mass balance by bisection.
#ifndef TEST_CPMG3_SUPPORT_H
#define TEST_CPMG3_SUPPORT_H

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>

#include "test_cpmg2_support.h"

extern "C" void zgeev_(const char* jobvl, const char* jobvr, const int* n, double* a,
                       const int* lda, double* w, double* vl, const int* ldvl, double* vr,
                       const int* ldvr, double* work, const int* lwork, double* rwork, int* info,
                       std::size_t jobvlLen, std::size_t jobvrLen);

namespace cpmg3test {

using cd = std::complex<double>;
using Mat3 = std::array<cd, 9>;   // row-major

using cpmgtest::expm;
using cpmgtest::mul;

inline Mat3 conj(const Mat3& a)
{
    Mat3 c;
    for (int i = 0; i < 9; ++i) c[i] = std::conj(a[i]);
    return c;
}

// Largest eigenvalue magnitude of a general complex 3x3 matrix.
inline double largestEigenvalueMagnitude(const Mat3& a)
{
    double A[18], w[6], vr[2], work[24], rwork[12];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            A[2 * (i + 3 * j)] = a[3 * i + j].real();
            A[2 * (i + 3 * j) + 1] = a[3 * i + j].imag();
        }
    int n = 3, one = 1, lwork = 12, info = 0;
    zgeev_("N", "N", &n, A, &n, w, vr, &one, vr, &one, work, &lwork, rwork, &info, 1, 1);
    if (info != 0) return std::nan("");
    double best = 0.0;
    for (int k = 0; k < 3; ++k) best = std::max(best, std::hypot(w[2 * k], w[2 * k + 1]));
    return best;
}

struct Rates {
    double kAB, kBA, kBC, kCB, kCA, kAC;
};

// R2eff - R20 of the three-site CPMG train at pulse rate nu: the half-echo
// propagator P = exp(L/(2 nu)) of the Bloch-McConnell matrix L (shifts wB,
// wC of B and C relative to A, in rad/s) and the double echo
// (P·P*)·(P*·P) over 2/nu.
inline double exactExchange(double wB, double wC, const Rates& k, double nu)
{
    const double t = 0.5 / nu;
    Mat3 L = {cd(-k.kAB - k.kAC, 0.0), cd(k.kBA, 0.0), cd(k.kCA, 0.0),
              cd(k.kAB, 0.0), cd(-k.kBA - k.kBC, wB), cd(k.kCB, 0.0),
              cd(k.kAC, 0.0), cd(k.kBC, 0.0), cd(-k.kCB - k.kCA, wC)};
    for (cd& v : L) v *= t;
    cpmgtest::ScaledExp<9> P = expm(L);
    Mat3 Pc = conj(P.m);
    Mat3 Q = mul(mul(P.m, Pc), mul(Pc, P.m));
    double logMu = std::log(largestEigenvalueMagnitude(Q)) + 4.0 * P.logScale;
    return -0.5 * nu * logMu;
}

// Two-state Carver-Richards R2eff - R20 for equal intrinsic rates, pulse
// rate nu = 1/tcp, shift w of B (rad/s), rates kAB = pB kex, kBA = pA kex.
inline double carverRichards(double w, double kAB, double kBA, double nu)
{
    using ld = long double;
    ld kex = ld(kAB) + kBA;
    ld pA = kBA / kex, pB = kAB / kex;
    ld psi = kex * kex - ld(w) * w;
    ld zeta = 2.0L * w * kex * (pB - pA);
    ld root = std::sqrt(psi * psi + zeta * zeta);
    ld Dp = 0.5L * (1.0L + (psi + 2.0L * w * w) / root);
    ld Dm = 0.5L * (-1.0L + (psi + 2.0L * w * w) / root);
    ld tcp = 1.0L / nu;
    ld etaP = tcp / std::sqrt(2.0L) * std::sqrt(psi + root);
    ld etaM = tcp / std::sqrt(2.0L) * std::sqrt(-psi + root);
    ld arg = Dp * std::cosh(etaP) - Dm * std::cos(etaM);
    return static_cast<double>(0.5L * (kex - nu * std::acosh(arg)));
}

constexpr double kBoverH = 2.0836644e10;
constexpr double gasR = 0.001985878;

inline double eyring(double T, double dH, double dS)
{
    return kBoverH * T * std::exp((-dH / T + dS) / gasR);
}

// Steady-state populations of the three-state exchange, from the kernel of
// the rate matrix by Gaussian elimination of two balance rows and the sum.
inline std::array<double, 3> steadyState(const Rates& k)
{
    double a[3][4] = {
        {-(k.kAB + k.kAC), k.kBA, k.kCA, 0.0},
        {k.kAB, -(k.kBA + k.kBC), k.kCB, 0.0},
        {1.0, 1.0, 1.0, 1.0}};
    for (int c = 0; c < 3; ++c) {
        int piv = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        for (int j = 0; j < 4; ++j) std::swap(a[c][j], a[piv][j]);
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            double f = a[r][c] / a[c][c];
            for (int j = 0; j < 4; ++j) a[r][j] -= f * a[c][j];
        }
    }
    return {a[0][3] / a[0][0], a[1][3] / a[1][1], a[2][3] / a[2][2]};
}

// Free partner L in [0, L0] with L + A0 * bound(L) = L0, by bisection.
inline double massBalance(double A0, double L0, const std::function<double(double)>& bound)
{
    double lo = 0.0, hi = L0;
    for (int it = 0; it < 200; ++it) {
        double mid = 0.5 * (lo + hi);
        if (mid + A0 * bound(mid) > L0)
            hi = mid;
        else
            lo = mid;
    }
    return 0.5 * (lo + hi);
}

// Rates of the two bind3c models at free partner L (kon per uM and s).
inline Rates rates1F2B(double L, double kon1, double koff1, double kon2, double koff2, double k12,
                       double k21)
{
    return {kon1 * 1e6 * L, koff1, k12, k21, koff2, kon2 * 1e6 * L};
}

inline Rates rates2F1B(double L, double kon1, double koff1, double kon2, double koff2, double k12,
                       double k21)
{
    return {k12, k21, kon2 * 1e6 * L, koff2, koff1, kon1 * 1e6 * L};
}

}  // namespace cpmg3test

#endif
