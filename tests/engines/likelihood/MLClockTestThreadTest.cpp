// The molecular clock test: the p-value against R's pchisq, its text, the statistic's tolerance
// and refit, the run's result fields and tree list, its failures and the running-calculation count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/MORVAThread.h"
#include "core/MRuntimeProgress.h"
#include "data/MOtuInfo.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLClockTestThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// The cases span both tails and several degrees of freedom. With 2 degrees of freedom the
// chi-square tail is exp(-D), so D = 0.001 must give 0.9990005.
TEST(ClockTest, PValueAndItsText) {
  // R: pchisq(2 * D, df, lower.tail = FALSE).
  const struct {
    int Df;
    // D is the log-likelihood difference before doubling, R the expected tail probability.
    double D, R;
  } cases[] = {{3, 0.964, 0.58748421397763184},      {8, 0.5, 0.9982483774437092},
               {1, 10, 7.7442164310440858e-06},      {18, 40.2, 7.2930795555455732e-10},
               {2, 0.001, 0.99900049983337502},      {5, 3.7, 0.19255043307939573}};
  // The tolerance scales with R, so a tail of 7e-10 is held to as many digits as one near 1; a
  // fixed 1e-10 would hardly test it.
  for (const auto& c : cases) EXPECT_NEAR(ClockTestPValue(c.Df, c.D), c.R, 1e-10 * c.R) << c.Df << " " << c.D;
  EXPECT_EQ(ClockTestPValue(4, 0), 1);
  EXPECT_THROW(ClockTestPValue(0, 1), EOrvaError);
  EXPECT_EQ(FormatClockTestPValue(1), "1.000E+000");
  EXPECT_EQ(FormatClockTestPValue(1.23456e-5), "1.235E-005");
  EXPECT_EQ(NegativeClockStatistic(-4.56789).Message(), "Calculation error: Test statistic cannot be negative (was -4.568)");
}

// A clock test over six simulated taxa with T5 as the outgroup.
struct TClockRun {
  TAnalysisInfo Info;
  TRuntimeProgress Progress;
  // Owns the taxa that Info.MyUsedOtuInfos points to without owning, so it must stay alive through
  // the run. Moving a unique_ptr into the vector leaves the object where it is, and the stored
  // pointer stays valid.
  std::vector<std::unique_ptr<TOtuInfo>> Otus;
  std::string Shown;
  bool Success = false;
  // Stays -1 unless OnTerminate has run, which tells a missed callback from a count of 0.
  int SingleDuringRun = -1;

  // Clearing either flag takes away one precondition of the test, which the refusal cases rely on.
  explicit TClockRun(bool userTree = true, bool outgroup = true) {
    Info.MySeqStrings = Simulate(6, 400, 3);
    for (int i = 0; i < 6; ++i) {
      auto o = std::make_unique<TOtuInfo>();
      o->Name = "T" + std::to_string(i);
      o->IsOutgroup = outgroup && i == 5;
      Info.MyUsedOtuInfos.push_back(o.get());
      Info.MyTaxaNames.push_back(o->Name);
      Otus.push_back(std::move(o));
    }
    Info.SetupGroupNames();
    Info.NoOfSeqs = 6;
    Info.NumThreads = 1;
    Info.MLBLensFilter = -1;
    Info.MaxRateRatio = 50;
    Info.MyTreePack = std::make_unique<TTreePack>();
    if (userTree) Info.MyTreePack->AddTreeType(ttUserTree);
    // Set even when the pack has no ttUserTree entry, so that entry alone differs in the refusal
    // case.
    Info.UserTreeNewick = "(((T0,T1),(T2,T3)),T4,T5);";
  }

  void Launch(TMLClockTestThread& t) {
    t.IsOptimizeParams = true;
    t.AnalysisInfo = &Info;
    t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc&) {
      auto model = std::make_unique<THKYModel>(false, 0, 1);
      model->SetParamsFromSeqs(m.MySeqStrings);
      return model;
    };
    t.ShowError = [this](const EOrvaError& e) { Shown = e.Message(); };
    t.SetProgressDlg(&Progress);
    // Results are copied while the thread object still exists, so the count is sampled before its
    // destruction releases it.
    t.OnTerminate = [this](TORVAThread& th) {
      Success = dynamic_cast<TMLClockTestThread&>(th).IsSuccess;
      SingleDuringRun = NumSingleThreadedMLAnalyses();
    };
    Progress.SetThread(&t);
    t.Start();
    t.WaitFor();
    // Progress outlives the thread object in these tests and must not keep a pointer to it.
    Progress.SetThread(nullptr);
  }
};

TEST(ClockTest, RunFillsTheResultsAndTheTreeList) {
  TClockRun run;
  {
    TMLClockTestThread t;
    run.Launch(t);
    ASSERT_TRUE(run.Success) << run.Shown;
    EXPECT_EQ(run.SingleDuringRun, 1);
  }
  EXPECT_EQ(NumSingleThreadedMLAnalyses(), 0);  // released with the thread
  const TAnalysisInfo& m = run.Info;
  ASSERT_EQ(m.MyOriTreeList->Count(), 2);
  EXPECT_EQ(m.MyOriTreeList->ValueName, "LogL");
  // Six taxa have 2 * 6 - 3 = 9 free branch lengths without the clock and 6 - 1 = 5 node heights
  // with it, which leaves 4.
  EXPECT_EQ(m.DegreesOfFreedom, "4");
  const TMLTreeAnalyzer* a = m.MyMLAnalyzer.get();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->ModelInfoList().Count(), 2);
  const double without = a->ModelInfoList().GetItems(0)->LnL, with = a->ModelInfoList().GetItems(1)->LnL;
  // The clock only constrains the free model, so its fit cannot be truly better; 0.01 allows for
  // optimizers that stop slightly short.
  EXPECT_LE(with, without + 0.01);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", with);
  EXPECT_EQ(m.LogLikelihoodWithClock, text);
  // A slightly negative difference counts as 0, which gives p = 1.
  EXPECT_EQ(m.MolecularClockTest, FormatClockTestPValue(ClockTestPValue(4, std::max(without - with, 0.0))));
  // Gamma with 3 decimals with the clock, 2 without; the invariant share with 2.
  EXPECT_EQ(m.GammaWithClock.size() - m.GammaWithClock.find('.'), 4u);
  // The difference of size and position includes the point itself, so 3 means two decimals.
  EXPECT_EQ(m.GammaWithoutClock.size() - m.GammaWithoutClock.find('.'), 3u);
  EXPECT_EQ(m.InvarWithClock.size() - m.InvarWithClock.find('.'), 3u);
  EXPECT_FALSE(m.FullModelName.empty());
  // The analyzer stays in Info after the thread is gone, so callbacks left on it could reach a
  // destroyed object.
  EXPECT_FALSE(a->CheckCancel);
  EXPECT_FALSE(a->GetModel()->OnProgress);
}

TEST(ClockTest, StatisticToleranceRefitAndFailures) {
  // The fake clock fit claims a likelihood above the free fit's by Gain.
  const struct {
    double Gain;
    bool Developer;
    bool Success;
    std::string Shown;
  } cases[] = {
      {0.005, false, true, ""},  // within the tolerance: no difference, p = 1
      {5.0, true, false, "Calculation error: Test statistic cannot be negative (was "},  // still so after the refit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Gain);
    TClockRun run;
    double free = 0, ratio = 0;
    TMLClockTestThread t;
    t.DeveloperMode = c.Developer;
    // Stands in for the clock fit. The likelihood is read anew at each call before Gain is added,
    // so a call after a refit again ends above the free fit.
    t.MakeClockTree = [&](TMLTreeAnalyzer& a, TTreeData&, double r) {
      ratio = r;
      free = a.MLTree()->LogLikelihood;
      a.MLTree()->LogLikelihood = free + c.Gain;
      return 5;
    };
    run.Launch(t);
    // Info.MaxRateRatio, 50 here, reaches the clock fit only in developer mode; otherwise the
    // ratio is 20.
    EXPECT_EQ(ratio, c.Developer ? 50.0 : 20.0);
    EXPECT_EQ(run.Success, c.Success);
    // Only the start is compared, because the number that ends the message depends on the fit.
    EXPECT_EQ(run.Shown.rfind(c.Shown, 0), 0u) << run.Shown;
    if (c.Success) {
      EXPECT_EQ(run.Info.MolecularClockTest, "1.000E+000");
    }
  }
  const struct {
    bool UserTree, Outgroup;
    std::string Shown;
  } refused[] = {
      {false, true, "The molecular clock test needs a user tree."},
      {true, false, "Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis."},
  };
  // Each case lacks one precondition and meets the other, so the message shows which check stopped
  // the run.
  for (const auto& c : refused) {
    TClockRun run(c.UserTree, c.Outgroup);
    TMLClockTestThread t;
    run.Launch(t);
    EXPECT_FALSE(run.Success);
    EXPECT_EQ(run.Shown, c.Shown);
    EXPECT_EQ(t.ExceptionName, "HandledException");
  }
}

}  // namespace
}  // namespace orva
