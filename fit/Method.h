#ifndef KIVAR_METHOD_H
#define KIVAR_METHOD_H

#include <cstddef>
#include <string>
#include <vector>

// One entry of the METHOD list.
struct OneMethod {
    int type = 0;         // INIT 1, ONE 2, ONEEX 3, GRID 4, RANDOM 5, MCMIN 6, RMCMIN 7
    int iter = 10;        // iteration count (RANDOM, MCMIN, RMCMIN)
    int iterMC = 10;      // inner iteration count (RMCMIN)
    double scale = 0.01;  // perturbation scale (MCMIN, RMCMIN)
};

// The ordered list of optimisation methods; it starts as [INIT].
class Method {
public:
    Method();

    void Add(const std::vector<std::string>& tokens);
    void Clear() { methods.clear(); }
    size_t size() const { return methods.size(); }

    int Type(size_t i) const { return methods[i].type; }
    int Iter(size_t i) const { return methods[i].iter; }
    int IterMC(size_t i) const { return methods[i].iterMC; }
    double Scale(size_t i) const { return methods[i].scale; }
    std::string report(size_t i) const;
    // The keyword of a method type ("INIT", "ONE", ...; empty for none).
    static const char* typeName(int type);

    void check_option(int nTokens, int needed, const char* name) const;
    static bool isMatch(const std::string& s, const char* word);
    static double str2double(const std::string& s);
    static int str2long(const std::string& s);
    // Token positions that the named method reads as integer counts.
    static std::vector<size_t> countPositions(const std::string& methodName);
    // Token positions that the named method reads as its scale.
    static std::vector<size_t> scalePositions(const std::string& methodName);

    std::vector<OneMethod> methods;
};

#endif
