// Writes the starting corpus of the peakint harnesses: small spectra in both
// formats and byte orders, and peak lists for them.
// usage: fuzz_seeds SPECTRUM_DIR PEAKLIST_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "PeakListWriter.h"
#include "SpectrumWriter.h"

namespace {

// Binary mode keeps the generated bytes unchanged on disk.
void save(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    // Any argument count other than two directories is a usage error with status 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SPECTRUM_DIR PEAKLIST_DIR\n");
        return 2;
    }
    const std::string spectra = argv[1];
    const std::string lists = argv[2];
    // One 6 by 5 plane with a single peak feeds every seed spectrum.
    Plane plane(6, 5);
    addGaussian(plane, 2, 3, 100.0, 1.0);
    // Each spectrum is written in both byte orders; names gain "-big" when bigEndian is set. That
    // gives eight spectrum files in all.
    for (int big = 0; big < 2; ++big) {
        const std::string order = big ? "-big" : "";
        ViewFile view = viewFileFor(plane, 4, 2);
        view.bigEndian = big;
        save(spectra + "/tiles" + order + ".nv", nmrViewBytes(view, plane));
        // The float is cast to int only for the name, giving quad0 and quad1.
        for (float quad : {0.0f, 1.0f}) {
            PipeFile pipe = pipeFileFor(plane, 1.0f, quad);
            pipe.bigEndian = big;
            save(spectra + "/quad" + std::to_string(static_cast<int>(quad)) + order + ".ft2",
                 nmrPipeBytes(pipe, plane));
        }
        PipeFile complex = pipeFileFor(plane, 0.0f, 0.0f);
        complex.bigEndian = big;
        save(spectra + "/complex" + order + ".ft2", nmrPipeBytes(complex, plane));
    }
    // Two peak lists: two peaks, the second with an unassigned label and an extra field, and a
    // header with no peaks.
    save(lists + "/two.xpk",
         peakListText({{"1", "{1.HN}", 8.5, 0.05, 120.0, 0.4},
                       {"2", "{?}", 7.9, 0.04, 118.5, 0.5, "-1"}}));
    save(lists + "/header.xpk", peakListHeader());
    return 0;
}
