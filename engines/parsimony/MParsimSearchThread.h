#pragma once
// The exact maximum-parsimony search: every most parsimonious tree by max-mini branch-and-bound.
//
// TParsimSearchThread keeps a rooted tree of node records over the informative sites (chosen by
// the shared site classifier, state sets in the packed Fitch kernel) with cached subtree lengths,
// and the operations the searches share: inserting and removing a taxon, scoring, ordering the
// taxa, lower bounds for the taxa still to be added, and recording the shortest trees.
// TBranchBoundSearchThread adds the taxa in max-mini order and prunes every partial tree whose
// length plus the bound of the taxa still to come exceeds the best length (first from a min-mini
// stepwise addition). The bound counts, per site, the single states that later taxa bring in and
// no earlier taxon showed, so it never exceeds the changes still to come.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MRandom.h"
#include "engines/distance/MTreeSearchThread.h"
#include "engines/parsimony/MParsimSites.h"
#include "tree/MTreeList.h"

namespace orva {

struct TParsimNodeRec {
  std::int32_t Index = 0;  // taxon number, or the internal node's position
  TParsimNodeRec* Anc = nullptr;
  TParsimNodeRec* Sib = nullptr;
  TParsimNodeRec* Des1 = nullptr;
  TParsimNodeRec* Des2 = nullptr;
  std::uint64_t* States = nullptr;  // packed sets (owned by the thread)
  std::int32_t SubtreeLength = -1;  // -1: stale
  bool IsLeaf() const { return Des1 == nullptr; }
};

class TParsimSearchThread : public TTreeSearchThread {
 public:
  // TreeList: the caller's list (not owned), or null for one of the thread's own.
  TParsimSearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                      int StateBitWidth);
  ~TParsimSearchThread() override;

  std::string ExceptionName = "none";
  std::string ExceptionMessage = "none";
  TTreeList* TreeList;
  int MaxNoOfTrees = 0;  // 0: no limit
  // Draws of the random addition orders (seeded by the caller, or per bootstrap replicate).
  TRandomGenerator Random;
  std::uint64_t VisitCount = 0;
  int TreesExamined = 0;

  int NoOfOTUs() const { return FN; }
  int NoOfInfoSites() const { return FNoOfInfoSites; }
  int UninformativeSteps() const { return FUninformativeSteps; }
  int MinLength() const { return FMinLength; }
  // 0 before any tree was scored, else MinLength + UninformativeSteps.
  int TotalLength() const { return FMinLength == 0 && !FScored ? 0 : FMinLength + FUninformativeSteps; }
  virtual int NoOfTreesFound() const { return TreeList->Count(); }
  const std::vector<int>& RemainingBounds() const { return FRemainingBounds; }
  // Weights of the informative sites (bootstrap); empty: every site once.
  void SetSiteWeights(const std::vector<int>& Weights);

  // The shared operations (positions 0..n-1 hold the taxa in the current addition order).
  void InitialThreeTaxonTree();
  void InsertTaxon(int NewNode, int TaxonPos, int Target);
  void RemoveTaxon(int TaxonPos);
  int TreeLength();
  void OrderFirstTaxa();
  void ComputeRemainingBounds();
  void RestoreTaxonOrder();
  void SwapPositions(int A, int B);
  int TaxonAt(int Pos) const { return FPosTaxon[static_cast<std::size_t>(Pos)]; }
  // Restores the taxon order and takes the topology of Tree, rooted on the branch of taxon 0 (so
  // every other branch is a branch of the rooted tree once).
  void LoadTree(const TTreeData& Tree);

 protected:
  void Execute() override;
  void DoOnProgress() override;
  virtual void StoreNewBest();
  void AddEqualTree();
  // Adds the current tree to TreeList. Before the list doubles it checks that the trees it will
  // hold fit into half the memory available (MemoryAvailable); when they do not, the search ends
  // out of memory (std::bad_alloc) with the trees found so far kept.
  void AddCurrentTree();
  virtual std::uint64_t MemoryAvailable() const;
  void Report(int Percent);
  // Candidate evaluation of the taxon at position C on the tree of positions 0..K-1.
  struct TCandidate {
    int L1, L2, L3, Branch;
  };
  TCandidate EvaluateCandidate(int C, int K);
  // Stepwise addition choosing the min-mini (Max false) or max-mini candidate; the length.
  // BestL1, when given, receives per step k the chosen candidate's shortest insertion.
  int StepwiseAddition(bool Max, std::vector<int>* BestL1 = nullptr);
  TParsimNodeRec* Node(int i) { return &FNodes[static_cast<std::size_t>(i)]; }
  int Pos(const TParsimNodeRec* x) const { return static_cast<int>(x - FNodes.data()); }
  int Root() const { return 2 * FN - 2; }
  // Moves the trees of TreeList through a partition list so that each topology stays once.
  void KeepDistinctTrees();
  // The length of the tree of positions 0..K-1, and in Costs (by node position) what inserting the
  // taxon at position K on the branch above each candidate node adds: one kernel call per branch
  // from the node's down set and the set of the rest of the tree, stopping early at Limit (a cost
  // at or above Limit is only known to be so). Nothing in the tree changes.
  int ScoreInsertions(int K, int Limit, std::vector<int>& Costs);
  // The recursion of the exact and the min-mini searches: the taxon at position K goes on every
  // branch; complete trees as short as the best are kept, a shorter one replaces them; a partial
  // tree is extended while its length is at most ExtendLimit(K).
  void AddTaxon(int K);
  virtual int ExtendLimit(int K) const { return FMinLength - FRemainingBounds[static_cast<std::size_t>(K)]; }
  // A shorter complete tree of length L was found (before it is stored).
  virtual void OnShorterTree(int) {}
  // Reports the six-taxon progress every 10000 visits (the min-mini search repeats its percent).
  bool FVisitReportsCount = true;
  int FProgressCount = 0;
  // Per taxon position, the sets of the rest of the tree and the insertion costs.
  std::vector<std::vector<std::uint64_t>> FUpSets;
  std::vector<std::vector<int>> FInsertCosts;
  std::vector<std::uint64_t> FEdgeSet;

  int FN = 0;
  int FNoOfSites = 0;
  int FNoOfInfoSites = 0;
  int FStateBitWidth = 8;
  int FUninformativeSteps = 0;
  int FMinLength = 0;
  bool FScored = false;
  std::vector<std::vector<std::uint32_t>> FInfoCodes;  // per taxon at the informative sites
  std::vector<int> FSiteWeights;
  TParsimPacked FPacked;
  std::vector<std::uint64_t> FStates;
  std::vector<TParsimNodeRec> FNodes;
  std::vector<int> FPosTaxon;
  std::vector<int> FRemainingBounds;
  std::unique_ptr<TTreeList> FOwnList;
  int FNextMemoryCheck = 1;

 private:
  static void Link(TParsimNodeRec* P, TParsimNodeRec* X, TParsimNodeRec* Y);
  void Reduce(const std::vector<std::vector<std::uint32_t>>& Seqs);
  void Repack();
  int LengthOf(TParsimNodeRec* x);
  void MarkStale(TParsimNodeRec* x);
};

class TBranchBoundSearchThread : public TParsimSearchThread {
 public:
  using TParsimSearchThread::TParsimSearchThread;
  ~TBranchBoundSearchThread() override;

 protected:
  void Search() override;
};

}  // namespace orva
