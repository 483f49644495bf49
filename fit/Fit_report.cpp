// Report file, progress table and the per-method directories of "-vv".
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "Fatal.h"
#include "Fit.h"

namespace {

// A progress value: in range (or 0) left-aligned in 10 columns with six
// significant digits, otherwise five digits with trailing zeros kept.
void writeProgressValue(std::ostream& os, double v)
{
    // Values above 1e-5 and below 100000, and exactly 0, are padded to 10 columns so the table
    // lines up. For example, 1.23456789 prints as "1.23457" padded to 10 characters. Anything
    // else, such as 123456, takes the second branch and its width varies.
    if ((v > 1e-5 && v < 100000.0) || v == 0.0) {
        std::ostringstream text;
        text << std::setprecision(6) << v;
        // Right alignment is restored because the left flag would otherwise stay set on the
        // caller's stream.
        os << std::left << std::setw(10) << text.str() << std::right;
    } else {
        std::ostringstream text;
        // showpoint keeps trailing zeros, so 200000 prints as "2.0000e+05".
        text << std::setprecision(5) << std::showpoint << v;
        os << text.str();
    }
}

std::string baseName(const std::string& path)
{
    // Only the part after the last slash is kept, so "out/run/fit.out" gives "fit.out". A path
    // with no slash is returned whole.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Fit::report_fit(int n)
{
    write_report(outputFile, n);
}

// Writes the header, duration and parameter blocks in that order. report_time reads endTime, so
// endTime must be set before this is called.
void Fit::write_report(const std::string& path, int n)
{
    OutputStream file;
    open_file(file, path);
    std::ostream& out = file.stream();
    report_header(out, method, n);
    report_time(out);
    report_FitParm(out);
    close_file(file, path);
}

void Fit::report_header(std::ostream& out, const Method& list, int n)
{
    out << "# KIVAR VERSION " << version << "\n";
    out << "MODEL  " << funclib.Name() << "\n";
    out << "EQN    " << funclib.Eqn() << "\n";
    // The first n METHOD entries are written, and then at most n stored result lines. A report
    // written after step n therefore shows only the steps finished so far.
    for (int i = 0; i < n; ++i) out << list.report(i) << "\n";
    out << "\n# Fitting results\n";
    out << "# Total data points = " << pardef.data.size() << "\n";
    out << "# Total degrees of freedom (DoF) = " << pardef.gDoF() << "\n";
    for (int i = 0; i < n && i < static_cast<int>(methodLines.size()); ++i)
        out << methodLines[i] << "\n";
}

void Fit::report_time(std::ostream& out)
{
    // difftime gives whole seconds once cast, so 3725 s prints as "1h2m5s".
    int t = static_cast<int>(std::difftime(endTime, startTime));
    out << "# Fit duration        " << t / 3600 << "h" << (t % 3600) / 60 << "m" << t % 60
        << "s\n\n";
}

void Fit::report_FitParm(std::ostream& out)
{
    // The precision stays set on the stream for every value written after it.
    out << std::setprecision(prec);
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        write_set_params(out, s, saved.par, stdev);
        for (size_t c = 0; c < calc.size(); ++c)
            out << "\t    " << calc.Label(c) << "\t" << run_CALC(s, c, saved) << "\n";
        out << "\tX2/DoF\t" << saved.chi[s] / pardef.lDoF(s) << " (DoF = " << pardef.lDoF(s)
            << ")\n\n";
    }
    out << "Global X2/DoF\t" << saved.chi2 / pardef.gDoF() << " (DoF = " << pardef.gDoF()
        << ")\n";
}

void Fit::write_set_params(std::ostream& out, size_t s, const std::vector<double>& values,
                           const std::vector<double>& deviations)
{
    out << "SET\t" << pardef.TITLE(s) << "\n";
    // parsBySet[s] holds indexes into values and deviations, and namesBySet[s] runs parallel to
    // it.
    const std::vector<int>& list = pardef.parsBySet[s];
    for (size_t k = 0; k < list.size(); ++k) {
        const int id = list[k];
        out << "\t" << pardef.namesBySet[s][k] << "\t" << std::setw(7) << values[id];
        // Fixed parameters get no deviation in parentheses.
        if (!pardef.fixedMask[id]) out << " (" << deviations[id] << ")";
        out << "\n";
    }
}

void Fit::store_chi2(const std::string& label, double value)
{
    std::ostringstream line;
    // The label is joined straight to the value, so any separator must be part of the label.
    line << label << value;
    methodLines.push_back(line.str());
}

void Fit::display_chi_header()
{
    if (!verbose) return;
    // The global header has no set column, which accounts for its 66 dashes against 73.
    if (is_global()) {
        const std::string dashes(66, '-');
        std::cerr << dashes << "\n"
                  << "  METHOD (      #/  total)         X2/DoF            | best X2/DoF\n"
                  << dashes << "\n";
    } else {
        const std::string dashes(73, '-');
        std::cerr << dashes << "\n"
                  << "  METHOD (set ,       #/  total)          X2/DoF           | best X2/DoF\n"
                  << dashes << "\n";
    }
}

void Fit::display_chi(int i, const char* name, int set, long long count, long long total,
                      double bestChi, double from, double to)
{
    if (!verbose) return;
    // Every value on the line is divided by the global DoF, even on a line for a single set.
    const double dof = pardef.gDoF();
    std::ostringstream line;
    // "\r" with no newline makes each call overwrite the previous progress line on stderr.
    line << "\r" << i << "." << std::left << std::setw(6) << name << std::right << " (";
    // Set 0 leaves out the set column, matching the global header.
    if (set != 0) line << std::setw(4) << set << ", ";
    line << std::setw(7) << count << "/" << std::setw(7) << total;
    // Step 0 shows only the best value, padded where the from -> to pair would stand.
    if (i == 0) {
        line << ")                ";
        writeProgressValue(line, bestChi / dof);
    } else {
        line << ")  ";
        writeProgressValue(line, from / dof);
        line << " -> ";
        writeProgressValue(line, to / dof);
    }
    line << " | ";
    writeProgressValue(line, bestChi / dof);
    std::cerr << line.str();
}

double Fit::run_CALC(size_t set, size_t c, ParSet& ps)
{
    // The calc's data must be mapped for this set before it runs.
    pardef.Get_datamap(calc.getData(c), set);
    return calc.run(c, ps.par, funclib.current, pardef.indexesBySet[set]);
}

std::string Fit::step_dir(int i, const std::string& name)
{
    // i counts from zero, and "0" is always prefixed: i = 0 with "X" gives "01-X", and i = 9 gives
    // "010-X".
    return "0" + std::to_string(i + 1) + "-" + name;
}

std::string Fit::step_report(const std::string& dir) const
{
    return dir + "/" + baseName(outputFile);
}

void Fit::make_dir(int i, const std::string& name)
{
    const std::string dir = step_dir(i, name);
    // mkdir fails when the path already exists. An existing directory is accepted, while any other
    // failure, or a path that is not a directory, ends the run.
    if (mkdir(dir.c_str(), 0755) != 0) {
        struct stat info;
        if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            fatal("no directory found\n");
    }
    // The time is stamped, the covariance is computed from best, and best is copied into saved.
    // This order is needed because write_report and plot_set read endTime and saved.
    endTime = std::time(nullptr);
    calc_covar(best);
    saved = best;
    // Written by path into the directory; the working directory never changes.
    write_report(step_report(dir), i + 1);
    if (xmgr.isXmgr())
        for (size_t s = 0; s < pardef.SETsize(); ++s)
            plot_set(dir + "/" + plot_name(pardef.TITLE(s)), s);
}
