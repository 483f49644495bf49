// Root of a polynomial balance inside a bracket, by Newton steps that
// fall back to bisection: shared by the equilibrium solvers.
#ifndef KIVAR_BRACKETED_ROOT_H
#define KIVAR_BRACKETED_ROOT_H

#include <cmath>
#include <limits>

// The point that halves a bracket [lo, hi].
struct Midpoint {
    double operator()(double lo, double hi) const { return 0.5 * (lo + hi); }
};

// The root in [lo, hi] of a balance poly(x, dpdx) -> P(x) whose sign·P is
// negative at lo and positive at hi, from a first estimate guess (any
// value). Newton steps that leave the bracket, or that are not below half
// the step before the last (a slow approach, as along a 1/x flank), are
// replaced by bisection at split(lo, hi).
template <typename Poly, typename Split = Midpoint>
double rootBetween(Poly poly, double lo, double hi, double guess, double sign, Split split = Split())
{
    double d = 0.0;
    double x = (guess >= lo && guess <= hi) ? guess : split(lo, hi);
    double step = hi - lo, stepBefore = step;
    const double eps = std::numeric_limits<double>::epsilon();
    for (int it = 0; it < 400; ++it) {
        double fx = sign * poly(x, d);
        if (fx == 0.0) return x;
        if (fx < 0.0)
            lo = x;
        else
            hi = x;
        double dx = fx / (sign * d);
        double xn = x - dx;
        if (xn == x && std::isfinite(d)) return x;   // a step below the rounding of x
        bool newton = xn > lo && xn < hi && 2.0 * std::fabs(dx) <= stepBefore;
        if (!newton) xn = split(lo, hi);
        if (newton && std::fabs(dx) <= 2.0 * eps * std::fabs(xn)) return xn;
        if (hi - lo <= 2.0 * eps * std::fabs(hi)) return xn;
        stepBefore = step;
        step = std::fabs(xn - x);
        x = xn;
    }
    return x;
}

// The root in [lo, hi] of a balance poly(x, dpdx) -> P(x) whose sign
// changes over the interval, from a first estimate guess (any value).
// +infinity when P does not change sign over [lo, hi].
template <typename Poly>
double rootInBracket(Poly poly, double lo, double hi, double guess)
{
    const double INF = std::numeric_limits<double>::infinity();
    double d = 0.0;
    double pLo = poly(lo, d);
    if (pLo == 0.0) return lo;
    double pHi = poly(hi, d);
    if (pHi == 0.0) return hi;
    // No sign change, or not a number (the signs, not the product, which
    // may underflow).
    if (std::isnan(pLo) || std::isnan(pHi) || (pLo < 0.0) == (pHi < 0.0)) return INF;
    return rootBetween(poly, lo, hi, guess, pLo < 0.0 ? 1.0 : -1.0);
}

#endif
