// Every file and directory a run writes: before anything is written, each is
// taken where the system would open it, asked whether the run may write
// there, and checked against the input file and against each other (the run
// ends when any fails); each file is written beside its place and put there
// only when complete, so that a run that fails leaves no partial file and
// the file it was writing as it was. Folders are held open and files made,
// replaced and renamed relative to them, and written through the
// descriptors they were opened on, so that the system alone decides what a
// path names, however long the names of the folders above it; an absolute
// path never touches the working directory.
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "Fatal.h"
#include "Fit.h"
#include "OutputStream.h"

namespace {

// A folder held open by descriptor (O_PATH: it need not be readable).
class Folder {
public:
    Folder() = default;
    explicit Folder(int descriptor) : fd(descriptor) {}
    ~Folder()
    {
        if (fd >= 0) close(fd);
    }
    Folder(Folder&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Folder& operator=(Folder&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }

private:
    int fd = -1;
};

Folder openFolder(int at, const char* name)
{
    return Folder(openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

Folder workingFolder()
{
    return openFolder(AT_FDCWD, ".");
}

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// The attributes of name in at (of at itself when name is empty) that the
// system says are set; none when it cannot say (an older kernel, a filter
// that denies the call): the rename then decides, when the file is put in
// place.
unsigned long long attributesOf(int at, const char* name)
{
    struct statx info;
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (statx(at, name, flags, STATX_TYPE, &info) != 0) return 0;
    return info.stx_attributes & info.stx_attributes_mask;
}

// Whether a folder keeps the names it holds, whatever its permissions say:
// immutable, or append-only (names are added, never removed or renamed).
bool keepsItsNames(int folder)
{
    return (attributesOf(folder, "") & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

// The temporary files (and probe folders) under way, where a signal handler
// can reach them: the folder that holds each (a descriptor of the slot's
// own) and its name there, filled in before it is made and given up only
// after it is renamed or removed.
const int TEMP_SLOTS = 8;
int tempFolders[TEMP_SLOTS];
char tempNames[TEMP_SLOTS][NAME_MAX + 1];
bool tempIsFolder[TEMP_SLOTS];
volatile sig_atomic_t tempLive[TEMP_SLOTS];

// Removes everything under way, the files before the folders that may hold
// them; async-signal-safe.
void removeTemporaries()
{
    for (bool folders : {false, true})
        for (int k = 0; k < TEMP_SLOTS; ++k)
            if (tempLive[k] && tempIsFolder[k] == folders)
                unlinkat(tempFolders[k], tempNames[k], folders ? AT_REMOVEDIR : 0);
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
// that takes the text, the name of the file that it replaces when complete
// (in the slot's folder), the permissions it gets (those of the file
// replaced, or those of a new file) and the owner and group it keeps.
struct Replacement {
    int slot = 0;
    std::string target;
    mode_t mode = 0;
    bool replaces = false;
    uid_t owner = 0;
    gid_t group = 0;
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

int freeSlot()
{
    for (int k = 0; k < TEMP_SLOTS; ++k)
        if (!tempLive[k]) return k;
    return -1;
}

uint64_t startingState()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec)) ^
           (static_cast<uint64_t>(getpid()) << 40);
}

// ".kivar-" and six letters or digits, new at every call.
void temporaryName(char* name)
{
    static uint64_t state = startingState();
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    std::memcpy(name, ".kivar-", 7);
    for (int k = 0; k < 6; ++k, bits /= 62) name[7 + k] = letters[bits % 62];
    name[13] = '\0';
}

// Makes a new empty file (or folder) of a temporary name in folder and
// records it in a slot; the slot, or -1 when the folder takes none (or
// would keep it: a temporary is made only where it can be renamed or
// removed again). A file is left open for writing in *opened when asked.
int makeTemporary(int folder, bool asFolder, int* opened = nullptr)
{
    SignalsHeld held;
    const int slot = freeSlot();
    if (slot < 0 || keepsItsNames(folder)) return -1;
    const int own = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return -1;
    tempFolders[slot] = own;
    tempIsFolder[slot] = asFolder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName(tempNames[slot]);
        int made = -1;
        if (asFolder) {
            made = mkdirat(own, tempNames[slot], 0755);
        } else {
            const int file = openat(own, tempNames[slot], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (file >= 0 && opened) *opened = file;
            // An empty file is made whatever its close says (EINTR, or EIO
            // from a network file system), and its descriptor let go.
            else if (file >= 0) close(file);
            made = file < 0 ? -1 : 0;
        }
        if (made == 0) {
            tempLive[slot] = 1;
            return slot;
        }
        if (errno != EEXIST) break;
    }
    close(own);
    return -1;
}

// Gives up the temporary of a slot, removing it unless kept; false when it
// was to be removed and could not be.
bool releaseSlot(int slot, bool keep)
{
    SignalsHeld held;
    const bool removed =
        keep || unlinkat(tempFolders[slot], tempNames[slot], tempIsFolder[slot] ? AT_REMOVEDIR : 0) == 0;
    tempLive[slot] = 0;
    close(tempFolders[slot]);
    return removed;
}

// Whether folder takes a new file: one is made there and removed again.
bool folderTakesFiles(int folder)
{
    const int slot = makeTemporary(folder, false);
    return slot >= 0 && releaseSlot(slot, false);
}

// Whether the working directory takes a "-vv" directory and that directory
// its files: one is made, a file in it, and both removed again.
bool newFoldersTakeFiles()
{
    const Folder here = workingFolder();
    const int slot = here.isOpen() ? makeTemporary(here.descriptor(), true) : -1;
    if (slot < 0) return false;
    const Folder made = openFolder(here.descriptor(), tempNames[slot]);
    const bool takes = made.isOpen() && folderTakesFiles(made.descriptor());
    return releaseSlot(slot, false) && takes;
}

// Who a file is: device and inode.
std::string identity(const struct stat& info)
{
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Who a folder held open is; none when the system cannot say, and then
// nothing found in it can be told from a file found elsewhere.
std::optional<std::string> identity(const Folder& folder)
{
    struct stat info;
    if (fstat(folder.descriptor(), &info) != 0) return std::nullopt;
    return identity(info);
}

// Who the working directory is, asked of the process: no name is looked up
// in it, so that a folder the run may not search is known too.
std::optional<std::string> workingIdentity()
{
    struct stat info;
    if (fstatat(AT_FDCWD, "", &info, AT_EMPTY_PATH) != 0) return std::nullopt;
    return identity(info);
}

// Where an output path leads: the folder that holds its file, once every
// symbolic link on the way is followed, and the file's name there, with
// what is there now. An existing file that is not a regular one (a device,
// a pipe) is written where the path names it, without a folder.
struct Place {
    Folder folder;
    std::string name;
    bool exists = false;
    bool direct = false;
    // Its folder is a "-vv" directory that the run makes (not open yet).
    bool planned = false;
    struct stat info = {};
    // Who it is: an existing file by device and inode (so that hard links
    // are seen too), one not yet made by its folder and name.
    std::string key;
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

// As many symbolic links as the system follows in one path.
const int MOST_LINKS = 40;

// Puts the parts of the target of the link name in at ahead, to be walked
// from at (from the root for an absolute target).
bool followLink(Folder& at, const std::string& name, std::deque<std::string>& ahead)
{
    char to[PATH_MAX];
    const ssize_t length = readlinkat(at.descriptor(), name.c_str(), to, sizeof to);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof to) return false;
    if (to[0] == '/') at = openFolder(AT_FDCWD, "/");
    const std::deque<std::string> parts = pathParts(std::string(to, length));
    ahead.insert(ahead.begin(), parts.begin(), parts.end());
    return at.isOpen();
}

// Walks path part by part from the folder it starts in: each part but the
// last names a folder that exists (or one of the names in planned, "-vv"
// directories that the run makes in the working directory, empty until
// then), ".." goes up from where the links led, and a link as the last part
// is followed, also to a name not yet made. Empty where the system could
// not open a file there.
std::optional<Place> walkTo(const std::string& path, const std::set<std::string>& planned)
{
    Folder at = openFolder(AT_FDCWD, path[0] == '/' ? "/" : ".");
    if (!at.isOpen()) return std::nullopt;
    // Non-empty while the walk stands in the "-vv" directory of that name
    // (at then stays the working directory).
    std::string inPlanned;
    std::deque<std::string> ahead = pathParts(path);
    int links = 0;
    while (!ahead.empty()) {
        const std::string part = ahead.front();
        ahead.pop_front();
        const bool last = ahead.empty();
        if (part == "." || part == "..") {
            if (last) return std::nullopt;  // a folder
            if (!inPlanned.empty()) {
                if (part == "..") inPlanned.clear();
            } else {
                at = openFolder(at.descriptor(), part.c_str());
                if (!at.isOpen()) return std::nullopt;
            }
            continue;
        }
        Place next;
        if (!inPlanned.empty()) {
            if (!last) return std::nullopt;  // nothing is in it yet
            const std::optional<std::string> working = workingIdentity();
            if (!working) return std::nullopt;
            next.name = part;
            next.planned = true;
            next.key = *working + "/" + inPlanned + "/" + part;
            return next;
        }
        if (fstatat(at.descriptor(), part.c_str(), &next.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return std::nullopt;
            const std::optional<std::string> folder = identity(at);
            if (!folder) return std::nullopt;
            if (last) {
                next.name = part;
                next.key = *folder + "/" + part;
                next.folder = std::move(at);
                return next;
            }
            if (planned.count(part) == 0 || folder != workingIdentity()) return std::nullopt;
            inPlanned = part;
            continue;
        }
        if (S_ISLNK(next.info.st_mode)) {
            if (++links > MOST_LINKS || !followLink(at, part, ahead)) return std::nullopt;
            continue;
        }
        if (last) {
            // Neither a folder nor a socket opens as a file.
            if (S_ISDIR(next.info.st_mode) || S_ISSOCK(next.info.st_mode)) return std::nullopt;
            next.name = part;
            next.exists = true;
            next.key = identity(next.info);
            next.folder = std::move(at);
            return next;
        }
        if (!S_ISDIR(next.info.st_mode)) return std::nullopt;
        at = Folder(openat(at.descriptor(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!at.isOpen()) return std::nullopt;
    }
    return std::nullopt;
}

// Takes path as the system takes it when a file is opened there to be
// written. The system answers first: a path it refuses (too long, too many
// links, a folder on the way it may not search) is refused; an existing
// file must be the one the walk finds. Empty when the system cannot open
// the path as a file.
std::optional<Place> outputPlace(const std::string& path, const std::set<std::string>& planned)
{
    if (path.empty()) return std::nullopt;
    const Folder whole(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!whole.isOpen() && errno != ENOENT) return std::nullopt;
    struct stat there;
    if (whole.isOpen() && fstat(whole.descriptor(), &there) != 0) return std::nullopt;
    if (whole.isOpen() && !S_ISREG(there.st_mode)) {
        if (S_ISDIR(there.st_mode) || S_ISSOCK(there.st_mode)) return std::nullopt;
        Place named;
        named.exists = true;
        named.direct = true;
        named.info = there;
        named.key = identity(there);
        return named;
    }
    std::optional<Place> walked = walkTo(path, planned);
    if (whole.isOpen() && (!walked || !walked->exists || walked->key != identity(there)))
        return std::nullopt;
    return walked;
}

// Whether a process may stand in for the owner of any file, as root does.
bool mayActForAnyOwner()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// Whether a new file can be renamed over the existing regular file at
// place: not one that may not change or only grow (immutable, append-only),
// nor one mounted on its name. The system tells a mount by its root; a
// device number tells nothing here, since on an overlay of two file systems
// a file reports its layer's device and its folder the overlay's.
bool renamable(const Place& place)
{
    const unsigned long long fixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_MOUNT_ROOT;
    return (attributesOf(place.folder.descriptor(), place.name.c_str()) & fixed) == 0;
}

// Whether the run may put a new file in the place of the existing regular
// file at place: one it may write and rename over, and, in a folder that
// only owners may clear (sticky, as /tmp), one of its own or in a folder of
// its own.
bool mayReplace(const Place& place)
{
    const int folder = place.folder.descriptor();
    if (faccessat(folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    struct stat holder;
    if (fstat(folder, &holder) != 0 || !renamable(place)) return false;
    const uid_t self = geteuid();
    return !(holder.st_mode & S_ISVTX) || place.info.st_uid == self || holder.st_uid == self ||
           mayActForAnyOwner();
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
// written, and nothing is left then.
void openReplacement(OutputStream& f, const std::string& name)
{
    const std::optional<Place> place = outputPlace(name, {});
    if (!place) return;
    if (place->direct) {
        const int opened = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (opened >= 0) f.open(opened);
        return;
    }
    if (place->exists && !mayReplace(*place)) return;
    SignalsHeld held;
    auto& byName = replacements().byName;
    // A replacement that an earlier writer of name never finished (its early
    // end caught, as under a FatalProbe) is dropped.
    const auto earlier = byName.find(name);
    if (earlier != byName.end()) {
        releaseSlot(earlier->second.slot, false);
        byName.erase(earlier);
    }
    int opened = -1;
    const int slot = makeTemporary(place->folder.descriptor(), false, &opened);
    if (slot < 0) return;
    if (!f.open(opened)) {
        releaseSlot(slot, false);
        return;
    }
    Replacement r;
    r.slot = slot;
    r.target = place->name;
    r.mode = place->exists ? place->info.st_mode & 07777 : newFileMode();
    r.replaces = place->exists;
    r.owner = place->info.st_uid;
    r.group = place->info.st_gid;
    byName[name] = r;
}

// Puts the complete file of name in its place, with the owner and group of
// the file it replaces where the process may give them (a user may give a
// group of their own) and its permissions; false when that fails (the
// temporary file is then removed).
bool finishReplacement(const std::string& name)
{
    SignalsHeld held;
    auto& byName = replacements().byName;
    const auto at = byName.find(name);
    if (at == byName.end()) return true;
    const Replacement done = at->second;
    byName.erase(at);
    const int folder = tempFolders[done.slot];
    const char* temp = tempNames[done.slot];
    // A change of owner clears set-id bits: the permissions come after it.
    if (done.replaces && fchownat(folder, temp, done.owner, done.group, AT_SYMLINK_NOFOLLOW) != 0)
        fchownat(folder, temp, static_cast<uid_t>(-1), done.group, AT_SYMLINK_NOFOLLOW);
    const bool placed = fchmodat(folder, temp, done.mode, 0) == 0 &&
                        renameat(folder, temp, folder, done.target.c_str()) == 0;
    releaseSlot(done.slot, placed);
    return placed;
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

// A "-vv" directory (a name in the working directory): one the run makes
// where nothing is (not even a link), or a folder there already. Empty when
// the run cannot use the name.
std::optional<Place> stepFolder(const std::string& dir)
{
    Place step;
    if (lstat(dir.c_str(), &step.info) != 0) {
        if (errno != ENOENT) return std::nullopt;
        const std::optional<std::string> working = workingIdentity();
        if (!working) return std::nullopt;
        step.planned = true;
        step.key = *working + "/" + dir;
        return step;
    }
    if (stat(dir.c_str(), &step.info) != 0 || !S_ISDIR(step.info.st_mode)) return std::nullopt;
    step.exists = true;
    step.key = identity(step.info);
    return step;
}

// Who the input file is; none once it is gone (ENOENT), so that no output
// can be it. Any other failure ends the run: an output that may be the
// input is never written.
std::optional<std::string> inputKey(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return identity(info);
    if (errno != ENOENT) fatal("ERROR: Unable to open '" + path + "'\n");
    return std::nullopt;
}

// Whether the run may write the output at place as it will: a "-vv"
// directory that it makes must be made and take files, a file in one too;
// a device or pipe must be writable; a regular file needs a folder that
// takes the temporary file beside it and, when it exists, must be one the
// run may replace. folders holds the folders already found to take files.
bool mayWrite(const Output& output, const Place& place, std::set<std::string>& folders)
{
    if (place.planned) {
        if (folders.count("planned") == 0 && !newFoldersTakeFiles()) return false;
        folders.insert("planned");
        return true;
    }
    if (output.folder) return true;  // an existing folder; its files are outputs of their own
    if (place.direct) return faccessat(AT_FDCWD, output.path.c_str(), W_OK, AT_EACCESS) == 0;
    if (place.exists && !mayReplace(place)) return false;
    const std::optional<std::string> folder = identity(place.folder);
    if (!folder) return false;
    if (folders.count(*folder) == 0 && !folderTakesFiles(place.folder.descriptor())) return false;
    folders.insert(*folder);
    return true;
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

bool OutputStream::open(int descriptor)
{
    buffer.reset(new __gnu_cxx::stdio_filebuf<char>(descriptor, std::ios::out));
    if (!buffer->is_open()) {
        buffer.reset();
        ::close(descriptor);
        out.rdbuf(nullptr);
        return false;
    }
    out.rdbuf(buffer.get());
    return true;
}

bool OutputStream::close()
{
    if (!buffer) return false;
    const bool written = !out.fail();
    const bool closed = buffer->close() != nullptr;
    buffer.reset();
    out.rdbuf(nullptr);
    return written && closed;
}

void Fit::open_file(OutputStream& f, const std::string& name)
{
    openReplacement(f, name);
    check_file(f, name);
}

std::string Fit::opening_failed(const std::string& name)
{
    return "Error: Opening file '" + name + "'\n";
}

void Fit::check_file(const OutputStream& f, const std::string& name)
{
    if (!f.is_open()) fatal(opening_failed(name));
}

void Fit::close_file(OutputStream& f, const std::string& name)
{
    if (!f.close() || !finishReplacement(name)) fatal("Error: Writing file '" + name + "'\n");
}

namespace {

std::string refused(const Output& output)
{
    return output.folder ? "no directory found\n" : Fit::opening_failed(output.path);
}

std::optional<Place> placeOf(const Output& output, const std::set<std::string>& planned)
{
    return output.folder ? stepFolder(output.path) : outputPlace(output.path, planned);
}

}  // namespace

void Fit::check_outputs(const std::string& inputFile) const
{
    const std::vector<Output> outputs = runOutputs(*this);
    // The files in "-vv" directories not made yet are taken as in the
    // folders that the run makes before it writes them.
    std::set<std::string> planned;
    for (const Output& o : outputs) {
        const std::optional<Place> folder = o.folder ? stepFolder(o.path) : std::nullopt;
        if (folder && folder->planned) planned.insert(o.path);
    }
    // Each output is looked up in turn and its folder let go before the
    // next, so that the check holds a few descriptors however many outputs
    // the run has. First: where each leads, and whether it is the input or
    // another output.
    const std::optional<std::string> input = inputKey(inputFile);
    std::map<std::string, size_t> firstOutputAt;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Output& output = outputs[k];
        const std::optional<Place> place = placeOf(output, planned);
        if (!place) fatal(refused(output));
        if (place->key == input)
            fatal("ERROR: Output file '" + output.path + "' would overwrite the input '" +
                  inputFile + "'\n");
        const auto [first, isNew] = firstOutputAt.emplace(place->key, k);
        if (!isNew)
            fatal("ERROR: The " + outputs[first->second].what + " and the " + output.what +
                  " are the same file\n");
    }
    // Then whether the run may write each where it leads.
    std::set<std::string> folders;
    for (const Output& output : outputs) {
        const std::optional<Place> place = placeOf(output, planned);
        if (!place || !mayWrite(output, *place, folders)) fatal(refused(output));
    }
}
