// peakint's spectrum reader on any bytes: the header of a first spectrum
// (format, byte order, sizes, referencing), the matrix it sizes, and the
// reading of the data of the same file.
#include <cstdint>
#include <iostream>

#include "FuzzFiles.h"
#include "PeakintFuzzFatal.h"
#include "Spectrum.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDir("peakint-spectrum-fuzz");
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeBytes("spectrum.bin", data, size);
    try {
        Spectrum spectrum;
        spectrum.open("spectrum.bin", true);
        spectrum.read("spectrum.bin", true);
    } catch (const FuzzFatal&) {
    }
    return 0;
}
