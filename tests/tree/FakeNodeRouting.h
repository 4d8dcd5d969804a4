/*
 * Works on linked `TNode` trees in place. The outgroup search reads the `Size` values that
 * `ComputeClusterSizes` fills in and the `Mark` flags set on the tips, and it overwrites the marks
 * of internal nodes. The branch it suggests can then be handed to `RerootOnBranch`, which relinks
 * the nodes.
 */
#pragma once
// Stand-in for the tree drawing's rooting routines: the cluster sizes and the outgroup search as
// the drawing does them, and a re-rooting that keeps every path length (the branch above the
// new root is split in halves, the two old root branches are merged). The runner uses it too
// until the drawing installs its own.

#include <vector>

#include "tree/ITreeNodeRouting.h"

namespace orva::testing {

class FakeNodeRouting : public ITreeNodeRouting {
 public:
  mutable int ReRoots = 0;

  void ComputeClusterSizes(TNode* node) const override {
    // Tips are skipped, so their `Size` and `MinOTU` must be set beforehand.
    for (TNode* v : PostOrder(node)) {
      if (v->IsOTU) continue;
      v->Size = v->Des1->Size + v->Des2->Size;
      v->MinOTU = v->Des1->MinOTU < v->Des2->MinOTU ? v->Des1->MinOTU : v->Des2->MinOTU;
    }
  }

  TNode* FindOutgroupRoot(TNode* root) const override {
    for (TNode* v : PostOrder(root))
      if (!v->IsOTU) v->Mark = v->Des1->Mark || v->Des2->Mark;
    if (!root->Mark) return root;
    // Walks down while just one side holds marked tips, unmarking the way. The root therefore
    // stays marked only when marked tips lie on both of its sides.
    for (TNode* v = root; !v->IsOTU && (v->Des1->Mark != v->Des2->Mark);) {
      v->Mark = false;
      v = v->Des1->Mark ? v->Des1 : v->Des2;
    }
    TNode* best = nullptr;
    int bestSize = 0;
    // Descends only through nodes whose mark differs from `value`. `bestSize` outlives the call
    // and acts as the size a later search has to beat.
    auto largest = [&](TNode* start, bool value) {
      std::vector<TNode*> stack{start};
      while (!stack.empty()) {
        TNode* v = stack.back();
        stack.pop_back();
        if (v->Mark == value && v->Size > bestSize) {
          best = v;
          bestSize = v->Size;
        }
        if (v->Mark != value && !v->IsOTU) {
          stack.push_back(v->Des1);
          stack.push_back(v->Des2);
        }
      }
    };
    if (root->Mark) {
      largest(root, false);
    } else {
      largest(root, true);
      TNode* c = best;
      if (c && root->Size / 2 < c->Size) {
        // With 10 tips and a marked cluster of 7, an unmarked cluster inside it must have more
        // than 3 tips to win.
        bestSize = root->Size - c->Size;
        largest(c, false);
      }
    }
    return best ? best : root;
  }

  void RerootOnBranch(TNode* root, TNode* node, bool, bool) const override {
    if (node == root || node->Anc == root) return;
    ++ReRoots;
    std::vector<TNode*> path{node};
    while (path.back()->Anc != root) path.push_back(path.back()->Anc);
    TNode* q = path.back();
    const bool side1 = root->Des1 == q;
    TNode* s = side1 ? root->Des2 : root->Des1;
    struct Branch { double Length, SE, Stats; };
    // The loop below overwrites branch values that its next step still needs, so they are saved
    // first.
    std::vector<Branch> old;
    for (TNode* v : path) old.push_back({v->BranchLength, v->SE, v->Stats});
    const Branch merged{q->BranchLength + s->BranchLength, q->SE + s->SE, q->Stats > s->Stats ? q->Stats : s->Stats};
    const std::size_t m = path.size() - 1;
    for (std::size_t k = 1; k <= m; ++k) {
      // Turns the path upside down: each node takes its former parent as a child, and the last one
      // takes the root's other child.
      TNode* cur = path[k];
      TNode* next = k < m ? path[k + 1] : s;
      (cur->Des1 == path[k - 1] ? cur->Des1 : cur->Des2) = next;
      next->Anc = cur;
      cur->Anc = k == 1 ? root : path[k - 1];
      const Branch b = k == 1 ? Branch{old[0].Length / 2, old[0].SE, old[0].Stats} : old[k - 1];
      cur->BranchLength = b.Length;
      cur->SE = b.SE;
      cur->Stats = b.Stats;
    }
    s->BranchLength = merged.Length;
    s->SE = merged.SE;
    s->Stats = merged.Stats;
    node->Anc = root;
    node->BranchLength = old[0].Length / 2;
    root->Des1 = side1 ? node : path[1];
    root->Des2 = side1 ? path[1] : node;
  }

 private:
  // Reversing a parent-first walk puts children before their parents, without recursion on deep
  // trees.
  static std::vector<TNode*> PostOrder(TNode* top) {
    std::vector<TNode*> order, stack{top};
    while (!stack.empty()) {
      TNode* v = stack.back();
      stack.pop_back();
      order.push_back(v);
      if (!v->IsOTU) {
        stack.push_back(v->Des1);
        stack.push_back(v->Des2);
      }
    }
    return {order.rbegin(), order.rend()};
  }
};

}  // namespace orva::testing
