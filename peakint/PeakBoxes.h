#ifndef PEAKINT_PEAKBOXES_H
#define PEAKINT_PEAKBOXES_H

#include <iosfwd>
#include <string>
#include <vector>

class PeakList;
class Settings;
class Spectrum;

// A peak's centre and search window in one dimension, in points.
struct BoxRange {
    double center = 0.0;
    double lo = 0.0;
    double hi = 0.0;

    void setLimits(double lower, double upper)
    {
        lo = lower;
        hi = upper;
    }
    void setCenter(double c) { center = c; }
};

// Measures every peak in every spectrum: the extreme point inside the
// search window becomes the peak's centre, the box around it is summed, and
// one table per spectrum goes to the output file.
class PeakBoxes {
public:
    PeakBoxes(int count, double tolerance1Hz, double tolerance2Hz);

    void setup(const Spectrum& spectrum, const PeakList& peaks);
    void convertTolerance(const Spectrum& spectrum);
    void foldDirect(int i, int points);
    void foldIndirect(int i, int points);
    void integrate(int k, int i, const Spectrum& spectrum, int h1, int h2);
    void recenter(int count);
    void process(const Settings& settings, Spectrum& spectrum, const PeakList& peaks);
    void writeTable(int k, std::ostream& out, const Settings& settings, const Spectrum& spectrum,
                    const PeakList& peaks) const;

    double toleranceHz[2];
    double tolerancePoints[2];
    std::vector<BoxRange> ranges[2];
    std::vector<double> intensity;
    std::vector<int> folds[2];

private:
    void fold(int d, int i, int points);
    void searchLimits(int d, int i, int points, int& first, int& last) const;
    static void checkOutputIsNoInput(const Settings& settings);
};

#endif
