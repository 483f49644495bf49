#ifndef KIVAR_PARDEF_H
#define KIVAR_PARDEF_H

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "Data.h"
#include "Rule.h"

// One fit parameter.
class Elem {
public:
    Elem() = default;

    void setName(const std::string& parName, const std::string& owner);
    void setGrid(double gridStart, double gridEnd, int gridSize, double spacing,
                 double initialValue);
    static int spacingCode(double spacing);
    // The value at fraction t (0 to 1) of the way from start to end, the two
    // ends weighed apart: finite and inside the range also where end - start
    // overflows.
    double between(double t) const { return start * (1.0 - t) + end * t; }
    void setFixed(double value);
    void Restraint(double lo, double hi)
    {
        lower = lo;
        upper = hi;
    }
    void Add_nSetByPAR(int set) { sets.push_back(set); }
    bool IsLocalNonFIXED(int set) const;
    bool isGlobal() const { return sets.size() >= 2 && type == 1; }
    bool isLocal() const { return declaredBySet; }

    int type = 0;      // 0 new, 1 adjustable, 2 fixed
    int base = -1;     // base parameter in the model's rules
    std::string name;
    std::string fullName;  // owner + "::" + name
    double start = -std::numeric_limits<double>::infinity();
    double end = std::numeric_limits<double>::infinity();
    double range = 0.0;
    double step = 0.0;
    int size = 1;
    int interval = 0;  // grid spacing code 0..6
    double initial = 0.0;
    // Legal range; a global that no set refers to may take any value.
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    std::vector<int> sets;  // kept sets that declare or refer to it
    bool declaredBySet = false;  // made by PAR, REST or FIXED
};

// A parameter as one data set declares or refers to it.
struct Local {
    int elem = 0;            // Elem id that supplies the value
    std::string name;        // name as written
    int base = 0;            // base parameter
    std::vector<int> index;  // index pattern, -1 = any value
};

// A global parameter.
struct Global {
    int elem = 0;
    std::string name;
    bool restrained = false;  // GREST
};

// Parameters and data of a run: declarations while the input is read, then
// maps, masks and degrees of freedom for the fitting engine.
class ParDef {
public:
    ParDef() = default;

    // Declarations, in input order.
    void setRule(const Rules& r) { rules = r; }
    void Add_Set(const std::string& title);
    void Add_GPAR(const std::string& name, double lo, double hi, int size, double interval,
                  double initial);
    void Add_GREST(const std::string& name, double lo, double hi, int size, double interval,
                   double initial);
    void Add_GFIXED(const std::string& name, double value);
    void Add_PAR(const std::string& name, double lo, double hi, int size, double interval,
                 double initial);
    void Add_PAR(const std::string& name, const std::string& globalName);
    void Add_REST(const std::string& name, double lo, double hi, int size, double interval,
                  double initial);
    void Add_FIXED(const std::string& name, double value);
    void Add_DATA(const std::vector<double>& x, const std::vector<int>& index, double y,
                  double dy);

    int Find_GPAR(const std::string& name, const std::string& globalName) const;
    void Add_ParmMap(int id, const std::string& name);
    std::vector<int> Get_nPARs(const std::vector<int>& index) const;
    bool Calc_lDoF();
    int setDoF(size_t set) const;
    void Store_SET();
    void Remove_SET();

    // After reading.
    void prep();
    void Calc_gDoF();
    void holdUnused();
    void Get_datamap(Data& point, size_t set) const;
    int match_local(int base, const std::vector<int>& index) const;
    int match_local(int base, size_t set, const std::vector<int>& index) const;

    int gDoF() const { return globalDoF; }
    void setgDoF(int dof) { globalDoF = dof; }
    int lDoF(size_t set) const { return localDoF[set]; }
    void setlDoF(size_t set, int dof) { localDoF[set] = dof; }

    size_t SETsize() const { return titles.size(); }
    size_t PAR_size() const { return elems.size(); }
    const std::string& TITLE(size_t set) const { return titles[set]; }
    const std::string& Name(size_t id) const { return elems[id].name; }
    const std::string& FullName(size_t id) const { return elems[id].fullName; }
    double grd_start(size_t id) const { return elems[id].start; }
    double grd_end(size_t id) const { return elems[id].end; }
    double grd_initial(size_t id) const { return elems[id].initial; }
    double grd_range(size_t id) const { return elems[id].range; }
    double grd_step(size_t id) const { return elems[id].step; }
    double grd_between(size_t id, double t) const { return elems[id].between(t); }
    int grd_size(size_t id) const { return elems[id].size; }
    int grd_interval(size_t id) const { return elems[id].interval; }
    bool isGRID(size_t id) const { return elems[id].type == 1; }
    bool isFIXED(size_t id) const { return elems[id].type == 2; }
    bool isLegal(size_t id, double v) const
    {
        return elems[id].lower <= v && v <= elems[id].upper;
    }
    bool isGlobal(size_t id) const { return elems[id].isGlobal(); }
    bool isLocal(size_t id) const { return !isGlobal(id); }

    std::vector<Elem> elems;
    Rules rules;
    std::vector<std::string> titles;
    std::vector<std::vector<Local>> localsBySet;
    std::vector<Global> globals;
    int curSet = 0;
    int globalDoF = 0;
    std::vector<int> localDoF;
    std::vector<bool> globalMask;
    std::vector<std::vector<bool>> localMask;
    std::vector<Data> data;
    std::vector<std::vector<int>> pointsBySet;
    std::vector<std::vector<int>> parsBySet;
    std::vector<std::vector<std::string>> namesBySet;
    std::vector<int> parIds;
    std::vector<int> globalIds;
    std::vector<int> activePoints;
    std::vector<bool> fixedMask;
    std::vector<std::vector<std::vector<int>>> indexesBySet;

private:
    int newElem(const std::string& name, const std::string& owner);
    void addLocal(int id, const std::string& name, bool fixed);
    void addGlobal(int id, const std::string& name, bool fixed);
    void checkSharedSlots(const std::vector<int>& map, const std::vector<int>& index) const;
};

#endif
