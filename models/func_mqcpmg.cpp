// CPMG relaxation dispersion of single-, zero-, double- and multiple-quantum
// coherences of a 15N-1H spin pair: closed forms for two-state exchange and
// numerical propagation through the constant-time period for two or three
// states. Every shift parameter enters multiplied by the field factor x[3].
#include "func_mqcpmg.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "Fatal.h"
#include "FixedComplex.h"
#include "FuncLib.h"
#include "LinearAlgebra.h"
#include "func_cpmg2.h"
#include "func_cpmg3.h"

namespace {

using cplx = std::complex<double>;

// Largest pulse rate and code whose integer parts are 32-bit numbers.
constexpr double intLimit = 2147483648.0;

// The two input checks of every model; returns the coherence code. The
// doubles are tested before any conversion (NaN fails every test).
int checkedCode(const Data& point)
{
    double nu = point.x[0];
    if (!(nu >= 10.0)) check_itcp();
    if (!(nu < intLimit)) fatal("1/tcp is too large. Check the input file\n");
    double code = point.x[4];
    if (!(code > -1.0 && code < 6.0)) check_spin();
    return static_cast<int>(code);
}

// Frequency of the one coherence of codes 0 to 3.
double singleFrequency(int code, double wN, double wH)
{
    switch (code) {
    case 0: return wN;
    case 1: return wH;
    case 2: return wH - wN;
    default: return wN + wH;
    }
}

// Frequencies of a state in the two propagators of the matrix models: M1
// holds the coherence the train starts on, M2 the one a refocusing pulse
// turns it into (entered conjugated). 15N pulses (code 4) and 1H pulses
// (code 5) leave partners of opposite sign.
void matrixFrequencies(int code, double wN, double wH, double& w1, double& w2)
{
    if (code < 4) {
        w1 = w2 = singleFrequency(code, wN, wH);
        return;
    }
    w1 = wN + wH;
    w2 = code == 4 ? wN - wH : wH - wN;
}

// --- closed forms ---

struct ClosedExchange {
    double kex = 0.0;
    double s = 0.0;      // pA - pB
    double papb = 0.0;   // pA*pB
    double rho = 0.0;    // pB/pA
};

ClosedExchange closedExchange(double kex, double s, double papb)
{
    return {kex, s, papb, (1.0 - s) / (s + 1.0)};
}

// Carver-Richards exchange contribution for one frequency w.
double singleQuantumR2(double w, const ClosedExchange& e, double nu)
{
    TwoSite t;
    setTwoSite(t, e.kex, w, 2.0 * w * e.kex * e.s, 0.0);
    EchoRate r;
    echoRate(r, nu, t.psi, t.D_p, t.D_m, t.norm, 0.0);
    return 0.5 * (e.kex - nu * r.acoshA);
}

// sin(a)/sin(b) for Im a and Im b of one sign and |Im a| <= |Im b|. Beyond a
// moderate |Im b| both sines carry exp(|Im|)/2, which overflows once kex/nu
// passes about 710; that factor is divided out analytically:
// sin w = (s*i/2) exp(-s*i*w) (1 - exp(2*s*i*w)) with s the sign of Im w.
cplx sineRatio(cplx a, cplx b)
{
    if (std::fabs(b.imag()) <= 20.0) return std::sin(a) / std::sin(b);
    cplx si(0.0, b.imag() > 0.0 ? 1.0 : -1.0);
    return std::exp(-si * (a - b)) * (1.0 - std::exp(2.0 * si * a)) / (1.0 - std::exp(2.0 * si * b));
}

// Multiple-quantum exchange contribution: the coherence evolves with w1 and
// w2, R2eff from the complex Carver-Richards form and the correction Q.
double multipleQuantumR2(double w1, double w2, const ClosedExchange& e, double nu, double T)
{
    const cplx I(0.0, 1.0);
    double kex = e.kex;
    double tau = 1.0 / nu;
    cplx z1(kex * e.s, w2);
    cplx psi = z1 * z1 - w1 * w1 + 4.0 * e.papb * kex * kex;
    cplx zeta = -2.0 * w1 * z1;
    cplx norm = std::sqrt(psi * psi + zeta * zeta);
    cplx G = (psi + 2.0 * w1 * w1) / norm;
    cplx Dp = (1.0 + G) * 0.5;
    cplx Dm = (G - 1.0) * 0.5;
    cplx etaP = tau * std::sqrt((norm + psi) * 0.5);
    cplx etaM = tau * std::sqrt((norm - psi) * 0.5);

    double R = 0.0;
    bool large = !(etaLimit > etaP.real());
    if (!large) {
        cplx arg = Dp * std::cosh(etaP) - Dm * std::cos(etaM);
        // Just below the limit the product may still overflow; the
        // large-argument form is exact to double precision there.
        large = !std::isfinite(arg.real()) || !std::isfinite(arg.imag());
        if (!large) R = 0.5 * (kex - nu * std::acosh(arg).real());
    }
    if (large) R = 0.5 * (kex - nu * (std::log(Dp).real() + etaP.real()));

    cplx d(w1 + w2, kex), z(w2 - w1, kex);
    cplx dc = std::conj(d), zc = std::conj(z);
    double sq = std::sqrt(e.papb);
    cplx mZ = (I * kex * sq) / (d * z) * (z + 2.0 * w1 * sineRatio(z * tau * 0.5, (d + z) * tau * 0.5));
    cplx mD = (-I * kex * sq) / (dc * zc)
              * (dc - 2.0 * w1 * sineRatio(dc * tau * 0.5, (dc + zc) * tau * 0.5));
    double Q = 0.5 * (mZ.real() + mD.real()) * std::sqrt(e.rho)
               + ((mZ * mD).real() + (1.0 - (mZ * mZ).real())) - (mD * mD).real();
    return R - std::log(Q) / T;
}

// R2eff of a closed form; T is read for codes 4 and 5 only.
double closedForm(const Data& point, const double* p, const ClosedExchange& e, int tColumn)
{
    int code = checkedCode(point);
    double nu = point.x[0];
    double f = point.x[3];
    double wN = p[0] * f, wH = p[1] * f;
    double R20 = p[4];
    if (code < 4) return singleQuantumR2(singleFrequency(code, wN, wH), e, nu) + R20;
    double T = point.x[tColumn];
    if (code == 4) return multipleQuantumR2(wN, wH, e, nu, T) + R20;
    return multipleQuantumR2(wH, wN, e, nu, T) + R20;
}

// --- propagation ---

// Echo count: T*nu refocusing pulses, an integer in exact arithmetic, so the
// nearest integer is taken before halving. Counts that are not a number from
// 2 to the 32-bit limit end the run.
int echoCount(double T, double nu)
{
    double pulses = std::floor(T * nu + 0.5);
    if (!(pulses >= 2.0)) fatal("ERROR: N is less than 2.\n");
    if (!(pulses < intLimit)) fatal("ERROR: N is too large.\n");
    return static_cast<int>(pulses) / 2;
}

// A 2 x 2 matrix whose eigenvalues nearly meet (coalescence): the
// discriminant ((a - d)/2)^2 + bc is small against its terms, and the
// eigenvectors are nearly parallel.
bool nearlyDefective(const double* M)
{
    cplx a(M[0], M[1]), c(M[2], M[3]), b(M[4], M[5]), d(M[6], M[7]);
    cplx h = 0.5 * (a - d);
    return std::abs(h * h + b * c) <= 1e-6 * (std::norm(h) + std::abs(b * c));
}

// |det V| of unit eigenvectors: near 0 where they are nearly dependent.
double eigenvectorVolume(const double* V)
{
    auto v = [V](int i, int j) { return cplx(V[idxr(i, j, 3)], V[idxi(i, j, 3)]); };
    return std::abs(v(0, 0) * (v(1, 1) * v(2, 2) - v(1, 2) * v(2, 1))
                    - v(0, 1) * (v(1, 0) * v(2, 2) - v(1, 2) * v(2, 0))
                    + v(0, 2) * (v(1, 0) * v(2, 1) - v(1, 1) * v(2, 0)));
}

// How the half-echo propagators of one exchange matrix are formed: from its
// eigen-decomposition where that is accurate, otherwise by an exponential
// without eigenvectors (coalescing eigenvalues, or a state so fast that the
// decomposition loses the slow rates beside it).
template <int N>
struct Route {
    ZEigen<N> eigen;
    bool withoutEigenvectors = false;
};

// The decomposition of M, or the choice of the exponential without it.
// Returns whether the result may be kept (see zfix_eig).
template <int N>
bool chooseRoute(const double* M, Route<N>& r)
{
    ZEigen<N>& e = r.eigen;
    r.withoutEigenvectors = N == 2 ? nearlyDefective(M) : zmat_fast_state(N, M) >= 0;
    if (r.withoutEigenvectors) return true;
    if constexpr (N == 2) {
        return zfix_eig<N>(M, e.lambda, e.V, e.Vinv);
    } else {
        double copy[zfix_size<N>];
        std::memcpy(copy, M, sizeof copy);
        if (zmat_eig(N, copy, e.V, e.lambda) != 0) {
            zmat_inv(N, e.V, e.Vinv);
            return false;
        }
        r.withoutEigenvectors = eigenvectorVolume(e.V) < 1e-3;
        return r.withoutEigenvectors || zmat_inv(N, e.V, e.Vinv) == 0;
    }
}

// Routes of the exchange matrices met last: they do not depend on the pulse
// rate, so the points of a curve share them.
template <int N>
RecentResults<zfix_size<N>, Route<N>> routeOf;

// P·e^scale = exp(-M/(2 nu)), the propagator of half an echo; returns
// scale. Where its slowest mode would decay below e^-22 (about 2^-32), P
// is taken relative to that mode, so that a long train of strongly decaying
// echoes keeps its digits instead of underflowing.
template <int N>
double halfEcho(const double* M, double nu, double* P)
{
    const Route<N>& r = routeOf<N>.recall(M, [M](Route<N>& route) { return chooseRoute<N>(M, route); });
    const double t = 0.5 / nu;
    if (r.withoutEigenvectors) {
        double log2Scale = 0.0;
        zmat_expm(N, -t, M, P, &log2Scale);
        return log2Scale * std::log(2.0);
    }
    const double* lambda = r.eigen.lambda;
    double slowest = lambda[idvr(0)];
    for (int i = 1; i < N; ++i)
        if (lambda[idvr(i)] < slowest) slowest = lambda[idvr(i)];
    const double decayLimit = 22.0;
    double e[2 * N];
    if (!(slowest * t > decayLimit)) {
        zmat_exp(N, -t, lambda, e);
        zfix_dmlt<N>(r.eigen.V, e, r.eigen.Vinv, P);
        return 0.0;
    }
    double relative[2 * N];
    for (int i = 0; i < N; ++i) {
        relative[idvr(i)] = lambda[idvr(i)] - slowest;
        relative[idvi(i)] = lambda[idvi(i)];
    }
    zmat_exp(N, -t, relative, e);
    zfix_dmlt<N>(r.eigen.V, e, r.eigen.Vinv, P);
    return -slowest * t;
}

// State of the largest initial population (ties keep the earlier one).
template <int N>
int majorState(const double* m0)
{
    int k = 0;
    double ref = std::fmax(m0[idvr(0)], 0.0);
    for (int i = 1; i < N; ++i)
        if (m0[idvr(i)] > ref) {
            k = i;
            ref = m0[idvr(i)];
        }
    return k;
}

// Re (C·conj(C)·m0)[k] for a real m0: conj(C)·m0 = conj(C·m0).
template <int N>
double mirroredPathway(const double* C, const double* m0, int k)
{
    double v[2 * N];
    zfix_vmlt<N>(C, m0, v);
    for (int i = 0; i < N; ++i) v[idvi(i)] = -v[idvi(i)];
    return zfix_row_re<N>(C, k, v);
}

// Re (A·B·m0)[k].
template <int N>
double productPathway(const double* A, const double* B, const double* m0, int k)
{
    double v[2 * N];
    zfix_vmlt<N>(B, m0, v);
    return zfix_row_re<N>(A, k, v);
}

// Exchange contribution to R2eff from propagating the four coherence
// pathways of the constant-time period: M1 carries the coherence the first
// half starts on, M2 (conjugated) its partner after a refocusing pulse; the
// pulse in the middle swaps the two families. Real parts of conjugate
// pathways agree, so two products cover all four. With Z1 = P1·P2* and
// Z2 = P2·P1*, two echoes propagate the first family by
// X = Z1·Z2* = P1·P2*·P2*·P1 and the second by Y = Z2·Z1* = P2·P1*·P1*·P2;
// an odd echo count ends each half on the partner coherence (Z1 after X^h,
// Z2 after Y^h, each followed by its conjugate). One power serves both
// families: Y^h = Z2·(X*)^(h-1)·Z1*, and Y^h·Z2 = Z2·(X^h)*.
template <int N>
double calc_mqR2(const double* M1, const double* M2, const double* m0, double nu, double T)
{
    constexpr int size = zfix_size<N>;
    int echoes = echoCount(T, nu);
    int h = echoes / 2;
    bool odd = echoes % 2 == 1;
    // Codes 0 to 3 refocus into the same coherence: P2 = P1, Z2 = Z1, and
    // the two families give one intensity.
    bool same = std::equal(M1, M1 + size, M2);
    double P1[size], P2[size];
    const double scale1 = halfEcho<N>(M1, nu, P1);
    double scale2 = scale1;
    if (same)
        std::memcpy(P2, P1, sizeof P1);
    else
        scale2 = halfEcho<N>(M2, nu, P2);

    double Z1[size], Z2[size], X[size], A[size], C[size];
    zfix_mlt<N, true>(P1, P2, Z1);
    if (same)
        std::memcpy(Z2, Z1, sizeof Z1);
    else
        zfix_mlt<N, true>(P2, P1, Z2);
    zfix_mlt<N, true>(Z1, Z2, X);
    int k = majorState<N>(m0);
    double first, second;
    // Half echoes within 2^-32 and powers of X within 2^-128 of their scale
    // keep every product below within the doubles; power = log2 of the
    // scale taken out of the power of X.
    double power = 0.0;
    if (odd) {
        power = zfix_pow_scaled<N, 128>(X, h, A);
        zfix_mlt<N>(A, Z1, C);
        first = mirroredPathway<N>(C, m0, k);
        if (same) {
            second = first;
        } else {
            zfix_mlt<N, true>(Z2, A, C);
            second = mirroredPathway<N>(C, m0, k);
        }
    } else if (same) {
        power = zfix_pow_scaled<N, 128>(X, h, A);
        first = second = productPathway<N>(A, A, m0, k);
    } else {
        // h >= 1: A = X^h = X^(h-1)·X, B = Y^h = Z2·(X^(h-1))*·Z1*.
        double Q[size], B[size];
        power = zfix_pow_scaled<N, 128>(X, h - 1, Q);
        zfix_mlt<N>(Q, X, A);
        zfix_mlt<N, true>(Z2, Q, C);
        zfix_mlt<N, true>(C, Z1, B);
        first = productPathway<N>(A, B, m0, k);
        second = productPathway<N>(B, A, m0, k);
    }
    // Each intensity holds 2·echoes half echoes of each family and two factors of the power.
    const double logScale = 2.0 * echoes * (scale1 + scale2) + 2.0 * power * std::log(2.0);
    return (std::log(4.0 * m0[idvr(k)] / (2.0 * first + 2.0 * second)) - logScale) / T;
}

void setElement(double* M, int n, int i, int j, double re, double im = 0.0)
{
    M[idxr(i, j, n)] = re;
    M[idxi(i, j, n)] = im;
}

// Two-state exchange matrix; columns are the source states A, B.
void twoStateMatrix(double* M, double kAB, double kBA, double w)
{
    setElement(M, 2, 0, 0, kAB);
    setElement(M, 2, 0, 1, -kBA);
    setElement(M, 2, 1, 0, -kAB);
    setElement(M, 2, 1, 1, kBA, -w);
}

struct ThreeStateRates {
    double AB, BA, AC, CA, BC, CB;
};

void threeStateMatrix(double* M, const ThreeStateRates& k, double wB, double wC)
{
    setElement(M, 3, 0, 0, k.AB + k.AC);
    setElement(M, 3, 0, 1, -k.BA);
    setElement(M, 3, 0, 2, -k.CA);
    setElement(M, 3, 1, 0, -k.AB);
    setElement(M, 3, 1, 1, k.BA + k.BC, -wB);
    setElement(M, 3, 1, 2, -k.CB);
    setElement(M, 3, 2, 0, -k.AC);
    setElement(M, 3, 2, 1, -k.BC);
    setElement(M, 3, 2, 2, k.CB + k.CA, -wC);
}

// Exchange contribution of two states from the shift pair p[0], p[1].
double twoStateR2(const Data& point, int code, const double* p, double kAB, double kBA,
                  double pA, double pB)
{
    double f = point.x[3];
    double w1, w2;
    matrixFrequencies(code, p[0] * f, p[1] * f, w1, w2);
    double M1[zfix_size<2>], M2[zfix_size<2>];
    twoStateMatrix(M1, kAB, kBA, w1);
    twoStateMatrix(M2, kAB, kBA, w2);
    double m0[4] = {pA, 0.0, pB, 0.0};
    return calc_mqR2<2>(M1, M2, m0, point.x[0], point.x[1]);
}

// Exchange contribution of three states from the shift pairs p[0..3].
double threeStateR2(const Data& point, int code, const double* p, const ThreeStateRates& k,
                    double pA, double pB, double pC)
{
    double f = point.x[3];
    double wB1, wB2, wC1, wC2;
    matrixFrequencies(code, p[0] * f, p[1] * f, wB1, wB2);
    matrixFrequencies(code, p[2] * f, p[3] * f, wC1, wC2);
    double M1[zfix_size<3>], M2[zfix_size<3>];
    threeStateMatrix(M1, k, wB1, wC1);
    threeStateMatrix(M2, k, wB2, wC2);
    double m0[6] = {pA, 0.0, pB, 0.0, pC, 0.0};
    return calc_mqR2<3>(M1, M2, m0, point.x[0], point.x[1]);
}

}  // namespace

void check_spin()
{
    fatal("ERROR: Unknown spin state.\n"
          "       0:15N DQ, 1:1H SQ, 2:ZQ, 3:DQ, 4:15N MQ, 5:1H MQ\n");
}

double mqcpmg_richards(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double papb = p[3];
    return closedForm(point, p, closedExchange(p[2], std::sqrt(1.0 - 4.0 * papb), papb), 2);
}

double mqcpmg_richards_p(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double pb = p[3];
    return closedForm(point, p, closedExchange(p[2], 1.0 - (pb + pb), pb * (1.0 - pb)), 1);
}

double mqcpmg_richards_k(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    double kab = p[2], kba = p[3];
    double kex = kba + kab;
    double pb = kab / kex;
    return closedForm(point, p, closedExchange(kex, 1.0 - 2.0 * pb, pb * (1.0 - pb)), 1);
}

double mqcpmg_matrix2_p(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    int code = checkedCode(point);
    double kex = p[2], pb = p[3];
    double kAB = pb * kex;
    return twoStateR2(point, code, p, kAB, kex - kAB, 1.0 - pb, pb) + p[4];
}

double mqcpmg_matrix2_k(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    int code = checkedCode(point);
    double kab = p[2], kba = p[3];
    double pA = kba / (kab + kba);
    return twoStateR2(point, code, p, kab, kba, pA, 1.0 - pA) + p[4];
}

double mqcpmg_matrix3_p(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    int code = checkedCode(point);
    double pb = p[4], pc = p[5], kex1 = p[6], kex2 = p[7], kex3 = p[8];
    double pA = 1.0 - pb - pc;
    ThreeStateRates k;
    k.AB = kex1 * pb / (1.0 - pc);
    k.BA = pA * kex1 / (1.0 - pc);
    k.BC = kex2 * pc / (pb + pc);
    k.CB = kex2 * pb / (pb + pc);
    k.AC = kex3 * pc / (1.0 - pb);
    k.CA = pA * kex3 / (1.0 - pb);
    return threeStateR2(point, code, p, k, pA, pb, pc) + p[9];
}

double mqcpmg_matrix3_k(const Data& point, double* p, std::vector<double>&, const std::vector<bool>&)
{
    int code = checkedCode(point);
    // Slot 6 ("kac") is the rate B -> C and slot 8 ("kbc") the rate A -> C;
    // C -> B follows from the cycle condition kAB kBC kCA = kBA kCB kAC.
    ThreeStateRates k;
    k.AB = p[4];
    k.BA = p[5];
    k.BC = p[6];
    k.CA = p[7];
    k.AC = p[8];
    k.CB = cycleClosingRate(k.AB, k.BA, k.BC, k.CA, k.AC);
    double D = (k.BA + k.BC) * (k.CA + k.AC) + (k.BA + k.AC) * k.CB + (k.BC + k.CA + k.CB) * k.AB;
    double invD = 1.0 / D;
    double pA = (k.BC * k.CA + (k.CA + k.CB) * k.BA) * invD;
    double pB = (k.AC * k.CB + (k.CA + k.CB) * k.AB) * invD;
    double pC = ((k.BA + k.BC) * k.AC + k.AB * k.BC) * invD;
    return threeStateR2(point, code, p, k, pA, pB, pC) + p[9];
}

double fmqcpmg_richards(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_richards, 4, point, p, dyda, fixed);
}

double fmqcpmg_richards_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_richards_p, 4, point, p, dyda, fixed);
}

double fmqcpmg_richards_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_richards_k, 4, point, p, dyda, fixed);
}

double fmqcpmg_matrix2_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_matrix2_p, 4, point, p, dyda, fixed);
}

double fmqcpmg_matrix2_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_matrix2_k, 4, point, p, dyda, fixed);
}

double fmqcpmg_matrix3_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_matrix3_p, 9, point, p, dyda, fixed);
}

double fmqcpmg_matrix3_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed)
{
    return finiteDifferencesAdditive(mqcpmg_matrix3_k, 9, point, p, dyda, fixed);
}

int Funclib::Read_MQCPMG_Funcs(int)
{
    const char* hdr = "CT-CPMG";
    const double big = 12000;
    int i = Define_Func(fmqcpmg_richards, "MQCPMG_Richards", "f(dwN, dwH, kex, papb, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwN", -big, big, "000");
    Define_Parm(i, "dwH", -big, big, "000");
    Define_Parm(i, "kex", 1, big, "100");
    Define_Parm(i, "papb", 0.001, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_richards_p, "MQCPMG_Richards_p", "f(dwN, dwH, kex, pb, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwN", -big, big, "000");
    Define_Parm(i, "dwH", -big, big, "000");
    Define_Parm(i, "kex", 1, big, "100");
    Define_Parm(i, "pb", 0.005, 0.249, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_richards_k, "MQCPMG_Richards_k", "f(dwN, dwH, kab, kba, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwN", -big, big, "000");
    Define_Parm(i, "dwH", -big, big, "000");
    Define_Parm(i, "kab", 1, big, "100");
    Define_Parm(i, "kba", 1, big, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_matrix2_p, "MQCPMG_Matrix2_p", "f(dwN, dwH, kex, pb, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwN", -big, big, "000");
    Define_Parm(i, "dwH", -big, big, "000");
    Define_Parm(i, "kex", 1, big, "100");
    Define_Parm(i, "pb", 0.005, 0.49, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_matrix2_k, "MQCPMG_Matrix2_k", "f(dwN, dwH, kab, kba, R20)", hdr, 5, 3, 0);
    Define_Parm(i, "dwN", -big, big, "000");
    Define_Parm(i, "dwH", -big, big, "000");
    Define_Parm(i, "kab", 1, big, "100");
    Define_Parm(i, "kba", 1, big, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_matrix3_p, "MQCPMG_Matrix3_p",
                    "f(dwabN, dwabH, dwacN, dwacH, pb, pc, kex1, kex2, kex3, R20)", hdr, 5, 3, 0);
    for (const char* name : {"dwabN", "dwabH", "dwacN", "dwacH"}) Define_Parm(i, name, -big, big, "000");
    Define_Parm(i, "pb", 0.005, 0.49, "100");
    Define_Parm(i, "pc", 0.005, 0.49, "100");
    for (const char* name : {"kex1", "kex2", "kex3"}) Define_Parm(i, name, 0, big, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");

    i = Define_Func(fmqcpmg_matrix3_k, "MQCPMG_Matrix3_k",
                    "f(dwabN, dwabH, dwacN, dwacH, kab, kba, kca, kac, kbc, R20)", hdr, 5, 3, 0);
    for (const char* name : {"dwabN", "dwabH", "dwacN", "dwacH"}) Define_Parm(i, name, -big, big, "000");
    for (const char* name : {"kab", "kba", "kac", "kca", "kbc"}) Define_Parm(i, name, 0, big, "100");
    Define_Parm(i, "R20", 0.1, 100, "111");
    return i;
}
