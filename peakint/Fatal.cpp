/*
 * Ends the run with a message after flushing both standard streams; isDirectory makes one stat
 * call and answers false whenever stat fails.
 */
#include "Fatal.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>

void fatal_to(std::ostream& stream, const std::string& message, int status)
{
    stream << message;
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}

void fatal(const std::string& message, int status)
{
    fatal_to(std::cerr, message, status);
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
