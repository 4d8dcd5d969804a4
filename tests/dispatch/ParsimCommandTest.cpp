/*
 * Drives the parsimony command and its completion handler through a scripted host, from the
 * options to the display of the result. A test fills the host's fields, and the command then asks
 * it for data, options and perhaps a user tree before handing over a thread with its launch
 * record. The host either runs that thread to its end or calls its completion handler directly, so
 * the run is back in the host before the command returns. Messages land in a fake dialog object,
 * which each test creates before calling the command. The last test leaves out the command and
 * gives the handler a prepared run and a thread that was never started.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MErrorMessages.h"
#include "engines/parsimony/MCNISearchThread.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
#include "engines/parsimony/MParsimCommand.h"
#include "engines/parsimony/MParsimSearchThread.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/engines/parsimony/ParsimTestData.h"

namespace orva {
namespace {
using testdata::TreeLikeData;

// A scripted host: options from a tree pack given by the test, the active data from the fixture,
// a start that records (and, when asked, runs the thread to its end in place).
class FakeParsimHost : public IParsimCommandHost {
 public:
  std::unique_ptr<TD_InputSeqData> Data;
  std::vector<TTreeType> Types;
  // The fraction shows how the factor becomes a whole number: the launches are expected to hold 2,
  // where rounding would give 3.
  double SearchFactor = 2.7;
  // A RandSeed of -1 stands for no seed set; the run then has to pick one and write it back.
  int SearchLevel = 5, RandomAddReps = 7, BootReps = 6, MaxTrees = 0, RandSeed = -1;
  bool Amino = false, CancelOptions = false, CancelUserTree = false, RunThreads = false;
  std::string UserNewick;

  std::vector<TParsimLaunch> Launches;
  std::vector<std::string> StartedClasses;
  std::unique_ptr<TParsimRun> Shown;
  bool ShownBootstrap = false;
  int Summaries = 0, Enabled = 0;
  TTreePack* Pack = nullptr;
  // Points into the current run and is not owned, so it may be read only while that run is alive.
  TRuntimeProgress* Progress = nullptr;

  TD_InputSeqData* ActiveSeqData() override { return Data.get(); }
  std::string ActiveDataFileName() override { return "fixture.fas"; }
  std::string ActiveDataTitle() override { return "fixture"; }
  void UseAllTaxa(TAnalysisInfo&) override {}
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption) override {
    // Noted before the cancel check, so the window is known for every call that gets as far as the
    // options.
    Progress = Info.ProgressWindow;
    if (CancelOptions) return false;
    Info.MyTreePack = std::make_unique<TTreePack>();
    TTreePack& p = *Info.MyTreePack;
    for (TTreeType t : Types) p.AddTreeType(t);
    p.SearchFactor = SearchFactor;
    p.SearchLevel = SearchLevel;
    p.RandomAddReps = RandomAddReps;
    p.BootReps = BootReps;
    p.MaxTrees = MaxTrees;
    p.RandSeed = RandSeed;
    // A weight other than 1 is stored so that the launch test can show that it does not reach the
    // run.
    p.TvWeight = 3;
    Pack = &p;
    Info.SubsetOptions = (Amino ? dsoUseAmino : dsoUseNuc) | dsoPairwiseDeletion;
    Info.NumThreads = 2;
    for (int i = 0; i < Data->OtuInfos->NoOfOtus(); ++i) Info.MyUsedOtuInfos.push_back(Data->OtuInfos->Otu(i));
    return true;
  }
  bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption, bool) override {
    if (CancelUserTree) return false;
    Info.UserTreeNewick = UserNewick;
    for (int i = 0; i < Data->OtuInfos->NoOfOtus(); ++i) Info.MyTaxaNames.push_back(Data->OtuInfos->Otu(i)->Name);
    return true;
  }
  void Use46SpeciesTree(TAnalysisInfo&) override {}
  void FinishSummary(TAnalysisInfo&) override { ++Summaries; }
  // Takes over the run, which keeps the info and its trees available to the test after the command
  // has returned.
  void ShowMPTreeResult(std::unique_ptr<TParsimRun> Run) override { Shown = std::move(Run); }
  void ShowMPBootstrapResult(std::unique_ptr<TParsimRun> Run) override {
    Shown = std::move(Run);
    ShownBootstrap = true;
  }
  void EnableAncestorActions() override { ++Enabled; }
  // The launch record is copied before the thread does anything, so it can be checked whatever
  // becomes of the run. The thread itself is destroyed when this method returns.
  void StartThread(std::unique_ptr<TORVAThread> Thread, const TParsimLaunch& Launch) override {
    Launches.push_back(Launch);
    StartedClasses.push_back(Launch.ThreadClass);
    if (RunThreads) {
      // Waiting is needed because the thread object goes away at the end of this method.
      Thread->Start();
      Thread->WaitFor();  // no main thread here: the completion handler ran before this returns
    } else {
      // Not run: the handler hands the (empty) result over, so the run is freed exactly once.
      Thread->OnTerminate(*Thread);
    }
  }
};

// Names the taxa t1, t2 and so on in the order of the rows; Nuc must match the alphabet of the
// sequences.
std::unique_ptr<TD_InputSeqData> Fixture(const std::vector<std::string>& Seqs, bool Nuc = true) {
  std::vector<testing::TTaxonSpec> taxa;
  for (std::size_t i = 0; i < Seqs.size(); ++i) taxa.push_back({"t" + std::to_string(i + 1), Seqs[i]});
  return testing::MakeRefreshedSeqData(taxa, Nuc);
}

// Turns the state codes of the shared generator into letters, so the same kind of tree-like data
// can go in through the sequence fixture.
std::vector<std::string> TreeLikeStrings(int n, int m, unsigned seed) {
  const std::string letters = "ATCG";
  std::vector<std::string> out;
  for (auto& row : TreeLikeData(n, m, seed)) {
    std::string s;
    // The position of the lowest set bit picks the letter: 1 gives A, 2 gives T, 4 gives C and 8
    // gives G. Each code needs one of its lowest four bits set, as a zero would index far beyond
    // the string.
    for (std::uint32_t c : row) s += letters[static_cast<std::size_t>(std::countr_zero(c))];
    out.push_back(s);
  }
  return out;
}

// Both launch tables over both state widths: the thread class and what it was given.
TEST(ParsimCommandTest, LaunchTablesChooseTheThreadAndItsSettings) {
  // One row holds the tree types chosen and the expected launch; the same settings are expected
  // with and without bootstrap, where only the thread class and BootReps change.
  struct TCase {
    std::vector<TTreeType> Types;
    std::string Search, Bootstrap;
    bool TBR;
    int Level, Factor, Reps;
  };
  // The first two rows show that SPR wins when SPR and TBR are both chosen. Rows four to six show
  // the mix of the two CNI types: min-mini brings the factor and drops the random addition
  // replicates, while the search level is passed on only if ttDtSearch is present.
  const std::vector<TCase> cases = {
      {{ttSPR, ttTBR}, "TMPTreeSearchThread", "TBootstrapMPTreeSearchThread", false, 5, 0, 7},
      {{ttTBR}, "TMPTreeSearchThread", "TBootstrapMPTreeSearchThread", true, 5, 0, 7},
      {{ttBranchBound}, "TBranchBoundSearchThread", "TBootstrapBranchBoundSearchThread", false, 0, 0, 0},
      {{ttDtSearch, ttMPMinMini}, "TMiniMini_CNISearchThread", "TBootstrapMiniMini_CNISearchThread", false, 5, 2, 0},
      {{ttDtSearch}, "TRBA_CNISearchThread", "TBootstrapRBA_CNISearchThread", false, 5, 0, 7},
      {{ttMPMinMini}, "TMiniMini_CNISearchThread", "TBootstrapMiniMini_CNISearchThread", false, 0, 2, 0},
  };
  const auto nuc = TreeLikeStrings(6, 30, 3);
  // Sites 1, 4, 5, 8 and 9 each have two residues shared by at least two taxa, so this data passes
  // the check for informative sites.
  const std::vector<std::string> amino = {"ACDEFGHIKL", "ACDEFGHIKL", "ACDWWGHIKL", "ACDWWGHYYL", "MCDWWGHYYL", "MCDEFGHYYL"};
  for (bool bootstrap : {false, true})
    for (bool isAmino : {false, true})
      for (const TCase& c : cases) {
        // A fresh host for each of the 2 x 2 x 6 = 24 combinations keeps launches and results from
        // mixing.
        FakeParsimHost host;
        host.Data = Fixture(isAmino ? amino : nuc, !isAmino);
        host.Amino = isAmino;
        host.Types = c.Types;
        if (bootstrap) host.Types.push_back(ttBootstrap);
        TProcessPack request;
        testing::FakeUserDialogs dialogs;
        ProcessParsimTreeCommand(dtdoMPTree, request, host);
        const std::string what = c.Search + (bootstrap ? " bootstrap" : "") + (isAmino ? " amino" : " nuc");
        EXPECT_TRUE(dialogs.Shown.empty()) << what << ": " << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);
        ASSERT_EQ(host.Launches.size(), 1u) << what;
        const TParsimLaunch& l = host.Launches[0];
        EXPECT_EQ(l.ThreadClass, bootstrap ? c.Bootstrap : c.Search) << what;
        // Amino acid states need the 32-bit sets, while nucleotides fit into 8 bits.
        EXPECT_EQ(l.Width, isAmino ? 32 : 8) << what;
        // A branch and bound launch is compared by class, width and replicates only; its row holds
        // zeros for the other settings merely as fillers.
        if (c.Search != "TBranchBoundSearchThread") {
          EXPECT_EQ(l.IsTBR, c.TBR) << what;
          EXPECT_EQ(l.SearchLevel, c.Level) << what;
          EXPECT_EQ(l.SearchFactor, c.Factor) << what;
          EXPECT_EQ(l.NoOfReps, c.Reps) << what;
        }
        // The pack always holds 6 replicates, so the 0 proves that they are passed on only when
        // ttBootstrap is chosen.
        EXPECT_EQ(l.BootReps, bootstrap ? 6 : 0) << what;
        // The thread was not run here; the result is present because the host called the
        // completion handler itself.
        ASSERT_TRUE(host.Shown) << what;
        // The pack was given a weight of 3, yet a run without a weighting choice must work with 1.
        EXPECT_EQ(host.Shown->Info->TvWeight, 1) << what;
        EXPECT_EQ(host.ShownBootstrap, bootstrap) << what;
      }
}

// A dialog seam that notes the progress window's option lines when a message is shown (the run
// is freed right after).
class OptionsAtMessage : public testing::FakeUserDialogs {
 public:
  FakeParsimHost* Host = nullptr;
  std::vector<std::string> Options;
  // Copies the lines before passing the request on, so they outlive the window. Without a host, or
  // before the options were asked for, the list stays empty.
  TModalResult ShowMessageDialog(const TMessageRequest& r) override {
    if (Host && Host->Progress) Options = Host->Progress->AnalysisOptions();
    return FakeUserDialogs::ShowMessageDialog(r);
  }
};

bool HasSitesLine(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.find("No. of Sites") != std::string::npos) return true;
  return false;
}

TEST(ParsimCommandTest, DataChecksInOrderAndCancelsEndQuietly) {
  // SitesLine tells whether the progress window already listed the number of sites when the
  // message appeared, which fixes the order of the check and that entry.
  struct TCase {
    std::string Name;
    std::vector<std::string> Seqs;
    bool CancelOptions, CancelTree;
    std::string Message;  // empty: nothing shown
    int Help;
    bool SitesLine;
  };
  // In the singletons case every site has just one deviating taxon, so no second state is shared
  // by two taxa. The two cancel cases use data that is informative at all four sites, so nothing
  // but the cancel can end them.
  const std::vector<TCase> cases = {
      // Three taxa never share two states pairwise at a site: the informative-site check comes first.
      {"three taxa", {"RRA", "YYA", "AAC"}, false, false, "There are no parsimony informative sites", HC_No_Common_Sites, false},
      {"singletons only", {"AAAA", "CAAA", "AGAA", "AATA", "AAAC"}, false, false, "There are no parsimony informative sites",
       HC_No_Common_Sites, false},
      {"options cancelled", {"AACC", "AACC", "CCAA", "CCAA"}, true, false, "", 0, false},
      {"user tree cancelled", {"AACC", "AACC", "CCAA", "CCAA"}, false, true, "", 0, false},
  };
  for (const TCase& c : cases) {
    FakeParsimHost host;
    host.Data = Fixture(c.Seqs);
    host.Types = {ttSPR};
    // The user tree type is what makes the command ask for a tree file, and so reach the second
    // place where the user can cancel.
    if (c.CancelTree) host.Types.push_back(ttUserTree);
    host.CancelOptions = c.CancelOptions;
    host.CancelUserTree = c.CancelTree;
    OptionsAtMessage dialogs;
    dialogs.Host = &host;
    TProcessPack request;
    ProcessParsimTreeCommand(dtdoMPTree, request, host);
    EXPECT_TRUE(host.Launches.empty()) << c.Name;
    EXPECT_FALSE(host.Shown) << c.Name;
    // A cancel must leave no message at all, so there is no text or help context to compare.
    if (c.Message.empty()) {
      EXPECT_TRUE(dialogs.Shown.empty()) << c.Name;
      continue;
    }
    ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Name;
    EXPECT_EQ(dialogs.Shown[0].Text, c.Message) << c.Name;
    EXPECT_EQ(dialogs.Shown[0].HelpContext, c.Help) << c.Name;
    EXPECT_EQ(HasSitesLine(dialogs.Options), c.SitesLine) << c.Name;
  }
}

TEST(ParsimCommandTest, RefusedPacksAreShownAndNothingStarts) {
  for (auto [types, message] : std::vector<std::pair<std::vector<TTreeType>, std::string>>{
           {{ttSPR, ttWtParsim}, "Weighted parsimony is not available; please run the analysis without it."},
           {{ttNJ}, "No parsimony search method was chosen - this is a bug"}}) {
    FakeParsimHost host;
    // The data is usable, so the refusal can come only from the chosen tree types: weighted
    // parsimony in the first case, a type that is no parsimony search in the second.
    host.Data = Fixture(TreeLikeStrings(6, 30, 4));
    host.Types = types;
    testing::FakeUserDialogs dialogs;
    TProcessPack request;
    ProcessParsimTreeCommand(dtdoMPTree, request, host);
    EXPECT_TRUE(host.Launches.empty());
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].Text, message);
  }
}

// Whole runs: the seed written back when none was set, the trees handed over, ValidReps the
// merged replicates; a given seed is kept.
TEST(ParsimCommandTest, RunsReachTheResultDisplay) {
  for (bool bootstrap : {false, true})
    for (TTreeType search : {ttSPR, ttBranchBound}) {
      FakeParsimHost host;
      host.Data = Fixture(TreeLikeStrings(7, 40, 5));
      host.Types = {search};
      if (bootstrap) host.Types.push_back(ttBootstrap);
      // The threads really run here, and the host waits for each, so the results can be read
      // directly after the command.
      host.RunThreads = true;
      // The plain searches start without a seed and the bootstraps with 17, which covers both the
      // choice of a new seed and the keeping of a given one.
      host.RandSeed = bootstrap ? 17 : -1;
      testing::FakeUserDialogs dialogs;
      TProcessPack request;
      ProcessParsimTreeCommand(dtdoMPTree, request, host);
      ASSERT_TRUE(host.Shown) << search << bootstrap;
      EXPECT_TRUE(dialogs.Shown.empty());
      TAnalysisInfo& info = *host.Shown->Info;
      EXPECT_GE(info.MyOriTreeList->Count(), 1);
      EXPECT_GT(info.MyTreePack->RandSeed, 0);
      // The seed used by the thread and the one stored in the pack must agree, or the run could
      // not be repeated from its recorded options.
      EXPECT_EQ(host.Launches[0].RunSeed, info.MyTreePack->RandSeed);
      if (bootstrap) {
        EXPECT_EQ(info.MyTreePack->RandSeed, 17);
        EXPECT_TRUE(host.ShownBootstrap);
        // All six replicates asked for in the pack were merged, as nothing stopped the run.
        EXPECT_EQ(info.ValidReps, 6);
      }
    }
}

// The completion handler's outcomes: the display or message, the summary closed on failure, the
// run freed exactly once (ASan) whichever way.
TEST(ParsimCommandTest, TerminatorOutcomes) {
  // Summaries and Enabled are the expected numbers of calls to the host's FinishSummary and
  // EnableAncestorActions.
  struct TCase {
    std::string Name, Exception, Message;
    bool Cancel, KeepReps, Tulox;
    std::string Shown;  // text expected in the one message, empty for none
    bool Result;
    int Summaries, Enabled;
  };
  // The summary is closed by the handler only after an error, not after a cancel or a shown
  // result. The ancestor actions come back only where Tulox is set and no result is shown, as in
  // the second and fourth rows. A cancelled run counts as a result only if its completed
  // replicates are to be kept.
  const std::vector<TCase> cases = {
      {"finished", "none", "none", false, false, false, "", true, 0, 0},
      {"out of memory", "EOutOfMemory", "no room", false, false, true, "allocate sufficient memory", false, 1, 1},
      {"other error", "EOrvaError", "boom", false, false, false, "Oh no! An error has occurred: boom", false, 1, 0},
      {"cancelled", "none", "none", true, false, true, "", false, 0, 1},
      {"stopped, replicates kept", "none", "none", true, true, false, "", true, 0, 0},
  };
  const auto codes = TreeLikeData(6, 30, 6);
  for (const TCase& c : cases) {
    FakeParsimHost host;
    auto run = std::make_unique<TParsimRun>();
    run->Info = std::make_unique<TAnalysisInfo>();
    run->Progress = std::make_unique<TRuntimeProgress>();
    // The info only points to the window that the run owns, so both have to stay together in one
    // run.
    run->Info->ProgressWindow = run->Progress.get();
    run->Info->IsTuloxAnalysis = c.Tulox;
    run->Info->MyTreePack = std::make_unique<TTreePack>();
    run->Info->MyTreePack->AddTreeType(ttSPR);
    run->Info->MyTreePack->AddTreeType(ttBootstrap);
    run->BootstrapPartitions = std::make_unique<TPartitionList>(6, 0);
    run->SeqList = codes;
    TTreeList list;
    // Created while run still owns its data, since run is null after the move below. The list
    // stands before the thread so that it is destroyed after it.
    TBootstrapMPTreeSearchThread thread(&list, run->SeqList, 30, 8, 1, 50, 1e12);
    thread.ExceptionName = c.Exception;
    thread.ExceptionMessage = c.Message;
    thread.UseCompletedReps = c.KeepReps;
    // The thread is never started; Terminate only marks it as stopped, which is the state the
    // handler looks at.
    if (c.Cancel) thread.Terminate();
    testing::FakeUserDialogs dialogs;
    (new TParsimThreadTerminator(std::move(run), host))->OnThreadDone(thread);
    EXPECT_EQ(static_cast<bool>(host.Shown), c.Result) << c.Name;
    if (host.Shown) {
      // No replicate was added to the partition list, so the count taken from it is 0, also in the
      // row that keeps completed replicates.
      EXPECT_EQ(host.Shown->Info->ValidReps, 0) << c.Name;
    }
    EXPECT_EQ(host.Summaries, c.Summaries) << c.Name;
    EXPECT_EQ(host.Enabled, c.Enabled) << c.Name;
    if (c.Shown.empty()) {
      EXPECT_TRUE(dialogs.Shown.empty()) << c.Name;
    } else {
      ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Name;
      // Only a part of the text is looked for, so the wording around it may differ from row to
      // row.
      EXPECT_NE(dialogs.Shown[0].Text.find(c.Shown), std::string::npos) << c.Name << ": " << dialogs.Shown[0].Text;
    }
  }
}

}  // namespace
}  // namespace orva
