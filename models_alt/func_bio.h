#ifndef KIVAR_FUNC_BIO_H
#define KIVAR_FUNC_BIO_H

#include <vector>

#include "Data.h"

// Two tied exponentials with an offset, and inversion recovery (analytic
// derivatives).
double f2exp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fsire(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
