#ifndef PEAKINT_NUMBERS_H
#define PEAKINT_NUMBERS_H

#include <string>

// Numbers in the text files: a token is read only when it is one number as
// strtol (automatic base) or strtod reads it, with nothing before or after
// it; the readers give false for any other token and leave value alone.

// Integer; values beyond int are held at the nearest int limit, so that
// 32-bit and 64-bit builds read alike.
bool readInt(const std::string& text, int& value);

bool readDouble(const std::string& text, double& value);

// The end of a message about a token that is no number: what (a keyword or
// a column) + " has a malformed integer '" + token + "'.\n" (or "number").
std::string malformedNumber(const std::string& what, const std::string& token, bool integer);

// A double rounded to single precision; beyond the float range it becomes
// an infinity of the same sign.
double roundToFloat(double value);

#endif
