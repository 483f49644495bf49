#ifndef KIVAR_CALC_H
#define KIVAR_CALC_H

#include <cstddef>
#include <string>
#include <vector>

#include "Data.h"
#include "Spread.h"

// One derived quantity of the CALC list with its per-set running sums.
class OneCalc {
public:
    OneCalc(int type, const std::string& label, const Data& point);

    int type() const { return calcType; }
    const std::string& label() const { return calcLabel; }
    // The parameter slot that PB-type quantities read, -1 for none.
    int paramSlot() const;

    void prep(size_t nSets);
    void zero();
    void addVal(size_t set, double v);
    void addJack(size_t set, double v);
    void store(size_t set, double v);
    double mean(size_t set) const;
    double stdev(size_t set) const;
    double jackStdev(size_t set) const;

    int calcType;                 // REX 1, PB 2, PB_RDC 3, PB_MQ 4
    std::string calcLabel;
    std::vector<int> count;       // per set: accumulated values
    std::vector<double> sum;      // per set: their sum
    std::vector<double> sumsq;    // per set: sum of squares (jackknife: of deviations)
    std::vector<double> stored;   // per set: value at the plain fit
    std::vector<RunningSpread> spread;  // per set: the sample deviation's sums
    Data data;                    // the point at which the quantity is evaluated
};

// The CALC list and the jackknife and Monte Carlo requests.
class Calc {
public:
    Calc() = default;

    void Add(const std::string& type, const std::string& label,
             const std::vector<double>& x, const std::vector<int>& index);
    void prep(int nSets);
    void zero();

    size_t size() const { return calcs.size(); }
    const std::string& Label(size_t i) const { return calcs[i].label(); }
    Data& getData(size_t i) { return calcs[i].data; }

    double run(size_t i, const std::vector<double>& par, ModelFunc fn,
               const std::vector<std::vector<int>>& setIndexes);
    static int checkIndex(const std::vector<int>& index,
                          const std::vector<std::vector<int>>& setIndexes);

    void addVal(size_t set, size_t i, double v) { calcs[i].addVal(set, v); }
    void addJack(size_t set, size_t i, double v) { calcs[i].addJack(set, v); }
    void storeResult(size_t set, size_t i, double v) { calcs[i].store(set, v); }
    double calcMean(size_t set, size_t i) const { return calcs[i].mean(set); }
    double calcStdev(size_t set, size_t i) const { return calcs[i].stdev(set); }
    double calcJackStdev(size_t set, size_t i) const { return calcs[i].jackStdev(set); }

    void SetJack(int type) { jackType = type; }
    int getJackType() const { return jackType; }
    void SetMonte(int type, int iterations)
    {
        monteType = type;
        monteIter = iterations;
    }
    int getMonteType() const { return monteType; }
    int getMonteIter() const { return monteIter; }

    std::vector<OneCalc> calcs;
    int jackType = 0;   // 0 none, 1 JACK1, 2 JACK
    int monteType = 0;  // 0 none, 1 MONTE1, 2 MONTE
    int monteIter = 0;

private:
    std::vector<double> scratch;  // parameter values of a REX point
};

#endif
