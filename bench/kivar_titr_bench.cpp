// Cost of the titration exchange models per data point: value and value-with-
// derivative sweeps over a titration series in input order, as the fitting
// engine makes them (one eigen-decomposition per evaluation).
#include <benchmark/benchmark.h>

#include <vector>

#include "Data.h"
#include "func_titr.h"

namespace {

struct Series {
    std::vector<Data> points;
    std::vector<double> par;
    std::vector<bool> fixed;
};

// A 0-5 equivalent titration of 0.2 mM A at 800 MHz.
Series makeSeries(std::vector<double> par)
{
    Series s;
    s.par = std::move(par);
    s.fixed.assign(s.par.size(), false);
    for (int k = 0; k <= 40; ++k) {
        Data d;
        d.x = {5.0 * 2e-4 * k / 40, 2e-4, 0.0, 800.0};
        for (size_t j = 0; j < s.par.size(); ++j) d.map.push_back(static_cast<int>(j));
        s.points.push_back(d);
    }
    return s;
}

void sweep(benchmark::State& state, ModelFunc f, Series s, bool derivatives)
{
    std::vector<double> dyda(derivatives ? s.par.size() : 0);
    std::vector<double> p = s.par;
    for (auto _ : state) {
        double sum = 0;
        for (const Data& d : s.points) sum += f(d, p.data(), dyda, s.fixed);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.points.size()));
}

void BM_TitrBind2(benchmark::State& state)
{
    sweep(state, ftitr_bind2, makeSeries({1e8, 300.0, 8.0, -0.6, 1.0, 1.0, 1.0}), state.range(0) != 0);
}
BENCHMARK(BM_TitrBind2)->Arg(0)->Arg(1);

void BM_TitrBind4d(benchmark::State& state)
{
    sweep(state, ftitr_bind4d,
          makeSeries({1e8, 1e3, 5e7, 2e3, 300.0, 200.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}),
          state.range(0) != 0);
}
BENCHMARK(BM_TitrBind4d)->Arg(0)->Arg(1);

void BM_TitrBind4fl(benchmark::State& state)
{
    sweep(state, ftitr_bind4fl,
          makeSeries({1e8, 1e3, 5e7, 2e3, 800.0, 300.0, 8.0, 0.4, -0.3, 1.0, 1.0, 1.0, 1.0}),
          state.range(0) != 0);
}
BENCHMARK(BM_TitrBind4fl)->Arg(0)->Arg(1);

}  // namespace
