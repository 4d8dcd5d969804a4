// MUSCLE from the alignment explorer, offscreen, with muscle3 itself: the selection checks, the
// block written back as one undoable step, the cursor back on its residue, replaced letters
// given back, a sequence MUSCLE drops coming back as gaps with its notice, codons kept whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "analysis/options/MApplinkOptions.h"
#include "core/IMainThread.h"
#include "core/IProgressDisplay.h"
#include "analysis/options/MAnalysisOptionsFile.h"
#include "core/OrvaConsts.h"
#include "dispatch/MCodonAlign.h"
#include "engines/alignment/MClustalW.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignSession.h"
#include "ui/alignment/MMuscleRunner.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtMainThread.h"
#include "ui/core/MRuntimeProgressDlg.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::ScratchFolder;

class OkOptionsDialog : public IAppOptionsDialog {
 public:
  void SetCaption(const std::string&) override {}
  void SetHelpContext(int) override {}
  TModalResult ShowModal(TAppOptionsModel&) override { return mrOk; }
  std::string AskSaveFileName(const std::string&, const std::string&) override { return ""; }
};

// The explorer with a main thread for the runs' relays, closed again after each test.
class ExplorerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
    W = GetAlignmentExplorer(true);
  }
  void TearDown() override {
    if (TAlignEditMainForm* w = AlignmentExplorerInstance()) {
      w->DnaGrid().SetModified(false);
      w->close();
    }
    for (int k = 0; k < 3; ++k) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QApplication::processEvents();
    }
    TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
  }
  void Open(const std::string& fasta) { ASSERT_EQ(OpenFileInAlignmentExplorer(Scratch.Write("a.fas", fasta)), W); }
  void WaitForTheRun() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (W->Aligning() && std::chrono::steady_clock::now() < until) {
      QApplication::processEvents();
      RunMainThreadQueue();
    }
    EXPECT_FALSE(W->Aligning());
  }
  // Runs the action and waits for the run's end.
  void Align(const char* action) {
    W->Action(action)->trigger();
    WaitForTheRun();
  }
  TAlignGrid& G() { return W->DnaGrid(); }
  std::string Row(int i) { return G().Sequence(i)->SeqData(); }
  // The stop-codon question was answered Abort: row 1 (B before) unchanged, the window usable
  // and the cursor on row 1 at site Site (0-based).
  void ExpectStopAborted(const std::string& b, int site) {
    ASSERT_FALSE(Dialogs.Shown.empty());
    EXPECT_EQ(Dialogs.Shown.back().Text,
              "Stop Codon(s) are found in the translated sequences. Please select a correct Genetic Code or coding frame.");
    EXPECT_EQ(Row(1), b);
    EXPECT_TRUE(W->isEnabled());
    EXPECT_EQ(G().Row(), 2);
    EXPECT_EQ(G().Col() - G().GetFixedCols(), site);
  }

  TQtMainThread MainThread;  // the relays of the run reach the windows on this thread
  TAlignEditMainForm* W = nullptr;
  ScratchFolder Scratch;
  FakeUserDialogs Dialogs;
};

class AlignMuscleRun : public ExplorerRun {
 protected:
  void SetUp() override {
    if (std::system("command -v muscle3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "muscle3 is not installed";
    FPrevious = SetMuscleOptionsDialogFactory([] { return std::make_unique<OkOptionsDialog>(); });
    ExplorerRun::SetUp();
  }
  void TearDown() override {
    ExplorerRun::TearDown();
    SetMuscleOptionsDialogFactory(FPrevious);
  }
  static std::string Residues(const std::string& s) {
    std::string r;
    for (char c : s)
      if (c != '-') r += c;
    return r;
  }
  TAppOptionsDialogFactory FPrevious;
};

TEST_F(AlignMuscleRun, NothingSelectedAlignsAllAndKeepsTheCursor) {
  Open(">a\nACGTACGTTAGCTAGCTAGG\n>b\nACGTACTAGCTAGCTAGG\n>c\nACGTACGTTAGCJAGCTAGG\n");
  G().CollapseSelection();
  // The cursor on residue 15 of sequence c ("C" of "...JAGC").
  G().SetRow(3);
  G().SetCol(15 + G().GetFixedCols() - 1);
  const std::string before = Residues(Row(2));
  const char residue = Row(2)[14];
  Dialogs.Answers.push_back(mrOk);
  Align("ActionMuscleAlign");
  EXPECT_EQ(Dialogs.Shown.at(0).Text, "Nothing selected for alignment. Select all?");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(i).size(), Row(0).size());
  EXPECT_EQ(Residues(Row(1)), "ACGTACTAGCTAGCTAGG");
  EXPECT_NE(Row(1).find('-'), std::string::npos);  // b's missing bases became gaps
  EXPECT_EQ(Residues(Row(2)), before);                // J went as N and came back
  EXPECT_EQ(G().Row(), 3);
  EXPECT_EQ(Row(2)[static_cast<std::size_t>(G().Col() - G().GetFixedCols())], residue);
  // One undo gives the block as it was.
  G().Undo();
  EXPECT_EQ(Row(1), "ACGTACTAGCTAGCTAGG");
  EXPECT_EQ(Row(2), "ACGTACGTTAGCJAGCTAGG");
}

TEST_F(AlignMuscleRun, SelectionChecks) {
  struct TCase {
    const char* What;
    const char* Fasta;
    int FirstSeq, LastSeq, FirstSite, LastSite;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"one sequence", ">a\nACGTACGT\n>b\nACGTAC\n", 1, 1, 1, 6, "At least two sequences need to be selected for alignment."},
      {"only gaps", ">a\nAC----GT\n>b\nAC----GT\n", 1, 2, 3, 6, "Alignable data not found. Cannot align only indels"},
  };
  for (const TCase& c : cases) {
    Open(c.Fasta);
    G().SetDataSelection(c.FirstSite, c.FirstSeq, c.LastSeq, c.LastSite);
    const std::string row0 = Row(0);
    Dialogs.Shown.clear();
    Align("ActionMuscleAlign");
    ASSERT_FALSE(Dialogs.Shown.empty()) << c.What;
    EXPECT_EQ(Dialogs.Shown.back().Text, c.Message) << c.What;
    EXPECT_EQ(Row(0), row0) << c.What;
    EXPECT_TRUE(W->isEnabled()) << c.What;
    G().SetModified(false);
  }
}

TEST_F(AlignMuscleRun, DroppedSequenceComesBackAsGapsWithItsNotice) {
  Open(">a\nACGTACGTTAGCTAGCTAGG\n>b\n--------------------\n>c\nACGTACTAGCTAGCTAGG\n");
  G().SelectAll();
  Align("ActionMuscleAlign");
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_NE(Dialogs.Shown.back().Text.find("The selection for sequence named 'b' was removed"), std::string::npos)
      << Dialogs.Shown.back().Text;
  EXPECT_EQ(Row(1), std::string(Row(0).size(), '-'));
  EXPECT_EQ(Residues(Row(2)), "ACGTACTAGCTAGCTAGG");
}

TEST_F(AlignMuscleRun, CodonsStayWhole) {
  // b lacks the codon GGC; a by codons puts its gap on whole codons.
  Open(">a\nATGGCTGGCAAATTTGGGCCCTAA\n>b\nATGGCTAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAGTTCGGGCCCTAA\n");
  G().SelectAll();
  Align("ActionMuscleAlignCodons");
  const std::string b = Row(1);
  EXPECT_EQ(Residues(b), "ATGGCTAAATTTGGGCCCTAA");
  const std::size_t gap = b.find('-');
  ASSERT_NE(gap, std::string::npos);
  EXPECT_EQ(gap % 3, 0u);
  EXPECT_EQ(b.substr(gap, 3), "---");
}

TEST_F(AlignMuscleRun, AnInternalStopAsksAndAbortLeavesTheBlock) {
  // b has TAA as its third codon; every row ends with a stop, which is not asked about.
  Open(">a\nATGGCTGGCAAATTTGGGCCCTAA\n>b\nATGGCTTAAAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAGTTCGGGCCCTAA\n");
  G().SelectAll();
  const std::string b = Row(1);
  Dialogs.Answers.push_back(mrAbort);
  Align("ActionMuscleAlignCodons");
  // The cursor on the stop: b's row, the T of TAA.
  ExpectStopAborted(b, 6);
  // A gap before the stop: the cursor still finds the codon's first base.
  Open(">a\nATGGCTGGC---AAATTTGGGCCCTAA\n>b\nATG---GCTTAAAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAG---TTCGGGCCCTAA\n");
  G().SelectAll();
  Dialogs.Answers.push_back(mrAbort);
  Align("ActionMuscleAlignCodons");
  ExpectStopAborted(Row(1), 9);
  // Only the final stops: no question, the run goes through.
  Open(">a\nATGGCTGGCAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAGTTCGGGCCCTAA\n");
  G().SelectAll();
  Dialogs.Shown.clear();
  Align("ActionMuscleAlignCodons");
  EXPECT_TRUE(Dialogs.Shown.empty()) << Dialogs.Shown.front().Text;
}

// The progress window during a run: the command-line tab with muscle3's own lines.
// Count related sequences of 900 bases, every third with 4 bases deleted.
std::string RelatedDna(int count) {
  std::mt19937 random(7);
  const char bases[] = "ACGT";
  std::string root;
  for (int i = 0; i < 900; ++i) root += bases[random() % 4];
  std::string fasta;
  for (int t = 0; t < count; ++t) {
    std::string s = root;
    for (char& c : s)
      if (random() % 6 == 0) c = bases[random() % 4];
    if (t % 3 == 0) s.erase(100 + t, 4);
    fasta += ">s" + std::to_string(t) + "\n" + s + "\n";
  }
  return fasta;
}

// Starts a MUSCLE run of the whole grid and returns its progress window once it shows some of
// muscle's own lines (null when none showed within 30 s).
TRuntimeProgressDlg* StartAndWaitForOutput(TAlignEditMainForm* w) {
  w->DnaGrid().SelectAll();
  w->Action("ActionMuscleAlign")->trigger();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (w->Aligning() && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    RunMainThreadQueue();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TRuntimeProgressDlg*>(top); dlg && dlg->isVisible() && dlg->StdOut->count() > 2)
        return dlg;
  }
  return nullptr;
}

// Processes named Name that this process started.
int ChildrenNamed(const char* name) {
  const std::string command = "pgrep -c -x -P " + std::to_string(getpid()) + " " + name + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  int count = 0;
  if (out) {
    if (std::fscanf(out, "%d", &count) != 1) count = 0;
    pclose(out);
  }
  return count;
}

TEST_F(AlignMuscleRun, ProgressWindowShowsTheProgramsOutput) {
  InstallQtProgressWindows();
  // 40 related sequences of 900 bases: long enough a run to look at.
  Open(RelatedDna(40));
  TRuntimeProgressDlg* shown = StartAndWaitForOutput(W);
  ASSERT_NE(shown, nullptr) << "no progress window with output during the run";
  EXPECT_TRUE(shown->PageControl->isTabVisible(1));
  shown->PageControl->setCurrentIndex(1);
  QApplication::processEvents();
  orva::testing::SaveScreenshot(shown, "muscle_progress_command_line");
  WaitForTheRun();
  SetProgressDisplayFactory(nullptr);
  for (int i = 1; i < G().NoOfSeqs(); ++i) EXPECT_EQ(Row(i).size(), Row(0).size()) << i;
}

// Stop in the progress window ends muscle3 at once; the block stays as it was, nothing is reported
// as failed, and the explorer takes the next run.
TEST_F(AlignMuscleRun, StopEndsMuscleAndKeepsTheBlock) {
  InstallQtProgressWindows();
  Open(RelatedDna(150));
  std::vector<std::string> before;
  for (int i = 0; i < G().NoOfSeqs(); ++i) before.push_back(Row(i));
  TRuntimeProgressDlg* shown = StartAndWaitForOutput(W);
  ASSERT_NE(shown, nullptr) << "no progress window with output during the run";
  ASSERT_TRUE(W->Aligning()) << "the run ended before Stop";
  EXPECT_GE(ChildrenNamed("muscle3"), 1);
  shown->StopBitBtn->click();
  WaitForTheRun();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ChildrenNamed("muscle3") > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ChildrenNamed("muscle3"), 0) << "muscle3 still runs after Stop";
  EXPECT_FALSE(shown->isVisible());
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_EQ(G().NoOfSeqs(), static_cast<int>(before.size()));
  for (int i = 0; i < G().NoOfSeqs(); ++i) EXPECT_EQ(Row(i), before[static_cast<std::size_t>(i)]) << i;
  EXPECT_TRUE(W->isEnabled());
  SetProgressDisplayFactory(nullptr);
}

// Prototype mode: no selection questions; the options are reviewed and nothing runs.
TEST_F(AlignMuscleRun, PrototypeModeSkipsTheSelectionChecks) {
  Open(">a\nACGTACGTTAGCTAGCTAGG\n>b\nACGTACTAGCTAGCTAGG\n");
  G().CollapseSelection();
  const bool prototyper = IsPrototyper;
  IsPrototyper = true;
  Align("ActionMuscleAlign");
  IsPrototyper = prototyper;
  EXPECT_TRUE(Dialogs.Shown.empty()) << Dialogs.Shown.front().Text;
  EXPECT_TRUE(W->isEnabled());
  EXPECT_FALSE(W->Aligning());
}

class AlignClustalRun : public ExplorerRun {
 protected:
  testing::FakeHtmlOptionsDialog Pages;
};

const char* const kDnaRows = ">a\nACGTACGTTAGCTAGCTAGG\n>b\nACGTACTAGCTAGCTAGG\n>c\nACGTACGTTAGCAGCTAGG\n>d\nACGAACGTTAGCTAGCTTAGG\n";

TEST_F(AlignClustalRun, TheBlockIsTheAlignersRowsAndOneUndoTakesItBack) {
  Open(kDnaRows);
  G().SelectAll();
  TStringList input;
  for (int i = 0; i < G().NoOfSeqs(); ++i) input.push_back(G().Sequence(i)->SeqData());
  W->Action("ActionClustalAlign")->trigger();
  ASSERT_EQ(Pages.Pages.size(), 1u);
  EXPECT_EQ(Pages.Pages[0].RequestName, "visitdomproc-clustaldnaoptions");
  EXPECT_FALSE(W->isEnabled());
  ASSERT_TRUE(Pages.Submit({"15.00", "6.66", "15.00", "6.66", "IUB", "0.50", "OFF", "30", "false", "false"}));
  WaitForTheRun();
  // The same rows as the aligner gives them on its own.
  TClustalW alone;
  alone.SetShowProgress(false);
  alone.IsDNA = true;
  alone.SetSequences(input);
  alone.SetSeqNames({"a", "b", "c", "d"});
  ASSERT_TRUE(alone.AlignOnThisThread());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G().Sequence(i)->SeqData(), alone.Sequences[static_cast<std::size_t>(i)]) << i;
  EXPECT_TRUE(W->isEnabled());
  G().Undo();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G().Sequence(i)->SeqData(), input[static_cast<std::size_t>(i)]) << i;
}

// The selection checks come before the page: each says why and opens none.
TEST_F(AlignClustalRun, SelectionChecksOpenNoPage) {
  struct TCase {
    const char* What;
    const char* Fasta;
    int FirstSeq, LastSeq, FirstSite, LastSite;  // 0: nothing selected, answered Cancel
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"one sequence", ">a\nACGTACGT\n>b\nACGTAC\n", 1, 1, 1, 6, "You need to have more than one sequence selected for alignment."},
      {"only gaps", ">a\nAC----GT\n>b\nAC----GT\n", 1, 2, 3, 6, "Alignable data not found. Cannot align only indels"},
      {"nothing, Cancel", ">a\nACGTACGT\n>b\nACGTAC\n", 0, 0, 0, 0, "Nothing selected for alignment. Select all?"},
  };
  for (const char* action : {"ActionClustalAlign", "ActionClustalAlignCodons"})
    for (const TCase& c : cases) {
      Open(c.Fasta);
      if (c.FirstSeq > 0) G().SetDataSelection(c.FirstSite, c.FirstSeq, c.LastSeq, c.LastSite);
      else G().CollapseSelection();
      const std::string row0 = Row(0);
      Dialogs.Shown.clear();
      if (c.FirstSeq == 0) Dialogs.Answers.push_back(mrCancel);
      W->Action(action)->trigger();
      ASSERT_EQ(Dialogs.Shown.size(), 1u) << action << " " << c.What;
      EXPECT_EQ(Dialogs.Shown.back().Text, c.Message) << action << " " << c.What;
      EXPECT_TRUE(Pages.Pages.empty()) << action << " " << c.What;
      EXPECT_EQ(Row(0), row0) << c.What;
      EXPECT_TRUE(W->isEnabled()) << c.What;
      EXPECT_FALSE(W->Aligning()) << c.What;
      G().SetModified(false);
    }
}

TEST_F(AlignClustalRun, GuideTreeQuestionCancelledStartsNothing) {
  Open(kDnaRows);
  G().SelectAll();
  const std::string before = G().Sequence(1)->SeqData();
  W->Action("ActionClustalAlign")->trigger();
  Dialogs.Answers.push_back(mrCancel);
  ASSERT_TRUE(Pages.Submit({"15.00", "6.66", "15.00", "6.66", "IUB", "0.50", "OFF", "30", "false", "true"}));
  EXPECT_EQ(Dialogs.Shown.back().Text, "Would you like to specify the guide tree now?");
  EXPECT_FALSE(W->Aligning());
  EXPECT_TRUE(W->isEnabled());
  EXPECT_TRUE(W->Action("ActionClustalAlign")->isEnabled());
  EXPECT_EQ(G().Sequence(1)->SeqData(), before);
  // Cancelling the page itself leaves the window usable as well.
  W->Action("ActionClustalAlign")->trigger();
  Pages.OnDialogClosed();
  EXPECT_FALSE(W->Aligning());
  EXPECT_TRUE(W->isEnabled());
}

// Codons by ClustalW: an internal stop, Abort: no run, the block as it was, the cursor on the stop.
TEST_F(AlignClustalRun, CodonStopAbortPutsTheCursorOnTheStop) {
  Open(">a\nATGGCTGGC---AAATTTGGGCCCTAA\n>b\nATG---GCTTAAAAATTTGGGCCCTAA\n>c\nATGGCAGGCAAG---TTCGGGCCCTAA\n");
  G().SelectAll();
  const std::string b = Row(1);
  W->Action("ActionClustalAlignCodons")->trigger();
  ASSERT_EQ(Pages.Pages.size(), 1u);
  Dialogs.Answers.push_back(mrAbort);
  ASSERT_TRUE(Pages.Submit({"10.00", "0.10", "10.00", "0.20", "BLOSUM", "ON", "ON", "4", "OFF", "Standard", "OFF", "30",
                            "false", "false"}));
  WaitForTheRun();
  ExpectStopAborted(b, 9);
}

// Codons with Keep Predefined Gaps: gaps of whole codons go to the aligner as gaps of the
// translations, which it keeps; a gap inside a codon is refused and the block stays.
TEST_F(AlignClustalRun, CodonsKeepingPredefinedGaps) {
  const TStringList keep = {"10.00", "0.10", "10.00", "0.20", "BLOSUM", "ON", "ON", "4", "OFF", "Standard", "OFF", "30",
                            "true", "false"};
  Open(">a\nATGGCTGGC---AAATTTGGGCCC\n>b\nATG---GCTAAAAAATTTGGGCCC\n>c\nATGGCAGGCAAG---TTCGGGCCC\n");
  G().SelectAll();
  TStringList rows, names;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(Row(i));
    names.push_back(G().Sequence(i)->SeqName);
  }
  W->Action("ActionClustalAlignCodons")->trigger();
  ASSERT_TRUE(Pages.Submit(keep));
  WaitForTheRun();
  EXPECT_TRUE(Dialogs.Shown.empty()) << (Dialogs.Shown.empty() ? "" : Dialogs.Shown[0].Text);
  // The aligner alone on the gapped translations with the same settings, carried back.
  TClustalW alone;
  alone.SetShowProgress(false);
  ApplyClustalWSessionSettings(ClustalWSessionSettingsOf(W->ClustalWSettings()), alone);
  ASSERT_FALSE(alone.ResetGaps);
  alone.IsDNA = false;
  TStringList bases;
  alone.SetSequences(TranslateGappedCodons(rows, CodeTableByName("Standard"), bases));
  alone.SetSeqNames(names);
  ASSERT_TRUE(alone.AlignOnThisThread());
  const TStringList expected = UntranslateAfterAlignment(alone.Sequences, bases);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(i), expected[static_cast<std::size_t>(i)]) << i;
  // Each row has seven codons, so afresh they would align without a gap: the kept gaps stand.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(i), rows[static_cast<std::size_t>(i)]) << i;

  Open(">a\nATGGCTGGC---AAATTTGGGCCC\n>b\nATGG-CTAAAAAATTTGGGCCC\n");
  G().SelectAll();
  const std::string b = Row(1);
  Dialogs.Shown.clear();
  W->Action("ActionClustalAlignCodons")->trigger();
  ASSERT_TRUE(Pages.Submit(keep));
  WaitForTheRun();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("sequence #2 has a gap inside codon 2."), std::string::npos) << Dialogs.Shown[0].Text;
  EXPECT_EQ(Row(1), b);
  EXPECT_TRUE(W->isEnabled());
}

// Guide tree asked and OK: the open dialog (named after the last guide tree), then the run.
TEST_F(AlignClustalRun, GuideTreeAnsweredOkOpensTheTreeDialogThenRuns) {
  testing::FakeFileDialogs files;
  const std::string tree = Scratch.Write("guide.nwk", "((a,b),(c,d));\n");
  files.Answers.push_back(tree);
  Open(kDnaRows);
  G().SelectAll();
  W->Action("ActionSetupClustal")->trigger();  // the setup action shows the same page
  ASSERT_EQ(Pages.Pages.size(), 1u);
  EXPECT_EQ(Pages.Pages[0].RequestName, "visitdomproc-clustaldnaoptions");
  Dialogs.Answers.push_back(mrOk);
  ASSERT_TRUE(Pages.Submit({"15.00", "6.66", "15.00", "6.66", "IUB", "0.50", "OFF", "30", "false", "true"}));
  WaitForTheRun();
  ASSERT_EQ(files.Shown.size(), 1u);
  EXPECT_EQ(files.Shown[0].Kind, testing::FakeFileDialogs::kOpen);
  const size_t length = Row(0).size();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Row(i).size(), length) << i;
  EXPECT_TRUE(W->isEnabled());
  // The next run offers the chosen tree again.
  files.Answers.push_back("");
  W->Action("ActionClustalAlign")->trigger();
  Dialogs.Answers.push_back(mrOk);
  ASSERT_TRUE(Pages.Submit({"15.00", "6.66", "15.00", "6.66", "IUB", "0.50", "OFF", "30", "false", "true"}));
  WaitForTheRun();
  ASSERT_EQ(files.Shown.size(), 2u);
  EXPECT_EQ(files.Shown[1].Request.FileName, tree);
}

}  // namespace
}  // namespace orva
