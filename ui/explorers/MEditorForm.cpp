/*
 * Runs the text editor window, which holds one tab per open text and one set of actions shared by
 * the menus, the toolbar and the context menu. An action looks up the active page when it is
 * triggered, and the page's signals, connected in AddPage, lead back to the tab captions, status
 * bar and enabled states. A page with an empty FilePath has no file behind it, so saving it asks
 * for a name first. The free functions at the end share a single window through gEditorForm, which
 * must be cleared before a closed window is destroyed.
 */
#include "ui/explorers/MEditorForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MHelpContext.h"
#include "core/MMenuPreferences.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "core/MVersionInfo.h"
#include "dispatch/MSequenceUtils.h"
#include "ui/core/MMenuBarHost.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TFormatConvertOptDlg.h"
#include "ui/explorers/MInnerForm.h"
#include "ui/explorers/MSavePrompts.h"
#include "ui/explorers/TCodeEditor.h"
#include "ui/explorers/MTextBufferQt.h"
#include "ui/explorers/TTextSearchDialog.h"

namespace orva {

namespace {

// The one open editor window, or null. ShowTextEditor fills it; an accepted close or the
// destructor empties it.
TEditorForm* gEditorForm = nullptr;

// Serves both as the key of the stored preference and as the check box text of the closing
// question, so rewording it also makes the program look for the answer under another key.
const std::string kAlwaysCloseEditor = "Always close Text Editor without warning.";

// A blank path counts as missing. The error_code form of exists turns a path that cannot be
// examined into false instead of an exception; a folder does count as existing.
bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  return !Trim(path).empty() && std::filesystem::exists(path, ec);
}

// The window's own help context, used when neither a menu item nor a focused control has one.
constexpr int kEditorHelpContext = 5000;

void ShowEditorError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

// The failure table of reading a file into a page.
void ReportLoadFailure(const std::exception& e) {
  // Running out of memory is told as a file that is too large; other failures show their own text.
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    ShowEditorError("The file you are trying to open is too large for ORVAs text editor to handle.");
  else
    ShowEditorError(std::string("There was a problem opening the text file.\r\n\r\nDetails: ") + e.what());
}

// The parent owns the action. A help context of 0 leaves the property unset, which OnHelpKey reads
// back as 0 and takes as "look further".
QAction* MakeAction(QObject* parent, const QString& caption, const QKeySequence& keys, int helpContext,
                    const QString& hint = QString()) {
  auto* a = new QAction(caption, parent);
  if (!keys.isEmpty()) a->setShortcut(keys);
  if (!hint.isEmpty()) a->setToolTip(hint);
  if (helpContext != 0) a->setProperty("helpContext", helpContext);
  return a;
}

}  // namespace

// One set of options for the whole run: it outlives the editor window, so a reopened editor starts
// with the last search.
TEditorSearchOptions& EditorSearchOptions() {
  static TEditorSearchOptions options;
  return options;
}

TEditorForm* EditorForm() { return gEditorForm; }

// The order matters: BuildMenus places the actions that BuildActions makes, and ActionList1Update
// touches those actions, FormatSeqSubmenu and the timer, so the first update comes last.
TEditorForm::TEditorForm(QWidget* parent) : QMainWindow(parent) {
  // Qt destroys the window after a close that closeEvent accepts, so nobody has to delete it.
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  setWindowTitle(ToQString(GetShortProgramName() + ": Text File Editor and Format Converter"));
  setProperty("helpContext", kEditorHelpContext);
  PageControl1 = new QTabWidget(this);
  PageControl1->setDocumentMode(true);
  setCentralWidget(PageControl1);
  CloseBtn = new QPushButton(QStringLiteral("Close"), PageControl1);
  CloseBtn->setToolTip(QStringLiteral("Close File"));
  PageControl1->setCornerWidget(CloseBtn, Qt::TopRightCorner);
  connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseActivePage(); });
  // Also fires when the last tab goes; ActivePage is null then, the status panels are cleared and
  // the page actions are switched off. The update is forced because the states of the previous
  // page would be wrong for the new one.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (TInnerForm* page = ActivePage()) page->SynMemo1->setFocus();
    UpdateStatusBar();
    ActionList1Update(true);
  });

  const int widths[3] = {125, 125, 62};
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(this);
    StatusPanel[i]->setMinimumWidth(widths[i]);
    statusBar()->addWidget(StatusPanel[i]);
  }
  StatusPanel[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Makes up for updates that ActionList1Update puts off: it fires once, when the waiting time is
  // over, so the last change of a quick series still reaches the actions.
  FDeferredUpdate = new QTimer(this);
  FDeferredUpdate->setSingleShot(true);
  connect(FDeferredUpdate, &QTimer::timeout, this, [this] { ActionList1Update(true); });

  BuildActions();
  BuildMenus();
  resize(820, 600);
  ActionList1Update(true);
}

// Covers a window destroyed without an accepted close. The comparison keeps an old window from
// clearing the pointer to a newer one.
TEditorForm::~TEditorForm() {
  if (gEditorForm == this) gEditorForm = nullptr;
}

// Makes the actions once and connects them. No handler holds on to a page, so the same action
// works for whichever tab is in front.
void TEditorForm::BuildActions() {
  NewAction = MakeAction(this, QStringLiteral("&New"), QKeySequence::New, 5001);
  OpenAction = MakeAction(this, QStringLiteral("Open"), QKeySequence::Open, 5003, QStringLiteral("Open a File"));
  CloseFileAction = MakeAction(this, QStringLiteral("&Close File"), QKeySequence(QStringLiteral("Ctrl+W")), 5016);
  SaveAction = MakeAction(this, QStringLiteral("&Save"), QKeySequence::Save, 5002, QStringLiteral("Save a file"));
  SaveAsAction = MakeAction(this, QStringLiteral("Save &As..."), QKeySequence(QStringLiteral("Ctrl+Alt+S")), 5004);
  PrintAction = MakeAction(this, QStringLiteral("&Print"), QKeySequence::Print, 5005, QStringLiteral("Print a file"));
  ExitAction = MakeAction(this, QStringLiteral("&Exit Editor"), QKeySequence(), 5006);
  UndoAction = MakeAction(this, QStringLiteral("&Undo"), QKeySequence::Undo, 5007);
  // Has no help context of its own: F1 on this item falls through to the focused control and then
  // to the window's help.
  RedoAction = MakeAction(this, QStringLiteral("&Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), 0);
  CutAction = MakeAction(this, QStringLiteral("Cut"), QKeySequence::Cut, 5008);
  CopyAction = MakeAction(this, QStringLiteral("&Copy"), QKeySequence::Copy, 5009);
  PasteAction = MakeAction(this, QStringLiteral("Paste"), QKeySequence::Paste, 5010);
  DeleteBlockAction = MakeAction(this, QStringLiteral("&Delete"), QKeySequence(QStringLiteral("Ctrl+Del")), 5017);
  SelectAllAction = MakeAction(this, QStringLiteral("Select &All"), QKeySequence::SelectAll, 5018);
  FindAction = MakeAction(this, QStringLiteral("Find"), QKeySequence::Find, 5012);
  ReplaceAction = MakeAction(this, QStringLiteral("Replace"), QKeySequence(QStringLiteral("Ctrl+R")), 5014);
  FindAgainAction = MakeAction(this, QStringLiteral("Find Again"), QKeySequence(QStringLiteral("Ctrl+G")), 5013);
  GoToLineAction = MakeAction(this, QStringLiteral("Go to Line #"), QKeySequence(QStringLiteral("Ctrl+L")), 5019,
                              QStringLiteral("Go to a line"));
  SetFontAction = MakeAction(this, QStringLiteral("Set Font..."), QKeySequence(), 5011,
                             QStringLiteral("Select a Font for Display"));
  ShowLineNumAction = MakeAction(this, QStringLiteral("Show Line Numbers"), QKeySequence(), 5020);
  ShowLineNumAction->setCheckable(true);
  ConvertAction = MakeAction(this, QStringLiteral("Convert to ORVA Format"), QKeySequence(QStringLiteral("Ctrl+M")),
                             5022, QStringLiteral("Convert to ORVA format"));
  // The four formatting items share the help context that BuildMenus also gives to their submenu.
  MergeLinesItem = MakeAction(this, QStringLiteral("&Merge Multiple Lines"), QKeySequence(), 5024);
  CleanSequenceItem = MakeAction(this, QStringLiteral("&Remove Spaces/Digits"), QKeySequence(), 5024);
  Formatby3Item = MakeAction(this, QStringLiteral("Insert Spaces Every &3"), QKeySequence(), 5024);
  Formatby10Item = MakeAction(this, QStringLiteral("Insert Spaces Every &10"), QKeySequence(), 5024);
  ReverseCompItem = MakeAction(this, QStringLiteral("&Reverse Complement"), QKeySequence(), 5025);

  // Looks up the active editor at the time of the call, null without a page. The connections below
  // hold copies of it, so it may go out of scope here.
  const auto memo = [this]() -> TCodeEditor* { return ActivePage() ? ActivePage()->SynMemo1 : nullptr; };
  connect(NewAction, &QAction::triggered, this, [this] { NewPage(); });
  connect(OpenAction, &QAction::triggered, this, [this] { OpenActionExecute(); });
  connect(CloseFileAction, &QAction::triggered, this, [this] { CloseActivePage(); });
  connect(SaveAction, &QAction::triggered, this, [this] { SaveActivePage(); });
  connect(SaveAsAction, &QAction::triggered, this, [this] { SaveActivePageAs(); });
  connect(PrintAction, &QAction::triggered, this, [this] { PrintActionExecute(); });
  connect(ExitAction, &QAction::triggered, this, [this] { ExitActionExecute(); });
  connect(UndoAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->Undo(); });
  connect(RedoAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->Redo(); });
  connect(CutAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->Cut(); });
  connect(CopyAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->Copy(); });
  connect(PasteAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->Paste(); });
  // Inserting empty text in place of the selection deletes it; without a selection nothing is
  // done.
  connect(DeleteBlockAction, &QAction::triggered, this, [memo] {
    if (auto* m = memo(); m && m->HasSelection()) m->InsertText({});
  });
  connect(SelectAllAction, &QAction::triggered, this, [memo] { if (auto* m = memo()) m->SelectAll(); });
  connect(FindAction, &QAction::triggered, this, [this] { FindActionExecute(); });
  connect(ReplaceAction, &QAction::triggered, this, [this] { ReplaceActionExecute(); });
  connect(FindAgainAction, &QAction::triggered, this, [this] { FindAgainActionExecute(); });
  connect(GoToLineAction, &QAction::triggered, this, [this] { GoToLineActionExecute(); });
  connect(SetFontAction, &QAction::triggered, this, [this] { SetFontActionExecute(); });
  connect(ShowLineNumAction, &QAction::triggered, this, [this] { ShowLineNumActionExecute(); });
  connect(ConvertAction, &QAction::triggered, this, [this] { ConvertActionExecute(); });
  connect(MergeLinesItem, &QAction::triggered, this, [this] { ApplySeqUtility(&MergeSeqLines); });
  connect(CleanSequenceItem, &QAction::triggered, this, [this] { ApplySeqUtility(&RemoveSpacesDigits); });
  // ApplySeqUtility takes a plain function pointer, to which only a lambda without captures
  // converts, so the group size is written inside it.
  connect(Formatby3Item, &QAction::triggered, this,
          [this] { ApplySeqUtility([](std::string_view t) { return InsertSpacesEvery(t, 3); }); });
  connect(Formatby10Item, &QAction::triggered, this,
          [this] { ApplySeqUtility([](std::string_view t) { return InsertSpacesEvery(t, 10); }); });
  connect(ReverseCompItem, &QAction::triggered, this, [this] { ApplySeqUtility(&ReverseComplementText); });
  // Registers the actions on the window itself, so that their shortcuts work there without relying
  // on a menu or toolbar that shows them. An action made after this loop would need its own
  // addAction.
  for (QAction* a : findChildren<QAction*>()) addAction(a);
}

// Returns true even when the help could not be shown, since the user has been told by then. A
// context without a page falls back to the window's page.
bool TEditorForm::FormHelp(int helpContext) {
  try {
    std::string page = MapHelpContextToPage(helpContext);
    if (Trim(page).empty()) page = MapHelpContextToPage(kEditorHelpContext);  // the window's keyword
    BrowserWindows().ShowHelpPage(page);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
  return true;
}

// The help of the item under the keyboard: the highlighted item of an open menu, else the
// focused control or one of its parents, else the window's.
void TEditorForm::OnHelpKey(const QMenu* openMenu) {
  // 0 stands for "none found yet" and keeps the search below going.
  int context = 0;
  if (openMenu != nullptr && openMenu->activeAction() != nullptr)
    context = openMenu->activeAction()->property("helpContext").toInt();
  // Climbs from the focused control through its parents and takes the first context that is not 0.
  // isAncestorOf is false for the window itself, so the climb stops there and the default below
  // stands in. With the focus in another window the loop does not start.
  for (QWidget* w = QApplication::focusWidget(); w != nullptr && context == 0 && isAncestorOf(w); w = w->parentWidget())
    context = w->property("helpContext").toInt();
  FormHelp(context != 0 ? context : kEditorHelpContext);
}

// F1 reaches the window from any control that does not take it.
void TEditorForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OnHelpKey();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// Installed on the menus by BuildMenus. Returning true keeps the key from the menu; other events
// go on to the base class.
bool TEditorForm::eventFilter(QObject* watched, QEvent* event) {
  // An open menu keeps the keyboard, so F1 is taken there.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1)
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      OnHelpKey(menu);
      return true;
    }
  return QMainWindow::eventFilter(watched, event);
}

// Needs the actions from BuildActions. Menus, toolbar and popup hold the same QAction objects, so
// enabling or checking one in ActionList1Update shows in all of these places.
void TEditorForm::BuildMenus() {
  MainMenu1 = new QMenu(this);
  QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
  file->addAction(NewAction);
  file->addAction(OpenAction);
  QAction* reopen = file->addAction(QStringLiteral("Reopen"));
  reopen->setEnabled(false);
  file->addAction(CloseFileAction);
  file->addAction(SaveAction);
  file->addAction(SaveAsAction);
  file->addAction(PrintAction);
  file->addSeparator();
  file->addAction(ExitAction);
  QMenu* edit = MainMenu1->addMenu(QStringLiteral("&Edit"));
  edit->addActions({UndoAction, RedoAction});
  edit->addSeparator();
  edit->addActions({CutAction, CopyAction, PasteAction, DeleteBlockAction, SelectAllAction});
  QMenu* search = MainMenu1->addMenu(QStringLiteral("&Search"));
  search->addActions({FindAction, ReplaceAction, FindAgainAction, GoToLineAction});
  QMenu* display = MainMenu1->addMenu(QStringLiteral("&Display"));
  display->addActions({SetFontAction, ShowLineNumAction});
  QMenu* utilities = MainMenu1->addMenu(QStringLiteral("&Utilities"));
  utilities->addAction(ConvertAction);
  // Kept in a member because ActionList1Update switches the submenu as a whole along with its
  // items.
  FormatSeqSubmenu = utilities->addMenu(QStringLiteral("&Format Selected Sequence"));
  FormatSeqSubmenu->addActions({MergeLinesItem, CleanSequenceItem, Formatby3Item, Formatby10Item});
  // While the submenu's title is highlighted, the active action is this menuAction, so F1 finds
  // the context here.
  FormatSeqSubmenu->menuAction()->setProperty("helpContext", 5024);
  utilities->addAction(ReverseCompItem);
  ShowMenuBar(this, MainMenu1);

  StandardToolBar = addToolBar(QStringLiteral("Standard"));
  StandardToolBar->addActions({OpenAction, SaveAction, PrintAction});
  StandardToolBar->addSeparator();
  StandardToolBar->addActions({ConvertAction, GoToLineAction});
  StandardToolBar->addSeparator();
  StandardToolBar->addActions({CutAction, CopyAction, PasteAction});
  StandardToolBar->addSeparator();
  StandardToolBar->addActions({UndoAction, RedoAction});
  StandardToolBar->addSeparator();
  StandardToolBar->addActions({FindAction, FindAgainAction, ReplaceAction});
  StandardToolBar->addSeparator();
  StandardToolBar->addAction(SetFontAction);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->addActions({GoToLineAction, ConvertAction, PrintAction, CloseFileAction});
  // Comes after the submenus are made, because findChildren sees only those that exist by now; a
  // submenu added later would need its own filter for F1.
  for (QMenu* m : {MainMenu1, PopupMenu1}) {
    m->installEventFilter(this);
    for (QMenu* sub : m->findChildren<QMenu*>()) sub->installEventFilter(this);
  }
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({CutAction, CopyAction, PasteAction});
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({FindAction, ReplaceAction, FindAgainAction});
}

// The common way in for new and loaded pages. The handlers are connected before the tab is added,
// and the tab widget then owns the page. The lambdas may hold page and memo because the
// connections end when the editor that sends the signals is destroyed.
TInnerForm* TEditorForm::AddPage(TInnerForm* page, const QString& caption) {
  TCodeEditor* memo = page->SynMemo1;
  // Files dropped on the text itself are opened from disk, unlike those dropped elsewhere on the
  // window, which go through dropEvent.
  memo->OnFileDrop = [this](const QStringList& files) { FileDropNotify(files); };
  memo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo, &QWidget::customContextMenuRequested, this,
          [this, memo](const QPoint& p) { PopupMenu1->popup(memo->mapToGlobal(p)); });
  // Caret moves come in quick series, so this update is not forced and may be put off.
  connect(memo, &TCodeEditor::CursorPositionChanged, this, [this] {
    UpdateStatusBar();
    ActionList1Update();
  });
  connect(memo, &TCodeEditor::SelectionChanged, this, [this] { ActionList1Update(); });
  // Forced, so that Save is switched on with the first change and off after saving without delay.
  connect(memo, &TCodeEditor::ModificationChanged, this, [this, page] {
    UpdateTabCaption(page);
    UpdateStatusBar();
    ActionList1Update(true);
  });
  const int index = PageControl1->addTab(page, caption);
  PageControl1->setCurrentIndex(index);
  memo->setFocus();  // a page opened is typed in at once
  UpdateTabCaption(page);
  ActionList1Update(true);
  return page;
}

// Sets no FilePath, so the first save asks for a name. The page counts as modified from the start:
// the tab reads "*Untitled", Save is enabled and closing asks about it.
TInnerForm* TEditorForm::NewPage() {
  auto* page = new TInnerForm;
  page->FileName = "Untitled";
  AddPage(page, QStringLiteral("Untitled"));
  page->SetModified(true);
  UpdateTabCaption(page);
  if (!isVisible()) show();
  return page;
}

// Null without a page, and also when the tab holds some other widget; ClosePage tells these two
// cases apart.
TInnerForm* TEditorForm::ActivePage() const { return qobject_cast<TInnerForm*>(PageControl1->currentWidget()); }
TInnerForm* TEditorForm::PageAt(int index) const { return qobject_cast<TInnerForm*>(PageControl1->widget(index)); }
int TEditorForm::PageCount() const { return PageControl1->count(); }
QString TEditorForm::TabCaption(int index) const { return PageControl1->tabText(index); }

// A page that is not in a tab yet has index -1 and is passed over. A modified "a.txt" shows as
// "*a.txt"; SaveActivePage takes that star off again before offering the name.
void TEditorForm::UpdateTabCaption(TInnerForm* page) {
  const int index = PageControl1->indexOf(page);
  if (index < 0) return;
  const QString name = ToQString(page->FileName);
  PageControl1->setTabText(index, page->Modified() ? QStringLiteral("*") + name : name);
}

// Never returns null: a file that could not be read still gets a tab with its name, but with an
// empty FilePath. ConvertFile recognises a failed load by that.
TInnerForm* TEditorForm::LoadPage(const std::string& path) {
  auto* page = new TInnerForm;
  std::string loadError;
  bool loaded = false;
  try {
    page->LoadFromFile(path);
    loaded = true;
  } catch (const std::exception& e) {
    ReportLoadFailure(e);
  }
  // Comes before the clearing below, so that the caption still gets the file's name after a
  // failure.
  page->SetFile(path);
  // A page the file did not reach must never be saved over that file.
  if (!loaded) page->FilePath.clear();
  AddPage(page, ToQString(page->FileName));
  UpdateTabCaption(page);
  return page;
}

// Turns a failed write into a message and false. It leaves the page's file name alone; callers
// that save under a new name set it themselves.
bool TEditorForm::SavePageTo(TInnerForm* page, const std::string& path) {
  try {
    page->SaveToFile(path);
    return true;
  } catch (const std::exception& e) {
    ShowEditorError(std::string("Oh no! An error occurred when saving the file: ") + e.what());
    return false;
  }
}

// Writes straight to the page's file when it has one, otherwise asks for a name. False means that
// nothing was saved: no page, no name chosen, or a failed write.
bool TEditorForm::SaveActivePage() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return false;
  if (!page->FilePath.empty()) {
    if (!SavePageTo(page, page->FilePath)) return false;
    UpdateTabCaption(page);
    return true;
  }
  // The tab caption is the name offered, without the star: "*Untitled" is offered as "Untitled".
  QString offered = TabCaption(PageControl1->currentIndex());
  if (offered.startsWith(QLatin1Char('*'))) offered.remove(0, 1);
  const std::string name = AskUserForSaveFileNameDefault(ToStdString(offered));
  if (name.empty()) return false;
  if (!SavePageTo(page, name)) return false;
  // Only after the write succeeded; otherwise the page would claim a file that does not hold its
  // text.
  page->SetFile(name);
  UpdateTabCaption(page);
  return true;
}

// Asks for a name even when the page has a file. Until the new file is written, the page stays
// with its old one.
bool TEditorForm::SaveActivePageAs() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return false;
  const std::string name = AskUserForSaveFileName();
  if (name.empty()) return false;
  if (!SavePageTo(page, name)) return false;
  page->SetFile(name);
  UpdateTabCaption(page);
  return true;
}

// Without pages the current index is -1, for which ClosePage returns false without a message.
bool TEditorForm::CloseActivePage() { return ClosePage(PageControl1->currentIndex()); }

// True when the page is gone, false when it stays. It asks about unsaved changes, saves if wanted
// and then removes the tab; closeEvent and ExitActionExecute rely on a refused page staying in
// place.
bool TEditorForm::ClosePage(int index) {
  TInnerForm* page = PageAt(index);
  if (page == nullptr) {
    if (PageControl1->widget(index) != nullptr)
      ShowEditorError("Internal error with the ORVA Text Editor. Please report this to the software authors.");
    return false;
  }
  if (page->Modified()) {
    // Brings the page to the front, so that the user sees the text the question is about.
    PageControl1->setCurrentIndex(index);
    const TModalResult answer =
        MessageDlg("Save changes to '" + page->FileName + "'?", mtConfirmation, {mbYes, mbNo, mbCancel});
    if (answer == mrCancel || answer == mrNone) return false;
    if (answer == mrNo) {
      // With the mark cleared, the second question below is skipped and the page closes without
      // saving.
      page->SetModified(false);
    } else {
      // Asks for a name when the page never had a file and also when its file has since
      // disappeared from disk.
      if (!IsExistingFile(page->FilePath)) {
        const std::string name = AskUserForSaveFileName();
        if (name.empty()) return false;
        // Set before writing here, because the save, the second question and the retry all work
        // with page->FilePath.
        page->SetFile(name);
      }
      // Saved at once to the chosen file; the second question comes only when that failed.
      SavePageTo(page, page->FilePath);
    }
  }
  // Still modified at this point means that the save above failed. OK tries once more, and the
  // page stays open if that fails too.
  if (page->Modified()) {
    const TModalResult again = MessageDlg("Save changes to " + page->FilePath + "?", mtConfirmation, {mbOK, mbCancel});
    if (again == mrOk && !SavePageTo(page, page->FilePath)) return false;  // kept rather than lost
  }
  // The index is found again from the page, so the removal does not depend on the number passed in
  // still being right after the questions.
  RemovePage(PageControl1->indexOf(page));
  return true;
}

// removeTab only takes the page out of the tab widget, so the page is deleted here. Pointers to it
// and to its editor are dead afterwards.
void TEditorForm::RemovePage(int index) {
  QWidget* w = PageControl1->widget(index);
  PageControl1->removeTab(index);
  delete w;
  if (!Closing) ActionList1Update(true);
}

// Settles the modified pages first, then decides from what is left whether the window may close.
// Unmodified pages need no question; when nothing or only one page is modified they stay in their
// tabs and go with the window.
void TEditorForm::closeEvent(QCloseEvent* event) {
  // Silences ActionList1Update while pages are being removed. It has to be reset if the window
  // stays.
  Closing = true;
  std::vector<int> modified;
  for (int i = 0; i < PageCount(); ++i)
    if (PageAt(i) && PageAt(i)->Modified()) modified.push_back(i);
  if (modified.size() > 1) {
    bool always = false;
    std::string value;
    // value is read only to be handed back to SetMenuPreference unchanged along with the flag.
    GetMenuPreference(kAlwaysCloseEditor, always, value);
    TModalResult answer = mrOk;
    // The general warning is shown once, before the questions of the single pages, and not at all
    // when the user has switched it off; the pages still ask one by one.
    if (!always) {
      answer = MessageDlgWithCheckBox(always, kAlwaysCloseEditor, "Closing Editor", ToStdString(windowTitle()), mtWarning,
                                      {mbOK, mbAbort});
      SetMenuPreference(kAlwaysCloseEditor, always, value);
    }
    // Runs from the last tab to the first, since removing a tab shifts those behind it: with three
    // tabs, closing 2, then 1, then 0 keeps the remaining indexes valid. After Abort no page is
    // touched, so the modified ones stop the close below.
    if (answer != mrAbort)
      for (int i = PageCount() - 1; i >= 0; --i) ClosePage(i);
  } else if (modified.size() == 1) {
    ClosePage(modified.front());
  }
  // The remaining pages decide, not the answers: a cancelled question or a failed save leaves a
  // modified page behind, and that keeps the window open.
  bool anyModified = false;
  for (int i = 0; i < PageCount(); ++i) anyModified = anyModified || (PageAt(i) && PageAt(i)->Modified());
  if (anyModified) {
    // Must come before the update below, which returns at once while Closing is set.
    Closing = false;
    event->ignore();
    ActionList1Update(true);
    return;
  }
  // Cleared here and not left to the destructor, because Qt deletes the window only later. A
  // ShowTextEditor call in between has to make a new window rather than show the closing one.
  if (gEditorForm == this) gEditorForm = nullptr;
  event->accept();
}

// An empty window gets an untitled page when it becomes active, provided that the last
// ShowTextEditor call asked for it. Functions that add their own page pass false, or activation
// could put an empty tab beside theirs.
void TEditorForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && PageCount() == 0 && NewPageOnActivate)
    NewPage();
}

// Only drags that carry URLs are accepted; dropEvent then leaves out those that are not local
// files.
void TEditorForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TEditorForm::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  event->acceptProposedAction();
  FormDropFiles(files);
}

// Opens each file as an unsaved copy: the text goes through ShowStringsInEditor, so the page has
// the file's name but no FilePath, and saving asks where to. A file that cannot be read is
// reported and the next one is tried.
void TEditorForm::FormDropFiles(const QStringList& files) {
  for (const QString& f : files) {
    const std::string path = ToStdString(f);
    if (!IsExistingFile(path)) continue;
    std::string text;
    try {
      CheckRegularFile(path);
      if (!ReadTextFile(path, text)) throw EOrvaError("Unable to read " + path);
    } catch (const std::exception& e) {
      ReportLoadFailure(e);
      continue;
    }
    // Splits at line feeds and drops the carriage return before them: "a\r\nb\r\n" gives "a\r",
    // "b\r" and "", which end up as "a" and "b".
    QStringList lines = ToQString(text).split(QLatin1Char('\n'));
    for (QString& l : lines)
      if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // Removes just the empty piece after the final line break; blank lines before it are kept.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    ShowStringsInEditor(lines, QFileInfo(f).fileName(), true);
  }
}

// Called by a page's editor. Here the files are loaded as file pages that save back to their path.
// LoadPage reports unreadable files itself, so the catch is for what else may go wrong.
void TEditorForm::FileDropNotify(const QStringList& files) {
  try {
    for (const QString& f : files)
      if (IsExistingFile(ToStdString(f))) LoadPage(ToStdString(f));
  } catch (const std::exception& e) {
    ShowEditorError(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

void TEditorForm::OpenActionExecute() {
  // Starts in the documents folder the first time and later in the folder of the last chosen file;
  // a cancelled dialog leaves that folder as it was.
  if (FOpenFolder.isEmpty()) FOpenFolder = ToQString(GetMyDocumentsDir());
  const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), ToQString(GetInitialDir(ToStdString(FOpenFolder))));
  if (name.isEmpty()) return;
  FOpenFolder = QFileInfo(name).absolutePath();
  LoadPage(ToStdString(name));
}

// Closes page by page and stops at the first one the user keeps. When close() runs there are no
// pages left, so closeEvent has nothing to ask.
void TEditorForm::ExitActionExecute() {
  while (PageCount() > 0)
    if (!CloseActivePage()) return;
  close();
}

// Changes the font of the active page only; ok stays false when the dialog is cancelled.
void TEditorForm::SetFontActionExecute() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return;
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, page->SynMemo1->font(), this, QStringLiteral("Set Font"),
                                          QFontDialog::MonospacedFonts);
  if (ok) page->SynMemo1->setFont(font);
}

void TEditorForm::PrintActionExecute() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) page->SynMemo1->Print(&printer);
}

// Qt has already flipped the checkable action when triggered arrives, so isChecked is the new
// state. It belongs to the page, and ActionList1Update sets the check mark again for another tab.
void TEditorForm::ShowLineNumActionExecute() {
  if (TInnerForm* page = ActivePage()) page->SynMemo1->SetGutterVisible(ShowLineNumAction->isChecked());
}

// Finds the next match and selects it, or with replacing asks match by match. Positions are byte
// offsets into the UTF-8 buffer. It returns false without a page, without a match or after an
// error, and true once a match was found, even if the user then replaces nothing.
bool TEditorForm::SearchStep(bool replacing, bool allowBackwards) {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return false;
  const TEditorSearchOptions& o = EditorSearchOptions();
  try {
    TCodeEditor* memo = page->SynMemo1;
    TTextFind what;
    // Find Again passes false for allowBackwards and so searches forward whatever the stored
    // option says.
    what.Backward = allowBackwards && o.SearchBackwards;
    what.CaseSensitive = o.SearchCaseSensitive;
    QRegularExpression regex;
    if (o.SearchRegularExpression) {
      QString pattern = ToQString(o.SearchText);
      // The group makes the word boundaries hold for the whole pattern: "cat|dog" becomes
      // "\b(?:cat|dog)\b". Without it the first boundary would apply to "cat" alone and the last
      // to "dog" alone.
      if (o.SearchWholeWords) pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
      regex.setPattern(pattern);
      if (!o.SearchCaseSensitive) regex.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
      // Caught at the end of this method, where it becomes a status text.
      if (!regex.isValid()) throw std::runtime_error("invalid regular expression");
      // Points to the local regex, so what must not be kept beyond this call.
      what.Regex = &regex;
    } else {
      what.Text = ToQString(o.SearchText);
      what.WholeWords = o.SearchWholeWords;
    }
    const bool backwards = what.Backward;
    // Read before anything is selected below, since showing a match replaces the user's selection.
    const size_t selFrom = memo->SelectionStart(), selTo = memo->SelectionEnd();
    const bool inSelection = o.SearchSelectionOnly && memo->HasSelection();
    // The range searched: the selection, or the whole text; its end moves with replacements.
    size_t rangeStart = 0, rangeEnd = memo->Buffer().Size();
    if (inSelection) {
      rangeStart = selFrom;
      rangeEnd = selTo;
    }
    size_t from = backwards ? rangeEnd : rangeStart;
    // Starts behind the present selection, or before it when searching backwards, so that a match
    // just found is not found again: with 10 to 14 selected, the search starts at 14 or at 10. A
    // search limited to the selection starts at the edge of its range instead.
    if (FindFromCaret && !inSelection) from = backwards ? selFrom : selTo;
    // Looks in the whole buffer and rejects a match that is not entirely inside the range, which
    // ends the search. It sees rangeEnd by reference, so later changes to it count.
    const auto findNext = [&](size_t position) -> std::optional<TTextMatch> {
      const std::optional<TTextMatch> hit = FindInBuffer(memo->Buffer(), position, what);
      if (hit && (hit->From < rangeStart || hit->To > rangeEnd)) return std::nullopt;
      return hit;
    };
    std::optional<TTextMatch> hit = findNext(from);
    if (!hit) {
      QApplication::beep();
      StatusPanel[2]->setText(QStringLiteral("Text not found"));
      memo->SetCaret(backwards ? selFrom : selTo);
      return false;
    }
    if (!replacing) {
      memo->SetSelection(hit->From, hit->To);
      return true;
    }
    const std::string replacement = o.ReplaceText;
    // Opens one edit block around all replacements. The loop below is left by break and not by
    // return, so that EndEditBlock is reached.
    memo->BeginEditBlock();
    while (hit) {
      // Selected first, so that the user sees which occurrence the question is about.
      memo->SetSelection(hit->From, hit->To);
      const TModalResult answer = MessageDlg("Replace this occurrence of " + o.SearchText + "?", mtConfirmation,
                                             {mbYes, mbNo, mbAll, mbCancel});
      // Stops here and keeps the replacements already made.
      if (answer == mrCancel || answer == mrNone) break;
      if (answer == mrAll) {
        // The rest at once: found in the text as it stands, replaced in one pass, so that many
        // hits in a large file cost one copy of it rather than one each.
        const std::string& text = memo->Buffer().Text();
        std::vector<std::pair<size_t, size_t>> rest;
        // Starts with the match on screen and collects the others without changing the text, so
        // the offsets and the reference to the text stay valid. A match that overlaps the one
        // taken before is left out.
        for (std::optional<TTextMatch> h = hit; h;) {
          if (rest.empty() || (backwards ? h->To <= rest.back().first : h->From >= rest.back().second))
            rest.emplace_back(h->From, h->To);
          size_t next = backwards ? h->From : h->To;
          // Searching again from the same place would find the same empty match for ever. The step
          // passes over UTF-8 continuation bytes, those with the top bits 10: from the start of a
          // two-byte character at 0 it goes to 2, not into its middle.
          if (!backwards && h->From == h->To) {  // an empty match: on to the next character
            if (next >= text.size()) break;
            do ++next;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80);
          }
          h = findNext(next);
        }
        // A backward search collects from the end, so the list is turned round to hand over the
        // ranges in ascending order.
        if (backwards) std::reverse(rest.begin(), rest.end());
        memo->ReplaceRanges(rest, replacement);
        break;
      }
      // After No the search goes on past the match, or before it when searching backwards.
      size_t next = backwards ? hit->From : hit->To;
      if (answer != mrNo) {
        memo->ReplaceRange(hit->From, hit->To, replacement);
        // Keeps the end of the range on the same text: with rangeEnd at 100, replacing 4 bytes by
        // 6 moves it to 102.
        rangeEnd = rangeEnd + replacement.size() - (hit->To - hit->From);
        // Goes on behind the inserted text, so that replacing "a" by "aa" does not find its own
        // result again.
        next = backwards ? hit->From : hit->From + replacement.size();
      }
      if (o.ReplaceText.empty() && o.SearchText.empty()) break;
      hit = findNext(next);
    }
    memo->EndEditBlock();
    return true;
  } catch (const std::exception&) {
    StatusPanel[2]->setText(QStringLiteral("Search failed with unknown error."));
    return false;
  }
}

namespace {

// Fills either dialog from the shared options. TakeSearchDialog is its counterpart, and an option
// added to one belongs in the other too, or it is not carried from one search to the next.
void PresetSearchDialog(TTextSearchDialog& d, const TEditorSearchOptions& o) {
  d.SetSearchBackwards(o.SearchBackwards);
  d.SetSearchCaseSensitive(o.SearchCaseSensitive);
  d.SetSearchFromCursor(o.SearchFromCaret);
  d.SetSearchInSelectionOnly(o.SearchSelectionOnly);
  d.SetSearchWholeWords(o.SearchWholeWords);
  d.SetSearchRegularExpression(o.SearchRegularExpression);
  d.SetSearchTextHistory(o.SearchTextHistory);
  d.SetSearchText(o.SearchText);
}

// Called only after the dialog was accepted, so a cancelled one leaves the stored options as they
// were.
void TakeSearchDialog(const TTextSearchDialog& d, TEditorSearchOptions& o) {
  o.SearchBackwards = d.SearchBackwards();
  o.SearchCaseSensitive = d.SearchCaseSensitive();
  o.SearchFromCaret = d.SearchFromCursor();
  o.SearchSelectionOnly = d.SearchInSelectionOnly();
  o.SearchWholeWords = d.SearchWholeWords();
  o.SearchRegularExpression = d.SearchRegularExpression();
  o.SearchText = d.SearchText();
  o.SearchTextHistory = d.SearchTextHistory();
}

}  // namespace

void TEditorForm::FindActionExecute() {
  if (ActivePage() == nullptr) return;
  TTextSearchDialog dialog(this);
  TEditorSearchOptions& o = EditorSearchOptions();
  PresetSearchDialog(dialog, o);
  if (dialog.exec() != QDialog::Accepted) return;
  TakeSearchDialog(dialog, o);
  // The dialog's choice of starting point holds for this one search. FindFromCaret is true again
  // afterwards, so that Find Again goes on from the match instead of starting over.
  FindFromCaret = o.SearchFromCaret;
  if (!o.SearchText.empty()) SearchStep(false);
  FindFromCaret = true;
}

void TEditorForm::ReplaceActionExecute() {
  if (ActivePage() == nullptr) return;
  TTextReplaceDialog dialog(this);
  TEditorSearchOptions& o = EditorSearchOptions();
  PresetSearchDialog(dialog, o);
  // The replacement text and its history are handled here, as the two shared helpers cover just
  // the search fields.
  dialog.SetReplaceTextHistory(o.ReplaceTextHistory);
  dialog.SetReplaceText(o.ReplaceText);
  if (dialog.exec() != QDialog::Accepted) return;
  TakeSearchDialog(dialog, o);
  o.ReplaceText = dialog.ReplaceText();
  o.ReplaceTextHistory = dialog.ReplaceTextHistory();
  FindFromCaret = o.SearchFromCaret;
  if (!o.SearchText.empty()) SearchStep(true);
  FindFromCaret = true;
}

// Repeats the stored search without a dialog, forward and without replacing.
void TEditorForm::FindAgainActionExecute() { SearchStep(false, false); }

void TEditorForm::GoToLineActionExecute() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return;
  std::string answer = "1";
  if (!InputQuery("Go To Line", "Please enter a new line number", answer)) answer = "1";
  if (Trim(answer).empty()) return;
  int line = 0;
  if (!TryStrToInt(answer, line)) {
    ShowEditorError("Invalid value: " + answer);
    return;
  }
  TCodeEditor* memo = page->SynMemo1;
  // The entry counts from 1 and is brought into the text: in a text of 120 lines, 0 becomes 1 and
  // 5000 becomes 120. LineStart counts from 0, hence the 1 taken off below.
  const size_t target = static_cast<size_t>(std::clamp<long>(line, 1, static_cast<long>(memo->LineCount())));
  memo->SetCaret(memo->Buffer().LineStart(target - 1));
  memo->CenterCaret();
}

// Works without a page as well; an open page merely puts its path into the dialog beforehand.
void TEditorForm::ConvertActionExecute() {
  TFormatConvertOptDlg dialog(this);
  if (TInnerForm* page = ActivePage()) dialog.SetFileName(ToQString(page->FilePath));
  if (dialog.exec() != QDialog::Accepted) return;
  ConvertFile(ToStdString(dialog.FileName()), dialog.Format());
}

// Converts the text of a page, opening the file first if needed, and shows the result in a tab of
// its own. The source page is not changed.
void TEditorForm::ConvertFile(const std::string& file, TImportFormatType format) {
  if (format == gm_NONE) {
    ShowEditorError("Unknown input file type to import.");
    return;
  }
  // An already open page is preferred, so what is converted is its present text, including changes
  // not yet saved.
  TInnerForm* source = nullptr;
  for (int i = 0; i < PageCount() && source == nullptr; ++i)
    if (PageAt(i) && PageAt(i)->FilePath == file) source = PageAt(i);
  if (source == nullptr) {
    if (!IsExistingFile(file)) {
      ShowEditorError("File [" + file + "] doesn't exist!");
      return;
    }
    OpenFileInEditorAt(file, 0, 0);
    source = ActivePage();
    // LoadPage empties FilePath when reading fails, so a different path here means that there is
    // no text to convert.
    if (source == nullptr || source->FilePath != file) return;  // the failure to read was told
  }
  TStringList lines;
  const TTextBuffer& sourceText = source->SynMemo1->Buffer();
  for (size_t i = 0; i < sourceText.LineCount(); ++i) lines.emplace_back(sourceText.Line(i));
  // A final line break leaves an empty last line in the buffer; the converter does not get it.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  TFormatConvertToOrva converter(lines, format);
  converter.FileName = file;
  // Null means failure. If lines were read by then, their count tells the user where the
  // conversion stopped.
  const TStringList* converted = converter.Convert();
  if (converted == nullptr) {
    if (converter.LinesRead() > 0)
      ShowEditorError("Error: Conversion failed at line (" + std::to_string(converter.LinesRead()) + ")");
    else
      ShowEditorError("Sorry.  The file conversion failed!");
    return;
  }
  const std::string target = AskUserForSaveFileName({QStringLiteral("ORVA data=*.orv")});
  QStringList out;
  for (const std::string& l : *converted) out << ToQString(l);
  bool saved = false;
  // An empty name means that no file was chosen; the result is then only shown, not written.
  if (!target.empty()) {
    try {
      std::string text;
      for (const std::string& l : *converted) text += l + "\n";
      WriteFileAtomically(target, text);
      saved = true;
    } catch (const std::exception& e) {
      ShowEditorError(
          std::string("There was a problem saving the text file.  We suggest that you try saving to a different "
                      "location, using Save As.\r\n\r\nDetails: ") + e.what());
    }
  }
  // A saved result is opened from its file and so has a path. Otherwise it goes into a modified
  // untitled page, so that a declined or failed save does not lose the conversion.
  if (saved) OpenFileInEditorAt(target, 0, 0);
  else ShowStringsInEditor(out, QStringLiteral("Untitled"), true);
  MessageDlg("File conversion complete.  Please note that a data file may not be in the exact format that ORVA "
             "expects for importing. Therefore, you must check the converted results carefully on the screen "
             "before proceeding further.",
             mtInformation, {mbOK});
}

// Replaces the selected text with what the utility makes of it; without a selection it does
// nothing.
void TEditorForm::ApplySeqUtility(std::string (*utility)(std::string_view)) {
  TInnerForm* page = ActivePage();
  if (page == nullptr) return;
  TCodeEditor* memo = page->SynMemo1;
  if (!memo->HasSelection()) return;
  memo->InsertText(utility(memo->SelectedText()));
}

// Line and column are kept from 0 and shown from 1. The third panel also carries SearchStep's
// messages, which last until the next call.
void TEditorForm::UpdateStatusBar() {
  TInnerForm* page = ActivePage();
  if (page == nullptr) {
    for (QLabel* l : StatusPanel) l->clear();
    return;
  }
  const TCodeEditor* memo = page->SynMemo1;
  StatusPanel[0]->setText(QString::number(memo->CaretLine() + 1) + QStringLiteral(" : ") +
                          QString::number(memo->CaretColumn() + 1));
  StatusPanel[1]->setText(page->Modified() ? QStringLiteral("modified") : QString());
  StatusPanel[2]->setText(memo->OverwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

// Unforced calls do the work at most about twice a second. If the last update was 120 ms ago, the
// timer is set for the remaining 380 ms; a timer already running is left alone, so a series of
// calls ends in one late update.
void TEditorForm::ActionList1Update(bool force) {
  if (Closing) return;
  if (!force && FLastActionUpdate.isValid() && FLastActionUpdate.elapsed() < 500) {
    if (!FDeferredUpdate->isActive()) FDeferredUpdate->start(500 - static_cast<int>(FLastActionUpdate.elapsed()));
    return;
  }
  FLastActionUpdate.start();
  try {
    TInnerForm* page = ActivePage();
    // Without pages the tab widget is hidden, and the close button in its corner with it.
    PageControl1->setVisible(PageCount() > 0);
    const bool has = page != nullptr;
    for (QAction* a : {SetFontAction, ShowLineNumAction, PrintAction, CloseFileAction, FindAction, ReplaceAction,
                       FindAgainAction, GoToLineAction, SelectAllAction, SaveAsAction})
      a->setEnabled(has);
    CloseBtn->setEnabled(has);
    // Testing has first keeps the page from being used when it is null; the lines below do the
    // same.
    const bool selected = has && page->SynMemo1->HasSelection();
    for (QAction* a : {CopyAction, CutAction, DeleteBlockAction, MergeLinesItem, CleanSequenceItem, Formatby3Item,
                       Formatby10Item, ReverseCompItem})
      a->setEnabled(selected);
    FormatSeqSubmenu->setEnabled(selected);
    PasteAction->setEnabled(has && page->SynMemo1->CanPaste());
    UndoAction->setEnabled(has && page->SynMemo1->CanUndo());
    RedoAction->setEnabled(has && page->SynMemo1->CanRedo());
    SaveAction->setEnabled(has && page->Modified());
    // setChecked does not emit triggered, so this does not run ShowLineNumActionExecute.
    ShowLineNumAction->setChecked(has && page->SynMemo1->GutterVisible());
  } catch (const std::exception& e) {
    ShowEditorError(std::string("An error occurred while updating the Text Editor action list: ") + e.what());
  }
}

// Makes the window on first use and otherwise brings the existing one forward. Each call sets
// NewPageOnActivate anew, so the latest caller decides whether an empty window gets a page.
TEditorForm* ShowTextEditor(bool newPageIfEmpty) {
  if (gEditorForm == nullptr) gEditorForm = new TEditorForm;
  gEditorForm->NewPageOnActivate = newPageIfEmpty;
  gEditorForm->show();
  gEditorForm->raise();
  return gEditorForm;
}

TEditorForm* ShowTextEditorConverter() {
  TEditorForm* form = ShowTextEditor(false);
  form->ConvertActionExecute();
  return form;
}

// Puts the lines into a new page without a file behind it, so saving asks for a name. The mark is
// set after the text, so the page ends up modified in any case.
TEditorForm* ShowStringsInEditor(const QStringList& lines, const QString& title, bool showWindow) {
  TEditorForm* form = ShowTextEditor(false);
  TInnerForm* page = form->NewPage();
  page->SynMemo1->SetText(ToStdString(lines.join(QLatin1Char('\n'))));
  const QString trimmed = title.trimmed();
  // Takes off a star that came with the title, since the caption below adds one: "*notes" is kept
  // as "notes" and shown as "*notes".
  const QString name = trimmed.startsWith(QLatin1Char('*')) ? trimmed.mid(1) : title;
  page->FileName = ToStdString(name);
  page->SetModified(true);
  form->PageControl1->setTabText(form->PageControl1->indexOf(page), QStringLiteral("*") + name);
  if (showWindow) form->activateWindow();
  return form;
}

// Loads the file into a new tab and places the caret; row and col count from 1. For a blank or
// missing path the window is shown without a new page.
TEditorForm* OpenFileInEditorAt(const std::string& fileName, int row, int col) {
  TEditorForm* form = ShowTextEditor(false);
  if (Trim(fileName).empty() || !IsExistingFile(fileName)) return form;
  TInnerForm* page = form->LoadPage(fileName);
  TCodeEditor* memo = page->SynMemo1;
  const TTextBuffer& text = memo->Buffer();
  // A final line break ends the last line rather than starting another.
  long lines = static_cast<long>(text.LineCount());
  // "a\nb\n" has three lines in the buffer but counts as two here.
  if (lines > 1 && text.Line(text.LineCount() - 1).empty()) --lines;
  const long row0 = std::clamp<long>(row, 0, std::max(0L, lines - 1));
  const size_t line = static_cast<size_t>(std::max(0L, row0 - 1));
  const std::string_view bytes = text.Line(line);
  // col counts UTF-16 units from 1 and may stand one past the end of the line. Utf8Offset turns it
  // into bytes: in "éa", col 2 means one unit in, which is byte 2 because "é" takes two bytes.
  col = std::clamp(col, 1, Utf16Length(bytes) + 1);
  memo->SetCaret(text.LineStart(line) + Utf8Offset(bytes, col - 1));
  memo->CenterCaret();
  form->activateWindow();
  return form;
}

}  // namespace orva
