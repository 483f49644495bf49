#ifndef KIVAR_FUNC_CLEANEX_H
#define KIVAR_FUNC_CLEANEX_H

#include <vector>

#include "Data.h"

// Build-up of amide magnetisation by exchange with water in a CLEANEX
// experiment, as a function of the mixing time (analytic derivatives).
double fcleanex(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
