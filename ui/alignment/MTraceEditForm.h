#pragma once
// The "Trace Data Viewer/Editor" window: one sequencer trace in a TTraceEdit, with opening,
// saving as SCF, FASTA export, printing, copying, search, masks, editing with undo, a BLAST query
// and sending the unmasked sequence to the alignment explorer. Any number can be open; each is a
// top-level window that frees itself when closed.

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QPrinter;
class QSlider;
class QToolBar;

namespace orva {

class TTraceEdit;
class TZk5MainMenu;

class TTraceEditForm : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 2026;

  explicit TTraceEditForm(QWidget* parent = nullptr);
  ~TTraceEditForm() override;

  TTraceEdit* TraceEdit = nullptr;
  std::string FindString;
  QSlider* HorzTrackBar = nullptr;
  QSlider* VertTrackBar = nullptr;
  QToolBar* ToolBar = nullptr;
  QMenu* MainMenu = nullptr;
  TZk5MainMenu* DrawnMainMenu() const { return FDrawnMainMenu; }

  QAction* Action(const QString& name) const { return FActions.value(name); }
  QStringList ActionNames() const { return FActionOrder; }
  // The one update handler: enabling of every action and the track bars' positions.
  void ActionListUpdate();
  void UpdateCaption();

  // --- commands (the actions run them) ---
  void ActionOpenExecute();
  // The Open steps for files already chosen: the last in this window, the others in new ones.
  void OpenFiles(const QStringList& files);
  // False when the dialog was cancelled or the save failed.
  bool ActionSaveExecute();
  void ActionExportExecute();
  void ActionPrintExecute();
  // Printing steps after the setup dialog (a PDF printer in tests); false on an error.
  bool PrintTo(QPrinter& printer);
  void ActionAddToAlignmentExplorerExecute();
  void ActionUndoExecute();
  void ActionCopyImageExecute();
  void ActionCopyPlainTextExecute();
  void ActionFindExecute();
  void ActionFindNextExecute();
  void ActionFindPrevExecute();
  void ActionNextNExecute();
  void ActionFindInFileExecute();
  void ActionBlastExecute();
  void ActionFontExecute();
  void SetLineWidth(int width);
  void ScrollToSelection();
  void HorzTrackBarChange(int position);
  void VertTrackBarChange(int position);
  void ShowHelp(bool reportErrors);
  // Loads Path into the control; on failure shows the open message. True when loaded.
  bool LoadTrace(const std::string& path);

  // Answers the file dialogs of every trace window without showing them (tests): the chosen files,
  // none for Cancel.
  static inline std::function<QStringList(const QString& caption, const QString& preset, bool save)> OnAskFileNames;


 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateLayout();
  QString RunFileDialog(bool save, const QString& caption, const QString& filter, const QString& preset,
                        QStringList* many = nullptr);
  // The folder + SeqName + Ext preset of the save and export dialogs.
  QString PresetName(const QString& folder, const QString& ext) const;
  void NotFound();

  QHash<QString, QAction*> FActions;
  QStringList FActionOrder;
  TZk5MainMenu* FDrawnMainMenu = nullptr;
  QString FOpenFolder, FSaveName, FSaveFolder, FExportName, FExportFolder;
  bool FUpdatingTrackBars = false;
};

// "TraceEditor (" + FileName + ")".
std::string TraceEditorCaption(const std::string& fileName);
// A window holding Path (not shown yet), or null when it could not be read (the open message
// was shown); an empty or missing path runs the open dialog as NewTraceEditorFromDialog.
TTraceEditForm* OpenFileInTraceEditor(const std::string& path);
// A window that ran its Open command, or null when it then holds no trace.
TTraceEditForm* NewTraceEditorFromDialog();
// The names the rest of the program calls: a window for Path, or an empty one without a path.
TTraceEditForm* OpenTraceEditor(const std::string& path);
TTraceEditForm* OpenTraceFileInNewEditor();

}  // namespace orva
