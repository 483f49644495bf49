#ifndef KIVAR_EXP_TERM_H
#define KIVAR_EXP_TERM_H

#include <cfloat>
#include <cmath>

// amplitude*exp(exponent) for the exponential terms of a model: an
// exponential that underflows contributes 0 (a finished decay), a zero
// amplitude contributes 0 even where exp alone would overflow, and only a
// product that really overflows is infinite.
inline double expTerm(double amplitude, double exponent)
{
    // log(DBL_MAX): the largest exponent whose exp is finite.
    const double largestExponent = 709.782712893384;
    if (amplitude == 0.0) return 0.0;
    if (exponent <= largestExponent) return amplitude * std::exp(exponent);
    // exp(exponent) overflows; a small amplitude may bring it back.
    double half = std::exp(0.5 * exponent);
    if (half <= DBL_MAX) return amplitude * half * half;
    return std::copysign(std::exp(exponent + std::log(std::fabs(amplitude))), amplitude);
}

#endif
