// Input file reader of kivar: tokenizer, dispatch, handlers and messages.
#include "Setup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

#include "Calc.h"
#include "Fatal.h"
#include "FuncLib.h"
#include "Method.h"
#include "ParDef.h"
#include "Xmgr.h"

// ---- messages ----------------------------------------------------------------

void Setup::ShowOffendingLine() const
{
    fatal("Line " + std::to_string(lineNo) + ": " + line + "\n");
}

void Setup::lineError(const std::string& message) const
{
    std::cerr << message;
    ShowOffendingLine();
}

void Setup::ERROR_wrong_parm_num(const std::string& keyword) const
{
    lineError("ERROR: The number of parameters for '" + keyword + "' is wrong.\n");
}

void Setup::ERROR_wrong_range(const std::string& keyword) const
{
    lineError("ERROR: Keyword '" + keyword + "' has a wrong parameter range.\n");
}

void Setup::ERROR_no_SET(const std::string& keyword) const
{
    lineError("ERROR: Keyword '" + keyword + "' cannot preceed the 'SET' keyword.\n");
}

void Setup::ERROR_invalid_token() const
{
    lineError("ERROR: Keyword '" + tokens[0] + "' not recognized.\n");
}

void Setup::ERROR_no_MONTE_without_error()
{
    fatal("ERROR: Unable to perform Monte Carlo error analysis without a measure of\n"
          " the uncertainty of each point.\n");
}

void Setup::ERROR_too_few_iter()
{
    fatal("ERROR: Monte Carlo simulations require more than 2 iterations.\n");
}

void Setup::ERROR_no_FUNCTION()
{
    std::cerr << "ERROR: No 'FUNCTION' specified.\n";
}

void Setup::IsFUNCTION() const
{
    if (!hasFUNCTION) ERROR_no_FUNCTION();
}

void Setup::IsSET(const std::string& keyword) const
{
    if (!hasSET) ERROR_no_SET(keyword);
}

void Setup::checkArgCount(const std::string& keyword, int lo, int hi) const
{
    if (nTokens < lo || nTokens > hi) ERROR_wrong_parm_num(keyword);
}

// ---- tokens ------------------------------------------------------------------------

int Setup::TokenizeText(const std::string& text)
{
    static const char* const separators = "\t, ";
    tokens.clear();
    size_t start = text.find_first_not_of(separators);
    size_t end = text.find_first_of(separators, start);
    while (start != std::string::npos || end != std::string::npos) {
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos
                                                                    : end - start));
        start = text.find_first_not_of(separators, end);
        end = text.find_first_of(separators, start);
    }
    nTokens = static_cast<int>(tokens.size());
    return nTokens;
}

bool Setup::IsMatch(const char* word) const
{
    return strcasecmp(tokens[0].c_str(), word) == 0;
}

bool Setup::Is1stChar(char c) const
{
    return !tokens[0].empty() && tokens[0][0] == c;
}

bool Setup::IsLastChar(size_t i, char c) const
{
    return !tokens[i].empty() && tokens[i].back() == c;
}

namespace {

// The conversion that stopped at end took the whole of text: it began at
// the first character (no blank skipped) and ended at the last.
bool tookWhole(const std::string& text, const char* end)
{
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) &&
           end == text.c_str() + text.size();
}

}  // namespace

bool Setup::wholeDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return tookWhole(text, end);
}

bool Setup::wholeInteger(const std::string& text, long long& value, bool& outOfRange)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    outOfRange = errno == ERANGE;
    return tookWhole(text, end);
}

// The keyword of the line as the messages spell it.
std::string Setup::keywordName() const
{
    std::string keyword = tokens[0];
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (keyword == "MONTE1") return "MONTE";
    return keyword;
}

void Setup::ERROR_malformed_number(size_t i, const char* kind) const
{
    lineError("ERROR: Keyword '" + keywordName() + "' has a malformed " + kind + " '" +
              tokens[i] + "'.\n");
}

double Setup::GetDouble(size_t i) const
{
    double value = 0.0;
    if (!wholeDouble(tokens[i], value)) ERROR_malformed_number(i, "number");
    return value;
}

int Setup::GetInt(size_t i) const
{
    return integerOf(i, tokens[i]);
}

// digits (token i, or token i without a letter that follows the number) as
// strtol reads it with automatic base; a value beyond int is an error on
// every word size (a 32-bit long would silently saturate).
int Setup::integerOf(size_t i, const std::string& digits) const
{
    long long v = 0;
    bool outOfRange = false;
    if (!wholeInteger(digits, v, outOfRange)) ERROR_malformed_number(i, "integer");
    if (outOfRange || v < INT_MIN || v > INT_MAX)
        lineError("ERROR: Integer '" + tokens[i] + "' is out of range.\n");
    return static_cast<int>(v);
}

bool Setup::IsNumeric(const std::string& token)
{
    std::istringstream in(token);
    double v;
    return static_cast<bool>(in >> v);
}

std::vector<double> Setup::GetDataX(size_t pos) const
{
    std::vector<double> x(static_cast<size_t>(dimX));
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = tokens[pos + k] == "*" ? 0.0 : GetDouble(pos + k);
    return x;
}

std::vector<int> Setup::GetIndex(const std::string& token)
{
    // One decimal digit per index digit of the model.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (token.size() != static_cast<size_t>(dimIndex) ||
        !std::all_of(token.begin(), token.end(), isDigit))
        lineError("ERROR: Index is not defined correctly.\n");
    std::vector<int> index;
    for (char c : token) index.push_back(c - '0');
    return index;
}

// ---- reading -----------------------------------------------------------------------

void Setup::ReadInputFile(Funclib& funclib, Method& methods, ParDef& pardef, Calc& calc,
                          Xmgr& xmgr)
{
    // A directory opens as a stream but has no lines to read.
    struct stat info;
    std::ifstream in(inputFile);
    if (!in || (stat(inputFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        fatal("ERROR: Unable to open '" + inputFile + "'\n");
    // A line that cannot be held must not end the reading as if the file
    // ended there: the stream passes the failure on.
    in.exceptions(std::ios::badbit);
    do {
        ++lineNo;
        try {
            std::getline(in, line);
        } catch (const std::ios_base::failure&) {
            fatal("ERROR: Unable to read '" + inputFile + "'\n");
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (TokenizeText(line) == 0) continue;

        if (IsMatch("FUNCTION")) SetFUNCTION(funclib, pardef, xmgr);
        else if (IsMatch("METHOD")) SetMETHOD(methods);
        else if (IsMatch("JACK1")) SetJACK(calc, 1);
        else if (IsMatch("JACK")) SetJACK(calc, 2);
        else if (IsMatch("MONTE1")) SetMONTE(calc, 1, xmgr);
        else if (IsMatch("MONTE")) SetMONTE(calc, 2, xmgr);
        else if (IsMatch("CALC")) SetCALC(calc);
        else if (IsMatch("PLOT")) SetPLOT(xmgr);
        else if (IsMatch("PLOT2")) SetPLOT2(xmgr);
        else if (Is1stChar('@')) SetXMGR(xmgr);
        else if (IsMatch("GPAR")) SetGPAR(pardef);
        else if (IsMatch("GREST")) SetGREST(pardef);
        else if (IsMatch("GFIXED")) SetGFIXED(pardef);
        else if (IsMatch("SET")) SetSET(pardef);
        else if (IsMatch("#SET")) SkipSET(pardef);
        else if (IsMatch("PAR")) SetPAR(pardef);
        else if (IsMatch("REST")) SetREST(pardef);
        else if (IsMatch("FIXED")) SetFIXED(pardef);
        else if (IsMatch("DATA")) SetDATA(pardef, xmgr);
        else if (Is1stChar('#')) continue;
        else ERROR_invalid_token();
    } while (in.good());
    in.close();
    // Without a model nothing that was read can be evaluated.
    if (!hasFUNCTION) fatal("ERROR: No 'FUNCTION' specified.\n");
    if (xmgr.isXmgr()) checkPlotRanges(funclib, pardef, xmgr);
}

namespace {

// The message with which evaluate() would end the run, or an empty text.
template <class Evaluation>
std::string refusalOf(Evaluation evaluate)
{
    try {
        FatalProbe probe;
        evaluate();
    } catch (const FatalRefusal& refused) {
        return refused.message;
    }
    return "";
}

// The model's refusal of point (at the start values of its parameters), or
// an empty text when it gives a value of any kind.
std::string refusal(const Funclib& funclib, const ParDef& pardef, Data point)
{
    std::vector<double> p(point.map.size());
    for (size_t j = 0; j < p.size(); ++j) p[j] = pardef.grd_start(static_cast<size_t>(point.map[j]));
    std::vector<double> noDerivatives;
    const std::vector<bool> noMask;
    return refusalOf([&] { funclib.current(point, p.data(), noDerivatives, noMask); });
}

}  // namespace

void Setup::refusedAt(const std::string& refusal, const KeptLine& at)
{
    fatal(refusal + "ERROR: Keyword '" + at.keyword + "' has a wrong parameter range.\n" +
          "Line " + std::to_string(at.lineNo) + ": " + at.text + "\n");
}

// The curve of an instruction runs its first x value linearly from xlo to
// xhi and its second one linearly by dx per point, so a model that refuses
// values below (or above) a limit refuses one of the curve's two ends. An
// end that the data give (no range on the line) is tried only where the data
// point itself is accepted: a refused point is the fit's to report.
void Setup::checkPlotRanges(const Funclib& funclib, const ParDef& pardef, const Xmgr& xmgr) const
{
    // A model that follows its peak from call to call starts the fit as if
    // it had never been tried.
    std::vector<double> memory;
    funclib.saveMemory(memory);
    for (size_t k = 0; k < xmgr.instructions.size(); ++k) {
        const Instr& instr = xmgr.instructions[k];
        const Data* lowest = nullptr;
        const Data* highest = nullptr;
        for (const Data& d : pardef.data) {
            if (d.index != instr.index) continue;
            if (!lowest || d.x[0] < lowest->x[0]) lowest = &d;
            if (!highest || d.x[0] > highest->x[0]) highest = &d;
        }
        const int n = instr.npts == 0 ? 101 : instr.npts;
        if (!lowest || n < 1) continue;  // no curve is drawn

        const bool fromData[2] = {instr.xlo == DBL_MAX, instr.xhi == -DBL_MAX};
        const Data* ends[2] = {lowest, highest};
        for (int e = 0; e < (n == 1 ? 1 : 2); ++e) {
            if (fromData[e] && !refusal(funclib, pardef, *ends[e]).empty()) continue;
            Data point = *ends[e];
            point.x = instr.x;
            if (point.x.empty()) point.x.push_back(0.0);
            point.x[0] = fromData[e] ? ends[e]->x[0] : (e == 0 ? instr.xlo : instr.xhi);
            if (e == 1 && instr.dx != 1.0 && point.x.size() > 1) point.x[1] += instr.dx * (n - 1);
            const std::string refused = refusal(funclib, pardef, point);
            if (!refused.empty()) refusedAt(refused, plotLines[k]);
        }
    }
    funclib.restoreMemory(memory);
}

// A CALC quantity is evaluated for every data set, at the parameters of the
// fit, in every report; here at the start of every parameter's range, as
// for the plot curves.
void Setup::checkCalcPoints(const Funclib& funclib, const ParDef& pardef, Calc& calc) const
{
    std::vector<double> memory;
    funclib.saveMemory(memory);
    std::vector<double> start(pardef.PAR_size());
    for (size_t id = 0; id < start.size(); ++id) start[id] = pardef.grd_start(id);
    for (size_t c = 0; c < calc.size(); ++c)
        for (size_t s = 0; s < pardef.SETsize(); ++s) {
            pardef.Get_datamap(calc.getData(c), s);
            const std::string refused = refusalOf(
                [&] { calc.run(c, start, funclib.current, pardef.indexesBySet[s]); });
            if (!refused.empty()) refusedAt(refused, calcLines[c]);
        }
    funclib.restoreMemory(memory);
}

void Setup::resetMETHOD_ONEEX(Method& methods)
{
    methods.Clear();
    line = "METHOD INIT";
    TokenizeText(line);
    methods.Add(tokens);
    line = "METHOD ONEEX";
    TokenizeText(line);
    methods.Add(tokens);
}

// ---- run-level lines -----------------------------------------------------------------

void Setup::SetFUNCTION(Funclib& funclib, ParDef& pardef, Xmgr& xmgr)
{
    checkArgCount("FUNCTION", 2, 2);
    const int previous = funclib.selected;
    funclib.Pick_Func(tokens[1]);
    // Points, declarations and CALC and plot requests are sized and mapped
    // for the model in force when they were read.
    if (modelInUse && funclib.selected != previous)
        lineError("ERROR: Keyword 'FUNCTION' cannot change the model after 'PAR', 'REST', "
                  "'FIXED', 'DATA', 'CALC' or 'PLOT' lines.\n");
    hasFUNCTION = true;
    dimX = funclib.Get_dimX();
    dimIndex = funclib.Get_dimIndex();
    nSlots = static_cast<int>(funclib.Get_Rules().basePAR_size());
    pardef.setRule(funclib.Get_Rules());
    xmgr.header(funclib.XmgrHeader());
}

void Setup::SetMETHOD(Method& methods)
{
    checkArgCount("METHOD", 2, 6);
    methods.Add(tokens);
    // Malformed numbers and counts beyond int end the run, after the list's
    // own checks of the line.
    for (size_t pos : Method::countPositions(tokens[1])) GetInt(pos);
    for (size_t pos : Method::scalePositions(tokens[1])) GetDouble(pos);
}

void Setup::SetJACK(Calc& calc, int type)
{
    checkArgCount("JACK", 1, 1);
    calc.SetJack(type);
}

void Setup::SetMONTE(Calc& calc, int type, const Xmgr& xmgr)
{
    checkArgCount("MONTE", 2, 2);
    if (!xmgr.isError()) ERROR_no_MONTE_without_error();
    const int k = GetInt(1);
    if (k < 2) ERROR_too_few_iter();
    calc.SetMonte(type, k);
}

void Setup::SetCALC(Calc& calc)
{
    IsFUNCTION();
    checkArgCount("CALC", dimX + 4, dimX + 4);
    std::vector<double> x = GetDataX(3);
    std::vector<int> index = GetIndex(tokens[dimX + 3]);
    calc.Add(tokens[1], tokens[2], x, index);
    // PB-type quantities read one parameter slot of the model.
    const int slot = calc.calcs.back().paramSlot();
    if (slot >= nSlots)
        lineError("ERROR: CALC '" + tokens[1] + "' needs a model with at least " +
                  std::to_string(slot + 1) + " parameters.\n");
    calcLines.push_back({lineNo, line, "CALC"});
    modelInUse = true;
}

void Setup::SetPLOT(Xmgr& xmgr)
{
    IsFUNCTION();
    checkArgCount("PLOT", 2, dimX + 6);
    std::vector<double> x(static_cast<size_t>(dimX), 0.0);
    std::vector<int> index{0};
    if (nTokens > dimX + 2) {
        x = GetDataX(2);
        if (dimIndex > 0) index = GetIndex(tokens[dimX + 2]);
    }
    if (nTokens > dimX + 5) {
        const double xlo = GetDouble(dimX + 3);
        const double xhi = GetDouble(dimX + 4);
        if (xlo > xhi) ERROR_wrong_range("PLOT");
        xmgr.add_plot(tokens[1], x, index, xlo, xhi, GetInt(dimX + 5), 1.0);
    } else {
        xmgr.add_plot(tokens[1], x, index, DBL_MAX, -DBL_MAX, 0, 1.0);
    }
    plotLines.push_back({lineNo, line, "PLOT"});
    modelInUse = true;
}

void Setup::SetPLOT2(Xmgr& xmgr)
{
    IsFUNCTION();
    checkArgCount("PLOT2", dimX + 7, dimX + 7);
    std::vector<double> x = GetDataX(2);
    std::vector<int> index = GetIndex(tokens[dimX + 2]);
    const double dx = GetDouble(dimX + 3);
    const double xlo = GetDouble(dimX + 4);
    const double xhi = GetDouble(dimX + 5);
    xmgr.add_plot(tokens[1], x, index, xlo, xhi, GetInt(dimX + 6), dx);
    plotLines.push_back({lineNo, line, "PLOT2"});
    modelInUse = true;
}

void Setup::SetXMGR(Xmgr& xmgr)
{
    xmgr.add_XMGRcommand(line.c_str());
}

// ---- data sets and parameters ------------------------------------------------------------

void Setup::SetSET(ParDef& pardef)
{
    IsFUNCTION();
    checkArgCount("SET", 2, 2);
    hasSET = true;
    skipping = false;
    pardef.Add_Set(tokens[1]);
}

void Setup::SkipSET(ParDef&)
{
    IsFUNCTION();
    checkArgCount("SET", 2, 2);
    skipping = true;
}

// A grid whose spacing is not even places its points at offsets between 1
// and the range from one end, so it needs a finite range of at least 1; over
// an empty range the offsets vanish, except for the squared codes (not a number).
void Setup::checkGrid(const std::string& keyword, double lo, double hi, int size,
                      double spacing) const
{
    if (size < 1)
        lineError("ERROR: Keyword '" + keyword + "' needs a grid size of at least 1.\n");
    // Points between an infinite end and the other are no numbers.
    if (size >= 2 && !(std::isfinite(lo) && std::isfinite(hi))) ERROR_wrong_range(keyword);
    const int code = Elem::spacingCode(spacing);
    const double range = hi - lo;
    const bool squared = code == 2 || code == 5;
    const bool fits = (std::isfinite(range) && range >= 1.0) || (range == 0.0 && !squared);
    if (size >= 2 && code >= 1 && code <= 6 && !fits) ERROR_wrong_range(keyword);
}

// Tokens 2 to 5 of a range line: lo hi [size[spacing] [init]].
void Setup::readGrid(const std::string& keyword, int defaultSize, double& lo, double& hi,
                     int& size, double& spacing, double& initial) const
{
    lo = GetDouble(2);
    hi = GetDouble(3);
    if (lo > hi) ERROR_wrong_range(keyword);
    size = defaultSize;
    spacing = 0.0;
    initial = HUGE_VAL;
    if (nTokens >= 5) {
        static const char codes[] = "egtEGT";
        for (int k = 0; k < 6; ++k)
            if (IsLastChar(4, codes[k])) spacing = k + 1;
        // The spacing letter follows the number, unless the number ends in
        // it (a hexadecimal size such as 0x1e).
        std::string digits = tokens[4];
        long long number;
        bool outOfRange;
        if (spacing != 0.0 && !wholeInteger(digits, number, outOfRange)) digits.pop_back();
        size = integerOf(4, digits);
    }
    if (nTokens == 6) initial = GetDouble(5);
}

// GPAR and GREST: name lo hi [size [init]], stored by the given entry point.
void Setup::addGlobalRange(ParDef& pardef, const std::string& keyword, GlobalRangeAdder add)
{
    IsFUNCTION();
    checkArgCount(keyword, 4, 6);
    double lo, hi, spacing, initial;
    int size;
    readGrid(keyword, 1, lo, hi, size, spacing, initial);
    checkGrid(keyword, lo, hi, size, spacing);
    (pardef.*add)(tokens[1], lo, hi, size, spacing, initial);
}

void Setup::SetGPAR(ParDef& pardef)
{
    addGlobalRange(pardef, "GPAR", &ParDef::Add_GPAR);
}

void Setup::SetGREST(ParDef& pardef)
{
    addGlobalRange(pardef, "GREST", &ParDef::Add_GREST);
}

void Setup::SetGFIXED(ParDef& pardef)
{
    IsFUNCTION();
    checkArgCount("GFIXED", 3, 3);
    pardef.Add_GFIXED(tokens[1], GetDouble(2));
}

void Setup::SetPAR(ParDef& pardef)
{
    if (skipping) return;
    IsFUNCTION();
    IsSET("PAR");
    checkArgCount("PAR", 3, 6);
    modelInUse = true;
    if (nTokens == 3) {
        // A value is one whole number; any other token names a global.
        double v;
        if (IsNumeric(tokens[2]) && wholeDouble(tokens[2], v)) {
            pardef.Add_PAR(tokens[1], v, v, 1, 0.0, v);
        } else {
            pardef.Add_PAR(tokens[1], tokens[2]);
        }
        return;
    }
    const double first = GetDouble(2);
    const bool distinct = GetDouble(3) > first;
    double lo, hi, spacing, initial;
    int size;
    readGrid("PAR", distinct ? 2 : 1, lo, hi, size, spacing, initial);
    checkGrid("PAR", lo, hi, size, spacing);
    pardef.Add_PAR(tokens[1], lo, hi, size, spacing, initial);
}

void Setup::SetREST(ParDef& pardef)
{
    if (skipping) return;
    IsFUNCTION();
    IsSET("REST");
    checkArgCount("REST", 4, 6);
    modelInUse = true;
    double lo, hi, spacing, initial;
    int size;
    readGrid("REST", 1, lo, hi, size, spacing, initial);
    // An open upper bound gives a one-point grid whatever the size says.
    const bool open = !std::isfinite(hi);
    checkGrid("REST", lo, hi, open ? std::min(size, 1) : size, open ? 0.0 : spacing);
    pardef.Add_REST(tokens[1], lo, hi, size, spacing, initial);
}

void Setup::SetFIXED(ParDef& pardef)
{
    if (skipping) return;
    IsFUNCTION();
    IsSET("FIXED");
    checkArgCount("FIXED", 3, 3);
    modelInUse = true;
    pardef.Add_FIXED(tokens[1], GetDouble(2));
}

void Setup::SetDATA(ParDef& pardef, Xmgr& xmgr)
{
    if (skipping) return;
    IsFUNCTION();
    IsSET("DATA");
    const int d = dimIndex > 0 ? 1 : 0;
    const int withoutError = dimX + 2 + d;
    bool errors = xmgr.isError();
    if (errors && nTokens == withoutError && acceptMissingError(xmgr)) errors = false;
    checkArgCount("DATA", errors ? withoutError + 1 : withoutError, dimX + 4);

    std::vector<double> x = GetDataX(1);
    std::vector<int> index{0};
    size_t pos = static_cast<size_t>(dimX) + 1;
    if (d == 1) index = GetIndex(tokens[pos++]);
    const double y = GetDouble(pos++);
    const double dy = errors ? GetDouble(pos) : 1.0;
    // The weight of a point is 1/dy.
    if (errors && !(std::isfinite(dy) && dy > 0.0))
        lineError("ERROR: The experimental error on a 'DATA' line must be a positive "
                  "number.\n");
    modelInUse = true;
    pardef.Add_DATA(x, index, y, dy);
}
