#ifndef KIVAR_XMGR_H
#define KIVAR_XMGR_H

#include <iosfwd>
#include <string>
#include <vector>

class Funclib;
class ParDef;
class ParSet;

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

    // Plot file writers (Xmgr_plot.cpp).
    void headerStyle(std::ostream& out, const std::string& title, const std::string& eqn) const;
    void plotStyle(std::ostream& out, int set, int color, const std::string& name) const;
    void lineStyle(std::ostream& out, int set, int color, const std::string& name) const;
    // Header, data and model curves of data set s at the parameters par.
    void xplot(std::ostream& out, const ParSet& par, unsigned long s, const ParDef& pardef,
               const Funclib& funclib) const;
    // The parameter table of set s; deviations only when stdev is given.
    void annot_plot(std::ostream& out, const ParSet& par, unsigned long s, const ParDef& pardef,
                    const std::vector<double>* stdev) const;
    // One column of an error analysis (means and deviations) for set s.
    void annot_sims(std::ostream& out, const ParSet& mean, const ParSet& sd, unsigned long s,
                    const ParDef& pardef, int column, const std::string& label) const;
    void defaultString(std::ostream& out) const;
    int checkIndex(const std::vector<int>& index,
                   const std::vector<std::vector<int>>& list) const;

    std::vector<Instr> instructions;
    std::vector<std::string> commands;
    bool xmgr = false;
    bool error = true;
};

#endif
