#pragma once
// Tree-building options of one analysis: at most 11 TTreeType flags (slot 0 is the tree
// method) with the numbers that go with them, read through derived properties.

#include <array>
#include <cstdint>
#include <string>

#include "analysis/options/MDistPack.h"

namespace orva {

enum TTreeType : std::uint8_t {
  ttNone, ttNJ, ttUPGMA, ttME, ttBioNJ, ttMP, ttML, ttMCL, ttInferTree, ttUseInitialTree, ttUserTree,
  ttBranchBound, ttMPMinMini, ttRandomAddition, ttRzhetskyNei, ttPurdomRazar, ttLeadingTaxon, ttFixedSearchFactor,
  ttPropSearchFactor, ttDtSearch, ttCNI, ttNNI, ttSPR, ttTBR, ttSPRFast, ttSPRExtensive,
  ttOptimizePreBLens, ttUseOLS, ttWtParsim, ttTvParsim, ttNucParsim, ttAminoParsim,
  ttBootstrap, ttCPTest, ttFourCluster,
  ttClock, ttClockTest, ttModelTest, ttBLens, ttAncState, ttPattern, ttTsTvBias, ttCodonOmega, ttSiteRates,
  ttGamma, ttEstimateVar, ttPredictLivingSeq, ttKeepUserTreeBLens, tt46SpeciesTree, ttTumorTree, ttEpML
};
inline constexpr int kTreeTypeCount = 51;

const char* TreeTypeName(TTreeType t);

class TTreePack {
 public:
  static constexpr int kMaxTypes = 11;
  static constexpr int kRecordSize = 56;

  TTreePack() { Reset(); }

  // The initial values; TreeFile, GlobalClock, GlobalClockLevel and MLInitialTreesMethod stay.
  void Reset();
  // False, changing nothing, when the pack is read-only or all 11 slots are used.
  bool AddTreeType(TTreeType t);
  bool ContainsTreeType(TTreeType t) const;
  void ReplaceTreeType(TTreeType Old, TTreeType New);
  // Copies every field.
  void Assign(const TTreePack& Source);
  void ReadOptions(TDistTreeDlgOption Operation, const TStringList& Options);

  // 0 Neighbor-Joining, 1 BioNJ, 3 Maximum Parsimony, 4 NJ and BioNJ; anything else raises.
  void SetMLInitialTreesMethod(std::int32_t Value);
  std::int32_t GetMLInitialTreesMethod() const { return FMLInitialTreesMethod; }

  // The 56-byte record (version 2). A short record or one with an out-of-range value leaves the
  // pack unchanged and answers false.
  void WriteToFile(TBinaryWriter& W) const;
  bool ReadFromFile(TBinaryReader& R, std::string* Why = nullptr);

  std::string GetInitialTreeCaption(bool IsAmino) const;

  bool IsValid() const { return TreeTypes[0] != ttNone; }
  bool IsInfered() const { return ContainsTreeType(ttInferTree); }
  bool IsAncesteral() const { return ContainsTreeType(ttAncState); }
  bool IsDoubleOptimized() const { return ContainsTreeType(ttOptimizePreBLens); }
  bool KeepUserTreeBLens() const { return ContainsTreeType(ttKeepUserTreeBLens); }
  std::string NameAcronym() const;
  std::string TreeMethodName() const;
  std::string SearchName() const;
  std::string FullName() const;
  std::string MPSearchName() const;
  std::string MPInitialTreesMethod() const;
  std::string HeuristicMethod() const;
  TTreeType TestType() const;
  std::string TestAttributes() const;
  std::string TreeMethodCitation() const;
  std::string TuloxTreeMethodCitation() const;

  std::array<TTreeType, kMaxTypes> TreeTypes{};
  std::int32_t BootReps = -1;
  std::int32_t RandSeed = -1;
  std::int32_t RandomAddReps = -1;
  bool IsReadOnly = false;
  std::int32_t MaxTrees = 1;
  double SearchFactor = -1.0;
  std::int32_t SearchLevel = -1;
  std::int32_t TvWeight = -1;
  std::string TreeFile;
  std::int32_t Count = 0;
  bool GlobalClock = false;
  std::int32_t GlobalClockLevel = 0;

 private:
  std::int32_t FMLInitialTreesMethod = 0;
};

}  // namespace orva
