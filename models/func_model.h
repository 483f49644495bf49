#ifndef KIVAR_FUNC_MODEL_H
#define KIVAR_FUNC_MODEL_H

#include <vector>

#include "Data.h"

// Kinetic decays of a site at position n (x[2]) of a chain of N sites (x[1])
// with time x[0]; "Model10" and "Model20" also read two concentrations x[3]
// and x[4].
double fmodel0(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmodel1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmodel2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmodel10(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmodel20(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Value-only workers of fmodel10 and fmodel20.
double model10(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double model20(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
