// The main window's commands offscreen: every analysis action against the recording dispatcher
// for each kind of active data, the wizard actions with recording wizards, and the table of menu
// areas, buttons and small handlers.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "analysis/options/IAnalysisRouter.h"
#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MRunningAnalyses.h"
#include "dispatch/MVS_SeqDataExplorer.h"
#include "core/MHelpContext.h"
#include "tests/analysis/options/FakeAnalysisRouter.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/core/MUrlOpener.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/main/MAnalysisActions.h"
#include "ui/main/MMainActionTables.h"
#include "ui/main/MMainWizards.h"
#include "ui/main/TOrvaForm.h"
#include "ui/main/ThirdPartyToolsDlg.h"

namespace orva::testing::commands {

// Stand-ins that carry the class names the tray looks for.
class TTimeTreeWizardForm : public QWidget { Q_OBJECT };
// Q_OBJECT gives each of these classes its own meta-object, so metaObject()->className() reports
// the wizard or explorer name. Without it the name would be QWidget, and a lookup by class name
// would miss the window. The .moc include at the end of the file supplies the generated code.
class TAnalysisWizardForm : public QWidget { Q_OBJECT };
class TV_SeqDataExplorer : public QWidget { Q_OBJECT };

namespace {

// ---- the recording dispatcher ----

struct TRequest {
  // The pack's process types in pack order, with the ppNone entries left out.
  std::vector<TProcessType> Types;
  std::string Caption;
  // Copied from the pack's TuloxValue. Plain requests are expected to carry 0 here.
  int Site = 0;
};

// Notes what is in each pack and then passes the call on to the fake, so one request shows up both
// in Requests here and in Calls of the base class. With Throw set it raises before either list
// grows.
class RecordingRouter : public FakeAnalysisRouter {
 public:
// Each use defines one override with the same signature. Keep runs first, so an exception from it
// also stops the base class from noting the call.
#define ORVA_RECORD_OP(Method)                                       \
  void Method(TDistTreeDlgOption op, TProcessPack& pack) override { \
    Keep(pack);                                                      \
    FakeAnalysisRouter::Method(op, pack);                            \
  }
  ORVA_RECORD_OP(ProcessDistTreeCommand)
  ORVA_RECORD_OP(ProcessDistMatrixTreeCommand)
  ORVA_RECORD_OP(ProcessParsimTreeCommand)
  ORVA_RECORD_OP(ProcessMLTreeCommand)
  ORVA_RECORD_OP(ProcessMLIQTreeCommand)
  ORVA_RECORD_OP(ProcessDistCommand)
  ORVA_RECORD_OP(ProcessDisparityCommand)
  ORVA_RECORD_OP(ProcessMCLPatternCommand)
  ORVA_RECORD_OP(ProcessMLRelTimeCommand)
  ORVA_RECORD_OP(ProcessSeqRelTimeLSCommand)
  ORVA_RECORD_OP(ProcessUserTreeRelTimeCommand)
  ORVA_RECORD_OP(LaunchDatamonkeyCodonSelection)
#undef ORVA_RECORD_OP
  void ProcessTajimaNeutralityTest(TProcessPack& pack) override {
    // The Tajima tests take only a pack, without a TDistTreeDlgOption, so the macro's signature
    // does not fit them and they are written out by hand.
    Keep(pack);
    FakeAnalysisRouter::ProcessTajimaNeutralityTest(pack);
  }
  void ProcessTajimaRelRateTest(TProcessPack& pack) override {
    Keep(pack);
    FakeAnalysisRouter::ProcessTajimaRelRateTest(pack);
  }
  // There is no pack to keep here, so this call leaves Requests empty. That is why the row test
  // looks at Requests[0] only when the list has an entry.
  void ShowDistDataGroupAverages(TDistType kind) override {
    if (Throw) throw EOrvaError("dispatcher failed");
    FakeAnalysisRouter::ShowDistDataGroupAverages(kind);
  }

  std::vector<TRequest> Requests;
  // Makes the overridden methods raise EOrvaError. It stays set until a test changes it, because
  // Reset() does not touch it.
  bool Throw = false;

 private:
  // The throw comes before the push, so a raising dispatcher leaves no half-made request behind.
  void Keep(TProcessPack& pack) {
    if (Throw) throw EOrvaError("dispatcher failed");
    TRequest r;
    // Skipping ppNone lets the expected lists name only the real types: a pack holding ppAncSeq,
    // ppNone, ppML is kept as {ppAncSeq, ppML}.
    for (TProcessType t : pack.ProcessTypes)
      if (t != ppNone) r.Types.push_back(t);
    r.Caption = pack.CommandCaption;
    r.Site = pack.TuloxValue;
    Requests.push_back(r);
  }
};

// ---- the window with its data ----

class CommandsTest : public ::testing::Test {
 protected:
  // The mode flags are globals that outlive a test, so they are cleared here and again in
  // TearDown. The preferences are loaded before the window is constructed, so the window never
  // starts with those of an earlier test.
  void SetUp() override {
    IsPrototyper = false;
    IsDeveloper = false;
    LoadMenuPreferences(folder.Write("Settings.ini", "[checked]\nDummy=False\n[settings]\nDummy=x\n"));
    form = std::make_unique<TOrvaForm>();
    form->ConnectCommands();
    // Replaces the open dialog, which would otherwise wait for a user. The title is recorded
    // before the answer is looked at, so a cancelled dialog still counts as asked. With openAnswer
    // empty the function returns false and leaves chosen untouched.
    form->RunOpenDialog = [this](const TOpenFileRequest& r, std::string& chosen) {
      openDialogs.push_back(r.Title);
      if (!openAnswer) return false;
      chosen = *openAnswer;
      return true;
    };
  }
  void TearDown() override {
    // The window goes first, while the active data still exists. The two data globals are emptied
    // after it, so the next test starts without data.
    form.reset();
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
    IsPrototyper = false;
    IsDeveloper = false;
  }

  // Replaces the active data with an empty set of the given kind. Activate(TFakeData::Coding)
  // gives IsNuc and IsCoding true, IsAmino false, 5 taxa, 30 sites and the type snNucleotide. For
  // distance data, taxa and sites are ignored.
  void Activate(TFakeData kind, int taxa = 5, int sites = 30) {
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
    TMainFormRouter& r = form->Router();
    r.SetDataType(snNoToken);
    // The fake, the data globals and the router's data type must agree on the kind, so they are
    // all set here. For None the method stops once the globals are empty and the type is
    // snNoToken.
    activeData.Kind = kind;
    if (kind == TFakeData::None) return;
    if (kind == TFakeData::Distance) {
      auto d = std::make_unique<TD_InputDistdata>();
      d->OtuInfos = std::make_unique<TAllOtuInfo>();
      SetD_InputDistData(std::move(d));
      r.SetDataType(snDistance);
    } else {
      auto d = std::make_unique<TD_InputSeqData>();
      // Coding data counts as nucleotide data too, so IsNuc is true for both kinds and only
      // IsCoding tells them apart.
      d->IsNuc = kind != TFakeData::Protein;
      d->IsCoding = kind == TFakeData::Coding;
      d->IsAmino = kind == TFakeData::Protein;
      d->NoOfTaxa = taxa;
      d->NoOfSites = sites;
      d->OtuInfos = std::make_unique<TAllOtuInfo>();
      SetD_InputSeqData(std::move(d));
      r.SetDataType(kind == TFakeData::Protein ? snProtein : snNucleotide);
    }
    // Only a path is given; no file is written there. Commands get a name to show for the active
    // data.
    r.SetDataFileName(folder.File("active.orv"));
  }
  // The boxes shown, without the question whether to reuse the active data.
  std::vector<std::string> Boxes() const {
    // The order in which the boxes appeared is kept, so back() gives the last one shown.
    std::vector<std::string> t;
    for (const auto& m : dialogs.Shown)
      if (m.Caption != "Use the active file?") t.push_back(m.Text);
    return t;
  }
  // Runs an action whatever its enabled state (the run modes decide that, elsewhere).
  void Trigger(const char* name) {
    QAction* a = form->Action(name);
    // ASSERT leaves only this helper, not the test that called it. A missing action is reported as
    // a failure, and the caller then goes on to its own checks.
    ASSERT_NE(a, nullptr) << name;
    a->setEnabled(true);
    a->trigger();
  }
  // Clears the records and the queued answers, but not the window, the active data or the mode
  // flags. Answers therefore have to be queued after this call, and it is normally made after
  // Activate so that only the command's own effects are counted.
  void Reset() {
    dialogs.Shown.clear();
    dialogs.Answers.clear();
    router.Requests.clear();
    router.Calls.clear();
    openDialogs.clear();
  }

  // Members are constructed in this order, before SetUp runs, so the profile, the folder and the
  // fakes all exist by the time the window is built.
  ScopedTempProfile profile;
  ScratchFolder folder;
  FakeUserDialogs dialogs;
  FakeFileDialogs files;
  FakeHelp help;
  RecordingRouter router;
  FakeActiveData activeData;
  std::unique_ptr<TOrvaForm> form;
  std::vector<std::string> openDialogs;
  std::optional<std::string> openAnswer;
};

const char* KindName(TFakeData k) {
  // There is no default branch, so a compiler with switch warnings can point at a newly added
  // kind. The return after the switch covers values outside the enumeration.
  switch (k) {
    case TFakeData::None: return "none";
    case TFakeData::Nucleotide: return "nucleotide";
    case TFakeData::Coding: return "coding";
    case TFakeData::Protein: return "protein";
    case TFakeData::Distance: return "distance";
  }
  return "";
}

// The actions that each kind of data refuses, as the menus promise them.
const std::set<std::string>& PassWithDistance() {
  // This set lists acceptance, not refusal: with distance data these eight actions run and every
  // other row is expected to be refused. The two sets below work the other way round and name the
  // refused actions.
  static const std::set<std::string> s = {"ConstructNJTreeAction", "ConstructMETreeAction", "ConstructUPGMATreeAction",
                                          "AnalyzeTreeLSAction", "OverallMeanDistanceAction",
                                          "WithinMeanDistanceAction", "BetweenMeanAction", "NetMeanAction"};
  return s;
}
const std::set<std::string>& RefusedWithProtein() {
  // The two codon tests are here as well as in the set for non-coding data, because protein data
  // has no codons either.
  static const std::set<std::string> s = {"TransitionBiasAction", "MCLMatrixAction", "MCLBiasAction",
                                          "CodonZTestAction", "CodonFisherTestAction"};
  return s;
}
const std::set<std::string>& RefusedWithNonCoding() {
  static const std::set<std::string> s = {"CodonZTestAction", "CodonFisherTestAction"};
  return s;
}

// Runs the rows of the table against five states of the data. Each pair must end in one of three
// ways: without data, a question for a file; with fitting data, one call to the router; with other
// data, the row's own KindMessage and no call.
TEST_F(CommandsTest, EveryAnalysisRowRunsForEveryKindOfData) {
  for (TFakeData kind : {TFakeData::None, TFakeData::Nucleotide, TFakeData::Coding, TFakeData::Protein,
                         TFakeData::Distance}) {
    for (const TAnalysisActionRow& row : AnalysisActionRows()) {
      if (std::string(row.Action) == "LikelihoodRelTime") continue;
      SCOPED_TRACE(std::string(row.Action) + " with " + KindName(kind) + " data");
      Activate(kind);
      // Comes after Activate, so nothing that changing the data may have recorded is counted
      // against the action.
      Reset();
      QAction* action = form->Action(row.Action);
      ASSERT_NE(action, nullptr);
      // The table's caption is the designed action's.
      EXPECT_EQ(action->text().toStdString(), row.Caption);
      dialogs.Answers = {mrYes, mrNo};  // reuse the data; decline the codon conversion
      Trigger(row.Action);
      if (kind == TFakeData::None) {
        // The file question is cancelled, since openAnswer is empty. The command must then stop
        // quietly, with neither a box nor a call to the router.
        EXPECT_EQ(openDialogs, std::vector<std::string>{"Choose a Data File to Analyze"});
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(router.Calls.empty());
        continue;
      }
      const std::string name = row.Action;
      // Passing is the default, and each line below changes it for one kind only. CodonZTestAction
      // stays true for coding data, becomes false for protein and plain nucleotide data, and is
      // false for distance data because it is not in the accepted set.
      bool passes = true;
      if (kind == TFakeData::Distance) passes = PassWithDistance().count(name) > 0;
      if (kind == TFakeData::Protein) passes = RefusedWithProtein().count(name) == 0;
      if (kind == TFakeData::Nucleotide) passes = RefusedWithNonCoding().count(name) == 0;
      if (passes) {
        // The dispatcher answers the overall mean of distance data itself.
        const bool overall = name == "OverallMeanDistanceAction" && kind == TFakeData::Distance;
        // One call exactly, so a command that dispatched twice would fail as well. The overall
        // mean of distance data expects 0, since its result appears in a box and not through the
        // router.
        EXPECT_EQ(router.Calls.size(), overall ? 0u : 1u);
        if (!router.Requests.empty()) {
          EXPECT_EQ(router.Requests[0].Types, row.ProcessTypes);
          EXPECT_EQ(router.Requests[0].Caption, row.Caption);
        }
        // Coding tests never asked for a conversion of coding data; nothing else was shown.
        std::vector<std::string> boxes = Boxes();
        if (overall) {
          ASSERT_EQ(boxes.size(), 1u);
          // Only the start of the text is compared, because the number after it depends on the
          // data. rfind with position 0 succeeds only if the text begins with these words.
          EXPECT_EQ(boxes[0].rfind("The overall average is", 0), 0u);
        } else {
          EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
        }
      } else {
        EXPECT_TRUE(router.Calls.empty());
        std::vector<std::string> boxes = Boxes();
        ASSERT_FALSE(boxes.empty());
        // The refusal must be the last box, since for the codon rows the offer to convert comes
        // before it.
        EXPECT_EQ(boxes.back(), row.KindMessage);
        // Plain nucleotide data could still be read as codons, so a coding row first offers that.
        // The queued mrNo declines, and the refusal follows as the second box. For protein or
        // distance data there is nothing to convert and one box is all.
        if (row.Kind == adCoding && kind == TFakeData::Nucleotide) {
          // The conversion was offered first.
          ASSERT_EQ(boxes.size(), 2u);
          EXPECT_NE(boxes[0].find("You need to specify codons"), std::string::npos);
        } else {
          EXPECT_EQ(boxes.size(), 1u);
        }
      }
    }
  }
}

TEST_F(CommandsTest, ADispatcherThatRaisesGivesOneBoxWithTheRowsPrefix) {
  // With the flag set, the router raises before it records anything. The command has to catch the
  // exception and turn it into a single box made of the row's ErrorPrefix and the message, so
  // nothing escapes into the event loop.
  router.Throw = true;
  for (const char* name : {"FindBestDNAAction", "PredictLivingSequenceAction", "MolecularClockTestAction",
                           "PairwiseDistanceAction", "OverallMeanDistanceAction"}) {
    SCOPED_TRACE(name);
    Activate(TFakeData::Nucleotide);
    Reset();
    // One answer is enough: it reuses the active data, and the actions listed here ask nothing
    // more with nucleotide data.
    dialogs.Answers = {mrYes};
    Trigger(name);
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(FindAnalysisAction(name)->ErrorPrefix) +
                                                "dispatcher failed"});
  }
}

TEST_F(CommandsTest, TheLikelihoodGuardRefusesBeforeAnyDataQuestion) {
  // Held in a variable for the whole test, so that a multithreaded run counts as active at each
  // trigger below.
  TRunMark mark = RunningAnalyses().Raise(rrMultithreaded);
  for (const TAnalysisActionRow& row : AnalysisActionRows()) {
    if (!row.MLGuard) continue;
    SCOPED_TRACE(row.Action);
    // Having no data is what makes the order visible. If the guard came after the data question,
    // the open dialog would have been asked and openDialogs would not be empty.
    Activate(TFakeData::None);
    Reset();
    Trigger(row.Action);
    EXPECT_TRUE(openDialogs.empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{MultithreadedMLRunningMessage()});
    EXPECT_TRUE(router.Calls.empty());
  }
  // The IQ-TREE actions have no such guard: they ask for data.
  Reset();
  Trigger("IQTREEModelSelAction");
  // The mark is still raised here, so the single file question shows that this action went past
  // the point where the guarded rows stop.
  EXPECT_EQ(openDialogs.size(), 1u);
}

TEST_F(CommandsTest, TheMutationDetailWindowAsksForThePersonalGenomeVariant) {
  struct Case {
    // Chooses which of the two handlers is called, the likelihood one or the parsimony one.
    bool ml;
    std::string caption;
    std::vector<TProcessType> types;
    // The site expected in the pack. The handler always gets 42, but the pack carries it only when
    // the caption is one of the window's own.
    int site;
  };
  const Case cases[] = {
      {true, "Infer Ancestral Seqs (ML)", {ppAncSeq, ppML, ppTuloxAncestInfer}, 42},
      {false, "Infer Ancestral Seqs (MP)", {ppAncSeq, ppMP, ppTuloxAncestInfer}, 42},
      // Its own captions only: the main window's actions keep the plain request.
      {true, "Infer Ancestral Sequences (ML)...", {ppAncSeq, ppML}, 0},
      {true, "infer ancestral seqs (ml)", {ppAncSeq, ppML}, 0},
  };
  // The caption decides the variant and is compared with its case: "Infer Ancestral Seqs (ML)"
  // adds ppTuloxAncestInfer and site 42, while "infer ancestral seqs (ml)" gives the plain types
  // and site 0. Either way the caption reaches the pack unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Activate(TFakeData::Nucleotide);
    Reset();
    dialogs.Answers = {mrYes};
    if (c.ml)
      form->AncestralSeqsMLActionExecute(c.caption, 42);
    else
      form->AncestralSeqsMPActionExecute(c.caption, 42);
    ASSERT_EQ(router.Requests.size(), 1u);
    EXPECT_EQ(router.Requests[0].Types, c.types);
    EXPECT_EQ(router.Requests[0].Caption, c.caption);
    EXPECT_EQ(router.Requests[0].Site, c.site);
  }
}

TEST_F(CommandsTest, InPrototypeModeTheWizardActionsSendTheirPlainRequests) {
  struct Case {
    const char* action;
    std::vector<TProcessType> types;
  };
  const Case cases[] = {
      {"ComputeTimetreeMLAction", {ppRelTimeML}},      {"ComputeTimetreeLSAction", {ppRelTimeLS}},
      {"ReltimeBlensAction", {ppRelTimeBLens}},        {"CorrTestMLAction", {ppCorrTestML}},
      {"CorrTestBlensAction", {ppCorrTestBlens}},      {"EvolutionaryProbsAction", {ppAncSeq, ppML, ppEpML}},
  };
  // Wizards would record their making; in prototype mode none is made.
  int made = 0;
  // The factory is one global object shared by all tests, so a copy is taken here and assigned
  // back at the end.
  TMainWizardFactory saved = MainWizardFactory();
  // Counts the calls and returns null, so a command that did reach for a wizard would show up in
  // made instead of opening a window.
  MainWizardFactory().NewTimeTreeWizard = [&made]() -> std::unique_ptr<IMainWizard> {
    ++made;
    return nullptr;
  };
  MainWizardFactory().NewTimeTreeWizardForm = [](QWidget*, IMainWizard&) -> IMainWizardWindow* { return nullptr; };
  TRunMark mark = RunningAnalyses().Raise(rrMultithreaded);  // no guard in prototype mode
  IsPrototyper = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Activate(TFakeData::Nucleotide);
    Reset();
    Trigger(c.action);
    // An ASSERT, because the two lines after it read Requests[0].
    ASSERT_EQ(router.Requests.size(), 1u);
    EXPECT_EQ(router.Requests[0].Types, c.types);
    EXPECT_EQ(router.Requests[0].Caption, form->Action(c.action)->text().toStdString());
    EXPECT_TRUE(Boxes().empty());
  }
  // The likelihood timetree tests for sequence data.
  Activate(TFakeData::Distance);
  Reset();
  // Triggered without the helper: QAction::trigger does nothing on a disabled action, so the
  // expected box also shows that the action is enabled with distance data. No answer is queued,
  // and the refusal has to come without one.
  form->Action("ComputeTimetreeMLAction")->trigger();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Maximum Likelihood Analysis requires sequence data."});
  EXPECT_EQ(made, 0);
  MainWizardFactory() = saved;
}

// ---- wizards ----

class RecordingWizard : public IMainWizard {
 public:
  // Keeps a reference to the log, so the log must outlive the wizard. The main window still holds
  // its last wizard after a run.
  explicit RecordingWizard(std::vector<std::string>& log) : Log(log) {}
  // Writes the numeric value of the option. Type() further down builds the same text, so the
  // tables can use the enumerator names.
  void SetAnalysisType(TDistTreeDlgOption type) override { Log.push_back("type " + std::to_string(type)); }
  void SetWizardMode(int mode) override { Log.push_back("mode " + std::to_string(mode)); }
  void SetIsBLensOnly(bool value) override { Log.push_back(value ? "blens" : "no-blens"); }
  void SetModelSelection(bool value) override { Log.push_back(value ? "model-selection" : "no-model-selection"); }
  void SetTreeInference(bool value) override { Log.push_back(value ? "tree-inference" : "no-tree-inference"); }
  // Null is a valid argument and gets an entry of its own. The expected logs of the completed runs
  // all end with it, which shows that the command takes its pack back once the window has closed.
  void SetProcessPack(TProcessPack* pack) override {
    if (!pack) {
      Log.push_back("pack cleared");
      return;
    }
    std::string s = "pack";
    for (TProcessType t : pack->ProcessTypes)
      if (t != ppNone) s += std::string(" ") + ProcessTypeName(t);
    // The caption is logged as it stands, with its mnemonic mark: "pack ppRelTimeML |
    // RelTime-&ML".
    Log.push_back(s + " | " + pack->CommandCaption);
  }
  // Returning true lets the command go on to choose a step. A log without "init" means that the
  // command never asked.
  bool InitAnalysisInfo() override {
    Log.push_back("init");
    return true;
  }
  std::vector<std::string>& Log;
};

// The form class is a parameter because the tray tells windows apart by class name, so each kind
// of wizard needs a widget of its own class.
template <class TForm>
class RecordingWindow : public IMainWizardWindow {
 public:
  RecordingWindow(QWidget* owner, std::vector<std::string>& log, TOrvaForm& main) : Log(log), Main(main) {
    // A plain pointer that this class never deletes. The widget belongs to its Qt parent or to the
    // code that closes the window, and destroying this recorder leaves it alone.
    Form = new TForm;
    // The Qt::Window flag keeps the form a window of its own while the parent still owns it.
    // Without the flag, setParent would turn it into a child embedded in the main window.
    Form->setParent(owner, Qt::Window);
    Form->setWindowTitle("wizard");
  }
  QWidget* Widget() override { return Form; }
  void SetWizardStep(int step) override { Log.push_back("step " + std::to_string(step)); }
  void HideTreeLoading() override { Log.push_back("no tree step"); }
  void MarkSequenceDataStepChecked() override { Log.push_back("data step checked"); }
  // Returns at once instead of running an event loop, and logs how the main window looks at that
  // moment: whether the tray has a button for the form, and whether the close-data button shows.
  // isVisibleTo is needed because the main window itself is not shown in these tests, so isVisible
  // would be false for everything in it.
  void ShowModal() override {
    QToolButton* b = Main.WindowButtonInTray(Form);
    Log.push_back(std::string("modal") + (b ? " in tray" : " not in tray") +
                  (Main.CloseDataBtn->isVisibleTo(&Main) ? ", close-data button" : ""));
  }
  std::vector<std::string>& Log;
  TOrvaForm& Main;
  TForm* Form;
};

// Adds recording wizards and windows to the commands fixture. They all write into one Log, so a
// test can compare the complete order of calls across factory, wizard and window with a single
// list.
class WizardsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    saved = MainWizardFactory();
    // A reference to the global factory, so the assignments below take effect for the commands at
    // once. The lambdas read form only when they are called, and so use whichever main window
    // exists then.
    TMainWizardFactory& f = MainWizardFactory();
    f.NewTimeTreeWizard = [this] {
      Log.push_back("wizard");
      return std::make_unique<RecordingWizard>(Log);
    };
    f.NewTimeTreeWizardForm = [this](QWidget* owner, IMainWizard&) -> IMainWizardWindow* {
      Log.push_back("window");
      // The fixture owns the recorder and the command gets only a raw pointer, so the recorder
      // must stay in windows for as long as the command uses it.
      windows.push_back(std::make_unique<RecordingWindow<TTimeTreeWizardForm>>(owner, Log, *form));
      return windows.back().get();
    };
    // Both kinds of wizard come from the same maker and both log "wizard". Only the class of the
    // window differs.
    f.NewAnalysisWizard = f.NewTimeTreeWizard;
    f.NewAnalysisWizardForm = [this](QWidget* owner, IMainWizard&) -> IMainWizardWindow* {
      Log.push_back("window");
      windows.push_back(std::make_unique<RecordingWindow<TAnalysisWizardForm>>(owner, Log, *form));
      return windows.back().get();
    };
  }
  void TearDown() override {
    MainWizardFactory() = saved;
    windows.clear();
    CommandsTest::TearDown();
  }
  TMainWizardFactory saved;
  // The wizards and windows write here by reference. The main window, which holds the last wizard,
  // is released in TearDown, before this member is destroyed.
  std::vector<std::string> Log;
  std::vector<std::unique_ptr<IMainWizardWindow>> windows;
};

std::string Type(TDistTreeDlgOption t) { return "type " + std::to_string(t); }

TEST_F(WizardsTest, EachTimetreeRowDrivesItsWizardInOrder) {
  struct Case {
    const char* action;
    TFakeData data;
    // The complete log expected, compared as a whole: a call that is extra, missing or out of
    // place fails the case.
    std::vector<std::string> log;
  };
  // The rows differ in where the type is set and in which steps follow. The OLS row sets its type
  // before the window is made, most others after the pack. The branch-length rows have neither
  // "init" nor a step, and they expect no close-data button even with active data. The codon row
  // starts at step 6 with data and at the window's own first step without.
  const Case cases[] = {
      {"ComputeTimetreeMLAction", TFakeData::Nucleotide,
       {"wizard", "window", "pack ppRelTimeML | RelTime-&ML", "init", "step 0", "modal in tray, close-data button",
        "pack cleared"}},
      // Without data the window opens at its own first step, where the user loads data.
      {"ComputeTimetreeMLAction", TFakeData::None,
       {"wizard", "window", "pack ppRelTimeML | RelTime-&ML", "modal in tray, close-data button", "pack cleared"}},
      {"ComputeTimetreeLSAction", TFakeData::Nucleotide,
       {"wizard", Type(dtdoRelTimeLS), "window", "pack ppRelTimeML | Reltime-&OLS", "init", "step 0",
        "modal in tray, close-data button", "pack cleared"}},
      {"ReltimeBlensAction", TFakeData::Nucleotide,
       {"wizard", "window", "pack ppRelTimeBLens | RelTime-&Branch Lengths", "blens", Type(dtdoRelTimeBLens),
        "modal in tray", "pack cleared"}},
      {"CorrTestMLAction", TFakeData::Nucleotide,
       {"wizard", "window", "pack ppCorrTestML | CorrTest (&ML)", Type(dtdoCorrTestML), "mode 1", "init", "step 0",
        "modal in tray, close-data button", "pack cleared"}},
      {"CorrTestBlensAction", TFakeData::Nucleotide,
       {"wizard", "window", "pack ppCorrTestBlens | CorrTest (&Branch Lengths)", "blens", "mode 1",
        Type(dtdoCorrTestBlens), "modal in tray", "pack cleared"}},
      {"EvolutionaryProbsAction", TFakeData::Nucleotide,
       {"wizard", "window", "pack ppEpML | &EP (Evolutionary Probability)", Type(dtdoEpML), "mode 2", "init",
        "step 0", "modal in tray, close-data button", "pack cleared"}},
      {"SLACAction", TFakeData::Coding,
       {"wizard", "window", "no tree step", "pack ppEstimateSelectionCodons | Codon-by-Codon Selection (Datamonkey)",
        Type(dtdoMLCodonOmega), "mode 3", "init", "data step checked", "step 6", "modal in tray, close-data button",
        "pack cleared"}},
      // Without data: no tree step and no close-data button.
      {"SLACAction", TFakeData::None,
       {"wizard", "window", "no tree step", "pack ppEstimateSelectionCodons | Codon-by-Codon Selection (Datamonkey)",
        Type(dtdoMLCodonOmega), "mode 3", "modal in tray", "pack cleared"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " with " + KindName(c.data) + " data");
    // Each case gets a new main window, because a window keeps its last wizard after a run and
    // would carry it into the next case.
    form.reset();
    windows.clear();
    SetUp();
    Activate(c.data);
    Reset();
    dialogs.Answers = {mrYes};
    // Cleared last, just before the run, so the log starts with the command's own first call.
    Log.clear();
    // Calls the handler directly, so the action's enabled state plays no part. The action is still
    // passed, as the pack takes its caption from it.
    form->RunTimeTreeWizardAction(c.action, form->Action(c.action));
    EXPECT_EQ(Log, c.log);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(form->TimeTreeWizardForm(), nullptr);  // dropped after the modal run
    EXPECT_NE(form->TimeTreeWizard(), nullptr);      // kept until the next one
  }
}

TEST_F(WizardsTest, EveryRefusalLeavesNoWizardWindowOrTrayButton) {
  struct Case {
    const char* what;
    // Each run activates its data and queues its answers itself, because the loop calls Reset()
    // just before it.
    std::function<void()> run;
    std::string box;  // empty: silent
  };
  // Declared outside the table because the lambdas capture it by reference and run only later, in
  // the loop.
  TRunMark mark;
  const Case cases[] = {
      {"cancelled data question",
       [&] {
         Activate(TFakeData::Nucleotide);
         dialogs.Answers = {mrCancel};
         form->RunTimeTreeWizardAction("ComputeTimetreeMLAction", form->Action("ComputeTimetreeMLAction"));
       },
       ""},
      {"likelihood run active",
       [&] {
         Activate(TFakeData::Nucleotide);
         // No answer is queued here: the busy message has to come before the question whether to
         // reuse the data.
         mark = RunningAnalyses().Raise(rrMultithreaded);
         form->RunTimeTreeWizardAction("ComputeTimetreeMLAction", form->Action("ComputeTimetreeMLAction"));
         // Lowered before the next case, which would otherwise be refused for the running analysis
         // and not for its own reason.
         mark.Lower();
       },
       TimeTreeMLBusyMessage()},
      {"likelihood run active (CorrTest)",
       [&] {
         Activate(TFakeData::Nucleotide);
         mark = RunningAnalyses().Raise(rrMultithreaded);
         form->RunTimeTreeWizardAction("CorrTestMLAction", form->Action("CorrTestMLAction"));
         mark.Lower();
       },
       kCorrTestBusyMessage},
      {"EP without sequence data",
       [&] {
         Activate(TFakeData::Distance);
         dialogs.Answers = {mrYes};
         form->RunTimeTreeWizardAction("EvolutionaryProbsAction", form->Action("EvolutionaryProbsAction"));
       },
       "The EP calculation uses Maximum Likelihood analysis which requires sequence data."},
      {"codon selection on protein data",
       [&] {
         Activate(TFakeData::Protein);
         dialogs.Answers = {mrYes};
         form->RunTimeTreeWizardAction("SLACAction", form->Action("SLACAction"));
       },
       "Codon selection analysis requires protein-coding sequence data. Please close the current data set to run "
       "this analysis."},
      {"IQ-TREE with two taxa",
       [&] {
         // Two taxa with 30 sites: only the number of sequences is too small, so the message about
         // three sequences must be the one that appears.
         Activate(TFakeData::Nucleotide, 2, 30);
         dialogs.Answers = {mrYes};
         Trigger("IQTREETreeInfAction");
       },
       "Sequence data must have at least three sequences to run IQTREE analysis."},
      {"IQ-TREE without sites",
       [&] {
         // Five taxa with no sites: the count of sequences is sufficient, so only the check for
         // sites can refuse.
         Activate(TFakeData::Nucleotide, 5, 0);
         dialogs.Answers = {mrYes};
         Trigger("IQTREEModelSelAction");
       },
       "Sequence data must have at least one site to run IQTREE analysis."},
      {"IQ-TREE with distance data",
       [&] {
         Activate(TFakeData::Distance);
         dialogs.Answers = {mrYes};
         Trigger("IQTREEModelSelAction");
       },
       "Maximum Likelihood tree construction requires sequence data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Log.clear();
    c.run();
    // Empty even of "wizard", so the refusal came before the factory was asked for anything and
    // there is nothing to tidy up.
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(form->TimeTreeWizard(), nullptr);
    EXPECT_EQ(form->AnalysisWizard(), nullptr);
    EXPECT_TRUE(form->TrayToolbar2->findChildren<QToolButton*>().size() <= 1);  // the close-data button only
    // An empty box text stands for no box at all. Otherwise exactly this one box must have been
    // shown.
    EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
  }
}

TEST_F(WizardsTest, TheIQTreeWizardsSetTheirPurpose) {
  struct Case {
    const char* action;
    // The two entries expected in this order: first the model-selection switch, then the
    // tree-inference switch. Each action turns one on and explicitly turns the other off.
    const char* purpose[2];
  };
  const Case cases[] = {{"IQTREEModelSelAction", {"model-selection", "no-tree-inference"}},
                        {"IQTREETreeInfAction", {"no-model-selection", "tree-inference"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Activate(TFakeData::Nucleotide);
    Reset();
    Log.clear();
    dialogs.Answers = {mrYes};
    Trigger(c.action);
    const std::string caption = form->Action(c.action)->text().toStdString();
    // Apart from the two purpose entries, both actions must produce the same log, including the
    // same type and mode 4. The caption is read from the action, so a change of menu text does not
    // break the test.
    EXPECT_EQ(Log, (std::vector<std::string>{"wizard", "window", "pack ppMLIQTree | " + caption, Type(dtdoMLIQTree),
                                             "mode 4", c.purpose[0], c.purpose[1], "init", "step 0",
                                             "modal in tray, close-data button", "pack cleared"}));
    EXPECT_EQ(form->AnalysisWizardForm(), nullptr);
  }
}

TEST_F(WizardsTest, TwoGeneDuplicationClicksLeaveOneWindow) {
  int alive = 0;
  // Counts the windows that exist: one up for each window made, one down when Qt reports it
  // destroyed. The fixture's TearDown assigns the whole factory back, so this replacement is not
  // undone here.
  MainWizardFactory().NewGeneDupsWizardForm = [&alive](QWidget* owner, ICommandHost*, std::function<void()> onCancel) {
    auto* w = new QWidget(owner, Qt::Window);
    ++alive;
    QObject::connect(w, &QObject::destroyed, [&alive] { --alive; });
    // The callback itself is not stored, only whether there was one. The property lets the test
    // ask the window later.
    w->setProperty("hasCancel", static_cast<bool>(onCancel));
    return w;
  };
  Activate(TFakeData::None);
  Trigger("GeneDupsAction");
  QWidget* first = form->GeneDupsWizardForm();
  Trigger("GeneDupsAction");
  // Read without running the event loop in between, so the first window must be truly destroyed by
  // the second click and not merely scheduled for deletion.
  EXPECT_EQ(alive, 1);
  ASSERT_NE(form->GeneDupsWizardForm(), nullptr);
  EXPECT_NE(form->GeneDupsWizardForm(), first);
  EXPECT_TRUE(form->GeneDupsWizardForm()->property("hasCancel").toBool());
  form->FreeGeneDupsWizardForm();
  EXPECT_EQ(alive, 0);
  form->FreeGeneDupsWizardForm();  // freeing twice is harmless
}

// ---- browser windows and links ----

class RecordingBrowsers : public IBrowserWindows {
 public:
  // Every window writes into the log of its owner, so the entries of several windows stay in one
  // common order. The owner must outlive them, which holds because it also stores them.
  struct Window : IBrowserWindow {
    RecordingBrowsers& Owner;
    explicit Window(RecordingBrowsers& owner) : Owner(owner) {}
    // Keeps only the first 15 characters. The citation case cuts its expected text to the same
    // length.
    void LoadHtmlString(const std::string& html) override { Owner.Log.push_back("html " + html.substr(0, 15)); }
    void LoadUrl(const std::string& url) override { Owner.Log.push_back("url " + url); }
    void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
    void ShowWindow() override { Owner.Log.push_back("show"); }
    void OpenDatabankQuery(bool nuc) override { Owner.Log.push_back(nuc ? "databank nucleotide" : "databank protein"); }
    void BlastSequence(const std::string& seq, bool nuc) override {
      Owner.Log.push_back("blast '" + seq + "'" + (nuc ? " nucleotide" : " protein"));
    }
  };
  // Installs itself as the browser service on construction, and the destructor puts the previous
  // one back. A local variable is enough to limit the replacement to one test.
  RecordingBrowsers() { FPrevious = SetBrowserWindows(this); }
  ~RecordingBrowsers() override { SetBrowserWindows(FPrevious); }
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool hidden) override {
    Log.push_back("new " + std::to_string(mode) + (hidden ? " hidden" : ""));
    // The list keeps the window alive, since the caller receives only a raw pointer.
    Windows.push_back(std::make_unique<Window>(*this));
    return Windows.back().get();
  }
  void ShowHelpPage(const std::string& page) override { Log.push_back("help " + page); }
  // Goes through ShowHelpPage, so help asked for by number and help asked for by page name leave
  // the same kind of entry.
  void ShowHelpContext(int context) override { ShowHelpPage(MapHelpContextToPage(context)); }
  std::vector<std::string> Log;
  std::vector<std::unique_ptr<Window>> Windows;

 private:
  IBrowserWindows* FPrevious = nullptr;
};

TEST_F(CommandsTest, LinksHelpAndBrowserWindows) {
  RecordingBrowsers browsers;
  std::vector<std::string> opened;
  // What the replaced URL opener returns. Setting it to false plays a system that cannot open the
  // link.
  bool opens = true;
  TUrlOpener previous = SetUrlOpener([&](const QUrl& url) {
    // The URL is noted before the result is given, so two failures can be told apart: a link that
    // the opener could not open appears in urls, while one that the program refused beforehand
    // leaves urls empty.
    opened.push_back(url.toString().toStdString());
    return opens;
  });
  struct Case {
    const char* what;
    std::function<void()> run;
    // The three places where a command can leave a trace. All of them are compared in each case,
    // so an empty list means that nothing may happen there.
    std::vector<std::string> browser, urls, boxes;
  };
  const std::string site = GetWebsiteUrl();
  const Case cases[] = {
      {"contents without the help folder", [&] { form->Action("DisplayHelpContentsAction")->trigger(); }, {}, {},
       {"Oh no! The help files are missing on your system. To view the ORVA help, please go to " + site}},
      {"first time user", [&] { form->Action("FirstTimeUserAction")->trigger(); }, {"help First_Time_User.htm"}, {}, {}},
      {"tutorial", [&] { form->Action("TutorialAction")->trigger(); }, {"help Introduction.htm"}, {}, {}},
      {"run-mode help", [&] { emit form->ProtoHelpImage->clicked(); }, {"help Analyze_and_Prototype_Modes.htm"}, {},
       {}},
      {"web site", [&] { form->Action("ORVAWebsiteAction")->trigger(); }, {}, {site}, {}},
      {"web site that cannot open",
       [&] {
         // Switched off only around this trigger, because the later cases need the opener to
         // succeed again.
         opens = false;
         form->Action("ORVAWebsiteAction")->trigger();
         opens = true;
       },
       {}, {site}, {"failed to open url: " + site}},
      {"manual that cannot open",
       [&] {
         opens = false;
         form->Action("OnlineManualAction")->trigger();
         opens = true;
       },
       {}, {site + "/webhelp/helpfile.htm"}, {"failed to open " + site + "/webhelp/helpfile.htm"}},
      {"bug report", [&] { emit form->BottomButtons[TOrvaForm::bbBugReport]->clicked(); }, {}, {site + "/bugs"}, {}},
      {"timeline", [&] { form->Action("TimelineAction")->trigger(); },
       {"new 4 hidden", std::string("url ") + kTimeKnowledgeBaseUrl + "/search/goto_timeline", "show"}, {}, {}},
      {"publication", [&] { form->Action("RODERPubAction")->trigger(); },
       {"new 4 hidden", "url " + site + "/citations", "show"}, {}, {}},
      {"citation", [&] { emit form->BottomButtons[TOrvaForm::bbCitation]->clicked(); },
       {"new 1 hidden", "show", "html " + TOrvaForm::GetCitationHtml().substr(0, 15)}, {}, {}},
      {"databanks", [&] { form->Action("QueryDatabankAction")->trigger(); }, {"new 0", "databank nucleotide"}, {},
       {}},
      {"blast", [&] { form->Action("BLASTAction")->trigger(); }, {"new 0", "blast '' nucleotide"}, {}, {}},
      {"browser", [&] { form->Action("ShowBrowserAction")->trigger(); }, {"new 0 hidden", "show"}, {}, {}},
      {"unplaced browser action", [&] { form->Action("ORVABrowserAction")->trigger(); }, {}, {},
       {"Hello ORVABrowser."}},
      {"update page from the reply", [&] {
         form->SetUpdateUrl("https://updates.example.org/page");
         form->UrlButtonClick();
       }, {}, {"https://updates.example.org/page"}, {}},
      {"update page that is a local file", [&] {
         // A file address must not reach the opener: the urls list stays empty and only the
         // message appears. The script address in the next case is treated in the same way.
         form->SetUpdateUrl("file:///etc/passwd");
         form->UrlButtonClick();
       }, {}, {}, {"failed to open url: file:///etc/passwd"}},
      {"update page that is script", [&] {
         form->SetUpdateUrl("javascript:alert(1)");
         form->UrlButtonClick();
       }, {}, {}, {"failed to open url: javascript:alert(1)"}},
      {"job results before any submission", [&] { form->Action("JobQueueMenuItem")->trigger(); },
       {"new 4 hidden", "url ", "show"}, {}, {}},
      {"job page that is a local address", [&] {
         // An address of this form is not passed on to the browser. The window still opens, but
         // with the same empty URL as before any submission.
         form->JobPageUrl = "local:whatever";
         form->JobId = "17";
         form->Action("JobQueueMenuItem")->trigger();
       }, {"new 4 hidden", "url ", "show"}, {}, {}},
      {"job page from the reply", [&] {
         form->JobPageUrl = "https://jobs.example.org/17";
         form->Action("JobQueueMenuItem")->trigger();
       }, {"new 4 hidden", "url https://jobs.example.org/17", "show"}, {}, {}},
      {"developer shortcut", [&] { form->Action("DeveloperAction")->trigger(); }, {}, {}, {}},
      {"codon selection for each codon", [&] { form->Action("EstimateSelectionForEachCodonAction")->trigger(); }, {},
       {}, {"Codon selection test is temporarily disabled for ORVA X Beta."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    browsers.Log.clear();
    opened.clear();
    c.run();
    EXPECT_EQ(browsers.Log, c.browser);
    EXPECT_EQ(opened, c.urls);
    EXPECT_EQ(Boxes(), c.boxes);
  }
  // With an empty id the text of the action has nothing after "Job: ".
  form->JobId = "";
  form->Action("JobQueueMenuItem")->trigger();
  EXPECT_EQ(form->Action("JobQueueMenuItem")->text().toStdString(), "Job: ");
  SetUrlOpener(previous);
}

// ---- menu areas, buttons and small handlers ----

TEST_F(CommandsTest, MenuAreasOpenAndCloseAndPrototypeModeRefusesSome) {
  // The window has to be shown first, because isVisible() is false for every child of a hidden
  // window and the checks of the tiles below would mean nothing.
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  QApplication::processEvents();
  TZk5PopupMenu* phylogeny = form->DropDown("PhylogenyPopupMenu");
  TZk5PopupMenu* data = form->DropDown("DataPopupMenu");
  // The first click opens the area's drop-down and a second one on the same area closes it. A
  // click on another area closes the open one and opens its own, so the two are never open
  // together.
  form->MenuAreaClick(TOrvaForm::maPhylogeny);
  EXPECT_TRUE(phylogeny->isVisible());
  form->MenuAreaClick(TOrvaForm::maPhylogeny);
  EXPECT_FALSE(phylogeny->isVisible());
  form->MenuAreaClick(TOrvaForm::maPhylogeny);
  form->MenuAreaClick(TOrvaForm::maData);
  EXPECT_FALSE(phylogeny->isVisible());
  EXPECT_TRUE(data->isVisible());
  form->HideMenuDropDowns();

  // "Clocks" unticked in the toolbar choice: its tile goes, Diagnose moves left by its width - 1.
  TPictureButton* clocks = form->MenuAreaImages[TOrvaForm::maClocks];
  TPictureButton* diagnose = form->MenuAreaImages[TOrvaForm::maDiagnose];
  ASSERT_TRUE(clocks->isVisible());
  // Remembered so that the shift can be measured, and compared again after the tile has come back.
  const int before = diagnose->x();
  form->Action("ClocksToolMenuItem")->trigger();
  EXPECT_FALSE(clocks->isVisible());
  // The neighbour moves by one pixel less than the width of the tile: if the tile were 72 pixels
  // wide, Diagnose would move 71 pixels to the left.
  EXPECT_EQ(diagnose->x(), before - (clocks->width() - 1));
  // The same action ticks the area again, and both the tile and its neighbour must return to where
  // they were.
  form->Action("ClocksToolMenuItem")->trigger();
  EXPECT_TRUE(clocks->isVisible());
  EXPECT_EQ(diagnose->x(), before);

  // Only the flag is set, not the whole change of run mode, so nothing is asked about a data type.
  IsPrototyper = true;
  form->MenuAreaClick(TOrvaForm::maAlign);
  EXPECT_TRUE(form->DropDown("AlignProtoPopupMenu")->isVisible());
  EXPECT_FALSE(form->DropDown("AlignPopupMenu")->isVisible());
  // Comes before the two refused clicks, so the list holds just their messages, in the order of
  // the clicks.
  Reset();
  form->MenuAreaClick(TOrvaForm::maData);
  form->MenuAreaClick(TOrvaForm::maDiagnose);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Data menu not available in PROTOTYPE mode. To unlock this feature, click the ANALYZE button",
                         "Mutation Diagnosis utility is not available in PROTOTYPE mode. Click the ANALYZE button to "
                         "unlock this feature"}));
  // The prototype alignment menu was opened just before, so this also shows that a refused click
  // closes a drop-down that is already open.
  for (const auto& dd : form->DropDowns()) EXPECT_FALSE(dd->isVisible());
  // The data area's open command does nothing in prototype mode.
  form->Action("OpenFileAction")->trigger();
  EXPECT_TRUE(openDialogs.empty());
}

TEST_F(CommandsTest, SidePanelDropDownsOpenBesideTheirButtons) {
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  QApplication::processEvents();
  struct Case {
    TPictureButton* button;
    const char* menu;
  };
  const Case cases[] = {{form->DatamonkeyBtn, "DatamonkeyPopupMenu"},
                        {form->KnowledgeBaseBtn, "KnowledgeBasePopupMenu"},
                        {form->IQTreeBtn, "IQTreePopupMenu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    // Emits the signal directly, so the drop-down must find its place from the button and not from
    // the position of the mouse.
    emit c.button->clicked();
    TZk5PopupMenu* dd = form->DropDown(c.menu);
    ASSERT_TRUE(dd->isVisible());
    // Its right edge lies 10 pixels left of the button's column.
    EXPECT_EQ(form->mapFromGlobal(dd->pos()).x() + dd->width(), form->width() - c.button->width() - 10);
    emit c.button->clicked();
    EXPECT_FALSE(dd->isVisible());
  }
}

TEST_F(CommandsTest, RunModeButtonsAndTheModeNotice) {
  // Analyze in analyse mode closes nothing.
  Activate(TFakeData::Nucleotide);
  form->AnalyzeBtnClick();
  EXPECT_TRUE(form->Router().HasActiveData());
  // Picture 2 is also the one that the hover test below expects when the mouse leaves this button
  // in analyse mode.
  EXPECT_EQ(form->AnalyzeBtn->NormalPicture().toImage(), form->Images.RunModeImages.Pixmap(2).toImage());
  // Analyze in prototype mode closes the placeholder without asking.
  IsPrototyper = true;
  Reset();
  // No answer is queued and no box may appear. One click both drops the data and switches
  // prototype mode off.
  form->AnalyzeBtnClick();
  EXPECT_FALSE(form->Router().HasActiveData());
  EXPECT_FALSE(IsPrototyper.load());
  EXPECT_TRUE(Boxes().empty());

  struct Case {
    TModalResult answer;
    bool checked;
    const char* value;
  };
  // Gives the preference a known value, so the first case has to change it to "True" and the
  // second has to change it back.
  SetMenuPreference(kModeNoticePreference, false, "False");  // as the program's start leaves it
  // The developer's notice is another label: closing the mode notice leaves it shown.
  IsDeveloper = true;
  form->ShowDeveloperNotice();
  ASSERT_TRUE(form->DeveloperNotice->isVisibleTo(form.get()));
  // Answering No stores the tick and "True", answering Yes stores no tick and "False". Both are
  // tried in turn, so a handler that always wrote the same value would fail one of them.
  for (const Case& c : {Case{mrNo, true, "True"}, Case{mrYes, false, "False"}}) {
    Reset();
    dialogs.Answers = {c.answer};
    form->PopupNotifierClosed();
    // Saved: read back from the file.
    LoadMenuPreferences(GetPrivateFile(kSettingsIniName, false));
    // Starts as the opposite of the expected value. If GetMenuPreference left the variable
    // untouched, the comparison below would fail instead of passing by chance.
    bool checked = !c.checked;
    std::string value;
    ASSERT_TRUE(GetMenuPreference(kModeNoticePreference, checked, value));
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(form->DeveloperNotice->isVisibleTo(form.get()));
  }
  IsDeveloper = false;

  // Ctrl+Shift+D is bound and does nothing.
  EXPECT_EQ(form->Action("DeveloperAction")->shortcut(), QKeySequence("Ctrl+Shift+D"));
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  Reset();
  // Taken before the key press, so the check is that the flag does not change, whatever it was.
  const bool developer = IsDeveloper.load();
  QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(IsDeveloper.load(), developer);
  for (const auto& dd : form->DropDowns()) EXPECT_FALSE(dd->isVisible());

  // Each click flips developer mode. The flag was set to false above, so the first click must
  // report ON and the second OFF.
  form->SetIsDeveloperBtnClick();
  EXPECT_EQ(form->DeveloperNotice->text().toStdString(),
            "NOTICE: This developer version is for in-house use only! Dev mode ON");
  form->SetIsDeveloperBtnClick();
  EXPECT_EQ(form->DeveloperNotice->text().toStdString(),
            "NOTICE: This developer version is for in-house use only! Dev mode OFF");
}

// Each control's picture on entering and on leaving it, in both run modes.
TEST_F(CommandsTest, HoverLooksOnEnterAndLeave) {
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  const TOrvaImages& im = form->Images;
  // A picture named by its list and its index in that list. The lists belong to the window's
  // Images, so the pointers hold only while the window exists.
  struct Look {
    const TImageList* list;
    int index;
  };
  struct Case {
    const char* what;
    TPictureButton* control;
    // The picture while the mouse is over the control, then the one after it has left, separately
    // for each run mode.
    Look enter, leaveAnalyse, leavePrototype;
  };
  using F = TOrvaForm;
  std::vector<Case> cases = {
      {"align", form->MenuAreaImages[F::maAlign], {&im.Hover78x90, 0}, {&im.Default78x90, 0}, {&im.Default78x90, 0}},
      {"diagnose", form->MenuAreaImages[F::maDiagnose], {&im.Hover78x90, 1}, {&im.Default78x90, 1},
       {&im.Gray78x90, 1}},
      {"data", form->MenuAreaImages[F::maData], {&im.Hover72x90, 2}, {&im.Default72x90, 2}, {&im.Gray72x90, 2}},
      {"examples", form->BottomButtons[F::bbExamples], {&im.BtRed, 2}, {&im.BtBlue, 2}, {&im.BtGray, 2}},
      {"analyze", form->AnalyzeBtn, {&im.RunModeImages, 1}, {&im.RunModeImages, 2}, {&im.RunModeImages, 0}},
      {"prototype", form->PrototypeBtn, {&im.RunModeImages, 4}, {&im.RunModeImages, 3}, {&im.RunModeImages, 5}},
      {"run-mode help", form->ProtoHelpImage, {&im.DefaultIcons, 68}, {&im.HotIcons, 68}, {&im.HotIcons, 68}},
      {"datamonkey", form->DatamonkeyBtn, {&im.ThirdPartyIcons, 1}, {&im.ThirdPartyIcons, 0},
       {&im.ThirdPartyIcons, 0}},
      {"knowledge base", form->KnowledgeBaseBtn, {&im.ThirdPartyIcons, 5}, {&im.ThirdPartyIcons, 4},
       {&im.ThirdPartyIcons, 4}},
      {"add tools", form->AddToolsBtn, {&im.ThirdPartyIcons, 3}, {&im.ThirdPartyIcons, 2},
       {&im.ThirdPartyIcons, 2}},
      {"iq-tree", form->IQTreeBtn, {&im.ThirdPartyIcons, 7}, {&im.ThirdPartyIcons, 6}, {&im.ThirdPartyIcons, 6}},
  };
  // These nine areas look the same at rest in both modes, with one index for the hover and the
  // default list. Index 2 is absent because it belongs to the data area, which turns grey in
  // prototype mode and so has its own row above.
  const std::pair<F::TMenuArea, int> plain[] = {{F::maAncestors, 0}, {F::maClocks, 1}, {F::maDistance, 3},
                                                {F::maDiversity, 4}, {F::maModels, 5}, {F::maPhylogeny, 6},
                                                {F::maRates, 7}, {F::maSelection, 8}, {F::maUserTree, 9}};
  for (const auto& [area, index] : plain)
    cases.push_back({"area", form->MenuAreaImages[area], {&im.Hover72x90, index}, {&im.Default72x90, index},
                     {&im.Default72x90, index}});
  // As with the areas, index 2 is left out: it is the examples button, whose picture at rest
  // depends on the run mode.
  const std::pair<F::TBottomButton, int> buttons[] = {{F::bbBugReport, 0}, {F::bbCitation, 1}, {F::bbHelp, 3},
                                                      {F::bbLinks, 4},     {F::bbPreferences, 5}, {F::bbToolbar, 6},
                                                      {F::bbUpdates, 7}};
  for (const auto& [button, index] : buttons)
    cases.push_back({"button", form->BottomButtons[button], {&im.BtRed, index}, {&im.BtBlue, index},
                     {&im.BtBlue, index}});
  // Compares as images, because QPixmap has no comparison of its own.
  const auto shown = [](TPictureButton* b) { return b->pixmap().toImage(); };
  // Entering prototype mode asks for a data type. This answer keeps SetRunMode(1) from waiting for
  // a dialog.
  form->AskPrototypeDataType = [] { return 0; };
  for (bool prototype : {false, true}) {
    form->SetRunMode(prototype ? 1 : 0);
    // An ASSERT, because with the wrong mode every comparison below would be made against the
    // wrong column.
    ASSERT_EQ(IsPrototyper.load(), prototype);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (prototype ? " in prototype mode" : ""));
      // The events are sent straight to the control, so the test does not depend on where the real
      // mouse pointer is.
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(c.control, &enter);
      EXPECT_EQ(shown(c.control), c.enter.list->Pixmap(c.enter.index).toImage());
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(c.control, &leave);
      const Look& rest = prototype ? c.leavePrototype : c.leaveAnalyse;
      EXPECT_EQ(shown(c.control), rest.list->Pixmap(rest.index).toImage());
    }
  }
  form->SetRunMode(0);
  // The two links change their colours; the feedback link runs the bug report.
  const auto style = [](QWidget* w, QEvent::Type type) {
    // Enter needs a QEnterEvent, which carries the positions; Qt hands the event to the handler as
    // that type. Leave has no such data, and a plain QEvent will do.
    if (type == QEvent::Enter) {
      QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
      QApplication::sendEvent(w, &e);
    } else {
      QEvent e(type);
      QApplication::sendEvent(w, &e);
    }
    return w->styleSheet().toStdString();
  };
  EXPECT_EQ(style(form->PublicationsLink, QEvent::Enter), "color: #1F9D9C;");
  EXPECT_EQ(style(form->PublicationsLink, QEvent::Leave), "color: #717171;");
  EXPECT_EQ(style(form->FeedbackLink, QEvent::Enter), "background-color: #C0C0C0; color: #0000FF;");
  EXPECT_EQ(form->FeedbackLink->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(style(form->FeedbackLink, QEvent::Leave), "color: #000080;");
  std::vector<std::string> opened;
  TUrlOpener previous = SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  });
  QTest::mouseClick(form->FeedbackLink, Qt::LeftButton);
  SetUrlOpener(previous);
  EXPECT_EQ(opened, std::vector<std::string>{GetWebsiteUrl() + "/bugs"});
}

TEST_F(CommandsTest, PreviewCloseButtonClosesDataOrTheWindow) {
  int closeDataRuns = 0;
  // Removes the real handler, so the click is only counted and the data is not actually closed.
  QObject::disconnect(form->Action("CloseDataAction"), nullptr, nullptr, nullptr);
  QObject::connect(form->Action("CloseDataAction"), &QAction::triggered, [&] { ++closeDataRuns; });
  form->show();
  (void)QTest::qWaitForWindowExposed(form.get());
  auto* explorer = new TV_SeqDataExplorer;
  explorer->setWindowTitle("data");
  form->AddWindowToTray(explorer, true);
  QToolButton* button = form->WindowButtonInTray(explorer);
  ASSERT_NE(button, nullptr);
  // The preview is tied to this tray button. The close button acts on the window behind it, here
  // the data explorer.
  form->ShowTrayPreview(button);
  form->PreviewPanel->show();
  QTest::mousePress(form->CurExitBtn, Qt::LeftButton);
  // Pressing moves the button by two pixels both ways, from (200, 8) to (202, 10), and releasing
  // it moves it back. The command must have run by the end of the release.
  EXPECT_EQ(form->CurExitBtn->pos(), QPoint(202, 10));
  QTest::mouseRelease(form->CurExitBtn, Qt::LeftButton);
  EXPECT_EQ(form->CurExitBtn->pos(), QPoint(200, 8));
  EXPECT_EQ(closeDataRuns, 1);
  // Without a preview nothing happens.
  form->CurExitBtnClick();
  EXPECT_EQ(closeDataRuns, 1);
  delete explorer;
}

TEST_F(CommandsTest, DataCommandsWithoutDataAndTheirDialogs) {
  Activate(TFakeData::None);
  Reset();
  form->Action("ExportDataAction")->trigger();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Nothing to export, as no data sets are active."});
  // Genetic code, genes/domains and taxa/groups do nothing without data.
  Reset();
  int asked = 0;
  // Counts the question and answers false, as when the user cancels the dialog. With no data, the
  // count must stay at 0.
  form->AskGeneticCode = [&](std::string&, std::string&) {
    ++asked;
    return false;
  };
  form->Action("SelectGeneticCodeAction")->trigger();
  form->Action("SelectGeneDomainAction")->trigger();
  form->Action("SelectTaxaGroupAction")->trigger();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Boxes().empty());
  // A cancelled genetic-code dialog keeps the current table.
  Activate(TFakeData::Nucleotide);
  form->Router().SetCodeTableName("");
  form->Action("SelectGeneticCodeAction")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(form->Router().GetCodeTableName(), "Standard");
  // Three positions with four bases each give 4 x 4 x 4 = 64 codons, so a complete table has 64
  // entries.
  EXPECT_EQ(form->Router().GetCodeTable().size(), 64u);
  // The saved alignment session dialog cancelled: no alignment explorer stays.
  GetAlignmentExplorer(false)->OnAskFileName = [](const QString&, const QString&, const QString&, bool) {
    // A null file name stands for a cancelled dialog. The explorer was created just to set this
    // hook, and it must be gone again after the cancelled action.
    return QString();
  };
  form->Action("OpenAlignmentAction")->trigger();
  EXPECT_EQ(AlignmentExplorerInstance(), nullptr);
  // A tree session asks with its own title and filter.
  form->Action("OpenTreeSessionAction")->trigger();
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(files.Shown.empty());
  EXPECT_EQ(files.Shown.back().Request.Title, "Select ORVA Tree Session File");
  EXPECT_EQ(files.Shown.back().Request.Filter, "ORVA Tree Sessions|*.qts;*.qtsx");
  // Concatenation asks to close the active data first; No keeps it.
  Reset();
  dialogs.Answers = {mrNo};
  form->Action("ConcatenateFilesAction")->trigger();
  // Reads the dialogs directly and not through Boxes(), since the caption is checked as well as
  // the text.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Caption, "Close Active Data?");
  EXPECT_EQ(dialogs.Shown[0].Text, "The active data file must be closed first. Continue?");
  EXPECT_TRUE(form->Router().HasActiveData());
}

TEST_F(CommandsTest, ExampleFilesInPrototypeModeAndWithoutTheirFolder) {
  IsPrototyper = true;
  Reset();
  form->Action("ExampleFilesAction")->trigger();
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Cannot open example files in PROTOTYPE mode. Click the ANALYZE button to unlock this feature"});
  IsPrototyper = false;
  const std::string missing = folder.File("no-such-folder");
  // Points the examples folder at a path in the scratch folder that is never created, so the
  // result does not depend on the machine.
  form->ExamplesDir = [missing] { return missing; };
  Reset();
  form->Action("ExampleFilesAction")->trigger();
  const std::vector<std::string> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  // Only the last box is compared, so other messages may come before it. The path has to appear in
  // the text just as it was given.
  EXPECT_EQ(boxes.back(), "Oh no! The example files directory (" + missing +
                              ") does not exist. Please ensure that you have permission to write to this directory");
  EXPECT_TRUE(openDialogs.empty());
}

TEST_F(CommandsTest, AlignerOptionFilesShareOneManager) {
  // Keeps the address of the options manager beside the tool and the type, so the test can tell
  // one shared object from equal copies.
  std::vector<std::pair<TApplinkOptionsManager*, std::string>> calls;
  form->SaveAlignerOptions = [&](TApplinkOptionsManager& m, TApplinkTool tool, TSnTokenCode type) {
    calls.push_back({&m, std::to_string(tool) + " " + std::to_string(type)});
    return true;
  };
  // In prototype mode the align actions save an options file instead of aligning, and this is what
  // brings them to the hook.
  IsPrototyper = true;
  form->Router().SetDataType(snProtein);
  for (const char* a : {"AlignProteinMuscleAction", "AlignCodonsClustalAction", "AlignCodonsMuscleAction"})
    Trigger(a);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, calls[1].first);
  EXPECT_EQ(calls[1].first, calls[2].first);
  EXPECT_EQ(calls[0].second, std::to_string(atMuscle) + " " + std::to_string(snProtein));
  // The active type is snProtein, yet the codon actions send snCoding: their type comes from the
  // action. The protein action sends snProtein.
  EXPECT_EQ(calls[1].second, std::to_string(atClustal) + " " + std::to_string(snCoding));
  EXPECT_EQ(calls[2].second, std::to_string(atMuscle) + " " + std::to_string(snCoding));
}

TEST_F(CommandsTest, TheProgramsFactoryMakesTheRealWizardsAndWindows) {
  // This fixture leaves the factory alone, so what comes out of it here is what the program
  // registered.
  const TMainWizardFactory& f = MainWizardFactory();
  std::unique_ptr<IMainWizard> timetree = f.NewTimeTreeWizard();
  ASSERT_NE(timetree, nullptr);
  IMainWizardWindow* window = f.NewTimeTreeWizardForm(form.get(), *timetree);
  ASSERT_NE(window, nullptr);
  // A QPointer becomes null by itself when the widget is destroyed, so it cannot be left pointing
  // at the deleted window.
  QPointer<QWidget> widget = window->Widget();
  EXPECT_EQ(TrayClassName(widget), "TTimeTreeWizardForm");
  EXPECT_EQ(widget->parentWidget(), form.get());
  window->HideTreeLoading();
  TProcessPack pack;
  timetree->SetProcessPack(&pack);
  timetree->SetAnalysisType(dtdoRelTimeLS);
  // The pack is a local declared after the wizard, so it is destroyed first. Clearing the pointer
  // keeps the wizard from holding an address that is no longer valid.
  timetree->SetProcessPack(nullptr);
  delete widget.data();  // the link goes with its window
  std::unique_ptr<IMainWizard> iqtree = f.NewAnalysisWizard();
  IMainWizardWindow* iqWindow = f.NewAnalysisWizardForm(form.get(), *iqtree);
  ASSERT_NE(iqWindow, nullptr);
  EXPECT_EQ(TrayClassName(iqWindow->Widget()), "TAnalysisWizardForm");
  delete iqWindow->Widget();
  // A window is not made for another kind of wizard.
  EXPECT_EQ(f.NewAnalysisWizardForm(form.get(), *timetree), nullptr);
  int cancels = 0;
  // The window has to be constructed without a command host. The callback is only handed over;
  // nothing here cancels.
  QWidget* dups = f.NewGeneDupsWizardForm(form.get(), nullptr, [&cancels] { ++cancels; });
  ASSERT_NE(dups, nullptr);
  EXPECT_EQ(TrayClassName(dups), "TGDWizardForm");
  delete dups;
  QDialog* md = f.NewMdWelcomeForm(form.get());
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(TrayClassName(md), "TMdWelcomeForm");
  delete md;
}

// Needs no window and no fixture: the refusals depend only on the test asked for and on the state
// given.
TEST(MainActionTables, CompositionRefusalsInOrder) {
  struct Case {
    TCompositionTest test;
    TCompositionDataState state;
    std::string refusal;
  };
  // The values are positional, so reordering the members of TCompositionDataState would change
  // these cases without a compiler error, as all of them are plain flags.
  const TCompositionDataState protein{true, false, false, true, false};
  const TCompositionDataState codingShown{true, true, true, false, false};
  const TCompositionDataState codingTranslated{true, true, true, false, true};
  const TCompositionDataState nonCoding{true, true, false, false, false};
  // The two coding states differ only in their last value, which reverses the answers. Shown as
  // codons, the nucleotide and codon tests pass and the amino acid test asks for a translation.
  // Once translated, the amino acid test passes and the other two ask to undo it.
  const Case cases[] = {
      {ctNucleotide, protein, "You need to have nucleotide sequences for this function"},
      {ctCodon, protein, "You need to have protein coding DNA sequences for this function."},
      {ctAminoAcid, protein, ""},
      {ctAminoAcid, codingShown,
       "You need to translate your sequences first. Do this by opening the data explorer and clicking the translate "
       "button."},
      {ctAminoAcid, codingTranslated, ""},
      {ctNucleotide, codingTranslated,
       "The data is currently translated. Please Go to Data Explorer and Untranslate it first."},
      {ctCodon, codingTranslated,
       "The data explorer currently contains translated amino acid sequences.  Please Untranslate."},
      {ctNucleotide, codingShown, ""},
      {ctCodon, codingShown, ""},
      {ctAminoAcid, nonCoding,
       "You need amino acid or TRANSLATED coding DNA sequences to compute amino acid composition."},
      {ctAminoAcid, TCompositionDataState{}, "You need to use sequence data for Amino Acid Composition."},
  };
  for (const Case& c : cases) EXPECT_EQ(CompositionRefusal(c.test, c.state), c.refusal);
  EXPECT_EQ(StatOutputOfExportType(3), soText);
  EXPECT_EQ(StatOutputOfExportType(5), soCsv);
  EXPECT_EQ(StatOutputOfExportType(9), soXlsx);
  // A type with no matching output gives -1, so callers have to check for it before they use the
  // result.
  EXPECT_EQ(StatOutputOfExportType(10), -1);
}

}  // namespace
}  // namespace orva::testing::commands


namespace orva::testing::commands {
namespace {

// The window with a drop-down drawn where it opened.
QPixmap WindowWithDropDown(TOrvaForm& form, TZk5PopupMenu* dd) {
  // A drop-down is a window of its own and does not appear when the main window is grabbed. It is
  // therefore grabbed separately and painted at its position converted to window coordinates.
  // Whatever reaches beyond the window's edge is cut off.
  QPixmap shot = form.grab();
  QPainter p(&shot);
  p.drawPixmap(form.mapFromGlobal(dd->pos()), dd->grab());
  return shot;
}

TEST_F(CommandsTest, Screenshots) {
  form->show();
  // A fixed size keeps the pictures comparable from one run to the next.
  form->resize(1010, 560);
  (void)QTest::qWaitForWindowExposed(form.get());
  QApplication::processEvents();
  const QDir dir(QString(ORVA_BINARY_DIR) + "/screenshots");
  // Creates the folder and any missing parents. Saving an image does not create folders.
  QDir().mkpath(dir.path());
  // Indexed by the value of TMenuArea, so the order must follow that enumeration. Otherwise
  // pictures would be saved under the wrong names.
  const char* names[TOrvaForm::kMenuAreaCount] = {"align", "data", "models", "distance", "diversity", "phylogeny",
                                                  "usertree", "ancestors", "selection", "rates", "clocks",
                                                  "diagnose"};
  for (int a = 0; a < TOrvaForm::kMenuAreaCount; ++a) {
    // Closes the previous menu before the next click, so the search below can find only the one
    // that has just been opened.
    form->HideMenuDropDowns();
    form->MenuAreaClick(static_cast<TOrvaForm::TMenuArea>(a));
    TZk5PopupMenu* open = nullptr;
    for (const auto& dd : form->DropDowns())
      if (dd->isVisible()) open = dd.get();
    ASSERT_NE(open, nullptr) << names[a];
    WindowWithDropDown(*form, open).save(dir.filePath(QString("commands_dropdown_%1.png").arg(names[a])));
  }
  form->HideMenuDropDowns();
  IsPrototyper = true;
  form->MenuAreaClick(TOrvaForm::maAlign);
  WindowWithDropDown(*form, form->DropDown("AlignProtoPopupMenu")).save(dir.filePath("commands_prototype_align.png"));
  form->HideMenuDropDowns();
  IsPrototyper = false;
  emit form->DatamonkeyBtn->clicked();
  WindowWithDropDown(*form, form->DropDown("DatamonkeyPopupMenu")).save(dir.filePath("commands_side_panel.png"));
  form->HideMenuDropDowns();
  // Has to be set up before the action is triggered, because a modal dialog does not return until
  // it is closed. The handler takes the picture and rejects the dialog, which lets the trigger
  // finish.
  OnNextModal<QDialog>([&](QDialog* d) {
    // A class name with a namespace contains "::", which does not belong in a file name: a::B
    // becomes commands_a_B.png.
    d->grab().save(dir.filePath(QString("commands_%1.png").arg(d->metaObject()->className()).replace("::", "_")));
    d->reject();
  });
  form->Action("AboutWindowAction")->trigger();
  // The web tools dialog as the action shows it.
  TThirdPartyForm tools(form.get());
  // Shown without its own event loop, so it can be grabbed straight away and no handler has to
  // close it.
  tools.show();
  (void)QTest::qWaitForWindowExposed(&tools);
  tools.grab().save(dir.filePath("commands_web_tools.png"));
  // No message may have appeared during the whole tour. If one did, its text is printed with the
  // failure.
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
}

}  // namespace
}  // namespace orva::testing::commands

#include "MainCommandsTest.moc"
