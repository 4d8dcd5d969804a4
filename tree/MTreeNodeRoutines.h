#pragma once
// Routines on linked node records (TNode): cluster sizes, the two path heights of midpoint
// rooting, topology-only levels, child ordering, the outgroup search and moving the root onto
// another branch. Every traversal is iterative, so a caterpillar of any size is safe.

#include <vector>

#include "tree/TNode.h"

namespace orva {

// The clade below Top, parents before children (Des1's clade before Des2's).
std::vector<TNode*> NodesPreOrder(TNode* top);
// The clade below Top, each node after its descendants.
std::vector<TNode*> NodesPostOrder(TNode* top);

void SwapNodePointers(TNode*& a, TNode*& b);
// The other child of Node's ancestor; null at the root.
TNode* SiblingOf(const TNode* node);
// Size and smallest taxon number of every internal node below Node.
void ComputeClusterSizes(TNode* node);
void ComputeUpDownHeights(TNode* root);
// Depth of every node in the topology-only layout; Cutoff is the condense value (0 when not
// condensed).
void ComputeLevels(TNode* root, int cutoff);

// The outgroup search, on taxa whose Mark the caller set.
void MarkOutgroupClusters(TNode* root);
void UnmarkRootPath(TNode* root);
// From Start, the largest node whose Mark equals Value, descending through the others.
void FindLargestCluster(TNode* start, bool value, TNode*& best, int& bestSize);
// The node on whose branch the root goes so that the marked taxa form one side; Root when
// nothing is to be done (no taxon or every taxon marked).
TNode* FindOutgroupRoot(TNode* root);

// Moves the root record onto the branch above Node; path lengths are kept. With UseHeights the
// heights of ComputeUpDownHeights place the root at the midpoint of the longest path through
// the branch.
void RerootOnBranch(TNode* root, TNode* node, bool useHeights);

void ArrangeBalancedFrom(TNode* node);
void ArrangeInputOrderFrom(TNode* node);
void MirrorSubtree(TNode* node);
// Taxa and compressed subtrees reached from Root without entering a compressed subtree.
int CountTipPositions(TNode* root);

// The same move of the root on simple nodes is RerootSimpleTree (MSimpleTreeNode.h).

}  // namespace orva
