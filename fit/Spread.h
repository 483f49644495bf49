#ifndef KIVAR_SPREAD_H
#define KIVAR_SPREAD_H

// Running mean and sum of squared deviations of a stream of values
// (Welford's update). Each value's deviation is taken from the mean so far,
// so values far from zero lose none of their spread's digits to
// cancellation, and equal values leave the sum at exactly 0.
struct RunningSpread {
    int count = 0;
    double mean = 0.0;
    double squares = 0.0;  // sum of squared deviations from the mean

    void add(double v)
    {
        ++count;
        const double before = v - mean;
        mean += before / count;
        squares += before * (v - mean);
    }
};

#endif
