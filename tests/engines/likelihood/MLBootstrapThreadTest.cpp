// The likelihood bootstrap: resampled counts, weights against the drawn columns written out,
// supports independent of the workers, stops during the replicates and the reference search,
// the progress rows.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MRandom.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

TEST(MLBootstrap, ResampledCountsAndWeightedLikelihood) {
  TRandomGenerator random(ReplicateSeed(7, 3));
  std::vector<std::int32_t> counts;
  for (int n : {1, 2, 17, 500}) {
    ResampleSiteCounts(counts, n, random);
    ASSERT_EQ(static_cast<int>(counts.size()), n + 1);
    EXPECT_EQ(counts[0], 0);
    long sum = 0;
    for (int s = 1; s <= n; ++s) sum += counts[static_cast<std::size_t>(s)];
    EXPECT_EQ(sum, n);
  }
  // A replicate's likelihood under its weights equals that of the drawn columns written out.
  const TSeqStrings seqs = Simulate(6, 500, 9);
  TSeqStrings drawn(seqs.size());
  for (int s = 1; s <= 500; ++s)
    for (std::size_t t = 0; t < seqs.size(); ++t)
      drawn[t].append(static_cast<std::size_t>(counts[static_cast<std::size_t>(s)]), seqs[t][static_cast<std::size_t>(s - 1)]);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back("T" + std::to_string(i));
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((T0:0.1,T1:0.2):0.05,(T2:0.1,T3:0.3):0.02,(T4:0.1,T5:0.15):0.05);", &names));
  auto lnl = [&](const TSeqStrings& data, const std::vector<std::int32_t>* weights) {
    THKYModel model(false, 0, 1);
    model.SiteWeights = weights;
    model.SetParamsFromSeqs(data);
    // The same parameters for both: only the site counts differ in form.
    model.Kappa = 2.5;
    TMLTree tree(data, *list.Items(0), &model);
    tree.Initialize(true);
    return tree.LogLikelihood;
  };
  const double weighted = lnl(seqs, &counts), written = lnl(drawn, nullptr);
  EXPECT_NEAR(weighted, written, 1e-9 * std::fabs(written));
}

// A bootstrap over eight simulated taxa; the search of each replicate may be wrapped.
struct TBootRun {
  TAnalysisInfo Info;
  testing::FakeClock Clock;
  TRuntimeProgress Progress;
  std::unique_ptr<TPartitionList> Partitions;
  bool Canceled = false;
  int Done = -1;

  // With FakeClock the progress object's time moves only when the test says.
  explicit TBootRun(bool fakeClock = false) : Progress(fakeClock ? Clock.Clock() : SystemProgressClock()) {
    Info.MySeqStrings = Simulate(8, 300, 21);
    for (int i = 0; i < 8; ++i) Info.MyTaxaNames.push_back("T" + std::to_string(i));
    Info.NoOfSeqs = 8;
    Info.NumThreads = 1;
    Info.MLBLensFilter = -1;
    Info.MyTreePack = std::make_unique<TTreePack>();
  }
  void Launch(TBootstrapMLThread& t, int reps, int threads) {
    Partitions = std::make_unique<TPartitionList>(8, reps);
    t.AnalysisInfo = &Info;
    t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc&) {
      auto model = std::make_unique<THKYModel>(false, 4, 1);
      model->SetParamsFromSeqs(m.MySeqStrings);
      return model;
    };
    t.PartitionList = Partitions.get();
    t.NoOfReps = reps;
    t.NoOfThreads = threads;
    t.RunSeed = 5;
    t.SetProgressDlg(&Progress);
    t.OnTerminate = [this](TORVAThread& th) {
      auto& b = dynamic_cast<TBootstrapMLThread&>(th);
      Canceled = b.Cancelled();
      Done = b.RepsDone;
    };
    Progress.SetThread(&t);
    t.Start();
    t.WaitFor();
    Progress.SetThread(nullptr);
  }
  // Each split's frequency, in the list's order of splits.
  std::vector<std::string> Splits() const {
    TTreeList trees;
    Partitions->GetTreeList(trees);
    std::vector<std::string> out;
    for (int i = 0; i < Partitions->NoOfTrees(); ++i) out.push_back(std::to_string(Partitions->Freq(i)));
    for (int i = 0; i < Partitions->NoOfPartitions(); ++i) out.push_back(std::to_string(Partitions->Partition(i).Freq));
    return out;
  }
};

TEST(MLBootstrap, SupportsDoNotDependOnTheWorkers) {
  std::vector<std::string> first;
  double firstLnL = 0;
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    TBootRun run;
    TBootstrapMLThread t;
    run.Launch(t, 6, threads);
    ASSERT_EQ(run.Done, 6);
    EXPECT_FALSE(run.Canceled);
    EXPECT_EQ(t.WorkersUsed, threads);
    EXPECT_EQ(run.Partitions->TotalFrequency(), 6);
    EXPECT_EQ(run.Progress.RunStatusValue("Replicate No.  "), "6 of 6");
    EXPECT_EQ(run.Progress.RunStatusValue("Status"), "Preparing display");
    ASSERT_NE(run.Info.MyMLAnalyzer.get(), nullptr);
    const double lnl = run.Info.MyMLAnalyzer.get()->GetLogLikelihood();
    if (first.empty()) {
      first = run.Splits();
      firstLnL = lnl;
    } else {
      EXPECT_EQ(run.Splits(), first);
      EXPECT_EQ(lnl, firstLnL);
    }
  }
}

// The window's stage gauge (the launcher's "Initializing" bar) follows the replicates once they
// run, instead of keeping the reference fit's last step; the overall percent ends at 100.
TEST(MLBootstrap, StageGaugeFollowsTheReplicates) {
  TBootRun run;
  TProgressPanel& stage = run.Progress.AddProgressBar("Initializing", 0);
  std::vector<std::pair<int, std::string>> seen;
  TBootstrapMLThread t;
  t.OnSubProgress = [&](int p, const std::string& s) {
    seen.emplace_back(p, s);
    return stage.CheckCancel(p, s);
  };
  run.Launch(t, 4, 1);
  ASSERT_EQ(run.Done, 4);
  std::vector<std::pair<int, std::string>> replicates;
  bool fromStart = false;
  for (const auto& [p, s] : seen) {
    if (s == "Bootstrap replicates: 0 of 4 done") fromStart = true;
    if (fromStart) replicates.emplace_back(p, s);
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Bootstrap replicates: 0 of 4 done"},  {25, "Bootstrap replicates: 1 of 4 done"},
      {50, "Bootstrap replicates: 2 of 4 done"}, {75, "Bootstrap replicates: 3 of 4 done"},
      {100, "Bootstrap replicates: 4 of 4 done"}, {100, "Preparing display"}};
  EXPECT_EQ(replicates, expected);
  EXPECT_EQ(stage.Gauge().Caption(), "Preparing display");
  EXPECT_EQ(stage.Gauge().Position(), 100);
  EXPECT_EQ(run.Progress.PercentDone(), 100);
}

// The overall percent follows the replicates: with 100 ms between replicates (the progress
// object's clock) it lags by at most one, although the replicate row is repainted each time.
TEST(MLBootstrap, OverallPercentFollowsTheReplicates) {
  TBootRun run(true);
  TProgressPanel& stage = run.Progress.AddProgressBar("Initializing", 0);
  std::vector<std::pair<int, int>> percentAt;  // replicates done, overall percent shown
  TBootstrapMLThread t;
  t.OnSubProgress = [&](int p, const std::string& s) {
    const std::string prefix = "Bootstrap replicates: ";
    if (s.rfind(prefix, 0) == 0) percentAt.emplace_back(std::stoi(s.substr(prefix.size())), run.Progress.PercentDone());
    run.Clock.Advance(100);
    return stage.CheckCancel(p, s);
  };
  run.Launch(t, 10, 1);
  ASSERT_EQ(run.Done, 10);
  ASSERT_EQ(percentAt.size(), 11u);
  for (const auto& [done, percent] : percentAt) {
    if (done > 0) {
      EXPECT_GE(percent, (done - 1) * 10) << done << " replicates done";
    }
  }
}

TEST(MLBootstrap, StopsAndProgressRows) {
  // Stopped after 2 of 5 replicates (one worker): 2 trees counted, the note says so, the
  // reference fit stands as it was.
  double completeLnL = 0;
  {
    TBootRun run;
    TBootstrapMLThread t;
    run.Launch(t, 1, 1);
    completeLnL = run.Info.MyMLAnalyzer.get()->GetLogLikelihood();
    EXPECT_EQ(run.Progress.RunStatusValue("Operation"), "");
  }
  {
    TBootRun run;
    TBootstrapMLThread t;
    std::atomic<int> searches{0};
    t.SearchMLTree = [&](TMLTreeAnalyzer& a, TRuntimeProgress* p) {
      const int k = searches++;
      if (k == 3) {  // the reference, then replicates 1 and 2
        t.Terminate();
        return false;
      }
      // The reference searched as in the complete run, the replicates only fitted.
      return k == 0 ? SearchNewMLTree(a, p) : FitNewInitialTree(a, p);
    };
    run.Launch(t, 5, 1);
    EXPECT_TRUE(run.Canceled);
    EXPECT_EQ(run.Done, 2);
    EXPECT_EQ(run.Partitions->TotalFrequency(), 2);
    ASSERT_FALSE(run.Partitions->Information.empty());
    EXPECT_EQ(run.Partitions->Information.back(),
              "Bootstrap supports are counted out of the 2 replicates finished of the 5 requested.");
    const double lnl = run.Info.MyMLAnalyzer.get()->GetLogLikelihood();
    EXPECT_NEAR(lnl, completeLnL, 1e-9 * std::fabs(completeLnL));
  }
  {
    // A stop in the reference search: no replicate.
    TBootRun run;
    TBootstrapMLThread t;
    t.SearchMLTree = [&](TMLTreeAnalyzer&, TRuntimeProgress*) {
      t.Terminate();
      return false;
    };
    run.Launch(t, 5, 2);
    EXPECT_TRUE(run.Canceled);
    EXPECT_EQ(run.Done, 0);
    EXPECT_EQ(run.Partitions->TotalFrequency(), 0);
  }
  {
    // A long reference search (a clock that jumps 30 s) shows the stage in an "Operation" row.
    TBootRun run;
    TBootstrapMLThread t;
    std::int64_t now = 0;
    t.NowMs = [&now] { return (now += 30000) - 30000; };
    run.Launch(t, 1, 1);
    EXPECT_EQ(run.Progress.RunStatusValue("Operation"), "Bootstrapping ML tree");
  }
  {
    // No replicate asked for: a clear failure.
    TBootRun run;
    TBootstrapMLThread t;
    run.Launch(t, 0, 1);
    EXPECT_EQ(t.Outcome(), toFailed);
    EXPECT_NE(t.ExceptionMessage.find("at least 1"), std::string::npos);
  }
}

}  // namespace
}  // namespace orva
