// Costs of the discrete-gamma tables: filling them at start-up, and one category-rate query.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engines/gamma/GammaFuncs.h"

namespace {

void BM_GammaTablesStartUp(benchmark::State& state) {
  auto t = std::make_unique<orva::TGammaTables>();
  for (auto _ : state) {
    orva::FillGammaLnAlphaGrid(*t);
    orva::FillGammaBinRateTable(*t);
    orva::BuildGammaBinRateSplines(*t);
    benchmark::DoNotOptimize(t->GammaBinRateSplines[50][50]);
  }
}
BENCHMARK(BM_GammaTablesStartUp);

void BM_GetDiscreteGammaRates(benchmark::State& state) {
  orva::GammaFuncsInit();
  const int k = static_cast<int>(state.range(0));
  std::vector<double> rates(static_cast<std::size_t>(k));
  double alpha = 0.05;
  for (auto _ : state) {
    orva::GetDiscreteGammaRates(k, rates, alpha);
    benchmark::DoNotOptimize(rates.data());
    alpha = alpha > 200 ? 0.05 : alpha * 1.01;
  }
}
BENCHMARK(BM_GetDiscreteGammaRates)->Arg(4)->Arg(16)->Arg(100);

// A shape outside the grid is computed from the rule: rare, and much dearer.
void BM_GetDiscreteGammaRatesOutsideGrid(benchmark::State& state) {
  std::vector<double> rates(4);
  for (auto _ : state) {
    orva::GetDiscreteGammaRates(4, rates, 500.0);
    benchmark::DoNotOptimize(rates.data());
  }
}
BENCHMARK(BM_GetDiscreteGammaRatesOutsideGrid);

}  // namespace

BENCHMARK_MAIN();
