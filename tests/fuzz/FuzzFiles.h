#ifndef FUZZ_FILES_H
#define FUZZ_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

// Every harness works in a fresh directory of its own below the working
// directory (made once per process), where its input files and the run's
// outputs go.
void enterScratchDir(const char* name);

// Writes the fuzzer's bytes to a file of the scratch directory.
void writeBytes(const std::string& path, const uint8_t* data, size_t size);

#endif
