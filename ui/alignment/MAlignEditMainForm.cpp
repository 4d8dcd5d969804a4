// The alignment explorer window: its single instance, creation, the pages, the start dialog, the
// recent files, opening by file type and the file commands that protect unsaved work.
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MClustalRunner.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MSharedHelpers.h"
#include "core/MVersionInfo.h"
#include "core/MWindowTray.h"
#include "core/MTextFile.h"
#include "dispatch/MBrowserImportController.h"
#include "engines/alignment/MClustalW.h"
#include "fileio/loaders/MAlignmentFileLoader.h"
#include "ui/alignment/MAlignFileNames.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva {
namespace {

// Runs the alignment explorer's single window, from its creation through loading, saving and
// starting alignments to its closing. Files reach it from the open command, the recent list and
// drops, and each route goes through OpenFileInAlignmentExplorer, which first empties the window
// with ActionCloseExecute and then loads by extension. ActionSaveSessionExecute returns nothing,
// so the commands that would discard work call it and then test Modified() again: a flag still set
// means the save was cancelled or failed, and the command stops. The tab handler depends on
// FPageIndex, which holds the page shown before the change.
TAlignEditMainForm* gInstance = nullptr;
// While this differs from mrNone, Ask returns it at once and no dialog is shown. It is not reset
// after use, so one scripted answer serves every later call.
int gScriptedDataType = mrNone;

// Both closing the alignment and closing a window that holds one set this preference to false, so
// the choice not to be prompted lasts no longer than the alignment it was made for.
constexpr const char* kGeneticCodePreference = "Alignment Explorer: Do not prompt to use currently selected genetic code.";
constexpr const char* kSessionFilter = "Aln Session (*.qas *.qasx)";
constexpr const char* kImportFilter =
    "FASTA (*.fas *.fst *.fta *.fsa *.fasta *.fsta *.faa);;PAUP/MacClade (*.nexus *.nex *.nexorg);;"
    "ORVA (*.orv *.qdsx *.orva);;CLUSTAL (*.aln);;Phylip (*.phylip *.phylip2);;GCG (*.gcg);;PIR (*.pir);;"
    "NBRF (*.nbrf *.nbr);;MSF (*.msf);;IG (*.ig);;All (*)";

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
using alignfiles::BaseName;
using alignfiles::ExtensionOf;
using alignfiles::WithExtension;
bool IsTrue(const std::string& s) { return Lower(s) == "true"; }

void ShowError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

}  // namespace

// --- the data type dialog ---

TAlignmentDataTypeDlg::TAlignmentDataTypeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AlignmentDataTypeDlg");
  setWindowTitle("Data Type for Alignment");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Are you building a DNA or protein sequence alignment?", this));
  auto* box = new QDialogButtonBox(this);
  QPushButton* dna = box->addButton("&DNA", QDialogButtonBox::YesRole);
  QPushButton* protein = box->addButton("&Protein", QDialogButtonBox::NoRole);
  QPushButton* cancel = box->addButton("&Cancel", QDialogButtonBox::RejectRole);
  // done() makes the button's modal value the result of exec(), so Ask can hand it on unchanged.
  connect(dna, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(protein, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(box);
}

TAlignmentDataTypeDlg& TAlignmentDataTypeDlg::Instance() {
  // Made on the first call, so QApplication must exist by then. It is never deleted, which keeps
  // it from being destroyed after QApplication at exit.
  static TAlignmentDataTypeDlg* dlg = new TAlignmentDataTypeDlg;
  return *dlg;
}

void TAlignmentDataTypeDlg::SetScriptedAnswer(int modalResult) { gScriptedDataType = modalResult; }

int TAlignmentDataTypeDlg::Ask() {
  if (gScriptedDataType != mrNone) return gScriptedDataType;
  const int r = exec();
  // Escape and the title bar's close button end the dialog with QDialog::Rejected, not with a
  // button's value. Mapping that to mrCancel leaves callers a single value to test for a refusal.
  return r == QDialog::Rejected ? mrCancel : r;
}

// --- the instance ---

TAlignEditMainForm* GetAlignmentExplorer(bool show) {
  // The pointer is null before the first call and again once a window has closed, so a later call
  // builds a fresh window. With show false, a new window stays hidden until a load or another
  // caller shows it.
  if (!gInstance) gInstance = new TAlignEditMainForm(nullptr);
  if (show) gInstance->show();
  // Brought back from the task bar; a maximised window stays maximised.
  gInstance->setWindowState(gInstance->windowState() & ~Qt::WindowMinimized);
  return gInstance;
}

TAlignEditMainForm* AlignmentExplorerInstance() { return gInstance; }

TAlignEditMainForm::TAlignEditMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("AlignEditMainForm");
  // An accepted close also deletes the window, a little later from the event loop. Code that keeps
  // a pointer across a possible close needs a guard such as the QPointer in ShowWelcomeDialog.
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  FormCreate();
}

TAlignEditMainForm::~TAlignEditMainForm() {
  // FormDestroy
  RemoveWindowFromTray(static_cast<QWidget*>(this));
  // The ClustalW runner was given a raw pointer to FClustalWOptions. That member is declared after
  // the runners and so would be destroyed before them; resetting the runners here means none
  // outlives the settings it points to.
  FClustalW.reset();
  FMuscle.reset();
  try {
    // An exception leaving a destructor ends the program, so a failed save has to be caught here.
    if (FRecentFiles) FRecentFiles->Save();
  } catch (const std::exception&) {
    // A list that cannot be written is lost; the window closes all the same.
  }
  // The list holds this window as its menu interface, so it is released while the window's members
  // and actions still exist.
  FRecentFiles.reset();
  // closeEvent may already have cleared the pointer, and a new window may have been made before
  // this one is deleted. The test keeps a late destructor from wiping out its successor.
  if (gInstance == this) gInstance = nullptr;
}

// These accessors go through the view pointers, which are null until FormCreate has called
// CreateGrid. Being const, they protect only the pointers: the grid they return can be changed.
TAlignGrid& TAlignEditMainForm::DnaGrid() const { return FDnaView->Grid(); }
TAlignGrid& TAlignEditMainForm::ProteinGrid() const { return FProteinView->Grid(); }
TAlignGrid& TAlignEditMainForm::CurrentGrid() const { return FCurrentView->Grid(); }
bool TAlignEditMainForm::Modified() const { return DnaGrid().Modified() || ProteinGrid().Modified(); }
TAlignGridView* TAlignEditMainForm::CurrentView() const { return FCurrentView; }

// Builds one page's view inside the page's layout and wires its mouse and state callbacks to this
// window. The editable and the translated grid differ only in the switches set here; the
// translated one starts with editing and gap editing off.
TAlignGridView* TAlignEditMainForm::CreateGrid(QWidget* page, bool translationView) {
  auto* view = new TAlignGridView(page);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  TAlignGrid& g = view->Grid();
  g.AddStandardNameColumns();
  g.SetShowBGColor(true);
  g.SetUseColor(true);
  if (translationView) {
    g.SetIsTranslationView(true);
    g.SetEditEnabled(false);
    g.SetGapEditing(false);
  } else {
    g.SetGapEditing(true);
    g.SetEditEnabled(true);
    g.SetFillEnd(true);
    g.SetHighlightMotif(true);
  }
  g.AdjustSize();
  view->OnMouseDownNotify = [this] { HideSelfDrawnMenus(); };
  view->OnGridMouseDown = [this, view](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& p) { GridMouseDown(view, b, p); };
  view->OnGridMouseMove = [this, view](Qt::MouseButtons b, const QPoint& p) { GridMouseMove(view, b, p); };
  view->OnGridMouseUp = [this, view](Qt::MouseButton b, const QPoint& p) { GridMouseUp(view, b, p); };
  // Not forced, so a burst of state changes runs the enabling rules at most once per throttle
  // interval; the window's timer catches what the throttle skipped.
  view->OnStateChanged = [this] { ActionList1Update(false); };
  return view;
}

// The order matters. Both grids exist before the tab signal is connected, because adding the first
// tab already changes the current page and the handler would then meet null views. The ClustalW
// settings are made before the runner that points to them.
void TAlignEditMainForm::FormCreate() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  DataTabSheet = new QWidget;
  DataTabSheet->setObjectName("DataTabSheet");
  ProteinTabSheet = new QWidget;
  ProteinTabSheet->setObjectName("ProteinTabSheet");
  PageControl1->addTab(DataTabSheet, "DNA Sequences");
  PageControl1->addTab(ProteinTabSheet, "Translated Protein Sequences");
  // The translation tab stays hidden until RefreshSequenceTabs finds that the main grid holds
  // coding DNA.
  PageControl1->setTabVisible(1, false);
  FDnaView = CreateGrid(DataTabSheet, false);
  FDnaView->setObjectName("DnaGrid");
  FProteinView = CreateGrid(ProteinTabSheet, true);
  FProteinView->setObjectName("ProteinGrid");
  FProteinView->SetRowMoving(false);
  // The step before leaving a page runs first (the grids are as they were), then the new page's.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int now) {
    // The signal arrives after the tab has changed and carries only the new index, so the page
    // being left is taken from FPageIndex. FPageIndex is updated before the leaving step, so a
    // further page change made during that step starts from the right page.
    const int leaving = FPageIndex;
    FPageIndex = now;
    if (leaving != now && !FSkipLeaving) PageControl1Changing(leaving);
    if (now == 0) DataTabSheetShow();
    PageControl1Change();
    ActionList1Update(true);
  });

  FClustalWOptions = std::make_unique<TClustalW>();
  FClustalW = CreateAlignmentRunner("ClustalW");
  // CreateAlignmentRunner may yield no runner, hence the test. The callback captures this window,
  // which owns the runner and releases it in its destructor.
  if (FClustalW) FClustalW->OnDone = [this](bool ok) { ClustalWDone(ok); };
  // Only this runner type takes the shared settings. For any other type, or a null runner, the
  // cast gives null and the line does nothing.
  if (auto* clustal = dynamic_cast<TClustalAlignmentRunner*>(FClustalW.get())) clustal->UseSettings(FClustalWOptions.get());
  FMuscle = CreateAlignmentRunner("MUSCLE");
  if (FMuscle) FMuscle->OnDone = [this](bool ok) { MuscleDone(ok); };
  FCurrentView = FDnaView;

  setProperty("helpKeyword", "Alignment_Explorer.htm");
  setProperty("helpContext", 2000);

  CreateActions();
  CreateMenus();
  Panel1 = new QWidget(central);
  Panel1->setObjectName("Panel1");
  CreateToolBars();
  CreatePopups();
  CreateSelfDrawnMenus();
  layout->addWidget(Panel1);
  layout->addWidget(PageControl1, 1);
  // Takes the room of the hidden pages, so the tool bars stay under the menu bar.
  layout->addStretch(0);
  CreateStatusBar();
  layout->addWidget(StatusBar);

  // Recent files.
  FRecentFiles = std::make_unique<TRecentlyUsedFilesList>(GetPrivateFile(kAlignmentExplorerMruFilesName, false),
                                                          static_cast<IRecentFilesMenu*>(this));
  setWindowTitle(ToQString(GetShortProgramName() + ": Alignment Explorer"));
  FLastActionUpdate = QDateTime::currentMSecsSinceEpoch();
  FLastFolder = ToQString(GetInitialDir(GetMyDocumentsDir()));

  FUpdateTimer = new QTimer(this);
  // Matches the throttle of ActionList1Update, so each tick can do a real run and picks up changes
  // that raised no event.
  FUpdateTimer->setInterval(300);
  connect(FUpdateTimer, &QTimer::timeout, this, [this] { ActionList1Update(false); });
  FUpdateTimer->start();
  ActionList1Update(true);
  resize(900, 560);
}

TMenuItemHandle TAlignEditMainForm::CreateMenuItem(const std::string& caption, const std::string& hint) {
  auto* item = new QAction(ToQString(caption), this);
  item->setToolTip(ToQString(hint));
  item->setStatusTip(ToQString(hint));
  // RecentlyUsedFilesItemClick reads the path to open from this data, so the hint must be the
  // file's full path and not just descriptive text.
  item->setData(ToQString(hint));
  connect(item, &QAction::triggered, this, [this, item] { RecentlyUsedFilesItemClick(item); });
  if (DataRecentlyUsedFilesSessionsItem) DataRecentlyUsedFilesSessionsItem->addAction(item);
  return item;
}

void TAlignEditMainForm::DropMenuItem(TMenuItemHandle item) {
  auto* a = static_cast<QAction*>(item);
  if (DataRecentlyUsedFilesSessionsItem) DataRecentlyUsedFilesSessionsItem->removeAction(a);
  // Deletion is deferred because the list may drop an entry while that entry's own triggered
  // signal is still being handled, for example when opening a recent file changes the list.
  a->deleteLater();
}

void TAlignEditMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormActivate();
  // With nothing loaded or requested, only the bars are shown. The opening code sets
  // FDataRequested before it shows the window, so its pages are not hidden here.
  if (!FDataRequested && DnaGrid().IsEmpty()) PageControl1->hide();
  AddWindowToTray(static_cast<QWidget*>(this));
}

void TAlignEditMainForm::RefreshSequenceTabs() {
  // The first page holds the main grid whatever its data type, so its caption follows the data.
  // The second tab appears only when there is something to translate.
  PageControl1->setTabText(0, DnaGrid().IsDNA() ? "DNA Sequences" : "Protein Sequences");
  show();
  PageControl1->setTabVisible(1, DnaGrid().IsProteinCoding());
  DnaGrid().AdjustSize();
  ProteinGrid().AdjustSize();
  FDnaView->Refresh();
  FProteinView->Refresh();
  PageControl1->setCurrentIndex(0);
  PageControl1->show();
}

// Only narrows the column, never widens it. The limit is a share of the window's current width,
// cut to a whole number: 65 percent of 900 pixels gives 585, so a column of 700 shrinks to 585 and
// one of 200 stays as it is.
void TAlignEditMainForm::LimitNameColumnWidth(int percent) {
  const int limit = static_cast<int>(percent / 100.0 * width());
  if (DnaGrid().ColWidth(0) > limit) DnaGrid().SetColWidth(0, limit);
  FDnaView->Refresh();
}

bool TAlignEditMainForm::ReportNotImplemented() {
  ShowError("Not yet implemented");
  return false;
}

void TAlignEditMainForm::ClearGrids() {
  DnaGrid().Clear();
  ProteinGrid().Clear();
  FDnaView->Refresh();
  FProteinView->Refresh();
}

// --- opening ---

TAlignEditMainForm* OpenFileInAlignmentExplorer(const std::string& fileName) {
  TAlignEditMainForm* w = GetAlignmentExplorer(false);
  if (w->Aligning()) {
    ShowError("A sequence alignment is currently in progress. You must cancel that alignment or wait for it to "
              "complete before opening another alignment file");
    return nullptr;
  }
  // Set before anything can show the window, since showEvent hides the pages of an empty grid for
  // which no data was requested.
  w->SetDataRequested(true);
  w->ActionCloseExecute();
  // ActionCloseExecute reports no result; sequences still in the grid are the sign that the user
  // cancelled or the save failed. The window is returned rather than null, so callers do not
  // report this as a failed load.
  if (!w->DnaGrid().IsEmpty()) return w;  // the close was cancelled
  const std::string ext = ExtensionOf(fileName);
  if (ext == ".qas" || ext == ".qasx") {
    try {
      w->RestoreSession(fileName);
    } catch (const std::exception& e) {
      ShowError(std::string("Oh no! An error has occurred: ") + e.what());
      return nullptr;
    }
  } else if (ext == ".orv") {
    // A false result skips AfterLoad here. When the loader is only waiting for its options,
    // LoaderDone takes over the rest.
    if (!w->LoadOrvaFile(fileName, true)) return nullptr;
  } else if (ext == ".qdsx") {
    return nullptr;
  } else if (ext == ".blast") {
    // A saved page of search results: the web-page importer adds what it finds and shows it.
    std::string text;
    if (!ReadTextFile(fileName, text)) {
      ShowError("Oh no! An error has occurred: cannot read " + fileName);
      return nullptr;
    }
    // Returns without AfterLoad, so this path does not set the caption, session name or recent
    // files. When the file came through ActionOpenFileExecute, the session name and the recent
    // entry were already set there.
    ImportSequencesFromText(SplitLines(text));
    return w;
  } else if (!w->ImportSequenceFile(fileName, true)) {
    // The error has been shown, so the window is returned instead of null; FormDropFiles would
    // otherwise report the same file a second time.
    ShowError("Oh no! Failed to load sequence data file. Please check that the file format is correct");
    return w;
  }
  w->AfterLoad(fileName);
  return w;
}

void TAlignEditMainForm::AfterLoad(const std::string& fileName) {
  FDataRequested = true;
  // The session takes the loaded file's name with the session extension, so a first save after an
  // import proposes a session file and not the imported one.
  FSessionFileName = WithExtension(fileName, ".qas");
  FSaveDialogName = ToQString(FSessionFileName);
  FOpenDialogName = ToQString(fileName);
  FLastFolder = ToQString(GetInitialDir(std::filesystem::path(fileName).parent_path().string()));
  AddToExplorerRecentFiles(fileName);
  ShowLoadedPages();
  setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer (" + BaseName(fileName) + ")")));
  ActionList1Update(true);
}

void TAlignEditMainForm::ShowLoadedPages() {
  RefreshSequenceTabs();
  PageControl1->setCurrentIndex(0);
  PageControl1->show();
  LimitNameColumnWidth(65);
  FDnaView->Refresh();
  FDnaView->setFocus();
}

void TAlignEditMainForm::AddToExplorerRecentFiles(const std::string& fileName) {
  // A file already listed is left where it is, so opening it again does not add a duplicate. This
  // also makes the second call harmless when both ActionOpenFileExecute and AfterLoad add the same
  // file.
  if (FRecentFiles->HasFile(fileName)) return;
  FRecentFiles->Add(fileName);
}

void TAlignEditMainForm::RecentlyUsedFilesItemClick(QAction* item) {
  const std::string path = ToStdString(item->data().toString());
  if (std::filesystem::exists(path)) {
    OpenFileInAlignmentExplorer(path);
    return;
  }
  ShowError("Uh oh! Cannot find the file specified: " + path);
  // The file has gone, so its entry is removed from the menu and the list. The loop runs over a
  // copy of the action list, so removal does not disturb it, and deletion waits because the entry
  // found is normally the one whose click is being handled.
  for (QAction* a : DataRecentlyUsedFilesSessionsItem->actions())
    if (ToStdString(a->data().toString()) == path) {
      DataRecentlyUsedFilesSessionsItem->removeAction(a);
      FRecentFiles->RemoveByMenuItem(a);
      a->deleteLater();
      break;
    }
}

// An empty result means the user cancelled, and callers stop on it. For saving, a file that does
// not exist yet is accepted; for opening, it must exist.
QString TAlignEditMainForm::AskFileName(const QString& title, const QString& filter, const QString& name, bool save) {
  if (OnAskFileName) return OnAskFileName(title, filter, name, save);
  QFileDialog dlg(this, title, FLastFolder, filter);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!name.isEmpty()) dlg.selectFile(name);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

void TAlignEditMainForm::ActionNewFileExecute() {
  if (FAligning) {
    ShowError("A sequence alignment is currently in progress. You must cancel that alignment before creating a new file");
    return;
  }
  if (!DnaGrid().IsEmpty() &&
      MessageDlg("Are you creating a new data set?", mtConfirmation, {mbYes, mbCancel}, 0, "", mrYes) != mrYes)
    return;
  if (Modified()) {
    const TModalResult r = MessageDlg("Save the current alignment session to file (recommended)?", mtConfirmation,
                                      {mbYes, mbNo, mbCancel}, 0, "", mrNo);
    if (r == mrCancel) return;
    if (r == mrYes) {
      ActionSaveSessionExecute();
      // The check covers both a cancelled file dialog and a failed write.
      if (Modified()) return;  // not saved: keep the alignment
    }
  }
  const int type = TAlignmentDataTypeDlg::Instance().Ask();
  if (type == mrCancel) {
    close();
    return;
  }
  DnaGrid().SetIsDNA(type == mrYes);
  DnaGrid().SetIsProteinCoding(true);
  FDataRequested = true;
  DnaGrid().Clear();
  ProteinGrid().Clear();
  DnaGrid().InsertBlankSequence();
  // Inserting the blank sequence is not the user's work. Without this, closing an untouched new
  // alignment would ask to save it.
  DnaGrid().SetModified(false);
  RefreshSequenceTabs();
  setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer")));
  // With all three names empty, ActionSaveSessionExecute finds nothing to propose, so the new
  // alignment is not offered the previous one's file name.
  FSessionFileName.clear();
  FExportFileName.clear();
  FSaveDialogName.clear();
  ActionList1Update(true);
}

// The action is passed only as a marker: ActionOpenFileExecute compares it with the named actions
// to choose the file filter.
void TAlignEditMainForm::OpenAlignmentSessionItemClick() { ActionOpenFileExecute(Action("OpenAlignmentSessionItem")); }
void TAlignEditMainForm::ImportFromFileItemClick() { ActionOpenFileExecute(Action("ImportFromFileItem")); }

void TAlignEditMainForm::ActionOpenFileExecute(QAction* sender) {
  if (FAligning) {
    ShowError("A sequence alignment is currently in progress. To open another file, you must cancel that alignment or "
              "wait for it to finish");
    return;
  }
  if (!DnaGrid().IsEmpty() && Modified()) {
    const TModalResult r =
        MessageDlg("Save the current alignment session to file?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0, "", mrNo);
    if (r == mrYes) {
      ActionSaveSessionExecute();
      if (Modified()) return;
    } else if (r == mrCancel) {
      RemoveWindowFromTray(static_cast<QWidget*>(this));
      return;
    }
  }
  QString filter;
  if (sender == Action("OpenAlignmentSessionItem"))
    filter = kSessionFilter;
  else if (sender == Action("ImportFromFileItem"))
    filter = kImportFilter;
  else
    filter = QString(kImportFilter) + ";;" + kSessionFilter;
  const QString file = AskFileName("Open a File", filter, {}, false);
  if (file.isEmpty()) return;
  const std::string name = ToStdString(file);
  // Some opening paths return before AfterLoad, so the session name and the recent entry are also
  // set here. Where AfterLoad does run, it sets the same name again.
  FSessionFileName = WithExtension(name, ".qas");
  AddToExplorerRecentFiles(name);
  // The alignment was saved or given up above: the load replaces it without asking again.
  DnaGrid().SetModified(false);
  ClearGrids();
  OpenFileInAlignmentExplorer(name);
}

void TAlignEditMainForm::ActionSaveSessionExecute() {
  // The proposed name comes from the first source available: the current session, then the last
  // export, then the name remembered from an earlier dialog. The last two are given the session
  // extension, and only the file name is used, not its folder.
  const QString remembered = QFileInfo(FSaveDialogName).fileName();
  QString proposed;
  if (!FSessionFileName.empty())
    proposed = ToQString(BaseName(FSessionFileName));
  else if (!FExportFileName.empty())
    proposed = ToQString(BaseName(WithExtension(FExportFileName, ".qas")));
  else if (!remembered.isEmpty())
    proposed = ToQString(BaseName(WithExtension(ToStdString(remembered), ".qas")));
  const QString chosen = AskFileName("Save Alignment Session", kSessionFilter, proposed, true);
  if (chosen.isEmpty()) return;
  // Returning to the main page runs the tab handler, which brings changes made on the translated
  // page into the main grid before it is saved.
  if (PageControl1->currentIndex() == 1) PageControl1->setCurrentIndex(0);
  // The extension is set whatever the user typed, so the name kept for the session and caption is
  // the one actually written.
  const std::string file = WithExtension(ToStdString(chosen), ".qas");
  if (SaveSession(file)) {
    FSessionFileName = file;
    FSaveDialogName = ToQString(file);
    setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer (" + BaseName(file) + ")")));
  } else {
    FSaveDialogName = remembered;
  }
  FLastFolder = ToQString(GetInitialDir(std::filesystem::path(file).parent_path().string()));
  AddToExplorerRecentFiles(file);
}

// Closes the alignment, not the window. On Cancel or a failed save it returns with the grid
// untouched, and OpenFileInAlignmentExplorer relies on that to notice the refusal.
void TAlignEditMainForm::ActionCloseExecute() {
  if (Modified()) {
    const TModalResult r =
        MessageDlg("Save the current alignment session to file?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0, "", mrNo);
    if (r == mrCancel) return;
    if (r == mrYes) {
      ActionSaveSessionExecute();
      if (Modified()) return;
    }
  }
  ClearGrids();
  DnaGrid().SetModified(false);
  PageControl1->setCurrentIndex(0);
  PageControl1->hide();
  setWindowTitle(ToQString(FormatWindowCaption("Alignment Explorer")));
  SetMenuPreference(kGeneticCodePreference, false, "");
  ActionList1Update(true);
}

// An empty grid closes without a question. Otherwise unsaved work is offered for saving, and
// Cancel or a failed save ignores the event so that the window lives on. FBusy is set first and
// cleared only on those two refusals; after an accepted close it stays set.
void TAlignEditMainForm::closeEvent(QCloseEvent* event) {
  FBusy = true;
  if (DnaGrid().IsEmpty()) {
    event->accept();
    return;
  }
  if (Modified()) {
    const TModalResult r = MessageDlg(
        "Closing Alignment Explorer. Would you like to save the current alignment session to file?", mtConfirmation,
        {mbYes, mbNo, mbCancel}, 0, "Save Changes?", mrNo);
    if (r == mrCancel) {
      FBusy = false;
      event->ignore();
      return;
    }
    if (r == mrYes) {
      ActionSaveSessionExecute();
      if (Modified()) {
        // Not saved: the window and its alignment stay.
        FBusy = false;
        event->ignore();
        return;
      }
    }
    hide();
  }
  SetMenuPreference(kGeneticCodePreference, false, "");
  // Deletion comes later than this event, so the pointer is cleared now. A request for the
  // explorer in between then builds a new window instead of returning this one.
  if (gInstance == this) gInstance = nullptr;
  event->accept();
}

void TAlignEditMainForm::ActionExitExecute() { close(); }

// --- the start dialog ---

void TAlignEditMainForm::ShowWelcomeDialog() {
  try {
    hide();
    IHtmlOptionsDialog& dlg = HtmlOptionsDialog();
    dlg.Reset();
    dlg.SetOnDialogClosed([this] { EditAlignWelcomeMessageCancelled(); });
    THtmlOptionsPage page;
    page.PageName = "Private\\OptionsDialogs\\orva_web_dialogs\\edit_build_alignment.html";
    page.HelpContext = 2014;
    page.ClientHeight = 210;
    page.ClientWidth = 380;
    page.Caption = "Alignment Editor";
    page.RequestName = "visitdomproc-align-edit-welcome-options";
    // The reply arrives after this method has returned, and the window may have been deleted by
    // then. The guarded pointer becomes null in that case and the reply is dropped.
    QPointer<TAlignEditMainForm> self(this);
    dlg.LoadOptionsDialog(page, [self](const TProcessMessage& reply) {
      if (self) self->ProcessEditAlignWelcomeMessage(reply);
    });
  } catch (const std::exception& e) {
    ShowError(std::string("An error has occured: ") + e.what());
  }
}

// The first reply value is either an error text or the first of three flags, so it is checked for
// an error before the window is shown. The flags are tested in order and the first true one wins:
// "false", "true", "false" opens a session, and three times "false" raises the error.
void TAlignEditMainForm::ProcessEditAlignWelcomeMessage(const TProcessMessage& reply) {
  try {
    HtmlOptionsDialog().HideDialog();
    HtmlOptionsDialog().SetOnDialogClosed(nullptr);
    const std::string a0 = reply.GetString(0);
    if (a0.find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(a0);
    show();
    if (IsTrue(a0))
      ActionNewFileExecute();
    else if (IsTrue(reply.GetString(1)))
      ActionOpenFileExecute(Action("OpenAlignmentSessionItem"));
    else if (IsTrue(reply.GetString(2)))
      ActionOpenFileExecute(Action("ImportFromFileItem"));
    else
      throw EOrvaError("BUG! invalid alignment command");
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error has occurred: ") + e.what());
  }
}

// The window stays hidden, as ShowWelcomeDialog left it, and only its tray entry is removed.
void TAlignEditMainForm::EditAlignWelcomeMessageCancelled() { RemoveWindowFromTray(static_cast<QWidget*>(this)); }

// --- drops, keys and help ---

void TAlignEditMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TAlignEditMainForm::dropEvent(QDropEvent* event) {
  QStringList files;
  // dragEnterEvent accepts any drag that carries URLs, so the ones that are not local files are
  // dropped here.
  for (const QUrl& u : event->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  event->acceptProposedAction();
  FormDropFiles(files);
}

// Files are opened one after another, and each opening first closes the alignment before it, so
// after several successful drops the last file is the one shown. The first failure is reported and
// the remaining files are skipped.
void TAlignEditMainForm::FormDropFiles(const QStringList& fileNames) {
  for (const QString& f : fileNames) {
    const std::string name = ToStdString(f);
    try {
      if (!std::filesystem::exists(name)) throw EOrvaError("file not found");
      if (!OpenFileInAlignmentExplorer(name)) throw EOrvaError("The file could not be retrieved in Alignment Explorer.");
    } catch (const std::exception& e) {
      ShowError("An error occurred when loading the alignment file -" + BaseName(name) + "- : " + e.what());
      return;
    }
  }
}

void TAlignEditMainForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    FormHelp(property("helpContext").toInt());
    return;
  }
  const QString t = event->text();
  // Accepts the visible ASCII characters 33 to 126, so "A" (65) passes while space (32) and
  // control characters go to the base class. Keys with Ctrl or Alt are left out so that they still
  // work as commands.
  if (t.size() == 1 && t[0].unicode() > 32 && t[0].unicode() < 127 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    FormKeyPress(static_cast<char>(t[0].unicode()));
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TAlignEditMainForm::FormKeyPress(char key) {
  // Typing starts an alignment only in an empty window, where the key becomes the first residue of
  // a new sequence. With data present the key is swallowed here without effect.
  if (!DnaGrid().IsEmpty()) return;
  DnaGrid().InsertBlankSequence();
  DnaGrid().InsertBases(0, 1, std::string(1, key));
  DnaGrid().UpdateColCount();
  FDataRequested = true;
  RefreshSequenceTabs();
  Repaint();
}

bool TAlignEditMainForm::FormHelp(int helpContext) {
  try {
    const std::string page = MapHelpContextToPage(helpContext);
    // A help context without a page of its own falls back to the window's general help page.
    BrowserWindows().ShowHelpPage(page.empty() ? ToStdString(property("helpKeyword").toString()) : page);
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error occurred when initializing the help browser: ") + e.what());
  }
  // The result is true even after an error, because the user has already been told about it.
  return true;
}

void TAlignEditMainForm::ActionShowHelpExecute() {
  try {
    BrowserWindows().ShowHelpPage(ToStdString(property("helpKeyword").toString()));
  } catch (const std::exception& e) {
    ShowError(std::string("Oh no! An error occurred when initializing the help browser: ") + e.what());
  }
}

void TAlignEditMainForm::Repaint() {
  FDnaView->Refresh();
  FProteinView->Refresh();
}

}  // namespace orva
