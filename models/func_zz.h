#ifndef KIVAR_FUNC_ZZ_H
#define KIVAR_FUNC_ZZ_H

#include <vector>

#include "Data.h"

// Longitudinal (ZZ) exchange: decay of free-state magnetisation with the
// mixing time x[0].
double fzz_r1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fzz_bind2c(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Value-only worker of fzz_bind2c.
double zz_bind2c(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
