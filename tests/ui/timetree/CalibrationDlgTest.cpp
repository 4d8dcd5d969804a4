// The calibration editor offscreen: taxon choices, new calibrations and their ids, time fields
// that store what the user types and never what the window shows, validation, Finished and Quit
// towards a wizard and towards the explorer, import and export, delete, help toggles, screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "engines/timetree/MTimeTreeValidation.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "ui/timetree/TCalibrationDlg.h"

namespace orva {
namespace {

using testing::FakeFileDialogs;
using testing::FakeResultWindows;
using testing::FakeUserDialogs;

// A tree box stand-in: a white widget that records what the editor asks of it.
class FakeTreeView : public ICalibrationTreeView {
 public:
  FakeTreeView() : FWidget(std::make_unique<QWidget>()) {
    FWidget->setAutoFillBackground(true);
    FWidget->setMinimumSize(400, 400);
  }
  QWidget* Widget() override { return FWidget.get(); }
  // Keeps only the node ids of the latest set. The list is emptied first, so ids from an earlier
  // set can't linger in what CalibratedNodes reports.
  void SetCalibrations(const TCalibrations& calibrations) override {
    ++SetCalibrationsCalls;
    Nodes.clear();
    calibrations.GetCalibratedNodeIds(Nodes);
  }
  void ClearCalibrations() override {
    ++ClearCalls;
    Nodes.clear();
  }
  std::vector<int> CalibratedNodes() const override { return Nodes; }
  void SetCalibratedNodes(const std::vector<int>& nodes) override { Nodes = nodes; }
  void SetShowCalibrationMarkers(bool show) override { ShowMarkers = show; }
  void DrawCalibrationMarkers() override { ++MarkerDraws; }
  void Redraw() override { ++Redraws; }
  // Fixed measurements for the auto-size action: six taxa, as in the fixture's tree, and a height
  // of 100. The editor's answer comes back through ApplyFit.
  void GetFitMetrics(TCalibrationTreeFit& fit) const override {
    fit.NoOfOTUs = 6;
    fit.TreeHeight = 100;
  }
  void ApplyFit(int pixelsPerOTU, int treeWidth) override {
    FitPixels = pixelsPerOTU;
    FitWidth = treeWidth;
  }

  std::vector<int> Nodes;
  // FitPixels starts below zero and FitWidth at zero, so a test that finds both above zero knows
  // that ApplyFit has run.
  int SetCalibrationsCalls = 0, ClearCalls = 0, MarkerDraws = 0, Redraws = 0, FitPixels = -2, FitWidth = 0;
  bool ShowMarkers = false;

 private:
  std::unique_ptr<QWidget> FWidget;
};

// Records what the editor reports to a wizard. Received stays -1 until a set arrives, which keeps
// "never called" apart from an empty set. Finished and Quit each write both flags, so the later
// call wins, while closing the editor sets Cancelled and leaves Done as it was. Names grows with
// each set received, whereas Received holds just the last count.
class FakeWizard : public ICalibrationEditorWizard {
 public:
  void SetCalibrations(TCalibrations& calibrations) override {
    Received = calibrations.GetCount();
    for (int i = 0; i < calibrations.GetCount(); ++i) Names.push_back(calibrations.GetCalibration(i)->GetCalibrationName());
  }
  void CalibrationsFinished() override { Done = true, Cancelled = false; }
  void CalibrationsQuit() override { Done = false, Cancelled = true; }
  void CalibrationEditorClosed(bool explorerOwned) override {
    Cancelled = true;
    ExplorerOwned = explorerOwned;
    ++Closed;
  }
  int Received = -1, Closed = 0;
  std::vector<std::string> Names;
  bool Done = false, Cancelled = false, ExplorerOwned = false;
};

// A text file that lives as long as the object. The object's address is part of the file name, so
// two of them alive in one test get different paths. The stream is a temporary and closes at the
// end of its statement, so the text is on disk before Path can be handed out.
class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    FPath = std::filesystem::temp_directory_path() /
            ("orva_caldlg_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
    std::ofstream(FPath, std::ios::binary) << text;
  }
  ~TempFile() { std::filesystem::remove(FPath); }
  std::string Path() const { return FPath.string(); }

 private:
  std::filesystem::path FPath;
};

// Runs a real dialog against fakes and a six-taxon tree. Dlg is declared last and therefore
// destroyed first, while the tree box, the analysis info and the fake dialogs it was given still
// exist; keep it below them. SetUp only wires the callbacks, and each test calls Prepare to choose
// a category and show the window.
class CalibrationDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTimeTreeValidator();
    auto list = std::make_unique<TTreeList>();
    // Five ingroup taxa and "out" on its own branch from the root. A failed assertion here keeps
    // the test body from running, so the tests can use the tree without checking it.
    ASSERT_TRUE(list->ImportFromNewick("(((a:1,b:1):1,((c:1,d:1):1,e:2):1):1,out:3);", nullptr));
    Info.MyOriTreeList = std::move(list);
    Info.NoOfSeqs = 6;
    // The mark must be set before Prepare passes the tree list on, because the taxon choices for
    // constraints leave outgroup members out.
    Info.MyOriTreeList->Items(0)->SetIsOutgroupMember(Info.MyOriTreeList->IndexOfOtuName("out"), true);
    Dlg = std::make_unique<TCalibrationDlg>();
    Dlg->SetTreeBox(&Tree);
    // The callback looks the tree list up through the fixture at each call, so Info.MyOriTreeList
    // must stay set as long as the dialog can resolve calibrations.
    Dlg->SetFinalizeCalibration([this](TCalibrationTime& c) { return FinalizeCalibration(*Info.MyOriTreeList, c); });
    Dlg->SetGetNodeLabel([](int id) { return "node" + std::to_string(id); });
  }

  // Category 0 edits divergence constraints and 1 sample times; the tests use mode 0 with a wizard
  // and mode 1 with the explorer callbacks. The category is set before the tree list because the
  // taxa on offer depend on it: five for constraints, six for sample times.
  void Prepare(int category, int mode = 1) {
    Dlg->SetDialogMode(mode);
    Dlg->SetCalibrationCategory(category);
    Dlg->SetAnalysisInfo(&Info);
    Dlg->SetTreeList(*Info.MyOriTreeList);
    Dlg->ResetDialog();
    Dlg->show();
    // Key presses, clicks and focus checks need a window that is on screen. A failure here returns
    // from Prepare alone and the calling test still goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dlg.get()));
  }

  // A new constraint from the taxon choices with the given taxa and times.
  void AddConstraint(const char* a, const char* b, const char* minTime, const char* maxTime) {
    Dlg->AddCalibrationActionExecute();
    Dlg->TaxonAComboBox()->setCurrentText(a);
    Dlg->TaxonBComboBox()->setCurrentText(b);
    Type(Dlg->DivergenceTimeEdit(), minTime);
    Type(Dlg->MaxDivTimeEdit(), maxTime);
  }

  // Sends real key events, since QLineEdit emits textEdited for typing but not for setText, and
  // the dialog must tell the two apart. Backspace removes the selected old text, then each
  // character is an edit of its own: "12.345" makes six, and the last leaves 12.345. An empty text
  // just clears the field.
  static void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list. The point lies 20 pixels right of the row's centre, away from the check box at its left
  // edge, so the row is selected and its check state kept.
  void Click(int row) {
    QListWidget* list = Dlg->CurrentList();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center() + QPoint(20, 0));
  }

  // A reference into the dialog's own set, not a copy. Writing through it changes the calibration
  // without updating list or fields; Reshow makes such changes visible. The index must be below
  // GetNumCalibrations.
  TCalibrationTime& Cal(int i) const { return *Dlg->Calibrations().GetCalibration(i); }
  // The set shown again (as when an owner hands it back).
  void Reshow() {
    TCalibrations copy;
    Dlg->GetCalibrations(copy);
    Dlg->SetCalibrations(copy);
  }

  void TearDown() override {
    for (const auto& m : Dialogs.Shown) std::cerr << "message: " << m.Text << "\n";
  }

  FakeUserDialogs Dialogs;
  FakeResultWindows Windows;
  FakeFileDialogs Files;
  TAnalysisInfo Info;
  FakeTreeView Tree;
  std::unique_ptr<TCalibrationDlg> Dlg;
};

TEST_F(CalibrationDlgTest, TaxonChoicesLeaveOutTheOutgroup) {
  Prepare(0);
  // Six taxa less the outgroup "out" leave five.
  ASSERT_EQ(Dlg->TaxonAComboBox()->count(), 5);
  EXPECT_EQ(Dlg->TaxonAComboBox()->findText("out"), -1);
  // Sample times list every taxon of the tree list, outgroup included.
  Dlg->SetCalibrationCategory(1);
  Dlg->SetTreeList(*Info.MyOriTreeList);
  EXPECT_EQ(Dlg->SampleTimesTaxonComboBox()->count(), 6);
  EXPECT_FALSE(Dlg->PageControl()->isTabVisible(0));
  EXPECT_TRUE(Dlg->PageControl()->isTabVisible(1));
  // Only 0 and 1 are categories; the next value must raise an error and not pick a tab.
  EXPECT_THROW(Dlg->SetCalibrationCategory(2), EOrvaError);
}

TEST_F(CalibrationDlgTest, NewCalibrationIdsAndNodeCalibrations) {
  Prepare(0);
  Dlg->AddCalibrationActionExecute();
  // The two ways of adding number differently. The button takes the count before adding, here 0,
  // and the node calibration below takes the count after adding, here 2, so index 1 is skipped.
  EXPECT_EQ(Cal(0).Index, 0) << "MRCA button: the count before adding";
  EXPECT_TRUE(Cal(0).IsEditing);
  EXPECT_EQ(Cal(0).TaxonA, "a");
  EXPECT_EQ(Dlg->TaxonBComboBox()->currentIndex(), -1);
  EXPECT_TRUE(Tree.ShowMarkers);
  // The node of taxa c and d: tree-view ids of internal nodes follow the taxa.
  const int mrca = Info.MyOriTreeList->FindMrcaOfNames("c", "d");
  // Subtracting the six taxa gives the internal node's position from zero, adding 1 makes it count
  // from one, and adding 6 puts it behind the taxa again. The sum is mrca + 1: a node 7 would be
  // passed as 8, and NodeID must come back as 7.
  Dlg->AddNodeCalibration(mrca - 6 + 1 + 6);
  ASSERT_EQ(Dlg->GetNumCalibrations(), 2);
  EXPECT_EQ(Cal(1).Index, 2) << "node calibration: the count after adding";
  EXPECT_FALSE(Cal(1).IsEditing);
  EXPECT_EQ(Cal(1).NodeID, mrca);
  EXPECT_EQ(Dlg->MrcaNameEdit()->text().toStdString(), "node" + std::to_string(mrca));
  EXPECT_EQ(Dlg->CurrentList()->currentRow(), 1);
  EXPECT_EQ(Dlg->CurrentList()->item(1)->checkState(), Qt::Checked);
  EXPECT_GT(Tree.SetCalibrationsCalls, 0);
}

TEST_F(CalibrationDlgTest, TimeFieldsStoreEveryUserEditAndNeverTheShownText) {
  Prepare(0);
  AddConstraint("a", "b", "12.345", "");
  AddConstraint("c", "d", "3", "");
  EXPECT_DOUBLE_EQ(Cal(0).MinTime, 12.345);
  Click(0);
  // Two decimals are shown, so 12.345 reads "12.35". The next check proves that this rounded text
  // was not stored.
  EXPECT_EQ(Dlg->DivergenceTimeEdit()->text(), "12.35");
  EXPECT_DOUBLE_EQ(Cal(0).MinTime, 12.345) << "showing rounds only the text";
  // One keystroke into the empty maximum right after the click is stored.
  QTest::keyClicks(Dlg->MaxDivTimeEdit(), "5");
  EXPECT_DOUBLE_EQ(Cal(0).MaxTime, 5);
  // The key is appended to the "5" already there, so the field reads "50" and the stored maximum
  // goes from 5 to 50.
  QTest::keyClicks(Dlg->MaxDivTimeEdit(), "0");
  EXPECT_DOUBLE_EQ(Cal(0).MaxTime, 50);
  // Text that does not convert leaves the stored value; showing again brings it back.
  QTest::keyClicks(Dlg->MaxDivTimeEdit(), "x");
  EXPECT_DOUBLE_EQ(Cal(0).MaxTime, 50);
  // Selecting the other row and coming back fills the fields from the stored values, which
  // replaces "50x" by "50.00".
  Click(1);
  Click(0);
  EXPECT_EQ(Dlg->MaxDivTimeEdit()->text(), "50.00");
  EXPECT_DOUBLE_EQ(Cal(0).MinTime, 12.345);
  // Names follow the edit; the list shows them.
  Type(Dlg->CalibrationNameEdit(), "rodents");
  EXPECT_EQ(Cal(0).GetCalibrationName(), "rodents");
  EXPECT_EQ(Dlg->CurrentList()->item(0)->text(), "rodents");
  // Validation of all shows every calibration without writing the times back.
  EXPECT_TRUE(Dlg->ValidateAll());
  // Had the pass stored the displayed text, this would now be 12.35.
  EXPECT_DOUBLE_EQ(Cal(0).MinTime, 12.345);
  EXPECT_DOUBLE_EQ(Cal(1).MinTime, 3);
}

TEST_F(CalibrationDlgTest, FinishedHandsValidCalibrationsToTheWizard) {
  Prepare(0, 0);
  FakeWizard wizard;
  Dlg->SetTimeTreeWizard(&wizard);
  Dlg->CreateTimeTreeActionExecute();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text,
            "Please create at least one calibration constraint or close this window to abort the operation");
  EXPECT_EQ(wizard.Received, -1);

  AddConstraint("a", "b", "10", "20");
  // A maximum without a minimum is a valid constraint. Of the three added here, only the one
  // naming the same taxon twice stops Finished.
  AddConstraint("c", "e", "", "5");
  AddConstraint("a", "a", "1", "");  // the same taxon twice
  Dlg->CreateTimeTreeActionExecute();
  // Exactly one more message: the empty-set message came first, the refusal second. The wizard
  // still has received nothing.
  ASSERT_EQ(Dialogs.Shown.size(), 2u);
  EXPECT_EQ(Dialogs.Shown[1].Text, "Taxon B cannot be the same as Taxon A");
  EXPECT_EQ(wizard.Received, -1);
  // Unchecked, it is not validated and Finished goes on.
  Dlg->CurrentList()->item(2)->setCheckState(Qt::Unchecked);
  Dlg->CreateTimeTreeActionExecute();
  EXPECT_FALSE(Dlg->Finishing() && wizard.Received == -1) << Dialogs.Shown.back().Text;
  EXPECT_TRUE(wizard.Done);
  EXPECT_FALSE(wizard.Cancelled);
  EXPECT_EQ(wizard.Received, 3) << "unchecked calibrations stay in the set; only invalid ones go";
  // Closing the window after Finished: the wizard hears of it, with the explorer's ownership.
  Dlg->SetExplorerClosing(true);
  // ExplorerOwned is false from the start, so it is the Closed count that proves the wizard was
  // told. The flag arrives as false although the explorer was marked as closing.
  Dlg->close();
  EXPECT_EQ(wizard.Closed, 1);
  EXPECT_FALSE(wizard.ExplorerOwned);
}

TEST_F(CalibrationDlgTest, FinishedAndQuitTowardsTheExplorer) {
  Prepare(0, 1);
  int created = -1, closed = 0;
  Dlg->SetOnCreateTimetree([&](TCalibrations& set) { created = set.GetCount(); });
  Dlg->SetOnCloseEditor([&] { ++closed; });
  AddConstraint("a", "b", "10", "12");
  Dlg->CreateTimeTreeActionExecute();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Tree.ClearCalls, 1);
  Dlg->close();
  EXPECT_EQ(closed, 0) << "Finished dropped the close callback";

  // Finished removed the callback, so it has to be installed again before Quit can be observed.
  // The window also needs showing again because close hid it.
  Dlg->SetOnCloseEditor([&] { ++closed; });
  Dlg->show();
  AddConstraint("c", "d", "4", "");
  Dlg->CloseActionExecute();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Dlg->GetNumCalibrations(), 0);
  EXPECT_EQ(Dlg->CalibrationsCheckListBox()->count(), 0) << "Quit empties the lists with the set";
}

TEST_F(CalibrationDlgTest, SampleTimes) {
  Prepare(1);
  Dlg->AddCalibrationActionExecute();
  EXPECT_EQ(Cal(0).TaxonA, "a");
  EXPECT_TRUE(Cal(0).IsSamplingTime);
  Type(Dlg->SampleTimeEdit(), "2001.5");
  // A sample time is a point, not a range: one field fills both minimum and maximum.
  EXPECT_DOUBLE_EQ(Cal(0).MinTime, 2001.5);
  EXPECT_DOUBLE_EQ(Cal(0).MaxTime, 2001.5);
  Dlg->SampleTimesTaxonComboBox()->setCurrentText("c");
  EXPECT_EQ(Cal(0).NodeName, "c");
  // The name follows the chosen taxon, so changing "a" to "c" also renames the calibration.
  EXPECT_EQ(Dlg->SampleTimesNameEdit()->text(), "c-sample_time");
  EXPECT_TRUE(Dlg->ValidateFields());
  // Just under the exclusive lower bound of 1977. The upper bound is the current year, so the
  // expected message is built at run time.
  Type(Dlg->SampleTimeEdit(), "1976.9");
  EXPECT_FALSE(Dlg->ValidateFields());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Please provide a valid integer or floating point value (1977 < y < " +
                                           std::to_string(CurrentCalendarYear()) + ") for Sample Time");
  EXPECT_TRUE(Dlg->SampleTimeEdit()->hasFocus());
}

TEST_F(CalibrationDlgTest, ImportRefusesUnknownTaxaAndCutsLongWarnings) {
  Prepare(0);
  AddConstraint("a", "b", "10", "");
  TempFile unknown("!MRCA=x TaxonA=a TaxonB=nobody MinTime=3\n");
  Files.Answers.push_back(unknown.Path());
  Dlg->LoadDataActionExecute();
  EXPECT_EQ(Dialogs.Shown.back().Text,
            "An error occurred while parsing calibration data: Unable to validate calibration. Incorrect taxon name?");
  // A refused file adds nothing; the constraint entered by hand is still the only one, in the set
  // and in the list.
  EXPECT_EQ(Dlg->GetNumCalibrations(), 1);
  EXPECT_EQ(Dlg->CurrentList()->count(), 1);

  // These two rows join the existing a-b constraint, giving three calibrations on three different
  // nodes.
  TempFile good("!MRCA=cd TaxonA=c TaxonB=d MinTime=3 MaxTime=4\n!MRCA=ae TaxonA=a TaxonB=e MinTime=6\n");
  Files.Answers.push_back(good.Path());
  const std::size_t before = Dialogs.Shown.size();
  Dlg->LoadDataActionExecute();
  EXPECT_EQ(Dialogs.Shown.size(), before);
  ASSERT_EQ(Dlg->GetNumCalibrations(), 3);
  EXPECT_EQ(Dlg->CurrentList()->count(), 3);
  // The label is built from the two taxa; the "cd" given as MRCA in the file is not used for it.
  EXPECT_EQ(Dlg->CurrentList()->item(1)->text(), "c-d-split");
  EXPECT_EQ(Dlg->CalibratedNodeIds().size(), 3u) << "the resolved calibrations mark their nodes"
      << Cal(0).NodeID << " " << Cal(1).NodeID << " " << Cal(2).NodeID << " " << Cal(0).TreeViewNodeId << " "
      << Cal(1).TreeViewNodeId << " " << Cal(2).TreeViewNodeId;
  EXPECT_TRUE(Tree.ShowMarkers);
}

TEST_F(CalibrationDlgTest, ImportWarningIsCutAtTwoHundredCharacters) {
  Prepare(0);
  // A constraint on the root (with the outgroup) under a long name: the validator's list of
  // disregarded constraints runs past 200 characters.
  const std::string text =
      "!MRCA=root TaxonA=a TaxonB=out MinTime=9 MaxTime=10 CalibrationName=" + std::string(250, 'r') + "\n" +
      "!MRCA=ab TaxonA=a TaxonB=b MinTime=1 MaxTime=2\n";
  TempFile bad(text);
  Files.Answers.push_back(bad.Path());
  Dlg->LoadDataActionExecute();
  ASSERT_FALSE(Dialogs.Shown.empty());
  const std::string& w = Dialogs.Shown.back().Text;
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(w.rfind("Failure to validate calibrations. ", 0), 0u) << w;
  // The validator's text is cut to exactly 200 characters with no ellipsis. With 34 characters
  // before it and 40 after, the whole message has 274.
  EXPECT_EQ(w.size(), std::string("Failure to validate calibrations. ").size() + 200 +
                          std::string(" Invalid calibrations have been disabled").size());
  EXPECT_EQ(Dlg->GetNumCalibrations(), 2) << "the import goes on";
  // The rejected constraint stays in the set but is marked invalid, greyed and unchecked, while
  // the valid a-b row keeps its state.
  EXPECT_FALSE(Cal(0).IsValid);
  EXPECT_EQ(Dlg->CurrentList()->item(0)->foreground().color(), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(Dlg->CurrentList()->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(Cal(1).IsValid);
}

TEST_F(CalibrationDlgTest, ExportListsAllOrOnlyChecked) {
  Prepare(0);
  AddConstraint("a", "b", "10", "");
  AddConstraint("c", "d", "2", "3");
  Dlg->CurrentList()->item(1)->setCheckState(Qt::Unchecked);
  Dlg->ExportCalibrationDataActionExecute();
  ASSERT_EQ(Windows.EditorPages.size(), 1u);
  EXPECT_EQ(Windows.EditorPages[0].first, "Calibrations Export");
  // Each calibration takes one line of the page, so two lines mean that the unchecked row was
  // exported too.
  EXPECT_EQ(Windows.EditorPages[0].second.size(), 2u);
  Dlg->hide();
  Dlg->ExportSelectedCalibrations();
  ASSERT_EQ(Windows.EditorPages.size(), 2u);
  EXPECT_EQ(Windows.EditorPages[1].second.size(), 1u);
}

TEST_F(CalibrationDlgTest, DeleteTheLastCalibration) {
  Prepare(0);
  AddConstraint("a", "b", "10", "");
  // With no row selected the delete action must leave the set alone; no answer is queued for it.
  Dlg->CurrentList()->setCurrentRow(-1);
  Dlg->RemoveCalibrationActionExecute();
  EXPECT_EQ(Dlg->GetNumCalibrations(), 1) << "no selection: nothing";
  Click(0);
  // The scripted answer has to be queued before the action runs, because the confirmation is asked
  // within the call. Cancel keeps the calibration, Ok removes it.
  Dialogs.Answers.push_back(mrCancel);
  Dlg->RemoveCalibrationActionExecute();
  EXPECT_EQ(Dlg->GetNumCalibrations(), 1);
  Dialogs.Answers.push_back(mrOk);
  Dlg->RemoveCalibrationActionExecute();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Are you sure you want to delete the selected calibration?");
  EXPECT_EQ(Dlg->GetNumCalibrations(), 0);
  // With the set empty there is nothing to edit, so the fields are cleared and the taxon choices
  // and the delete action disabled.
  EXPECT_TRUE(Dlg->DivergenceTimeEdit()->text().isEmpty());
  EXPECT_TRUE(Dlg->CalibrationNameEdit()->text().isEmpty());
  EXPECT_FALSE(Dlg->TaxonAComboBox()->isEnabled());
  EXPECT_FALSE(Dlg->TaxonBComboBox()->isEnabled());
  EXPECT_FALSE(Dlg->ActionNamed("RemoveCalibrationAction")->isEnabled());
}

TEST_F(CalibrationDlgTest, HelpTogglesAndAutoSize) {
  Prepare(0);
  EXPECT_TRUE(Dlg->HelpShown(0));
  QTest::mouseClick(Dlg->HelpToggle(0), Qt::LeftButton);
  EXPECT_EQ(Dlg->HelpToggle(0)->text(), "show help");
  EXPECT_FALSE(Dlg->findChild<QWidget*>("HelpLbl3")->isVisible());
  QTest::mouseClick(Dlg->HelpToggle(0), Qt::LeftButton);
  EXPECT_TRUE(Dlg->findChild<QWidget*>("HelpLbl3")->isVisible());
  // The fit is worked out from the fake's six taxa and height of 100 and handed to ApplyFit. Only
  // its sign is checked, as the values depend on the window's size.
  Dlg->AutoSizeActionExecute();
  EXPECT_GT(Tree.FitPixels, 0);
  EXPECT_GT(Tree.FitWidth, 0);
  Dlg->SetCaptionFileName("rodent_calibrations.txt");
  EXPECT_EQ(Dlg->windowTitle(), "Calibration Editor - rodent_calibrations.txt");
  EXPECT_TRUE(Dlg->windowFlags() & Qt::Window);
}

TEST_F(CalibrationDlgTest, Screenshots) {
  Prepare(0);
  AddConstraint("a", "b", "10", "20");
  AddConstraint("c", "d", "2.5", "");
  AddConstraint("e", "b", "30", "");
  Cal(2).IsValid = false;  // as the set's validator leaves one
  Cal(2).IsSelected = false;
  Reshow();
  Dlg->SetCaptionFileName("calibrations.txt");
  QApplication::processEvents();
  testing::SaveScreenshot(Dlg.get(), "calibration_editor_constraints");

  // Switching category on a live dialog repeats the order of Prepare. ResetDialog comes before the
  // new entries, so Cal(1) below is the second sample time and not an old constraint.
  Dlg->SetCalibrationCategory(1);
  Dlg->SetAnalysisInfo(&Info);
  Dlg->SetTreeList(*Info.MyOriTreeList);
  Dlg->ResetDialog();
  Dlg->AddCalibrationActionExecute();
  Type(Dlg->SampleTimeEdit(), "2004");
  Dlg->AddCalibrationActionExecute();
  Dlg->SampleTimesTaxonComboBox()->setCurrentText("d");
  Type(Dlg->SampleTimeEdit(), "2011.25");
  Cal(1).IsValid = false;
  Cal(1).IsSelected = false;
  Reshow();
  QApplication::processEvents();
  testing::SaveScreenshot(Dlg.get(), "calibration_editor_sample_times");
  EXPECT_EQ(Dlg->CurrentList()->item(1)->foreground().color(), QColor(0x80, 0x80, 0x80));
}

}  // namespace
}  // namespace orva
