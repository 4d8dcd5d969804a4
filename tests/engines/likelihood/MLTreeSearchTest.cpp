// The likelihood tree search: the candidates' order, the walk's bounds, the same tree on any
// thread count, the joint application with its fallback, a stop and a failing worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <mutex>
#include <random>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// An analyser over n simulated taxa (HKY+G4) with the given search settings.
struct TSearchCase {
  std::vector<std::string> Names;
  std::unique_ptr<TMLTreeAnalyzer> A;
  TSearchCase(int n, int sites, unsigned seed, int threads, int level, double filter = 3.5) {
    TSeqStrings seqs = Simulate(n, sites, seed, "ACGT", 0.12);
    for (int i = 0; i < n; ++i) Names.push_back("T" + std::to_string(i));
    auto model = std::make_unique<THKYModel>(false, 4, 1);
    model->SetParamsFromSeqs(seqs);
    A = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model),
                                          TEngineSettings{.NoOfThreads = threads, .SearchLevel = level, .MLBLensFilter = filter});
    A->OtuNames = &Names;
  }
  // A caterpillar over the taxa in their order as the starting tree: far from the best.
  void StartFromCaterpillar() {
    const int n = static_cast<int>(Names.size());
    auto t = std::make_unique<TTreeData>(n, true, false, false);
    auto nodes = t->NodeArray();
    nodes[0].des1 = 0;
    nodes[0].des2 = 1;
    for (int i = 1; i < n - 1; ++i) {
      nodes[static_cast<std::size_t>(i)].des1 = n + i - 1;
      nodes[static_cast<std::size_t>(i)].des2 = i + 1;
    }
    for (int i = 0; i < 2 * n - 2; ++i) t->SetBLen(i, 0.05);
    ASSERT_EQ(A->SetInitTree(std::move(t)), nullptr);
  }
  TTreeData Tree() const {
    TTreeData t(static_cast<int>(Names.size()), true, true, false);
    A->GetMLTree(t);
    return t;
  }
};

// The internal branches of the unrooted tree, whatever the root: n - 3.
int SearchedInternalNodes(const TMLTree& t) { return t.NoOfOTUs - 3; }

// A rooted clade of the exhaustive enumeration: a leaf or two clades.
struct TClade {
  int Leaf = -1;
  std::shared_ptr<const TClade> A, B;
};
using PClade = std::shared_ptr<const TClade>;

PClade Join(PClade a, PClade b) { return std::make_shared<const TClade>(TClade{-1, std::move(a), std::move(b)}); }
PClade LeafClade(int i) { return std::make_shared<const TClade>(TClade{i, nullptr, nullptr}); }

// Every clade made by putting Leaf onto one branch of C (above C's root included).
std::vector<PClade> Insertions(const PClade& C, int Leaf) {
  std::vector<PClade> out{Join(C, LeafClade(Leaf))};
  if (C->Leaf < 0) {
    for (const PClade& a : Insertions(C->A, Leaf)) out.push_back(Join(a, C->B));
    for (const PClade& b : Insertions(C->B, Leaf)) out.push_back(Join(C->A, b));
  }
  return out;
}

// Every unrooted tree over n taxa, each once, as (0, X) with X a rooted clade of taxa 1..n-1.
std::vector<PClade> AllTrees(int n) {
  std::vector<PClade> clades{LeafClade(1)};
  for (int leaf = 2; leaf < n; ++leaf) {
    std::vector<PClade> next;
    for (const PClade& c : clades)
      for (PClade& d : Insertions(c, leaf)) next.push_back(std::move(d));
    clades = std::move(next);
  }
  std::vector<PClade> trees;
  for (PClade& c : clades) trees.push_back(Join(LeafClade(0), std::move(c)));
  return trees;
}

// The clade as a tree (internal nodes in post-order, the root last), all lengths 0.1.
std::unique_ptr<TTreeData> ToTreeData(const PClade& Root, int n) {
  auto t = std::make_unique<TTreeData>(n, true, false, false);
  auto nodes = t->NodeArray();
  int next = n;
  const auto place = [&](const auto& self, const PClade& c) -> int {
    if (c->Leaf >= 0) return c->Leaf;
    const int a = self(self, c->A), b = self(self, c->B);
    const int me = next++;
    nodes[static_cast<std::size_t>(me - n)].des1 = a;
    nodes[static_cast<std::size_t>(me - n)].des2 = b;
    return me;
  };
  place(place, Root);
  for (int i = 0; i < 2 * n - 2; ++i) t->SetBLen(i, 0.1);
  return t;
}

// The splits of a tree, each as the bit set of taxa on the side without taxon 0.
std::set<std::uint64_t> SplitMasks(const TTreeData& t) {
  const int n = t.NoOfOTUs();
  std::vector<std::uint64_t> below(static_cast<std::size_t>(2 * n - 1), 0);
  for (int i = 0; i < n; ++i) below[static_cast<std::size_t>(i)] = 1ULL << i;
  const auto nodes = t.NodeArray();
  // Children before parents: repeat until every internal node is filled.
  for (bool changed = true; changed;) {
    changed = false;
    for (int k = 0; k < n - 1; ++k) {
      const auto a = below[static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)].des1)];
      const auto b = below[static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)].des2)];
      if (a && b && below[static_cast<std::size_t>(n + k)] != (a | b)) {
        below[static_cast<std::size_t>(n + k)] = a | b;
        changed = true;
      }
    }
  }
  const std::uint64_t all = (n == 64 ? ~0ULL : (1ULL << n) - 1);
  std::set<std::uint64_t> out;
  for (int k = 0; k < n - 1; ++k) {
    std::uint64_t x = below[static_cast<std::size_t>(n + k)];
    if (x & 1) x = all & ~x;
    if (std::popcount(x) > 1 && std::popcount(x) < n - 1) out.insert(x);
  }
  return out;
}

// Seven taxa (or all 14) of the primate mitochondrial alignment that phangorn ships (interleaved
// PHYLIP).
std::vector<std::string> RealPrimates(bool All = false) {
  std::ifstream in("/usr/lib/R/site-library/phangorn/extdata/trees/primates.dna");
  if (!in) return {};
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names, seqs;
  for (std::size_t row = 0; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      row = 0;
      continue;
    }
    std::string part = names.size() < 14 ? line.substr(10) : line;
    if (names.size() < 14) names.push_back(line.substr(0, 10));
    else if (row >= seqs.size()) return {};
    std::string bases;
    for (char ch : part)
      if (ch != ' ' && ch != '\r') bases += ch;
    if (seqs.size() < names.size()) seqs.push_back(bases);
    else seqs[row] += bases;
    ++row;
  }
  if (All) return seqs;
  std::vector<std::string> seven;
  for (int i : {2, 3, 4, 5, 9, 11, 13}) seven.push_back(seqs[static_cast<std::size_t>(i)]);
  return seven;
}

// The best of every topology, each fitted with the search's model.
struct TExhaustive {
  double Best = -1e300, Second = -1e300;
  std::set<std::uint64_t> BestSplits;
  PClade BestClade;
};
// The log likelihood of one topology, its lengths fitted with Model.
double FitOne(const TSeqStrings& Seqs, TGammaRateVariationModel& Model, const PClade& C) {
  const int n = static_cast<int>(Seqs.size());
  const auto d = ToTreeData(C, n);
  TMLTree t(Seqs, *d, &Model);
  t.SetNoOfThreads(1);
  t.MaxIter = 20;
  t.Initialize(false);
  t.OptimizeBLens(nullptr, 0, "");
  return t.LogLikelihood;
}

// Every topology roughly (a few passes over the lengths), then the best few to the end.
TExhaustive FitAll(const TSeqStrings& Seqs, TGammaRateVariationModel& Model) {
  const int n = static_cast<int>(Seqs.size());
  const std::vector<PClade> trees = AllTrees(n);
  TExhaustive r;
  auto first = ToTreeData(trees[0], n);
  TMLTree t(Seqs, *first, &Model);
  t.SetNoOfThreads(1);
  auto fit = [&](const PClade& c, int passes) {
    const auto d = ToTreeData(c, n);
    t.MaxIter = passes;
    t.SetTreeData(*d);
    t.Initialize(false);
    t.OptimizeBLens(nullptr, 0, "");
    return t.LogLikelihood;
  };
  std::vector<std::pair<double, std::size_t>> rough;
  for (std::size_t i = 0; i < trees.size(); ++i) rough.emplace_back(fit(trees[i], 4), i);
  std::sort(rough.begin(), rough.end(), std::greater<>());
  rough.resize(std::min<std::size_t>(rough.size(), 8));
  for (const auto& [lnl, i] : rough) {
    const PClade& c = trees[i];
    fit(c, 20);
    const auto d = ToTreeData(c, n);
    if (t.LogLikelihood > r.Best) {
      r.Second = r.Best;
      r.Best = t.LogLikelihood;
      r.BestSplits = SplitMasks(*d);
      r.BestClade = c;
    } else if (t.LogLikelihood > r.Second) {
      r.Second = t.LogLikelihood;
    }
  }
  return r;
}

TEST(MLTreeSearch, CandidateOrderAndLinks) {
  auto make = [](double gain, int moved, int kind, int target, int top = 0) {
    TSwapData d(5);
    d.Gain = gain;
    d.Kind = kind;
    d.NodeIndex[0] = top;
    d.NodeIndex[2] = moved;
    d.NodeIndex[kind == 1 ? 4 : 5] = target;
    return d;
  };
  struct TCase {
    TSwapData A, B;
    int Expected;
  };
  const TCase cases[] = {
      {make(5, 9, 1, 3), make(3, 1, 1, 1), -1},  // the larger gain first, whatever the indices
      {make(3, 1, 1, 1), make(5, 9, 1, 3), 1},
      {make(2, 4, 2, 8), make(2, 6, 1, 1), -1},  // equal gains: the moved subtree's index
      {make(2, 6, 1, 9), make(2, 6, 2, 1), -1},  // then the kind
      {make(2, 6, 2, 9), make(2, 6, 2, 7), 1},   // then the target's index
      {make(2, 6, 2, 7, 1), make(2, 6, 2, 7, 1), 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CompareSwapData(c.A, c.B), c.Expected) << c.A.Gain << " " << c.B.Gain;

  // ((x, s) b, t) a: s regrafted above t gives (x, (s, t) b) a.
  struct TNode {
    TNode *anc = nullptr, *des1 = nullptr, *des2 = nullptr;
  } a, b, x, s, t, top;
  top.des1 = &a;
  a.anc = &top;
  a.des1 = &b, a.des2 = &t, b.anc = t.anc = &a;
  b.des1 = &x, b.des2 = &s, x.anc = s.anc = &b;
  RemoveNode(s);
  EXPECT_EQ(a.des1, &x);
  EXPECT_EQ(x.anc, &a);
  InsertNode(b, s, t);
  EXPECT_EQ(a.des2, &b);
  EXPECT_EQ(b.anc, &a);
  EXPECT_EQ(b.des1, &s);
  EXPECT_EQ(b.des2, &t);
  EXPECT_EQ(t.anc, &b);
}

TEST(MLTreeSearch, SameTreeOnAnyThreadCount) {
  std::vector<TTreeData> trees;
  std::vector<double> lnls;
  double start = 0;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    TSearchCase c(10, 200, 5, threads, 3);
    c.StartFromCaterpillar();
    ASSERT_TRUE(c.A->OptimizeInitialTree(false));
    start = c.A->GetLogLikelihood();
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = c.A.get();
    ASSERT_TRUE(s.SearchAnalyzer());
    EXPECT_EQ(s.ReturnValue(), 0);
    EXPECT_EQ(s.NoOfThreads, c.A->GetNoOfThreads());  // at most the processors
    EXPECT_GT(s.IterationsRun, 0);
    EXPECT_GT(c.A->GetLogLikelihood(), start + 1);
    // Sizes and depths follow the searched tree.
    const TMLTree& t = *c.A->MLTree();
    EXPECT_EQ(t.Root->size, 10);
    trees.push_back(c.Tree());
    lnls.push_back(c.A->GetLogLikelihood());
  }
  for (std::size_t k = 1; k < trees.size(); ++k) {
    EXPECT_NEAR(lnls[k], lnls[0], 1e-9 * std::fabs(lnls[0]));
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(trees[k].NodeArray()[static_cast<std::size_t>(i)].des1, trees[0].NodeArray()[static_cast<std::size_t>(i)].des1);
      EXPECT_EQ(trees[k].NodeArray()[static_cast<std::size_t>(i)].des2, trees[0].NodeArray()[static_cast<std::size_t>(i)].des2);
    }
    for (int i = 0; i < 19; ++i) EXPECT_NEAR(trees[k].BLen(i), trees[0].BLen(i), 1e-9);
  }
}

TEST(MLTreeSearch, WalkBounds) {
  // Three taxa: nothing to regraft, one pass, the final fit alone.
  {
    TSearchCase c(3, 200, 2, 2, 5);
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = c.A.get();
    ASSERT_TRUE(s.SearchAnalyzer());
    EXPECT_EQ(s.RegraftsTried, 0);
    EXPECT_EQ(s.AppliedPerIteration, std::vector<int>{0});
  }
  // Level 1 without a filter: exactly the two interchanges across each searched internal node's
  // branch; an unset filter (0) or none (-1) searches as the default 3.5 does.
  struct TCase {
    int Level;
    double Filter;
  };
  std::int64_t withDefault = -1;
  for (const TCase& k : {TCase{1, 2147483647.0}, TCase{3, 3.5}, TCase{3, 0.0}, TCase{3, -1.0}}) {
    SCOPED_TRACE(k.Level * 100 + k.Filter);
    TSearchCase c(12, 300, 7, 1, k.Level, k.Filter);
    c.A->SetMaxIter(1);
    ASSERT_TRUE(c.A->OptimizeInitialTree(true));
    const int searched = SearchedInternalNodes(*c.A->MLTree());
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = c.A.get();
    ASSERT_TRUE(s.SearchAnalyzer());
    ASSERT_EQ(s.IterationsRun, 1);
    if (k.Level == 1) {
      EXPECT_EQ(s.RegraftsTried, 2 * searched);
    } else if (withDefault < 0) {
      withDefault = s.RegraftsTried;
      EXPECT_GT(withDefault, 2 * searched);
    } else {
      EXPECT_EQ(s.RegraftsTried, withDefault);
    }
  }
}

TEST(MLTreeSearch, JointApplicationFallsBackAndRestores) {
  // The candidates of a real first pass, then the best one applied beside a disjoint bogus one.
  TSearchCase c(14, 300, 5, 1, 1);
  c.A->SetMaxIter(1);
  c.StartFromCaterpillar();
  ASSERT_TRUE(c.A->OptimizeInitialTree(false));
  const TTreeData start = c.Tree();
  const double startLnL = c.A->GetLogLikelihood();
  // The fit of the searched tree moves the model; the candidates were found with this one.
  const auto model = CopyModelFor({}, *c.A->GetModel());
  TMLTreeSearchThread s;
  s.MLTreeAnalyzer = c.A.get();
  ASSERT_TRUE(s.SearchAnalyzer());
  c.A->GetModel()->Assign(*model);
  ASSERT_FALSE(s.LastCandidates.empty());
  const TSwapData best = s.LastCandidates[0];
  auto touches = [](const TSwapData& x, const TSwapData& y) {
    for (int i = 1; i <= x.Size; ++i)
      for (int j = 1; j <= y.Size; ++j)
        if (x.NodeIndex[static_cast<std::size_t>(i)] == y.NodeIndex[static_cast<std::size_t>(j)]) return true;
    return false;
  };
  const TSwapData* disjoint = nullptr;
  const TSwapData* shared = nullptr;
  for (const TSwapData& d : s.LastCandidates) {
    if (!disjoint && !touches(d, best)) disjoint = &d;
    if (!shared && &d != &s.LastCandidates[0] && touches(d, best)) shared = &d;
  }
  ASSERT_NE(disjoint, nullptr);

  struct TCase {
    const char* Name;
    bool BogusFirst;   // the bogus candidate carries the larger gain
    bool Shared;       // the second candidate shares a window node with the best
    int Applied;
    int Fallbacks, Restores;
  };
  // Bogus first: alone it is worse and is undone, then the best alone is kept.
  for (const TCase& k : {TCase{"bogus beside the best", false, false, 1, 1, 0}, TCase{"bogus first", true, false, 1, 1, 1},
                         TCase{"shared window", false, true, 1, 0, 0}}) {
    SCOPED_TRACE(k.Name);
    if (k.Shared && !shared) continue;
    TMLTree& t = *c.A->MLTree();
    t.SetTreeData(start);
    t.Initialize(false);
    ASSERT_NEAR(t.LogLikelihood, startLnL, 1e-6 * std::fabs(startLnL));
    std::vector<std::unique_ptr<TSwapData>> list;
    list.push_back(std::make_unique<TSwapData>(best));
    list.push_back(std::make_unique<TSwapData>(k.Shared ? *shared : *disjoint));
    if (!k.Shared) {
      for (double& b : list[1]->BLen) b = 5.0;  // lengths that ruin the likelihood
      list[1]->Gain = k.BogusFirst ? best.Gain + 1 : best.Gain / 2;
    }
    TMLTreeSearchThread apply;
    EXPECT_EQ(apply.ApplyCandidateList(t, list), k.Applied);
    EXPECT_EQ(apply.Fallbacks, k.Fallbacks);
    EXPECT_EQ(apply.Restores, k.Restores);
    if (k.Applied == 0) EXPECT_NEAR(t.LogLikelihood, startLnL, 1e-6 * std::fabs(startLnL));
    else EXPECT_GT(t.LogLikelihood, startLnL);
    if (k.Shared) {
      EXPECT_TRUE(list[0]->Applied);
      EXPECT_FALSE(list[1]->Applied);
    }
  }
}

TEST(MLTreeSearch, StopDuringTheIterations) {
  TSearchCase c(14, 200, 11, 4, 3);
  ASSERT_TRUE(c.A->OptimizeInitialTree(true));
  std::vector<int> percents;
  int calls = 0;
  const TCheckCancelFunc own = [&](int p, const std::string& status) {
    ++calls;
    if (status == "Searching ML tree") percents.push_back(p);
    return percents.size() > 4;
  };
  c.A->CheckCancel = own;
  TMLTreeSearchThread s;
  s.MLTreeAnalyzer = c.A.get();
  s.ReportInterval = std::chrono::milliseconds(0);
  EXPECT_FALSE(s.SearchAnalyzer());
  EXPECT_EQ(s.ReturnValue(), 1);
  ASSERT_GT(percents.size(), 4u);
  for (int p : percents) EXPECT_LT(p, 100);
  // The analyser has its own callback back.
  const int before = calls;
  ASSERT_TRUE(c.A->CheckCancel);
  c.A->CheckCancel(0, "x");
  EXPECT_EQ(calls, before + 1);

  // A search to its end reports 100 last.
  TSearchCase full(10, 200, 3, 2, 1);
  percents.clear();
  full.A->CheckCancel = [&](int p, const std::string& status) {
    if (status == "Searching ML tree") percents.push_back(p);
    return false;
  };
  ASSERT_TRUE(full.A->SearchMLTree(true, nullptr));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  for (std::size_t i = 0; i + 1 < percents.size(); ++i) EXPECT_LT(percents[i], 100);
}

TEST(MLTreeSearch, FinalFitAndNewStart) {
  // With site weights on the model (a bootstrap replicate) the final fit is left out; a new start
  // discards the given initial tree.
  for (bool weighted : {false, true}) {
    SCOPED_TRACE(weighted);
    TSearchCase c(9, 150, 17, 1, 1);
    c.StartFromCaterpillar();
    std::vector<std::int32_t> weights(151, 1);
    weights[0] = 0;
    if (weighted) c.A->GetModel()->SiteWeights = &weights;
    bool finalFit = false;
    c.A->CheckCancel = [&](int, const std::string& status) {
      finalFit = finalFit || status == "Optimizing final tree";
      return false;
    };
    ASSERT_TRUE(c.A->SearchMLTree(true, nullptr));
    EXPECT_EQ(finalFit, !weighted);
    ASSERT_TRUE(c.A->HasInitTree());
    const auto nodes = c.A->InitTree()->NodeArray();
    bool caterpillar = true;
    for (int i = 1; i < 8; ++i)
      caterpillar = caterpillar && nodes[static_cast<std::size_t>(i)].des1 == 9 + i - 1 && nodes[static_cast<std::size_t>(i)].des2 == i + 1;
    EXPECT_FALSE(caterpillar);
  }
}

TEST(MLTreeSearch, AWorkerThatRaisesEndsTheSearch) {
  TSearchCase c(20, 200, 13, 4, 3);
  ASSERT_TRUE(c.A->OptimizeInitialTree(true));
  std::mutex m;
  std::condition_variable cv;
  bool raised = false;
  std::chrono::steady_clock::time_point t0;
  TMLTreeSearchThread s;
  s.MLTreeAnalyzer = c.A.get();
  s.BeforeNode = [&](int index, const TMLTreeNode&) {
    if (index == 0) {
      // The coordinator leaves the nodes to the workers until one has failed.
      std::unique_lock<std::mutex> g(m);
      cv.wait_for(g, std::chrono::seconds(2), [&] { return raised; });
      return;
    }
    {
      std::lock_guard<std::mutex> g(m);
      if (!raised) t0 = std::chrono::steady_clock::now();
      raised = true;
    }
    cv.notify_all();
    throw EOrvaError("worker " + std::to_string(index) + " failed");
  };
  try {
    s.SearchAnalyzer();
    ADD_FAILURE() << "the search ended without the worker's failure";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("failed"), std::string::npos) << e.Message();
  }
  ASSERT_TRUE(raised);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(s.ReturnValue(), 1);
}

// On few taxa the search, started anywhere, ends on the best of all trees: every topology fitted
// with the model the search fitted. One start is the best tree with an interchange across the
// root's branch, rooted there.
TEST(MLTreeSearch, FindsTheBestOfAllTrees) {
  struct TCase {
    const char* Name;
    TSeqStrings Seqs;
    int Level;
  };
  const std::vector<std::string> primates = RealPrimates();
  std::vector<TCase> cases = {{"simulated 6 taxa, SPR 3, and from next to the root, NNI", Simulate(6, 250, 8, "ACGT", 0.2), 3}};
  if (!primates.empty()) cases.push_back({"primates 7 taxa, SPR 5, and from next to the root, NNI", primates, 5});
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const int n = static_cast<int>(k.Seqs.size());
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
    auto make = [&](int level) {
      auto model = std::make_unique<THKYModel>(false, 4, 1);
      model->SetParamsFromSeqs(k.Seqs);
      auto a = std::make_unique<TMLTreeAnalyzer>(
          std::make_unique<TSeqStrings>(k.Seqs), nullptr, std::move(model),
          TEngineSettings{.NoOfThreads = 2, .SearchLevel = level, .MLBLensFilter = 2147483647.0});
      a->OtuNames = &names;
      return a;
    };
    std::unique_ptr<TMLTreeAnalyzer> a = make(k.Level);
    ASSERT_TRUE(a->SearchMLTree(true, nullptr));
    const TExhaustive all = FitAll(k.Seqs, *a->GetModel());
    // Each search's model fits its own tree: the best topology is fitted with that model.
    auto expectBest = [&](const TMLTreeAnalyzer& x) {
      TTreeData found(n, true, true, false);
      x.GetMLTree(found);
      EXPECT_GE(x.GetLogLikelihood(), FitOne(k.Seqs, *x.GetModel(), all.BestClade) - 1e-2) << "second best " << all.Second;
      if (all.Best - all.Second > 1e-2) {
        EXPECT_EQ(SplitMasks(found), all.BestSplits);
      }
    };
    expectBest(*a);
    // The best tree one interchange away: (0, (Y, Z)) with Y = (Y1, Y2) becomes
    // ((Y1, Z), (0, Y2)), rooted on the changed branch.
    const PClade x = all.BestClade->B;
    const bool aInternal = x->A->Leaf < 0;
    const PClade y = aInternal ? x->A : x->B, z = aInternal ? x->B : x->A;
    ASSERT_LT(y->Leaf, 0);
    const PClade start = Join(Join(y->A, z), Join(LeafClade(0), y->B));
    std::unique_ptr<TMLTreeAnalyzer> b = make(1);
    ASSERT_EQ(b->SetInitTree(ToTreeData(start, n)), nullptr);
    ASSERT_TRUE(b->SearchMLTree(false, nullptr));
    expectBest(*b);
  }
}

// The unrooted tree of T as (0, X), X a rooted clade of the other taxa.
PClade CladeOf(const TTreeData& T) {
  const int n = T.NoOfOTUs();
  const auto nodes = T.NodeArray();
  std::vector<std::vector<int>> next(static_cast<std::size_t>(2 * n - 1));
  auto link = [&](int a, int b) {
    next[static_cast<std::size_t>(a)].push_back(b);
    next[static_cast<std::size_t>(b)].push_back(a);
  };
  const int root = n + T.GetRootIndex();
  for (int k = 0; k < n - 1; ++k)
    if (n + k != root)
      for (int d : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2}) link(n + k, d);
  link(nodes[static_cast<std::size_t>(root - n)].des1, nodes[static_cast<std::size_t>(root - n)].des2);
  const auto clade = [&](const auto& self, int v, int from) -> PClade {
    if (v < n) return LeafClade(v);
    std::vector<PClade> parts;
    for (int w : next[static_cast<std::size_t>(v)])
      if (w != from) parts.push_back(self(self, w, v));
    return Join(parts[0], parts[1]);
  };
  return Join(LeafClade(0), clade(clade, next[0][0], 0));
}

// Every tree one interchange away from (0, X): both interchanges across each internal branch
// inside X (X's own branch is taxon 0's).
std::vector<PClade> Interchanges(const PClade& X) {
  std::vector<PClade> out;
  if (X->Leaf >= 0) return out;
  for (const auto& [c, w] : {std::pair{X->A, X->B}, std::pair{X->B, X->A}})
    if (c->Leaf < 0) {
      out.push_back(Join(Join(c->A, w), c->B));
      out.push_back(Join(Join(c->B, w), c->A));
    }
  for (const PClade& a : Interchanges(X->A)) out.push_back(Join(a, X->B));
  for (const PClade& b : Interchanges(X->B)) out.push_back(Join(X->A, b));
  return out;
}

// The search ends where no interchange gains: every tree one interchange away from the result,
// fitted with the result's model, is no likelier, whatever the level and the branch-swap filter
// of the rearrangements (the closing rounds of interchanges are unfiltered and fit the whole
// tree's lengths) and whether the start's root lies next to the change.
TEST(MLTreeSearch, EndsWhereNoInterchangeGains) {
  struct TCase {
    const char* Name;
    TSeqStrings Seqs;
    int Level;
    double Filter;
    int Rates;
  };
  std::vector<TCase> cases = {{"simulated 12 taxa, NNI, filter 3.5", Simulate(12, 300, 41, "ACGT", 0.15), 1, 3.5, 1},
                              {"simulated 12 taxa, SPR 3, filter 2.5", Simulate(12, 300, 41, "ACGT", 0.15), 3, 2.5, 1}};
  // The primates under HKY+G4 (without rates among sites one of their branches grows without end).
  const std::vector<std::string> primates = RealPrimates(true);
  if (!primates.empty()) {
    cases.push_back({"primates 14 taxa, NNI, filter 2.5", primates, 1, 2.5, 4});
    cases.push_back({"primates 14 taxa, SPR 5, no filter", primates, 5, 2147483647.0, 4});
  }
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const int n = static_cast<int>(k.Seqs.size());
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
    auto model = std::make_unique<THKYModel>(false, 0.5, k.Rates);
    model->SetParamsFromSeqs(k.Seqs);
    TMLTreeAnalyzer a(std::make_unique<TSeqStrings>(k.Seqs), nullptr, std::move(model),
                      {.NoOfThreads = 2, .SearchLevel = k.Level, .MLBLensFilter = k.Filter});
    a.OtuNames = &names;
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = &a;
    ASSERT_TRUE(s.SearchAnalyzer());
    EXPECT_GE(s.NNIRounds, 1);
    TTreeData found(n, true, true, false);
    a.GetMLTree(found);
    const double best = a.GetLogLikelihood();
    const PClade tree = CladeOf(found);
    ASSERT_EQ(SplitMasks(*ToTreeData(tree, n)), SplitMasks(found));
    const std::vector<PClade> others = Interchanges(tree->B);
    ASSERT_EQ(others.size(), static_cast<std::size_t>(2 * (n - 3)));
    for (const PClade& c : others) {
      const double lnL = FitOne(k.Seqs, *a.GetModel(), Join(tree->A, c));
      EXPECT_LE(lnL, best + 1e-3) << std::setprecision(12) << lnL << " against " << best;
    }
  }
}

// A search from a tree one interchange away from the best tree goes back to it, also when the
// whole tree's lengths are fitted coarsely (as in the perturbation rounds): the windows still fit
// a regraft's lengths finely enough to see its gain when those lengths start at 0. Coarse, a
// window gave up such a regraft after its first pass and most searches stayed where they began.
// From a few starts the greedy interchanges reach another optimum: three in four must come back
// (coarse windows brought one in four back).
TEST(MLTreeSearch, UndoesTheInterchangesOfTheBestTree) {
  const std::vector<std::string> primates = RealPrimates(true);
  const TSeqStrings seqs = primates.empty() ? Simulate(12, 300, 41, "ACGT", 0.15) : primates;
  const int n = static_cast<int>(seqs.size());
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
  auto make = [&](double DeltaL) {
    auto model = std::make_unique<THKYModel>(false, 0.5, 4);
    model->SetParamsFromSeqs(seqs);
    auto a = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model),
                                               TEngineSettings{.NoOfThreads = 1, .SearchLevel = 1, .MLBLensFilter = 2147483647.0});
    a->OtuNames = &names;
    a->SearchStopRounds = 0;
    if (DeltaL > 0) a->SetDeltaL(DeltaL);
    return a;
  };
  std::unique_ptr<TMLTreeAnalyzer> first = make(0);
  {
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = first.get();
    ASSERT_TRUE(s.SearchAnalyzer());
  }
  TTreeData found(n, true, true, false);
  first->GetMLTree(found);
  const double best = first->GetLogLikelihood();
  const PClade tree = CladeOf(found);
  const std::set<std::uint64_t> want = SplitMasks(found);
  int tried = 0, back = 0;
  for (const PClade& c : Interchanges(tree->B)) {
    const PClade start = Join(tree->A, c);
    // Only neighbours clearly less likely: from a near tie either end is right.
    if (FitOne(seqs, *first->GetModel(), start) > best - 0.5) continue;
    ++tried;
    std::unique_ptr<TMLTreeAnalyzer> a = make(TMLTreeSearchThread::kStochasticTolerance);
    ASSERT_EQ(a->SetInitTree(ToTreeData(start, n)), nullptr);
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = a.get();
    ASSERT_TRUE(s.SearchAnalyzer());
    TTreeData end(n, true, true, false);
    a->GetMLTree(end);
    // The best tree, or one as likely (the coarse final fit may leave it a little below).
    if (SplitMasks(end) == want || a->GetLogLikelihood() >= best - 0.2) ++back;
  }
  EXPECT_GE(tried, n - 3);
  EXPECT_GE(4 * back, 3 * tried) << back << " of " << tried << " searches came back to the best tree";
}

// Sequences evolved along the clade C from one random root sequence: each branch changes a site
// with probability Change.
TSeqStrings SimulateOn(const PClade& C, int n, int sites, unsigned seed, double Change) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> state(0, 3);
  std::uniform_real_distribution<double> u(0, 1);
  TSeqStrings seqs(static_cast<std::size_t>(n));
  const auto evolve = [&](const auto& self, const PClade& x, std::string seq) -> void {
    for (char& ch : seq)
      if (u(g) < Change) ch = "ACGT"[state(g)];
    if (x->Leaf >= 0) {
      seqs[static_cast<std::size_t>(x->Leaf)] = std::move(seq);
      return;
    }
    self(self, x->A, seq);
    self(self, x->B, seq);
  };
  std::string root(static_cast<std::size_t>(sites), 'A');
  for (char& ch : root) ch = "ACGT"[state(g)];
  evolve(evolve, C, root);
  return seqs;
}

// The search prunes either side of every branch, whatever the stored root (kept on taxon 0's
// branch). Here the start differs from the true tree by the move of the part above a node, the
// cherry (0, 1), two steps down into that node's subtree: (0, 1 | 2 | 3 | 4 | 5 6) turned into
// (0, 1 | 5 6 | 4 | 3 | 2), which no subtree below the root undoes in one move. Its best
// candidate moves that part back; and every candidate, applied alone, gives the tree the log
// likelihood its window promised.
TEST(MLTreeSearch, MovesThePartAboveANode) {
  const int n = 7;
  auto L = [](int i) { return LeafClade(i); };
  const PClade truth = Join(L(0), Join(L(1), Join(Join(Join(Join(L(5), L(6)), L(4)), L(3)), L(2))));
  const PClade start = Join(L(0), Join(L(1), Join(Join(L(5), L(6)), Join(L(4), Join(L(3), L(2))))));
  const TSeqStrings seqs = SimulateOn(truth, n, 2000, 21, 0.12);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
  auto make = [&] {
    auto model = std::make_unique<THKYModel>(false, 4, 1);
    model->SetParamsFromSeqs(seqs);
    auto a = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model),
                                               TEngineSettings{.NoOfThreads = 1, .SearchLevel = 3, .MLBLensFilter = 2147483647.0});
    a->OtuNames = &names;
    EXPECT_EQ(a->SetInitTree(ToTreeData(start, n)), nullptr);
    return a;
  };
  const std::set<std::uint64_t> want = SplitMasks(*ToTreeData(truth, n));

  std::unique_ptr<TMLTreeAnalyzer> a = make();
  a->SetMaxIter(1);
  // The tree and model of the first pass, as its searchers saw them.
  TTreeData from(n, true, true, false);
  double fromLnL = 0;
  std::unique_ptr<TGammaRateVariationModel> model;
  TMLTreeSearchThread s;
  s.MLTreeAnalyzer = a.get();
  s.BeforeNode = [&](int, const TMLTreeNode&) {
    if (model) return;
    model = CopyModelFor({}, *a->GetModel());
    a->MLTree()->GetTreeData(from);
    fromLnL = a->MLTree()->LogLikelihood;
  };
  ASSERT_TRUE(s.SearchAnalyzer());
  ASSERT_TRUE(model);
  a->GetModel()->Assign(*model);
  ASSERT_FALSE(s.LastCandidates.empty());
  EXPECT_TRUE(s.LastCandidates[0].Above());
  for (const TSwapData& d : s.LastCandidates) {
    SCOPED_TRACE(::testing::Message() << "kind " << d.Kind << " moved " << d.NodeIndex[2] << " target " << d.Target());
    TMLTree& t = *a->MLTree();
    t.SetTreeData(from);
    t.Initialize(false);
    std::vector<std::unique_ptr<TSwapData>> list;
    list.push_back(std::make_unique<TSwapData>(d));
    TMLTreeSearchThread apply;
    ASSERT_EQ(apply.ApplyCandidateList(t, list), 1);
    EXPECT_NEAR(t.LogLikelihood, fromLnL + d.Gain, 1e-7 * std::fabs(fromLnL));
    TTreeData moved(n, true, true, false);
    a->GetMLTree(moved);
    EXPECT_EQ(SplitMasks(moved).size(), static_cast<std::size_t>(n - 3));
    if (&d == &s.LastCandidates[0]) {
      EXPECT_EQ(SplitMasks(moved), want);
    }
  }

  // The whole search, on 1 and 3 threads, ends on the true tree.
  for (int threads : {1, 3}) {
    std::unique_ptr<TMLTreeAnalyzer> b = make();
    b->SetNoOfThreads(threads);
    ASSERT_TRUE(b->SearchMLTree(false, nullptr));
    TTreeData found(n, true, true, false);
    b->GetMLTree(found);
    EXPECT_EQ(SplitMasks(found), want) << threads;
  }
}

// The automatic start: the distance tree and the parsimony tree are both fitted, the search goes
// from the likelier, then from the other with at most three steps, and the likelier end is kept,
// on 1 and 3 threads alike (here, with a third of every sequence missing, the two starts differ
// and the parsimony tree is the likelier); interchanges alone do the same; a chosen method starts
// once.
TEST(MLTreeSearch, AutomaticStartSearchesFromBothStarts) {
  const int n = 14, sites = 300;
  TSeqStrings seqs = Simulate(n, sites, 31, "ACGT", 0.15);
  for (int i = 0; i < n; ++i) {
    const int from = (i * 97) % (sites - 100);
    std::fill(seqs[static_cast<std::size_t>(i)].begin() + from, seqs[static_cast<std::size_t>(i)].begin() + from + 100, '?');
  }
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
  auto make = [&](int method, int threads, int level) {
    auto model = std::make_unique<THKYModel>(false, 4, 1);
    model->SetParamsFromSeqs(seqs);
    auto a = std::make_unique<TMLTreeAnalyzer>(
        std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model),
        TEngineSettings{.NoOfThreads = threads, .SearchLevel = level, .InitialTreeMethod = method});
    a->OtuNames = &names;
    return a;
  };
  std::unique_ptr<TMLTreeAnalyzer> distance = make(itmAutomatic, 1, 5), parsimony = make(itmMP, 1, 5);
  ASSERT_TRUE(distance->OptimizeInitialTree(true));
  ASSERT_TRUE(parsimony->OptimizeInitialTree(true));
  ASSERT_NE(SplitMasks(*distance->InitTree()), SplitMasks(*parsimony->InitTree()));
  EXPECT_GT(parsimony->GetLogLikelihood(), distance->GetLogLikelihood());
  // Each start searched alone: the likelier at level 5, the other at level 3.
  auto alone = [&](const TMLTreeAnalyzer& start, int level) {
    std::unique_ptr<TMLTreeAnalyzer> s = make(itmAutomatic, 1, level);
    EXPECT_EQ(s->SetInitTree(std::make_unique<TTreeData>(*start.InitTree())), nullptr);
    EXPECT_TRUE(s->SearchMLTree(false, nullptr));
    return s->GetLogLikelihood();
  };
  const double fromParsimony = alone(*parsimony, 5), fromDistance = alone(*distance, 3);
  const TMLTreeAnalyzer& winner = fromDistance > fromParsimony ? *distance : *parsimony;
  std::vector<double> found;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::unique_ptr<TMLTreeAnalyzer> a = make(itmAutomatic, threads, 5);
    ASSERT_TRUE(a->SearchMLTree(true, nullptr));
    EXPECT_GE(a->GetLogLikelihood(), std::max(fromParsimony, fromDistance) - 1e-6 * std::fabs(fromParsimony));
    if (std::fabs(fromDistance - fromParsimony) > 1e-3) {
      EXPECT_EQ(SplitMasks(*a->InitTree()), SplitMasks(*winner.InitTree()));
    }
    found.push_back(a->GetLogLikelihood());
  }
  EXPECT_NEAR(found[1], found[0], 1e-9 * std::fabs(found[0]));
  // Interchanges alone search from both starts too, and from the likeliest parsimony starts by
  // random addition, the same on 1 and 3 threads; the starts' coarser fit leaves the analyser's
  // own tolerances as they were.
  std::vector<std::set<std::uint64_t>> nni;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::unique_ptr<TMLTreeAnalyzer> a = make(itmAutomatic, threads, 1);
    a->SetDeltaL(1e-5);
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = a.get();
    ASSERT_TRUE(s.SearchAnalyzer());
    EXPECT_EQ(s.StartsSearched, 2 + TMLTreeSearchThread::kSearchedRandomStarts);
    EXPECT_EQ(s.RandomStarts, TMLTreeSearchThread::RandomStartsFor(n));
    EXPECT_GE(s.PerturbationRounds, TMLTreeSearchThread::StopRoundsFor(n, -1));
    const auto init = SplitMasks(*a->InitTree());
    EXPECT_TRUE(init == SplitMasks(*parsimony->InitTree()) || init == SplitMasks(*distance->InitTree()));
    EXPECT_EQ(a->DeltaL(), 1e-5);
    EXPECT_EQ(a->GetModel()->Tolerance, 1e-5);
    EXPECT_EQ(a->MLTree()->deltaL, 1e-5);
    TTreeData tree(n, true, true, false);
    a->GetMLTree(tree);
    nni.push_back(SplitMasks(tree));
  }
  EXPECT_EQ(nni[1], nni[0]);
  // A chosen method: its own tree alone.
  std::unique_ptr<TMLTreeAnalyzer> mp = make(itmMP, 1, 3);
  ASSERT_TRUE(mp->SearchMLTree(true, nullptr));
  EXPECT_EQ(SplitMasks(*mp->InitTree()), SplitMasks(*parsimony->InitTree()));
}

// The perturbation rounds: the search leaves the local optimum of its start. From a tree that
// shares no split with the best of all trees, interchanges alone reach that best tree; without the
// rounds (SearchStopRounds 0) none run; the rounds end after as many rounds in a row without a
// likelier tree as asked for, and a seed gives one tree on 1 and 3 threads.
TEST(MLTreeSearch, PerturbationLeavesTheLocalOptimum) {
  const std::vector<std::string> primates = RealPrimates();
  const TSeqStrings seqs = primates.empty() ? Simulate(7, 300, 8, "ACGT", 0.2) : primates;
  const int n = static_cast<int>(seqs.size());
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("T" + std::to_string(i));
  auto make = [&](int threads, int stop, int seed) {
    auto model = std::make_unique<THKYModel>(false, 4, 1);
    model->SetParamsFromSeqs(seqs);
    auto a = std::make_unique<TMLTreeAnalyzer>(
        std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model),
        TEngineSettings{.NoOfThreads = threads, .SearchLevel = 1, .MLBLensFilter = 2147483647.0});
    a->OtuNames = &names;
    a->SearchStopRounds = stop;
    a->SearchSeed = seed;
    return a;
  };
  std::unique_ptr<TMLTreeAnalyzer> first = make(1, 0, 1);
  ASSERT_TRUE(first->OptimizeInitialTree(true));
  const TExhaustive all = FitAll(seqs, *first->GetModel());
  // The start farthest from the best tree: no split in common (the likeliest of those).
  PClade start;
  for (const PClade& c : AllTrees(n)) {
    std::set<std::uint64_t> shared;
    const std::set<std::uint64_t> splits = SplitMasks(*ToTreeData(c, n));
    std::set_intersection(splits.begin(), splits.end(), all.BestSplits.begin(), all.BestSplits.end(),
                          std::inserter(shared, shared.begin()));
    if (shared.empty()) {
      start = c;
      break;
    }
  }
  ASSERT_TRUE(start);
  struct TRun {
    double LnL;
    std::set<std::uint64_t> Splits;
    int Rounds;
  };
  auto run = [&](int threads, int stop, int seed) {
    std::unique_ptr<TMLTreeAnalyzer> a = make(threads, stop, seed);
    EXPECT_EQ(a->SetInitTree(ToTreeData(start, n)), nullptr);
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = a.get();
    EXPECT_TRUE(s.SearchAnalyzer());
    TTreeData found(n, true, true, false);
    a->GetMLTree(found);
    if (stop > 0) {
      EXPECT_GE(s.PerturbationRounds, stop);
      EXPECT_LE(s.PerturbationRounds, stop * (s.PerturbationGains + 1));
    } else {
      EXPECT_EQ(s.PerturbationRounds, 0);
    }
    return TRun{a->GetLogLikelihood(), SplitMasks(found), s.PerturbationRounds};
  };
  const TRun none = run(1, 0, 1);
  const TRun one = run(1, 6, 3), three = run(3, 6, 3);
  EXPECT_GE(one.LnL, none.LnL - 1e-6 * std::fabs(none.LnL));
  if (all.Best - all.Second > 1e-2) {
    EXPECT_EQ(one.Splits, all.BestSplits);
  }
  EXPECT_EQ(three.Splits, one.Splits);
  EXPECT_NEAR(three.LnL, one.LnL, 1e-9 * std::fabs(one.LnL));
  EXPECT_EQ(three.Rounds, one.Rounds);
}

// Windows that would not fit in memory: the search refuses after the starting tree's fit,
// before any worker starts, and the user is told once.
TEST(MLTreeSearch, TooLittleMemoryEndsTheSearchBeforeItStarts) {
  TSearchCase c(8, 200, 5, 2, 100000000);  // windows of a level this deep need terabytes
  c.StartFromCaterpillar();
  testing::FakeUserDialogs dialogs;
  EXPECT_FALSE(c.A->SearchMLTree(false, nullptr));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
  EXPECT_NE(dialogs.Shown[0].Text.find("ORVA has run out of addressable memory."), std::string::npos);
  // The caterpillar was fitted, never rearranged.
  const TTreeData fitted = c.Tree();
  const auto nodes = fitted.NodeArray();
  for (int i = 1; i < 7; ++i) EXPECT_EQ(nodes[static_cast<std::size_t>(i)].des2, i + 1) << i;
}

}  // namespace
}  // namespace orva
