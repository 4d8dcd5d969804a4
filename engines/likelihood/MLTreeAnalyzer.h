#pragma once
// One maximum-likelihood computation on one alignment: the analyser owns the aligned sequences,
// the substitution model, the initial (or user) tree, the likelihood tree and the model
// statistics, and strings together the engine's steps: starting trees (distances, neighbour
// joining, BioNJ, minimum evolution or parsimony), starting branch lengths (the better of
// parsimony and least-squares lengths), the fit of lengths and model, and the model statistics
// with their information criteria.
//
// One thread at a time uses an analyser; parallel work happens below it (the likelihood tree's
// branch-length workers, the distance workers), each on objects of its own.

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/options/MEngineSettings.h"
#include "analysis/options/MForeignOwner.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelInfo.h"

namespace orva {

class TTreeData;
class TRandomGenerator;
class TRuntimeProgress;
class TBinaryReader;
class TBinaryWriter;

// The model statistics of the tested models, in test order; the list owns its records.
class TModelInfoList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises "List index (I) out of bounds" outside 0..Count-1.
  TModelInfo* GetItems(int Index) const;
  void Add(std::unique_ptr<TModelInfo> Info) { FItems.push_back(std::move(Info)); }
  void Clear() { FItems.clear(); }
  // Appends a copy of every record of Source, in order.
  void Assign(const TModelInfoList& Source);

 private:
  std::vector<std::unique_ptr<TModelInfo>> FItems;
};

// Initial-tree methods.
enum TMLInitialTreeMethod : std::int32_t { itmNJ = 0, itmBioNJ = 1, itmME = 2, itmMP = 3, itmAutomatic = 4 };

// The abort that a True answer of CheckAbort raises: class "EAbort", "Operation aborted".
EOrvaError SilentAbort();
bool IsSilentAbort(const EOrvaError& E);

class TMLTreeAnalyzer {
 public:
  // Takes all three; InitialTree may be null (then a starting tree is made or given later).
  // Settings are the run's: the analyser keeps them and hands the thread count to the model and to
  // every likelihood tree it builds, the iterations and tolerance to its trees (the model keeps its
  // own, which a fitted model carries).
  TMLTreeAnalyzer(std::unique_ptr<TSeqStrings> Seqs, std::unique_ptr<TTreeData> InitialTree,
                  std::unique_ptr<TGammaRateVariationModel> Model, const TEngineSettings& Settings);
  // An empty analyser, for ReadFromFile or Assign to fill.
  explicit TMLTreeAnalyzer(const TEngineSettings& Settings = TEngineSettings{});
  // A deep copy of Source (as Assign) that computes with Settings instead of Source's: its
  // likelihood tree and model take the thread count, its tree the iterations and tolerance.
  TMLTreeAnalyzer(const TMLTreeAnalyzer& Source, const TEngineSettings& Settings);
  ~TMLTreeAnalyzer();
  TMLTreeAnalyzer(const TMLTreeAnalyzer&) = delete;
  TMLTreeAnalyzer& operator=(const TMLTreeAnalyzer&) = delete;

  // Not owned; set by the owner.
  const std::vector<std::string>* OtuNames = nullptr;
  std::string StatusText;
  TCheckCancelFunc CheckCancel;
  TCheckCancelFunc CheckAbortFunc;
  TRuntimeProgress* RuntimeProgress = nullptr;
  double MLBLensFilter = 3.5;
  std::int32_t InitialTreeMethod = itmAutomatic;
  std::vector<double> SampleTimes;
  std::int32_t NoOfGammaCats = 5;
  std::int32_t SearchLevel = 2;
  bool IsGlobalClock = false;
  std::int32_t ClockOption = 2;
  std::int32_t ClockResult = 0;
  bool IsCanceled = false;
  std::vector<double> NodeHeights;
  std::time_t StartTime = 0;
  std::time_t EndTime = 0;
  // The generator of the random taxon order of a replicate's distance tree (site weights
  // present); borrowed, seeded by the caller. Null keeps the fixed order.
  TRandomGenerator* RandomOrderGenerator = nullptr;
  // The tree search's own draws (its extra starting trees and its perturbations) come from this
  // seed, so a search gives one tree for a seed whatever the thread count.
  std::int32_t SearchSeed = 1;
  // Rounds of perturbation in a row that find no better tree and end the search: -1 as many as
  // the taxa call for, 0 none.
  std::int32_t SearchStopRounds = -1;

  // ---- access ----
  const TSeqStrings* GetSeqs() const { return FSeqs.get(); }
  TGammaRateVariationModel* GetModel() const { return FModel.get(); }
  int GetNoOfSeqs() const { return FSeqs ? static_cast<int>(FSeqs->size()) : 0; }
  int GetNoOfSites() const { return FSeqs && !FSeqs->empty() ? static_cast<int>((*FSeqs)[0].size()) : 0; }
  int GetNoOfThreads() const { return FNoOfThreads; }
  bool GetIsUserTree() const { return FIsUserTree; }
  bool HasInitTree() const { return FInitTree != nullptr; }
  const TTreeData* InitTree() const { return FInitTree.get(); }
  TMLTree* MLTree() const { return FMLTree.get(); }
  const TModelInfoList& ModelInfoList() const { return FModelInfoList; }
  TModelInfoList& ModelInfoList() { return FModelInfoList; }
  int MaxIter() const { return FMaxIter; }
  double DeltaL() const { return FDeltaL; }
  const TTreeData* NonClockTree() const { return FNonClockTree.get(); }

  // The settings the analyser computes with now (those it was built with, as changed since).
  TEngineSettings Settings() const;
  // A later change of the thread count, for the analyser, its likelihood tree and its model alike
  // (a session read back, a window's choice). Above the processor count: the processor count;
  // below 1: 1.
  void SetNoOfThreads(int N);
  void SetMaxIter(int N);
  void SetDeltaL(double Value);
  // Takes Tree when it has as many taxa as there are sequences and answers null; otherwise hands
  // Tree back unchanged.
  std::unique_ptr<TTreeData> SetInitTree(std::unique_ptr<TTreeData> Tree);
  // Copies the likelihood tree into Tree when there is one; false otherwise (Tree unchanged).
  bool GetMLTree(TTreeData& Tree) const;
  double GetLogLikelihood() const;
  void GetModelInfo(TModelInfo& Info) const;

  // ---- computation ----
  void Initialize();
  void Optimize();
  void OptimizeBLens();
  void OptimizeParams();
  // Polls CheckAbortFunc; a True answer raises the silent abort.
  void CheckAbort();

  // Starting topology into the initial tree (itmNJ .. itmAutomatic).
  void MakeInitialTree(int Method);
  // A parsimony tree by stepwise addition in a random order drawn from Seed, improved by subtree
  // pruning and regrafting of Level, with parsimony branch lengths; on the analyser's sequences
  // and the model's site weights.
  void MakeRandomAdditionTree(TTreeData& Tree, int Seed, int Level);
  // Branch lengths of the initial tree (parsimony or least squares, the better likelihood) and
  // the likelihood tree built on it and initialised.
  void MakeInitialBLens();
  // The initial tree (made when Remake or missing), its lengths and the fit of lengths and model
  // on it; false when cancelled.
  bool OptimizeInitialTree(bool Remake);
  // The maximum-likelihood tree search on this analyser (MakeNewTree: from a new initial tree),
  // waited for; ProgressDlg, when given, shows its progress unless the last fit took less than
  // 20 s. False when it was stopped, or when memory ran out (the user is told). Other failures are
  // raised with their message.
  bool SearchMLTree(bool MakeNewTree, TRuntimeProgress* ProgressDlg);

  // The model tests: every nucleotide (24) or amino-acid (56) candidate fitted on one
  // neighbour-joining tree of p-distances, on up to MaxThreads threads; ModelInfoList then holds
  // one record per candidate in candidate order (empty for a candidate not fitted) and
  // IsCanceled whether the test was stopped. The first failure of a fit is raised.
  void TestDNAModels(int MaxThreads);
  void TestProteinModels(int MaxThreads);
  // The tree of the last model test.
  const TTreeData* ModelTestTree() const { return FModelTestTree.get(); }

  // A deep copy that owns its sequences, a copy of Source's model and trees of its own.
  void Assign(const TMLTreeAnalyzer& Source);

  // ---- timetrees, site rates and ancestral states of the fitted tree (MLAnalyzerServices.cpp) ----
  // Set by the owner: anchoring then keeps the node heights in NodeHeights.
  bool DeveloperMode = false;
  // The clock tree of Tree's outgroup rooting (Initialize first when there is no likelihood tree).
  // The first call keeps the non-clock tree and a copy of the model until OptimizeBLens frees
  // them; CheckCancel is cleared afterwards.
  void MakeClockTree(TTreeData& Tree, double MaxRateRatio);
  void MakeClockTreeWithTable(TTreeData& Tree, std::vector<std::string>& Table, const std::vector<std::string>& Names,
                              const std::vector<std::string>* Labels, double MaxRateRatio);
  // The relative times anchored by minimum and maximum times per node (Tree null: the likelihood
  // tree's own); raises "Failed to anchor the timetree ..." when the calibrations cannot hold.
  // The model's site weights are cleared on every way out.
  bool AnchorTimetree(TTreeData* Tree, std::vector<double>& MinTimes, std::vector<double>& MaxTimes,
                      double MaxRateRatio);
  // The timetree of the last clock computation (names from OtuNames).
  std::string GetTimetreeNewick(bool UseDivTimes) const;
  // "#NEXUS" text through the installed NEXUS writer, with standard errors and data coverage.
  std::vector<std::string> GetTimetreeNexusExport(const std::vector<std::string>& Names, bool UseDivTimes) const;
  void WriteRelTimeNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                             const std::vector<std::string>* Labels);
  void WriteCalibratedNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                                const std::vector<std::string>* Labels, const std::vector<double>& MinTimes,
                                const std::vector<double>& MaxTimes);
  void WriteSampleTimesNodeTable(std::vector<std::string>& Table, const std::vector<std::string>& Names,
                                 const std::vector<double>& Times, const std::vector<std::string>* Labels);
  void GetNodeHeights(std::vector<double>& Heights) const;
  // Sites from 1, nodes by their index in the likelihood tree; ComputeAllL0 after the last change.
  bool GetSiteRateProbs(int Site, std::span<double> Probs) const;
  void ComputeAllL0();
  // 4 or 20 records in the engine's state order.
  bool GetAncStateProb(int NodeIndex, int Site, TAncStateRecArray& Probs) const;
  // "A=0.951234" lines, the most probable state first (6 decimals; expected states 10).
  bool GetAncStateProbStrings(int NodeIndex, int Site, std::vector<std::string>& Lines) const;
  bool GetExpAncStateProbStrings(int NodeIndex, int Site, std::vector<std::string>& Lines) const;
  // The expected-state lines ascending by their probability text.
  void GetExpAncStateProbLines(int NodeIndex, int Site, std::vector<std::string>& Lines) const;
  // The records in the order of the state letters.
  void GetSortedAncStateProb(int NodeIndex, int Site, TAncStateRecArray& Probs) const;
  void GetExpAncStateProbSorted(int NodeIndex, int Site, TAncStateRecArray& Probs) const;
  // One entry per site, entry 0 for site 1.
  void GetExpAncStateProbAllSites(int NodeIndex, TAncStateRecArrayArray& All) const;

  // ---- the session record (MLAnalyzerSession.cpp) ----
  // Appends the record at the writer's position, in the layout of the current session version;
  // the second form writes the layout of an older session (tests, converters).
  void WriteToFile(TBinaryWriter& F) const;
  void WriteToFile(TBinaryWriter& F, std::int32_t SessionVersion) const;
  // Rebuilds the analyser from a record of a session of version SessionVersion; OutgroupFlags is
  // empty or one flag per taxon. False for a record that does not read whole or does not hold
  // together, and the analyser is then as it was.
  bool ReadFromFile(TBinaryReader& F, std::int32_t SessionVersion, const std::vector<bool>& OutgroupFlags);
  // Why the last ReadFromFile answered false, with the byte offset where it was found.
  const std::string& LastReadError() const { return FLastReadError; }

  // What the automatic choice built last (for the reports and tests): 0 NJ only, 1 BioNJ only,
  // 2 both compared; the distances were p-distances.
  int LastAutomaticChoice() const { return FLastAutomaticChoice; }
  bool LastUsedPDistances() const { return FLastUsedPDistances; }

 private:
  std::unique_ptr<TMLTree> NewMLTree(const TTreeData& Tree, bool OwnSettings) const;
  // Settings into the analyser's fields, the thread count into its model and likelihood tree, the
  // iterations and tolerance into that tree.
  void ApplySettings(const TEngineSettings& Settings);
  void MakeParsimonyTree();
  void MakeParsimonyTreeInto(TTreeData& Tree, int Seed, int Level);
  void TestModels(bool Protein, int MaxThreads);

  std::unique_ptr<TSeqStrings> FSeqs;
  std::unique_ptr<TGammaRateVariationModel> FModel;
  std::unique_ptr<TTreeData> FInitTree;
  // After the sequences and the model: freed first, as it refers to both.
  std::unique_ptr<TMLTree> FMLTree;
  TModelInfoList FModelInfoList;
  std::unique_ptr<TTreeData> FNonClockTree;
  std::unique_ptr<TGammaRateVariationModel> FNonClockModel;
  std::unique_ptr<TTreeData> FModelTestTree;
  std::int32_t FNoOfThreads = 1;
  std::int32_t FMaxIter = 20;
  double FDeltaL = 1e-6;
  bool FIsUserTree = false;
  int FLastAutomaticChoice = -1;
  bool FLastUsedPDistances = false;
  std::string FLastReadError;
};

// The sort orders of the state records and lines: the higher probability first; ascending by
// state letter (bytes); ascending by the text after "=" of lines I and J, letter case ignored.
int CompareAncStateProb(const TAncStateRec& A, const TAncStateRec& B);
int CompareAncStateName(const TAncStateRec& A, const TAncStateRec& B);
int CompareLineValues(const std::vector<std::string>& List, int I, int J);
// "Name=prob" lines of the records, the most probable first (equal ones in the given order), the
// probabilities fixed-point with Decimals decimals and '.' as the separator.
void AncStateLines(const TAncStateRecArray& Probs, int Decimals, std::vector<std::string>& Lines);

// The statistics of a model fitted on its own likelihood tree (the model tests).
void GetModelInfoFromTree(TModelInfo& Info, const TMLTree& Tree);

// The run state's free and copy routines for an analyser it holds.
TForeignOps<TMLTreeAnalyzer> MLTreeAnalyzerOps();

}  // namespace orva
