#ifndef KIVAR_FUNC_CPMG3_H
#define KIVAR_FUNC_CPMG3_H

#include <vector>

#include "Data.h"

// Three-state CPMG models: R2eff of a nucleus exchanging among states A, B
// and C as a function of the pulse rate 1/tcp, from the numerical double-echo
// propagator of the 3x3 Bloch-McConnell matrix.

// Registered models: value, and derivatives by forward differences (R20: 1).
double fcpmg_matrix3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_temp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_temp3linear(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_temp3folked(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind3a(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind3b(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind3c_1F2B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fcpmg_bind3c_2F1B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Value-only workers of the models above (dyda and fixed are ignored).
double cpmg_matrix3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_temp3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_temp3linear(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_temp3folked(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_bind3a(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_bind3b(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_bind3c_1F2B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double cpmg_bind3c_2F1B(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Steady-state populations pops[3], eigenvalues lambda (3 complex), right
// eigenvectors V and their inverse Vinv (3x3 complex) of the exchange-
// relaxation matrix with shifts wB, wC of B and C relative to A (rad/s).
// A non-finite matrix leaves NaN in the outputs. Returns false when the
// decomposition is not sound (not finite, or a singular V whose warning
// has been written).
bool prep_R2mat(double* pops, double* lambda, double* V, double* Vinv, double wB, double wC,
                double kAB, double kBA, double kBC, double kCB, double kCA, double kAC,
                double R2A, double R2B, double R2C);

// Exchange contribution to R2eff at pulse rate nu from the decomposition above.
double calc_R2(double nu, const double* pops, const double* lambda, const double* V,
               const double* Vinv);

// C -> B rate that closes the cycle A-B-C in detailed balance,
// kab·kbc·kca/(kba·kac). A vanishing kba or kac drives it beyond every
// other rate, up to overflow; it is then held at 1e200/s, where C empties
// into B at once and R2eff has met its limit to rounding. kba = 0 or
// kac = 0 keep no finite rate.
double cycleClosingRate(double kab, double kba, double kbc, double kca, double kac);

// Free partner concentration L of CPMG_bind3c_1F2B (A free, B and C bound)
// for total protein A0 and total partner L0.
double free_partner_1F2B(double A0, double L0, double kon1, double koff1, double kon2,
                         double koff2, double k12, double k21);

// Free partner concentration L of CPMG_bind3c_2F1B (A and B free, C bound);
// +infinity where no non-negative finite concentration exists.
double free_partner_2F1B(double A0, double L0, double kon1, double koff1, double kon2,
                         double koff2, double k12, double k21);

#endif
