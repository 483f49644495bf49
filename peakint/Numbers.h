#ifndef PEAKINT_NUMBERS_H
#define PEAKINT_NUMBERS_H

#include <string>

// Numbers in the text files, read the way strtol (automatic base) and strtod
// read them: the longest leading part that forms a number counts, and a
// text without one reads as 0.

// Integer; values beyond int are held at the nearest int limit, so that
// 32-bit and 64-bit builds read alike.
int readInt(const std::string& text);

double readDouble(const std::string& text);

// A double rounded to single precision; beyond the float range it becomes
// an infinity of the same sign.
double roundToFloat(double value);

#endif
