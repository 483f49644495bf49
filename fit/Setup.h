#ifndef KIVAR_SETUP_H
#define KIVAR_SETUP_H

#include <cstddef>
#include <string>
#include <vector>

class Xmgr;
class Funclib;
class Method;
class ParDef;
class Calc;

// Run settings of kivar (command line) and the reading state of the input
// file reader.
class Setup {
public:
    Setup() = default;

    void ProcCmdLine(int argc, char** argv, Xmgr& xmgr);
    [[noreturn]] static void ShowHelp(int status, const char* progName);

    int IsVerb() const { return verbose; }
    int GetPrec() const { return prec; }
    const std::string& GetOutputFile() const { return outputFile; }
    const std::string& GetInputFile() const { return inputFile; }

    // Input file.
    void ReadInputFile(Funclib& funclib, Method& methods, ParDef& pardef, Calc& calc,
                       Xmgr& xmgr);
    int TokenizeText(const std::string& text);
    std::vector<double> GetDataX(size_t pos) const;
    std::vector<int> GetIndex(const std::string& token);
    static bool IsNumeric(const std::string& token);
    // text as one whole number, as strtod reads it (nothing before or after
    // it); as one whole integer, as strtol reads it with automatic base, with
    // outOfRange set when strtoll reports the value out of its range.
    static bool wholeDouble(const std::string& text, double& value);
    static bool wholeInteger(const std::string& text, long long& value, bool& outOfRange);
    void resetMETHOD_ONEEX(Method& methods);

    // Handlers, one per keyword.
    void SetFUNCTION(Funclib& funclib, ParDef& pardef, Xmgr& xmgr);
    void SetMETHOD(Method& methods);
    void SetJACK(Calc& calc, int type);
    void SetMONTE(Calc& calc, int type, const Xmgr& xmgr);
    void SetCALC(Calc& calc);
    void SetPLOT(Xmgr& xmgr);
    void SetPLOT2(Xmgr& xmgr);
    void SetXMGR(Xmgr& xmgr);
    void SetSET(ParDef& pardef);
    void SkipSET(ParDef& pardef);
    void SetGPAR(ParDef& pardef);
    void SetGREST(ParDef& pardef);
    void SetGFIXED(ParDef& pardef);
    void SetPAR(ParDef& pardef);
    void SetREST(ParDef& pardef);
    void SetFIXED(ParDef& pardef);
    void SetDATA(ParDef& pardef, Xmgr& xmgr);
    // Tries the model at the ends of every plot curve once the data are
    // read (plot files wanted); a curve the model refuses ends the run at
    // its PLOT line.
    void checkPlotRanges(const Funclib& funclib, const ParDef& pardef, const Xmgr& xmgr) const;
    // Tries the model at every CALC point for every data set it applies to,
    // once the parameters are prepared; a point the model refuses ends the
    // run at its CALC line, before anything is run or written.
    void checkCalcPoints(const Funclib& funclib, const ParDef& pardef, Calc& calc) const;
    // What a DATA line that lacks only its error value does while errors are
    // on: true when it is read without errors (they are then off for the rest
    // of the run), false when it is a wrong token count. Each configuration
    // has its own.
    static bool acceptMissingError(Xmgr& xmgr);

    // Messages.
    [[noreturn]] void ERROR_wrong_parm_num(const std::string& keyword) const;
    [[noreturn]] void ERROR_wrong_range(const std::string& keyword) const;
    [[noreturn]] void ERROR_no_SET(const std::string& keyword) const;
    [[noreturn]] void ERROR_invalid_token() const;
    [[noreturn]] static void ERROR_no_MONTE_without_error();
    [[noreturn]] static void ERROR_too_few_iter();
    static void ERROR_no_FUNCTION();
    [[noreturn]] void ShowOffendingLine() const;
    // Token i is not one whole number ("number") or integer ("integer").
    [[noreturn]] void ERROR_malformed_number(size_t i, const char* kind) const;
    void IsFUNCTION() const;
    void IsSET(const std::string& keyword) const;

    // Token conveniences.
    bool IsMatch(const char* word) const;
    bool Is1stChar(char c) const;
    bool IsLastChar(size_t i, char c) const;
    // Token i as one whole number; any other token ends the run with the
    // malformed-number message and the line.
    double GetDouble(size_t i) const;
    int GetInt(size_t i) const;

    int verbose = 0;
    int prec = 6;
    bool hasFUNCTION = false;
    bool hasSET = false;
    bool skipping = false;
    std::string inputFile;
    std::string outputFile;
    std::string line;
    int lineNo = 0;
    int nTokens = 0;
    int dimX = 1;
    int dimIndex = 0;
    std::vector<std::string> tokens;
    // Lines whose meaning depends on the model (PAR, REST, FIXED, DATA, CALC,
    // PLOT, PLOT2) have been read under the model selected now.
    bool modelInUse = false;
    int nSlots = 0;  // parameter slots of the selected model
    // A line kept for a message after the reading: its number, its text and
    // its keyword as the messages spell it.
    struct KeptLine {
        int lineNo;
        std::string text;
        std::string keyword;
    };
    // The line of each plot instruction, in the order of Xmgr::instructions,
    // and of each CALC entry, in the order of Calc::calcs.
    std::vector<KeptLine> plotLines;
    std::vector<KeptLine> calcLines;

private:
    [[noreturn]] void lineError(const std::string& message) const;
    std::string keywordName() const;
    int integerOf(size_t i, const std::string& digits) const;
    // The model's refusal of values that a kept line asks for, then the line's error.
    [[noreturn]] static void refusedAt(const std::string& refusal, const KeptLine& at);
    void checkArgCount(const std::string& keyword, int lo, int hi) const;
    using GlobalRangeAdder = void (ParDef::*)(const std::string&, double, double, int, double,
                                              double);
    void addGlobalRange(ParDef& pardef, const std::string& keyword, GlobalRangeAdder add);
    void readGrid(const std::string& keyword, int defaultSize, double& lo, double& hi,
                  int& size, double& spacing, double& initial) const;
    void checkGrid(const std::string& keyword, double lo, double hi, int size,
                   double spacing) const;
};

#endif
