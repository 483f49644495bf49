#include "Numbers.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

int readInt(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 0);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double readDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

double roundToFloat(double value)
{
    if (std::isnan(value)) return value;
    if (std::fabs(value) > FLT_MAX) return std::copysign(HUGE_VAL, value);
    return static_cast<float>(value);
}
