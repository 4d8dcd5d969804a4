// The likelihood tree analyser: life cycle without a tree, its settings at construction and later,
// user trees, the abort, model statistics and criteria, the automatic starting-tree choice by
// covered sites, the distance kind by coverage, replicate starts, and the deep copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MRandom.h"
#include "core/MSystemInfo.h"
#include "engines/likelihood/MGTRModel.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// Builds an analyser that owns its own alignment, tree and model. A null tree, the default, leaves
// it without an initial tree. It asks for two threads, which the constructor cuts to one on a
// single-processor machine.
std::unique_ptr<TMLTreeAnalyzer> Analyzer(TSeqStrings seqs, std::unique_ptr<TGammaRateVariationModel> model,
                                          std::unique_ptr<TTreeData> tree = nullptr) {
  // Must come before the next statement, which moves the alignment away and hands the model over.
  model->SetParamsFromSeqs(seqs);
  return std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(std::move(seqs)), std::move(tree),
                                           std::move(model), TEngineSettings{.NoOfThreads = 2});
}

// A caterpillar over n taxa with every branch of length L.
std::unique_ptr<TTreeData> CaterpillarTree(int n, double L) {
  // Internal node k has the number n + k, so each new node joins the previous one to the next
  // leaf. For n = 4 the nodes are {0, 1}, {4, 2} and {5, 3}, with the root last.
  auto t = std::make_unique<TTreeData>(n, true, false, false);
  auto nodes = t->NodeArray();
  int prev = 0;
  for (int i = 0; i < n - 1; ++i) {
    nodes[static_cast<std::size_t>(i)] = {prev, i + 1};
    prev = n + i;
  }
  // An L of 0 is a valid argument: the user-tree test passes it to get a tree without lengths.
  for (double& b : t->BLenArray()) b = L;
  return t;
}

// The run's settings at construction: the count clamped (below 1: every processor) and handed to
// the model and the likelihood tree, the iterations and tolerance to the tree only (the model keeps
// the limits it came with), the search options into the published fields.
TEST(MLTreeAnalyzer, SettingsAtConstructionReachTheTreeAndTheModel) {
  const int p = std::max(1, GetNoOfProcessors());
  // On 4 processors the pairs read 9 to 4, 0 to 4, -3 to 4, 1 to 1 and 2 to 2. The last pair uses
  // the minimum so that it also holds on one processor.
  const std::pair<int, int> threads[] = {{p + 5, p}, {0, p}, {-3, p}, {1, 1}, {std::min(2, p), std::min(2, p)}};
  for (const auto& [asked, stored] : threads) {
    SCOPED_TRACE(asked);
    TSeqStrings seqs = Simulate(6, 200, 4);
    auto model = std::make_unique<THKYModel>(false, 0, 1);
    model->SetParamsFromSeqs(seqs);
    // The model's limits differ on purpose from the 7 and 1e-5 given below. With equal values the
    // test could not tell whether the settings had overwritten them.
    model->MaxIter = 9;
    model->Tolerance = 1e-4;
    const TEngineSettings given{.NoOfThreads = asked, .NoOfGammaCats = 3, .SearchLevel = 4, .InitialTreeMethod = itmBioNJ,
                                .MLBLensFilter = 2.5, .MaxIter = 7, .DeltaL = 1e-5};
    TMLTreeAnalyzer a(std::make_unique<TSeqStrings>(seqs), CaterpillarTree(6, 0.1), std::move(model), given);
    EXPECT_EQ(a.GetNoOfThreads(), stored);
    EXPECT_EQ(a.GetModel()->NoOfThreads, stored);
    EXPECT_EQ(a.GetModel()->MaxIter, 9);
    EXPECT_EQ(a.GetModel()->Tolerance, 1e-4);
    EXPECT_EQ(a.NoOfGammaCats, 3);
    EXPECT_EQ(a.SearchLevel, 4);
    EXPECT_EQ(a.InitialTreeMethod, itmBioNJ);
    EXPECT_EQ(a.MLBLensFilter, 2.5);
    EXPECT_EQ(a.MaxIter(), 7);
    EXPECT_EQ(a.DeltaL(), 1e-5);
    // Settings() must report the count after clamping, not the one asked for, because copies are
    // built from what it returns.
    const TEngineSettings back = a.Settings();
    EXPECT_EQ(back.NoOfThreads, stored);
    EXPECT_EQ(back.NoOfGammaCats, 3);
    EXPECT_EQ(back.SearchLevel, 4);
    EXPECT_EQ(back.InitialTreeMethod, itmBioNJ);
    a.Initialize();
    ASSERT_NE(a.MLTree(), nullptr);
    EXPECT_EQ(a.MLTree()->NoOfThreads(), stored);
    EXPECT_EQ(a.MLTree()->MaxIter, 7);
    EXPECT_EQ(a.MLTree()->deltaL, 1e-5);
  }
  // Without a run: the published defaults.
  const TMLTreeAnalyzer empty;
  EXPECT_EQ(empty.GetNoOfThreads(), p);
  EXPECT_EQ(empty.NoOfGammaCats, 5);
  EXPECT_EQ(empty.SearchLevel, 2);
  EXPECT_EQ(empty.InitialTreeMethod, itmAutomatic);
  EXPECT_EQ(empty.MLBLensFilter, 3.5);
  EXPECT_EQ(empty.MaxIter(), 20);
  EXPECT_EQ(empty.DeltaL(), 1e-6);
}

// A copy with settings of its own (a bootstrap replicate's): its tree and model take them, the
// source keeps its own, and the copy's likelihood is the source's.
TEST(MLTreeAnalyzer, CopyWithSettingsLeavesTheSourceAlone) {
  auto source = Analyzer(Simulate(8, 400, 14), std::make_unique<THKYModel>(false, 0, 4), CaterpillarTree(8, 0.05));
  // Five differs from both the default 20 and the replicate's 10, so a limit leaking in either
  // direction between source and copy would show.
  source->SetMaxIter(5);
  source->Optimize();
  const double lnl = source->GetLogLikelihood();
  // Starting from the source's settings carries over the fields not changed below, such as the
  // number of gamma categories.
  TEngineSettings replicate = source->Settings();
  replicate.NoOfThreads = 1;
  replicate.SearchLevel = 1;
  replicate.MaxIter = 10;
  replicate.DeltaL = 0.001;
  TMLTreeAnalyzer copy(*source, replicate);
  EXPECT_EQ(copy.GetNoOfThreads(), 1);
  EXPECT_EQ(copy.GetModel()->NoOfThreads, 1);
  ASSERT_NE(copy.MLTree(), nullptr);
  EXPECT_EQ(copy.MLTree()->NoOfThreads(), 1);
  EXPECT_EQ(copy.MLTree()->MaxIter, 10);
  EXPECT_EQ(copy.MLTree()->deltaL, 0.001);
  EXPECT_EQ(copy.SearchLevel, 1);
  // The iteration limit in the settings goes to the tree only, so the copied model still has the
  // limit of the source's model, not 10.
  EXPECT_EQ(copy.GetModel()->MaxIter, source->GetModel()->MaxIter);
  EXPECT_EQ(source->GetNoOfThreads(), std::min(2, std::max(1, GetNoOfProcessors())));
  EXPECT_EQ(source->SearchLevel, 2);
  EXPECT_EQ(source->MaxIter(), 5);
  EXPECT_EQ(source->MLTree()->MaxIter, 5);
  // The tolerance is relative: for a log likelihood of -2000 it allows a difference of 2e-7.
  EXPECT_NEAR(copy.GetLogLikelihood(), lnl, 1e-10 * std::fabs(lnl));
}

// With no initial tree each of these calls must return quietly without building a likelihood tree.
// The log likelihood then reads 0, and GetMLTree answers false even for a tree of the right size.
TEST(MLTreeAnalyzer, WithoutInitialTreeNothingIsComputed) {
  auto a = Analyzer(Simulate(5, 200, 1), std::make_unique<THKYModel>(false, 0, 1));
  a->Initialize();
  a->Optimize();
  a->OptimizeBLens();
  a->OptimizeParams();
  EXPECT_EQ(a->MLTree(), nullptr);
  EXPECT_EQ(a->GetLogLikelihood(), 0);
  TTreeData t(5, true, false, false);
  EXPECT_FALSE(a->GetMLTree(t));
}

// A later change of the count: clamped, and passed on to the model it fits.
TEST(MLTreeAnalyzer, ThreadCountIsClampedToProcessorsAndOne) {
  auto a = Analyzer(Simulate(4, 50, 2), std::make_unique<THKYModel>(false, 0, 1));
  const int p = std::max(1, GetNoOfProcessors());
  // Unlike at construction, 0 and -3 give one thread here, not every processor. One analyser runs
  // through all the cases, so the count must be able to fall from p to 1.
  const std::pair<int, int> cases[] = {{p + 5, p}, {0, 1}, {-3, 1}, {1, 1}};
  for (const auto& [asked, stored] : cases) {
    a->SetNoOfThreads(asked);
    EXPECT_EQ(a->GetNoOfThreads(), stored) << asked;
    EXPECT_EQ(a->GetModel()->NoOfThreads, stored) << asked;
  }
}

// SetInitTree takes ownership and gives a tree back only when it refuses it, so null means
// accepted. A refused tree leaves the analyser without an initial tree.
TEST(MLTreeAnalyzer, UserTreeWithoutLengthsGetsThemAndAWrongSizedTreeGoesBack) {
  auto a = Analyzer(Simulate(6, 300, 3), std::make_unique<THKYModel>(false, 0, 1));
  auto back = a->SetInitTree(CaterpillarTree(7, 0.1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->NoOfOTUs(), 7);
  EXPECT_FALSE(a->HasInitTree());
  // Every branch is 0, so the sum of lengths starts at 0. A sum above 1e-6 afterwards shows that
  // lengths were estimated.
  EXPECT_EQ(a->SetInitTree(CaterpillarTree(6, 0)), nullptr);
  ASSERT_TRUE(a->HasInitTree());
  EXPECT_GT(a->InitTree()->SBL(), 1e-6);
  // The likelihood tree is already there, although this test never calls Initialize.
  ASSERT_NE(a->MLTree(), nullptr);
  EXPECT_LT(a->GetLogLikelihood(), 0);
}

// The callback asks to stop at its first call. The stop must arrive as a silent abort, with no
// second poll, and IsCanceled must still be set after the exception has been caught.
TEST(MLTreeAnalyzer, AbortAtFirstPollLeavesMakeInitialBLensAndStaysCanceled) {
  auto a = Analyzer(Simulate(6, 300, 4), std::make_unique<THKYModel>(false, 0, 4), CaterpillarTree(6, 0.1));
  int polls = 0;
  a->CheckAbortFunc = [&](int percent, const std::string&) {
    EXPECT_EQ(percent, -999);
    ++polls;
    return true;
  };
  try {
    a->Initialize();
    // FAIL returns from the test, so the checks after the try block run only when the exception
    // was raised.
    FAIL() << "no abort";
  } catch (const EOrvaError& e) {
    EXPECT_TRUE(IsSilentAbort(e));
    EXPECT_EQ(e.Message(), "Operation aborted");
  }
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(a->IsCanceled);
}

TEST(MLTreeAnalyzer, ParameterCountsAndRescaledMatrix) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TGammaRateVariationModel> Model;
    const char* Alphabet;
    int Extra;  // gamma, invariant sites, "+F"
  };
  // Filled with push_back because each case owns its model through a unique_ptr; a braced
  // initialiser list would have to copy the cases.
  std::vector<TCase> cases;
  cases.push_back({"GTR+G+I", std::make_unique<TGTRModel>(true, 0, 4), "ACGT", 2});
  cases.push_back({"LG+F+G", std::make_unique<TLGModel>(false, 0, true, 4), "ARNDCQEGHILKMFPSTWYV", 1 + 19});
  cases.push_back({"LG+G", std::make_unique<TLGModel>(false, 0, false, 4), "ARNDCQEGHILKMFPSTWYV", 1});
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TModelInfo own;
    // Read before the model is moved into the analyser, so the count covers the model's own
    // parameters without branch lengths.
    c.Model->GetInfo(&own);
    auto a = Analyzer(Simulate(10, 400, 5, c.Alphabet), std::move(c.Model), CaterpillarTree(10, 0.1));
    a->Initialize();
    TModelInfo info;
    a->GetModelInfo(info);
    // The 17 are the branches of an unrooted tree of 10 taxa, 2 * 10 - 3. "+F" adds 19, not 20,
    // because the frequencies sum to 1.
    const int k = own.NoOfParams + 17 + c.Extra;
    EXPECT_EQ(info.NoOfParams, k);
    // The sample size counts characters, not alignment columns: 10 taxa on 400 sites give at most
    // 4000.
    const int N = a->GetModel()->NoOfDataChars;
    EXPECT_EQ(info.NoOfSites, N);
    const double lnl = a->GetLogLikelihood();
    EXPECT_EQ(info.LnL, lnl);
    EXPECT_NEAR(info.AICc, 2.0 * k - 2 * lnl + 2.0 * k * (k + 1) / (N - k - 1), 1e-9);
    EXPECT_NEAR(info.BIC, k * std::log(static_cast<double>(N)) - 2 * lnl, 1e-9);
    const int m = info.DataType == "DNA" ? 4 : 20;
    double off = 0;
    for (int i = 0; i < m; ++i) {
      double row = 0;
      for (int j = 0; j < m; ++j) {
        row += info.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        if (i != j) off += info.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      }
      // Each diagonal entry is minus the sum of the other rates in its row. The rescaling makes
      // all the off-diagonal rates together add up to 1.
      EXPECT_NEAR(row, 0, 1e-12);
    }
    EXPECT_NEAR(off, 1, 1e-12);
    // The same statistics from the likelihood tree alone.
    TModelInfo fromTree;
    GetModelInfoFromTree(fromTree, *a->MLTree());
    EXPECT_EQ(fromTree.NoOfParams, info.NoOfParams);
    EXPECT_EQ(fromTree.AICc, info.AICc);
  }
}

// The AICc correction divides by N - k - 1. Two gaps give 13 - 12 - 1 = 0, so it is undefined; one
// gap gives 14 - 12 - 1 = 1, the smallest sample that defines it.
TEST(MLTreeAnalyzer, AICcIsUndefinedWhenTheSampleIsTooSmall) {
  // 3 taxa on 5 sites under GTR+G: k = 8 + 3 + 1 = 12; N = 15 characters less the gaps.
  for (const auto& [gaps, defined] : {std::pair{2, false}, std::pair{1, true}}) {
    SCOPED_TRACE(gaps);
    TSeqStrings seqs = {"ACGTA", "ACGTT", "ACCTA"};
    // Gap g goes into the first column of taxon g, so even with two gaps that column keeps one
    // base.
    for (int g = 0; g < gaps; ++g) seqs[static_cast<std::size_t>(g)][0] = '-';
    auto a = Analyzer(seqs, std::make_unique<TGTRModel>(false, 0, 4), CaterpillarTree(3, 0.1));
    a->Initialize();
    TModelInfo info;
    a->GetModelInfo(info);
    EXPECT_EQ(info.NoOfParams, 12);
    EXPECT_EQ(info.NoOfSites, 15 - gaps);
    EXPECT_EQ(info.AICcDefined, defined);
    if (!defined) {
      EXPECT_EQ(info.AICc, 0);
    }
    // BIC has no such divisor and must be finite in both cases.
    EXPECT_TRUE(std::isfinite(info.BIC));
    const auto lines = info.ToStringList();
    const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& s) { return s.rfind("AICc", 0) == 0; });
    ASSERT_NE(it, lines.end());
    // The value starts at column 40 of the printed line. A change to that layout breaks this
    // check, and substr throws if the line is shorter.
    EXPECT_EQ(it->substr(40) == "= n/a", !defined);
  }
}

TEST(MLTreeAnalyzer, AutomaticChoiceFollowsCoveredSites) {
  // The pairs sit on both sides of each limit: below 500 sites the choice is 1, from 500 to 1999
  // it is 2, and from 2000 it is 0.
  const std::pair<int, int> cases[] = {{499, 1}, {500, 2}, {1999, 2}, {2000, 0}};
  for (const auto& [sites, choice] : cases) {
    SCOPED_TRACE(sites);
    auto a = Analyzer(Simulate(6, sites, 7), std::make_unique<THKYModel>(false, 0, 1));
    a->MakeInitialTree(itmAutomatic);
    EXPECT_EQ(a->LastAutomaticChoice(), choice);
    ASSERT_TRUE(a->HasInitTree());
    EXPECT_GE(a->InitTree()->GetRootIndex(), 0);
  }
}

TEST(MLTreeAnalyzer, DistanceKindFollowsCoverage) {
  // 20 taxa, 1,000 sites: one missing taxon per site gives a mean coverage of 0.95; 200 sites
  // with a second one give 0.94.
  for (const auto& [second, pdist] : {std::pair{0, false}, std::pair{200, true}}) {
    // The two gaps at a site never hit the same taxon, since s and s + 7 differ modulo 20. The
    // coverages are 19000 / 20000 = 0.95 and 18800 / 20000 = 0.94, so 0.95 itself still counts as
    // enough to avoid p-distances.
    TSeqStrings seqs = Simulate(20, 1000, 8);
    for (int s = 0; s < 1000; ++s) {
      seqs[static_cast<std::size_t>(s % 20)][static_cast<std::size_t>(s)] = '-';
      if (s < second) seqs[static_cast<std::size_t>((s + 7) % 20)][static_cast<std::size_t>(s)] = '-';
    }
    auto a = Analyzer(seqs, std::make_unique<THKYModel>(false, 0, 1));
    a->MakeInitialTree(itmNJ);
    EXPECT_EQ(a->LastUsedPDistances(), pdist) << second;
  }
}

TEST(MLTreeAnalyzer, ReplicateStartIsTheSameForTheSameSeed) {
  const TSeqStrings seqs = Simulate(12, 300, 9, "ACGT", 0.02);
  // Site weights count from 1 and slot 0 stays 0. The loop draws 300 sites with replacement, as a
  // bootstrap does, so the weights add up to 300.
  std::vector<std::int32_t> weights(301, 0);
  TRandomGenerator draw(11);
  for (int i = 0; i < 300; ++i) ++weights[static_cast<std::size_t>(1 + draw.URan(300))];
  // Each call builds a new model, analyser and order generator with seed 5. Reusing one generator
  // would continue its sequence, and the second start could differ.
  auto start = [&] {
    auto model = std::make_unique<THKYModel>(false, 0, 1);
    model->SiteWeights = &weights;
    auto a = Analyzer(seqs, std::move(model));
    TRandomGenerator order(5);
    a->RandomOrderGenerator = &order;
    a->MakeInitialTree(itmBioNJ);
    // Nodes and lengths are copied out because the analyser and its tree end with the lambda.
    std::vector<TInternalNode> nodes(a->InitTree()->NodeArray().begin(), a->InitTree()->NodeArray().end());
    std::vector<double> blens(a->InitTree()->BLenArray().begin(), a->InitTree()->BLenArray().end());
    return std::pair{nodes, blens};
  };
  const auto first = start();
  const auto second = start();
  ASSERT_EQ(first.first.size(), second.first.size());
  for (std::size_t i = 0; i < first.first.size(); ++i) {
    EXPECT_EQ(first.first[i].des1, second.first[i].des1);
    EXPECT_EQ(first.first[i].des2, second.first[i].des2);
  }
  // The lengths are compared exactly, without a tolerance: the same seed must repeat the same
  // arithmetic.
  EXPECT_EQ(first.second, second.second);
}

TEST(MLTreeAnalyzer, StartKeepsTheBetterLengthsAndOptimisesFromThem) {
  auto a = Analyzer(Simulate(8, 600, 10), std::make_unique<TGTRModel>(true, 0, 4));
  a->SetMaxIter(5);
  EXPECT_TRUE(a->OptimizeInitialTree(false));
  const double lnl = a->GetLogLikelihood();
  EXPECT_LT(lnl, 0);
  // The fit cannot be worse than the starting lengths it came from.
  auto b = Analyzer(Simulate(8, 600, 10), std::make_unique<TGTRModel>(true, 0, 4));
  // The same simulated data take the same first steps, topology and then lengths, but stop before
  // the fit. That gives the value the fitted analyser must at least reach.
  b->MakeInitialTree(b->InitialTreeMethod);
  b->MakeInitialBLens();
  EXPECT_GE(lnl, b->GetLogLikelihood() - 1e-6);
}

// The source is freed before anything is checked, so a copy still pointing into it would fail. The
// copy must keep the model's concrete type, and its tree must point to its own model.
TEST(MLTreeAnalyzer, CopyOfFittedAnalyzerComputesAloneAfterTheSourceIsFreed) {
  auto source = Analyzer(Simulate(8, 500, 12), std::make_unique<TGTRModel>(true, 0, 4), CaterpillarTree(8, 0.05));
  source->SetMaxIter(5);
  source->Optimize();
  source->ModelInfoList().Add(std::make_unique<TModelInfo>());
  source->ModelInfoList().GetItems(0)->ModelName = "GTR";
  const double lnl = source->GetLogLikelihood();
  // The release hands the analyser to the owner, which clones and frees it through the operations
  // passed along.
  TForeignOwner<TMLTreeAnalyzer> owner(source.release(), MLTreeAnalyzerOps());
  TForeignOwner<TMLTreeAnalyzer> copy = owner.Clone();
  owner.reset();
  TMLTreeAnalyzer& c = *copy.get();
  EXPECT_NEAR(c.GetLogLikelihood(), lnl, 1e-10 * std::fabs(lnl));
  EXPECT_NE(dynamic_cast<TGTRModel*>(c.GetModel()), nullptr);
  EXPECT_EQ(c.MLTree()->Model, c.GetModel());
  EXPECT_EQ(c.ModelInfoList().GetItems(0)->ModelName, "GTR");
  EXPECT_THROW(c.ModelInfoList().GetItems(1), EOrvaError);
  // It computes on its own: a fresh evaluation gives the same value.
  c.MLTree()->InitNodeProbs();
  // The node probabilities have just been set up again, so this value is computed from the copy's
  // own data and not read from a stored result.
  EXPECT_NEAR(c.MLTree()->ComputeLogLikelihood(), lnl, 1e-10 * std::fabs(lnl));
}

}  // namespace
}  // namespace orva
