// The IQ-TREE wizard's window offscreen, driven through its steps with the wizard's collaborators
// scripted: what each step shows, the run types, Reset, skipping the tree, the hover pictures,
// Alt+F4, and screenshots of the steps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QPointer>
#include <QtTest/QTest>

#include "analysis/options/IAnalysisPrefs.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/MWindowTray.h"
#include "dispatch/MAnalysisWizard.h"
#include "dispatch/MAppLink.h"
#include "dispatch/MIQTreeLaunch.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/dispatch/WizardFakes.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/dispatch/TAnalysisWizardForm.h"

namespace orva {
namespace {

using namespace orva::testing;

// Builds the wizard's window around scripted collaborators and records what leaves it: the tray
// calls, a local run handed over for starting, and the dialog's result. A test calls Open once the
// data it wants is decided, then drives the window through Click and Hover and reads the state
// back from the form and the wizard. The three process-wide hooks (preferences, tray handler, run
// starter) are replaced as the members are built and put back in the destructor, so members the
// hooks write to must outlive the window. Gone is needed wherever a test expects the window to
// have freed itself.
struct FormFixture : ::testing::Test {
  ScratchFolder folder;
  WizardHost host;
  FakeUserDialogs messages;
  FakeFileDialogs files;
  FakeRemoteJobs jobs;
  THeadlessAnalysisPrefs prefs;
  IAnalysisPrefs* previousPrefs = SetAnalysisPrefs(&prefs);
  std::vector<std::string> tray;
  // The entry reads "wizard" only while form still points at the window, so a removal reported
  // after the window was destroyed would be recorded as "other" and fail the tray checks.
  TTrayHandler previousTray = SetTrayHandler([this](const TOrvaTrayItem& i) {
    tray.push_back(std::string(i.Add ? "add" : "remove") + (i.Form == form.data() ? " wizard" : " other"));
  });
  std::unique_ptr<ActiveData> data;
  TProcessPack pack;
  TAnalysisWizard wizard;
  QPointer<TAnalysisWizardForm> form;
  std::unique_ptr<TIQTreeLocalRun> started;
  // The run is kept instead of being started, which lets a test inspect its Link after Launch.
  TIQTreeRunStarter previousStarter = SetIQTreeRunStarter([this](std::unique_ptr<TIQTreeLocalRun> r) { started = std::move(r); });

  // The window goes first because it was given a pointer to wizard, a member that is destroyed
  // only after this body. A window that has already freed itself leaves the QPointer null and is
  // not deleted twice. The hooks are then put back in the reverse order of their replacement.
  ~FormFixture() override {
    if (form) delete form.data();
    SetIQTreeRunStarter(previousStarter);
    SetTrayHandler(previousTray);
    SetAnalysisPrefs(previousPrefs);
  }

  // The main window's set-up, then the window shown.
  void Open(bool withData) {
    // The data has to exist before the step is set below, since its presence decides where the
    // wizard starts.
    if (withData) data = std::make_unique<ActiveData>(folder, host, "data.orv");
    form = new TAnalysisWizardForm;
    form->SetWizard(&wizard);
    // Clicking AnalysisOptionsBtn needs a dialog that answers by itself; one waiting for a user
    // would block the test.
    wizard.OptionsDialogMaker = [] { return std::unique_ptr<IAppOptionsDialog>(std::make_unique<ScriptedOptionsDialog>()); };
    AddWindowToTray(form.data());
    pack.AddProcessType(ppMLIQTree);
    // The wizard gets only the address; pack is declared before wizard in the fixture, so it is
    // destroyed after it.
    wizard.ProcessPack = &pack;
    wizard.SetAnalysisType(dtdoMLIQTree);
    wizard.SetWizardMode(kWizardModeIQTree);
    wizard.ModelSelection = true;
    wizard.InitAnalysisInfo();
    // The tree step is requested in both cases. Without data the wizard ends up at the sequence
    // data step instead, which OpenedWithoutDataStartsAtTheData checks.
    form->SetWizardStep(kWizardStepLoadTree);
    WatchEnd();
    form->show();
    // Qt matches a window's shortcuts only while that window is active, so the Alt+F4 test depends
    // on this.
    QApplication::setActiveWindow(form);
    QApplication::processEvents();
  }
  void Click(const char* glyph) {
    // Labels such as LocalIQTreeLabel are clicked through the same lookup as the buttons. The
    // point is given in the glyph's own coordinates.
    QTest::mouseClick(form->Glyph(glyph), Qt::LeftButton, {}, QPoint(4, 4));
    QApplication::processEvents();
  }
  void Hover(const char* glyph, bool enter) {
    TWizardGlyph* g = form->Glyph(glyph);
    if (enter) {
      // The events are made by hand, so the result does not depend on where a mouse pointer is.
      // sendEvent delivers them before it returns, hence no processEvents here.
      QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(g, &e);
    } else {
      QEvent e(QEvent::Leave);
      QApplication::sendEvent(g, &e);
    }
  }
  bool On(const char* action) const { return form->Action(action)->isEnabled(); }
  QColor ColorOf(QWidget* w) const { return w->palette().color(QPalette::WindowText); }
  void Shot(const char* name) { SaveScreenshot(form, QString("iqtree_wizard_") + name); }
  // The modal result the window ends with (it frees itself right after).
  int Ended() const { return ended; }
  // Minus one means the dialog has not finished. Zero would not do, because it is the value of
  // QDialog::Rejected.
  int ended = -1;
  void WatchEnd() {
    QObject::connect(form.data(), &QDialog::finished, [this](int r) { ended = r; });
  }
  void Gone() {
    // processEvents alone does not carry out a deleteLater posted outside a running event loop, so
    // the deferred deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

// Checks the step table without a window. The step numbers are not the order of a run: with data
// loaded, the local run below goes 0, 6, 5, 4, 7. Step 3 stands for a number with an empty view:
// nothing done, nothing enabled, no button and no status.
TEST(WizardStepViews, TheTableOfEachStep) {
  struct Case {
    int step;
    std::vector<TWizardCheck> done;
    std::vector<TWizardAction> enabled;
    TWizardButton button;
    int picture;
    const char* status;
  };
  const Case cases[] = {
      {0, {wcCheck}, {waLoadTree, waSkipTree}, wbLoadTree, 0, "Ready to load a tree file"},
      {1, {}, {waLoadSeqData}, wbLoadSeqData, 0, "Ready to load a sequence data file"},
      {4, {wcCheck7}, {waIQTreeSettings}, wbIQTreeSettings, 4, "Ready to select IQTREE settings"},
      {5, {wcCheck4}, {waLocalIQTree, waServerIQTree}, wbNone, 0, "Ready to select IQTREE run type"},
      {6, {wcCheck1}, {waAnalysisPreferences}, wbAnalysisOptions, 4, "Ready to select analysis settings"},
      {7, {wcCheck5, wcCheck4}, {waLaunchAnalysis}, wbLaunch, 5, nullptr},
      {3, {}, {}, wbNone, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const TWizardStepView v = WizardStepView(static_cast<std::uint8_t>(c.step));
    EXPECT_EQ(v.Done, c.done);
    EXPECT_EQ(v.Enabled, c.enabled);
    EXPECT_EQ(v.Button, c.button);
    EXPECT_EQ(v.ButtonPicture, c.picture);
    // A std::string must not be built from a null pointer, so both sides turn null into an empty
    // text. A null and an empty status therefore compare as equal here.
    EXPECT_EQ(v.Status ? std::string(v.Status) : "", c.status ? std::string(c.status) : "");
  }
}

TEST_F(FormFixture, OpenedWithDataStartsAtTheTreeWithTheDataChecked) {
  Open(true);
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadTree);
  EXPECT_TRUE(form->CheckDone(wcCheck));
  EXPECT_EQ(form->StatusText(), "Ready to load a tree file");
  EXPECT_EQ(form->windowTitle(), "IQTREE");
  EXPECT_EQ(form->width(), TAnalysisWizardForm::kWidth);
  for (const char* hidden : {"OutgroupPanel", "CalibrationsPanel", "PartitionPanel"}) EXPECT_FALSE(form->Panel(hidden)->isVisible()) << hidden;
  EXPECT_TRUE(form->Glyph("SkipTreeBtn")->isVisible());
  EXPECT_TRUE(On("LoadTreeAction"));
  EXPECT_TRUE(On("SkipTreeAction"));
  EXPECT_FALSE(On("LoadSeqDataAction"));
  EXPECT_FALSE(On("DeveloperAction"));
  // The key is a picture list's name and an index into it. The due button takes "DefaultButtons"
  // and one not yet due "DisabledButtons", while the index stays with the button: 0 for the tree,
  // 5 for launch.
  EXPECT_EQ(form->Glyph("LoadTreeBtn")->PictureKey, "DefaultButtons 0");
  EXPECT_EQ(form->Glyph("LaunchBtn")->PictureKey, "DisabledButtons 5");
  EXPECT_EQ(ColorOf(form->StepLabel(wlLoadTree)), WizardActiveColor());
  EXPECT_EQ(ColorOf(form->StepLabel(wlLoadSeqData)), WizardInactiveColor());
  EXPECT_EQ(form->Glyph("LoadDataHelpBtn")->toolTip(),
            "The ORVA or Fasta formatted sequence alignment file to infer dN and dS substitution rates");
  EXPECT_EQ(form->Action("QuitAction")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_EQ(form->Action("HelpAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
  Shot("step0_load_tree");
}

TEST_F(FormFixture, OpenedWithoutDataStartsAtTheData) {
  Open(false);
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadSeqData);
  EXPECT_FALSE(form->CheckDone(wcCheck));
  EXPECT_TRUE(On("LoadSeqDataAction"));
  EXPECT_EQ(form->StatusText(), "Ready to load a sequence data file");
  Shot("step1_load_data");
  // The opening of data ends in the tree step.
  data = std::make_unique<ActiveData>(folder, host, "data.orv");
  Click("LoadSeqDataBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadTree);
  EXPECT_TRUE(form->CheckDone(wcCheck));
}

TEST_F(FormFixture, EveryStepInOrderToALocalRun) {
  Open(true);
  // The tree step, cancelled: its message, and the tree step again.
  Click("LoadTreeBtn");
  ASSERT_EQ(messages.Shown.size(), 1u);
  EXPECT_EQ(messages.Shown[0].Text, "Failed to load tree: No tree file specified\n");
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadTree);
  // The answer must be queued before the click, because the dialog is asked for while the click is
  // handled.
  files.Answers.push_back(folder.Write("t.nwk", "((a:1,b:1):1,(c:1,d:1):1);"));
  Click("LoadTreeBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepAnalysisSettings);
  EXPECT_EQ(form->StatusText(), "Ready to select analysis settings");
  Shot("step6_analysis_settings");
  Click("AnalysisOptionsBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepRunType);
  EXPECT_TRUE(On("LocalIQTreeAction"));
  EXPECT_TRUE(On("ServerIQTreeAction"));
  EXPECT_EQ(ColorOf(form->StepLabel(wlLocalIQTree)), WizardActiveColor());
  Shot("step5_run_type");
  // Choosing the run type both records the choice and moves on. The chosen action is then
  // disabled, while the other remains open to a change of mind, as ServerRunAndServerAfterLocal
  // shows.
  Click("LocalIQTreeLabel");
  EXPECT_TRUE(wizard.RunLocally());
  EXPECT_FALSE(On("LocalIQTreeAction"));
  EXPECT_TRUE(form->CheckDone(wcCheck7));
  EXPECT_EQ(form->CurrentStep(), kWizardStepIQTreeSettings);
  Shot("step4_iqtree_settings");
  Click("IQTreeSettingsBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepLaunch);
  EXPECT_EQ(form->Glyph("LaunchBtn")->PictureKey, "DefaultButtons 5");
  EXPECT_FALSE(wizard.IQTreeSettings().empty());
  Shot("step7_launch");
  ScratchFolder bin;
  WriteFakeIQTree(bin);
  // The folder holding the fake IQ-TREE must be on the path before Launch is clicked, and both
  // objects stay alive until the test ends.
  ScopedPath path(bin.Path().string());
  Click("LaunchBtn");
  EXPECT_EQ(Ended(), QDialog::Accepted);
  EXPECT_EQ(tray, (std::vector<std::string>{"add wizard", "remove wizard"}));
  ASSERT_TRUE(started);
  // The run works on a NEXUS copy written beside the data: data.orv gives data0.nex.
  EXPECT_EQ(started->Link->DataFileName, folder.File("data0.nex"));
  EXPECT_TRUE(started->Link->IsDNA);
  EXPECT_EQ(started->Link->Params, wizard.IQTreeSettings());
  // Still the one message from the cancelled tree, so no later step complained.
  EXPECT_EQ(messages.Shown.size(), 1u);
  Gone();
  EXPECT_TRUE(form.isNull());  // the window freed itself
}

TEST_F(FormFixture, ServerRunAndServerAfterLocal) {
  Open(true);
  Click("SkipTreeBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepAnalysisSettings);
  EXPECT_EQ(wizard.AnalysisInfo()->UserTreeFile, "");
  Click("AnalysisOptionsBtn");
  Click("LocalIQTreeLabel");
  // The server choice is still enabled: it replaces the local one.
  Click("ServerIQTreeLabel");
  EXPECT_TRUE(wizard.RunOnServer());
  EXPECT_FALSE(wizard.RunLocally());
  EXPECT_EQ(form->CurrentStep(), kWizardStepIQTreeSettings);
  Click("IQTreeSettingsBtn");
  Click("LaunchBtn");
  EXPECT_EQ(jobs.Submitted, std::vector<std::string>{folder.File("data0.nex")});
  // Nothing reached the local starter, so the earlier local choice left no trace in the launch.
  EXPECT_FALSE(started);
}

TEST_F(FormFixture, ResetKeepingOrClosingTheData) {
  Open(true);
  const std::string tree = folder.Write("t.nwk", "((a:1,b:1):1,(c:1,d:1):1);");
  files.Answers.push_back(tree);
  Click("LoadTreeBtn");
  Click("AnalysisOptionsBtn");
  // Declining to close the data makes Reset return to the tree step; accepting, further down,
  // returns to the data step.
  host.CloseOnPrompt = false;
  Click("ResetLabel");
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadTree);
  EXPECT_EQ(wizard.AnalysisInfo(), nullptr);
  // Even wcCheck is cleared here, unlike at the same step just after opening with data.
  for (TWizardCheck c : {wcCheck, wcCheck1, wcCheck4, wcCheck5, wcCheck7}) EXPECT_FALSE(form->CheckDone(c));
  // The skipped tree, then the preferences on a new analysis info.
  Click("SkipTreeBtn");
  Click("AnalysisOptionsBtn");
  EXPECT_EQ(form->CurrentStep(), kWizardStepRunType);
  // The reset left no analysis info, so this pointer is checked before the next line reads through
  // it.
  ASSERT_NE(wizard.AnalysisInfo(), nullptr);
  EXPECT_NE(wizard.AnalysisInfo()->UserTreeFile, tree);  // the tree went with the reset
  host.CloseOnPrompt = true;
  Click("ResetLabel");
  EXPECT_EQ(form->CurrentStep(), kWizardStepLoadSeqData);
  EXPECT_EQ(form->StatusText(), "Ready to load a sequence data file");
}

TEST_F(FormFixture, HoverPictures) {
  Open(true);
  struct Case {
    const char* glyph;
    const char* entered;
    const char* left;
  };
  // Step 0: the tree's button and skip picture and every help picture react; the settings
  // button, whose step is not due, keeps its disabled picture.
  const Case cases[] = {
      {"LoadTreeBtn", "HoverButtons 0", "DefaultButtons 0"},
      {"SkipTreeBtn", "SkipButtons 1", "SkipButtons 0"},
      {"AnalysisOptionsBtn", "DisabledButtons 4", "DisabledButtons 4"},
      {"LaunchBtn", "DisabledButtons 5", "DisabledButtons 5"},
      {"LoadTreeHelpBtn", "HelpButtons 1", "HelpButtons 0"},
      {"SettingsHelpBtn1", "HelpButtons 1", "HelpButtons 0"},
  };
  // For the step buttons hovering changes the list's name and keeps the index; for the skip and
  // help pictures it changes the index, 0 to 1, within one list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    Hover(c.glyph, true);
    EXPECT_EQ(form->Glyph(c.glyph)->PictureKey, c.entered);
    Hover(c.glyph, false);
    EXPECT_EQ(form->Glyph(c.glyph)->PictureKey, c.left);
  }
  Hover("CancelLabel", true);
  EXPECT_EQ(ColorOf(form->Glyph("CancelLabel")), WizardActiveColor());
  Hover("CancelLabel", false);
  EXPECT_NE(ColorOf(form->Glyph("CancelLabel")), WizardActiveColor());
  // Skipping the tree makes the settings step due, so the two buttons swap roles: the settings
  // button now reacts and the tree button stays disabled.
  Click("SkipTreeBtn");
  Hover("AnalysisOptionsBtn", true);
  EXPECT_EQ(form->Glyph("AnalysisOptionsBtn")->PictureKey, "HoverButtons 4");
  Hover("LoadTreeBtn", true);
  EXPECT_EQ(form->Glyph("LoadTreeBtn")->PictureKey, "DisabledButtons 0");
}

TEST_F(FormFixture, AltF4RunsTheQuitAction) {
  Open(true);
  int quits = 0;
  // A second listener beside the window's own, to prove that the key press goes through the
  // action, and only once.
  QObject::connect(form->Action("QuitAction"), &QAction::triggered, [&quits] { ++quits; });
  SetD_InputSeqData(nullptr);  // no sequence data left: the close-data button goes too
  QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(quits, 1);
  // The window may already be freed at this point or merely hidden, so either state passes; Gone
  // then settles it.
  EXPECT_TRUE(form.isNull() || !form->isVisible());
  EXPECT_EQ(Ended(), QDialog::Rejected);
  EXPECT_EQ(tray, (std::vector<std::string>{"add wizard", "remove wizard"}));
  EXPECT_EQ(host.Calls.back(), "HideCloseDataButton");
  Gone();
  EXPECT_TRUE(form.isNull());
}

TEST_F(FormFixture, TheCloseButtonAndStepNineQuitToo) {
  Open(true);
  form->close();  // the window's own close button
  EXPECT_EQ(tray, (std::vector<std::string>{"add wizard", "remove wizard"}));
  Gone();
  EXPECT_TRUE(form.isNull());
  // Cleared so that the result of the first window cannot satisfy the check on the second.
  ended = -1;
  Open(true);
  // Drops the first window's entries and the second one's "add wizard", leaving only what the quit
  // step causes.
  tray.clear();
  wizard.OnStep(kWizardStepQuit);
  EXPECT_EQ(tray, std::vector<std::string>{"remove wizard"});
  EXPECT_EQ(Ended(), QDialog::Rejected);
}

}  // namespace
}  // namespace orva
