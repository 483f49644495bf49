// peakint: peak intensities in a series of 2-D spectra.
#include "Settings.h"
#include "Spectrum.h"

int main(int argc, char** argv)
{
    Settings settings;
    const bool verbose = settings.init(argc, argv);
    Spectrum spectrum;
    spectrum.open(settings.spectrumFile(0), verbose);
    return 0;
}
