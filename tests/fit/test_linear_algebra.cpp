// Complex and real matrix routines, checked against plain complex arithmetic
// written here (products, a Taylor series for the matrix exponential).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <vector>

#include "LinearAlgebra.h"

namespace {

using cd = std::complex<double>;
using CMat = std::vector<cd>;  // column-major, n × n

// Quiet NaN used as an eigenvalue that lies past the compared entries in the elementwise
// exponential test, and as a bad matrix entry in nonFiniteChild.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Reads 2·n·n doubles, with real and imaginary parts interleaved per entry, so a must hold at
// least that many; it is the inverse of toLayout.
CMat fromLayout(int n, const std::vector<double>& a)
{
    CMat m(n * n);
    for (int k = 0; k < n * n; ++k) m[k] = cd(a[2 * k], a[2 * k + 1]);
    return m;
}

// Entry k's real part goes to 2k and its imaginary part to 2k + 1, e.g. m[1] = (3, 4) gives a[2] =
// 3 and a[3] = 4, the layout the library routines take.
std::vector<double> toLayout(const CMat& m)
{
    std::vector<double> a(2 * m.size());
    for (size_t k = 0; k < m.size(); ++k) {
        a[2 * k] = m[k].real();
        a[2 * k + 1] = m[k].imag();
    }
    return a;
}

// Plain triple loop over column-major entries, (i, j) at i + j·n; c starts at zero because each
// entry is accumulated with +=.
CMat product(int n, const CMat& a, const CMat& b)
{
    CMat c(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) c[i + j * n] += a[i + k * n] * b[k + j * n];
    return c;
}

CMat identity(int n)
{
    CMat m(n * n, 0.0);
    for (int i = 0; i < n; ++i) m[i + i * n] = 1.0;
    return m;
}

// exp(M) by scaling, a Taylor series and repeated squaring.
CMat expm(int n, CMat m)
{
    // The largest entry modulus times n bounds the matrix norm, and halving until it is at most
    // 0.5 makes the Taylor series converge fast: a largest entry of 3 with n = 3 gives 9, and five
    // halvings bring it to 0.28, so squarings = 5.
    double norm = 0.0;
    for (const cd& v : m) norm = std::max(norm, std::abs(v));
    int squarings = 0;
    while (norm * n > 0.5) {
        norm /= 2.0;
        ++squarings;
    }
    // Divides by 2^squarings, which matches the halvings applied to norm.
    for (cd& v : m) v /= std::pow(2.0, squarings);
    // term holds M^k/k!, built from the previous term by one product and one division, so no
    // factorial or power is formed directly; with the norm at most 0.5 the 29 terms leave a
    // remainder far below double precision.
    CMat sum = identity(n), term = identity(n);
    for (int k = 1; k < 30; ++k) {
        term = product(n, term, m);
        for (cd& v : term) v /= double(k);
        for (int i = 0; i < n * n; ++i) sum[i] += term[i];
    }
    // Undoes the scaling, since exp(M) = exp(M/2^s)^(2^s) is s successive squarings.
    for (int s = 0; s < squarings; ++s) sum = product(n, sum, sum);
    return sum;
}

void expectNear(const CMat& want, const std::vector<double>& got, double tol)
{
    // ASSERT_EQ returns from the helper on a size mismatch, so the loop below never indexes past
    // got.
    ASSERT_EQ(2 * want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(want[k].real(), got[2 * k], tol) << "entry " << k;
        EXPECT_NEAR(want[k].imag(), got[2 * k + 1], tol) << "entry " << k;
    }
}

// A deterministic complex matrix with entries of order one.
CMat sample(int n, int seed)
{
    // Sine and cosine keep the entries within [-1, 1], and each seed gives a different matrix, so
    // A, B, C and D in a test differ.
    CMat m(n * n);
    for (int k = 0; k < n * n; ++k)
        m[k] = cd(std::sin(1.3 * k + seed), std::cos(0.7 * k * seed + 0.4));
    return m;
}

// A three-site exchange matrix of the kind the CPMG models propagate.
CMat exchangeMatrix()
{
    // The diagonal holds minus the relaxation rate and the outgoing rates plus an imaginary
    // offset; (i, j) off the diagonal is the rate into i from j, so the real part of column 0 sums
    // to -12 - 120 + 120 = -12.
    const double k12 = 120.0, k21 = 30.0, k23 = 45.0, k32 = 200.0;
    CMat r(9, 0.0);
    // Returns a reference into r at column-major position i + 3j, so the assignments below write
    // straight into the matrix.
    auto at = [&](int i, int j) -> cd& { return r[i + 3 * j]; };
    at(0, 0) = cd(-12.0 - k12, 0.0);
    at(1, 1) = cd(-15.0 - k21 - k23, 800.0);
    at(2, 2) = cd(-20.0 - k32, -300.0);
    at(0, 1) = k21;
    at(1, 0) = k12;
    at(1, 2) = k32;
    at(2, 1) = k23;
    return r;
}

TEST(ComplexMatrix, IndexFunctionsAddressTheColumnMajorLayout)
{
    // (1, 2) in a 3 × 3 matrix is complex entry 1 + 2·3 = 7, whose real part is at 14 and
    // imaginary part at 15; vector entry 4 sits at 8 and 9.
    EXPECT_EQ(2 * (1 + 2 * 3), idxr(1, 2, 3));
    EXPECT_EQ(2 * (1 + 2 * 3) + 1, idxi(1, 2, 3));
    EXPECT_EQ(8, idvr(4));
    EXPECT_EQ(9, idvi(4));
}

TEST(ComplexMatrix, ProductsMatchPlainComplexArithmetic)
{
    const int n = 3;
    CMat a = sample(n, 1), b = sample(n, 2), c = sample(n, 3), d = sample(n, 4);
    auto A = toLayout(a), B = toLayout(b), C = toLayout(c), D = toLayout(d);
    std::vector<double> out(2 * n * n);

    // The tolerances widen as more products are chained, since each product adds rounding.
    zmat_mlt(n, A.data(), B.data(), out.data());
    expectNear(product(n, a, b), out, 1e-13);

    // The four-argument overload is expected to give (A·B)·C, and the five-argument one (A·B·C)·D.
    zmat_mlt(n, A.data(), B.data(), C.data(), out.data());
    expectNear(product(n, product(n, a, b), c), out, 1e-12);

    zmat_mlt(n, A.data(), B.data(), C.data(), D.data(), out.data());
    expectNear(product(n, product(n, product(n, a, b), c), d), out, 1e-12);

    zmat_cpy(n, A.data(), out.data());
    // Vector equality compares every double exactly, so the copy must be bit for bit.
    EXPECT_EQ(A, out);
}

TEST(ComplexMatrix, MatrixVectorProducts)
{
    const int n = 3;
    CMat a = sample(n, 5), b = sample(n, 6);
    CMat x = {cd(1.0, -2.0), cd(0.5, 0.25), cd(-3.0, 1.0)};
    auto A = toLayout(a), B = toLayout(b), X = toLayout(x);
    std::vector<double> y(2 * n);

    // Reference m·x in plain complex arithmetic, summing over column k of m.
    auto times = [&](const CMat& m) {
        CMat r(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) r[i] += m[i + k * n] * x[k];
        return r;
    };
    zmat_vmlt(n, A.data(), X.data(), y.data());
    expectNear(times(a), y, 1e-13);
    // The four-argument form is expected to apply A·B to x.
    zmat_vmlt(n, A.data(), B.data(), X.data(), y.data());
    expectNear(times(product(n, a, b)), y, 1e-12);
}

TEST(ComplexMatrix, DiagonalProducts)
{
    const int n = 3;
    CMat a = sample(n, 7), b = sample(n, 8);
    CMat d = {cd(2.0, 1.0), cd(-1.0, 0.5), cd(0.0, 3.0)};
    // The full diagonal matrix is only for the reference; zdmat_mlt takes just the n diagonal
    // entries as an interleaved vector.
    CMat diag(n * n, 0.0);
    for (int i = 0; i < n; ++i) diag[i + i * n] = d[i];
    auto A = toLayout(a), B = toLayout(b), Dv = toLayout(d);
    std::vector<double> out(2 * n * n);

    // With the vector first the result is D·A; the four-argument form puts D in the middle, A·D·B.
    zdmat_mlt(n, Dv.data(), A.data(), out.data());
    expectNear(product(n, diag, a), out, 1e-13);
    zdmat_mlt(n, A.data(), Dv.data(), B.data(), out.data());
    expectNear(product(n, product(n, a, diag), b), out, 1e-12);
}

TEST(ComplexMatrix, ElementwiseExponential)
{
    // n = 2 reads only the first two eigenvalues, so the NaN third one must not affect the first
    // four output doubles.
    CMat lambda = {cd(-2.0, 3.0), cd(0.5, -1.0), cd(nan, nan)};
    auto L = toLayout(lambda);
    std::vector<double> e(6);

    zmat_exp(2, 0.3, L.data(), e.data());
    expectNear({std::exp(0.3 * lambda[0]), std::exp(0.3 * lambda[1])},
               std::vector<double>(e.begin(), e.begin() + 4), 1e-14);

    // t = 0 gives 1 whatever lambda holds (finite entries).
    zmat_exp(2, 0.0, L.data(), e.data());
    // Tolerance 0.0 demands exactly 1 + 0i.
    expectNear({1.0, 1.0}, std::vector<double>(e.begin(), e.begin() + 4), 0.0);
}

TEST(ComplexMatrix, ConjugateFlipsEveryImaginarySign)
{
    // Four interleaved entries; zero imaginary parts negate to -0.0, which compares equal to 0.0,
    // hence the signbit checks.
    std::vector<double> A = {1.0, 0.0, 2.0, -3.0, -4.0, 5.0, 6.0, 0.0};
    std::vector<double> B(8);
    zmat_cnj(2, A.data(), B.data());
    EXPECT_EQ((std::vector<double>{1.0, -0.0, 2.0, 3.0, -4.0, -5.0, 6.0, -0.0}), B);
    EXPECT_TRUE(std::signbit(B[1]));
    EXPECT_TRUE(std::signbit(B[7]));
}

TEST(ComplexMatrix, InverseTimesMatrixIsIdentity)
{
    const int n = 4;
    CMat a = sample(n, 9);
    auto A = toLayout(a);
    std::vector<double> B(2 * n * n);
    // A return of 0 means success; the check is A times the computed inverse.
    ASSERT_EQ(0, zmat_inv(n, A.data(), B.data()));
    expectNear(identity(n), toLayout(product(n, a, fromLayout(n, B))), 1e-12);
}

TEST(ComplexMatrix, SingularInverseWarnsAndReturnsInfo)
{
    // Second column twice the first.
    std::vector<double> A = {1.0, 1.0, 2.0, 0.0, 2.0, 2.0, 4.0, 0.0};
    std::vector<double> B(8);
    // Captures stderr so the warning text can be compared in full.
    testing::internal::CaptureStderr();
    int info = zmat_inv(2, A.data(), B.data());
    EXPECT_EQ("WARNING: Relaxation matrix is singular. Check the input file.\n",
              testing::internal::GetCapturedStderr());
    EXPECT_GT(info, 0);
}

TEST(ComplexMatrix, EigenDecompositionReconstructsTheMatrix)
{
    const int n = 3;
    CMat r = exchangeMatrix();
    auto R = toLayout(r);
    std::vector<double> V(2 * n * n), Vinv(2 * n * n), lambda(2 * n);
    // The five-argument form returns V, its inverse and the eigenvalues, and must leave R as it
    // was.
    ASSERT_EQ(0, zmat_eig(n, R.data(), V.data(), Vinv.data(), lambda.data()));
    EXPECT_EQ(toLayout(r), R) << "the five-argument form works on a copy";

    CMat v = fromLayout(n, V), vinv = fromLayout(n, Vinv);
    CMat diag(n * n, 0.0);
    // Eigenvalues come interleaved, read through idvr and idvi.
    for (int i = 0; i < n; ++i) diag[i + i * n] = cd(lambda[idvr(i)], lambda[idvi(i)]);
    expectNear(identity(n), toLayout(product(n, v, vinv)), 1e-12);
    // Looser tolerance, as entries of r reach about 800 in modulus and the reconstruction error
    // scales with them.
    expectNear(r, toLayout(product(n, product(n, v, diag), vinv)), 1e-9);

    // The four-argument form gives the same eigenvalues and destroys A.
    auto R2 = toLayout(r);
    std::vector<double> V2(2 * n * n), lambda2(2 * n);
    ASSERT_EQ(0, zmat_eig(n, R2.data(), V2.data(), lambda2.data()));
    for (int k = 0; k < 2 * n; ++k) EXPECT_NEAR(lambda[k], lambda2[k], 1e-9);
}

TEST(ComplexMatrix, PropagatorFromEigenvectorsEqualsMatrixExponential)
{
    const int n = 3;
    const double t = 0.004;
    CMat r = exchangeMatrix();
    auto R = toLayout(r);
    std::vector<double> V(2 * n * n), Vinv(2 * n * n), lambda(2 * n), e(2 * n), P(2 * n * n);
    ASSERT_EQ(0, zmat_eig(n, R.data(), V.data(), Vinv.data(), lambda.data()));
    // exp(t·R) = V·diag(exp(t·lambda))·Vinv when R = V·diag(lambda)·Vinv, which P forms with the
    // diagonal-in-the-middle product.
    zmat_exp(n, t, lambda.data(), e.data());
    zdmat_mlt(n, V.data(), e.data(), Vinv.data(), P.data());

    CMat rt = r;
    for (cd& v : rt) v *= t;
    // For expm the largest entry of t·R is about 0.004·805 = 3.2, times n = 3 gives 9.7, so five
    // squarings are used.
    expectNear(expm(n, rt), P, 1e-12);
}

TEST(ComplexMatrix, PowersLandInTheResultForEveryParity)
{
    const int n = 2;
    CMat a = sample(n, 11);
    auto A = toLayout(a);
    const auto Asaved = A;
    CMat want = identity(n);
    for (int p = 0; p <= 3; ++p) {
        // Prefilled with 99 so a power that leaves R unwritten fails; p = 0 must give the
        // identity.
        std::vector<double> R(2 * n * n, 99.0);
        zmat_pow(n, A.data(), p, R.data());
        expectNear(want, R, 1e-13);
        want = product(n, want, a);
    }
    // zmat_pow must not alter its input.
    EXPECT_EQ(Asaved, A);

    std::vector<double> R(2 * n * n, 99.0);
    // A negative power is expected to give exactly the identity.
    zmat_pow(n, A.data(), -3, R.data());
    expectNear(identity(n), R, 0.0);
}

TEST(ComplexMatrix, ProductPower)
{
    const int n = 2;
    CMat a = sample(n, 12), b = sample(n, 13), c = sample(n, 14), d = sample(n, 15);
    auto A = toLayout(a), B = toLayout(b), C = toLayout(c), D = toLayout(d);
    CMat abcd = product(n, product(n, product(n, a, b), c), d);
    std::vector<double> R(2 * n * n);
    // Expected to give (A·B·C·D)^3.
    zmat_mltpow(n, A.data(), B.data(), C.data(), D.data(), 3, R.data());
    expectNear(product(n, product(n, abcd, abcd), abcd), R, 1e-11);
}

// Reference LAPACK stops the whole process with status 0 on a NaN matrix in
// zgeev or a leading dimension of 0; these run in a child that must reach its
// own exit code (42 when every check held).
void nonFiniteChild()
{
    const int n = 2;
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf}) {
        // The bad value is the real part of complex entry 1.
        std::vector<double> A = {1.0, 0.0, bad, 0.0, 0.5, 1.0, 2.0, 0.0};
        std::vector<double> V(8, 0.0), Vinv(8, 0.0), lambda(4, 0.0), B(8, 0.0);
        // Each exit code names the check that failed, so the death test's expected 42 means all of
        // them held.
        if (zmat_eig(n, A.data(), V.data(), Vinv.data(), lambda.data()) != ZMAT_NOT_FINITE)
            std::exit(2);
        // Every output of the failed decomposition must be NaN, not left at its zero fill.
        for (const auto* out : {&V, &Vinv, &lambda})
            for (double v : *out)
                if (!std::isnan(v)) std::exit(3);
        // A is reused here because the five-argument call above leaves it unchanged.
        if (zmat_eig(n, A.data(), V.data(), lambda.data()) != ZMAT_NOT_FINITE) std::exit(4);
        if (zmat_inv(n, A.data(), B.data()) != ZMAT_NOT_FINITE) std::exit(5);
        for (double v : B)
            if (!std::isnan(v)) std::exit(6);
    }
    std::exit(42);
}

void emptyChild()
{
    // With n = 0 the routines should read and write nothing, so one two-double buffer serves as
    // every argument.
    double none[2] = {0.0, 0.0};
    if (zmat_inv(0, none, none) != 0) std::exit(2);
    if (zmat_eig(0, none, none, none) != 0) std::exit(3);
    if (zmat_eig(0, none, none, none, none) != 0) std::exit(4);
    zmat_mlt(0, none, none, none);
    zmat_vmlt(0, none, none, none);
    zmat_pow(0, none, 2, none);
    std::vector<std::vector<double>> alpha;
    std::vector<double> beta, delta;
    if (LM_solv(0, alpha, beta, delta, 0.1) != 0) std::exit(5);
    if (LM_inv(0, alpha) != 0) std::exit(6);
    std::exit(42);
}

TEST(ComplexMatrix, NonFiniteInputNeverReachesLapack)
{
    // EXPECT_EXIT runs the function in a child process; the empty pattern accepts any stderr.
    EXPECT_EXIT(nonFiniteChild(), testing::ExitedWithCode(42), "");
}

TEST(ComplexMatrix, EmptyMatricesSucceedWithoutLapack)
{
    EXPECT_EXIT(emptyChild(), testing::ExitedWithCode(42), "");
}

using RMat = std::vector<std::vector<double>>;

TEST(RealMatrix, SolveUsesTheDampedLeadingBlock)
{
    // Rows longer than n and a longer gradient: only the 2 × 2 block counts.
    RMat alpha = {{4.0, 1.0, 99.0}, {1.0, 3.0, 99.0}, {99.0, 99.0, 99.0}};
    std::vector<double> beta = {1.0, 2.0, 99.0};
    std::vector<double> delta(3, -7.0);

    // Solves alpha·delta = beta on the leading n × n block only, writing delta[0..n-1].
    ASSERT_EQ(0, LM_solv(2, alpha, beta, delta, 0.0));
    // By Cramer's rule with det = 4·3 - 1 = 11: a = (3 - 2)/11 and b = (8 - 1)/11.
    EXPECT_NEAR(1.0 / 11.0, delta[0], 1e-15);  // 4a + b = 1, a + 3b = 2
    EXPECT_NEAR(7.0 / 11.0, delta[1], 1e-15);
    // The entry beyond n keeps its -7.
    EXPECT_EQ(-7.0, delta[2]);

    // lambda = 0.5: diagonal 6 and 4.5.
    ASSERT_EQ(0, LM_solv(2, alpha, beta, delta, 0.5));
    // Damping multiplies the diagonal by 1 + lambda: 4 → 6 and 3 → 4.5, so det = 27 - 1 = 26.
    const double det = 6.0 * 4.5 - 1.0;
    EXPECT_NEAR((4.5 * 1.0 - 1.0 * 2.0) / det, delta[0], 1e-15);
    EXPECT_NEAR((6.0 * 2.0 - 1.0 * 1.0) / det, delta[1], 1e-15);
}

TEST(RealMatrix, SingularSolveReturnsInfoAndLeavesDelta)
{
    // Second row is twice the first, so the block is singular.
    RMat alpha = {{1.0, 2.0}, {2.0, 4.0}};
    std::vector<double> beta = {1.0, 1.0};
    std::vector<double> delta = {5.0, 6.0};
    EXPECT_GT(LM_solv(2, alpha, beta, delta, 0.0), 0);
    // On failure delta keeps its earlier values.
    EXPECT_EQ((std::vector<double>{5.0, 6.0}), delta);
}

TEST(RealMatrix, InverseOfTheLeadingBlock)
{
    RMat alpha = {{4.0, 1.0, 2.0, 8.0}, {1.0, 3.0, 0.5, 8.0}, {2.0, 0.5, 5.0, 8.0},
                  {8.0, 8.0, 8.0, 8.0}};
    const RMat original = alpha;
    // Inverts the leading 3 × 3 block in place; the fourth row and column must stay 8.
    ASSERT_EQ(0, LM_inv(3, alpha));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += original[i][k] * alpha[k][j];
            EXPECT_NEAR(i == j ? 1.0 : 0.0, s, 1e-14);
        }
    EXPECT_EQ(original[3], alpha[3]);
    EXPECT_EQ(8.0, alpha[0][3]);
}

TEST(RealMatrix, SingularInverseLeavesTheMatrix)
{
    // Proportional rows make the matrix singular; on failure alpha must be left as it was.
    RMat alpha = {{1.0, 2.0}, {2.0, 4.0}};
    const RMat original = alpha;
    EXPECT_GT(LM_inv(2, alpha), 0);
    EXPECT_EQ(original, alpha);
}

}  // namespace
