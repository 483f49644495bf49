/*
 * Weighted linear least squares for checking fits: solve builds the normal equations from rows of
 * design values and solves them by Gauss-Jordan elimination with partial pivoting, and chiSquare
 * scores a solution on the same rows. Both take the same optional skipped row, so a leave-one-out
 * solution and its chi-square come from one set of rows.
 */
#ifndef TEST_LEAST_SQUARES_H
#define TEST_LEAST_SQUARES_H

// Weighted linear least squares by the normal equations, for checking fits
// of linear models against an independent solution.

#include <cmath>
#include <utility>
#include <vector>

namespace leastsquares {

struct Row {
    std::vector<double> design;  // derivative of the model by each parameter
    double y;
    double dy;
};

// The parameters minimising sum(((y - design.theta)/dy)^2), optionally
// without row `skip`.
inline std::vector<double> solve(const std::vector<Row>& rows, long skip = -1)
{
    // The parameter count comes from the first row, so rows must not be empty and every design
    // must have this length.
    const size_t n = rows.front().design.size();
    // An augmented matrix: columns 0 to n-1 accumulate w·d_i·d_j, and column n accumulates
    // w·d_i·y.
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (size_t r = 0; r < rows.size(); ++r) {
        // The default skip of -1 never equals a row index, so every row counts.
        if (static_cast<long>(r) == skip) continue;
        // The weight is 1/dy²; for example, dy 0.2 gives 25.
        const double w = 1.0 / (rows[r].dy * rows[r].dy);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) a[i][j] += w * rows[r].design[i] * rows[r].design[j];
            a[i][n] += w * rows[r].design[i] * rows[r].y;
        }
    }
    for (size_t c = 0; c < n; ++c) {
        // Partial pivoting: the row with the largest magnitude in column c, from row c down,
        // becomes the pivot row.
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        // Rows above the pivot are cleared as well as those below, so once every column is done
        // the matrix is diagonal.
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
        }
    }
    std::vector<double> theta(n);
    // With a diagonal matrix, each unknown is its right-hand side divided by its own diagonal
    // entry.
    for (size_t i = 0; i < n; ++i) theta[i] = a[i][n] / a[i][i];
    return theta;
}

inline double chiSquare(const std::vector<Row>& rows, const std::vector<double>& theta,
                        long skip = -1)
{
    double chi = 0.0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (static_cast<long>(r) == skip) continue;
        double f = 0.0;
        for (size_t i = 0; i < theta.size(); ++i) f += rows[r].design[i] * theta[i];
        // Each residual is scaled by its row's dy, matching the 1/dy² weights used in solve.
        const double d = (rows[r].y - f) / rows[r].dy;
        chi += d * d;
    }
    return chi;
}

}  // namespace leastsquares

#endif
