// Every file and directory a run writes: checked against the input file and
// against each other before anything is written, and each file written
// beside its place and put there only when complete, so that a run that
// fails leaves no partial file and the file it was writing as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "Fatal.h"
#include "Fit.h"

namespace {

// A file being written: the temporary file beside its place that takes the
// text, the file that it replaces when complete, and the permissions it
// gets (those of the file replaced, or those of a new file).
struct Replacement {
    std::string temp;
    std::string target;
    mode_t mode = 0;
};

// The replacements under way, by the name their writer opened. Whatever is
// left when the process ends (a fatal error ends it through exit) is
// removed: the files they were to replace stay as they were.
class Replacements {
public:
    Replacements() = default;
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;
    ~Replacements()
    {
        for (const auto& entry : byName) std::remove(entry.second.temp.c_str());
    }
    std::map<std::string, Replacement> byName;
};

Replacements& replacements()
{
    static Replacements underWay;
    return underWay;
}

// The file that path names, after symbolic links (also a link to a file
// not yet made); path itself for anything else.
std::string linkTarget(const std::string& path)
{
    std::filesystem::path at = path;
    std::error_code failed;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, failed); ++hops) {
        const std::filesystem::path to = std::filesystem::read_symlink(at, failed);
        if (failed) break;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at.string();
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Opens f on a new temporary file beside the file that name names and
// records the replacement; anything but a regular file (a device such as
// /dev/null) is opened as it is. f stays closed when the output cannot be
// written.
void openReplacement(std::ofstream& f, const std::string& name)
{
    const std::string target = linkTarget(name);
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        f.open(name, std::ios::out | std::ios::trunc);
        return;
    }
    // An existing file that the run may not write is not replaced.
    if (exists && access(target.c_str(), W_OK) != 0) return;
    const std::filesystem::path dir = std::filesystem::path(target).parent_path();
    std::string temp = (dir.empty() ? std::string(".") : dir.string()) + "/.kivar-XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return;
    close(fd);
    // A replacement that an earlier writer of name never finished (its early
    // end caught, as under a FatalProbe) is dropped.
    Replacement& slot = replacements().byName[name];
    if (!slot.temp.empty()) std::remove(slot.temp.c_str());
    slot = {temp, target, exists ? info.st_mode & 07777 : newFileMode()};
    f.open(temp, std::ios::out | std::ios::trunc);
}

// Puts the complete file of name in its place; false when that fails (the
// temporary file is then removed).
bool finishReplacement(const std::string& name)
{
    auto& byName = replacements().byName;
    const auto at = byName.find(name);
    if (at == byName.end()) return true;
    const Replacement done = at->second;
    byName.erase(at);
    if (chmod(done.temp.c_str(), done.mode) == 0 &&
        std::rename(done.temp.c_str(), done.target.c_str()) == 0)
        return true;
    std::remove(done.temp.c_str());
    return false;
}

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

void Fit::open_file(std::ofstream& f, const std::string& name)
{
    openReplacement(f, name);
    check_file(f, name);
}

void Fit::check_file(const std::ofstream& f, const std::string& name)
{
    if (!f.is_open()) fatal("Error: Opening file '" + name + "'\n");
}

void Fit::close_file(std::ofstream& f, const std::string& name)
{
    f.close();
    if (f.fail() || !finishReplacement(name)) fatal("Error: Writing file '" + name + "'\n");
}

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
