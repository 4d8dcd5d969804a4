/*
 * Holds the tree workspace of the parsimony searches and the branch-and-bound search built on it.
 * The constructor sets aside the sites that cannot tell trees apart and packs the others; nodes
 * lie in one array, and leaves are addressed by position so that the addition order can change.
 * Adding or removing a taxon only marks cached lengths stale, and TreeLength recomputes those.
 * Branch and bound gets a length to beat and an addition order from two stepwise additions, then
 * AddTaxon grows the tree recursively, skips branches over the limit and stores the shortest
 * trees. SetSiteWeights wipes the tree, so it must be rebuilt afterwards.
 */
#include "engines/parsimony/MParsimSearchThread.h"

#include <algorithm>
#include <bit>
#include <new>

#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MSystemInfo.h"
#include "tree/MPartitionList.h"

namespace orva {

// Without a caller's list the search keeps its trees in one it owns. Any width above 8 becomes 32,
// so only two packings occur. The data are checked before Reduce indexes into them.
TParsimSearchThread::TParsimSearchThread(TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                         int NoOfSites, int StateBitWidth)
    : TreeList(List) {
  if (!TreeList) {
    FOwnList = std::make_unique<TTreeList>();
    TreeList = FOwnList.get();
  }
  FStateBitWidth = StateBitWidth > 8 ? 32 : 8;
  FNoOfSites = NoOfSites;
  FN = static_cast<int>(Seqs.size());
  CheckParsimData(Seqs, NoOfSites);
  FRemainingBounds.assign(static_cast<std::size_t>(FN), 0);
  Reduce(Seqs);
}

TParsimSearchThread::~TParsimSearchThread() { StopAndWait(); }

TBranchBoundSearchThread::~TBranchBoundSearchThread() { StopAndWait(); }

void TParsimSearchThread::Reduce(const std::vector<std::vector<std::uint32_t>>& Seqs) {
  const int n = FN;
  FInfoCodes.assign(static_cast<std::size_t>(n), {});
  std::vector<std::uint32_t> column(static_cast<std::size_t>(n));
  for (int s = 0; s < FNoOfSites; ++s) {
    for (int t = 0; t < n; ++t) column[static_cast<std::size_t>(t)] = Seqs[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
    int steps = 0;
    const TParsimSiteKind kind = ClassifyParsimSite(column, FStateBitWidth, steps);
    // An uninformative site costs the same on any tree, so its steps are summed once and its
    // column is not searched. FInfoCodes gets only the informative columns, stored by taxon.
    if (kind == pskUninformative) FUninformativeSteps += steps;
    if (kind != pskInformative) continue;
    ++FNoOfInfoSites;
    for (int t = 0; t < n; ++t) FInfoCodes[static_cast<std::size_t>(t)].push_back(column[static_cast<std::size_t>(t)]);
  }
  FPosTaxon.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) FPosTaxon[static_cast<std::size_t>(i)] = i;
  Repack();
}

// Lays out 2n-1 nodes: leaves at 0 to n-1, internal nodes from n, the root last. With 5 taxa that
// is 0 to 4, 5 to 7 and 8. All links are cleared. States points into FStates, so that vector must
// not be resized while the nodes are in use. With no informative sites the set size can be 0 and
// nothing is copied.
void TParsimSearchThread::Repack() {
  FPacked.Build(FInfoCodes, FStateBitWidth, FSiteWeights);
  const std::size_t set = static_cast<std::size_t>(FPacked.SetSize());
  FStates.assign(static_cast<std::size_t>(2 * FN - 1) * set, 0);
  FNodes.assign(static_cast<std::size_t>(2 * FN - 1), TParsimNodeRec{});
  for (int i = 0; i < 2 * FN - 1; ++i) {
    TParsimNodeRec& nd = FNodes[static_cast<std::size_t>(i)];
    nd.Index = i < FN ? FPosTaxon[static_cast<std::size_t>(i)] : i;
    nd.States = FStates.data() + static_cast<std::size_t>(i) * set;
    if (i < FN && set) std::copy_n(FPacked.Leaf(nd.Index), set, nd.States);
  }
}

// An empty vector means weight 1 for each site; any other must have one weight per informative
// site, not per site of the data.
void TParsimSearchThread::SetSiteWeights(const std::vector<int>& Weights) {
  if (!Weights.empty() && static_cast<int>(Weights.size()) != FNoOfInfoSites)
    throw EOrvaError("site weights do not match the informative sites");
  FSiteWeights = Weights;
  Repack();
}

// Exchanges the taxa of two leaf positions and reloads their states. Cached lengths above them are
// not marked stale, so the callers here swap positions not yet in the tree or rebuild the tree
// afterwards.
void TParsimSearchThread::SwapPositions(int A, int B) {
  if (A == B) return;
  std::swap(FPosTaxon[static_cast<std::size_t>(A)], FPosTaxon[static_cast<std::size_t>(B)]);
  const std::size_t set = static_cast<std::size_t>(FPacked.SetSize());
  for (int p : {A, B}) {
    TParsimNodeRec* nd = Node(p);
    nd->Index = FPosTaxon[static_cast<std::size_t>(p)];
    if (set) std::copy_n(FPacked.Leaf(nd->Index), set, nd->States);
  }
}

void TParsimSearchThread::RestoreTaxonOrder() {
  for (int i = 0; i < FN; ++i) {
    // Positions below i are already settled, so the search starts at i. From 2, 0, 1 the swaps
    // give 0, 2, 1 and then 0, 1, 2.
    auto it = std::find(FPosTaxon.begin() + i, FPosTaxon.end(), i);
    SwapPositions(i, static_cast<int>(it - FPosTaxon.begin()));
  }
}

// Sets the links below P only; P's own ancestor and sibling and its cached length are left to the
// caller.
void TParsimSearchThread::Link(TParsimNodeRec* P, TParsimNodeRec* X, TParsimNodeRec* Y) {
  P->Des1 = X;
  P->Des2 = Y;
  X->Anc = Y->Anc = P;
  X->Sib = Y;
  Y->Sib = X;
}

// The root joins leaf 0 to node n, which holds leaves 1 and 2. Leaf 0 stays directly below the
// root through all insertions made here, which is why the branch loops start at position 1.
void TParsimSearchThread::InitialThreeTaxonTree() {
  for (TParsimNodeRec& nd : FNodes) {
    nd.Anc = nd.Sib = nd.Des1 = nd.Des2 = nullptr;
    // -1 marks a length not yet worked out; leaves have a fixed length of 0.
    nd.SubtreeLength = nd.IsLeaf() && &nd - FNodes.data() < FN ? 0 : -1;
  }
  TParsimNodeRec* root = Node(2 * FN - 2);
  TParsimNodeRec* a = Node(FN);
  Link(root, Node(0), a);
  Link(a, Node(1), Node(2));
  root->SubtreeLength = a->SubtreeLength = -1;
}

// The climb can stop at the first stale ancestor: LengthOf makes a node valid only after its
// children, so everything above a stale node is stale already.
void TParsimSearchThread::MarkStale(TParsimNodeRec* x) {
  x->SubtreeLength = -1;
  for (TParsimNodeRec* y = x->Anc; y && y->SubtreeLength >= 0; y = y->Anc) y->SubtreeLength = -1;
}

// Splits the branch above Target with NewNode, whose children become the new taxon and Target.
// NewNode must be unused and Target must not be the root, as its ancestor and sibling are
// followed.
void TParsimSearchThread::InsertTaxon(int NewNode, int TaxonPos, int Target) {
  TParsimNodeRec* v = Node(NewNode);
  TParsimNodeRec* t = Node(TaxonPos);
  TParsimNodeRec* x = Node(Target);
  TParsimNodeRec* a = x->Anc;
  TParsimNodeRec* sib = x->Sib;
  if (a->Des1 == x) a->Des1 = v; else a->Des2 = v;
  v->Anc = a;
  v->Sib = sib;
  sib->Sib = v;
  v->Des1 = t;
  v->Des2 = x;
  t->Anc = x->Anc = v;
  t->Sib = x;
  x->Sib = t;
  MarkStale(v);
}

// Undoes InsertTaxon: the sibling goes back into the child slot that the joining node took, so
// links and child order are as before. Lengths from there up to the root become stale.
void TParsimSearchThread::RemoveTaxon(int TaxonPos) {
  TParsimNodeRec* t = Node(TaxonPos);
  TParsimNodeRec* v = t->Anc;
  TParsimNodeRec* x = t->Sib;
  TParsimNodeRec* a = v->Anc;
  if (a->Des1 == v) a->Des1 = x; else a->Des2 = x;
  x->Anc = a;
  x->Sib = v->Sib;
  v->Sib->Sib = x;
  v->Anc = v->Sib = v->Des1 = v->Des2 = nullptr;
  t->Anc = t->Sib = nullptr;
  MarkStale(a);
}

// Recomputes only stale nodes, children first, because Fitch reads their state sets and writes the
// set of x. The sum covers the informative sites alone.
int TParsimSearchThread::LengthOf(TParsimNodeRec* x) {
  if (x->IsLeaf()) return 0;
  if (x->SubtreeLength >= 0) return x->SubtreeLength;
  const int a = LengthOf(x->Des1), b = LengthOf(x->Des2);
  x->SubtreeLength = a + b + FPacked.Fitch(x->States, x->Des1->States, x->Des2->States);
  return x->SubtreeLength;
}

int TParsimSearchThread::TreeLength() { return LengthOf(Node(2 * FN - 2)); }

// Puts the two taxa that differ at the most informative sites at positions 0 and 1, and the one
// farthest from both at 2. Site weights play no part, and ties keep the first found. It moves
// leaves without mending a tree, so InitialThreeTaxonTree has to follow.
void TParsimSearchThread::OrderFirstTaxa() {
  auto differ = [&](int a, int b) {
    int d = 0;
    const auto& x = FInfoCodes[static_cast<std::size_t>(TaxonAt(a))];
    const auto& y = FInfoCodes[static_cast<std::size_t>(TaxonAt(b))];
    for (std::size_t s = 0; s < x.size(); ++s) d += x[s] != y[s];
    return d;
  };
  int bi = 0, bj = 1, best = 0;
  for (int i = 0; i < FN; ++i)
    for (int j = i + 1; j < FN; ++j) {
      const int d = differ(i, j);
      if (d > best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  SwapPositions(0, bi);
  SwapPositions(1, bj == 0 ? bi : bj);
  int bk = 2, bestK = -1;
  for (int k = 2; k < FN; ++k) {
    const int d = differ(k, 0) + differ(k, 1);
    if (d > bestK) {
      bestK = d;
      bk = k;
    }
  }
  SwapPositions(2, bk);
}

// For each position p, adds up the weighted number of states that turn up only after p. A site of
// weight 2 with states A, A, C, G in position order has running counts 1, 1, 2, 3, so r is 2, 2,
// 4, 6 and the figure is 4 at position 1 and 0 at position 3. It depends on the order of the taxa
// and the weights, so it must be worked out again when either changes.
void TParsimSearchThread::ComputeRemainingBounds() {
  std::vector<long long> r(static_cast<std::size_t>(FN), 0);
  const std::uint32_t all = ParsimAllStates(FStateBitWidth);
  for (int s = 0; s < FNoOfInfoSites; ++s) {
    const int w = FSiteWeights.empty() ? 1 : FSiteWeights[static_cast<std::size_t>(s)];
    if (w == 0) continue;
    // Only sites of single states (and missing cells) bound the changes still to come.
    bool single = true;
    for (int t = 0; t < FN && single; ++t) {
      const std::uint32_t c = FInfoCodes[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] & all;
      single = c == all || c == 0 || std::has_single_bit(c);
    }
    if (!single) continue;
    std::uint32_t seen = 0;
    for (int p = 0; p < FN; ++p) {
      const std::uint32_t c = FInfoCodes[static_cast<std::size_t>(TaxonAt(p))][static_cast<std::size_t>(s)] & all;
      if (c != all && c != 0) seen |= c;
      r[static_cast<std::size_t>(p)] += static_cast<long long>(std::popcount(seen)) * w;
    }
  }
  for (int p = 0; p < FN; ++p)
    FRemainingBounds[static_cast<std::size_t>(p)] = static_cast<int>(r[static_cast<std::size_t>(FN - 1)] - r[static_cast<std::size_t>(p)]);
}

std::uint64_t TParsimSearchThread::MemoryAvailable() const {
  std::uint64_t bytes = 0;
  GetAvailablePhysicalMemory(bytes);
  return bytes;
}

void TParsimSearchThread::AddCurrentTree() {
  // Equally short trees can run into the millions (taxa without data fit anywhere): the store
  // asks before it grows instead of growing until the system kills the program.
  if (TreeList->Count() >= FNextMemoryCheck) {
    // A rough size per tree. The test asks whether twice the present number would fit in half of
    // the free memory, and is repeated only when the count has doubled: at 0, 1, 2, 4, 8 and so
    // on.
    const std::uint64_t perTree = sizeof(TTreeData) + static_cast<std::uint64_t>(FN) * sizeof(TInternalNode) + 64;
    const std::uint64_t after = 2 * static_cast<std::uint64_t>(TreeList->Count()) * perTree;
    if (after > MemoryAvailable() / 2) throw std::bad_alloc();
    FNextMemoryCheck = std::max(1, 2 * TreeList->Count());
  }
  auto tree = std::make_unique<TTreeData>(FN, false, false, false);
  auto nodes = tree->NodeArray();
  // All taxa must be in the tree, as each internal node needs both children. Writing Index instead
  // of the position turns leaf positions back into taxon numbers, so the stored tree does not
  // depend on the addition order.
  for (int i = 0; i < FN - 1; ++i) {
    const TParsimNodeRec* nd = &FNodes[static_cast<std::size_t>(FN + i)];
    nodes[static_cast<std::size_t>(i)] = {nd->Des1->Index, nd->Des2->Index};
  }
  tree->Freq = 1.0;
  tree->Value = TotalLength();
  TreeList->Add(tree);
}

void TParsimSearchThread::Report(int Percent) { OnProgress(Percent); }

// Reads the cached length of the root without recomputing it, so TreeLength must have run since
// the last change to the tree.
void TParsimSearchThread::StoreNewBest() {
  FMinLength = Node(2 * FN - 2)->SubtreeLength;
  FScored = true;
  TreeList->DeleteAll();
  AddCurrentTree();
  Report(Progress);
}

void TParsimSearchThread::AddEqualTree() {
  FScored = true;
  // A cap of 0 means no limit. Once it is reached further equal trees are dropped, but the search
  // goes on, as a shorter one may still turn up.
  if (MaxNoOfTrees > 0 && TreeList->Count() >= MaxNoOfTrees) return;
  AddCurrentTree();
  Report(Progress);
}

// Tries the taxon at position C on each branch of the tree of the first K positions and takes it
// out again. It returns the three lowest lengths and the branch of the lowest: lengths 12, 10, 10,
// 11 give 10, 11, 12. A tie for the lowest moves only Branch, to the later one.
TParsimSearchThread::TCandidate TParsimSearchThread::EvaluateCandidate(int C, int K) {
  const int big = 1 << 30;
  TCandidate r{big, big, big, -1};
  const int v = FN + C - 2;
  auto consider = [&](int target) {
    InsertTaxon(v, C, target);
    const int l = TreeLength();
    RemoveTaxon(C);
    if (l <= r.L1) {
      if (l < r.L1) {
        r.L3 = r.L2;
        r.L2 = r.L1;
      }
      r.L1 = l;
      r.Branch = target;
    } else if (l <= r.L2) {
      r.L3 = r.L2;
      r.L2 = l;
    } else if (l < r.L3) {
      r.L3 = l;
    }
  };
  // Position 0 is left out because the root is only a point on a branch: the branch to leaf 0 and
  // that to the root's other child are the same one. With K = 4 this leaves 3 leaves and 2
  // internal nodes, the 5 branches of a four-taxon tree.
  for (int p = 1; p < K; ++p) consider(p);
  for (int i = FN; i <= FN + K - 3; ++i) consider(i);
  return r;
}

// Starts from InitialThreeTaxonTree and adds one taxon a round, each on its cheapest branch. Max
// picks the taxon whose cheapest place costs most, otherwise the one whose place costs least; ties
// go to the larger L2, then L3. The choices stay behind as the order of the positions. BestL1, if
// given, needs an entry for every position.
int TParsimSearchThread::StepwiseAddition(bool Max, std::vector<int>* BestL1) {
  for (int k = 3; k < FN; ++k) {
    int chosen = -1;
    TCandidate best{};
    for (int c = k; c < FN; ++c) {
      const TCandidate x = EvaluateCandidate(c, k);
      bool better;
      if (chosen < 0) better = true;
      else if (x.L1 != best.L1) better = Max ? x.L1 > best.L1 : x.L1 < best.L1;
      else if (x.L2 != best.L2) better = x.L2 > best.L2;
      else better = x.L3 > best.L3;
      if (better) {
        chosen = c;
        best = x;
      }
    }
    // The candidate's branch may be another candidate's position only when that is in the tree.
    if (BestL1) (*BestL1)[static_cast<std::size_t>(k)] = best.L1;
    // The chosen taxon has to be at position k before it is inserted. Both positions are still
    // outside the tree, so no cached length is upset.
    SwapPositions(k, chosen);
    InsertTaxon(FN + k - 2, k, best.Branch);
  }
  return TreeLength();
}

// Rebuilds a stored tree in the workspace, rooted beside taxon 0 whatever its own root was.
// Positions are reset first so that a taxon's number is its position. After a throw the workspace
// may hold a half-built tree.
void TParsimSearchThread::LoadTree(const TTreeData& Tree) {
  if (Tree.NoOfOTUs() != FN) throw EOrvaError("The starting tree has " + std::to_string(Tree.NoOfOTUs()) + " taxa, not " + std::to_string(FN) + ".");
  RestoreTaxonOrder();
  // The tree as an unrooted graph (its root, of two neighbours, left out).
  const int total = 2 * FN - 1;
  std::vector<std::vector<int>> adj(static_cast<std::size_t>(total));
  auto nodes = Tree.NodeArray();
  for (int i = 0; i < FN - 1; ++i)
    for (int c : {nodes[static_cast<std::size_t>(i)].des1, nodes[static_cast<std::size_t>(i)].des2}) {
      if (c < 0 || c >= total) throw EOrvaError("The starting tree is not a bifurcating tree of its taxa.");
      adj[static_cast<std::size_t>(FN + i)].push_back(c);
      adj[static_cast<std::size_t>(c)].push_back(FN + i);
    }
  const int root = FN + Tree.GetRootIndex();
  auto& r = adj[static_cast<std::size_t>(root)];
  if (r.size() != 2) throw EOrvaError("The starting tree is not a bifurcating tree of its taxa.");
  const int a = r[0], b = r[1];
  // Joins the root's two neighbours directly, which takes the root out of the graph.
  std::replace(adj[static_cast<std::size_t>(a)].begin(), adj[static_cast<std::size_t>(a)].end(), root, b);
  std::replace(adj[static_cast<std::size_t>(b)].begin(), adj[static_cast<std::size_t>(b)].end(), root, a);
  r.clear();
  for (TParsimNodeRec& nd : FNodes) {
    nd.Anc = nd.Sib = nd.Des1 = nd.Des2 = nullptr;
    nd.SubtreeLength = &nd - FNodes.data() < FN ? 0 : -1;
  }
  // Internal nodes get positions n.. in the order met below taxon 0.
  int next = FN;
  int visited = 0;
  auto build = [&](auto&& self, int node, int from) -> TParsimNodeRec* {
    ++visited;
    if (node < FN) return Node(node);
    std::vector<int> kids;
    for (int y : adj[static_cast<std::size_t>(node)])
      if (y != from) kids.push_back(y);
    // Each internal node met uses up a position, so a graph with a cycle runs into this limit
    // instead of recursing without end.
    if (kids.size() != 2 || next >= Root()) throw EOrvaError("The starting tree is not a bifurcating tree of its taxa.");
    TParsimNodeRec* me = Node(next++);
    TParsimNodeRec* x = self(self, kids[0], node);
    TParsimNodeRec* y = self(self, kids[1], node);
    Link(me, x, y);
    return me;
  };
  if (adj[0].size() != 1) throw EOrvaError("The starting tree is not a bifurcating tree of its taxa.");
  TParsimNodeRec* rest = build(build, adj[0][0], 0);
  Link(Node(Root()), Node(0), rest);
  // All nodes but the old root and taxon 0 must have been reached, 7 of 9 with 5 taxa; fewer means
  // that part of the graph was cut off.
  if (visited != total - 2) throw EOrvaError("The starting tree is not a bifurcating tree of its taxa.");
}

void TParsimSearchThread::KeepDistinctTrees() {
  if (TreeList->Count() < 2) return;
  TPartitionList distinct(FN, TreeList->Count());
  distinct.AddTreeList(*TreeList, true);
  std::vector<std::unique_ptr<TTreeData>> kept;
  TTreeList unique;
  distinct.GetTreeList(unique);
  TreeList->DeleteAll();
  for (int i = 0; i < unique.Count(); ++i) {
    // Fresh trees take over just the nodes and the length, and each counts once again whatever
    // frequency the partition list gave it.
    auto tree = std::make_unique<TTreeData>(FN, false, false, false);
    std::copy(unique.Items(i)->NodeArray().begin(), unique.Items(i)->NodeArray().end(), tree->NodeArray().begin());
    tree->Freq = 1.0;
    tree->Value = unique.Items(i)->Value;
    TreeList->Add(tree);
  }
}

// Prices adding leaf K on each branch in one pass down the tree instead of inserting, measuring
// and removing it each time. TreeLength comes first because the pass reads the state sets it
// brings up to date. Joining the set below a branch with the set above it gives the states at the
// branch, and the leaf's cost against these is what the tree would grow by.
int TParsimSearchThread::ScoreInsertions(int K, int Limit, std::vector<int>& Costs) {
  const int length = TreeLength();
  const std::size_t set = static_cast<std::size_t>(FPacked.SetSize());
  auto& up = FUpSets[static_cast<std::size_t>(K)];
  up.resize(static_cast<std::size_t>(2 * FN - 1) * set);
  FEdgeSet.resize(set);
  Costs.assign(static_cast<std::size_t>(2 * FN - 1), 0);
  auto upOf = [&](const TParsimNodeRec* x) { return up.data() + static_cast<std::size_t>(Pos(x)) * set; };
  const std::uint64_t* leaf = Node(K)->States;
  // Parents before children: the set above a child joins the set above its parent and its
  // sibling's down set; below the root it is the sibling's down set.
  TParsimNodeRec* stack[128];
  std::vector<TParsimNodeRec*> heap;
  TParsimNodeRec** top = stack;
  // The fixed stack serves up to 63 taxa (126 nodes); larger trees use the vector. A node is
  // pushed once, so neither outgrows 2n entries.
  const bool small = 2 * FN < 128;
  if (!small) heap.reserve(static_cast<std::size_t>(2 * FN));
  auto push = [&](TParsimNodeRec* x) {
    if (small) *top++ = x;
    else heap.push_back(x);
  };
  auto pop = [&]() {
    if (small) return *--top;
    TParsimNodeRec* x = heap.back();
    heap.pop_back();
    return x;
  };
  auto empty = [&]() { return small ? top == stack : heap.empty(); };
  TParsimNodeRec* root = Node(Root());
  for (TParsimNodeRec* c : {root->Des1, root->Des2}) {
    if (set) std::copy_n(c->Sib->States, set, upOf(c));
    push(c);
  }
  while (!empty()) {
    TParsimNodeRec* x = pop();
    if (set) {
      FPacked.FitchSet(FEdgeSet.data(), x->States, upOf(x));
      Costs[static_cast<std::size_t>(Pos(x))] = FPacked.Cost(leaf, FEdgeSet.data(), Limit);
    }
    if (x->IsLeaf()) continue;
    for (TParsimNodeRec* c : {x->Des1, x->Des2}) {
      if (set) FPacked.FitchSet(upOf(c), upOf(x), c->Sib->States);
      push(c);
    }
  }
  return length;
}

void TParsimSearchThread::Execute() {
  // Exceptions end here as a name and a message, which is what the bootstrap coordinator reads
  // from its workers.
  RunRecordingErrors(ExceptionName, ExceptionMessage, [this] { TTreeSearchThread::Execute(); });
}

void TParsimSearchThread::DoOnProgress() {
  if (!ProgressDlg) return;
  ProgressDlg->UpdateRunStatusInfo("Trees Examined", std::to_string(TreesExamined));
  ProgressDlg->UpdateRunStatusInfo("Parsimony Trees", std::to_string(NoOfTreesFound()));
  ProgressDlg->UpdateRunStatusInfo("Tree Length", std::to_string(TotalLength()));
  TTreeSearchThread::DoOnProgress();
}

// --- branch and bound ----------------------------------------------------------------------------

void TBranchBoundSearchThread::Search() {
  TreesExamined = 0;
  VisitCount = 0;
  TreeList->DeleteAll();
  RestoreTaxonOrder();
  OrderFirstTaxa();
  InitialThreeTaxonTree();
  // Only the length of this tree is kept, as the first limit. The tree itself is not stored, but
  // AddTaxon also accepts trees equal to the limit.
  FMinLength = StepwiseAddition(false);
  Progress = 0;
  Report(0);
  InitialThreeTaxonTree();
  // This pass is run for the order it leaves in the positions; its tree is thrown away two lines
  // on. The bounds follow it because they depend on that order.
  StepwiseAddition(true);
  ComputeRemainingBounds();
  InitialThreeTaxonTree();
  FProgressCount = 0;
  FUpSets.assign(static_cast<std::size_t>(FN), {});
  FInsertCosts.assign(static_cast<std::size_t>(FN), {});
  AddTaxon(3);
  if (!Terminated()) {
    Progress = 100;
    Report(100);
  }
}

void TParsimSearchThread::AddTaxon(int K) {
  if (++VisitCount % 10000 == 0) Report(FVisitReportsCount ? FProgressCount * 100 / 105 : Progress);
  const int v = FN + K - 2;
  const bool last = K == FN - 1;
  // Each depth has its own costs, because they are read again after the deeper calls return.
  auto& costs = FInsertCosts[static_cast<std::size_t>(K)];
  // Costs at or above the limit are pruned now and, the limits only falling, later too.
  const int current = TreeLength();
  // The limit is one more than the tree may still grow: with 20 allowed and a length of 17 it is
  // 4, so costs 0 to 3 pass.
  const int base = ScoreInsertions(K, std::max(1, (last ? FMinLength : ExtendLimit(K)) - current + 1), costs);
  auto tryBranch = [&](int target) {
    // The length with the taxon on this branch, known before anything is linked, so a branch that
    // is too long costs no insertion.
    const int l = base + costs[static_cast<std::size_t>(target)];
    if (K == FN - 1) {
      ++TreesExamined;
      if (l <= FMinLength) {
        InsertTaxon(v, K, target);
        if (l < FMinLength) {
          // Brings the root's cached length up to date, as StoreNewBest takes it from there.
          TreeLength();
          OnShorterTree(l);
          StoreNewBest();
        } else {
          AddEqualTree();
        }
        RemoveTaxon(K);
      }
    } else if (l <= ExtendLimit(K)) {
      InsertTaxon(v, K, target);
      AddTaxon(K + 1);
      // The costs of the remaining branches hold for the tree as it was on entry, so it is
      // restored before the next one.
      RemoveTaxon(K);
    }
    if (K == 5) {
      ++FProgressCount;
      // There are 3 branches at K = 3, 5 at K = 4 and 7 at K = 5, so 105 tries at this depth in
      // all. Those below a skipped branch are not counted, so the figure can stay under 100 until
      // Search ends.
      Progress = FProgressCount * 100 / 105;
      Report(Progress);
    }
  };
  // Leaves 1 to K-1 first, then the internal nodes in use. A stop is noticed between branches,
  // after the tree has been restored.
  for (int p = 1; p < K && !Terminated(); ++p) tryBranch(p);
  for (int i = FN; i <= FN + K - 3 && !Terminated(); ++i) tryBranch(i);
}

}  // namespace orva
