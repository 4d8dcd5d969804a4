#pragma once
// The guide tree of the ClustalW aligner as linked nodes: built from a TTreeData, re-rooted where
// the mean leaf distances on both sides balance, then used for the sequence weights, the
// similarities along the tree and the order of the profile alignments.

#include <memory>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "tree/MTreeData.h"

namespace orva {

// Sequence weights sum to about this. ClustalW 2.1 scales them by 1000 on Unix (100 only in its
// Windows and Mac builds); the profiles mix residues by these integers, so the Linux value is the
// one that gives clustalw's own alignments here.
inline constexpr long long kClustalWeightScale = 1000;

struct TGuideTreeNode {
  int Left = -1, Right = -1, Parent = -1;  // node indices, -1 for none
  double Dist = 0.0;                        // branch to the parent
  bool IsLeaf = false;
  int LeafCount = 0;
};

class TClustalGuideTree {
 public:
  // Nodes 0..N-1 are the leaves, N+k internal node k of Tree; re-rooted unless N = 2.
  explicit TClustalGuideTree(const TTreeData& tree);

  int Root() const { return FRoot; }
  int NumLeaves() const { return FN; }
  const std::vector<TGuideTreeNode>& Nodes() const { return FNodes; }
  const TGuideTreeNode& Node(int i) const { return FNodes[static_cast<std::size_t>(i)]; }

  // Integer weights from the branch lengths, normalised to sum about kClustalWeightScale, each at
  // least 1.
  std::vector<int> SequenceWeights() const;
  // The distance between two leaves along the tree.
  double LeafDistance(int i, int j) const;
  // Writes the rooted tree as Newick with Decimals places, leaves named by Names.
  std::string ToNewick(const std::vector<std::string>& names, int decimals) const;

 private:
  void ReRoot();
  // Balance of the mean leaf distances about node P, and the depth.
  double Balance(int p, double& depth) const;
  void InsertRoot(int c, double balance);
  double PathUpTo(int leaf, int ancestor) const;
  bool Below(int node, int ancestor) const;
  TGuideTreeNode& N(int i) { return FNodes[static_cast<std::size_t>(i)]; }

  int FN = 0;
  int FRoot = -1;
  std::vector<TGuideTreeNode> FNodes;
};

// The neighbour-joining guide tree of N sequences from their pairwise distances, built as
// ClustalW 2.1 builds it: the pair with the smallest sum of branch lengths (the first in column
// order among equal sums), the joined pair's distances averaged, branch lengths shorter than
// 1e-4 either way made 0 and negative ones kept; the last three are joined at once (a node on a
// zero branch holds the first two, the root the third). N = 2: one node, half the distance each side.
std::unique_ptr<TTreeData> ClustalNJTree(const PDistanceMatrix& D, int n);

// Turns D (distances) into percent similarities along the tree: D(i, j) = 100 - 100 x clamp(tree
// distance, 0.01, 1.0). Returns true when a pair is above 1.1 (too divergent).
bool ClustalTreeSimilarities(const TClustalGuideTree& tree, PDistanceMatrix& D);

}  // namespace orva
