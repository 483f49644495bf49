#ifndef PEAKINT_FUZZ_FATAL_H
#define PEAKINT_FUZZ_FATAL_H

#include <string>

// In the peakint harnesses fatal throws this instead of ending the process.
struct FuzzFatal {
    std::string message;
};

#endif
