// The IQ-TREE wizard's steps with its collaborators scripted: the steps it emits, the messages it
// shows, the analysis info it keeps, and the launch (NEXUS copy, local run, remote submission).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/MRuntimeProgress.h"
#include "dispatch/MAnalysisWizard.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MIQTreeLaunch.h"
#include "dispatch/MRunRegistry.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/dispatch/WizardFakes.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using namespace orva::testing;

// Drives a TAnalysisWizard through its steps with fakes for the host, the dialogs and the remote
// jobs, and checks what it emits, shows and keeps. The set-up puts scripted preferences in the
// global slot and hooks OnStep, so that step numbers gather in steps. Tests put data in place with
// ActiveData, call wizard steps and compare steps, Texts and the analysis info. The launch tests
// then follow the data into a NEXUS copy and on to the fake remote jobs, or to a fake IQ-TREE
// under LocalRunFixture, whose background runs must be waited for before results are read.
struct WizardFixture : ::testing::Test {
  ScratchFolder folder;
  WizardHost host;
  FakeUserDialogs messages;
  FakeFileDialogs files;
  FakeHtmlOptionsDialog opener;
  FakeRemoteJobs jobs;
  THeadlessAnalysisPrefs prefs;
  // Swaps the scripted preferences into the global slot and keeps the old pointer for the
  // destructor to put back. It has to stand after prefs, because members are initialised in the
  // order they are declared.
  IAnalysisPrefs* previousPrefs = SetAnalysisPrefs(&prefs);
  // Not owned. It points at the dialog handed to the wizard, so it is null until the wizard asks
  // for one and good only while that dialog lives.
  ScriptedOptionsDialog* options = nullptr;
  // Declared before wizard and so destroyed after it, since the wizard holds a plain pointer to
  // this pack.
  TProcessPack pack;
  std::unique_ptr<TAnalysisWizard> wizard = std::make_unique<TAnalysisWizard>();
  std::vector<int> steps;

  WizardFixture() {
    // The main window's set-up order.
    wizard->OnStep = [this](std::uint8_t s) { steps.push_back(s); };
    wizard->OptionsDialogMaker = [this] {
      auto d = std::make_unique<ScriptedOptionsDialog>();
      // Taken before the move below, which leaves d empty.
      options = d.get();
      return std::unique_ptr<IAppOptionsDialog>(std::move(d));
    };
    pack.AddProcessType(ppMLIQTree);
    pack.CommandCaption = "Tree Inference (IQ-TREE)";
    wizard->ProcessPack = &pack;
    wizard->SetAnalysisType(dtdoMLIQTree);
    wizard->SetWizardMode(kWizardModeIQTree);
    wizard->TreeInference = true;
  }
  ~WizardFixture() override { SetAnalysisPrefs(previousPrefs); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const TMessageRequest& r : messages.Shown) t.push_back(r.Text);
    return t;
  }
};

// The info gets an existing but empty tree list and no taxon names. TreeStep relies on this: with
// no names to match, a tree over other taxa can be loaded.
TEST_F(WizardFixture, InitAnalysisInfoPreparesNoTaxa) {
  ActiveData data(folder, host, "data.orv");
  ASSERT_TRUE(wizard->InitAnalysisInfo());
  TAnalysisInfo* info = wizard->AnalysisInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->DataFilename, data.File);
  EXPECT_EQ(info->InitialUsrOperation, dtdoMLIQTree);
  EXPECT_EQ(info->MyProcessPack, &pack);
  ASSERT_TRUE(info->MyOriTreeList);
  EXPECT_EQ(info->MyOriTreeList->Count(), 0);
  EXPECT_TRUE(info->MyTaxaNames.empty());
  ASSERT_NE(info->ProgressWindow, nullptr);
  EXPECT_EQ(info->ProgressWindow->DataTitle(), "the data");
}

// With no answer queued in files, the file dialog counts as cancelled. Step numbers add up over
// the test, so the failed load leaves 0 and the good one appends 6.
TEST_F(WizardFixture, TreeStep) {
  ActiveData data(folder, host, "data.orv");
  wizard->InitAnalysisInfo();
  // Cancelled: the loader's log after the message, and the tree step again.
  EXPECT_FALSE(wizard->LoadTree());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Failed to load tree: No tree file specified\n"});
  EXPECT_EQ(steps, std::vector<int>{0});
  // Any valid Newick loads: no taxa are prepared.
  files.Answers.push_back(folder.Write("other.nwk", "((p:1,q:1):1,(r:1,s:1):1);"));
  EXPECT_TRUE(wizard->LoadTree());
  EXPECT_EQ(steps, (std::vector<int>{0, 6}));
  EXPECT_EQ(wizard->AnalysisInfo()->UserTreeFile, folder.File("other.nwk"));
  EXPECT_EQ(wizard->AnalysisType(), dtdoMLIQTree);
  // A successful load also makes the tree's folder the one the next file dialog starts from.
  EXPECT_EQ(LastDialogFolder(), folder.Path().string());
}

// Without data the wizard answers false at once and leaves the rest to callbacks, which the fake
// opener stores so that the test can fire them by hand.
TEST_F(WizardFixture, SequenceDataStep) {
  // No data: the opening dialog's cancel shows step 1 again, its opened data step 0.
  host.Ensure = false;
  EXPECT_FALSE(wizard->LoadSequenceData());
  EXPECT_EQ(steps, std::vector<int>{1});
  ASSERT_EQ(opener.CancelCallbacks.size(), 1u);
  opener.CancelCallbacks[0]();
  opener.DoneCallbacks[0]();
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 0}));
  // A wizard gone before the dialog answers is not called.
  wizard.reset();
  // The stored callback outlives the wizard here. It must notice that and do nothing, so steps
  // keeps its three entries.
  opener.DoneCallbacks[0]();
  EXPECT_EQ(steps.size(), 3u);

  wizard = std::make_unique<TAnalysisWizard>();
  // The new wizard has none of the fixture's set-up, so at least the step hook must be set again
  // for steps to be filled.
  wizard->OnStep = [this](std::uint8_t s) { steps.push_back(s); };
  host.Ensure = true;
  steps.clear();
  // Data that are no sequences.
  EXPECT_FALSE(wizard->LoadSequenceData());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Maximum Likelihood Analysis requires sequence data."});
  EXPECT_EQ(steps, std::vector<int>{1});
  // From here there are active sequences, so the same call that was just refused now emits step 0
  // and makes the analysis info.
  ActiveData data(folder, host, "data.orv");
  EXPECT_TRUE(wizard->LoadSequenceData());
  EXPECT_EQ(steps, (std::vector<int>{1, 0}));
  EXPECT_NE(wizard->AnalysisInfo(), nullptr);
}

// Both calls return true, so the return value does not tell a cancel from an accept; the emitted
// step does, 6 for cancelled and 5 for accepted.
TEST_F(WizardFixture, AnalysisSettingsStep) {
  ActiveData data(folder, host, "data.orv");
  // Reset with the data kept, the tree skipped: a new info with no tree file, then the preferences.
  wizard->InitAnalysisInfo();
  wizard->Reset();
  EXPECT_EQ(wizard->AnalysisInfo(), nullptr);
  // One scripted answer only: the first showing is cancelled and the second is accepted.
  prefs.Results = {mrCancel};
  EXPECT_TRUE(wizard->ChooseAnalysisSettings());
  ASSERT_NE(wizard->AnalysisInfo(), nullptr);
  EXPECT_EQ(wizard->AnalysisInfo()->UserTreeFile, "");
  EXPECT_EQ(prefs.Showings, 1);
  EXPECT_EQ(steps, std::vector<int>{6});  // cancelled: offered again
  EXPECT_TRUE(wizard->ChooseAnalysisSettings());
  EXPECT_EQ(steps, (std::vector<int>{6, 5}));
  EXPECT_TRUE(messages.Shown.empty());
}

// Two sequences are too few for both settings steps, but they stop differently: the IQ-TREE step
// shows a message and returns false, the preferences step raises EOrvaError. Neither emits a step.
TEST_F(WizardFixture, TooFewSequencesStopWithoutAStep) {
  ActiveData data(folder, host, "data.orv", true, 2);
  EXPECT_FALSE(wizard->ChooseIQTreeSettings());
  EXPECT_EQ(Texts(), (std::vector<std::string>{kIQTreeTooFewSequences}));
  // The preferences refuse two taxa themselves (their warning, then a silent stop for the window).
  EXPECT_THROW(wizard->ChooseAnalysisSettings(), EOrvaError);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(CheckIQTreeData(), kIQTreeTooFewSequences);
}

// Setting one flag clears the other, and each call emits step 4, so the choice can be changed by
// simply calling the other setter.
TEST_F(WizardFixture, RunTypeFlagsAreNeverBothSet) {
  EXPECT_TRUE(wizard->SetRunLocal());
  EXPECT_TRUE(wizard->RunLocally());
  EXPECT_FALSE(wizard->RunOnServer());
  EXPECT_TRUE(wizard->SetRunOnServer());
  EXPECT_FALSE(wizard->RunLocally());
  EXPECT_TRUE(wizard->RunOnServer());
  EXPECT_EQ(steps, (std::vector<int>{4, 4}));
}

TEST_F(WizardFixture, IQTreeSettingsStep) {
  {
    ActiveData data(folder, host, "data.orv");
    wizard->SetRunLocal();
    // Drops the step 4 that SetRunLocal has just emitted, so that only the settings steps are
    // compared below.
    steps.clear();
    // This first call makes the dialog. Only after it does options point at something that can be
    // scripted.
    ASSERT_TRUE(wizard->ChooseIQTreeSettings());
    options->Results = {mrCancel};
    // Cancelled: the launch step all the same, with no settings.
    ASSERT_TRUE(wizard->ChooseIQTreeSettings());
    EXPECT_TRUE(wizard->IQTreeSettings().empty());
    EXPECT_EQ(steps, (std::vector<int>{7, 7}));
    EXPECT_EQ(wizard->IQTreeDataType(), kIQTreeNucleotide);
    options->Edits = {{"Specify a seed for the run (-seed)", "-"},
                      {"Specify a seed for the run (-seed)", "7"},
                      {"Redo analysis and overwrite all output files (-redo)", "-"},
                      {"Redo analysis and overwrite all output files (-redo)", "Yes"}};
    ASSERT_TRUE(wizard->ChooseIQTreeSettings());
    const TStringList& s = wizard->IQTreeSettings();
    EXPECT_NE(std::find(s.begin(), s.end(), "-seed=7"), s.end()) << ::testing::PrintToString(s);
    // A switch is a line of its own, kept by the cleaning before the run.
    EXPECT_NE(std::find(s.begin(), s.end(), "-redo"), s.end()) << ::testing::PrintToString(s);
    EXPECT_NE(std::find(s.begin(), s.end(), "-st=DNA"), s.end()) << ::testing::PrintToString(s);
    // The count covers the three calls above, which shows that the wizard keeps one dialog and
    // shows it again instead of making a new one each time.
    EXPECT_EQ(options->Showings, 3);  // once per step
  }
  // The nucleotide data went out of scope with the block above. The data type has to be worked out
  // anew from the active data and not kept from the earlier call.
  ActiveData protein(folder, host, "protein.orv", false);
  ASSERT_TRUE(wizard->ChooseIQTreeSettings());
  EXPECT_EQ(wizard->IQTreeDataType(), kIQTreeAminoAcid);
}

TEST_F(WizardFixture, LaunchOfAnotherAnalysisTypeRaises) {
  wizard->SetAnalysisType(dtdoRelTimeML);
  try {
    wizard->LaunchAnalysis();
    // Reached only if nothing was thrown. FAIL records the failure and returns from the test, so
    // the handler below does not see it.
    FAIL() << "no exception";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Invalid reltime method called");
  }
}

// The copy takes the data's name without its last extension, plus the first free number from 0 and
// ".nex". With data.orv and data0.orv present, 0 is passed over although data0.nex is free, which
// gives data1.nex.
TEST(IQTreeLaunchRules, NexusCopyNames) {
  ScratchFolder folder;
  struct Case {
    const char* what;
    std::vector<const char*> present;
    const char* data;
    const char* copy;  // empty: no copy
  };
  const Case cases[] = {
      {"free name", {"data.orv"}, "data.orv", "data0.nex"},
      {"data0.orv beside it, no data1.orv", {"data.orv", "data0.orv"}, "data.orv", "data1.nex"},
      {"NEXUS already", {"x.nexus.orv"}, "x.nexus.orv", ""},
      {"NEXUS anywhere in the name", {"a.nex.fas"}, "a.nex.fas", ""},
      {"someone's data0.nex is kept", {"data.orv", "data0.nex"}, "data.orv", "data1.nex"},
      {"dots in the name", {"my.data.fas"}, "my.data.fas", "my.data0.nex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since files left from one case would use up numbers in the next.
    ScratchFolder f;
    for (const char* p : c.present) f.Write(p, "x");
    const std::string got = IQTreeNexusCopyName(f.File(c.data));
    EXPECT_EQ(got, *c.copy ? f.File(c.copy) : "");
  }
}

TEST(IQTreeLaunchRules, SettingsLinesAndCleaning) {
  // A word after a flag becomes its value unless it is a flag itself. A leading dash is not enough
  // to decide: "-5" is a number and joins "-seed", while "-bnni" starts a line of its own.
  EXPECT_EQ(IQTreeSettingLines({"-st", "DNA", "-redo", "-seed", "-5", "-pers", ".5", "-bnni"}),
            (TStringList{"-st=DNA", "-redo", "-seed=-5", "-pers=.5", "-bnni"}));
  struct Case {
    TStringList in, out;
  };
  // A line goes when the part before or after its "=" is empty or blank, as in "-nt= " and " =x".
  // A line with no "=" is a switch and stays.
  const Case cases[] = {
      {{"-m=HKY", "-seed=1", "-nt= "}, {"-m=HKY", "-seed=1"}},  // the last removed, the earlier examined
      {{"-m=", "-seed=1", "-nt="}, {"-seed=1"}},
      {{"=5", " =x", "-redo"}, {"-redo"}},  // a switch keeps its place
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The cleaning edits its argument in place, and the case must stay unchanged for the failure
    // text.
    TStringList s = c.in;
    CleanIQTreeSettings(s);
    EXPECT_EQ(s, c.out) << ::testing::PrintToString(c.in);
  }
}

// Statuses 1, 5 and 8 have texts of their own, 2, 7 and 9 share one, and 0 gives no message. The
// unlisted 12 gives an empty text too, so an empty text does not prove success.
TEST(IQTreeLaunchRules, ExitStatusMessages) {
  EXPECT_EQ(IQTreeExitStatusMessage(0), "");
  EXPECT_EQ(IQTreeExitStatusMessage(1), "Error-Alignment Failed: IQTREE application did not produce any output!");
  for (int s : {2, 7, 9})
    EXPECT_EQ(IQTreeExitStatusMessage(s), "Error-Alignment Failed: An error has occurred during the Alignment Process.");
  // A search allowed to match at position 0 only, so this compares just the start of the message
  // and leaves its remainder open.
  EXPECT_EQ(IQTreeExitStatusMessage(5).rfind("Alignment failed. IQTREE needs more memory than you specified.", 0), 0u);
  EXPECT_EQ(IQTreeExitStatusMessage(8), "Error-Alignment Failed: IQTREE has encountered a Fatal Exception.");
  EXPECT_EQ(IQTreeExitStatusMessage(12), "");
}

// Runs as a remote launch, so no local program is needed to see the copy being written.
TEST_F(WizardFixture, NexusCopyOfProteinData) {
  ActiveData data(folder, host, "prot.fas", false);
  wizard->SetRunOnServer();
  EXPECT_TRUE(wizard->LaunchIQTree());
  const std::string copy = folder.File("prot0.nex");
  const std::string text = ReadWholeFile(copy);
  EXPECT_NE(text.find("DATATYPE=PROTEIN"), std::string::npos) << text;
  // NEXUS puts a name with blanks or apostrophes in single quotes and doubles an apostrophe inside
  // it, so "it's one" becomes 'it''s one'.
  EXPECT_NE(text.find("'it''s one' MKLVAAGHWE"), std::string::npos) << text;
  EXPECT_EQ(host.FileName, copy);
  // The host and the sequence data must both move to the copy, or later steps would disagree about
  // which file is active.
  EXPECT_EQ(D_InputSeqData()->FileName, copy);
  EXPECT_EQ(ReadWholeFile(data.File), "original bytes\n");
}

TEST_F(WizardFixture, RemoteRun) {
  ActiveData data(folder, host, "data.orv");
  wizard->SetRunOnServer();
  // Cancel at the login submits nothing and sets the badge back.
  jobs.LoginOk = false;
  EXPECT_FALSE(wizard->LaunchIQTree());
  EXPECT_TRUE(jobs.Submitted.empty());
  EXPECT_EQ(jobs.Logins, std::vector<std::string>{"IQTREE_XSEDE"});
  jobs.LoginOk = true;
  EXPECT_TRUE(wizard->LaunchIQTree());
  // The second launch found the copy active: no further copy.
  EXPECT_EQ(jobs.Submitted, std::vector<std::string>{folder.File("data0.nex")});
  EXPECT_FALSE(fs::exists(folder.File("data1.nex")));
  // Only the last four calls count, which leaves out what the set-up recorded. The first launch
  // made three of them: file name, badge on, badge off after the cancelled login. The second adds
  // only the badge, as the file name is already the copy's.
  const std::vector<std::string> calls(host.Calls.end() - 4, host.Calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"SetDataFileName " + folder.File("data0.nex"), "SetJobBadgeImage 3 1",
                                             "SetJobBadgeImage 3 0", "SetJobBadgeImage 3 1"}));
  EXPECT_TRUE(messages.Shown.empty());
}

struct LocalRunFixture : WizardFixture {
  ScratchFolder bin;
  ScopedPath path{bin.Path().string()};
  THeadlessMainThread mainThread;
  ~LocalRunFixture() override {
    // This body runs before members and the base are destroyed, so a run still going in the
    // background cannot outlast the folders and fakes it uses.
    WaitForAnalysisRuns();
    ::unsetenv("FAKE_IQ");
  }
};

// The bin folder is left without a fake IQ-TREE here. The launch must stop before a run or a link
// exists, hence both counts of zero.
TEST_F(LocalRunFixture, NoIQTreeShowsTheInstallationMessageAndStartsNothing) {
  ActiveData data(folder, host, "data.orv");
  wizard->SetRunLocal();
  EXPECT_FALSE(wizard->LaunchAnalysis());
  EXPECT_EQ(Texts(), std::vector<std::string>{kIQTreeMissing});
  EXPECT_EQ(PendingAnalysisRuns(), 0);
  EXPECT_EQ(TAppLink::LiveLinkCount(), 0);
}

TEST_F(LocalRunFixture, DataNeitherNucleotideNorProtein) {
  WriteFakeIQTree(bin);
  ActiveData data(folder, host, "data.orv");
  // Both type flags are cleared after the data were set up. The fake program is installed, so the
  // message can only come from the data type.
  D_InputSeqData()->IsNuc = D_InputSeqData()->IsAmino = false;
  wizard->SetRunLocal();
  EXPECT_FALSE(wizard->LaunchAnalysis());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Invalid data type."});
  EXPECT_EQ(PendingAnalysisRuns(), 0);
}

TEST_F(LocalRunFixture, AFailingIQTreeReportsItsOwnErrorAndTheDataStay) {
  WriteFakeIQTree(bin);
  ::setenv("FAKE_IQ", "fail", 1);
  ActiveData data(folder, host, "data.orv");
  wizard->SetRunLocal();
  wizard->SetIQTreeSettings({"-seed=1", "-nt="});
  // False does not mean that nothing was started: a local launch returns false for this failing
  // run and for the successful one below alike. The outcome arrives later, as a message or as
  // silence.
  EXPECT_FALSE(wizard->LaunchAnalysis());
  WaitForAnalysisRuns();
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text, std::string(kIQTreeAbnormalEnd) +
                                        "External process finished with exit code 2\nERROR: Alignment file is broken");
  // The launch has cleaned the wizard's own settings: "-nt=" has no value and is gone.
  EXPECT_EQ(wizard->IQTreeSettings(), TStringList{"-seed=1"});
  EXPECT_EQ(ReadWholeFile(data.File), "original bytes\n");
  EXPECT_TRUE(fs::exists(folder.File("data0.nex")));
  EXPECT_EQ(TAppLink::LiveLinkCount(), 0);  // the run and its folder are gone
}

TEST_F(LocalRunFixture, ASuccessfulRunShowsNothingAndOutlivesTheWizard) {
  WriteFakeIQTree(bin);
  ActiveData data(folder, host, "data.orv");
  wizard->SetRunLocal();
  EXPECT_FALSE(wizard->LaunchAnalysis());
  wizard.reset();  // the main window may free the wizard while IQ-TREE runs
  WaitForAnalysisRuns();
  // The streamed text is evaluated only when the expectation fails, that is when there is a first
  // message to read.
  EXPECT_TRUE(messages.Shown.empty()) << messages.Shown[0].Text;
  EXPECT_EQ(ReadWholeFile(folder.File("data0.nex.iqtree")), "done\n");
}

TEST_F(LocalRunFixture, TheResultCallbackFreesTheRunAndItsFolder) {
  WriteFakeIQTree(bin);
  auto run = std::make_unique<TIQTreeLocalRun>();
  run->Link = std::make_unique<TIQTreeLink>();
  // Copied now, because the link that holds the name is destroyed with the run.
  const std::string runFolder = run->Link->TempDir;
  ASSERT_TRUE(fs::is_directory(runFolder));
  std::ofstream(runFolder + "left.txt") << "x";  // something IQ-TREE left behind
  // Ownership passes to the callback. The folder must go even though it is not empty.
  IQTreeLinkResultCallback(std::move(run));
  EXPECT_FALSE(fs::exists(runFolder));
  EXPECT_EQ(TAppLink::LiveLinkCount(), 0);
  EXPECT_TRUE(messages.Shown.empty());
  IQTreeLinkResultCallback(nullptr);  // nothing to free
}

}  // namespace
}  // namespace orva
