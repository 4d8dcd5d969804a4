/*
 * Drives the analysis preferences dialog through its own widgets and checks what reaches the
 * model, the recorded messages and the saved files. TDlgFixture sets the analysis and the data
 * type in the model before showing the dialog, then finds grid rows by option name and opens their
 * in-place editors. An edit travels from the editor into the model, whose rules can make other
 * rows applicable or editable, so cells are looked up again after each change. OK turns the rows
 * into the packs a run reads, while Cancel drops them. The last test covers the global access
 * point that run code uses to reach the same model.
 */
#include "ui/options/TAnalysisPrefDlg.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "core/EOrvaError.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TPictureButton.h"
#include "ui/options/TAnalysisPrefGrid.h"
#include "ui/options/TAnalysisPrefsWindow.h"

namespace orva {
namespace {

using orva::testing::FakeUserDialogs;
using orva::testing::SaveScreenshot;
using orva::testing::ScopedTempProfile;

// A fixed environment, so the results depend neither on the machine's processor count nor on its
// disk. Just one tree path counts as existing; /trees/missing.nwk, for instance, does not.
TOptionEnvironment Env(bool prototype = false) {
  TOptionEnvironment env;
  env.Processors = 4;
  env.IsPrototyper = prototype;
  env.FileExists = [](const std::string& f) { return f == "/trees/good.nwk"; };
  return env;
}

// The dialog is declared last and so destroyed first, while the profile holding its settings file
// and the message recorder are still there.
struct TDlgFixture {
  ScopedTempProfile Profile;
  FakeUserDialogs Dialogs;
  std::unique_ptr<TAnalysisPrefDlg> Dlg;

  explicit TDlgFixture(bool prototype = false)
      : Dlg(std::make_unique<TAnalysisPrefDlg>(Env(prototype), Profile.Root + "settings.json")) {}
  TAnalysisPrefsModel& M() { return Dlg->Model(); }
  // The model is told the analysis and data type before the dialog is shown. Coding data is the
  // default because the codon-position rows need it.
  void Show(TDistTreeDlgOption op, bool coding = true) {
    M().SetDlgOption(op);
    M().SetIsNucleotide(true);
    M().SetIsCoding(coding);
    Dlg->show();
    QTest::qWait(50);  // the layout settles
  }
  // Column 1 holds the setting, column 0 the option name. The row is looked up on each call
  // because its number depends on the analysis. EXPECT is used since a fatal assertion cannot
  // leave a function that returns a value.
  QModelIndex Cell(const std::string& name) const {
    const int row = Dlg->GridRowOf(name);
    EXPECT_GE(row, 0) << name;
    return Dlg->Grid()->model()->index(row, 1);
  }
  // Opens the in-place editor of a row's setting cell.
  template <class T>
  T* Editor(const std::string& name) {
    const QModelIndex cell = Cell(name);
    Dlg->Grid()->setCurrentIndex(cell);  // editable cells open their editor on becoming current
    // Covers a cell that was already current, where setCurrentIndex changes nothing and opens no
    // editor. Read-only cells are left out.
    if (!Dlg->Grid()->indexWidget(cell) && (cell.flags() & Qt::ItemIsEditable)) Dlg->Grid()->edit(cell);
    QApplication::processEvents();
    // Null when the cell has no editor or one of another kind, so callers assert on the result
    // before using it.
    return qobject_cast<T*>(Dlg->Grid()->indexWidget(cell));
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& m : Dialogs.Shown) texts.push_back(m.Text);
    return texts;
  }
};

// Picks an item as a user would. A failed lookup returns from this helper only; the test itself
// goes on.
void Choose(QComboBox* combo, const QString& item) {
  const int i = combo->findText(item);
  ASSERT_GE(i, 0) << item.toStdString();
  combo->setCurrentIndex(i);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
  // raised by hand for handlers that listen to it.
  emit combo->activated(i);
  QApplication::processEvents();
}

TEST(AnalysisPrefDlg, NeighborJoiningOnCodingDataAsShown) {
  TDlgFixture f;
  f.Show(dtdoNJTree);
  TAnalysisPrefDlg& d = *f.Dlg;
  EXPECT_EQ(d.windowTitle(), "ORVA: Analysis Preferences");
  EXPECT_EQ(d.Pages()->tabText(0), "Phylogeny Reconstruction");
  EXPECT_FALSE(d.Pages()->isTabVisible(1));  // the data-settings tab is prototype mode's
  QAbstractItemModel* grid = d.Grid()->model();
  EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "Option");
  EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "Setting");
  EXPECT_EQ(grid->data(f.Cell("Statistical Method")).toString(), "Neighbor-joining");
  EXPECT_EQ(grid->data(f.Cell("Model/Method")).toString(), "Maximum Composite Likelihood");
  // The gamma row stays in the grid under uniform rates, but shows this text and refuses editing
  // until a gamma rate model is chosen.
  EXPECT_EQ(grid->data(f.Cell("Gamma Parameter")).toString(), "Not Applicable");
  EXPECT_FALSE(grid->flags(f.Cell("Gamma Parameter")) & Qt::ItemIsEditable);
  // The four codon-position boxes lie over their row's setting cell.
  ASSERT_TRUE(d.CodonPositionsPanel()->isVisible());
  const QModelIndex positions = f.Cell("Select Codon Positions");
  // The result is not checked here; after at most 2 seconds the comparison below decides and
  // prints both rectangles if they differ.
  orva::testing::RunEventsUntil([&] { return d.CodonPositionsPanel()->geometry() == d.Grid()->visualRect(positions); },
                                2000);  // the setting column stretches once the layout has settled
  EXPECT_EQ(d.CodonPositionsPanel()->geometry(), d.Grid()->visualRect(positions));
  EXPECT_TRUE(d.OkButton()->isVisible() && d.CancelButton()->isVisible() && d.HelpButton()->isVisible());
  EXPECT_FALSE(d.SaveButton()->isVisible());
  SaveScreenshot(&d, "prefs_nj_coding");

  // A read-only row offers no editor.
  EXPECT_FALSE(grid->flags(f.Cell("Scope")) & Qt::ItemIsEditable);
  EXPECT_EQ(f.Editor<QWidget>("Scope"), nullptr);
}

TEST(AnalysisPrefDlg, PrototypeModeAndTheMLTree) {
  {
    TDlgFixture f(true);
    f.Show(dtdoNJTree, false);
    EXPECT_TRUE(f.Dlg->SaveButton()->isVisible());
    EXPECT_FALSE(f.Dlg->OkButton()->isVisible());
    EXPECT_TRUE(f.Dlg->Pages()->isTabVisible(1));
    EXPECT_EQ(f.Dlg->Pages()->tabText(1), "Gaps/Identical/Missing Data Treatment");
    SaveScreenshot(f.Dlg.get(), "prefs_prototype");
    f.Dlg->Pages()->setCurrentIndex(1);
    SaveScreenshot(f.Dlg.get(), "prefs_prototype_data_settings");
  }
  {  // the run-time panel of a prototype parsimony search
    TDlgFixture f(true);
    f.Show(dtdoMPTree, false);
    ASSERT_TRUE(f.Dlg->MaxExecutionTimePanel()->isVisible());
    auto* box = f.Dlg->MaxExecutionTimePanel()->findChild<QCheckBox*>();
    auto* hours = f.Dlg->MaxExecutionTimePanel()->findChild<QLineEdit*>();
    ASSERT_TRUE(box && hours);
    // The hours field follows its check box: disabled until the box is ticked.
    EXPECT_FALSE(hours->isEnabled());
    box->setChecked(true);
    EXPECT_TRUE(hours->isEnabled());
    hours->setText("1.5");
    // Both values reach the model as they change, with no Enter or Save; the hours are held as the
    // typed text.
    EXPECT_TRUE(f.M().MaxRuntimeTicked());
    EXPECT_EQ(f.M().MaxRuntimeText(), "1.5");
  }
  TDlgFixture f;
  f.Show(dtdoMLTree, false);
  EXPECT_EQ(f.Dlg->Grid()->model()->data(f.Cell("Initial Tree for ML")).toString(),
            "Make initial tree automatically (Default - NJ/BioNJ)");
  SaveScreenshot(f.Dlg.get(), "prefs_ml_tree");
}

TEST(AnalysisPrefDlg, EditorsWriteBackAndRulesFollow) {
  TDlgFixture f;
  f.Show(dtdoNJTree);
  QAbstractItemModel* grid = f.Dlg->Grid()->model();
  // With uniform rates, the default, the gamma row is closed; this choice is what opens it in the
  // checks below.
  QComboBox* rates = f.Editor<QComboBox>("Rates among Sites");
  ASSERT_NE(rates, nullptr);
  Choose(rates, "Gamma Distributed (G)");
  EXPECT_TRUE(grid->flags(f.Cell("Gamma Parameter")) & Qt::ItemIsEditable);
  EXPECT_TRUE(f.M().FindRow("Gamma Parameter")->GetIsApplicable());

  Choose(f.Editor<QComboBox>("Test of Phylogeny"), "Bootstrap method");
  QSpinBox* reps = f.Editor<QSpinBox>("No. of Bootstrap Replications");
  ASSERT_NE(reps, nullptr);
  reps->setValue(100);
  QApplication::processEvents();
  EXPECT_EQ(f.M().GetBootReps(), 100);
  // Remembered settings are looked up by option name and type and come back as a base pointer,
  // hence the cast. The new number is remembered as soon as it is set, before OK.
  const auto* remembered = dynamic_cast<const TIntegerAnalysisSetting*>(
      f.M().Remembered().FindRememberedSetting("No. of Bootstrap Replications", stInteger));
  ASSERT_NE(remembered, nullptr);
  EXPECT_EQ(remembered->Value(), 100);

  // Cancel discards the visit: shown again, the rows are the defaults.
  QTest::mouseClick(f.Dlg->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(f.Dlg->isVisible());
  f.Dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(grid->data(f.Cell("Rates among Sites")).toString(), "Uniform Rates");
  EXPECT_EQ(grid->data(f.Cell("Test of Phylogeny")).toString(), "None");
}

// A click on a setting cell opens its editor, named after the option for a screen reader (the
// editor is no child of the table to accessibility: its focus is how one meets it), and keys
// typed there reach the row.
TEST(AnalysisPrefDlg, AClickedCellsEditorIsNamedAfterItsOptionAndTakesTyping) {
  TDlgFixture f;
  f.Show(dtdoMLTree, false);
  f.Dlg->activateWindow();
  // Without an active window the editors would not take keyboard focus, and the typed keys below
  // could be lost.
  QApplication::setActiveWindow(f.Dlg.get());
  QTableView* grid = f.Dlg->Grid();
  // Clicks go to the viewport, since visualRect is in its coordinates and it is the widget that
  // receives a table's mouse events. Returns the editor now lying on the cell, or null.
  const auto click = [&](const std::string& option) {
    const QRect cell = grid->visualRect(f.Cell(option));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
    return grid->indexWidget(f.Cell(option));
  };
  // Clicks the option once and checks the editor's class and accessible name. It returns the
  // editor so that the caller can go on typing in it.
  const auto opensNamed = [&](const char* option, const char* kind) {
    SCOPED_TRACE(option);
    QWidget* editor = click(option);
    EXPECT_NE(editor, nullptr) << "one click opens the editor";
    if (!editor) return editor;
    EXPECT_TRUE(editor->inherits(kind)) << editor->metaObject()->className();
    EXPECT_EQ(editor->accessibleName().toStdString(), option);
    // a list is known on Linux by its current item (its option through the name it carries)
    if (editor->inherits("QComboBox")) return editor;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(editor);
    EXPECT_TRUE(a != nullptr);
    if (a) {
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), option);
    }
    return editor;
  };
  opensNamed("Model/Method", "QComboBox");
  auto* test = qobject_cast<QComboBox*>(opensNamed("Test of Phylogeny", "QComboBox"));
  ASSERT_NE(test, nullptr);
  Choose(test, "Bootstrap method");
  opensNamed("Number of Threads", "QSpinBox");
  auto* reps = qobject_cast<QSpinBox*>(opensNamed("No. of Bootstrap Replications", "QSpinBox"));
  ASSERT_NE(reps, nullptr);
  reps->setFocus();
  // Selects the old number, so that the typed digits replace it and are not added to it.
  QTest::keyClick(reps, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(reps, "250");
  QTest::keyClick(reps, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(f.M().GetBootReps(), 250);
  EXPECT_EQ(grid->model()->data(f.Cell("No. of Bootstrap Replications")).toString(), "250");

  // a number the row cannot take is refused aloud, not put back in silence
  click("Number of Threads");  // a click on the current cell opens its editor only after a pause
  reps = qobject_cast<QSpinBox*>(click("No. of Bootstrap Replications"));
  ASSERT_NE(reps, nullptr);
  reps->setFocus();
  QTest::keyClick(reps, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(reps, "5");
  QTest::keyClick(reps, Qt::Key_Return);
  // The refusal comes through the event loop, so the test waits for it. The typed 5 is below the
  // minimum of 50, and the row keeps 250.
  orva::testing::RunEventsUntil([&] { return !f.Dialogs.Shown.empty(); }, 2000);
  EXPECT_EQ(f.M().GetBootReps(), 250);
  EXPECT_EQ(f.Messages(), (std::vector<std::string>{
                              "No. of Bootstrap Replications takes a whole number from 50 to 10000, not \"5\"; it stays 250."}));
}

TEST(AnalysisPrefDlg, TheLastCodonPositionAndLabelStayTicked) {
  TDlgFixture f;
  // The labels are in the model before the dialog is shown, so the labels list opens with both.
  f.M().SetHasLabels(true);
  f.M().AddLabel('a');
  f.M().AddLabel('b');
  f.Show(dtdoNJTree);
  for (int i = 0; i < 3; ++i) f.Dlg->CodonBox(i)->setChecked(false);
  EXPECT_TRUE(f.Dialogs.Shown.empty());
  f.Dlg->CodonBox(3)->setChecked(false);
  EXPECT_EQ(f.Messages(), std::vector<std::string>{"Please select at least one type of position."});
  EXPECT_TRUE(f.Dlg->CodonBox(3)->isChecked());
  // Box i stands for bit i. All four ticked make 15; clearing the first three takes away 1, 2 and
  // 4, and the refused fourth leaves 8.
  EXPECT_EQ(f.M().GetCodonPositions(), 8);

  Choose(f.Editor<QComboBox>("Labelled Sites"), "Sites with Selected Labels");
  ASSERT_TRUE(f.Dlg->LabelsPanel()->isVisible());
  QListWidget* labels = f.Dlg->LabelsList();
  ASSERT_EQ(labels->count(), 2);
  // Clearing the first label is accepted because b is still ticked; clearing the second would
  // leave none, so it is ticked again.
  labels->item(0)->setCheckState(Qt::Unchecked);
  labels->item(1)->setCheckState(Qt::Unchecked);
  // Two, because the codon-position message from above is still in the list; the label message is
  // therefore at index 1.
  ASSERT_EQ(f.Dialogs.Shown.size(), 2u);
  EXPECT_EQ(f.Dialogs.Shown[1].Text,
            "Unchecking all Labels will result in an empty dataset. Please select at least one label");
  EXPECT_EQ(labels->item(1)->checkState(), Qt::Checked);
  EXPECT_TRUE(f.M().IsLabelIncluded('b'));
  EXPECT_FALSE(f.M().IsLabelIncluded('a'));
}

TEST(AnalysisPrefDlg, TreeFilesAndOk) {
  TDlgFixture f;
  f.Show(dtdoMLComputeUserTreeBLens, false);
  auto* edit = f.Editor<TTreeFileEdit>("User Tree File");
  ASSERT_NE(edit, nullptr);
  edit->setText("/trees/missing.nwk");
  // setText does not send returnPressed, which is the signal that makes the editor submit its
  // path.
  emit edit->returnPressed();
  QApplication::processEvents();
  EXPECT_EQ(f.Messages(), std::vector<std::string>{"The specified tree file was not found"});
  EXPECT_EQ(f.M().GetRowValue("User Tree File"), "");

  // OK without a file: the message, and the dialog stays open.
  QTest::mouseClick(f.Dlg->OkButton(), Qt::LeftButton);
  EXPECT_TRUE(f.Dlg->isVisible());
  // The list still holds the earlier not-found message, so only the last entry is compared.
  EXPECT_EQ(f.Messages().back(), "You need must specify a tree file in order to continue.");

  // Fetched again, since the earlier editor need not have outlived the refusal and the press on
  // OK.
  edit = f.Editor<TTreeFileEdit>("User Tree File");
  ASSERT_NE(edit, nullptr);
  edit->setText("/trees/good.nwk");
  emit edit->returnPressed();
  QApplication::processEvents();
  EXPECT_EQ(f.M().GetRowValue("User Tree File"), "/trees/good.nwk");
  QTest::mouseClick(f.Dlg->OkButton(), Qt::LeftButton);
  EXPECT_FALSE(f.Dlg->isVisible());
  EXPECT_EQ(f.Dlg->result(), QDialog::Accepted);
  // The tree file reaches the pack used by the run once OK has been accepted.
  EXPECT_EQ(f.M().TreePack().TreeFile, "/trees/good.nwk");
}

TEST(AnalysisPrefDlg, IQTreeAcceptsAMissingFileAndDisablesTheEditor) {
  TDlgFixture f;
  f.Show(dtdoMLIQTree, false);
  // The environment reports this path as not existing, yet OK accepts it for this analysis, while
  // the user-tree analysis above refuses a missing file when it is entered.
  f.M().SetRowValue("User Tree File", "/trees/made-later.nwk");
  EXPECT_TRUE(f.Dlg->Grid()->model()->flags(f.Cell("User Tree File")) & Qt::ItemIsEditable);
  QTest::mouseClick(f.Dlg->OkButton(), Qt::LeftButton);
  EXPECT_EQ(f.Dlg->result(), QDialog::Accepted);
  EXPECT_TRUE(f.Dialogs.Shown.empty());
  EXPECT_FALSE(f.Dlg->Grid()->model()->flags(f.Cell("User Tree File")) & Qt::ItemIsEditable);
}

TEST(AnalysisPrefDlg, SessionTestPressesOkAndHelpGoesThroughTheSeam) {
  TDlgFixture f;
  f.M().SetDlgOption(dtdoNJTree);
  f.M().SetIsNucleotide(true);
  // With true, Execute builds the rows and presses OK itself, so it returns with no user and no
  // prior show. The default model then appears in the distance pack as gdMCL.
  EXPECT_EQ(f.Dlg->Execute(true), QDialog::Accepted);
  EXPECT_FALSE(f.Dlg->isVisible());
  EXPECT_TRUE(f.M().DistPack().ContainsDistType(gdMCL));

  std::vector<int> pages;
  TOptionEnvironment env = Env();
  env.ShowHelp = [&](int context) {
    pages.push_back(context);
    // The page is recorded before the throw, so both clicks are counted. The first succeeds and
    // the second turns the exception into a message, without letting it escape from the click.
    if (pages.size() == 2) throw EOrvaError("no browser");
  };
  TAnalysisPrefDlg dlg(env, f.Profile.Root + "other.json");
  dlg.Model().SetDlgOption(dtdoMLTree);
  dlg.Model().SetIsNucleotide(true);
  dlg.show();
  QTest::mouseClick(dlg.HelpButton(), Qt::LeftButton);
  QTest::mouseClick(dlg.HelpButton(), Qt::LeftButton);
  EXPECT_EQ(pages, (std::vector<int>{2585, 2585}));
  EXPECT_EQ(f.Messages(), std::vector<std::string>{"Oh no! Failed to initialize the help browser: no browser"});

  // Without a stand-in the program's help window shows the analysis's page.
  orva::testing::FakeHelp help;
  // This environment leaves ShowHelp unset, which sends the click to the program's own help, here
  // the recording one created just above.
  TAnalysisPrefDlg plain(Env(), f.Profile.Root + "plain.json");
  plain.Model().SetDlgOption(dtdoMLTree);
  plain.Model().SetIsNucleotide(true);
  plain.show();
  QTest::mouseClick(plain.HelpButton(), Qt::LeftButton);
  EXPECT_EQ(help.Pages, std::vector<std::string>{"Analysis_Preferences_Maximum_Likelihood.htm"});
}

TEST(AnalysisPrefDlg, PrototypeSaveWritesTheOptionsFile) {
  TDlgFixture f(true);
  TProcessPack request;
  request.AddProcessType(ppInfer);
  request.AddProcessType(ppNJ);
  f.Dlg->SetRequest(&request);
  const std::string target = f.Profile.Root + "run";
  std::vector<std::string> asked;
  // Stands in for the file dialog: it records the proposed name and returns a path without an
  // extension.
  f.Dlg->SetSaveFileChooser([&](const std::string& proposed, const std::string&) -> std::optional<std::string> {
    asked.push_back(proposed);
    return target;
  });
  f.Show(dtdoNJTree, false);
  // With gap and missing symbols equal, Save stops before asking for a file name and switches to
  // the data-settings tab, where the symbol can be corrected.
  f.Dlg->GapSymbolEdit()->setText("?");  // equal to the missing symbol
  QTest::mouseClick(f.Dlg->SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(f.Dlg->isVisible());
  EXPECT_EQ(f.Dlg->Pages()->currentIndex(), 1);
  EXPECT_TRUE(asked.empty());
  f.Dlg->GapSymbolEdit()->setText("-");
  QTest::mouseClick(f.Dlg->SaveButton(), Qt::LeftButton);
  EXPECT_FALSE(f.Dlg->isVisible());
  // The single entry shows that the refused first attempt asked for nothing. The proposed name
  // joins the request's process types with the data type: infer, NJ and nucleotide.
  EXPECT_EQ(asked, std::vector<std::string>{"infer_NJ_nucleotide.qao"});
  // The chosen path had no extension, so .qao was added on saving.
  EXPECT_TRUE(std::filesystem::exists(target + ".qao"));
}

TEST(AnalysisPrefsWindow, TheRunStateSeesTheWindowsModel) {
  TDlgFixture f;
  {
    // Constructing it installs it as the global preferences and destroying it takes it out again,
    // hence the inner scope. It refers to the dialog, which must outlive it.
    TAnalysisPrefsWindow seam(*f.Dlg);
    EXPECT_EQ(&AnalysisPrefs(), &seam);
    // The addresses are compared, because run code must see the dialog's own model and not a copy
    // that later edits would miss.
    EXPECT_EQ(&AnalysisPrefs().Model(), &f.M());
    f.M().SetDlgOption(dtdoNJTree);
    f.M().SetIsNucleotide(true);
    // The session self-test: rows built and OK pressed without a modal loop.
    EXPECT_TRUE(AnalysisPrefs().RunOkWithoutUser());
    EXPECT_FALSE(f.Dlg->isVisible());
    EXPECT_TRUE(f.M().DistPack().ContainsDistType(gdMCL));
  }
  // Once the window's object is gone, the global access point answers with the headless
  // preferences again, not with a dangling reference.
  EXPECT_NE(dynamic_cast<THeadlessAnalysisPrefs*>(&AnalysisPrefs()), nullptr) << "uninstalled with its life";
}

}  // namespace
}  // namespace orva
