// peakint: peak intensities in a series of 2-D spectra.
int main()
{
    return 0;
}
