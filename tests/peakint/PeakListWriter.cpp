/*
 * Builds NMRView-style peak-list text: a fixed header for the HN and N15 dimensions, then one line
 * per ListedPeak in the order given. peakListText only joins the other two, so an empty vector
 * gives the header alone.
 */
#include "PeakListWriter.h"

#include <cstdio>

std::string peakListHeader()
{
    return "label dataset sw sf\n"
           "HN N15\n"
           "test.nv\n"
           "{8000.0 2000.0}\n"
           "{600.0 60.8}\n"
           " HN.L HN.P HN.W HN.B HN.E HN.J HN.U N15.L N15.P N15.W N15.B N15.E N15.J N15.U"
           " vol int stat comment flag0\n";
}

// Each double is printed with %.9g, which is enough digits for a float-precision value to read
// back unchanged. The other columns are fixed literals, and the peak number is used again in the
// N15 label "{number.N}".
std::string peakLine(const ListedPeak& p)
{
    char numbers[4][40];
    std::snprintf(numbers[0], sizeof numbers[0], "%.9g", p.ppm1);
    std::snprintf(numbers[1], sizeof numbers[1], "%.9g", p.width1);
    std::snprintf(numbers[2], sizeof numbers[2], "%.9g", p.ppm2);
    std::snprintf(numbers[3], sizeof numbers[3], "%.9g", p.width2);
    return p.number + " " + p.label + " " + numbers[0] + " 0.020 " + numbers[1] +
           " ++ 0.000 {?} {" + p.number + ".N} " + numbers[2] + " 0.300 " + numbers[3] +
           " ++ 0.000 {?} 1.0e5 8.0e4 " + p.status + " {?} 0\n";
}

std::string peakListText(const std::vector<ListedPeak>& peaks)
{
    std::string text = peakListHeader();
    for (const ListedPeak& p : peaks) text += peakLine(p);
    return text;
}
