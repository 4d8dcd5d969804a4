/*
 * Searches for the shortest trees of a set of taxa under Fitch parsimony. Init picks out the
 * informative sites and RebuildPacked packs them. Evaluate gives a node a Down set for its subtree
 * and an Up set for the rest of the tree, so the cost of joining something to a branch comes from
 * those two sets. Search builds starting trees, lets Climb apply TryMoves until none gets shorter,
 * may repeat that under random weights, and keeps the shortest trees in FPartitionList. These
 * steps share one working tree in FNodes, which must be evaluated again after its links or the
 * weights change.
 */
#include "engines/parsimony/MMPTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MResidueCodes.h"

namespace orva {

namespace {
// Stands for no node; it cannot clash with a node number, as those start at 0.
constexpr int kNone = -1;
}

// The state width is reduced to two cases: up to 8 bits is held as 8, anything wider as 32.
// CheckParsimData comes before Init, which reads Codes[t][s] for each taxon and site with no range
// check of its own.
TMPTree::TMPTree(const std::vector<std::vector<std::uint32_t>>& Seqs, int NoOfSites, int StateBitWidth) {
  FStateBitWidth = StateBitWidth <= 8 ? 8 : 32;
  FNoOfSites = NoOfSites;
  FN = static_cast<int>(Seqs.size());
  CheckParsimData(Seqs, NoOfSites);
  Init(Seqs);
}

std::vector<std::vector<std::uint32_t>> TMPTree::CodesFromBytes(const std::vector<std::string>& Blocks, int NoOfSites) {
  std::vector<std::vector<std::uint32_t>> codes(Blocks.size());
  for (std::size_t t = 0; t < Blocks.size(); ++t) {
    if (static_cast<int>(Blocks[t].size()) < NoOfSites)
      throw EOrvaError("The prepared sites of taxon " + std::to_string(t + 1) + " are fewer than " +
                       std::to_string(NoOfSites) + ".");
    codes[t].resize(static_cast<std::size_t>(NoOfSites));
    // The cast to unsigned char keeps a byte of 128 or more from being sign-extended where char is
    // signed: 255 stays 255 and does not become 0FFFFFFFF. Bytes past NoOfSites are ignored.
    for (int s = 0; s < NoOfSites; ++s) codes[t][static_cast<std::size_t>(s)] = static_cast<unsigned char>(Blocks[t][static_cast<std::size_t>(s)]);
  }
  return codes;
}

std::unique_ptr<TMPTree> TMPTree::CreateFromSeqStrings(const std::vector<std::string>& Strings, int StateBitWidth,
                                                       const std::vector<std::string>* Names) {
  // Has to come before the next line, which takes the site count from the first string.
  if (Strings.empty()) throw EOrvaError("A parsimony search needs at least four taxa.");
  const std::size_t m = Strings[0].size();
  for (std::size_t t = 1; t < Strings.size(); ++t)
    if (Strings[t].size() != m) {
      // Names may be null or shorter than Strings; such a taxon is reported by its number, counted
      // from 1.
      const std::string who = Names && t < Names->size() ? "\"" + (*Names)[t] + "\"" : "taxon " + std::to_string(t + 1);
      throw EOrvaError("The sequence of " + who + " has " + std::to_string(Strings[t].size()) + " sites, not " +
                       std::to_string(m) + " as the first.");
    }
  std::vector<std::vector<std::uint32_t>> codes(Strings.size(), std::vector<std::uint32_t>(m));
  for (std::size_t t = 0; t < Strings.size(); ++t)
    for (std::size_t s = 0; s < m; ++s)
      codes[t][s] = StateBitWidth <= 8 ? NucleotideCharToBits(Strings[t][s]) : AminoAcidCharToBits(Strings[t][s]);
  auto tree = std::make_unique<TMPTree>(codes, static_cast<int>(m), StateBitWidth);
  // The taxa are then added in the fixed orders that StepwiseAddition derives from J and K,
  // without drawing from Random.
  tree->IsRandomAddition = false;
  return tree;
}

// Sorts the sites once. Informative columns go to FInfoCodes for the search; of the others just
// their step total and, per taxon, their singletons are kept. Entry i of FInfoCodes[t] is the i-th
// informative site, the same order that FSiteWeights follows.
void TMPTree::Init(const std::vector<std::vector<std::uint32_t>>& Codes) {
  const int n = FN;
  FNodes.assign(static_cast<std::size_t>(2 * n - 1), TMPTreeNode{});
  for (int i = 0; i < 2 * n - 1; ++i) {
    FNodes[static_cast<std::size_t>(i)].Tree = this;
    FNodes[static_cast<std::size_t>(i)].Index = i;
  }
  FIsInformative.assign(static_cast<std::size_t>(FNoOfSites), 0);
  FInfoCodes.assign(static_cast<std::size_t>(n), {});
  std::vector<std::uint32_t> column(static_cast<std::size_t>(n));
  std::vector<int> singletons;
  FUninformativeSteps = 0;
  FNoOfInfoSites = 0;
  FUninfSingletons.assign(static_cast<std::size_t>(n), 0);
  for (int s = 0; s < FNoOfSites; ++s) {
    for (int t = 0; t < n; ++t) column[static_cast<std::size_t>(t)] = Codes[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
    singletons.clear();
    int steps = 0;
    const TParsimSiteKind kind = ClassifyParsimSite(column, FStateBitWidth, steps, &singletons);
    for (int t : singletons) {
      ++FNodes[static_cast<std::size_t>(t)].NoOfSingletons;
      // A singleton outside the informative sites never reaches the packed data, so it is counted
      // here for ComputeBranchLengths to add to that taxon's branch.
      if (kind != pskInformative) ++FUninfSingletons[static_cast<std::size_t>(t)];
    }
    if (kind == pskUninformative) FUninformativeSteps += steps;
    if (kind != pskInformative) continue;
    FIsInformative[static_cast<std::size_t>(s)] = 1;
    ++FNoOfInfoSites;
    for (int t = 0; t < n; ++t) FInfoCodes[static_cast<std::size_t>(t)].push_back(column[static_cast<std::size_t>(t)]);
  }
  FPartitionList = std::make_unique<TPartitionList>(n, FMaxNoOfTrees);
  FInitialTrees = std::make_unique<TTreeList>();
  RebuildPacked();
}

// Packs the informative sites under the current weights and sizes the set arrays to match, FSet
// words per node. The leaf sets are filled in, but the internal ones are left zero and
// FCurrentLength is not updated, so a tree has to be loaded or evaluated before its sets or length
// are used again. With no informative sites FSet can be 0, and the copies are skipped.
void TMPTree::RebuildPacked() {
  FPacked.Build(FInfoCodes, FStateBitWidth, FSiteWeights);
  FSet = static_cast<std::size_t>(FPacked.SetSize());
  const std::size_t nodes = FNodes.size();
  FDown.assign(nodes * FSet, 0);
  FUp.assign(nodes * FSet, 0);
  FRestDown.assign(nodes * FSet, 0);
  FRestUp.assign(nodes * FSet, 0);
  FSubUp.assign(nodes * FSet, 0);
  FScratch.assign(FSet, 0);
  FRestDownLen.assign(nodes, 0);
  FRestUpLen.assign(nodes, 0);
  FRestDownStamp.assign(nodes, 0);
  FRestUpStamp.assign(nodes, 0);
  // All stamps equal FStamp at this point; TryMoves raises FStamp before it reads any, which makes
  // every rest set stale.
  FStamp = 0;
  for (int t = 0; t < FN; ++t)
    if (FSet) std::memcpy(Down(t), FPacked.Leaf(t), FSet * sizeof(std::uint64_t));
}

void TMPTree::SetMaxNoOfTrees(int Value) {
  if (Value < 1) return;
  FMaxNoOfTrees = Value;
  FPartitionList->SetMaxNoOfTrees(Value);
}

void TMPTree::SetMaxNoOfInitTrees(int Value) {
  if (Value < 1) return;
  FMaxNoOfInitTrees = Value;
}

// Takes one weight per site of the whole data and keeps those of the informative sites. Sites past
// the end of Weights get 0: with sites 1 and 3 informative and weights {2, 3, 4}, the packed
// weights are {3, 0}. An empty list goes back to equal weights.
void TMPTree::SetSiteWeights(const std::vector<int>& Weights) {
  if (Weights.empty()) return ClearSiteWeights();
  std::vector<int> w;
  w.reserve(static_cast<std::size_t>(FNoOfInfoSites));
  for (int s = 0; s < FNoOfSites; ++s)
    if (FIsInformative[static_cast<std::size_t>(s)])
      w.push_back(static_cast<std::size_t>(s) < Weights.size() ? Weights[static_cast<std::size_t>(s)] : 0);
  SetInfoSiteWeights(w);
}

// The weights are indexed by informative site, not by site of the data, so the count must match
// exactly. The loaded tree keeps its links but needs a new evaluation.
void TMPTree::SetInfoSiteWeights(const std::vector<int>& Weights) {
  if (static_cast<int>(Weights.size()) != FNoOfInfoSites) throw EOrvaError("site weights do not match the informative sites");
  FSiteWeights = Weights;
  RebuildPacked();
}

void TMPTree::ClearSiteWeights() {
  // Without weights there is nothing to undo, and the rebuild, which would wipe the internal sets,
  // is avoided.
  if (FSiteWeights.empty()) return;
  FSiteWeights.clear();
  RebuildPacked();
}

int TMPTree::GetTotalWeight() const {
  // Without weights an informative site counts 1.
  if (FSiteWeights.empty()) return FNoOfInfoSites;
  int sum = 0;
  for (int w : FSiteWeights) sum += w;
  return sum;
}

int TMPTree::GetMinTreeLength() const {
  // Record keeps trees of one length in the list, so the first one's value stands for all of them.
  // Before anything is recorded, the working tree's length is used.
  if (FPartitionList->NoOfTrees() > 0) return static_cast<int>(std::lround(FPartitionList->Value(0)));
  return CurrentLength();
}

// --- evaluation -------------------------------------------------------------------------------

void TMPTree::SetChildren(int parent, int d1, int d2) {
  TMPTreeNode* p = N(parent);
  p->Des1 = N(d1);
  p->Des2 = N(d2);
  N(d1)->Anc = p;
  N(d2)->Anc = p;
}

// Lists children before parents. It follows the links down from the root, so during stepwise
// addition the nodes not yet joined are left out.
void TMPTree::PostOrder(std::vector<int>& order) const {
  order.clear();
  const int root = 2 * FN - 2;
  // Reversed pre-order: parents before children, then read backwards.
  static thread_local std::vector<int> stack;
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    order.push_back(x);
    const TMPTreeNode& nd = FNodes[static_cast<std::size_t>(x)];
    if (!nd.IsLeaf()) {
      stack.push_back(nd.Des2->Index);
      stack.push_back(nd.Des1->Index);
    }
  }
  std::reverse(order.begin(), order.end());
}

// Two passes over the tree. The first, from the leaves up, sets Down and DownLength for each
// subtree; the second, from the root down, sets Up and UpLength for what lies outside it. Moves
// and insertions rely on both being current.
void TMPTree::Evaluate() {
  static thread_local std::vector<int> order;
  PostOrder(order);
  for (int x : order) {
    TMPTreeNode* nd = N(x);
    if (nd->IsLeaf()) {
      nd->DownLength = 0;
      continue;
    }
    const int a = nd->Des1->Index, b = nd->Des2->Index;
    // A node's length is that of its two subtrees plus the steps Fitch returns for joining their
    // sets.
    nd->DownLength = nd->Des1->DownLength + nd->Des2->DownLength + FPacked.Fitch(Down(x), Down(a), Down(b));
  }
  const int root = 2 * FN - 2;
  TMPTreeNode* r = N(root);
  FCurrentLength = r->DownLength;
  const int c1 = r->Des1->Index, c2 = r->Des2->Index;
  if (FSet) {
    // The root is no real node of the unrooted tree: seen from one of its children, the rest of
    // the tree is just the other child's subtree.
    std::memcpy(Up(c1), Down(c2), FSet * sizeof(std::uint64_t));
    std::memcpy(Up(c2), Down(c1), FSet * sizeof(std::uint64_t));
  }
  r->Des1->UpLength = r->Des2->DownLength;
  r->Des2->UpLength = r->Des1->DownLength;
  // Read backwards, the order gives parents before children, so Up(*it) is ready when the
  // children's sets are derived from it and from the sibling's Down set.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TMPTreeNode* nd = N(*it);
    if (nd->IsLeaf() || *it == root) continue;
    const int a = nd->Des1->Index, b = nd->Des2->Index;
    nd->Des1->UpLength = nd->UpLength + nd->Des2->DownLength + FPacked.Fitch(Up(a), Up(*it), Down(b));
    nd->Des2->UpLength = nd->UpLength + nd->Des1->DownLength + FPacked.Fitch(Up(b), Up(*it), Down(a));
  }
}

// --- trees in and out ---------------------------------------------------------------------------

void TMPTree::CurrentTree(TTreeData& Tree) const {
  auto nodes = Tree.NodeArray();
  for (int i = 0; i < FN - 1; ++i) {
    const TMPTreeNode& nd = FNodes[static_cast<std::size_t>(FN + i)];
    nodes[static_cast<std::size_t>(i)].des1 = nd.Des1->Index;
    nodes[static_cast<std::size_t>(i)].des2 = nd.Des2->Index;
  }
  Tree.Freq = 1.0;
  Tree.Value = CurrentLength();
}

// Takes a tree with any root position and rebuilds it with taxon 0 as the root's first child. The
// stored links are first turned into an unrooted neighbour list, in which the two children of the
// stored root are joined directly, and the new tree is then hung from taxon 0.
void TMPTree::LoadTree(const TTreeData& Tree) {
  const int n = FN;
  if (Tree.NoOfOTUs() != n) throw EOrvaError("The tree has " + std::to_string(Tree.NoOfOTUs()) + " taxa, the data " + std::to_string(n) + ".");
  const int rootInternal = Tree.GetRootIndex();
  if (rootInternal < 0) throw EOrvaError("The tree has no root.");
  const int r0 = n + rootInternal, ourRoot = 2 * n - 2;
  // Swaps the number of the stored root with 2n-2, which the engine uses for its own root. With 5
  // taxa and the stored root at 6, node 8 becomes 6 and 6 becomes 8; other numbers stay.
  auto map = [&](int y) { return y == ourRoot ? r0 : (y == r0 ? ourRoot : y); };
  // Unrooted adjacency with the stored root suppressed.
  std::vector<std::array<int, 3>> nb(static_cast<std::size_t>(2 * n - 1), {kNone, kNone, kNone});
  std::vector<int> deg(static_cast<std::size_t>(2 * n - 1), 0);
  auto link = [&](int a, int b) {
    // A node of a bifurcating tree has at most three neighbours, and nb has room for just three.
    if (a < 0 || b < 0 || a >= 2 * n - 1 || b >= 2 * n - 1 || deg[static_cast<std::size_t>(a)] >= 3 || deg[static_cast<std::size_t>(b)] >= 3)
      throw EOrvaError("The tree's nodes do not form one bifurcating tree.");
    nb[static_cast<std::size_t>(a)][static_cast<std::size_t>(deg[static_cast<std::size_t>(a)]++)] = b;
    nb[static_cast<std::size_t>(b)][static_cast<std::size_t>(deg[static_cast<std::size_t>(b)]++)] = a;
  };
  const auto nodes = Tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    const int x = n + i;
    const TInternalNode& nd = nodes[static_cast<std::size_t>(i)];
    if (x == r0) {
      link(map(nd.des1), map(nd.des2));
    } else {
      link(map(x), map(nd.des1));
      link(map(x), map(nd.des2));
    }
  }
  // The previous working tree is gone from here on, so a throw below leaves no complete tree
  // loaded.
  for (auto& nd : FNodes) nd.Anc = nd.Des1 = nd.Des2 = nullptr;
  // Taxon 0 has to be a leaf with one neighbour, since the whole tree is hung from that branch.
  if (deg[0] != 1) throw EOrvaError("The tree's nodes do not form one bifurcating tree.");
  const int first = nb[0][0];
  SetChildren(ourRoot, 0, first);
  std::vector<std::pair<int, int>> stack{{first, 0}};  // node, the neighbour it hangs from
  int placed = 3;  // the root and its two children
  while (!stack.empty()) {
    const auto [x, from] = stack.back();
    stack.pop_back();
    if (x < n) continue;
    int kids[2], k = 0;
    for (int j = 0; j < deg[static_cast<std::size_t>(x)]; ++j)
      if (nb[static_cast<std::size_t>(x)][static_cast<std::size_t>(j)] != from) {
        if (k == 2) throw EOrvaError("The tree's nodes do not form one bifurcating tree.");
        kids[k++] = nb[static_cast<std::size_t>(x)][static_cast<std::size_t>(j)];
      }
    // An internal node needs exactly two neighbours besides the one it was reached from; these
    // become its children.
    if (k != 2) throw EOrvaError("The tree's nodes do not form one bifurcating tree.");
    SetChildren(x, kids[0], kids[1]);
    placed += 2;
    stack.push_back({kids[1], x});
    stack.push_back({kids[0], x});
  }
  // Nodes that are not connected to taxon 0 were never reached and leave the count short of 2n-1.
  if (placed != 2 * n - 1) throw EOrvaError("The tree's nodes do not form one bifurcating tree.");
  Evaluate();
}

int TMPTree::TreeLength(const TTreeData& Tree) {
  LoadTree(Tree);
  return CurrentLength();
}

// Keeps the shortest trees met. If the list holds trees of length 120, one of 121 is ignored, one
// of 120 is offered to the list while there is room, and one of 119 empties the list and starts it
// anew. An empty list takes whatever comes first.
void TMPTree::Record() {
  const int len = CurrentLength();
  const int min = GetMinTreeLength();
  TPartitionList& list = *FPartitionList;
  if (list.NoOfTrees() > 0) {
    if (len > min) return;
    // A full list takes no further ties, so the copy of the tree need not be built.
    if (len == min && list.NoOfTrees() >= FMaxNoOfTrees) return;
  }
  TTreeData tree(FN, false, false, false);
  CurrentTree(tree);
  if (list.NoOfTrees() > 0 && len < min) list.Reset();
  list.AddTree(tree, true);
}

void TMPTree::GetTreeList(TTreeList& List) const {
  List.DeleteAll();
  FPartitionList->GetTreeList(List);
}

// Leaves Tree untouched when Index is out of range. If Tree carries branch lengths, they are
// computed on the way, and that loads the fetched tree into the engine in place of the current
// one.
void TMPTree::GetTree(TTreeData& Tree, int Index) {
  if (Index < 0 || Index >= FPartitionList->NoOfTrees()) return;
  std::unique_ptr<TTreeData> t = FPartitionList->GetTree(Index);
  if (!t) return;
  if (Tree.isBLen()) {
    t->SetisBLen(true);
    ComputeBranchLengths(*t);
  }
  Tree.Assign(*t);
}

// Sets each branch to its changes per site, found by comparing the final state sets at its two
// ends. Tree stays loaded afterwards, and weights that were set are put back and evaluated again.
// A tree with another number of taxa is left as it is.
void TMPTree::ComputeBranchLengths(TTreeData& Tree) {
  if (Tree.NoOfOTUs() != FN) return;
  Tree.SetisBLen(true);
  LoadTree(Tree);
  // Read before the weights are taken away, because Tree.Value is to report the length under them.
  const int weighted = FCurrentLength;
  // Every informative site counts once here, whatever the weights.
  std::vector<int> savedWeights;
  savedWeights.swap(FSiteWeights);
  const bool hadWeights = !savedWeights.empty();
  if (hadWeights) {
    RebuildPacked();
    Evaluate();
  }
  const int n = FN, root = 2 * n - 2;
  // The final sets borrow the FRestDown storage. TryMoves raises FStamp before using it again, so
  // they are not mistaken for rest sets.
  auto F = [&](int x) { return FRestDown.data() + static_cast<std::size_t>(x) * FSet; };
  std::vector<std::uint64_t> u1(FSet), u2(FSet);
  for (int x = 0; x < 2 * n - 1; ++x) {
    TMPTreeNode* nd = N(x);
    if (nd->IsLeaf()) {
      if (FSet) std::memcpy(F(x), Down(x), FSet * sizeof(std::uint64_t));
      continue;
    }
    const int a = nd->Des1->Index, b = nd->Des2->Index;
    if (x == root) {
      FPacked.FitchSet(u1.data(), Down(a), Down(a));
      FPacked.FitchSet(u2.data(), Down(b), Down(b));
    } else {
      // An internal node has three neighbouring sets: both children and the rest of the tree.
      // Joining them pairwise and then joining the results, with Down(x) as the third pair, leaves
      // the states found in most of the three. With children 1 and 1 and the rest 2, the pairs
      // give 3 and 3, their join is 3, and joining with Down(x) = 1 gives 1.
      FPacked.FitchSet(u1.data(), Up(x), Down(a));
      FPacked.FitchSet(u2.data(), Up(x), Down(b));
    }
    FPacked.FitchSet(F(x), u1.data(), u2.data());
    FPacked.FitchSet(F(x), F(x), Down(x));
  }
  // Changes per branch of the engine's rooting (the root's two branches together on its first child).
  std::vector<double> count(static_cast<std::size_t>(2 * n - 1), 0.0);
  const int c1 = N(root)->Des1->Index, c2 = N(root)->Des2->Index;
  for (int x = 0; x < 2 * n - 2; ++x) {
    // The children of the root are direct neighbours in the unrooted tree, so they are compared
    // with each other, and the second child's own count stays 0.
    if (x == c1)
      count[static_cast<std::size_t>(x)] = FPacked.Disjoint(F(c1), F(c2));
    else if (x != c2)
      count[static_cast<std::size_t>(x)] = FPacked.Disjoint(F(x), F(N(x)->Anc->Index));
  }
  // Finds the count of the branch between two engine nodes in either direction. If neither is the
  // other's parent, they are the two children of the root.
  auto edge = [&](int a, int b) {
    if (N(a)->Anc == N(b)) return count[static_cast<std::size_t>(a)];
    if (N(b)->Anc == N(a)) return count[static_cast<std::size_t>(b)];
    return count[static_cast<std::size_t>(c1)];  // the root's two branches
  };
  // Onto the tree's own rooting: internal indexes as LoadTree maps them.
  const int r0 = n + Tree.GetRootIndex();
  auto map = [&](int y) { return y == root ? r0 : (y == r0 ? root : y); };
  const auto nodes = Tree.NodeArray();
  auto blen = Tree.BLenArray();
  std::fill(blen.begin(), blen.end(), 0.0);
  const TInternalNode& top = nodes[static_cast<std::size_t>(r0 - n)];
  for (int i = 0; i < n - 1; ++i) {
    const int y = n + i;
    for (int x : {nodes[static_cast<std::size_t>(i)].des1, nodes[static_cast<std::size_t>(i)].des2}) {
      double c = 0;
      // Below the tree's own root the joined branch goes wholly to the first child; the second
      // starts from 0, so the change is not counted twice.
      if (y != r0)
        c = edge(map(x), map(y));
      else if (x == top.des1)
        c = edge(map(top.des1), map(top.des2));
      // A singleton at a searched site is already a disjoint final set on its taxon's branch.
      if (x < n) c += FUninfSingletons[static_cast<std::size_t>(x)];
      // The divisor is the number of all sites, not just the informative ones: 3 changes at
      // searched sites and 2 singletons over 100 sites give 0.05.
      if (static_cast<std::size_t>(x) < blen.size()) blen[static_cast<std::size_t>(x)] = FNoOfSites > 0 ? c / FNoOfSites : 0.0;
    }
  }
  if (hadWeights) {
    FSiteWeights.swap(savedWeights);
    RebuildPacked();
    Evaluate();
  }
  Tree.Value = weighted;
}

// --- stepwise addition and starting trees ------------------------------------------------------

int TMPTree::StepwiseAddition(int J, int K) {
  const int n = FN, root = 2 * n - 2;
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  if (IsRandomAddition) {
    for (int i = 0; i < n; ++i) order.push_back(i);
    for (int i = n - 1; i >= 1; --i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(Random.URan(i + 1))]);
  } else {
    K = std::max(1, K);
    // Takes every K-th taxon, starting at J and going through the K starting positions in turn.
    // With 7 taxa, K = 3 and J = 1 the order is 1, 4, 2, 5, 0, 3, 6; each taxon comes up once.
    for (int r = 0; r < K; ++r)
      for (int pos = (J + r) % K; pos < n; pos += K) order.push_back(pos);
  }
  for (auto& nd : FNodes) nd.Anc = nd.Des1 = nd.Des2 = nullptr;
  // The first taxon sits directly below the root and is left out of placedTaxa: its branch is the
  // same as that of the root's other child, which is found among the internals.
  SetChildren(root, order[0], n);
  SetChildren(n, order[1], order[2]);
  std::vector<int> placedTaxa{order[1], order[2]};
  std::vector<int> internals{n};
  for (int s = 3; s < n; ++s) {
    Evaluate();
    const int taxon = order[static_cast<std::size_t>(s)];
    int best = -1, bestCost = 0;
    auto tryBranch = [&](int t) {
      // Joining the sets on both sides of the branch gives the set at a point on it, so the cost
      // of adding the taxon there needs no evaluation of the whole tree.
      FPacked.FitchSet(FScratch.data(), Down(t), Up(t));
      const int bound = best < 0 ? 1 << 30 : bestCost;
      const int c = FPacked.Cost(FScratch.data(), FPacked.Leaf(taxon), bound);
      if (best < 0 || c < bestCost) {
        best = t;
        bestCost = c;
      }
      // No branch can beat a cost of 0, so the search for a place ends there. Otherwise the first
      // of several equal branches is kept, with the placed taxa tried before the internal nodes.
      return c == 0;
    };
    bool zero = false;
    for (int t : placedTaxa)
      if ((zero = tryBranch(t))) break;
    if (!zero)
      for (int t : internals)
        if (tryBranch(t)) break;
    // New nodes are numbered without gaps: the fourth taxon (s = 3) brings n+1 and the last one
    // 2n-3, just below the root's number.
    const int v = n + s - 2;
    TMPTreeNode* a = N(best)->Anc;
    // The parent must be redirected before SetChildren, which overwrites the Anc of the chosen
    // node.
    if (a->Des1 == N(best)) a->Des1 = N(v); else a->Des2 = N(v);
    N(v)->Anc = a;
    SetChildren(v, taxon, best);
    placedTaxa.push_back(taxon);
    internals.push_back(v);
  }
  Evaluate();
  return CurrentLength();
}

// Builds trees from a series of addition orders, records them and keeps the distinct ones as
// starting points for Climb. This takes the first 10 percent of the progress.
void TMPTree::MakeInitialTrees() {
  FInitialTrees->DeleteAll();
  const int n = FN;
  // The loops below use k different values of j for each k, so k = 1..n-1 gives n(n-1)/2 orders:
  // 10 for 5 taxa. The lowered limit stays in the member, and Search reads it afterwards.
  FMaxNoOfInitTrees = std::min(FMaxNoOfInitTrees, n * (n - 1) / 2);
  const int wanted = FMaxNoOfInitTrees;
  std::vector<std::unique_ptr<TTreeData>> built;
  for (int k = 1; static_cast<int>(built.size()) < wanted; ++k)
    for (int j = 0; j < k && static_cast<int>(built.size()) < wanted; ++j) {
      StepwiseAddition(j, k);
      auto tree = std::make_unique<TTreeData>(n, false, false, false);
      CurrentTree(*tree);
      Record();
      built.push_back(std::move(tree));
      if (OnProgress) OnProgress(static_cast<int>(std::lround(10.0 * static_cast<double>(built.size()) / wanted)), StatusText);
    }
  // Different orders may end in the same tree. A separate list filters out the repeats; the first
  // tree is kept whatever it answers, so there is at least one start.
  TPartitionList seen(n, 10 * wanted);
  for (std::size_t i = 0; i < built.size() && FInitialTrees->Count() < wanted; ++i)
    if (seen.AddTree(*built[i], true) || i == 0) FInitialTrees->Add(built[i]);
}

// --- the pruned tree -----------------------------------------------------------------------------

int TMPTree::RestParent(int x) const {
  if (x == FPrunedP) return FPrunedG;
  return Idx(FNodes[static_cast<std::size_t>(x)].Anc);
}

// Where the links still name FPrunedQ as a child, FPrunedP takes its place. The node x must not be
// the root.
int TMPTree::RestSibling(int x) const {
  const int par = RestParent(x);
  const TMPTreeNode& a = FNodes[static_cast<std::size_t>(par)];
  int c1 = a.Des1->Index, c2 = a.Des2->Index;
  if (c1 == FPrunedQ) c1 = FPrunedP;
  if (c2 == FPrunedQ) c2 = FPrunedP;
  return c1 == x ? c2 : c1;
}

// Removing a subtree changes just the sets between the pruning point and the root. TryMoves stamps
// those; for any other node the set from Evaluate still holds.
const std::uint64_t* TMPTree::RestDown(int x) {
  if (FRestDownStamp[static_cast<std::size_t>(x)] == FStamp) return FRestDown.data() + static_cast<std::size_t>(x) * FSet;
  return Down(x);
}

int TMPTree::RestDownLength(int x) {
  if (FRestDownStamp[static_cast<std::size_t>(x)] == FStamp) return FRestDownLen[static_cast<std::size_t>(x)];
  return N(x)->DownLength;
}

// Computes the up set of a rest tree node when first asked for and keeps it for the current stamp.
// It climbs to a node already done or to a child of the root, then works back down, so targets
// that share ancestors share the work.
const std::uint64_t* TMPTree::RestUp(int x) {
  const int root = 2 * FN - 2;
  static thread_local std::vector<int> chain;
  chain.clear();
  int y = x;
  while (FRestUpStamp[static_cast<std::size_t>(y)] != FStamp) {
    chain.push_back(y);
    const int par = RestParent(y);
    if (par == root) break;
    y = par;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const int z = *it;
    const int par = RestParent(z), sib = RestSibling(z);
    std::uint64_t* dst = FRestUp.data() + static_cast<std::size_t>(z) * FSet;
    if (par == root) {
      if (FSet) std::memcpy(dst, RestDown(sib), FSet * sizeof(std::uint64_t));
      FRestUpLen[static_cast<std::size_t>(z)] = RestDownLength(sib);
    } else {
      const std::uint64_t* pu = FRestUp.data() + static_cast<std::size_t>(par) * FSet;
      FRestUpLen[static_cast<std::size_t>(z)] =
          FRestUpLen[static_cast<std::size_t>(par)] + RestDownLength(sib) + FPacked.Fitch(dst, pu, RestDown(sib));
    }
    FRestUpStamp[static_cast<std::size_t>(z)] = FStamp;
  }
  return FRestUp.data() + static_cast<std::size_t>(x) * FSet;
}

// Adds the branches below X, which must be internal. Both children are added before the level is
// tested: starting at level 1 with SearchLevel 2, the children and grandchildren are taken.
void TMPTree::CollectDown(int X, int Level, std::vector<int>& Targets) {
  const TMPTreeNode* nd = N(X);
  const int level = Level + 1;
  Targets.push_back(nd->Des1->Index);
  Targets.push_back(nd->Des2->Index);
  if (level > SearchLevel) return;
  for (const TMPTreeNode* c : {nd->Des1, nd->Des2})
    if (!c->IsLeaf()) CollectDown(c->Index, level, Targets);
}

// Gathers the branches within SearchLevel of P to which its sibling may be moved: first those
// below P, then those met on the way to the root together with their side subtrees.
void TMPTree::CollectTargets(int P, std::vector<int>& Targets) {
  Targets.clear();
  const TMPTreeNode* p = N(P);
  const TMPTreeNode* q = p->Anc;
  if (!p->IsLeaf()) CollectDown(P, 1, Targets);
  const TMPTreeNode* top = q->Anc;
  const TMPTreeNode* back = q;
  int level = 1;
  while (top->Anc) {
    ++level;
    if (level > SearchLevel) break;
    const TMPTreeNode* other = top->Des1 == back ? top->Des2 : top->Des1;
    // At level 2 these would be P's grandparent and that node's other child. The trees they give
    // also arise when P's parent is the node tried, by moving its sibling onto one of its two
    // children.
    if (level != 2) {
      Targets.push_back(top->Index);
      Targets.push_back(other->Index);
    }
    if (!other->IsLeaf()) CollectDown(other->Index, level, Targets);
    back = top;
    top = top->Anc;
  }
}

std::vector<int> TMPTree::SPRTargets(int P) {
  std::vector<int> t;
  // A node needs a grandparent to be tried, so the root and its two children give no targets.
  if (P < 0 || P >= 2 * FN - 2 || !N(P)->Anc || !N(P)->Anc->Anc) return t;
  CollectTargets(P, t);
  return t;
}

// Lists the nodes of the subtree on whose branches its root can be put. The children of S are left
// out, since both lie on the branch the root is on already. Parents come before their children,
// which TryMoves depends on.
std::vector<int> TMPTree::SubtreeRerootPoints(int S) {
  std::vector<int> points;
  std::vector<std::pair<int, int>> stack;  // node, depth below S
  const TMPTreeNode* s = N(S);
  stack.push_back({s->Des2->Index, 1});
  stack.push_back({s->Des1->Index, 1});
  while (!stack.empty()) {
    const auto [x, d] = stack.back();
    stack.pop_back();
    if (d >= 2) points.push_back(x);
    const TMPTreeNode* nd = N(x);
    if (nd->IsLeaf() || d >= SearchLevel + 1) continue;
    stack.push_back({nd->Des2->Index, d + 1});
    stack.push_back({nd->Des1->Index, d + 1});
  }
  return points;
}

// --- moves ---------------------------------------------------------------------------------------

bool TMPTree::Progress(int percent) { return OnProgress && OnProgress(percent, StatusText); }

// Looks for the best new place for the sibling of P and applies the move if it makes the tree
// shorter. P must have a grandparent, and the sets must be those of the current tree. After a true
// result the sets and lengths are out of date until Evaluate runs.
bool TMPTree::TryMoves(int P, int, int&) {
  TMPTreeNode* p = N(P);
  TMPTreeNode* q = p->Anc;
  TMPTreeNode* s = q->Des1 == p ? q->Des2 : q->Des1;
  TMPTreeNode* g = q->Anc;
  TMPTreeNode* u = g->Des1 == q ? g->Des2 : g->Des1;
  ++FStamp;
  FPrunedP = P;
  FPrunedQ = q->Index;
  FPrunedG = g->Index;
  // The rest tree's subtree sets between the pruning point and the root.
  {
    const int gi = g->Index;
    FRestDownLen[static_cast<std::size_t>(gi)] =
        p->DownLength + u->DownLength + FPacked.Fitch(FRestDown.data() + static_cast<std::size_t>(gi) * FSet, Down(P), Down(u->Index));
    FRestDownStamp[static_cast<std::size_t>(gi)] = FStamp;
    // Carries the change up to the root, where the stamped length is that of the whole rest tree.
    for (TMPTreeNode* y = g; y->Anc; y = y->Anc) {
      TMPTreeNode* a = y->Anc;
      TMPTreeNode* other = a->Des1 == y ? a->Des2 : a->Des1;
      const int ai = a->Index;
      FRestDownLen[static_cast<std::size_t>(ai)] =
          FRestDownLen[static_cast<std::size_t>(y->Index)] + other->DownLength +
          FPacked.Fitch(FRestDown.data() + static_cast<std::size_t>(ai) * FSet, RestDown(y->Index), Down(other->Index));
      FRestDownStamp[static_cast<std::size_t>(ai)] = FStamp;
    }
  }
  const int root = 2 * FN - 2;
  const int lrest = RestDownLength(root);
  // What the subtree costs at its present place. For a tree of 120, a rest tree of 100 and a
  // subtree of 15 this is 5, so a new place must cost 4 or less. At 0 no place can be better.
  const int bound0 = FCurrentLength - lrest - s->DownLength;
  if (bound0 <= 0) return false;
  static thread_local std::vector<int> targets, points;
  CollectTargets(P, targets);
  points.clear();
  // Re-rooting needs at least three taxa in the subtree; with one or two there is no other rooting
  // to try.
  if (IsTBR && !s->IsLeaf() && !(s->Des1->IsLeaf() && s->Des2->IsLeaf())) points = SubtreeRerootPoints(s->Index);
  // Edge sets of the moved subtree re-rooted above each point.
  static thread_local std::vector<std::uint64_t> subEdges;
  subEdges.resize(points.size() * FSet);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const int x = points[k];
    // Its up set inside the subtree (parents come first in the depth-first order).
    std::uint64_t* up = FSubUp.data() + static_cast<std::size_t>(x) * FSet;
    const TMPTreeNode* a = N(x)->Anc;
    const TMPTreeNode* sib = a->Des1 == N(x) ? a->Des2 : a->Des1;
    if (a->Anc == s) {
      // Without the root of the moved subtree, a's branch leads straight to a's sibling.
      const TMPTreeNode* as = s->Des1 == a ? s->Des2 : s->Des1;
      FPacked.FitchSet(up, Down(as->Index), Down(sib->Index));
    } else {
      FPacked.FitchSet(up, FSubUp.data() + static_cast<std::size_t>(a->Index) * FSet, Down(sib->Index));
    }
    FPacked.FitchSet(subEdges.data() + k * FSet, Down(x), up);
  }
  // Starting from the present cost and accepting just lower ones means that an applied move
  // shortens the tree, so Climb cannot go round in circles among equal trees.
  int best = bound0, bestT = kNone, bestX = kNone;
  for (int t : targets) {
    const std::uint64_t* ru = RestUp(t);
    // The set on the target branch is computed once and compared with the subtree as it is and
    // with each of its re-rooted forms.
    FPacked.FitchSet(FScratch.data(), RestDown(t), ru);
    int c = FPacked.Cost(FScratch.data(), Down(s->Index), best);
    if (c < best) {
      best = c;
      bestT = t;
      bestX = kNone;
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
      c = FPacked.Cost(FScratch.data(), subEdges.data() + k * FSet, best);
      if (c < best) {
        best = c;
        bestT = t;
        bestX = points[k];
      }
    }
  }
  if (bestT == kNone) return false;
  ApplyMove(q->Index, s->Index, bestT, bestX);
  return true;
}

// Moves S onto the branch above Target. Q, the node that joined S to its sibling, is first taken
// out, with the sibling closing the gap, and then reused as the new joining node, so the node
// numbers remain 0..2n-2. The sets are not updated.
void TMPTree::ApplyMove(int Q, int S, int Target, int NewRootBelow) {
  TMPTreeNode* q = N(Q);
  TMPTreeNode* s = N(S);
  TMPTreeNode* p = q->Des1 == s ? q->Des2 : q->Des1;
  TMPTreeNode* g = q->Anc;
  if (g->Des1 == q) g->Des1 = p; else g->Des2 = p;
  p->Anc = g;
  // Done while S is detached; Reroot changes links inside the subtree alone, and S keeps its
  // number as the subtree's top node.
  if (NewRootBelow != kNone) Reroot(S, NewRootBelow);
  TMPTreeNode* t = N(Target);
  TMPTreeNode* a = t->Anc;
  if (a->Des1 == t) a->Des1 = q; else a->Des2 = q;
  q->Anc = a;
  q->Des1 = s;
  q->Des2 = t;
  s->Anc = q;
  t->Anc = q;
}

// Moves the root of the subtree R to the branch above X by reversing the links between them. R =
// (A,(B,(C,D))) with X = C becomes (C,((B,A),D)). If X is R or a child of R, the rooting is
// already the wanted one.
void TMPTree::Reroot(int R, int X) {
  TMPTreeNode* r = N(R);
  TMPTreeNode* x = N(X);
  if (X == R || x->Anc == r) return;
  TMPTreeNode* y = x->Anc;
  const bool xFirst = y->Des1 == x;
  // Path from X's parent up to R's child.
  std::vector<TMPTreeNode*> path;
  for (TMPTreeNode* z = y; z != r; z = z->Anc) path.push_back(z);
  TMPTreeNode* top = path.back();  // child of R on the path
  TMPTreeNode* otherTop = r->Des1 == top ? r->Des2 : r->Des1;
  // Reverse the links: each path node hangs under the next lower one in place of that child.
  TMPTreeNode* below = x;
  for (std::size_t i = 0; i < path.size(); ++i) {
    TMPTreeNode* z = path[i];
    TMPTreeNode* newParent = i == 0 ? r : path[i - 1];
    // The topmost path node has no path node above it to take over, so it receives R's other
    // child.
    TMPTreeNode* replacement = i + 1 < path.size() ? path[i + 1] : otherTop;
    if (z->Des1 == below) z->Des1 = replacement; else z->Des2 = replacement;
    replacement->Anc = z;
    z->Anc = newParent;
    below = z;
  }
  if (xFirst) {
    r->Des1 = x;
    r->Des2 = y;
  } else {
    r->Des1 = y;
    r->Des2 = x;
  }
  x->Anc = r;
  y->Anc = r;
}

// --- the search ----------------------------------------------------------------------------------

// Subtree pruning and regrafting from the loaded tree until no move shortens it; Keep records the
// shortest trees met. Percent maps the share of nodes done to the progress. True when stopped.
bool TMPTree::Climb(int TreeIndex, bool Keep, const std::function<int(double)>& Percent) {
  const int n = FN, root = 2 * n - 2;
  for (auto& nd : FNodes) nd.Done = false;
  if (Keep) Record();
  int maxDone = 0, done = 0;
  bool stopped = false;
  for (bool changed = true; changed && !stopped;) {
    changed = false;
    for (int p = 0; p <= 2 * n - 3 && !stopped; ++p) {
      TMPTreeNode* nd = N(p);
      // Children of the root have no grandparent, which TryMoves needs.
      if (nd->Anc->Index == root) continue;
      if (TryMoves(p, TreeIndex, maxDone)) {
        changed = true;
        Evaluate();
        if (Keep) Record();
        done = 0;
        for (auto& x : FNodes) x.Done = false;
      } else if (!nd->Done) {
        nd->Done = true;
        // A move sets done back to 0 while maxDone keeps its highest value, so the reported share
        // does not fall.
        maxDone = std::max(maxDone, ++done);
      }
      stopped = Progress(Percent(static_cast<double>(maxDone) / (2 * n - 3)));
    }
  }
  return stopped;
}

// A quarter of the taxa, held between 10 and 30: 20 taxa give 10 rounds, 80 give 20 and 200 give
// 30.
int TMPTree::RatchetStopRoundsFor(int NoOfOTUs) { return std::clamp(NoOfOTUs / 4, 10, 30); }

// The ratchet: the shortest tree found is searched under characters reweighted at random (each
// informative site's weight added once per draw of it in as many draws as there are sites), the
// tree it ends on searched again under the true weights, until RatchetStopRoundsFor rounds in a
// row find no shorter tree. The draws come from Random. True when stopped.
bool TMPTree::Ratchet() {
  const int n = FN;
  if (FNoOfInfoSites == 0 || FPartitionList->NoOfTrees() == 0) return false;
  // A copy, because the reweighting below replaces FSiteWeights; restore uses it to bring back the
  // caller's weights or the unweighted state.
  const std::vector<int> base = FSiteWeights;
  auto weightOf = [&](int i) { return base.empty() ? 1 : base[static_cast<std::size_t>(i)]; };
  auto restore = [&] {
    if (base.empty()) ClearSiteWeights();
    else SetInfoSiteWeights(base);
  };
  std::unique_ptr<TTreeData> best = FPartitionList->GetTree(0);
  if (!best) return false;
  int bestLength = GetMinTreeLength();
  const int stop = RatchetStopRoundsFor(n);
  bool stopped = false;
  for (int fails = 0; fails < stop && !stopped;) {
    std::vector<int> w(static_cast<std::size_t>(FNoOfInfoSites), 0);
    for (int i = 0; i < FNoOfInfoSites; ++i) w[static_cast<std::size_t>(i)] = weightOf(i);
    for (int i = 0; i < FNoOfInfoSites; ++i) {
      const int x = Random.URan(FNoOfInfoSites);
      // With four sites of weight 1 and the draws 2, 0, 2, 3 the weights become {2, 1, 3, 2}. No
      // site falls below its own weight.
      w[static_cast<std::size_t>(x)] += weightOf(x);
    }
    const auto percent = [&](double share) { return 90 + static_cast<int>(std::lround(9.0 * (fails + share) / stop)); };
    SetInfoSiteWeights(w);
    LoadTree(*best);
    // Nothing is recorded here: lengths under the changed weights cannot be compared with those in
    // the list.
    stopped = Climb(0, false, percent);
    TTreeData moved(n, false, false, false);
    CurrentTree(moved);
    // Comes before the test for a stop, so the true weights are back on that way out too. The
    // rebuild clears the internal sets, hence the tree is saved first and loaded again.
    restore();
    if (stopped) break;
    LoadTree(moved);
    stopped = Climb(0, true, percent);
    ++RatchetRoundsRun;
    if (CurrentLength() < bestLength) {
      bestLength = CurrentLength();
      CurrentTree(*best);
      // A shorter tree starts the count of failed rounds again, and later rounds set out from it.
      fails = 0;
    } else {
      ++fails;
    }
  }
  return stopped;
}

// Runs the whole search and returns false when it was stopped; the trees recorded up to then
// remain in the list.
bool TMPTree::Search() {
  FPartitionList->Reset();
  FPartitionList->SetMaxNoOfTrees(FMaxNoOfTrees);
  MakeInitialTrees();
  RatchetRoundsRun = 0;
  bool stopped = false;
  // Read after MakeInitialTrees, which may have lowered the limit.
  const int starts = std::max(1, FMaxNoOfInitTrees);
  // With the ratchet the starts take the progress up to 90.
  const double share = IsRatchet ? 80.0 : 90.0;
  for (int t = 0; t < FInitialTrees->Count() && !stopped; ++t) {
    LoadTree(*FInitialTrees->Items(t));
    // With the ratchet on and 4 starts, the second start (t = 1) half done shows 10 + 80 * 1.5 / 4
    // = 40.
    stopped = Climb(t, true, [&](double done) { return 10 + static_cast<int>(std::lround(share * (done + t) / starts)); });
  }
  if (!stopped && IsRatchet) stopped = Ratchet();
  FPartitionList->BuildBootstrapPartitionsText(1, 0.5);
  return !stopped;
}

}  // namespace orva
