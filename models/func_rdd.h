/*
 * Entry points of the RDD models: each returns the model value at one data point and, when dyda is
 * non-empty, writes derivatives into the dyda slots named by point.map.
 */
#ifndef KIVAR_FUNC_RDD_H
#define KIVAR_FUNC_RDD_H

#include <vector>

#include "Data.h"

// Intensity differences between two constant-time CPMG pulse rates.
double frdd_const(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double frdd_meiboom(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double frdd_richards(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);
double frdd_rd(const Data& point, double* p, std::vector<double>& dyda, const std::vector<bool>& fixed);

#endif
