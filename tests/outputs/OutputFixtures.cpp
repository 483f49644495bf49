/*
 * Builds the inputs for program runs and compares the file trees those runs leave. programInputs
 * gives a fit input and a peak input, along with the synthetic spectrum and peak list that the
 * peak input names. namesBelow maps each relative path below a directory to a folder marker, a
 * link target or a regular file's text as withoutDuration returns it. changedNames reports names
 * that are missing, changed or added between two such maps, and dateAll sets one time on every
 * name below a directory, including the directory itself.
 */
#include "OutputFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "PeakListWriter.h"
#include "RunProgram.h"
#include "SpectrumWriter.h"

const std::string FOLDER = "(folder)";

std::map<std::string, std::string> programInputs()
{
    const std::string kivarInput =
        "FUNCTION Linear\nMETHOD ONE\nJACK1\nPLOT line\nSET s\nPAR a 0\nPAR b 1\n"
        "DATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\nDATA 3 6.9 0.1\n";
    // The 16 x 8 plane has three nonzero points, one of them negative; the header sets frequency,
    // width and origin for both dimensions.
    Plane plane(16, 8);
    plane.at(5, 3) = 10, plane.at(4, 3) = 2, plane.at(10, 5) = -8;
    PipeFile header = pipeFileFor(plane, 1, 1);
    header.obsMHz[0] = 512, header.swHz[0] = 4096, header.originHz[0] = 1024;
    header.obsMHz[1] = 64, header.swHz[1] = 128, header.originHz[1] = 6400;
    // The keys are file names: peak.in refers to peaks.xpk and a.ft2 by name.
    return {{"j.in", kivarInput},
            {"a.ft2", nmrPipeBytes(header, plane)},
            {"peaks.xpk",
             peakListText({{"1", "{A}", 7.0, 1.0, 101.0, 0.5}, {"2", "B", 4.5, 1.0, 100.5, 0.5}})},
            {"peak.in",
             "FIELD 512.0 MHz\nBOXSIZE 1\nTOLERANCE 300, 20\nPEAKLIST peaks.xpk\nSPECTRUM a.ft2 0.01\n"}};
}

namespace {

// Calls visit(relative path, full path, its own status) for every name below
// dir, links not followed, each folder before what it holds. The system's
// own calls: the C++ library's directory walk asks for times in 32 bits in
// 32-bit builds, and fails on names dated after 2038.
template <typename Visit>
void walkBelow(const std::string& dir, const std::string& relative, Visit visit)
{
    DIR* listing = opendir(dir.c_str());
    if (!listing) throw std::runtime_error("cannot list " + dir);
    // Names are collected and the listing is closed before recursing, so only one directory handle
    // is open at a time.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        const std::string shown = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        // lstat reports a link as a link, so S_ISDIR is false for a link to a folder and the walk
        // never follows it.
        if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot ask " + path);
        visit(shown, path, info);
        // Recursing after the visit gives each folder before its contents.
        if (S_ISDIR(info.st_mode)) walkBelow(path, shown, visit);
    }
}

std::string linkTarget(const std::string& path)
{
    char to[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the string; a failure or empty
    // result gives "".
    const ssize_t length = readlink(path.c_str(), to, sizeof to);
    return length > 0 ? std::string(to, static_cast<size_t>(length)) : "";
}

}  // namespace

std::map<std::string, std::string> namesBelow(const std::string& dir)
{
    std::map<std::string, std::string> names;
    walkBelow(dir, "", [&](const std::string& name, const std::string& path, const struct stat& info) {
        names[name] = S_ISDIR(info.st_mode)   ? FOLDER
                      : S_ISREG(info.st_mode) ? withoutDuration(readFile(path))
                      : S_ISLNK(info.st_mode) ? "(link to " + linkTarget(path) + ")"
                                              : "(other)";
    });
    return names;
}

std::string changedNames(const std::map<std::string, std::string>& expected,
                         const std::map<std::string, std::string>& actual)
{
    std::string changes;
    // The map's order puts missing and changed names first in name order, then the added names.
    for (const auto& [name, text] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            changes += name + ": missing\n";
        else if (found->second != text)
            changes += name + ": changed\n";
    }
    for (const auto& entry : actual)
        if (expected.count(entry.first) == 0) changes += entry.first + ": added\n";
    return changes;
}

void dateAll(const std::string& dir, std::time_t when)
{
    // Access and modification times are both set to when, with zero nanoseconds.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    auto date = [&](const std::string& path) {
        // AT_SYMLINK_NOFOLLOW dates a link itself, not its target.
        if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::runtime_error("cannot date " + path);
    };
    std::vector<std::string> folders = {dir};
    walkBelow(dir, "", [&](const std::string&, const std::string& path, const struct stat& info) {
        if (S_ISDIR(info.st_mode))
            folders.push_back(path);
        else
            date(path);
    });
    // The folders last: nothing dated below them changes them again.
    for (const std::string& folder : folders) date(folder);
}
