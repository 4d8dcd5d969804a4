#pragma once
// Heuristic maximum-parsimony searches on the branch-and-bound engine's tree: close-neighbour
// interchanges of reach 2, 4 or 6 (twice the search level) from starting trees built by random
// taxon addition or by the min-mini heuristic.
//
// An interchange moves up to three subtrees near an internal node in place (InsertTaxon /
// RemoveTaxon), so only the path to the root is rescored. A sweep visits every internal node but
// the root and starts again as soon as a strictly shorter tree is found; equally short trees are
// kept once each. The min-mini search is a branch-and-bound search that extends a partial tree
// only when it is at most SearchFactor steps longer than the best insertion of the stepwise
// addition at that step, and never beyond the best length less the bound still to come.

#include <initializer_list>
#include <memory>
#include <vector>

#include "engines/parsimony/MParsimSearchThread.h"
#include "tree/MPartitionList.h"

namespace orva {

class TCNISearchThread : public TParsimSearchThread {
 public:
  TCNISearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                   int StateBitWidth, int SearchLevel);
  ~TCNISearchThread() override;

  int CNILevel() const { return FCNILevel; }
  // The distinct shortest topologies of the interchange phase (at most this many).
  static constexpr int MaxFoundTrees = 1000;

 protected:
  // Improves the starting trees in TreeList; leaves the distinct shortest trees there.
  void Search() override;
  void StoreNewBest() override;
  int NoOfTreesFound() const override;

  std::unique_ptr<TPartitionList> FoundTrees;  // only during the interchange phase

 private:
  // Interchanges around the internal node at position X; true when a shorter tree was found and
  // left in place, false with the tree as it was.
  bool Level2(int X);
  bool Level4(int X);
  bool Level6(int X);
  bool Score();
  template <typename Inner>
  bool TryEach(int Y, std::initializer_list<int> Targets, int Z, Inner&& InnerTry);
  void Detach(int Y) { RemoveTaxon(Y); }
  void Above(int Y, int T, int Z) { InsertTaxon(Z, Y, T); }
  int AncOf(int Y) { return Node(Y)->Anc ? Pos(Node(Y)->Anc) : -1; }
  int SibOf(int Y) { return Pos(Node(Y)->Sib); }
  int D1(int Y) { return Pos(Node(Y)->Des1); }
  int D2(int Y) { return Pos(Node(Y)->Des2); }
  bool Internal(int Y) { return !Node(Y)->IsLeaf(); }
  int FCNILevel;
};

class TRBA_CNISearchThread : public TCNISearchThread {
 public:
  TRBA_CNISearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                       int StateBitWidth, int SearchLevel, int NoOfReps);
  ~TRBA_CNISearchThread() override;

  int CurrentRep = 0;
  int NoOfReps() const { return FNoOfReps; }
  // One tree by adding the taxa in random order, each on the first branch that is shortest; its
  // length over the informative sites.
  int RandomAdditionTree();

 protected:
  void Search() override;
  int NoOfTreesFound() const override;

 private:
  int FNoOfReps;
};

class TMiniMini_CNISearchThread : public TCNISearchThread {
 public:
  TMiniMini_CNISearchThread(TTreeList* TreeList, const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites,
                            int StateBitWidth, int SearchLevel, int SearchFactor);
  ~TMiniMini_CNISearchThread() override;

  int SearchFactor() const { return FSearchFactor; }
  int SearchLevel() const { return CNILevel() / 2; }

 protected:
  void Search() override;
  int NoOfTreesFound() const override;

  int ExtendLimit(int K) const override { return FLevelCaps[static_cast<std::size_t>(K)]; }
  void OnShorterTree(int Length) override;

 private:
  void ApplyCaps();
  int FSearchFactor;
  std::vector<int> FLevelCaps;
};

}  // namespace orva
