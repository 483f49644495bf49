/*
 * Creates Mersenne Twister generators seeded through a replaceable function pointer, which
 * defaults to the clock, and draws Gaussian numbers from them by the polar method. freshGenerator
 * reads the current seed source on each call, and setSeedSource changes that source for every
 * later call. PolarNormal carries state between calls on the same generator.
 */
#include "Random.h"

#include <time.h>

#include <cmath>
#include <cstdint>

namespace {

// The low 32 bits of the real-time clock in nanoseconds, read with the
// program's own call (a 64-bit time_t in every build).
std::uint32_t clockSeed()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(now.tv_nsec);
    // Only the low 32 bits are kept, so the seed wraps every 2^32 ns, about 4.29 seconds.
    return static_cast<std::uint32_t>(ns);
}

std::uint32_t (*seedSource)() = clockSeed;

double canonical(std::mt19937& gen)
{
    return std::generate_canonical<double, 53>(gen);
}

}  // namespace

std::mt19937 freshGenerator()
{
    return std::mt19937(seedSource());
}

void setSeedSource(std::uint32_t (*source)())
{
    seedSource = source ? source : clockSeed;
}

double PolarNormal::operator()(std::mt19937& gen)
{
    if (hasKept) {
        hasKept = false;
        return kept * stddev + mean;
    }
    double u, v, r;
    // The loop rejects pairs outside the unit disc and also the origin, where log(r)/r could not
    // be computed.
    do {
        u = 2.0 * canonical(gen) - 1.0;
        v = 2.0 * canonical(gen) - 1.0;
        r = u * u + v * v;
    } while (r > 1.0 || r == 0.0);
    double m = std::sqrt(-2.0 * std::log(r) / r);
    // The second deviate is stored unscaled, so mean and stddev are applied when it is returned.
    kept = u * m;
    hasKept = true;
    return v * m * stddev + mean;
}
