#ifndef KIVAR_SETUP_H
#define KIVAR_SETUP_H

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
};

#endif
