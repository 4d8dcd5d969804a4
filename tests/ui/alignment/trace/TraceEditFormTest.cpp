// The trace editor window offscreen, driven through its actions, keys and mouse, with screenshots
// of the trace view under <build>/screenshots.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/MHelpContext.h"
#include "core/MVersionInfo.h"
#include "data/MD_Sequences.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MTraceEditForm.h"
#include "ui/alignment/TTraceEdit.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::SaveScreenshot;
using testing::ScratchFolder;

// The counts expected in the tests below, 838 bases and 9821 samples, belong to this file.
const std::string kAbiview = "/usr/share/EMBOSS/test/data/abiview.abi";

// Deferred deletes are sent explicitly because processEvents does not deliver those posted outside
// a running event loop. Repeating the round catches deletions that are posted while an earlier one
// is handled.
void ProcessDeletes() {
  for (int k = 0; k < 3; ++k) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// Lists hidden windows too, so a closed window still counts until its deferred delete has run.
// Call ProcessDeletes first when the number of windows matters.
QList<TTraceEditForm*> TraceWindows() {
  QList<TTraceEditForm*> list;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TTraceEditForm*>(w)) list << f;
  return list;
}

class TraceWindow : public ::testing::Test {
 protected:
  // Replaces the file dialog by a queue. Each request records its preset name and save flag, then
  // takes the front entry of FileAnswers; with the queue empty it returns an empty list, which the
  // window treats as a cancelled dialog.
  void SetUp() override {
    TTraceEditForm::OnAskFileNames = [this](const QString&, const QString& preset, bool save) {
      Presets.push_back(preset);
      Saves.push_back(save);
      QStringList answer;
      if (!FileAnswers.empty()) {
        answer = FileAnswers.front();
        FileAnswers.erase(FileAnswers.begin());
      }
      return answer;
    };
  }
  void TearDown() override {
    for (TTraceEditForm* w : TraceWindows()) {
      // A modified trace would ask about saving when closed, so the flag is cleared first. The
      // same is done for the alignment grid below.
      w->TraceEdit->Model().Modified = false;
      w->close();
    }
    if (TAlignEditMainForm* a = AlignmentExplorerInstance()) {
      a->DnaGrid().SetModified(false);
      a->close();
    }
    ProcessDeletes();
    // The hook is static and its lambda holds this fixture's pointer, so it must not outlive the
    // test. It is cleared after the windows are gone.
    TTraceEditForm::OnAskFileNames = nullptr;
  }
  // Returns null when the file cannot be opened, so callers assert on the result before using it.
  // The fixed size keeps the visible range and the screenshots comparable between runs.
  TTraceEditForm* OpenAbiview() {
    TTraceEditForm* w = OpenFileInTraceEditor(kAbiview);
    if (!w) return nullptr;
    w->resize(900, 320);
    w->show();
    QApplication::processEvents();
    return w;
  }
  static QWidget* VP(TTraceEditForm* w) { return w->TraceEdit->viewport(); }
  // Gives the viewport point in the middle of a letter, for a zero-based base index. The peak
  // position is in trace pixels, so the scroll offset is taken off; the height is the middle of
  // the second text row, for example 12 + 6 = 18 with a font height of 12. The base must be
  // scrolled into view for a click there to reach it.
  static QPoint OnLetter(TTraceEditForm* w, int base) {
    const TTraceEditModel& m = w->TraceEdit->Model();
    return {m.PeakX(base) - m.GetLeftPos(), m.FontHeight() + m.FontHeight() / 2};
  }
  // Checks that the action is enabled because triggering a disabled QAction silently does nothing.
  // A failed assertion leaves only this helper, so the calling test goes on after it.
  static void Trigger(TTraceEditForm* w, const char* name) {
    ASSERT_NE(w->Action(name), nullptr) << name;
    ASSERT_TRUE(w->Action(name)->isEnabled()) << name;
    w->Action(name)->trigger();
  }

  // The fakes are fixture members, so they exist before SetUp and are still there while TearDown
  // closes the windows.
  FakeUserDialogs Dialogs;
  testing::FakeHelp Help;
  ScratchFolder Scratch;
  std::vector<QStringList> FileAnswers;
  std::vector<QString> Presets;
  std::vector<bool> Saves;
};

TEST_F(TraceWindow, EmptyWindowOffersOnlyOpeningExitAndHelp) {
  // Not deleted here: TearDown finds the window among the top-level widgets, and closing it
  // deletes it.
  auto* w = new TTraceEditForm;
  w->show();
  QApplication::processEvents();
  QStringList enabled;
  for (const QString& n : w->ActionNames())
    if (w->Action(n)->isEnabled()) enabled << n;
  EXPECT_EQ(enabled, QStringList({"ActionOpenInNewWindow", "ActionOpen", "ActionExit", "ActionHelpContents"}));
  EXPECT_FALSE(w->HorzTrackBar->isEnabled());
  EXPECT_EQ(w->windowTitle().toStdString(), GetShortProgramName() + ": Trace Data Viewer/Editor");
  SaveScreenshot(w, "trace_empty");
  // F1 and Help > Contents show the window's page.
  QTest::keyClick(w, Qt::Key_F1);
  Trigger(w, "ActionHelpContents");
  // Two equal entries are expected, one from the F1 key and one from the menu action.
  EXPECT_EQ(Help.Pages, std::vector<std::string>(2, MapHelpContextToPage(2026)));
}

TEST_F(TraceWindow, ShowsTheTraceAndEditsByMouseAndKeys) {
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  // The model belongs to the window's edit control, so this reference is good only while the
  // window exists.
  TTraceEditModel& m = w->TraceEdit->Model();
  EXPECT_EQ(w->windowTitle().toStdString(), TraceEditorCaption(kAbiview));
  EXPECT_EQ(m.Data()->NoOfBases, 838);
  EXPECT_TRUE(w->Action("ActionSave")->isEnabled());
  // Masking needs a selected base, and nothing is selected right after opening.
  EXPECT_FALSE(w->Action("ActionMaskUpstream")->isEnabled());
  EXPECT_TRUE(m.ScrollBarVisible());
  // The four curves in their colours below the letters.
  const QImage shot = w->TraceEdit->grab().toImage();
  SaveScreenshot(w, "trace_default");
  int green = 0, blue = 0, red = 0, black = 0;
  // The scan starts below the letters and stops short of the right and bottom edges, so that
  // letters and borders do not add to the counts. Only exact colour matches count, hence the low
  // threshold of 50 pixels for each curve.
  for (int y = m.CurveTop() + 2; y < shot.height() - 4; ++y)
    for (int x = 0; x < shot.width() - 4; ++x) {
      const QColor c = shot.pixelColor(x, y);
      green += c == QColor(0, 128, 0);
      blue += c == QColor(0, 0, 255);
      red += c == QColor(255, 0, 0);
      black += c == QColor(0, 0, 0);
    }
  EXPECT_GT(green, 50);
  EXPECT_GT(blue, 50);
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);

  // A click on a letter selects it; Mask Upstream masks it and all before it.
  QTest::mouseClick(VP(w), Qt::LeftButton, Qt::NoModifier, OnLetter(w, 12));
  EXPECT_EQ(m.SelStart(), 12);
  ASSERT_TRUE(w->Action("ActionMaskUpstream")->isEnabled());
  Trigger(w, "ActionMaskUpstream");
  // LeftMask is the number of masked bases at the start and so also the index of the first
  // unmasked one: masking up to index 12 covers 0 to 12, which makes 13.
  EXPECT_EQ(m.Data()->LeftMask, 13);
  // Shift+click extends the selection; then the view shows a selection white on navy.
  QTest::mouseClick(VP(w), Qt::LeftButton, Qt::NoModifier, OnLetter(w, 20));
  QTest::mouseClick(VP(w), Qt::LeftButton, Qt::ShiftModifier, OnLetter(w, 25));
  EXPECT_EQ(m.SelStart(), 20);
  // Both ends belong to the selection: 20 to 25 is 6 bases.
  EXPECT_EQ(m.SelLength(), 6);
  SaveScreenshot(w, "trace_left_mask_selection");
  EXPECT_TRUE(w->Action("ActionFindInFile")->isEnabled());

  // The right mask from base 800 on, seen at the end of the trace.
  m.SetSelLength(1);
  m.SetSelStart(800);
  Trigger(w, "ActionMaskDownstream");
  // RightMask is the one-based number of the first masked base, so index 800 gives 801. It is thus
  // not counted like LeftMask.
  EXPECT_EQ(m.Data()->RightMask, 801);
  m.SetLeftPos(m.MaxScroll());
  QApplication::processEvents();
  SaveScreenshot(w, "trace_right_mask_scrolled");

  // Typing at a caret between two letters inserts, Shift+letter replaces, two undos restore.
  m.SetLeftPos(m.PeakX(400) - 300);
  QApplication::processEvents();
  const std::string before(m.Data()->Bases.begin(), m.Data()->Bases.end());
  // Halfway between two neighbouring peaks and at letter height, so the click hits neither letter.
  // It then clears the selection, leaving SelStart at -1, and places the caret.
  const QPoint between((OnLetter(w, 400).x() + OnLetter(w, 401).x()) / 2, OnLetter(w, 400).y());
  QTest::mouseClick(VP(w), Qt::LeftButton, Qt::NoModifier, between);
  ASSERT_EQ(m.SelStart(), -1);
  ASSERT_GE(m.CursorX(), 0);
  const int caret = m.CursorX();
  SaveScreenshot(w, "trace_caret");
  QTest::keyClick(w->TraceEdit, Qt::Key_G);
  // The new base goes between 400 and 401 and takes index 401. It also becomes the selection,
  // which is what the Shift+T below replaces. The key's case is kept: plain G gives 'g', Shift+T
  // gives 'T'.
  EXPECT_EQ(m.Data()->Bases[401], 'g');
  EXPECT_EQ(m.SelStart(), 401);
  QTest::keyClick(w->TraceEdit, Qt::Key_T, Qt::ShiftModifier);
  EXPECT_EQ(m.Data()->Bases[401], 'T');
  EXPECT_TRUE(w->Action("ActionUndo")->isEnabled());
  // The first undo takes back the replacement, the second the insertion. The caret must return to
  // its old place along with the letters.
  Trigger(w, "ActionUndo");
  Trigger(w, "ActionUndo");
  EXPECT_EQ(std::string(m.Data()->Bases.begin(), m.Data()->Bases.end()), before);
  EXPECT_EQ(m.CursorX(), caret);
  // Delete by key, and the arrows keep the selection in view.
  QTest::mouseClick(VP(w), Qt::LeftButton, Qt::NoModifier, OnLetter(w, 402));
  QTest::keyClick(w->TraceEdit, Qt::Key_Delete);
  EXPECT_EQ(m.Data()->NoOfBases, 837);
  // The selection stays at index 402, which now holds the base that followed the deleted one.
  EXPECT_EQ(m.SelStart(), 402);
  // Sixty single steps from 402 end at 462, far enough that the view has to follow.
  for (int k = 0; k < 60; ++k) QTest::keyClick(w->TraceEdit, Qt::Key_Right);
  EXPECT_EQ(m.SelStart(), 462);
  const int x = m.PeakX(462);
  EXPECT_TRUE(x > m.GetLeftPos() && x < m.GetLeftPos() + m.ClientWidth()) << "the selection scrolled into view";

  // The track bars: 4 -> 8 doubles the pixels per sample and keeps the centre base.
  const int centre = m.BaseAtPixel(m.GetLeftPos() + m.ClientWidth() / 2);
  w->HorzTrackBar->setValue(8);
  // The horizontal bar counts quarters of a pixel per sample: 8 / 4 = 2.0.
  EXPECT_EQ(m.HorzScale(), 2.0);
  // One base of tolerance, because the centre is converted from pixels to a base index before and
  // after scaling.
  EXPECT_LE(std::abs(m.BaseAtPixel(m.GetLeftPos() + m.ClientWidth() / 2) - centre), 1);
  w->VertTrackBar->setValue(1);
  EXPECT_EQ(m.VertScale(), 5.0);
  // Refreshing the actions must not move the track bars away from the values just set.
  w->ActionListUpdate();
  EXPECT_EQ(w->HorzTrackBar->value(), 8);
  EXPECT_EQ(w->VertTrackBar->value(), 1);
  QApplication::processEvents();
  SaveScreenshot(w, "trace_horz8_vert1");

  // The picture of the visible part goes to the clipboard.
  Trigger(w, "ActionCopyImage");
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  // The copy has the size of the viewport, not of the whole trace.
  EXPECT_EQ(copied.size(), w->TraceEdit->viewport()->size());
  EXPECT_NE(copied.pixelColor(copied.width() / 2, copied.height() - 1), QColor(Qt::white)) << "the bottom line";
}

TEST_F(TraceWindow, ScrollBarMovesTheViewInScrollSteps) {
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  TTraceEditModel& m = w->TraceEdit->Model();
  QScrollBar* bar = w->TraceEdit->horizontalScrollBar();
  const int d = m.ScrollStep();
  // The step is the average number of samples per base in integer division: 9821 / 838 = 11. Bar
  // positions count such steps, not pixels, at the default scale of one pixel per sample.
  EXPECT_EQ(d, 9821 / 838);
  EXPECT_EQ(bar->maximum(), m.MaxScroll() / d);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QApplication::processEvents();
  // A page is the client width rounded down to whole steps. With a width of 890, 890 / 11 = 80
  // steps, which moves the view to 880.
  EXPECT_EQ(m.GetLeftPos(), m.ClientWidth() / d * d);
  EXPECT_EQ(bar->value(), m.GetLeftPos() / d);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QApplication::processEvents();
  // A single step adds one more unit, in the same example 81 * 11 = 891.
  EXPECT_EQ(m.GetLeftPos(), (m.ClientWidth() / d + 1) * d);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  QApplication::processEvents();
  // The bar's maximum is rounded down, so multiplying it back could stop short of the end: a
  // MaxScroll of 8931 gives 811 steps, or 8921. At the maximum the view must therefore go to
  // MaxScroll itself.
  EXPECT_EQ(m.GetLeftPos(), m.MaxScroll());
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolling moves the picture: the view at the end differs from the view at the start.
  const QImage end = w->TraceEdit->viewport()->grab().toImage();
  // Setting the position through the model must also move the bar, the reverse of the direction
  // tested above.
  m.SetLeftPos(0);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_NE(w->TraceEdit->viewport()->grab().toImage(), end);
}

TEST_F(TraceWindow, FindMessagesAndNextN) {
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  TTraceEditModel& m = w->TraceEdit->Model();
  EXPECT_FALSE(w->Action("ActionFindNext")->isEnabled());
  // Entered in lower case while the calls are searched for in upper case below, which tests that
  // the search ignores case.
  Dialogs.InputAnswers = {std::string("acat")};
  Trigger(w, "ActionFind");
  ASSERT_EQ(Dialogs.Inputs.size(), 1u);
  EXPECT_EQ(Dialogs.Inputs[0].Caption, "Find");
  EXPECT_EQ(Dialogs.Inputs[0].Prompt, "Enter the sequence to search");
  EXPECT_EQ(w->FindString, "acat");
  // Every start of the calls in order (case ignored), then the message.
  const std::string calls(m.Data()->Bases.begin(), m.Data()->Bases.end());
  std::vector<int> starts, visited;
  for (size_t p = calls.find("ACAT"); p != std::string::npos; p = calls.find("ACAT", p + 1))
    starts.push_back(static_cast<int>(p));
  ASSERT_GE(starts.size(), 2u);
  // ActionFind has already selected the first hit, so it is recorded before the loop steps on.
  visited.push_back(m.SelStart());
  EXPECT_TRUE(w->Action("ActionFindNext")->isEnabled());
  Dialogs.Shown.clear();
  // The loop ends at the first message. The limit of 50 keeps the test from running forever if the
  // search should wrap around without showing one.
  while (Dialogs.Shown.empty() && visited.size() < 50) {
    Trigger(w, "ActionFindNext");
    // The step that brings up the message finds no new hit, so its selection is not recorded.
    if (Dialogs.Shown.empty()) visited.push_back(m.SelStart());
  }
  EXPECT_EQ(visited, starts);
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "The query sequence was not found.");
  Trigger(w, "ActionFindPrev");
  // The failed search leaves the last hit selected, so going back lands on the one before it. At
  // least two hits were asserted above.
  EXPECT_EQ(m.SelStart(), starts[starts.size() - 2]);
  // Without a selection the search for N begins at the start of the trace; the next call continues
  // after the N it found.
  m.SetSelStart(-1);
  Trigger(w, "ActionNextN");
  EXPECT_EQ(m.SelStart(), 1);
  Trigger(w, "ActionNextN");
  EXPECT_EQ(m.SelStart(), 2);
}

TEST_F(TraceWindow, SavingAndClosing) {
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  TTraceEditModel& m = w->TraceEdit->Model();
  m.SetSelStart(3);
  m.DeleteSelection();
  ASSERT_TRUE(m.Modified);
  // Yes with the save dialog cancelled keeps the window and its edits.
  Dialogs.Answers = {mrYes};
  // A QPointer turns null when its object is destroyed, so it can tell a window that was kept from
  // one that was closed and deleted.
  QPointer<TTraceEditForm> guard(w);
  // FileAnswers is empty here, so the save dialog that follows the Yes comes back cancelled.
  w->close();
  ProcessDeletes();
  ASSERT_FALSE(guard.isNull());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Dialogs.Shown.back().Text, "Closing Trace Editor. Do you wish to save the data to file?");
  EXPECT_EQ(m.Data()->NoOfBases, 837);
  // Cancel keeps it too.
  Dialogs.Answers = {mrCancel};
  w->close();
  ProcessDeletes();
  ASSERT_FALSE(guard.isNull());
  // The save dialog is preset to the trace's folder and name; a second save starts from the first's file.
  const std::string first = Scratch.File("first.scf");
  FileAnswers = {{QString::fromStdString(first)}};
  Trigger(w, "ActionSave");
  // One preset comes from the cancelled save during the first close, the other from this save.
  // Answering Cancel to the question asked for no file.
  ASSERT_EQ(Presets.size(), 2u);
  EXPECT_EQ(Presets.back().toStdString(), "/usr/share/EMBOSS/test/data/290h11g6h5.q1da.scf");
  EXPECT_EQ(w->windowTitle().toStdString(), "TraceEdit (" + first + ")");
  EXPECT_FALSE(m.Modified);
  EXPECT_EQ(m.Data()->SeqName, "first");
  // The size of an SCF file without further sections: a 128-byte header, 8 bytes per sample for
  // four two-byte channels, and 12 bytes per base. With one base deleted that is 128 + 78568 +
  // 10044 = 88740.
  EXPECT_EQ(std::filesystem::file_size(first), 128u + 8u * 9821u + 12u * 837u);
  FileAnswers = {{}};
  Trigger(w, "ActionSave");
  // This save is cancelled, so just its preset is of interest.
  EXPECT_EQ(Presets.back().toStdString(), first);
  // The FASTA export starts from the trace file's folder and the name.
  const std::string fas = Scratch.File("export.fas");
  FileAnswers = {{QString::fromStdString(fas)}};
  Trigger(w, "ActionExportFasta");
  EXPECT_EQ(Presets.back().toStdString(), Scratch.File("first.fas")) << "the folder of the trace's file";
  std::ifstream in(fas, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // The file is read in binary and getline strips only the line feed, so the carriage return of
  // the CR LF line end stays in the string.
  EXPECT_EQ(line, ">first\r");
  // Modified again, then Yes with a file: saved and closed.
  m.SetSelStart(5);
  // The edit sets the modified state again, which the save had cleared; without it the close below
  // would not ask.
  m.ChangeBase('a');
  const std::string second = Scratch.File("second.scf");
  FileAnswers = {{QString::fromStdString(second)}};
  Dialogs.Answers = {mrYes};
  w->close();
  ProcessDeletes();
  // The window is gone, and with it the model behind m, so neither may be used from here on.
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(TraceWindow, OpeningSeveralFilesAndBadFiles) {
  // Three files at once: three windows, the last file in the window that ran the dialog.
  const std::string a = Scratch.File("a.scf"), b = Scratch.File("b.scf"), c = Scratch.File("c.scf");
  {
    TTraceData t;
    ASSERT_TRUE(t.LoadFromFile(kAbiview));
    // The three files hold the same trace in SCF form, so the test can tell the windows apart just
    // by file name.
    for (const std::string& f : {a, b, c}) t.SaveToFile(f);
  }
  FileAnswers = {{QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)}};
  TTraceEditForm* w = NewTraceEditorFromDialog();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->TraceEdit->Data()->FileName, c);
  EXPECT_EQ(TraceWindows().size(), 3);
  // Nothing was edited, so the windows close without a question.
  for (TTraceEditForm* f : TraceWindows()) f->close();
  ProcessDeletes();

  // Bad files give the open message and leave no window; a version that is no number its error.
  const std::string abi = [] {
    std::ifstream in(kAbiview, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  std::string badVersion;
  {
    TTraceData t;
    ASSERT_TRUE(t.LoadFromFile(kAbiview));
    badVersion = t.ScfBytes();
    // Offset 36 is where the version text begins in the SCF header. The rest of the file stays
    // valid, so this case gets past the format checks and fails on the number, with a message of
    // its own.
    badVersion[36] = 'x';
  }
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  const Case cases[] = {
      {"truncated.ab1", abi.substr(0, 100000), "Invalid file format. 'truncated.ab1' file could not be opened."},
      {"empty.ab1", "", "Invalid file format. 'empty.ab1' file could not be opened."},
      {"text.scf", "not a trace at all", "Invalid file format. 'text.scf' file could not be opened."},
      {"version.scf", badVersion, "'x' is not a valid integer value"},
  };
  for (const Case& k : cases) {
    Dialogs.Shown.clear();
    // The expected messages name the file without its folder, although the full scratch path is
    // passed in.
    EXPECT_EQ(OpenFileInTraceEditor(Scratch.Write(k.Name, k.Bytes)), nullptr) << k.Name;
    ASSERT_EQ(Dialogs.Shown.size(), 1u) << k.Name;
    EXPECT_EQ(Dialogs.Shown[0].Text, k.Message);
    // A rejected window may still be waiting for its deferred delete, so the deletes run before
    // the windows are counted.
    ProcessDeletes();
    EXPECT_TRUE(TraceWindows().empty()) << k.Name;
  }
}

TEST_F(TraceWindow, AddToAlignmentExplorer) {
  // The scripted answer is static and would carry over into other tests, so the last line of this
  // one sets it back to mrNone.
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrYes);
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  TTraceEditModel& m = w->TraceEdit->Model();
  // Leaves the zero-based calls 20 to 698 unmasked: 700 - 20 - 1 = 679 letters, the size expected
  // below.
  m.Data()->LeftMask = 20;
  m.Data()->RightMask = 700;
  TAlignEditMainForm* aln = GetAlignmentExplorer(false);
  // Protein data and Cancel: the explorer stays as it was.
  aln->DnaGrid().SetIsDNA(false);
  // Counted before the attempt, so the same number serves to show that nothing was added and,
  // later, as the index of the new sequence.
  const int before = aln->DnaGrid().NoOfSeqs();
  Dialogs.Answers = {mrCancel};
  Trigger(w, "ActionAddToAlnExplorer");
  ASSERT_FALSE(Dialogs.Shown.empty());
  EXPECT_EQ(Dialogs.Shown.back().Text, "You are inserting DNA data in protein data.");
  EXPECT_EQ(aln->DnaGrid().NoOfSeqs(), before);
  // DNA: the unmasked calls arrive with the name and the trace's file.
  aln->DnaGrid().SetIsDNA(true);
  Dialogs.Shown.clear();
  Trigger(w, "ActionAddToAlnExplorer");
  ASSERT_EQ(aln->DnaGrid().NoOfSeqs(), before + 1);
  const TSequence* s = aln->DnaGrid().Sequence(before);
  EXPECT_EQ(s->SeqName, "290h11g6h5.q1da");
  EXPECT_EQ(s->SeqData(), m.Data()->GetUnmaskedSequence());
  EXPECT_EQ(s->SeqData().size(), 679u);
  // The recorded path is what lets the explorer open the trace again from the sequence.
  EXPECT_EQ(s->TraceFileName, kAbiview);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "Sequence data added to AlnExplorer successfully.");
  // Both windows side by side in one picture.
  aln->resize(700, 320);
  aln->show();
  QApplication::processEvents();
  const QPixmap left = aln->grab(), right = w->grab();
  // Wide enough for both pictures and as high as the taller one; the white fill shows under the
  // shorter.
  QImage both(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_ARGB32);
  both.fill(Qt::white);
  {
    // The inner block ends the painter before the image is saved.
    QPainter p(&both);
    p.drawPixmap(0, 0, left);
    p.drawPixmap(left.width(), 0, right);
  }
  const QString dir = QString(ORVA_BINARY_DIR) + "/screenshots";
  QDir().mkpath(dir);
  both.save(dir + "/trace_added_to_alignment_explorer.png");
  // The explorer's trace command opens the recorded trace of the one selected sequence.
  aln->DnaGrid().SelectSequence(before);
  // Opens a second window on the same file and leaves the first alone, hence the count of two. The
  // count also tests Data() for null, since a window may hold no trace.
  aln->ActionTraceEditExecute();
  ProcessDeletes();
  int holding = 0;
  for (TTraceEditForm* f : TraceWindows()) holding += f->TraceEdit->Data() && f->TraceEdit->Data()->FileName == kAbiview;
  EXPECT_EQ(holding, 2);
  TAlignmentDataTypeDlg::SetScriptedAnswer(mrNone);
}

// A browser layer whose windows record the BLAST queries they were asked for.
class TFakeBrowsers : public IBrowserWindows, public IBrowserWindow {
 public:
  // Puts itself in place of the current browser layer and keeps the earlier one, which the
  // destructor restores. The object must therefore live as long as the code that opens browsers
  // through it.
  TFakeBrowsers() : FPreviousWindows(SetBrowserWindows(this)) {}
  ~TFakeBrowsers() override { SetBrowserWindows(FPreviousWindows); }
  // The object is both the layer and its one window, so a query sent to the returned window is
  // recorded in this same instance. The caller gets a plain pointer and must not delete it.
  IBrowserWindow* CreateNewChromiumBrowser(TBrowserMode mode, bool) override {
    Modes.push_back(mode);
    return this;
  }
  void ShowHelpPage(const std::string&) override {}
  void ShowHelpContext(int) override {}
  void LoadHtmlString(const std::string&) override {}
  void LoadUrl(const std::string&) override {}
  void SetMatrixExport(std::unique_ptr<IResultExport>) override {}
  void ShowWindow() override {}
  void OpenDatabankQuery(bool) override {}
  void BlastSequence(const std::string& query, bool isDNA) override {
    EXPECT_TRUE(isDNA);
    Queries.push_back(query);
  }
  std::vector<TBrowserMode> Modes;
  std::vector<std::string> Queries;

 private:
  IBrowserWindows* FPreviousWindows;
};

TEST_F(TraceWindow, BlastAsksTheBrowserForTheSelectionOrTheUnmaskedCalls) {
  TFakeBrowsers browsers;
  TTraceEditForm* w = OpenAbiview();
  ASSERT_NE(w, nullptr);
  TTraceEditModel& m = w->TraceEdit->Model();
  m.Data()->LeftMask = 30;
  m.Data()->RightMask = 400;
  Trigger(w, "ActionBlast");
  m.SetSelStart(100);
  // A selection start alone does not narrow the query; the unmasked calls are sent again.
  Trigger(w, "ActionBlast");
  m.SetSelLength(8);
  // With a length of 8 the selected letters are sent instead, and the masks no longer matter:
  // bases 100 to 107.
  Trigger(w, "ActionBlast");
  EXPECT_EQ(browsers.Modes, std::vector<TBrowserMode>(3, bmWebBrowser));
  const std::string calls(m.Data()->Bases.begin(), m.Data()->Bases.end());
  // The unmasked part starts at index 30 and has 400 - 30 - 1 = 369 letters, because RightMask is
  // one-based and its own base is already masked.
  EXPECT_EQ(browsers.Queries, (std::vector<std::string>{calls.substr(30, 369), calls.substr(30, 369), calls.substr(100, 8)}));
}

}  // namespace
}  // namespace orva
