/*
 * Reads int and double tokens with strtoll (automatic base) and strtod, taking a token only when
 * the conversion consumes all of it, and builds messages for tokens that fail.
 */
#include "Numbers.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The conversion that stopped at end took the whole of text: it began at
// the first character (no blank skipped) and ended at the last.
bool tookWhole(const std::string& text, const char* end)
{
    // Empty text needs its own test, because its end pointer equals both its start and its end.
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) &&
           end == text.c_str() + text.size();
}

}  // namespace

IntegerRead readInt(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "0x1F" as 31 and "010" as 8; errno was cleared just before, so ERANGE comes
    // from this call alone.
    const long long number = std::strtoll(text.c_str(), &end, 0);
    if (!tookWhole(text, end)) return IntegerRead::malformed;
    // With a 32-bit int, "3000000000" sets no ERANGE in long long but still exceeds INT_MAX.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) return IntegerRead::outOfRange;
    value = static_cast<int>(number);
    return IntegerRead::ok;
}

bool readDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (!tookWhole(text, end)) return false;
    value = number;
    return true;
}

std::string malformedNumber(const std::string& what, const std::string& token, bool integer)
{
    return what + " has a malformed " + (integer ? "integer" : "number") + " '" + token + "'.\n";
}

std::string unreadInteger(const std::string& what, const std::string& token, IntegerRead read)
{
    if (read == IntegerRead::outOfRange)
        return what + " has an out-of-range integer '" + token + "'.\n";
    return malformedNumber(what, token, true);
}

double roundToFloat(double value)
{
    if (std::isnan(value)) return value;
    // Converting a double beyond FLT_MAX to float is undefined, so 1e300 becomes +inf here
    // instead.
    if (std::fabs(value) > FLT_MAX) return std::copysign(HUGE_VAL, value);
    return static_cast<float>(value);
}
