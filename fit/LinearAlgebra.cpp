#include "LinearAlgebra.h"

#include <cmath>
#include <cstddef>
#include <iostream>
#include <limits>
#include <new>

#include "Fatal.h"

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
