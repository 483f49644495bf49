#ifndef KIVAR_FUNC_MQCPMG_H
#define KIVAR_FUNC_MQCPMG_H

#include <vector>

#include "Data.h"

// CPMG relaxation dispersion of the six coherences of a 15N-1H pair
// (x: 1/tcp, T, T of MQCPMG_Richards, field factor, coherence code).
//
// Value-only workers (R2eff including R20).
double mqcpmg_richards(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_richards_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_richards_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_matrix2_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_matrix2_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_matrix3_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double mqcpmg_matrix3_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Registered models: the workers with forward-difference derivatives and
// d/dR20 = 1.
double fmqcpmg_richards(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_richards_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_richards_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_matrix2_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_matrix2_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_matrix3_p(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fmqcpmg_matrix3_k(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Ends the run: the coherence code is not 0 to 5.
[[noreturn]] void check_spin();

#endif
