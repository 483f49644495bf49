#ifndef KIVAR_FUNC_SIG_H
#define KIVAR_FUNC_SIG_H

#include <vector>

#include "Data.h"

// Two-state transitions over one x value (analytic derivatives).
double fsig(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fsig_boltz(const Data& point, double* p, std::vector<double>& dyda,
                  const std::vector<bool>& fixed);

#endif
