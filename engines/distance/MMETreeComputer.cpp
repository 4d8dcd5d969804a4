/*
 * Works on one binary tree held as linked records in FNodes, improves its shape by local moves and
 * writes the results to TreeList. InitTree checks the input, links the records, puts taxon N-1 at
 * the root and builds the taxon list and distance sum of the clusters, from which OLSBLen derives
 * branch lengths. Moves around one node are described as a region to TryRegion, which detaches and
 * grafts nodes, measures the local branches and leaves the shortest configuration in place.
 * InitTree and then SetTree must run before any move, because trial lengths are counted from the
 * Value of the list's first tree.
 */
#include "engines/distance/MMETreeComputer.h"

#include <cmath>

#include "core/EOrvaError.h"

namespace orva {
namespace {

const std::string KMEStatus = "Searching ME Tree";
// An improvement smaller than this is rounding, not a shorter tree.
constexpr long double KMinGain = 1e-14L;

}  // namespace

// Node indices are fixed from here on: 0 to N-1 are taxa, N to 2N-2 are internal and the last is
// the root, so N = 5 gives taxa 0-4 and root 8. The base class gets null for a missing or empty
// list, which lets the check in the body throw.
TMETreeComputer::TMETreeComputer(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TCustomTreeComputer(TreeList && TreeList->Count() > 0 ? TreeList->Items(0) : nullptr, DistMat),
      TreeList(TreeList) {
  if (!Tree) throw EOrvaError("The minimum-evolution computer needs a tree list with a tree.");
  N = Tree->NoOfOTUs();
  FNodes.resize(static_cast<std::size_t>(2 * N - 1));
  for (int i = 0; i < 2 * N - 1; ++i) {
    Nd(i).Index = i;
    Nd(i).IsOTU = i < N;
    // Room for the largest possible cluster, so that BuildNode can refill the list during the
    // search without reallocating.
    Nd(i).OTUs.reserve(i < N ? 1 : static_cast<std::size_t>(N));
  }
}

// Returns -1 for a node without a parent. The answer follows the current links, so callers read it
// before they detach anything.
int TMETreeComputer::Sib(int x) const {
  const int p = Nd(x).Anc;
  if (p < 0) return -1;
  return Nd(p).Des1 == x ? Nd(p).Des2 : Nd(p).Des1;
}

void TMETreeComputer::CheckInput() const {
  // With fewer than 3 taxa the root's second child would be a taxon, and OLSBLen would have no two
  // clusters below the root to work from.
  if (N < 3) throw EOrvaError("A minimum-evolution tree needs at least 3 taxa.");
  if (!DistMat || static_cast<int>(DistMat->size()) < N)
    throw EOrvaError("The distance matrix has fewer rows than the tree has taxa.");
  for (int i = 0; i < N; ++i)
    if (static_cast<int>((*DistMat)[static_cast<std::size_t>(i)].size()) < N)
      throw EOrvaError("The distance matrix is not square.");
}

// Links the records from the tree's node array; it must be one binary tree rooted at 2N-2.
void TMETreeComputer::LinkFromTree() {
  for (TMETreeNode& nd : FNodes) {
    nd.BLen = 0;
    nd.DistSum = 0;
    nd.Done = false;
    nd.Dirty = false;
    nd.Anc = nd.Des1 = nd.Des2 = -1;
    nd.OTUs.clear();
    if (nd.IsOTU) nd.OTUs.push_back(nd.Index);
  }
  auto nodes = Tree->NodeArray();
  for (int k = 0; k < N - 1; ++k) {
    const int x = N + k, a = nodes[static_cast<std::size_t>(k)].des1, b = nodes[static_cast<std::size_t>(k)].des2;
    // Refuses a child that is out of range, is its own parent or already has a parent.
    for (int c : {a, b})
      if (c < 0 || c > 2 * N - 2 || c == x || Nd(c).Anc >= 0)
        throw EOrvaError("The tree given to the minimum-evolution computer is not one binary tree.");
    Nd(x).Des1 = a;
    Nd(x).Des2 = b;
    Nd(a).Anc = x;
    Nd(b).Anc = x;
  }
  // A record that names the same child twice passes the check above, but the 2N-2 child slots then
  // cover fewer than 2N-2 nodes and one of them is found here without a parent.
  for (int i = 0; i < 2 * N - 2; ++i)
    if (Nd(i).Anc < 0) throw EOrvaError("The tree given to the minimum-evolution computer is not rooted at its last node.");
  if (Nd(2 * N - 2).Anc >= 0) throw EOrvaError("The tree given to the minimum-evolution computer has no root.");
  if (Tree->isBLen())
    for (int i = 0; i < 2 * N - 2; ++i) Nd(i).BLen = Tree->BLen(i);
}

// oldChild must be a child of parent: anything that is not Des1 is taken to be Des2. Only the
// downward link changes; the caller sets newChild's Anc.
void TMETreeComputer::ReplaceChild(int parent, int oldChild, int newChild) {
  TMETreeNode& p = Nd(parent);
  if (p.Des1 == oldChild)
    p.Des1 = newChild;
  else
    p.Des2 = newChild;
}

// Puts the root on the branch of Taxon, as the root's first child with length 0.
void TMETreeComputer::MoveRootOnto(int taxon) {
  const int root = 2 * N - 2;
  const int q = Nd(taxon).Anc;
  // The root already lies on the taxon's branch, so only the child order and the split of the
  // length need changing. Lengths 2 and 3 become 0 and 5.
  if (q == root) {
    TMETreeNode& r = Nd(root);
    if (r.Des1 != taxon) std::swap(r.Des1, r.Des2);
    Nd(r.Des2).BLen += Nd(taxon).BLen;
    Nd(taxon).BLen = 0;
    FRootTaxon = taxon;
    return;
  }
  // The path q = q0, q1, ..., qm = root; every node on it takes the one below as its parent.
  std::vector<int> path{q};
  while (path.back() != root) path.push_back(Nd(path.back()).Anc);
  // m is at least 1 here, since q is not the root. For root 6 = (4, 5), 4 = (0, 1), 5 = (2, 3) and
  // taxon 3, the path is 5, 6: node 5 becomes (2, 4) and the root (3, 5).
  const int m = static_cast<int>(path.size()) - 1;
  const int below = path[static_cast<std::size_t>(m - 1)];
  const int other = Sib(below);  // the root's other child
  // The root only divides one branch in two; once it leaves, both halves belong to the branch
  // between its former children.
  const double rootBranch = Nd(below).BLen + Nd(other).BLen;
  // Copied first because the reversal shifts each length one node up the path and would overwrite
  // values still to be read.
  std::vector<double> oldBLen(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) oldBLen[i] = Nd(path[i]).BLen;
  // q0 loses the taxon; its old parent takes the taxon's child slot.
  ReplaceChild(q, taxon, m >= 2 ? path[1] : other);
  for (int i = 1; i < m; ++i) {
    const int qi = path[static_cast<std::size_t>(i)];
    // q_i's child q_{i-1} is replaced by its old parent (or, for the top, by the root's other child).
    ReplaceChild(qi, path[static_cast<std::size_t>(i - 1)], i + 1 < m ? path[static_cast<std::size_t>(i + 1)] : other);
  }
  for (int i = 1; i < m; ++i) {
    const int qi = path[static_cast<std::size_t>(i)];
    Nd(qi).Anc = path[static_cast<std::size_t>(i - 1)];
    Nd(qi).BLen = oldBLen[static_cast<std::size_t>(i - 1)];
  }
  Nd(other).Anc = below;
  Nd(other).BLen = rootBranch;
  TMETreeNode& r = Nd(root);
  r.Des1 = taxon;
  r.Des2 = q;
  Nd(q).Anc = root;
  Nd(q).BLen = Nd(taxon).BLen;
  Nd(taxon).Anc = root;
  Nd(taxon).BLen = 0;
  FRootTaxon = taxon;
}

// Both children must be up to date, as their lists and sums are combined without a check. The cost
// is the product of the two cluster sizes.
void TMETreeComputer::BuildNode(int x) {
  TMETreeNode& nd = Nd(x);
  const TMETreeNode& a = Nd(nd.Des1);
  const TMETreeNode& b = Nd(nd.Des2);
  nd.OTUs.clear();
  nd.OTUs.insert(nd.OTUs.end(), a.OTUs.begin(), a.OTUs.end());
  nd.OTUs.insert(nd.OTUs.end(), b.OTUs.begin(), b.OTUs.end());
  double cross = 0;
  for (int i : a.OTUs) {
    const double* row = (*DistMat)[static_cast<std::size_t>(i)].data();
    for (int j : b.OTUs) cross += row[j];
  }
  // Distances between a and b count as outside in both sums but are inside the union, so they come
  // off twice; this relies on a symmetric matrix. Two taxa with sums 10 and 12 at distance 3 give
  // 22 - 6 = 16.
  nd.DistSum = a.DistSum + b.DistSum - 2 * cross;
  nd.Dirty = false;
}

// Taxon lists and sums of every cluster below the root's second child, children first.
void TMETreeComputer::BuildAllSums() {
  FRowSum.assign(static_cast<std::size_t>(N), 0.0);
  for (int i = 0; i < N; ++i) {
    double s = 0;
    for (int j = 0; j < N; ++j)
      if (j != i) s += D(i, j);
    FRowSum[static_cast<std::size_t>(i)] = s;
    Nd(i).DistSum = s;
  }
  // The root itself gets no list or sum. Its first child is a taxon whose row sum is already set.
  const int top = Nd(2 * N - 2).Des2;
  std::vector<int> order;
  std::vector<int> stack{top};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    if (Nd(x).IsOTU) continue;
    order.push_back(x);
    stack.push_back(Nd(x).Des1);
    stack.push_back(Nd(x).Des2);
  }
  // The walk lists parents before children, so going through it backwards gives BuildNode finished
  // children.
  for (auto it = order.rbegin(); it != order.rend(); ++it) BuildNode(*it);
}

// The order matters: linking relies on a checked N, and the sums depend on where the root lies.
// With taxon N-1 at the root no cluster below contains it, so the outside of a cluster is never
// empty.
void TMETreeComputer::InitTree() {
  CheckInput();
  LinkFromTree();
  MoveRootOnto(N - 1);
  BuildAllSums();
}

// Stops at the first clean node. A dirty node is therefore reached only if every node between it
// and the starting point is dirty too.
void TMETreeComputer::Rebuild(int x) {
  if (!Nd(x).Dirty) return;
  Rebuild(Nd(x).Des1);
  Rebuild(Nd(x).Des2);
  BuildNode(x);
}

// The node top keeps the same taxa whatever is rearranged beneath it, so its own list and sum stay
// valid.
void TMETreeComputer::RebuildBelow(int top) {
  Rebuild(Nd(top).Des1);
  Rebuild(Nd(top).Des2);
}

// The OLS length of the branch above x, from the counts and sums of the clusters around it.
double TMETreeComputer::OLSBLen(int x) const {
  const TMETreeNode& nd = Nd(x);
  const int p = nd.Anc;
  if (p < 0) return 0;
  const double n = N;
  if (nd.IsOTU) {
    if (Nd(p).Anc < 0) return 0;  // the root's taxon: its branch is carried by its sibling
    const int a = Sib(x);
    // Three groups meet at p: x, its sibling a and the m remaining taxa, whose sum equals that of
    // p. m is at least 1 because the root's taxon is among them. With single taxa at distances xa
    // = 3, xr = 5, ar = 4 the sums are 8, 7 and 9, giving (24 - 9 - 7) / 4 = 2.
    const double nA = Count(a), m = n - nA - 1;
    return ((m + 1 + nA) * nd.DistSum - (m + 1 - nA) * Nd(p).DistSum - (1 - m + nA) * Nd(a).DistSum) * 0.25 / m / nA;
  }
  const int c = nd.Des1, d = nd.Des2;
  const double nC = Count(c), nD = Count(d);
  // x hangs from the root, so its branch is the one of the root's taxon: the same three-group
  // formula with c and d as the other two groups.
  if (Nd(p).Anc < 0) {
    const double t = Nd(FRootTaxon).DistSum;
    return ((nC + 1 + nD) * t - (nC + 1 - nD) * Nd(c).DistSum - (1 - nC + nD) * Nd(d).DistSum) * 0.25 / nC / nD;
  }
  const int a = Sib(x);
  // Four groups surround an inner branch: c and d below it, a beside it and the nB taxa outside p.
  // With single taxa the result is a quarter of the four distances across minus half of d(c, d) +
  // d(a, b).
  const double nA = Count(a), nB = n - nC - nD - nA;
  return ((n / nB + n / nA + n / nD + n / nC - 4) * nd.DistSum +
          (nD + nC) / nC / nD * ((2 * nC - n) * Nd(d).DistSum + (2 * nD - n) * Nd(c).DistSum) +
          (nB + nA) / nA / nB * ((2 * nA - n) * Nd(p).DistSum + (2 * nB - n) * Nd(a).DistSum)) *
         0.25 / (nD + nC) / (nB + nA);
}

// The order of nodes is free, since OLSBLen reads counts and sums but no lengths. Negative lengths
// enter the sum as they are.
double TMETreeComputer::ComputeAllBLens() {
  double sum = 0;
  for (int i = 0; i < 2 * N - 1; ++i) {
    Nd(i).BLen = OLSBLen(i);
    sum += Nd(i).BLen;
  }
  return sum;
}

// Record k of the node array describes node N + k. The root has no branch, so lengths stop at
// 2N-3.
void TMETreeComputer::WriteRecords(TTreeData& tree, double length) const {
  auto nodes = tree.NodeArray();
  for (int k = 0; k < N - 1; ++k) {
    nodes[static_cast<std::size_t>(k)].des1 = Nd(N + k).Des1;
    nodes[static_cast<std::size_t>(k)].des2 = Nd(N + k).Des2;
  }
  if (!tree.isBLen()) tree.SetisBLen(true);
  for (int i = 0; i < 2 * N - 2; ++i) tree.SetBLen(i, Nd(i).BLen);
  tree.Freq = 1.0;
  tree.Value = length;
}

void TMETreeComputer::SetTree(double length) {
  while (TreeList->Count() > 1) TreeList->Delete(TreeList->Count() - 1);
  // Overwrites the first tree with the current links and lengths, so it must be called while the
  // wanted configuration is grafted.
  WriteRecords(*TreeList->Items(0), length);
  Tree = TreeList->Items(0);
}

void TMETreeComputer::AddTree(double length) {
  if (TreeList->Count() > 0) {
    const double best = TreeList->Items(0)->Value;
    // The limit is relative to the shortest kept tree: with Delta 0.01 and a best of 2.0, lengths
    // above 2.02 are refused.
    if (length > (1 + Delta) * best) return;
    if (TreeList->Count() >= MaxTrees) {
      // In a full list a newcomer must be strictly shorter than the last tree, which then makes
      // room for it.
      if (length >= TreeList->Items(TreeList->Count() - 1)->Value) return;
      TreeList->Delete(TreeList->Count() - 1);
    }
  }
  auto tree = std::make_unique<TTreeData>(N, true, false, false);
  WriteRecords(*tree, length);
  // The list stays sorted by length, with a new tree placed behind those of equal length.
  int at = 0;
  while (at < TreeList->Count() && TreeList->Items(at)->Value <= length) ++at;
  if (TreeList->Insert(at, tree) < 0) throw EOrvaError("A tree of another size cannot join the kept trees.");
  Tree = TreeList->Items(0);
}

// Removes x's parent P from the tree (x stays its child); x's sibling takes P's place.
void TMETreeComputer::Detach(int x) {
  const int p = Nd(x).Anc;
  const int s = Sib(x);
  // p must not be the root, because g is used as an index below.
  const int g = Nd(p).Anc;
  ReplaceChild(g, p, s);
  Nd(s).Anc = g;
  // x keeps p as its Anc, and p keeps x as its one child, so the pair is ready for the next Graft.
  Nd(p).Anc = -1;
  if (Nd(p).Des1 == x)
    Nd(p).Des2 = -1;
  else
    Nd(p).Des1 = -1;
}

// Puts P into the branch above r, with the children x and r.
void TMETreeComputer::Graft(int p, int x, int r) {
  // r must be in the tree and have a parent at this moment. Both child slots of p are overwritten.
  const int g = Nd(r).Anc;
  ReplaceChild(g, r, p);
  Nd(p).Anc = g;
  Nd(p).Des1 = x;
  Nd(p).Des2 = r;
  Nd(x).Anc = p;
  Nd(r).Anc = p;
}

// Tries the configurations of one rearrangement; keeps every one that shortens the tree.
bool TMETreeComputer::TryRegion(int v, const TRegion& region, bool commit, bool isNNI) {
  // An improving configuration is taken whatever commit says; the flag only decides whether the
  // others are offered to AddTree. Local must name every branch whose length can change, and
  // Cleared every cluster whose taxa can.
  const std::size_t k = region.Local.size();
  std::vector<double> saved(k);
  long double lo = 0;
  for (std::size_t i = 0; i < k; ++i) {
    saved[i] = Nd(region.Local[i]).BLen;
    lo += saved[i];
  }
  for (int x : region.Detached) Detach(x);
  auto rebuild = [&] {
    for (int c : region.Cleared) Nd(c).Dirty = true;
    RebuildBelow(region.Top);
  };
  const std::vector<TMove>* keep = &region.Kept;
  bool improved = false;
  for (std::size_t c = 0; c < region.Configs.size(); ++c) {
    const std::vector<TMove>& config = region.Configs[c];
    // Grafts run in the given order, because a later one may use a node that an earlier one has
    // just put back.
    for (const TMove& mv : config) Graft(mv.P, mv.X, mv.R);
    rebuild();
    long double ln = 0;
    for (int x : region.Local) {
      Nd(x).BLen = OLSBLen(x);
      ln += Nd(x).BLen;
    }
    const double first = TreeList->Items(0)->Value;
    // Without a minimum gain, configurations equal up to rounding could replace one another again
    // and again and keep clearing Done.
    if (lo - ln >= KMinGain) {
      // Branches outside Local keep their lengths, so the total follows from the local change:
      // 10.0 with a local part going from 3.0 to 2.6 becomes 9.6.
      SetTree(static_cast<double>(first - lo + ln));
      for (std::size_t i = 0; i < k; ++i) saved[i] = Nd(region.Local[i]).BLen;
      lo = ln;
      // The surroundings of these nodes have changed, so moves that failed there before may now
      // succeed.
      for (int x : region.Local) Nd(x).Done = false;
      keep = &config;
      improved = true;
    } else {
      if (isNNI && c < 2) Nd(v).AltDelta[c] = static_cast<double>(ln - lo);
      if (!commit) AddTree(static_cast<double>(first - lo + ln));
    }
    // Undone in reverse, which returns to the state with all movable nodes detached that each
    // configuration starts from.
    for (auto mv = config.rbegin(); mv != config.rend(); ++mv) Detach(mv->X);
  }
  // Puts back the last improving configuration, or the original arrangement when none improved.
  for (const TMove& mv : *keep) Graft(mv.P, mv.X, mv.R);
  rebuild();
  for (std::size_t i = 0; i < k; ++i) Nd(region.Local[i]).BLen = saved[i];
  return improved;
}

// A: the two nearest-neighbour interchanges at v's branch.
bool TMETreeComputer::TryNNI(int v, bool commit) {
  const int p = Nd(v).Anc;
  // If p were the root, v's sibling would be the root's taxon, which has to stay where it is.
  if (p < 0 || Nd(p).Anc < 0 || Nd(v).IsOTU) return false;
  const int g = Nd(p).Anc, s = Sib(v), c1 = Nd(v).Des1, c2 = Nd(v).Des2;
  TRegion r;
  r.Local = {c1, c2, s, p, v};
  r.Detached = {s};
  // Grafting s above c1 turns p = (s, v), v = (c1, c2) into v = (p, c2), p = (s, c1).
  r.Configs = {{{p, s, c1}}, {{p, s, c2}}};
  r.Kept = {{p, s, v}};
  r.Cleared = {p, v};
  r.Top = g;
  return TryRegion(v, r, commit, true);
}

// B: v's sibling and p's sibling moved together around v.
bool TMETreeComputer::TrySibUncleMoves(int v, bool commit) {
  const int p = Nd(v).Anc;
  if (p < 0 || Nd(v).IsOTU) return false;
  const int g = Nd(p).Anc;
  // g must lie below the root, as otherwise u would be the root's taxon.
  if (g < 0 || Nd(g).Anc < 0) return false;
  const int h = Nd(g).Anc, s = Sib(v), u = Sib(p), c1 = Nd(v).Des1, c2 = Nd(v).Des2;
  TRegion r;
  r.Local = {c1, c2, s, p, v, u, g};
  r.Detached = {s, u};
  for (int a : {c1, c2})
    for (int x : {c1, c2, s, p}) r.Configs.push_back({{p, s, a}, {g, u, x}});
  // Ten configurations in all, 2 x 4 and these 2. Moving s to a child of v with u left above v is
  // missing because TryNNI covers it.
  for (int x : {c1, c2}) r.Configs.push_back({{p, s, v}, {g, u, x}});
  r.Kept = {{p, s, v}, {g, u, p}};
  r.Cleared = {p, v, g};
  r.Top = h;
  return TryRegion(v, r, commit, false);
}

// C: v's grandchildren moved around v's children.
bool TMETreeComputer::TryGrandchildMoves(int v, bool commit) {
  const int p = Nd(v).Anc;
  if (p < 0 || Nd(v).IsOTU) return false;
  const int c1 = Nd(v).Des1, c2 = Nd(v).Des2;
  if (Nd(c1).IsOTU || Nd(c2).IsOTU) return false;
  const int c11 = Nd(c1).Des1, c12 = Nd(c1).Des2, c21 = Nd(c2).Des1, c22 = Nd(c2).Des2;
  TRegion r;
  r.Local = {c11, c12, c1, v, c2, c21, c22};
  // Taking out both children of c2 frees the nodes c2 and v as well, and c1 moves up into v's
  // place. The two subtrees are then grafted around c1.
  r.Detached = {c21, c22};
  for (int a : {c11, c12})
    for (int x : {c11, c12, c1, v}) r.Configs.push_back({{v, c21, a}, {c2, c22, x}});
  for (int x : {c11, c12}) r.Configs.push_back({{v, c21, c1}, {c2, c22, x}});
  r.Kept = {{v, c21, c1}, {c2, c22, c21}};
  r.Cleared = {c1, v, c2};
  r.Top = p;
  return TryRegion(v, r, commit, false);
}

// D: moves two levels up (part 1) and across p's sibling's children (part 2).
bool TMETreeComputer::TryTwoLevelMoves(int v, bool commit) {
  if (Nd(v).IsOTU) return false;
  bool improved = false;
  {
    const int p = Nd(v).Anc;
    const int g = p >= 0 ? Nd(p).Anc : -1;
    const int h = g >= 0 ? Nd(g).Anc : -1;
    const int k = h >= 0 ? Nd(h).Anc : -1;
    // Part 1 detaches w, which must not be the root's taxon, so h needs a parent of its own.
    if (k >= 0) {
      const int s = Sib(v), u = Sib(p), w = Sib(g), c1 = Nd(v).Des1, c2 = Nd(v).Des2;
      TRegion r;
      r.Local = {c1, c2, s, p, v, u, g, w, h};
      r.Detached = {s, w};
      for (int a : {c1, c2})
        for (int x : {v, u}) r.Configs.push_back({{p, s, a}, {h, w, x}});
      r.Kept = {{p, s, v}, {h, w, g}};
      r.Cleared = {p, v, h, g};
      r.Top = k;
      improved = TryRegion(v, r, commit, false);
    }
  }
  {
    // Links are read again because part 1 may have given v other neighbours.
    const int p = Nd(v).Anc;
    const int g = p >= 0 ? Nd(p).Anc : -1;
    const int h = g >= 0 ? Nd(g).Anc : -1;
    if (h >= 0 && !Nd(Sib(p)).IsOTU) {
      const int s = Sib(v), u = Sib(p), c1 = Nd(v).Des1, c2 = Nd(v).Des2, u1 = Nd(u).Des1, u2 = Nd(u).Des2;
      TRegion r;
      r.Local = {c1, c2, s, p, v, u1, u2, g, u};
      // The order counts: once s is out, v hangs directly from g, so detaching v frees g rather
      // than p.
      r.Detached = {s, v};
      for (int a : {u1, u2})
        for (int x : {c1, c2}) r.Configs.push_back({{g, v, a}, {p, s, x}});
      r.Kept = {{g, v, u}, {p, s, v}};
      r.Cleared = {p, v, u, g};
      r.Top = h;
      // The call stands first so that it runs even when part 1 has already improved the tree.
      improved = TryRegion(v, r, commit, false) || improved;
    }
  }
  return improved;
}

// E: both nearest-neighbour interchanges of two distant branches at once, offered as kept trees.
void TMETreeComputer::TryNNIPair(int v, int y) {
  auto grand = [&](int x) { return Nd(x).Anc >= 0 ? Nd(Nd(x).Anc).Anc : -1; };
  if (v == y || grand(v) < 0 || grand(y) < 0) return;
  const int pv = Nd(v).Anc, py = Nd(y).Anc;
  // In each refused case a node relinked by one interchange also belongs to the other, and the two
  // could not be made and undone separately.
  if (pv == py || pv == y || py == v || grand(v) == y || grand(y) == v || Sib(pv) == y || Sib(py) == v) return;
  const int gv = Nd(pv).Anc, gy = Nd(py).Anc, sv = Sib(v), sy = Sib(y);
  // The children are read once, before the grafts below change the links of v and y.
  const int cv[2] = {Nd(v).Des1, Nd(v).Des2}, cy[2] = {Nd(y).Des1, Nd(y).Des2};
  const std::vector<int> local = {cv[0], cv[1], sv, pv, v, cy[0], cy[1], sy, py, y};
  std::vector<double> saved(local.size());
  for (std::size_t i = 0; i < local.size(); ++i) saved[i] = Nd(local[i]).BLen;
  auto rebuild = [&] {
    for (int c : {pv, v, py, y}) Nd(c).Dirty = true;
    RebuildBelow(gv);
    RebuildBelow(gy);
  };
  double r = TreeList->Items(TreeList->Count() - 1)->Value - TreeList->Items(0)->Value;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      const double dl = Nd(y).AltDelta[b] + Nd(v).AltDelta[a];
      if (static_cast<long double>(r) - dl < KMinGain) continue;
      Detach(sv);
      Graft(pv, sv, cv[a]);
      Detach(sy);
      Graft(py, sy, cy[b]);
      rebuild();
      for (int x : local) Nd(x).BLen = OLSBLen(x);
      AddTree(TreeList->Items(0)->Value + dl);
      r = TreeList->Items(TreeList->Count() - 1)->Value - TreeList->Items(0)->Value;
      Detach(sy);
      Graft(py, sy, y);
      Detach(sv);
      Graft(pv, sv, v);
      rebuild();
      // The tree is back in its former shape, and its lengths must match again before the next
      // configuration is written out.
      for (std::size_t i = 0; i < local.size(); ++i) Nd(local[i]).BLen = saved[i];
    }
}

// True asks the search to stop. Without a ProgressProc it never does.
bool TMETreeComputer::Report(int value) { return ProgressProc && ProgressProc(KMEStatus, value); }

void TMETreeComputer::Search() {
  InitTree();
  // Reduces the list to the start tree and sets its Value, the base for all later trial lengths.
  SetTree(ComputeAllBLens());
  const double m = GetMaxProgress();
  const int inner = N - 2;  // internal nodes N .. 2N-3
  int stable = 0;
  auto countStable = [&] {
    int count = 0;
    for (int v = N; v <= 2 * N - 3; ++v) count += Nd(v).Done ? 1 : 0;
    return count;
  };
  // Phase 1: rearrange around every node until none shortens the tree.
  while (countStable() < inner) {
    for (int v = N; v <= 2 * N - 3; ++v) {
      if (Nd(v).Done) continue;
      bool any = TryTwoLevelMoves(v, true);
      // Each call precedes its || any, so an earlier success does not skip the remaining moves.
      any = TryGrandchildMoves(v, true) || any;
      any = TrySibUncleMoves(v, true) || any;
      any = TryNNI(v, true) || any;
      Nd(v).Done = !any;
      stable = countStable();
      const double f = static_cast<double>(stable) / inner;
      // With half of the nodes stable this gives 75 when a single tree is wanted and about 50
      // otherwise, leaving the last third to phase 2.
      const double value = MaxTrees <= 1 ? m * f * 0.5 + m * 0.5 : m * f / 3 + m / 3;
      // Stopping keeps what was found, as each improvement has already been written to the list's
      // first tree.
      if (Report(static_cast<int>(std::trunc(value)))) return;
    }
  }
  if (MaxTrees < 2) return;
  // Phase 2: collect the trees of nearly equal length around the best one.
  for (int v = N; v <= 2 * N - 3; ++v) {
    TryNNI(v, false);
    TrySibUncleMoves(v, false);
    TryGrandchildMoves(v, false);
    TryTwoLevelMoves(v, false);
    if (v > N)
      for (int y = N; y < v; ++y) TryNNIPair(v, y);
    const double f = static_cast<double>(stable) / inner;
    if (Report(static_cast<int>(std::trunc(m * f / 3 + 2 * m / 3)))) return;
  }
}

// The neighbour-joining tree is built in Tree, which the search then reads. Errors raised inside
// Search, including those of CheckInput, are replaced by the single message below.
void TMETreeComputer::ComputeTree() {
  if (InitialTreeByNJ) {
    TNJTreeComputer nj(Tree, DistMat);
    nj.ComputeTree();
  }
  try {
    Search();
  } catch (...) {
    throw EOrvaError("ME tree making failed.");
  }
}

// The branching order stays as given; only the root position and the lengths change. Other trees
// in the list are removed.
TTreeData* TMETreeComputer::ComputeBLens() {
  InitTree();
  SetTree(ComputeAllBLens());
  return TreeList->Items(0);
}

void TMETreeComputer::SearchLastOTUPosition() {
  CheckInput();
  Delta = 1000.0;
  // A tree of N-1 taxa has 2N-5 branches, so there is room for every placement: 5 of them for N =
  // 5. This value and Delta remain set on the object afterwards.
  MaxTrees = 2 * N - 5;
  LinkFromTree();
  // Taxon N-1 has to move freely here, so another taxon holds the root.
  MoveRootOnto(N - 2);
  // Done only after linking, since Tree points into this list. From here on the records in FNodes
  // are the only copy of the tree.
  TreeList->DeleteAll();
  Tree = nullptr;
  const int t = N - 1;
  for (int q = 0; q <= 2 * N - 3; ++q) {
    // Leaves out the root's taxon, t itself and t's parent, which travels with t. Of the 2N-2
    // nodes below the root, 2N-5 remain, one for each branch.
    if (q == N - 2 || q == t || q == Nd(t).Anc || Nd(q).Anc < 0) continue;
    if (ProgressProc) ProgressProc("", 0);
    const int p = Nd(t).Anc;
    Detach(t);
    Graft(p, t, q);
    for (TMETreeNode& nd : FNodes) nd.Done = false;
    // Moving t changes clusters along both its old and its new path to the root, so all sums are
    // formed again.
    BuildAllSums();
    AddTree(ComputeAllBLens());
  }
  if (ProgressProc) ProgressProc("", 0);
}

}  // namespace orva
