#ifndef KIVAR_FITMAT_H
#define KIVAR_FITMAT_H

#include <algorithm>
#include <cstddef>
#include <vector>

// Numbering of the parameters of one fit over its parameter list (the global
// fit: every Elem id in order; a per-set fit: the set's own list, so that the
// numbering grows with the set, not with the run). Positions 0..n-1 hold the
// free parameters in increasing Elem id order; the others fill the positions
// from the end backwards in increasing Elem id order, so the free ones always
// form the leading block of the minimiser's matrices.
struct FitMat {
    int n = 0;
    std::vector<int> idx;  // position -> Elem id
    std::vector<int> inv;  // entry of the list -> position (the Elem id for the global list)

    // ids: the fit's parameter list (distinct Elem ids); isFree: per Elem id.
    void build(const std::vector<int>& ids, const std::vector<bool>& isFree)
    {
        const int total = static_cast<int>(ids.size());
        std::vector<int> order(total);
        for (int k = 0; k < total; ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return ids[a] < ids[b]; });
        idx.assign(total, 0);
        inv.assign(total, 0);
        int count = 0, others = 0;
        for (int k : order) {
            int pos = isFree[ids[k]] ? count++ : total - 1 - others++;
            inv[k] = pos;
            idx[pos] = ids[k];
        }
        n = count;
    }

    // The numbering over every Elem id 0..N-1.
    void build(const std::vector<bool>& isFree)
    {
        std::vector<int> all(isFree.size());
        for (size_t id = 0; id < all.size(); ++id) all[id] = static_cast<int>(id);
        build(all, isFree);
    }
};

#endif
