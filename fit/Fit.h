#ifndef KIVAR_FIT_H
#define KIVAR_FIT_H

#include <ctime>
#include <ostream>
#include <list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Calc.h"
#include "FitMat.h"
#include "FuncLib.h"
#include "LevMar.h"
#include "Method.h"
#include "OutputStream.h"
#include "ParDef.h"
#include "ParSet.h"
#include "Random.h"
#include "Xmgr.h"

// The fitting engine: chi-square, the Levenberg-Marquardt minimiser, the
// optimisation methods of the METHOD list, covariance and the report file.
//
// Members live in several files: Fit.cpp (construction, chi-square, start
// checks), Fit_levmar.cpp (minimiser), Fit_methods.cpp (METHOD list),
// Fit_grid.cpp (grid search), Fit_covar.cpp (standard deviations),
// Fit_report.cpp (report, progress, per-method directories). The error
// analyses and plot files add their members in files of their own.
class Fit {
public:
    // Objective of the minimiser: chi-square at ps.par over points, with the
    // curvature and gradient over pars left in lm at the positions of fm
    // (a numbering built over pars).
    using Objective = double (Fit::*)(ParSet& ps, const std::vector<int>& points,
                                      const std::vector<int>& pars, const FitMat& fm,
                                      LevMar& lm);

    Fit(const std::string& version, Funclib& funclib, Method& method, ParDef& pardef, Calc& calc,
        Xmgr& xmgr, const std::string& outputFile, int verbose, int prec);
    ~Fit() = default;
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;

    bool is_local() const { return pardef.globalIds.empty(); }
    bool is_global() const { return !is_local(); }

    // Chi-square and model values (Fit.cpp).
    double calc_chi(ParSet& ps, size_t set);
    double calc_chi(ParSet& ps);
    double calc_y_dy(const std::vector<double>& par, int point, std::vector<double>& dyda,
                     const std::vector<bool>& fixed);
    void check_parm(const ParSet& ps);
    void check_parm_range(ParSet& ps);
    void check_chi(const ParSet& ps) const;

    // Minimiser (Fit_levmar.cpp). lmTry receives the curvature at every
    // trial point; it is never the area that an enclosing objective sums into.
    double LevMarq(ParSet& cur, ParSet& trial, const std::vector<int>& points,
                   const std::vector<int>& pars, const FitMat& fm, LevMar& lm, LevMar& lmTry,
                   Objective objective);
    double lMarq(ParSet& ps, const std::vector<int>& points, const std::vector<int>& pars,
                 const FitMat& fm, LevMar& lm);
    double gMarq(ParSet& ps, const std::vector<int>& points, const std::vector<int>& pars,
                 const FitMat& fm, LevMar& lm);
    double minimize_local(ParSet& ps, size_t set);
    double minimize_global(ParSet& ps);

    // METHOD list (Fit_methods.cpp).
    void run_FIT(bool simulation);
    void warn_on_bounds() const;
    void run_INIT(size_t i, bool simulation);
    void run_ONE(size_t i);
    void run_localONE(size_t i, size_t set);
    void run_globalONE(size_t i);
    void run_ONEEX(size_t i);
    void run_localONEEX(size_t i, size_t set);
    void run_globalONEEX(size_t i);
    void run_RANDOM(size_t i, int n);
    void run_localRANDOM(size_t i, size_t set, int n);
    void run_globalRANDOM(size_t i, int n);
    void rand_parm(size_t id, ParSet& ps);
    void run_MCMIN(size_t i, int n, double scale);
    void run_localMCMIN(size_t i, size_t set, int n, double scale);
    void run_globalMCMIN(size_t i, int n, double scale);
    void mc_parm(size_t id, ParSet& ps, double scale);
    void run_RMCMIN(size_t i, int n, int m, double scale);
    void run_localRMCMIN(size_t i, size_t set, int n, int m, double scale);
    void run_globalRMCMIN(size_t i, int n, int m, double scale);
    double unirand();
    double gaussrand();

    // Grid search (Fit_grid.cpp).
    void run_GRID(size_t i);
    void run_localGRID(size_t i, size_t set);
    void run_globalGRID(size_t i);
    double set_grid(size_t id, int k);
    // Ends the run when a GRID of the METHOD list has more points to visit
    // than the limit; the driver calls it before anything runs.
    void check_grid() const;

    // Standard deviations (Fit_covar.cpp).
    void calc_covar(const ParSet& ps);

    // Report, progress and per-method directories (Fit_report.cpp).
    void report_fit(int n);
    // The header of a report: the first n entries of list and result lines.
    void report_header(std::ostream& out, const Method& list, int n);
    void report_time(std::ostream& out);
    void report_FitParm(std::ostream& out);
    void store_chi2(const std::string& label, double value);
    void display_chi_header();
    // count and total in 64 bits: a grid's point count outgrows int.
    void display_chi(int i, const char* name, int set, long long count, long long total,
                     double best, double from, double to);
    // Output files (Fit_outputs.cpp). open_file opens f on a temporary file
    // beside the file name names; close_file closes it and puts it in that
    // file's place, with that file's permissions, owner and group (as far as
    // the process may give them). A file that cannot be opened, written or
    // put in place ends the run, and the file it was to replace stays as it
    // was.
    void open_file(OutputStream& f, const std::string& name);
    void check_file(const OutputStream& f, const std::string& name);
    void close_file(OutputStream& f, const std::string& name);
    // "Error: Opening file 'NAME'": an output that cannot be opened, or a
    // plot that cannot be read back.
    static std::string opening_failed(const std::string& name);
    // Before anything is written: SIGINT, SIGTERM, SIGHUP and SIGPIPE (those
    // not ignored) remove the temporary files under way and then end the
    // process as they ask; SIGXFSZ is ignored, so that a write past a
    // file-size limit fails and is reported like any failed write.
    static void guard_outputs();
    double run_CALC(size_t set, size_t c, ParSet& ps);
    void make_dir(int i, const std::string& name);
    // Where "-vv" keeps method step i named name: its directory, and the
    // step's report in that directory.
    static std::string step_dir(int i, const std::string& name);
    std::string step_report(const std::string& dir) const;

    // The parameters of set s, each once (a global that the set refers to
    // under two names appears once), in the order of the set's list.
    const std::vector<int>& setParams(size_t set) const { return setPars[set]; }

    // ---- Error analyses and plot files ------------------------------------
    // Jackknife (Fit_jack.cpp): one refit per left-out point, globally or
    // per data set; every list, y value and DoF is restored afterwards.
    void run_JACK();
    void run_JACKlocal(std::ostream& out);
    void run_JACKlocalINIT(size_t m, size_t s);
    void run_JACKlocalONE(size_t m, size_t s);
    void run_JACKlocalONEEX(size_t m, size_t s);
    void run_JACKlocalGRID(size_t m, size_t s);
    void run_JACKlocalRANDOM(size_t m, size_t s, int iter);
    void run_JACKlocalMCMIN(size_t m, size_t s, int iter, double scale);
    void run_JACKlocalRMCMIN(size_t m, size_t s, int iter, int iterMC, double scale);
    void accum_LocalJackResult(size_t s);
    void calc_localJackResult();

    // Monte Carlo (Fit_monte.cpp): fits of synthetic data sets.
    void run_MONTE();
    // Sample standard deviation of n values from the sum of their squared
    // deviations from their mean; 0 unless that is positive.
    double compute_stdev(double squares, int n);
    void push_sort(std::list<double>& list, double value);
    // A list collected in simulation order put into the order that push_sort
    // would have built inserting in that order (the simulations' lists are
    // sorted once, at the end of the analysis).
    void sort_chi_list(std::list<double>& list);

    // Records and summary files of both analyses (Fit_summary.cpp).
    void report_SimResult(std::ostream& out, int i);
    void report_localJackResult(std::ostream& out, unsigned long s, unsigned long k);
    void report_SimParm(std::ostream& out, int type);
    void report_FinalParm(std::ostream& out, int type);
    void report_final(int type);
    double pchi(unsigned long set, double fraction);

    // Grace plot files (Fit_plot.cpp). The names come from the set titles;
    // check_plot_names ends the run when a title cannot name a file of its
    // own in the working directory.
    void plot_xmgr(int mode, const std::string& label);
    void plot_set(const std::string& path, size_t set);
    void check_plot_names() const;
    static std::string plot_name(const std::string& title);
    // Ends the run when an output of the run (report, "-vv" directories and
    // files, plot files, analysis files) cannot be opened where its path
    // leads, is the input file or another output, or is one the run may not
    // write there (a folder that takes no new file, a file it may not
    // replace, "-vv" directories that cannot be made).
    void check_outputs(const std::string& inputFile) const;
    // ---- end of error analyses and plot files -----------------------------

    const std::string& version;
    Funclib& funclib;
    Method& method;
    // The METHOD list of the input, which the plain fit runs: the final
    // files of the error analyses show it, whatever list they refit with.
    const Method inputMethods;
    ParDef& pardef;
    Calc& calc;
    Xmgr& xmgr;
    std::string outputFile;
    int verbose;
    int prec;
    std::uniform_real_distribution<double> uniform{0.0, 1.0};
    PolarNormal normal;
    ParSet trial, best, saved, sum, sd;
    std::vector<double> scratch;
    LevMar lm, lmSet, lmTrial;
    std::vector<double> delta;
    std::vector<double> dyda;
    std::vector<double> stdev;
    std::vector<FitMat> setMats;
    FitMat globalMat;
    std::vector<std::list<double>> simChi;
    std::time_t startTime = 0;
    std::time_t endTime = 0;
    std::vector<std::string> methodLines;

private:
    // A global free parameter as one set sees it: its position in the global
    // fit and its slot in the set's curvature.
    struct SharedSlot {
        int global;
        int slot;
    };

    void prepareSetLists();
    void prepareSharedSlots();
    // chi[set] recomputed, the total moved by its change (ParSet::set_chi):
    // a full calc_chi's number, up to rounding, when the other sets are current.
    double chi_with_set(ParSet& ps, size_t set);
    // trial takes best's values of set s, its chi-square and the total. The
    // per-set methods keep trial equal to best outside the set they work on
    // (a method over all sets starts from trial = best), so that the work of
    // one set, and of one jackknife refit, does not grow with the other sets.
    void sync_trial(size_t set);
    // Standard deviations of one set's parameters in a run without globals.
    void covar_set(const ParSet& ps, size_t set);
    void add_profile(size_t set, const ParSet& ps, LevMar& area);
    // Pieces of a minimiser pass; held marks, per fit position, the free
    // parameters that a pass keeps where they are.
    bool negligible_step(const ParSet& cur, const std::vector<int>& idx, int n) const;
    bool place_step(const ParSet& cur, ParSet& trial, const std::vector<int>& idx, int n) const;
    void clip_step(const ParSet& cur, ParSet& trial, const std::vector<int>& idx, int n) const;
    bool hold_zero_rows(const LevMar& area, int n);
    bool hold_on_bounds(const ParSet& ps, const LevMar& area, const FitMat& fm);
    int gather_unheld(const LevMar& area, int n);
    int solve_unheld(const LevMar& area, int n, double lambda);
    double trial_chi(ParSet& ps, const std::vector<int>& points);
    void add_curvature(const ParSet& ps, size_t set, bool withGlobals);
    bool invert_set_block(size_t set);
    void eliminate_set(size_t set);
    void add_global_share(size_t set);
    void write_report(const std::string& path, int n);
    // The "SET" line and one line per parameter of set s: value (width 7) and,
    // unless fixed, its deviation in parentheses.
    void write_set_params(std::ostream& out, size_t s, const std::vector<double>& values,
                          const std::vector<double>& deviations);
    // Common ending of a method: closes the progress line, stores the result.
    void method_done(const char* label);

    std::vector<std::vector<int>> setPars;
    std::vector<std::vector<SharedSlot>> setShared;
    std::vector<double> profileRow;
    // Per set: A_ss^-1 A_sg of the last global covariance (n × shared).
    std::vector<std::vector<double>> coupling;
    // Per-set jackknife: every set's chi-square at the plain fit with all its
    // points, and their total.
    std::vector<double> jackChi;
    double jackTotal = 0.0;
    // The model's memory (see Funclib::saveMemory) as every set starts in
    // that pass over the sets in input order, and as the pass ends.
    std::vector<std::vector<double>> jackSetMemory;
    std::vector<double> jackEndMemory;
    ParSet localTrial, globalTrial, nestedTrial;
    LevMar lmNested;
    std::vector<char> held;
    std::vector<int> freePos;
    LevMar lmReduced;
    std::vector<double> reducedDelta;
};

#endif
