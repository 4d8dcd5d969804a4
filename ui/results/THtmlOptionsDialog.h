#pragma once
// The one window in which every HTML option page is shown: the page (a copy of it with the
// caller's preset script in place of the placeholder) is loaded, checked by its own form rules on
// OK, and its values come back field by field to the caller's handler.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "core/IHtmlOptionsDialog.h"
#include "core/MProcessMessage.h"

class QAction;
class QFileDialog;
class QStatusBar;
class QTimer;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace orva {

class TOrvaWebPage;
class TPictureButton;
class TPleaseWait;

class THtmlOptionsDialog : public QDialog, public IHtmlOptionsDialog {
  Q_OBJECT
 public:
  using TValuesReceived = std::function<void(QWebEnginePage* browser, const TProcessMessage& message, bool& handled)>;

  explicit THtmlOptionsDialog(QWidget* parent = nullptr);
  ~THtmlOptionsDialog() override;

  // Shows PageFile (private relative name) with Script in place of the placeholder. Raises
  // EOrvaError when the page is missing; other failures are shown and the dialog stays.
  void LoadOptionsDialog(const std::string& pageFile, const std::string& script, const std::string& caption, int width,
                         int height, int helpContext);
  void AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) override;

  // IHtmlOptionsDialog
  void Reset() override;
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override;
  void HideDialog() override { hide(); }
  void SetOnDialogClosed(TDialogCallback onClosed) override { OnDialogClosed = std::move(onClosed); }
  void SetShowWaitOnActivate(bool show) override { ShowWaitOnActivate = show; }

  // The page text with the first placeholder (any letter case) replaced by Script.
  static std::string InsertPresetScript(const std::string& page, const std::string& script);
  // "file:///" + Path, '\' as '/', and never more than three slashes after "file:".
  static std::string PageFileToAddress(const std::string& path);
  // The zoom level after the load-end correction: one step smaller on screens above 96 dpi, for a
  // page not zoomed yet.
  static double CorrectedZoomLevel(double logicalDpi, double level);
  // The designed filter text: description and pattern pairs, all joined with "|".
  static std::string BuildFileFilter(const QStringList& accepted);

  QWebEngineView* Chromium1;
  TOrvaWebPage* Page;
  QStatusBar* OptionsDlgStatusBar;
  QWidget* BottomPanel;
  QWidget* ButtonsPanel;
  TPictureButton* OkButtonImg;
  TPictureButton* CancelButtonImg;
  TPictureButton* HelpButtonImg;
  QFileDialog* OpenDialog;
  QFileDialog* SaveDialog;
  QFileDialog* OpenFolder;
  QAction* ToggleDevToolsAction;
  QAction* OpenFileAction;
  QAction* ShowDevToolsAction;
  QAction* ExecuteJavascript;
  QAction* DebugAction;

  std::string DomProcedure;
  TValuesReceived OnValuesReceived;
  TDialogCallback OnDialogClosed;
  std::vector<TDialogCallback> CancelCallbacks;
  std::vector<TDialogCallback> DoneCallbacks;
  bool IsValidated = false;
  // The page has loaded (its form can answer); OK was pressed before it had.
  bool PageReady = false;
  bool OkWaiting = false;
  std::vector<std::string> TempPageFiles;
  bool ActivatePending = true;
  bool ShowWaitOnActivate = false;
  TPleaseWait* PleaseWaitForm = nullptr;
  // The last file name chosen in SaveDialog (a download's target name).
  QString SaveFileName;

  // The handlers, public so that a test drives them as the user would.
  void OkButtonImgClick();
  void CancelButtonImgClick();
  void HelpButtonImgClick();
  void Chromium1ProcessMessageReceived(const TProcessMessage& message);
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void SetStatus(const QString& text);
  void ClearCallbacks();
  QStringList Chromium1FileDialog(bool multiple, const QStringList& accepted);
  void Chromium1BeforeDownload(QWebEngineDownloadRequest* download);

  QTimer* FWaitTimer = nullptr;
  std::unique_ptr<TPleaseWait> FPleaseWait;
};

// The dialog the main program creates at start-up (nullptr before and after).
THtmlOptionsDialog* HtmlOptionsDlg();

}  // namespace orva
