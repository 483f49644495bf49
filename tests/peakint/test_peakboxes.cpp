// Peak boxes: folding of the first search windows, the search for the
// extreme point, the box sums, recentring and the output table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "PeakBoxes.h"
#include "PeakList.h"
#include "Settings.h"
#include "Spectrum.h"

namespace {

// The folding rule as plain loops: whole spectral widths up while the lower
// end is below 0, then down while the upper end is above the width.
int loopFold(double& lo, double& hi, int n)
{
    int count = 0;
    while (lo < 0) {
        lo += n;
        hi += n;
        --count;
    }
    while (hi > n) {
        lo -= n;
        hi -= n;
        ++count;
    }
    return count;
}

// A 10 x 8 spectrum of zeros with 1 Hz per point.
Spectrum smallSpectrum()
{
    Spectrum s;
    // Rows of data are indexed by the dimension 1 point (0 to 9) and columns by the dimension 2
    // point (0 to 7), so data[a][b] is point a in dimension 1 and point b in dimension 2.
    s.sizes = {10, 8};
    s.obsMHz = {100.0, 10.0};
    s.hzPerPoint = {1.0, 1.0};
    s.edgePpm = {5.0, 50.0};
    s.data.assign(10, std::vector<double>(8, 0.0));
    return s;
}

// Holds what one search gives: the dimension 1 and 2 centres cut to whole points, the box sum of
// the single peak, and everything written to stderr.
struct Found {
    int p, q;
    double sum;
    std::string err;
};

Found search(const Spectrum& s, double lo1, double hi1, double lo2, double hi2, int h1 = 0,
             int h2 = 0)
{
    // One peak. ranges[0] holds the dimension 1 window and ranges[1] the dimension 2 window; h1
    // and h2 are the box half-widths that the BoxSums test checks.
    PeakBoxes boxes(1, 10.0, 10.0);
    boxes.ranges[0][0].setLimits(lo1, hi1);
    boxes.ranges[1][0].setLimits(lo2, hi2);
    testing::internal::CaptureStderr();
    boxes.integrate(0, 0, s, h1, h2);
    const std::string err = testing::internal::GetCapturedStderr();
    // The search window is left as it was.
    EXPECT_EQ(boxes.ranges[0][0].lo, lo1);
    EXPECT_EQ(boxes.ranges[1][0].hi, hi2);
    // After integrate the centre holds the chosen extreme point, so casting it to int gives that
    // point's index.
    return {static_cast<int>(boxes.ranges[0][0].center), static_cast<int>(boxes.ranges[1][0].center),
            boxes.intensity[0], err};
}

std::string emptyWarning(int dimension)
{
    // The dimension in the message counts from 1, so an empty dimension 1 window (ranges[0]) gives
    // emptyWarning(1).
    return "WARNING: No data points are contained within the box for peak #0\n"
           "The box was modified to contain the nearest two data points in the dimension " +
           std::to_string(dimension) + ".\n";
}

}  // namespace

TEST(PeakintBoxes, FoldingMatchesTheLoopRule)
{
    struct Case {
        double lo, hi;
    };
    const int n = 512;
    // Among the cases: {-1, 600} is lifted once to {511, 1111}, then lowered twice to {-513, 87},
    // so a window wider than the spectrum can end with its lower end below 0. {0, 512} is left
    // alone because hi == n is not above n, and the reversed {3, 2} never enters either loop.
    const Case cases[] = {{-10.5, -2.5}, {515, 520},  {0, 512},     {-0.0, 5},     {-1024, -1000},
                          {-1, 600},     {1100, 1200}, {-3000, -2990}, {510, 514}, {100, 2000},
                          {-5, 1e4},     {-512, -500}, {511.5, 512.5}, {3, 2}, {1e6, 1e6 + 3}};
    for (const Case& c : cases) {
        double lo = c.lo, hi = c.hi;
        const int count = loopFold(lo, hi, n);
        for (int d = 0; d < 2; ++d) {
            PeakBoxes boxes(3, 10.0, 10.0);
            // The centre is set before the limits and must still be 7.5 afterwards, which shows
            // that folding moves only the limits.
            boxes.ranges[d][2].setCenter(7.5);
            boxes.ranges[d][2].setLimits(c.lo, c.hi);
            testing::internal::CaptureStderr();
            if (d == 0)
                boxes.foldDirect(2, n);
            else
                boxes.foldIndirect(2, n);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(boxes.ranges[d][2].lo, lo) << c.lo << " " << c.hi;
            EXPECT_EQ(boxes.ranges[d][2].hi, hi) << c.lo << " " << c.hi;
            EXPECT_EQ(boxes.ranges[d][2].center, 7.5);
            // The count is negative when the window moved up: {-10.5, -2.5} becomes {501.5, 509.5}
            // with count -1.
            EXPECT_EQ(boxes.folds[d][2], count) << c.lo << " " << c.hi;
            // The warning prints the absolute count and is empty when nothing folded; a single
            // fold reads "1 times".
            const std::string expected =
                count == 0 ? ""
                           : "WARNING: Peak 2 folded " + std::to_string(std::abs(count)) +
                                 (d == 0 ? " times in the direct dimension.\n"
                                         : " times in the indirect dimension.\n");
            EXPECT_EQ(err, expected) << c.lo << " " << c.hi;
        }
    }
}

TEST(PeakintBoxes, FoldingExamples)
{
    PeakBoxes boxes(2, 10.0, 10.0);
    boxes.ranges[1][0].setLimits(-10.5, -2.5);
    boxes.ranges[1][1].setLimits(515, 520);
    testing::internal::CaptureStderr();
    // Each call folds only the indirect window of the given peak and writes its own warning line,
    // in call order.
    boxes.foldIndirect(0, 512);
    boxes.foldIndirect(1, 512);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Peak 0 folded 1 times in the indirect dimension.\n"
              "WARNING: Peak 1 folded 1 times in the indirect dimension.\n");
    EXPECT_EQ(boxes.ranges[1][0].lo, 501.5);
    EXPECT_EQ(boxes.ranges[1][0].hi, 509.5);
    EXPECT_EQ(boxes.folds[1][0], -1);
    EXPECT_EQ(boxes.ranges[1][1].lo, 3.0);
    EXPECT_EQ(boxes.ranges[1][1].hi, 8.0);
    EXPECT_EQ(boxes.folds[1][1], 1);
}

TEST(PeakintBoxes, SearchFindsTheExtremePoint)
{
    Spectrum s = smallSpectrum();
    // The value 100 at point 2 is outside the first two windows, but the reversed window [2.5,
    // 4.5] in the third search reaches it.
    s.data[2][3] = 100;  // outside the windows below
    s.data[4][3] = 9;
    s.data[3][3] = 8;
    // An empty window [3.2, 3.8] searches points 3 and 4.
    Found f = search(s, 3.2, 3.8, 2, 5);
    EXPECT_EQ(f.p, 4);
    EXPECT_EQ(f.q, 3);
    EXPECT_EQ(f.sum, 9);
    EXPECT_EQ(f.err, emptyWarning(1));
    // Neither 4.1 to 4.9 nor 3.5 to 3.7 holds a whole point, so both windows are widened. The
    // dimension 1 warning comes before the dimension 2 one, and the search still lands on the 9 at
    // (4, 3).
    f = search(s, 4.1, 4.9, 3.5, 3.7);
    EXPECT_EQ(f.p, 4);
    EXPECT_EQ(f.q, 3);
    EXPECT_EQ(f.err, emptyWarning(1) + emptyWarning(2));
    // A reversed window is searched between its ends.
    f = search(s, 4.5, 2.5, 3, 3);
    EXPECT_EQ(f.p, 2);
    EXPECT_EQ(f.err, emptyWarning(1));
}

TEST(PeakintBoxes, TiesAndSigns)
{
    struct Case {
        std::vector<std::pair<std::pair<int, int>, double>> values;
        int p, q;
    };
    const Case cases[] = {
        // Equal maxima: the one met first, dimension 1 outer.
        {{{{3, 1}, 7}, {{2, 5}, 7}}, 2, 5},
        {{{{3, 6}, 7}, {{3, 1}, 7}}, 3, 1},
        // Minimum -5 and maximum 5: the maximum; -6 and 5: the minimum.
        {{{{1, 1}, -5}, {{6, 6}, 5}}, 6, 6},
        {{{{1, 1}, -6}, {{6, 6}, 5}}, 1, 1},
        {{{{1, 1}, -6}, {{6, 6}, -6}}, 1, 1},
        // All zero: the first point.
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        Spectrum s = smallSpectrum();
        for (const auto& v : c.values) s.data[v.first.first][v.first.second] = v.second;
        // The window 0..9 by 0..7 covers the whole matrix and holds whole points in both
        // dimensions, so no warning is expected.
        const Found f = search(s, 0, 9, 0, 7);
        EXPECT_EQ(f.p, c.p);
        EXPECT_EQ(f.q, c.q);
        EXPECT_EQ(f.err, "");
    }
}

TEST(PeakintBoxes, OnlyPointsInsideTheMatrixAreSearched)
{
    Spectrum s = smallSpectrum();
    s.data[9][7] = 3;
    s.data[0][0] = 2;
    s.data[8][6] = 1;
    struct Case {
        double lo1, hi1, lo2, hi2;
        int p, q;
    };
    const Case cases[] = {
        {8, 10, 6, 8, 9, 7},               // upper ends one past the last point
        {12, 15, 9.5, 11, 9, 7},           // wholly beyond the end: the edge point
        {-7, -2, -3, -1, 0, 0},            // wholly below 0
        {-1e300, 1e300, -1e300, 1e300, 9, 7},
        {-HUGE_VAL, HUGE_VAL, -HUGE_VAL, 6.5, 0, 0},
        {7.5, 8.5, 5.5, 6.5, 8, 6},
    };
    for (const Case& c : cases) {
        const Found f = search(s, c.lo1, c.hi1, c.lo2, c.hi2);
        EXPECT_EQ(f.p, c.p) << c.lo1;
        EXPECT_EQ(f.q, c.q) << c.lo1;
    }
}

TEST(PeakintBoxes, BoxSums)
{
    Spectrum s = smallSpectrum();
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 8; ++b) s.data[a][b] = 0.1 * a + 0.01 * b + (a == 5 && b == 4 ? 10 : 0);
    // No clamping is done here, so each box used stays inside the matrix: half-widths 4 and 3
    // around (5, 4) reach rows 1..9 and columns 1..7.
    auto boxSum = [&](int p, int q, int h1, int h2) {
        double sum = 0.0;
        for (int a = p - h1; a <= p + h1; ++a)
            for (int b = q - h2; b <= q + h2; ++b) sum += s.data[a][b];
        return sum;
    };
    EXPECT_EQ(search(s, 4, 6, 3, 5, 0, 0).sum, s.data[5][4]);
    EXPECT_EQ(search(s, 4, 6, 3, 5, 2, 1).sum, boxSum(5, 4, 2, 1));
    EXPECT_EQ(search(s, 4, 6, 3, 5, 4, 3).sum, boxSum(5, 4, 4, 3));
    EXPECT_EQ(search(s, 4, 6, 3, 5, 0, 3).sum, boxSum(5, 4, 0, 3));
}

TEST(PeakintBoxes, SetupAndRecentring)
{
    Spectrum s = smallSpectrum();
    s.hzPerPoint = {2.0, 0.5};
    PeakList peaks;
    peaks.peaks.resize(2);
    peaks.peaks[0].position[0] = 4.5;
    peaks.peaks[0].bounds[0] = 3.0;
    peaks.peaks[0].position[1] = 2.0;
    peaks.peaks[0].bounds[1] = 1.0;
    peaks.peaks[1].position[0] = -2.0;  // folds into the spectrum
    peaks.peaks[1].bounds[0] = 2.0;
    peaks.peaks[1].position[1] = 5.0;
    peaks.peaks[1].bounds[1] = 0.0;
    // The tolerances come out in points as 3.0 / 2.0 = 1.5 and 1.25 / 0.5 = 2.5. The setup windows
    // are position ± bounds / 2: for peak 0 that is 4.5 ± 1.5 and 2.0 ± 0.5.
    PeakBoxes boxes(2, 3.0, 1.25);
    testing::internal::CaptureStderr();
    boxes.setup(s, peaks);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Peak 1 folded 1 times in the direct dimension.\n");
    EXPECT_EQ(boxes.tolerancePoints[0], 1.5);
    EXPECT_EQ(boxes.tolerancePoints[1], 2.5);
    EXPECT_EQ(boxes.ranges[0][0].lo, 3.0);
    EXPECT_EQ(boxes.ranges[0][0].hi, 6.0);
    EXPECT_EQ(boxes.ranges[1][0].lo, 1.5);
    EXPECT_EQ(boxes.ranges[1][0].hi, 2.5);
    // Peak 1 spans -3 to -1 in dimension 1 and is lifted by the 10-point size to 7 to 9, recorded
    // as -1 folds. Its centre keeps the unfolded -2.
    EXPECT_EQ(boxes.ranges[0][1].center, -2.0);
    EXPECT_EQ(boxes.ranges[0][1].lo, 7.0);
    EXPECT_EQ(boxes.ranges[0][1].hi, 9.0);
    EXPECT_EQ(boxes.folds[0][1], -1);
    boxes.ranges[0][0].setCenter(4);
    boxes.ranges[1][1].setCenter(7);
    // Recentring uses the tolerance as the half-width, not the peak bounds: 4 ± 1.5 and 7 ± 2.5.
    // The upper end 9.5 passes the 8-point dimension unchanged.
    boxes.recenter(2);
    EXPECT_EQ(boxes.ranges[0][0].lo, 2.5);
    EXPECT_EQ(boxes.ranges[0][0].hi, 5.5);
    EXPECT_EQ(boxes.ranges[1][1].lo, 4.5);
    EXPECT_EQ(boxes.ranges[1][1].hi, 9.5);  // not folded
}

TEST(PeakintBoxes, TableLines)
{
    Settings settings;
    settings.fieldText = "600";
    settings.spectrumFiles = {"a.ft2", "b.ft2"};
    settings.spectrumTokenCount = 2;
    Spectrum s = smallSpectrum();
    s.obsMHz = {400.0, 40.0};
    s.hzPerPoint = {8.0, 2.0};
    s.edgePpm = {10.0, 131.0};
    PeakList peaks;
    const char* labels[] = {"12.tmp", "noise 1", "Noise", "a noise-ref", "x"};
    const int numbers[] = {12, -3, 0, 7, 1000000};
    for (int i = 0; i < 5; ++i) {
        Peak peak;
        peak.number = numbers[i];
        peak.label = labels[i];
        peaks.peaks.push_back(peak);
    }
    PeakBoxes boxes(5, 10, 10);
    // In absolute mode -1234567 prints as 1.23457e+06 and -0.0 as 0. In the expected rows "noise
    // 1" keeps its -0.5 while "Noise" loses its sign.
    boxes.intensity = {-1234567.0, -0.5, -2.25e-5, 3.0, -0.0};
    const double centers[5][2] = {{0, 0}, {9, 7}, {4, 2}, {3, 1}, {1, 6}};
    for (int i = 0; i < 5; ++i) {
        boxes.ranges[0][i].setCenter(centers[i][0]);
        boxes.ranges[1][i].setCenter(centers[i][1]);
    }
    // Shifts: 10 - (i+1)*0.02 and 131 - (j+1)*0.05.
    const std::string rows[2] = {
        "  12\t12.tmp\t9.98\t130.95\t-1.23457e+06\n"
        "  -3\tnoise 1\t9.8\t130.6\t-0.5\n"
        "  0\tNoise\t9.9\t130.85\t-2.25e-05\n"
        "  7\ta noise-ref\t9.92\t130.9\t3\n"
        "  1000000\tx\t9.96\t130.65\t-0\n",
        "  12\t12.tmp\t9.98\t130.95\t1.23457e+06\n"
        "  -3\tnoise 1\t9.8\t130.6\t-0.5\n"
        "  0\tNoise\t9.9\t130.85\t2.25e-05\n"
        "  7\ta noise-ref\t9.92\t130.9\t3\n"
        "  1000000\tx\t9.96\t130.65\t0\n"};
    for (bool absolute : {false, true}) {
        settings.absoluteMode = absolute;
        std::ostringstream first, second;
        // Only the table for index 0 carries the FIELD line and the "#" line. Each table names its
        // spectrum file counting from 1 and ends with a blank line.
        boxes.writeTable(0, first, settings, s, peaks);
        boxes.writeTable(1, second, settings, s, peaks);
        EXPECT_EQ(first.str(), "# FIELD(MHz): 600\n#\n# SPECTRUM 1: a.ft2\n"
                               "# Num\tLabel\tPos1\tPos2\tInt\n" + rows[absolute] + "\n");
        EXPECT_EQ(second.str(), "# SPECTRUM 2: b.ft2\n# Num\tLabel\tPos1\tPos2\tInt\n" +
                                    rows[absolute] + "\n");
    }
}
