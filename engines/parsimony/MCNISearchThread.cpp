/*
 * Looks for the shortest trees by rearranging complete trees in place and rescoring each one. The
 * random-addition and min-mini searches build starting trees in TreeList, and the interchange
 * search empties that list and then collects in it the trees that tie with FMinLength. Score
 * judges each rearranged tree: a tie is recorded, a strictly shorter tree is stored and stays in
 * place, and a longer one is undone by the caller. FoundTrees gathers the distinct results over
 * the starts and goes back into TreeList at the end.
 */
#include "engines/parsimony/MCNISearchThread.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace orva {

// --- close-neighbour interchanges ----------------------------------------------------------------

TCNISearchThread::TCNISearchThread(TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                   int NoOfSites, int StateBitWidth, int SearchLevel)
    : TParsimSearchThread(List, Seqs, NoOfSites, StateBitWidth), FCNILevel(2 * std::max(0, SearchLevel)) {}

// The running search uses this class's overrides and members, so it has to end before they are
// destroyed; the derived searches do the same in their own destructors.
TCNISearchThread::~TCNISearchThread() { StopAndWait(); }

int TCNISearchThread::NoOfTreesFound() const { return FoundTrees ? FoundTrees->NoOfTrees() : TreeList->Count(); }

void TCNISearchThread::StoreNewBest() {
  // Topologies kept at a longer length are no result any more.
  if (FoundTrees) FoundTrees->Reset();
  TParsimSearchThread::StoreNewBest();
}

// True only for a strictly shorter tree, which tells the callers to leave it in place. A tie is
// recorded but returns false, so the search goes on from the old tree.
bool TCNISearchThread::Score() {
  const int l = TreeLength();
  ++TreesExamined;
  if (l == FMinLength) {
    AddEqualTree();
  } else if (l < FMinLength) {
    StoreNewBest();
    return true;
  }
  return false;
}

// Each interchange detaches a few subtrees and tries them in turn above a list of targets; the
// first placement that gives a shorter tree is left in place.
template <typename Inner>
bool TCNISearchThread::TryEach(int y, std::initializer_list<int> targets, int z, Inner&& inner) {
  // Node z is a free junction that each trial uses again. An inner call that returns false must
  // have undone its own moves, because Detach(y) frees z only while y still hangs on it.
  for (int t : targets) {
    Above(y, t, z);
    if (inner()) return true;
    Detach(y);
  }
  return false;
}

// Moves the sibling of x onto either branch below x. A direct child of the root is never detached,
// here or in the wider levels, hence the test on p.
bool TCNISearchThread::Level2(int x) {
  const int p = AncOf(x);
  if (p == Root()) return false;
  const int s = SibOf(x), x1 = D1(x), x2 = D2(x);
  const auto score = [this] { return Score(); };
  Detach(s);
  if (TryEach(s, {x1, x2}, p, score)) return true;
  Above(s, x, p);
  return false;
}

// Each block detaches two subtrees, tries their targets and rebuilds the tree, since the next
// block relies on the positions read before. With every block open that is 2 x 4 + 2 trees for
// each of the first two and 2 x 2 for each of the last two, 28 in all.
bool TCNISearchThread::Level4(int x) {
  const int x1 = D1(x), x2 = D2(x);
  const auto score = [this] { return Score(); };
  if (Internal(x1) && Internal(x2)) {
    const int a = D1(x1), b = D2(x1), c = D1(x2), d = D2(x2);
    // Detaching c frees x2 and leaves d under x, so detaching d then frees x. By reusing x for c
    // and x2 for d, the rebuild below ends with x over x1 and x2 again.
    Detach(c);
    Detach(d);
    if (TryEach(c, {a, b}, x, [&] { return TryEach(d, {a, b, x1, x}, x2, score); })) return true;
    Above(c, x1, x);
    if (TryEach(d, {a, b}, x2, score)) return true;
    Detach(c);
    Above(c, x1, x);
    Above(d, c, x2);
  }
  const int p = AncOf(x);
  const int g = p == Root() ? -1 : AncOf(p);
  const int h = g < 0 || g == Root() ? -1 : AncOf(g);
  if (h < 0) return false;
  const int s = SibOf(x), u = SibOf(p);
  Detach(s);
  Detach(u);
  if (TryEach(s, {x1, x2}, p, [&] { return TryEach(u, {x1, x2, s, p}, g, score); })) return true;
  Above(s, x, p);
  if (TryEach(u, {x1, x2}, g, score)) return true;
  Detach(s);
  Above(s, x, p);
  Above(u, p, g);
  if (h != Root()) {
    const int v = SibOf(g);
    Detach(s);
    Detach(v);
    if (TryEach(s, {x1, x2}, p, [&] { return TryEach(v, {x, u}, h, score); })) return true;
    Above(s, x, p);
    Above(v, g, h);
  }
  if (Internal(u)) {
    const int u1 = D1(u), u2 = D2(u);
    // Here x itself moves: without s it hangs on g, so detaching it frees g. It goes inside u, and
    // s goes onto a branch below x.
    Detach(s);
    Detach(x);
    if (TryEach(x, {u1, u2}, g, [&] { return TryEach(s, {x1, x2}, p, score); })) return true;
    Above(x, u, g);
    Above(s, x, p);
  }
  return false;
}

// Three subtrees move at once and the target lists grow inward, because an inner call may also use
// branches made by the outer ones. The first block alone tries 2 x 5 x 7 = 70 trees before its
// smaller follow-up.
bool TCNISearchThread::Level6(int x) {
  const int p = AncOf(x);
  if (p == Root()) return false;
  const int g = AncOf(p);
  const int h = g == Root() ? -1 : AncOf(g);
  const int x1 = D1(x), x2 = D2(x), s = SibOf(x), u = SibOf(p);
  const auto score = [this] { return Score(); };
  if (h >= 0 && h != Root()) {
    const int v = SibOf(g);
    Detach(v);
    Detach(u);
    Detach(s);
    if (TryEach(v, {x1, x2}, h, [&] {
          return TryEach(u, {x1, x2, x, v, h}, g, [&] { return TryEach(s, {x1, x2, x, v, h, u, g}, p, score); });
        }))
      return true;
    Above(v, x, h);
    if (TryEach(u, {x1, x2}, g, [&] { return TryEach(s, {v, h}, p, score); })) return true;
    Above(u, x, g);
    Above(s, x, p);
  }
  if (h >= 0 && Internal(u)) {
    const int u1 = D1(u), u2 = D2(u);
    const auto sibAnywhere = [&] { return TryEach(s, {x1, x2, x, g, u1, u2, u}, p, score); };
    Detach(u1);
    Detach(u2);
    Detach(s);
    if (TryEach(u1, {x1, x2}, g, [&] { return TryEach(u2, {x1, x2, x, g}, u, sibAnywhere); })) return true;
    Above(u1, x, g);
    if (TryEach(u2, {x1, x2}, u, sibAnywhere)) return true;
    Detach(u1);
    // The calls above never put u2 onto u1. Here the two move as a pair onto one branch below x,
    // and s goes inside the pair.
    for (int t : {x1, x2}) {
      Above(u1, t, g);
      Above(u2, u1, u);
      if (TryEach(s, {u1, u2}, p, score)) return true;
      Detach(u2);
      Detach(u1);
    }
    Above(u1, x, g);
    Above(u2, u1, u);
    Above(s, x, p);
  }
  if (Internal(x1) && Internal(x2)) {
    const int a = D1(x1), b = D2(x1), c = D1(x2), d = D2(x2);
    const int s2 = SibOf(x);
    Detach(s2);
    Detach(c);
    Detach(d);
    if (TryEach(s2, {a, b}, p, [&] {
          return TryEach(c, {a, b, x1, s2, p}, x, [&] { return TryEach(d, {a, b, x1, s2, p, x}, x2, score); });
        }))
      return true;
    Above(s2, x1, p);
    if (TryEach(c, {a, b}, x, [&] { return TryEach(d, {s2, p}, x2, score); })) return true;
    if (TryEach(c, {s2, p}, x, [&] { return TryEach(d, {a, b}, x2, score); })) return true;
    Above(c, x1, x);
    Above(d, c, x2);
  }
  return false;
}

void TCNISearchThread::Search() {
  TreesExamined = 0;
  FoundTrees = std::make_unique<TPartitionList>(FN, MaxFoundTrees);
  TTreeList start;
  while (TreeList->Count() > 0) start.Add(TreeList->ExtractTree(0));
  const int starts = start.Count();
  for (int i = 0; i < starts && !Terminated(); ++i) {
    LoadTree(*start.Items(i));
    const int l = TreeLength();
    // FMinLength is shared by all starts, so partial progress does not count: with a best of 100,
    // a start of 105 whose best neighbour has 102 is left after one sweep.
    if (i == 0) {
      FMinLength = l;
      AddEqualTree();
    } else if (l < FMinLength) {
      StoreNewBest();
    } else if (l == FMinLength) {
      AddEqualTree();
    }
    ++TreesExamined;
    bool again = true;
    while (again && !Terminated()) {
      again = false;
      // With ten taxa x runs from 10 to 17, and 18 is the root. A shorter tree changes
      // neighbourhoods already visited, so the sweep starts over from it.
      for (int x = FN; x <= 2 * FN - 3 && !Terminated(); ++x) {
        bool shorter = FCNILevel >= 2 && Level2(x);
        if (!shorter && FCNILevel >= 4) shorter = Level4(x);
        if (!shorter && FCNILevel >= 6) shorter = Level6(x);
        if (shorter) {
          FoundTrees->Reset();
          again = true;
          break;
        }
        // With ten taxa, two starts, i = 1 and x = 14 this is 100 * (1 + 4 / 7) / 2, reported as
        // 78. The max guards the division for three taxa.
        Report(static_cast<int>(std::trunc(100.0 * (i + static_cast<double>(x - FN) / std::max(1, FN - 3)) / starts)));
      }
    }
    if (Terminated()) break;
    if (TreeList->Count() > 0) {
      FoundTrees->AddTreeList(*TreeList, true);
      TreeList->DeleteAll();
    }
  }
  TTreeList found;
  FoundTrees->GetTreeList(found);
  FoundTrees.reset();
  TreeList->DeleteAll();
  // Plain topologies carrying the length, as the searches hand them out.
  for (int i = 0; i < found.Count(); ++i) {
    auto tree = std::make_unique<TTreeData>(FN, false, false, false);
    std::copy(found.Items(i)->NodeArray().begin(), found.Items(i)->NodeArray().end(), tree->NodeArray().begin());
    tree->Freq = 1.0;
    tree->Value = TotalLength();
    TreeList->Add(tree);
  }
}

// --- random-addition starting trees ------------------------------------------------------------

TRBA_CNISearchThread::TRBA_CNISearchThread(TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                           int NoOfSites, int StateBitWidth, int SearchLevel, int NoOfReps)
    : TCNISearchThread(List, Seqs, NoOfSites, StateBitWidth, SearchLevel), FNoOfReps(std::max(1, NoOfReps)) {}

TRBA_CNISearchThread::~TRBA_CNISearchThread() { StopAndWait(); }

int TRBA_CNISearchThread::NoOfTreesFound() const { return FoundTrees ? FoundTrees->NoOfTrees() : 0; }

int TRBA_CNISearchThread::RandomAdditionTree() {
  RestoreTaxonOrder();
  for (int i = FN - 1; i >= 1; --i) SwapPositions(i, Random.URan(i + 1));
  InitialThreeTaxonTree();
  for (int k = 3; k < FN; ++k) {
    const int v = FN + k - 2;
    int best = -1, bestLength = 0;
    auto consider = [&](int target) {
      InsertTaxon(v, k, target);
      const int l = TreeLength();
      RemoveTaxon(k);
      if (best < 0 || l < bestLength) {
        best = target;
        bestLength = l;
      }
    };
    // The 2k - 3 targets match the branches of an unrooted tree of k taxa: for k = 5, positions 1
    // to 4 and nodes FN to FN + 2. A tie keeps the earlier target.
    for (int p = 1; p < k; ++p) consider(p);
    for (int i = FN; i <= FN + k - 3; ++i) consider(i);
    InsertTaxon(v, k, best);
  }
  return TreeLength();
}

void TRBA_CNISearchThread::Search() {
  TreeList->DeleteAll();
  int best = 0;
  for (int r = 1; r <= FNoOfReps && !Terminated(); ++r) {
    CurrentRep = r - 1;
    FMinLength = RandomAdditionTree();
    // Later repetitions count only when strictly shorter: of the lengths 120, 118, 118 and 125,
    // the first two are stored and 118 is the final FMinLength.
    if (TreeList->Count() == 0) {
      AddEqualTree();
      best = FMinLength;
    } else if (FMinLength < best) {
      StoreNewBest();
      best = FMinLength;
    }
    TreesExamined = r;
  }
  // The kept tree's length, not the last addition's.
  FMinLength = best;
  if (Terminated()) return;
  KeepDistinctTrees();
  if (CNILevel() > 0) TCNISearchThread::Search();
}

// --- min-mini --------------------------------------------------------------------------------------

TMiniMini_CNISearchThread::TMiniMini_CNISearchThread(TTreeList* List,
                                                     const std::vector<std::vector<std::uint32_t>>& Seqs,
                                                     int NoOfSites, int StateBitWidth, int SearchLevel,
                                                     int SearchFactor)
    : TCNISearchThread(List, Seqs, NoOfSites, StateBitWidth, SearchLevel), FSearchFactor(std::max(0, SearchFactor)) {}

TMiniMini_CNISearchThread::~TMiniMini_CNISearchThread() { StopAndWait(); }

int TMiniMini_CNISearchThread::NoOfTreesFound() const {
  return FoundTrees ? FoundTrees->NoOfTrees() : TreeList->Count();
}

// A partial tree at step k may be no longer than the best length less the bound still to come.
// With 100 and 12 that is 88, so a cap of 92 drops to 88 while one of 85 stays. Caps are never
// raised here.
void TMiniMini_CNISearchThread::ApplyCaps() {
  for (int k = 3; k < FN; ++k) {
    const int cap = FMinLength - FRemainingBounds[static_cast<std::size_t>(k)];
    if (cap < FLevelCaps[static_cast<std::size_t>(k)]) FLevelCaps[static_cast<std::size_t>(k)] = cap;
  }
}

void TMiniMini_CNISearchThread::Search() {
  FLevelCaps.assign(static_cast<std::size_t>(FN), 0);
  TreesExamined = 0;
  VisitCount = 0;
  TreeList->DeleteAll();
  RestoreTaxonOrder();
  OrderFirstTaxa();
  InitialThreeTaxonTree();
  // The addition gives both the first upper limit and the caps for each step. The slack is added
  // before ApplyCaps, so that it cannot lift a cap above what the best length allows.
  FMinLength = StepwiseAddition(false, &FLevelCaps);
  for (int k = 3; k < FN; ++k) FLevelCaps[static_cast<std::size_t>(k)] += FSearchFactor;
  ComputeRemainingBounds();
  ApplyCaps();
  AddEqualTree();
  Progress = 0;
  Report(0);
  InitialThreeTaxonTree();
  FProgressCount = 0;
  FVisitReportsCount = false;
  FUpSets.assign(static_cast<std::size_t>(FN), {});
  FInsertCosts.assign(static_cast<std::size_t>(FN), {});
  AddTaxon(3);
  if (Terminated()) return;
  Progress = 100;
  Report(100);
  FLevelCaps.clear();
  // The addition tree can be found again by the bounded search: each topology once.
  KeepDistinctTrees();
  if (CNILevel() > 0) TCNISearchThread::Search();
}

// The new length must be set first, because ApplyCaps derives the tighter caps from it.
void TMiniMini_CNISearchThread::OnShorterTree(int Length) {
  FMinLength = Length;
  ApplyCaps();
}

}  // namespace orva
