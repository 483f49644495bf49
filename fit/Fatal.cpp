/*
 * Ends the run by writing a message and exiting, or, while a FatalProbe lives, throws the message
 * as a FatalRefusal instead.
 */
#include "Fatal.h"

#include <cstdlib>
#include <iostream>

namespace {

bool probing = false;

}  // namespace

FatalProbe::FatalProbe() : outer(probing)
{
    probing = true;
}

FatalProbe::~FatalProbe()
{
    // Nested probes keep throwing until the outermost one ends.
    probing = outer;
}

void fatal_to(std::ostream& stream, const std::string& message, int status)
{
    if (probing) throw FatalRefusal{message};
    stream << message;
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}

void fatal(const std::string& message, int status)
{
    fatal_to(std::cerr, message, status);
}
