#pragma once
// The settings an engine takes when it is built: the run's worker count, the rate categories and
// the search options, made once from the run state and handed on by the engine to the objects it
// builds (its likelihood trees, its model, its threads). The defaults are those of an engine made
// without a run (tests, benchmarks, a session record read back).

#include <cstdint>

namespace orva {

class TAnalysisInfo;

struct TEngineSettings {
  // Below 1: every processor (the default of an engine made without a run). An engine clamps the
  // count to the processor count.
  std::int32_t NoOfThreads = 0;
  // The discrete gamma categories of the model test's candidates.
  std::int32_t NoOfGammaCats = 5;
  // The tree search: the rearrangement depth, the initial-tree method (0 NJ, 1 BioNJ, 2 ME, 3 MP,
  // 4 the automatic choice) and the branch-swap filter in standard errors.
  std::int32_t SearchLevel = 2;
  std::int32_t InitialTreeMethod = 4;
  double MLBLensFilter = 3.5;
  // The fits: iterations at most, and the change of the log likelihood that ends one.
  std::int32_t MaxIter = 20;
  double DeltaL = 1e-6;
};

// What every likelihood engine of a run takes: the run's worker count (at least 1) and its
// branch-swap filter (an unset 0 or an absent -1 keeps the default).
TEngineSettings EngineSettingsOf(const TAnalysisInfo& Info);
// A tree search's: the above with the tree pack's search level (3 SPR fast, 5 SPR extensive,
// else 1) and the run's initial-tree method.
TEngineSettings SearchSettingsOf(const TAnalysisInfo& Info);
// A model test's: the above (EngineSettingsOf) with the run's initial-tree method and the
// category count of the options (when they give one) for the candidates.
TEngineSettings ModelTestSettingsOf(const TAnalysisInfo& Info);

}  // namespace orva
