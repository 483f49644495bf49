#ifndef KIVAR_FATAL_H
#define KIVAR_FATAL_H

#include <iosfwd>
#include <string>

// The one way a run ends early: the message goes to the named stream (the
// standard error stream unless a caller names another), every stream is
// flushed, and the process exits with the given status.
[[noreturn]] void fatal(const std::string& message, int status = 1);
[[noreturn]] void fatal_to(std::ostream& stream, const std::string& message, int status);

// What fatal throws instead of ending the process while a FatalProbe lives:
// the input reader tries a model at values a later step would use, and turns
// the model's refusal into a message about the line that asked for them.
struct FatalRefusal {
    std::string message;
};

class FatalProbe {
public:
    FatalProbe();
    ~FatalProbe();
    FatalProbe(const FatalProbe&) = delete;
    FatalProbe& operator=(const FatalProbe&) = delete;

private:
    bool outer;
};

#endif
