#include "PeakBoxes.h"

#include "Fatal.h"
#include "OutputFile.h"
#include "PeakList.h"
#include "Settings.h"
#include "Spectrum.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <iostream>

namespace {

const char* const kDimensionNames[2] = {"direct", "indirect"};

// An integral point index held inside 0 .. points-1.
int clampedIndex(double index, int points)
{
    if (!(index >= 0)) return 0;
    if (index > points - 1) return points - 1;
    return static_cast<int>(index);
}

// Whole spectral widths by which an end lies beyond the spectrum: at least
// one, from one division; more than an int can count is an error.
double shiftCount(double overhang, double width, int i, int d)
{
    const double shifts = std::max(1.0, std::ceil(overhang / width));
    if (!(shifts <= INT_MAX))
        fatal("ERROR: Peak " + std::to_string(i) +
              " lies too far outside the spectrum to be folded in the " + kDimensionNames[d] +
              " dimension.\n");
    return shifts;
}

// The status of the file at path; false when nothing is there (ENOENT).
// Any other failure ends the run: the file cannot be told from another.
bool statusOf(const std::string& path, struct stat& info)
{
    if (stat(path.c_str(), &info) == 0) return true;
    if (errno != ENOENT) fatal("ERROR: Unable to open '" + path + "'\n");
    return false;
}

}  // namespace

PeakBoxes::PeakBoxes(int count, double tolerance1Hz, double tolerance2Hz)
    : toleranceHz{tolerance1Hz, tolerance2Hz},
      tolerancePoints{0.0, 0.0},
      ranges{std::vector<BoxRange>(count), std::vector<BoxRange>(count)},
      intensity(count, 0.0),
      folds{std::vector<int>(count, 0), std::vector<int>(count, 0)}
{
}

void PeakBoxes::setup(const Spectrum& spectrum, const PeakList& peaks)
{
    convertTolerance(spectrum);
    for (int i = 0; i < peaks.count(); ++i)
        for (int d = 0; d < 2; ++d) {
            const double c = peaks.position(i, d);
            const double w = peaks.bounds(i, d);
            ranges[d][i].setCenter(c);
            ranges[d][i].setLimits(c - 0.5 * w, c + 0.5 * w);
            if (d == 0)
                foldDirect(i, spectrum.size(0));
            else
                foldIndirect(i, spectrum.size(1));
        }
}

void PeakBoxes::convertTolerance(const Spectrum& spectrum)
{
    for (int d = 0; d < 2; ++d) tolerancePoints[d] = spectrum.hzToPoints(toleranceHz[d], d);
}

void PeakBoxes::foldDirect(int i, int points)
{
    fold(0, i, points);
}

void PeakBoxes::foldIndirect(int i, int points)
{
    fold(1, i, points);
}

// Shifts the window by whole spectral widths until its lower end is not
// below 0, then until its upper end is not above the number of points.
void PeakBoxes::fold(int d, int i, int points)
{
    BoxRange& range = ranges[d][i];
    int& count = folds[d][i];
    const double width = points;
    count = 0;
    if (range.lo < 0) {
        const double shifts = shiftCount(-range.lo, width, i, d);
        range.setLimits(range.lo + shifts * width, range.hi + shifts * width);
        count -= static_cast<int>(shifts);
    }
    if (range.hi > width) {
        const double shifts = shiftCount(range.hi - width, width, i, d);
        range.setLimits(range.lo - shifts * width, range.hi - shifts * width);
        count += static_cast<int>(shifts);
    }
    if (count != 0)
        std::cerr << "WARNING: Peak " << i << " folded " << std::abs(count) << " times in the "
                  << kDimensionNames[d] << " dimension.\n";
}

// The integer points of a search window; an empty window takes the two
// nearest points, and only points inside the matrix are searched (a window
// wholly outside shrinks to the nearest edge point).
void PeakBoxes::searchLimits(int d, int i, int points, int& first, int& last) const
{
    double lower = std::ceil(ranges[d][i].lo);
    double upper = std::floor(ranges[d][i].hi);
    if (lower > upper) {
        std::cerr << "WARNING: No data points are contained within the box for peak #" << i << "\n"
                  << "The box was modified to contain the nearest two data points in the dimension "
                  << (d + 1) << ".\n";
        std::swap(lower, upper);
    }
    first = clampedIndex(lower, points);
    last = clampedIndex(upper, points);
}

void PeakBoxes::integrate(int /*k*/, int i, const Spectrum& spectrum, int h1, int h2)
{
    const int n1 = spectrum.size(0);
    const int n2 = spectrum.size(1);
    int a1, a2, b1, b2;
    searchLimits(0, i, n1, a1, a2);
    searchLimits(1, i, n2, b1, b2);

    const std::vector<std::vector<double>>& data = spectrum.data;
    double minValue = data[a1][b1], maxValue = minValue;
    int minA = a1, minB = b1, maxA = a1, maxB = b1;
    for (int a = a1; a <= a2; ++a) {
        const double* column = data[a].data();
        for (int b = b1; b <= b2; ++b) {
            if (column[b] < minValue) {
                minValue = column[b];
                minA = a;
                minB = b;
            }
            if (column[b] > maxValue) {
                maxValue = column[b];
                maxA = a;
                maxB = b;
            }
        }
    }
    const bool negative = minValue + maxValue < 0;
    const int p = negative ? minA : maxA;
    const int q = negative ? minB : maxB;

    if (p - 1LL * h1 < 0 || p + 1LL * h1 >= n1 || q - 1LL * h2 < 0 || q + 1LL * h2 >= n2)
        fatal("ERROR: Box for peak #" + std::to_string(i) + " centered at (" + std::to_string(p) +
              "," + std::to_string(q) + ") --\n" +
              "\tBox extends outside bounds of data array!\n");
    double sum = 0.0;
    for (int a = p - h1; a <= p + h1; ++a) {
        const double* column = data[a].data();
        for (int b = q - h2; b <= q + h2; ++b) sum += column[b];
    }
    intensity[i] = sum;
    ranges[0][i].setCenter(p);
    ranges[1][i].setCenter(q);
}

void PeakBoxes::recenter(int count)
{
    for (int i = 0; i < count; ++i)
        for (int d = 0; d < 2; ++d) {
            const double c = ranges[d][i].center;
            ranges[d][i].setLimits(c - tolerancePoints[d], c + tolerancePoints[d]);
        }
}

// The output file must not be one of the run's inputs: it is replaced. An
// output that is not there yet is new, and an input that is not there is
// reported when it is read; any other failure to ask either ends the run
// before anything is written, since the two could be one file.
void PeakBoxes::checkOutputIsNoInput(const Settings& settings)
{
    const std::string& output = settings.outputFile();
    struct stat outputStat;
    if (!statusOf(output, outputStat)) return;
    std::vector<std::string> inputs = {settings.inputFile(), settings.peakListFile()};
    for (int k = 0; k < settings.spectrumCount(); ++k) inputs.push_back(settings.spectrumFile(k));
    for (const std::string& input : inputs) {
        struct stat inputStat;
        if (statusOf(input, inputStat) && inputStat.st_dev == outputStat.st_dev &&
            inputStat.st_ino == outputStat.st_ino)
            fatal("ERROR: Output file '" + output + "' would overwrite the input '" + input + "'\n");
    }
}

void PeakBoxes::process(const Settings& settings, Spectrum& spectrum, const PeakList& peaks)
{
    checkOutputIsNoInput(settings);
    // An error that stops the run leaves the tables written before it.
    OutputFile out(settings.outputFile());
    const int count = peaks.count();
    for (int k = 0; k < settings.spectrumCount(); ++k) {
        spectrum.read(settings.spectrumFile(k), settings.verbose());
        for (int i = 0; i < count; ++i)
            integrate(k, i, spectrum, settings.boxSize(0), settings.boxSize(1));
        if (k == 0) recenter(count);
        writeTable(k, out.stream(), settings, spectrum, peaks);
        out.flush();
    }
    out.close();
}

void PeakBoxes::writeTable(int k, std::ostream& out, const Settings& settings,
                           const Spectrum& spectrum, const PeakList& peaks) const
{
    if (k == 0) settings.writeField(out);
    settings.writeSpectrum(k, out);
    settings.writeParameters(k, out);
    out << "# Num\tLabel\tPos1\tPos2\tInt\n";
    for (int i = 0; i < peaks.count(); ++i) {
        double value = intensity[i];
        // Noise references keep their sign.
        if (settings.absolute() && peaks.label(i).find("noise") == std::string::npos)
            value = std::fabs(value);
        out << "  " << peaks.number(i) << "\t" << peaks.label(i) << "\t"
            << spectrum.indexToPpm(ranges[0][i].center, 0) << "\t"
            << spectrum.indexToPpm(ranges[1][i].center, 1) << "\t" << value << "\n";
    }
    out << "\n";
    out.flush();
}
