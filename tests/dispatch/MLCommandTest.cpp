// The likelihood command processor with a scripted host: the memory estimate and its questions,
// the size checks, the outgroup prompt, the record of running analyses (each run lowers what it
// raised, also when no thread starts), the routing of finished runs and a stopped bootstrap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "data/MOtuInfo.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MModelFactory.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/ProcessMLTreeCmds.h"
#include "engines/likelihood/MLBootstrapThread.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tree/MPartitionList.h"

namespace orva {
namespace {

const std::vector<std::string> kSeqs = {
    "ACGTACGTAACCGGTTACGTTGCAACGTTGCAAC", "ACGTACGAAACCGGTTACGTTGCAACGTAGCAAC", "ACGAACGTAACCGCTTACGTTGCTACGTTGCAGC",
    "TCGTACGTAACCGGTAACGTAGCAACCTTGCAAC", "TCGTACGTTACCGGTAACGTAGCAACCTTGGAAC", "TCGAACGTTACCGGTAACCTAGCAACCTTGGAAT"};

// The scripted host with the options from the test's tree types on the fixture's data; the taxa
// dialog answers from OutgroupNames (empty: cancelled).
class FakeMLHost : public testing::FakeCommandHost {
 public:
  explicit FakeMLHost(int Taxa = 6) {
    std::vector<testing::TTaxonSpec> taxa;
    for (int i = 0; i < Taxa; ++i) taxa.push_back({"t" + std::to_string(i + 1), kSeqs[static_cast<std::size_t>(i)]});
    Data = testing::MakeRefreshedSeqData(taxa, true);
  }

  std::unique_ptr<TD_InputSeqData> Data;
  std::vector<TTreeType> Types;
  int NumThreads = 1, BootReps = 10;

  TD_InputSeqData* ActiveSeqData() override { return Data.get(); }
  void UseAllTaxa(TAnalysisInfo&) override {}
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption) override {
    Info.MyTreePack = std::make_unique<TTreePack>();
    for (TTreeType t : Types) Info.MyTreePack->AddTreeType(t);
    Info.MyTreePack->BootReps = BootReps;
    Info.MyDistPack = std::make_unique<TDistPack>();
    Info.MyDistPack->AddType(gdOneNuc);
    Info.MyDistPack->AddType(gdJukesCantor);
    Info.SubsetOptions = dsoUseNuc | dsoCompleteDeletion | dsoLikelihoodAnalysis;
    Info.NumThreads = NumThreads;
    Info.OtuInfoAccess = ActiveOtuInfoAccess();
    for (int i = 0; i < Data->OtuInfos->NoOfOtus(); ++i) {
      Info.MyUsedOtuInfos.push_back(Data->OtuInfos->Otu(i));
      Info.MyTaxaNames.push_back(Data->OtuInfos->Otu(i)->Name);
    }
    return true;
  }
  bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption, bool, TTreeType) override {
    Info.UserTreeNewick = "((t1,t2),(t3,(t4,(t5,t6))));";
    return true;
  }
  void Use46SpeciesTree(TAnalysisInfo&) override {}
  void FinishSummary(TAnalysisInfo&) override {}
  // An EP run's output dialog: recorded as reached and cancelled, so nothing is written.
  void SetUpEpOutputs(TEpThreadTerminator& Outputs) override {
    Outputs.PromptUserForOutput = [this](std::string&, bool, int) {
      ++EpOutputsAsked;
      return static_cast<int>(okCancelled);
    };
  }
  int EpOutputsAsked = 0;
  // What the displays received, in order: "explorer", the result page's name or "EpOutput".
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown(Explorers.size(), "explorer");
    shown.insert(shown.end(), Pages.Pages.begin(), Pages.Pages.end());
    shown.insert(shown.end(), static_cast<std::size_t>(EpOutputsAsked), "EpOutput");
    return shown;
  }
  TAnalysisInfo* ShownInfo() {
    if (!Explorers.empty()) return Explorers.back()->AnalysisInfo();
    return Pages.Run ? Pages.Run->Info.get() : nullptr;
  }
};

// Runs Operation through the entry with the given tree types; the memory question never comes up
// for these small runs on a machine that can read its memory.
void RunCommand(FakeMLHost& Host, TDistTreeDlgOption Operation, std::vector<TTreeType> Types) {
  Host.Types = std::move(Types);
  TProcessPack request;
  ProcessMLPhylogenyCommand(Operation, request, Host);
}

// A run of Seqs sequences and Sites sites on Threads threads; Cats gamma categories (0: none).
void SizeRun(TAnalysisInfo& Info, int Seqs, int Sites, int Threads, int Cats, bool Amino) {
  Info.NoOfSeqs = Seqs;
  Info.NoOfSites = Sites;
  Info.NumThreads = Threads;
  Info.MyDistPack = std::make_unique<TDistPack>();
  Info.MyDistPack->AddType(Amino ? gdAmino : gdOneNuc);
  if (Cats > 0) Info.MyDistPack->AddType(gdGamma);
  Info.MyDistPack->NoOfGammaCategories = Cats;
}

TEST(MLCommand, MemoryEstimateIsTheFormulaWorkedByHand) {
  // n 10, s 1,000, 4 categories, nucleotides, 2 threads, NNI: tip 83,517, internal 568,001 and
  // model 19,928 bytes; total 16,231,277; with 5 % 17,042,840.85.
  TAnalysisInfo info;
  SizeRun(info, 10, 1000, 2, 4, false);
  info.MyTreePack = std::make_unique<TTreePack>();
  info.MyTreePack->AddTreeType(ttNNI);
  EXPECT_EQ(EstimateMLMemory(info), 17042841);
  // SPR level 3: 2·3 + 4 working copies per thread instead of 6, 6,816,028 bytes more.
  info.MyTreePack->AddTreeType(ttSPRFast);
  EXPECT_EQ(EstimateMLMemory(info), 24199670);
  // Amino acids, one thread, no gamma (k 20, g 1).
  TAnalysisInfo amino;
  SizeRun(amino, 4, 10, 1, 0, true);
  // tip 320,204 + 233·11 = 322,767; internal 320,204 + 641·11 = 327,255; model Round(2.2 · 23,026)
  // = 50,657; total 6,301,503; with 5 % 6,616,578.15.
  EXPECT_EQ(EstimateMLMemory(amino), 6616578);
}

TEST(MLCommand, MemoryQuestionsAtTheirThresholds) {
  TAnalysisInfo info;
  SizeRun(info, 10, 1000, 2, 4, false);
  AttachAnalysisSummary(info);
  const std::uint64_t e = 17042841;  // divisible by 3: 75 % of 22,723,788 exactly
  struct TCase {
    std::optional<std::uint64_t> Available;
    const char* Tail;  // empty: no question
  };
  const TCase cases[] = {{e * 4 / 3, ""},
                         {e * 4 / 3 - 1, "system performance may suffer. Continue anyway?"},
                         {e * 10 / 9 + 1, "system performance may suffer. Continue anyway?"},
                         {e * 10 / 9 - 1, "this may freeze your system. Continue anyway?"},
                         {std::nullopt, ""}};
  for (const TCase& c : cases) {
    testing::FakeUserDialogs dialogs;
    dialogs.Answers = {mrNo};
    const bool declined = WarnIfMLMemoryInsufficient(info, c.Available);
    EXPECT_EQ(info.AnalysisSummary.get()->MLMemoryRequired, static_cast<std::int64_t>(e));
    if (*c.Tail == 0) {
      EXPECT_FALSE(declined);
      EXPECT_TRUE(dialogs.Shown.empty());
      continue;
    }
    EXPECT_TRUE(declined);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    const double gb = 1024.0 * 1024 * 1024;
    EXPECT_EQ(dialogs.Shown[0].Text, "The analysis will use ~" + FormatFixed(e / gb, 1) + " GB of system RAM and only ~" +
                                         FormatFixed(static_cast<double>(*c.Available) / gb, 1) +
                                         " GB are available so " + c.Tail);
  }
  // Yes goes on, with the progress window shown again.
  TRuntimeProgress progress;
  info.ProgressWindow = &progress;
  testing::FakeUserDialogs dialogs;
  dialogs.Answers = {mrYes};
  EXPECT_FALSE(WarnIfMLMemoryInsufficient(info, e));
  EXPECT_TRUE(progress.GetVisible());
  info.ProgressWindow = nullptr;
}

// The record of running analyses as a pair (multi-threaded, single-threaded likelihood).
std::pair<bool, int> Record() {
  return {RunningAnalyses().MultithreadedCalcIsRunning(), RunningAnalyses().NumSingleThreadedMLAnalyses()};
}

TEST(MLCommand, TooFewSequencesAreRefusedBeforeAnythingRuns) {
  struct TCase {
    int Taxa;
    std::vector<TTreeType> Types;
    const char* Message;
  };
  const TCase cases[] = {
      {2, {ttInferTree, ttNNI}, "At least three sequences are needed for likelihood analysis"},
      {3, {ttInferTree, ttNNI, ttBootstrap}, "At least four taxa are needed for bootstrapping."},
  };
  for (const TCase& c : cases) {
    FakeMLHost host(c.Taxa);
    testing::FakeUserDialogs dialogs;
    RunCommand(host, dtdoMLTree, c.Types);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, c.Message);
    EXPECT_EQ(dialogs.Shown[0].HelpContext, HC_Too_Few_Taxa);
    EXPECT_EQ(PendingAnalysisRuns(), 0);
    EXPECT_EQ(Record(), std::make_pair(false, 0));
  }
}

// Each run lowers exactly what it raised, also when no thread starts after the raise.
TEST(MLCommand, RunningRecordIsLoweredByWhatRaisedIt) {
  THeadlessMainThread main;
  {
    // Both runs hold their marks until their handlers have run on the main thread.
    FakeMLHost host;
    testing::FakeUserDialogs dialogs;
    host.NumThreads = 4;
    RunCommand(host, dtdoMLTree, {ttInferTree, ttNNI});
    host.NumThreads = 1;
    RunCommand(host, dtdoMLTree, {ttInferTree, ttNNI});
    EXPECT_EQ(PendingAnalysisRuns(), 2);
    EXPECT_EQ(Record(), std::make_pair(true, 1));
    WaitForAnalysisRuns();
    EXPECT_EQ(Record(), std::make_pair(false, 0));
    EXPECT_EQ(host.Shown(), std::vector<std::string>({"explorer", "explorer"}));
    // A model test counts as multi-threaded on one thread.
    RunCommand(host, dtdoMLModelTest, {ttModelTest});
    EXPECT_EQ(Record(), std::make_pair(true, 0));
    WaitForAnalysisRuns();
    EXPECT_EQ(Record(), std::make_pair(false, 0));
  }
  // A request no launcher serves ends before the record is raised, naming the operation.
  FakeMLHost none;
  testing::FakeUserDialogs dialogs;
  RunCommand(none, dtdoMLClockTestLocal, {ttClockTest, ttUserTree});
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_NE(dialogs.Shown[0].Text.find("dtdoMLClockTestLocal"), std::string::npos) << dialogs.Shown[0].Text;
  EXPECT_EQ(PendingAnalysisRuns(), 0);
  EXPECT_EQ(Record(), std::make_pair(false, 0));
}

// The taxa dialog's script: cancelled, OK with the taxon of index Outgroup, or OK with none.
std::vector<std::string> Dialog(bool Ok, int Outgroup) {
  if (!Ok) return {};
  return {Outgroup < 0 ? std::string("nobody") : "t" + std::to_string(Outgroup + 1)};
}

TEST(MLCommand, ClockTestAsksForAnOutgroup) {
  const std::string question = "Clock test requires that you specify an outgroup. Do you want to continue?";
  const std::string abort =
      "Molecular clock test requires that an outgroup is defined but it is not. Aborting analysis.";
  struct TCase {
    TModalResult Answer;  // to the question
    bool DialogOk;
    int Outgroup;
    bool Starts;
  };
  const TCase cases[] = {
      {mrCancel, true, 0, false},  // question declined: no dialog
      {mrOk, false, 0, false},     // taxa dialog cancelled: answer 3
      {mrOk, true, -1, false},     // dialog OK without an outgroup: answer 7
      {mrOk, true, 5, true},       // outgroup chosen: answer 1, the test starts
  };
  THeadlessMainThread main;
  for (const TCase& c : cases) {
    FakeMLHost host;
    host.OutgroupNames = Dialog(c.DialogOk, c.Outgroup);
    testing::FakeUserDialogs dialogs;
    dialogs.Answers = {c.Answer};
    RunCommand(host, dtdoMLClockTest, {ttClockTest, ttUserTree});
    ASSERT_GE(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, question);
    EXPECT_EQ(host.OutgroupAsked, c.Answer == mrOk ? 1 : 0);
    EXPECT_EQ(PendingAnalysisRuns(), c.Starts ? 1 : 0);
    if (c.Starts) {
      EXPECT_EQ(Record(), std::make_pair(false, 1));
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 2u);
      EXPECT_EQ(dialogs.Shown[1].Text, abort);
    }
    WaitForAnalysisRuns();
    EXPECT_EQ(Record(), std::make_pair(false, 0));
  }
  // The answers themselves.
  for (const TCase& c : cases) {
    FakeMLHost host;
    host.OutgroupNames = Dialog(c.DialogOk, c.Outgroup);
    TMLRun run;
    run.Info = std::make_unique<TAnalysisInfo>();
    host.GetAnalysisOptions(*run.Info, dtdoMLClockTest);
    run.Info->InitialUsrOperation = dtdoMLClockTest;
    testing::FakeUserDialogs dialogs;
    dialogs.Answers = {c.Answer};
    int answer = 0;
    PromptForOutgroup(run, host, answer);
    EXPECT_EQ(answer, c.Answer != mrOk ? mrCancel : !c.DialogOk ? 3 : c.Outgroup < 0 ? 7 : 1);
  }
  FakeMLHost host;
  TMLRun run;
  run.Info = std::make_unique<TAnalysisInfo>();
  run.Info->InitialUsrOperation = dtdoMLTree;
  int answer = 0;
  EXPECT_THROW(PromptForOutgroup(run, host, answer), EOrvaError);
}

// The whole road on real threads: each finished run reaches its display.
TEST(MLCommand, FinishedRunsReachTheirDisplay) {
  struct TCase {
    TDistTreeDlgOption Operation;
    std::vector<TTreeType> Types;
    const char* Display;
    bool Outgroup;  // the last taxon marked as outgroup in the data beforehand
  };
  const TCase cases[] = {
      {dtdoMLTree, {ttInferTree, ttNNI}, "explorer", false},
      {dtdoMLTree, {ttInferTree, ttNNI, ttBootstrap}, "explorer", false},
      {dtdoMLComputeUserTreeBLens, {ttUserTree, ttBLens}, "explorer", false},
      {dtdoMLInferAncSeq, {ttUserTree, ttAncState}, "explorer", false},
      {dtdoMLTsTvBias, {ttTsTvBias}, "SubstitutionPattern", false},
      {dtdoMLComputePattern, {ttPattern}, "SubstitutionPattern", false},
      {dtdoMLGammRates, {ttGamma}, "SubstitutionPattern", false},
      {dtdoMLModelTest, {ttModelTest}, "ModelTest", false},
      {dtdoMLInferSiteBySiteRates, {ttSiteRates}, "SiteRates", false},
      {dtdoMLClockTest, {ttClockTest, ttUserTree}, "MLClockTest", true},
      {dtdoEpML, {ttUserTree, ttEpML}, "EpOutput", true},
  };
  THeadlessMainThread main;
  for (const TCase& c : cases) {
    FakeMLHost host;
    host.BootReps = 3;
    host.Data->OtuInfos->Otu(5)->IsOutgroup = c.Outgroup;
    testing::FakeUserDialogs dialogs;
    RunCommand(host, c.Operation, c.Types);
    WaitForAnalysisRuns();
    for (const auto& m : dialogs.Shown) ADD_FAILURE() << c.Display << ": " << m.Text;
    ASSERT_EQ(host.Shown().size(), 1u) << c.Display;
    EXPECT_EQ(host.Shown()[0], c.Display);
    EXPECT_EQ(host.OutgroupAsked, 0) << c.Display;
    if (host.EpOutputsAsked > 0) continue;  // the EP thread keeps its run state
    const TAnalysisInfo* info = host.ShownInfo();
    ASSERT_TRUE(info) << c.Display;
    EXPECT_EQ(info->NoOfSeqs, 6);
    if (c.Types.back() == ttBootstrap) {
      EXPECT_EQ(info->ValidReps, 3);
    }
  }
}

// A bootstrap stopped with 80 of 100 replicates still shows the 80.
TEST(MLCommand, StoppedBootstrapShowsItsCompletedReplicates) {
  FakeMLHost host;
  auto run = std::make_unique<TMLRun>();
  run->InitRun(&run->Request, dtdoMLTree, "fixture.fas", "fixture");
  TAnalysisInfo& info = *run->Info;
  host.GetAnalysisOptions(info, dtdoMLTree);
  info.MyTreePack->AddTreeType(ttInferTree);
  info.MyTreePack->AddTreeType(ttBootstrap);
  info.BootReps = 100;
  info.MySeqStrings = kSeqs;
  info.NoOfSeqs = 6;
  info.NoOfSites = static_cast<int>(kSeqs[0].size());
  auto a = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(kSeqs), nullptr,
                                             CreateSubstitutionModel(info, TCheckCancelFunc()), TEngineSettings{});
  a->OptimizeInitialTree(false);
  TTreeData tree(6, true, false, false);
  ASSERT_TRUE(a->GetMLTree(tree));
  info.MyMLAnalyzer.reset(a.release(), MLTreeAnalyzerOps());
  auto parts = new TPartitionList(6, 0);
  for (int r = 0; r < 80; ++r) parts->AddNodeArray(tree.NodeArray(), 1);
  info.MyBootPartitionList.reset(parts, {[](TPartitionList* p) { delete p; }, nullptr});

  TBootstrapMLThread thread;
  thread.SetCancelled(true);
  TMLThreadTerminator terminator(std::move(run), host);
  testing::FakeUserDialogs dialogs;
  terminator.OnThreadDone(thread);
  ASSERT_EQ(host.Shown(), std::vector<std::string>({"explorer"}));
  const TAnalysisInfo& shown = *host.ShownInfo();
  EXPECT_EQ(shown.ValidReps, 80);
  EXPECT_FALSE(thread.Cancelled());
  const TTreeData& result = *shown.MyOriTreeList->Items(0);
  EXPECT_TRUE(result.isStats());
  // The replicate check's notice: 80 of 100.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_NE(dialogs.Shown[0].Text.find("80"), std::string::npos) << dialogs.Shown[0].Text;
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// Likelihood RelTime: an outgroup is required before anything is prepared further; with one the
// timetree thread starts on the user tree and the record goes down after its handler.
TEST(MLCommand, RelTimeNeedsAnOutgroupAndStartsItsThread) {
  THeadlessMainThread main;
  for (bool outgroup : {false, true}) {
    FakeMLHost host;
    host.Data->OtuInfos->Otu(5)->IsOutgroup = outgroup;
    IAnalysisRunObserver* previous = SetAnalysisRunObserver(&host);
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    ProcessMLRelTimeCommand(dtdoRelTimeML, request, host);
    if (!outgroup) {
      ASSERT_EQ(dialogs.Shown.size(), 1u);
      EXPECT_EQ(dialogs.Shown[0].Text, "The timetree analysis requires that an outgroup be defined");
      EXPECT_TRUE(host.Threads.empty());
    } else {
      for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
      ASSERT_EQ(host.Threads.size(), 1u);
      EXPECT_NE(host.Threads[0].find("TRelTimeMLThread"), std::string::npos) << host.Threads[0];
      EXPECT_EQ(Record(), std::make_pair(false, 1));
    }
    WaitForAnalysisRuns();
    EXPECT_EQ(Record(), std::make_pair(false, 0));
    SetAnalysisRunObserver(previous);
  }
}

}  // namespace
}  // namespace orva
