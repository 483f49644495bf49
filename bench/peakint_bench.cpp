// peakint over 50 spectra of 2048 x 512 points and 500 peaks, in each
// format, timed next to reading the same bytes with cat.
//
// usage: peakint_bench [work directory]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Each spectrum is 2048 x 512 four-byte values, 4 MiB plus a 2048-byte header, so the 50 spectra
// of one format come to about 200 MiB that both peakint and cat read.
const int kSpectra = 50;
const int kPeaks = 500;
const int kN0 = 2048;
const int kN1 = 512;
const int kRepeats = 3;

// Shared by the written headers and the peak list, so the ppm positions in the list land on the
// points where makePlane put the peaks.
struct Referencing {
    double obs[2] = {600.0, 60.8};
    double sw[2] = {8000.0, 2000.0};
    double origin[2] = {1000.0, 6000.0};  // Hz of the last point
    // Maps a point index of dimension d to ppm, the last point at origin and the first one
    // sw·(n-1)/n higher; for d = 0, index 2047 gives 1000/600 ≈ 1.667 ppm and index 0 gives (1000
    // + 7996.09)/600 ≈ 14.993 ppm.
    double ppm(int d, double index) const
    {
        const int n = d == 0 ? kN0 : kN1;
        return (origin[d] + (n - 1 - index) * sw[d] / n) / obs[d];
    }
};

struct PeakSpot {
    int i, j;
    double amplitude;
};

// Steps the caller's state in place and drops its low eight bits, returning a 24-bit value; fixed
// seeds make every run write the same peaks and noise.
std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Centres keep 8 points from each edge: i = 8 + (r mod 2032) spans 8 to 2039, so the ±5-point
// patch in makePlane stays inside the 2048 points; amplitudes run from 500 to 5499.
std::vector<PeakSpot> makePeaks()
{
    std::vector<PeakSpot> peaks;
    std::uint32_t state = 7;
    for (int k = 0; k < kPeaks; ++k) {
        const int i = 8 + static_cast<int>(nextRandom(state) % (kN0 - 16));
        const int j = 8 + static_cast<int>(nextRandom(state) % (kN1 - 16));
        peaks.push_back({i, j, 500.0 + nextRandom(state) % 5000});
    }
    return peaks;
}

// Plane values, index i + n0 * j, Gaussian peaks on noise.
std::vector<float> makePlane(const std::vector<PeakSpot>& peaks)
{
    std::vector<float> plane(static_cast<std::size_t>(kN0) * kN1);
    std::uint32_t state = 11;
    // Noise is uniform in steps of 0.01 from -10.00 to 9.99.
    for (float& v : plane) v = static_cast<float>(nextRandom(state) % 2000) / 100.0f - 10.0f;
    // Each peak adds an 11 x 11 Gaussian patch with 2σ² = 2.88, so σ = 1.2 points; at the corner
    // (5, 5) the factor is exp(-50/2.88), about 3e-8, and overlapping peaks add up.
    for (const PeakSpot& p : peaks)
        for (int dj = -5; dj <= 5; ++dj)
            for (int di = -5; di <= 5; ++di)
                plane[(p.i + di) + static_cast<std::size_t>(kN0) * (p.j + dj)] +=
                    static_cast<float>(p.amplitude * std::exp(-(di * di + dj * dj) / 2.88));
    return plane;
}

// Copies the value in host byte order, as both writers expect.
void putWord(std::vector<char>& bytes, std::size_t offset, std::uint32_t word)
{
    std::memcpy(&bytes[offset], &word, 4);
}

void putFloat(std::vector<char>& bytes, std::size_t offset, float value)
{
    std::memcpy(&bytes[offset], &value, 4);
}

// A 2048-byte header of 512 four-byte slots, zero except those set below, followed by the plane in
// its own order i + n0·j with every value multiplied by scale.
std::vector<char> pipeFile(const std::vector<float>& plane, const Referencing& r, float scale)
{
    std::vector<char> bytes(2048 + 4 * plane.size(), 0);
    putFloat(bytes, 4 * 9, 2.0f);
    putFloat(bytes, 4 * 55, 1.0f);
    putFloat(bytes, 4 * 56, 1.0f);
    putFloat(bytes, 4 * 99, float(kN0));
    putFloat(bytes, 4 * 100, float(r.sw[0]));
    putFloat(bytes, 4 * 101, float(r.origin[0]));
    putFloat(bytes, 4 * 119, float(r.obs[0]));
    putFloat(bytes, 4 * 218, float(r.obs[1]));
    putFloat(bytes, 4 * 219, float(kN1));
    putFloat(bytes, 4 * 229, float(r.sw[1]));
    putFloat(bytes, 4 * 249, float(r.origin[1]));
    for (std::size_t k = 0; k < plane.size(); ++k) putFloat(bytes, 2048 + 4 * k, plane[k] * scale);
    return bytes;
}

// NMRView with 64 x 32 tiles; the reference point is the last point.
std::vector<char> viewFile(const std::vector<float>& plane, const Referencing& r, float scale)
{
    // Besides the file-level words, one 128-byte block per dimension at 1024 and 1152 holds size,
    // tile size, frequency, sweep width, the reference point n-1 and its ppm, origin/obs.
    const int b0 = 64, b1 = 32;
    std::vector<char> bytes(2048 + 4 * plane.size(), 0);
    putWord(bytes, 0, 0x3418ABCDu);
    putWord(bytes, 24, 2);
    for (int d = 0; d < 2; ++d) {
        const std::size_t base = 1024 + 128 * d;
        const int n = d == 0 ? kN0 : kN1;
        putWord(bytes, base, n);
        putWord(bytes, base + 4, d == 0 ? b0 : b1);
        putFloat(bytes, base + 24, float(r.obs[d]));
        putFloat(bytes, base + 28, float(r.sw[d]));
        putFloat(bytes, base + 32, float(n - 1));
        putFloat(bytes, base + 36, float(r.origin[d] / r.obs[d]));
        putWord(bytes, base + 40, 3);
    }
    // Data follow tile by tile: 16 rows of 32 tiles of 64 x 32 points, each tile written row by
    // row, so one tile fills 8192 contiguous bytes.
    std::size_t offset = 2048;
    for (int t1 = 0; t1 < kN1 / b1; ++t1)
        for (int t0 = 0; t0 < kN0 / b0; ++t0)
            for (int jj = 0; jj < b1; ++jj)
                for (int ii = 0; ii < b0; ++ii, offset += 4)
                    putFloat(bytes, offset,
                             plane[(t0 * b0 + ii) + static_cast<std::size_t>(kN0) * (t1 * b1 + jj)] * scale);
    return bytes;
}

// A failed write ends the program with status 1 instead of timing a missing or short file.
void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
}

std::string peakList(const std::vector<PeakSpot>& peaks, const Referencing& r)
{
    std::string text = "label dataset sw sf\nHN N15\nbench\n{}\n{}\n"
                       " HN.L HN.P HN.W HN.B HN.E HN.J HN.U N15.L N15.P N15.W N15.B N15.E N15.J"
                       " N15.U vol int stat comment flag0\n";
    char line[400];
    // Four points' width in ppm per dimension, 4·8000/2048/600 ≈ 0.026 and 4·2000/512/60.8 ≈
    // 0.257, written after each peak's ppm value and the fixed 0.02.
    const double width0 = r.ppm(0, 0) - r.ppm(0, 4), width1 = r.ppm(1, 0) - r.ppm(1, 4);
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        std::snprintf(line, sizeof line,
                      "%zu {%zu.HN} %.6f 0.02 %.6f ++ 0.0 {?} {%zu.N} %.5f 0.3 %.5f ++ 0.0 {?} 1 1 0 {?} 0\n",
                      k, k, r.ppm(0, peaks[k].i), width0, k, r.ppm(1, peaks[k].j), width1);
        text += line;
    }
    return text;
}

// Returns the fastest of three wall-clock runs of a shell command, which damps scheduling noise; a
// nonzero exit status stops the whole benchmark.
double secondsOf(const std::string& command)
{
    double best = 1e30;
    for (int k = 0; k < kRepeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::cerr << "failed: " << command << "\n";
            std::exit(1);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

void benchFormat(const std::string& dir, const std::string& format, const std::vector<float>& plane,
                 const Referencing& r)
{
    // The input names the peak list and each spectrum by bare file name, which resolve because
    // peakint runs from inside dir.
    std::string input = "BOXSIZE 2 1\nPEAKLIST peaks.xpk\n";
    std::string files;
    for (int k = 0; k < kSpectra; ++k) {
        const std::string name = format + std::to_string(k) + ".dat";
        // Scales fall from 1.0 at k = 0 to 1 - 0.015·49 = 0.265 at k = 49, so no two spectra hold
        // identical data.
        const float scale = 1.0f - 0.015f * k;
        writeBytes(dir + "/" + name, format == "pipe" ? pipeFile(plane, r, scale) : viewFile(plane, r, scale));
        input += "SPECTRUM " + name + "\n";
        files += " '" + dir + "/" + name + "'";
    }
    writeBytes(dir + "/" + format + ".in", std::vector<char>(input.begin(), input.end()));
    const std::string cd = "cd '" + dir + "' && ";
    const std::string run = cd + "'" + PEAKINT_BIN + "' -i " + format + ".in -o " + format + ".out";
    const std::string cat = "cat" + files + " > /dev/null";
    // The first cat only loads the files into the page cache; its time is dropped so both timed
    // commands read from memory.
    secondsOf(cat);  // page cache warm
    const double catSeconds = secondsOf(cat);
    const double runSeconds = secondsOf(run);
    std::printf("%-8s peakint %8.3f s   cat %8.3f s   ratio %5.2f (goal <= 2)\n", format.c_str(),
                runSeconds, catSeconds, runSeconds / catSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    // A work directory on the command line replaces the default; mkdir's result is not checked, so
    // an existing directory is reused and one that cannot be made surfaces when writeBytes fails.
    const std::string dir = argc > 1 ? argv[1] : PEAKINT_BENCH_DIR;
    mkdir(dir.c_str(), 0755);
    const Referencing r;
    const std::vector<PeakSpot> peaks = makePeaks();
    // One plane and one peak list serve both formats, so their timings differ only by file layout.
    const std::vector<float> plane = makePlane(peaks);
    const std::string list = peakList(peaks, r);
    writeBytes(dir + "/peaks.xpk", std::vector<char>(list.begin(), list.end()));
    std::printf("peakint: %d spectra of %d x %d points, %d peaks (best of %d runs)\n", kSpectra, kN0,
                kN1, kPeaks, kRepeats);
    benchFormat(dir, "pipe", plane, r);
    benchFormat(dir, "view", plane, r);
    return 0;
}
