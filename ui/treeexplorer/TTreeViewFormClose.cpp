// The explorer's window events: showing, closing, the option pages' fade and the action update.
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <QToolBar>
#include <filesystem>

#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/OrvaConsts.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {

namespace {

enum : int { kSaveSession = 1, kDiscardResults = 2, kCancelClose = 3 };

}  // namespace

void TTreeViewForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TTreeViewForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TTreeViewForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TTreeViewForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TTreeViewForm::FormHide() { SetActionChecked("ActionInfo", false); }

bool TTreeViewForm::FormCloseQuery() {
  if (IsSessionTest) return true;
  if (ParsimonyBLensRunning) {
    MessageDlg("Please terminate the current running calculation (Parsimony branch lengths) before closing Tree Explorer",
               mtWarning, {mbOK});
    return false;
  }
  if (RootSelectionMode) return true;
  // Nothing is lost when the session was just saved and nothing changed since.
  if (SessionSaved) return true;
  TButtonQuestion q;
  q.Type = mtConfirmation;
  q.Caption = "Save Session?";
  q.Text = "Exiting Tree Explorer will discard the results. Save this session to store information for the Future?";
  q.Buttons = {{"Save Session...", kSaveSession}, {"Discard Results", kDiscardResults}, {"Cancel", kCancelClose}};
  q.CancelCode = kCancelClose;
  q.DefaultCode = kCancelClose;
  switch (AskButtonQuestion(q)) {
    case kSaveSession:
      // Closes only when the session was written: a cancelled dialog or a failed write keeps the
      // results on the screen.
      SessionSaved = false;
      RunAction("ActionSaveSession");
      return SessionSaved;
    case kDiscardResults:
      return true;
    default:
      return false;
  }
}

void TTreeViewForm::FormClose() {
  Closing = true;
  for (TTreeViewBox* box : {FOriTree, FBootTree, FTimeTree}) box->Closing = true;
  FActionList->Suspend();
  FActionList->StopIdleUpdates();
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(TempFolder()) / "temp_image.bmp", ignored);
  if (OnClosed) OnClosed();
}

void TTreeViewForm::ActionQuitExecute() { close(); }

void TTreeViewForm::ToolButton11Click() { RunAction("ActionInfo"); }

// ---- the HTML option pages: the window fades and rests while one is open ----

void TTreeViewForm::BeginOptionsDialog() {
  HtmlOptionsDialog().SetOnDialogClosed([this] { OptionsDialogClosed(); });
  setWindowOpacity(190.0 / 255.0);
  setEnabled(false);
}

void TTreeViewForm::EndOptionsDialog() {
  HtmlOptionsDialog().HideDialog();
  setWindowOpacity(1.0);
  setEnabled(true);
  raise();
  activateWindow();
}

// ---- the action update ----

void TTreeViewForm::TreeActionListUpdate() { FActionList->TryUpdate(); }

void TTreeViewForm::UpdateActionsNow() { FActionList->UpdateNow(); }

}  // namespace orva
