/*
 * Collects fit parameters and data points while the input is read, one data set at a time, then
 * derives the maps, masks and degrees of freedom the fit uses. Add_Set closes the open set,
 * keeping it only when it has at least one degree of freedom, and opens the next. PAR, REST and
 * FIXED make an Elem owned by the set plus a Local naming it, the G-forms make global Elems, and a
 * PAR naming a global adds only a Local. Each DATA point maps every base parameter of the rules to
 * an Elem id through the set's Locals, so setRule and a set's declarations must come before its
 * points. prep closes the last set and builds the rest.
 */
#include "ParDef.h"

#include <cmath>
#include <iostream>

#include "Fatal.h"

// ---- Elem ----------------------------------------------------------------

void Elem::setName(const std::string& parName, const std::string& owner)
{
    name = parName;
    // Set-owned parameters take the set title as owner and globals take GLOBAL, so a global k
    // reads GLOBAL::k.
    fullName = owner + "::" + parName;
}

// The spacing code: truncated toward zero; a value that no int holds (NaN
// and the infinities included) is "any other code", -1, without conversion.
int Elem::spacingCode(double spacing)
{
    // The bounds are the exclusive neighbours of the int range, so 2.7 gives 2, -0.5 gives 0 and
    // 1e10 gives -1.
    return spacing > -2147483649.0 && spacing < 2147483648.0 ? static_cast<int>(spacing) : -1;
}

void Elem::setGrid(double gridStart, double gridEnd, int gridSize, double spacing,
                   double initialValue)
{
    const int code = spacingCode(spacing);
    type = 1;
    start = gridStart;
    end = gridEnd;
    range = gridEnd - gridStart;
    size = gridSize;
    interval = code;
    step = 0.0;
    // With fewer than two points or a code outside 0 to 6 the step stays 0. Otherwise the range,
    // transformed by the code, is split into size - 1 steps: code 0 with start 0, end 10 and size
    // 11 gives 1, and code 3 with range 100 and size 3 gives log10(100)/2 = 1.
    if (gridSize >= 2 && code >= 0 && code <= 6) {
        const double n = gridSize - 1;
        switch (code) {
        case 0: step = range / n; break;
        case 1:
        case 4: step = std::log(range) / n; break;
        case 2:
        case 5: step = std::sqrt(std::log(range)) / n; break;
        default: step = std::log10(range) / n; break;
        }
    }
    initial = std::isfinite(initialValue) ? initialValue : gridStart;
}

void Elem::setFixed(double value)
{
    // Only the value fields change; size, step, range and interval keep what a grid set before,
    // which is why holdUnused also resets size.
    type = 2;
    start = value;
    end = value;
    initial = value;
}

bool Elem::IsLocalNonFIXED(int set) const
{
    // True only for an adjustable parameter whose sets list, filled by Store_SET, holds just this
    // set.
    return sets.size() == 1 && sets[0] == set && type == 1;
}

// ---- declarations ----------------------------------------------------------

namespace {

bool patternMatches(const std::vector<int>& pattern, const std::vector<int>& index)
{
    // A negative pattern entry matches any value, and each other entry must equal the index at its
    // position. Index entries past the pattern's end are ignored, so {-1, 2} matches {0, 2} and
    // {5, 2, 7} but not {0, 3} or {4}; an empty pattern matches every index.
    for (size_t j = 0; j < pattern.size(); ++j) {
        if (pattern[j] < 0) continue;
        if (j >= index.size() || pattern[j] != index[j]) return false;
    }
    return true;
}

}  // namespace

int ParDef::newElem(const std::string& name, const std::string& owner)
{
    const int id = static_cast<int>(elems.size());
    elems.emplace_back();
    elems.back().setName(name, owner);
    return id;
}

// The common tail of PAR, REST and FIXED: the Local, the mask entry and the
// set's parameter list. The legal range defaults to the base's bounds.
void ParDef::addLocal(int id, const std::string& name, bool fixed)
{
    Local local;
    local.elem = id;
    local.name = name;
    local.base = rules.decompose(name, local.index);
    Elem& e = elems[id];
    e.declaredBySet = true;
    e.Restraint(rules.Get_LowerBound(local.base), rules.Get_UpperBound(local.base));
    localsBySet[curSet].push_back(local);
    fixedMask.push_back(fixed);
    Add_ParmMap(id, name);
    parIds.push_back(id);
}

void ParDef::Add_Set(const std::string& title)
{
    // A non-empty title list means a set is still open, so it is closed first; when it is dropped,
    // the new set reuses its index.
    if (!titles.empty()) {
        if (Calc_lDoF())
            Store_SET();
        else
            Remove_SET();
    }
    curSet = static_cast<int>(titles.size());
    titles.push_back(title);
    const size_t n = static_cast<size_t>(curSet) + 1;
    localsBySet.resize(n);
    pointsBySet.resize(n);
    parsBySet.resize(n);
    namesBySet.resize(n);
}

void ParDef::Add_GPAR(const std::string& name, double lo, double hi, int size,
                      double interval, double initial)
{
    const int id = newElem(name, "GLOBAL");
    elems[id].setGrid(lo, hi, size, interval, initial);
    addGlobal(id, name, false);
}

void ParDef::Add_GREST(const std::string& name, double lo, double hi, int size,
                       double interval, double initial)
{
    Add_GPAR(name, lo, hi, size, interval, initial);
    // Add_GPAR has just appended this Elem and Global, so back() refers to them. The GREST range
    // replaces the open default, and restrained keeps later references from overwriting it with
    // the rules' bounds.
    elems.back().Restraint(lo, hi);
    globals.back().restrained = true;
}

void ParDef::Add_GFIXED(const std::string& name, double value)
{
    const int id = newElem(name, "GLOBAL");
    elems[id].setFixed(value);
    addGlobal(id, name, true);
}

void ParDef::addGlobal(int id, const std::string& name, bool fixed)
{
    // A global gets no set here; it collects sets only through the Locals that refer to it, when
    // those sets are stored.
    globals.push_back(Global{id, name, false});
    fixedMask.push_back(fixed);
    parIds.push_back(id);
    globalIds.push_back(id);
}

void ParDef::Add_PAR(const std::string& name, double lo, double hi, int size,
                     double interval, double initial)
{
    const int id = newElem(name, titles[curSet]);
    elems[id].setGrid(lo, hi, size, interval, initial);
    addLocal(id, name, false);
}

void ParDef::Add_REST(const std::string& name, double lo, double hi, int size,
                      double interval, double initial)
{
    const int id = newElem(name, titles[curSet]);
    Elem& e = elems[id];
    // An open upper bound would give setGrid an infinite range, so the parameter instead starts as
    // a one-point grid at lo: REST k 0 inf begins at 0.
    if (std::isfinite(hi)) {
        e.setGrid(lo, hi, size, interval, initial);
    } else {
        // Open upper bound: a one-point grid at the lower bound.
        e.type = 1;
        e.start = e.end = e.initial = lo;
        e.range = lo - lo;
        e.step = 0.0;
        e.size = 1;
        e.interval = Elem::spacingCode(interval);
    }
    addLocal(id, name, false);
    // Runs after addLocal so that the given bounds replace the rules' defaults that addLocal set.
    elems[id].Restraint(lo, hi);
}

void ParDef::Add_FIXED(const std::string& name, double value)
{
    const int id = newElem(name, titles[curSet]);
    elems[id].setFixed(value);
    addLocal(id, name, true);
}

int ParDef::Find_GPAR(const std::string& name, const std::string& globalName) const
{
    for (size_t g = 0; g < globals.size(); ++g)
        if (globals[g].name == globalName) return static_cast<int>(g);
    fatal("ERROR: Set '" + titles[curSet] + "' par '" + name +
          "' references unknown variable '" + globalName + "'\n");
}

void ParDef::Add_PAR(const std::string& name, const std::string& globalName)
{
    const Global& global = globals[Find_GPAR(name, globalName)];
    Local local;
    local.elem = global.elem;
    local.name = name;
    local.base = rules.decompose(name, local.index);
    // Each reference to an unrestrained global overwrites its range with the rules' bounds for the
    // referring name's base, so the last such reference decides.
    if (!global.restrained)
        elems[global.elem].Restraint(rules.Get_LowerBound(local.base),
                                     rules.Get_UpperBound(local.base));
    localsBySet[curSet].push_back(local);
    Add_ParmMap(global.elem, name);
}

void ParDef::Add_ParmMap(int id, const std::string& name)
{
    // parsBySet and namesBySet grow in step with localsBySet, so entry k of each belongs to the
    // same Local; Get_datamap relies on this.
    parsBySet[curSet].push_back(id);
    namesBySet[curSet].push_back(name);
}

int ParDef::match_local(int base, const std::vector<int>& index) const
{
    return match_local(base, static_cast<size_t>(curSet), index);
}

int ParDef::match_local(int base, size_t set, const std::vector<int>& index) const
{
    const std::vector<Local>& locals = localsBySet[set];
    // Declaration order decides: the first Local of that base whose pattern matches wins, so a
    // specific pattern declared before a wildcard one overrides it.
    for (size_t k = 0; k < locals.size(); ++k)
        if (locals[k].base == base && patternMatches(locals[k].index, index))
            return static_cast<int>(k);
    return -1;
}

std::vector<int> ParDef::Get_nPARs(const std::vector<int>& index) const
{
    const int n = static_cast<int>(rules.basePAR_size());
    std::vector<int> map(n);
    for (int b = 0; b < n; ++b) {
        const int k = match_local(b, index);
        if (k < 0) {
            std::string missing;
            rules.markup(missing, b, index);
            fatal("ERROR: Set '" + titles[curSet] + "' missing declaration of" +
                  "parameter '" + missing + "'\n");
        }
        map[b] = localsBySet[curSet][k].elem;
    }
    return map;
}

// A model stores one derivative per slot, so two slots of one point that
// resolve to the same adjustable parameter would give a wrong gradient.
void ParDef::checkSharedSlots(const std::vector<int>& map, const std::vector<int>& index) const
{
    for (size_t a = 0; a < map.size(); ++a) {
        for (size_t b = a + 1; b < map.size(); ++b) {
            // Fixed parameters are skipped, because they carry no derivative for two slots to
            // share.
            if (map[a] != map[b] || fixedMask[map[a]]) continue;
            const std::vector<Local>& locals = localsBySet[curSet];
            const std::string& first = locals[match_local(static_cast<int>(a), index)].name;
            const std::string& second = locals[match_local(static_cast<int>(b), index)].name;
            fatal("ERROR: Set '" + titles[curSet] + "' par '" + first + "' and par '" +
                  second + "' refer to the same parameter '" + elems[map[a]].name +
                  "' at one point.\n");
        }
    }
}

void ParDef::Add_DATA(const std::vector<double>& x, const std::vector<int>& index, double y,
                      double dy)
{
    Data point;
    point.map = Get_nPARs(index);
    checkSharedSlots(point.map, index);
    point.set = curSet;
    point.x = x;
    point.index = index;
    point.y = y;
    point.dy = dy;
    point.w = 1.0 / dy;
    // Points are appended only to the open set, which is the last one, so its points are always
    // the tail of data and activePoints; Remove_SET depends on that.
    const int id = static_cast<int>(data.size());
    data.push_back(std::move(point));
    pointsBySet[curSet].push_back(id);
    activePoints.push_back(id);
}

// ---- closing a data set ------------------------------------------------------

// A set's points less the adjustable parameters it declares or refers to.
int ParDef::setDoF(size_t set) const
{
    int dof = static_cast<int>(pointsBySet[set].size());
    // Globals the set refers to count as well: 5 points with 3 PAR and 1 FIXED give 5 - 3 = 2.
    for (int id : parsBySet[set])
        if (elems[id].type != 2) --dof;
    return dof;
}

bool ParDef::Calc_lDoF()
{
    const int dof = setDoF(static_cast<size_t>(curSet));
    localDoF.push_back(dof);
    if (dof >= 1) return true;
    std::cout << "WARNING: Too few data points. '" << titles[curSet] << "' is omitted.\n";
    return false;
}

void ParDef::Store_SET()
{
    for (const Local& local : localsBySet[curSet]) {
        Elem& e = elems[local.elem];
        // A global referred to by two kept sets ends with two entries in sets, which is what
        // isGlobal tests.
        e.Add_nSetByPAR(curSet);
        e.base = local.base;
    }
}

// Drops the current (last) set: its points, its Locals and the parameters it
// declared itself. Global parameters declared while the set was open may
// stand after the set's own ones, so the own ones are removed wherever they
// are and the later ids are renumbered.
void ParDef::Remove_SET()
{
    const size_t set = static_cast<size_t>(curSet);
    std::vector<bool> dropped(elems.size(), false);
    // Only Elems the set declared itself are dropped; globals it merely referred to stay.
    for (int id : parsBySet[set])
        if (elems[id].isLocal()) dropped[id] = true;

    std::vector<int> newId(elems.size(), -1);
    size_t kept = 0;
    // Compacts in place and keeps the order: with elems [G0, L1, G2, L3], where L1 and L3 belong
    // to the set, newId becomes {0, -1, 1, -1} and G2 moves to id 1.
    for (size_t id = 0; id < elems.size(); ++id) {
        if (dropped[id]) continue;
        newId[id] = static_cast<int>(kept);
        if (kept != id) {
            elems[kept] = std::move(elems[id]);
            fixedMask[kept] = fixedMask[id];
        }
        ++kept;
    }
    elems.resize(kept);
    fixedMask.resize(kept);
    parIds.resize(kept);
    for (size_t id = 0; id < kept; ++id) parIds[id] = static_cast<int>(id);
    for (Global& g : globals) g.elem = newId[g.elem];
    for (int& id : globalIds) id = newId[id];

    titles.pop_back();
    localsBySet.pop_back();
    localDoF.pop_back();
    parsBySet.pop_back();
    namesBySet.pop_back();

    const size_t nPoints = pointsBySet[set].size();
    // The set's points are the last nPoints entries of data and activePoints, so truncating
    // removes exactly them.
    data.resize(data.size() - nPoints);
    activePoints.resize(activePoints.size() - nPoints);
    pointsBySet.pop_back();

    // Earlier sets only use parameters created before this set, whose ids
    // are unchanged; their maps and lists need no renumbering.
}

// ---- after reading -------------------------------------------------------------

void ParDef::prep()
{
    if (!titles.empty()) {
        if (Calc_lDoF())
            Store_SET();
        else
            Remove_SET();
    }
    curSet = static_cast<int>(titles.size());
    holdUnused();
    Calc_gDoF();

    const size_t nPars = elems.size();
    const size_t nSets = titles.size();
    globalMask.assign(nPars, false);
    // globalMask marks adjustable parameters whose sets list has two or more entries; localMask[s]
    // marks those used by set s alone.
    for (size_t id = 0; id < nPars; ++id) globalMask[id] = elems[id].isGlobal();

    localMask.assign(nSets, std::vector<bool>(nPars, false));
    for (size_t s = 0; s < nSets; ++s)
        for (size_t id = 0; id < nPars; ++id)
            localMask[s][id] = elems[id].IsLocalNonFIXED(static_cast<int>(s));

    indexesBySet.assign(nSets, {});
    for (size_t s = 0; s < nSets; ++s) {
        std::vector<std::vector<int>>& seen = indexesBySet[s];
        // Collects the distinct index vectors of each set in first-seen order, so indexes {0},
        // {1}, {0} give {{0}, {1}}.
        for (int point : pointsBySet[s]) {
            const std::vector<int>& index = data[point].index;
            bool known = false;
            for (const std::vector<int>& v : seen) known = known || v == index;
            if (!known) seen.push_back(index);
        }
    }
}

// A free parameter that no point of a kept set maps to has no data to fit:
// it would make the curvature singular and count against the degrees of
// freedom. It is held at its start value for the whole run.
void ParDef::holdUnused()
{
    std::vector<char> used(elems.size(), 0);
    for (const Data& point : data)
        for (int id : point.map) used[id] = 1;
    bool changed = false;
    for (size_t id = 0; id < elems.size(); ++id) {
        Elem& e = elems[id];
        if (used[id] || e.type != 1) continue;
        std::cerr << "WARNING: No data point depends on " << e.fullName << "; it is held at "
                  << e.initial << ".\n";
        e.setFixed(e.initial);
        // setFixed leaves the grid size untouched, so it is reset to a single point here.
        e.size = 1;
        fixedMask[id] = true;
        changed = true;
    }
    if (!changed) return;
    // A held parameter no longer counts against any set, so every set's local degrees of freedom
    // are recounted.
    for (size_t s = 0; s < titles.size(); ++s) localDoF[s] = setDoF(s);
}

void ParDef::Calc_gDoF()
{
    // Every point less every non-fixed Elem, so 10 points and 4 free parameters give 6; a value
    // below 1 goes to fatal_to on standard output.
    globalDoF = static_cast<int>(data.size());
    for (size_t id = 0; id < fixedMask.size(); ++id)
        if (!fixedMask[id]) --globalDoF;
    if (globalDoF < 1)
        fatal_to(std::cout, "#ERROR: More adjustable parameters than data points.\n", 1);
}

void ParDef::Get_datamap(Data& point, size_t set) const
{
    // resize fills only new slots with 0, and a slot already present keeps its value when no Local
    // of the set matches its base, unlike Get_nPARs, which reports a missing declaration through
    // fatal. Because parsBySet[set] runs parallel to localsBySet[set], its entry k is the Elem id
    // of the matched Local.
    point.map.resize(rules.basePAR_size(), 0);
    for (size_t b = 0; b < point.map.size(); ++b) {
        const int k = match_local(static_cast<int>(b), set, point.index);
        if (k >= 0) point.map[b] = parsBySet[set][k];
    }
}
