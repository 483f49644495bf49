#ifndef PEAKINT_PEAKLIST_H
#define PEAKINT_PEAKLIST_H

#include <iosfwd>
#include <string>
#include <vector>

class Spectrum;

// One peak: number, dimension-1 label, and position and box width of each
// dimension, in ppm as read and in points of the first spectrum after
// toPoints.
struct Peak {
    int number = 0;
    std::string label;
    double position[2] = {0.0, 0.0};
    double bounds[2] = {0.0, 0.0};

    void toPoints(const Spectrum& spectrum);
};

// The peaks of a two-dimensional peak list in NMRView's text layout.
class PeakList {
public:
    PeakList();

    int read(const std::string& file, const Spectrum& spectrum, bool verbose);
    void readHeader(std::istream& in);
    void readPeaks(std::istream& in, const Spectrum& spectrum);
    static void skipLines(std::istream& in, int n);
    static std::string replaceAll(std::string text, const std::string& search,
                                  const std::string& replacement);

    int count() const { return static_cast<int>(peaks.size()); }
    int number(int i) const { return peaks[i].number; }
    const std::string& label(int i) const { return peaks[i].label; }
    double position(int i, int d) const { return peaks[i].position[d]; }
    double bounds(int i, int d) const { return peaks[i].bounds[d]; }

    std::vector<Peak> peaks;
    int labelColumn;
    int positionColumns[2];
    int widthColumns[2];
    // Titles of the position and width columns, in the order in which they
    // are read (position 1, width 1, position 2, width 2).
    std::string columnTitles[4];
    std::string fileName;  // for messages
};

#endif
