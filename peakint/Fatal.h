#ifndef PEAKINT_FATAL_H
#define PEAKINT_FATAL_H

#include <iosfwd>
#include <string>

// The one way a run ends early: the message goes to the named stream (the
// standard error stream unless a caller names another), both standard
// streams are flushed, and the process exits with the given status.
[[noreturn]] void fatal(const std::string& message, int status = 1);
[[noreturn]] void fatal_to(std::ostream& stream, const std::string& message, int status);

// True when path names a directory: it opens as a stream but has nothing to read.
bool isDirectory(const std::string& path);

#endif
