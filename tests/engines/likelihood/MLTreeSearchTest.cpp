// The likelihood tree search: the candidates' order, the walk's bounds, the same tree on any
// thread count, the joint application with its fallback, a stop and a failing worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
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
    A = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(seqs), nullptr, std::move(model));
    A->OtuNames = &Names;
    A->SetNoOfThreads(threads);
    A->SearchLevel = level;
    A->MLBLensFilter = filter;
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

// Internal nodes that the search hands out and that have a grandparent.
int SearchedInternalNodes(const TMLTree& t) {
  int count = 0;
  for (int i = t.NoOfOTUs; i < 2 * t.NoOfOTUs - 1; ++i) {
    const TMLTreeNode* x = t.Node[static_cast<std::size_t>(i)].get();
    if (x != t.Root && x != t.Root->des1 && x->anc && x->anc->anc) ++count;
  }
  return count;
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
  TMLTreeSearchThread s;
  s.MLTreeAnalyzer = c.A.get();
  ASSERT_TRUE(s.SearchAnalyzer());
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
  for (const TCase& k : {TCase{"bogus beside the best", false, false, 1, 1, 0}, TCase{"bogus first", true, false, 0, 1, 1},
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
