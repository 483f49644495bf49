#ifndef PEAKINT_NUMBERS_H
#define PEAKINT_NUMBERS_H

#include <string>

// Numbers in the text files: a token is read only when it is one number as
// strtol (automatic base) or strtod reads it, with nothing before or after
// it; for any other token the readers say so and leave value alone.

// How a token reads as an integer: one whole integer that an int holds,
// no integer, or one beyond int (on every word size).
enum class IntegerRead { ok, malformed, outOfRange };

IntegerRead readInt(const std::string& text, int& value);

bool readDouble(const std::string& text, double& value);

// The end of a message about a token that is no number: what (a keyword or
// a column) + " has a malformed integer '" + token + "'.\n" (or "number").
std::string malformedNumber(const std::string& what, const std::string& token, bool integer);

// The same for an integer token that did not read: the malformed message,
// or what + " has an out-of-range integer '" + token + "'.\n".
std::string unreadInteger(const std::string& what, const std::string& token, IntegerRead read);

// A double rounded to single precision; beyond the float range it becomes
// an infinity of the same sign.
double roundToFloat(double value);

#endif
