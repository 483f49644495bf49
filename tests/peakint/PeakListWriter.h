#ifndef PEAKINT_TEST_PEAKLIST_WRITER_H
#define PEAKINT_TEST_PEAKLIST_WRITER_H

// Peak lists in NMRView's text layout for the tests.

#include <string>
#include <vector>

struct ListedPeak {
    std::string number;
    std::string label;    // as written, braces included
    double ppm1 = 0, width1 = 0, ppm2 = 0, width2 = 0;
    std::string status = "0";
};

// The six header lines for the dimension names HN and N15: titles of the
// usual twenty columns (number, seven per dimension, volume, intensity,
// status, comment, flag).
std::string peakListHeader();

// One data line in the usual column order.
std::string peakLine(const ListedPeak& peak);

std::string peakListText(const std::vector<ListedPeak>& peaks);

#endif
