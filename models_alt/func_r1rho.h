/*
 * Declares the spin-lock R1rho models: five rate forms in three variants each, plus value-only
 * workers for the two Palmer forms. Every function takes one data point, the parameter array p, a
 * derivative vector dyda and a per-parameter fixed mask. This is the same signature as fsig in
 * func_sig.cpp, which Funclib::Define_Func accepts as a model, so any of these can be passed
 * wherever that function type is expected.
 */
#ifndef KIVAR_FUNC_R1RHO_H
#define KIVAR_FUNC_R1RHO_H

#include <vector>

#include "Data.h"

// R1rho under a spin lock: constant, London, Kay, Palmer 2002 and Palmer 2005
// rates, each tilted (plain), on resonance (_on) and with the field and
// offset columns exchanged (_off). x = (nu1, offset, -, field factor) in Hz.
double fR1rho_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_const_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_const_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
// The London, Kay and Palmer rates repeat the constant rate's plain, _on and _off trio, so the
// suffix alone picks which x columns are read.
double fR1rho_London(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_London_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_London_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Kay(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Kay_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Kay_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer02(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer02_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer02_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer05(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer05_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double fR1rho_Palmer05_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

// Value-only workers of the Palmer models (derivative and mask ignored).
double R1rho_Palmer02(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
// The workers keep the full model signature even though they ignore dyda and fixed, so they fit
// any slot that takes a model function; each _on or _off worker matches the fR1rho_ function with
// the same suffix.
double R1rho_Palmer02_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double R1rho_Palmer02_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double R1rho_Palmer05(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double R1rho_Palmer05_on(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double R1rho_Palmer05_off(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
