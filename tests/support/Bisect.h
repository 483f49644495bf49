// Root finding for reference solutions of the tests.
#ifndef TEST_BISECT_H
#define TEST_BISECT_H

// Root of g over [lo, hi] (g(lo) <= 0 <= g(hi) or the reverse) by bisection
// until the interval cannot shrink, in the precision T of the bounds.
template <typename T, typename G>
T bisect(G g, T lo, T hi)
{
    const T gLo = g(lo);
    if (gLo == 0) return lo;
    if (g(hi) == 0) return hi;
    for (int it = 0; it < 5000; ++it) {
        const T mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi) break;
        const T gm = g(mid);
        if (gm == 0) return mid;
        if ((gm < 0) == (gLo < 0))
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

#endif
