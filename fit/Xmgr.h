#ifndef KIVAR_XMGR_H
#define KIVAR_XMGR_H

#include <string>
#include <vector>

// One PLOT or PLOT2 instruction.
struct Instr {
    std::string name;
    std::vector<double> x;
    std::vector<int> index;
    double xlo;       // DBL_MAX: the smallest first x of the plotted points
    double xhi;       // -DBL_MAX: the largest first x of the plotted points
    int npts;         // 0 means 101
    double dx;        // step of the second x value; exactly 1.0 means none
};

// Plot settings: the two command-line switches, the plot instructions and the
// Grace command lines written at the top of every plot file.
class Xmgr {
public:
    Xmgr() = default;

    void SetXmgr(bool on) { xmgr = on; }
    void SetError(bool on) { error = on; }
    bool isXmgr() const { return xmgr; }
    bool isError() const { return error; }

    void add_plot(const std::string& name, const std::vector<double>& x,
                  const std::vector<int>& index, double xlo, double xhi, int npts,
                  double dx);
    void add_XMGRcommand(const char* line);
    void header(const std::string& tag);

    // The axis block of a plot-header tag; each configuration has its own.
    static const std::vector<std::string>& axisBlock(const std::string& tag);
    // The eight lines shared by every axis block after its two labels.
    static std::vector<std::string> axisBlockLines(const char* xLabel, const char* yLabel,
                                                   int xPrec, int yPrec);
    // Blocks that both configurations share.
    static const std::vector<std::string>& cpmgAxisBlock();
    static const std::vector<std::string>& cleanexAxisBlock();

    std::vector<Instr> instructions;
    std::vector<std::string> commands;
    bool xmgr = false;
    bool error = true;
};

#endif
