#pragma once
// The tabbed browser window in which results, captions, help and web pages are shown, in five
// modes with their own tools. Pages come as addresses or as HTML text; the page's text for copy
// and save comes from the page-request protocol.

#include <QMainWindow>
#include <QMap>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "core/IBrowserWindows.h"
#include "core/IResultExport.h"
#include "core/MProcessMessage.h"
#include "dispatch/MWebLinks.h"

class QAction;
class QDialog;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPrinter;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QWebEngineView;
class QWebEngineDownloadRequest;

namespace orva {

class TBrowserImportController;
class TOrvaWebPage;

struct TTabComponents {
  int Index = 0;
  QWebEngineView* Chromium = nullptr;
  QWebEngineView* Debug = nullptr;  // the hidden developer control; never loads
  QSplitter* Splitter = nullptr;
};

class TChromiumBrowser : public QMainWindow, public IBrowserWindow {
  Q_OBJECT
 public:
  explicit TChromiumBrowser(QWidget* owner = nullptr);
  ~TChromiumBrowser() override;

  void ApplyMode(int mode);
  int Mode() const { return FMode; }
  bool Loading() const { return FLoading; }

  // IBrowserWindow
  void LoadHtmlString(const std::string& html) override;
  void LoadUrl(const std::string& url) override;
  void SetMatrixExport(std::unique_ptr<IResultExport> exporter) override;
  void ShowWindow() override;
  void OpenDatabankQuery(bool isNucleotide) override;
  void QueryGenBankRecord(const std::string& gi, bool isNucleotide) override;
  void BlastSequence(const std::string& sequence, bool isNucleotide) override;

  void SetupAsWebPageViewer() { ApplyMode(bmWebPageViewer); }
  QWebEngineView* GetCurrentChromium() const;
  TOrvaWebPage* CurrentPage() const;
  int TabCount() const { return static_cast<int>(FTabs.size()); }

  // The error page of a failed load; empty for -3 (the page stays).
  static std::string ErrorPageHtml(int code, const std::string& errorText);
  // The loading indicator's text at Counter (0 to 2).
  static QString LoadingText(int counter);

  // Actions by their names in the form ("actPrev", "actCopyToClipboard" ...).
  QAction* Action(const QString& name) const { return FActions.value(name); }
  QStringList ActionNames() const { return FActions.keys(); }
  QMenu* MainMenu1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QLineEdit* edAddress = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QTimer* Timer1 = nullptr;
  QMenu* CloseTabPopup = nullptr;
  QDialog* FindDialog1 = nullptr;
  QFileDialog* SaveDialog = nullptr;
  QAction* AddToAlignment = nullptr;
  // Asks the page for its sequence text; the reply goes to the alignment explorer.
  void AddToAlignmentExecute();
  // The query addresses (loaded from the link file when the window is made) and the last BLAST
  // query sequence.
  TWebLinks WebLinks;
  std::string BlastQuerySequence;
  // The import of the last Add To Alignment; null before the first.
  TBrowserImportController* ImportController() const { return FImportController.get(); }

  std::function<void(TChromiumBrowser*)> OnCloseNotify;
  std::string HtmlText() const { return FHtmlText; }
  std::string Link() const { return FLink; }
  // The last text placed on the clipboard by Copy All (the clipboard itself may lag behind).
  std::string LastCopiedText() const { return FLastCopied; }

  // Handlers, public so that a test drives them as the runtime would.
  void crmLoadStart(QWebEngineView* view);
  void crmLoadEnd(QWebEngineView* view, bool ok, int errorCode, const QString& errorText, const QUrl& url);
  void crmProcessMessageReceived(const TProcessMessage& message);
  void NewTab();
  void CloseActiveTab();
  void Timer1Timer();
  double ZoomLevel() const;
  // Save to File in modes 1 and 2, answered with a chosen file name instead of the dialog.
  std::function<std::string(const std::string& proposed)> ChooseSaveFile;
  // Print, answered with a set-up printer instead of the print dialog (false: cancelled).
  std::function<bool(QPrinter& printer)> ChoosePrinter;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption, std::function<void()> run);
  void BuildMenu();
  void UpdateActions();
  void SetStatus(const QString& text);
  bool IsActive(QWebEngineView* view) const;
  void SendToActive(const std::string& request);
  void CopyAll();
  void SaveToFile();
  void SaveLines(const std::string& text, const std::string& fileName, bool openEditor);
  void ExportSpreadsheet(const std::string& format);
  void Print();
  void FindText();
  void SetZoom(double level);
  void OpenLinkInNewTab(const QString& url);
  void ShowPageMenu(QWebEngineView* view, const QPoint& at);
  void Download(QWebEngineDownloadRequest* download);
  void ApplyHelpCaption();

  int FMode = -1;
  bool FLoading = false;
  int FLoadingCounter = 0;
  std::vector<std::unique_ptr<TTabComponents>> FTabs;
  std::string FHtmlText;
  QUrl FLocalUrl;
  std::string FLink;
  std::string FLastCopied;
  std::unique_ptr<IResultExport> FExporter;
  std::shared_ptr<TBrowserImportController> FImportController;
  QMap<QString, QAction*> FActions;
  QAction* FToolbarToggle = nullptr;
  QAction* FStatusToggle = nullptr;
  QAction* FWebSearch = nullptr;
  QAction* FExportSeparator = nullptr;
  QAction* FTabSeparator = nullptr;
  QMenu* FNavigateMenu = nullptr;
  QMenu* FHelpMenu = nullptr;
  QString FSaveFolder;
};

// The most recently created browser window, and the help window (nullptr until first used).
TChromiumBrowser* MostRecentBrowser();
TChromiumBrowser* HelpBrowser();
// New windows owned by Owner (the main window when null), in Mode (0, 1, 2, 4).
TChromiumBrowser* CreateNewChromiumBrowserWithOwner(int mode, QWidget* owner, bool hidden);
TChromiumBrowser* CreateNewChromiumBrowser(int mode, bool hidden);
// The single help window, made on first use; hidden rather than closed, navigated every time.
TChromiumBrowser* ShowHelpBrowser(const std::string& address);

}  // namespace orva
