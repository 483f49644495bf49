// Grace plot files: one per data set, named by the set's title.
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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

// The text of a plot file written before, without its closing autoscale
// line, so that an analysis column can be added before it; empty for
// anything but a regular file.
std::string plotWithoutAutoscale(const std::string& path)
{
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed)) return "";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string plot = text.str();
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
