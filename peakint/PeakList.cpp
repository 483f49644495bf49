#include "PeakList.h"

#include "Fatal.h"
#include "Numbers.h"
#include "Spectrum.h"
#include "Tokenizer.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

namespace {

// Data lines hold the peak number in column 0 and the status in column 17.
const int kStatusColumn = 17;

}  // namespace

void Peak::toPoints(const Spectrum& spectrum)
{
    for (int d = 0; d < 2; ++d) {
        position[d] = spectrum.ppmToIndex(position[d], d);
        bounds[d] = spectrum.ppmToPoints(bounds[d], d);
    }
}

PeakList::PeakList() : labelColumn(0), positionColumns{0, 0}, widthColumns{0, 0} {}

int PeakList::read(const std::string& file, const Spectrum& spectrum, bool verbose)
{
    std::ifstream in(file);
    if (!in || isDirectory(file)) fatal("ERROR: Unable to open '" + file + "'\n");
    fileName = file;
    // A line that cannot be held or read must not end the list early: the
    // stream passes the failure on (memory to the driver, reading here).
    in.exceptions(std::ios::badbit);
    try {
        readHeader(in);
        readPeaks(in, spectrum);
    } catch (const std::ios_base::failure&) {
        fatal("ERROR: Unable to read '" + file + "'\n");
    }
    in.close();
    if (verbose) std::cout << count() << " peaks found\n\n";
    return count();
}

void PeakList::readHeader(std::istream& in)
{
    Tokenizer tokenizer;
    skipLines(in, 1);
    tokenizer.readLine(in);
    const std::string name1 = tokenizer.getString(0);
    const std::string name2 = tokenizer.getString(1);
    skipLines(in, 3);
    tokenizer.readLine(in);
    // Data lines start with the peak number, which has no title: a title's
    // data column is one past its place in the title line.
    auto dataColumn = [&](const std::string& title) {
        const int k = tokenizer.findColumn(title);
        if (k < 0)
            fatal("ERROR: Column '" + title + "' not found in the peak list '" + fileName + "'\n");
        return k + 1;
    };
    columnTitles[0] = name1 + ".P";
    columnTitles[1] = name1 + ".B";
    columnTitles[2] = name2 + ".P";
    columnTitles[3] = name2 + ".B";
    labelColumn = dataColumn(name1 + ".L");
    positionColumns[0] = dataColumn(columnTitles[0]);
    widthColumns[0] = dataColumn(columnTitles[1]);
    positionColumns[1] = dataColumn(columnTitles[2]);
    widthColumns[1] = dataColumn(columnTitles[3]);
}

void PeakList::readPeaks(std::istream& in, const Spectrum& spectrum)
{
    Tokenizer tokenizer;
    int lineNumber = 6;
    while (in && tokenizer.readLine(in)) {
        ++lineNumber;
        if (tokenizer.getString(kStatusColumn) == "-1") continue;  // deleted peak
        // Every column is looked up before any number is judged: a line too
        // short for a column gives the column-range message first.
        const std::string numberText = tokenizer.getString(0);
        const std::string labelText = tokenizer.getString(labelColumn);
        const int columns[4] = {positionColumns[0], widthColumns[0], positionColumns[1],
                                widthColumns[1]};
        for (int column : columns) tokenizer.checkColumn(column);

        const std::string where =
            "ERROR: Line " + std::to_string(lineNumber) + " of '" + fileName + "': ";
        Peak peak;
        const IntegerRead numberRead = tokenizer.getInt(0, peak.number);
        if (numberRead != IntegerRead::ok)
            fatal(where + unreadInteger("the number column", numberText, numberRead));
        peak.label = replaceAll(replaceAll(labelText, "{", ""), "}", "");
        if (peak.label == "?") peak.label = numberText + ".tmp";
        double* values[4] = {&peak.position[0], &peak.bounds[0], &peak.position[1],
                             &peak.bounds[1]};
        for (int c = 0; c < 4; ++c)
            if (!tokenizer.getFloat(columns[c], *values[c]))
                fatal(where + malformedNumber("column '" + columnTitles[c] + "'",
                                              tokenizer.getString(columns[c]), false));
        peak.toPoints(spectrum);
        // Windows are folded and searched in points; they must be numbers.
        for (int d = 0; d < 2; ++d)
            if (!std::isfinite(peak.position[d]) || !std::isfinite(peak.bounds[d]))
                fatal(where + "peak position or width is not a finite number.\n");
        peaks.push_back(peak);
    }
}

void PeakList::skipLines(std::istream& in, int n)
{
    for (int k = 0; k < n; ++k) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

std::string PeakList::replaceAll(std::string text, const std::string& search,
                                 const std::string& replacement)
{
    if (search.empty()) return text;
    std::size_t p = 0;
    while ((p = text.find(search, p)) != std::string::npos) {
        text.replace(p, search.size(), replacement);
        p += replacement.size();
    }
    return text;
}
