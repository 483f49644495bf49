// Preloaded into a run: one call fails on one file, as a failing disk
// (EIO), a permission (EACCES) or a full descriptor table (EMFILE) make it
// fail; every other call goes on to the C library. The environment names
// them:
// - FAIL_CALL: stat, fstat, fstatat, open (an opening to read; an O_PATH
//   lookup opens nothing) or read;
// - FAIL_FILE: the file by its last name: the last part of the path the
//   call is given, or of where a descriptor is open (the working directory
//   for fstatat's empty path at AT_FDCWD);
// - FAIL_ERRNO: the error, by its name (EIO, EACCES, EMFILE; EIO for any
//   other).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The library's own symbol of each call as this build's headers name it: a
// 32-bit build takes the large-file, 64-bit-time twins.
#if __TIMESIZE == 32 && !defined __USE_TIME_BITS64
#error "a 32-bit build takes the 64-bit time interfaces"
#elif __TIMESIZE == 32
const char* const STAT = "__stat64_time64";
const char* const FSTAT = "__fstat64_time64";
const char* const FSTATAT = "__fstatat64_time64";
const char* const OPEN = "open64";
#else
const char* const STAT = "stat";
const char* const FSTAT = "fstat";
const char* const FSTATAT = "fstatat";
const char* const OPEN = "open";
#endif

template <typename Call>
Call next(const char* symbol)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, symbol));
}

int namedError()
{
    const char* name = getenv("FAIL_ERRNO");
    const struct {
        const char* name;
        int value;
    } errors[] = {{"EACCES", EACCES}, {"EMFILE", EMFILE}};
    for (const auto& e : errors)
        if (name && strcmp(name, e.name) == 0) return e.value;
    return EIO;
}

std::string lastName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Where a descriptor (or the working directory, for AT_FDCWD) is open.
std::string openOn(int descriptor)
{
    const std::string link =
        descriptor == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(descriptor);
    char to[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), to, sizeof to);
    return length > 0 ? std::string(to, static_cast<size_t>(length)) : "";
}

// The file on which call fails, or nullptr when it is not the failing call.
const char* failingFile(const char* call)
{
    const char* failing = getenv("FAIL_CALL");
    return failing && strcmp(failing, call) == 0 ? getenv("FAIL_FILE") : nullptr;
}

// Whether call fails on the file at path; errno is set when it does. The
// path is asked only of the failing call.
template <typename Path>
bool fails(const char* call, Path path)
{
    const char* file = failingFile(call);
    if (!file || lastName(path()) != file) return false;
    errno = namedError();
    return true;
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* info)
{
    if (fails("stat", [=] { return std::string(path); })) return -1;
    return next<int (*)(const char*, struct stat*)>(STAT)(path, info);
}

int fstat(int descriptor, struct stat* info)
{
    if (fails("fstat", [=] { return openOn(descriptor); })) return -1;
    return next<int (*)(int, struct stat*)>(FSTAT)(descriptor, info);
}

int fstatat(int at, const char* path, struct stat* info, int flags)
{
    const bool itself = *path == '\0' && (flags & AT_EMPTY_PATH);
    if (fails("fstatat", [=] { return itself ? openOn(at) : std::string(path); })) return -1;
    return next<int (*)(int, const char*, struct stat*, int)>(FSTATAT)(at, path, info, flags);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    const bool reading = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_PATH);
    if (reading && fails("open", [=] { return std::string(path); })) return -1;
    return next<int (*)(const char*, int, ...)>(OPEN)(path, flags, mode);
}

ssize_t read(int descriptor, void* buffer, size_t count)
{
    if (fails("read", [=] { return openOn(descriptor); })) return -1;
    return next<ssize_t (*)(int, void*, size_t)>("read")(descriptor, buffer, count);
}

}
