/*
 * Turns the flat arrays of TTreeData into linked nodes and back, for operations that are simpler
 * on links. One adapter moves the root onto the outgroup; the other prunes taxa, marks outgroup
 * clades and emits a series of shrinking trees. Work starts with SetTreeData, which drops the
 * earlier nodes and refuses child numbers out of range, and GetTreeData writes the links back as
 * node numbers. In the second adapter a node's Index must equal its place in the node array, and
 * removals renumber the remaining nodes to keep it so.
 */
#include "tree/MTreeDataAdapter.h"

#include <algorithm>
#include <utility>

#include "core/EOrvaError.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"

namespace orva {

namespace {

// Nodes of the clade below Top, each after its descendants; iterative, so deep trees are safe.
template <typename Node>
std::vector<Node*> PostOrder(Node* top) {
  // Collects each node before its children and then reverses the list. A node P over A and B is
  // collected as P, B, A and returned as A, B, P. A null top gives an empty list; a loop in the
  // links would never end.
  std::vector<Node*> order, stack;
  if (top) stack.push_back(top);
  while (!stack.empty()) {
    Node* v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v->Des1) stack.push_back(v->Des1);
    if (v->Des2) stack.push_back(v->Des2);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

[[noreturn]] void InvalidStructure() { throw EOrvaError("Invalid internal tree structure"); }

}  // namespace

// ---- TFpNodeTreeDataAdapter ----

void TFpNodeTreeDataAdapter::SetTreeData(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  // Cleared first because it points at the old nodes. If a bad child number throws below,
  // RootOnOutgroup then finds no root and does nothing.
  FRoot = nullptr;
  FNoOfOtus = n;
  FNoOfNodes = 2 * n - 1;
  FNodes.assign(static_cast<std::size_t>(std::max(FNoOfNodes, 0)), TNode{});
  auto node = [&](int i) { return &FNodes[static_cast<std::size_t>(i)]; };
  for (int i = 0; i < FNoOfNodes; ++i) {
    // Node numbers start at 1 here, and GetTreeData takes the 1 off again.
    node(i)->Reset(i + 1, i < n);
    if (i < n) node(i)->IsOutgroup = tree.IsOutgroupMember(i);
  }
  const auto nodes = tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    const TInternalNode& nd = nodes[static_cast<std::size_t>(i)];
    if (nd.des1 < 0 || nd.des1 >= FNoOfNodes || nd.des2 < 0 || nd.des2 >= FNoOfNodes) InvalidStructure();
    TNode* p = node(n + i);
    // Links are plain pointers into FNodes, so the array must not be resized while they are in
    // use.
    p->Des1 = node(nd.des1);
    p->Des2 = node(nd.des2);
    p->Des1->Anc = p;
    p->Des2->Anc = p;
  }
  for (int i = FNoOfNodes - 1; i >= n; --i)
    if (!node(i)->Anc) {
      FRoot = node(i);
      break;
    }
  // Coverage is looked up by internal index, the event flags by node number.
  for (int i = 0; i < n - 1; ++i) {
    TNode* p = node(n + i);
    p->DataCoverage = tree.DataCoverage(i);
    p->IsGeneDuplication = tree.IsGeneDupEvent(n + i);
    p->IsSpeciation = tree.IsSpeciationEvent(n + i);
  }
  FIsBLen = tree.isBLen();
  FIsSE = tree.isSE();
  FIsStats = tree.isStats();
  for (int i = 0; i < FNoOfNodes; ++i) {
    TNode* p = node(i);
    if (p == FRoot) continue;
    if (FIsBLen) p->BranchLength = tree.BLen(i);
    if (FIsSE) p->SE = tree.SE(i);
    if (FIsStats) p->Stats = tree.Stats(i);
  }
}

void TFpNodeTreeDataAdapter::GetTreeData(TTreeData& tree) const {
  const int n = FNoOfOtus;
  tree.SetNoOfOTUs(n);
  // SetNoOfOTUs ignores a count below 2, so its effect has to be checked before the arrays are
  // filled.
  if (tree.NoOfOTUs() != n) throw EOrvaError("The tree has room for another number of taxa.");
  // The arrays must exist before the values are written, as SetBLen raises without one.
  tree.SetisBLen(FIsBLen);
  tree.SetisSE(FIsSE);
  tree.SetisStats(FIsStats);
  auto nodes = tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    const TNode& p = FNodes[static_cast<std::size_t>(n + i)];
    nodes[static_cast<std::size_t>(i)] = {p.Des1->Index - 1, p.Des2->Index - 1};
  }
  for (int i = 0; i < n; ++i) tree.SetIsOutgroupMember(i, FNodes[static_cast<std::size_t>(i)].IsOutgroup);
  // The last node is left out: it is taken to be the root, and the branch arrays have no entry for
  // it.
  for (int i = 0; i < FNoOfNodes - 1; ++i) {
    const TNode& p = FNodes[static_cast<std::size_t>(i)];
    if (FIsBLen) tree.SetBLen(i, p.BranchLength);
    if (FIsSE) tree.SetSE(i, p.SE);
    if (FIsStats) tree.SetStats(i, p.Stats);
  }
}

bool TFpNodeTreeDataAdapter::RootOnOutgroup() {
  if (!FRoot) return false;
  ComputeClusterSizes(FRoot);
  for (int i = 0; i < FNoOfOtus; ++i) FNodes[static_cast<std::size_t>(i)].Mark = FNodes[static_cast<std::size_t>(i)].IsOutgroup;
  TNode* target = FindOutgroupRoot(FRoot);
  if (!target || target == FRoot) return false;
  // Path heights are not computed here, so the branch above the target is split in halves; an
  // outgroup that already forms one side keeps the root where it is.
  const bool moved = target->Anc != FRoot;
  if (moved) {
    // Rerooting changes which taxa lie below the nodes on the path, so the cluster sizes are
    // computed again.
    RerootOnBranch(FRoot, target, true);
    ComputeClusterSizes(FRoot);
  }
  if (FRoot->Des1 && FRoot->Des1->Mark) MirrorSubtree(FRoot);
  // Tells only whether the root moved; mirroring alone still returns false.
  return moved;
}

// ---- TSimpleTreeDataAdapter ----

void TSimpleTreeDataAdapter::SetTreeData(const TTreeData& tree, bool isRooted) {
  const int n = tree.NoOfOTUs();
  FNodes.clear();
  FRoot = nullptr;
  SetNoOfOtus(n);
  for (int i = 0; i < FNoOfNodes; ++i) {
    // Each node is allocated by itself, so the raw links stay valid when the owning array grows or
    // is reordered.
    FNodes.push_back(std::make_unique<TSimpleTreeNode>());
    FNodes.back()->Index = i;
  }
  const auto nodes = tree.NodeArray();
  auto node = [&](int i) { return FNodes[static_cast<std::size_t>(i)].get(); };
  for (int i = 0; i < n - 1; ++i) {
    const TInternalNode& nd = nodes[static_cast<std::size_t>(i)];
    if (nd.des1 < 0 || nd.des1 >= FNoOfNodes || nd.des2 < 0 || nd.des2 >= FNoOfNodes || nd.des1 == nd.des2)
      InvalidStructure();
    TSimpleTreeNode* p = node(n + i);
    p->Des1 = node(nd.des1);
    p->Des2 = node(nd.des2);
    p->DataCoverage = tree.DataCoverage(i);
    for (TSimpleTreeNode* d : {p->Des1, p->Des2}) {
      if (d->Ancestor) InvalidStructure();  // a node with two parents
      d->Ancestor = p;
      // Negative lengths are raised to zero: -0.02 becomes 0. Standard errors are taken as they
      // are.
      d->BLen = tree.isBLen() ? std::max(0.0, tree.BLen(d->Index)) : 0.0;
      if (tree.isSE()) d->SE = tree.SE(d->Index);
    }
    // Taxa keep Depth -1, so a node over two taxa gets 0 and one above it 1. Nodes are visited in
    // number order, which means a child needs a lower number than its parent to be counted.
    p->Depth = std::max(p->Des1->Depth, p->Des2->Depth) + 1;
  }
  for (int i = 0; i < n; ++i) {
    node(i)->IsOTU = true;
    node(i)->IsOutgroup = tree.IsOutgroupMember(i);
  }
  for (int i = FNoOfNodes - 1; i >= 0 && !FRoot; --i)
    if (!node(i)->Ancestor) FRoot = node(i);
  FTreeValue = tree.Value;

  for (int i = 0; i < FNoOfNodes; ++i) {
    const TSimpleTreeNode* v = node(i);
    // A taxon must have a parent, and so must each internal node other than the chosen root, so a
    // second parentless node is refused here.
    const bool ok = i < n ? (v->Ancestor && !v->Des1 && !v->Des2)
                          : (v->Des1 && v->Des2 && (v == FRoot ? !v->Ancestor : v->Ancestor != nullptr));
    if (!ok) InvalidStructure();
  }
  // Every node must hang below the root (no detached cycles).
  if (!FRoot || FRoot->IsOTU || static_cast<int>(PostOrder(FRoot).size()) != FNoOfNodes) InvalidStructure();

  // In an unrooted tree the root's place on its branch has no meaning, so Des2 takes the whole
  // branch: 0.1 and 0.3 become 0 and 0.4, with the same total.
  if (!isRooted) {
    FRoot->Des2->BLen += FRoot->Des1->BLen;
    FRoot->Des1->BLen = 0;
    if (tree.isSE()) {
      FRoot->Des2->SE += FRoot->Des1->SE;
      FRoot->Des1->SE = 0;
    }
  }
}

void TSimpleTreeDataAdapter::SetTreeDataWithNames(const TTreeData& tree, bool isRooted,
                                                  const std::vector<std::string>& otuNames) {
  SetTreeData(tree, isRooted);
  // Surplus names are ignored, and taxa beyond the end of the list keep an empty name.
  const std::size_t count = std::min(otuNames.size(), static_cast<std::size_t>(FNoOfOtus));
  for (std::size_t i = 0; i < count; ++i) FNodes[i]->Name = otuNames[i];
}

void TSimpleTreeDataAdapter::GetTreeData(TTreeData& tree) const {
  const int n = FNoOfOtus;
  if (tree.NoOfOTUs() != n || !FRoot)
    throw EOrvaError("The tree has room for " + std::to_string(tree.NoOfOTUs()) + " taxa, not " +
                     std::to_string(n) + ".");
  // Trees keep their root as the last node, which has no branch entry; after removals the root
  // may sit elsewhere, so it trades numbers with the last node.
  const int last = FNoOfNodes - 1;
  auto number = [&](const TSimpleTreeNode* v) {
    // If the root has Index 4 and the last number is 6, the root is written as 6 and node 6 as 4;
    // other nodes keep their numbers.
    if (v == FRoot) return last;
    return v->Index == last ? FRoot->Index : v->Index;
  };
  auto nodes = tree.NodeArray();
  for (int i = n; i < FNoOfNodes; ++i) {
    const TSimpleTreeNode* v = FNodes[static_cast<std::size_t>(i)].get();
    const int k = number(v) - n;
    nodes[static_cast<std::size_t>(k)] = {number(v->Des1), number(v->Des2)};
    tree.SetDataCoverage(k, v->DataCoverage);
    // Branch values are written from the parent's side, so the root, being nobody's child, gets
    // none. The target's own flags decide whether lengths and errors are stored.
    for (const TSimpleTreeNode* d : {v->Des1, v->Des2}) {
      if (tree.isBLen()) tree.SetBLen(number(d), d->BLen);
      if (tree.isSE()) tree.SetSE(number(d), d->SE);
    }
  }
  tree.Value = FTreeValue;
  for (int i = 0; i < n; ++i) tree.SetIsOutgroupMember(i, FNodes[static_cast<std::size_t>(i)]->IsOutgroup);
}

void TSimpleTreeDataAdapter::PropagateOutgroup() {
  if (!FRoot) return;
  for (int i = 0; i < FNoOfOtus; ++i) {
    const TSimpleTreeNode* taxon = FNodes[static_cast<std::size_t>(i)].get();
    if (!taxon->IsOutgroup) continue;
    // The climb stops at the first ancestor already marked, because an earlier climb has marked
    // the rest of the way to the root.
    for (TSimpleTreeNode* a = taxon->Ancestor; a && !a->IsOutgroup; a = a->Ancestor) {
      a->IsOutgroup = true;
      if (a == FRoot) break;
    }
  }
  // A marked Des1 is preferred, so when both sides hold outgroup taxa only the Des1 clade is
  // filled completely.
  TSimpleTreeNode* cluster = FRoot->Des1->IsOutgroup ? FRoot->Des1 : FRoot->Des2;
  for (TSimpleTreeNode* v : PostOrder(cluster)) v->IsOutgroup = true;
}

void TSimpleTreeDataAdapter::MarkSmallerRootClade(TTreeData& tree) {
  // Loaded as rooted so that the two root branches keep their separate lengths.
  SetTreeData(tree, true);
  auto taxaBelow = [](TSimpleTreeNode* top) {
    int count = 0;
    for (const TSimpleTreeNode* v : PostOrder(top)) count += v->IsOTU ? 1 : 0;
    return count;
  };
  // With equal counts, such as 3 and 3, the choice is Des2. Taxa already flagged stay flagged.
  TSimpleTreeNode* smaller = taxaBelow(FRoot->Des1) < taxaBelow(FRoot->Des2) ? FRoot->Des1 : FRoot->Des2;
  for (TSimpleTreeNode* v : PostOrder(smaller))
    if (v->IsOTU) v->IsOutgroup = true;
  GetTreeData(tree);
}

double TSimpleTreeDataAdapter::GetTreeLength() const {
  double sum = 0;
  // The root is included but adds nothing, since its BLen stays 0.
  for (const auto& v : FNodes) sum += v->BLen;
  return sum;
}

void TSimpleTreeDataAdapter::GetTaxonNames(std::vector<std::string>& names) const {
  names.clear();
  for (int i = 0; i < FNoOfOtus; ++i) names.push_back(FNodes[static_cast<std::size_t>(i)]->Name);
}

TSimpleTreeNode* TSimpleTreeDataAdapter::FindNodeByName(const std::string& name) const {
  // Compares the exact spelling, case included; with duplicate names the lowest-numbered taxon is
  // returned.
  for (int i = 0; i < FNoOfOtus; ++i)
    if (FNodes[static_cast<std::size_t>(i)]->Name == name) return FNodes[static_cast<std::size_t>(i)].get();
  return nullptr;
}

void TSimpleTreeDataAdapter::RemoveNode(TSimpleTreeNode* node) {
  // Deletes the node and all that still hangs below it, so the caller must first cut the links to
  // whatever is to survive. Pointers to the deleted nodes are dead after the call.
  std::vector<char> removed(FNodes.size(), 0);
  int taxa = 0;
  for (const TSimpleTreeNode* v : PostOrder(node)) {
    removed[static_cast<std::size_t>(v->Index)] = 1;
    taxa += v->IsOTU ? 1 : 0;
  }
  TSimpleTreeNodeArray kept, removalList;
  for (std::size_t i = 0; i < FNodes.size(); ++i) (removed[i] ? removalList : kept).push_back(std::move(FNodes[i]));
  // The remaining nodes keep their order, so taxa still come first, and each Index again matches
  // its position.
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i]->Index = static_cast<int>(i);
  FNodes = std::move(kept);
  SetNoOfOtus(FNoOfOtus - taxa);
}

void TSimpleTreeDataAdapter::SkipParent(TSimpleTreeNode* node) {
  // Puts node in its parent's place, which removes the parent and the sister clade. Both a parent
  // and a grandparent are required.
  TSimpleTreeNode* parent = node->Ancestor;
  TSimpleTreeNode* grand = parent->Ancestor;
  node->Ancestor = grand;
  (grand->Des1 == parent ? grand->Des1 : grand->Des2) = node;
  // The node's branch now reaches up to the grandparent: 0.1 below a parent branch of 0.2 becomes
  // 0.3.
  node->BLen += parent->BLen;
  (parent->Des1 == node ? parent->Des1 : parent->Des2) = nullptr;
  parent->Ancestor = nullptr;
  // The parent no longer leads to node, so this deletes only the parent and the sister clade; with
  // that link in place node would go too.
  RemoveNode(parent);
}

bool TSimpleTreeDataAdapter::RemoveTaxa(const std::vector<std::string>& names) {
  // Becomes false if one name could not be removed, but the other names are still processed.
  bool result = true;
  for (const std::string& name : names) {
    TSimpleTreeNode* taxon = FindNodeByName(name);
    // A tree keeps at least two taxa.
    if (!taxon || !taxon->Ancestor || FNoOfOtus <= 2) {
      result = false;
      continue;
    }
    TSimpleTreeNode* parent = taxon->Ancestor;
    if (parent == FRoot) {
      TSimpleTreeNode* other = parent->Des1 == taxon ? parent->Des2 : parent->Des1;
      other->Ancestor = nullptr;
      // The surviving child becomes the root and has no branch above it; a length left here would
      // still count in GetTreeLength.
      other->BLen = 0;
      (parent->Des1 == other ? parent->Des1 : parent->Des2) = nullptr;
      FRoot = other;
      RemoveNode(parent);
    } else if (parent->Ancestor) {
      // The taxon is removed as the sister of the node that is kept.
      SkipParent(parent->Des1 == taxon ? parent->Des2 : parent->Des1);
    } else {
      result = false;
    }
  }
  return result;
}

std::unique_ptr<TTreeData> TSimpleTreeDataAdapter::CurrentTree(std::string& newick,
                                                               std::vector<std::string>& names) const {
  // Sized to the taxa still present, as GetTreeData demands. The tree has lengths but neither
  // standard errors nor support values.
  auto tree = std::make_unique<TTreeData>(FNoOfOtus, true, false, false);
  GetTreeData(*tree);
  GetTaxonNames(names);
  TTreeList writer;
  newick = writer.OutputTreeDataAsNewick(tree, names);
  return tree;
}

std::vector<std::unique_ptr<TTreeData>> TSimpleTreeDataAdapter::GetSisterCladeSeries(
    std::vector<std::string>& newickStrings, std::vector<std::vector<std::string>>& nameLists) {
  std::vector<std::unique_ptr<TTreeData>> trees;
  if (!FRoot || FNodes.empty()) return trees;
  // Children come before parents in this order, so both flags are final when they are combined.
  for (TSimpleTreeNode* v : PostOrder(FRoot))
    if (!v->IsOTU) v->IsOutgroup = v->Des1->IsOutgroup && v->Des2->IsOutgroup;
  TSimpleTreeNode* current = FNodes[0].get();
  auto emit = [&] {
    std::string newick;
    std::vector<std::string> names;
    trees.push_back(CurrentTree(newick, names));
    newickStrings.push_back(std::move(newick));
    nameLists.push_back(std::move(names));
  };
  // Each round emits the tree and then cuts off the clade next to the first taxon. From
  // ((((0,1),2),3),4) this emits trees of 5, 4 and 3 taxa, losing 1 and then 2. The adapter's own
  // tree shrinks along the way.
  for (;;) {
    emit();
    TSimpleTreeNode* parent = current->Ancestor;
    TSimpleTreeNode* grand = parent ? parent->Ancestor : nullptr;
    // Stops while the root's child still holds the taxon and its last sister clade.
    if (!grand || grand == FRoot) break;
    SkipParent(current);
  }
  TSimpleTreeNode* parent = current->Ancestor;
  // Removes that last sister, so in the example the final tree joins 0 and 4 directly under the
  // root.
  if (parent && parent->Ancestor == FRoot) SkipParent(current);
  emit();
  return trees;
}

}  // namespace orva
