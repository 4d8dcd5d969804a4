// The explorer's status line, its redraw progress and the fitting of window and tree.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QSpinBox>
#include <algorithm>

#include "core/IUserDialogs.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "ui/core/MQtStrings.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/MTreeViewStatus.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/treeexplorer/TTreeViewTabNames.h"

namespace orva {

namespace {

constexpr int kSuspendAboveTaxa = 100;  // the action list rests while larger trees redraw
constexpr int kProgressFromTaxa = 500;  // progress is shown for trees of this many taxa

// Repaints Shown at once and lets pending paints run, without user input.
void RepaintNow(QWidget* shown) {
  if (shown) shown->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The tree control's drawing is not re-entrant: while it lays out or paints, any repaint of the
// window (a child's repaint flushes the whole window) would paint the box in the middle of it.
// Then the bars are only marked for repaint and show when the drawing returns.
bool InsideDrawing(const TTreeViewForm& form, const TTreeViewBox& box) {
  // Widgets paint into the window's backing store, so the box's own flag tells a paint of it.
  return form.Busy || box.Painting() || (box.viewport() && box.viewport()->paintingActive());
}

}  // namespace

std::string TTreeViewForm::StatusText(int panel) const {
  return panel == 0 || panel == 1 ? ToStdString(FStatusPanels[panel]->text()) : std::string();
}

int TTreeViewForm::StatusPanelWidth(int panel) const {
  return panel == 0 || panel == 1 ? FStatusPanels[panel]->width() : 0;
}

void TTreeViewForm::UpdateStatusBar() {
  const TTreeViewBox& box = *FCurrentTree;
  const std::string tab = ActiveTabName();
  TTreeViewStatusInputs in;
  in.RootSelection = RootSelectionMode;
  in.IsTimeTree = box.IsTimeTree();
  in.ShowDivergenceTimes = box.ShowDivergenceTimes;
  in.TimeTreeHasCalibrations = FTimeTree->HasCalibrations();
  in.TimetreeValuesShown = TimetreeValuesShown;
  in.HasMLAnalyzer = FMLAnalyzer.get() != nullptr;
  in.TimeTreeInUse = TimeTreeInUse;
  in.HasParsimInfo = FParsimInfo != nullptr;
  in.BootstrapTabSelected = tab == kBootstrapTab || tab == kBootstrapConsensusTab;
  if (in.HasMLAnalyzer) in.LogLikelihood = FMLAnalyzer.get()->GetLogLikelihood();
  TTreeViewBox& b = *FCurrentTree;
  const int index = b.TreeIndex();
  in.IsValue = b.isValue();
  in.IsValue2 = b.isValue2();
  in.ValueName = b.ValueName();
  in.Value2Name = b.Value2Name();
  in.ValueDecimals = b.ValueDecimals();
  in.Value2Decimals = b.Value2Decimals();
  if (b.TreeLoaded() && b.TreeList() && index > 0) {
    if (in.IsValue) in.Value = b.GetTreeValue(index);
    if (in.IsValue2) in.Value2 = b.GetTreeValue2(index);
    in.IsFreq = b.isFreq();
    if (in.IsFreq) {
      in.Freq = b.GetTreeFreq(index);
      in.TotalFreq = b.TotalFrequency();
      in.FreqDecimals = b.FreqDecimals;
    }
  } else {
    in.IsValue = in.IsValue2 = false;
  }
  in.HasBranchLengths = b.TreeLoaded() && b.isBranchLength();
  in.SBL = b.SBL();
  FStatusPanels[0]->setText(ToQString(TreeViewStatusText(in)));
}

// ---- redraw progress ----

void TTreeViewForm::TreeRebuildStart() {
  Busy = true;
  if (FCurrentTree->NoOfOTUs() > kSuspendAboveTaxa) FActionList->Suspend();
}

void TTreeViewForm::TreeRebuildEnd() {
  Busy = false;
  if (FAncStatesToolBx->isVisible()) {
    FAncStatesSBtn->setEnabled(true);
    FSiteNumSEdit->setEnabled(!ActionChecked("ActionAncStateShowNone"));
  }
  FTopToolBar->setEnabled(true);
  FSideToolBar->setEnabled(true);
  for (QAction* menu : FMenus->MainMenu->actions()) menu->setEnabled(true);
  // Root selection keeps the menus it rests.
  if (RootSelectionMode)
    for (QMenu* m : {FMenus->ShowCharStateItem, FMenus->ComputeMenu, FMenus->DrawOptionsItem})
      if (m) m->menuAction()->setEnabled(false);
  FProgressBar->setValue(0);
}

void TTreeViewForm::TreeDrawingPhase(int phase) {
  if (FOperationInProgress) return;
  if (FCurrentTree->NoOfOTUs() < kProgressFromTaxa || !FCurrentTree->hasFocus()) return;
  FRebuildProgress.SetPhase(phase);
  FStatusPanels[1]->setText(ToQString(TRebuildTreeProgress::GetPhaseName(phase)));
  ++FProgressShown;
  if (phase == 0) TreeProgress(0);
  if (InsideDrawing(*this, *FCurrentTree)) {
    FTreeStatusBar->update();
    return;
  }
  RepaintNow(FTreeStatusBar);
}

void TTreeViewForm::TreeProgress(int percent) {
  if (FOperationInProgress) return;
  if (FCurrentTree->NoOfOTUs() < kProgressFromTaxa || !FCurrentTree->hasFocus()) return;
  FRebuildProgress.SetPhasePercent(std::min(percent, 100));
  const int overall = std::clamp(FRebuildProgress.Percent(), 0, 100);
  ++FProgressShown;
  // The pause at 100 % is made once, when the bar gets there.
  const bool arrives = overall >= 100 && FProgressBar->value() < 100;
  // A value change can repaint the bar at once, which must not happen inside the box's drawing.
  const bool inside = InsideDrawing(*this, *FCurrentTree);
  if (inside) FProgressBar->setUpdatesEnabled(false);
  // Stepping back and forth makes the bar repaint at once instead of animating to the value.
  if (overall == 0) {
    FProgressBar->setValue(1);
    FProgressBar->setValue(0);
  } else if (overall >= 100) {
    FProgressBar->setValue(99);
    FProgressBar->setValue(100);
  } else {
    FProgressBar->setValue(overall - 1);
    FProgressBar->setValue(overall);
  }
  if (inside) {
    FProgressBar->setUpdatesEnabled(true);
    FProgressBar->update();
    return;
  }
  RepaintNow(FProgressBar);
  if (arrives) QThread::msleep(50);
}

// ---- layout and fitting ----

void TTreeViewForm::FormResize() {
  if (Closing) return;
  const QFontMetrics metrics(FStatusPanels[1]->font());
  const int panel1 = std::max(150, metrics.horizontalAdvance(FStatusPanels[1]->text()) + 4);
  const int clientWidth = FPanel1->width();
  const int statusWidth = std::max(0, clientWidth - FProgressBar->width() - 4);
  const int h = FPanel1->height();
  FTreeStatusBar->setGeometry(0, 0, statusWidth, h);
  FStatusPanels[1]->setGeometry(std::max(0, statusWidth - panel1), 0, panel1, h);
  FStatusPanels[0]->setGeometry(0, 0, std::max(0, statusWidth - panel1), h);
  FProgressBar->setGeometry(statusWidth + 2, 2, FProgressBar->width(), h - 4);
  FCaptionHeight = FCaptionPanel->height();
}

void TTreeViewForm::FitWindowToTree() {
  const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  const QRect full = screen ? screen->geometry() : work;
  TTreeViewFitInputs in;
  in.Top = y();
  in.Left = x();
  in.CaptionHeight = FCaptionPanel->isVisible() ? FCaptionPanel->height() : 0;
  in.BoxHeight = FCurrentTree->height();
  in.BoxWidth = FCurrentTree->width();
  in.FrameHeight = frameGeometry().height() - height();
  in.TopToolBarHeight = FTopToolBar->height();
  in.ClientWidth = width();
  in.PictureWidth = FCurrentTree->PictureWidth();
  in.WorkAreaHeight = work.height();
  in.ScreenWidth = full.width();
  const TTreeViewFit fit = FitWindowSize(in);
  resize(fit.Width, fit.Height);
  if (y() < 0) move(x(), 0);
}

void TTreeViewForm::FitTreeToClient(bool redraw) {
  TTreeViewBox& box = *FCurrentTree;
  if (!box.TreeLoaded() || box.NoOfOTUs() == 0) return;
  const int clientHeight = FBoxStack->geometry().height();
  const int clientWidth = FBoxStack->geometry().width();
  if (clientHeight < 4 * box.PictureHeight() && clientWidth < 4 * box.PictureWidth()) return;
  const int scale = box.ShowScale || box.ShowTimeScale ? box.GetScaleHeight() : 0;
  const int spacing = FitTreeSpacing(clientHeight, box.GetTopMargin(), scale, box.NoOfOTUs(), box.GetTreeHeight());
  if (spacing > 0) box.SetPixelsPerOTU(spacing);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  box.SetTreeWidth(std::max(1, clientWidth - scrollBar - box.GetLeftMargin() - box.GetMaxNameWidth() - 15));
  box.AssignNodeAttributes();
  if (redraw) box.RefreshTree();
}

void TTreeViewForm::AutoFitTree(TTreeViewBox* box, bool redraw) {
  if (!box || !box->TreeLoaded() || box->NoOfOTUs() == 0) return;
  if (box->TreeStyle() == tsRadiation) {
    if (!redraw) MessageDlg("Auto fit is not available for Radiation trees.", mtInformation, {mbOK});
    return;
  }
  if (box->TreeStyle() == tsCircle) {
    if (!redraw) MessageDlg("Auto fit is not available for Circle trees.", mtInformation, {mbOK});
    return;
  }
  const int clientHeight = box->viewport() ? box->viewport()->height() : box->height();
  box->SetPixelsPerOTU(AutoFitSpacing(clientHeight, box->NoOfOTUs()));
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  box->SetTreeWidth(std::max(1, FBoxStack->geometry().width() - scrollBar - box->GetMaxNameWidth() - 40));
  box->AssignNodeAttributes();
  if (redraw) box->RefreshTree();
}

void TTreeViewForm::ActionAutoSizeExecute() { AutoFitTree(FCurrentTree, true); }

}  // namespace orva
