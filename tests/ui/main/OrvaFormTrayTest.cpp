// The main window's tray, with stand-in windows of the registered class names.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <cmath>

#include "core/MWindowTray.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/main/OrvaFormFixture.h"

namespace orva::testing {

// Stand-ins that carry the class names the tray looks for.
class TEditorForm : public QWidget { Q_OBJECT };
class TV_SeqDataExplorer : public QWidget { Q_OBJECT };
class TV_DistDataExplorer : public QWidget { Q_OBJECT };
class TDisplayMatrixDlg : public QWidget { Q_OBJECT };
class TAlignEditMainForm : public QWidget { Q_OBJECT };
class TTraceEditForm : public QWidget { Q_OBJECT };
class TTreeInputForm : public QWidget { Q_OBJECT };
class TTreeViewForm : public QWidget { Q_OBJECT };
class TCalibrationDlg : public QWidget { Q_OBJECT };
class TTimeTreeWizardForm : public QWidget { Q_OBJECT };
class TAnalysisWizardForm : public QWidget { Q_OBJECT };
// Publishes Mode as the property BrowserMode, so code that knows only QWidget can read it by name.
// Setting the member directly is enough to change what the property returns.
class TChromiumBrowser : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int BrowserMode MEMBER Mode)
 public:
  int Mode = 0;
};
// A class name the tray has no picture for, used to provoke the error message.
class TSomethingElse : public QWidget { Q_OBJECT };

namespace {

// A null button counts as not on the toolbar, and only a direct child counts as on it.
bool OnToolbar(QToolButton* b, QWidget* toolbar) { return b && b->parentWidget() == toolbar; }

TEST(OrvaFormTray, EveryClassGoesToItsToolbarWithItsPicture) {
  OrvaFormFixture f;
  struct Case {
    QWidget* window;
    bool dataTray;
    int index;
  };
  TEditorForm editor;
  TV_SeqDataExplorer seq;
  TDisplayMatrixDlg matrix;
  TAlignEditMainForm align;
  TTraceEditForm trace;
  TV_DistDataExplorer dist;
  TTreeInputForm treeInput;
  TTreeViewForm treeView;
  TCalibrationDlg calibration;
  TTimeTreeWizardForm timetreeWizard;
  TAnalysisWizardForm analysisWizard;
  // Picture numbers are not unique to a class: the trace editor and the distance explorer share 8,
  // and the two wizards share 13. A window with dataTray set belongs on TrayToolbar2, the others
  // on PinupsToolbar.
  const Case cases[] = {{&editor, false, 0},     {&seq, true, 1},       {&matrix, false, 5},
                        {&align, false, 7},      {&trace, false, 8},    {&dist, true, 8},
                        {&treeInput, true, 9},   {&treeView, false, 11}, {&calibration, true, 12},
                        {&timetreeWizard, true, 13}, {&analysisWizard, true, 13}};
  for (const Case& c : cases) {
    const std::string name = TrayClassName(c.window).toStdString();
    EXPECT_EQ(TOrvaForm::IsDataTrayWindow(c.window), c.dataTray) << name;
    // Starts at a value no case expects, so a lookup that returns true without setting the index
    // still fails.
    int index = -1;
    EXPECT_TRUE(f.form->GetTrayImageIndex(c.window, index)) << name;
    EXPECT_EQ(index, c.index) << name;
    AddWindowToTray(c.window);  // through the window-list routine
    QToolButton* b = f.form->WindowButtonInTray(c.window);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(OnToolbar(b, c.dataTray ? f.form->TrayToolbar2 : f.form->PinupsToolbar)) << name;
  }
  EXPECT_TRUE(f.dialogs.Shown.empty());
}

TEST(OrvaFormTray, BrowserModesUnknownClassesAndTwiceRegistered) {
  OrvaFormFixture f;
  TChromiumBrowser browser;
  // Pairs of browser mode and expected picture; modes 0 and 4 share picture 6.
  const std::pair<int, int> modes[] = {{1, 2}, {2, 1}, {0, 6}, {4, 6}};
  for (const auto& [mode, image] : modes) {
    browser.Mode = mode;
    int index = -1;
    EXPECT_TRUE(f.form->GetTrayImageIndex(&browser, index)) << mode;
    EXPECT_EQ(index, image) << mode;
  }
  // Mode 3 is a known class without a picture: it gets no button and no message, whereas the
  // unknown class further down is reported to the user.
  browser.Mode = 3;
  int index = -1;
  EXPECT_FALSE(f.form->GetTrayImageIndex(&browser, index));
  f.form->AddWindowToTray(&browser, true);
  EXPECT_EQ(f.form->WindowButtonInTray(&browser), nullptr);
  EXPECT_TRUE(f.dialogs.Shown.empty());

  TSomethingElse other;
  AddWindowToTray(&other);
  EXPECT_EQ(f.form->WindowButtonInTray(&other), nullptr);
  ASSERT_EQ(f.dialogs.Shown.size(), 1u);
  EXPECT_EQ(f.dialogs.Shown[0].Text,
            "ORVA has encountered an error, we could not locate the proper icon for the form: TSomethingElse");

  TTreeViewForm tree;
  // The second registration must be ignored, leaving one button for the window.
  f.form->AddWindowToTray(&tree, false);
  f.form->AddWindowToTray(&tree, false);
  EXPECT_EQ(f.form->PinupsToolbar->findChildren<QToolButton*>().size(), 1);

  AddWindowToTray(nullptr);
  ASSERT_EQ(f.dialogs.Shown.size(), 2u);
  EXPECT_EQ(f.dialogs.Shown[1].Text, "Error: sender was nil");
}

// Both windows sit on the data toolbar, but only the sequence explorer governs the close button:
// removing the tree input leaves it, removing the explorer hides it.
TEST(OrvaFormTray, RemovingTheSequenceExplorerHidesTheCloseDataButton) {
  OrvaFormFixture f;
  TV_SeqDataExplorer seq;
  TTreeInputForm treeInput;
  f.form->AddWindowToTray(&seq, true);
  f.form->AddWindowToTray(&treeInput, true);
  // The form is not shown in this test, so isVisible would be false either way; isHidden looks at
  // the button's own flag.
  EXPECT_FALSE(f.form->CloseDataBtn->isHidden());
  RemoveWindowFromTray(&treeInput);
  EXPECT_FALSE(f.form->CloseDataBtn->isHidden());
  EXPECT_EQ(f.form->WindowButtonInTray(&treeInput), nullptr);
  RemoveWindowFromTray(&seq);
  EXPECT_TRUE(f.form->CloseDataBtn->isHidden());
  EXPECT_EQ(f.form->WindowButtonInTray(&seq), nullptr);
}

TEST(OrvaFormTray, ADestroyedWindowTakesItsButtonAlong) {
  OrvaFormFixture f;
  auto editor = std::make_unique<TEditorForm>();
  f.form->AddWindowToTray(editor.get(), false);
  ASSERT_EQ(f.form->PinupsToolbar->findChildren<QToolButton*>().size(), 1);
  // No events are processed before the next check, so the button has to leave the toolbar during
  // the window's destruction, not in a later pass of the event loop.
  editor.reset();
  EXPECT_EQ(f.form->PinupsToolbar->findChildren<QToolButton*>().size(), 0);
}

TEST(OrvaFormTray, RestoringBringsAMinimisedWindowBack) {
  OrvaFormFixture f;
  TTreeViewForm tree;
  tree.show();
  // Shown normally first, so the window really goes from open to minimised before its button is
  // clicked.
  tree.showMinimized();
  f.form->AddWindowToTray(&tree, false);
  QToolButton* b = f.form->WindowButtonInTray(&tree);
  b->click();
  EXPECT_FALSE(tree.isMinimized());
  EXPECT_TRUE(tree.isVisible());
  f.form->RestoreTrayWindow(f.form.get());  // neither a tray button nor the preview image
  ASSERT_EQ(f.dialogs.Shown.size(), 1u);
  EXPECT_EQ(f.dialogs.Shown[0].Text, "ORVA has encountered an error in retrieving the window you requested.");
}

TEST(OrvaFormTray, ThePreviewFollowsTheButtonAcrossTheToolbar) {
  OrvaFormFixture f;
  f.Show();
  // Widgets can be neither copied nor moved, so the vector holds pointers, which also keep each
  // window's address valid as it grows.
  std::vector<std::unique_ptr<TV_SeqDataExplorer>> windows;
  for (int i = 0; i < 3; ++i) {
    windows.push_back(std::make_unique<TV_SeqDataExplorer>());
    f.form->AddWindowToTray(windows.back().get(), false);
  }
  QApplication::processEvents();
  const int width = f.form->TrayToolbar2->width();
  const int panel = f.form->PreviewPanel->width();
  // Start, middle and end of the toolbar, with the design's rounding (halves to even).
  for (int left : {0, width / 2, width - 30}) {
    QToolButton* b = f.form->WindowButtonInTray(windows[0].get());
    // Placed by hand so that the expected position follows from known numbers instead of the
    // toolbar's layout.
    b->setGeometry(left, 2, 30, 30);
    f.form->HideTrayPreview();
    // Moves the preview to a different button, so the next call has to place it anew and cannot
    // pass on a position left from before.
    f.form->ShowTrayPreview(f.form->WindowButtonInTray(windows[1].get()));  // another button first
    f.form->ShowTrayPreview(b);
    // r is how far along the toolbar the button's right edge lies. For a toolbar 640 wide and a
    // panel 160 wide, left 0 gives about -6 and is held at 0, left 320 gives 248.9 and so 249, and
    // left 610 gives 480, where the panel ends flush with the toolbar at 640.
    const double r = (left + 30) / static_cast<double>(width);
    const long expected = std::max(0L, std::lrint(30 * r + left - panel * r));
    EXPECT_EQ(f.form->PreviewPanel->x(), expected) << left;
    // The toolbar's offset within CenterPanel and that panel's own offset are added up, which puts
    // the preview directly below the toolbar.
    EXPECT_EQ(f.form->PreviewPanel->y(),
              f.form->TrayToolbar2->y() + f.form->CenterPanel->y() + f.form->TrayToolbar2->height());
    EXPECT_EQ(f.form->PreviewButton(), b);
  }
  // At this point the preview has been placed but is not yet visible, so position and button are
  // settled before the panel appears.
  EXPECT_TRUE(f.form->PreviewPanel->isHidden());
}

TEST(OrvaFormTray, ScreenshotWithThreeWindows) {
  OrvaFormFixture f;
  f.Show();
  TV_SeqDataExplorer seq;
  TTreeViewForm tree;
  TEditorForm editor;
  seq.setWindowTitle("Sequence Data Explorer");
  f.form->AddWindowToTray(&seq, true);
  f.form->AddWindowToTray(&tree, false);
  f.form->AddWindowToTray(&editor, false);
  // Lets pending layout and paint events run, so the new buttons are in place when the picture is
  // taken.
  QApplication::processEvents();
  SaveScreenshot(f.form.get(), "main_window_tray");
}

}  // namespace
}  // namespace orva::testing

#include "OrvaFormTrayTest.moc"
