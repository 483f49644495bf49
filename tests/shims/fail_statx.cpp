// Preloaded into a run: every statx is denied, as under a system-call filter
// (a container profile, a service's sandbox) that does not allow it.
#include <sys/stat.h>

#include <cerrno>

extern "C" int statx(int, const char*, int, unsigned int, struct statx*)
{
    errno = EPERM;
    return -1;
}
