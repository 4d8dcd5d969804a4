// The timetree wizard's window offscreen: the layout of each mode, what each step enables and
// lights up, the buttons forwarding to the wizard, Skip, Reset, Quit and Launch, hover pictures,
// help, and screenshots of the five layouts at two steps each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "core/OrvaConsts.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/timetree/TimeTreeWizardFakes.h"
#include "ui/core/TPictureButton.h"
#include "ui/timetree/TTimeTreeWizard.h"
#include "ui/timetree/TTimeTreeWizardForm.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::FakeWizardEnv;
using testing::WizardMainHost;

// One wizard, its window and every fake they talk to, built anew for each test or table row.
// Members are destroyed in reverse order, so the form goes before the wizard it shows, and the
// wizard before the request and environment whose addresses it was given.
struct Window {
  // Opens the window as a main-window creator would. With SeqData false the host has no active
  // data and the wizard begins at twsLoadSeqData. The host flags are set before Configure, and the
  // wizard is fully set up before SetWizard, so the form opens on the right first step.
  explicit Window(TTimeTreeWizardCreator Creator, bool SeqData = true) {
    host.SeqData = SeqData;
    host.Active = SeqData;
    wizard.Configure(Creator);
    wizard.SetProcessPack(&request);
    // Modes that work from branch lengths alone take no sequence data, so no run is prepared from
    // it. The other modes need the run before their tree is loaded.
    if (SeqData && !wizard.IsBLensOnly()) wizard.InitAnalysisInfo();
    form.SetWizard(&wizard);
    form.show();
    // Lets the queued show and layout events arrive before a test reads visibility, pictures or
    // colours.
    QApplication::processEvents();
  }
  bool Enabled(TTimeTreeWizardAction A) const { return form.Action(A)->isEnabled(); }
  // The step label's text colour as the window set it.
  QString LabelColor(TTimeTreeWizardLabel L) const { return form.StepLabel(L)->styleSheet(); }
  WizardMainHost host;
  FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog page;
  testing::FakeHelp help;
  FakeWizardEnv env;
  TProcessPack request;
  // Takes the address of env, which therefore has to be declared above it.
  TTimeTreeWizard wizard{&env};
  TTimeTreeWizardForm form;
};

// Compared with the whole style sheet text, so the blank and the semicolon count as much as the
// colour.
const QString kActive = QStringLiteral("color: #1f9c9d;");
const QString kInactive = QStringLiteral("color: #c4c4c4;");

// Pins the texts the user sees on each action, plus two shortcuts and the help page number of the
// timetree mode.
TEST(TimeTreeWizardForm, ActionsCaptionsHintsAndShortcuts) {
  Window w(twcRelTimeML);
  struct Row {
    QAction* Action;
    const char* Caption;
    const char* Hint;
  };
  const TTimeTreeWizardForm& f = w.form;
  // Texts are compared exactly: the ampersand marks the mnemonic letter, and the blanks around a
  // caption belong to it. Trimming a caption in the form breaks its row.
  for (const Row& r : {Row{f.LoadTreeAction, " B&rowse...            ", "Load the newick tree file for the phylogeny to be timed"},
                       Row{f.LoadSeqDataAction, "B&rowse...            ", "Load the sequence data file to be used"},
                       Row{f.SpecifyOutgroupTaxaAction, "Specify &Taxa...     ", "Specify the taxa which are in the outgroup"},
                       Row{f.SpecifyOutgroupTEAction, "Select &Branch...   ",
                           "Specify an outgroup by selecting a branch using the Tree Explorer window"},
                       Row{f.SpecifyCalibrationsAction, "Add &Constraints...", "Specify divergence time calibration points"},
                       Row{f.AnalysisPreferencesAction, "Set &Options...       ", "Set analysis settings for the analysis"},
                       Row{f.LaunchAnalysisAction, "&Execute", "Launch the analysis"},
                       Row{f.SkipAction, "S&kip This Step   ", "Skip this step"},
                       Row{f.QuitAction, "&Quit", "Quit the Timetree Wizard"},
                       Row{f.ResetAction, "Reset", "Reset this form and start over"}}) {
    EXPECT_EQ(r.Action->text(), QString::fromLatin1(r.Caption));
    EXPECT_EQ(r.Action->toolTip(), QString::fromLatin1(r.Hint));
  }
  EXPECT_EQ(f.QuitAction->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_EQ(f.HelpAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
  // The number depends on the mode: the codon selection window reports 2588, as LayoutsOfTheModes
  // checks.
  EXPECT_EQ(f.HelpContextId(), 3093);
}

// Each mode's panels, captions and first step, with a screenshot of the first two steps.
TEST(TimeTreeWizardForm, LayoutsOfTheModes) {
  struct Row {
    const char* Name;
    TTimeTreeWizardCreator Creator;
    const char* Title;
    const char* Header;
    std::vector<bool> Visible;  // data, tree, outgroup, calibrations, settings
    const char* Settings;
    TTimeTreeWizardStep First;
  };
  // The rows differ in which panels remain. The correlation test and EP have no calibrations,
  // codon selection keeps only data and settings and so starts at the settings, and the
  // branch-length mode has no data panel and renames its settings panel to the rate ratio.
  const Row rows[] = {
      {"timetree", twcRelTimeML, "Timetree Wizard", "Timetree Wizard", {true, true, true, true, true},
       "CHOOSE ANALYSIS SETTINGS", twsLoadTree},
      {"corrtest", twcCorrTestML, "Rate Correlation Test", "Rate Correlation Test Wizard", {true, true, true, false, true},
       "CHOOSE ANALYSIS SETTINGS", twsLoadTree},
      {"ep", twcEpCalculation, "Evolutionary Probabilities", "EP Calculation Wizard", {true, true, true, false, true},
       "CHOOSE ANALYSIS SETTINGS", twsLoadTree},
      {"codon_selection", twcCodonSelection, "Codon-by-Codon Selection (Datamonkey)",
       "Codon-by-Codon Selection (Datamonkey)", {true, false, false, false, true}, "CHOOSE ANALYSIS SETTINGS",
       twsChooseSettings},
      {"branch_lengths", twcRelTimeBLens, "Timetree Wizard", "Timetree Wizard", {false, true, true, true, true},
       "SET MAX RATE RATIO", twsLoadTree},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Window w(r.Creator);
    w.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    const TTimeTreeWizardForm& f = w.form;
    EXPECT_EQ(f.windowTitle(), QString::fromLatin1(r.Title));
    EXPECT_EQ(f.HeaderLabel->text(), QString::fromLatin1(r.Header));
    // A child widget counts as visible only while its window is shown, so this works because
    // Window has already called show(). The order matches the Visible column.
    const std::vector<bool> visible{f.LoadSeqDataPanel->isVisible(), f.LoadTreePanel->isVisible(),
                                    f.OutgroupPanel->isVisible(), f.CalibrationsPanel->isVisible(),
                                    f.AnalysisSettingsPanel->isVisible()};
    EXPECT_EQ(visible, r.Visible);
    EXPECT_EQ(f.ChooseSettingsLabel->text(), QString::fromLatin1(r.Settings));
    EXPECT_EQ(f.WizardStep(), r.First);
    // Taken before the click below, while the first step is still lit.
    testing::SaveScreenshot(&w.form, QStringLiteral("timetree_wizard_%1_step1").arg(QLatin1String(r.Name)));
    // The button of the step shown runs the step.
    if (r.First == twsLoadTree) {
      QTest::mouseClick(w.form.LoadTreeBtn, Qt::LeftButton);
      EXPECT_EQ(f.WizardStep(), twsSelectOutgroup);
    } else {
      QTest::mouseClick(w.form.AnalysisOptionsBtn, Qt::LeftButton);
      EXPECT_EQ(f.WizardStep(), twsLaunch);
    }
    // The click changed the step; pending events are handled first so that the second picture
    // shows the new state.
    QApplication::processEvents();
    testing::SaveScreenshot(&w.form, QStringLiteral("timetree_wizard_%1_step2").arg(QLatin1String(r.Name)));
    if (r.Creator == twcRelTimeBLens) {
      EXPECT_EQ(f.SettingsHelpBtn->toolTip(), QStringLiteral("Constrains the maximum relative rate ratio among lineages"));
    }
    if (r.Creator == twcCodonSelection) {
      EXPECT_EQ(f.HelpContextId(), 2588);
    }
  }
}

// Walks the full timetree road from tree to launch. The checks light up one by one: 0 for the
// data, 1 after the tree, 2 after the outgroup, 3 after the calibrations and 4 after the settings.
TEST(TimeTreeWizardForm, StepsLightUpTheirPanel) {
  Window w(twcRelTimeML);
  // The scripted answer is needed only when the outgroup action runs, so setting it after the
  // window is open is early enough.
  w.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
  const TTimeTreeWizardForm& f = w.form;
  EXPECT_TRUE(w.Enabled(twaLoadTree));
  EXPECT_FALSE(w.Enabled(twaLoadSeqData));
  EXPECT_EQ(w.LabelColor(twlLoadTree), kActive);
  EXPECT_EQ(w.LabelColor(twlSpecifyOutgroup), kInactive);
  // The data were active before the window opened, so their check is lit although the data step
  // never ran here.
  EXPECT_TRUE(f.IsChecked(0));
  EXPECT_EQ(f.StatusText(), QStringLiteral("Ready to load a tree file"));
  w.form.LoadTreeAction->trigger();
  EXPECT_EQ(f.WizardStep(), twsSelectOutgroup);
  // The outgroup can be named in the taxa dialog or picked as a branch, so this step enables two
  // actions.
  EXPECT_TRUE(w.Enabled(twaSpecifyOutgroupTaxa) && w.Enabled(twaSpecifyOutgroupTE));
  EXPECT_FALSE(w.Enabled(twaLoadTree));
  EXPECT_TRUE(f.IsChecked(1));
  w.form.SpecifyOutgroupTaxaAction->trigger();
  EXPECT_EQ(f.WizardStep(), twsSpecifyCalibrations);
  EXPECT_TRUE(w.Enabled(twaSpecifyCalibrations) && w.Enabled(twaSkip));
  EXPECT_TRUE(f.IsChecked(2));
  testing::SaveScreenshot(&w.form, QStringLiteral("timetree_wizard_timetree_calibrations"));
  // Skip goes to the settings; the calibration editor never opened.
  QTest::mouseClick(w.form.SkipBtn, Qt::LeftButton);
  EXPECT_EQ(f.WizardStep(), twsChooseSettings);
  // A skipped step counts as done: check 3 is lit without a single calibration.
  EXPECT_TRUE(f.IsChecked(3));
  EXPECT_EQ(f.StatusText(), QStringLiteral("Ready to select analysis settings"));
  // A disabled action's button does nothing.
  QTest::mouseClick(w.form.LoadTreeBtn, Qt::LeftButton);
  EXPECT_EQ(f.WizardStep(), twsChooseSettings);
  w.form.AnalysisPreferencesAction->trigger();
  EXPECT_EQ(f.WizardStep(), twsLaunch);
  EXPECT_TRUE(f.IsChecked(4));
  EXPECT_TRUE(w.Enabled(twaLaunchAnalysis));
  // Launch: the window ends with OK and the launcher receives the run.
  w.form.LaunchAnalysisAction->trigger();
  EXPECT_EQ(w.form.result(), QDialog::Accepted);
  EXPECT_FALSE(w.form.isVisible());
  // Stops the test here if nothing was launched, as the next line reads the first record.
  ASSERT_EQ(w.env.Launches.size(), 1u);
  EXPECT_EQ(w.env.Launches[0].Launcher, "RelTimeML");
}

// The correlation test has no calibration step, so the outgroup leads straight to the settings.
// Check 2 is lit as in the timetree mode, while 3, which stands for the calibrations there, stays
// off.
TEST(TimeTreeWizardForm, CorrTestSettingsCheckIsTheOutgroupPanels) {
  Window w(twcCorrTestML);
  w.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
  w.form.LoadTreeAction->trigger();
  w.form.SpecifyOutgroupTaxaAction->trigger();
  EXPECT_EQ(w.form.WizardStep(), twsChooseSettings);
  EXPECT_TRUE(w.form.IsChecked(2));
  EXPECT_FALSE(w.form.IsChecked(3));
}

// Opened from a tree explorer, the wizard starts at the calibrations when the tree already has an
// outgroup. Skip then leads to the settings for a developer and straight to the launch for others.
// Launch and Quit are reported through the explorer's callbacks.
TEST(TimeTreeWizardForm, SkipInExplorerMode) {
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer);
    // IsDeveloper is global to the program, so its old value is kept and put back at the end of
    // each round.
    const bool was = IsDeveloper;
    IsDeveloper = developer;
    WizardMainHost host;
    FakeUserDialogs dialogs;
    FakeWizardEnv env;
    TAnalysisInfo explorerInfo;
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick(env.Newick, nullptr));
    // Marking one taxon is enough for the outgroup to count as defined. It has to happen before
    // the list is moved into the wizard below.
    list->Items(0)->SetIsOutgroupMember(5, true);
    TTimeTreeWizard wizard(&env);
    wizard.Configure(twcTreeExplorer);
    // The wizard takes over the tree list but gets only the address of the info, which stays with
    // this test and is declared first so that it outlives the wizard.
    wizard.SetExplorerRun(&explorerInfo, std::move(list));
    int launched = 0, quit = 0;
    TTimeTreeWizardForm form;
    form.SetWizard(&wizard);
    form.OnExplorerLaunch = [&] { ++launched; };
    form.OnExplorerQuit = [&] { ++quit; };
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(form.ResetLabel->isVisible());
    EXPECT_EQ(form.WizardStep(), twsSpecifyCalibrations);
    // The explorer's tree has its outgroup: it is not changed from here.
    EXPECT_FALSE(form.OutgroupChangeAllowed());
    EXPECT_FALSE(form.SpecifyOutgroupTaxaAction->isEnabled());
    form.SkipAction->trigger();
    EXPECT_EQ(form.WizardStep(), developer ? twsChooseSettings : twsLaunch);
    // Only this round stands at the launch step; the developer round is still at the settings.
    if (!developer) {
      form.LaunchAnalysisAction->trigger();
      EXPECT_EQ(launched, 1);
    }
    form.QuitAction->trigger();
    EXPECT_EQ(quit, 1);
    IsDeveloper = was;
  }
}

// Three separate windows, each in its own block, so that the fakes of one are gone before the next
// is built.
TEST(TimeTreeWizardForm, ResetAndQuit) {
  {
    Window w(twcRelTimeML);
    w.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    w.form.LoadTreeAction->trigger();
    ASSERT_EQ(w.form.WizardStep(), twsSelectOutgroup);
    w.form.ResetActionExecute();
    EXPECT_EQ(w.form.WizardStep(), twsLoadTree);  // data still active
    // Reset clears all five checks, including 0 for the data, even though the data are still
    // active and the wizard returns to the tree step.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(w.form.IsChecked(i));
    EXPECT_EQ(w.wizard.AnalysisInfo(), nullptr);
    // Reset goes through the host to offer closing the data. The fake leaves them active, which is
    // why the tree step is shown above.
    EXPECT_NE(std::find(w.host.Calls.begin(), w.host.Calls.end(), "PromptCloseActiveData"), w.host.Calls.end());
  }
  {
    Window w(twcCodonSelection);
    w.form.ResetActionExecute();
    EXPECT_EQ(w.form.WizardStep(), twsChooseSettings);
    // Quit from the memory warning of a launch closes like CANCEL.
    w.form.SetWizardStep(twsQuit);
    EXPECT_EQ(w.form.result(), QDialog::Rejected);
    EXPECT_FALSE(w.form.isVisible());
  }
  {
    // Without active data the first step is the data step and check 0 is dark, the opposite of the
    // usual start.
    Window w(twcRelTimeML, false);
    EXPECT_EQ(w.form.WizardStep(), twsLoadSeqData);
    EXPECT_FALSE(w.form.IsChecked(0));
    QTest::mouseClick(w.form.CancelLabel, Qt::LeftButton);
    EXPECT_FALSE(w.form.isVisible());
    EXPECT_NE(std::find(w.host.Calls.begin(), w.host.Calls.end(), "HideCloseDataButton"), w.host.Calls.end());
  }
}

// The data check also runs when the settings step is entered directly: the user gets a message,
// the host closes the data and the wizard falls back to the data step.
TEST(TimeTreeWizardForm, CodonSelectionOnNonCodingDataClosesTheData) {
  Window w(twcCodonSelection);
  // Switched only after the window is open, so the refusal comes from entering the step and not
  // from opening the window.
  w.host.CodingData = false;
  w.form.SetWizardStep(twsChooseSettings);
  ASSERT_FALSE(w.dialogs.Shown.empty());
  EXPECT_EQ(w.dialogs.Shown[0].Text, "Codon selection analysis requires protein-coding sequence data");
  EXPECT_NE(std::find(w.host.Calls.begin(), w.host.Calls.end(), "CloseDataActionExecute"), w.host.Calls.end());
  EXPECT_EQ(w.form.WizardStep(), twsLoadSeqData);
}

TEST(TimeTreeWizardForm, HoverShowsPicturesOnlyForEnabledSteps) {
  Window w(twcRelTimeML);
  // Sends one enter or leave event and returns the picture the button shows afterwards. sendEvent
  // delivers at once, so no event loop has to run in between.
  auto hover = [](TPictureButton* b, bool on) {
    if (on) {
      QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(b, &e);
    } else {
      QEvent e(QEvent::Leave);
      QApplication::sendEvent(b, &e);
    }
    return b->pixmap().toImage();
  };
  // Images are compared because QPixmap has no equality operator. This one is taken before any
  // hover, as the picture to which the button must return.
  const QImage normal = w.form.LoadTreeBtn->pixmap().toImage();
  const QImage hovered = hover(w.form.LoadTreeBtn, true);
  EXPECT_NE(normal, hovered);
  EXPECT_EQ(hover(w.form.LoadTreeBtn, false), normal);
  // The launch step is not reachable yet: its button keeps its disabled picture.
  const QImage disabled = w.form.LaunchBtn->pixmap().toImage();
  EXPECT_EQ(hover(w.form.LaunchBtn, true), disabled);
  // The text buttons turn teal under the mouse.
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(w.form.HelpLabel, &e);
  EXPECT_EQ(w.form.HelpLabel->styleSheet(), kActive);
}

// The help action and F1 each open one page, so the count goes from 1 to 2.
TEST(TimeTreeWizardForm, HelpOpensTheWizardsPage) {
  Window w(twcRelTimeML);
  w.form.HelpAction->trigger();
  ASSERT_EQ(w.help.Pages.size(), 1u);
  EXPECT_EQ(QString::fromStdString(w.help.Pages[0]), w.form.HelpKeyword());
  QTest::keyClick(&w.form, Qt::Key_F1);
  EXPECT_EQ(w.help.Pages.size(), 2u);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The owner frees the wizard when the window finishes: that happens only after the launch returned.
TEST(TimeTreeWizardForm, FinishedOnlyAfterTheLaunch) {
  for (bool declineMemory : {false, true}) {
    SCOPED_TRACE(declineMemory);
    Window w(twcRelTimeML);
    // Both rounds follow the same road; only the answer to the memory warning differs, and the
    // fake reads it at the launch.
    w.env.DeclineMemory = declineMemory;
    w.env.TaxaGpsAnswer = std::set<std::string>{"E", "F"};
    w.form.LoadTreeAction->trigger();
    w.form.SpecifyOutgroupTaxaAction->trigger();
    w.form.SkipAction->trigger();
    w.form.AnalysisPreferencesAction->trigger();
    ASSERT_EQ(w.form.WizardStep(), twsLaunch);
    std::vector<int> finished;
    // Neither 0 nor 1, so a slot that never ran cannot look like a correct count.
    std::size_t launchesAtFinish = 99;
    // Records the number of launches at the very moment the dialog finishes. Counting after the
    // trigger would not show whether the window had finished too early.
    QObject::connect(&w.form, &QDialog::finished, [&](int r) {
      finished.push_back(r);
      launchesAtFinish = w.env.Launches.size();
    });
    w.form.LaunchAnalysisAction->trigger();
    ASSERT_EQ(finished.size(), 1u);
    // A declined memory warning ends the window as Rejected with 0 launches; an accepted run ends
    // it as Accepted with 1 launch already recorded.
    EXPECT_EQ(finished[0], declineMemory ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(launchesAtFinish, declineMemory ? 0u : 1u);
    EXPECT_FALSE(w.form.isVisible());
    // Declining is the user's own choice, so no message follows it.
    EXPECT_TRUE(w.dialogs.Shown.empty());
  }
}

}  // namespace
}  // namespace orva
