// peakint: peak intensities in a series of 2-D spectra.
#include "Settings.h"

int main(int argc, char** argv)
{
    Settings settings;
    settings.init(argc, argv);
    return 0;
}
