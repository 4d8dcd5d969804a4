// The alignment explorer window offscreen: its single instance, the prompts that protect unsaved
// work, opening and dropping files, the recent files, the start page's answers, motif search,
// keys and mouse through the real widgets, and screenshots of its main states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "core/MMenuPreferences.h"
#include "core/MVersionInfo.h"
#include "core/MWindowTray.h"
#include "ui/alignment/MAlignRunners.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::ScratchFolder;

constexpr const char* kPreference = "Alignment Explorer: Do not prompt to use currently selected genetic code.";

std::string Fasta(int rows, int sites, unsigned seed = 7) {
  std::string s;
  const char bases[] = "ACGT";
  for (int r = 0; r < rows; ++r) {
    s += ">seq" + std::to_string(r + 1) + "\n";
    for (int c = 0; c < sites; ++c) {
      seed = seed * 1103515245u + 12345u;
      // Every fifth column identical, so that conserved sites show.
      s += c % 5 == 0 ? 'A' : bases[(seed >> 16) % 4];
    }
    s += "\n";
  }
  return s;
}

void ProcessDeletes() {
  for (int k = 0; k < 3; ++k) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

class AlignExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
    W = GetAlignmentExplorer(true);
    W->resize(1000, 600);
    W->OnAskFileName = [this](const QString&, const QString&, const QString&, bool save) {
      FileAsks.push_back(save);
      return FileAnswer;
    };
  }
  void TearDown() override {
    if (TAlignEditMainForm* w = AlignmentExplorerInstance()) {
      w->DnaGrid().SetModified(false);
      w->close();
    }
    ProcessDeletes();
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
  }
  TAlignEditMainForm* Open(const std::string& text, const std::string& name = "data.fas") {
    const std::string f = Scratch.Write(name, text);
    return OpenFileInAlignmentExplorer(f);
  }
  TAlignGrid& G() { return W->DnaGrid(); }
  QWidget* VP() { return W->DnaView()->viewport(); }
  QPoint CellCentre(int col, int row) { return W->DnaView()->CellRect(col, row).center(); }
  void Update() { W->ActionList1Update(true); }
  void Trigger(const char* name) {
    ASSERT_NE(W->Action(name), nullptr) << name;
    W->Action(name)->trigger();
  }

  FakeUserDialogs Dialogs;
  testing::FakeHelp Help;
  ScratchFolder Scratch;
  TAlignEditMainForm* W = nullptr;
  QString FileAnswer;
  std::vector<bool> FileAsks;
};

TEST_F(AlignExplorer, OneWindowUntilItCloses) {
  EXPECT_EQ(GetAlignmentExplorer(false), W);
  EXPECT_EQ(GetAlignmentExplorer(true), W);
  W->close();  // empty: nothing asked
  EXPECT_TRUE(Dialogs.Shown.empty());
  ProcessDeletes();
  EXPECT_EQ(AlignmentExplorerInstance(), nullptr);
  W = GetAlignmentExplorer(false);
  EXPECT_NE(W, nullptr);
  EXPECT_EQ(AlignmentExplorerInstance(), W);
  EXPECT_EQ(W->windowTitle().toStdString(), GetShortProgramName() + ": Alignment Explorer");
}

TEST_F(AlignExplorer, ClosingAModifiedWindowAsksFirst) {
  ASSERT_EQ(Open(Fasta(3, 20)), W);
  SetMenuPreference(kPreference, true, "");
  G().InsertBlankSequence();
  ASSERT_TRUE(G().Modified());
  // Cancel: open, still the instance, the preference kept.
  Dialogs.Answers = {mrCancel};
  W->close();
  ProcessDeletes();
  ASSERT_EQ(AlignmentExplorerInstance(), W);
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(Dialogs.Shown.back().Caption, "Save Changes?");
  EXPECT_EQ(Dialogs.Shown.back().Text,
            "Closing Alignment Explorer. Would you like to save the current alignment session to file?");
  bool checked = false;
  std::string value;
  GetMenuPreference(kPreference, checked, value);
  EXPECT_TRUE(checked);
  // Yes, but the save dialog is cancelled: the window and its alignment stay.
  Dialogs.Answers = {mrYes};
  FileAnswer.clear();
  W->close();
  ProcessDeletes();
  ASSERT_EQ(AlignmentExplorerInstance(), W);
  EXPECT_EQ(G().NoOfSeqs(), 4);
  EXPECT_FALSE(W->Busy());
  EXPECT_EQ(FileAsks.size(), 1u);
  // No: closed, the preference reset.
  Dialogs.Answers = {mrNo};
  W->close();
  ProcessDeletes();
  EXPECT_EQ(AlignmentExplorerInstance(), nullptr);
  GetMenuPreference(kPreference, checked, value);
  EXPECT_FALSE(checked);
}

TEST_F(AlignExplorer, NewAndOpenKeepUnsavedWorkWhenTheSaveDoesNotHappen) {
  Open(Fasta(3, 20));
  G().InsertBlankSequence();
  // New, Yes to saving, save dialog cancelled: the alignment stays (the data type is not asked).
  Dialogs.Answers = {mrYes, mrYes};
  W->ActionNewFileExecute();
  EXPECT_EQ(G().NoOfSeqs(), 4);
  // A second file while the first is modified, Cancel: first kept, window returned, nothing loaded.
  const std::string other = Scratch.Write("other.fas", Fasta(6, 30));
  Dialogs.Answers = {mrCancel};
  EXPECT_EQ(OpenFileInAlignmentExplorer(other), W);
  EXPECT_EQ(G().NoOfSeqs(), 4);
  // New without changes: one blank sequence of the chosen type.
  G().SetModified(false);
  Dialogs.Answers = {mrYes};
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNo);
  W->ActionNewFileExecute();
  EXPECT_EQ(G().NoOfSeqs(), 1);
  EXPECT_FALSE(G().IsDNA());
  EXPECT_TRUE(W->SessionFileName().empty());
}

// An alignment made on the translated page stays there until the DNA page is shown again: the DNA
// grid is unchanged meanwhile, and every way of replacing or closing the alignment asks first.
TEST_F(AlignExplorer, AnAlignedTranslatedPageIsUnsavedWork) {
  const std::string coding = ">s1\nATGAAACCCGGGTTTAAACCCGGG\n>s2\nATGAAACCAGGGTTTAAACCAGGG\n>s3\nATGAAGCCCGGATTTAAG\n";
  const TStringList aligned = {"MKPGFKPG", "MKPGFKPG", "MKP--GFK"};
  const std::string other = Scratch.Write("other.fas", Fasta(6, 30));
  SetMenuPreference(kPreference, true, "");
  struct Case {
    const char* What;
    std::function<void()> Command;
  };
  const std::vector<Case> cases = {
      {"Data > Close", [this] { W->ActionCloseExecute(); }},
      {"the window's close", [this] { W->close(); }},
      {"a file opened from the main window", [&] { OpenFileInAlignmentExplorer(other); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(Open(coding, "coding.fas"), W);
    Dialogs.Shown.clear();
    W->ActionTranslateExecute();
    ASSERT_EQ(W->PageControl()->currentIndex(), 1);
    EXPECT_FALSE(W->Modified()) << "translating changes nothing to save";
    TAlignGrid& p = W->ProteinGrid();
    p.SelectAll();
    p.ReplaceBlock(aligned);
    ASSERT_FALSE(G().Modified());
    EXPECT_TRUE(W->Modified());
    Dialogs.Answers = {mrCancel};
    c.Command();
    ProcessDeletes();
    ASSERT_EQ(AlignmentExplorerInstance(), W);
    ASSERT_FALSE(Dialogs.Shown.empty()) << "replaced without asking";
    EXPECT_NE(Dialogs.Shown.back().Text.find("ave the current alignment session to file?"), std::string::npos)
        << Dialogs.Shown.back().Text;
    ASSERT_EQ(W->PageControl()->currentIndex(), 1);
    ASSERT_EQ(p.NoOfSeqs(), 3);
    EXPECT_EQ(p.Sequence(2)->UntranslatedSeqData, "MKP--GFK");
    // Back on the DNA page the alignment is the DNA grid's, still unsaved.
    W->PageControl()->setCurrentIndex(0);
    EXPECT_EQ(G().Sequence(2)->UntranslatedSeqData, "ATGAAGCCC------GGATTTAAG");
    EXPECT_TRUE(W->Modified());
    G().SetModified(false);
  }
  // Translated and left as it was: closing asks nothing.
  W->ActionTranslateExecute();
  Dialogs.Shown.clear();
  W->ActionCloseExecute();
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_TRUE(G().IsEmpty());
}

TEST_F(AlignExplorer, DroppedFilesStopAtTheFirstFault) {
  const std::string a = Scratch.Write("a.fas", Fasta(3, 12));
  const std::string missing = Scratch.File("missing.fas");
  const std::string c = Scratch.Write("c.fas", Fasta(5, 12));
  W->FormDropFiles({ToQString(a), ToQString(missing), ToQString(c)});
  EXPECT_EQ(G().NoOfSeqs(), 3);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "An error occurred when loading the alignment file -missing.fas- : file not found");
  EXPECT_EQ(W->windowTitle().toStdString().find("a.fas") != std::string::npos, true);
}

TEST_F(AlignExplorer, BadFilesAndStartPageReplies) {
  const std::string bad = Scratch.Write("bad.txt", "this is not a sequence file\n");
  EXPECT_EQ(OpenFileInAlignmentExplorer(bad), W);
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text,
            "Oh no! Failed to load sequence data file. Please check that the file format is correct");
  EXPECT_TRUE(G().IsEmpty());
  EXPECT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("x.qdsx", "")), nullptr);

  testing::FakeHtmlOptionsDialog page;
  W->ShowWelcomeDialog();
  ASSERT_EQ(page.Pages.size(), 1u);
  EXPECT_EQ(page.Pages[0].RequestName, "visitdomproc-align-edit-welcome-options");
  EXPECT_EQ(page.Pages[0].Caption, "Alignment Editor");
  EXPECT_EQ(page.Pages[0].HelpContext, 2014);
  ASSERT_TRUE(page.Submit({"RENDER_PROCESS_ERROR: gone", "", ""}));
  EXPECT_EQ(Dialogs.Shown.back().Text, "Oh no! An error has occurred: RENDER_PROCESS_ERROR: gone");
  W->ShowWelcomeDialog();
  page.Submit({"false", "false", "false"});
  EXPECT_EQ(Dialogs.Shown.back().Text, "Oh no! An error has occurred: BUG! invalid alignment command");
  // Each choice runs its command: New makes a blank alignment, the two Open choices ask for a file.
  W->ShowWelcomeDialog();
  page.Submit({"TRUE", "false", "false"});
  EXPECT_EQ(G().NoOfSeqs(), 1);
  W->ShowWelcomeDialog();
  page.Submit({"false", "true", "false"});
  W->ShowWelcomeDialog();
  page.Submit({"false", "false", "true"});
  EXPECT_EQ(FileAsks.size(), 2u);
  // The page exists where the dialog looks for it.
  EXPECT_TRUE(W->isVisible());
}

TEST_F(AlignExplorer, ADeletedRecentFileIsReportedOnceAndDropped) {
  const std::string f = Scratch.Write("gone.fas", Fasta(2, 8));
  Open(Fasta(2, 8), "kept.fas");
  W->AddToExplorerRecentFiles(f);
  QAction* item = nullptr;
  for (QAction* a : W->RecentFilesMenu()->actions())
    if (a->data().toString().toStdString() == f) item = a;
  ASSERT_NE(item, nullptr);
  std::filesystem::remove(f);
  item->trigger();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Uh oh! Cannot find the file specified: " + f);
  for (QAction* a : W->RecentFilesMenu()->actions()) EXPECT_NE(a->data().toString().toStdString(), f);
  EXPECT_FALSE(W->RecentFiles()->HasFile(f));
}

TEST_F(AlignExplorer, EnablingFollowsTheWindow) {
  Update();
  // Empty window: New and Open on; Save Session, Close and the exports off.
  for (const char* on : {"ActionNewFile", "ActionOpenFile", "OpenAlignmentSessionItem", "ImportFromFileItem", "ActionAddSeq"})
    EXPECT_TRUE(W->Action(on)->isEnabled()) << on;
  for (const char* off : {"ActionSaveSession", "ActionClose", "ActionExportFASTA", "ActionCopy", "ActionFind"})
    EXPECT_FALSE(W->Action(off)->isEnabled()) << off;
  EXPECT_TRUE(W->Action("ActionBlast")->isEnabled());
  Open(Fasta(4, 30));
  Update();
  EXPECT_TRUE(W->Action("ActionSaveSession")->isEnabled());
  // Two sites of one sequence: no ClustalW or MUSCLE; one site: both.
  G().SelectBlock(G().FixedCols(), 1, 1, G().FixedCols() + 1);
  Update();
  EXPECT_FALSE(W->Action("ActionClustalAlign")->isEnabled());
  EXPECT_FALSE(W->Action("ActionMuscleAlign")->isEnabled());
  G().SelectBlock(G().FixedCols(), 1, 1, G().FixedCols());
  Update();
  EXPECT_TRUE(W->Action("ActionClustalAlign")->isEnabled());
  EXPECT_TRUE(W->Action("ActionMuscleAlign")->isEnabled());
  // Aligning, and busy: every action keeps its state.
  G().SelectBlock(G().FixedCols(), 1, 1, G().FixedCols() + 1);
  W->SetAligning(true);
  Update();
  EXPECT_TRUE(W->Action("ActionClustalAlign")->isEnabled());
  W->SetAligning(false);
  // The protein page.
  W->ActionTranslateExecute();
  ASSERT_EQ(W->PageControl()->currentIndex(), 1);
  Update();
  for (const char* off : {"ActionNewFile", "ActionOpenFile", "ActionCut", "ActionDelete", "ActionEditSeqName",
                          "ActionEditGrpName", "ActionFillEnd", "ActionEditEnabled"})
    EXPECT_FALSE(W->Action(off)->isEnabled()) << off;
  W->PageControl()->setCurrentIndex(0);
  Update();
  // Conserved at 75 (as a session may hold): none of the six levels checked.
  G().SetShowConserved(true);
  G().SetConservedLevel(75);
  Update();
  EXPECT_TRUE(W->Action("MarkConserved1")->isChecked());
  for (const char* l : {"Mark50Level1", "Mark60Level1", "Mark70Level1", "Mark80Level1", "Mark90Level1", "Mark100Level1"})
    EXPECT_FALSE(W->Action(l)->isChecked()) << l;
  // Base editing off through its action.
  Trigger("ActionEditEnabled");
  EXPECT_FALSE(G().EditEnabled());
  EXPECT_EQ(W->StatusBarLabel->text().toStdString(), "Edit disabled.");
  Update();
  EXPECT_FALSE(W->Action("ActionAddSeq")->isEnabled());
}

TEST_F(AlignExplorer, FindWrapsFindNextDoesNot) {
  Open(">a\nCCCCCCCC\n>b\nCCGATTCC\n>c\nCCCCCCCC\n>d\nCCCCCCCC\n");
  // The motif only above the cursor: Find wraps to row 1 and finds it.
  G().SetRow(4);
  G().SetCol(G().FixedCols());
  Dialogs.InputAnswers = {std::string("gatt")};
  Trigger("ActionFind");
  ASSERT_EQ(Dialogs.Inputs.size(), 1u);
  EXPECT_EQ(Dialogs.Inputs[0].Caption, "Find Motif");
  EXPECT_EQ(G().Motif(), "GATT");
  EXPECT_EQ(G().Row(), 2);
  EXPECT_EQ(G().Selection().Left, G().FixedCols() + 2);
  EXPECT_EQ(G().Selection().Right, G().FixedCols() + 5);
  EXPECT_TRUE(Dialogs.Shown.empty());
  // Find Next from below: no wrap.
  G().SetRow(3);
  G().SetCol(G().FixedCols());
  Trigger("ActionFindNext");
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "The query sequence is not found in the rest of the data.");
  EXPECT_EQ(G().Row(), 3);
  // Find Previous from below goes up to it.
  G().SetRow(4);
  G().SetCol(G().FixedCols() + 6);
  Trigger("ActionFindPrevious");
  EXPECT_EQ(G().Row(), 2);
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  // A motif found nowhere.
  G().SetRow(3);
  Dialogs.InputAnswers = {std::string("TTTT")};
  Trigger("ActionFind");
  EXPECT_EQ(Dialogs.Shown.back().Text, "The query sequence is not found in the data.");
  EXPECT_EQ(G().Row(), 3);
  Trigger("ActionFindMark");
  EXPECT_EQ(Dialogs.Shown.back().Text, "No site has been marked.");
}

TEST_F(AlignExplorer, KeysReachTheActionsFirstThenTheGrid) {
  std::string text;
  for (int r = 0; r < 60; ++r) text += ">s" + std::to_string(r) + "\nAC-GTACGTACGT\n";
  Open(text);
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  W->DnaView()->setFocus();
  // Ctrl+Left with a block selected: the block moves left (the action).
  G().SelectBlock(G().FixedCols() + 3, 0, 0, G().FixedCols() + 4);
  QTest::keyClick(W->DnaView(), Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(G().Sequence(0)->UntranslatedSeqData, "ACGT-ACGTACGT");
  // Ctrl+Up with whole sequences selected: the rows page up (the grid).
  G().SelectSequence(40);
  QTest::keyClick(W->DnaView(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_TRUE(G().IsSeqSelected());
  EXPECT_EQ(G().Selection().Top, 41 - G().VisibleRowCount());
  // Typing: 'a' inserted, cursor right.
  G().SetRow(2);
  G().SetCol(G().FixedCols());
  G().CollapseSelection();
  QTest::keyClick(W->DnaView(), Qt::Key_A);
  EXPECT_EQ(G().Sequence(1)->UntranslatedSeqData, "aAC-GTACGTACGT");
  EXPECT_EQ(G().Col(), G().FixedCols() + 1);
  QTest::keyClick(W->DnaView(), Qt::Key_J);
  EXPECT_EQ(G().Sequence(1)->UntranslatedSeqData, "aAC-GTACGTACGT");
}

// A runner that starts and ends when the test says.
class FakeRunner : public IAlignmentRunner {
 public:
  static inline FakeRunner* Last = nullptr;  // the ClustalW runner
  explicit FakeRunner(bool clustal) {
    if (clustal) Last = this;
  }
  ~FakeRunner() override {
    if (Last == this) Last = nullptr;
  }
  bool Start(TAlignGrid&, bool codons) override {
    ++Starts;
    Codons = codons;
    return true;
  }
  void Cancel() override {}
  int Starts = 0;
  bool Codons = false;
};

TEST(AlignExplorerRuns, AnAlignmentRunBlocksOpeningUntilItIsDone) {
  TAlignmentRunnerFactory previous =
      SetAlignmentRunnerFactory([](const std::string& a) { return std::make_unique<FakeRunner>(a == "ClustalW"); });
  FakeUserDialogs dialogs;
  ScratchFolder scratch;
  std::vector<TOrvaTrayItem> tray;
  TTrayHandler oldTray = SetTrayHandler([&](const TOrvaTrayItem& item) { tray.push_back(item); });
  TAlignEditMainForm* w = GetAlignmentExplorer(true);
  ASSERT_FALSE(tray.empty());
  EXPECT_TRUE(tray.back().Add);
  EXPECT_EQ(tray.back().Form, static_cast<void*>(static_cast<QWidget*>(w)));
  ASSERT_NE(FakeRunner::Last, nullptr);
  ASSERT_EQ(OpenFileInAlignmentExplorer(scratch.Write("a.fas", ">a\nACGT\n>b\nACGA\n")), w);
  dialogs.Answers.push_back(mrOk);  // "Nothing selected for alignment. Select all?"
  w->Action("ActionClustalAlignCodons")->trigger();
  EXPECT_EQ(FakeRunner::Last->Starts, 1);
  EXPECT_TRUE(FakeRunner::Last->Codons);
  EXPECT_TRUE(w->Aligning());
  // While it runs: opening and New are refused.
  EXPECT_EQ(OpenFileInAlignmentExplorer(scratch.Write("b.fas", ">x\nAAAA\n")), nullptr);
  EXPECT_EQ(dialogs.Shown.back().Text,
            "A sequence alignment is currently in progress. You must cancel that alignment or wait for it to complete "
            "before opening another alignment file");
  w->ActionNewFileExecute();
  EXPECT_EQ(dialogs.Shown.back().Text,
            "A sequence alignment is currently in progress. You must cancel that alignment before creating a new file");
  EXPECT_EQ(w->DnaGrid().Sequence(0)->SeqName, "a");
  FakeRunner::Last->OnDone(true);
  EXPECT_FALSE(w->Aligning());
  EXPECT_TRUE(w->Action("ActionClustalAlign")->isEnabled());
  w->DnaGrid().SetModified(false);
  w->close();
  ProcessDeletes();
  EXPECT_FALSE(tray.back().Add);
  SetTrayHandler(oldTray);
  SetAlignmentRunnerFactory(previous);
}

TEST_F(AlignExplorer, TypingIntoAnEmptyWindowStartsASequence) {
  W->FormKeyPress('G');
  ASSERT_EQ(G().NoOfSeqs(), 1);
  EXPECT_EQ(G().Sequence(0)->UntranslatedSeqData, "G");
}

TEST_F(AlignExplorer, MouseOnTheGrid) {
  Open(">a\nACGTACGTAC\n>b\nACGTACG\n>c\nACGTACGTAC\n>d\nACGTACGTAC\n");
  QApplication::processEvents();
  TAlignGridView* v = W->DnaView();
  ASSERT_EQ(G().FixedCols(), 1);
  // Released over data column 7: the site box shows 7.
  QTest::mouseClick(VP(), Qt::LeftButton, {}, CellCentre(7, 1));
  EXPECT_EQ(W->SiteIndexNSEdit->value(), 7);
  // Right click past the end of the short sequence: no menu.
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(9, 2));
  EXPECT_EQ(W->LastPopup(), -1);
  // Right click on a residue: the cell menu.
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(3, 2));
  EXPECT_EQ(W->LastPopup(), 0);
  EXPECT_TRUE(W->DrawnPopup(0)->isVisible());
  testing::SaveScreenshot(W->DrawnPopup(0), "align_popup_cell");
  // Several rows selected, right click on a name: the sequences menu, selection unchanged.
  G().SelectSequence(0);
  G().SetSelection({G().FixedCols(), 1, G().ColCount() - 1, 3});
  const TGridRect rows = G().Selection();
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(0, 2));
  EXPECT_EQ(W->LastPopup(), 3);
  EXPECT_EQ(G().Selection(), rows);
  testing::SaveScreenshot(W->DrawnPopup(3), "align_popup_sequences");
  // One name: the name menu, that row selected.
  G().CollapseSelection();
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(0, 4));
  EXPECT_EQ(W->LastPopup(), 4);
  EXPECT_TRUE(G().IsSeqSelected());
  testing::SaveScreenshot(W->DrawnPopup(4), "align_popup_name");
  // The header: the site menu; a block and whole sites have their own.
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(3, 0));
  EXPECT_EQ(W->LastPopup(), 5);
  testing::SaveScreenshot(W->DrawnPopup(5), "align_popup_header");
  G().SelectBlock(G().FixedCols(), 0, 1, G().FixedCols() + 2);
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(2, 1));
  EXPECT_EQ(W->LastPopup(), 1);
  testing::SaveScreenshot(W->DrawnPopup(1), "align_popup_block");
  QTest::mouseClick(VP(), Qt::LeftButton, {}, CellCentre(4, 0));
  QTest::mouseClick(VP(), Qt::RightButton, {}, CellCentre(4, 2));
  EXPECT_EQ(W->LastPopup(), 2);
  testing::SaveScreenshot(W->DrawnPopup(2), "align_popup_sites");
  W->HideSelfDrawnMenus();

  // The name column: below 16 pixels ignored, never beyond the grid width less the margin.
  const int edge = G().ColWidth(0);
  QTest::mouseMove(VP(), QPoint(edge - 2, 30));
  ASSERT_EQ(VP()->cursor().shape(), Qt::SplitHCursor);
  QTest::mousePress(VP(), Qt::LeftButton, {}, QPoint(edge - 2, 30));
  ASSERT_TRUE(W->ResizingNameColumn());
  QTest::mouseMove(VP(), QPoint(10, 30));
  EXPECT_EQ(G().ColWidth(0), edge);
  QTest::mouseMove(VP(), QPoint(edge + 60, 30));
  EXPECT_EQ(G().ColWidth(0), edge + 60 + 0 * v->ColumnLeft(0));
  testing::SaveScreenshot(W, "align_name_column_widened");
  QTest::mouseMove(VP(), QPoint(VP()->width() - 1, 30));
  const int limit = W->DnaView()->width() - QFontMetrics(v->GridFont()).horizontalAdvance(QLatin1Char('W')) -
                    v->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
  EXPECT_LE(G().ColWidth(0), limit);
  testing::SaveScreenshot(W, "align_name_column_at_limit");
  QTest::mouseRelease(VP(), Qt::LeftButton, {}, QPoint(VP()->width() - 1, 30));
  EXPECT_FALSE(W->ResizingNameColumn());
}

TEST_F(AlignExplorer, HeaderSortRowDragSiteBoxAndToolbars) {
  Open(">delta\nAC-GTACGT\n>alpha\nACGTACGT\n>charlie\nACGTAC\n>bravo\nACGTACGT\n");
  QApplication::processEvents();
  // A click on the name header sorts ascending, the next descending.
  QTest::mouseClick(VP(), Qt::LeftButton, {}, CellCentre(0, 0) - QPoint(10, 0));
  EXPECT_EQ(G().Sequence(0)->SeqName, "alpha");
  EXPECT_EQ(G().Sequence(3)->SeqName, "delta");
  QTest::mouseClick(VP(), Qt::LeftButton, {}, CellCentre(0, 0) - QPoint(10, 0));
  EXPECT_EQ(G().Sequence(0)->SeqName, "delta");
  EXPECT_FALSE(G().NameColumns().GetItem(0).Pressed);
  // Dragging a name moves its row.
  const QPoint from = CellCentre(0, 1) - QPoint(10, 0), to = CellCentre(0, 3) - QPoint(10, 0);
  QTest::mousePress(VP(), Qt::LeftButton, {}, from);
  QTest::mouseMove(VP(), to);
  QTest::mouseRelease(VP(), Qt::LeftButton, {}, to);
  EXPECT_EQ(G().Sequence(2)->SeqName, "delta");
  EXPECT_EQ(G().NameColumns().GetItem(0).SortOrder, 0);
  // The site box moves the cursor, with or without gaps counted.
  G().SetRow(3);
  G().SetCol(G().FixedCols());
  W->SiteIndexNSEdit->setFocus();
  W->WOGapRBtn->setChecked(true);
  W->SiteIndexNSEdit->setValue(5);
  EXPECT_EQ(G().Col() - G().FixedCols() + 1, 6);  // "AC-GTACGT": the fifth base is site 6
  W->WGapRBtn->setChecked(true);
  W->SiteIndexNSEdit->setValue(4);
  EXPECT_EQ(G().Col() - G().FixedCols() + 1, 4);
  // The tool bars: hidden and shown again from the Display menu, in their order.
  Trigger("EditToolbarItem");
  EXPECT_TRUE(W->EditToolbar->isHidden());
  EXPECT_FALSE(W->Action("EditToolbarItem")->isChecked());
  Trigger("EditToolbarItem");
  EXPECT_FALSE(W->EditToolbar->isHidden());
  EXPECT_LT(W->FileToolBar->x(), W->EditToolbar->x());
  EXPECT_LT(W->EditToolbar->x(), W->SearchToolbar->x());
  // The aligners' drop-downs offer what the data allow.
  W->ToolButton13Click();
  EXPECT_EQ(W->LastPopup(), 7);
  EXPECT_TRUE(W->Action("MuscleDNABtn")->isVisible());
  EXPECT_TRUE(W->Action("MusclecDNABtn")->isVisible());
  EXPECT_FALSE(W->Action("MuscleProteinBtn")->isVisible());
  testing::SaveScreenshot(W->DrawnPopup(7), "align_popup_muscle");
  W->ClustalOptionsPopupPopup();
  EXPECT_FALSE(W->Action("ClustalProteinBtn")->isVisible());
  W->HideSelfDrawnMenus();
  // Help goes to the explorer's page.
  Trigger("ActionShowHelp");
  ASSERT_EQ(Help.Pages.size(), 1u);
  EXPECT_EQ(Help.Pages[0], "Alignment_Explorer.htm");
}

TEST_F(AlignExplorer, RenamingInPlace) {
  Open(">alpha\nACGT\n>beta\nACGT\n");
  TAlignGridView* v = W->DnaView();
  v->EditSequenceName(0);
  ASSERT_TRUE(v->NameEditorVisible());
  EXPECT_EQ(v->NameEditor()->maxLength(), 200);
  testing::SaveScreenshot(W, "align_name_editor");
  v->NameEditor()->setText("ab#c");
  EXPECT_FALSE(v->CommitNameEditor());
  EXPECT_EQ(Dialogs.Shown.back().Text, "A forbidden character '#' is found.");
  EXPECT_TRUE(v->NameEditorVisible());
  EXPECT_EQ(v->NameEditor()->selectedText().toStdString(), "#");
  EXPECT_EQ(G().Sequence(0)->SeqName, "alpha");
  v->NameEditor()->setText("");
  EXPECT_TRUE(v->CommitNameEditor());
  EXPECT_EQ(G().Sequence(0)->SeqName, "alpha");
  // A double click on a name opens the editor; Enter commits.
  QTest::mouseDClick(VP(), Qt::LeftButton, {}, CellCentre(0, 2));
  ASSERT_TRUE(v->NameEditorVisible());
  v->NameEditor()->setText("gamma");
  QTest::keyClick(v->NameEditor(), Qt::Key_Return);
  EXPECT_FALSE(v->NameEditorVisible());
  EXPECT_EQ(G().Sequence(1)->SeqName, "gamma");
}

TEST_F(AlignExplorer, Screenshots) {
  testing::SaveScreenshot(W, "align_empty");
  std::string text = Fasta(14, 120);
  Open(text);
  QApplication::processEvents();
  testing::SaveScreenshot(W, "align_dna");
  Trigger("ActionUseColor");
  EXPECT_FALSE(G().UseColor());
  testing::SaveScreenshot(W, "align_colours_off");
  Trigger("ActionUseColor");
  Trigger("ActionShowBgColor");
  EXPECT_FALSE(G().ShowBGColor());
  testing::SaveScreenshot(W, "align_backgrounds_off");
  Trigger("Mark70Level1");
  EXPECT_TRUE(G().ShowConserved());
  EXPECT_EQ(G().ConservedLevel(), 70);
  testing::SaveScreenshot(W, "align_conserved_70");
  Trigger("Mark_none1");
  Trigger("ActionShowBgColor");
  // A block, a marked site and a highlighted motif.
  G().SetMarkedSite(5, 8);
  G().SetMotif(G().Sequence(8)->UntranslatedSeqData.substr(20, 4));
  G().SetHighlightMotif(true);
  G().SelectBlock(G().FixedCols() + 2, 1, 4, G().FixedCols() + 9);
  W->DnaView()->Refresh();
  testing::SaveScreenshot(W, "align_block_mark_motif");
  G().SelectSequence(2);
  G().SetSelection({G().FixedCols(), 3, G().ColCount() - 1, 6});
  W->DnaView()->Refresh();
  testing::SaveScreenshot(W, "align_rows_selected");
  G().CollapseSelection();
  Trigger("ActionGroupNameVisible");
  EXPECT_EQ(G().FixedCols(), 2);
  G().SetGroupName(0, "Group A");
  W->DnaView()->Refresh();
  testing::SaveScreenshot(W, "align_group_column");
  Trigger("ActionTranslate");
  EXPECT_EQ(W->PageControl()->currentIndex(), 1);
  QApplication::processEvents();
  testing::SaveScreenshot(W, "align_protein_page");
}

}  // namespace
}  // namespace orva
