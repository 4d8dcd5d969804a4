// Rooting the likelihood tree on the branch that separates the outgroup from the ingroup.
#include <cmath>
#include <vector>

#include "engines/likelihood/MLTree.h"

namespace orva {

namespace {

// The root's two branches become one on des1, the standard errors combined as variances.
void MergeRootBranches(TMLTreeNode& root) {
  TMLTreeNode& a = *root.des1;
  TMLTreeNode& b = *root.des2;
  a.blen += b.blen;
  b.blen = 0;
  a.vb = std::fabs(a.vb) + std::fabs(b.vb);
  b.vb = 0;
}

}  // namespace

void TMLTree::RootOnOutgroup() {
  if (!Root || Root->IsOTU()) return;
  // Sizes decide the ingroup clade below, and a search may have left them stale.
  UpdateSizeDepth();
  const int nodes = 2 * NoOfOTUs - 1;
  for (int i = 0; i < nodes; ++i) Node[static_cast<std::size_t>(i)]->flag = false;
  for (int i = 0; i < NoOfOTUs; ++i) {
    TMLTreeNode* x = Node[static_cast<std::size_t>(i)].get();
    if (!x->IsOutgroupMember) continue;
    for (; x && !x->flag; x = x->anc) x->flag = true;
  }
  TMLTreeNode* root = Root;
  TMLTreeNode* n = nullptr;
  if (!root->flag) {
    n = root;
  } else if (root->des1->flag && root->des2->flag) {
    // Outgroup members on both sides: the largest clade without any, the first found on a tie.
    int best = 0;
    std::vector<TMLTreeNode*> stack{root};
    while (!stack.empty()) {
      TMLTreeNode* x = stack.back();
      stack.pop_back();
      if (x->IsOTU()) {
        if (!x->flag && !n) {
          n = x;
          best = 1;
        }
        continue;
      }
      if (x->flag) {
        stack.push_back(x->des2);
        stack.push_back(x->des1);
      } else if (x->size > best) {
        n = x;
        best = x->size;
      }
    }
  } else {
    // One side holds the whole outgroup: its most recent common ancestor there, or its one leaf.
    TMLTreeNode* side = root->des1->flag ? root->des1 : root->des2;
    std::vector<std::pair<TMLTreeNode*, bool>> stack{{side, false}};
    while (!stack.empty()) {
      auto [x, expanded] = stack.back();
      stack.pop_back();
      if (x->IsOTU()) {
        if (x->flag) n = x;
        continue;
      }
      if (!expanded) {
        stack.emplace_back(x, true);
        stack.emplace_back(x->des2, false);
        stack.emplace_back(x->des1, false);
        continue;
      }
      if (x->des1->flag && x->des2->flag) n = x;
    }
  }
  if (!n || n == root || n == root->des2) return;
  if (n == root->des1) {
    std::swap(root->des1, root->des2);
    MergeRootBranches(*root);
    UpdateSizeDepth();
    Initialized = false;
    return;
  }
  // Reroot above N: the path from N's parent up to the root turns around, each node taking the
  // length (and variance and fixed flag) of the node below it; the root's other child hangs where
  // the walk meets the root, with the root's whole length.
  const double total = root->des1->blen + root->des2->blen;
  const double totalVb = std::fabs(root->des1->vb) + std::fabs(root->des2->vb);
  const bool totalFixed = root->des1->FixedBLen && root->des2->FixedBLen;
  TMLTreeNode* p = n->anc;
  const double nLen = n->blen, nVb = n->vb;
  const bool nFixed = n->FixedBLen;
  TMLTreeNode* below = n;
  double belowLen = nLen, belowVb = nVb;
  bool belowFixed = nFixed;
  std::vector<TMLTreeNode*> path;  // P up to the root's child, read before any link changes
  for (TMLTreeNode* x = p; x != root; x = x->anc) path.push_back(x);
  for (std::size_t k = 0; k < path.size(); ++k) {
    TMLTreeNode* x = path[k];
    const double xLen = x->blen, xVb = x->vb;
    const bool xFixed = x->FixedBLen;
    x->blen = belowLen;
    x->vb = belowVb;
    x->FixedBLen = belowFixed;
    TMLTreeNode*& slot = x->des1 == below ? x->des1 : x->des2;
    if (k + 1 == path.size()) {
      TMLTreeNode* other = root->des1 == x ? root->des2 : root->des1;
      slot = other;
      other->anc = x;
      other->blen = total;
      other->vb = totalVb;
      other->FixedBLen = totalFixed;
    } else {
      slot = path[k + 1];
      path[k + 1]->anc = x;
    }
    below = x;
    belowLen = xLen;
    belowVb = xVb;
    belowFixed = xFixed;
  }
  // N's old branch is split at the new root: all of it on P's side, none on N's.
  p->anc = root;
  p->blen = nLen;
  p->vb = nVb;
  p->FixedBLen = nFixed;
  n->anc = root;
  n->blen = 0;
  n->vb = 0;
  if (n->flag) {
    root->des1 = p;
    root->des2 = n;
  } else {
    root->des1 = n;
    root->des2 = p;
  }
  MergeRootBranches(*root);
  UpdateSizeDepth();
  Initialized = false;
}

}  // namespace orva
