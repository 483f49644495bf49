// The species of the two-path titration scheme (TITR_Bind4d, TITR_Bind4d3)
// in long double, written from the scheme: free A (F), the two singly bound
// titrant complexes Sa (weight i) and Sb (weight b), the doubly bound Sc
// (weight i + b) and the free titrant; and the physical equilibria found by
// bisecting the balance of A over a scan of [0, A].
#ifndef TEST_TWO_PATH_SPECIES_H
#define TEST_TWO_PATH_SPECIES_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace twopath {

using LD = long double;

struct Rates {
    LD kon1, koff1, kon2, koff2, k12, k21, i, b;
};

struct Species {
    LD Sa, Sb, Sc;
    LD freeTitrant;
    LD balance;   // F + i Sa + b Sb + (i + b) Sc - A
};

inline Species speciesAt(const Rates& r, LD F, LD A, LD B)
{
    const LD kon1 = r.kon1, koff1 = r.koff1, kon2 = r.kon2, koff2 = r.koff2, k12 = r.k12, k21 = r.k21,
             i = r.i, b = r.b;
    const LD ib = i * b, k1 = kon1 + kon2;
    LD Q0 = (k12 * b * b + koff1 * ib) * koff2 * koff2 +
            (koff1 * koff1 * ib + (k21 * i * i + k12 * b * b) * koff1) * koff2 + koff1 * koff1 * k21 * i * i;
    LD Q1 = ((k12 * ib + k21 * i * i) * koff1 + ib * koff2 * koff2 + (2 * ib * koff1 + k21 * i * i + k12 * b * b) * koff2) * kon1 +
            ((k21 * ib + 2 * ib * koff1 + k12 * b * b) * koff2 + koff1 * koff1 * ib + (k21 * i * i + k12 * b * b) * koff1) * kon2;
    LD Q2 = (2 * ib * (koff1 + koff2) + k21 * i * i + k12 * b * b) * kon1 * kon2 + (koff1 + k21) * ib * kon2 * kon2 +
            (koff2 + k12) * ib * kon1 * kon1;
    LD Q3 = ib * kon1 * kon2 * k1;
    LD Q = Q0 + F * (Q1 + F * (Q2 + F * Q3));
    Species s;
    s.Sa = B * F *
           ((ib * koff2 * koff2 + (ib * koff1 + i * i * k21) * koff2 + i * i * k21 * koff1) * kon1 +
            ib * k21 * (koff1 + koff2) * kon2 + ib * koff2 * kon1 * k1 * F) / Q;
    s.Sb = B * F *
           (ib * k12 * (koff1 + koff2) * kon1 + ((ib * koff1 + b * b * k12) * koff2 + ib * koff1 * koff1 + b * b * k12 * koff1) * kon2 +
            ib * koff1 * kon2 * k1 * F) / Q;
    s.Sc = B * F * F *
           (ib * k21 * kon2 * kon2 + (ib * (koff1 + koff2) + i * i * k21 + b * b * k12) * kon1 * kon2 +
            ib * k12 * kon1 * kon1 + ib * kon1 * kon2 * k1 * F) / Q;
    s.freeTitrant = B - s.Sa - s.Sb - s.Sc;
    s.balance = F + i * s.Sa + b * s.Sb + (i + b) * s.Sc - A;
    return s;
}

// Every F in (0, A] at which the balance of A changes sign: a scan on a
// logarithmic grid (down to 1e-320 A) and a linear one, each sign change
// bisected.
inline std::vector<double> balanceRoots(const Rates& r, double A, double B)
{
    std::vector<LD> xs;
    for (int k = 0; k <= 800; ++k) xs.push_back(LD(A) * std::pow(10.0L, -320.0L + 320.0L * k / 800));
    for (int k = 1; k <= 1000; ++k) xs.push_back(LD(A) * k / 1000);
    std::sort(xs.begin(), xs.end());
    auto g = [&](LD F) { return speciesAt(r, F, A, B).balance; };
    std::vector<double> roots;
    LD gLo = g(xs[0]);
    for (size_t k = 1; k < xs.size(); ++k) {
        LD lo = xs[k - 1], hi = xs[k], gHi = g(hi);
        bool change = (gLo < 0) != (gHi < 0);
        LD gStart = gLo;
        gLo = gHi;
        if (!change) continue;
        for (int it = 0; it < 200; ++it) {
            LD mid = (lo + hi) / 2;
            if (mid <= lo || mid >= hi) break;
            if ((g(mid) < 0) == (gStart < 0))
                lo = mid;
            else
                hi = mid;
        }
        roots.push_back(static_cast<double>((lo + hi) / 2));
    }
    return roots;
}

// Those roots at which the free titrant is not negative (beyond rounding).
inline std::vector<double> physicalOnly(const Rates& r, double A, double B, const std::vector<double>& roots)
{
    std::vector<double> out;
    for (double F : roots)
        if (speciesAt(r, F, A, B).freeTitrant >= -1e-12L * B) out.push_back(F);
    return out;
}

inline std::vector<double> physicalRoots(const Rates& r, double A, double B)
{
    return physicalOnly(r, A, B, balanceRoots(r, A, B));
}

// The root nearest the free fraction share (of A) that a series followed last.
inline double nearestRoot(const std::vector<double>& roots, double A, double share)
{
    double best = roots.empty() ? NAN : roots[0];
    for (double F : roots)
        if (std::fabs(F / A - share) < std::fabs(best / A - share)) best = F;
    return best;
}

}  // namespace twopath

#endif
