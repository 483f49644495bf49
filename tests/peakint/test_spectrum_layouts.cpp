// The README's chapter on the spectrum file layouts is enough to write a
// spectrum that peakint reads: the test writes NMRView and NMRPipe files
// byte by byte, in both byte orders and with every quadrature layout, taking
// the field positions from the chapter's tables and the data order and the
// point-to-ppm conversion from its text, and checks the positions and box
// sums that the real program reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DocExamples.h"
#include "RunProgram.h"

namespace {

const char* const kChapter = "peakint: spectrum file layouts";

// The section of the chapter headed "### " + heading, up to the next one.
std::string section(const std::string& heading)
{
    const std::string chapter = chapterText(sourceFile("README.md"), kChapter);
    const size_t start = chapter.find("\n### " + heading + "\n");
    if (start == std::string::npos) return "";
    const size_t end = chapter.find("\n### ", start + 1);
    return chapter.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> cellsOf(const std::string& row)
{
    std::vector<std::string> cells;
    std::istringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) {
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

// The offsets of a section's table rows, keyed by the text of one column.
std::map<std::string, int> offsetsByColumn(const std::string& text, size_t keyColumn)
{
    std::map<std::string, int> offsets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "| ") != 0) continue;
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() <= keyColumn || cells[0].empty() || !std::isdigit(cells[0][0])) continue;
        offsets[cells[keyColumn]] = std::stoi(cells[0]);
    }
    return offsets;
}

// The offset of the row whose key column starts with key.
int offsetOf(const std::map<std::string, int>& offsets, const std::string& key)
{
    for (const auto& [text, offset] : offsets)
        if (text.compare(0, key.size(), key) == 0) return offset;
    ADD_FAILURE() << "README chapter '" << kChapter << "' has no table row for '" << key << "'";
    return 0;
}

// A file's bytes, every word put in the chosen byte order.
class FileImage {
public:
    FileImage(size_t size, bool bigEndian) : bytes(size, 0), big(bigEndian) {}
    void word(size_t at, std::uint32_t w)
    {
        for (int k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<char>(w >> (big ? 24 - 8 * k : 8 * k));
    }
    void integer(size_t at, std::int32_t v) { word(at, static_cast<std::uint32_t>(v)); }
    void real(size_t at, float f)
    {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        word(at, w);
    }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }

private:
    std::vector<char> bytes;
    bool big;
};

// Values that peakint must never read: tile filler and skipped words.
const float kFiller = 5000.0f;

struct Axis {
    int points;
    float sf, sw;
    float refpt, ref;  // NMRView
    float orig;        // NMRPipe
};

const Axis kAxes[2] = {{20, 600.13f, 1500.0f, 4.0f, 8.6f, 3900.0f},
                       {13, 60.82f, 1216.4f, 6.0f, 118.0f, 6900.0f}};

// The shift of point i by the chapter's formula of each format.
double viewPpm(const Axis& a, double i)
{
    return a.ref + (a.refpt - i) * a.sw / (static_cast<double>(a.points) * a.sf);
}

double pipePpm(const Axis& a, double i)
{
    return (a.orig + a.sw * (a.points - 1 - i) / a.points) / a.sf;
}

struct Plane {
    std::vector<float> v = std::vector<float>(kAxes[0].points * kAxes[1].points, 0.0f);
    float& at(int i, int j) { return v[static_cast<size_t>(j) * kAxes[0].points + i]; }
    float at(int i, int j) const { return v[static_cast<size_t>(j) * kAxes[0].points + i]; }
};

struct Peak {
    const char* label;
    int i, j;
    float height;
};

// Peaks whose 3 x 3 boxes cross the borders of the NMRView tiles of 8 x 5
// points, one of them negative and one in the last, partly filled tiles.
const Peak kPeaks[] = {{"a", 8, 5, 900.0f}, {"b", 17, 10, -700.0f}, {"c", 3, 2, 400.0f}};

// Each peak with neighbours of smaller, distinct size and the peak's sign.
Plane peakPlane()
{
    Plane p;
    for (const Peak& k : kPeaks)
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                const float size = di == 0 && dj == 0 ? std::fabs(k.height) : 10.0f + 3 * di + dj;
                p.at(k.i + di, k.j + dj) = k.height < 0 ? -size : size;
            }
    return p;
}

float boxSum(const Plane& p, const Peak& k)
{
    float sum = 0;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) sum += p.at(k.i + di, k.j + dj);
    return sum;
}

std::string nmrViewFile(const Plane& plane, bool big)
{
    const std::string text = section("NMRView files");
    EXPECT_NE(text.find("starts at byte 1024 + 128·d"), std::string::npos);
    const std::map<std::string, int> field = offsetsByColumn(text, 2);
    const int tile[2] = {8, 5};
    int tiles[2];
    for (int d = 0; d < 2; ++d) tiles[d] = (kAxes[d].points + tile[d] - 1) / tile[d];
    const size_t values = static_cast<size_t>(tiles[0]) * tiles[1] * tile[0] * tile[1];
    FileImage f(2048 + 4 * values, big);
    f.integer(offsetOf(field, "magic number"), 0x3418ABCD);
    f.integer(offsetOf(field, "number of dimensions"), 2);
    for (int d = 0; d < 2; ++d) {
        const size_t block = 1024 + 128 * d;
        const Axis& a = kAxes[d];
        f.integer(block + offsetOf(field, "size N"), a.points);
        f.integer(block + offsetOf(field, "tile size"), tile[d]);
        f.real(block + offsetOf(field, "spectrometer frequency"), a.sf);
        f.real(block + offsetOf(field, "spectral width"), a.sw);
        f.real(block + offsetOf(field, "reference point"), a.refpt);
        f.real(block + offsetOf(field, "reference shift"), a.ref);
        f.integer(block + offsetOf(field, "reference unit"), 3);
    }
    for (size_t k = 0; k < values; ++k) f.real(2048 + 4 * k, kFiller);
    const int b0 = tile[0], b1 = tile[1];
    for (int j = 0; j < kAxes[1].points; ++j)
        for (int i = 0; i < kAxes[0].points; ++i) {
            const size_t n = (static_cast<size_t>(j / b1) * tiles[0] + i / b0) * b0 * b1 +
                             (j % b1) * b0 + i % b0;
            f.real(2048 + 4 * n, plane.at(i, j));
        }
    return f.text();
}

// flag1 and flag2: the quadrature flags of dimensions 1 and 2 (1 real).
std::string nmrPipeFile(const Plane& plane, bool big, int flag1, int flag2)
{
    const std::map<std::string, int> word = offsetsByColumn(section("NMRPipe files"), 1);
    const int n0 = kAxes[0].points, n1 = kAxes[1].points;
    const int recordWords = n0 * (flag1 + flag2 == 0 ? 4 : flag1 + flag2 == 1 ? 2 : 1);
    FileImage f(2048 + 4 * static_cast<size_t>(n1) * recordWords, big);
    auto put = [&](const char* name, float v) { f.real(4 * offsetOf(word, name), v); };
    put("FDMAGIC", 0);
    put("FDDIMCOUNT", 2);
    put("FDF2QUADFLAG", static_cast<float>(flag1));
    put("FDF1QUADFLAG", static_cast<float>(flag2));
    put("FDSIZE", static_cast<float>(n0));
    put("FDSPECNUM", static_cast<float>(flag1 + flag2 == 0 ? 2 * n1 : n1));
    put("FDF2SW", kAxes[0].sw), put("FDF2ORIG", kAxes[0].orig), put("FDF2OBS", kAxes[0].sf);
    put("FDF1SW", kAxes[1].sw), put("FDF1ORIG", kAxes[1].orig), put("FDF1OBS", kAxes[1].sf);
    for (int j = 0; j < n1; ++j)
        for (int k = 0; k < recordWords; ++k)
            f.real(2048 + 4 * (static_cast<size_t>(j) * recordWords + k),
                   k < n0 ? plane.at(k, j) : kFiller);
    return f.text();
}

std::string number(double v)
{
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

// Each peak listed one point downfield of it in dimension 1 and one point
// upfield in dimension 2, with a search window of 2.5 points.
std::string peakList(double (*ppm)(const Axis&, double))
{
    std::string text = "label dataset sw sf\nHN N15\nlayout.nv\n{1500 1216.4}\n{600.13 60.82}\n"
                       "HN.L HN.P HN.W HN.B HN.E HN.J HN.U N15.L N15.P N15.W N15.B N15.E N15.J "
                       "N15.U vol int stat comment flag0\n";
    int n = 0;
    for (const Peak& k : kPeaks) {
        double width[2];
        for (int d = 0; d < 2; ++d) width[d] = std::fabs(ppm(kAxes[d], 2.5) - ppm(kAxes[d], 0));
        text += std::to_string(n++) + " {" + k.label + "} " + number(ppm(kAxes[0], k.i - 1)) +
                " 0.02 " + number(width[0]) + " ++ 0.000 {?} {?} " + number(ppm(kAxes[1], k.j + 1)) +
                " 0.3 " + number(width[1]) + " ++ 0.000 {?} 0.0 0.0 0 {?} 0\n";
    }
    return text;
}

// The table rows that peakint writes for the peaks at their points.
std::string expectedRows(const Plane& plane, double (*ppm)(const Axis&, double))
{
    std::ostringstream rows;
    int n = 0;
    for (const Peak& k : kPeaks)
        rows << "  " << n++ << "\t" << k.label << "\t" << ppm(kAxes[0], k.i) << "\t"
             << ppm(kAxes[1], k.j) << "\t" << static_cast<double>(boxSum(plane, k)) << "\n";
    return rows.str();
}

std::string tableRows(const std::string& output)
{
    std::istringstream in(output);
    std::string line, rows;
    while (std::getline(in, line))
        if (line.compare(0, 2, "  ") == 0) rows += line + "\n";
    return rows;
}

struct LayoutCase {
    const char* name;
    bool pipe;
    bool bigEndian;
    int flag1, flag2;  // NMRPipe quadrature flags of dimensions 1 and 2
};

// The build machines are little-endian: big-endian files are the reversed ones.
const LayoutCase kCases[] = {
    {"nmrview_little_endian", false, false, 0, 0},
    {"nmrview_big_endian", false, true, 0, 0},
    {"nmrpipe_real", true, false, 1, 1},
    {"nmrpipe_direct_complex", true, false, 0, 1},
    {"nmrpipe_indirect_complex", true, false, 1, 0},
    {"nmrpipe_both_complex", true, false, 0, 0},
    {"nmrpipe_big_endian_both_complex", true, true, 0, 0},
};

}  // namespace

TEST(SpectrumLayouts, FilesWrittenFromTheReadmeGiveThePeaksWrittenIntoThem)
{
    const Plane plane = peakPlane();
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string dir = freshDir(c.name);
        const auto ppm = c.pipe ? pipePpm : viewPpm;
        writeFile(dir + "/layout.sp", c.pipe ? nmrPipeFile(plane, c.bigEndian, c.flag1, c.flag2)
                                             : nmrViewFile(plane, c.bigEndian));
        writeFile(dir + "/peaks.xpk", peakList(ppm));
        writeFile(dir + "/run.in", "FIELD 600\nBOXSIZE 1\nPEAKLIST peaks.xpk\nSPECTRUM layout.sp\n");
        const RunResult r = runProgram(PEAKINT_BIN, {"-i", "run.in", "-o", "run.out"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        // The notice comes at both readings of the first spectrum's header.
        const std::string swapped = "Correcting data for apparent byte-swap.\n";
        EXPECT_EQ(r.err, c.bigEndian ? swapped + swapped : "");
        EXPECT_EQ(tableRows(readFile(dir + "/run.out")), expectedRows(plane, ppm));
    }
}
