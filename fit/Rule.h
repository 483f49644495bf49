#ifndef KIVAR_RULE_H
#define KIVAR_RULE_H

#include <string>
#include <vector>

// The base parameters of one model: names, default bounds and markup strings
// (one character per index digit, "0" = independent of that digit).
class Rules {
public:
    Rules() = default;

    void Define_Parm(const char* name, double lower, double upper, const char* markup);
    size_t basePAR_size() const { return names.size(); }
    double Get_LowerBound(size_t i) const { return lower[i]; }
    double Get_UpperBound(size_t i) const { return upper[i]; }
    const std::string& Get_Name(size_t i) const { return names[i]; }
    const std::string& Get_Markup(size_t i) const { return markups[i]; }

    int index(const std::string& name) const;
    int decompose(const std::string& name, std::vector<int>& index) const;
    void markup(std::string& out, int k, const std::vector<int>& index) const;
    static void append_int(std::string& out, int value);

    std::vector<std::string> names;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<std::string> markups;
};

#endif
