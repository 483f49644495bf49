// Large-file interfaces, so that stat works on any file in 32-bit builds.
#define _FILE_OFFSET_BITS 64

#include "OutputFile.h"

#include "Fatal.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Symbolic links followed on the way to a file, as the system allows.
const int kMaxLinks = 40;

// The file under way beside the output's place, where a signal handler can
// reach it: its name is filled in before the file is made and given up only
// after the file is put in place or removed.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t temporaryLive = 0;

// Where the file under way goes, the permissions it gets there, and the
// output's name for the messages.
std::string placePath;
mode_t placeMode = 0;
std::string outputName;

extern "C" void removeOnSignal(int signalNumber)
{
    if (temporaryLive) unlink(temporaryPath);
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

void removeTemporary()
{
    SignalsHeld held;
    unlink(temporaryPath);
    temporaryLive = 0;
}

// Puts the file under way in its place; false when that fails (the file is
// then removed).
bool placeTemporary()
{
    SignalsHeld held;
    const bool placed =
        chmod(temporaryPath, placeMode) == 0 && std::rename(temporaryPath, placePath.c_str()) == 0;
    if (!placed) unlink(temporaryPath);
    temporaryLive = 0;
    return placed;
}

// A run stopped by an error ends here with its file still under way: the
// tables written so far are complete and take the place of the earlier file.
void placeOnEarlyEnd()
{
    if (temporaryLive && !placeTemporary())
        std::cerr << "ERROR: Unable to write '" << outputName << "'\n" << std::flush;
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The place of the regular file not yet made that path leads to, as the
// system would create it: a symbolic link is followed, also one to a file
// not yet made, and the folder must exist. Empty when the system could not
// create a regular file there.
std::string newFilePlace(const std::string& path, int links)
{
    const std::size_t slash = path.rfind('/');
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode) || links >= kMaxLinks) return "";
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) return "";
        const std::string to(target, static_cast<std::size_t>(length));
        // A relative link leads on from the link's own folder.
        const bool fromLinkFolder = to[0] != '/' && slash != std::string::npos;
        return newFilePlace(fromLinkFolder ? path.substr(0, slash + 1) + to : to, links + 1);
    }
    if (errno != ENOENT) return "";
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return "";
    char resolved[PATH_MAX];
    struct stat folderInfo;
    if (!realpath(folder.c_str(), resolved) || stat(resolved, &folderInfo) != 0 ||
        !S_ISDIR(folderInfo.st_mode))
        return "";
    const std::string base = resolved;
    return (base == "/" ? base : base + "/") + last;
}

// Makes the file under way beside the place of the regular file that name
// leads to; false when there is no such place or the file cannot be made.
bool makeTemporary(const std::string& name)
{
    std::string place;
    mode_t mode = 0;
    struct stat info;
    if (stat(name.c_str(), &info) == 0) {
        char resolved[PATH_MAX];
        // An existing file that the run may not write is not replaced.
        if (!realpath(name.c_str(), resolved) || access(resolved, W_OK) != 0) return false;
        place = resolved;
        mode = info.st_mode & 07777;
    } else {
        place = newFilePlace(name, 0);
        if (place.empty()) return false;
        mode = newFileMode();
    }
    const std::string temporary = place.substr(0, place.rfind('/') + 1) + ".peakint-XXXXXX";
    if (temporary.size() >= PATH_MAX) return false;
    static const bool placedAtExit = std::atexit(placeOnEarlyEnd) == 0;
    if (!placedAtExit) return false;
    SignalsHeld held;
    std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
    const int fd = mkstemp(temporaryPath);
    if (fd < 0) return false;
    close(fd);
    temporaryLive = 1;
    placePath = place;
    placeMode = mode;
    outputName = name;
    return true;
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

OutputFile::OutputFile(const std::string& outputFileName) : name(outputFileName)
{
    const std::string cannotOpen = "ERROR: Unable to open '" + name + "'\n";
    struct stat info;
    if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) fatal(cannotOpen);
        out.open(name, std::ios::out | std::ios::trunc);
        if (!out) fatal(cannotOpen);
        return;
    }
    if (!makeTemporary(name)) fatal(cannotOpen);
    out.open(temporaryPath, std::ios::out | std::ios::trunc);
    if (!out) {
        removeTemporary();
        fatal(cannotOpen);
    }
}

void OutputFile::flush()
{
    out.flush();
    if (!out) writeFailed();
}

void OutputFile::close()
{
    out.close();
    if (out.fail()) writeFailed();
    if (temporaryLive && !placeTemporary()) writeFailed();
}

void OutputFile::writeFailed()
{
    if (temporaryLive) removeTemporary();
    fatal("ERROR: Unable to write '" + name + "'\n");
}
