// Preloaded into a run: every fdopen fails, as when no stream can be set up
// on a descriptor that the program has just opened.
#include <cerrno>
#include <cstdio>

extern "C" FILE* fdopen(int, const char*)
{
    errno = EMFILE;
    return nullptr;
}
