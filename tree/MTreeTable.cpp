/*
 * Turns a binary tree into text lines, a header and then one line per internal node, with children
 * ahead of their parent. The walk reads the tree only through the callbacks of TTreeTableAccess,
 * so it does not depend on how the tree is stored. The second overload fills those callbacks from
 * a TTreeData, shifting its 0-based numbers to the 1-based ones used here.
 */
#include "tree/MTreeTable.h"

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "tree/MTreeData.h"

namespace orva {

std::vector<std::string> BuildTreeTable(const TTreeTableAccess& tree, const std::function<void(int node)>& onVisit) {
  std::vector<std::string> lines{kTreeTableHeader};
  const int n = tree.NoOfOtus;
  if (n < 2 || tree.Root <= n) return lines;
  auto child = [&](int node) { return node > n ? AlignText(std::to_string(node), 5) : tree.Name(node); };
  // Post-order without recursion, so that a tree of any depth walks in constant stack.
  struct TStep {
    int Node;
    int Stage;
  };
  std::vector<TStep> stack{{tree.Root, 0}};
  lines.reserve(static_cast<std::size_t>(n));
  while (!stack.empty()) {
    // A push may move the stack's storage and leave this reference dangling, so Stage is advanced
    // before the push and the loop continues right after it.
    TStep& top = stack.back();
    int d1 = 0, d2 = 0;
    tree.Children(top.Node, d1, d2);
    if (d1 < 1 || d2 < 1 || d1 > 2 * n - 1 || d2 > 2 * n - 1) throw EOrvaError("the tree has a broken node " + std::to_string(top.Node));
    if (top.Stage == 0) {
      top.Stage = 1;
      if (onVisit) onVisit(d1);
      if (d1 > n) stack.push_back({d1, 0});
      continue;
    }
    if (top.Stage == 1) {
      top.Stage = 2;
      if (onVisit) onVisit(d2);
      if (d2 > n) stack.push_back({d2, 0});
      continue;
    }
    lines.push_back(std::to_string(top.Node) + ", " + child(d1) + ", " + child(d2) + ", " +
                    FormatFixed(tree.BranchLength(d1), 10) + ", " + FormatFixed(tree.BranchLength(d2), 10));
    stack.pop_back();
  }
  return lines;
}

std::vector<std::string> BuildTreeTable(const TTreeData& tree, const std::vector<std::string>& names) {
  const int n = tree.NoOfOTUs();
  TTreeTableAccess a;
  a.NoOfOtus = n;
  a.Root = 2 * n - 1;
  a.Children = [&](int node, int& d1, int& d2) {
    TInternalNode in;
    // With 4 taxa, node 5 is record 0 and the root 7 is record 2. A taxon or a failed read yields
    // children 0, which the walk rejects with its broken node error.
    if (node <= n || !tree.Node(node - n - 1, in)) {
      d1 = d2 = 0;
      return;
    }
    d1 = in.des1 + 1;
    d2 = in.des2 + 1;
  };
  a.Name = [&](int node) {
    const std::size_t i = static_cast<std::size_t>(node - 1);
    return i < names.size() ? names[i] : std::to_string(node);
  };
  a.BranchLength = [&](int node) { return tree.isBLen() ? tree.BLen(node - 1) : 0.0; };
  return BuildTreeTable(a);
}

}  // namespace orva
