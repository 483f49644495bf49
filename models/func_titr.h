#ifndef KIVAR_FUNC_TITR_H
#define KIVAR_FUNC_TITR_H

#include <vector>

#include "Data.h"

// Chemical shift of an observed species A during a titration with B: two
// closed-form binding isotherms and nine exchange models whose shift is the
// eigenvalue followed along the titration.
double ftitr_classic2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_classicself(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind2l(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind3l(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind3f(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind4d(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind4d3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind4fl(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind4fl2(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double ftitr_bind4fl3(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
