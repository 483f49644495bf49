// Fitting engine: construction, chi-square and the checks of start values.
#include "Fit.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>

#include "Fatal.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

}  // namespace

Fit::Fit(const std::string& version_, Funclib& funclib_, Method& method_, ParDef& pardef_,
         Calc& calc_, Xmgr& xmgr_, const std::string& outputFile_, int verbose_, int prec_)
try : version(version_),
      funclib(funclib_),
      method(method_),
      inputMethods(method_),
      pardef(pardef_),
      calc(calc_),
      xmgr(xmgr_),
      outputFile(outputFile_),
      verbose(verbose_),
      prec(prec_)
{
    const size_t nSets = pardef.SETsize();
    const size_t nPars = pardef.PAR_size();
    // Every working ParSet gets one chi entry per set and one value per Elem id, so any of them
    // can stand in for another.
    for (ParSet* ps : {&trial, &best, &saved, &sum, &sd, &localTrial, &globalTrial, &nestedTrial})
        ps->resize(nSets, nPars);

    // Slot count comes from the first point's map, or from the rules' base count when there are no
    // points, since scratch holds one point's slots at a time.
    size_t slotCount = pardef.data.empty() ? pardef.rules.basePAR_size()
                                           : pardef.data.front().map.size();
    scratch.assign(slotCount, 0.0);

    delta.assign(nPars, 0.0);
    dyda.assign(nPars, 0.0);
    stdev.assign(nPars, 0.0);

    // Order matters: setPars must exist before the set numberings are built, and both globalMat
    // and setMats must be built before prepareSharedSlots reads their inv tables.
    prepareSetLists();
    globalMat.build(pardef.globalMask);
    setMats.resize(nSets);
    for (size_t s = 0; s < nSets; ++s) {
        setMats[s].build(setPars[s], pardef.localMask[s]);
        if (setMats[s].n == 0)
            std::cerr << "WARNING (" << pardef.TITLE(s) << "): All parameters are fixed\n";
    }
    prepareSharedSlots();
    simChi.resize(nSets);

    // Curvature areas hold one fit's parameters: a set's list, or the
    // global free parameters.
    int longest = 0;
    for (const auto& list : setPars) longest = std::max(longest, static_cast<int>(list.size()));
    // Outer areas must fit either the longest set list or the global free block, whichever is
    // larger.
    const int outer = std::max(longest, globalMat.n);
    lm.resize(outer);
    lmTrial.resize(outer);
    lmSet.resize(longest);
    lmNested.resize(longest);
    profileRow.assign(longest, 0.0);
    held.assign(outer, 0);
    freePos.assign(outer, 0);
    lmReduced.resize(outer);
    reducedDelta.assign(outer, 0.0);

    calc.prep(static_cast<int>(nSets));
} catch (const std::bad_alloc&) {
    fatal("ERROR: Unable to allocate memory in routine fit\n");
}

void Fit::prepareSetLists()
{
    const size_t nSets = pardef.SETsize();
    setPars.assign(nSets, {});
    // seen marks ids already taken for the current set and is cleared over that list afterwards,
    // so the cost follows the set's list, not PAR_size; parsBySet [3,5,3] gives the list [3,5].
    std::vector<char> seen(pardef.PAR_size(), 0);
    for (size_t s = 0; s < nSets; ++s) {
        std::vector<int>& list = setPars[s];
        for (int id : pardef.parsBySet[s]) {
            if (seen[id]) continue;
            seen[id] = 1;
            list.push_back(id);
        }
        for (int id : list) seen[id] = 0;
    }
}

void Fit::prepareSharedSlots()
{
    setShared.assign(pardef.SETsize(), {});
    for (size_t s = 0; s < setShared.size(); ++s) {
        const std::vector<int>& list = setPars[s];
        for (size_t k = 0; k < list.size(); ++k) {
            // globalMat is built over every Elem id, so inv is indexed by the id itself; a
            // position below n means a free global, paired here with its slot in the set's
            // curvature.
            int g = globalMat.inv[list[k]];
            if (g < globalMat.n) setShared[s].push_back({g, setMats[s].inv[k]});
        }
    }
}

double Fit::calc_chi(ParSet& ps, size_t set)
{
    double chi = 0.0;
    const ModelFunc model = funclib.current;
    static std::vector<double> noDerivatives;
    static const std::vector<bool> noMask;
    for (int id : pardef.pointsBySet[set]) {
        const Data& d = pardef.data[id];
        for (size_t k = 0; k < d.map.size(); ++k) scratch[k] = ps.par[d.map[k]];
        // An empty derivative vector asks the model for its value only.
        double f = model(d, scratch.data(), noDerivatives, noMask);
        if (!std::isfinite(f)) {
            chi = inf;  // the set is unusable here, not the partial sum
            break;
        }
        // Weighted residual: y 10, f 8, w 0.5 gives r 1, adding 1 to chi.
        double r = (d.y - f) * d.w;
        chi += r * r;
    }
    ps.chi[set] = chi;
    return chi;
}

double Fit::calc_chi(ParSet& ps)
{
    ps.chi2 = 0.0;
    for (size_t s = 0; s < pardef.SETsize(); ++s) ps.chi2 += calc_chi(ps, s);
    return ps.chi2;
}

double Fit::chi_with_set(ParSet& ps, size_t set)
{
    // calc_chi overwrites chi[set], so the old value is put back for set_chi to move the total by
    // the difference.
    const double before = ps.chi[set];
    const double now = calc_chi(ps, set);
    ps.chi[set] = before;
    ps.set_chi(set, now);
    return ps.chi2;
}

void Fit::sync_trial(size_t set)
{
    // Only the set's own parameters are copied; the rest are expected to match best already.
    for (int id : setPars[set]) trial.par[id] = best.par[id];
    trial.chi[set] = best.chi[set];
    trial.chi2 = best.chi2;
}

double Fit::calc_y_dy(const std::vector<double>& par, int point, std::vector<double>& derivs,
                      const std::vector<bool>& fixed)
{
    const Data& d = pardef.data[point];
    for (size_t k = 0; k < d.map.size(); ++k) scratch[k] = par[d.map[k]];
    return funclib.current(d, scratch.data(), derivs, fixed);
}

void Fit::check_parm(const ParSet& ps)
{
    bool illegal = false;
    // Every illegal parameter is listed, under one header, before the run ends.
    for (size_t id = 0; id < pardef.PAR_size(); ++id) {
        if (pardef.isLegal(id, ps.par[id])) continue;
        if (!illegal) std::cerr << "ERROR: Illegal initial parameters\n";
        illegal = true;
        std::cerr << pardef.FullName(id) << " " << ps.par[id] << std::endl;
    }
    // The details are already printed, so fatal gets an empty message.
    if (illegal) fatal("", 1);
}

void Fit::check_parm_range(ParSet& ps)
{
    // Grid start, end and initial values are checked in that order; ps is left holding the initial
    // values.
    for (size_t id = 0; id < pardef.PAR_size(); ++id) ps.par[id] = pardef.grd_start(id);
    check_parm(ps);
    for (size_t id = 0; id < pardef.PAR_size(); ++id) ps.par[id] = pardef.grd_end(id);
    check_parm(ps);
    for (size_t id = 0; id < pardef.PAR_size(); ++id) ps.par[id] = pardef.grd_initial(id);
    check_parm(ps);
}

void Fit::check_chi(const ParSet& ps) const
{
    // One non-finite model value makes its set's chi infinite, and so the total.
    if (!std::isfinite(ps.chi2)) fatal("ERROR: Bad initial parameters\n");
}
