/*
 * Labels the internal nodes of a gene tree and stores the labels in GeneTreeList. The caller sets
 * the mode flags and NoOfOtus, then calls SetTrees; the worker's Search checks the tree, numbers
 * the species, and labels either the one rooted tree or a scratch copy rerooted at one candidate
 * after another. Both routes share two labelling passes, which walk FOrder with children before
 * parents and keep their results per node in FSets or FImage, addressed by node Index. FStopped
 * carries a stop request out of the passes, and IsSuccess becomes true only once the results are
 * in GeneTreeList.
 */
#include "engines/distance/MGeneDuplicationThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "core/MTextCompare.h"

namespace orva {
namespace {

// Minimum gap between the timed reports; the fixed reports at the start and end of a step ignore
// it.
constexpr auto KReportEvery = std::chrono::milliseconds(500);

// In a fully linked tree the one node without an ancestor is the root. Null entries are skipped,
// and the result is null if every node has a parent.
TSimpleTreeNode* FirstWithoutAncestor(const TSimpleTreeNodeArray& nodes) {
  for (const auto& nd : nodes)
    if (nd && !nd->Ancestor) return nd.get();
  return nullptr;
}

// The nodes below Root, children before parents, without recursion (deep trees stay off the stack).
void PostOrder(TSimpleTreeNode* root, std::vector<TSimpleTreeNode*>& out) {
  out.clear();
  if (!root) return;
  out.push_back(root);
  // The vector serves as its own queue, growing while it is read, so nodes are listed level by
  // level. For ((1,2)A,(3,4)B)R it holds R B A 4 3 2 1, and reversed 1 2 3 4 A B R: each child
  // comes before its parent, which the passes rely on.
  for (std::size_t i = 0; i < out.size(); ++i) {
    TSimpleTreeNode* x = out[i];
    if (x->IsOTU) continue;
    out.push_back(x->Des2);
    out.push_back(x->Des1);
  }
  std::reverse(out.begin(), out.end());  // reversed pre-order (des2 first): des1 subtree, des2 subtree, node
}

}  // namespace

void LinkSimpleTreeNodes(TSimpleTreeNodeArray& Nodes, const TTreeData& Tree, const std::vector<std::string>& Species) {
  const int n = Tree.NoOfOTUs();
  if (static_cast<int>(Species.size()) < n) throw EOrvaError("The tree has " + std::to_string(n) + " taxa but only " +
                                                             std::to_string(Species.size()) + " species names.");
  // Nodes of the right count are reused, so fields not reset below, such as Name, keep their
  // values. Another count replaces all nodes and invalidates pointers to them.
  if (static_cast<int>(Nodes.size()) != 2 * n - 1) {
    Nodes.clear();
    for (int i = 0; i < 2 * n - 1; ++i) Nodes.push_back(std::make_unique<TSimpleTreeNode>());
  }
  // All links are cleared before any pair is joined, because the check below reads a non-null
  // Ancestor as a child already taken by an earlier pair. With n = 4, leaves are 0 to 3 and
  // internal nodes 4 to 6.
  for (int i = 0; i < 2 * n - 1; ++i) {
    TSimpleTreeNode& nd = *Nodes[static_cast<std::size_t>(i)];
    nd.Index = i;
    nd.Ancestor = nd.Des1 = nd.Des2 = nullptr;
    nd.IsOTU = i < n;
    nd.IsGeneDuplication = nd.IsSpeciation = false;
    if (i < n) nd.SetSpeciesName(Species[static_cast<std::size_t>(i)]);
  }
  auto pairs = Tree.NodeArray();
  for (int k = 0; k < n - 1; ++k) {
    TSimpleTreeNode& nd = *Nodes[static_cast<std::size_t>(n + k)];
    const TInternalNode& p = pairs[static_cast<std::size_t>(k)];
    // A child must lie in 0..2n-2, must not be the node itself and must not already have a parent.
    // With n = 4, pair 0 describes node 4, so a child index of 4 or 7 there throws.
    for (int c : {p.des1, p.des2})
      if (c < 0 || c > 2 * n - 2 || c == n + k || Nodes[static_cast<std::size_t>(c)]->Ancestor)
        throw EOrvaError("The tree of " + std::to_string(n) + " taxa is not one binary tree (node " + std::to_string(n + k) + ").");
    nd.Des1 = Nodes[static_cast<std::size_t>(p.des1)].get();
    nd.Des2 = Nodes[static_cast<std::size_t>(p.des2)].get();
    nd.Des1->Ancestor = nd.Des2->Ancestor = &nd;
  }
}

TGeneDuplicationThread::TGeneDuplicationThread(bool ShowResultsInNewWindow)
    : ShowResultsInNewWindow(ShowResultsInNewWindow) {}

// Must be called here: once the base destructor runs, this class's members are already destroyed,
// and a worker still in Search would be using them.
TGeneDuplicationThread::~TGeneDuplicationThread() { StopAndWait(); }

void TGeneDuplicationThread::SetTrees(std::unique_ptr<TTreeList> GeneTrees, std::unique_ptr<TTreeList> SpeciesTrees,
                                      TSimpleTreeNodeArray Genes, TSimpleTreeNodeArray Species) {
  GeneNodes = std::move(Genes);
  if (!IsGeneTreeRooted) {
    if (!GeneTrees || GeneTrees->Count() == 0) throw EOrvaError("The gene-duplication search has no gene tree.");
    std::vector<std::string> species;
    for (int i = 0; i < GeneTrees->NoOfOTUs(); ++i) species.push_back(GeneTrees->SpeciesName(i));
    // Reads the list, so it has to come before GeneTrees is moved into the member below.
    LinkSimpleTreeNodes(GeneNodes, *GeneTrees->Items(0), species);
    for (int i = 0; i < GeneTrees->NoOfOTUs() && i < static_cast<int>(GeneTrees->OTUNames.size()); ++i)
      GeneNodes[static_cast<std::size_t>(i)]->Name = GeneTrees->OTUNames[static_cast<std::size_t>(i)];
  }
  GeneTreeList = std::move(GeneTrees);
  if (!Species.empty()) {
    SpeciesNodes = std::move(Species);
    SpeciesRoot = FirstWithoutAncestor(SpeciesNodes);
  }
  if (SpeciesTrees) {
    SpeciesTreeList = std::move(SpeciesTrees);
    NoOfSpecies = SpeciesTreeList->NoOfOTUs();
  }
  // Looked up last, since linking may have replaced the nodes. Moving the array itself keeps the
  // node addresses, so the pointer stays valid.
  GeneRoot = FirstWithoutAncestor(GeneNodes);
}

// The value is stored even without a window; drawing is handed to DoOnProgress through
// Synchronize.
void TGeneDuplicationThread::OnProgress(int Percent) {
  Progress = Percent;
  if (!ProgressDlg) return;
  try {
    Synchronize([this] { DoOnProgress(); });
  } catch (...) {
    // A failure to repaint never stops the search.
  }
}

void TGeneDuplicationThread::DoOnProgress() {
  if (!ProgressDlg) return;
  if (ShowProgress) {
    ProgressDlg->UpdatePercentProgress(Progress);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d%%", Progress);
    ProgressDlg->UpdateRunStatusInfo("Searching Gene Tree", buf);
  }
  ProgressDlg->Refresh();
}

void TGeneDuplicationThread::NotifyGeneTreeNodes() {
  if (OnGeneTreeNodes) OnGeneTreeNodes(GeneNodes);
}

// Counts from the flags in the stored tree, not from GeneNodes, because the rooting search labels
// scratch copies and leaves GeneNodes unlabelled.
int TGeneDuplicationThread::NoOfGeneDuplications() const {
  if (!IsSuccess || !GeneTreeList || GeneTreeList->Count() == 0) return 0;
  const TTreeData& t = *GeneTreeList->Items(0);
  int count = 0;
  for (int x = t.NoOfOTUs(); x < 2 * t.NoOfOTUs() - 1; ++x) count += t.IsGeneDupEvent(x) ? 1 : 0;
  return count;
}

// Species ids of the species-tree leaves, then of the gene leaves; with a species tree every gene
// species must name one of its leaves, checked before anything is labelled.
void TGeneDuplicationThread::PrepareSpecies() {
  const int n = NoOfOtus;
  if (n < 2 || static_cast<int>(GeneNodes.size()) != 2 * n - 1 || !GeneRoot)
    throw EOrvaError("The gene tree does not have the " + std::to_string(n) + " taxa it should.");
  FSpeciesNames.clear();
  std::vector<std::pair<std::string, int>> sorted;  // name -> id, for the lookups below
  // Ids are given in order of first appearance and never change, while the sorted list only speeds
  // up the lookup. Searching with id -1 lands on an existing entry of that name, as real ids start
  // at 0.
  auto idOf = [&](const std::string& name) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(name, -1));
    if (it != sorted.end() && it->first == name) return it->second;
    const int id = static_cast<int>(FSpeciesNames.size());
    FSpeciesNames.push_back(name);
    sorted.insert(it, {name, id});
    return id;
  };
  FSpeciesLeafOf.clear();
  if (IsUsingSpeciesTree) {
    if (SpeciesNodes.empty() || !SpeciesRoot) throw EOrvaError("The gene-duplication search has no species tree.");
    for (const auto& nd : SpeciesNodes) {
      if (!nd->IsOTU) continue;
      // A species-tree leaf without a species name is known by its node name. Lower-casing on both
      // sides makes the match with the genes ignore ASCII case.
      const int id = idOf(LowerAscii(nd->SpeciesName().empty() ? nd->Name : nd->SpeciesName()));
      if (static_cast<int>(FSpeciesLeafOf.size()) <= id) FSpeciesLeafOf.resize(static_cast<std::size_t>(id) + 1, nullptr);
      // If two species-tree leaves share a name they share an id, and the first one stays the
      // target.
      if (!FSpeciesLeafOf[static_cast<std::size_t>(id)]) FSpeciesLeafOf[static_cast<std::size_t>(id)] = nd.get();
    }
  }
  FLeafSpecies.assign(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const TSimpleTreeNode& leaf = *GeneNodes[static_cast<std::size_t>(i)];
    const std::string name = LowerAscii(leaf.SpeciesName());
    const std::string taxon = leaf.Name.empty() ? "number " + std::to_string(i + 1) : "\"" + leaf.Name + "\"";
    if (name.empty()) throw EOrvaError("The gene " + taxon + " has no species name.");
    const int id = idOf(name);
    // Species-tree names were numbered first, so a gene species missing from that tree gets a new
    // id past the end of FSpeciesLeafOf and is caught by the size test.
    if (IsUsingSpeciesTree && (id >= static_cast<int>(FSpeciesLeafOf.size()) || !FSpeciesLeafOf[static_cast<std::size_t>(id)]))
      throw EOrvaError("The species \"" + leaf.SpeciesName() + "\" of the gene " + taxon + " is not in the species tree.");
    FLeafSpecies[static_cast<std::size_t>(i)] = id;
  }
  // Rounds up to whole 64-bit words: 64 species need 1 word, 65 need 2. Each gene node owns a row
  // of FWords words starting at Index * FWords.
  FWords = (FSpeciesNames.size() + 63) / 64;
  FSets.assign(GeneNodes.size() * FWords, 0);
  FImage.assign(GeneNodes.size(), nullptr);
}

// Fills the rows bottom-up: a leaf gets its one species bit and an internal node the union of its
// children's rows. FOrder stays filled for the caller to walk.
void TGeneDuplicationThread::BuildSpeciesSets(const TSimpleTreeNodeArray&, TSimpleTreeNode* Root) {
  PostOrder(Root, FOrder);
  for (TSimpleTreeNode* x : FOrder) {
    TWord* set = &FSets[static_cast<std::size_t>(x->Index) * FWords];
    if (x->IsOTU) {
      std::fill(set, set + FWords, 0);
      const int id = FLeafSpecies[static_cast<std::size_t>(x->Index)];
      // Species id 70, for example, is bit 6 of word 1.
      set[static_cast<std::size_t>(id) / 64] = TWord{1} << (static_cast<unsigned>(id) % 64);
      continue;
    }
    const TWord* a = &FSets[static_cast<std::size_t>(x->Des1->Index) * FWords];
    const TWord* b = &FSets[static_cast<std::size_t>(x->Des2->Index) * FWords];
    for (std::size_t w = 0; w < FWords; ++w) set[w] = a[w] | b[w];
  }
}

// Numbers the species tree from 1 at the root, so a node's number is larger than that of any of
// its ancestors. ReconcileWithSpeciesTree needs this to decide which side to move up.
void TGeneDuplicationThread::NumberSpeciesTree() {
  FPreorder.assign(SpeciesNodes.size(), 0);
  NodeCounter = 0;
  std::vector<TSimpleTreeNode*> stack{SpeciesRoot};
  SpeciesRoot->Depth = 1;
  while (!stack.empty()) {
    TSimpleTreeNode* x = stack.back();
    stack.pop_back();
    FPreorder[static_cast<std::size_t>(x->Index)] = ++NodeCounter;
    x->AuxNumber = NodeCounter;
    if (x->IsOTU) continue;
    x->Des1->Depth = x->Des2->Depth = x->Depth + 1;
    stack.push_back(x->Des2);
    stack.push_back(x->Des1);
  }
}

// For an internal node the image must already have been computed in the current pass, which holds
// when children are visited before parents.
TSimpleTreeNode* TGeneDuplicationThread::MapToSpeciesNode(TSimpleTreeNode* GeneNode) const {
  if (GeneNode->IsOTU) return FSpeciesLeafOf[static_cast<std::size_t>(FLeafSpecies[static_cast<std::size_t>(GeneNode->Index)])];
  return FImage[static_cast<std::size_t>(GeneNode->Index)];
}

// A stop request is a flag, so it is read every 256 nodes; the clock decides only the reports.
bool TGeneDuplicationThread::PassCheck(int visited, int total, int less) {
  // During a rooting search the passes neither report nor stop; SearchRootings does both between
  // candidates.
  if (InRootingSearch || (visited & 255) != 0) return false;
  if (Terminated()) {
    FStopped = true;
    return true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastReport <= KReportEvery) return false;
  OnProgress(static_cast<int>(std::trunc(static_cast<double>(visited) / total * 100)) - less);
  FLastReport = now;
  return false;
}

// Only sets IsGeneDuplication and never clears it, so nodes must arrive with the flag false;
// SearchRootings resets it before each rooting. Speciation flags are left alone.
void TGeneDuplicationThread::MarkDuplicationsBySpeciesOverlap(TSimpleTreeNodeArray& Nodes, TSimpleTreeNode* Root) {
  if (!InRootingSearch) OnProgress(0);
  BuildSpeciesSets(Nodes, Root);
  if (!InRootingSearch) OnProgress(10);
  const int total = static_cast<int>(Nodes.size());
  int visited = 0;
  for (TSimpleTreeNode* x : FOrder) {
    if (!x->IsOTU) {
      const TWord* a = &FSets[static_cast<std::size_t>(x->Des1->Index) * FWords];
      const TWord* b = &FSets[static_cast<std::size_t>(x->Des2->Index) * FWords];
      for (std::size_t w = 0; w < FWords; ++w)
        if (a[w] & b[w]) {
          x->IsGeneDuplication = true;
          break;
        }
    }
    if (PassCheck(++visited, total, 10)) return;
  }
}

void TGeneDuplicationThread::ReconcileWithSpeciesTree(TSimpleTreeNodeArray& Nodes, TSimpleTreeNode* Root, bool NumberSpecies) {
  if (!InRootingSearch) OnProgress(0);
  if (NumberSpecies) NumberSpeciesTree();
  if (!InRootingSearch) OnProgress(10);
  // Leaves know their species leaf through FLeafSpecies; the images below replace the species
  // sets: a node's image is the least common ancestor of its children's images.
  if (!InRootingSearch) OnProgress(20);
  PostOrder(Root, FOrder);
  if (!InRootingSearch) OnProgress(30);
  const int total = static_cast<int>(Nodes.size());
  int visited = 0;
  for (TSimpleTreeNode* g : FOrder) {
    if (!g->IsOTU) {
      TSimpleTreeNode* a = MapToSpeciesNode(g->Des1);
      TSimpleTreeNode* b = MapToSpeciesNode(g->Des2);
      TSimpleTreeNode *x = a, *y = b;
      // The node with the larger preorder number cannot be an ancestor of the other, so moving it
      // up never skips the common ancestor. Take species tree ((A,B)X,C)R, numbered R1 X2 A3 B4
      // C5. Genes A and B meet at X, which is neither start: a speciation. Joining that node with
      // another gene of A starts from X and A and ends at X, one of the starts: a duplication.
      while (x != y) {
        if (FPreorder[static_cast<std::size_t>(x->Index)] > FPreorder[static_cast<std::size_t>(y->Index)])
          x = x->Ancestor;
        else
          y = y->Ancestor;
      }
      FImage[static_cast<std::size_t>(g->Index)] = x;
      const bool dup = x == a || x == b;
      g->IsGeneDuplication = dup;
      g->IsSpeciation = !dup;
    }
    // Returning early leaves the remaining nodes unlabelled, so callers must test FStopped before
    // using the flags.
    if (PassCheck(++visited, total, 30)) return;
  }
}

void TGeneDuplicationThread::WriteFlags(TTreeData& Tree, const TSimpleTreeNodeArray& Nodes) const {
  // Internal nodes have the same numbers, n to 2n-2, in the node array and in the tree, so flags
  // are copied by index.
  for (int x = NoOfOtus; x < 2 * NoOfOtus - 1; ++x) {
    Tree.SetIsGeneDupEvent(x, Nodes[static_cast<std::size_t>(x)]->IsGeneDuplication);
    Tree.SetIsSpeciationEvent(x, Nodes[static_cast<std::size_t>(x)]->IsSpeciation);
  }
}

void TGeneDuplicationThread::LabelRooted() {
  if (IsUsingSpeciesTree) {
    ReconcileWithSpeciesTree(GeneNodes, GeneRoot, true);
    if (!FStopped) OnProgress(95);
  } else {
    MarkDuplicationsBySpeciesOverlap(GeneNodes, GeneRoot);
  }
  // Leaving before WriteFlags keeps half-finished labels out of the stored tree.
  if (FStopped) return;
  if (!GeneTreeList || GeneTreeList->Count() == 0) throw EOrvaError("The gene-duplication search has no tree list to write into.");
  WriteFlags(*GeneTreeList->Items(0), GeneNodes);
  IsSuccess = true;
}

void TGeneDuplicationThread::SearchRootings() {
  const int n = NoOfOtus;
  // Silences the passes' own progress reports, which would otherwise restart the percentage for
  // every candidate.
  InRootingSearch = true;
  OnProgress(0);
  FLastReport = std::chrono::steady_clock::now();
  // Every distinct rooting once: the internal nodes, then the leaves; the root and its two
  // children all stand for the input rooting, tried at the first of them.
  std::vector<int> candidates;
  bool inputTried = false;
  auto add = [&](int i) {
    TSimpleTreeNode* x = GeneNodes[static_cast<std::size_t>(i)].get();
    // These three nodes collapse into one candidate, so 2n-1 nodes give 2n-3 rootings: 5 for n =
    // 4.
    if (x == GeneRoot || x->Ancestor == GeneRoot) {
      if (inputTried) return;
      inputTried = true;
    }
    candidates.push_back(i);
  };
  for (int i = n; i < 2 * n - 1; ++i) add(i);
  for (int i = 0; i < n; ++i) add(i);

  TSimpleTreeNodeArray work;
  for (int i = 0; i < 2 * n - 1; ++i) work.push_back(std::make_unique<TSimpleTreeNode>());
  CopySimpleTreeNodes(work, GeneNodes);
  std::vector<std::unique_ptr<TTreeData>> kept;
  int best = -1;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (Terminated()) {
      FStopped = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastReport > KReportEvery) {
      OnProgress(static_cast<int>(std::trunc(static_cast<double>(c) / static_cast<double>(candidates.size()) * 100)));
      FLastReport = now;
    }
    // Names and species were copied once; only the links and labels change between rootings.
    for (std::size_t k = 0; k < work.size(); ++k) {
      // Each candidate starts from the input topology again, since rerooting changed the links of
      // the previous one. Pointers are translated through Index so that they refer to nodes of the
      // scratch copy and not to GeneNodes.
      const TSimpleTreeNode& src = *GeneNodes[k];
      TSimpleTreeNode& dst = *work[k];
      dst.Ancestor = src.Ancestor ? work[static_cast<std::size_t>(src.Ancestor->Index)].get() : nullptr;
      dst.Des1 = src.Des1 ? work[static_cast<std::size_t>(src.Des1->Index)].get() : nullptr;
      dst.Des2 = src.Des2 ? work[static_cast<std::size_t>(src.Des2->Index)].get() : nullptr;
      dst.IsGeneDuplication = dst.IsSpeciation = false;
    }
    TSimpleTreeNode* root = FirstWithoutAncestor(work);
    TSimpleTreeNode* node = work[static_cast<std::size_t>(candidates[c])].get();
    RerootSimpleTree(root, node);
    // Looked up again because rerooting rewires the ancestor links.
    root = FirstWithoutAncestor(work);
    if (IsUsingSpeciesTree)
      ReconcileWithSpeciesTree(work, root, c == 0);
    else
      MarkDuplicationsBySpeciesOverlap(work, root);
    int count = 0;
    for (int x = n; x < 2 * n - 1; ++x) count += work[static_cast<std::size_t>(x)]->IsGeneDuplication ? 1 : 0;
    // Ties are kept and a strictly lower count discards everything kept so far: counts 3, 2, 2, 4
    // leave the two rootings with 2.
    if (best >= 0 && count > best) continue;
    if (count < best || best < 0) {
      kept.clear();
      best = count;
    }
    // Each kept rooting gets a tree of its own, because the scratch nodes are overwritten by the
    // next candidate. Pair k holds the children of node n+k.
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    for (int k = 0; k < n - 1; ++k)
      tree->NodeArray()[static_cast<std::size_t>(k)] = {work[static_cast<std::size_t>(n + k)]->Des1->Index,
                                                         work[static_cast<std::size_t>(n + k)]->Des2->Index};
    WriteFlags(*tree, work);
    kept.push_back(std::move(tree));
  }
  InRootingSearch = false;
  // A stopped search leaves before the list is emptied, so the input tree is still there.
  if (FStopped) return;
  GeneTreeList->DeleteAll();
  for (auto& t : kept) GeneTreeList->Add(t);
  IsSuccess = true;
}

void TGeneDuplicationThread::CheckBifurcating() const {
  if (!GeneTreeList || GeneTreeList->Count() == 0) return;
  const TTreeData& t = *GeneTreeList->Items(0);
  const int n = t.NoOfOTUs(), root = t.GetRootIndex();
  if (root < 0) return;
  auto nodes = t.NodeArray();
  int beside = 0;
  for (int k = 0; k < n - 1; ++k) {
    // The reader resolves a node of more than two children into made-up branches of support -1.
    if (k == root || t.Stats(n + k) != -1) continue;
    const TInternalNode& top = nodes[static_cast<std::size_t>(root)];
    const bool atRoot = top.des1 == n + k || top.des2 == n + k;
    // An unrooted tree normally has three branches at its root, which are stored as one made-up
    // node directly below it. The first such node is accepted; a second one means at least four
    // branches and is refused.
    if (!IsGeneTreeRooted && atRoot && ++beside == 1) continue;
    // The node that had the children: the first ancestor that is not a made-up branch itself.
    int x = n + k;
    // Climbs by scanning the pairs for the one that holds x, stopping at the root or at a node
    // whose support is not -1. For (((a,b),c),d) with both inner nodes at -1, it ends at the node
    // over all four, so the message names the whole group.
    do {
      int parent = root;
      for (int j = 0; j < n - 1; ++j)
        if (nodes[static_cast<std::size_t>(j)].des1 == x || nodes[static_cast<std::size_t>(j)].des2 == x) parent = j;
      x = n + parent;
    } while (x != n + root && t.Stats(x) == -1);
    std::vector<std::string> below;
    std::vector<int> stack = {x};
    while (!stack.empty()) {
      const int y = stack.back();
      stack.pop_back();
      if (y < n) {
        below.push_back(y < static_cast<int>(GeneTreeList->OTUNames.size()) ? GeneTreeList->OTUNames[static_cast<std::size_t>(y)]
                                                                            : std::to_string(y + 1));
        continue;
      }
      // des2 is pushed first so that des1 is popped first and the names appear in the tree's
      // left-to-right order.
      stack.push_back(nodes[static_cast<std::size_t>(y - n)].des2);
      stack.push_back(nodes[static_cast<std::size_t>(y - n)].des1);
    }
    std::string clade;
    for (const std::string& b : below) clade += (clade.empty() ? "" : ", ") + b;
    throw EOrvaError("The gene tree is not bifurcating: the node over " + clade +
                     " has more than two children. Gene duplications are inferred on bifurcating gene trees only.");
  }
}

// The tree is checked and the species are prepared before any labelling, since the passes index by
// species id and assume two children per internal node. An exception from any step ends up in
// ErrorMessage with IsSuccess false instead of leaving the worker.
void TGeneDuplicationThread::Search() {
  IsSuccess = false;
  FStopped = false;
  FLastReport = std::chrono::steady_clock::now();
  try {
    CheckBifurcating();
    PrepareSpecies();
    if (IsGeneTreeRooted)
      LabelRooted();
    else
      SearchRootings();
    if (IsSuccess) {
      // Results are rooted even when the input was not, because every kept tree stands for one
      // particular rooting.
      GeneTreeList->isRooted = true;
      OnProgress(100);
    }
  } catch (const std::exception& e) {
    IsSuccess = false;
    ErrorMessage = e.what();
    Terminate();
  }
}

}  // namespace orva
