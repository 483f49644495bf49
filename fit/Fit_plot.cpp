// Grace plot files: one per data set, named by the set's title.
#include <set>

#include "Fatal.h"
#include "Fit.h"

namespace {

std::string plotName(const std::string& title)
{
    return title + ".xmgr";
}

}  // namespace

void Fit::check_plot_names() const
{
    std::set<std::string> seen;
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        const std::string& title = pardef.TITLE(s);
        if (title.find('/') != std::string::npos || title == "." || title == "..")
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
    close_file(out, path);
}

void Fit::plot_xmgr(int mode, const std::string& label)
{
    check_plot_names();
    for (size_t s = 0; s < pardef.SETsize(); ++s) {
        const std::string name = plotName(pardef.TITLE(s));
        if (mode == 0) {
            plot_set(name, s);
            continue;
        }
        std::ofstream out(name, std::ios::out | std::ios::app);
        check_file(out, name);
        xmgr.annot_sims(out, sum, sd, s, pardef, mode, label);
        close_file(out, name);
    }
}
