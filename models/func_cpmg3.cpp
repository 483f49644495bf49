// Three-state CPMG relaxation dispersion: the 3x3 exchange-relaxation matrix
// is diagonalised once for all pulse rates of a curve (a stiff one, with one
// rate far above the others, is exponentiated by a Taylor series instead),
// the magnetisation is propagated through one CPMG echo, and R2eff comes
// from the largest eigenvalue of the double-echo propagator, taken in closed
// form from its characteristic cubic.
#include "func_cpmg3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>

#include "BracketedRoot.h"
#include "FixedComplex.h"
#include "FuncLib.h"
#include "LinearAlgebra.h"

namespace {

using cd = std::complex<double>;

constexpr double kBoverH = 2.0836644e10;   // Eyring prefactor (s^-1 K^-1)
constexpr double gasR = 0.001985878;       // kcal mol^-1 K^-1
constexpr double perMicroMolar = 1e6;      // kon is given per uM and s
const double notFinite = std::numeric_limits<double>::quiet_NaN();

// Eyring rate of a barrier dH (kcal/mol), dS (kcal/mol/K) at temperature T.
double eyring(double T, double dH, double dS)
{
    return kBoverH * T * std::exp((-dH / T + dS) / gasR);
}

cd element(const double* M, int i, int j)
{
    return cd(M[idxr(i, j, 3)], M[idxi(i, j, 3)]);
}

// det(G - y·I) of a 3x3 complex G with a real characteristic polynomial,
// formed from the elements of G, and its derivative in y.
void shiftedDeterminant(const cd (&G)[3][3], double y, double& value, double& slope)
{
    const cd a = G[0][0] - y, b = G[1][1] - y, c = G[2][2] - y;
    const cd minorBC = b * c - G[1][2] * G[2][1];
    value = (a * minorBC - G[0][1] * (G[1][0] * c - G[1][2] * G[2][0])
             + G[0][2] * (G[1][0] * G[2][1] - b * G[2][0])).real();
    slope = -(minorBC + a * c - G[0][2] * G[2][0] + a * b - G[0][1] * G[1][0]).real();
}

// Largest eigenvalue of the double-echo propagator M~·conj(M~), where M~ is
// the echo propagator M on and above the diagonal and the detailed-balance
// image conj(m_XY)·pY/pX below it. With S = diag(sqrt(p)), H = S^-1·M~·S is
// Hermitian and H·conj(H) has the same eigenvalues. The cubic is solved in
// the variable shifted by the mean eigenvalue, so that the nearly equal
// eigenvalues of fast pulsing keep their digits.
double largestEchoEigenvalue(const double* M, const double* pops)
{
    cd H[3][3];
    for (int i = 0; i < 3; ++i) {
        H[i][i] = M[idxr(i, i, 3)];
        for (int j = i + 1; j < 3; ++j) {
            H[i][j] = element(M, i, j) * std::sqrt(pops[j] / pops[i]);
            H[j][i] = std::conj(H[i][j]);
        }
    }
    cd G[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            G[i][j] = H[i][0] * std::conj(H[0][j]) + H[i][1] * std::conj(H[1][j])
                      + H[i][2] * std::conj(H[2][j]);
    double mean = (G[0][0] + G[1][1] + G[2][2]).real() / 3.0;
    for (int i = 0; i < 3; ++i) G[i][i] -= mean;
    // Shifted cubic y^3 - 3q·y - det = 0 (its trace is 0).
    cd sumSq = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) sumSq += G[i][j] * G[j][i];
    double q = sumSq.real() / 6.0;
    double det = (G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1])
                  - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0])
                  + G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0])).real();
    double rootQ = std::sqrt(q);
    double r = det / (2.0 * q * rootQ);
    double theta = std::acos(r);
    double y;
    if (std::isfinite(theta))
        y = 2.0 * rootQ * std::cos(theta / 3.0);
    else   // rounding put r outside [-1, 1]: the limits of the formula at r = +-1
        y = r > 0.0 ? 2.0 * rootQ : rootQ;
    // Towards r = -1 the two largest eigenvalues meet, and q and det, each
    // rounded to 1e-16 of the spread, fix them only to 1e-16/sqrt(1 + r) of it,
    // 1e-8 where they meet. Newton steps on det(G - y·I) formed from the
    // elements find the largest eigenvalue of G itself to 1e-16 of the echo's
    // decay: started above it, they descend onto it.
    const double closePair = 1e-4;
    if (std::isfinite(r) && 1.0 + r < closePair) {
        double above = y + 1e-6 * rootQ, value, slope;
        shiftedDeterminant(G, above, value, slope);
        if (value < 0.0) {
            for (int step = 0; step < 64 && value < 0.0 && slope < 0.0; ++step) {
                double next = above - value / slope;
                if (!(next < above)) break;
                above = next;
                shiftedDeterminant(G, above, value, slope);
            }
            y = above;
        }
    }
    return mean + y;
}

// Steady state of the exchange: each population is the cofactor sum of the
// rates that feed it, so none is formed as a difference.
void steadyState(double* pops, double kAB, double kBA, double kBC, double kCB, double kCA,
                 double kAC)
{
    double D = (kBA + kBC) * (kCA + kAC) + (kBA + kAC) * kCB + (kBC + kCA + kCB) * kAB;
    double invD = 1.0 / D;
    pops[0] = (kBC * kCA + kBA * (kCA + kCB)) * invD;
    pops[1] = (kAC * kCB + (kCA + kCB) * kAB) * invD;
    pops[2] = (kAB * kBC + kAC * (kBA + kBC)) * invD;
}

// The exchange-relaxation matrix R: columns are the source states, and the
// off-diagonal elements are real.
void exchangeMatrix(double* R, double wB, double wC, double kAB, double kBA, double kBC,
                    double kCB, double kCA, double kAC, double R2A, double R2B, double R2C)
{
    for (int k = 0; k < zfix_size<3>; ++k) R[k] = 0.0;
    R[idxr(0, 0, 3)] = kAB + kAC + R2A;
    R[idxr(1, 0, 3)] = -kAB;
    R[idxr(2, 0, 3)] = -kAC;
    R[idxr(0, 1, 3)] = -kBA;
    R[idxr(1, 1, 3)] = kBA + kBC + R2B;
    R[idxi(1, 1, 3)] = -wB;
    R[idxr(2, 1, 3)] = -kBC;
    R[idxr(0, 2, 3)] = -kCA;
    R[idxr(1, 2, 3)] = -kCB;
    R[idxr(2, 2, 3)] = kCB + kCA + R2C;
    R[idxi(2, 2, 3)] = -wC;
}

// An eigen-decomposition finds the decay rates to about 1e-16 of the
// largest element of R. Where one state is left at more than 1e5 s^-1 (1e-16
// of it is 1e-10 of the smallest R20) and ten times faster than any other
// state is left or precesses, the slow decays that make R2eff would lose
// their digits beside it: the propagator is then built without eigenvectors,
// with errors that follow the slower rates.
bool isStiff(const double* R)
{
    const double stiffRate = 1e5, stiffRatio = 10.0;
    double fastest = 0.0, others = 0.0;
    for (int s = 0; s < 3; ++s) {
        double exits = R[idxr(s, s, 3)];
        others = std::fmax(others, std::fmin(fastest, exits));
        fastest = std::fmax(fastest, exits);
    }
    for (int s = 0; s < 3; ++s) others = std::fmax(others, std::fabs(R[idxi(s, s, 3)]));
    double sum = 0.0;   // not finite with any element
    for (int k = 0; k < zfix_size<3>; ++k) sum += std::fabs(R[k]);
    return std::isfinite(sum) && fastest > stiffRate && fastest > stiffRatio * others;
}

// A += d·I (3x3 complex).
void addToDiagonal(double* A, double d)
{
    for (int s = 0; s < 3; ++s) A[idxr(s, s, 3)] += d;
}

// The half-echo propagator exp(-R·t) = P·2^scale, without eigenvectors: a
// Taylor series of exp(A) - I for A = -R·t/2^s, small enough for ten terms,
// and s squarings. While a diagonal element of the propagator is near 1 it
// is kept as its increment E = P - I and squared as (I + E)^2 = I + E·(2I + E):
// the slow decays of the states beside a very fast one keep their digits,
// which 1 - 1e-12 rounded to a double would lose. Once every diagonal
// increment is at least 1/2, P itself is squared and powers of 2 taken out
// keep it from underflowing. Returns scale.
double propagatorByTaylor(const double* R, double t, double* P)
{
    constexpr int size = zfix_size<3>;
    constexpr int terms = 10;   // the remainder is below 1e-17 for a norm up to 1/8
    const double norm = zfix_norm1<3>(R);
    int squarings = 0;
    if (norm * t > 0.125) std::frexp(norm * t * 8.0, &squarings);
    const double h = -std::ldexp(t, -squarings);
    double A[size], E[size], T[size];
    for (int k = 0; k < size; ++k) A[k] = R[k] * h;
    // E = A·(I + A/2·(I + A/3·(... (I + A/terms)))).
    for (int k = 0; k < size; ++k) E[k] = A[k] / terms;
    addToDiagonal(E, 1.0);
    for (int n = terms - 1; n >= 2; --n) {
        zfix_mlt<3>(A, E, T);
        for (int k = 0; k < size; ++k) E[k] = T[k] / n;
        addToDiagonal(E, 1.0);
    }
    zfix_mlt<3>(A, E, T);
    std::memcpy(E, T, sizeof T);

    auto farFromOne = [&]() {
        for (int s = 0; s < 3; ++s)
            if (std::fabs(E[idxr(s, s, 3)]) + std::fabs(E[idxi(s, s, 3)]) < 0.5) return false;
        return true;
    };
    int step = 0;
    for (; step < squarings && !farFromOne(); ++step) {
        std::memcpy(T, E, sizeof T);
        addToDiagonal(T, 2.0);
        zfix_mlt<3>(E, T, A);
        std::memcpy(E, A, sizeof A);
    }
    std::memcpy(P, E, sizeof E);
    addToDiagonal(P, 1.0);
    double scale = 0.0;
    for (; step < squarings; ++step) {
        zfix_mlt<3>(P, P, T);
        int exponent = 0;
        std::frexp(zfix_largest<3>(T), &exponent);
        for (int k = 0; k < size; ++k) P[k] = std::ldexp(T[k], -exponent);
        scale = 2.0 * scale + exponent;
    }
    return scale;
}

// Populations of one exchange matrix and what its propagators come from:
// every pulse rate of a curve reads the same ones. A stiff matrix keeps R
// itself, the others its decomposition.
struct Exchange {
    double pops[3];
    bool stiff;
    double R[zfix_size<3>];
    ZEigen<3> eigen;
};

// The exchange matrices met last, keyed on shifts and rates.
RecentResults<8, Exchange> exchangeOf;

const Exchange& exchange(double wB, double wC, double kAB, double kBA, double kBC, double kCB,
                         double kCA, double kAC)
{
    const double key[8] = {wB, wC, kAB, kBA, kBC, kCB, kCA, kAC};
    return exchangeOf.recall(key, [&](Exchange& e) {
        steadyState(e.pops, kAB, kBA, kBC, kCB, kCA, kAC);
        exchangeMatrix(e.R, wB, wC, kAB, kBA, kBC, kCB, kCA, kAC, 0.0, 0.0, 0.0);
        e.stiff = isStiff(e.R);
        return e.stiff || zfix_eig<3>(e.R, e.eigen.lambda, e.eigen.V, e.eigen.Vinv);
    });
}

// R2eff of a stiff exchange matrix at pulse rate nu.
double stiffR2(double nu, const double* R, const double* pops)
{
    double P[zfix_size<3>], M[zfix_size<3>];
    double scale = propagatorByTaylor(R, 0.5 / nu, P);
    zfix_mlt<3, true>(P, P, M);
    double mu = largestEchoEigenvalue(M, pops);
    // The double echo is scaled by 2^(4·scale) and lasts 2/nu.
    return -0.5 * nu * (std::log(mu) + 4.0 * scale * std::log(2.0));
}

// R2eff of an exchange matrix at pulse rate nu, by the path it was prepared for.
double echoR2(double nu, const Exchange& x)
{
    if (x.stiff) return stiffR2(nu, x.R, x.pops);
    return calc_R2(nu, x.pops, x.eigen.lambda, x.eigen.V, x.eigen.Vinv);
}

// The exchange contribution to R2eff at pulse rate nu of the states A, B, C
// with shifts wB, wC relative to A and the six rates. States empty out at
// the bounds of the rates (no way in). An empty state is uncoupled: its
// couplings vanish in the limit and only its own decay remains. The
// detailed-balance ratio sqrt(pY/pX) that scales the coupling of X < Y is
// 0/0 when both are empty and magnifies the rounding of the propagator when
// pX is small, so states whose population is below 1e-16 are relabelled
// last (the smaller after the larger), where their ratios are at most 1.
// The shifts are then taken relative to the new first state, which leaves
// R2eff unchanged. A single populated state exchanges with nothing.
double exchangeR2(double nu, double wB, double wC, double kAB, double kBA, double kBC,
                  double kCB, double kCA, double kAC)
{
    const double nearlyEmpty = 1e-16;
    const Exchange& x = exchange(wB, wC, kAB, kBA, kBC, kCB, kCA, kAC);
    const double pops[3] = {x.pops[0], x.pops[1], x.pops[2]};
    auto size = [&](int s) { return std::fabs(pops[s]); };
    // Populated states in their order, then the nearly empty ones, larger first.
    int order[3], n = 0;
    for (int s = 0; s < 3; ++s)
        if (!(size(s) < nearlyEmpty)) order[n++] = s;
    for (int s = 0; s < 3; ++s)
        if (size(s) < nearlyEmpty) order[n++] = s;
    if (size(order[1]) < nearlyEmpty && size(order[2]) > size(order[1])) {
        const int larger = order[2];
        order[2] = order[1];
        order[1] = larger;
    }
    if (size(order[1]) < DBL_MIN) return 0.0;
    if (order[0] == 0 && order[1] == 1) return echoR2(nu, x);
    const double w[3] = {0.0, wB, wC};
    const double k[3][3] = {{0.0, kAB, kAC}, {kBA, 0.0, kBC}, {kCA, kCB, 0.0}};   // [from][to]
    const int a = order[0], b = order[1], c = order[2];
    return echoR2(nu, exchange(w[b] - w[a], w[c] - w[a], k[a][b], k[b][a], k[b][c], k[c][b],
                               k[c][a], k[a][c]));
}

// Largest real root of a3·L^3 + a2·L^2 + a1·L + a0 with a3 != 0.
double largestCubicRoot(double a3, double a2, double a1, double a0)
{
    double bq = a1 / a3, cq = a0 / a3, s = a2 / (3.0 * a3);
    double q3 = bq / 3.0 - s * s;
    double r2 = 2.0 * s * s * s - bq * s + cq;
    double delta = r2 * r2 + 4.0 * q3 * q3 * q3;
    if (q3 == 0.0 && r2 == 0.0 && delta == 0.0) return -std::cbrt(cq);
    if (delta <= 0.0) {
        double m = std::sqrt(-q3 * q3 * q3);
        double c = std::fmax(-1.0, std::fmin(1.0, -r2 / (2.0 * m)));
        return 2.0 * std::cbrt(m) * std::cos(std::acos(c) / 3.0) - s;
    }
    double rootD = std::sqrt(delta);
    return std::cbrt((rootD - r2) * 0.5) + std::cbrt((-r2 - rootD) * 0.5) - s;
}

}  // namespace

bool prep_R2mat(double* pops, double* lambda, double* V, double* Vinv, double wB, double wC,
                double kAB, double kBA, double kBC, double kCB, double kCA, double kAC,
                double R2A, double R2B, double R2C)
{
    steadyState(pops, kAB, kBA, kBC, kCB, kCA, kAC);
    double R[zfix_size<3>];
    exchangeMatrix(R, wB, wC, kAB, kBA, kBC, kCB, kCA, kAC, R2A, R2B, R2C);
    return zfix_eig<3>(R, lambda, V, Vinv);
}

double calc_R2(double nu, const double* pops, const double* lambda, const double* V,
               const double* Vinv)
{
    // exp(-R·t) = exp(-slow·t)·V·diag(exp(-(lambda - slow)·t))·V^-1 with slow
    // the smallest decay rate: the scaled propagator cannot underflow, and
    // the factor goes into R2eff exactly (the double echo lasts 4t = 2/nu).
    double slow = lambda[idvr(0)];
    for (int k = 1; k < 3; ++k) slow = std::fmin(slow, lambda[idvr(k)]);
    if (!std::isfinite(slow)) return notFinite;
    double shifted[6];
    for (int k = 0; k < 3; ++k) {
        shifted[idvr(k)] = lambda[idvr(k)] - slow;
        shifted[idvi(k)] = lambda[idvi(k)];
    }
    double e[6], P[18], M[18];
    zmat_exp(3, -0.5 / nu, shifted, e);
    zfix_dmlt<3>(V, e, Vinv, P);
    // The refocusing pulse conjugates the precession of the second half echo.
    zfix_mlt<3, true>(P, P, M);
    double mu = largestEchoEigenvalue(M, pops);
    return slow - 0.5 * nu * std::log(mu);
}

double free_partner_1F2B(double A0, double L0, double kon1, double koff1, double kon2,
                         double koff2, double k12, double k21)
{
    // Effective dissociation constant of the two bound forms together.
    double K = (koff1 * koff2 + koff1 * k21 + koff2 * k12)
               / ((koff2 + k12 + k21) * kon1 * perMicroMolar
                  + (koff1 + k12 + k21) * perMicroMolar * kon2);
    if (std::isinf(K)) return L0;   // no binding: every partner stays free
    double g = L0 - K - A0;
    double root = std::hypot(g, 2.0 * std::sqrt(L0 * K));
    // The positive root of L^2 - g·L - K·L0, without cancellation for g < 0.
    return g >= 0.0 ? (g + root) * 0.5 : 2.0 * L0 * K / (root - g);
}

namespace {

// The non-negative root of a2·x² + a1·x + a0 with a0 <= 0, without
// cancellation.
double quadraticRoot(double a2, double a1, double a0)
{
    double rootD = std::sqrt(a1 * a1 - 4.0 * a2 * a0);
    return a1 > 0.0 ? -2.0 * a0 / (a1 + rootD) : (rootD - a1) / (2.0 * a2);
}

// Multiplies the n values (finite, not negative) by the power of 2 that
// brings the largest into [1, 2): a factor with exponent field 2046 - e for
// the largest's field e (at least 1, so a largest from 2^1023 up comes to
// [2, 4); a subnormal one is raised by 2^1023).
void scaleToUnit(double* v, int n)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, v[i]);
    std::uint64_t bits;
    std::memcpy(&bits, &largest, sizeof bits);
    const std::uint64_t field = (bits >> 52) & 0x7FF;
    bits = std::max<std::uint64_t>(1, 2046 - std::min<std::uint64_t>(field, 2046)) << 52;
    double factor;
    std::memcpy(&factor, &bits, sizeof factor);
    for (int i = 0; i < n; ++i) v[i] *= factor;
}

// Steady-state weights of the states of CPMG_bind3c_2F1B at x = L/L0, the
// free partner as a share of its total (sums over the spanning trees of the
// cycle, with the binding rates at L = L0): the bound state C has
// x·(s2·x + cC), the free forms A and B together u·x + s0. The shares see
// only ratios, so the rates are scaled to a largest near 1 (no product
// overflows, none that matters underflows), and so are the weights (a
// factor common to all, such as a tiny k12 that alone leads out of A, does
// not push them below the doubles). Where s0 = 0 (C has no way back, or A
// and B do not interconvert) the powers of x that both weights share are
// cancelled, so that the shares at x = 0 are their limits. Every
// coefficient is a sum of non-negative terms.
struct Weights2F1B {
    double b2, b1, b0;   // bound: (b2·x + b1)·x + b0
    double f1, f0;       // free: f1·x + f0
};

// false where a rate or a binding rate at L0 is not a finite number.
bool weights2F1B(double L0, double K1, double koff1, double K2, double koff2, double k12,
                 double k21, Weights2F1B& w)
{
    double k[6] = {K1 * L0, K2 * L0, koff1, koff2, k12, k21};
    if (!(k[0] + k[1] + koff1 + koff2 + k12 + k21 <= DBL_MAX)) return false;
    scaleToUnit(k, 6);
    const double r1 = k[0], r2 = k[1], o1 = k[2], o2 = k[3], a = k[4], b = k[5];
    double c[4] = {r1 * r2, a * r2 + b * r1, o1 * r2 + o2 * r1, (a + b) * (o1 + o2)};
    scaleToUnit(c, 4);
    const double s2 = c[0], cC = c[1], u = c[2], s0 = c[3];
    if (s0 > 0.0)
        w = {s2, cC, 0.0, u, s0};
    else if (cC > 0.0 || u > 0.0)
        w = {0.0, s2, cC, 0.0, u};
    else
        w = {0.0, 0.0, s2, 0.0, 0.0};
    return true;
}

// The totals' balance L0·(x - 1) + A0·(bound share) at x and its slope.
// Where the bound share is the larger, it is formed as
// L0·x + (A0 - L0) - A0·(free share), so that the few free proteins keep
// their digits when nearly all is bound.
double balance2F1B(const Weights2F1B& w, double A0, double L0, double excess, double x,
                   double& slope)
{
    double bound = (w.b2 * x + w.b1) * x + w.b0, free = w.f1 * x + w.f0;
    // Weights whose sum has no reciprocal (far below the largest coefficient,
    // near x = 0) are taken 2^600 times larger: the shares do not change.
    const double up = bound + free < 0x1p-900 ? 0x1p600 : 1.0;
    bound *= up;
    free *= up;
    const double inv = 1.0 / (bound + free);
    // The rise of the bound share, (bound'·free - bound·free')·inv² (its term
    // b0·f1 is 0 in every case), in factors that do not underflow.
    const double rise = (w.b2 * up * x * inv) * ((w.f1 * x + 2.0 * w.f0) * up * inv)
                        + (w.b1 * up * inv) * (w.f0 * up * inv);
    slope = L0 + A0 * rise;
    if (bound <= free) return L0 * (x - 1.0) + A0 * (bound * inv);
    return (L0 * x + excess) - A0 * (free * inv);
}

// Bisection point of a bracket in [0, 1] that may span many decades: their
// middle (the geometric mean, with 0 taken as the smallest double), so that
// a root near 0 is found in a few dozen steps.
double splitByDecades(double lo, double hi)
{
    if (hi <= 4.0 * lo) return 0.5 * (lo + hi);
    return std::sqrt(std::fmax(lo, DBL_TRUE_MIN)) * std::sqrt(hi);
}

// A first estimate of the root: the balance times the sum of the weights is
// a cubic in x, solved in closed form.
double partnerEstimate2F1B(const Weights2F1B& w, double A0, double L0)
{
    const double c3 = L0 * w.b2, c2 = L0 * (w.b1 + w.f1 - w.b2) + A0 * w.b2;
    const double c1 = L0 * (w.b0 + w.f0 - w.b1 - w.f1) + A0 * w.b1;
    const double c0 = A0 * w.b0 - L0 * (w.b0 + w.f0);
    if (c3 > 0.0) return largestCubicRoot(c3, c2, c1, c0);
    if (c2 > 0.0) return quadraticRoot(c2, c1, c0);
    return -c0 / c1;
}

}  // namespace

double free_partner_2F1B(double A0, double L0, double kon1, double koff1, double kon2,
                         double koff2, double k12, double k21)
{
    const double none = std::numeric_limits<double>::infinity();
    if (L0 == 0.0) return 0.0;
    if (!(L0 > 0.0 && L0 <= DBL_MAX && A0 >= 0.0 && A0 <= DBL_MAX)) return none;
    Weights2F1B w;
    if (!weights2F1B(L0, kon1 * perMicroMolar, koff1, perMicroMolar * kon2, koff2, k12, k21, w))
        return none;
    // Nothing binds, or nothing to bind to: every partner stays free.
    if (w.b2 + w.b1 + w.b0 == 0.0 || A0 == 0.0) return L0;
    const double excess = A0 - L0;
    auto balance = [&](double x, double& slope) { return balance2F1B(w, A0, L0, excess, x, slope); };
    // The balance rises from below 0 at x = 0 to above 0 at x = 1, except
    // where C has no way back: then all the partner may bind while protein
    // is left, and the balance (its limit) is not below 0 at x = 0.
    double slope = 0.0;
    if (w.b0 > 0.0 && balance(0.0, slope) >= 0.0) return 0.0;
    return L0 * rootBetween(balance, 0.0, 1.0, partnerEstimate2F1B(w, A0, L0), 1.0, splitByDecades);
}

// --- workers: the six rates and two shifts of each model ---

double cycleClosingRate(double kab, double kba, double kbc, double kca, double kac)
{
    const double instantRate = 1e200;
    const double kcb = kab * kbc * kca / (kba * kac);
    if (kcb > instantRate && kba > 0.0 && kac > 0.0) return instantRate;
    return kcb;
}

double cpmg_matrix3(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double f = point.x[3];
    double kab = p[2], kba = p[3], kbc = p[4], kca = p[5], kac = p[6];
    double kcb = cycleClosingRate(kab, kba, kbc, kca, kac);
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, kab, kba, kbc, kcb, kca, kac) + p[7];
}

double cpmg_temp3(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double T = point.x[1], f = point.x[2];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, eyring(T, p[2], p[8]), eyring(T, p[3], p[9]),
                      eyring(T, p[4], p[10]), eyring(T, p[5], p[11]), eyring(T, p[6], p[12]),
                      eyring(T, p[7], p[13]))
           + p[14];
}

// Chain A <-> B <-> C.
double cpmg_temp3linear(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double T = point.x[1], f = point.x[2];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, eyring(T, p[2], p[6]), eyring(T, p[3], p[7]),
                      eyring(T, p[4], p[8]), eyring(T, p[5], p[9]), 0.0, 0.0)
           + p[10];
}

// Chain B <-> A <-> C.
double cpmg_temp3folked(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double T = point.x[1], f = point.x[2];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, eyring(T, p[2], p[6]), eyring(T, p[3], p[7]),
                      0.0, 0.0, eyring(T, p[4], p[8]), eyring(T, p[5], p[9]))
           + p[10];
}

// A free, B and C two bound forms; Bkon1, Bkon2 pseudo-first-order.
double cpmg_bind3a(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double f = point.x[2];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, p[2], p[3], p[6], p[7], p[5], p[4]) + p[8];
}

// Chain free <-> intermediate <-> bound.
double cpmg_bind3b(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double f = point.x[2];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, p[2], p[3], p[4], p[5], 0.0, 0.0) + p[6];
}

// A free, B and C bound; the free partner from the totals A0 and B0·x[4].
double cpmg_bind3c_1F2B(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double f = point.x[3];
    double kon1 = p[2], koff1 = p[3], kon2 = p[4], koff2 = p[5], k12 = p[6], k21 = p[7];
    double L = free_partner_1F2B(p[8], p[9] * point.x[4], kon1, koff1, kon2, koff2, k12, k21);
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, kon1 * perMicroMolar * L, koff1, k12, k21,
                      koff2, kon2 * perMicroMolar * L)
           + p[10];
}

// A and B two free forms, C bound.
double cpmg_bind3c_2F1B(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double f = point.x[3];
    double kon1 = p[2], koff1 = p[3], kon2 = p[4], koff2 = p[5], k12 = p[6], k21 = p[7];
    double L = free_partner_2F1B(p[8], p[9] * point.x[4], kon1, koff1, kon2, koff2, k12, k21);
    if (std::isinf(L)) return L;
    // Without free partner and with C or A and B closed off ((k12 + k21)·
    // (koff1 + koff2) = 0) the steady state is 0/0; in its limit no populated
    // state exchanges (all bound for good, or A and B apart and C emptied).
    if (L == 0.0 && (k12 + k21) * (koff1 + koff2) == 0.0) return p[10];
    return exchangeR2(point.x[0], p[0] * f, p[1] * f, k12, k21, kon2 * perMicroMolar * L, koff2,
                      koff1, kon1 * perMicroMolar * L)
           + p[10];
}

// --- registered models ---

namespace {

// R20, the last slot of every model here, is added to the value.
int lastSlot(const Data& point)
{
    return static_cast<int>(point.map.size()) - 1;
}

}  // namespace

double fcpmg_matrix3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_matrix3, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_temp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_temp3, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_temp3linear(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_temp3linear, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_temp3folked(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_temp3folked, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_bind3a(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_bind3a, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_bind3b(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_bind3b, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_bind3c_1F2B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_bind3c_1F2B, lastSlot(point), point, p, dyda, fixed);
}

double fcpmg_bind3c_2F1B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(cpmg_bind3c_2F1B, lastSlot(point), point, p, dyda, fixed);
}

int Funclib::Read_CPMG3_Funcs(int)
{
    const char* hdr = "CT-CPMG";
    // Noise code 1: x[1] of these two is the constant-time delay.
    int i = Define_Func(fcpmg_matrix3, "CPMG_matrix3", "f(dwab, dwac, kab, kba, kbc, kca, kac, R20)",
                        hdr, 4, 2, 1);
    Define_Parm(i, "dwab", -12000, 12000, "00");
    Define_Parm(i, "dwac", -12000, 12000, "00");
    for (const char* k : {"kab", "kba", "kbc", "kca", "kac"}) Define_Parm(i, k, 0, 12000, "10");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_temp3, "CPMG_temp3",
                    "f(dwab, dwac, dHab, dHba, dHbc, dHcb, dHca, dHac, dSab, dSba, dSbc, dScb, dSca, dSac, R20)",
                    hdr, 4, 2, 0);
    Define_Parm(i, "dwab", -12000, 12000, "00");
    Define_Parm(i, "dwac", -12000, 12000, "00");
    for (const char* h : {"dHab", "dHba", "dHbc", "dHcb", "dHca", "dHac"}) Define_Parm(i, h, -50, 50, "00");
    for (const char* s : {"dSab", "dSba", "dSbc", "dScb", "dSca", "dSac"}) Define_Parm(i, s, -1, 1, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");

    // x[1] is the temperature: plain Gaussian noise.
    i = Define_Func(fcpmg_temp3linear, "CPMG_temp3linear",
                    "f(dwab, dwac, dHab, dHba, dHbc, dHcb, dSab, dSba, dSbc, dScb, R20)", hdr, 4, 2, 0);
    Define_Parm(i, "dwab", -12000, 12000, "00");
    Define_Parm(i, "dwac", -12000, 12000, "00");
    for (const char* h : {"dHab", "dHba", "dHbc", "dHcb"}) Define_Parm(i, h, -50, 50, "00");
    for (const char* s : {"dSab", "dSba", "dSbc", "dScb"}) Define_Parm(i, s, -1, 1, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_temp3folked, "CPMG_temp3folked",
                    "f(dwab, dwac, dHab, dHba, dHca, dHac, dSab, dSba, dSca, dSac, R20)", hdr, 4, 2, 0);
    Define_Parm(i, "dwab", -12000, 12000, "00");
    Define_Parm(i, "dwac", -12000, 12000, "00");
    for (const char* h : {"dHab", "dHba", "dHca", "dHac"}) Define_Parm(i, h, -50, 50, "00");
    for (const char* s : {"dSab", "dSba", "dSca", "dSac"}) Define_Parm(i, s, -1, 1, "00");
    Define_Parm(i, "R20", 0.1, 100, "11");

    i = Define_Func(fcpmg_bind3a, "CPMG_bind3a", "f(dwfb1, dwfb2, Bkon1, koff1, Bkon2, koff2, k12, k21, R20)",
                    hdr, 5, 3, 1);
    Define_Parm(i, "dwfb1", -12000, 12000, "000");
    Define_Parm(i, "dwfb2", -12000, 12000, "000");
    Define_Parm(i, "Bkon1", 0, 12000, "101");
    Define_Parm(i, "koff1", 0, 12000, "100");
    Define_Parm(i, "Bkon2", 0, 12000, "101");
    Define_Parm(i, "koff2", 0, 12000, "100");
    Define_Parm(i, "k12", 0, 12000, "100");
    Define_Parm(i, "k21", 0, 12000, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fcpmg_bind3b, "CPMG_bind3b", "f(dwfi, dwfb, kfi, kif, Bkon, koff, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwfi", -12000, 12000, "000");
    Define_Parm(i, "dwfb", -12000, 12000, "000");
    Define_Parm(i, "kfi", 0, 12000, "100");
    Define_Parm(i, "kif", 0, 12000, "100");
    Define_Parm(i, "Bkon", 0, 12000, "101");
    Define_Parm(i, "koff", 0, 12000, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    const char* bind3c[2][4] = {
        {"CPMG_bind3c_1F2B", "f(dwfb1, dwfb2, kon1, koff1, k12, k21, A0, B0, R20)", "dwfb1", "dwfb2"},
        {"CPMG_bind3c_2F1B", "f(dwf1f2, dwf1b, kon1, koff1, k12, k21, A0, B0, R20)", "dwf1f2", "dwf1b"}};
    ModelFunc bind3cFuncs[2] = {fcpmg_bind3c_1F2B, fcpmg_bind3c_2F1B};
    for (int m = 0; m < 2; ++m) {
        i = Define_Func(bind3cFuncs[m], bind3c[m][0], bind3c[m][1], hdr, 5, 3, 0);
        Define_Parm(i, bind3c[m][2], -12000, 12000, "000");
        Define_Parm(i, bind3c[m][3], -12000, 12000, "000");
        Define_Parm(i, "kon1", 0, 10000, "100");
        Define_Parm(i, "koff1", 0, 12000, "100");
        Define_Parm(i, "kon2", 0, 10000, "100");
        Define_Parm(i, "koff2", 0, 12000, "100");
        Define_Parm(i, "k12", 0, 12000, "100");
        Define_Parm(i, "k21", 0, 12000, "100");
        Define_Parm(i, "A0", 1e-9, 0.01, "000");
        Define_Parm(i, "B0", 1e-9, 0.01, "000");
        Define_Parm(i, "R20", 1, 100, "111");
    }
    return i;
}
