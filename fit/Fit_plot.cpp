// Grace plot files: one per data set, named by the set's title.
#include <climits>
#include <filesystem>
#include <fstream>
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

// Takes the closing autoscale line off a plot file, so that an analysis
// column can be added before it.
void removeAutoscale(const std::string& path)
{
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (failed || size < autoscaleLine.size()) return;
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - autoscaleLine.size()));
    std::string tail(autoscaleLine.size(), '\0');
    if (!in.read(&tail[0], static_cast<std::streamsize>(tail.size())) || tail != autoscaleLine)
        return;
    in.close();
    std::filesystem::resize_file(path, size - autoscaleLine.size(), failed);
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
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    check_file(out, path);
    xmgr.xplot(out, saved, s, pardef, funclib);
    xmgr.annot_plot(out, saved, s, pardef, xmgr.isError() ? &stdev : nullptr);
    if (hasGraphSets(xmgr, pardef, s)) out << autoscaleLine;
    close_file(out, path);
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
        removeAutoscale(name);
        std::ofstream out(name, std::ios::out | std::ios::app);
        check_file(out, name);
        xmgr.annot_sims(out, sum, sd, s, pardef, mode, label);
        if (hasGraphSets(xmgr, pardef, s)) out << autoscaleLine;
        close_file(out, name);
    }
}
