// The stochastic part of the likelihood tree search: parsimony starts by random addition beside
// the fitted starts, a pool of the likeliest distinct trees found, and rounds that perturb a tree
// of the pool by random interchanges and search it again with the chosen rearrangements, until a
// number of rounds in a row, growing with the taxa, finds no likelier tree. A search from one
// start ends in the local optimum nearest to it; the rounds let it leave that optimum whatever
// the rearrangements' level.
//
// Every draw comes from generators seeded from the analyser's SearchSeed and made by the
// coordinator, and the passes give the same candidates on any number of threads: the tree is the
// same for any thread count.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/MRandom.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "tree/MTreeData.h"

namespace orva {

int TMLTreeSearchThread::StopRoundsFor(int NoOfOTUs, int Setting) {
  if (Setting >= 0) return Setting;
  return std::clamp(NoOfOTUs / 3, 10, 40);
}

int TMLTreeSearchThread::ReplicateStopRoundsFor(int NoOfOTUs) { return std::max(3, StopRoundsFor(NoOfOTUs, -1) / 5); }

int TMLTreeSearchThread::PerturbationSizeFor(int NoOfOTUs) { return std::max(2, (NoOfOTUs - 3) / 8); }

int TMLTreeSearchThread::RandomStartsFor(int NoOfOTUs) { return NoOfOTUs < 6 ? 0 : 8; }

// The tree as it stands joins the pool when it is likelier than the pool's last and not already
// in it (a tree as likely, within the gain that counts, is taken for the same).
void TMLTreeSearchThread::AddToPool(std::vector<TPoolTree>& Pool) {
  const double lnL = FTree->LogLikelihood;
  for (const TPoolTree& p : Pool)
    if (std::fabs(p.LnL - lnL) <= kRoundGain) return;
  if (static_cast<int>(Pool.size()) >= kPoolSize && lnL <= Pool.back().LnL) return;
  TPoolTree t{std::make_unique<TTreeData>(FTree->NoOfOTUs, true, true, false), lnL};
  FTree->GetTreeData(*t.Tree);
  const auto at = std::find_if(Pool.begin(), Pool.end(), [&](const TPoolTree& p) { return p.LnL < lnL; });
  Pool.insert(at, std::move(t));
  if (static_cast<int>(Pool.size()) > kPoolSize) Pool.pop_back();
}

// Parsimony trees from random addition orders, their lengths fitted under the search's model; the
// likeliest few are searched and join the pool. False when stopped.
bool TMLTreeSearchThread::SearchRandomStarts(std::vector<TPoolTree>& Pool) {
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  const int n = FTree->NoOfOTUs;
  const int count = RandomStartsFor(n);
  std::vector<TPoolTree> starts;
  for (int i = 0; i < count; ++i) {
    TTreeData t(n, true, false, false);
    a.MakeRandomAdditionTree(t, ReplicateSeed(a.SearchSeed, 1000 + i), 1);
    if (FStopped) return false;
    RestoreBackup(t);
    const int savedIter = FTree->MaxIter;
    FTree->MaxIter = std::min(savedIter, kPerturbedFitPasses);
    FTree->OptimizeBLens([this](int p, const std::string& s) { return SearchProgress(p, s); }, 0, "Searching ML tree");
    FTree->MaxIter = savedIter;
    if (FStopped) return false;
    ++RandomStarts;
    TPoolTree s{std::make_unique<TTreeData>(n, true, true, false), FTree->LogLikelihood};
    FTree->GetTreeData(*s.Tree);
    starts.push_back(std::move(s));
  }
  std::stable_sort(starts.begin(), starts.end(), [](const TPoolTree& x, const TPoolTree& y) { return x.LnL > y.LnL; });
  for (std::size_t i = 0; i < starts.size() && static_cast<int>(i) < kSearchedRandomStarts; ++i) {
    RestoreBackup(*starts[i].Tree);
    if (!SearchFromStart()) return false;
    ++StartsSearched;
    AddToPool(Pool);
  }
  return true;
}

// Count interchanges on internal branches drawn at random, each exchanging a random one of the
// branch's lower node's children with that node's sibling. No two share a node: interchanges on
// adjacent branches chain into a move of a subtree over several branches, and each round should
// stay a few interchanges, each undone by one, from the tree it perturbs.
void TMLTreeSearchThread::RandomInterchanges(TRandomGenerator& Random, int Count) {
  RootOnLeaf();
  const int n = FTree->NoOfOTUs;
  // With the root on a leaf's branch every internal branch of the unrooted tree lies above an
  // internal node whose parent is not the root.
  std::vector<TMLTreeNode*> branches;
  for (int i = n; i < 2 * n - 1; ++i) {
    TMLTreeNode* x = FTree->Node[static_cast<std::size_t>(i)].get();
    if (x != FTree->Root && x->anc && x->anc->anc) branches.push_back(x);
  }
  std::vector<char> touched(static_cast<std::size_t>(2 * n - 1), 0);
  for (int m = static_cast<int>(branches.size()), done = 0; done < Count && m > 0;) {
    const int k = Random.URan(m);
    TMLTreeNode& x = *branches[static_cast<std::size_t>(k)];
    std::swap(branches[static_cast<std::size_t>(k)], branches[static_cast<std::size_t>(--m)]);
    TMLTreeNode& p = *x.anc;
    char& xTouched = touched[static_cast<std::size_t>(x.index)];
    char& pTouched = touched[static_cast<std::size_t>(p.index)];
    if (xTouched || pTouched) continue;
    xTouched = pTouched = 1;
    ++done;
    TMLTreeNode& s = p.des1 == &x ? *p.des2 : *p.des1;
    TMLTreeNode& c = Random.URan(2) == 0 ? *x.des1 : *x.des2;
    if (p.des1 == &s) p.des1 = &c;
    else p.des2 = &c;
    c.anc = &p;
    if (x.des1 == &c) x.des1 = &s;
    else x.des2 = &s;
    s.anc = &x;
  }
  TTreeData t(n, true, true, false);
  FTree->GetTreeData(t);
  RestoreBackup(t);
}

// Rounds from a random tree of the pool: random interchanges, the lengths fitted, the search with
// the chosen rearrangements, the end into the pool; until StopRoundsFor rounds in a row bring no
// likelier tree. The likeliest tree of the pool is left in the tree. False when stopped.
bool TMLTreeSearchThread::Perturb(std::vector<TPoolTree>& Pool) {
  const int n = FTree->NoOfOTUs;
  const int stop = StopRoundsFor(n, MLTreeAnalyzer->SearchStopRounds);
  if (n < 5 || stop <= 0 || Pool.empty()) return true;
  TRandomGenerator random(ReplicateSeed(MLTreeAnalyzer->SearchSeed, 1));
  const int size = PerturbationSizeFor(n);
  for (int fails = 0; fails < stop;) {
    const double best = Pool[0].LnL;
    RestoreBackup(*Pool[static_cast<std::size_t>(random.URan(static_cast<int>(Pool.size())))].Tree);
    RandomInterchanges(random, size);
    const int savedIter = FTree->MaxIter;
    FTree->MaxIter = std::min(savedIter, kPerturbedFitPasses);
    FTree->OptimizeBLens([this](int p, const std::string& s) { return SearchProgress(p, s); }, 0, "Searching ML tree");
    FTree->MaxIter = savedIter;
    if (FStopped || !SearchFromStart()) return false;
    ++PerturbationRounds;
    if (FTree->LogLikelihood > best + kRoundGain) {
      ++PerturbationGains;
      fails = 0;
    } else {
      ++fails;
    }
    AddToPool(Pool);
  }
  RestoreBackup(*Pool[0].Tree);
  return true;
}

}  // namespace orva
