#ifndef PEAKINT_SETTINGS_H
#define PEAKINT_SETTINGS_H

#include <iosfwd>
#include <string>
#include <vector>

// What the command line and the input file say: file names, box half
// widths, search tolerances, the free FIELD and PARAMETERS texts and the two
// switches. Filled once by init, read-only afterwards.
class Settings {
public:
    Settings();

    bool init(int argc, char** argv);
    [[noreturn]] void usage(int status) const;
    void parseArguments(int argc, char** argv);
    void readInputFile();
    int readLine(std::istream& in);
    // readLine for the input file: false at its end; a read failure ends the run.
    bool readLineOf(std::istream& in);
    bool isComment(char c) const;
    bool isKeyword(const char* keyword) const;

    void setField(int lineNumber);
    void setPeakList(int lineNumber);
    void setTolerance(int lineNumber);
    void setBoxSize(int lineNumber);
    void setSpectrum(int lineNumber);

    bool verbose() const { return verboseMode; }
    bool absolute() const { return absoluteMode; }
    int boxSize(int d) const { return boxHalfWidth[d]; }
    double tolerance1() const { return toleranceHz[0]; }
    double tolerance2() const { return toleranceHz[1]; }
    int spectrumCount() const { return static_cast<int>(spectrumFiles.size()); }
    const std::string& spectrumFile(int k) const { return spectrumFiles[k]; }
    const std::string& peakListFile() const { return peakListFileName; }
    const std::string& outputFile() const { return outputFileName; }
    const std::string& inputFile() const { return inputFileName; }

    void writeField(std::ostream& out) const;
    void writeSpectrum(int k, std::ostream& out) const;
    void writeParameters(int k, std::ostream& out) const;

    bool verboseMode;
    bool firstSpectrumLine;
    bool absoluteMode;
    int tokenCount;
    std::vector<int> boxHalfWidth;
    int spectrumTokenCount;
    double toleranceHz[2];
    std::string fieldText;
    std::string inputFileName;
    std::string outputFileName;
    std::string peakListFileName;
    std::vector<std::string> spectrumFiles;
    std::vector<std::string> tokens;
    std::vector<std::string> parameters1;
    std::vector<std::string> parameters2;

private:
    // Token k as one whole number (an integer that an int holds); any other
    // token ends the run with a message naming the line, the keyword and the
    // token.
    int intToken(int k, int lineNumber, const char* keyword) const;
    double doubleToken(int k, int lineNumber, const char* keyword) const;
    void appendParameter(std::vector<std::string>& list, const std::string& token,
                         int lineNumber);
};

#endif
