#pragma once
// "Text File Editor and Format Converter": the one plain-text viewer and editor, with a page per
// file in tabs. Result listings and data-file errors open in it; it converts foreign sequence files
// to the own format and offers small utilities on selected sequence text. One window at a time,
// made on first use and freed when closed.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <string>
#include <string_view>

#include "fileio/MFormatConvertToOrva.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;

namespace orva {

class TInnerForm;

// The search options kept between searches, for the whole program.
struct TEditorSearchOptions {
  bool SearchBackwards = false;
  bool SearchCaseSensitive = false;
  bool SearchFromCaret = false;
  bool SearchSelectionOnly = false;
  bool SearchWholeWords = false;
  bool SearchRegularExpression = false;
  std::string SearchText;
  std::string SearchTextHistory;
  std::string ReplaceText;
  std::string ReplaceTextHistory;
};
TEditorSearchOptions& EditorSearchOptions();

class TEditorForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TEditorForm(QWidget* parent = nullptr);
  ~TEditorForm() override;

  // A new empty page "Untitled", modified and active.
  TInnerForm* NewPage();
  TInnerForm* ActivePage() const;
  TInnerForm* PageAt(int index) const;
  int PageCount() const;
  QString TabCaption(int index) const;
  // A new page with the file read into it; a failure is reported, and the page keeps the file's
  // name on its tab but no path, so that Save asks for a name.
  TInnerForm* LoadPage(const std::string& path);

  // Closing a page: asks to save a modified page; false when the page stays.
  bool ClosePage(int index);
  bool CloseActivePage();
  // Save and Save As of the active page; false when nothing was saved.
  bool SaveActivePage();
  bool SaveActivePageAs();
  // One search step with the kept options; false when nothing was found.
  bool SearchStep(bool replacing, bool allowBackwards = true);
  void FindActionExecute();
  void ReplaceActionExecute();
  void FindAgainActionExecute();
  void GoToLineActionExecute();
  void ConvertActionExecute();
  // The conversion of File in Format to the own format (steps after the dialog).
  void ConvertFile(const std::string& file, TImportFormatType format);
  // A sequence utility on the selection.
  void ApplySeqUtility(std::string (*utility)(std::string_view));
  // The action rules; at most once per 500 ms unless forced.
  void ActionList1Update(bool force = false);
  void UpdateStatusBar();
  // Dropped files: on the window each becomes a page without a path; on a page's text each is loaded.
  void FormDropFiles(const QStringList& files);
  void FileDropNotify(const QStringList& files);
  // Help: the page of a help context, the window's page when the context has none; F1 asks for
  // the help of the highlighted menu item or the focused control.
  bool FormHelp(int helpContext);
  void OnHelpKey(const QMenu* openMenu = nullptr);

  QTabWidget* PageControl1 = nullptr;
  QLabel* StatusPanel[3] = {nullptr, nullptr, nullptr};
  QPushButton* CloseBtn = nullptr;
  QToolBar* StandardToolBar = nullptr;
  QMenu* MainMenu1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* FormatSeqSubmenu = nullptr;

  QAction *NewAction = nullptr, *OpenAction = nullptr, *CloseFileAction = nullptr, *SaveAction = nullptr,
          *SaveAsAction = nullptr, *PrintAction = nullptr, *ExitAction = nullptr;
  QAction *UndoAction = nullptr, *RedoAction = nullptr, *CutAction = nullptr, *CopyAction = nullptr,
          *PasteAction = nullptr, *DeleteBlockAction = nullptr, *SelectAllAction = nullptr;
  QAction *FindAction = nullptr, *ReplaceAction = nullptr, *FindAgainAction = nullptr, *GoToLineAction = nullptr;
  QAction *SetFontAction = nullptr, *ShowLineNumAction = nullptr, *ConvertAction = nullptr;
  QAction *MergeLinesItem = nullptr, *CleanSequenceItem = nullptr, *Formatby3Item = nullptr,
          *Formatby10Item = nullptr, *ReverseCompItem = nullptr;

  bool Closing = false;
  bool NewPageOnActivate = false;
  bool FindFromCaret = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  TInnerForm* AddPage(TInnerForm* page, const QString& caption);
  void UpdateTabCaption(TInnerForm* page);
  // Saves Page to Path, reporting a failure; true when saved.
  bool SavePageTo(TInnerForm* page, const std::string& path);
  void RemovePage(int index);
  void OpenActionExecute();
  void SetFontActionExecute();
  void PrintActionExecute();
  void ExitActionExecute();
  void ShowLineNumActionExecute();

  QElapsedTimer FLastActionUpdate;
  QTimer* FDeferredUpdate = nullptr;
  QString FOpenFolder;
};

// The single window, or null.
TEditorForm* EditorForm();
TEditorForm* ShowTextEditor(bool newPageIfEmpty);
TEditorForm* ShowTextEditorConverter();
// A new page holding Lines; a title beginning with "*" names the tab by the rest. The page is
// modified and has no path.
TEditorForm* ShowStringsInEditor(const QStringList& lines, const QString& title, bool showWindow);
// A new page with the file, the caret at Row (0-based) and Col (from 1), both clamped to the text.
// A blank name or a missing file only shows the window.
TEditorForm* OpenFileInEditorAt(const std::string& fileName, int row, int col);

}  // namespace orva
