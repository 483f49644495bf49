/*
 * Turns METHOD input lines, already split into tokens, into an ordered list of OneMethod entries,
 * each holding a numeric type code and, for the types that take them, iteration counts and a scale
 * read from fixed token positions. The constructor seeds the list with INIT and Add appends to it.
 * report and typeName turn a stored entry or type code back into its keyword and options.
 */
#include "Method.h"

#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "Fatal.h"

Method::Method()
{
    // Token 0 is the METHOD keyword itself; Add reads the method name from token 1.
    Add({"METHOD", "INIT"});
}

bool Method::isMatch(const std::string& s, const char* word)
{
    return strcasecmp(s.c_str(), word) == 0;
}

double Method::str2double(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

int Method::str2long(const std::string& s)
{
    // Base 0 lets strtol read a 0x prefix as hexadecimal and a leading 0 as octal, so "010" reads
    // as 8.
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 0));
}

void Method::check_option(int nTokens, int needed, const char* name) const
{
    if (nTokens < needed)
        fatal(std::string("ERROR: insufficient options for METHOD ") + name + "\n");
}

std::vector<size_t> Method::countPositions(const std::string& methodName)
{
    // These positions must agree with the tokens Add reads: RANDOM and MCMIN take their count from
    // token 2, and RMCMIN takes its counts from tokens 2 and 3.
    if (isMatch(methodName, "RANDOM") || isMatch(methodName, "MCMIN")) return {2};
    if (isMatch(methodName, "RMCMIN")) return {2, 3};
    return {};
}

std::vector<size_t> Method::scalePositions(const std::string& methodName)
{
    if (isMatch(methodName, "MCMIN")) return {3};
    if (isMatch(methodName, "RMCMIN")) return {4};
    return {};
}

void Method::Add(const std::vector<std::string>& tokens)
{
    OneMethod m;
    const int n = static_cast<int>(tokens.size());
    const std::string& name = tokens[1];
    if (isMatch(name, "INIT")) {
        m.type = 1;
    } else if (isMatch(name, "GRID")) {
        m.type = 4;
    } else if (isMatch(name, "ONE")) {
        m.type = 2;
    } else if (isMatch(name, "ONEEX")) {
        m.type = 3;
    } else if (isMatch(name, "RANDOM")) {
        // Each needed count is the last token index read plus one, so MCMIN, which reads tokens 2
        // and 3, needs 4.
        check_option(n, 3, "RANDOM");
        m.type = 5;
        m.iter = str2long(tokens[2]);
    } else if (isMatch(name, "MCMIN")) {
        check_option(n, 4, "MCMIN");
        m.type = 6;
        m.iter = str2long(tokens[2]);
        m.scale = str2double(tokens[3]);
    } else if (isMatch(name, "RMCMIN")) {
        check_option(n, 5, "RMCMIN");
        m.type = 7;
        m.iter = str2long(tokens[2]);
        m.iterMC = str2long(tokens[3]);
        m.scale = str2double(tokens[4]);
    } else {
        fatal("ERROR: Optimization type '" + name + "' not recognized.\n"
              "Valid methods are INIT, GRID, ONE, ONEEX, RANDOM and MCMIN.\n");
    }
    methods.push_back(m);
}

std::string Method::report(size_t i) const
{
    const OneMethod& m = methods[i];
    std::ostringstream out;
    switch (m.type) {
    case 1: out << "METHOD INIT"; break;
    case 4: out << "METHOD GRID" << m.iter; break;
    case 2: out << "METHOD ONE"; break;
    case 3: out << "METHOD ONEEX"; break;
    case 5: out << "METHOD RANDOM " << m.iter; break;
    case 6: out << "METHOD MCMIN " << m.iter << " " << m.scale; break;
    case 7: out << "METHOD RMCMIN " << m.iter << " " << m.iterMC << " " << m.scale; break;
    default: break;
    }
    return out.str();
}

const char* Method::typeName(int type)
{
    switch (type) {
    case 1: return "INIT";
    case 2: return "ONE";
    case 3: return "ONEEX";
    case 4: return "GRID";
    case 5: return "RANDOM";
    case 6: return "MCMIN";
    case 7: return "RMCMIN";
    default: return "";
    }
}
