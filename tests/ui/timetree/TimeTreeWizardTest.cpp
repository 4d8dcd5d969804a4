// The timetree wizard driven step by step as its window would drive it, with scripted dialogs and
// recording launchers: each creator's road to the launch, and the wizard rows of the edge cases.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include "core/OrvaConsts.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/timetree/TimeTreeWizardFakes.h"
#include "ui/timetree/TTimeTreeWizard.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::FakeWizardEnv;
using testing::WizardMainHost;

// A wizard as a creator sets it up, recording the steps it reports.
struct Harness {
  // Sets up the wizard in the order a creator uses, with the recorder attached before the run is
  // prepared. The first step is asked for and not reported through OnStep, so it is kept apart in
  // step.
  explicit Harness(TTimeTreeWizardCreator Creator, bool SeqData = true) {
    host.SeqData = SeqData;
    wizard.Configure(Creator);
    wizard.SetProcessPack(&request);
    wizard.OnStep = [this](TTimeTreeWizardStep s) { steps.push_back(s); };
    if (SeqData && !wizard.IsBLensOnly()) wizard.InitAnalysisInfo();
    step = wizard.FirstStep();
  }
  // The step now shown: the last one reported, or the first step while nothing has been reported.
  TTimeTreeWizardStep Last() const { return steps.empty() ? step : steps.back(); }
  // Runs the operation of the step shown, as the window's button would.
  void Press() {
    // Read once before the call, as the operation itself reports new steps.
    const TTimeTreeWizardStep now = Last();
    switch (now) {
      case twsLoadSeqData: wizard.LoadSequenceData(); break;
      case twsLoadTree: wizard.LoadTree(); break;
      case twsSelectOutgroup:
        // Branch-length modes have no taxa from sequence data, so the outgroup is chosen among the
        // names in the tree.
        if (wizard.IsBLensOnly())
          wizard.SelectOutgroupFromTreeTaxa();
        else
          wizard.SelectOutgroupFromTaxaList();
        break;
      case twsSpecifyCalibrations: wizard.SpecifyCalibrations(); break;
      case twsChooseSettings: wizard.ChooseAnalysisSettings(); break;
      case twsLaunch: wizard.LaunchAnalysis(); break;
      default: break;
    }
  }
  WizardMainHost host;
  FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog page;
  FakeWizardEnv env;
  TProcessPack request;
  // Declared after env and request, whose addresses it is given, so both are still there when it
  // is destroyed.
  TTimeTreeWizard wizard{&env};
  std::vector<TTimeTreeWizardStep> steps;
  TTimeTreeWizardStep step;
};

// deleteLater only posts an event. Sending the deferred deletions here frees such objects at once
// without an event loop, so a test can then check that a window is gone.
void FreeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each main-window configuration walks its transitions to the launch; the launcher receives the
// type, the outgroup, the sequences and (for branch lengths) the rate ratio typed.
TEST(TimeTreeWizard, EveryCreatorReachesItsLauncher) {
  struct Row {
    TTimeTreeWizardCreator Creator;
    std::vector<TTimeTreeWizardStep> Path;  // steps shown after each press, from the first
    const char* Launcher;
    TDistTreeDlgOption Type;
    int Seqs;
  };
  // Timetree rows pass through the calibrations; the correlation test and EP go from the outgroup
  // to the settings. Branch-length rows launch with 0 sequences, the others with the 6 of the
  // data.
  const Row rows[] = {
      {twcRelTimeBLens, {twsSelectOutgroup, twsSpecifyCalibrations, twsChooseSettings, twsLaunch}, "RelTimeBLens",
       dtdoRelTimeBLens, 0},
      {twcRelTimeML, {twsSelectOutgroup, twsSpecifyCalibrations, twsChooseSettings, twsLaunch}, "RelTimeML",
       dtdoRelTimeML, 6},
      {twcRelTimeLS, {twsSelectOutgroup, twsSpecifyCalibrations, twsChooseSettings, twsLaunch}, "RelTimeLS",
       dtdoRelTimeLS, 6},
      {twcCorrTestBLens, {twsSelectOutgroup, twsChooseSettings, twsLaunch}, "CorrTestBLens", dtdoCorrTestBlens, 0},
      {twcCorrTestML, {twsSelectOutgroup, twsChooseSettings, twsLaunch}, "CorrTestML", dtdoCorrTestML, 6},
      {twcEpCalculation, {twsSelectOutgroup, twsChooseSettings, twsLaunch}, "EP", dtdoEpML, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Launcher);
    Harness h(r.Creator);
    // Both answers are scripted for all rows, and a mode uses only the ones it asks for.
    h.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    h.dialogs.InputAnswers = {std::string("30")};
    EXPECT_EQ(h.step, twsLoadTree);
    h.Press();
    // For RelTimeML the press above loads the tree. Then the loop presses at the outgroup, steps
    // over the calibrations, presses at the settings and finally at the launch, so the last entry
    // of Path starts the run.
    for (TTimeTreeWizardStep expected : r.Path) {
      ASSERT_EQ(h.Last(), expected) << "after " << h.steps.size() << " steps";
      if (expected == twsSpecifyCalibrations) {
        // Skipped, as the window does.
        h.wizard.CloseCalibrationEditor();
        // Recorded by hand, because the move to the settings belongs to the window's Skip. Without
        // it the next Press would open the calibration editor.
        h.steps.push_back(twsChooseSettings);
        continue;
      }
      h.Press();
    }
    ASSERT_EQ(h.env.Launches.size(), 1u);
    const testing::LaunchRecord& l = h.env.Launches[0];
    EXPECT_EQ(l.Launcher, r.Launcher);
    EXPECT_EQ(l.Type, r.Type);
    EXPECT_EQ(l.Outgroup, (std::vector<std::string>{"E", "F"}));
    EXPECT_EQ(l.NoOfSeqs, r.Seqs);
    EXPECT_EQ(l.Calibrations, 0);
    // Branch-length modes ask for the ratio once, offering 20 and taking the 30 typed; the others
    // ask for the options of their own analysis type instead.
    if (TimeTreeWizardConfig(r.Creator).IsBLensOnly) {
      EXPECT_DOUBLE_EQ(l.MaxRateRatio, 30.0);
      ASSERT_EQ(h.dialogs.Inputs.size(), 1u);
      EXPECT_EQ(h.dialogs.Inputs[0].Caption, "Maximum Relative Rate Ratio");
      EXPECT_EQ(h.dialogs.Inputs[0].Prompt, "Please provide a number between 5 and 100");
      EXPECT_EQ(h.dialogs.Inputs[0].Preset, "20");
    } else {
      EXPECT_EQ(h.env.OptionsAsked, std::vector<TDistTreeDlgOption>{r.Type});
    }
    // The run went to the launcher; the wizard holds none.
    EXPECT_EQ(h.wizard.AnalysisInfo(), nullptr);
    // The text after the check is evaluated only when the check fails, and then there is a first
    // message to read.
    EXPECT_TRUE(h.dialogs.Shown.empty()) << h.dialogs.Shown[0].Text;
  }
}

// No tree and no outgroup here: two presses lead from the settings to the launcher, and the
// options are asked for with the codon type.
TEST(TimeTreeWizard, CodonSelectionGoesFromSettingsToTheSubmission) {
  Harness h(twcCodonSelection);
  EXPECT_EQ(h.step, twsChooseSettings);
  h.Press();
  EXPECT_EQ(h.Last(), twsLaunch);
  EXPECT_EQ(h.env.OptionsAsked, std::vector<TDistTreeDlgOption>{dtdoMLCodonOmega});
  h.Press();
  ASSERT_EQ(h.env.Launches.size(), 1u);
  EXPECT_EQ(h.env.Launches[0].Launcher, "CodonSelection");
  EXPECT_EQ(h.env.Launches[0].Type, dtdoMLCodonOmega);
  EXPECT_EQ(h.wizard.AnalysisInfo(), nullptr);
}

// A submission that raises is shown as a message, and the wizard keeps its run, whereas a
// successful one leaves it with none.
TEST(TimeTreeWizard, FailedCodonSubmissionKeepsTheRun) {
  Harness h(twcCodonSelection);
  h.env.LauncherRaises = true;
  h.wizard.LaunchAnalysis();
  ASSERT_EQ(h.dialogs.Shown.size(), 1u);
  EXPECT_EQ(h.dialogs.Shown[0].Text, "Oh no! Failed to launch HyPhy analysis: no network");
  EXPECT_NE(h.wizard.AnalysisInfo(), nullptr);
}

// The data step moves on only when the data are ready and fit the mode; in each other case it
// reports the data step again or stays there.
TEST(TimeTreeWizard, SequenceDataStep) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    bool Ready, Seq, Coding;
    TTimeTreeWizardStep To;
    const char* Message;
    bool Closed;
  };
  // Missing sequences and non-coding data both give a message, but only the non-coding data are
  // closed. An options page still open is not a failure: nothing is shown and the wizard waits.
  const Row rows[] = {
      {"ready", twcRelTimeML, true, true, true, twsLoadTree, nullptr, false},
      {"codon ready", twcCodonSelection, true, true, true, twsChooseSettings, nullptr, false},
      {"no sequences", twcRelTimeML, true, false, false, twsLoadSeqData,
       "Maximum Likelihood Analysis requires sequence data.", false},
      {"codon on non-coding data", twcCodonSelection, true, true, false, twsLoadSeqData,
       "Codon selection analysis requires protein-coding sequence data.", true},
      {"options page open", twcEpCalculation, false, false, false, twsLoadSeqData, nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // Starts without data; the flags set next describe what the load will have brought.
    Harness h(r.Creator, false);
    EXPECT_EQ(h.step, twsLoadSeqData);
    h.host.DataReady = r.Ready;
    h.host.SeqData = r.Seq;
    h.host.CodingData = r.Coding;
    // The return value says whether the wizard went on, so it must agree with the step.
    EXPECT_EQ(h.wizard.LoadSequenceData(), r.To != twsLoadSeqData);
    EXPECT_EQ(h.Last(), r.To);
    EXPECT_EQ(h.dialogs.Shown.size(), r.Message ? 1u : 0u);
    if (r.Message && !h.dialogs.Shown.empty()) {
      EXPECT_EQ(h.dialogs.Shown[0].Text, r.Message);
    }
    const bool closed = std::find(h.host.Calls.begin(), h.host.Calls.end(), "CloseDataActionExecute") != h.host.Calls.end();
    EXPECT_EQ(closed, r.Closed);
  }
}

// While the options page is open the wizard waits for its Done or Cancel callback. Reset has to
// cut that link, or a late answer would move a wizard that has started over.
TEST(TimeTreeWizard, DataOptionsPageCallbacksStopAtReset) {
  Harness h(twcCodonSelection, false);
  h.host.DataReady = false;
  h.wizard.LoadSequenceData();
  // The data become active before Done is called, as the callback checks them and prepares the
  // run.
  h.host.SeqData = true;
  // The page completes: the wizard goes on to the settings.
  ASSERT_EQ(h.page.DoneCallbacks.size(), 1u);
  h.page.DoneCallbacks[0]();
  EXPECT_EQ(h.Last(), twsChooseSettings);
  EXPECT_NE(h.wizard.AnalysisInfo(), nullptr);
  // Registered again, then reset: a late answer finds nothing.
  h.host.DataReady = false;
  h.wizard.LoadSequenceData();
  h.wizard.Reset();
  // Counted after Reset, so that steps reported by Reset itself do not matter.
  const std::size_t before = h.steps.size();
  // Each LoadSequenceData registered a pair of callbacks, so index 1 belongs to the registration
  // that was reset.
  ASSERT_EQ(h.page.CancelCallbacks.size(), 2u);
  h.page.CancelCallbacks[1]();
  h.page.DoneCallbacks[1]();
  EXPECT_EQ(h.steps.size(), before);
}

// Covers where a loaded tree leads, which outgroup it proposes and which message a bad load gives.
// A failed load returns false and stays at the tree step.
TEST(TimeTreeWizard, TreeStep) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    std::string Newick;
    bool Rooted;
    std::string Log;
    std::set<std::string> DataOutgroup;
    TTimeTreeWizardStep To;
    std::string Message;
    std::vector<bool> Proposed;  // outgroup marks of the tree after the step (empty: none checked)
  };
  // The root splits the taxa into A to D and E, F. A rooted tree proposes the smaller side, which
  // gives the marks false four times and true twice.
  const std::string withLengths = "((((A:0.1,B:0.1):0.1,C:0.2):0.1,D:0.3):0.1,(E:0.2,F:0.2):0.2);";
  // An outgroup already defined in the data makes the outgroup step needless: the timetree goes on
  // to the calibrations, the correlation test to the settings. A loader's log is shown trimmed;
  // without a log a general message takes its place.
  const Row rows[] = {
      {"unrooted", twcRelTimeML, withLengths, false, "", {}, twsSelectOutgroup, "", {}},
      {"data have an outgroup", twcRelTimeML, withLengths, false, "", {"D"}, twsSpecifyCalibrations, "",
       {false, false, false, true, false, false}},
      {"data outgroup, CorrTest", twcCorrTestML, withLengths, false, "", {"D"}, twsChooseSettings, "", {}},
      {"rooted proposes the smaller clade", twcRelTimeML, withLengths, true, "", {}, twsSelectOutgroup, "",
       {false, false, false, false, true, true}},
      {"rooted, branch lengths", twcRelTimeBLens, withLengths, true, "", {}, twsSelectOutgroup, "",
       {false, false, false, false, true, true}},
      {"blens without lengths", twcRelTimeBLens, "((((A,B),C),D),(E,F));", false, "", {}, twsLoadTree,
       "Oh no! An error has occurred: The Reltime analysis requires a tree with branch lengths but the loaded tree "
       "has none",
       {}},
      {"loader failed silently", twcRelTimeML, "", false, "", {}, twsLoadTree,
       "An unknown error occurred when attempting to load the tree file. Please validate all input files", {}},
      {"loader failed with a log", twcRelTimeML, "", false, "  bad name X\n", {}, twsLoadTree, "bad name X", {}},
      {"codon selection", twcCodonSelection, withLengths, false, "", {}, twsChooseSettings, "", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Harness h(r.Creator);
    h.env.Newick = r.Newick;
    h.env.TreeRooted = r.Rooted;
    h.env.LoaderLog = r.Log;
    h.env.DataOutgroup = r.DataOutgroup;
    // The constructor prepared a run before this row's data outgroup was set, so it is prepared
    // again to pick the outgroup up.
    if (!h.wizard.IsBLensOnly()) h.wizard.InitAnalysisInfo();
    EXPECT_EQ(h.wizard.LoadTree(), r.To != twsLoadTree);
    EXPECT_EQ(h.Last(), r.To);
    if (r.Message.empty()) {
      EXPECT_TRUE(h.dialogs.Shown.empty());
    } else {
      ASSERT_EQ(h.dialogs.Shown.size(), 1u);
      EXPECT_EQ(h.dialogs.Shown[0].Text, r.Message);
    }
    // Rows without expected marks leave the list empty and are not checked here. The others list
    // the marks by taxon index, A to F.
    if (!r.Proposed.empty()) {
      const TTreeData& t = *h.wizard.AnalysisInfo()->MyOriTreeList->Items(0);
      for (int i = 0; i < t.NoOfOTUs(); ++i) EXPECT_EQ(t.IsOutgroupMember(i), r.Proposed[static_cast<std::size_t>(i)]) << i;
    }
  }
}

// The proposal has to reach the run's list of used taxa as well as the tree.
TEST(TimeTreeWizard, RootedTreeMarksTheProposalOnTheUsedTaxa) {
  Harness h(twcRelTimeML);
  h.env.TreeRooted = true;
  h.wizard.LoadTree();
  ASSERT_EQ(h.Last(), twsSelectOutgroup);
  std::vector<std::string> marked;
  for (TOtuInfo* o : h.wizard.AnalysisInfo()->MyUsedOtuInfos)
    if (o->IsOutgroup) marked.push_back(o->Name);
  EXPECT_EQ(marked, (std::vector<std::string>{"E", "F"}));
}

// Without an outgroup the wizard stays at this step with a message. Data modes take the answer
// from the taxa groups dialog, branch-length modes from the tree's names.
TEST(TimeTreeWizard, OutgroupSteps) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    // No value means the dialog was cancelled, an empty set means OK without an outgroup. Both are
    // refused with the same words.
    std::optional<std::set<std::string>> TaxaGps;
    bool SelectOk;
    std::vector<std::string> Select;
    TTimeTreeWizardStep To;
    const char* Message;
  };
  // In the cancelled tree row E is still filled in, which shows that a cancelled dialog's names do
  // not count. In the last row four of six taxa are taken out, so 2 remain where at least 3 are
  // needed.
  const Row rows[] = {
      {"taxa dialog OK", twcRelTimeML, std::set<std::string>{"A"}, true, {}, twsSpecifyCalibrations, nullptr},
      {"taxa dialog OK, EP", twcEpCalculation, std::set<std::string>{"A"}, true, {}, twsChooseSettings, nullptr},
      {"taxa dialog cancelled", twcRelTimeML, std::nullopt, true, {}, twsSelectOutgroup,
       "An outgroup must be defined for the timetree analysis"},
      {"taxa dialog OK without outgroup", twcRelTimeML, std::set<std::string>{}, true, {}, twsSelectOutgroup,
       "An outgroup must be defined for the timetree analysis"},
      {"tree taxa OK", twcRelTimeBLens, std::nullopt, true, {"E", "F"}, twsSpecifyCalibrations, nullptr},
      {"tree taxa cancelled", twcRelTimeBLens, std::nullopt, false, {"E"}, twsSelectOutgroup,
       "An outgroup must be defined for the timetree analysis"},
      {"tree taxa empty", twcCorrTestBLens, std::nullopt, true, {}, twsSelectOutgroup,
       "An outgroup must be defined for the timetree analysis"},
      {"ingroup of two", twcRelTimeBLens, std::nullopt, true, {"A", "B", "C", "D"}, twsSelectOutgroup,
       "At least 3 taxa are required for the ingroup for the Reltime analysis"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Harness h(r.Creator);
    h.wizard.LoadTree();
    ASSERT_EQ(h.Last(), twsSelectOutgroup);
    // Set after the tree is loaded, since the dialogs are asked only by the Press below.
    h.env.TaxaGpsAnswer = r.TaxaGps;
    h.env.SelectTaxaOk = r.SelectOk;
    h.env.SelectOutgroup = r.Select;
    h.Press();
    EXPECT_EQ(h.Last(), r.To);
    EXPECT_EQ(h.dialogs.Shown.size(), r.Message ? 1u : 0u);
    if (r.Message && !h.dialogs.Shown.empty()) {
      EXPECT_EQ(h.dialogs.Shown[0].Text, r.Message);
    }
  }
}

TEST(TimeTreeWizard, OutgroupChosenInATreeExplorer) {
  Harness h(twcRelTimeML);
  h.wizard.LoadTree();
  // No choice made in the explorer: the call returns false and the outgroup step stays without a
  // new root.
  h.env.RootChoice = std::nullopt;
  EXPECT_FALSE(h.wizard.SelectOutgroupInTreeExplorer());
  EXPECT_EQ(h.Last(), twsSelectOutgroup);
  h.env.RootChoice = std::vector<std::string>{"D"};
  EXPECT_TRUE(h.wizard.SelectOutgroupInTreeExplorer());
  EXPECT_EQ(h.Last(), twsSpecifyCalibrations);
  // The wizard remembers that the tree was rooted by hand, and the calibration step relies on
  // this.
  EXPECT_TRUE(h.wizard.OutgroupRootedInExplorer());
  const TTreeList& list = *h.wizard.AnalysisInfo()->MyOriTreeList;
  EXPECT_TRUE(list.isRooted);
  // Only D was chosen, so one member is marked on the tree.
  EXPECT_EQ(list.GetNoOfOutgroupMembers(0), 1);
  // A root in the explorer is not rooted again before the calibrations.
  h.wizard.SpecifyCalibrations();
  EXPECT_TRUE(h.wizard.RootedNewick().empty());
  h.wizard.CloseCalibrationEditor();
}

// The question is asked only in developer mode; otherwise the calibrations are divergence times
// without asking.
TEST(TimeTreeWizard, CalibrationsTypeQuestion) {
  struct Row {
    bool Developer;
    std::optional<int> Answer;
    bool Result;
    TCalibrationCategory Category;
    bool Asked;
  };
  // Code 1001 chooses node constraints and 1000 sample times. 1002 is Cancel: the call returns
  // false and leaves the category as it came in.
  for (const Row& r : {Row{false, std::nullopt, true, ccDivergenceTime, false}, Row{true, 1001, true, ccDivergenceTime, true},
                       Row{true, 1000, true, ccSamplingTime, true}, Row{true, 1002, false, ccSamplingTime, true}}) {
    FakeUserDialogs d;
    const bool was = IsDeveloper;
    IsDeveloper = r.Developer;
    if (r.Answer) d.ButtonAnswers.push_back(*r.Answer);
    // Starts as the kind that is not the default, so the first two rows prove that the function
    // writes its answer.
    TCalibrationCategory c = ccSamplingTime;
    EXPECT_EQ(AskCalibrationType(c), r.Result);
    EXPECT_EQ(c, r.Category);
    ASSERT_EQ(d.Questions.size(), r.Asked ? 1u : 0u);
    if (r.Asked) {
      EXPECT_EQ(d.Questions[0].Caption, "Calibrations Type");
      EXPECT_EQ(d.Questions[0].Text, "What kind of calibrations will be used:");
      ASSERT_EQ(d.Questions[0].Buttons.size(), 3u);
      EXPECT_EQ(d.Questions[0].Buttons[0], (std::pair<std::string, int>{"Internal Node Constraints", 1001}));
      EXPECT_EQ(d.Questions[0].Buttons[1], (std::pair<std::string, int>{"Sample Times", 1000}));
      EXPECT_EQ(d.Questions[0].CancelCode, 1002);
    }
    IsDeveloper = was;
  }
}

// Harness at the calibration step of a likelihood timetree with the outgroup E, F.
void ToCalibrations(Harness& h) {
  h.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
  h.wizard.LoadTree();
  h.wizard.SelectOutgroupFromTaxaList();
  ASSERT_EQ(h.Last(), twsSpecifyCalibrations);
}

// Cancelling the question has to leave the wizard as it was: no step reported, no editor, no
// timer, and the category still at divergence times.
TEST(TimeTreeWizard, CancelAtCalibrationsTypeChangesNothing) {
  Harness h(twcRelTimeML);
  ToCalibrations(h);
  const bool was = IsDeveloper;
  IsDeveloper = true;
  // The Cancel code of the question.
  h.dialogs.ButtonAnswers = {1002};
  const std::size_t before = h.steps.size();
  EXPECT_FALSE(h.wizard.SpecifyCalibrations());
  // Put back before the checks, which do not depend on it.
  IsDeveloper = was;
  EXPECT_EQ(h.steps.size(), before);
  EXPECT_EQ(h.wizard.CalibrationExplorer(), nullptr);
  EXPECT_FALSE(h.wizard.CalibrationTimerActive());
  EXPECT_EQ(h.wizard.CalibrationCategory(), ccDivergenceTime);
}

// The editor never calls the wizard's steps itself. Its calls set shared flags, and the wizard
// acts on them at the next timer tick, so each row makes the editor's call first and ticks
// afterwards.
TEST(TimeTreeWizard, CalibrationEditorOutcomesThroughTheSharedFlags) {
  enum TOutcome { Finished, Quit, ClosedByUser, ClosedWithExplorer };
  struct Row {
    const char* Name;
    TOutcome Outcome;
    TTimeTreeWizardStep To;
    // Whether the wizard deletes the window. When the explorer around the editor is closing by
    // itself, the wizard must leave it alone.
    bool HostFreed;
  };
  for (const Row& r : {Row{"finished", Finished, twsChooseSettings, true}, Row{"quit", Quit, twsSpecifyCalibrations, true},
                       Row{"window closed", ClosedByUser, twsSpecifyCalibrations, true},
                       Row{"closed with its explorer", ClosedWithExplorer, twsSpecifyCalibrations, false}}) {
    SCOPED_TRACE(r.Name);
    Harness h(twcRelTimeML);
    ToCalibrations(h);
    EXPECT_TRUE(h.wizard.SpecifyCalibrations());
    // An outgroup from the taxa dialog only marks taxa, so the tree is rooted before the editor
    // opens. A root chosen in the explorer leaves this text empty.
    EXPECT_FALSE(h.wizard.RootedNewick().empty());  // rooted on its outgroup first
    // A QPointer turns null when its widget is deleted, so it can be asked later whether the
    // window still exists.
    QPointer<QWidget> host = h.wizard.CalibrationExplorer();
    ASSERT_TRUE(host);
    EXPECT_TRUE(h.wizard.CalibrationTimerActive());
    const std::size_t before = h.steps.size();
    h.wizard.CalibrationTimerTick();  // nothing decided yet: polling goes on
    EXPECT_EQ(h.steps.size(), before);
    // The editor's side, as TCalibrationDlg calls it.
    ICalibrationEditorWizard& editorSide = h.wizard;
    TCalibrations set;
    set.Add(testing::Constraint("A", "C", 10, 20));
    switch (r.Outcome) {
      // The calibrations are handed over before the finished call, so they are in place when the
      // tick sees the flag.
      case Finished:
        editorSide.SetCalibrations(set);
        editorSide.CalibrationsFinished();
        break;
      case Quit: editorSide.CalibrationsQuit(); break;
      // True means that the window is still the wizard's to free; false, in the next case, means
      // that it goes with its explorer.
      case ClosedByUser: editorSide.CalibrationEditorClosed(true); break;
      case ClosedWithExplorer: editorSide.CalibrationEditorClosed(false); break;
    }
    h.wizard.CalibrationTimerTick();
    EXPECT_EQ(h.Last(), r.To);
    // Only a finished editor leaves its calibration behind.
    EXPECT_EQ(h.wizard.Calibrations().GetCount(), r.Outcome == Finished ? 1 : 0);
    EXPECT_FALSE(h.wizard.CalibrationTimerActive());
    EXPECT_EQ(h.wizard.CalibrationExplorer(), nullptr);
    // The tick merely schedules the deletion, so it is carried out here before the pointer is
    // checked.
    FreeDeferred();
    EXPECT_EQ(host.isNull(), r.HostFreed);
    // Frees the window the wizard left alone; in the other rows the pointer is null and delete
    // does nothing.
    delete host.data();
  }
}

// The other tests call the tick by hand; this one only sets the flag and lets the real timer find
// it.
TEST(TimeTreeWizard, TheTimerPollsOnItsOwn) {
  Harness h(twcRelTimeML);
  ToCalibrations(h);
  h.wizard.SpecifyCalibrations();
  {
    // The flags are shared with the editor's side and guarded by this lock. The block releases it
    // before events are processed, since a tick needs the flags too.
    std::lock_guard<std::mutex> g(WizardLock());
    WizardFlags().CalibrationsDone = true;
  }
  // Gives up after 100 rounds instead of hanging. processEvents returns as soon as nothing is
  // pending, so the sleep provides the time for the timer to fire, at least a second in all.
  for (int i = 0; i < 100 && h.Last() != twsChooseSettings; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  EXPECT_EQ(h.Last(), twsChooseSettings);
}

// An open editor must not outlive the run it works on, whether the wizard is reset or destroyed.
// The pointer is declared outside the block so that it can be checked after the wizard has gone.
TEST(TimeTreeWizard, ResetAndDestructionStopTheEditorAndTimer) {
  QPointer<QWidget> host;
  {
    Harness h(twcRelTimeML);
    ToCalibrations(h);
    h.wizard.SpecifyCalibrations();
    host = h.wizard.CalibrationExplorer();
    h.wizard.Reset();
    EXPECT_FALSE(h.wizard.CalibrationTimerActive());
    EXPECT_EQ(h.wizard.AnalysisInfo(), nullptr);
    EXPECT_TRUE(h.wizard.RootedNewick().empty());
    FreeDeferred();
    EXPECT_TRUE(host.isNull());
    // A new editor, and the wizard goes while it is open.
    h.wizard.InitAnalysisInfo();
    // Reset dropped the run together with its tree and outgroup, so the whole road to the editor
    // is walked again.
    h.wizard.LoadTree();
    h.wizard.SelectOutgroupFromTaxaList();
    h.wizard.SpecifyCalibrations();
    host = h.wizard.CalibrationExplorer();
    ASSERT_TRUE(host);
  }
  // The wizard's destructor scheduled the deletion; it is carried out here.
  FreeDeferred();
  EXPECT_TRUE(host.isNull());
}

// Moves the items into one set and gives it to the wizard the way the editor does, without raising
// the finished flag.
void AddCalibrations(Harness& h, std::vector<std::unique_ptr<TCalibrationTime>> Items) {
  TCalibrations set;
  for (auto& c : Items) set.Add(std::move(c));
  h.wizard.SetCalibrations(set);
}

// The kind of calibration picks the launcher. Combinations that a method cannot handle are refused
// at the launch with a message, not at an earlier step.
TEST(TimeTreeWizard, CalibratedLaunches) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    bool Div, Sample;
    const char* Launcher;  // null: refused
    std::string Message;
  };
  // Likelihood has a launcher for each kind, least squares uses its plain one for constraints and
  // refuses sample times, and mixing both kinds is refused wherever it is tried here. The message
  // depends on the method.
  const Row rows[] = {
      {"ML, constraints", twcRelTimeML, true, false, "RelTimeMLWithTimeConstraints", ""},
      {"ML, sample times", twcRelTimeML, false, true, "RelTimeMLWithSampleTimes", ""},
      {"ML, both", twcRelTimeML, true, true, nullptr,
       "Oh no! An error has occurred while setting up the timetree computation: mixing sample times with divergence "
       "times is not supported"},
      {"LS, sample times", twcRelTimeLS, false, true, nullptr,
       "Oh no! An error occurred when launching the Reltime analysis: not implemented"},
      {"LS, constraints", twcRelTimeLS, true, false, "RelTimeLS", ""},
      {"blens, constraints", twcRelTimeBLens, true, false, "RelTimeBLensWithCalibrations", ""},
      {"blens, both", twcRelTimeBLens, true, true, nullptr,
       "Oh no! An error occurred when launching the Reltime analysis: mixing sample times with divergence times is "
       "not supported"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Harness h(r.Creator);
    // Both kinds of outgroup dialog and the rate ratio are scripted, as the rows include data
    // modes and a branch-length mode.
    h.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    h.env.SelectOutgroup = {"E", "F"};
    h.dialogs.InputAnswers = {std::string("20")};
    h.Press();  // tree
    h.Press();  // outgroup
    ASSERT_EQ(h.Last(), twsSpecifyCalibrations);
    h.wizard.SpecifyCalibrations();
    std::vector<std::unique_ptr<TCalibrationTime>> items;
    if (r.Div) items.push_back(testing::Constraint("A", "C", 10, 20));
    if (r.Sample) items.push_back(testing::SampleTime("B", 2001));
    // Given before the flag is set below, so that the tick finds the calibrations complete.
    AddCalibrations(h, std::move(items));
    {
      std::lock_guard<std::mutex> g(WizardLock());
      WizardFlags().CalibrationsDone = true;
    }
    h.wizard.CalibrationTimerTick();
    ASSERT_EQ(h.Last(), twsChooseSettings);
    h.Press();
    ASSERT_EQ(h.Last(), twsLaunch);
    h.Press();
    if (r.Launcher) {
      ASSERT_EQ(h.env.Launches.size(), 1u);
      EXPECT_EQ(h.env.Launches[0].Launcher, r.Launcher);
      // Each flag adds one calibration: constraints only gives 1 + 0 = 1.
      EXPECT_EQ(h.env.Launches[0].Calibrations, static_cast<int>(r.Div) + static_cast<int>(r.Sample));
      EXPECT_EQ(h.wizard.Calibrations().GetCount(), 0);  // handed over with the run
      EXPECT_TRUE(h.dialogs.Shown.empty()) << h.dialogs.Shown[0].Text;
    } else {
      // No launch may be recorded for a refused row, not even a partly prepared one.
      EXPECT_TRUE(h.env.Launches.empty());
      ASSERT_EQ(h.dialogs.Shown.size(), 1u);
      EXPECT_EQ(h.dialogs.Shown[0].Text, r.Message);
      // The calibrations stay with the wizard.
      EXPECT_GT(h.wizard.Calibrations().GetCount(), 0);
    }
  }
}

// The ratio must lie from 5 to 100, both ends allowed. A bad entry asks again with that entry
// preset, and the user can cancel out of it at any time.
TEST(TimeTreeWizard, RateRatioPrompt) {
  struct Row {
    const char* Name;
    std::vector<std::optional<std::string>> Answers;
    bool Result;
    TTimeTreeWizardStep To;
    double Ratio;
    std::vector<std::string> Presets;
  };
  // In the third row 4.99 is too low, 100.5 too high and x no number, so each returns as the next
  // preset until 50 is taken: four prompts in all. After a cancel the ratio remains 20.
  const Row rows[] = {
      {"5", {std::string("5")}, true, twsLaunch, 5, {"20"}},
      {"100", {std::string("100")}, true, twsLaunch, 100, {"20"}},
      {"asked again", {std::string("4.99"), std::string("100.5"), std::string("x"), std::string("50")}, true, twsLaunch,
       50, {"20", "4.99", "100.5", "x"}},
      {"cancel", {std::nullopt}, false, twsChooseSettings, 20, {"20"}},
      {"cancel after a bad one", {std::string("3"), std::nullopt}, false, twsChooseSettings, 20, {"20", "3"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Harness h(twcRelTimeBLens);
    // Only the tree is loaded: it creates the run that holds the ratio, and the prompt needs no
    // outgroup.
    h.wizard.LoadTree();
    h.dialogs.InputAnswers.assign(r.Answers.begin(), r.Answers.end());
    EXPECT_EQ(h.wizard.ChooseAnalysisSettings(), r.Result);
    EXPECT_EQ(h.Last(), r.To);
    EXPECT_DOUBLE_EQ(h.wizard.AnalysisInfo()->MaxRateRatio, r.Ratio);
    // One preset per prompt, so this also checks how often the user was asked.
    ASSERT_EQ(h.dialogs.Inputs.size(), r.Presets.size());
    for (std::size_t i = 0; i < r.Presets.size(); ++i) EXPECT_EQ(h.dialogs.Inputs[i].Preset, r.Presets[i]);
  }
}

// Nothing but the settings operation is called, and the wizard began at the tree step. Seeing the
// settings step therefore means that the cancelled dialog reported it.
TEST(TimeTreeWizard, OptionsCancelledStaysAtSettings) {
  Harness h(twcCorrTestML);
  h.env.OptionAnswers = {false};
  h.wizard.ChooseAnalysisSettings();
  EXPECT_EQ(h.Last(), twsChooseSettings);
}

// No failed launch leaves a record, but what becomes of the run differs: least squares keeps it,
// while the correlation test, EP and a declined memory warning drop it.
TEST(TimeTreeWizard, FailedLaunches) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    bool Raises, Decline;
    int DistSites;
    std::string Message;  // empty: nothing shown
    bool KeepsRun, Quits;
  };
  // Declining the memory warning is the one row that ends the wizard with twsQuit and shows
  // nothing. Least squares with 0 common sites fails before its launcher would run.
  const Row rows[] = {
      {"memory warning declined", twcRelTimeML, false, true, 100, "", false, true},
      {"EP launcher fails", twcEpCalculation, true, false, 100,
       "Oh no! An error has occurred while setting up the EP calculation: the thread could not start", false, false},
      {"CorrTest launcher fails", twcCorrTestML, true, false, 100,
       "Oh no! An error has occurred while setting up the rate correlation test: the thread could not start", false,
       false},
      {"blens CorrTest fails", twcCorrTestBLens, true, false, 100,
       "Oh no! An error occurred when launching the rate correlation test: the thread could not start", false, false},
      {"LS without common sites", twcRelTimeLS, false, false, 0,
       "Oh no! An error occurred when launching the Reltime analysis: No common sites found for computing distances.",
       true, false},
      {"LS launcher fails", twcRelTimeLS, true, false, 100,
       "Oh no! An error occurred when launching the Reltime analysis: the thread could not start", true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Harness h(r.Creator);
    h.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    h.env.SelectOutgroup = {"E", "F"};
    h.wizard.LoadTree();
    h.Press();
    // The failures are set only after tree and outgroup are done, so that they hit the launch
    // alone.
    h.env.LauncherRaises = r.Raises;
    h.env.DeclineMemory = r.Decline;
    h.env.DistSites = r.DistSites;
    // Called directly: these failures do not need the settings step first.
    h.wizard.LaunchAnalysis();
    EXPECT_TRUE(h.env.Launches.empty());
    if (r.Message.empty()) {
      EXPECT_TRUE(h.dialogs.Shown.empty());
    } else {
      ASSERT_EQ(h.dialogs.Shown.size(), 1u);
      // Compares only the beginning, as long as the expected text, so the program may add more
      // after it.
      EXPECT_EQ(h.dialogs.Shown[0].Text.substr(0, r.Message.size()), r.Message);
    }
    EXPECT_EQ(h.wizard.AnalysisInfo() != nullptr, r.KeepsRun);
    EXPECT_EQ(h.Last() == twsQuit, r.Quits);
  }
}

// A type the wizard does not know is a programming error, so it is raised to the caller and not
// turned into a message box.
TEST(TimeTreeWizard, InvalidAnalysisTypeRaises) {
  Harness h(twcRelTimeML);
  h.wizard.SetAnalysisType(dtdoNJTree);
  try {
    h.wizard.LaunchAnalysis();
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "Invalid reltime method called");
  }
}

// In explorer mode the run info belongs to the explorer, the editor is opened by the explorer
// through a callback, and finished calibrations lead straight to the launch.
TEST(TimeTreeWizard, ExplorerMode) {
  WizardMainHost host;
  FakeUserDialogs dialogs;
  FakeWizardEnv env;
  TAnalysisInfo explorerInfo;
  auto list = std::make_unique<TTreeList>();
  ASSERT_TRUE(list->ImportFromNewick(env.Newick, nullptr));
  {
    TTimeTreeWizard w(&env);
    w.Configure(twcTreeExplorer);
    auto copy = std::make_unique<TTreeList>();
    // The wizard takes ownership of the list it is given, so it receives a copy and the original
    // stays with the test.
    copy->Assign(*list);
    w.SetExplorerRun(&explorerInfo, std::move(copy));
    std::vector<TTimeTreeWizardStep> steps;
    w.OnStep = [&](TTimeTreeWizardStep s) { steps.push_back(s); };
    int calibrationsAsked = 0;
    std::vector<std::vector<std::string>> groups;
    w.OnExplorerCalibrations = [&] { ++calibrationsAsked; };
    w.OnExplorerGroupsChanged = [&](const std::vector<std::string>& g) { groups.push_back(g); };
    // The tree has no outgroup yet. The same call returns the calibration step once the root is
    // chosen below, so the answer follows the state of the tree.
    EXPECT_EQ(w.FirstStep(), twsSelectOutgroup);
    env.RootChoice = std::vector<std::string>{"E", "F"};
    EXPECT_TRUE(w.SelectOutgroupInTreeExplorer());
    EXPECT_EQ(steps.back(), twsSpecifyCalibrations);
    // The explorer is told once about the new groups, so that it can show them.
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_TRUE(w.IsOutgroupDefined());
    EXPECT_EQ(w.FirstStep(), twsSpecifyCalibrations);
    // The rooted tree is written into the explorer's own info.
    EXPECT_FALSE(explorerInfo.UserTreeNewick.empty());
    // The explorer opens its own editor.
    EXPECT_TRUE(w.SpecifyCalibrations());
    EXPECT_EQ(calibrationsAsked, 1);
    EXPECT_EQ(w.CalibrationExplorer(), nullptr);
    // Handed over: straight to the launch.
    {
      // Written under the shared lock, which the block releases before the tick reads the flags.
      std::lock_guard<std::mutex> g(WizardLock());
      WizardFlags() = {true, false, false};
    }
    w.CalibrationTimerTick();
    EXPECT_EQ(steps.back(), twsLaunch);
    // Only the rate ratio is asked.
    dialogs.InputAnswers = {std::string("12.5")};
    // The settings can still be called for from here, but they ask only for the rate ratio and
    // open no options dialog.
    EXPECT_TRUE(w.ChooseAnalysisSettings());
    EXPECT_DOUBLE_EQ(explorerInfo.MaxRateRatio, 12.5);
    EXPECT_TRUE(env.OptionsAsked.empty());
  }
  // The explorer's info outlives the wizard.
  EXPECT_DOUBLE_EQ(explorerInfo.MaxRateRatio, 12.5);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// A host explorer with a real calibration editor inside, linked as the program's host links it.
class EditorHostEnv : public FakeWizardEnv {
 public:
  // The editor is a child of the window returned, so whoever deletes the window deletes the editor
  // with it. Linking gives the editor its wizard, run and calibration kind.
  QWidget* OpenCalibrationHost(TTimeTreeWizard& Wizard, TAnalysisInfo& Info, TCalibrationCategory Category) override {
    auto* host = new QWidget;
    Editor = new TCalibrationDlg(host);
    LinkCalibrationEditor(*Editor, Wizard, Info, Category);
    return host;
  }
  // Unlinking makes each editor in the window forget the wizard. A null window is skipped.
  void DetachCalibrationHost(QWidget* Host, TTimeTreeWizard& Wizard) override {
    if (Host) UnlinkCalibrationEditors(*Host, Wizard);
  }
  // Turns null when the window takes the editor with it, which the tests use to see whether it was
  // freed.
  QPointer<TCalibrationDlg> Editor;
};

// The hand-over with the real dialog instead of scripted calls: the dialog's own action has to
// fill in the calibrations and set the flag that the next tick reads.
TEST(TimeTreeWizard, RealCalibrationEditorHandsOver) {
  InstallTimeTreeValidator();
  WizardMainHost host;
  host.SeqData = true;
  FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog page;
  EditorHostEnv env;
  env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
  TProcessPack request;
  TTimeTreeWizard wizard(&env);
  std::vector<TTimeTreeWizardStep> steps;
  wizard.OnStep = [&](TTimeTreeWizardStep s) { steps.push_back(s); };
  wizard.Configure(twcRelTimeML);
  wizard.SetProcessPack(&request);
  wizard.InitAnalysisInfo();
  wizard.LoadTree();
  wizard.SelectOutgroupFromTaxaList();
  ASSERT_TRUE(wizard.SpecifyCalibrations());
  ASSERT_TRUE(env.Editor);
  EXPECT_EQ(env.Editor->DialogMode(), 0);
  // Both sides are compared as the interface type, since that is the only form in which the editor
  // knows the wizard.
  EXPECT_EQ(env.Editor->TimeTreeWizard(), static_cast<ICalibrationEditorWizard*>(&wizard));
  TCalibrations set;
  set.Add(testing::Constraint("A", "C", 10, 20));
  set.SetTreeList(*wizard.AnalysisInfo()->MyOriTreeList);  // as the editor's own list has it
  env.Editor->SetCalibrations(set);
  // Runs the editor's own action as a click would; the tick below then picks up the result.
  env.Editor->CreateTimeTreeActionExecute();
  wizard.CalibrationTimerTick();
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), twsChooseSettings);
  EXPECT_EQ(wizard.Calibrations().GetCount(), 1);
  FreeDeferred();
  EXPECT_FALSE(env.Editor);  // freed with its host
}

// When the window belongs to someone else, the destroyed wizard must not delete it, but has to
// remove itself from the editor, which would otherwise keep a pointer to a wizard that is gone.
TEST(TimeTreeWizard, AHostTheWizardDoesNotOwnForgetsIt) {
  WizardMainHost host;
  host.SeqData = true;
  FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog page;
  EditorHostEnv env;
  env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
  TProcessPack request;
  QPointer<QWidget> hostWindow;
  {
    TTimeTreeWizard wizard(&env);
    wizard.Configure(twcRelTimeML);
    wizard.SetProcessPack(&request);
    wizard.InitAnalysisInfo();
    wizard.LoadTree();
    wizard.SelectOutgroupFromTaxaList();
    ASSERT_TRUE(wizard.SpecifyCalibrations());
    // Found through the editor's parent, which is the window made by OpenCalibrationHost.
    hostWindow = env.Editor->parentWidget();
    // The explorer itself is closing: it keeps its window.
    {
      std::lock_guard<std::mutex> g(WizardLock());
      WizardFlags().CalibrationExplorerOwned = false;
    }
  }
  // A deletion scheduled by mistake would happen now, so the two checks below show that there was
  // none.
  FreeDeferred();
  ASSERT_TRUE(hostWindow);
  ASSERT_TRUE(env.Editor);
  EXPECT_EQ(env.Editor->TimeTreeWizard(), nullptr);
  // The test is the owner here and frees the window, and the editor with it.
  delete hostWindow.data();
}

}  // namespace
}  // namespace orva
