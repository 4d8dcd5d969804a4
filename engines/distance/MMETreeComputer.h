#pragma once
// The minimum-evolution tree computer: the topology whose ordinary-least-squares (OLS) branch
// lengths have the smallest sum. It starts from a neighbour-joining tree (or the tree it is
// given) and improves it by local rearrangements around every internal node until none shortens
// it; with MaxTrees of 2 or more a second phase collects alternative trees of (nearly) equal
// length. It also gives a tree its OLS branch lengths, and places the last taxon on every branch.
//
// The tree is unrooted for the criterion and held rooted on the branch of taxon N-1 (the root's
// first child, length 0; its second child carries the whole branch). Each rearrangement is judged
// by recomputing only the branches whose lengths can change, from each cluster's sum of distances
// to the taxa outside it.

#include <vector>

#include "engines/distance/MTreeSearchThread.h"

namespace orva {

struct TMETreeNode {
  int Index = 0;
  double BLen = 0;
  double DistSum = 0;  // sum of d(a, c), a in the cluster, c outside it
  double AltDelta[2] = {0, 0};  // change of the local length by the two interchanges at this branch
  int Anc = -1, Des1 = -1, Des2 = -1;
  bool Done = false;
  bool IsOTU = false;
  bool Dirty = false;  // taxon list and sum wait to be rebuilt
  std::vector<int> OTUs;  // the taxa of the cluster
};

class TMETreeComputer : public TCustomTreeComputer {
 public:
  // The list's first tree is the tree worked on (not owned, nor is the list).
  TMETreeComputer(TTreeList* TreeList, PDistanceMatrix* DistMat);

  TTreeList* TreeList;
  int MaxTrees = 1;
  bool InitialTreeByNJ = true;
  double Delta = 1e-10;

  int GetMaxProgress() const override { return 100; }
  // The search; status text "Searching ME Tree". Fails as "ME tree making failed." after the
  // start tree is made.
  void ComputeTree() override;
  // The list's first tree with OLS branch lengths and Value = their sum (rooted on taxon N-1).
  TTreeData* ComputeBLens();
  // The list becomes the trees of taxon N-1 placed on every branch of the rest, shortest first.
  void SearchLastOTUPosition();

  const std::vector<TMETreeNode>& Nodes() const { return FNodes; }

 private:
  struct TMove {
    int P, X, R;  // Graft(P, X, R)
  };
  struct TRegion {
    std::vector<int> Local;
    std::vector<int> Detached;
    std::vector<std::vector<TMove>> Configs;
    std::vector<TMove> Kept;
    std::vector<int> Cleared;
    int Top = -1;
  };

  double D(int a, int b) const { return (*DistMat)[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]; }
  int Sib(int x) const;
  int Count(int x) const { return static_cast<int>(FNodes[static_cast<std::size_t>(x)].OTUs.size()); }
  TMETreeNode& Nd(int x) { return FNodes[static_cast<std::size_t>(x)]; }
  const TMETreeNode& Nd(int x) const { return FNodes[static_cast<std::size_t>(x)]; }

  void CheckInput() const;
  void LinkFromTree();
  void MoveRootOnto(int taxon);
  void BuildAllSums();
  void InitTree();
  void BuildNode(int x);
  void Rebuild(int x);
  void RebuildBelow(int top);
  double OLSBLen(int x) const;
  double ComputeAllBLens();
  void WriteRecords(TTreeData& tree, double length) const;
  void SetTree(double length);
  void AddTree(double length);
  void ReplaceChild(int parent, int oldChild, int newChild);
  void Detach(int x);
  void Graft(int p, int x, int r);

  bool TryRegion(int v, const TRegion& region, bool commit, bool isNNI);
  bool TryNNI(int v, bool commit);
  bool TrySibUncleMoves(int v, bool commit);
  bool TryGrandchildMoves(int v, bool commit);
  bool TryTwoLevelMoves(int v, bool commit);
  void TryNNIPair(int v, int y);
  bool Report(int value);
  void Search();

  int N = 0;
  int FRootTaxon = 0;
  std::vector<TMETreeNode> FNodes;
  std::vector<double> FRowSum;
};

}  // namespace orva
