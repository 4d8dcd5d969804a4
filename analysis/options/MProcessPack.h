#pragma once
// The analysis request: an ordered list of at most 21 process types (kind of analysis, then
// method or scope, then a variant) with a few request fields, and the dispatcher that routes it
// to the command processor of its kind (IAnalysisRouter.h).

#include <array>
#include <cstdint>
#include <string>

#include "analysis/options/MDistPack.h"

namespace orva {

enum TProcessType : std::uint8_t {
  ppNone, ppInfer, ppNJ, ppME, ppUPGMA, ppMP, ppML, ppZtest, ppFisherExact, ppTajimaNeutrality,
  ppEstimateSelectionCodons, ppTajimaRelativeRate, ppMLClock, ppMLClockLocal, ppMLIQTree, ppRelTimeML,
  ppRelTimeBLens, ppRelTimeLS, ppAncSeq, ppModelSelML, ppSubPatternEstML, ppTsTvML, ppEstRateVarAmongSitesML,
  ppSubPatternEstMCL, ppTsTvMCL, ppEstRateBySite, ppDistTestPatternHomo, ppEstCompDist, ppEstDispIndex,
  ppDistEst, ppPairTaxa, ppWithinGpAvg, ppBetweenGpAvg, ppNetBetweenGpAvg, ppOverallMean, ppAvgInSubPops,
  ppAvgOverallPops, ppNevrix, ppInterPopDiversity, ppPorportionInterDiversity, ppAnalyzeUserTree,
  ppLeastSquares, ppOLSInteriorBranchTest, ppAlign, ppProfileAlignment, ppClustalW, ppMuscle,
  ppPredictLivingSeq, ppTuloxAncestInfer, ppInferGeneDups, ppCalcBlens, ppCalTest, ppFindClones,
  ppBuildTumorTree, ppCorrTestBlens, ppCorrTestML, ppSkipMinMax, ppEpML
};
inline constexpr int kProcessTypeCount = 58;

// Keyword used in default file names ("NJ", "distance_estimation"; empty for modifiers).
std::string ProcessTypeKeyword(TProcessType t);
// The identifier ("ppNone", "ppNevrix").
const char* ProcessTypeName(TProcessType t);

class TProcessPack {
 public:
  static constexpr int kMaxProcessTypes = 21;

  // Stores t in the next free slot; a request that already holds 21 types refuses with a message.
  void AddProcessType(TProcessType t);
  // t is among the types added.
  bool ContainsProcessType(TProcessType t) const;
  // t is in any of the 21 slots (so ppNone answers true while a slot is free).
  bool HasProcessType(TProcessType t) const;
  int NumUsedSlots() const;
  std::string DefaultResultFileName(const std::string& Suffix) const;

  // Predicates on the active data (IActiveDataState).
  bool HasSeqData() const;
  bool HasDistData() const;
  bool IsNucData() const;
  bool IsCodingData() const;
  // Amino-acid sequences, or protein-coding nucleotide sequences.
  bool IsAminoData() const;
  [[noreturn]] void RaiseMissingData(const std::string& Kind) const;
  // The data check of a distance request with Pack: a nucleotide model needs nucleotide data, an
  // amino-acid model amino-acid or protein-coding data, a synonymous/nonsynonymous model coding
  // data; otherwise the missing-data message (Kind "Nucleotide" or "Coding"). Sequence data are
  // needed in any case.
  void CheckDistanceData(const TDistPack& Pack) const;

  // Routes the request to its command processor (IAnalysisRouter); failures are exceptions.
  void PerformAnalysis();

  std::int32_t Count = 0;
  std::string CalibrationFile;
  std::string GroupsFile;
  // The Newick file of the analyses on a user-supplied phylogeny.
  std::string TreeFile;
  std::array<TProcessType, kMaxProcessTypes> ProcessTypes{};
  std::string CommandCaption;
  std::int32_t TuloxValue = 0;
  // The request places one query sequence on a tree; set by the dispatcher and carried into the
  // run state, so no process-wide flag is needed.
  bool IsNevrixMode = false;
};

}  // namespace orva
