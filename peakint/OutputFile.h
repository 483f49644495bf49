#ifndef PEAKINT_OUTPUTFILE_H
#define PEAKINT_OUTPUTFILE_H

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>

// Before anything is written: SIGXFSZ is ignored, so that a write past a
// file-size limit fails like one to a full disk; SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (those not ignored) first remove the output under way and then end
// the process as they ask.
void guardOutput();

// The output file of a run. A regular file is written beside the file that
// its name leads to (links followed) and put in that file's place, with that
// file's permissions, owner and group (as far as the process may give them),
// when the run ends: at close, or at an error that stops the measurement
// after the tables written so far. A write that fails, or an error before
// the file is open, removes it, so that the file it was to replace stays as
// it was. Anything else (a device, a pipe) is written where it is. The text
// goes through the descriptor the file was opened on: once it is open, the
// working directory plays no part.
class OutputFile {
public:
    // An output that the system cannot make or open, or an existing file that
    // the run may not replace, ends the run with
    // "ERROR: Unable to open '" + name + "'\n".
    explicit OutputFile(const std::string& name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return out; }
    // Writes out what the stream holds; a failure ends the run with
    // "ERROR: Unable to write '" + name + "'\n".
    void flush();
    // Closes the file and puts it in its place; a failure ends the run as
    // flush does.
    void close();

private:
    // Sets the stream on descriptor, open for writing; false (and the
    // descriptor closed) when none could be set up.
    bool openStream(int descriptor);
    [[noreturn]] void writeFailed();

    std::string name;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
    std::ostream out;
};

#endif
