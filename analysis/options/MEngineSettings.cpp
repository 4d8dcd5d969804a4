/*
 * Copies a run's options into engine settings: EngineSettingsOf makes the common base, the other
 * two add to it, and unset values mostly keep the struct's defaults.
 */
#include "analysis/options/MEngineSettings.h"

#include <algorithm>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"

namespace orva {

TEngineSettings EngineSettingsOf(const TAnalysisInfo& Info) {
  TEngineSettings s;
  s.NoOfThreads = std::max(1, Info.NumThreads);
  if (Info.MLBLensFilter > 0) s.MLBLensFilter = Info.MLBLensFilter;
  return s;
}

TEngineSettings SearchSettingsOf(const TAnalysisInfo& Info) {
  TEngineSettings s = EngineSettingsOf(Info);
  const TTreePack* pack = Info.MyTreePack.get();
  // SPR fast wins when both flags are held. A run without a tree pack gets 1, not the struct's
  // default 2.
  s.SearchLevel = pack && pack->ContainsTreeType(ttSPRFast) ? 3 : pack && pack->ContainsTreeType(ttSPRExtensive) ? 5 : 1;
  s.InitialTreeMethod = Info.MLInitialTreesMethod;
  return s;
}

TEngineSettings ModelTestSettingsOf(const TAnalysisInfo& Info) {
  TEngineSettings s = EngineSettingsOf(Info);
  s.InitialTreeMethod = Info.MLInitialTreesMethod;
  // A count of 0 or -1 keeps the default of 5.
  if (Info.MyDistPack && Info.MyDistPack->NoOfGammaCategories > 0) s.NoOfGammaCats = Info.MyDistPack->NoOfGammaCategories;
  return s;
}

}  // namespace orva
