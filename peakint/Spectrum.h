#ifndef PEAKINT_SPECTRUM_H
#define PEAKINT_SPECTRUM_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// One two-dimensional spectrum of the run, in NMRView or NMRPipe format and
// in either byte order: sizes, referencing and the data matrix.
// Dimension 1 (index 0) is the direct dimension; shifts fall as the point
// index grows: point i of dimension d lies at
// edgePpm[d] - (i+1)*hzPerPoint[d]/obsMHz[d] ppm.
class Spectrum {
public:
    enum { kNMRPipe = 1, kNMRView = 2 };

    Spectrum();

    void open(const std::string& file, bool verbose);
    void read(const std::string& file, bool verbose);
    void allocate();

    void readNMRViewHeader(std::istream& in);
    void parseNMRViewHeader(const unsigned char* header);
    void readNMRViewData(std::istream& in);
    void checkNMRViewByteOrder(const unsigned char* header);
    void checkNMRViewDimensions(const unsigned char* header) const;
    void checkNMRViewUnits(const unsigned char* header) const;

    void readNMRPipeHeader(std::istream& in);
    void detectNMRPipeByteOrder(const unsigned char* header);
    void checkNMRPipeDimensions(const unsigned char* header) const;
    void parseNMRPipeHeader(const unsigned char* header);
    int nmrPipeSkipBytes() const;
    void readNMRPipeData(std::istream& in);

    void print(std::ostream& out) const;
    int size(int d) const { return sizes[d]; }

    double ppmToHz(double v, int d) const { return v * obsMHz[d]; }
    double hzToPpm(double v, int d) const { return v / obsMHz[d]; }
    double ppmToPoints(double v, int d) const { return v * obsMHz[d] / hzPerPoint[d]; }
    double pointsToPpm(double v, int d) const { return v * hzPerPoint[d] / obsMHz[d]; }
    double hzToPoints(double v, int d) const { return v / hzPerPoint[d]; }
    double pointsToHz(double v, int d) const { return v * hzPerPoint[d]; }
    double ppmOffsetToIndex(double v, int d) const { return v * obsMHz[d] / hzPerPoint[d] - 1; }
    double indexToPpmOffset(double v, int d) const { return (1 + v) * hzPerPoint[d] / obsMHz[d]; }
    double hzOffsetToIndex(double v, int d) const { return v / hzPerPoint[d] - 1; }
    double indexToHzOffset(double v, int d) const { return (1 + v) * hzPerPoint[d]; }
    double ppmToPpmOffset(double v, int d) const { return edgePpm[d] - v; }
    double ppmToIndex(double v, int d) const
    {
        return (edgePpm[d] - v) * obsMHz[d] / hzPerPoint[d] - 1;
    }
    double indexToPpm(double v, int d) const
    {
        return edgePpm[d] - (1 + v) * hzPerPoint[d] / obsMHz[d];
    }

    int format;
    bool byteSwapped;
    std::vector<int> sizes;
    std::vector<double> obsMHz;
    std::vector<double> hzPerPoint;
    std::vector<double> edgePpm;
    std::vector<std::string> nuclei;
    std::vector<int> blockSizes;
    std::vector<int> quadFlags;
    std::vector<std::vector<double>> data;

    // The file whose header was read last (for messages), and the layout
    // that the first spectrum fixed for the whole run.
    std::string fileName;
    std::vector<int> runSizes;
    std::vector<int> runBlockSizes;
    std::vector<int> runQuadFlags;

private:
    std::uint32_t headerWord(const unsigned char* header, int offset) const;
    float headerFloat(const unsigned char* header, int offset) const;
    int pipeInt(const unsigned char* header, int word, const std::string& what) const;
    void readHeaderBytes(std::istream& in, unsigned char* header) const;
    void setReferencing(int d, double swHz, double edge);
    void checkUsable(int d) const;
    void checkRunLayout() const;
    // Ends the run, before anything is allocated for the data, when the file
    // is shorter than its header says; the message is the one the reading
    // would give where the data run out.
    void checkDataSize() const;
    void storePipeRows(const unsigned char* rows, std::size_t firstRow, std::size_t rowCount,
                       std::size_t rowBytes);
    [[noreturn]] void reportPipeShortRead(std::size_t row, std::size_t bytesInRow) const;
};

#endif
