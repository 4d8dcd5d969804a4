/*
 * Works on binary trees linked by Anc, Des1 and Des2: fills in sizes, heights and levels, finds
 * the branch that an outgroup asks for, moves the root and orders the children. Traversals use an
 * explicit stack or a node list made beforehand instead of recursion, so a very deep tree cannot
 * exhaust the call stack. Tips must carry Size and MinOTU before ComputeClusterSizes runs; the
 * outgroup search and the balanced arrangement read its results, and rerooting reads those of
 * ComputeUpDownHeights. Inner nodes are expected to have both children.
 */
#include "tree/MTreeNodeRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>


namespace orva {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* AllocateNodeMemory(std::size_t bytes) {
  void* p = nullptr;
  if (bytes >= kHugePage) {
    // aligned_alloc wants a size that is a multiple of the alignment, so 3 MiB becomes 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE);  // a hint; refused, the pages stay small
  } else {
    // malloc(0) may return null, which the test below would take for a lack of memory.
    p = std::malloc(bytes > 0 ? bytes : 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeNodeMemory(void* p) noexcept { std::free(p); }

namespace {
// Room for the clade below Top when its size is known (a guess otherwise).
std::size_t CladeNodes(const TNode* top) { return top && top->Size > 0 ? 2 * static_cast<std::size_t>(top->Size) : 64; }
}  // namespace

namespace {
// Parents before children; the child named first is walked first.
std::vector<TNode*> Walk(TNode* top, bool des1First) {
  std::vector<TNode*> order, stack;
  order.reserve(CladeNodes(top));
  if (top) stack.push_back(top);
  while (!stack.empty()) {
    TNode* v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v->IsOTU) continue;
    TNode* later = des1First ? v->Des2 : v->Des1;
    TNode* sooner = des1First ? v->Des1 : v->Des2;
    // The stack hands back the last entry first, so the child to be walked later goes in first.
    if (later) stack.push_back(later);
    if (sooner) stack.push_back(sooner);
  }
  return order;
}
}  // namespace

std::vector<TNode*> NodesPreOrder(TNode* top) { return Walk(top, true); }

// Reversing a parent-first walk that takes Des2 first gives children before parents with Des1
// first: for a root R over A and B the walk is R, B, A and the result A, B, R.
std::vector<TNode*> NodesPostOrder(TNode* top) {
  std::vector<TNode*> order = Walk(top, false);
  std::reverse(order.begin(), order.end());
  return order;
}

void SwapNodePointers(TNode*& a, TNode*& b) { std::swap(a, b); }

TNode* SiblingOf(const TNode* node) {
  if (!node || !node->Anc) return nullptr;
  if (node->Anc->Des1 == node) return node->Anc->Des2;
  if (node->Anc->Des2 == node) return node->Anc->Des1;
  return nullptr;
}

void ComputeClusterSizes(TNode* node) {
  for (TNode* v : NodesPostOrder(node)) {
    if (v->IsOTU) continue;
    v->Size = v->Des1->Size + v->Des2->Size;
    v->MinOTU = v->Des1->MinOTU < v->Des2->MinOTU ? v->Des1->MinOTU : v->Des2->MinOTU;
  }
}

// DownHeight is a node's own branch plus the longest path below it, UpHeight its own branch plus
// the longest path away from it on the other side. With tip A (1) and clade X (2) at the root, and
// tips B (3) and C (4) in X, X gets Down 2 + 4 = 6 and Up 2 + 1 = 3, and B gets Up 3 + max(3, 4) =
// 7.
void ComputeUpDownHeights(TNode* root) {
  if (!root || root->IsOTU) return;
  for (TNode* child : {root->Des1, root->Des2})
    for (TNode* v : NodesPostOrder(child)) {
      if (v->IsOTU) {
        v->DownHeight = v->BranchLength;
      } else {
        const double d = v->Des1->DownHeight > v->Des2->DownHeight ? v->Des1->DownHeight : v->Des2->DownHeight;
        v->DownHeight = v->BranchLength + d;
      }
    }
  root->Des1->UpHeight = root->Des1->BranchLength + root->Des2->DownHeight;
  root->Des2->UpHeight = root->Des2->BranchLength + root->Des1->DownHeight;
  for (TNode* child : {root->Des1, root->Des2}) {
    if (child->IsOTU) continue;
    for (TNode* top : {child->Des1, child->Des2})
      for (TNode* v : NodesPreOrder(top)) {
        // Parents come first in this walk, so the UpHeight read here is already final.
        const double up = v->Anc->UpHeight;
        const double side = SiblingOf(v)->DownHeight;
        v->UpHeight = v->BranchLength + (up > side ? up : side);
      }
  }
}

// Depth is the largest number of counted nodes on a way down to a tip or compressed clade; a clade
// with support under the cutoff adds nothing to it.
void ComputeLevels(TNode* root, int cutoff) {
  if (!root) return;
  auto counts = [cutoff](const TNode* v) { return v->IsOTU || v->IsCompressed || v->StatsPercent >= cutoff; };
  for (TNode* v : NodesPostOrder(root)) {
    if (v->IsOTU || v->IsCompressed) {
      v->Depth = 0;
      continue;
    }
    const int a = v->Des1->Depth + (counts(v->Des1) ? 1 : 0);
    const int b = v->Des2->Depth + (counts(v->Des2) ? 1 : 0);
    v->Depth = a > b ? a : b;
  }
  if (root->IsOTU || root->IsCompressed) return;
  const bool tipAtRoot = root->Des1->IsOTU || root->Des1->IsCompressed || root->Des2->IsOTU || root->Des2->IsCompressed;
  if (tipAtRoot) {
    const TNode* c = root->Des1->Depth > root->Des2->Depth ? root->Des1 : root->Des2;
    root->Depth = c->Depth + (c->StatsPercent >= cutoff ? 1 : 0);
  }
  for (TNode* child : {root->Des1, root->Des2}) {
    for (TNode* v : NodesPreOrder(child)) {
      if (v->IsOTU || v->IsCompressed) continue;
      if (v == child && tipAtRoot) continue;
      // A weak clade takes its parent's level. If a clade of level 2 holds a weak clade of level
      // 1, the weak one is raised to 2, and parent-first order passes this on through a chain of
      // weak clades.
      if (v->StatsPercent < cutoff) v->Depth = v->Anc->Depth;
    }
  }
}

void MarkOutgroupClusters(TNode* root) {
  for (TNode* v : NodesPostOrder(root))
    if (!v->IsOTU) v->Mark = v->Des1->Mark || v->Des2->Mark;
}

// Follows the single marked child down from the root and clears the marks on the way. It stops at
// the smallest clade that holds all marked tips, which keeps its mark.
void UnmarkRootPath(TNode* root) {
  for (TNode* v = root; v && !v->IsOTU && v->Des1->Mark != v->Des2->Mark;) {
    v->Mark = false;
    v = v->Des1->Mark ? v->Des1 : v->Des2;
  }
}

// Does not look below a matching node, so only the topmost clades compete. bestSize comes in as
// the size to beat, and on a tie the clade met first, on the Des1 side, stays.
void FindLargestCluster(TNode* start, bool value, TNode*& best, int& bestSize) {
  std::vector<TNode*> stack;
  if (start) stack.push_back(start);
  while (!stack.empty()) {
    TNode* v = stack.back();
    stack.pop_back();
    if (v->Mark == value) {
      if (v->Size > bestSize) {
        best = v;
        bestSize = v->Size;
      }
    } else if (!v->IsOTU) {
      stack.push_back(v->Des2);
      stack.push_back(v->Des1);
    }
  }
}

TNode* FindOutgroupRoot(TNode* root) {
  if (!root) return root;
  MarkOutgroupClusters(root);
  if (!root->Mark) return root;
  UnmarkRootPath(root);
  TNode* best = nullptr;
  int bestSize = 0;
  if (root->Mark) {
    FindLargestCluster(root, false, best, bestSize);
  } else {
    FindLargestCluster(root, true, best, bestSize);
    TNode* c = best;
    // When the marked clade holds over half the tips, an unmarked clade inside it wins if it is
    // larger than everything outside. With 10 tips and a marked clade of 8, the size to beat is 2,
    // so an unmarked clade of 3 replaces it.
    if (c && root->Size / 2 < c->Size) {
      bestSize = root->Size - c->Size;
      FindLargestCluster(c, false, best, bestSize);
    }
  }
  return best ? best : root;
}

namespace {

TBranchBlock Reversed(TBranchBlock b) {
  std::swap(b.UpHeight, b.DownHeight);
  return b;
}

// Returns the link itself so that the caller can redirect it; child must be one of the two
// children, since anything else yields Des2.
TNode*& SlotOf(TNode* parent, const TNode* child) { return parent->Des1 == child ? parent->Des1 : parent->Des2; }

void SlideOnRootBranches(TNode* root, TNode* node, bool useHeights) {
  TNode* s = SiblingOf(node);
  if (useHeights && s->DownHeight > node->DownHeight) std::swap(node, s);
  double move = 0, keep = node->BranchLength;
  if (useHeights) {
    if (node->BranchLength >= std::fabs(node->UpHeight - node->DownHeight)) {
      // h is half the longest path through the branch. With length 5, Down 10 and Up 7, h is 6, so
      // 4 goes to the sibling and 1 stays, and both sides end 6 deep. If the middle lies off this
      // branch, nothing moves.
      const double h = (node->DownHeight + node->UpHeight - node->BranchLength) * 0.5;
      move = node->DownHeight - h;
      keep = node->UpHeight - h;
    }
  } else {
    move = node->BranchLength * 1 / 10;
    keep = node->BranchLength * 9 / 10;
  }
  (void)root;
  s->BranchLength += move;
  s->DownHeight += move;
  // UpHeight needs no update: what this branch loses, the sibling's DownHeight gains.
  node->BranchLength = keep;
  node->DownHeight -= move;
}

}  // namespace

// The tree keeps its root node; only the links and branch data along the path to it are turned
// round. Size and MinOTU are not recomputed here, so ComputeClusterSizes has to follow before they
// are read again.
void RerootOnBranch(TNode* root, TNode* node, bool useHeights) {
  if (!root || !node || node == root || !node->Anc) return;
  if (node->Anc == root) {
    SlideOnRootBranches(root, node, useHeights);
    return;
  }
  TNode* q = node;
  while (q->Anc != root) q = q->Anc;
  const bool side1 = root->Des1 == q;
  for (TNode* x = node; x != q; x = x->Anc) {
    TNode* a = x->Anc;
    if ((side1 && a->Des1 == x) || (!side1 && a->Des2 == x)) std::swap(a->Des1, a->Des2);
  }
  TNode* s = SiblingOf(q);
  TBranchBlock merged = s->Branch();
  // The old root drops out from between q and s, so their two branches become one: lengths 2 and 3
  // give 5. The UpHeight copied from s already spans both.
  merged.BranchLength = q->BranchLength + s->BranchLength;
  merged.SE = q->SE + s->SE;
  merged.Stats = q->Stats > s->Stats ? q->Stats : s->Stats;
  merged.StatsPercent = q->StatsPercent > s->StatsPercent ? q->StatsPercent : s->StatsPercent;
  merged.DownHeight = q->UpHeight;
  q->Stats = s->Stats = merged.Stats;
  q->StatsPercent = s->StatsPercent = merged.StatsPercent;

  const TBranchBlock b = node->Branch();
  TNode* p = node->Anc;
  TNode* prev = node;
  TBranchBlock prevBlock = b;
  for (TNode* cur = p; cur != root;) {
    TNode* next = cur->Anc;
    const TBranchBlock own = cur->Branch();
    // A branch is stored at its lower end, and that end changes when the path is reversed, so each
    // node takes over the block of its former child. Its own block is saved first for the next
    // node up.
    cur->SetBranch(Reversed(prevBlock));
    SlotOf(cur, prev) = cur == q ? s : next;
    cur->Anc = prev;
    prevBlock = own;
    prev = cur;
    cur = next;
  }
  s->Anc = q;
  s->SetBranch(merged);

  node->Anc = root;
  p->Anc = root;
  root->Des1 = side1 ? node : p;
  root->Des2 = side1 ? p : node;

  double pLen, nLen;
  // Puts the root at the middle of the longest path if that lies on this branch: length 4, Down 7
  // and Up 5 give h = 4, so p gets 3 and node gets 1.
  if (b.BranchLength >= std::fabs(b.UpHeight - b.DownHeight)) {
    const double h = (b.DownHeight + b.UpHeight - b.BranchLength) * 0.5;
    pLen = b.DownHeight - h;
    nLen = b.UpHeight - h;
  } else if (b.DownHeight + b.UpHeight != 0) {
    // The middle lies elsewhere, so the length is shared in proportion: length 2 with Down 8 and
    // Up 2 gives 1.6 and 0.4.
    pLen = b.DownHeight * b.BranchLength / (b.DownHeight + b.UpHeight);
    nLen = b.UpHeight * b.BranchLength / (b.DownHeight + b.UpHeight);
  } else {
    // heights not computed (a negative length with zero heights): halves, never 0/0
    pLen = nLen = b.BranchLength * 0.5;
  }
  TBranchBlock pb = b, nb = b;
  pb.BranchLength = pLen;
  pb.UpHeight = b.DownHeight;
  pb.DownHeight = b.UpHeight - nLen;
  nb.BranchLength = nLen;
  nb.UpHeight = b.UpHeight;
  nb.DownHeight = b.DownHeight - pLen;
  p->SetBranch(pb);
  node->SetBranch(nb);
}

// The larger child goes to the outer side: first in a clade that is itself first, or at the root,
// and second otherwise. Parent-first order matters, because a node's own place must be settled
// before its children are ordered.
void ArrangeBalancedFrom(TNode* node) {
  for (TNode* v : NodesPreOrder(node)) {
    if (v->IsOTU) continue;
    const bool first = !v->Anc || v->Anc->Des1 == v;
    if (first ? v->Des1->Size < v->Des2->Size : v->Des1->Size > v->Des2->Size) std::swap(v->Des1, v->Des2);
    if (v->Des1->Size == v->Des2->Size && v->Des2->MinOTU < v->Des1->MinOTU) std::swap(v->Des1, v->Des2);
  }
}

void ArrangeInputOrderFrom(TNode* node) {
  for (TNode* v : NodesPreOrder(node))
    if (!v->IsOTU && v->Des2->MinOTU < v->Des1->MinOTU) std::swap(v->Des1, v->Des2);
}

void MirrorSubtree(TNode* node) {
  for (TNode* v : NodesPreOrder(node))
    if (!v->IsOTU) std::swap(v->Des1, v->Des2);
}

// A compressed clade counts as one position and is not entered.
int CountTipPositions(TNode* root) {
  int count = 0;
  std::vector<TNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TNode* v = stack.back();
    stack.pop_back();
    if (v->IsOTU || v->IsCompressed) {
      ++count;
    } else {
      stack.push_back(v->Des1);
      stack.push_back(v->Des2);
    }
  }
  return count;
}

}  // namespace orva
