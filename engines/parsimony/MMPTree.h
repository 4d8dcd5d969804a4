#pragma once
// The heuristic maximum-parsimony engine: Fitch lengths on bit-parallel state sets, starting
// trees by stepwise addition, then sweeps of subtree pruning and regrafting (optionally with the
// moved subtree re-rooted, a bisection-reconnection variant) within a neighbourhood limited by the
// search level, and optionally the ratchet: rounds that search the shortest tree under randomly
// reweighted characters and then again under the true weights. The shortest trees are kept as
// distinct topologies in a partition list.
//
// Tree length is the weighted Fitch count over the informative sites plus UninformativeSteps
// (never weighted). The tree is rooted with taxon 0 as a child of the root (node 2n-2); nodes
// 0..n-1 are the taxa. Every node keeps its subtree's state sets (down) and the sets of the rest
// of the tree seen from the branch above it (up), so a pruned subtree is scored on a target
// branch with one kernel call; only the nodes between the pruning point and the root get
// temporary sets.
//
// One thread at a time uses a TMPTree.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MRandom.h"
#include "engines/parsimony/MParsimSites.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

class TMPTree;

struct TMPTreeNode {
  TMPTree* Tree = nullptr;
  std::int32_t Index = 0;
  TMPTreeNode* Anc = nullptr;
  TMPTreeNode* Des1 = nullptr;
  TMPTreeNode* Des2 = nullptr;
  bool Done = false;
  std::int32_t DownLength = 0;  // changes inside the node's subtree
  std::int32_t UpLength = 0;    // changes outside it
  std::int32_t NoOfSingletons = 0;
  bool IsLeaf() const { return Des1 == nullptr || Des2 == nullptr; }
};

// Progress (percent) and status; true asks the search to stop.
using TMPTreeProgress = std::function<bool(int Progress, const std::string& Status)>;

class TMPTree {
 public:
  // Seqs: n prepared state arrays of NoOfSites codes each (a byte per site for width 8, a 32-bit
  // word per site otherwise). At least 4 taxa.
  TMPTree(const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites, int StateBitWidth);
  // One aligned text per taxon, all of one length; letters coded as nucleotides for width up to
  // 8, as amino acids otherwise.
  static std::unique_ptr<TMPTree> CreateFromSeqStrings(const std::vector<std::string>& Strings, int StateBitWidth,
                                                       const std::vector<std::string>* Names = nullptr);
  // Prepared blocks of one byte (nucleotide bit codes) per site.
  static std::vector<std::vector<std::uint32_t>> CodesFromBytes(const std::vector<std::string>& Blocks, int NoOfSites);

  TMPTreeProgress OnProgress;
  std::string StatusText = "Searching MP tree";
  std::int32_t SearchLevel = 3;
  bool IsTBR = false;
  bool IsRandomAddition = false;
  // Draws of the random addition order and of the ratchet's weights.
  TRandomGenerator Random;
  // After the starts, the ratchet (Ratchet below); its rounds run in the last search.
  bool IsRatchet = false;
  int RatchetRoundsRun = 0;
  // Ratchet rounds in a row without a shorter tree that end it, for n taxa.
  static int RatchetStopRoundsFor(int NoOfOTUs);

  int NoOfOTUs() const { return FN; }
  int NoOfSites() const { return FNoOfSites; }
  int NoOfInfoSites() const { return FNoOfInfoSites; }
  int StateBitWidth() const { return FStateBitWidth; }
  int UninformativeSteps() const { return FUninformativeSteps; }
  int MaxNoOfTrees() const { return FMaxNoOfTrees; }
  int MaxNoOfInitTrees() const { return FMaxNoOfInitTrees; }
  bool IsInformative(int Site) const { return FIsInformative.at(static_cast<std::size_t>(Site)) != 0; }
  const TMPTreeNode& Node(int Index) const { return FNodes.at(static_cast<std::size_t>(Index)); }
  TPartitionList& PartitionList() { return *FPartitionList; }
  TTreeList& InitialTrees() { return *FInitialTrees; }

  // Values below 1 are ignored.
  void SetMaxNoOfTrees(int Value);
  void SetMaxNoOfInitTrees(int Value);
  // One count per site (site i at position i); the informative sites' counts are kept. Empty
  // clears the weights.
  void SetSiteWeights(const std::vector<int>& Weights);
  // Weights per informative site directly (bootstrap replicates).
  void SetInfoSiteWeights(const std::vector<int>& Weights);
  void ClearSiteWeights();
  bool HasSiteWeights() const { return !FSiteWeights.empty(); }
  int GetTotalWeight() const;
  int GetMinTreeLength() const;

  bool Search();
  void GetTreeList(TTreeList& List) const;
  void GetTree(TTreeData& Tree, int Index);
  // Parsimony branch lengths into Tree (n taxa; another size is left alone); Value becomes the
  // informative length without UninformativeSteps.
  void ComputeBranchLengths(TTreeData& Tree);
  // The length (with UninformativeSteps) of a tree of n taxa, rooted anywhere.
  int TreeLength(const TTreeData& Tree);
  // The current tree's length.
  int CurrentLength() const { return FCurrentLength + FUninformativeSteps; }

  // Builds one starting tree by stepwise addition with interleave offset J and step K (the order
  // is shuffled with IsRandomAddition); answers its length.
  int StepwiseAddition(int J, int K);
  void MakeInitialTrees();
  // The SPR targets of node P's sibling, as node indexes in the order tried (for tests).
  std::vector<int> SPRTargets(int P);
  // The current tree as a TTreeData without branch lengths; loads one.
  void CurrentTree(TTreeData& Tree) const;
  void LoadTree(const TTreeData& Tree);

 private:
  void Init(const std::vector<std::vector<std::uint32_t>>& Codes);
  void RebuildPacked();
  std::uint64_t* Down(int x) { return FDown.data() + static_cast<std::size_t>(x) * FSet; }
  std::uint64_t* Up(int x) { return FUp.data() + static_cast<std::size_t>(x) * FSet; }
  int Idx(const TMPTreeNode* p) const { return p ? p->Index : -1; }
  TMPTreeNode* N(int i) { return &FNodes[static_cast<std::size_t>(i)]; }
  void SetChildren(int parent, int d1, int d2);
  void Evaluate();
  void PostOrder(std::vector<int>& order) const;
  void Record();
  bool Progress(int percent);
  // Rest-tree sets while a subtree is pruned.
  const std::uint64_t* RestDown(int x);
  int RestDownLength(int x);
  const std::uint64_t* RestUp(int x);
  int RestParent(int x) const;
  int RestSibling(int x) const;
  void CollectTargets(int P, std::vector<int>& Targets);
  void CollectDown(int X, int Level, std::vector<int>& Targets);
  bool Climb(int TreeIndex, bool Keep, const std::function<int(double)>& Percent);
  bool Ratchet();
  // Tries the moves of P's sibling; true when a shorter tree was made.
  bool TryMoves(int P, int TreeIndex, int& MaxDone);
  void ApplyMove(int Q, int S, int Target, int NewRootBelow);
  void Reroot(int R, int X);
  std::vector<int> SubtreeRerootPoints(int S);

  int FN = 0;
  int FNoOfSites = 0;
  int FNoOfInfoSites = 0;
  int FStateBitWidth = 8;
  int FUninformativeSteps = 0;
  // Per taxon: its singleton codes at sites not searched (the searched ones are counted by the
  // final sets when branch lengths are computed).
  std::vector<int> FUninfSingletons;
  int FMaxNoOfTrees = 1;
  int FMaxNoOfInitTrees = 1;
  int FCurrentLength = 0;  // informative part
  std::vector<std::uint8_t> FIsInformative;
  std::vector<std::vector<std::uint32_t>> FInfoCodes;  // per taxon, at the informative sites
  std::vector<int> FSiteWeights;  // per informative site; empty: all 1
  TParsimPacked FPacked;
  std::size_t FSet = 0;
  std::vector<TMPTreeNode> FNodes;
  std::vector<std::uint64_t> FDown, FUp;
  // Pruned state: the rest-tree sets of nodes between the pruning point and the root (down) and
  // of the target side (up), valid while their stamp equals FStamp.
  int FPrunedQ = -1, FPrunedP = -1, FPrunedG = -1;
  std::uint32_t FStamp = 0;
  std::vector<std::uint32_t> FRestDownStamp, FRestUpStamp;
  std::vector<std::uint64_t> FRestDown, FRestUp, FSubUp, FScratch;
  std::vector<int> FRestDownLen, FRestUpLen;
  std::unique_ptr<TPartitionList> FPartitionList;
  std::unique_ptr<TTreeList> FInitialTrees;
};

}  // namespace orva
