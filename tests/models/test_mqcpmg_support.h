// Helpers for the MQ-CPMG model tests: an explicit propagation of every
// coherence pathway of the constant-time CPMG period (Bloch-McConnell
// matrices of each coherence, exponentials by a Taylor series with scaling
// and squaring, pulses that turn one coherence into another), independent of
// the models' propagator products.
#ifndef TEST_MQCPMG_SUPPORT_H
#define TEST_MQCPMG_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace mqtest {

using cd = std::complex<double>;

// n x n complex matrix, row-major.
struct CMat {
    int n = 0;
    std::vector<cd> a;
    explicit CMat(int order) : n(order), a(static_cast<size_t>(order * order)) {}
    cd& at(int i, int j) { return a[static_cast<size_t>(i * n + j)]; }
    cd at(int i, int j) const { return a[static_cast<size_t>(i * n + j)]; }
};

inline CMat identity(int n)
{
    CMat r(n);
    for (int i = 0; i < n; ++i) r.at(i, i) = 1.0;
    return r;
}

inline CMat mul(const CMat& x, const CMat& y)
{
    CMat r(x.n);
    for (int i = 0; i < x.n; ++i)
        for (int j = 0; j < x.n; ++j) {
            cd s = 0.0;
            for (int k = 0; k < x.n; ++k) s += x.at(i, k) * y.at(k, j);
            r.at(i, j) = s;
        }
    return r;
}

inline std::vector<cd> applyTo(const CMat& x, const std::vector<cd>& v)
{
    std::vector<cd> r(v.size(), 0.0);
    for (int i = 0; i < x.n; ++i)
        for (int k = 0; k < x.n; ++k) r[i] += x.at(i, k) * v[k];
    return r;
}

// exp(a) by scaling to a norm below 1/8, a 30-term Taylor series and squaring.
inline CMat expm(CMat a)
{
    double norm = 0.0;
    for (const cd& v : a.a) norm = std::max(norm, std::abs(v));
    int squarings = 0;
    while (norm * a.n > 0.125) {
        norm *= 0.5;
        ++squarings;
    }
    double scale = std::ldexp(1.0, -squarings);
    for (cd& v : a.a) v *= scale;
    CMat r = identity(a.n), term = identity(a.n);
    for (int k = 1; k <= 30; ++k) {
        term = mul(term, a);
        for (cd& v : term.a) v /= static_cast<double>(k);
        for (size_t i = 0; i < r.a.size(); ++i) r.a[i] += term.a[i];
    }
    for (int i = 0; i < squarings; ++i) r = mul(r, r);
    return r;
}

// Exchange between n states: rate[i][j] is the rate i -> j; state 0 is the
// reference; wN[i], wH[i] are the 15N and 1H offsets of state i (rad/s).
struct Exchange {
    int n = 2;
    std::vector<std::vector<double>> rate;
    std::vector<double> pop, wN, wH;
};

inline Exchange twoStates(double kAB, double kBA, double wN, double wH)
{
    Exchange e;
    e.n = 2;
    e.rate = {{0.0, kAB}, {kBA, 0.0}};
    e.pop = {kBA / (kAB + kBA), kAB / (kAB + kBA)};
    e.wN = {0.0, wN};
    e.wH = {0.0, wH};
    return e;
}

// Three states with the rates of the pairs and populations pB, pC (rates
// obey detailed balance by construction).
inline Exchange threeStates(double pB, double pC, double kexAB, double kexBC, double kexAC,
                            double wBN, double wBH, double wCN, double wCH)
{
    double pA = 1.0 - pB - pC;
    Exchange e;
    e.n = 3;
    e.rate.assign(3, std::vector<double>(3, 0.0));
    e.rate[0][1] = kexAB * pB / (pA + pB);
    e.rate[1][0] = kexAB * pA / (pA + pB);
    e.rate[1][2] = kexBC * pC / (pB + pC);
    e.rate[2][1] = kexBC * pB / (pB + pC);
    e.rate[0][2] = kexAC * pC / (pA + pC);
    e.rate[2][0] = kexAC * pA / (pA + pC);
    e.pop = {pA, pB, pC};
    e.wN = {0.0, wBN, wCN};
    e.wH = {0.0, wBH, wCH};
    return e;
}

// Generator of the coherence whose frequency in state i is
// sN*wN[i] + sH*wH[i]: dm/dt = L m.
inline CMat generator(const Exchange& e, int sN, int sH)
{
    CMat L(e.n);
    for (int i = 0; i < e.n; ++i) {
        double out = 0.0;
        for (int j = 0; j < e.n; ++j) {
            if (j == i) continue;
            out += e.rate[i][j];
            L.at(j, i) += e.rate[i][j];
        }
        L.at(i, i) += cd(-out, sN * e.wN[i] + sH * e.wH[i]);
    }
    return L;
}

// The pulse scheme of one coherence code: the coherences the period starts
// on, which signs a refocusing pulse flips and which the pulse in the middle
// of the period flips (1H pulse for 15N MQ, 15N pulse for 1H MQ).
struct Scheme {
    std::vector<std::pair<int, int>> starts;
    int cpmgN = 1, cpmgH = 1;   // sign factors of a refocusing pulse
    int midN = 1, midH = 1;     // sign factors of the middle pulse
};

inline Scheme scheme(int code)
{
    std::vector<std::pair<int, int>> four = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    switch (code) {
    case 0: return {{{1, 0}, {-1, 0}}, -1, 1, 1, 1};
    case 1: return {{{0, 1}, {0, -1}}, 1, -1, 1, 1};
    case 2: return {{{-1, 1}, {1, -1}}, -1, -1, 1, 1};
    case 3: return {{{1, 1}, {-1, -1}}, -1, -1, 1, 1};
    case 4: return {four, -1, 1, 1, -1};
    default: return {four, 1, -1, -1, 1};
    }
}

// Exchange contribution to R2eff of a constant-time period with 2*nEchoes
// refocusing pulses at (k - 1/2)/nu and the middle pulse at nEchoes/nu:
// every starting coherence is propagated segment by segment, and the summed
// intensity of the most populated state gives R = ln(I0/I)/T.
inline double pathwayR2(const Exchange& e, int code, double nu, int nEchoes)
{
    Scheme s = scheme(code);
    int pulses = 2 * nEchoes;
    double T = pulses / nu;
    // Event times: refocusing pulses (kind 0) and the middle pulse (kind 1).
    std::vector<std::pair<double, int>> events;
    for (int k = 1; k <= pulses; ++k) events.push_back({(k - 0.5) / nu, 0});
    events.push_back({nEchoes / nu, 1});
    std::sort(events.begin(), events.end());
    events.push_back({T, 2});

    int major = static_cast<int>(std::max_element(e.pop.begin(), e.pop.end()) - e.pop.begin());
    double sum = 0.0;
    for (auto [sN, sH] : s.starts) {
        std::vector<cd> m(e.pop.begin(), e.pop.end());
        double t = 0.0;
        for (auto [when, kind] : events) {
            CMat L = generator(e, sN, sH);
            for (cd& v : L.a) v *= (when - t);
            m = applyTo(expm(L), m);
            t = when;
            if (kind == 0) {
                sN *= s.cpmgN;
                sH *= s.cpmgH;
            } else if (kind == 1) {
                sN *= s.midN;
                sH *= s.midH;
            }
        }
        sum += m[major].real();
    }
    return std::log(s.starts.size() * e.pop[major] / sum) / T;
}

}  // namespace mqtest

#endif
