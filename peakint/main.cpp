// peakint: peak intensities in a series of 2-D spectra.
#include "PeakBoxes.h"
#include "PeakList.h"
#include "Settings.h"
#include "Spectrum.h"

int main(int argc, char** argv)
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
