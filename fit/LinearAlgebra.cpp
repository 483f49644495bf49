#include "LinearAlgebra.h"

#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <new>

#include "Fatal.h"
#include "FixedComplex.h"

extern "C" {
// Reference LAPACK/BLAS (gfortran ABI: every argument by address, the hidden
// lengths of character arguments last).
void zlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda,
             double* b, const int* ldb, std::size_t uploLen);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, std::size_t taLen,
            std::size_t tbLen);
void zgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t transLen);
void zgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void zgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void zgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* w, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
            const int* lwork, double* rwork, int* info, std::size_t jobvlLen,
            std::size_t jobvrLen);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
}

namespace {

const double ONE[2] = {1.0, 0.0};
const double ZERO[2] = {0.0, 0.0};
const int INC1 = 1;

// Work array of doubles (or ints): on the stack for the small matrices of the
// model families, on the heap only for larger ones.
template <typename T>
class Scratch {
public:
    explicit Scratch(int count)
    {
        if (count > INLINE) {
            heap = new (std::nothrow) T[count];
            if (!heap) fatal("ERROR: Unable to allocate memory in routine zmat\n");
        }
    }
    ~Scratch() { delete[] heap; }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* data() { return heap ? heap : local; }

private:
    static constexpr int INLINE = 2 * 8 * 8;
    T local[INLINE];
    T* heap = nullptr;
};

int zsize(int n) { return 2 * n * n; }

bool allFinite(int count, const double* a)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(a[k])) return false;
    return true;
}

void fillNaN(int count, double* a)
{
    for (int k = 0; k < count; ++k) a[k] = std::numeric_limits<double>::quiet_NaN();
}

void setIdentity(int n, double* A)
{
    for (int k = 0; k < zsize(n); ++k) A[k] = 0.0;
    for (int i = 0; i < n; ++i) A[idxr(i, i, n)] = 1.0;
}

// zgeev on A (destroyed); the caller has checked n > 0 and a finite A.
void eigen(int n, double* A, double* V, double* lambda)
{
    Scratch<double> work(4 * n);
    Scratch<double> rwork(2 * n);
    int lwork = 2 * n;
    int ldvl = 1;
    int info = 0;
    double noLeft[2];
    zgeev_("N", "V", &n, A, &n, lambda, noLeft, &ldvl, V, &n, work.data(), &lwork, rwork.data(),
           &info, 1, 1);
    if (info != 0) fatal("\nERROR: Eigenvectors of the relaxation matrix cannot be computed.\n");
}

}  // namespace

void zmat_cpy(int n, const double* A, double* B)
{
    if (n <= 0) return;
    zlacpy_("A", &n, &n, A, &n, B, &n, 1);
}

void zmat_mlt(int n, const double* A, const double* B, double* C)
{
    if (n <= 0) return;
    zgemm_("N", "N", &n, &n, &n, ONE, A, &n, B, &n, ZERO, C, &n, 1, 1);
}

void zmat_mlt(int n, const double* A, const double* B, const double* C, double* D)
{
    if (n <= 0) return;
    Scratch<double> AB(zsize(n));
    zmat_mlt(n, A, B, AB.data());
    zmat_mlt(n, AB.data(), C, D);
}

void zmat_mlt(int n, const double* A, const double* B, const double* C, const double* D,
              double* E)
{
    if (n <= 0) return;
    Scratch<double> AB(zsize(n));
    Scratch<double> ABC(zsize(n));
    zmat_mlt(n, A, B, AB.data());
    zmat_mlt(n, AB.data(), C, ABC.data());
    zmat_mlt(n, ABC.data(), D, E);
}

void zmat_vmlt(int n, const double* A, const double* x, double* y)
{
    if (n <= 0) return;
    zgemv_("N", &n, &n, ONE, A, &n, x, &INC1, ZERO, y, &INC1, 1);
}

void zmat_vmlt(int n, const double* A, const double* B, const double* x, double* y)
{
    if (n <= 0) return;
    Scratch<double> AB(zsize(n));
    zmat_mlt(n, A, B, AB.data());
    zmat_vmlt(n, AB.data(), x, y);
}

void zdmat_mlt(int n, const double* d, const double* A, double* C)
{
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double dr = d[idvr(i)], di = d[idvi(i)];
            double ar = A[idxr(i, j, n)], ai = A[idxi(i, j, n)];
            C[idxr(i, j, n)] = dr * ar - di * ai;
            C[idxi(i, j, n)] = dr * ai + di * ar;
        }
    }
}

void zdmat_mlt(int n, const double* A, const double* d, const double* B, double* C)
{
    if (n <= 0) return;
    Scratch<double> T(zsize(n));
    zdmat_mlt(n, d, B, T.data());
    zmat_mlt(n, A, T.data(), C);
}

void zmat_exp(int n, double t, const double* lambda, double* e)
{
    for (int k = 0; k < n; ++k) {
        double r = std::exp(t * lambda[idvr(k)]);
        double phase = t * lambda[idvi(k)];
        e[idvr(k)] = r * std::cos(phase);
        e[idvi(k)] = r * std::sin(phase);
    }
}

void zmat_cnj(int n, const double* A, double* B)
{
    for (int k = 0; k < n * n; ++k) {
        B[2 * k] = A[2 * k];
        B[2 * k + 1] = -A[2 * k + 1];
    }
}

int zmat_inv(int n, const double* A, double* B)
{
    if (n <= 0) return 0;
    if (!allFinite(zsize(n), A)) {
        fillNaN(zsize(n), B);
        return ZMAT_NOT_FINITE;
    }
    Scratch<int> ipiv(n);
    Scratch<double> work(4 * n);
    int lwork = 2 * n;
    int info = 0;
    zmat_cpy(n, A, B);
    zgetrf_(&n, &n, B, &n, ipiv.data(), &info);
    if (info == 0) zgetri_(&n, B, &n, ipiv.data(), work.data(), &lwork, &info);
    if (info == 0) return 0;
    std::cerr << "WARNING: Relaxation matrix is singular. Check the input file.\n";
    return info;
}

int zmat_eig(int n, double* A, double* V, double* lambda)
{
    if (n <= 0) return 0;
    if (!allFinite(zsize(n), A)) {
        fillNaN(zsize(n), V);
        fillNaN(2 * n, lambda);
        return ZMAT_NOT_FINITE;
    }
    eigen(n, A, V, lambda);
    return 0;
}

int zmat_eig(int n, const double* A, double* V, double* Vinv, double* lambda)
{
    if (n <= 0) return 0;
    if (!allFinite(zsize(n), A)) {
        fillNaN(zsize(n), V);
        fillNaN(zsize(n), Vinv);
        fillNaN(2 * n, lambda);
        return ZMAT_NOT_FINITE;
    }
    Scratch<double> copy(zsize(n));
    zmat_cpy(n, A, copy.data());
    eigen(n, copy.data(), V, lambda);
    zmat_inv(n, V, Vinv);
    return 0;
}

void zmat_pow(int n, const double* A, int p, double* R)
{
    if (n <= 0) return;
    if (p <= 0) {
        setIdentity(n, R);
        return;
    }
    // p products X·A alternate between R and T so that the last lands in R.
    Scratch<double> T(zsize(n));
    double* from = (p % 2 == 0) ? R : T.data();
    double* to = (from == R) ? T.data() : R;
    setIdentity(n, from);
    for (int k = 0; k < p; ++k) {
        zmat_mlt(n, from, A, to);
        double* swap = from;
        from = to;
        to = swap;
    }
}

void zmat_mltpow(int n, const double* A, const double* B, const double* C, const double* D,
                 int p, double* R)
{
    if (n <= 0) return;
    Scratch<double> ABCD(zsize(n));
    zmat_mlt(n, A, B, C, D, ABCD.data());
    zmat_pow(n, ABCD.data(), p, R);
}

int LM_solv(int n, const std::vector<std::vector<double>>& alpha,
            const std::vector<double>& beta, std::vector<double>& delta, double lambda)
{
    if (n <= 0) return 0;  // nothing to solve; LAPACK rejects a leading dimension of 0
    double* a = new (std::nothrow) double[static_cast<std::size_t>(n) * n];
    double* b = new (std::nothrow) double[n];
    int* ipiv = new (std::nothrow) int[n];
    if (!a || !b || !ipiv) fatal("ERROR: Unable to allocate memory in routine LM_solv\n");
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            a[i * n + j] = (i == j) ? alpha[i][j] * (1.0 + lambda) : alpha[i][j];
        b[i] = beta[i];
    }
    int nrhs = 1;
    int info = 0;
    dgesv_(&n, &nrhs, a, &n, ipiv, b, &n, &info);
    if (info == 0)
        for (int i = 0; i < n; ++i) delta[i] = b[i];
    delete[] a;
    delete[] b;
    delete[] ipiv;
    return info;
}

int LM_inv(int n, std::vector<std::vector<double>>& alpha)
{
    if (n <= 0) return 0;  // the inverse of an empty block is empty
    double* a = new (std::nothrow) double[static_cast<std::size_t>(n) * n];
    double* work = new (std::nothrow) double[n];
    int* ipiv = new (std::nothrow) int[n];
    if (!a || !work || !ipiv) fatal("ERROR: Unable to allocate memory in routine LM_inv\n");
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i * n + j] = alpha[i][j];
    int info = 0;
    dgetrf_(&n, &n, a, &n, ipiv, &info);
    int lwork = n;
    if (info == 0) dgetri_(&n, a, &n, ipiv, work, &lwork, &info);
    if (info == 0)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) alpha[i][j] = a[i * n + j];
    delete[] a;
    delete[] work;
    delete[] ipiv;
    return info;
}

// --- Small complex matrices ---

#include <complex>

namespace {

using cplx = std::complex<double>;

// The layout of a complex array is that of std::complex<double>.
const cplx* asComplex(const double* a) { return reinterpret_cast<const cplx*>(a); }
cplx* asComplex(double* a) { return reinterpret_cast<cplx*>(a); }

// Closed-form eigen-decomposition of [[a, b], [c, d]]: lambda = m ± D with
// m the mean of the diagonal, h = (a - d)/2 and D = sqrt(h² + bc), the sign
// of D chosen so that h + D suffers no cancellation. Eigenvectors
// (lambda1 - d, c) = (h + D, c) and (b, lambda2 - a) = (b, -(h + D)).
void eigen2(const cplx* A, cplx* V, cplx* Vinv, cplx* lambda)
{
    cplx a = A[0], c = A[1], b = A[2], d = A[3];
    cplx m = 0.5 * (a + d);
    cplx h = 0.5 * (a - d);
    cplx D = std::sqrt(h * h + b * c);
    if ((std::conj(h) * D).real() < 0.0) D = -D;
    cplx hD = h + D;
    lambda[0] = m + D;
    lambda[1] = m - D;
    // Columns: V(0,0), V(1,0), V(0,1), V(1,1).
    V[0] = hD;
    V[1] = c;
    V[2] = b;
    V[3] = -hD;
    // Scale each column to unit length, as LAPACK does.
    for (int j = 0; j < 2; ++j) {
        double len = std::hypot(std::abs(V[2 * j]), std::abs(V[2 * j + 1]));
        if (len > 0.0) {
            V[2 * j] /= len;
            V[2 * j + 1] /= len;
        }
    }
    cplx det = V[0] * V[3] - V[2] * V[1];
    if (det == 0.0 || !std::isfinite(std::abs(det))) {
        std::cerr << "WARNING: Relaxation matrix is singular. Check the input file.\n";
        fillNaN(8, reinterpret_cast<double*>(Vinv));
        return;
    }
    Vinv[0] = V[3] / det;
    Vinv[1] = -V[1] / det;
    Vinv[2] = -V[2] / det;
    Vinv[3] = V[0] / det;
}

}  // namespace

int zmat_eig_small(int n, const double* A, double* V, double* Vinv, double* lambda)
{
    if (n != 2) return zmat_eig(n, A, V, Vinv, lambda);
    if (!allFinite(zsize(n), A)) {
        fillNaN(zsize(n), V);
        fillNaN(zsize(n), Vinv);
        fillNaN(2 * n, lambda);
        return ZMAT_NOT_FINITE;
    }
    eigen2(asComplex(A), asComplex(V), asComplex(Vinv), asComplex(lambda));
    return 0;
}

// --- Exponentials without eigenvectors ---

namespace {

// exp(A) = E·2^scale: A scaled by 2^-s to a norm of at most 1/2, the Taylor
// series of degree 16 in Horner's form (remainder below 1e-19), squared s
// times, each square rescaled beyond 2^-32 (zfix_rescale). Returns scale.
template <int N>
double taylorExp(const double* A, double* E)
{
    constexpr int size = zfix_size<N>;
    const double norm = zfix_norm1<N>(A);
    if (!std::isfinite(norm)) {
        fillNaN(size, E);
        return 0.0;
    }
    int squarings = 0;
    if (norm > 0.5) {
        std::frexp(norm, &squarings);   // norm < 2^squarings
        ++squarings;
    }
    double S[size], T[size], ST[size];
    for (int k = 0; k < size; ++k) S[k] = std::ldexp(A[k], -squarings);
    setIdentity(N, T);
    for (int k = 16; k >= 1; --k) {
        zfix_mlt<N>(S, T, ST);
        for (int m = 0; m < size; ++m) T[m] = ST[m] / k;
        for (int i = 0; i < N; ++i) T[idxr(i, i, N)] += 1.0;
    }
    double scale = 0.0;
    for (int s = 0; s < squarings; ++s) {
        zfix_mlt<N>(T, T, ST);
        scale = 2.0 * scale + zfix_rescale<N, 32>(ST);
        std::memcpy(T, ST, sizeof T);
    }
    std::memcpy(E, T, sizeof T);
    return scale;
}

cplx entry3(const double* A, int i, int j) { return cplx(A[idxr(i, j, 3)], A[idxi(i, j, 3)]); }

// exp(A) of a 3 x 3 matrix with the fast state f. With P = [[I, 0], [X, 1]]
// (the fast state last), X the root of the Riccati equation
// c + d X - X S0 - X b X = 0 (S0 the slow block, b the fast column, c the
// fast row, d the fast diagonal), P^-1 A P = [[S, b], [0, phi]] with
// S = S0 + b X and phi = d - X b. Its exponential is [[exp S, Y], [0, exp phi]]
// with (S - phi) Y = (exp S - exp phi) b, and exp(A) = P (...) P^-1. X is
// small (|c/d|), so every product keeps the accuracy of the slow entries.
// exp(A) = E·2^scale with the scale of exp S (taylorExp); returns scale.
double splitExp3(const double* A, int f, double* E)
{
    const int slow[2] = {f == 0 ? 1 : 0, f == 2 ? 1 : 2};
    cplx d = entry3(A, f, f);
    cplx b[2], c[2], S0[2][2];
    for (int i = 0; i < 2; ++i) {
        b[i] = entry3(A, slow[i], f);
        c[i] = entry3(A, f, slow[i]);
        for (int j = 0; j < 2; ++j) S0[i][j] = entry3(A, slow[i], slow[j]);
    }
    // X = (X S0 + (X b) X - c)/d, from X = -c/d; each step gains the ratio
    // of the slow entries to d (below 1e-3).
    cplx X[2] = {-c[0] / d, -c[1] / d};
    for (int iter = 0; iter < 30; ++iter) {
        cplx Xb = X[0] * b[0] + X[1] * b[1];
        cplx next[2];
        for (int j = 0; j < 2; ++j) next[j] = (X[0] * S0[0][j] + X[1] * S0[1][j] + Xb * X[j] - c[j]) / d;
        double change = std::abs(next[0] - X[0]) + std::abs(next[1] - X[1]);
        X[0] = next[0];
        X[1] = next[1];
        if (!(change > 1e-17 * (std::abs(X[0]) + std::abs(X[1])))) break;
    }
    cplx phi = d - (X[0] * b[0] + X[1] * b[1]);
    double S[zfix_size<2>], expS[zfix_size<2>];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            cplx s = S0[i][j] + b[i] * X[j];
            S[idxr(i, j, 2)] = s.real();
            S[idxi(i, j, 2)] = s.imag();
        }
    const double scale = taylorExp<2>(S, expS);
    auto eS = [&expS](int i, int j) { return cplx(expS[idxr(i, j, 2)], expS[idxi(i, j, 2)]); };
    cplx ePhi = std::exp(phi - scale * std::log(2.0));
    // Y = (S - phi)^-1 (exp S - exp phi) b.
    cplx r[2];
    for (int i = 0; i < 2; ++i) r[i] = eS(i, 0) * b[0] + eS(i, 1) * b[1] - ePhi * b[i];
    cplx s00(S[0] - phi.real(), S[1] - phi.imag()), s10(S[2], S[3]), s01(S[4], S[5]);
    cplx s11(S[6] - phi.real(), S[7] - phi.imag());
    // The system scaled by a power of two to its largest entry: phi, and
    // with it r, may pass the square root of the largest double.
    double largest = 0.0;
    for (cplx v : {s00, s10, s01, s11})
        largest = std::fmax(largest, std::fmax(std::fabs(v.real()), std::fabs(v.imag())));
    int exponent = 0;
    std::frexp(largest, &exponent);
    for (cplx* v : {&s00, &s10, &s01, &s11, &r[0], &r[1]})
        *v = cplx(std::ldexp(v->real(), -exponent), std::ldexp(v->imag(), -exponent));
    cplx det = s00 * s11 - s01 * s10;
    cplx Y[2] = {(s11 * r[0] - s01 * r[1]) / det, (s00 * r[1] - s10 * r[0]) / det};
    auto put = [E](int i, int j, cplx v) {
        E[idxr(i, j, 3)] = v.real();
        E[idxi(i, j, 3)] = v.imag();
    };
    // exp(A) = [[eS - Y X, Y], [X (eS - Y X) - ePhi X, X Y + ePhi]].
    cplx top[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            top[i][j] = eS(i, j) - Y[i] * X[j];
            put(slow[i], slow[j], top[i][j]);
        }
    for (int i = 0; i < 2; ++i) put(slow[i], f, Y[i]);
    for (int j = 0; j < 2; ++j) put(f, slow[j], X[0] * top[0][j] + X[1] * top[1][j] - ePhi * X[j]);
    put(f, f, X[0] * Y[0] + X[1] * Y[1] + ePhi);
    return scale;
}

}  // namespace

int zmat_fast_state(int n, const double* A)
{
    if (n != 3) return -1;
    // |re| + |im| stands for the modulus: the test has a factor of 1000 to spare.
    auto size = [A](int i, int j) { return std::fabs(A[idxr(i, j, 3)]) + std::fabs(A[idxi(i, j, 3)]); };
    int f = 0;
    for (int i = 1; i < 3; ++i)
        if (size(i, i) > size(f, f)) f = i;
    double rest = 0.0, column = 0.0, row = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (i == f) continue;
        column = std::fmax(column, size(i, f));
        row = std::fmax(row, size(f, i));
        for (int j = 0; j < 3; ++j)
            if (j != f) rest = std::fmax(rest, size(i, j));
    }
    double diagonal = size(f, f);
    bool fast = diagonal > 1e3 * rest && diagonal > 1e3 * (column * row / diagonal);
    return fast ? f : -1;
}

void zmat_expm(int n, double t, const double* A, double* E, double* log2Scale)
{
    if (n != 2 && n != 3) return;
    double tA[zfix_size<3>];
    for (int k = 0; k < zsize(n); ++k) tA[k] = t * A[k];
    double scale = 0.0;
    int f = n == 3 ? zmat_fast_state(3, tA) : -1;
    if (n == 2)
        scale = taylorExp<2>(tA, E);
    else if (f >= 0 && std::isfinite(std::abs(entry3(tA, f, f))))
        scale = splitExp3(tA, f, E);
    else
        scale = taylorExp<3>(tA, E);
    if (log2Scale)
        *log2Scale = scale;
    else if (scale != 0.0) {
        const int power = static_cast<int>(std::fmax(-2048.0, std::fmin(scale, 2048.0)));
        for (int k = 0; k < zsize(n); ++k) E[k] = std::ldexp(E[k], power);
    }
}
