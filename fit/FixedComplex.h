#ifndef KIVAR_FIXEDCOMPLEX_H
#define KIVAR_FIXEDCOMPLEX_H

#include <cmath>
#include <cstring>

#include "LinearAlgebra.h"

// Complex matrices of a fixed small order N (the 2 x 2 and 3 x 3 exchange
// matrices that the propagator models handle for every data point), inline,
// in the layout of LinearAlgebra.h: column-major, each value as its real
// part followed by its imaginary part. Plain real arithmetic, in the order
// of the BLAS products: no library complex multiplication or division.
// Outputs must not overlap inputs.

template <int N>
constexpr int zfix_size = 2 * N * N;

// (re, im) += a·b for the complex values at a and b, or a·conj(b) with conjB.
template <bool conjB>
inline void zfix_madd(const double* a, const double* b, double& re, double& im)
{
    if constexpr (conjB) {
        re += a[0] * b[0] + a[1] * b[1];
        im += a[1] * b[0] - a[0] * b[1];
    } else {
        re += a[0] * b[0] - a[1] * b[1];
        im += a[0] * b[1] + a[1] * b[0];
    }
}

// C = A·B, or A·conj(B) with conjB.
template <int N, bool conjB = false>
inline void zfix_mlt(const double* A, const double* B, double* C)
{
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            double re = 0.0, im = 0.0;
            for (int k = 0; k < N; ++k) zfix_madd<conjB>(A + 2 * (i + k * N), B + 2 * (k + j * N), re, im);
            C[2 * (i + j * N)] = re;
            C[2 * (i + j * N) + 1] = im;
        }
}

// y = A·x, or A·conj(x) with conjX.
template <int N, bool conjX = false>
inline void zfix_vmlt(const double* A, const double* x, double* y)
{
    for (int i = 0; i < N; ++i) {
        double re = 0.0, im = 0.0;
        for (int k = 0; k < N; ++k) zfix_madd<conjX>(A + 2 * (i + k * N), x + 2 * k, re, im);
        y[2 * i] = re;
        y[2 * i + 1] = im;
    }
}

// Real part of row i of A times x.
template <int N>
inline double zfix_row_re(const double* A, int i, const double* x)
{
    double re = 0.0, im = 0.0;
    for (int k = 0; k < N; ++k) zfix_madd<false>(A + 2 * (i + k * N), x + 2 * k, re, im);
    return re;
}

// C = A·diag(d)·B, as zdmat_mlt: the rows of B scaled by d, then the product.
template <int N>
inline void zfix_dmlt(const double* A, const double* d, const double* B, double* C)
{
    double T[zfix_size<N>];
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const double* b = B + 2 * (i + j * N);
            T[2 * (i + j * N)] = d[2 * i] * b[0] - d[2 * i + 1] * b[1];
            T[2 * (i + j * N) + 1] = d[2 * i] * b[1] + d[2 * i + 1] * b[0];
        }
    zfix_mlt<N>(A, T, C);
}

// Largest |re| or |im| among the elements of A.
template <int N>
inline double zfix_largest(const double* A)
{
    double m = 0.0;
    for (int k = 0; k < zfix_size<N>; ++k) {
        const double a = std::fabs(A[k]);
        if (a > m) m = a;
    }
    return m;
}

// Largest column sum of |re| + |im| of A: a bound on the norm of A that
// sets the scaling of a Taylor series.
template <int N>
inline double zfix_norm1(const double* A)
{
    double norm = 0.0;
    for (int j = 0; j < N; ++j) {
        double column = 0.0;
        for (int i = 0; i < N; ++i) column += std::fabs(A[2 * (i + j * N)]) + std::fabs(A[2 * (i + j * N) + 1]);
        norm = std::fmax(norm, column);
    }
    return norm;
}

// 2^e as a constant.
constexpr double zfix_two_to(int e)
{
    double r = 1.0;
    for (; e > 0; --e) r *= 2.0;
    for (; e < 0; ++e) r *= 0.5;
    return r;
}

// Where the largest part of A lies outside [2^-Limit, 2^Limit], A is scaled
// by the power of two that brings it to [1/2, 1), exactly. Returns the power
// taken out (A before = A after · 2^power), 0 where A is left as it is.
template <int N, int Limit>
inline int zfix_rescale(double* A)
{
    constexpr double low = zfix_two_to(-Limit), high = zfix_two_to(Limit);
    const double m = zfix_largest<N>(A);
    if (!(m < low || m > high) || m == 0.0 || !std::isfinite(m)) return 0;
    int exponent = 0;
    std::frexp(m, &exponent);
    for (int k = 0; k < zfix_size<N>; ++k) A[k] = std::ldexp(A[k], -exponent);
    return exponent;
}

// R·2^scale = A^p by repeated squaring (the identity for p <= 0); with
// Rescale, each factor is rescaled beyond 2^-Limit and 2^Limit
// (zfix_rescale). Returns scale.
template <int N, int Limit, bool Rescale>
inline double zfix_pow_steps(const double* A, int p, double* R)
{
    constexpr int size = zfix_size<N>;
    if (p <= 0) {
        for (int k = 0; k < size; ++k) R[k] = 0.0;
        for (int i = 0; i < N; ++i) R[2 * (i + i * N)] = 1.0;
        return 0.0;
    }
    double square[size], tmp[size];
    std::memcpy(square, A, sizeof square);
    double squareScale = 0.0, scale = 0.0;
    bool started = false;
    for (;;) {
        if (p & 1) {
            if (started) {
                zfix_mlt<N>(R, square, tmp);
                std::memcpy(R, tmp, sizeof tmp);
                if constexpr (Rescale) scale += squareScale + zfix_rescale<N, Limit>(R);
            } else {
                std::memcpy(R, square, sizeof square);
                scale = squareScale;
                started = true;
            }
        }
        p >>= 1;
        if (p == 0) return scale;
        zfix_mlt<N>(square, square, tmp);
        std::memcpy(square, tmp, sizeof tmp);
        if constexpr (Rescale) squareScale = 2.0 * squareScale + zfix_rescale<N, Limit>(square);
    }
}

// R = A^p by repeated squaring (the identity for p <= 0).
template <int N>
inline void zfix_pow(const double* A, int p, double* R)
{
    zfix_pow_steps<N, 0, false>(A, p, R);
}

// R·2^scale = A^p; returns scale. A power whose largest part leaves
// [2^-Limit, 2^Limit] is formed anew with every factor rescaled, so that a
// long product neither underflows nor overflows; within, R = A^p.
template <int N, int Limit>
inline double zfix_pow_scaled(const double* A, int p, double* R)
{
    constexpr double low = zfix_two_to(-Limit), high = zfix_two_to(Limit);
    zfix_pow_steps<N, Limit, false>(A, p, R);
    const double m = zfix_largest<N>(R);
    if (m >= low && m <= high) return 0.0;
    return zfix_pow_steps<N, Limit, true>(A, p, R);
}

// Eigenvalues, right eigenvectors (columns) and their inverse.
template <int N>
struct ZEigen {
    double lambda[2 * N];
    double V[zfix_size<N>];
    double Vinv[zfix_size<N>];
};

// The decomposition of zmat_eig_small: eigenvalues lambda, eigenvectors V
// and Vinv = V^-1 of M (closed form for N = 2, LAPACK for N = 3). Returns
// true when it is sound: a finite M whose V was inverted, so that no
// warning was written.
template <int N>
inline bool zfix_eig(const double* M, double* lambda, double* V, double* Vinv)
{
    if constexpr (N == 2) {
        if (zmat_eig_small(N, M, V, Vinv, lambda) != 0) return false;
        for (int k = 0; k < zfix_size<N>; ++k)
            if (!std::isfinite(Vinv[k])) return false;
        return true;
    } else {
        double copy[zfix_size<N>];
        std::memcpy(copy, M, sizeof copy);
        if (zmat_eig(N, copy, V, lambda) != 0) {
            zmat_inv(N, V, Vinv);
            return false;
        }
        return zmat_inv(N, V, Vinv) == 0;
    }
}

// The last results of an expensive function of a key of KeySize doubles,
// such as the eigen-decomposition of an exchange matrix that the points of a
// curve share. Keys compare bit for bit, so a hit returns what a new
// computation would. A sweep asks for the same keys in the same order (a
// value, then one per differenced parameter, point after point), so the
// slot asked for after the previous one is tried first.
template <int KeySize, class Value, int Size = 32>
class RecentResults {
public:
    // The result for key; compute(value) fills it on a miss and returns
    // whether it may be kept (a result that wrote a warning is computed
    // anew each time, so the warning comes with every call). The result
    // stays in place through the next call, which may take any other slot.
    template <class Compute>
    const Value& recall(const double* key, Compute compute)
    {
        int slot = follower[last];
        if (!holds(slot, key)) {
            slot = find(key);
            if (slot < 0) {
                if (next == last) next = (next + 1) % Size;
                slot = next;
                next = (next + 1) % Size;
                valid[slot] = false;
                std::memcpy(keys[slot], key, sizeof keys[slot]);
                valid[slot] = compute(values[slot]);
            }
            follower[last] = slot;
        }
        last = slot;
        return values[slot];
    }

private:
    bool holds(int slot, const double* key) const
    {
        return valid[slot] && std::memcmp(keys[slot], key, sizeof keys[slot]) == 0;
    }

    int find(const double* key) const
    {
        for (int s = 0; s < Size; ++s)
            if (holds(s, key)) return s;
        return -1;
    }

    double keys[Size][KeySize] = {};
    Value values[Size] = {};
    bool valid[Size] = {};
    int follower[Size] = {};
    int last = 0;
    int next = 0;
};

#endif
