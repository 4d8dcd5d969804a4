// The likelihood analysis threads: outcomes (finished, stopped, failed with class and message),
// the analyser's single owner, the sub-progress relay, callbacks taken back, the user-tree fit
// with its options (flags, support values, outgroups, clock tree) and the model test.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MHKYModel.h"
#include "engines/likelihood/MLTreeAnalyzeThread.h"
#include "engines/likelihood/MModelTestThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MModelInfo.h"
#include "engines/likelihood/MProteinModels.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/engines/likelihood/LikelihoodTestData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

const char* const kTree = "((T0:0.1,T1:0.1):0.05,(T2:0.1,T3:0.1):0.05,(T4:0.1,T5:0.1):0.05);";

// A user-tree run over six simulated taxa.
struct TRun {
  TAnalysisInfo Info;
  TRuntimeProgress Progress;
  int ModelsMade = 0;

  explicit TRun(const std::string& newick = kTree, bool protein = false) {
    Info.MySeqStrings = Simulate(6, 300, 7, protein ? "ARNDCQEGHILKMFPSTWYV" : "ACGT");
    for (int i = 0; i < 6; ++i) Info.MyTaxaNames.push_back("T" + std::to_string(i));
    Info.NoOfSeqs = 6;
    Info.NumThreads = 1;
    Info.MLBLensFilter = -1;
    Info.InitialUsrOperation = dtdoMLComputeUserTreeBLens;
    Info.MyTreePack = std::make_unique<TTreePack>();
    Info.MyTreePack->AddTreeType(ttUserTree);
    Info.UserTreeNewick = newick;
  }

  // The launcher's steps; the fake handler records what the completion handler relies on and,
  // as the real one does, clears the analyser slot after a cancelled run or frees the run state's
  // analyser after a failed one.
  struct TSeen {
    bool Ran = false;
    bool Canceled = false;
    int ReturnValue = -1;
    TThreadOutcome Outcome = toRunning;
    std::string ExceptionName, ExceptionMessage;
  };
  TSeen Seen;
  TSeen& Launch(TMLTreeThread& t, bool protein = false) {
    TSeen& seen = Seen;
    t.AnalysisInfo = &Info;
    t.ModelFactory = [this, protein](TAnalysisInfo& m, const TCheckCancelFunc&) {
      ++ModelsMade;
      std::unique_ptr<TGammaRateVariationModel> model;
      if (protein)
        model = std::make_unique<TLGModel>(false, 0, true, 1);
      else
        model = std::make_unique<THKYModel>(false, 0, 1);
      model->SetParamsFromSeqs(m.MySeqStrings);
      return model;
    };
    t.SetProgressDlg(&Progress);
    t.ShowProgress = true;
    t.OnTerminate = [&seen, this](TORVAThread& th) {
      auto& ml = dynamic_cast<TMLTreeThread&>(th);
      seen.Ran = true;
      seen.Canceled = ml.Cancelled();
      seen.ReturnValue = ml.ReturnValue();
      seen.Outcome = ml.Outcome();
      seen.ExceptionName = ml.ExceptionName;
      seen.ExceptionMessage = ml.ExceptionMessage;
      if (seen.Outcome != toFailed && seen.Canceled) Info.MyMLAnalyzer.reset();
    };
    Progress.SetThread(&t);
    t.Start();
    t.WaitFor();
    Progress.SetThread(nullptr);
    return seen;
  }
};

enum TScript { sNothing, sSilentAbort, sOutOfMemory, sCancelThenError };

// The base's outcomes, with a Search that builds the analyser as the real threads do and then
// does what the script says.
class TScriptedThread : public TMLTreeThread {
 public:
  explicit TScriptedThread(TScript s) : Script(s) {}
  ~TScriptedThread() override { StopAndWait(); }
  TScript Script;
  bool Searched = false;

 protected:
  bool Initialize() override {
    BuildAnalyzer(nullptr);
    StoreAnalyzerInRunState();
    return true;
  }
  void Search() override {
    Searched = true;
    Initialize();
    switch (Script) {
      case sNothing: break;
      case sSilentAbort: throw SilentAbort();
      case sOutOfMemory: throw std::bad_alloc();
      case sCancelThenError:
        SetCancelled(true);
        Terminate();
        throw EOrvaError("Something else went wrong");
    }
  }
};

TEST(MLAnalyzeThread, OutcomesAndTheAnalyserOwner) {
  struct TCase {
    const char* Name;
    TScript Script;
    bool TerminateFirst;
    bool Canceled;
    TThreadOutcome Outcome;
    const char* ExceptionName;
    bool KeptByRunState;
  };
  const TCase cases[] = {
      {"terminated before it starts", sNothing, true, true, toStopped, "none", false},
      {"silent abort", sSilentAbort, false, true, toStopped, "none", false},
      {"out of memory", sOutOfMemory, false, false, toFailed, "EOutOfMemory", true},
      {"cancel, then another exception", sCancelThenError, false, true, toFailed, "Exception", true},
      {"completed", sNothing, false, false, toFinished, "none", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun run;
    TRun::TSeen seen;
    {
      TScriptedThread t(c.Script);
      if (c.TerminateFirst) t.Terminate();
      seen = run.Launch(t);
      EXPECT_EQ(t.Searched, !c.TerminateFirst);
    }  // the launcher frees the thread after the handler ran
    EXPECT_TRUE(seen.Ran);
    EXPECT_EQ(seen.Canceled, c.Canceled);
    EXPECT_EQ(seen.ReturnValue, c.Outcome == toFinished ? 0 : 1);
    EXPECT_EQ(seen.Outcome, c.Outcome);
    EXPECT_EQ(seen.ExceptionName, c.ExceptionName);
    if (c.Script == sOutOfMemory) {
      EXPECT_EQ(seen.ExceptionMessage, "Out of memory");
    }
    if (c.Script == sCancelThenError) {
      EXPECT_EQ(seen.ExceptionMessage, "Something else went wrong");
    }
    // The analyser outlives the thread with the run state, or is gone with nothing freed twice.
    EXPECT_EQ(run.Info.MyMLAnalyzer.get() != nullptr, c.KeptByRunState);
    if (run.Info.MyMLAnalyzer) {
      EXPECT_EQ(run.Info.MyMLAnalyzer.get()->GetNoOfSeqs(), 6);
    }
  }
}

TEST(MLAnalyzeThread, CompletedFitLeavesAnOptimisedAnalyserWithoutCallbacks) {
  TRun run;
  TRun::TSeen seen;
  {
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    seen = run.Launch(t);
  }
  EXPECT_EQ(seen.Outcome, toFinished);
  EXPECT_EQ(seen.ReturnValue, 0);
  EXPECT_FALSE(seen.Canceled);
  TMLTreeAnalyzer* a = run.Info.MyMLAnalyzer.get();
  ASSERT_NE(a, nullptr);
  EXPECT_LT(a->GetLogLikelihood(), 0);
  EXPECT_FALSE(a->CheckCancel);
  EXPECT_FALSE(a->CheckAbortFunc);
  ASSERT_NE(a->MLTree(), nullptr);
  EXPECT_FALSE(a->MLTree()->CheckCancel);
  EXPECT_FALSE(a->GetModel()->OnProgress);
  ASSERT_NE(run.Info.MyOriTreeList, nullptr);
  EXPECT_EQ(run.Info.MyOriTreeList->Count(), 1);
  EXPECT_EQ(run.Progress.RunStatusValue("Status"), "Optimizing tree");
  EXPECT_EQ(run.ModelsMade, 1);
}

TEST(MLAnalyzeThread, LogLikelihoodRowOnlyOnceComputed) {
  EXPECT_EQ(TMLTreeThread::LogLikelihoodText(0.0), "");
  EXPECT_EQ(TMLTreeThread::LogLikelihoodText(-1234.56789), "-1234.5679");
  EXPECT_EQ(TMLTreeThread::LogLikelihoodText(-123456789.123456789), "-123456789.1230");
}

double FitLogL(const std::string& newick, bool blens, bool params) {
  TRun run(newick);
  TMLTreeAnalyzeThread t;
  t.IsOptimizeBLens = blens;
  t.IsOptimizeParams = params;
  const auto seen = run.Launch(t);
  EXPECT_EQ(seen.Outcome, toFinished) << seen.ExceptionMessage;
  return run.Info.MyMLAnalyzer ? run.Info.MyMLAnalyzer.get()->GetLogLikelihood() : 0;
}

TEST(MLAnalyzeThread, FlagsAndSupportValues) {
  const double both = FitLogL(kTree, true, true);
  const double none = FitLogL(kTree, false, false);
  const double blens = FitLogL(kTree, true, false);
  EXPECT_LT(none, 0);
  EXPECT_GT(blens, none + 1e-3);  // with no flag the tree is initialised only
  EXPECT_GE(both, blens - 1e-6);
  // Support values must not fix the branches they sit on.
  const double supported =
      FitLogL("((T0:0.1,T1:0.1)95:0.05,(T2:0.1,T3:0.1)80:0.05,(T4:0.1,T5:0.1)70:0.05);", true, true);
  EXPECT_NEAR(supported, both, 1e-6);
}

TEST(MLAnalyzeThread, SubProgressAnswerCancelsOnce) {
  TRun run;
  int calls = 0;
  TRun::TSeen seen;
  {
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    t.OnSubProgress = [&](int, const std::string&) { return ++calls, true; };
    seen = run.Launch(t);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen.Canceled);
  EXPECT_EQ(seen.ReturnValue, 1);
  EXPECT_EQ(seen.ExceptionName, "none");
  EXPECT_FALSE(run.Info.MyMLAnalyzer);  // released once by the slot
}

TEST(MLAnalyzeThread, BadUserTreesFailWithTheirMessage) {
  struct TCase {
    const char* Newick;
    const char* Message;
  };
  const TCase cases[] = {
      {"((T0,T1),(T2;", ""},
      {"((T0,T1),(T2,T3),(T4,X9));", "The user tree names the taxon \"X9\", which the data do not hold."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Newick);
    testing::FakeUserDialogs dialogs;
    TRun run(c.Newick);
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    const auto seen = run.Launch(t);
    EXPECT_EQ(seen.Outcome, toFailed);
    EXPECT_FALSE(seen.Canceled);
    EXPECT_EQ(seen.ReturnValue, 1);
    EXPECT_EQ(seen.ExceptionName, "Exception");
    EXPECT_FALSE(seen.ExceptionMessage.empty());
    if (*c.Message) {
      EXPECT_EQ(seen.ExceptionMessage, c.Message);
    }
    EXPECT_FALSE(t.ReportCompletion());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error has occurred: " + seen.ExceptionMessage);
    // Nothing of the run state is lost.
    EXPECT_EQ(run.Info.MySeqStrings.size(), 6u);
    EXPECT_EQ(run.Info.MyTaxaNames.size(), 6u);
  }
}

TEST(MLAnalyzeThread, OutgroupMarking) {
  {
    TRun run;
    run.Info.InitialUsrOperation = dtdoEpML;
    const std::vector<std::string> groups = {"T0=OUTGROUP", "T1=ingroup", "Nobody=outgroup"};
    TMLTreeAnalyzeThread t;
    t.GroupNames = &groups;
    ASSERT_EQ(run.Launch(t).Outcome, toFinished);
    const TTreeData& tree = *run.Info.MyOriTreeList->Items(0);
    EXPECT_TRUE(tree.IsOutgroupMember(0));
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(tree.IsOutgroupMember(i)) << i;
  }
  {
    TRun run;
    run.Info.InitialUsrOperation = dtdoMLInferAncSeqTulox;
    TMLTreeAnalyzeThread t;
    ASSERT_EQ(run.Launch(t).Outcome, toFinished);
    const TTreeData& tree = *run.Info.MyOriTreeList->Items(0);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(tree.IsOutgroupMember(i)) << i;
  }
}

TEST(MLAnalyzeThread, ClockTreeGoesFirstWithTheRateRatioCap) {
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer);
    TRun run;
    run.Info.MyTreePack->AddTreeType(ttClock);
    run.Info.MaxRateRatio = 50;
    double ratio = 0;
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    t.DeveloperMode = developer;
    t.MakeClockTree = [&](TMLTreeAnalyzer& a, TTreeData& c, double r) {
      ratio = r;
      EXPECT_TRUE(a.IsGlobalClock);
      EXPECT_EQ(a.ClockOption, 0);
      for (double& b : c.BLenArray()) b = 0.25;  // recognisable
    };
    ASSERT_EQ(run.Launch(t).Outcome, toFinished);
    EXPECT_EQ(ratio, developer ? 50.0 : 20.0);
    EXPECT_EQ(run.Info.ClockType, ctGlobal);
    EXPECT_EQ(run.Info.ClockLevel, clNoStdErr);
    EXPECT_TRUE(run.Info.IsClockTree);
    ASSERT_EQ(run.Info.MyOriTreeList->Count(), 1);
    EXPECT_EQ(run.Info.MyOriTreeList->Items(0)->BLen(0), 0.25);
  }
  // The analyser's own clock tree through the seam (the launcher marks the outgroup): every tip
  // at the same depth, the non-clock fit kept.
  TRun run;
  run.Info.MyTreePack->AddTreeType(ttClock);
  TMLTreeAnalyzeThread t;
  t.IsOptimizeBLens = t.IsOptimizeParams = true;
  t.MakeClockTree = [](TMLTreeAnalyzer& a, TTreeData& c, double r) {
    c.SetIsOutgroupMember(5, true);
    a.MakeClockTree(c, r);
  };
  ASSERT_EQ(run.Launch(t).Outcome, toFinished);
  const TTreeData& c = *run.Info.MyOriTreeList->Items(0);
  std::vector<int> parent(11, -1);
  for (int i = 0; i < 5; ++i) {
    parent[static_cast<std::size_t>(c.NodeArray()[static_cast<std::size_t>(i)].des1)] = 6 + i;
    parent[static_cast<std::size_t>(c.NodeArray()[static_cast<std::size_t>(i)].des2)] = 6 + i;
  }
  std::vector<double> depth;
  for (int leaf = 0; leaf < 6; ++leaf) {
    double d = 0;
    for (int x = leaf; parent[static_cast<std::size_t>(x)] >= 0; x = parent[static_cast<std::size_t>(x)]) d += c.BLen(x);
    depth.push_back(d);
  }
  for (double d : depth) EXPECT_NEAR(d, depth[0], 1e-9 * depth[0]);
  EXPECT_NE(run.Info.MyMLAnalyzer.get()->NonClockTree(), nullptr);
}

TEST(MLAnalyzeThread, ModelTestThread) {
  for (bool protein : {false, true}) {
    SCOPED_TRACE(protein);
    TRun run(kTree, protein);
    run.Info.MyTreePack = std::make_unique<TTreePack>();  // no user tree
    run.Info.MLInitialTreesMethod = 0;
    bool sawProtein = !protein;
    int threads = 0;
    std::string statusAtStart;
    TModelTestThread t(nullptr, 3);
    t.RunModelTest = [&](TMLTreeAnalyzer& a, bool p, int n) {
      sawProtein = p;
      threads = n;
      statusAtStart = run.Progress.RunStatusValue("Status");
      EXPECT_EQ(a.RuntimeProgress, &run.Progress);
      EXPECT_TRUE(a.CheckCancel);
      a.ModelInfoList().Add(std::make_unique<TModelInfo>());
    };
    const auto seen = run.Launch(t, protein);
    EXPECT_EQ(seen.Outcome, toFinished) << seen.ExceptionMessage;
    EXPECT_EQ(sawProtein, protein);
    EXPECT_EQ(threads, 3);
    EXPECT_EQ(statusAtStart, "Making initial tree");
    TMLTreeAnalyzer* a = run.Info.MyMLAnalyzer.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ModelInfoList().Count(), 1);
    EXPECT_FALSE(a->CheckCancel);
    EXPECT_FALSE(a->GetModel()->OnProgress);
    EXPECT_EQ(a->RuntimeProgress, nullptr);
  }
  {
    // An initial-tree method the tree pack refuses fails the run with the pack's message.
    TRun run;
    run.Info.MLInitialTreesMethod = 2;
    TModelTestThread t(nullptr, 1);
    t.RunModelTest = [](TMLTreeAnalyzer&, bool, int) {};
    const auto seen = run.Launch(t);
    EXPECT_EQ(seen.Outcome, toFailed);
    EXPECT_NE(seen.ExceptionMessage, "none");
  }
}

TEST(MLAnalyzeThread, ModelTestThreadRecordsEqualTheDirectCall) {
  // The launcher's real model test on 2 workers against the analyser called directly on 1; the
  // candidates take the run's category count (4), not the analyser's default.
  TRun run;
  run.Info.MyTreePack = std::make_unique<TTreePack>();
  run.Info.MyDistPack = std::make_unique<TDistPack>();
  run.Info.MyDistPack->NoOfGammaCategories = 4;
  TModelTestThread t(nullptr, 2);
  t.RunModelTest = [](TMLTreeAnalyzer& a, bool protein, int n) {
    a.SetNoOfThreads(n);
    if (protein) a.TestProteinModels(n);
    else a.TestDNAModels(n);
  };
  ASSERT_EQ(run.Launch(t).Outcome, toFinished) << run.Seen.ExceptionMessage;
  const TMLTreeAnalyzer* viaThread = run.Info.MyMLAnalyzer.get();
  ASSERT_NE(viaThread, nullptr);

  auto model = std::make_unique<THKYModel>(false, 0, 1);
  model->SetParamsFromSeqs(run.Info.MySeqStrings);
  TMLTreeAnalyzer direct(std::make_unique<TSeqStrings>(run.Info.MySeqStrings), nullptr, std::move(model),
                         {.NoOfGammaCats = 4});
  direct.OtuNames = &run.Info.MyTaxaNames;
  direct.TestDNAModels(1);

  const TModelInfoList& got = viaThread->ModelInfoList();
  const TModelInfoList& want = direct.ModelInfoList();
  ASSERT_EQ(got.Count(), 24);
  ASSERT_EQ(want.Count(), 24);
  for (int i = 0; i < 24; ++i) {
    const TModelInfo& g = *got.GetItems(i);
    const TModelInfo& w = *want.GetItems(i);
    SCOPED_TRACE(w.ModelName);
    EXPECT_EQ(g.ModelName, w.ModelName);
    EXPECT_EQ(g.NoOfParams, w.NoOfParams);
    EXPECT_EQ(g.NoOfRates, w.NoOfRates);
    EXPECT_EQ(g.LnL, w.LnL);
    EXPECT_EQ(g.BIC, w.BIC);
    EXPECT_EQ(g.Gamma, w.Gamma);
    EXPECT_EQ(g.Invar, w.Invar);
  }
  int withGamma = 0;
  for (int i = 0; i < 24; ++i)
    if (got.GetItems(i)->NoOfRates > 1) {
      EXPECT_EQ(got.GetItems(i)->NoOfRates, 4);
      ++withGamma;
    }
  EXPECT_EQ(withGamma, 12);  // the +G and +G+I candidates
}

TEST(MLAnalyzeThread, MainThreadWaitingWhileTheWorkerSynchronises) {
  testing::FakeMainThread main;
  TRun run;
  int subCalls = 0;
  {
    TMLTreeAnalyzeThread t;
    t.IsOptimizeBLens = t.IsOptimizeParams = true;
    t.OnSubProgress = [&](int, const std::string&) { return ++subCalls, false; };
    run.Launch(t);
    RunMainThreadQueue();  // the completion handler is queued for the main thread
  }
  EXPECT_TRUE(run.Seen.Ran);
  EXPECT_EQ(run.Seen.Outcome, toFinished);
  EXPECT_GE(subCalls, 1);
  EXPECT_FALSE(run.Progress.RunStatusValue("Log Likelihood").empty());
}

}  // namespace
}  // namespace orva
