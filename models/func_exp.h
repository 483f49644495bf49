#ifndef KIVAR_FUNC_EXP_H
#define KIVAR_FUNC_EXP_H

#include <vector>

#include "Data.h"

// Exponent guard shared by the exponential models: below expLow the value
// would underflow (the model returns -inf), above expHigh it overflows (+inf).
constexpr double expLow = -708.3964185322641;
constexpr double expHigh = 709.782712893384;

double fconst(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fline(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fexp2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fexp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fgauss(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fgauss2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
