/*
 * Shows one sequencing trace in a window of its own, with menus, a toolbar and zoom sliders, and
 * lets the user mask, search, export and print it. The actions are built first from a table; menus
 * and toolbar look them up by name, and their handlers run inside one wrapper that reports
 * exceptions and refreshes the enabled states. The handlers work on the model inside TraceEdit,
 * whose Moved and Changed signals lead back to the same refresh. Functions at the end create
 * further editor windows, which free themselves when closed.
 */
#include "ui/alignment/MTraceEditForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"
#include "core/MWindowTray.h"
#include "data/MD_Sequences.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TTraceEdit.h"
#include "ui/core/TZk5MainMenu.h"

namespace orva {

namespace {


QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Names the file without its folder to keep the message short.
void ShowOpenFailure(const std::string& path) {
  MessageDlg("Invalid file format. '" + S(QFileInfo(Q(path)).fileName()) + "' file could not be opened.", mtError,
             {mbOK});
}

void ShowError(const std::exception& e) { MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK}); }

// A part that an action lacks is an empty string, not null: CreateActions tests the first
// character of Shortcut, Hint and Icon.
struct TActionDef {
  const char* Name;
  const char* Caption;
  const char* Shortcut;
  const char* Hint;
  const char* Icon;
};

// Every action in creation order: design name, caption, shortcut, hint, picture.
const TActionDef kTraceActions[] = {
    {"ActionOpenInNewWindow", "Open File in New Window", "", "Open file in a new window", "window-new"},
    {"ActionOpen", "Open File", "Ctrl+O", "Open ABI or Staden file", "document-open"},
    {"ActionSave", "Save File", "Ctrl+S", "Save as Staden file", "document-save"},
    {"ActionPrint", "Print", "Ctrl+P", "Print unmarked trace data.", "document-print"},
    {"ActionAddToAlnExplorer", "Add to AlnExplorer", "Ctrl+A", "Add unmasked sequence to Alignment Explorer", "list-add"},
    {"ActionExportFasta", "Export FASTA File", "Ctrl+E", "", "document-export"},
    {"ActionExit", "Exit", "", "", "application-exit"},
    {"ActionUndo", "Undo", "Ctrl+Z", "Undo the last edit action", "edit-undo"},
    {"ActionCopyFasta", "FASTA format", "Ctrl+B", "Copy unmasked sequence and its name to Clipboard in FASTA format", ""},
    {"ActionCopyText", "Plain Text", "Ctrl+C", "Copy unmasked sequence to Clipboard", "edit-copy"},
    {"ActionCopyImage", "Trace Image in Window", "", "", ""},
    {"ActionMaskUpstream", "Mask Upstream", "", "Mask upstream of the cursor", "go-first"},
    {"ActionMaskDownstream", "Mask Downstream", "", "Mask downstream of the cursor", "go-last"},
    {"ActionReverseComplement", "Reverse Complement", "", "Reverse complement sequence", "object-flip-horizontal"},
    {"ActionFind", "Find", "Ctrl+F", "Find the first position of the specified sequence.", "edit-find"},
    {"ActionFindNext", "Find Next", "F3", "Find the next specified sequence from cursor", "go-down-search"},
    {"ActionFindPrev", "Find Previous", "Shift+F3", "Find the previous specified sequence from cursor", "go-up-search"},
    {"ActionNextN", "Next N", "Ctrl+N", "Jump to next N site from cursor", "go-next"},
    {"ActionFindInFile", "Open New File and Find", "", "Find the specified sequence in a separate file.", "edit-find-project"},
    {"ActionBlast", "Do BLAST Search", "", "Do BLAST search for the specified sequence.", "globe"},
    {"ActionFont", "Font", "", "Select font for sequence", ""},
    {"ActionLineWidth1", "1 pixel", "", "", ""},
    {"ActionLineWidth2", "2 pixels", "", "", ""},
    {"ActionLineWidth3", "3 pixels", "", "", ""},
    {"ActionHelpContents", "&Contents", "", "", ""},
};

}  // namespace


std::string TraceEditorCaption(const std::string& fileName) { return "TraceEditor (" + fileName + ")"; }

// The order of these calls is fixed. Menus and toolbar look up the actions, CreateLayout loads the
// finished MainMenu, and ActionListUpdate needs TraceEdit and both sliders.
TTraceEditForm::TTraceEditForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TraceEditForm");
  // The window frees itself when it is closed, so callers hold no ownership of a form that has
  // been shown. A form dropped before that has to be deleted by hand.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::Window);
  setMinimumSize(665, 246);
  resize(665, 246);
  setWindowTitle(Q(GetShortProgramName() + ": Trace Data Viewer/Editor"));
  CreateActions();
  CreateMenus();
  CreateLayout();
  AddWindowToTray(static_cast<QWidget*>(this));
  ActionListUpdate();
}

// Takes back the tray entry made under the same pointer, which would otherwise dangle.
TTraceEditForm::~TTraceEditForm() { RemoveWindowFromTray(static_cast<QWidget*>(this)); }

void TTraceEditForm::CreateActions() {
  for (const TActionDef& d : kTraceActions) {
    auto* a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(d.Name);
    if (*d.Shortcut) {
      a->setShortcut(QKeySequence(QString::fromUtf8(d.Shortcut)));
      // The shortcut works only while this window is active, so several open editors do not
      // compete for the same keys.
      a->setShortcutContext(Qt::WindowShortcut);
    }
    if (*d.Hint) {
      a->setToolTip(QString::fromUtf8(d.Hint));
      a->setStatusTip(QString::fromUtf8(d.Hint));
    }
    if (*d.Icon) a->setIcon(QIcon(QString(":/trace/breeze/%1.svg").arg(d.Icon)));
    // Attaching the action to the window makes its shortcut work without a visible menu or button
    // that holds it.
    addAction(a);
    FActions.insert(d.Name, a);
    FActionOrder << d.Name;
  }
  // Wraps a handler so that open menus close before it can show a dialog, an exception does not
  // escape into Qt's event loop, and the enabled states are refreshed even after a failure. The
  // menu pointer is tested because the connections are made before CreateLayout builds the menu.
  auto on = [this](const char* name, std::function<void()> run) {
    connect(FActions.value(name), &QAction::triggered, this, [this, run] {
      if (FDrawnMainMenu) FDrawnMainMenu->CloseAllMenus();
      try {
        run();
      } catch (const std::exception& e) {
        ShowError(e);
      }
      ActionListUpdate();
    });
  };
  on("ActionOpenInNewWindow", [] {
    if (TTraceEditForm* w = NewTraceEditorFromDialog()) w->show();
  });
  on("ActionOpen", [this] { ActionOpenExecute(); });
  on("ActionSave", [this] { ActionSaveExecute(); });
  on("ActionPrint", [this] { ActionPrintExecute(); });
  on("ActionAddToAlnExplorer", [this] { ActionAddToAlignmentExplorerExecute(); });
  on("ActionExportFasta", [this] { ActionExportExecute(); });
  // Goes through closeEvent, so unsaved edits are asked about here as well.
  on("ActionExit", [this] { close(); });
  on("ActionUndo", [this] { ActionUndoExecute(); });
  on("ActionCopyFasta", [this] { TraceEdit->Model().CopyFASTAToClipboard(); });
  on("ActionCopyText", [this] { ActionCopyPlainTextExecute(); });
  on("ActionCopyImage", [this] { ActionCopyImageExecute(); });
  on("ActionMaskUpstream", [this] { TraceEdit->Model().MaskLeft(); });
  on("ActionMaskDownstream", [this] { TraceEdit->Model().MaskRight(); });
  on("ActionReverseComplement", [this] { TraceEdit->Model().ReverseComplement(); });
  on("ActionFind", [this] { ActionFindExecute(); });
  on("ActionFindNext", [this] { ActionFindNextExecute(); });
  on("ActionFindPrev", [this] { ActionFindPrevExecute(); });
  on("ActionNextN", [this] { ActionNextNExecute(); });
  on("ActionFindInFile", [this] { ActionFindInFileExecute(); });
  on("ActionBlast", [this] { ActionBlastExecute(); });
  on("ActionFont", [this] { ActionFontExecute(); });
  // An action group is exclusive by default, so checking one width unchecks the others.
  auto* widths = new QActionGroup(this);
  // The names are composed from the number, so the table must hold an entry for each width: 2
  // finds ActionLineWidth2. The handler captures w by value, since the loop variable is gone when
  // it runs.
  for (int w = 1; w <= 3; ++w) {
    QAction* a = FActions.value(QString("ActionLineWidth%1").arg(w));
    a->setCheckable(true);
    widths->addAction(a);
    on(qPrintable(a->objectName()), [this, w] { SetLineWidth(w); });
  }
  FActions.value("ActionLineWidth1")->setChecked(true);
  on("ActionHelpContents", [this] { ShowHelp(false); });
}

void TTraceEditForm::CreateMenus() {
  MainMenu = new QMenu(this);
  MainMenu->setObjectName("MainMenu");
  auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (QString(n) == "-")
        m->addSeparator();
      else
        m->addAction(FActions.value(n));
    }
  };
  QMenu* data = MainMenu->addMenu("&Data");
  data->setObjectName("DataMenu");
  add(data, {"ActionOpenInNewWindow", "ActionOpen", "ActionSave", "ActionPrint"});
  // Two items keep a caption of their own; their action runs them and enables them.
  auto ownCaption = [this](QMenu* m, const char* name, const char* caption, const char* action) {
    // The item triggers the shared action instead of a handler of its own, so the wrapper's error
    // report and refresh apply to it too. The second connection copies the enabled state when the
    // action changes.
    QAction* item = m->addAction(caption);
    item->setObjectName(name);
    QAction* a = FActions.value(action);
    connect(item, &QAction::triggered, a, &QAction::trigger);
    connect(a, &QAction::changed, item, [item, a] { item->setEnabled(a->isEnabled()); });
  };
  ownCaption(data, "AddToAlnExplorerItem", "Add to Alignment Explorer", "ActionAddToAlnExplorer");
  add(data, {"ActionExportFasta", "-", "ActionExit"});
  QMenu* edit = MainMenu->addMenu("&Edit");
  edit->setObjectName("EditMenu");
  add(edit, {"ActionUndo"});
  QMenu* copy = edit->addMenu("Copy");
  copy->setObjectName("CopyMenu");
  add(copy, {"ActionCopyFasta", "ActionCopyText", "ActionCopyImage"});
  add(edit, {"-", "ActionMaskUpstream", "ActionMaskDownstream", "-", "ActionReverseComplement"});
  QMenu* search = MainMenu->addMenu("&Search");
  search->setObjectName("SearchMenu");
  add(search, {"ActionFind", "ActionFindNext", "ActionFindPrev", "ActionNextN", "-"});
  ownCaption(search, "FindInFileItem", "Find in File", "ActionFindInFile");
  add(search, {"ActionBlast"});
  QMenu* display = MainMenu->addMenu("D&isplay");
  display->setObjectName("DisplayMenu");
  add(display, {"ActionFont"});
  QMenu* widths = display->addMenu("Line Width");
  widths->setObjectName("LineWidthMenu");
  add(widths, {"ActionLineWidth1", "ActionLineWidth2", "ActionLineWidth3"});
  QMenu* help = MainMenu->addMenu("&Help");
  help->setObjectName("HelpMenu");
  add(help, {"ActionHelpContents"});
}

void TTraceEditForm::CreateLayout() {
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  FDrawnMainMenu = new TZk5MainMenu(central);
  FDrawnMainMenu->setObjectName("DrawnMainMenu");
  // MainMenu has to be filled before this call, as the drawn menu is loaded from it.
  FDrawnMainMenu->LoadMainMenu(MainMenu);
  v->addWidget(FDrawnMainMenu);
  auto* bevel = new QFrame(central);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  v->addWidget(bevel);

  auto* top = new QWidget(central);
  top->setFixedHeight(31);
  auto* th = new QHBoxLayout(top);
  th->setContentsMargins(0, 0, 0, 0);
  th->setSpacing(0);
  ToolBar = new QToolBar(top);
  ToolBar->setObjectName("ToolBar1");
  ToolBar->setIconSize(QSize(20, 20));
  ToolBar->setStyleSheet(
      "QToolBar { background: white; border: 0; spacing: 0; padding: 0; }"
      " QToolButton { margin: 0; padding: 1px; min-width: 26px; max-width: 26px; min-height: 26px; max-height: 26px; }");
  for (const char* n : {"ActionOpenInNewWindow", "ActionOpen", "ActionSave", "ActionPrint", "ActionAddToAlnExplorer", "-",
                        "ActionUndo", "ActionMaskUpstream", "ActionMaskDownstream", "ActionReverseComplement", "-",
                        "ActionFind", "ActionFindNext", "ActionFindPrev", "ActionNextN", "-", "ActionFindInFile",
                        "ActionBlast"}) {
    if (QString(n) == "-")
      ToolBar->addSeparator();
    else
      ToolBar->addAction(FActions.value(n));
  }
  th->addWidget(ToolBar, 1);
  HorzTrackBar = new QSlider(Qt::Horizontal, top);
  HorzTrackBar->setObjectName("HorzTrackBar");
  HorzTrackBar->setToolTip("Control wave length");
  // One step is a quarter of the horizontal scale: 1 stands for 0.25, the starting 4 for 1.0 and
  // 10 for 2.5. HorzTrackBarChange and ActionListUpdate must keep the same factor.
  HorzTrackBar->setRange(1, 10);
  HorzTrackBar->setValue(4);
  HorzTrackBar->setPageStep(1);
  HorzTrackBar->setMinimumWidth(123);
  HorzTrackBar->setMaximumWidth(151);
  HorzTrackBar->setTickPosition(QSlider::TicksBelow);
  th->addWidget(HorzTrackBar);
  auto* spacer = new QWidget(top);
  spacer->setFixedWidth(31);
  th->addWidget(spacer);
  v->addWidget(top);

  auto* body = new QWidget(central);
  auto* bh = new QHBoxLayout(body);
  bh->setContentsMargins(0, 0, 0, 0);
  bh->setSpacing(0);
  TraceEdit = new TTraceEdit(body);
  TraceEdit->setObjectName("TraceEdit");
  TraceEdit->Model().EditEnabled = true;
  TraceEdit->SetColor(Qt::white);
  bh->addWidget(TraceEdit, 1);
  auto* right = new QWidget(body);
  right->setFixedWidth(31);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 4, 0, 4);
  VertTrackBar = new QSlider(Qt::Vertical, right);
  VertTrackBar->setObjectName("VertTrackBar");
  VertTrackBar->setToolTip("Control wave height");
  // The position falls as the waves grow: the scale is (11 - position) * 0.5, so 10 stands for
  // 0.5, the starting 9 for 1.0 and 1 for 5.0.
  VertTrackBar->setRange(1, 10);
  VertTrackBar->setValue(9);
  VertTrackBar->setPageStep(1);
  // A vertical Qt slider has its minimum at the bottom; inverted, position 1 with the tallest
  // waves sits at the top.
  VertTrackBar->setInvertedAppearance(true);
  VertTrackBar->setMinimumHeight(123);
  VertTrackBar->setMaximumHeight(151);
  VertTrackBar->setTickPosition(QSlider::TicksLeft);
  rv->addWidget(VertTrackBar);
  rv->addStretch(1);
  bh->addWidget(right);
  v->addWidget(body, 1);
  setCentralWidget(central);
  statusBar()->setSizeGripEnabled(true);

  // Connected only after the starting values are set, so building the layout does not run the zoom
  // handlers.
  connect(HorzTrackBar, &QSlider::valueChanged, this, [this](int p) { HorzTrackBarChange(p); });
  connect(VertTrackBar, &QSlider::valueChanged, this, [this](int p) { VertTrackBarChange(p); });
  // A move also brings the selection or the cursor into view, while a change of content below only
  // refreshes the states.
  connect(TraceEdit, &TTraceEdit::Moved, this, [this] {
    if (TraceEdit->Model().SelStart() >= 0 || TraceEdit->Model().CursorX() >= 0) ScrollToSelection();
    ActionListUpdate();
  });
  connect(TraceEdit, &TTraceEdit::Changed, this, [this] { ActionListUpdate(); });
  TraceEdit->setFocus();
}

// Derives the states from the model and FindString alone, so it can be called after any operation,
// in any order. Code that sets FindString directly has to call it afterwards to enable Find Next
// and Find Previous.
void TTraceEditForm::ActionListUpdate() {
  const TTraceEditModel& m = TraceEdit->Model();
  const bool trace = !m.IsEmpty();
  const bool selected = m.HasSelection();
  auto enable = [this](const char* name, bool on) { FActions.value(name)->setEnabled(on); };
  for (const char* n : {"ActionSave", "ActionPrint", "ActionAddToAlnExplorer", "ActionExportFasta", "ActionCopyFasta",
                        "ActionCopyText", "ActionCopyImage", "ActionReverseComplement", "ActionFind", "ActionNextN",
                        "ActionBlast", "ActionFont", "ActionLineWidth1", "ActionLineWidth2", "ActionLineWidth3"})
    enable(n, trace);
  enable("ActionUndo", trace && !m.UndoList.IsEmpty());
  enable("ActionMaskUpstream", selected);
  enable("ActionMaskDownstream", selected);
  enable("ActionFindNext", trace && !FindString.empty());
  enable("ActionFindPrev", trace && !FindString.empty());
  // Needs at least two selected bases, the same limit at which Find takes over the selection as
  // its search text.
  enable("ActionFindInFile", selected && m.SelLength() > 1);
  // The clamp keeps the composed name within the three existing actions; a lookup of any other
  // width would give a null pointer.
  FActions.value(QString("ActionLineWidth%1").arg(std::clamp(m.LineWidth, 1, 3)))->setChecked(true);
  HorzTrackBar->setEnabled(trace);
  VertTrackBar->setEnabled(trace);
  // The flag stops the slider handlers from taking this update for a user's zoom. A horizontal
  // scale of 1.2 shows as floor(4.8) = 4; unguarded, the move to 4 would set the scale to 1.0.
  FUpdatingTrackBars = true;
  HorzTrackBar->setValue(static_cast<int>(std::floor(4 * m.HorzScale())));
  // The inverse of the rule for the vertical slider: a scale of 2.0 gives 11 - 4 = 7.
  VertTrackBar->setValue(11 - static_cast<int>(std::floor(2 * m.VertScale())));
  FUpdatingTrackBars = false;
}

// Also remembers the trace's folder as the start of the next open dialog. Without data or a file
// name, title and folder stay as they are.
void TTraceEditForm::UpdateCaption() {
  const TTraceData* d = TraceEdit->Data();
  if (!d || d->FileName.empty()) return;
  setWindowTitle(Q(TraceEditorCaption(d->FileName)));
  FOpenFolder = QFileInfo(Q(d->FileName)).absolutePath();
}

// Answers the last chosen name, or an empty string on cancel. A non-null many allows several files
// when opening and receives the whole choice.
QString TTraceEditForm::RunFileDialog(bool save, const QString& caption, const QString& filter, const QString& preset,
                                      QStringList* many) {
  // An installed hook answers in place of the dialog, so the code behind it can run without a
  // user.
  if (OnAskFileNames) {
    const QStringList chosen = OnAskFileNames(caption, preset, save);
    if (many) *many = chosen;
    return chosen.isEmpty() ? QString() : chosen.constLast();
  }
  QFileDialog dlg(this, caption);
  dlg.setObjectName(save ? "SaveDlg" : "OpenDlg");
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setNameFilter(filter);
  dlg.setNameFilters(filter.split(";;"));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg.setOption(QFileDialog::ReadOnly, false);
  if (save) dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
  const QFileInfo info(preset);
  // The preset may be an existing folder or a full file name. A folder becomes the starting
  // directory; a name is split, so "/data/x.scf" opens "/data" with "x.scf" preselected.
  const QString folder = Q(GetInitialDir(S(preset.isEmpty() || info.isDir() ? preset : info.absolutePath())));
  if (!folder.isEmpty()) dlg.setDirectory(folder);
  if (!preset.isEmpty() && !info.isDir()) dlg.selectFile(info.fileName());
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  if (many) *many = dlg.selectedFiles();
  return dlg.selectedFiles().constLast();
}

void TTraceEditForm::ActionOpenExecute() {
  QStringList files;
  RunFileDialog(false, "Open", "ABI File (*.abi *.ab1);;Staden File (*.scf);;All Files (*)", FOpenFolder, &files);
  // Remembered before loading, so the next dialog starts there even when the file turns out to be
  // unreadable.
  if (!files.isEmpty()) FOpenFolder = Q(GetInitialDir(S(QFileInfo(files.constLast()).absolutePath())));
  OpenFiles(files);
}

// A load can fail in two ways: an exception brings its own text, a false answer gets the general
// message about the format. Caption and states are refreshed only on success.
bool TTraceEditForm::LoadTrace(const std::string& path) {
  bool ok = false;
  try {
    ok = TraceEdit->Model().LoadFromFile(path);
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, {mbOK});
    return false;
  }
  if (!ok) {
    ShowOpenFailure(path);
    return false;
  }
  UpdateCaption();
  ActionListUpdate();
  return true;
}

// The last file is loaded into this window and each earlier one into a new window: of a, b and c,
// the first two get windows of their own and c lands here. An empty list changes nothing.
void TTraceEditForm::OpenFiles(const QStringList& files) {
  for (int k = 0; k < files.size(); ++k) {
    const std::string path = S(files[k]);
    if (k == files.size() - 1) {
      if (LoadTrace(path)) {
        // Clears only the minimized bit, so a maximized window stays maximized.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
      }
      continue;
    }
    auto* w = new TTraceEditForm;
    if (w->LoadTrace(path)) {
      w->show();
    } else {
      // The form was never shown, so no closing by the user would free it. It is deleted here,
      // with the deletion on close switched off first.
      w->setAttribute(Qt::WA_DeleteOnClose, false);
      delete w;
    }
  }
}

// Needs a loaded trace, as the data pointer is used without a test; the callers check IsEmpty
// first. Sequence S1 with folder "/out" and ".scf" gives "/out/S1.scf"; with no folder the trace's
// own is taken.
QString TTraceEditForm::PresetName(const QString& folder, const QString& ext) const {
  const TTraceData* d = TraceEdit->Data();
  const QString name = Q(d->SeqName) + ext;
  if (!folder.isEmpty()) return folder + "/" + name;
  return QFileInfo(Q(d->FileName)).absolutePath() + "/" + name;
}

// True only when the file has been written. closeEvent relies on this to decide whether the window
// may go, so a cancelled dialog and a failed write must both answer false.
bool TTraceEditForm::ActionSaveExecute() {
  if (TraceEdit->IsEmpty()) return false;
  if (FSaveName.isEmpty()) FSaveName = PresetName(FSaveFolder, ".scf");
  const QString path = RunFileDialog(true, "Save As", "SCF files (*.scf);;All files (*)", FSaveName);
  if (path.isEmpty()) return false;
  try {
    TraceEdit->Model().SaveToFile(S(path));
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  // Name and folder are taken over only after a successful write; the next save proposes this path
  // again.
  FSaveName = path;
  FSaveFolder = Q(GetInitialDir(S(QFileInfo(path).absolutePath())));
  setWindowTitle("TraceEdit (" + path + ")");
  return true;
}

void TTraceEditForm::ActionExportExecute() {
  if (TraceEdit->IsEmpty()) return;
  if (FExportName.isEmpty()) FExportName = PresetName(FExportFolder, ".fas");
  const QString path = RunFileDialog(true, "Export FASTA File",
                                     "FASTA files (*.fas *.fst *.fta *.fasta);;All files (*)", FExportName);
  if (path.isEmpty()) return;
  // An exception from here is reported by the wrapper in CreateActions and skips the lines below,
  // so a failed export does not change the remembered name.
  TraceEdit->Model().ExportFASTA(S(path));
  FExportName = path;
  FExportFolder = Q(GetInitialDir(S(QFileInfo(path).absolutePath())));
}

// Brings the last base of the selection into view or, without a selection, the cursor. A target
// already visible causes no scrolling, so the picture does not jump during small moves.
void TTraceEditForm::ScrollToSelection() {
  TTraceEditModel& m = TraceEdit->Model();
  if (m.IsEmpty()) return;
  int target = 0;
  // A selection running past the last base is cut: start 95 and length 10 in 100 bases give
  // min(105, 100) - 1, the base with index 99.
  if (m.SelStart() >= 0)
    target = m.PeakX(std::min(m.SelStart() + m.SelLength(), m.Data()->NoOfBases) - 1);
  else if (m.CursorX() >= 0)
    target = m.CursorX();
  // An unseen target is moved to the middle: target 1000 in a view 400 wide gives a left edge of
  // 800, held between 0 and the end of the scroll range.
  const int left = m.GetLeftPos(), width = m.ClientWidth();
  if (target <= left || target >= left + width) m.SetLeftPos(std::clamp(target - width / 2, 0, m.MaxScroll()));
}

void TTraceEditForm::NotFound() { MessageDlg("The query sequence was not found.", mtInformation, {mbOK}); }

void TTraceEditForm::ActionFindExecute() {
  TTraceEditModel& m = TraceEdit->Model();
  // A selection of two or more bases replaces the previous search text as the proposal. The query
  // then edits FindString itself, which Find Next and Find Previous go on using.
  if (m.HasSelection() && m.SelLength() > 1) FindString = m.GetSelectedText();
  if (!InputQuery("Find", "Enter the sequence to search", FindString)) return;
  if (m.Find(FindString))
    ScrollToSelection();
  else
    NotFound();
}

void TTraceEditForm::ActionFindNextExecute() {
  if (TraceEdit->Model().FindNext(FindString))
    ScrollToSelection();
  else
    NotFound();
}

void TTraceEditForm::ActionFindPrevExecute() {
  if (TraceEdit->Model().FindPrev(FindString))
    ScrollToSelection();
  else
    NotFound();
}

// Searches for the letter N without touching FindString, so Find Next keeps its own text. No
// further N is passed over without a message.
void TTraceEditForm::ActionNextNExecute() {
  if (TraceEdit->Model().FindNext("N")) ScrollToSelection();
}

void TTraceEditForm::ActionUndoExecute() {
  TraceEdit->Model().Undo();
  ScrollToSelection();
}

void TTraceEditForm::ActionCopyPlainTextExecute() {
  const TTraceEditModel& m = TraceEdit->Model();
  // Two selected bases are the least that counts as a deliberate choice here; below that the text
  // of the trace is copied instead.
  if (m.HasSelection() && m.SelLength() >= 2)
    m.CopySelectionToClipboard();
  else
    m.CopyTextToClipboard();
}

// The selected text is searched for in the newly opened window, not in this one. That window gets
// its own FindString, so its Find Next can continue from the match.
void TTraceEditForm::ActionFindInFileExecute() {
  TTraceEditForm* w = NewTraceEditorFromDialog();
  if (!w) return;
  w->move(x(), y() + frameGeometry().height());
  w->show();
  w->FindString = TraceEdit->Model().GetSelectedText();
  if (w->TraceEdit->Model().Find(w->FindString))
    w->ScrollToSelection();
  else
    w->NotFound();
  // FindString was set from outside the window's own actions, so its Find Next and Find Previous
  // have to be enabled explicitly.
  w->ActionListUpdate();
}

void TTraceEditForm::ActionBlastExecute() {
  const TTraceEditModel& m = TraceEdit->Model();
  if (m.IsEmpty()) return;
  // A selection of two or more bases is searched as it is; otherwise the sequence without its
  // masked ends is used.
  const std::string query =
      m.HasSelection() && m.SelLength() >= 2 ? m.GetSelectedText() : m.Data()->GetUnmaskedSequence();
  IBrowserWindow* window = BrowserWindows().CreateNewChromiumBrowser(bmWebBrowser, false);
  if (window) window->BlastSequence(query, true);
}

void TTraceEditForm::ActionFontExecute() {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, TraceEdit->font(), this, "Font", QFontDialog::DontUseNativeDialog);
  if (!ok) return;
  QFont chosen = f;
  // Qt answers -1 as the pixel size of a font given in points; QFontInfo supplies the size really
  // used, so the trace gets a font measured in pixels.
  if (chosen.pixelSize() <= 0) chosen.setPixelSize(QFontInfo(f).pixelSize());
  TraceEdit->SetTraceFont(chosen);
}

void TTraceEditForm::SetLineWidth(int width) { TraceEdit->SetLineWidth(width); }

void TTraceEditForm::HorzTrackBarChange(int position) {
  if (FUpdatingTrackBars) return;
  TTraceEditModel& m = TraceEdit->Model();
  // A position that already matches the rounded scale is ignored, which keeps a scale between two
  // steps: at 1.1, position 4 equals lround(4.4) and changes nothing.
  if (m.IsEmpty() || position == static_cast<int>(std::lround(4 * m.HorzScale()))) return;
  m.ZoomKeepingCentre(position * 0.25);
}

void TTraceEditForm::VertTrackBarChange(int position) {
  if (FUpdatingTrackBars) return;
  TTraceEditModel& m = TraceEdit->Model();
  if (m.IsEmpty() || position == 11 - static_cast<int>(std::lround(2 * m.VertScale()))) return;
  // Position 7 gives (11 - 7) * 0.5 = 2.0.
  m.SetVertScale((11 - position) * 0.5);
}

void TTraceEditForm::ActionCopyImageExecute() {
  const TTraceEditModel& m = TraceEdit->Model();
  if (m.IsEmpty()) return;
  QApplication::clipboard()->clear();
  // Only the visible part is copied, at its size on screen. The minimum of 1 avoids a null image
  // when the view has no extent.
  QImage image(std::max(1, m.ClientWidth()), std::max(1, m.ClientHeight()), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is handed to the clipboard.
    QPainter p(&image);
    TraceEdit->DrawTo(p, m.GetLeftPos(), m.GetLeftPos() + m.ClientWidth(), 0, 0);
  }
  QApplication::clipboard()->setImage(image);
}

void TTraceEditForm::ActionAddToAlignmentExplorerExecute() {
  const TTraceData* d = TraceEdit->Data();
  if (!d) return;
  // Owned here until AppendSequences takes it, so a cancel at the warning below frees the
  // sequence.
  auto seq = std::make_unique<TSequence>();
  seq->SeqName = d->SeqName;
  // Bases behind the masks are left out; the file name is passed along so the row keeps its link
  // to the trace.
  seq->SetSeqData(d->GetUnmaskedSequence());
  seq->TraceFileName = d->FileName;
  TAlignEditMainForm* aln = GetAlignmentExplorer(false);
  if (aln->PageControl()->currentIndex() == 1) aln->ActionTranslateExecute();
  if (!aln->DnaGrid().IsDNA()) {
    if (MessageDlg("You are inserting DNA data in protein data.", mtWarning, {mbCancel, mbIgnore}) == mrCancel) return;
  }
  aln->DnaGrid().AppendSequences(std::move(seq));
  aln->RefreshSequenceTabs();
  aln->setWindowState(aln->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  // Brings this editor to the front again after the explorer's window has been restored.
  activateWindow();
  MessageDlg("Sequence data added to AlnExplorer successfully.", mtInformation, {mbOK});
}

void TTraceEditForm::ActionPrintExecute() {
  if (TraceEdit->IsEmpty()) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dlg(&printer, this);
  dlg.setObjectName("PrintSetupDlg");
  if (dlg.exec() != QDialog::Accepted) return;
  PrintTo(printer);
}

// Draws the unmasked part of the trace as strips, one below the other, into a single picture in
// screen pixels, then scales that picture onto one page. False means that there were no bases or
// that printing failed, which has then been reported.
bool TTraceEditForm::PrintTo(QPrinter& printer) {
  const TTraceEditModel& m = TraceEdit->Model();
  const TTraceData* d = m.Data();
  if (!d || d->NoOfBases < 1) return false;
  QPainter painter;
  QImage image;
  bool ok = true;
  try {
    const int h = m.FontHeight();
    const int hf = QFontInfo(font()).pixelSize();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageWidth = page.width(), pageHeight = page.height();
    const int xdpi = printer.logicalDpiX(), ydpi = printer.logicalDpiY();
    const QScreen* screen = TraceEdit->screen() ? TraceEdit->screen() : QGuiApplication::primaryScreen();
    // The size of a pixel at 96 per inch, used when the screen does not tell its physical width.
    double mmPerPixel = 25.4 / 96.0;
    if (screen && screen->geometry().width() > 0 && screen->physicalSize().width() > 0)
      mmPerPixel = screen->physicalSize().width() / screen->geometry().width();
    // The number of printer pixels for one picture pixel. A page of 4800 pixels at 600 dpi counts
    // as 8 whole inches, so with the fallback pixel size s is 2 * 8 * 25.4 / 96, about 4.23. The
    // lower bound keeps the division by s below valid.
    const double s = std::max(1e-3, 2.0 * (pageWidth / xdpi) * mmPerPixel);
    const int spacing = m.AveragePeakSpacing();
    const int rowH = TraceEdit->viewport()->height() + h;
    // Masked ends are not printed. A left mask of 0 and a right mask past the last base mean that
    // nothing is masked on that side.
    int x0 = d->LeftMask == 0 ? 0 : m.LeftMaskEnd();
    const int x1 = d->RightMask >= d->NoOfBases + 1 ? m.TraceEndX() : m.RightMaskStart();
    const int len = std::max(1, x1 - x0);
    // An inch is kept free in each direction, and the height also gives up one line of text.
    double ph = pageHeight - ydpi - std::floor(hf * s);
    double pw = pageWidth - xdpi;
    if (ph < 1 || pw < 1) throw EOrvaError("the page is too small");
    int rows = 0, stripW = 0;
    // Too long for the page at scale s: the rows are chosen so that the picture takes the
    // proportions of the page and is shrunk to it. With len 20000, rowH 200, pw 4000 and ph 6000,
    // rows is ceil(sqrt(150)) = 13 and stripW is floor(1733.3) = 1733, which holds 22529 pixels.
    if (ph * pw < std::floor(static_cast<double>(len) * rowH * s * s)) {
      rows = static_cast<int>(std::ceil(std::sqrt((len * ph) / (rowH * pw))));
      stripW = static_cast<int>(std::floor(pw / ph * rowH * rows));
    } else {
      // Otherwise the scale is kept and the printed area shrinks to what is needed. With pw 4000,
      // s 4, len 2500 and rowH 200, a strip holds 1000 pixels, three rows are needed, and ph
      // becomes 2400.
      stripW = std::max(1, static_cast<int>(std::floor(pw / s)));
      rows = static_cast<int>(std::ceil(static_cast<double>(len) / stripW));
      stripW = std::min(stripW, len);
      pw = std::floor(stripW * s);
      ph = std::floor(rows * rowH * s);
    }
    rows = std::max(rows, 1);
    stripW = std::max(stripW, 1);
    // Each strip is drawn 2 * spacing to the right of the picture's edge, so the printed width
    // grows by the same amount.
    pw += std::floor(2 * spacing * s);
    image = QImage(2 * spacing + stripW + h, rows * rowH, QImage::Format_ARGB32);
    // QImage reports a size it cannot allocate only through a null image, and painting on that
    // would draw nothing.
    if (image.isNull()) throw EOrvaError("the picture of the trace could not be made");
    image.fill(Qt::white);
    {
      QPainter ip(&image);
      ip.setFont(TraceEdit->font());
      // Each pass draws from x0 to e and continues at e, so the strips join without overlap.
      for (int r = 0; r < rows && x0 < x1 - 1; ++r) {
        const int k = m.BaseAtPixel(x0 + stripW);
        const double hs = m.HorzScale();
        // With a single base there is no neighbour to measure against, and the strip simply runs
        // to the end.
        int e = x1 - 1;
        if (d->NoOfBases >= 2) {
          const auto peak = [d](int i) { return static_cast<double>(d->PeakPos[static_cast<std::size_t>(i)]); };
          // The strip ends halfway between two peaks, so no base is cut in two. Peaks at 100 and
          // 112 with scale 1.5 give floor(212 * 1.5 * 0.5) = 159. After the last base half the
          // previous distance is added instead: (3 * 112 - 100) / 2 = 118 before scaling.
          e = k + 1 < d->NoOfBases ? static_cast<int>(std::floor((peak(k) + peak(k + 1)) * hs * 0.5))
                                   : static_cast<int>(std::floor((3 * peak(k) - peak(k - 1)) * hs * 0.5));
        }
        e = std::min(e, x1 - 1);
        // A row always moves on, also where the calls lie closer than the strip's end.
        if (e <= x0) e = std::min(x0 + stripW, x1 - 1);
        // The shift of 2 * h leaves room above the first strip for the heading drawn below.
        TraceEdit->DrawTo(ip, x0, e, 2 * spacing, r * rowH + 2 * h);
        x0 = e;
      }
      ip.setPen(Qt::black);
      const QString sample = "Sample: " + Q(d->SeqName);
      const QFontMetrics fm(ip.font());
      ip.drawText(QPoint(4 * h, fm.ascent()), sample);
      ip.drawText(QPoint(fm.horizontalAdvance(sample) + 8 * h, fm.ascent()), "File: " + Q(d->FileName));
    }
    // The printer is started only when the picture is complete, so a failure up to here sends no
    // job.
    if (!painter.begin(&printer)) throw EOrvaError("the printer could not be started");
    const int margin = pageWidth / xdpi;
    const int top = std::max(margin, static_cast<int>(std::floor(h * s))) + static_cast<int>(std::floor(hf * s));
    painter.drawImage(QRect(margin, top, static_cast<int>(pw), static_cast<int>(ph)), image);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred when printing: ") + e.what(), mtError, {mbOK});
    ok = false;
  }
  // Ends the job also when an exception left the painter active; it must not outlive its use of
  // the printer.
  if (painter.isActive()) painter.end();
  image = QImage();
  return ok;
}

// A failure is reported only on request: F1 asks for the message, the menu item stays quiet.
void TTraceEditForm::ShowHelp(bool reportErrors) {
  const std::string page = MapHelpContextToPage(kHelpContext);
  try {
    BrowserWindows().ShowHelpPage(page);
  } catch (const std::exception& e) {
    if (reportErrors) MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

bool TTraceEditForm::event(QEvent* event) {
  // Caught before the window's normal key handling, and the true answer stops F1 from going any
  // further.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    ShowHelp(true);
    return true;
  }
  return QMainWindow::event(event);
}

void TTraceEditForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A spontaneous event comes from the window system, for instance when a minimized window is
  // restored; moving then would shift the window each time.
  if (event->spontaneous()) return;
  if (const QScreen* screen = this->screen()) {
    const QRect g = screen->geometry();
    // Windows are cascaded by 20 pixels. On a screen 1920 wide, one starting beyond 1720, or
    // reaching below the lower edge, goes back to the corner.
    if (x() > g.width() - 200 || y() + height() > g.height())
      move(0, 0);
    else
      move(x() + 20, y() + 20);
  }
  AddWindowToTray(static_cast<QWidget*>(this));
}

void TTraceEditForm::closeEvent(QCloseEvent* event) {
  // An emptied or untouched trace closes without a question.
  if (TraceEdit->Model().Modified && !TraceEdit->IsEmpty()) {
    const TModalResult r = MessageDlg("Closing Trace Editor. Do you wish to save the data to file?", mtConfirmation,
                                      {mbYes, mbNo, mbCancel});
    // The window stays with its edits unless they were saved or the user lets them go.
    if (r == mrCancel || (r == mrYes && !ActionSaveExecute())) {
      event->ignore();
      return;
    }
  }
  if (FDrawnMainMenu) FDrawnMainMenu->CloseAllMenus();
  event->accept();
}

// ---------------------------------------------------------------------------------------------

TTraceEditForm* OpenFileInTraceEditor(const std::string& path) {
  // A path that is empty or does not exist leads to the file dialog instead of an error.
  if (path.empty() || !QFileInfo::exists(Q(path))) return NewTraceEditorFromDialog();
  auto* w = new TTraceEditForm;
  // Null tells the caller that nothing was loaded, LoadTrace having shown the reason. A window
  // loaded this way is not yet visible; the caller has to show it.
  if (!w->LoadTrace(path) || w->TraceEdit->IsEmpty()) {
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    delete w;
    return nullptr;
  }
  return w;
}

TTraceEditForm* NewTraceEditorFromDialog() {
  auto* w = new TTraceEditForm;
  w->ActionOpenExecute();
  // An empty trace after the dialog covers both a cancel and a last file that did not load.
  // Earlier files of a multiple choice keep their own windows even when null is answered here.
  if (w->TraceEdit->IsEmpty()) {
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    delete w;
    return nullptr;
  }
  return w;
}

TTraceEditForm* OpenTraceEditor(const std::string& path) {
  // An empty path gives an empty editor here, whereas OpenFileInTraceEditor would ask for a file.
  if (path.empty()) return new TTraceEditForm;
  return OpenFileInTraceEditor(path);
}

TTraceEditForm* OpenTraceFileInNewEditor() { return NewTraceEditorFromDialog(); }

}  // namespace orva
