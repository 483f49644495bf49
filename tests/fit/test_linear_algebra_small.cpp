// Small-matrix routines against the BLAS and LAPACK forms of the same
// products, and the closed-form 2 x 2 eigen-decomposition against its
// defining identity A·V = V·diag(lambda).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "LinearAlgebra.h"

namespace {

std::vector<double> filled(int count, double seed)
{
    std::vector<double> v(count);
    for (int k = 0; k < count; ++k) v[k] = std::sin(seed * (k + 1) + 0.3 * k * k);
    return v;
}

void expectClose(const std::vector<double>& a, const std::vector<double>& b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tol) << k;
}

}  // namespace

TEST(SmallMatrices, ProductsAgreeWithBlas)
{
    for (int n : {1, 2, 3, 4}) {
        int m = 2 * n * n;
        std::vector<double> A = filled(m, 1.1), B = filled(m, 2.3), d = filled(2 * n, 0.7), x = filled(2 * n, 1.9);
        std::vector<double> big(m), small(m), vbig(2 * n), vsmall(2 * n);
        zmat_mlt(n, A.data(), B.data(), big.data());
        zmat_mlt_small(n, A.data(), B.data(), small.data());
        expectClose(small, big, 1e-14);
        zmat_vmlt(n, A.data(), x.data(), vbig.data());
        zmat_vmlt_small(n, A.data(), x.data(), vsmall.data());
        expectClose(vsmall, vbig, 1e-14);
        zdmat_mlt(n, A.data(), d.data(), B.data(), big.data());
        zdmat_mlt_small(n, A.data(), d.data(), B.data(), small.data());
        expectClose(small, big, 1e-14);
        for (int p : {0, 1, 2, 3, 6}) {
            zmat_pow(n, A.data(), p, big.data());
            zmat_pow_small(n, A.data(), p, small.data());
            expectClose(small, big, 1e-12);
        }
    }
}

TEST(SmallMatrices, ClosedFormEigenvectorsDecomposeTwoByTwo)
{
    using cd = std::complex<double>;
    // Exchange matrices with and without a frequency, a triangular one and
    // one with a diagonal that cancels in a + d.
    const std::vector<std::vector<double>> cases = {
        {30.0, 0.0, -30.0, 0.0, -570.0, 0.0, 570.0, -900.0},
        {1.0, 2.0, 3.0, -1.0, 0.5, 0.25, -2.0, 4.0},
        {5.0, 0.0, 0.0, 0.0, 1.0, 0.0, -3.0, 0.0},
        {1e4, 1.0, -2.0, 0.0, 3.0, 0.0, -1e4, 1.0},
    };
    for (const std::vector<double>& A : cases) {
        double V[8], Vinv[8], lambda[4];
        ASSERT_EQ(zmat_eig_small(2, A.data(), V, Vinv, lambda), 0);
        double scale = 0.0;
        for (double v : A) scale = std::max(scale, std::fabs(v));
        // V·diag(lambda)·Vinv rebuilds A, and V·Vinv is the identity.
        double R[8], I[8];
        zdmat_mlt_small(2, V, lambda, Vinv, R);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(R[k], A[k], 1e-12 * scale) << k;
        zmat_mlt_small(2, V, Vinv, I);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(I[k], (k == 0 || k == 6) ? 1.0 : 0.0, 1e-12) << k;
        cd sum(lambda[0] + lambda[2], lambda[1] + lambda[3]);
        EXPECT_NEAR(sum.real(), A[0] + A[6], 1e-12 * scale);
        EXPECT_NEAR(sum.imag(), A[1] + A[7], 1e-12 * scale);
    }
}

TEST(SmallMatrices, NonFiniteInputGivesNaN)
{
    double A[8] = {1.0, 0.0, NAN, 0.0, 0.0, 0.0, 1.0, 0.0};
    double V[8], Vinv[8], lambda[4];
    EXPECT_EQ(zmat_eig_small(2, A, V, Vinv, lambda), ZMAT_NOT_FINITE);
    for (double v : Vinv) EXPECT_TRUE(std::isnan(v));
}
