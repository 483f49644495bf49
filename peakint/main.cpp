// peakint: peak intensities in a series of 2-D spectra.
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
    peakList.read(settings.peakListFile(), spectrum, verbose);
    return 0;
}
