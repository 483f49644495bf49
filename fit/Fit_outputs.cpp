// Every file and directory a run writes: before anything is written, each is
// taken where the system would open it (the run ends when it cannot be
// opened there) and checked against the input file and against each other;
// each file is written beside its place and put there only when complete,
// so that a run that fails leaves no partial file and the file it was
// writing as it was.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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

// Where an output path leads: the name of its file once every symbolic link
// on the way is followed (absolute, the folders in it links no more), and
// what is there now.
struct Place {
    std::string name;
    bool exists = false;
    struct stat info = {};
};

// The parts of a path between its slashes, in order. A trailing slash asks
// for a folder, as a last "." does, and is kept as one.
std::deque<std::string> pathParts(const std::string& path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back(".");
    return parts;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder above one named without links, as ".." leads there.
std::string folderAbove(const std::string& folder)
{
    const size_t slash = folder.find_last_of('/');
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// As many symbolic links as the system follows in one path.
const int MOST_LINKS = 40;

// Puts the parts of the target of link ahead, to be walked from the folder
// at that holds the link (from the root for an absolute target).
bool followLink(const std::string& link, std::string& at, std::deque<std::string>& ahead)
{
    char to[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), to, sizeof to);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof to) return false;
    if (to[0] == '/') at = "/";
    const std::deque<std::string> parts = pathParts(std::string(to, length));
    ahead.insert(ahead.begin(), parts.begin(), parts.end());
    return true;
}

// Takes path as the system takes it when a file is opened there to be
// written: each part but the last names a folder that exists (or one of the
// folders in planned, which the run makes before it writes there, empty
// until then), ".." goes up from where the links led, and a link as the last
// part is followed, also to a name not yet made. Empty when the system
// cannot open the path as a file.
std::optional<Place> outputPlace(const std::string& path, const std::set<std::string>& planned)
{
    if (path.empty()) return std::nullopt;
    std::error_code failed;
    std::string at = path[0] == '/' ? "/" : std::filesystem::current_path(failed).string();
    if (failed) return std::nullopt;
    bool atPlanned = false;
    std::deque<std::string> ahead = pathParts(path);
    int links = 0;
    while (!ahead.empty()) {
        const std::string part = ahead.front();
        ahead.pop_front();
        const bool last = ahead.empty();
        if (part == "." || part == "..") {
            if (last) return std::nullopt;  // a folder
            if (part == "..") {
                at = folderAbove(at);
                atPlanned = false;
            }
            continue;
        }
        Place next;
        next.name = inFolder(at, part);
        next.exists = !atPlanned && lstat(next.name.c_str(), &next.info) == 0;
        if (!next.exists && !atPlanned && errno != ENOENT) return std::nullopt;
        if (next.exists && S_ISLNK(next.info.st_mode)) {
            if (++links > MOST_LINKS || !followLink(next.name, at, ahead)) return std::nullopt;
            continue;
        }
        if (last) {
            // Neither a folder nor a socket opens as a file.
            if (next.exists && (S_ISDIR(next.info.st_mode) || S_ISSOCK(next.info.st_mode)))
                return std::nullopt;
            return next;
        }
        if (next.exists ? !S_ISDIR(next.info.st_mode) : planned.count(next.name) == 0)
            return std::nullopt;
        at = next.name;
        atPlanned = !next.exists;
    }
    return std::nullopt;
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
    const std::optional<Place> place = outputPlace(name, {});
    if (!place) return;
    if (place->exists && !S_ISREG(place->info.st_mode)) {
        f.open(name, std::ios::out | std::ios::trunc);
        return;
    }
    const std::string& target = place->name;
    // An existing file that the run may not write is not replaced.
    if (place->exists && access(target.c_str(), W_OK) != 0) return;
    const std::string temp = inFolder(folderAbove(target), ".kivar-XXXXXX");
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
    byName[name] = {slot, target, place->exists ? place->info.st_mode & 07777 : newFileMode()};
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

// The input file as it is now.
Place inputPlace(const std::string& path)
{
    Place input;
    input.exists = stat(path.c_str(), &input.info) == 0;
    return input;
}

// Whether two places are one file: an existing file by device and inode (so
// that hard links are seen too), one not yet made by its name.
bool same(const Place& a, const Place& b)
{
    if (a.exists != b.exists) return false;
    if (a.exists) return a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
    return a.name == b.name;
}

// An output of the run, the words that name it in a message (after "the"),
// and whether it is a "-vv" directory rather than a file.
struct Output {
    std::string path;
    std::string what;
    bool folder = false;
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
            outputs.push_back({dir, "-vv directory " + quoted(dir), true});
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

// A "-vv" directory: one the run makes where nothing is (not even a
// link), or a folder there already. Empty when the run cannot use the name.
std::optional<Place> stepFolder(const std::string& dir)
{
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0) {
        if (errno != ENOENT) return std::nullopt;
        std::error_code failed;
        Place made;
        made.name = inFolder(std::filesystem::current_path(failed).string(), dir);
        if (failed) return std::nullopt;
        return made;
    }
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    Place there;
    there.exists = true;
    there.info = info;
    return there;
}

std::string openingFailed(const std::string& name)
{
    return "Error: Opening file '" + name + "'\n";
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
    if (!f.is_open()) fatal(openingFailed(name));
}

void Fit::close_file(std::ofstream& f, const std::string& name)
{
    f.close();
    if (f.fail() || !finishReplacement(name)) fatal("Error: Writing file '" + name + "'\n");
}

void Fit::check_outputs(const std::string& inputFile) const
{
    const std::vector<Output> outputs = runOutputs(*this);
    // The files in "-vv" directories not made yet are taken as in the
    // folders that the run makes before it writes them.
    std::set<std::string> planned;
    for (const Output& o : outputs) {
        const std::optional<Place> folder = o.folder ? stepFolder(o.path) : std::nullopt;
        if (folder && !folder->exists) planned.insert(folder->name);
    }
    const Place input = inputPlace(inputFile);
    std::vector<Place> seen;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Output& output = outputs[k];
        const std::optional<Place> place =
            output.folder ? stepFolder(output.path) : outputPlace(output.path, planned);
        if (!place) fatal(output.folder ? "no directory found\n" : openingFailed(output.path));
        if (same(*place, input))
            fatal("ERROR: Output file '" + output.path + "' would overwrite the input '" +
                  inputFile + "'\n");
        for (size_t j = 0; j < k; ++j)
            if (same(*place, seen[j]))
                fatal("ERROR: The " + outputs[j].what + " and the " + output.what +
                      " are the same file\n");
        seen.push_back(*place);
    }
}
