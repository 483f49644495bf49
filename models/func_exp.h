#ifndef KIVAR_FUNC_EXP_H
#define KIVAR_FUNC_EXP_H

#include <vector>

#include "Data.h"

// Exponent limits of the exponential models: below expLow the exponential
// has decayed to nothing (it contributes 0 to the value and derivatives),
// above expHigh it overflows (the model returns +inf).
constexpr double expLow = -708.3964185322641;
constexpr double expHigh = 709.782712893384;

double fconst(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fline(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fexp2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fexp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fgauss(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fgauss2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
