/*
 * Reads two-dimensional spectra stored in NMRView or NMRPipe binary form into a matrix of doubles
 * indexed as data[point of dimension 1][point of dimension 2]. open inspects the first spectrum:
 * its first word picks the format, and the header gives sizes, frequencies, Hz per point and the
 * ppm of the axis edge. open then checks the file length, stores the layout as the run layout and
 * allocates the matrix. read then loads each spectrum, the first included, by rereading the header
 * in the format open chose, checking it against the run layout and the file length, and
 * overwriting the matrix. Byte order is found separately for each file.
 */
#include "Spectrum.h"

#include "Fatal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

namespace {

const std::uint32_t kNMRViewMagic = 0x3418ABCDu;
// Both formats have a header of this many bytes before the data.
const int kHeaderBytes = 2048;

// Sane limits on what a header may ask for: each dimension, and the points
// of the matrix or of an NMRView data part (values, not bytes).
const long long kMaxDimension = 1LL << 24;
// As doubles, 1 << 27 values take 1 GiB of matrix.
const long long kMaxPoints = 1LL << 27;

// Rows of NMRPipe data read at once.
const std::size_t kChunkBytes = 1u << 18;

std::uint32_t reversed(std::uint32_t w)
{
    // Reverses the byte order of a word: 0x11223344 becomes 0x44332211.
    return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

std::uint32_t machineWord(const unsigned char* bytes)
{
    // memcpy reads the four bytes in machine order with no alignment requirement on the buffer.
    std::uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

float wordToFloat(std::uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

std::string text(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string dimensionName(int d)
{
    return "dimension " + std::to_string(d + 1);
}

long long tileCount(long long points, long long tile)
{
    // Rounds the division up: 100 points in tiles of 32 need 4 tiles.
    return points / tile + (points % tile != 0 ? 1 : 0);
}

// NMRPipe's plausibility test of a header reading: points per row and
// spectrometer frequency.
bool plausiblePipeReading(float pointsPerRow, float frequency)
{
    // A plausible reading has between 1 and 100000 points per row and a frequency magnitude
    // between 1 and 5000.
    const bool rowOk = pointsPerRow >= 1.0f && pointsPerRow < 100001.0f;
    const float f = std::fabs(frequency);
    return rowOk && !(f < 1.0f) && !(f > 5000.0f);
}

}  // namespace

Spectrum::Spectrum()
    : format(0),
      byteSwapped(false),
      sizes(2, 0),
      obsMHz(2, 0.0),
      hzPerPoint(2, 0.0),
      edgePpm(2, 0.0)
{
}

void Spectrum::open(const std::string& file, bool verbose)
{
    std::ifstream in(file, std::ios::binary);
    if (!in || isDirectory(file)) fatal("ERROR: Unable to open '" + file + "'\n");
    unsigned char first[4];
    if (!in.read(reinterpret_cast<char*>(first), 4)) fatal("Unable to read " + file + "\n");
    // The stream is rewound so the header reader sees the file from byte 0, including the word
    // just read.
    in.seekg(0);
    fileName = file;
    const std::uint32_t word0 = machineWord(first);
    // The NMRView word in either byte order means NMRView; any other file must start with a zero
    // word to be read as NMRPipe.
    if (word0 == kNMRViewMagic || reversed(word0) == kNMRViewMagic) {
        if (verbose) std::cout << "NMRView format\n";
        readNMRViewHeader(in);
    } else if (word0 == 0) {
        if (verbose) std::cout << "NMRPipe format\n";
        readNMRPipeHeader(in);
    } else {
        fatal("unrecognized format\n");
    }
    in.close();
    // The file length is checked before the matrix is allocated, so a short file fails without
    // allocating.
    checkDataSize();
    // blockSizes is filled only by the NMRView parser and quadFlags only by the NMRPipe parser, so
    // the other stays empty in both the run layout and later headers and compares equal.
    runSizes = sizes;
    runBlockSizes = blockSizes;
    runQuadFlags = quadFlags;
    allocate();
    if (verbose) print(std::cerr);
}

void Spectrum::read(const std::string& file, bool verbose)
{
    // read uses the format that open chose, so open must come first; a later file whose first word
    // does not suit that format is rejected by the header reader.
    if (verbose) std::cout << "Spectrum = " << file << "\n";
    std::ifstream in(file, std::ios::binary);
    if (!in || isDirectory(file)) fatal("Unable to open datafile " + file + "\n");
    fileName = file;
    if (format == kNMRPipe)
        readNMRPipeData(in);
    else
        readNMRViewData(in);
}

void Spectrum::allocate()
{
    try {
        // Each data[i] holds sizes[1] doubles, so the first index runs over dimension 1 and the
        // second over dimension 2.
        data.assign(sizes[0], std::vector<double>(sizes[1], 0.0));
    } catch (const std::bad_alloc&) {
        data.clear();
        fatal("ERROR: Unable to allocate memory in routine Spectrum::allocate\n");
    }
}

std::uint32_t Spectrum::headerWord(const unsigned char* header, int offset) const
{
    const std::uint32_t w = machineWord(header + offset);
    // byteSwapped must already be set for this file; both header readers set it before any
    // parsing.
    return byteSwapped ? reversed(w) : w;
}

float Spectrum::headerFloat(const unsigned char* header, int offset) const
{
    return wordToFloat(headerWord(header, offset));
}

void Spectrum::readHeaderBytes(std::istream& in, unsigned char* header) const
{
    // A file shorter than the header ends the run here.
    if (!in.read(reinterpret_cast<char*>(header), kHeaderBytes))
        fatal("ERROR: Unable to read the header of '" + fileName + "'\n");
}

// A header value that would make the axis unusable ends the run.
void Spectrum::checkUsable(int d) const
{
    const std::string where = "ERROR: Invalid header in '" + fileName + "': ";
    const std::string dim = " of " + dimensionName(d) + " is ";
    // Size is tested first: hzPerPoint was already divided by it, and a zero size would otherwise
    // surface as a bad spectral width.
    if (sizes[d] < 1) fatal(where + "size" + dim + std::to_string(sizes[d]) + ".\n");
    if (sizes[d] > kMaxDimension) fatal("ERROR: Spectrum '" + fileName + "' is too large to read.\n");
    // A zero frequency is rejected because edgePpm divides by it.
    if (!std::isfinite(obsMHz[d]) || obsMHz[d] == 0)
        fatal(where + "spectrometer frequency" + dim + text(obsMHz[d]) + ".\n");
    // The total width is rebuilt only to appear in the message.
    const double swHz = hzPerPoint[d] * sizes[d];
    if (!std::isfinite(hzPerPoint[d]) || hzPerPoint[d] == 0)
        fatal(where + "spectral width" + dim + text(swHz) + ".\n");
    if (!std::isfinite(edgePpm[d]))
        fatal(where + "referencing" + dim + "not a finite number.\n");
}

// --- NMRView -----------------------------------------------------------------

void Spectrum::readNMRViewHeader(std::istream& in)
{
    format = kNMRView;
    unsigned char header[kHeaderBytes];
    readHeaderBytes(in, header);
    checkNMRViewByteOrder(header);
    checkNMRViewDimensions(header);
    checkNMRViewUnits(header);
    parseNMRViewHeader(header);
}

void Spectrum::checkNMRViewByteOrder(const unsigned char* header)
{
    const std::uint32_t word0 = machineWord(header);
    byteSwapped = false;
    // A magic word in reversed order makes every later header and data word get reversed; a word
    // matching neither order means this file is not NMRView, as when a later spectrum is NMRPipe.
    if (reversed(word0) == kNMRViewMagic) {
        std::cerr << "Correcting data for apparent byte-swap.\n";
        byteSwapped = true;
    } else if (word0 != kNMRViewMagic) {
        fatal("ERROR: Spectrum '" + fileName + "' is not in the format of the first spectrum.\n");
    }
}

void Spectrum::checkNMRViewDimensions(const unsigned char* header) const
{
    if (static_cast<std::int32_t>(headerWord(header, 24)) != 2)
        fatal("ERROR: Spectrum is not two dimentional.\n");
}

void Spectrum::checkNMRViewUnits(const unsigned char* header) const
{
    // Each dimension's block starts at byte 1024 + 128 * d, and this word must equal 3 in both
    // blocks.
    for (int d = 0; d < 2; ++d)
        if (static_cast<std::int32_t>(headerWord(header, 1024 + 128 * d + 40)) != 3)
            fatal("ERROR: Unknown unit.\n");
}

void Spectrum::parseNMRViewHeader(const unsigned char* header)
{
    nuclei.assign(2, std::string());
    blockSizes.assign(2, 0);
    for (int d = 0; d < 2; ++d) {
        const int base = 1024 + 128 * d;
        // Sizes are read as signed, so a negative value reaches checkUsable as negative.
        sizes[d] = static_cast<std::int32_t>(headerWord(header, base));
        blockSizes[d] = static_cast<std::int32_t>(headerWord(header, base + 4));
        obsMHz[d] = headerFloat(header, base + 24);
        const double swHz = headerFloat(header, base + 28);
        const double refPoint = headerFloat(header, base + 32);
        const double refPpm = headerFloat(header, base + 36);
        // The nucleus name is copied as 16 raw bytes, including any trailing NUL bytes.
        nuclei[d].assign(reinterpret_cast<const char*>(header + base + 52), 16);
        hzPerPoint[d] = swHz / sizes[d];
        // For example, refPpm 4.7, refPoint 0, 10 Hz per point and 500 MHz give 4.7 + 1 * 10 / 500
        // = 4.72 ppm.
        edgePpm[d] = refPpm + (refPoint + 1) * hzPerPoint[d] / obsMHz[d];
        checkUsable(d);
        // Tile sizes are tested before tileCount divides by them below.
        if (blockSizes[d] < 1)
            fatal("ERROR: Invalid header in '" + fileName + "': tile size of " +
                  dimensionName(d) + " is " + std::to_string(blockSizes[d]) + ".\n");
    }
    // Counts points with edge tiles padded: 100 x 60 points in 32 x 16 tiles give 128 * 64 = 8192.
    const long long tiled = tileCount(sizes[0], blockSizes[0]) * blockSizes[0] *
                            tileCount(sizes[1], blockSizes[1]) * blockSizes[1];
    if (blockSizes[0] > kMaxDimension || blockSizes[1] > kMaxDimension ||
        1LL * sizes[0] * sizes[1] > kMaxPoints || tiled > kMaxPoints)
        fatal("ERROR: Spectrum '" + fileName + "' is too large to read.\n");
}

void Spectrum::readNMRViewData(std::istream& in)
{
    readNMRViewHeader(in);
    // The header is reread from this file and compared with the first spectrum, so the matrix that
    // open allocated fits.
    checkRunLayout();
    checkDataSize();
    const std::size_t n0 = sizes[0], n1 = sizes[1];
    const std::size_t b0 = blockSizes[0], b1 = blockSizes[1];
    const std::size_t t0 = tileCount(n0, b0), t1 = tileCount(n1, b1);
    // count includes the padding of partial edge tiles, which the file stores in full.
    const std::size_t count = t0 * t1 * b0 * b1;
    std::vector<std::uint32_t> words;
    try {
        words.resize(count);
    } catch (const std::bad_alloc&) {
        fatal("ERROR: Unable to allocate memory in routine Spectrum::readNMRViewData\n");
    }
    // All words are read at once in file byte order and reversed afterwards if needed.
    if (!in.read(reinterpret_cast<char*>(words.data()), count * 4))
        fatal("Error reading file\n");
    if (byteSwapped)
        for (std::uint32_t& w : words) w = reversed(w);
    // Tiles run with the dimension-1 tile index fastest; inside a tile
    // dimension 1 runs fastest.
    for (std::size_t tj = 0; tj < t1; ++tj) {
        const std::size_t j0 = tj * b1;
        // Edge tiles are clipped to the points that exist: with 60 points and tiles of 16, the
        // last tile starts at 48 and holds 12, and its padding is skipped.
        const std::size_t jn = std::min(b1, n1 - j0);
        for (std::size_t ti = 0; ti < t0; ++ti) {
            const std::size_t i0 = ti * b0;
            const std::size_t in0 = std::min(b0, n0 - i0);
            const std::uint32_t* tile = words.data() + (tj * t0 + ti) * b0 * b1;
            for (std::size_t ii = 0; ii < in0; ++ii) {
                // column points at data[i0 + ii][j0], so jj walks along dimension 2 of one matrix
                // row.
                double* column = data[i0 + ii].data() + j0;
                for (std::size_t jj = 0; jj < jn; ++jj) column[jj] = wordToFloat(tile[jj * b0 + ii]);
            }
        }
    }
}

// --- NMRPipe -----------------------------------------------------------------

void Spectrum::readNMRPipeHeader(std::istream& in)
{
    format = kNMRPipe;
    unsigned char header[kHeaderBytes];
    readHeaderBytes(in, header);
    // A later spectrum in NMRView form fails here.
    if (machineWord(header) != 0)
        fatal("ERROR: Spectrum '" + fileName + "' is not in the format of the first spectrum.\n");
    detectNMRPipeByteOrder(header);
    checkNMRPipeDimensions(header);
    parseNMRPipeHeader(header);
}

void Spectrum::detectNMRPipeByteOrder(const unsigned char* header)
{
    // Word 99 is the size of dimension 1 (see parseNMRPipeHeader) and word 119 the frequency used
    // for dimension 1, both read in machine order.
    const std::uint32_t row = machineWord(header + 4 * 99);
    const std::uint32_t frequency = machineWord(header + 4 * 119);
    // An implausible reading in machine order is taken to mean swapped bytes without testing the
    // swapped reading; if both orders look plausible, the file is rejected.
    if (!plausiblePipeReading(wordToFloat(row), wordToFloat(frequency))) {
        byteSwapped = true;
        std::cerr << "Correcting data for apparent byte-swap.\n";
        return;
    }
    byteSwapped = false;
    if (plausiblePipeReading(wordToFloat(reversed(row)), wordToFloat(reversed(frequency))))
        fatal("ERROR: Unkonwn file format.\n");
}

void Spectrum::checkNMRPipeDimensions(const unsigned char* header) const
{
    const double dimensions = headerFloat(header, 4 * 9);
    // The count is a float, so any value from 2 up to, but not including, 3 passes.
    if (!(dimensions >= 2.0 && dimensions < 3.0))
        fatal("ERROR: Spectrum is not two dimentional.\n");
}

// Header integers are floats truncated toward zero; one that no int can
// hold ends the run.
int Spectrum::pipeInt(const unsigned char* header, int word, const std::string& what) const
{
    const double value = headerFloat(header, 4 * word);
    // The bounds sit one past the int range, and the negated test also rejects NaN; the cast then
    // truncates, so 511.9 becomes 511.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        fatal("ERROR: Invalid header in '" + fileName + "': " + what + " is " + text(value) +
              ".\n");
    return static_cast<int>(value);
}

void Spectrum::parseNMRPipeHeader(const unsigned char* header)
{
    quadFlags.assign(2, 0);
    sizes[0] = pipeInt(header, 99, "size of dimension 1");
    obsMHz[0] = headerFloat(header, 4 * 119);
    quadFlags[0] = pipeInt(header, 56, "quadrature flag of dimension 1");
    const double sw0 = headerFloat(header, 4 * 100);
    const double origin0 = headerFloat(header, 4 * 101);
    sizes[1] = pipeInt(header, 219, "size of dimension 2");
    obsMHz[1] = headerFloat(header, 4 * 218);
    quadFlags[1] = pipeInt(header, 55, "quadrature flag of dimension 2");
    const double sw1 = headerFloat(header, 4 * 229);
    const double origin1 = headerFloat(header, 4 * 249);
    // When both quadrature flags are 0, the dimension-2 size is halved by integer division, so 512
    // becomes 256; such files also skip the most bytes per point in nmrPipeSkipBytes.
    if (quadFlags[0] == 0 && quadFlags[1] == 0) sizes[1] /= 2;

    const double sw[2] = {sw0, sw1};
    const double origin[2] = {origin0, origin1};
    for (int d = 0; d < 2; ++d) {
        hzPerPoint[d] = sw[d] / sizes[d];
        // For example, 5000 Hz width, origin -1000 Hz and 500 MHz give (5000 - 1000) / 500 = 8
        // ppm.
        edgePpm[d] = (sw[d] + origin[d]) / obsMHz[d];
        checkUsable(d);
    }
    if (1LL * sizes[0] * sizes[1] > kMaxPoints)
        fatal("ERROR: Spectrum '" + fileName + "' is too large to read.\n");
}

int Spectrum::nmrPipeSkipBytes() const
{
    // Extra bytes per point that follow each row's values: a row is (4 + skip) * n0 bytes, but
    // only its first 4 * n0 are points.
    if (quadFlags[0] == 0 && quadFlags[1] == 0) return 12;
    if (quadFlags[0] + quadFlags[1] == 1) return 4;
    return 0;
}

void Spectrum::readNMRPipeData(std::istream& in)
{
    readNMRPipeHeader(in);
    checkRunLayout();
    checkDataSize();
    const std::size_t n0 = sizes[0], n1 = sizes[1];
    const std::size_t rowBytes = (4 + static_cast<std::size_t>(nmrPipeSkipBytes())) * n0;
    // A chunk holds as many whole rows as fit in 256 KiB, at least one and at most n1: with n0 =
    // 1024 and 4 skip bytes a row takes 8192 bytes, so there are 32 rows per chunk.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, std::min(n1, kChunkBytes / rowBytes));
    std::vector<unsigned char> chunk;
    try {
        chunk.resize(rowsPerChunk * rowBytes);
    } catch (const std::bad_alloc&) {
        fatal("ERROR: Unable to allocate memory in routine Spectrum::readNMRPipeData\n");
    }
    for (std::size_t j0 = 0; j0 < n1; j0 += rowsPerChunk) {
        const std::size_t rows = std::min(rowsPerChunk, n1 - j0);
        in.read(reinterpret_cast<char*>(chunk.data()), rows * rowBytes);
        // gcount gives the bytes that actually arrived, whether or not the stream failed.
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got < rows * rowBytes) {
            // Only the bytes skipped after the last row may be missing.
            const std::size_t row = j0 + got / rowBytes;
            // got / rowBytes whole rows arrived; the shortfall is allowed only in the last row
            // after its 4 * n0 point bytes, and those rows are then stored as usual.
            if (row + 1 < n1 || got % rowBytes < 4 * n0) reportPipeShortRead(row, got % rowBytes);
        }
        storePipeRows(chunk.data(), j0, rows, rowBytes);
    }
}

// Names the point that was about to be read when the data ran out: the one
// after the point that failed, or the first of the next row after a failed
// last point or skipped part; a failed last point of the last row is named
// itself.
void Spectrum::reportPipeShortRead(std::size_t row, std::size_t bytesInRow) const
{
    const std::size_t n0 = sizes[0], n1 = sizes[1];
    // bytesInRow / 4 points arrived, so point bytesInRow / 4 failed: 10 bytes means points 0 and 1
    // arrived, point 2 failed, and i is 3.
    std::size_t i = bytesInRow / 4 + 1;
    std::size_t j = row;
    // i reaches n0 when the last point or the skipped part failed; with n0 = 4 and 14 bytes in the
    // row, i is 4 and the next row is named.
    if (i >= n0) {
        if (row + 1 < n1) {
            i = 0;
            j = row + 1;
        } else {
            i = n0 - 1;
        }
    }
    fatal("Error reading file @ point (" + std::to_string(i) + "," + std::to_string(j) + "\n");
}

// Rows go into the matrix column by column, so that each column's stores
// are contiguous.
void Spectrum::storePipeRows(const unsigned char* rows, std::size_t firstRow,
                             std::size_t rowCount, std::size_t rowBytes)
{
    const std::size_t n0 = sizes[0];
    for (std::size_t i = 0; i < n0; ++i) {
        // column starts at data[i][firstRow], and point steps one rowBytes through the chunk,
        // picking point i of each row.
        double* column = data[i].data() + firstRow;
        const unsigned char* point = rows + 4 * i;
        for (std::size_t r = 0; r < rowCount; ++r, point += rowBytes) {
            const std::uint32_t w = machineWord(point);
            column[r] = wordToFloat(byteSwapped ? reversed(w) : w);
        }
    }
}

void Spectrum::checkDataSize() const
{
    struct stat info;
    // Only a regular file that stat can see is checked; otherwise short data is caught while
    // reading.
    if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const unsigned long long have = static_cast<unsigned long long>(info.st_size);
    const unsigned long long n0 = sizes[0], n1 = sizes[1];
    if (format == kNMRView) {
        const unsigned long long b0 = blockSizes[0], b1 = blockSizes[1];
        const unsigned long long words = tileCount(n0, b0) * b0 * tileCount(n1, b1) * b1;
        // NMRView data must be present in full, padding included.
        if (have < kHeaderBytes + 4 * words) fatal("Error reading file\n");
        return;
    }
    // Only the bytes skipped after the last row's points may be missing.
    const unsigned long long rowBytes = (4 + static_cast<unsigned long long>(nmrPipeSkipBytes())) * n0;
    // The last row needs only its point bytes: with n0 = 4, n1 = 3 and 12 skip bytes a row is 64
    // bytes, so 2048 + 2 * 64 + 16 = 2192 bytes suffice.
    if (have >= kHeaderBytes + (n1 - 1) * rowBytes + 4 * n0) return;
    // A file no longer than its header counts as having no data bytes, so the first row is
    // reported.
    const unsigned long long dataBytes = have > kHeaderBytes ? have - kHeaderBytes : 0;
    reportPipeShortRead(static_cast<std::size_t>(dataBytes / rowBytes),
                        static_cast<std::size_t>(dataBytes % rowBytes));
}

// Every spectrum fills the matrix that the first one sized.
void Spectrum::checkRunLayout() const
{
    // The message names the first mismatch found, in the order sizes, tile sizes, quadrature
    // flags.
    const std::string head = "ERROR: Spectrum '" + fileName + "' differs from the first spectrum in its ";
    auto pair = [](const std::vector<int>& v, const char* joint) {
        return std::to_string(v[0]) + joint + std::to_string(v[1]);
    };
    if (sizes != runSizes)
        fatal(head + "sizes (" + pair(sizes, " x ") + " points, not " + pair(runSizes, " x ") +
              ").\n");
    if (blockSizes != runBlockSizes)
        fatal(head + "tile sizes (" + pair(blockSizes, " x ") + ", not " +
              pair(runBlockSizes, " x ") + ").\n");
    if (quadFlags != runQuadFlags)
        fatal(head + "quadrature flags (" + pair(quadFlags, " and ") + ", not " +
              pair(runQuadFlags, " and ") + ").\n");
}

void Spectrum::print(std::ostream& out) const
{
    const bool view = format == kNMRView;
    out << (view ? "Dim\t\tNuc\t\tSize\t\tObs\t\t1pt\n" : "Dim\t\tSize\t\tObs\t\t1pt\n");
    for (int d = 0; d < 2; ++d) {
        out << (d + 1) << "\t\t";
        // Only NMRView headers give nucleus names, printed as their raw 16 bytes.
        if (view) out << nuclei[d] << "\t\t";
        out << sizes[d] << "pt\t\t" << obsMHz[d] << "MHz\t" << hzPerPoint[d] << "Hz\n";
    }
    out << "\n";
}
