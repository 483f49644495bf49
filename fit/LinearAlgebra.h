#ifndef KIVAR_LINEARALGEBRA_H
#define KIVAR_LINEARALGEBRA_H

#include <vector>

// Dense square matrices through LAPACK and BLAS.
//
// Complex matrix of order n: 2n² doubles, column-major, each value as its
// real part followed by its imaginary part (LAPACK's COMPLEX*16 layout);
// leading dimension n. Complex vector: 2n doubles. A product's output must not
// overlap its factors. Every routine does nothing (and succeeds) for n <= 0.

inline int idxr(int i, int j, int n) { return 2 * (i + j * n); }
inline int idxi(int i, int j, int n) { return 2 * (i + j * n) + 1; }
inline int idvr(int i) { return 2 * i; }
inline int idvi(int i) { return 2 * i + 1; }

// Result of zmat_inv / zmat_eig when the input holds a NaN or an infinity:
// LAPACK is not called and every output entry is set to NaN, so a model
// built on it yields a value that is not finite.
const int ZMAT_NOT_FINITE = -1000;

// B = A.
void zmat_cpy(int n, const double* A, double* B);
// C = A·B.
void zmat_mlt(int n, const double* A, const double* B, double* C);
// D = (A·B)·C.
void zmat_mlt(int n, const double* A, const double* B, const double* C, double* D);
// E = ((A·B)·C)·D.
void zmat_mlt(int n, const double* A, const double* B, const double* C, const double* D,
              double* E);
// y = A·x.
void zmat_vmlt(int n, const double* A, const double* x, double* y);
// y = (A·B)·x.
void zmat_vmlt(int n, const double* A, const double* B, const double* x, double* y);
// C = diag(d)·A.
void zdmat_mlt(int n, const double* d, const double* A, double* C);
// C = A·diag(d)·B.
void zdmat_mlt(int n, const double* A, const double* d, const double* B, double* C);
// e[k] = exp(t·lambda[k]) for the n entries of the complex vector lambda.
void zmat_exp(int n, double t, const double* lambda, double* e);
// B = element-wise complex conjugate of A.
void zmat_cnj(int n, const double* A, double* B);
// B = A⁻¹. Returns the LAPACK info (0 = success); a singular matrix writes a
// warning; a non-finite A returns ZMAT_NOT_FINITE.
int zmat_inv(int n, const double* A, double* B);
// Eigenvalues lambda and right eigenvectors V (columns) of A; A is destroyed.
// Returns 0, or ZMAT_NOT_FINITE for a non-finite A.
int zmat_eig(int n, double* A, double* V, double* lambda);
// As above on a copy of A, and Vinv = V⁻¹ (0 also when V is singular).
int zmat_eig(int n, const double* A, double* V, double* Vinv, double* lambda);
// R = A^p (the identity for p <= 0).
void zmat_pow(int n, const double* A, int p, double* R);
// R = (((A·B)·C)·D)^p.
void zmat_mltpow(int n, const double* A, const double* B, const double* C, const double* D,
                 int p, double* R);

// Solves (alpha with its diagonal times 1 + lambda)·delta = beta over the
// leading n × n block. Returns the dgesv info; delta is written on success.
int LM_solv(int n, const std::vector<std::vector<double>>& alpha,
            const std::vector<double>& beta, std::vector<double>& delta, double lambda);
// Replaces the leading n × n block of alpha by its inverse; returns the LAPACK
// info, alpha unchanged on failure.
int LM_inv(int n, std::vector<std::vector<double>>& alpha);

// --- Small complex matrices (the 2 x 2 and 3 x 3 exchange matrices that the
// model families handle once or more per data point; their products are in
// FixedComplex.h).

// As the five-argument zmat_eig; a 2 x 2 matrix is decomposed in closed
// form, larger ones through zmat_eig. A singular V writes the warning of
// zmat_inv and leaves Vinv NaN.
int zmat_eig_small(int n, const double* A, double* V, double* Vinv, double* lambda);

// The state of a 3 x 3 matrix whose diagonal entry exceeds a thousand times
// every entry outside its row and column and every product of one entry of
// its column and one of its row over that diagonal (a stiff exchange matrix:
// one state left far faster than the others), or -1. Beside such a state an
// eigen-decomposition loses the small eigenvalues; -1 for n other than 3.
int zmat_fast_state(int n, const double* A);
// E = exp(t·A) for n = 2 or 3 without eigenvectors, so that it is accurate
// where they are nearly dependent (coalescing eigenvalues): a Taylor series
// with scaling and squaring. A fast state (zmat_fast_state) that t·A makes
// decay is first split off exactly by a similarity, so that the slow
// states keep their accuracy. With log2Scale, E·2^(*log2Scale) = exp(t·A)
// and E keeps its digits where exp(t·A) would underflow; without, E is
// exp(t·A) itself.
void zmat_expm(int n, double t, const double* A, double* E, double* log2Scale = nullptr);

#endif
