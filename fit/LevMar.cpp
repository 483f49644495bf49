/*
 * Grows and zeroes the Levenberg-Marquardt work area; clear resets only the leading n-by-n block.
 */
#include "LevMar.h"

void LevMar::resize(int n)
{
    alpha.resize(n);
    // Rows added by the resize above start empty, so each one is padded to n zeros here.
    for (auto& row : alpha) row.resize(n, 0.0);
    beta.resize(n, 0.0);
}

void LevMar::clear(int n)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) alpha[r][c] = 0.0;
    for (int r = 0; r < n; ++r) beta[r] = 0.0;
}
