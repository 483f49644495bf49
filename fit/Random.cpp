#include "Random.h"

#include <chrono>
#include <cmath>

namespace {

std::uint32_t clockSeed()
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ns.count());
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
    do {
        u = 2.0 * canonical(gen) - 1.0;
        v = 2.0 * canonical(gen) - 1.0;
        r = u * u + v * v;
    } while (r > 1.0 || r == 0.0);
    double m = std::sqrt(-2.0 * std::log(r) / r);
    kept = u * m;
    hasKept = true;
    return v * m * stddev + mean;
}
