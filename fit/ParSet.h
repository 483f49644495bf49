#ifndef KIVAR_PARSET_H
#define KIVAR_PARSET_H

#include <cstddef>
#include <vector>

// One candidate solution: a value per fit parameter (Elem id), the
// chi-square of every data set (set id) and their total.
class ParSet {
public:
    ParSet() = default;

    void resize(size_t nSets, size_t nPars);
    void zero();
    void recalc_chi();
    // Takes over one data set's chi-square and the values of the given
    // parameters from another set; the total is recomputed.
    void copy(const ParSet& from, const std::vector<int>& ids, size_t set);
    // chi[set] = value, the total moved by the change (summed anew only when
    // a term is not finite), so that one set's update costs the same for any
    // number of sets. Rounding may differ from recalc_chi in the last bits.
    void set_chi(size_t set, double value);
    // As copy, with the total updated by set_chi.
    void copy_set(const ParSet& from, const std::vector<int>& ids, size_t set);

    std::vector<double> par;
    std::vector<double> chi;
    double chi2 = 0.0;
};

#endif
