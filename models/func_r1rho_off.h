#ifndef KIVAR_FUNC_R1RHO_OFF_H
#define KIVAR_FUNC_R1RHO_OFF_H

#include <vector>

#include "Data.h"

// R1rho with an off-resonance spin lock: fast exchange in the effective field
// (analytic derivatives) and the two-site form after Miloushev and Palmer
// (forward differences).
double fR1rho_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_off_0(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_off_1(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_off_2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Miloushev(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Value of R1RHO_MILOUSHEV alone; writes nothing into dyda.
double R1rho_Miloushev(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
