// Every file and directory a run writes, checked against the input file and
// against each other before anything is written: an output opened for
// writing empties whatever file it names.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "Fatal.h"
#include "Fit.h"

namespace {

// What a path names: an existing file by device and inode (so that links and
// other spellings of the name are seen), one not yet made by its full name
// with the existing directories resolved.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

Identity identify(const std::string& path)
{
    Identity id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(full, failed);
    if (failed) resolved = full.lexically_normal();
    id.name = resolved.string();
    return id;
}

bool same(const Identity& a, const Identity& b)
{
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.name == b.name;
}

// An output of the run and the words that name it in a message, after "the".
struct Output {
    std::string path;
    std::string what;
};

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

std::string plotOutput(const std::string& path, const std::string& title)
{
    return "plot file " + quoted(path) + " of SET '" + title + "'";
}

// Everything the run would write, in the order of writing.
std::vector<Output> runOutputs(const Fit& fit)
{
    const ParDef& pardef = fit.pardef;
    std::vector<Output> outputs = {{fit.outputFile, "report " + quoted(fit.outputFile)}};
    if (fit.verbose == 2)
        for (size_t i = 0; i < fit.method.size(); ++i) {
            const std::string dir =
                Fit::step_dir(static_cast<int>(i), Method::typeName(fit.method.Type(i)));
            const std::string report = fit.step_report(dir);
            outputs.push_back({dir, "-vv directory " + quoted(dir)});
            outputs.push_back({report, "-vv report " + quoted(report)});
            if (fit.xmgr.isXmgr())
                for (size_t s = 0; s < pardef.SETsize(); ++s) {
                    const std::string plot = dir + "/" + Fit::plot_name(pardef.TITLE(s));
                    outputs.push_back({plot, "-vv " + plotOutput(plot, pardef.TITLE(s))});
                }
        }
    if (fit.xmgr.isXmgr())
        for (size_t s = 0; s < pardef.SETsize(); ++s) {
            const std::string plot = Fit::plot_name(pardef.TITLE(s));
            outputs.push_back({plot, plotOutput(plot, pardef.TITLE(s))});
        }
    struct Analysis {
        int type;
        std::string name;
        const char* suffix;
    };
    const Analysis analyses[] = {{fit.calc.getJackType(), "jackknife", "-jack"},
                                 {fit.calc.getMonteType(), "Monte Carlo", "-monte"}};
    for (const Analysis& a : analyses) {
        if (a.type != 1 && a.type != 2) continue;
        const std::string records = fit.outputFile + a.suffix;
        outputs.push_back({records, a.name + " file " + quoted(records)});
        outputs.push_back({records + ".sum", a.name + " summary " + quoted(records + ".sum")});
        outputs.push_back({records + "-final.out",
                           a.name + " final report " + quoted(records + "-final.out")});
    }
    return outputs;
}

}  // namespace

void Fit::check_outputs(const std::string& inputFile) const
{
    const std::vector<Output> outputs = runOutputs(*this);
    const Identity input = identify(inputFile);
    std::vector<Identity> seen;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Identity id = identify(outputs[k].path);
        if (same(id, input))
            fatal("ERROR: Output file '" + outputs[k].path + "' would overwrite the input '" +
                  inputFile + "'\n");
        for (size_t j = 0; j < k; ++j)
            if (same(id, seen[j]))
                fatal("ERROR: The " + outputs[j].what + " and the " + outputs[k].what +
                      " are the same file\n");
        seen.push_back(id);
    }
}
