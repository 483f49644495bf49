#include "Rule.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <strings.h>

#include "Fatal.h"

void Rules::Define_Parm(const char* name, double lo, double hi, const char* markupText)
{
    names.emplace_back(name);
    lower.push_back(lo);
    upper.push_back(hi);
    markups.emplace_back(markupText);
}

int Rules::index(const std::string& name) const
{
    for (size_t k = 0; k < names.size(); ++k)
        if (strcasecmp(names[k].c_str(), name.c_str()) == 0) return static_cast<int>(k);
    return -1;
}

static void badlyConstructed(const std::string& name)
{
    fatal("ERROR: Badly constructed parameter '" + name + "'\n");
}

static bool allDecimalDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A name the model does not have: its base is not registered, or an index
// value is not written in decimal digits.
static void unrecognized(const std::string& name, const std::vector<std::string>& names)
{
    std::string msg = "ERROR: Parameter name '" + name + "' unrecognized.\n"
                      "Valid parameter names for the model:";
    for (const std::string& n : names) msg += "\t'" + n + "'";
    fatal(msg + "\n");
}

// Splits "base[_i[_j...]]" into the base parameter and an index pattern with
// one entry per index digit (-1 = any value of that digit).
int Rules::decompose(const std::string& name, std::vector<int>& pattern) const
{
    std::string base = name;
    std::string rest;
    size_t us = name.find('_');
    if (us != std::string::npos) {
        if (us + 1 == name.size()) badlyConstructed(name);
        base = name.substr(0, us);
        rest = name.substr(us + 1);
    }

    int k = index(base);
    if (k < 0) unrecognized(name, names);

    const std::string& m = markups[k];
    if (rest.empty()) {
        pattern.insert(pattern.end(), m.size(), -1);
        return k;
    }
    for (char digit : m) {
        if (digit == '0') {
            pattern.push_back(-1);
            continue;
        }
        if (rest.empty()) fatal("ERROR: Insufficient indices on par '" + name + "'\n");
        std::string value;
        size_t next = rest.find('_');
        if (next != std::string::npos) {
            if (next + 1 == rest.size()) badlyConstructed(name);
            value = rest.substr(0, next);
            rest = rest.substr(next + 1);
        } else {
            value = rest;
            rest.clear();
        }
        // Index values are decimal: "08" is eight, "x" or "0x1" no index.
        if (!allDecimalDigits(value)) unrecognized(name, names);
        // A value too long for an int stays a value no digit has.
        const long digitValue = std::strtol(value.c_str(), nullptr, 10);
        pattern.push_back(static_cast<int>(std::min<long>(digitValue, INT_MAX)));
    }
    if (!rest.empty())
        fatal("ERROR: Parameter name '" + name + "' has too many indices\n");
    return k;
}

void Rules::markup(std::string& out, int k, const std::vector<int>& pattern) const
{
    out = names[k];
    if (index(out) < 0) fatal("ERROR: Markup rule not found for parameter '" + out + "'\n");
    const std::string& m = markups[k];
    if (m.size() > pattern.size()) fatal("ERROR (Rules::markup): Index list too short\n");
    for (size_t j = 0; j < m.size(); ++j) {
        if (m[j] == '0') continue;
        out += '_';
        append_int(out, pattern[j]);
    }
}

void Rules::append_int(std::string& out, int value)
{
    out += std::to_string(value);
}
