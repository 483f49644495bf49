#ifndef KIVAR_OUTPUTSTREAM_H
#define KIVAR_OUTPUTSTREAM_H

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>

// An output file being written, through the descriptor it was opened on:
// nothing of its name is looked up again, so the working directory plays no
// part once the file is open.
class OutputStream {
public:
    OutputStream() : out(nullptr) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Takes descriptor, open for writing; false (and the descriptor closed)
    // when no stream could be set up on it.
    bool open(int descriptor);
    bool is_open() const { return buffer != nullptr && buffer->is_open(); }
    std::ostream& stream() { return out; }
    // Writes out what is buffered and closes the descriptor; false when any
    // write failed.
    bool close();

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
    std::ostream out;
};

#endif
