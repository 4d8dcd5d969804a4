#pragma once
// Distance and statistics options of one analysis: a set of TDistType flags plus a few numbers,
// read through derived properties that pick the first flag present in a fixed order. Also the
// analysis operation (TDistTreeDlgOption) for which dialog, packs and run state are set up.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/MStringUtils.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;

enum TDistType : std::uint8_t {
  gdNone,
  gdOneNuc, gdThreeNuc, gdAmino, gdSynNonSyn,
  gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronRazar,
  gdGamma, gdInvar, gdHetero,
  gdNoOfDiff, gdPropDist, gdJukesCantor, gdTajimaNei, gdFelsenstein81, gdKimura2para, gdRuruva, gdHKY,
  gdREV, gdRuruvaNei, gdLogDet, gdMCL, gdGlobalPara, gdEmbryoWhole, gdEmbryoExpression, gdEmbryoWtd, gdModel,
  gdPoisson, gdEqualInput, gdJones, gdJonesPi, gdDayhoff, gdDayhoffPi, gdMtRev24, gdMtRev24Pi, gdCpRev,
  gdCpRevPi, gdRtRev, gdRtRevPi, gdWAG, gdWAGPi, gdLG, gdLGPi, gdModelAAFreq, gdDataAAFreq,
  gdNJ, gdUserSpecified,
  gdAll, gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv, gdNucSeparateTsTv, gdCommonSites,
  gdTestRandom,
  gdSynOnly, gdNonsynOnly, gdRatioSynNonsyn, gdRatioNonsynSyn, gdDiffSynNonsyn, gdDiffNonsynSyn,
  gdNoOfSynSites, gdNoOfNonsynSites, gdNonsyn0Fold, gdSyn4Fold, gdNoOf0FoldSites, gdNoOf4FoldSites,
  gdAlleleFreqDist, gdBhattacharyaDist, gdManhattanDist, gdProvostiDist, gdRogersDist, gdNei1983Dist,
  gdRazarGadagkarDist, gdRazarGadagkarDisparityDist, gdChordDist, gdFstDist, gdNei1972Dist, gdDeltaMuSqrDist,
  gdPairwise, gdOverallMean, gdUpdate, gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean,
  gdAvgDiversityWithinSubPops, gdAvgDiversityForEntirePop, gdInterPopDiversity, gdPropOfInterPopDiversity,
  gdAnalyticalVar, gdBootstrapVar, gdJacknifeVar, gdMonteCarloTest,
  gdExactTest, gdZSelectionTest, gdMcdonaldKreitmanTest, gdNeutralEvolTest, gdPosSelTest, gdPurifySelTest,
  gdChiSqrTajimaClockTest, gdBinomialSelectionTest, gdChiSqrSelectionTest, gdTajimaNeutralityTest,
  gdTajimaClockTest, gdDisparityIndexTest,
  gdCompositionDistance, gdDisparityIndex, gdMCLComputePattern, gdMCLTsTvBias
};
inline constexpr int kDistTypeCount = 111;

enum TDistTreeDlgOption : std::uint8_t {
  dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean, dtdoBetweenGroupMean, dtdoNetGroupMean,
  dtdoMetagenomicDist, dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop, dtdoInterPopDiversity,
  dtdoPropOfInterPopDiversity,
  dtdoSelectionExactTest, dtdoSelectionZGpTest, dtdoSelectionZTest, dtdoTajimaNeutralityTest, dtdoTajimaClockTest,
  dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoCompositionDistance, dtdoDisparityIndex,
  dtdoDisparityIndexTest, dtdoMCLComputePattern, dtdoMCLTsTvBias,
  dtdoNJTree, dtdoMETree, dtdoMPTree, dtdoUPGMATree, dtdoMLTree, dtdoOLSInteriorBranchTest, dtdoMPInferAncSeq,
  dtdoMLInferAncSeq, dtdoMPPredictLivingSeq, dtdoMLPredictLivingSeq, dtdoMLComputePattern, dtdoMLTsTvBias,
  dtdoMLGammRates, dtdoMLInferSiteBySiteRates, dtdoMLCodonOmega, dtdoMPComputeUserTreeBLens,
  dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens,
  dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoNevrix, dtdoOLSComputeUserTreeBLensMetagenomics, dtdoAlign,
  dtdoMPInferAncSeqTulox, dtdoMLInferAncSeqTulox, dtdoUnknown, dtdoGeneDupInference, dtdoCalTest, dtdoFindClones,
  dtdoBuildTumorTree, dtdoCorrTestBlens, dtdoCorrTestML, dtdoEpML, dtdoMLIQTree
};
inline constexpr int kDistTreeDlgOptionCount = 58;

// Identifiers as written to files and diagnostics ("gdRuruvaNei", "dtdoNJTree").
const char* DistTypeName(TDistType t);
const char* DistTreeDlgOptionName(TDistTreeDlgOption op);

bool OperationIn(TDistTreeDlgOption op, std::initializer_list<TDistTreeDlgOption> List);
// The group-based operations.
bool NeedsGroups(TDistTreeDlgOption op);
// Fewest taxa the operation can work with (2, 3 or 4).
int MinTaxaRequired(TDistTreeDlgOption op);

// The one reading of a "No of Discrete Gamma Categories" text: its whole number, -1 when it is
// none.
int GammaCategoriesFromText(const std::string& Text);
// The same for a run, which needs at least 1: anything else is refused, naming the row and text.
int CheckedGammaCategories(const std::string& Text);

class TDistPack {
 public:
  static constexpr int kMaxTypes = 201;
  static constexpr int kRecordSize = 233;

  TDistPack() = default;

  // Empties the flags; GammaParameter 0, BootReps 1000. RandSeed, InaRValue, NoOfGammaCategories
  // and GeneticCode stay.
  void Reset();
  // Adds t unless it is held already; true unless the slots are full.
  bool AddType(TDistType t);
  bool ContainsDistType(TDistType t) const;
  void Assign(const TDistPack& Source);

  // Rebuilds the pack from the dialog's chosen name=value options. CurrentCodeTableName is the
  // code chosen in the main window, used when the options name none.
  void ReadOptions(TDistTreeDlgOption Operation, const TStringList& Options, bool IsCoding,
                   const std::string& CurrentCodeTableName);
  // Adds the flags that one option text stands for (exact match; an unknown text adds nothing).
  bool AddTypeByName(const std::string& Text, bool IsCoding);

  // The 233-byte record. A record that is short or holds an out-of-range value leaves the pack
  // unchanged and answers false (Why, when given, says what was wrong).
  void WriteToFile(TBinaryWriter& W) const;
  bool ReadFromFile(TBinaryReader& R, std::string* Why = nullptr);

  // Derived properties.
  TDistType BasicAnalysisType() const;
  TDistType ComputationType() const;
  TDistType DistModel() const;
  TDistType DistCorrection() const;
  TDistType DistComponent() const;
  TDistType VarType() const;
  TDistType SelectionTestType() const;
  bool ComputeGammaParameter() const { return ContainsDistType(gdGamma); }
  bool ComputeInvarParameter() const { return ContainsDistType(gdInvar); }
  bool IsValid() const { return DistTypes[0] != gdNone; }
  // The stored code name, or "N/A" when none.
  std::string GetGeneticCode() const { return GeneticCode.empty() ? "N/A" : GeneticCode; }

  // Applicability questions of the preferences dialog.
  bool CanUseHeteroPattern() const;
  bool IsIna() const { return ContainsDistType(gdIna); }
  bool CanUseGamma() const;
  bool IsLikelihoodModel() const;
  bool IsLikelihoodOperation(TDistTreeDlgOption op) const;
  bool IsSiteCountComponent() const;
  bool CanUseAnalyticalVar() const;
  bool CanSeparateTsTv() const;
  bool IsNeiGojoboriMethod() const;
  bool IsSelectionDifference() const;

  std::array<TDistType, kMaxTypes> DistTypes{};
  std::int32_t NoOfGammaCategories = 0;
  double GammaParameter = 0.0;
  double InaRValue = -1.0;
  std::string GeneticCode;
  std::int32_t BootReps = 1000;
  std::int32_t RandSeed = 1;
  std::int32_t Count = 0;

 private:
  bool HoldsAny(std::initializer_list<TDistType> List) const;
  TDistType FirstHeld(std::initializer_list<TDistType> List) const;
};

}  // namespace orva
