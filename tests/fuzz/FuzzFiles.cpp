/*
 * Sets up the fuzz harnesses' files. enterScratchDir makes a unique directory from the name and
 * changes into it, and writeBytes stores the fuzzer's bytes. Each prints the error and aborts on
 * failure, so no input runs in the wrong directory or from a partial file.
 */
#include "FuzzFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void enterScratchDir(const char* name)
{
    std::string pattern = std::string(name) + "-XXXXXX";
    if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
