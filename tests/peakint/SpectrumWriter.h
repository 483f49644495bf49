#ifndef PEAKINT_TEST_SPECTRUM_WRITER_H
#define PEAKINT_TEST_SPECTRUM_WRITER_H

// Test spectra written from the file layouts alone, sharing nothing with the
// program's readers: NMRView tiled files and NMRPipe files, in either byte
// order, with Gaussian peaks at known points, and the chemical shift of
// every point computed from the header values as written.

#include <string>
#include <vector>

// Values of a 2-D spectrum; point i of dimension 1 (the direct one, along a
// row) and point j of dimension 2.
struct Plane {
    int n0 = 0;
    int n1 = 0;
    std::vector<float> values;

    Plane(int points0, int points1);
    float& at(int i, int j) { return values[i + static_cast<std::size_t>(n0) * j]; }
    float at(int i, int j) const { return values[i + static_cast<std::size_t>(n0) * j]; }
};

// Adds amplitude * exp(-(di^2 + dj^2) / (2 width^2)) around point (ci, cj).
void addGaussian(Plane& plane, int ci, int cj, double amplitude, double width);
// Adds deterministic noise in [-level, level).
void addNoise(Plane& plane, unsigned seed, double level);
// Sum over the box of points (p-h1 .. p+h1, q-h2 .. q+h2), dimension 1
// outer, both ascending, from 0.0 in double precision.
double boxSum(const Plane& plane, int p, int q, int h1, int h2);

struct ViewFile {
    int size[2] = {0, 0};
    int tile[2] = {0, 0};
    float obsMHz[2] = {600.0f, 60.8f};
    float swHz[2] = {8000.0f, 2000.0f};
    float refPoint[2] = {0.0f, 0.0f};
    float refPpm[2] = {10.0f, 130.0f};
    int unit[2] = {3, 3};
    int dimensions = 2;
    std::string label[2] = {"HN", "N15"};
    bool bigEndian = false;

    // Chemical shift of a (fractional) point index.
    double ppm(int d, double index) const;
};

struct PipeFile {
    int size0 = 0;          // points per row
    int rowsOfData = 0;     // rows written, each with its skipped part
    float quad[2] = {1.0f, 1.0f};  // quadrature flags of dimension 1, 2
    float obsMHz[2] = {600.0f, 60.8f};
    float swHz[2] = {8000.0f, 2000.0f};
    float originHz[2] = {1200.0f, 6500.0f};
    float dimensions = 2.0f;
    float rowsWord = -1.0f;  // header row count; -1: as the layout asks
    bool bigEndian = false;

    // Header row count and bytes skipped after each row for the flags.
    float headerRows() const;
    int skipBytesPerPoint() const;
    // Chemical shift of a (fractional) point index of dimension d.
    double ppm(int d, double index) const;
};

ViewFile viewFileFor(const Plane& plane, int tile0, int tile1);
PipeFile pipeFileFor(const Plane& plane, float quad1, float quad2);

// Whole files as bytes.
std::string nmrViewBytes(const ViewFile& header, const Plane& plane);
std::string nmrPipeBytes(const PipeFile& header, const Plane& plane);

// Raw header words for damaged files.
void putWord(std::string& bytes, std::size_t offset, unsigned word, bool bigEndian);
void putFloat(std::string& bytes, std::size_t offset, float value, bool bigEndian);

#endif
