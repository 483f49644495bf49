// Helpers for the CPMG and RDD model tests: points, calls through the model
// contract, central differences, and an exact two-site CPMG reference built
// from matrix exponentials (independent of the models' closed forms).
#ifndef TEST_CPMG2_SUPPORT_H
#define TEST_CPMG2_SUPPORT_H

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Data.h"
#include "FuncLib.h"

namespace cpmgtest {

// The standard registry's function of a model.
inline ModelFunc model(const std::string& name)
{
    static Funclib lib;
    int i = lib.Find(name);
    return i < 0 ? nullptr : lib.funcs[i];
}

// A point whose slot k maps to Elem id 2k+1, so that the even entries of a
// derivative vector belong to no slot and must stay untouched.
inline Data point(std::vector<double> x, size_t nSlots)
{
    Data d;
    d.x = std::move(x);
    for (size_t k = 0; k < nSlots; ++k) d.map.push_back(static_cast<int>(2 * k + 1));
    return d;
}

inline size_t dydaSize(const Data& d) { return 2 * d.map.size() + 2; }

inline double value(ModelFunc f, const Data& d, std::vector<double> p)
{
    std::vector<double> none;
    std::vector<bool> noFixed;
    return f(d, p.data(), none, noFixed);
}

// Value and derivative vector (filled with a marker first) of one call.
struct Call {
    double value = 0.0;
    std::vector<double> dyda;
    std::vector<double> p;   // parameters after the call
};

constexpr double marker = -12345.678;

inline Call withDerivatives(ModelFunc f, const Data& d, std::vector<double> p,
                            std::vector<bool> fixedSlots = {})
{
    std::vector<bool> fixed(dydaSize(d), false);
    for (size_t k = 0; k < fixedSlots.size(); ++k)
        if (fixedSlots[k]) fixed[d.map[k]] = true;
    Call c;
    c.dyda.assign(dydaSize(d), marker);
    c.value = f(d, p.data(), c.dyda, fixed);
    c.p = p;
    return c;
}

// Derivative of slot k by central differences of the value, with one
// Richardson step (steps h and h/2) so that strongly curved slots stay exact.
inline double centralDifference(ModelFunc f, const Data& d, std::vector<double> p, size_t k,
                                double relStep = 1e-6)
{
    auto at = [&](double h) {
        std::vector<double> up = p, down = p;
        up[k] += h;
        down[k] -= h;
        return (value(f, d, up) - value(f, d, down)) / (2.0 * h);
    };
    double h = relStep * (std::fabs(p[k]) > 0 ? std::fabs(p[k]) : 1.0);
    return (4.0 * at(0.5 * h) - at(h)) / 3.0;
}

// One call of a sweep over a model's points.
struct SweepCall {
    ModelFunc f;
    Data point;
    std::vector<double> p;
};

// Models that keep what they computed for earlier calls do so as caches
// only: every call of the sweep gives, bit for bit, the value and the
// derivatives it gives when the calls run in a shuffled order, after calls
// at other parameters (every slot scaled) have pushed out what was kept.
inline void expectIndependentOfCallOrder(const std::vector<SweepCall>& calls, int pushOut = 64)
{
    std::vector<double> values(calls.size());
    std::vector<Call> withDyda(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) values[i] = value(calls[i].f, calls[i].point, calls[i].p);
    for (size_t i = 0; i < calls.size(); ++i)
        withDyda[i] = withDerivatives(calls[i].f, calls[i].point, calls[i].p);
    for (const SweepCall& c : calls)
        for (int i = 1; i <= pushOut; ++i) {
            std::vector<double> other = c.p;
            for (double& v : other) v *= 1.0 + 1e-3 * i;
            value(c.f, c.point, other);
        }
    std::vector<size_t> order(calls.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (size_t r : order) {
        const SweepCall& c = calls[r];
        double v = value(c.f, c.point, c.p);
        EXPECT_TRUE(v == values[r] || (std::isnan(v) && std::isnan(values[r]))) << "call " << r;
        Call d = withDerivatives(c.f, c.point, c.p);
        EXPECT_EQ(d.value, v) << "call " << r;
        for (size_t k = 0; k < d.dyda.size(); ++k) EXPECT_EQ(d.dyda[k], withDyda[r].dyda[k]) << "call " << r;
    }
}

// --- exact two-site CPMG propagator ---

using cd = std::complex<double>;

// Order of a row-major square matrix of M entries.
template <std::size_t M>
constexpr int orderOf()
{
    int n = 0;
    while (static_cast<std::size_t>(n * n) < M) ++n;
    return n;
}

template <std::size_t M>
std::array<cd, M> mul(const std::array<cd, M>& a, const std::array<cd, M>& b)
{
    constexpr int n = orderOf<M>();
    std::array<cd, M> c{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) c[n * i + j] += a[n * i + k] * b[n * k + j];
    return c;
}

// exp(a) = m * e^logScale by scaling and squaring of a Taylor series; m is
// renormalised after every squaring so that strong decay cannot underflow.
template <std::size_t M>
struct ScaledExp {
    std::array<cd, M> m{};
    double logScale = 0.0;
};

template <std::size_t M>
ScaledExp<M> expm(std::array<cd, M> a)
{
    constexpr int n = orderOf<M>();
    double norm = 0.0;   // largest row sum, a bound of the spectral radius
    for (int i = 0; i < n; ++i) {
        double row = 0.0;
        for (int j = 0; j < n; ++j) row += std::abs(a[n * i + j]);
        norm = std::max(norm, row);
    }
    int squarings = 0;
    while (norm > 0.0625) {
        norm *= 0.5;
        ++squarings;
    }
    const double scale = std::ldexp(1.0, -squarings);
    for (cd& v : a) v *= scale;
    ScaledExp<M> r;
    for (int i = 0; i < n; ++i) r.m[n * i + i] = 1.0;
    std::array<cd, M> term = r.m;
    for (int k = 1; k <= 30; ++k) {
        term = mul(term, a);
        for (cd& v : term) v /= static_cast<double>(k);
        for (std::size_t i = 0; i < M; ++i) r.m[i] += term[i];
    }
    for (int i = 0; i < squarings; ++i) {
        r.m = mul(r.m, r.m);
        r.logScale *= 2.0;
        double big = 0.0;
        for (const cd& v : r.m) big = std::max(big, std::abs(v));
        for (cd& v : r.m) v /= big;
        r.logScale += std::log(big);
    }
    return r;
}

using Mat2 = std::array<cd, 4>;   // row-major

// Exchange R2eff of the two-site CPMG train with pulse rate nu = 1/tcp:
// the decay of the slowest mode over one cycle tcp/2 - 180 - tcp - 180 - tcp/2,
// R2eff = R20 - (nu/2) ln(largest eigenvalue magnitude). kAB and kBA act on
// the major (A) and minor (B) states; w is the shift of B in rad/s.
inline double exactR2eff(double w, double kAB, double kBA, double R20, double nu)
{
    double tau = 1.0 / nu;
    Mat2 L = {cd(-kAB, 0.0), cd(kBA, 0.0), cd(kAB, 0.0), cd(-kBA, -w)};
    Mat2 half, full;
    for (int i = 0; i < 4; ++i) {
        half[i] = L[i] * (0.5 * tau);
        full[i] = std::conj(L[i]) * tau;
    }
    ScaledExp<4> eh = expm(half), ef = expm(full);
    Mat2 P = mul(mul(eh.m, ef.m), eh.m);
    cd tr = P[0] + P[3];
    cd det = P[0] * P[3] - P[1] * P[2];
    cd root = std::sqrt(tr * tr * 0.25 - det);
    double mu = std::max(std::abs(tr * 0.5 + root), std::abs(tr * 0.5 - root));
    double logMu = std::log(mu) + 2.0 * eh.logScale + ef.logScale;
    return R20 - 0.5 * nu * logMu;
}

// The same in terms of kex and papb = pA*pB.
inline double exactR2effPapb(double w, double kex, double papb, double R20, double nu)
{
    double pB = (1.0 - std::sqrt(1.0 - 4.0 * papb)) / 2.0;
    return exactR2eff(w, pB * kex, (1.0 - pB) * kex, R20, nu);
}

}  // namespace cpmgtest

#endif
