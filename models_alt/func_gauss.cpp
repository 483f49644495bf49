// The Gaussian with an offset of the alternative configuration.
#include "func_gauss.h"

#include <cmath>

#include "exp_term.h"

double fgauss_offset(const Data& point, double* p, std::vector<double>& dyda,
                     const std::vector<bool>&)
{
    double x2 = point.x[0] * point.x[0];
    double e = -p[1] * x2;
    // Far in the wings the Gaussian has decayed and only the offset is left.
    double value = expTerm(p[0], e) + p[2];
    if (!std::isfinite(value) || dyda.empty()) return value;
    dyda[point.map[0]] = std::exp(e);
    dyda[point.map[1]] = expTerm(-p[0] * x2, e);
    dyda[point.map[2]] = 1.0;
    return value;
}
