// peakint's Fatal.h for the harnesses: the same functions, but an early end
// of the run is an exception that the harness catches.
#include <sys/stat.h>

#include "Fatal.h"
#include "PeakintFuzzFatal.h"

void fatal_to(std::ostream&, const std::string& message, int)
{
    throw FuzzFatal{message};
}

void fatal(const std::string& message, int)
{
    throw FuzzFatal{message};
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
