// Grace plot files: header, data with error bars, model curves and the
// parameter tables drawn as text strings on the page.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <new>

#include "Fatal.h"
#include "FuncLib.h"
#include "ParDef.h"
#include "ParSet.h"
#include "Xmgr.h"

namespace {

// The tables write their values with five significant digits; the setting
// stays for the rest of the call.
const int TABLE_DIGITS = 5;
// Rows are placed in view coordinates, with the heading at TABLE_TOP. Each row steps down before
// it is drawn, so the first three rows land at 0.424, 0.404 and 0.384.
const double TABLE_TOP = 0.45;
const double FIRST_ROW = 0.444;
const double ROW_STEP = 0.02;

// Opens one text string at (x, y); the caller writes its text.
void openString(const Xmgr& xmgr, std::ostream& out, double x, double y, bool bold)
{
    xmgr.defaultString(out);
    // This comes after defaultString, so it replaces the plain Courier font for this string only.
    if (bold) out << "@ STRING FONT \"Courier-Bold\"\n";
    out << "@ STRING " << x << ", " << y << "\n";
}

void heading(const Xmgr& xmgr, std::ostream& out, double x, const std::string& text)
{
    openString(xmgr, out, x, TABLE_TOP, true);
    out << "@ STRING DEF \"" << text << "\"\n@ STRING on\n";
}

void closeString(std::ostream& out)
{
    out << "\"\n@ STRING on\n";
}

void nameField(std::ostream& out, const std::string& name)
{
    // setw covers only the next output, so every field sets its width again; the fixed
    // left-justified columns keep the monospaced table aligned.
    out << std::left << std::setw(12) << name;
}

void valueField(std::ostream& out, double v)
{
    out << std::setprecision(TABLE_DIGITS) << std::left << std::setw(10) << v;
}

}  // namespace

void Xmgr::defaultString(std::ostream& out) const
{
    out << "@ WITH STRING\n"
        << "@ STRING FONT \"Courier\"\n"
        << "@ STRING LOCTYPE VIEW\n"
        << "@ STRING CHAR SIZE 0.6\n";
}

int Xmgr::checkIndex(const std::vector<int>& index,
                     const std::vector<std::vector<int>>& list) const
{
    // Vectors match only when their lengths and every element are equal. An empty list gives 0, so
    // the instruction is skipped.
    for (const std::vector<int>& candidate : list)
        if (candidate == index) return 1;
    return 0;
}

void Xmgr::headerStyle(std::ostream& out, const std::string& title, const std::string& eqn) const
{
    // The collected commands come first in every plot file, in the order they were added, ahead of
    // the title and subtitle.
    for (const std::string& line : commands) out << line << "\n";
    out << "\n@ TITLE \"" << title << "\"\n";
    out << "@ SUBTITLE \"" << eqn << "\"\n";
}

void Xmgr::plotStyle(std::ostream& out, int set, int color, const std::string& name) const
{
    const std::string s = "@ S" + std::to_string(set);
    out << s << " LINESTYLE 0\n"
        << s << " COLOR " << color << "\n"
        << s << " SYMBOL 2\n"
        << s << " SYMBOL SIZE 0.5\n"
        << s << " SYMBOL FILL 1\n"
        << s << " SYMBOL COLOR " << color << "\n"
        << s << " ERRORBAR LENGTH " << 0.5 << "\n";
    // With errors off, the error bars have no line, and xplot writes 1.0 as every dy, so the bars
    // are neither visible nor meaningful.
    if (!error) {
        out << s << " ERRORBAR LINESTYLE 0\n"
            << s << " ERRORBAR RISER LINESTYLE 0\n";
    }
    out << "@ legend string " << set << " \"Data " << name << "\"\n"
        << "@ TARGET S" << set << "\n"
        << "@ TYPE xydy\n";
}

void Xmgr::lineStyle(std::ostream& out, int set, int color, const std::string& name) const
{
    const std::string s = "@ S" + std::to_string(set);
    out << s << " LINESTYLE 1\n"
        << s << " COLOR " << color << "\n"
        << s << " SYMBOL 0\n"
        << "@ legend string " << set << " \"Fit " << name << "\"\n"
        << "@ TARGET S" << set << "\n"
        << "@ TYPE xy\n";
}

void Xmgr::xplot(std::ostream& out, const ParSet& par, unsigned long s, const ParDef& pardef,
                 const Funclib& funclib) const
{
    // The warning goes to standard output, not to out, and the file gets no header at all.
    if (instructions.empty()) {
        std::cout << "#WARNING: No plot instructions given\n";
        return;
    }
    headerStyle(out, pardef.TITLE(s), funclib.Eqn());

    std::vector<double> noDerivatives;
    const std::vector<bool> noMask;
    int g = 0;
    int color = 0;
    for (const Instr& instr : instructions) {
        // Colours cycle 1..15 and go back to 1. The colour advances for skipped instructions too,
        // so an instruction's colour does not depend on which sets plot it.
        color = color + 1 == 16 ? 1 : color + 1;
        // Only instructions whose index is listed for set s are drawn. g advances only for drawn
        // ones, so their Grace sets stay consecutive.
        if (!checkIndex(instr.index, pardef.indexesBySet[s])) continue;

        plotStyle(out, g, color, instr.name);
        double lowest = DBL_MAX;
        double highest = -DBL_MAX;
        const Data* first = nullptr;
        // Only this set's points whose index equals the instruction's are written. Their first x
        // values also give the curve's range when the instruction leaves it open.
        for (int id : pardef.pointsBySet[s]) {
            const Data& d = pardef.data[id];
            if (d.index != instr.index) continue;
            out << "\t" << d.x[0] << "\t" << d.y << "\t";
            if (error)
                out << d.dy;
            else
                out << "1.0";
            out << "\n";
            lowest = std::min(lowest, d.x[0]);
            highest = std::max(highest, d.x[0]);
            if (!first) first = &d;
        }
        out << "&\n";

        // DBL_MAX and -DBL_MAX mark an open limit, which takes the data's range. With no matching
        // point, first stays null and no curve points are written.
        const double xlo = instr.xlo == DBL_MAX ? lowest : instr.xlo;
        const double xhi = instr.xhi == -DBL_MAX ? highest : instr.xhi;
        const int n = instr.npts == 0 ? 101 : instr.npts;
        // The n points include both ends. For example, the default 101 points over 0..2 give step
        // 0.02.
        const double step = (xhi - xlo) / (n - 1);

        // The curve's point: the instruction's x values from xlo on, with the
        // parameter map of the first plotted point.
        Data curve;
        curve.x = instr.x;
        // An instruction without x values still needs x[0] to carry the curve's position.
        if (curve.x.empty()) curve.x.push_back(0.0);
        curve.x[0] = xlo;
        curve.index = instr.index;
        // Every curve point reads its parameters through the map of the first plotted point,
        // picking that point's slots out of par.par.
        if (first) curve.map = first->map;
        std::vector<double> p;
        try {
            p.resize(curve.map.size());
        } catch (const std::bad_alloc&) {
            fatal("ERROR: Unable to allocate memory in routine xplot\n");
        }

        lineStyle(out, g + 1, color, instr.name);
        // A curve needs a first point for its map. Non-finite model values are left out so that
        // Grace reads only numbers, but x still advances past them.
        for (int k = 1; k <= n && first; ++k) {
            for (size_t j = 0; j < curve.map.size(); ++j) p[j] = par.par[curve.map[j]];
            double f = funclib.current(curve, p.data(), noDerivatives, noMask);
            if (std::isfinite(f)) out << "\t" << curve.x[0] << "\t" << f << "\n";
            curve.x[0] += step;
            // A model with a single x value has no second value to step.
            if (instr.dx != 1.0 && curve.x.size() > 1) curve.x[1] += instr.dx;
        }
        out << "&\n";
        // Each drawn instruction uses two Grace sets: data in g and the fitted curve in g + 1.
        g += 2;
    }
}

void Xmgr::annot_plot(std::ostream& out, const ParSet& par, unsigned long s, const ParDef& pardef,
                      const std::vector<double>* stdev) const
{
    const double x = 0.03;
    heading(*this, out, x, "Parameter   Fit       (Error)");
    double y = FIRST_ROW;
    for (int e : pardef.parsBySet[s]) {
        y -= ROW_STEP;
        openString(*this, out, x, y, false);
        out << "@ STRING DEF \"";
        nameField(out, pardef.Name(e));
        valueField(out, par.par[e]);
        // The deviation is shown only when stdev is given and the parameter is not fixed;
        // otherwise the row ends after its value.
        if (stdev && !pardef.isFIXED(e)) out << "(" << (*stdev)[e] << ")";
        closeString(out);
    }
    openString(*this, out, x, y - ROW_STEP, false);
    out << "@ STRING DEF \"";
    nameField(out, "X2/DoF");
    // The last row sits one step below the final parameter and holds chi-square per degree of
    // freedom of set s.
    valueField(out, par.chi[s] / pardef.lDoF(s));
    closeString(out);
}

void Xmgr::annot_sims(std::ostream& out, const ParSet& mean, const ParSet& sd, unsigned long s,
                      const ParDef& pardef, int column, const std::string& label) const
{
    // Each column is 0.28 wide, starting at 0.45; for example, column 1 is at 0.73. Parameter
    // names appear only in annot_plot's column at 0.03.
    const double x = 0.45 + 0.28 * column;
    heading(*this, out, x, label + " (Error)");
    double y = FIRST_ROW;
    for (int e : pardef.parsBySet[s]) {
        y -= ROW_STEP;
        openString(*this, out, x, y, false);
        out << "@ STRING DEF \"";
        valueField(out, mean.par[e]);
        // Unlike annot_plot, every row here shows a deviation, fixed parameters included. The rows
        // line up with annot_plot's because both walk parsBySet[s] with the same steps.
        out << "(" << sd.par[e] << ")";
        closeString(out);
    }
    const int dof = pardef.lDoF(s);
    openString(*this, out, x, y - ROW_STEP, false);
    out << "@ STRING DEF \"";
    valueField(out, mean.chi[s] / dof);
    out << "(" << sd.chi[s] / dof << ")";
    closeString(out);
}
