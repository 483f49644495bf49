#ifndef KIVAR_DATA_H
#define KIVAR_DATA_H

#include <vector>

// One data point of a run.
struct Data {
    int set = 0;                 // set id of its data set
    std::vector<double> x;       // x values, as many as the model's dimX
    std::vector<int> index;      // index digits (or the single value 0)
    double y = 0.0;              // measured value
    double dy = 1.0;             // experimental error (1.0 with errors off)
    std::vector<int> map;        // per parameter slot: the Elem id it uses
    double w = 1.0;              // weight, 1/dy
};

// The one signature of every model function: value at point; with a non-empty
// dyda also the derivative of each (non-fixed) slot k at dyda[point.map[k]].
using ModelFunc = double (*)(const Data& point, double* p,
                             std::vector<double>& dyda,
                             const std::vector<bool>& fixed);

#endif
