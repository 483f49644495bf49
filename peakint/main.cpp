// peakint: peak intensities in a series of 2-D spectra.
#include <new>
#include <stdexcept>

#include "Fatal.h"
#include "OutputFile.h"
#include "PeakBoxes.h"
#include "PeakList.h"
#include "Settings.h"
#include "Spectrum.h"

namespace {

int run(int argc, char** argv)
{
    Settings settings;
    const bool verbose = settings.init(argc, argv);
    Spectrum spectrum;
    spectrum.open(settings.spectrumFile(0), verbose);
    PeakList peakList;
    const int count = peakList.read(settings.peakListFile(), spectrum, verbose);
    PeakBoxes boxes(count, settings.tolerance1(), settings.tolerance2());
    boxes.setup(spectrum, peakList);
    boxes.process(settings, spectrum, peakList);
    return 0;
}

}  // namespace

// Memory that cannot be had ends the run with a message, wherever it is asked for.
int main(int argc, char** argv)
{
    guardOutput();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fatal("ERROR: Unable to allocate memory in routine main\n");
    } catch (const std::length_error&) {
        fatal("ERROR: Unable to allocate memory in routine main\n");
    }
}
