#ifndef KIVAR_LEVMAR_H
#define KIVAR_LEVMAR_H

#include <vector>

// Levenberg-Marquardt work area: curvature matrix (row r = alpha[r]) and
// gradient, addressed by fit positions so the free parameters lead.
class LevMar {
public:
    // n rows of n entries and n gradient entries; new entries are 0.0,
    // existing ones keep their values.
    void resize(int n);
    // Zeroes the leading n × n block and the first n gradient entries.
    void clear(int n);

    std::vector<std::vector<double>> alpha;
    std::vector<double> beta;
};

#endif
