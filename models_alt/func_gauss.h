#ifndef KIVAR_FUNC_GAUSS_H
#define KIVAR_FUNC_GAUSS_H

#include <vector>

#include "Data.h"

// Gaussian with an offset, A*exp(-B*x^2) + C (analytic derivatives).
double fgauss_offset(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>& fixed);

#endif
