#include "tree/MNewickWriter.h"

#include "core/EOrvaError.h"
#include "tree/MTreeList.h"

namespace orva {

std::string WriteNewick(const TTreeData& tree, const std::vector<std::string>& names, const TNewickStyle& style) {
  const int n = tree.NoOfOTUs();
  const int root = tree.GetRootIndex();
  if (root < 0) throw EOrvaError("The tree has no root.");
  // The walk below indexes the node array by the children it finds: only one binary tree is safe.
  if (!FormsOneBinaryTree(tree)) throw EOrvaError("The tree's nodes do not form one binary tree.");
  auto name = [&](int node) {
    return TTreeList::GetNewickName(static_cast<std::size_t>(node) < names.size() ? names[static_cast<std::size_t>(node)]
                                                                                  : std::string());
  };
  auto lengthText = [&](double v) { return style.Length ? ":" + style.Length(v) : std::string(); };
  auto nodeText = [&](int node, bool joined) { return style.NodeText ? style.NodeText(node, joined) : std::string(); };
  // The length cut-off of a caller removes internal branches only; a taxon is always written.
  auto kept = [&](int node) { return node < n || !style.Kept || style.Kept(node); };
  auto child = [&](int node, int which) {
    const TInternalNode& nd = tree.NodeArray()[static_cast<std::size_t>(node - n)];
    return which == 1 ? nd.des1 : nd.des2;
  };

  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 24);
  // Work items of the walk: a node to write in full, a node whose children replace it, the
  // closing of a kept group, or a comma.
  enum TKind { kNode, kChildren, kClose, kComma };
  struct TItem {
    TKind Kind;
    int Node;
  };
  std::vector<TItem> stack;
  long budget = 4L * (2L * n - 1) + 8;  // bounds the walk on a damaged tree with a cycle
  auto pushChildren = [&](int node) {
    stack.push_back({kNode, child(node, 2)});
    stack.push_back({kComma, 0});
    stack.push_back({kNode, child(node, 1)});
  };
  auto run = [&]() {
    while (!stack.empty()) {
      if (--budget < 0) throw EOrvaError("The tree's nodes form a cycle.");
      const TItem item = stack.back();
      stack.pop_back();
      const int node = item.Node;
      switch (item.Kind) {
        case kComma:
          out += ',';
          break;
        case kChildren:
          pushChildren(node);
          break;
        case kNode:
          if (node < 0 || node > 2 * n - 2) throw EOrvaError("The tree names a missing node.");
          if (node < n) {
            out += name(node);
            out += lengthText(tree.BLen(node));
          } else if (kept(node)) {
            out += '(';
            stack.push_back({kClose, node});
            pushChildren(node);
          } else {
            pushChildren(node);
          }
          break;
        case kClose:
          out += ')';
          out += nodeText(node, false);
          out += lengthText(tree.BLen(node));
          break;
      }
    }
  };

  const int rootNode = n + root;
  const int a = child(rootNode, 1), b = child(rootNode, 2);
  out += '(';
  if (style.Rooted || n == 2) {
    pushChildren(rootNode);
    run();
  } else {
    // Unrooted: the two branches at the root are written as one.
    const std::string joined = lengthText(tree.BLen(a) + tree.BLen(b));
    if (a < n) {
      out += name(a) + joined + ",";
      stack.push_back({kChildren, b});
      run();
    } else if (b < n) {
      stack.push_back({kChildren, a});
      run();
      out += "," + name(b) + joined;
    } else {
      stack.push_back({kChildren, a});
      run();
      out += ',';
      if (kept(b)) {
        out += '(';
        stack.push_back({kChildren, b});
        run();
        out += ')';
        out += nodeText(b, true);
        out += joined;
      } else {
        stack.push_back({kChildren, b});
        run();
      }
    }
  }
  out += ')';
  out += style.RootText;
  out += ';';
  return out;
}

}  // namespace orva
