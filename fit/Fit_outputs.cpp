// Every file and directory a run writes: checked against the input file and
// against each other before anything is written, and each file written
// beside its place and put there only when complete, so that a run that
// fails leaves no partial file and the file it was writing as it was.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>

#include "Fatal.h"
#include "Fit.h"

namespace {

// The temporary files under way, where a signal handler can reach them:
// fixed buffers, a name filled in before its file is made and given up only
// after the file is renamed or removed.
const int TEMP_SLOTS = 8;
char tempPaths[TEMP_SLOTS][PATH_MAX];
volatile sig_atomic_t tempLive[TEMP_SLOTS];

// Removes every temporary file under way; async-signal-safe.
void removeTemporaries()
{
    for (int k = 0; k < TEMP_SLOTS; ++k)
        if (tempLive[k]) unlink(tempPaths[k]);
}

// The signals that end a run early and that it catches to remove its
// temporary files first.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void endOnSignal(int signalNumber)
{
    removeTemporaries();
    // The process then ends as the signal asks, once this handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : ENDING_SIGNALS) sigaddset(&set, s);
    return set;
}

// While it lives, the ending signals wait: the temporary files under way
// and their records change together.
class SignalsHeld {
public:
    SignalsHeld()
    {
        const sigset_t held = endingSignals();
        sigprocmask(SIG_BLOCK, &held, &saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved;
};

// A file being written: the slot of the temporary file beside its place
// that takes the text, the file that it replaces when complete, and the
// permissions it gets (those of the file replaced, or those of a new file).
struct Replacement {
    int slot = 0;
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
    ~Replacements() { removeTemporaries(); }
    std::map<std::string, Replacement> byName;
};

Replacements& replacements()
{
    static Replacements underWay;
    return underWay;
}

// Gives up the temporary file of a slot, removing it unless kept.
void releaseSlot(int slot, bool keep)
{
    if (!keep) unlink(tempPaths[slot]);
    tempLive[slot] = 0;
}

// The absolute path that path names once every symbolic link on the way is
// followed, also a link to a file or directory not yet made; ".." goes up
// from where the links led. Components that do not exist are taken as named.
std::string physicalPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    fs::path whole = path;
    if (whole.is_relative()) whole = fs::current_path(failed) / whole;
    std::deque<fs::path> ahead(whole.begin(), whole.end());
    fs::path at = "/";
    int hops = 0;
    while (!ahead.empty()) {
        const fs::path part = ahead.front();
        ahead.pop_front();
        if (part.empty() || part == "/" || part == ".") continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        if (hops < 40 && fs::is_symlink(fs::symlink_status(next, failed))) {
            const fs::path to = fs::read_symlink(next, failed);
            if (!failed) {
                ++hops;
                if (to.is_absolute()) at = "/";
                ahead.insert(ahead.begin(), to.begin(), to.end());
                continue;
            }
        }
        at = next;
    }
    return at.string();
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int freeSlot()
{
    for (int k = 0; k < TEMP_SLOTS; ++k)
        if (!tempLive[k]) return k;
    return -1;
}

// Opens f on a new temporary file beside the file that name names and
// records the replacement; anything but a regular file (a device such as
// /dev/null) is opened as it is. f stays closed when the output cannot be
// written.
void openReplacement(std::ofstream& f, const std::string& name)
{
    const std::string target = physicalPath(name);
    struct stat info;
    const bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        f.open(name, std::ios::out | std::ios::trunc);
        return;
    }
    // An existing file that the run may not write is not replaced.
    if (exists && access(target.c_str(), W_OK) != 0) return;
    const std::string temp =
        std::filesystem::path(target).parent_path().string() + "/.kivar-XXXXXX";
    if (temp.size() >= PATH_MAX) return;
    SignalsHeld held;
    auto& byName = replacements().byName;
    // A replacement that an earlier writer of name never finished (its early
    // end caught, as under a FatalProbe) is dropped.
    const auto earlier = byName.find(name);
    if (earlier != byName.end()) {
        releaseSlot(earlier->second.slot, false);
        byName.erase(earlier);
    }
    const int slot = freeSlot();
    if (slot < 0) return;
    std::memcpy(tempPaths[slot], temp.c_str(), temp.size() + 1);
    const int fd = mkstemp(tempPaths[slot]);
    if (fd < 0) return;
    close(fd);
    tempLive[slot] = 1;
    byName[name] = {slot, target, exists ? info.st_mode & 07777 : newFileMode()};
    f.open(tempPaths[slot], std::ios::out | std::ios::trunc);
}

// Puts the complete file of name in its place; false when that fails (the
// temporary file is then removed).
bool finishReplacement(const std::string& name)
{
    SignalsHeld held;
    auto& byName = replacements().byName;
    const auto at = byName.find(name);
    if (at == byName.end()) return true;
    const Replacement done = at->second;
    byName.erase(at);
    const char* temp = tempPaths[done.slot];
    const bool placed =
        chmod(temp, done.mode) == 0 && std::rename(temp, done.target.c_str()) == 0;
    releaseSlot(done.slot, placed);
    return placed;
}

// What a path names: an existing file by device and inode (so that links and
// other spellings of the name are seen), one not yet made by the path that
// the links on the way lead to.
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
    id.name = physicalPath(path);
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

void Fit::guard_outputs()
{
    // A write past a file-size limit then fails as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction ending = {};
    ending.sa_handler = endOnSignal;
    ending.sa_mask = endingSignals();
    for (int s : ENDING_SIGNALS) {
        struct sigaction before = {};
        // A signal that the caller ignores stays ignored.
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(s, &ending, nullptr);
    }
}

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
