// Spectrum files: both formats in both byte orders, every NMRPipe quadrature
// layout, header tests and the unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RunProgram.h"
#include "Spectrum.h"
#include "SpectrumWriter.h"

namespace {

// A plane whose every value names its point, so that any misplaced value
// shows.
Plane numberedPlane(int n0, int n1)
{
    Plane plane(n0, n1);
    // Point (3, 2) holds 3002.25, so each value shows both of its indices while j stays below
    // 1000. Values this small with a quarter are exact in float, so the equality checks in
    // expectMatrix still hold after conversion to double.
    for (int j = 0; j < n1; ++j)
        for (int i = 0; i < n0; ++i) plane.at(i, j) = static_cast<float>(1000 * i + j) + 0.25f;
    return plane;
}

std::string writeSpectrum(const std::string& dir, const std::string& name, const std::string& bytes)
{
    writeFile(dir + "/" + name, bytes);
    // The same name is rewritten on each pass of a test's loop, so each Spectrum reads only the
    // bytes of its own case.
    return dir + "/" + name;
}

// Opens and reads a file; returns what went to the standard error stream.
std::string openAndRead(Spectrum& spectrum, const std::string& path)
{
    // Capture starts before open so that a message from either call is kept. A big-endian file
    // prints the swap notice at both calls, which is why the tests expect it twice.
    testing::internal::CaptureStderr();
    spectrum.open(path, false);
    spectrum.read(path, false);
    return testing::internal::GetCapturedStderr();
}

void expectMatrix(const Spectrum& spectrum, const Plane& plane)
{
    // Sizes are asserted before indexing, so a short matrix stops the check instead of reading
    // past its rows. The outer index runs over dimension 1 and the inner one over dimension 2.
    ASSERT_EQ(spectrum.data.size(), static_cast<std::size_t>(plane.n0));
    for (int i = 0; i < plane.n0; ++i) {
        ASSERT_EQ(spectrum.data[i].size(), static_cast<std::size_t>(plane.n1));
        for (int j = 0; j < plane.n1; ++j)
            ASSERT_EQ(spectrum.data[i][j], double(plane.at(i, j))) << i << "," << j;
    }
}

// Printed once for each reading of a header in the other byte order.
const std::string kSwapNotice = "Correcting data for apparent byte-swap.\n";

}  // namespace

TEST(PeakintSpectrum, NMRViewTilesInBothByteOrders)
{
    struct Case {
        // Spectrum points per dimension, then tile points per dimension. For example, 100 x 50
        // points in 64 x 32 tiles leave partial tiles of 36 and 18 points at the far ends.
        int n0, n1, tile0, tile1;
    };
    // Partial tiles at both ends, tiles larger than the spectrum, one-point
    // tiles and an exact fit.
    const Case cases[] = {{100, 50, 64, 32}, {7, 5, 16, 8}, {6, 4, 1, 1}, {8, 6, 4, 3}, {5, 9, 5, 2}};
    const std::string dir = freshDir("peakint_nmrview");
    for (const Case& c : cases)
        for (bool big : {false, true}) {
            const Plane plane = numberedPlane(c.n0, c.n1);
            // The header takes its sizes and tile sizes from the plane and the tiles. The byte
            // order is set afterwards, before the bytes are made.
            ViewFile file = viewFileFor(plane, c.tile0, c.tile1);
            file.bigEndian = big;
            // A label with a NUL inside. The check on nuclei[1] shows that the whole 16-byte field
            // is kept, bytes after the NUL included, and padded with NULs.
            file.label[1] = std::string("N15\0x", 5);
            const std::string path = writeSpectrum(dir, "s.nv", nmrViewBytes(file, plane));
            Spectrum s;
            const std::string err = openAndRead(s, path);
            SCOPED_TRACE(std::to_string(c.n0) + "x" + std::to_string(c.n1) + (big ? " big" : ""));
            EXPECT_EQ(err, big ? kSwapNotice + kSwapNotice : "");
            // Format 2 marks an NMRView file here, as format 1 marks NMRPipe in the quadrature
            // test.
            EXPECT_EQ(s.format, 2);
            EXPECT_EQ(s.byteSwapped, big);
            EXPECT_EQ(s.sizes, (std::vector<int>{c.n0, c.n1}));
            EXPECT_EQ(s.blockSizes, (std::vector<int>{c.tile0, c.tile1}));
            EXPECT_EQ(s.nuclei[0], std::string("HN") + std::string(14, '\0'));
            EXPECT_EQ(s.nuclei[1], std::string("N15\0x", 5) + std::string(11, '\0'));
            for (int d = 0; d < 2; ++d) {
                EXPECT_EQ(s.obsMHz[d], double(file.obsMHz[d]));
                // Points are spread evenly over the spectral width: hzPerPoint is swHz divided by
                // the point count.
                EXPECT_EQ(s.hzPerPoint[d], double(file.swHz[d]) / file.size[d]);
                // Index -1 and a fractional index lie off the grid of points, yet the conversion
                // must still agree with the file's own formula.
                for (double index : {-1.0, 0.0, 3.5, double(file.size[d] - 1)})
                    EXPECT_NEAR(s.indexToPpm(index, d), file.ppm(d, index), 1e-9);
            }
            // Tiling and byte order must put every value back at its own point.
            expectMatrix(s, plane);
        }
}

TEST(PeakintSpectrum, NMRViewTileFormula)
{
    // 100 x 50 points in 64 x 32 tiles: 2 x 2 tiles, 8192 values; point
    // (70, 40) is value number 6662.
    Plane plane(100, 50);
    const ViewFile file = viewFileFor(plane, 64, 32);
    std::string bytes = nmrViewBytes(file, plane);
    // The header is 2048 bytes and partial tiles are stored whole: ceil(100/64) x ceil(50/32)
    // gives 2 x 2 tiles of 2048 values each.
    ASSERT_EQ(bytes.size(), 2048u + 4u * 8192u);
    // Tile (70/64, 40/32) = (1, 1) is tile 3 in row order, after 3 x 2048 = 6144 values. Inside
    // it, row 40 % 32 = 8 of 64 values and column 70 % 64 = 6 add 518, giving 6662.
    putFloat(bytes, 2048 + 4 * 6662, 42.5f, false);
    const std::string path = writeSpectrum(freshDir("peakint_tile_formula"), "s.nv", bytes);
    Spectrum s;
    openAndRead(s, path);
    // Every other point must stay 0, so a value read from a wrong offset cannot pass.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 50; ++j) ASSERT_EQ(s.data[i][j], i == 70 && j == 40 ? 42.5 : 0.0);
}

TEST(PeakintSpectrum, NMRPipeQuadratureLayoutsInBothByteOrders)
{
    struct Case {
        float quad1, quad2;
        // The bytes skipped per point depend on the sum of the flags: {2, 0} sums to 2 and skips
        // nothing, while {2, -1} sums to 1 and skips 4.
        int skipPerPoint;
    };
    // Both flags 0: the header counts twice the rows read and 12 bytes per
    // point follow each row; flags adding up to 1: 4 bytes; otherwise none.
    const Case cases[] = {{0, 0, 12}, {0, 1, 4}, {1, 0, 4}, {1, 1, 0}, {2, 0, 0}, {2, -1, 4}};
    const std::string dir = freshDir("peakint_nmrpipe");
    for (const Case& c : cases)
        for (bool big : {false, true}) {
            const Plane plane = numberedPlane(12, 7);
            PipeFile file = pipeFileFor(plane, c.quad1, c.quad2);
            file.bigEndian = big;
            const std::string bytes = nmrPipeBytes(file, plane);
            // The 12 x 7 points each take 4 bytes plus the skip. With both flags 0 that is 2048 +
            // 16 x 84 = 3392 bytes.
            ASSERT_EQ(bytes.size(), 2048u + (4u + c.skipPerPoint) * 12u * 7u);
            const std::string path = writeSpectrum(dir, "s.ft2", bytes);
            Spectrum s;
            const std::string err = openAndRead(s, path);
            SCOPED_TRACE(std::to_string(c.quad1) + "," + std::to_string(c.quad2) + (big ? " big" : ""));
            EXPECT_EQ(err, big ? kSwapNotice + kSwapNotice : "");
            EXPECT_EQ(s.format, 1);
            EXPECT_EQ(s.byteSwapped, big);
            EXPECT_EQ(s.sizes, (std::vector<int>{12, 7}));
            // The flags are stored as floats and compared as truncated integers.
            EXPECT_EQ(s.quadFlags, (std::vector<int>{int(c.quad1), int(c.quad2)}));
            EXPECT_EQ(s.nmrPipeSkipBytes(), c.skipPerPoint);
            for (int d = 0; d < 2; ++d) {
                EXPECT_EQ(s.obsMHz[d], double(file.obsMHz[d]));
                for (double index : {-1.0, 0.0, 2.5, double(s.sizes[d] - 1)})
                    EXPECT_NEAR(s.indexToPpm(index, d), file.ppm(d, index), 1e-9);
            }
            expectMatrix(s, plane);
        }
}

TEST(PeakintSpectrum, NMRPipeOddRowCountIsTruncatedWhenHalved)
{
    const Plane plane = numberedPlane(4, 3);
    PipeFile file = pipeFileFor(plane, 0, 0);
    file.rowsWord = 7.9f;  // 7 rows, of which 3 are read
    const std::string path = writeSpectrum(freshDir("peakint_pipe_halved"), "s.ft2", nmrPipeBytes(file, plane));
    Spectrum s;
    openAndRead(s, path);
    // The row word loses its fraction to give 7, and halving drops the odd row, giving 3 rather
    // than 4. The file's 3 rows of data fill exactly that.
    EXPECT_EQ(s.sizes, (std::vector<int>{4, 3}));
    expectMatrix(s, plane);
}

TEST(PeakintSpectrum, UnitConversions)
{
    Spectrum s;
    // Fields are set by hand with no file, so the conversions are tested on their own. Every value
    // here is an exact binary fraction.
    s.obsMHz = {600.25, 60.75};
    s.hzPerPoint = {7.8125, 15.5};
    s.edgePpm = {12.5, 135.0};
    for (int d = 0; d < 2; ++d) {
        // edgePpm is the shift at index -1, one point before the first, for ppmToIndex and
        // indexToPpm alike.
        EXPECT_DOUBLE_EQ(s.ppmToIndex(s.edgePpm[d], d), -1.0);
        EXPECT_DOUBLE_EQ(s.indexToPpm(-1.0, d), s.edgePpm[d]);
        // Negative, fractional and far out-of-range values must all round-trip through each pair
        // of conversions.
        for (double v : {-3.0, 0.0, 0.5, 17.25, 1000.0}) {
            EXPECT_NEAR(s.ppmToIndex(s.indexToPpm(v, d), d), v, 1e-9);
            EXPECT_NEAR(s.hzToPpm(s.ppmToHz(v, d), d), v, 1e-12);
            EXPECT_NEAR(s.pointsToPpm(s.ppmToPoints(v, d), d), v, 1e-12);
            EXPECT_NEAR(s.pointsToHz(s.hzToPoints(v, d), d), v, 1e-12);
            EXPECT_NEAR(s.indexToPpmOffset(s.ppmOffsetToIndex(v, d), d), v, 1e-12);
            EXPECT_NEAR(s.indexToHzOffset(s.hzOffsetToIndex(v, d), d), v, 1e-12);
            // A shift is the edge less the offset of its index.
            EXPECT_NEAR(s.indexToPpm(v, d), s.edgePpm[d] - s.indexToPpmOffset(v, d), 1e-12);
            // An offset taken from a shift and one taken from its index must agree.
            EXPECT_NEAR(s.ppmToPpmOffset(s.indexToPpm(v, d), d), s.indexToPpmOffset(v, d), 1e-12);
        }
        // One point is hzPerPoint Hz, obsMHz Hz one ppm.
        EXPECT_DOUBLE_EQ(s.hzToPoints(s.hzPerPoint[d], d), 1.0);
        EXPECT_DOUBLE_EQ(s.ppmToHz(1.0, d), s.obsMHz[d]);
        // Shifts fall as the index rises, so index 0 less index 1 is positive and equals one
        // point's width in ppm.
        EXPECT_NEAR(s.indexToPpm(0.0, d) - s.indexToPpm(1.0, d), s.pointsToPpm(1.0, d), 1e-12);
    }
}

namespace {

// A file to write, the standard error text expected from the program, and its exit status.
struct FileCase {
    std::string name;
    std::string bytes;
    std::string err;
    int status;
};

// Runs the program on a file as its first spectrum.
void expectOpenResult(const std::string& dirName, const std::vector<FileCase>& cases)
{
    const std::string dir = freshDir(dirName);
    for (const FileCase& c : cases) {
        // The peak list named here is never written, so the expected messages show that the run
        // stops on the spectrum.
        writeFile(dir + "/peak.in", "BOXSIZE 0\nSPECTRUM " + c.name + "\nPEAKLIST none.xpk\n");
        writeFile(dir + "/" + c.name, c.bytes);
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "peak.in", "-o", "peak.out"}, dir);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        // A refused spectrum must leave no standard output and no output file.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_FALSE(fileExists(dir + "/peak.out")) << c.name;
    }
}

// A valid 6 x 4 NMRView file in 4 x 4 tiles with one field changed by the caller. The change runs
// after the byte order is set, so it can override it.
std::string viewBytes(void (*change)(ViewFile&), bool big = false)
{
    Plane plane(6, 4);
    ViewFile file = viewFileFor(plane, 4, 4);
    file.bigEndian = big;
    change(file);
    return nmrViewBytes(file, plane);
}

std::string pipeBytes(void (*change)(PipeFile&), bool big = false)
{
    Plane plane(6, 4);
    // Flags 1 and 1 give the layout with nothing skipped between values.
    PipeFile file = pipeFileFor(plane, 1, 1);
    file.bigEndian = big;
    change(file);
    return nmrPipeBytes(file, plane);
}

std::string withWord(std::string bytes, std::size_t offset, unsigned word)
{
    // The word is put little-endian at a byte offset into a copy, so the caller's string is left
    // unchanged.
    putWord(bytes, offset, word, false);
    return bytes;
}

}  // namespace

TEST(PeakintSpectrum, FirstSpectrumFormatErrors)
{
    const std::string plain = pipeBytes([](PipeFile&) {});
    // Word 99 and word 119 that read alike in both byte orders.
    std::string ambiguous = withWord(withWord(plain, 4 * 99, 0x46000046u), 4 * 119, 0x44000044u);
    // The cases cover files with too few bytes to read at all, bytes of no known format, and valid
    // headers with wrong dimensions or units, where 1.99 is refused just like 3. For a big-endian
    // file the swap notice appears only once, since the run stops at the first reading of the
    // header.
    expectOpenResult(
        "peakint_open_errors",
        {
            {"empty.ft2", "", "Unable to read empty.ft2\n", 1},
            {"short.ft2", "\0\0\0", "Unable to read short.ft2\n", 1},
            {"text.ft2", "SPECTRUM\n", "unrecognized format\n", 1},
            {"magicish.nv", withWord(std::string(2048, '\0'), 0, 0x3418ABCEu), "unrecognized format\n", 1},
            {"ambiguous.ft2", ambiguous, "ERROR: Unkonwn file format.\n", 1},
            {"pipe3d.ft2", pipeBytes([](PipeFile& f) { f.dimensions = 3.0f; }),
             "ERROR: Spectrum is not two dimentional.\n", 1},
            {"pipe1d.ft2", pipeBytes([](PipeFile& f) { f.dimensions = 1.99f; }),
             "ERROR: Spectrum is not two dimentional.\n", 1},
            {"pipe3dbig.ft2", pipeBytes([](PipeFile& f) { f.dimensions = 3.0f; }, true),
             kSwapNotice + "ERROR: Spectrum is not two dimentional.\n", 1},
            {"view3d.nv", viewBytes([](ViewFile& f) { f.dimensions = 3; }),
             "ERROR: Spectrum is not two dimentional.\n", 1},
            {"view3dbig.nv", viewBytes([](ViewFile& f) { f.dimensions = 3; }, true),
             kSwapNotice + "ERROR: Spectrum is not two dimentional.\n", 1},
            {"unit1.nv", viewBytes([](ViewFile& f) { f.unit[0] = 2; }), "ERROR: Unknown unit.\n", 1},
            {"unit2.nv", viewBytes([](ViewFile& f) { f.unit[1] = 1; }, true),
             kSwapNotice + "ERROR: Unknown unit.\n", 1},
        });
}

TEST(PeakintSpectrum, DataShorterThanTheHeaderSaysFailBeforeTheMatrixIsMade)
{
    // Headers of a few bytes of data that announce a gigabyte matrix: the
    // reading's own message comes at once, before the peak list is looked
    // at (there is none), and under an address-space limit far below the
    // matrix (where no emulator runs).
    const std::vector<FileCase> cases = {
        {"bigview.nv", viewBytes([](ViewFile& f) { f.size[0] = 16777216; f.size[1] = 8; }),
         "Error reading file\n", 1},
        {"bigpipe.ft2",
         pipeBytes([](PipeFile& f) { f.size0 = 100000; f.rowsWord = 1342; f.rowsOfData = 0; }),
         "Error reading file @ point (1,0\n", 1},
    };
    // First pass: the same files with no memory limit.
    expectOpenResult("peakint_short_data", cases);
    // The memory-limited second pass is skipped whenever PROGRAM_RUNNER names a runner.
    if (std::string(PROGRAM_RUNNER) != "") return;
    const std::string dir = freshDir("peakint_short_data_limited");
    for (const FileCase& c : cases) {
        writeFile(dir + "/peak.in", "BOXSIZE 0\nSPECTRUM " + c.name + "\nPEAKLIST none.xpk\n");
        writeFile(dir + "/" + c.name, c.bytes);
        // The shell sets a limit of 100000 kilobytes on virtual memory, then exec replaces the
        // shell with the program, passed in as $0. The limit, standard error and exit status are
        // therefore the program's own.
        const RunResult r = runProgram(
            "/bin/sh", {"-c", "ulimit -v 100000 && exec \"$0\" -i peak.in -o peak.out", PEAKINT_BIN},
            dir);
        EXPECT_EQ(r.err, c.err) << c.name;
        // Status 1 with the reading's own message shows that the program failed on the short data
        // rather than on running out of memory.
        EXPECT_EQ(r.status, 1) << c.name;
    }
}

TEST(PeakintSpectrum, UnusableHeadersAreRefused)
{
    // Each case breaks one header field. The messages count dimensions from 1 and print the value
    // as read, such as nan, inf, -0 or 3e+09.
    const std::string bad = "ERROR: Invalid header in '";
    const std::string large = "' is too large to read.\n";
    // Products that grow too large are refused separately from single bad values: 20000 x 20000
    // points, 2^20 x 2^20 tiles around a 6 x 4 spectrum, and 2e8 rows of 6 points. A row word of 1
    // with both flags 0 halves to 0 rows, and the last two cases stop short of a full 2048-byte
    // header.
    expectOpenResult(
        "peakint_header_values",
        {
            {"size0.nv", viewBytes([](ViewFile& f) { f.size[0] = 0; }),
             bad + "size0.nv': size of dimension 1 is 0.\n", 1},
            {"size-2.nv", viewBytes([](ViewFile& f) { f.size[1] = -2; }, true),
             kSwapNotice + bad + "size-2.nv': size of dimension 2 is -2.\n", 1},
            {"tile0.nv", viewBytes([](ViewFile& f) { f.tile[1] = 0; }),
             bad + "tile0.nv': tile size of dimension 2 is 0.\n", 1},
            {"obs0.nv", viewBytes([](ViewFile& f) { f.obsMHz[0] = 0; }),
             bad + "obs0.nv': spectrometer frequency of dimension 1 is 0.\n", 1},
            {"swnan.nv", viewBytes([](ViewFile& f) { f.swHz[1] = std::nanf(""); }),
             bad + "swnan.nv': spectral width of dimension 2 is nan.\n", 1},
            {"sw0.nv", viewBytes([](ViewFile& f) { f.swHz[0] = 0; }),
             bad + "sw0.nv': spectral width of dimension 1 is 0.\n", 1},
            {"ref.nv", viewBytes([](ViewFile& f) { f.refPpm[1] = HUGE_VALF; }),
             bad + "ref.nv': referencing of dimension 2 is not a finite number.\n", 1},
            {"huge.nv", viewBytes([](ViewFile& f) { f.size[0] = 20000; f.size[1] = 20000; }),
             "ERROR: Spectrum 'huge.nv" + large, 1},
            {"hugetile.nv", viewBytes([](ViewFile& f) { f.tile[0] = 1 << 20; f.tile[1] = 1 << 20; }),
             "ERROR: Spectrum 'hugetile.nv" + large, 1},
            {"rows1.ft2", pipeBytes([](PipeFile& f) { f.quad[0] = f.quad[1] = 0; f.rowsWord = 1; }),
             bad + "rows1.ft2': size of dimension 2 is 0.\n", 1},
            {"rowsnan.ft2", pipeBytes([](PipeFile& f) { f.rowsWord = std::nanf(""); }),
             bad + "rowsnan.ft2': size of dimension 2 is nan.\n", 1},
            {"rowsbig.ft2", pipeBytes([](PipeFile& f) { f.rowsWord = 3e9f; }),
             bad + "rowsbig.ft2': size of dimension 2 is 3e+09.\n", 1},
            {"rowsmany.ft2", pipeBytes([](PipeFile& f) { f.rowsWord = 2e8f; }),
             "ERROR: Spectrum 'rowsmany.ft2" + large, 1},
            {"quad.ft2", pipeBytes([](PipeFile& f) { f.quad[1] = HUGE_VALF; }),
             bad + "quad.ft2': quadrature flag of dimension 2 is inf.\n", 1},
            {"obs2.ft2", pipeBytes([](PipeFile& f) { f.obsMHz[1] = -0.0f; }, true),
             kSwapNotice + bad + "obs2.ft2': spectrometer frequency of dimension 2 is -0.\n", 1},
            {"sw.ft2", pipeBytes([](PipeFile& f) { f.swHz[0] = -HUGE_VALF; }),
             bad + "sw.ft2': spectral width of dimension 1 is -inf.\n", 1},
            {"origin.ft2", pipeBytes([](PipeFile& f) { f.originHz[0] = std::nanf(""); }),
             bad + "origin.ft2': referencing of dimension 1 is not a finite number.\n", 1},
            {"shortpipe.ft2", std::string(100, '\0'),
             "ERROR: Unable to read the header of 'shortpipe.ft2'\n", 1},
            {"shortview.nv", viewBytes([](ViewFile&) {}).substr(0, 2047),
             "ERROR: Unable to read the header of 'shortview.nv'\n", 1},
        });
}
