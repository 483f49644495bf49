// The least-squares minimum of a model inside a box of legal values, found
// independently of the program's minimiser: a dense scan of the box, then a
// projected Gauss-Newton polish with central-difference derivatives, an
// active set of parameters held on their bounds, damped alternatives to the
// Gauss-Newton step for narrow valleys, and a backtracking line search.
#ifndef TEST_BOUNDED_MINIMUM_H
#define TEST_BOUNDED_MINIMUM_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace boundedmin {

// Weighted residuals (y - f)/dy of every point at the parameters p.
using Residuals = std::function<std::vector<double>(const std::vector<double>& p)>;

struct Axis {
    double lo, hi;     // legal range
    double scanLo, scanHi;
    bool logScan = false;
};

struct Minimum {
    std::vector<double> p;
    double chi = std::numeric_limits<double>::infinity();
};

inline double chiOf(const Residuals& r, const std::vector<double>& p)
{
    double chi = 0.0;
    for (double v : r(p)) chi += v * v;
    return std::isfinite(chi) ? chi : std::numeric_limits<double>::infinity();
}

inline double scanValue(const Axis& a, int k, int n)
{
    const double f = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
    if (a.logScan) return a.scanLo * std::pow(a.scanHi / a.scanLo, f);
    return a.scanLo + f * (a.scanHi - a.scanLo);
}

// The best point of an n-per-axis scan (one point on an axis without width).
inline Minimum scan(const Residuals& r, const std::vector<Axis>& box, int n)
{
    Minimum best;
    std::vector<int> k(box.size(), 0), count(box.size(), n);
    for (size_t i = 0; i < box.size(); ++i)
        if (box[i].scanLo == box[i].scanHi) count[i] = 1;
    std::vector<double> p(box.size());
    while (true) {
        for (size_t i = 0; i < box.size(); ++i) p[i] = scanValue(box[i], k[i], count[i]);
        const double chi = chiOf(r, p);
        if (chi < best.chi) best = {p, chi};
        size_t i = 0;
        while (i < box.size() && ++k[i] == count[i]) k[i++] = 0;
        if (i == box.size()) break;
    }
    return best;
}

// Solves the small system a·x = b by Gaussian elimination with pivoting;
// false when it is singular.
inline bool solve(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x)
{
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        if (a[piv][c] == 0.0) return false;
        std::swap(a[c], a[piv]);
        std::swap(b[c], b[piv]);
        for (size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (size_t j = c; j < n; ++j) a[r][j] -= f * a[c][j];
            b[r] -= f * b[c];
        }
    }
    x.assign(n, 0.0);
    for (size_t c = n; c-- > 0;) {
        double s = b[c];
        for (size_t j = c + 1; j < n; ++j) s -= a[c][j] * x[j];
        x[c] = s / a[c][c];
    }
    return true;
}

inline std::vector<double> clipped(std::vector<double> p, const std::vector<Axis>& box)
{
    for (size_t i = 0; i < p.size(); ++i) p[i] = std::min(box[i].hi, std::max(box[i].lo, p[i]));
    return p;
}

// Jacobian column i of the residuals, by central differences (one-sided on
// a bound).
inline std::vector<double> column(const Residuals& r, const std::vector<double>& p, size_t i,
                                  const std::vector<Axis>& box)
{
    const double h = 1e-6 * std::max(std::fabs(p[i]), 1e-3 * (box[i].hi - box[i].lo));
    std::vector<double> up = p, down = p;
    up[i] = std::min(box[i].hi, p[i] + h);
    down[i] = std::max(box[i].lo, p[i] - h);
    if (up[i] == down[i]) return std::vector<double>(r(p).size(), 0.0);  // no width: no part
    const std::vector<double> ru = r(up), rd = r(down);
    std::vector<double> col(ru.size());
    for (size_t k = 0; k < ru.size(); ++k) col[k] = (ru[k] - rd[k]) / (up[i] - down[i]);
    return col;
}

// The best of the Gauss-Newton step and of steps damped towards the descent
// (the curvature's diagonal raised by the factor 1 + mu), each shortened
// until it improves on cur; cur itself when none does.
inline Minimum bestDampedStep(const Residuals& r, const std::vector<Axis>& box, const Minimum& cur,
                              const std::vector<size_t>& freeIds,
                              const std::vector<std::vector<double>>& A, const std::vector<double>& b)
{
    Minimum best = cur;
    for (double mu : {0.0, 1e-4, 1e-2, 1.0, 1e2}) {
        std::vector<std::vector<double>> damped = A;
        for (size_t a = 0; a < A.size(); ++a) damped[a][a] *= 1.0 + mu;
        std::vector<double> step;
        if (!solve(damped, b, step)) continue;
        for (double t = 1.0; t > 1e-12; t *= 0.5) {
            std::vector<double> p = cur.p;
            for (size_t a = 0; a < freeIds.size(); ++a) p[freeIds[a]] += t * step[a];
            p = clipped(p, box);
            const double chi = chiOf(r, p);
            if (chi < cur.chi) {
                if (chi < best.chi) best = {p, chi};
                break;
            }
        }
    }
    return best;
}

// Gauss-Newton from start, parameters held where the descent leaves the box.
inline Minimum polish(const Residuals& r, const std::vector<Axis>& box, Minimum start)
{
    Minimum cur = start;
    const size_t n = box.size();
    for (int iter = 0; iter < 500; ++iter) {
        const std::vector<double> res = r(cur.p);
        std::vector<std::vector<double>> J(n);
        for (size_t i = 0; i < n; ++i) J[i] = column(r, cur.p, i, box);
        // Descent direction of chi-square: -J^T r.
        std::vector<size_t> freeIds;
        std::vector<double> down(n, 0.0);
        for (size_t i = 0; i < n; ++i) {
            for (size_t k = 0; k < res.size(); ++k) down[i] -= J[i][k] * res[k];
            const bool outward = (cur.p[i] <= box[i].lo && down[i] < 0.0) ||
                                 (cur.p[i] >= box[i].hi && down[i] > 0.0);
            // A parameter that changes no residual plays no part.
            bool flat = true;
            for (double v : J[i]) flat = flat && v == 0.0;
            if (!outward && !flat) freeIds.push_back(i);
        }
        if (freeIds.empty()) break;
        const size_t m = freeIds.size();
        std::vector<std::vector<double>> A(m, std::vector<double>(m, 0.0));
        std::vector<double> b(m);
        for (size_t a = 0; a < m; ++a) {
            b[a] = down[freeIds[a]];
            for (size_t c = 0; c < m; ++c)
                for (size_t k = 0; k < res.size(); ++k) A[a][c] += J[freeIds[a]][k] * J[freeIds[c]][k];
        }
        const Minimum next = bestDampedStep(r, box, cur, freeIds, A, b);
        const bool improved = cur.chi - next.chi > 1e-15 * cur.chi;
        cur = next;
        if (!improved) break;
    }
    return cur;
}

// The best point of the scan, polished.
inline Minimum minimum(const Residuals& r, const std::vector<Axis>& box, int perAxis)
{
    return polish(r, box, scan(r, box, perAxis));
}

}  // namespace boundedmin

#endif
