// Fixed-order matrix kernels against the BLAS and LAPACK forms of the same
// products, the closed-form 2 x 2 eigen-decomposition against its defining
// identity A·V = V·diag(lambda), the exponential without eigenvectors
// against closed forms, and the store of recent results that the propagator
// models keep their decompositions in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "FixedComplex.h"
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
        zfix_dmlt<2>(V, lambda, Vinv, R);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(R[k], A[k], 1e-12 * scale) << k;
        zfix_mlt<2>(V, Vinv, I);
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

// --- fixed-order kernels ---

namespace {

template <int N>
void expectKernelsAgree()
{
    constexpr int m = zfix_size<N>;
    std::vector<double> A = filled(m, 1.3), B = filled(m, 0.4), d = filled(2 * N, 2.1), x = filled(2 * N, 0.9);
    std::vector<double> want(m), got(m), Bc(m), vwant(2 * N), vgot(2 * N);
    zmat_mlt(N, A.data(), B.data(), want.data());
    zfix_mlt<N>(A.data(), B.data(), got.data());
    expectClose(got, want, 1e-15);
    zmat_cnj(N, B.data(), Bc.data());
    zmat_mlt(N, A.data(), Bc.data(), want.data());
    zfix_mlt<N, true>(A.data(), B.data(), got.data());
    expectClose(got, want, 1e-15);
    zdmat_mlt(N, A.data(), d.data(), B.data(), want.data());
    zfix_dmlt<N>(A.data(), d.data(), B.data(), got.data());
    expectClose(got, want, 1e-15);
    zmat_vmlt(N, A.data(), x.data(), vwant.data());
    zfix_vmlt<N>(A.data(), x.data(), vgot.data());
    expectClose(vgot, vwant, 1e-15);
    for (int i = 0; i < N; ++i) EXPECT_EQ(zfix_row_re<N>(A.data(), i, x.data()), vgot[2 * i]);
    // Powers of a contraction, as the propagators are: every bit of p.
    for (double& v : A) v *= 0.5 / N;
    for (int p : {0, 1, 2, 3, 5, 8, 13, 40, 63}) {
        zmat_pow(N, A.data(), p, want.data());
        zfix_pow<N>(A.data(), p, got.data());
        double scale = 0.0;
        for (double v : want) scale = std::max(scale, std::fabs(v));
        expectClose(got, want, 1e-13 * scale + 1e-300);
    }
    // A contraction times 2^-100 to the 40th power, 2^-4000 beyond the
    // doubles: the scaled power is that of the contraction, 2^-4000 apart.
    std::vector<double> small(m), scaledPower(m), power(m);
    for (int k = 0; k < m; ++k) small[k] = std::ldexp(A[k], -100);
    zfix_pow<N>(A.data(), 40, power.data());
    double scale = zfix_pow_scaled<N, 256>(small.data(), 40, scaledPower.data());
    double largest = 0.0;
    for (int k = 0; k < m; ++k) {
        scaledPower[k] = std::ldexp(scaledPower[k], static_cast<int>(scale) + 4000);
        largest = std::max(largest, std::fabs(power[k]));
    }
    expectClose(scaledPower, power, 1e-13 * largest);
}

}  // namespace

TEST(FixedOrderMatrices, KernelsAgreeWithTheGeneralRoutines)
{
    expectKernelsAgree<2>();
    expectKernelsAgree<3>();
}

TEST(FixedOrderMatrices, DecompositionIsThatOfTheGeneralRoutinesAndSaysWhetherItIsSound)
{
    // An exchange matrix of each order, and the two-state matrix whose
    // eigenvalues meet (equal rates, shift equal to kex).
    const double two[8] = {300.0, 0.0, -300.0, 0.0, -500.0, 0.0, 500.0, -900.0};
    double three[18] = {};
    const double k[3][3] = {{0.0, 150.0, 100.0}, {1500.0, 0.0, 400.0}, {1200.0, 30.0, 0.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            three[idxr(j, i, 3)] = -k[i][j];
            three[idxr(i, i, 3)] += k[i][j];
        }
    three[idxi(1, 1, 3)] = -800.0;
    three[idxi(2, 2, 3)] = 1300.0;
    double V[18], Vinv[18], lambda[6], V2[18], Vinv2[18], lambda2[6];
    ASSERT_TRUE(zfix_eig<2>(two, lambda, V, Vinv));
    zmat_eig_small(2, two, V2, Vinv2, lambda2);
    EXPECT_EQ(std::vector<double>(V, V + 8), std::vector<double>(V2, V2 + 8));
    EXPECT_EQ(std::vector<double>(Vinv, Vinv + 8), std::vector<double>(Vinv2, Vinv2 + 8));
    ASSERT_TRUE(zfix_eig<3>(three, lambda, V, Vinv));
    zmat_eig(3, three, V2, Vinv2, lambda2);
    EXPECT_EQ(std::vector<double>(lambda, lambda + 6), std::vector<double>(lambda2, lambda2 + 6));
    EXPECT_EQ(std::vector<double>(Vinv, Vinv + 18), std::vector<double>(Vinv2, Vinv2 + 18));

    const double meeting[8] = {500.0, 0.0, -500.0, 0.0, -500.0, 0.0, 500.0, -1000.0};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zfix_eig<2>(meeting, lambda, V, Vinv));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Relaxation matrix is singular. Check the input file.\n");
    const double notFinite[8] = {NAN, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0};
    EXPECT_FALSE(zfix_eig<2>(notFinite, lambda, V, Vinv));
    double threeNaN[18];
    std::copy(three, three + 18, threeNaN);
    threeNaN[4] = NAN;
    EXPECT_FALSE(zfix_eig<3>(threeNaN, lambda, V, Vinv));
}

TEST(RecentResults, KeepsSoundResultsUntilPushedOutAndReturnsWhatAComputationWould)
{
    struct Counted {
        double value = 0.0;
    };
    RecentResults<2, Counted, 4> kept;
    int computed = 0;
    auto result = [&](double a, double b, bool sound = true) -> const Counted& {
        const double key[2] = {a, b};
        return kept.recall(key, [&](Counted& c) {
            ++computed;
            c.value = a + 10.0 * b;
            return sound;
        });
    };
    auto ask = [&](double a, double b, bool sound = true) { return result(a, b, sound).value; };
    // A sweep: two keys, point after point; each is computed once.
    for (int point = 0; point < 5; ++point) {
        EXPECT_EQ(ask(1.0, 2.0), 21.0);
        EXPECT_EQ(ask(3.0, 4.0), 43.0);
    }
    EXPECT_EQ(computed, 2);
    // Keys equal in value but not in bits are different keys.
    EXPECT_EQ(ask(-0.0, 0.0), 0.0);
    EXPECT_EQ(ask(0.0, 0.0), 0.0);
    EXPECT_EQ(computed, 4);
    // A result that is not sound is computed at every call.
    ask(5.0, 5.0, false);
    ask(5.0, 5.0, false);
    EXPECT_EQ(computed, 6);
    // Four more keys push out the first ones, which come back computed anew.
    for (double k : {6.0, 7.0, 8.0, 9.0}) ask(k, k);
    computed = 0;
    EXPECT_EQ(ask(1.0, 2.0), 21.0);
    EXPECT_EQ(computed, 1);
    // The result just returned survives the next call, even when it is the
    // oldest one kept and the next call needs a slot.
    for (double k : {10.0, 11.0, 12.0, 13.0}) ask(k, k);
    const Counted& held = result(10.0, 10.0);
    ask(20.0, 20.0);
    EXPECT_EQ(held.value, 110.0);
}

TEST(SmallMatrices, ExponentialWithoutEigenvectorsOfDefectiveAndStiffMatrices)
{
    // Jordan blocks, whose exponentials are polynomials times exp(t a), and
    // an upper-triangular matrix with a state a billion times faster than
    // the others: exp has entry (0, 2) = b (exp(t a) - exp(t c))/(a - c).
    using cd = std::complex<double>;
    const cd a(-3.0, 2.0);
    const double t = 0.7;
    std::vector<double> two = {a.real(), a.imag(), 0.0, 0.0, 1.0, 0.0, a.real(), a.imag()};
    std::vector<double> E2(8);
    zmat_expm(2, t, two.data(), E2.data());
    cd e = std::exp(t * a);
    expectClose(E2, {e.real(), e.imag(), 0.0, 0.0, t * e.real(), t * e.imag(), e.real(), e.imag()}, 1e-15);

    std::vector<double> three(18, 0.0);
    for (int i = 0; i < 3; ++i) {
        three[2 * (i + 3 * i)] = a.real();
        three[2 * (i + 3 * i) + 1] = a.imag();
    }
    three[2 * (0 + 3 * 1)] = three[2 * (1 + 3 * 2)] = 1.0;
    std::vector<double> E3(18), want(18, 0.0);
    zmat_expm(3, t, three.data(), E3.data());
    const cd upper[3][3] = {{e, t * e, 0.5 * t * t * e}, {0.0, e, t * e}, {0.0, 0.0, e}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            want[2 * (i + 3 * j)] = upper[i][j].real();
            want[2 * (i + 3 * j) + 1] = upper[i][j].imag();
        }
    expectClose(E3, want, 1e-15);

    // The fast rate and its coupling also far beyond the square root of the
    // largest double, where (a - c) times itself overflows.
    for (double scale : {1.0, 1e160, 1e290}) {
        const double slowA = -700.0, slowB = -1300.0, fast = -3e12 * scale, b = 2.5e12 * scale;
        std::vector<double> stiff(18, 0.0);
        stiff[2 * (0 + 3 * 0)] = slowA;
        stiff[2 * (1 + 3 * 1)] = slowB;
        stiff[2 * (1 + 3 * 1) + 1] = 400.0;
        stiff[2 * (2 + 3 * 2)] = fast;
        stiff[2 * (0 + 3 * 2)] = b;
        ASSERT_EQ(zmat_fast_state(3, stiff.data()), 2);
        const double tau = 1e-3;
        zmat_expm(3, tau, stiff.data(), E3.data());
        cd eB = std::exp(tau * cd(slowB, 400.0));
        double coupling = b * std::exp(tau * slowA) / (slowA - fast);
        EXPECT_NEAR(E3[0], std::exp(tau * slowA), 1e-15) << scale;
        EXPECT_NEAR(E3[2 * (1 + 3 * 1)], eB.real(), 1e-15) << scale;
        EXPECT_NEAR(E3[2 * (1 + 3 * 1) + 1], eB.imag(), 1e-15) << scale;
        EXPECT_NEAR(E3[2 * (0 + 3 * 2)], coupling, 1e-15 * std::fabs(coupling)) << scale;
        EXPECT_EQ(E3[2 * (2 + 3 * 2)], 0.0) << scale;
    }
    EXPECT_EQ(zmat_fast_state(3, three.data()), -1);

    // Decays far beyond the doubles keep their digits as E·2^scale: the
    // Jordan block at t·a = -2100 + 1400i, and a stiff matrix whose slow
    // state decays by e^-2100 beside one 1e10 times faster.
    double log2Scale = 0.0;
    const double T = 700.0;
    zmat_expm(2, T, two.data(), E2.data(), &log2Scale);
    cd eScaled = std::exp(T * a - log2Scale * std::log(2.0));
    EXPECT_LT(log2Scale, -2000.0);
    expectClose(E2, {eScaled.real(), eScaled.imag(), 0.0, 0.0, T * eScaled.real(), T * eScaled.imag(),
                     eScaled.real(), eScaled.imag()},
                1e-10 * T * std::abs(eScaled));
    const double slowA = -700.0, fast = -7e12, b = 2.5e12, tau = 3.0;
    std::vector<double> decaying(18, 0.0);
    decaying[2 * (0 + 3 * 0)] = slowA;
    decaying[2 * (1 + 3 * 1)] = -1300.0;
    decaying[2 * (2 + 3 * 2)] = fast;
    decaying[2 * (0 + 3 * 2)] = b;
    zmat_expm(3, tau, decaying.data(), E3.data(), &log2Scale);
    double slowScaled = std::exp(tau * slowA - log2Scale * std::log(2.0));
    EXPECT_NEAR(E3[0], slowScaled, 1e-12 * slowScaled);
    EXPECT_NEAR(E3[2 * (0 + 3 * 2)], b * slowScaled / (slowA - fast), 1e-12 * slowScaled);
}
