#ifndef KIVAR_RANDOM_H
#define KIVAR_RANDOM_H

#include <cstdint>
#include <random>

// Every draw uses a new Mersenne Twister seeded from the system clock: the
// low 32 bits of its count of nanoseconds since the epoch.
std::mt19937 freshGenerator();

// For tests: replace the clock as the seed source (nullptr restores it).
void setSeedSource(std::uint32_t (*source)());

// Gaussian numbers by the polar method; the second value of each pair is
// kept for the next call.
struct PolarNormal {
    double mean = 0.0;
    double stddev = 1.0;
    double kept = 0.0;
    bool hasKept = false;

    double operator()(std::mt19937& gen);
};

#endif
