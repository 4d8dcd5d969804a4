#include "engines/parsimony/MCNISearchThread.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace orva {

// --- close-neighbour interchanges ----------------------------------------------------------------

TCNISearchThread::TCNISearchThread(TTreeList* List, const std::vector<std::vector<std::uint32_t>>& Seqs,
                                   int NoOfSites, int StateBitWidth, int SearchLevel)
    : TParsimSearchThread(List, Seqs, NoOfSites, StateBitWidth), FCNILevel(2 * std::max(0, SearchLevel)) {}

TCNISearchThread::~TCNISearchThread() { StopAndWait(); }

int TCNISearchThread::NoOfTreesFound() const { return FoundTrees ? FoundTrees->NoOfTrees() : TreeList->Count(); }

void TCNISearchThread::StoreNewBest() {
  // Topologies kept at a longer length are no result any more.
  if (FoundTrees) FoundTrees->Reset();
  TParsimSearchThread::StoreNewBest();
}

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

bool TCNISearchThread::Level2(int x) {
  const int p = AncOf(x);
  if (p == Root()) return false;
  const int s = SibOf(x), x1 = D1(x), x2 = D2(x);
  Detach(s);
  for (int t : {x1, x2}) {
    Above(s, t, p);
    if (Score()) return true;
    Detach(s);
  }
  Above(s, x, p);
  return false;
}

bool TCNISearchThread::Level4(int x) {
  const int x1 = D1(x), x2 = D2(x);
  if (Internal(x1) && Internal(x2)) {
    const int a = D1(x1), b = D2(x1), c = D1(x2), d = D2(x2);
    Detach(c);
    Detach(d);
    for (int t : {a, b}) {
      Above(c, t, x);
      for (int t2 : {a, b, x1, x}) {
        Above(d, t2, x2);
        if (Score()) return true;
        Detach(d);
      }
      Detach(c);
    }
    Above(c, x1, x);
    for (int t2 : {a, b}) {
      Above(d, t2, x2);
      if (Score()) return true;
      Detach(d);
    }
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
  for (int t : {x1, x2}) {
    Above(s, t, p);
    for (int t2 : {x1, x2, s, p}) {
      Above(u, t2, g);
      if (Score()) return true;
      Detach(u);
    }
    Detach(s);
  }
  Above(s, x, p);
  for (int t2 : {x1, x2}) {
    Above(u, t2, g);
    if (Score()) return true;
    Detach(u);
  }
  Detach(s);
  Above(s, x, p);
  Above(u, p, g);
  if (h != Root()) {
    const int v = SibOf(g);
    Detach(s);
    Detach(v);
    for (int t : {x1, x2}) {
      Above(s, t, p);
      for (int t2 : {x, u}) {
        Above(v, t2, h);
        if (Score()) return true;
        Detach(v);
      }
      Detach(s);
    }
    Above(s, x, p);
    Above(v, g, h);
  }
  if (Internal(u)) {
    const int u1 = D1(u), u2 = D2(u);
    Detach(s);
    Detach(x);
    for (int t : {u1, u2}) {
      Above(x, t, g);
      for (int t2 : {x1, x2}) {
        Above(s, t2, p);
        if (Score()) return true;
        Detach(s);
      }
      Detach(x);
    }
    Above(x, u, g);
    Above(s, x, p);
  }
  return false;
}

bool TCNISearchThread::Level6(int x) {
  const int p = AncOf(x);
  if (p == Root()) return false;
  const int g = AncOf(p);
  const int h = g == Root() ? -1 : AncOf(g);
  const int x1 = D1(x), x2 = D2(x), s = SibOf(x), u = SibOf(p);
  if (h >= 0 && h != Root()) {
    const int v = SibOf(g);
    Detach(v);
    Detach(u);
    Detach(s);
    for (int t : {x1, x2}) {
      Above(v, t, h);
      for (int t2 : {x1, x2, x, v, h}) {
        Above(u, t2, g);
        for (int t3 : {x1, x2, x, v, h, u, g}) {
          Above(s, t3, p);
          if (Score()) return true;
          Detach(s);
        }
        Detach(u);
      }
      Detach(v);
    }
    Above(v, x, h);
    for (int t2 : {x1, x2}) {
      Above(u, t2, g);
      for (int t3 : {v, h}) {
        Above(s, t3, p);
        if (Score()) return true;
        Detach(s);
      }
      Detach(u);
    }
    Above(u, x, g);
    Above(s, x, p);
  }
  if (h >= 0 && Internal(u)) {
    const int u1 = D1(u), u2 = D2(u);
    Detach(u1);
    Detach(u2);
    Detach(s);
    for (int t : {x1, x2}) {
      Above(u1, t, g);
      for (int t2 : {x1, x2, x, g}) {
        Above(u2, t2, u);
        for (int t3 : {x1, x2, x, g, u1, u2, u}) {
          Above(s, t3, p);
          if (Score()) return true;
          Detach(s);
        }
        Detach(u2);
      }
      Detach(u1);
    }
    Above(u1, x, g);
    for (int t2 : {x1, x2}) {
      Above(u2, t2, u);
      for (int t3 : {x1, x2, x, g, u1, u2, u}) {
        Above(s, t3, p);
        if (Score()) return true;
        Detach(s);
      }
      Detach(u2);
    }
    Detach(u1);
    for (int t : {x1, x2}) {
      Above(u1, t, g);
      Above(u2, u1, u);
      for (int t3 : {u1, u2}) {
        Above(s, t3, p);
        if (Score()) return true;
        Detach(s);
      }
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
    for (int t : {a, b}) {
      Above(s2, t, p);
      for (int t2 : {a, b, x1, s2, p}) {
        Above(c, t2, x);
        for (int t3 : {a, b, x1, s2, p, x}) {
          Above(d, t3, x2);
          if (Score()) return true;
          Detach(d);
        }
        Detach(c);
      }
      Detach(s2);
    }
    Above(s2, x1, p);
    for (int t2 : {a, b}) {
      Above(c, t2, x);
      for (int t3 : {s2, p}) {
        Above(d, t3, x2);
        if (Score()) return true;
        Detach(d);
      }
      Detach(c);
    }
    for (int t2 : {s2, p}) {
      Above(c, t2, x);
      for (int t3 : {a, b}) {
        Above(d, t3, x2);
        if (Score()) return true;
        Detach(d);
      }
      Detach(c);
    }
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
      for (int x = FN; x <= 2 * FN - 3 && !Terminated(); ++x) {
        bool shorter = FCNILevel >= 2 && Level2(x);
        if (!shorter && FCNILevel >= 4) shorter = Level4(x);
        if (!shorter && FCNILevel >= 6) shorter = Level6(x);
        if (shorter) {
          FoundTrees->Reset();
          again = true;
          break;
        }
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

void TMiniMini_CNISearchThread::OnShorterTree(int Length) {
  FMinLength = Length;
  ApplyCaps();
}

}  // namespace orva
