#include "Fatal.h"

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
