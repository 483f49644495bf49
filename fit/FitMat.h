#ifndef KIVAR_FITMAT_H
#define KIVAR_FITMAT_H

#include <cstddef>
#include <vector>

// Numbering of the free parameters of one fit. Positions 0..n-1 hold the free
// parameters in increasing Elem id order; the others fill the positions from
// the end backwards (the first of them at N-1), so the free ones always form
// the leading block of the minimiser's matrices.
struct FitMat {
    int n = 0;
    std::vector<int> idx;  // position -> Elem id
    std::vector<int> inv;  // Elem id -> position

    void build(const std::vector<bool>& freeMask)
    {
        const int total = static_cast<int>(freeMask.size());
        idx.assign(total, 0);
        inv.assign(total, 0);
        int count = 0;
        for (int id = 0; id < total; ++id) {
            int pos = freeMask[id] ? count++ : total - 1 - (id - count);
            inv[id] = pos;
            idx[pos] = id;
        }
        n = count;
    }
};

#endif
