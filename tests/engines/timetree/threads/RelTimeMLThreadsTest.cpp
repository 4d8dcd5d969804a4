/*
 * Runs the maximum likelihood timetree threads on simulated sequences of eight taxa and checks
 * what they write. TRun holds the input and launches a thread; the fit is real, but TFakeCalls
 * usually stands in for the analyser's timetree services, so a test can read which were called, in
 * what order and with which rate ratio. One test uses the real services to check which calibration
 * bound is taken first. Results are read from TAnalysisInfo after the thread has ended, and runs
 * that fail or are stopped must leave the clock values empty.
 */
#include "engines/timetree/threads/MRelTimeMLThreads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MCorrTest.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tests/engines/timetree/threads/TimetreeThreadsTestKit.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::AttachFakeSummary;
using testing::TDeveloperScope;

constexpr const char* kUserTree =
    "(T0:0.3,((T1:0.1,T2:0.12):0.05,(T3:0.2,(T4:0.05,(T5:0.3,(T6:0.1,T7:0.08):0.04):0.1):0.06):0.07):0.1);";

// The analyser's timetree services as a record of the calls, in order.
struct TFakeCalls {
  // One entry per service call, so comparing the whole list also shows that no other service was
  // used.
  std::vector<std::string> Seen;
  std::vector<double> Ratios;
  // Anchoring can fail in two ways, by answering false or by throwing, and the thread reports them
  // differently.
  bool AnchorAnswer = true;
  bool AnchorRaises = false;
  TDivTimesArray AnchorMin, AnchorMax;

  // The lambdas keep a pointer to this object, so it must stay at its address for as long as the
  // thread can call them. In the tests the TRun that holds it is declared before the thread and
  // outlives it.
  TTimetreeAnalyzerCalls Make() {
    TTimetreeAnalyzerCalls c;
    c.ComputeRelTimeTree = [this](TMLTreeAnalyzer&, TTreeData& tree, TNodeTable& table,
                                  const std::vector<std::string>& names, const std::vector<std::string>*, double r) {
      Seen.push_back("reltime " + std::to_string(tree.NoOfOTUs()) + " " + std::to_string(names.size()));
      Ratios.push_back(r);
      table = {"relative table"};
    };
    c.AnchorTimetree = [this](TMLTreeAnalyzer&, TTreeData*, TDivTimesArray& mn, TDivTimesArray& mx, double r) {
      Seen.push_back("anchor");
      Ratios.push_back(r);
      // Recorded before the failure switch is looked at, so the bounds can be checked in the
      // failing cases too.
      AnchorMin = mn;
      AnchorMax = mx;
      if (AnchorRaises)
        throw EOrvaError("Failed to anchor the timetree due to invalid calibrations.", 0, "EAnchorError");
      return AnchorAnswer;
    };
    c.WriteCalibratedNodeTable = [this](TMLTreeAnalyzer&, TNodeTable& table, const std::vector<std::string>&,
                                        const std::vector<std::string>*, const TDivTimesArray&,
                                        const TDivTimesArray&) {
      Seen.push_back("calibrated table");
      table = {"calibrated table"};
    };
    c.WriteSampleTimesNodeTable = [this](TMLTreeAnalyzer&, TNodeTable& table, const std::vector<std::string>&,
                                         const TDivTimesArray& times, const std::vector<std::string>*) {
      Seen.push_back("sample table " + std::to_string(times.size()));
      table = {"sample table"};
    };
    c.GetTimetreeNexusExport = [this](TMLTreeAnalyzer&, const std::vector<std::string>&, bool scale) {
      Seen.push_back(std::string("nexus ") + (scale ? "scaled" : "relative"));
      return std::vector<std::string>{"#NEXUS", scale ? "scaled" : "relative"};
    };
    c.SetCheckConstraints = [this](TMLTreeAnalyzer&, bool v) { Seen.push_back(std::string("check ") + (v ? "on" : "off")); };
    return c;
  }
};

struct TRun {
  TAnalysisInfo Info;
  TFakeCalls Fake;
  testing::TFakeSummary* Summary = nullptr;

  TRun() {
    Info.MySeqStrings = Simulate(8, 400, 11);
    for (int i = 0; i < 8; ++i) Info.MyTaxaNames.push_back("T" + std::to_string(i));
    Info.NoOfSeqs = 8;
    Info.NoOfSites = 400;
    Info.NumThreads = 1;
    Info.MyOriTreeList = testing::TreeListOf(kUserTree, {"T0"});
    Summary = &AttachFakeSummary(Info);
  }

  // Sets what the thread needs before Start and returns only when it has ended, so a test can read
  // Info and Fake without locking. Sample times and calibration bounds belong to the thread object
  // and must be set by the test before this call.
  void Launch(TRelTimeMLThread& t, const TCheckCancelFunc& subProgress = nullptr, bool realCalls = false) {
    t.AnalysisInfo = &Info;
    t.OptimizeAll = true;
    t.Calls = realCalls ? AnalyzerTimetreeCalls() : Fake.Make();
    t.OnSubProgress = subProgress;
    t.ModelFactory = [](TAnalysisInfo& m, const TCheckCancelFunc&) {
      std::unique_ptr<TGammaRateVariationModel> model = std::make_unique<THKYModel>(false, 0, 1);
      // Reads the sequences from the info. A finished run leaves MySeqStrings empty, so one TRun
      // serves for one launch.
      model->SetParamsFromSeqs(m.MySeqStrings);
      return model;
    };
    t.Start();
    t.WaitFor();
  }
};

TEST(TRelTimeMLThread, FitThenTimetreeTablesNexusAndTheClockValues) {
  TRun run;
  TRelTimeMLThread thread;
  run.Launch(thread);
  ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
  EXPECT_TRUE(thread.IsSuccess);
  EXPECT_EQ(run.Fake.Seen, (std::vector<std::string>{"reltime 8 8", "nexus relative"}));
  // No TDeveloperScope is opened here, so the ratio of 20 relies on the developer flag being off.
  EXPECT_EQ(run.Fake.Ratios, std::vector<double>{20.0});
  TAnalysisInfo& m = run.Info;
  EXPECT_EQ(m.RelTimeNodeTable, std::vector<std::string>{"relative table"});
  EXPECT_EQ(m.TimetreeNexusText, (std::vector<std::string>{"#NEXUS", "relative"}));
  // Tree A (with statistics) and tree B (without) of the fit in place of the user tree.
  ASSERT_EQ(m.MyOriTreeList->Count(), 2);
  EXPECT_TRUE(m.MyOriTreeList->Items(0)->isStats());
  EXPECT_FALSE(m.MyOriTreeList->Items(1)->isStats());
  EXPECT_TRUE(m.MyOriTreeList->Items(1)->isSE());
  EXPECT_EQ(m.MyOriTreeList->ValueName, "LogL");
  // Every site has data in every taxon: full coverage of every node, in both trees.
  for (int k = 0; k < 7; ++k) {
    EXPECT_DOUBLE_EQ(m.MyOriTreeList->Items(0)->DataCoverage(k), 1.0) << k;
    EXPECT_DOUBLE_EQ(m.MyOriTreeList->Items(1)->DataCoverage(k), 1.0) << k;
  }
  ASSERT_NE(m.MyMLAnalyzer.get(), nullptr);
  const TMLTreeAnalyzer& a = *m.MyMLAnalyzer.get();
  ASSERT_EQ(a.ModelInfoList().Count(), 2);
  // Index 0 is the fit with the clock and index 1 the one without; the texts checked below depend
  // on this order.
  const TModelInfo& with = *a.ModelInfoList().GetItems(0);
  const TModelInfo& without = *a.ModelInfoList().GetItems(1);
  EXPECT_LT(without.LnL, 0);
  EXPECT_EQ(m.LogLikelihoodWithClock, FloatToStrFixed(with.LnL, 12, 3));
  EXPECT_EQ(m.LogLikelihoodWithoutClock, FloatToStrFixed(without.LnL, 12, 3));
  EXPECT_EQ(m.GammaWithoutClock, FloatToStrFixed(without.Gamma, 12, 2));
  EXPECT_EQ(m.InvarWithClock, FloatToStrFixed(with.Invar, 12, 2));
  EXPECT_EQ(m.FullModelName, with.FullName);
  EXPECT_EQ(thread.Progress, 100);
  EXPECT_EQ(thread.CorrTest, nullptr);  // developer mode only
  EXPECT_TRUE(m.MySeqStrings.empty());  // the analyser holds them now
  EXPECT_EQ(a.CheckCancel, nullptr);    // the thread's callbacks are taken back
}

TEST(TRelTimeMLThread, SampleTimesAndTheRateBound) {
  struct TCase {
    std::size_t Times;
    bool Developer;
    double Bound;
    std::vector<std::string> Calls;
    double Ratio;
  };
  // Without developer mode the bound of 5 is ignored and 20 is used; with it, 0 falls back to 20
  // and 5 is taken. Sample times add one table call between the relative tree and the export.
  const TCase cases[] = {
      {8, false, 5, {"reltime 8 8", "sample table 8", "nexus relative"}, 20},
      {0, true, 0, {"reltime 8 8", "nexus relative"}, 20},
      {0, true, 5, {"reltime 8 8", "nexus relative"}, 5},
  };
  for (const TCase& c : cases) {
    // Gives each case its own number in a failure report: 805, 10 and 15.
    SCOPED_TRACE(c.Times * 100 + c.Developer * 10 + c.Bound);
    TDeveloperScope dev(c.Developer);
    TRun run;
    run.Info.MaxRateRatio = c.Bound;
    TRelTimeMLThread thread;
    thread.SampleTimes.assign(c.Times, 2000.0);
    run.Launch(thread);
    ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
    EXPECT_EQ(run.Fake.Seen, c.Calls);
    EXPECT_EQ(run.Fake.Ratios, std::vector<double>{c.Ratio});
    const std::vector<double>& times = run.Info.MyMLAnalyzer.get()->SampleTimes;
    // Counts matches instead of comparing whole lists, so other entries in the analyser's list do
    // not matter. The expected counts are 8, 0 and 0.
    EXPECT_EQ(std::count(times.begin(), times.end(), 2000.0), static_cast<std::ptrdiff_t>(c.Times));
    // Developer mode also tests the rate correlation of the likelihood tree, with the same bound.
    ASSERT_EQ(thread.CorrTest != nullptr, c.Developer);
    if (c.Developer) {
      // Item 1 is the fitted tree without statistics. The direct test takes the ratio the timetree
      // was given, 20 or 5.
      const auto direct = TReltimeComputer().ComputeCorrTest(*run.Info.MyOriTreeList->Items(1), c.Ratio);
      EXPECT_DOUBLE_EQ(thread.CorrTest->Score, direct->Score);
    }
  }
}

TEST(TRelTimeMLThread, SampleTimesOfAnotherCountEndTheRunNamingBoth) {
  TRun run;
  TRelTimeMLThread thread;
  thread.SampleTimes.assign(5, 2000.0);
  run.Launch(thread);
  EXPECT_EQ(thread.Outcome(), toFailed);
  EXPECT_FALSE(thread.IsSuccess);
  EXPECT_EQ(thread.ExceptionMessage, "There are 5 sample times for 8 sequences; every sequence needs one.");
  // A wrong count ends the run before any timetree service is called.
  EXPECT_TRUE(run.Fake.Seen.empty());
  EXPECT_TRUE(run.Info.LogLikelihoodWithClock.empty());
}

TEST(TRelTimeMLThread, AStopDuringTheFitWritesNothing) {
  TRun run;
  const std::string before = run.Info.MyOriTreeList->OutputNewickTree(0, true, false, 0);
  TRelTimeMLThread thread;
  run.Launch(thread, [](int, const std::string&) { return true; });  // Stop at the first report
  EXPECT_TRUE(thread.Cancelled());
  // Pins only that a stopped run is not reported as finished, whichever other outcome it gets.
  EXPECT_NE(thread.Outcome(), toFinished);
  EXPECT_TRUE(run.Fake.Seen.empty());
  ASSERT_EQ(run.Info.MyOriTreeList->Count(), 1);
  EXPECT_EQ(run.Info.MyOriTreeList->OutputNewickTree(0, true, false, 0), before);
  EXPECT_TRUE(run.Info.LogLikelihoodWithClock.empty());
  EXPECT_TRUE(run.Info.RelTimeNodeTable.empty());
  EXPECT_TRUE(run.Info.TimetreeNexusText.empty());
}

TEST(TAnchoredRelTimeMLThread, MinimaBeforeMaximaAndTheFailureTable) {
  struct TCase {
    bool Answer, Raises, Developer;
    TThreadOutcome Outcome;
    const char* Name;
    const char* Message;
  };
  // The second case differs from the first only by developer mode, which adds a call. A false
  // answer gets a general message under the name "Exception", while a thrown error keeps its own
  // name and text.
  const TCase cases[] = {
      {true, false, false, toFinished, "none", "none"},
      {true, false, true, toFinished, "none", "none"},
      {false, false, false, toFailed, "Exception",
       "Unable to calculate divergence times. Please check the provided calibration constraints"},
      {true, true, false, toFailed, "EAnchorError", "Failed to anchor the timetree due to invalid calibrations."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TDeveloperScope dev(c.Developer);
    TRun run;
    run.Fake.AnchorAnswer = c.Answer;
    run.Fake.AnchorRaises = c.Raises;
    TAnchoredRelTimeMLThread thread;
    // One entry per node: 8 taxa and 7 internal nodes make 15. The two values at index 14 differ,
    // so bounds handed over in the wrong order would show in the comparison below.
    TDivTimesArray mn(15, 0.0), mx(15, 0.0);
    mn[14] = 10;
    mx[14] = 12;
    thread.SetMinTimes(mn);
    thread.SetMaxTimes(mx);
    run.Launch(thread);
    EXPECT_EQ(thread.Outcome(), c.Outcome);
    EXPECT_EQ(thread.ExceptionName, c.Name);
    EXPECT_EQ(thread.ExceptionMessage, c.Message);
    EXPECT_EQ(thread.IsSuccess, c.Outcome == toFinished);
    EXPECT_EQ(run.Fake.AnchorMin, mn);
    EXPECT_EQ(run.Fake.AnchorMax, mx);
    std::vector<std::string> calls;
    // In developer mode constraint checking is switched on before the anchoring. A failed
    // anchoring ends the list there, with neither table nor export after it.
    if (c.Developer) calls.push_back("check on");
    calls.push_back("anchor");
    if (c.Outcome == toFinished) {
      calls.push_back("calibrated table");
      calls.push_back("nexus scaled");
    }
    EXPECT_EQ(run.Fake.Seen, calls);
    if (c.Outcome == toFinished) {
      EXPECT_EQ(run.Info.RelTimeNodeTable, std::vector<std::string>{"calibrated table"});
      EXPECT_FALSE(run.Info.LogLikelihoodWithClock.empty());
    } else {
      // Both failures come after the fit, yet its likelihoods are not written when there is no
      // timetree to go with them.
      EXPECT_TRUE(run.Info.LogLikelihoodWithClock.empty());
    }
  }
}

TEST(TAnchoredRelTimeMLThread, TheAnalyserTakesTheMinimaFirst) {
  // One node bounded to [0.5, 0.6]: anchored, its time lies inside; the bounds swapped cannot hold.
  // The node is the T1-T2 pair, whose branches keep a length in the fit (a node above branches
  // of length 0 takes its children's maxima).
  testing::TTagNexusScope nexus;
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    TRun real;
    // FindMrcaOfNames counts internal nodes from 0, while the bounds are indexed over all nodes,
    // so the 8 taxa are added. A negative result would give an index below 8, which the next line
    // catches.
    const int node = 8 + real.Info.MyOriTreeList->FindMrcaOfNames("T1", "T2");  // an internal index
    ASSERT_GE(node, 8);
    TDivTimesArray low(15, 0.0), high(15, 0.0);
    low[static_cast<std::size_t>(node)] = 0.5;
    high[static_cast<std::size_t>(node)] = 0.6;
    TAnchoredRelTimeMLThread again;
    again.SetMinTimes(swapped ? high : low);
    // Swapped, the node would need a time of at least 0.6 and at most 0.5, which no time can meet.
    again.SetMaxTimes(swapped ? low : high);
    real.Launch(again, nullptr, true);
    if (swapped) {
      EXPECT_EQ(again.Outcome(), toFailed);
      EXPECT_EQ(again.ExceptionMessage.rfind("Failed to anchor the timetree due to invalid calibrations", 0), 0u)
          << again.ExceptionMessage;
      continue;
    }
    ASSERT_EQ(again.Outcome(), toFinished) << again.ExceptionMessage;
    const TMLTreeAnalyzer& a = *real.Info.MyMLAnalyzer.get();
    const double t = a.MLTree()->ReltimeComputer.get()->GetDivTime(node);
    // The slack of 1e-9 lets a time sit on a bound despite rounding.
    EXPECT_GE(t, 0.5 - 1e-9);
    EXPECT_LE(t, 0.6 + 1e-9);
    EXPECT_FALSE(real.Info.RelTimeNodeTable.empty());
  }
}

TEST(TCorrTestMLThread, TestOfTheLikelihoodLengths) {
  TRun run;
  TCorrTestMLThread thread;
  run.Launch(thread);
  ASSERT_EQ(thread.Outcome(), toFinished) << thread.ExceptionMessage;
  ASSERT_NE(thread.CorrTest, nullptr);
  // This thread needs only the branch lengths of the fit, so none of the timetree services is
  // called.
  EXPECT_TRUE(run.Fake.Seen.empty());
  // The fitted tree takes the place of the user tree instead of joining it, so the list keeps one
  // entry.
  ASSERT_EQ(run.Info.MyOriTreeList->Count(), 1);
  const TTreeData& fitted = *run.Info.MyOriTreeList->Items(0);
  EXPECT_TRUE(fitted.isSE());
  // The developer flag is off here, so the default ratio of 20 applies.
  const auto direct = TReltimeComputer().ComputeCorrTest(fitted, 20.0);
  EXPECT_DOUBLE_EQ(thread.CorrTest->R2, direct->R2);
  EXPECT_DOUBLE_EQ(thread.CorrTest->Score, direct->Score);
  std::string p;
  direct->GetPValueString(p);
  EXPECT_EQ(run.Summary->Statistics, (std::vector<std::string>{"CorrTest Score=" + FormatScientific(direct->Score, 3),
                                                               "CorrTest P-value=" + p}));
  EXPECT_FALSE(run.Info.LogLikelihoodWithoutClock.empty());
  EXPECT_EQ(thread.Progress, 100);
}

}  // namespace
}  // namespace orva
