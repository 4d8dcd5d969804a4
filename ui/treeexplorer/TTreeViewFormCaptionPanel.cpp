// The caption of the shown tree: docked in the panel under the tree, or in a separate browser
// window per tree box; copied, printed, saved as text, zoomed, undocked, docked and hidden.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "core/IBrowserWindows.h"
#include "core/IResultWindows.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MAtomicFile.h"
#include "core/MStringUtils.h"
#include "dispatch/MLegendGenerator.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TCaptionBrowser.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {

namespace {

// The folder the caption's save dialog starts in: the last one used (the home folder at first).
std::string& LastCaptionFolder() {
  static std::string folder;
  return folder;
}

// Empties a caption-window slot once its window has closed.
class TCaptionWindowWatch : public QObject {
 public:
  // The watch is a child of the window it watches, so it is destroyed with that window and needs
  // no owner of its own.
  TCaptionWindowWatch(QWidget* window, std::function<void()> closed)
      : QObject(window), FWindow(window), FClosed(std::move(closed)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && event->type() == QEvent::Close) {
      // The window may still refuse: decided once its own handler ran.
      QTimer::singleShot(0, this, [this] {
        // A window that refused to close is still visible here and keeps its slot. The timer is
        // bound to the watch, so the call is dropped when the window has been destroyed meanwhile.
        if (FWindow && !FWindow->isVisible() && FClosed) FClosed();
      });
    }
    return false;
  }

 private:
  QPointer<QWidget> FWindow;
  std::function<void()> FClosed;
};

// The clipboard's text as lines, written one per line.
std::string ClipboardLines() {
  // The two-character break stands first in the pattern, so a CR LF pair ends one line and not
  // two. An empty clipboard still gives one empty line.
  const QStringList lines = QApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  std::string text;
  for (const QString& line : lines) text += ToStdString(line) + "\n";
  return text;
}

}  // namespace

void TTreeViewForm::CreateCaptionBrowser() {
  FCaptionBrowser = NewCaptionBrowser(FCaptionPanel);
  if (!FCaptionBrowser) return;
  // The panel's layout must be a QVBoxLayout, since the cast is unchecked. An item is taken out
  // only when there is more than one, so the first entry stays; deleting the taken item frees the
  // layout entry, not a widget it holds.
  auto* layout = static_cast<QVBoxLayout*>(FCaptionPanel->layout());
  // The browser fills the panel below its tool bar.
  if (layout->count() > 1) delete layout->takeAt(layout->count() - 1);
  layout->addWidget(FCaptionBrowser, 1);
}

void TTreeViewForm::ConnectCaptionPanelActions() {
  TTreeActionList& a = *FActionList;
  // Drops the checked argument of triggered, so handlers without parameters can be connected.
  const auto on = [this](QAction* action, void (TTreeViewForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  on(a.CaptionCopyToClipboardAction, &TTreeViewForm::CaptionCopyToClipboardActionExecute);
  on(a.CaptionPrintAction, &TTreeViewForm::CaptionPrintActionExecute);
  on(a.CaptionSaveToTextAction, &TTreeViewForm::CaptionSaveToTextActionExecute);
  on(a.CaptionZoomInAction, &TTreeViewForm::CaptionZoomInActionExecute);
  on(a.CaptionZoomOutAction, &TTreeViewForm::CaptionZoomOutActionExecute);
  on(a.CaptionShowInNewWindowAction, &TTreeViewForm::CaptionShowInNewWindowActionExecute);
  on(a.CaptionDockInTEAction, &TTreeViewForm::CaptionDockInTEActionExecute);
  on(a.CaptionHideAction, &TTreeViewForm::CaptionHideActionExecute);
  on(a.DebugAction, &TTreeViewForm::DebugActionExecute);
  // setChecked does not emit triggered, so this only sets the opening mark and runs no docking.
  a.CaptionDockInTEAction->setChecked(true);
  for (QAction* action : {a.CaptionCopyToClipboardAction, a.CaptionPrintAction, a.CaptionSaveToTextAction,
                          a.CaptionZoomInAction, a.CaptionZoomOutAction, a.CaptionShowInNewWindowAction,
                          a.CaptionDockInTEAction, a.CaptionHideAction})
    FCaptionToolbar->addAction(action);
  connect(FCaptionSplitter, &QSplitter::splitterMoved, this, [this] { FCurrentTree->viewport()->update(); });
  ShowCaptionHtml = [this](const std::string& html) { ShowCaptionInView(html); };
}

// Sends the page to one place: the docked panel unless that is hidden, else the selected caption
// window if it is visible. The test is isHidden, not isVisible, so a page can load into the panel
// before the form itself is on the screen.
void TTreeViewForm::ShowCaptionInView(const std::string& html) {
  if (!FCaptionPanel->isHidden()) {
    if (FCaptionBrowser) {
      FCaptionBrowser->LoadHtml(html);
      ++FCaptionLoads;
    }
    return;
  }
  if (FCurrentCaptionSlot < 0) return;
  const TCaptionWindowSlot& slot = FCaptionWindows[FCurrentCaptionSlot];
  // A hidden window gets nothing, so a window has to be shown before the caption is refreshed.
  if (slot.Window && slot.Window->isVisible() && slot.Browser) slot.Browser->LoadHtmlString(html);
}

// ---- copy, print, save ----

void TTreeViewForm::CopyCaption(std::function<void()> done) {
  // Without a browser there is nothing to copy, but the caller's next step still runs, at once.
  if (!FCaptionBrowser) {
    if (done) done();
    return;
  }
  FCaptionBrowser->SelectAllAndCopy([this, done = std::move(done)] {
    // Loading the page again clears the selection; a blank caption is left alone.
    if (!Trim(FCaptionHtml).empty()) {
      FCaptionBrowser->LoadHtml(FCaptionHtml);
      ++FCaptionLoads;
    }
    if (done) done();
  });
}

void TTreeViewForm::CaptionCopyToClipboardActionExecute() { CopyCaption({}); }

void TTreeViewForm::CaptionPrintActionExecute() {
  try {
    if (!FCaptionBrowser) return;
    QPrinter& printer = Printer();
    const bool confirmed = OnAskPrinter ? OnAskPrinter(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (!confirmed) return;
    // Counted before the job starts and taken back in its callback, so the number stays above zero
    // while a job runs.
    ++FCaptionPrintsInFlight;
    // The job may end after the form is gone: the QPointer guards the counter, while the error
    // message needs no form and is shown either way.
    FCaptionBrowser->PrintPage(printer, [self = QPointer<TTreeViewForm>(this)](bool ok) {
      if (self) --self->FCaptionPrintsInFlight;
      if (!ok) ShowErrorMessage(EOrvaError("Oh no! An error occurred when printing the caption: the page could not be printed"));
    });
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred when printing the caption: ") + e.what()));
  }
}

// The file's text is read from the clipboard, so saving runs as the step after copying and
// replaces what the clipboard held.
void TTreeViewForm::CaptionSaveToTextActionExecute() {
  CopyCaption([this] {
    try {
      std::string& folder = LastCaptionFolder();
      if (folder.empty()) folder = ToStdString(QDir::homePath());
      std::string file;
      if (OnAskCaptionFile) {
        file = OnAskCaptionFile(folder, "Caption.txt");
      } else {
        QFileDialog dialog(this, QString(), ToQString(folder), QStringLiteral("Text Files (*.txt);;All Files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(QStringLiteral("Caption.txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
          file = ToStdString(dialog.selectedFiles().first());
      }
      if (file.empty()) return;
      folder = std::filesystem::path(file).parent_path().string();
      // Commit follows the write, and the editor opens the file only after both; an exception in
      // either skips the rest and ends in the message below.
      TAtomicFile out(file);
      out.Write(ClipboardLines());
      out.Commit();
      ResultWindows().OpenFileInEditorAt(file, 0, 0);
    } catch (const std::exception& e) {
      ShowErrorMessage(EOrvaError(std::string("Oh no! An error has occurred: ") + e.what()));
    }
  });
}

// ---- zoom ----

void TTreeViewForm::CaptionZoomInActionExecute() {
  // With no generator, or one of another type, the cast gives null and only the refresh runs.
  if (auto* g = dynamic_cast<TLegendGenerator*>(FLegendGenerator.get())) g->StyleSheet().IncreaseFontSize();
  RefreshCaption();
}

void TTreeViewForm::CaptionZoomOutActionExecute() {
  if (auto* g = dynamic_cast<TLegendGenerator*>(FLegendGenerator.get())) g->StyleSheet().DecreaseFontSize();
  RefreshCaption();
}

// ---- where the caption is shown ----

QWidget* TTreeViewForm::CaptionWindow(int slot) const {
  // Slots run from 0 to 2; -1, the value for no selection, gives null here, so callers need to
  // test only the pointer.
  return slot >= 0 && slot < 3 ? FCaptionWindows[slot].Window.data() : nullptr;
}

QWidget* TTreeViewForm::CurrentCaptionWindow() const { return CaptionWindow(FCurrentCaptionSlot); }

void TTreeViewForm::SelectCaptionWindow() {
  // Slot 0 belongs to FOriTree, 1 to FBootTree and 2 to FTimeTree. With some other current tree
  // the earlier selection is kept.
  const int slot = FCurrentTree == FOriTree ? 0 : FCurrentTree == FBootTree ? 1 : FCurrentTree == FTimeTree ? 2 : -1;
  if (slot < 0) {
    MessageDlg("Current tree not assigned. This is a bug!", mtError, {mbOK});
    return;
  }
  TCaptionWindowSlot& s = FCaptionWindows[slot];
  if (!s.Window) {
    const TCaptionWindowRef made = NewCaptionWindow(this);
    s.Window = made.Window;
    s.Browser = made.Browser;
    if (made.Window) {
      made.Window->installEventFilter(new TCaptionWindowWatch(made.Window, [this, slot] {
        TCaptionWindowSlot& closed = FCaptionWindows[slot];
        // The callback runs from a timer of the watch, which is the window's child. Deleting the
        // window at once would destroy the watch and this running function, so the deletion waits
        // for the event loop.
        if (closed.Window) closed.Window->deleteLater();
        closed.Window = nullptr;
        closed.Browser = nullptr;
        // Another tree's window may be selected by now; that selection is left alone.
        if (FCurrentCaptionSlot == slot) FCurrentCaptionSlot = -1;
      }));
    }
  }
  FCurrentCaptionSlot = s.Window ? slot : -1;
}

void TTreeViewForm::CaptionShowInNewWindowActionExecute() {
  SelectCaptionWindow();
  if (QWidget* w = CurrentCaptionWindow()) w->show();
  if (FCaptionBrowser) FCaptionBrowser->hide();
  // ShowCaptionInView prefers the panel unless it is hidden, so the window is shown and the panel
  // hidden before RefreshCaption is called.
  FCaptionPanel->hide();
  FActionList->CaptionShowInNewWindowAction->setChecked(true);
  FActionList->CaptionDockInTEAction->setChecked(false);
  RefreshCaption();
  FCurrentTree->viewport()->update();
}

void TTreeViewForm::CaptionDockInTEActionExecute() {
  // Hidden, not closed: no close event reaches the watch, so the slot keeps its window for the
  // next undocking.
  if (QWidget* w = CurrentCaptionWindow(); w && w->isVisible()) w->hide();
  FCaptionPanel->show();
  if (FCaptionBrowser) FCaptionBrowser->show();
  FActionList->CaptionShowInNewWindowAction->setChecked(false);
  FActionList->CaptionDockInTEAction->setChecked(true);
  FitWindowToTree();
  RefreshCaption();
}

void TTreeViewForm::CaptionHideActionExecute() {
  if (FCaptionPanel->isHidden()) return;
  if (FCaptionBrowser) FCaptionBrowser->hide();
  FCaptionPanel->hide();
  FCurrentTree->viewport()->update();
  if (QWidget* w = CurrentCaptionWindow(); w && w->isVisible()) w->hide();
}

void TTreeViewForm::DebugActionExecute() {
  const TTreeViewBox& box = *FCurrentTree;
  std::vector<std::string> attribs;
  for (const TNodeAttrib* e : box.AttribList)
    if (e) attribs.push_back(e->GetDebugText());
  ResultWindows().ShowStringsInEditor(attribs, "attr list", true);
  ResultWindows().ShowStringsInEditor(box.DumpNodes(), "tree data", true);
}

}  // namespace orva
