// Grace plot files: one per data set, named by the set's title.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <set>

#include "Fatal.h"
#include "Fit.h"

namespace {

// The header sets no world coordinates: Grace shows the data and curves only
// after autoscaling, so this is the last line of every plot file that holds
// them (with no graph set Grace has nothing to scale and says so).
const std::string autoscaleLine = "@ AUTOSCALE\n";

bool hasGraphSets(const Xmgr& xmgr, const ParDef& pardef, size_t s)
{
    for (const Instr& instr : xmgr.instructions)
        if (xmgr.checkIndex(instr.index, pardef.indexesBySet[s])) return true;
    return false;
}

// The text of the plot file at path as the fit wrote it, without its
// closing autoscale line, so that an analysis column can be added before
// it. A plot that is no longer there (ENOENT) starts anew, and anything but
// a regular file (a device such as /dev/null) holds nothing to keep; any
// other failure to ask, open or read it ends the run before it is replaced.
std::string plotWithoutAutoscale(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return "";
        fatal(Fit::opening_failed(path));
    }
    if (!S_ISREG(info.st_mode)) return "";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) fatal(Fit::opening_failed(path));
    std::string plot;
    char block[65536];
    ssize_t got = 0;
    while ((got = read(file, block, sizeof block)) > 0) plot.append(block, static_cast<size_t>(got));
    close(file);
    if (got < 0) fatal(Fit::opening_failed(path));
    const size_t n = autoscaleLine.size();
    if (plot.size() >= n && plot.compare(plot.size() - n, n, autoscaleLine) == 0)
        plot.resize(plot.size() - n);
    return plot;
}

}  // namespace

std::string Fit::plot_name(const std::string& title)
{
    return title + ".xmgr";
}

// A title names a file of its own in a directory: no slash, no NUL byte (the
// system would cut the name there), and short enough for one path component.
void Fit::check_plot_names() const
{
    std::set<std::string> seen;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        const std::string& title = pardef.TITLE(s);
        if (title.find('/') != std::string::npos || title.find('\0') != std::string::npos ||
            title == "." || title == ".." || plot_name(title).size() > NAME_MAX)
            fatal("ERROR: SET title '" + title + "' cannot name a plot file\n");
        if (!seen.insert(title).second)
            fatal("ERROR: Two data sets are titled '" + title +
                  "'; their plot files would have the same name\n");
    }
}

void Fit::plot_set(const std::string& path, size_t s)
{
    OutputStream file;
    open_file(file, path);
    std::ostream& out = file.stream();
    xmgr.xplot(out, saved, s, pardef, funclib);
    xmgr.annot_plot(out, saved, s, pardef, xmgr.isError() ? &stdev : nullptr);
    if (hasGraphSets(xmgr, pardef, s)) out << autoscaleLine;
    close_file(file, path);
}

void Fit::plot_xmgr(int mode, const std::string& label)
{
    check_plot_names();
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        const std::string name = plot_name(pardef.TITLE(s));
        if (mode == 0) {
            plot_set(name, s);
            continue;
        }
        const std::string before = plotWithoutAutoscale(name);
        OutputStream file;
        open_file(file, name);
        std::ostream& out = file.stream();
        out << before;
        xmgr.annot_sims(out, sum, sd, s, pardef, mode, label);
        if (hasGraphSets(xmgr, pardef, s)) out << autoscaleLine;
        close_file(file, name);
    }
}
