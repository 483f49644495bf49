/*
 * Writes test spectra byte by byte. addGaussian and addNoise fill a Plane, and nmrViewBytes or
 * nmrPipeBytes lay out a 2048-byte header followed by the data, each value placed by putWord or
 * putFloat in the chosen byte order. ViewFile and PipeFile hold the header values, and their ppm
 * methods compute each point's shift from those same values, so a test can predict what a reader
 * should report. boxSum gives the expected box intensity. viewFileFor and pipeFileFor set only the
 * sizes and layout fields from a plane, and callers override the rest.
 */
#include "SpectrumWriter.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The product is taken in size_t so large planes do not overflow int, and every value starts at 0.
// at() maps (i, j) to i + n0*j, so dimension-1 points are adjacent in memory.
Plane::Plane(int points0, int points1)
    : n0(points0), n1(points1), values(static_cast<std::size_t>(points0) * points1, 0.0f)
{
}

// Every point of the plane is evaluated, not just those near the centre, so each peak adds small
// float values across the whole plane.
void addGaussian(Plane& plane, int ci, int cj, double amplitude, double width)
{
    for (int j = 0; j < plane.n1; ++j)
        for (int i = 0; i < plane.n0; ++i) {
            const double r2 = double(i - ci) * (i - ci) + double(j - cj) * (j - cj);
            plane.at(i, j) += static_cast<float>(amplitude * std::exp(-r2 / (2 * width * width)));
        }
}

// This is a linear congruential sequence modulo 2^32, started from a mix of the seed, so the same
// seed always gives the same noise. The top 24 bits (state>>8) lie in [0, 2^24); dividing by 2^23
// gives [0, 2), and subtracting 1 gives [-1, 1). For example, 0 maps to -level and 2^23 maps to 0.
void addNoise(Plane& plane, unsigned seed, double level)
{
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (float& v : plane.values) {
        state = state * 1664525u + 1013904223u;
        v += static_cast<float>(level * ((state >> 8) / 8388608.0 - 1.0));
    }
}

// Nothing checks the bounds, so the caller must keep the box inside the plane. The fixed summation
// order makes the double result reproducible.
double boxSum(const Plane& plane, int p, int q, int h1, int h2)
{
    double sum = 0.0;
    for (int a = p - h1; a <= p + h1; ++a)
        for (int b = q - h2; b <= q + h2; ++b) sum += plane.at(a, b);
    return sum;
}

double ViewFile::ppm(int d, double index) const
{
    // The reference point lies at the reference shift; shifts fall by
    // sw/size Hz per point.
    const double ppmPerPoint = double(swHz[d]) / size[d] / double(obsMHz[d]);
    // Example with size 100, sw 8000, obs 600: one point is 8000/100/600 ≈ 0.1333 ppm. With
    // refPoint 50 and refPpm 8.25, index 51 gives about 8.1167, so the shift falls as the index
    // rises.
    return double(refPpm[d]) + (double(refPoint[d]) - index) * ppmPerPoint;
}

float PipeFile::headerRows() const
{
    // rowsWord wins unless it is -1. Otherwise, flags 0 0 double the count: rowsOfData 30 gives
    // 60.
    if (rowsWord != -1.0f) return rowsWord;
    return quad[0] == 0 && quad[1] == 0 ? 2.0f * rowsOfData : float(rowsOfData);
}

int PipeFile::skipBytesPerPoint() const
{
    // Flags 0 0 skip three extra floats per real point. Flags summing to 1 skip one float. Any
    // other pair, such as 1 1, skips nothing.
    if (quad[0] == 0 && quad[1] == 0) return 12;
    if (quad[0] + quad[1] == 1) return 4;
    return 0;
}

double PipeFile::ppm(int d, double index) const
{
    // The last point of a dimension lies at the origin.
    const int n = d == 0 ? size0 : rowsOfData;
    // n - 1 - index is 0 at the last point, which lands at originHz/obsMHz. Example with origin
    // 1200, sw 8000, n 100, obs 600: index 99 gives 2 ppm and index 0 gives (1200 + 99*80)/600 =
    // 15.2 ppm.
    return (double(originHz[d]) + (n - 1 - index) * double(swHz[d]) / n) / double(obsMHz[d]);
}

ViewFile viewFileFor(const Plane& plane, int tile0, int tile1)
{
    ViewFile f;
    f.size[0] = plane.n0;
    f.size[1] = plane.n1;
    f.tile[0] = tile0;
    f.tile[1] = tile1;
    // The reference point is the plane's centre, kept fractional in float: 37 points give 18.5.
    f.refPoint[0] = plane.n0 / 2.0f;
    f.refPoint[1] = plane.n1 / 2.0f;
    f.refPpm[0] = 8.25f;
    f.refPpm[1] = 118.5f;
    return f;
}

PipeFile pipeFileFor(const Plane& plane, float quad1, float quad2)
{
    PipeFile f;
    f.size0 = plane.n0;
    f.rowsOfData = plane.n1;
    // quad1 belongs to dimension 1 and is stored at quad[0].
    f.quad[0] = quad1;
    f.quad[1] = quad2;
    return f;
}

void putWord(std::string& bytes, std::size_t offset, unsigned word, bool bigEndian)
{
    // The buffer grows with zero bytes when the offset is past its end, so callers can append by
    // writing at bytes.size(). For 0x01020304, big-endian gives the bytes 01 02 03 04 and
    // little-endian gives 04 03 02 01.
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
    for (int k = 0; k < 4; ++k) {
        const int shift = bigEndian ? 8 * (3 - k) : 8 * k;
        bytes[offset + k] = static_cast<char>((word >> shift) & 0xFFu);
    }
}

void putFloat(std::string& bytes, std::size_t offset, float value, bool bigEndian)
{
    std::uint32_t word;
    // memcpy copies the float's bit pattern into the word without a pointer cast.
    std::memcpy(&word, &value, 4);
    putWord(bytes, offset, word, bigEndian);
}

std::string nmrViewBytes(const ViewFile& h, const Plane& plane)
{
    std::string bytes(2048, '\0');
    putWord(bytes, 0, 0x3418ABCDu, h.bigEndian);
    putWord(bytes, 24, static_cast<unsigned>(h.dimensions), h.bigEndian);
    for (int d = 0; d < 2; ++d) {
        // Each dimension's block starts at 1024 + 128*d. Up to 16 label bytes are copied; any
        // bytes not covered stay zero.
        const std::size_t base = 1024 + 128 * d;
        putWord(bytes, base, static_cast<unsigned>(h.size[d]), h.bigEndian);
        putWord(bytes, base + 4, static_cast<unsigned>(h.tile[d]), h.bigEndian);
        putFloat(bytes, base + 24, h.obsMHz[d], h.bigEndian);
        putFloat(bytes, base + 28, h.swHz[d], h.bigEndian);
        putFloat(bytes, base + 32, h.refPoint[d], h.bigEndian);
        putFloat(bytes, base + 36, h.refPpm[d], h.bigEndian);
        putWord(bytes, base + 40, static_cast<unsigned>(h.unit[d]), h.bigEndian);
        std::memcpy(&bytes[base + 52], h.label[d].data(), std::min<std::size_t>(16, h.label[d].size()));
    }
    // Tiles in order, dimension-1 tile index fastest; points outside the
    // spectrum in partial tiles are filled with a marker value.
    // A header that does not describe the plane, or whose tiles are too big
    // to write, gets no data.
    if (h.tile[0] < 1 || h.tile[1] < 1 || h.size[0] != plane.n0 || h.size[1] != plane.n1 ||
        1LL * h.tile[0] * h.tile[1] > (1 << 24))
        return bytes;
    // This is a ceiling division: 37 points in tiles of 16 make 3 tiles. The last tile holds 5
    // real points per row, and its remaining 11 points get the marker value.
    const int tiles0 = (h.size[0] + h.tile[0] - 1) / h.tile[0];
    const int tiles1 = (h.size[1] + h.tile[1] - 1) / h.tile[1];
    for (int t1 = 0; t1 < tiles1; ++t1)
        for (int t0 = 0; t0 < tiles0; ++t0)
            for (int jj = 0; jj < h.tile[1]; ++jj)
                for (int ii = 0; ii < h.tile[0]; ++ii) {
                    const int i = t0 * h.tile[0] + ii;
                    const int j = t1 * h.tile[1] + jj;
                    const bool inside = i < plane.n0 && j < plane.n1;
                    // Values are appended with ii varying fastest, so each row of a tile is
                    // contiguous along dimension 1, followed by jj, then t0, then t1.
                    putFloat(bytes, bytes.size(), inside ? plane.at(i, j) : 9.0e9f, h.bigEndian);
                }
    return bytes;
}

std::string nmrPipeBytes(const PipeFile& h, const Plane& plane)
{
    std::string bytes(2048, '\0');
    // Header floats go at 4 times their word index. Data starts at byte 2048, because every later
    // value is appended.
    putFloat(bytes, 4 * 9, h.dimensions, h.bigEndian);
    putFloat(bytes, 4 * 55, h.quad[1], h.bigEndian);
    putFloat(bytes, 4 * 56, h.quad[0], h.bigEndian);
    putFloat(bytes, 4 * 99, float(h.size0), h.bigEndian);
    putFloat(bytes, 4 * 100, h.swHz[0], h.bigEndian);
    putFloat(bytes, 4 * 101, h.originHz[0], h.bigEndian);
    putFloat(bytes, 4 * 119, h.obsMHz[0], h.bigEndian);
    putFloat(bytes, 4 * 218, h.obsMHz[1], h.bigEndian);
    putFloat(bytes, 4 * 219, h.headerRows(), h.bigEndian);
    putFloat(bytes, 4 * 229, h.swHz[1], h.bigEndian);
    putFloat(bytes, 4 * 249, h.originHz[1], h.bigEndian);
    // Each row of real points is followed by the parts the reader skips
    // (imaginary points), filled with a marker value.
    const int skipped = h.skipBytesPerPoint() / 4 * h.size0;
    for (int j = 0; j < h.rowsOfData; ++j) {
        for (int i = 0; i < h.size0; ++i) putFloat(bytes, bytes.size(), plane.at(i, j), h.bigEndian);
        for (int k = 0; k < skipped; ++k) putFloat(bytes, bytes.size(), -7.0e9f, h.bigEndian);
    }
    return bytes;
}
