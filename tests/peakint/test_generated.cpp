// End-to-end runs on generated spectra with Gaussian peaks: every format,
// byte order, tiling and quadrature layout gives the tables that the writer
// computes on its own (box sums exactly, shifts to the printed precision).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "PeakListWriter.h"
#include "RunProgram.h"
#include "SpectrumWriter.h"

namespace {

struct GeneratedPeak {
    int number;
    std::string label;
    int i, j;          // point in the first spectrum
    double amplitude;  // negative for a negative peak
    int foldWidths;    // listed this many spectral widths low in dimension 2
    int shift;         // moves by this many points in dimension 1 in spectrum 2
};

// These half widths match the BOXSIZE 2 1 written to peak.in, so boxSum adds 5 x 3 points around
// each peak.
const int kH1 = 2, kH2 = 1;  // box half widths

std::vector<GeneratedPeak> peaksFor(int n0, int n1)
{
    // Positions are relative to the plane size. For the sizes used here (37 x 24 and up), every 5
    // x 3 box, shifted ones included, stays inside the plane.
    return {
        {1, "1.HN", 4, 3, 3000, 0, 0},
        {7, "7.HN", n0 / 2, n1 / 2, 2500, 0, 1},
        {3, "3.HN", n0 - 5, n1 - 3, -2000, 0, 0},
        {22, "22.HN", n0 / 4, n1 - 8, 1800, 1, 0},
        {9, "noise 1", n0 - 10, 5, -1200, 0, -1},
    };
}

// Spectrum k of the series: peaks decay, peak 7 moves right in spectrum 2.
Plane planeFor(int n0, int n1, int k)
{
    Plane plane(n0, n1);
    const double decay[] = {1.0, 0.7, 0.45};
    for (const GeneratedPeak& p : peaksFor(n0, n1)) {
        // Only spectrum k == 1 applies the shifts: peak 7 moves one point right and the noise peak
        // one point left. decay has three entries, so k must be 0, 1 or 2.
        const int i = p.i + (k == 1 ? p.shift : 0);
        addGaussian(plane, i, p.j, p.amplitude * decay[k], 1.2);
    }
    addNoise(plane, 17 + k, 4.0);
    return plane;
}

struct Row {
    std::string number, label;
    double ppm1, ppm2;
    std::string intensity;
};

std::vector<std::vector<Row>> parseTables(const std::string& text)
{
    std::vector<std::vector<Row>> blocks;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Each "# SPECTRUM" line opens a new block, and other lines starting with # and blank
        // lines are skipped. The number and intensity are kept as text, padding included, for
        // exact comparison.
        if (line.rfind("# SPECTRUM", 0) == 0) blocks.emplace_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row row;
        std::string p1, p2;
        std::getline(fields, row.number, '\t');
        std::getline(fields, row.label, '\t');
        std::getline(fields, p1, '\t');
        std::getline(fields, p2, '\t');
        std::getline(fields, row.intensity, '\t');
        row.ppm1 = std::strtod(p1.c_str(), nullptr);
        row.ppm2 = std::strtod(p2.c_str(), nullptr);
        blocks.back().push_back(row);
    }
    return blocks;
}

// Six significant digits as printed, and single precision of the header.
double printedTolerance(double value)
{
    // This allows half a unit in the sixth significant digit plus 1e-7 relative for float header
    // values. Example: 118.5 has floor(log10) = 2, so the unit is 1e-3 and the tolerance is 0.0005
    // + 1.185e-5.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 5);
    return 0.5 * unit + 1e-7 * std::fabs(value);
}

std::string defaultFormat(double value)
{
    std::ostringstream s;
    // This is the default stream formatting, six significant digits; the intensity column must
    // match it exactly.
    s << value;
    return s.str();
}

// A spectrum layout: how to write a plane and where its points lie.
struct Layout {
    std::string name;
    int n0, n1;
    // bytes and ppm choose the format. tile0 and tile1 apply only to NMRView layouts, and quad1
    // and quad2 only to NMRPipe layouts.
    std::string (*bytes)(const Plane&, const Layout&);
    double (*ppm)(const Layout&, int d, double index);
    int tile0, tile1;
    float quad1, quad2;
    bool big;
};

PipeFile pipeHeader(const Layout& l)
{
    // pipeBytes and pipePpm both rebuild this header from the layout, so the written file and the
    // expected shifts come from the same values.
    PipeFile f = pipeFileFor(Plane(l.n0, l.n1), l.quad1, l.quad2);
    f.obsMHz[0] = 600.13f, f.swHz[0] = 7211.54f, f.originHz[0] = 2345.67f;
    f.obsMHz[1] = 60.81f, f.swHz[1] = 2189.4f, f.originHz[1] = 6543.2f;
    f.bigEndian = l.big;
    return f;
}

ViewFile viewHeader(const Layout& l)
{
    ViewFile f = viewFileFor(Plane(l.n0, l.n1), l.tile0, l.tile1);
    f.obsMHz[0] = 800.23f, f.swHz[0] = 9615.38f, f.refPoint[0] = 40.5f, f.refPpm[0] = 8.3f;
    f.obsMHz[1] = 81.08f, f.swHz[1] = 2919.7f, f.refPoint[1] = 11.0f, f.refPpm[1] = 117.9f;
    f.bigEndian = l.big;
    return f;
}

std::string pipeBytes(const Plane& plane, const Layout& l)
{
    return nmrPipeBytes(pipeHeader(l), plane);
}

std::string viewBytes(const Plane& plane, const Layout& l)
{
    return nmrViewBytes(viewHeader(l), plane);
}

double pipePpm(const Layout& l, int d, double index)
{
    return pipeHeader(l).ppm(d, index);
}

double viewPpm(const Layout& l, int d, double index)
{
    return viewHeader(l).ppm(d, index);
}

// Shift of one spectral width of dimension 2, ppm.
double widthPpm(const Layout& l)
{
    // The format is told apart by comparing the bytes function pointer with pipeBytes.
    return l.bytes == pipeBytes ? double(pipeHeader(l).swHz[1]) / double(pipeHeader(l).obsMHz[1])
                                : double(viewHeader(l).swHz[1]) / double(viewHeader(l).obsMHz[1]);
}

void runLayout(const Layout& l)
{
    SCOPED_TRACE(l.name);
    const std::string dir = freshDir("peakint_generated");
    const std::vector<GeneratedPeak> peaks = peaksFor(l.n0, l.n1);
    std::vector<Plane> planes;
    for (int k = 0; k < 3; ++k) {
        planes.push_back(planeFor(l.n0, l.n1, k));
        writeFile(dir + "/s" + std::to_string(k) + ".dat", l.bytes(planes[k], l));
    }
    std::vector<ListedPeak> listed;
    for (const GeneratedPeak& p : peaks) {
        // Listed a third of a point off the peak, with a box of 4 x 3 points.
        ListedPeak entry;
        entry.number = std::to_string(p.number);
        entry.label = "{" + p.label + "}";
        // The listed position is 0.3 point off the peak in each dimension. Peak 22 is also listed
        // one dimension-2 spectral width low, so it must be folded back before its box is found.
        entry.ppm1 = l.ppm(l, 0, p.i + 0.3);
        entry.ppm2 = l.ppm(l, 1, p.j - 0.3) - p.foldWidths * widthPpm(l);
        // The listed widths are the shift spans of 4 points in dimension 1 and 3 points in
        // dimension 2.
        entry.width1 = l.ppm(l, 0, 0) - l.ppm(l, 0, 4);
        entry.width2 = l.ppm(l, 1, 0) - l.ppm(l, 1, 3);
        listed.push_back(entry);
    }
    writeFile(dir + "/peaks.xpk", peakListText(listed));
    // Tolerances of about 1.5 points.
    const double hz1 = 1.5 * (l.ppm(l, 0, 0) - l.ppm(l, 0, 1)) * 600;
    const double hz2 = 1.5 * (l.ppm(l, 1, 0) - l.ppm(l, 1, 1)) * 60;
    writeFile(dir + "/peak.in", "BOXSIZE 2 1\nTOLERANCE " + std::to_string(hz1 * 1.4) + " " +
                                    std::to_string(hz2 * 1.4) +
                                    "\nPEAKLIST peaks.xpk\nSPECTRUM s0.dat\nSPECTRUM s1.dat\n"
                                    "SPECTRUM s2.dat\n");
    const RunResult r = runProgram(PEAKINT_BIN, {"-abs", "-i", "peak.in", "-o", "peak.out"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // stderr must match exactly: in byte-swapped layouts a notice for each of the four files read,
    // with the fold warning after the first.
    const std::string notice = l.big ? "Correcting data for apparent byte-swap.\n" : "";
    EXPECT_EQ(r.err, notice + "WARNING: Peak 3 folded 1 times in the indirect dimension.\n" +
                         notice + notice + notice);
    const std::vector<std::vector<Row>> blocks = parseTables(readFile(dir + "/peak.out"));
    ASSERT_EQ(blocks.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(blocks[k].size(), peaks.size());
        for (std::size_t n = 0; n < peaks.size(); ++n) {
            const GeneratedPeak& p = peaks[n];
            const Row& row = blocks[k][n];
            // The expected column follows the shift in spectrum 1, while j never moves, so the
            // folded peak is expected at its true point.
            const int i = p.i + (k == 1 ? p.shift : 0);
            double sum = boxSum(planes[k], i, p.j, kH1, kH2);
            // With -abs, every peak except the one whose label contains "noise" is compared by
            // absolute value. The noise peak keeps its negative sign.
            if (p.label.find("noise") == std::string::npos) sum = std::fabs(sum);
            SCOPED_TRACE("spectrum " + std::to_string(k) + " peak " + p.label);
            // The number is expected right-aligned behind two spaces.
            EXPECT_EQ(row.number, "  " + std::to_string(p.number));
            EXPECT_EQ(row.label, p.label);
            EXPECT_EQ(row.intensity, defaultFormat(sum));
            const double want1 = l.ppm(l, 0, i), want2 = l.ppm(l, 1, p.j);
            EXPECT_NEAR(row.ppm1, want1, printedTolerance(want1));
            EXPECT_NEAR(row.ppm2, want2, printedTolerance(want2));
        }
    }
}

}  // namespace

// These cover partial tiles (100 points in tiles of 64 leave 28 marker points per tile row), both
// byte orders, and a tile that spans all of dimension 2 (8x24 on 40x24).
TEST(PeakintGenerated, NMRViewTiledSpectra)
{
    const Layout layouts[] = {
        {"view 100x50 tiles 64x32", 100, 50, viewBytes, viewPpm, 64, 32, 0, 0, false},
        {"view 100x50 tiles 64x32 swapped", 100, 50, viewBytes, viewPpm, 64, 32, 0, 0, true},
        {"view 37x29 tiles 16x8 swapped", 37, 29, viewBytes, viewPpm, 16, 8, 0, 0, true},
        {"view 40x24 tiles 8x24", 40, 24, viewBytes, viewPpm, 8, 24, 0, 0, false},
    };
    for (const Layout& l : layouts) runLayout(l);
}

TEST(PeakintGenerated, NMRPipeQuadratureLayouts)
{
    // These cover each quadrature flag pairing, which changes the filler after each row and the
    // header row count, in both byte orders.
    const Layout layouts[] = {
        {"pipe flags 0 0", 60, 36, pipeBytes, pipePpm, 0, 0, 0, 0, false},
        {"pipe flags 0 0 swapped", 60, 36, pipeBytes, pipePpm, 0, 0, 0, 0, true},
        {"pipe flags 1 0", 48, 30, pipeBytes, pipePpm, 0, 0, 1, 0, false},
        {"pipe flags 0 1 swapped", 48, 30, pipeBytes, pipePpm, 0, 0, 0, 1, true},
        {"pipe flags 1 1", 64, 40, pipeBytes, pipePpm, 0, 0, 1, 1, false},
        {"pipe flags 1 1 swapped", 64, 40, pipeBytes, pipePpm, 0, 0, 1, 1, true},
    };
    for (const Layout& l : layouts) runLayout(l);
}
