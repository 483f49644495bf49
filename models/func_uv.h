#ifndef KIVAR_FUNC_UV_H
#define KIVAR_FUNC_UV_H

#include <vector>

#include "Data.h"

// Absorbance time course of the reversible binding P + L <-> PL from no complex.
double fuv_bind2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
