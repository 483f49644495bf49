// Preloaded into a run: closing a regular file that the program opened for
// writing itself reports a failure (EIO, as a network file system may),
// though the descriptor is closed as always. Files closed through the C
// library's streams are not concerned.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" int close(int fd)
{
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    const bool failing =
        flags >= 0 && (flags & O_ACCMODE) == O_WRONLY && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (syscall(SYS_close, fd) != 0) return -1;
    if (!failing) return 0;
    errno = EIO;
    return -1;
}
