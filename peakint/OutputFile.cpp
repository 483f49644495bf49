#include "OutputFile.h"

#include "Fatal.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <utility>

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Symbolic links followed on the way to a file, as the system allows.
const int kMaxLinks = 40;

// The file under way beside the output's place, where a signal handler can
// reach it: the folder that holds it (a descriptor of its own) and its name
// there, filled in before the file is made and given up only after the file
// is put in place or removed.
int temporaryFolder = -1;
char temporaryName[NAME_MAX + 1];
volatile sig_atomic_t temporaryLive = 0;

// Where the file under way goes (a name in the same folder), the
// permissions it gets there, the owner and group of the file it replaces,
// and the output's name for the messages.
std::string placeName;
mode_t placeMode = 0;
bool placeReplaces = false;
uid_t placeOwner = 0;
gid_t placeGroup = 0;
std::string outputName;
// Set once the output is open: from then on an error that stops the run
// puts the tables written so far in place.
bool tablesUnderWay = false;

extern "C" void removeOnSignal(int signalNumber)
{
    if (temporaryLive) unlinkat(temporaryFolder, temporaryName, 0);
    // The process then ends as the signal asks, once this handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
}

// While it lives, the ending signals wait: the file under way and its
// record change together.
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

void releaseTemporary(bool keep)
{
    SignalsHeld held;
    if (!keep) unlinkat(temporaryFolder, temporaryName, 0);
    temporaryLive = 0;
    close(temporaryFolder);
    temporaryFolder = -1;
}

// Puts the file under way in its place, with the owner and group of the
// file it replaces where the process may give them (a user may give a
// group of their own) and its permissions; false when that fails (the file
// is then removed).
bool placeTemporary()
{
    SignalsHeld held;
    // A change of owner clears set-id bits: the permissions come after it.
    if (placeReplaces &&
        fchownat(temporaryFolder, temporaryName, placeOwner, placeGroup, AT_SYMLINK_NOFOLLOW) != 0)
        fchownat(temporaryFolder, temporaryName, static_cast<uid_t>(-1), placeGroup,
                 AT_SYMLINK_NOFOLLOW);
    const bool placed = fchmodat(temporaryFolder, temporaryName, placeMode, 0) == 0 &&
                        renameat(temporaryFolder, temporaryName, temporaryFolder, placeName.c_str()) == 0;
    releaseTemporary(placed);
    return placed;
}

// A run stopped by an error ends here with its file still under way: once
// the output is open, the tables written so far are complete and take the
// place of the earlier file; before, the file is removed.
void placeOnEarlyEnd()
{
    if (!temporaryLive) return;
    if (!tablesUnderWay)
        releaseTemporary(false);
    else if (!placeTemporary())
        std::cerr << "ERROR: Unable to write '" << outputName << "'\n" << std::flush;
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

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

// Where the output path leads: the folder that holds its file, once every
// symbolic link on the way is followed, and the file's name there, with
// what is there now.
struct Place {
    Folder folder;
    std::string name;
    bool exists = false;
    struct stat info = {};
};

// The parts of a path between its slashes, in order. A trailing slash asks
// for a folder, as a last "." does, and is kept as one.
std::deque<std::string> pathParts(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back(".");
    return parts;
}

// Puts the parts of the target of the link name in at ahead, to be walked
// from at (from the root for an absolute target).
bool followLink(Folder& at, const std::string& name, std::deque<std::string>& ahead)
{
    char to[PATH_MAX];
    const ssize_t length = readlinkat(at.descriptor(), name.c_str(), to, sizeof to);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof to) return false;
    if (to[0] == '/') at = openFolder(AT_FDCWD, "/");
    const std::deque<std::string> parts = pathParts(std::string(to, static_cast<std::size_t>(length)));
    ahead.insert(ahead.begin(), parts.begin(), parts.end());
    return at.isOpen();
}

// Walks path part by part from the folder it starts in: each part but the
// last names a folder that exists, ".." goes up from where the links led,
// and a link as the last part is followed, also to a name not yet made.
// Empty where the system could not make a regular file there.
std::optional<Place> walkTo(const std::string& path)
{
    Folder at = openFolder(AT_FDCWD, path[0] == '/' ? "/" : ".");
    if (!at.isOpen()) return std::nullopt;
    std::deque<std::string> ahead = pathParts(path);
    int links = 0;
    while (!ahead.empty()) {
        const std::string part = ahead.front();
        ahead.pop_front();
        const bool last = ahead.empty();
        if (part == "." || part == "..") {
            if (last) return std::nullopt;  // a folder
            at = openFolder(at.descriptor(), part.c_str());
            if (!at.isOpen()) return std::nullopt;
            continue;
        }
        Place next;
        if (fstatat(at.descriptor(), part.c_str(), &next.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return std::nullopt;
            next.name = part;
            next.folder = std::move(at);
            return next;
        }
        if (S_ISLNK(next.info.st_mode)) {
            if (++links > kMaxLinks || !followLink(at, part, ahead)) return std::nullopt;
            continue;
        }
        if (last) {
            if (!S_ISREG(next.info.st_mode)) return std::nullopt;
            next.name = part;
            next.exists = true;
            next.folder = std::move(at);
            return next;
        }
        if (!S_ISDIR(next.info.st_mode)) return std::nullopt;
        at = Folder(openat(at.descriptor(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!at.isOpen()) return std::nullopt;
    }
    return std::nullopt;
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

uint64_t startingState()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec)) ^
           (static_cast<uint64_t>(getpid()) << 40);
}

// ".peakint-" and six letters or digits, new at every call.
void nameTemporary()
{
    static uint64_t state = startingState();
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    std::memcpy(temporaryName, ".peakint-", 9);
    for (int k = 0; k < 6; ++k, bits /= 62) temporaryName[9 + k] = letters[bits % 62];
    temporaryName[15] = '\0';
}

// Makes the file under way, empty, in the folder of place and opens it for
// writing: its descriptor, or -1 when the folder takes no new file (or
// would keep it: the file is made only where it can be renamed or removed
// again).
int makeTemporary(const Place& place)
{
    SignalsHeld held;
    if (keepsItsNames(place.folder.descriptor())) return -1;
    temporaryFolder = fcntl(place.folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (temporaryFolder < 0) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        nameTemporary();
        const int made =
            openat(temporaryFolder, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            temporaryLive = 1;
            return made;
        }
        if (errno != EEXIST) break;
    }
    close(temporaryFolder);
    temporaryFolder = -1;
    return -1;
}

}  // namespace

void guardOutput()
{
    // A write past a file-size limit then fails as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction ending = {};
    ending.sa_handler = removeOnSignal;
    ending.sa_mask = endingSignals();
    for (int s : kEndingSignals) {
        struct sigaction before = {};
        // A signal that the caller ignores stays ignored.
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(s, &ending, nullptr);
    }
}

OutputFile::OutputFile(const std::string& outputFileName) : name(outputFileName), out(nullptr)
{
    const std::string cannotOpen = "ERROR: Unable to open '" + name + "'\n";
    if (name.empty()) fatal(cannotOpen);
    // The system answers first: a path it refuses (too long, too many
    // links, a folder on the way it may not search) is refused.
    const Folder whole(open(name.c_str(), O_PATH | O_CLOEXEC));
    if (!whole.isOpen() && errno != ENOENT) fatal(cannotOpen);
    struct stat there;
    if (whole.isOpen() && fstat(whole.descriptor(), &there) != 0) fatal(cannotOpen);
    if (whole.isOpen() && !S_ISREG(there.st_mode)) {
        // A device or a pipe is written where it is.
        if (S_ISDIR(there.st_mode) ||
            !openStream(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)))
            fatal(cannotOpen);
        return;
    }
    const std::optional<Place> place = walkTo(name);
    // An existing file must be the one the system names.
    if (!place || (whole.isOpen() && (!place->exists || place->info.st_dev != there.st_dev ||
                                      place->info.st_ino != there.st_ino)))
        fatal(cannotOpen);
    // An existing file that the run may not replace is not replaced.
    if (place->exists && !mayReplace(*place)) fatal(cannotOpen);
    static const bool placedAtExit = std::atexit(placeOnEarlyEnd) == 0;
    if (!placedAtExit) fatal(cannotOpen);
    const int made = makeTemporary(*place);
    if (made < 0) fatal(cannotOpen);
    if (!openStream(made)) {
        releaseTemporary(false);
        fatal(cannotOpen);
    }
    placeName = place->name;
    placeMode = place->exists ? place->info.st_mode & 07777 : newFileMode();
    placeReplaces = place->exists;
    placeOwner = place->info.st_uid;
    placeGroup = place->info.st_gid;
    outputName = name;
    tablesUnderWay = true;
}

bool OutputFile::openStream(int descriptor)
{
    if (descriptor < 0) return false;
    buffer.reset(new __gnu_cxx::stdio_filebuf<char>(descriptor, std::ios::out));
    if (!buffer->is_open()) {
        buffer.reset();
        ::close(descriptor);
        return false;
    }
    out.rdbuf(buffer.get());
    return true;
}

void OutputFile::flush()
{
    out.flush();
    if (!out) writeFailed();
}

void OutputFile::close()
{
    const bool written = !out.fail() && buffer->close() != nullptr;
    if (!written) writeFailed();
    if (temporaryLive && !placeTemporary()) writeFailed();
}

void OutputFile::writeFailed()
{
    if (temporaryLive) releaseTemporary(false);
    fatal("ERROR: Unable to write '" + name + "'\n");
}
