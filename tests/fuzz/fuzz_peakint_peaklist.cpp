// peakint's peak-list reader on any bytes, against a small referenced
// spectrum, and the search windows the listed peaks give.
#include <cstdint>
#include <iostream>

#include "FuzzFiles.h"
#include "PeakBoxes.h"
#include "PeakList.h"
#include "PeakintFuzzFatal.h"
#include "Spectrum.h"
#include "SpectrumWriter.h"

namespace {

// Built once in LLVMFuzzerInitialize and shared by every input; it lives until the process ends.
Spectrum* spectrum = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchDir("peakint-peaklist-fuzz");
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    // A small synthetic plane with one Gaussian peak is written as NMRPipe bytes and opened once,
    // so each input exercises only the peak-list path.
    Plane plane(16, 12);
    addGaussian(plane, 5, 6, 1000.0, 1.5);
    const std::string bytes = nmrPipeBytes(pipeFileFor(plane, 1, 1), plane);
    writeBytes("spectrum.ft2", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    spectrum = new Spectrum;
    spectrum->open("spectrum.ft2", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input overwrites the same peaks.xpk.
    writeBytes("peaks.xpk", data, size);
    try {
        PeakList peaks;
        // The number of peaks read sizes the boxes, and setup then derives the search windows from
        // the shared spectrum.
        const int count = peaks.read("peaks.xpk", *spectrum, true);
        PeakBoxes boxes(count, 20.0, 10.0);
        boxes.setup(*spectrum, peaks);
    } catch (const FuzzFatal&) {
    }
    return 0;
}
