#pragma once
// The main window: a launcher with a self-drawn menu bar, twelve menu-area tiles that open
// self-drawn drop-downs, a centre panel with the tray of open windows, a bottom bar of buttons
// (help, examples, citation, updates, the two run modes) and a status bar. It owns every designed
// action and menu; the commands behind the actions are connected by the window's later parts.

#include <QMainWindow>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/IMainWindowHost.h"
#include "core/MMenuPreferences.h"
#include "core/MRecentlyUsedFiles.h"
#include "core/MWindowTray.h"
#include "dispatch/MRunningAnalyses.h"
#include "ui/main/MMainFormRouter.h"
#include "ui/main/MOrvaImages.h"
#include "ui/main/MUpdates.h"
#include "analysis/options/MApplinkOptions.h"
#include "ui/main/MMainWizards.h"

class QAction;
class QLabel;
class QPrinter;
class QMenu;
class QStatusBar;
class QTimer;

namespace orva {

class IAppOptionsDialog;
class ICommandHost;
class IMainWizard;
class TAlignConcatThread;
class TApplinkOptionsManager;
class TLoadTreeThread;
class TRuntimeProgress;
class TPictureButton;
class TUniqueInstance;
class TZk5MainMenu;
class TZk5PopupMenu;

// Developer mode (the IQ-TREE wizard, remote IQ-TREE jobs and the other developer commands): the
// command-line switch, and the preference that turns it on at every start (a checkable item of the
// Preferences menu, stored under "checked" of the settings file).
inline constexpr const char* kDeveloperSwitch = "--developer";
inline constexpr const char* kDeveloperModePreference = "Developer: Start ORVA in developer mode.";

// How the program's start creates the window: the command line it processes, whether it takes
// the one running instance, installs itself as the main-window host and unpacks the page files.
// A window made without it (the frame's tests) builds its frame only.
struct TFormLifecycle {
  std::vector<std::string> Parameters;  // the command line without the program's name
  bool SingleInstance = true;
  bool StartPageThreads = true;
  ICommandHost* CommandHost = nullptr;  // where tree windows opened from files are adopted
};

class TOrvaForm : public QMainWindow, public IMainWindowHost, private IRecentFilesMenu, private IPreferencesMenu {
  Q_OBJECT
 public:
  // The menu areas of the top toolbar, in their designed order.
  enum TMenuArea { maAlign, maData, maModels, maDistance, maDiversity, maPhylogeny, maUserTree, maAncestors,
                   maSelection, maRates, maClocks, maDiagnose, kMenuAreaCount };
  // The bottom-bar buttons, by their BtBlue index.
  enum TBottomButton { bbBugReport, bbCitation, bbExamples, bbHelp, bbLinks, bbPreferences, bbToolbar, bbUpdates,
                       kBottomButtonCount };

  explicit TOrvaForm(QWidget* parent = nullptr, const TFormLifecycle* lifecycle = nullptr);
  ~TOrvaForm() override;

  // ---- lifecycle ----
  void FormCreate(const TFormLifecycle& lifecycle);
  void FormShow();
  void ProcessCommandLine();
  bool OpenCommandLineFile(const std::string& fileName);
  void HandleOtherInstance(const std::vector<std::string>& parameters);
  // Raises "session test failed - input data file not found" without its example file.
  void RunSessionSelfTest();
  // Local file names, in the dropped order.
  void FormDropFiles(const std::vector<std::string>& fileNames);
  bool FormCloseQuery();
  void FormDestroy();
  static void DeleteTempResultWorkbooks();
  void StartHelpFilesThread();
  void StartWebDialogFilesThread();
  // Another instance runs: this start handed its command line over and ends.
  bool StartHandedOver() const { return FHandedOver; }
  // The command line asked to end at once (a self-test), with its status.
  bool ExitRequested() const { return FExitRequested; }
  int RequestedExitCode() const { return FExitCode; }
  // The data open dialog; tests answer it. Empty: the window's own file dialog.
  std::function<bool(const TOpenFileRequest& request, std::string& chosen)> RunOpenDialog;
  // The example folder of the self-test; tests point it elsewhere.
  std::function<std::string()> ExamplesDir;
  TMainFormRouter& Router() { return *FRouter; }
  // The session self-test's alignment step (the explorer's save and reopen of a session).
  std::function<void(const std::string& dataFile, const std::string& sessionFile)> AlignmentSessionTest;

  // ---- active data (the main-window host) ----
  std::string DataFileName() const override { return FRouter->GetDataFileName(); }
  void SetDataFileName(const std::string& fileName) override { FRouter->SetDataFileName(fileName); }
  std::string DataTitle() const override { return FRouter->GetDataTitle(); }
  std::string DataDescription() const override { return FRouter->GetDataDescription(); }
  void UpdateActiveDataInfo(const std::string& fileName, const std::string& title, int dataType,
                            const std::string& description) override;
  void RepaintAfterFailedBuild() override;
  bool HasActiveData() const override { return FRouter->HasActiveData(); }
  bool PromptCloseActiveData() override;
  void OpenFileByType(const std::string& fileName, const std::string& extension, int mode) override;
  void OpenDataFile(const std::string& fileName) override;
  TSnTokenCode ActiveDataType() const override { return FRouter->DataType(); }
  void SetActiveDataType(TSnTokenCode type) override { FRouter->SetDataType(type); }
  bool ProtoCodingFlag() const override { return FRouter->ProtoCodingFlag(); }
  void SetProtoCodingFlag(bool coding) override { FRouter->SetProtoCodingFlag(coding); }
  void SetCodeTable(const std::string& name, const std::string& table) override {
    FRouter->SetCodeTableName(name);
    FRouter->SetCodeTable(table);
  }
  bool CopyExampleFiles() override;
  void ShowFileNameInStatusBar(const std::string& fileName) override { FRouter->ShowFileNameInStatusBar(fileName); }
  void AncestralSeqsMLActionExecute(const std::string& senderCaption, int site) override;
  void AncestralSeqsMPActionExecute(const std::string& senderCaption, int site) override;
  bool EnsureDataForAnalysis() override { return FRouter->EnsureDataForAnalysis(); }
  bool ConfirmActiveDataUse() { return FRouter->ConfirmActiveDataUse(); }
  bool HasSequenceData() const override { return FRouter->HasSequenceData(); }
  bool HasNucleotideData() const override { return FRouter->HasNucleotideData(); }
  bool HasProteinData() const override { return FRouter->HasProteinData(); }
  bool HasDistanceData() const override { return FRouter->HasDistanceData(); }
  bool HasCodingNucData() const override { return FRouter->HasCodingNucData(); }
  void CloseDataActionExecute() override { FRouter->CloseDataActionExecute(); }
  // The published flag of the likelihood runs, kept in the record of running analyses.
  bool MultithreadedCalcIsRunning() const { return RunningAnalyses().MultithreadedCalcIsRunning(); }
  void SetMultithreadedCalcIsRunning(bool running);

  // ---- analysis actions ----
  void ConstructNJTreeActionExecute(QAction* sender);
  void ConstructMLTreeActionExecute(QAction* sender);

  // ---- the window's commands (TOrvaFormCommands.cpp, TOrvaFormWizards.cpp) ----
  // Binds every designed action and control that has a handler; the window's start does it once.
  void ConnectCommands();
  // Runs the analysis action's row (MAnalysisActions.h) with the action's caption.
  void RunAnalysisAction(QAction* sender);
  // The likelihood timetree without its wizard (prototype mode).
  void LikelihoodRelTimeExecute(const std::string& caption);
  // Data and files.
  void OpenFileActionExecute();
  void DataOpenAFileActionExecute();
  void OpenAlignmentActionExecute();
  void OpenTreeSessionActionExecute();
  void DisplayNewickTreeActionExecute();
  void EditTreeActionExecute();
  void EditSequencerActionExecute();
  void CloseDataBtnClick();
  void SaveDataActionExecute();
  void ExportDataActionExecute();
  void ExploreDataActionExecute();
  void ConcatenateFilesActionExecute();
  // Both genetic-code actions; only the error prefix differs.
  void SelectGeneticCodeActionExecute(const std::string& errorPrefix);
  void SelectGeneDomainActionExecute();
  void SelectTaxaGroupActionExecute();
  void OpenTextEditorActionExecute();
  void ConvertToOrvaFormatActionExecute();
  void DataPrinterSetupActionExecute();
  void ExampleFilesActionExecute();
  void ExamplesBtnClick();
  void BuildAlignmentActionExecute();
  // The concatenation's progress: true asks it to stop.
  bool ConcatProgress(int progress, const std::string& status);
  // The completion of the window's concatenation (main thread): the progress window goes, a stop
  // and a failure are reported, a result becomes the active data.
  void ConcatDone(TAlignConcatThread& thread);
  TRuntimeProgress* ConcatProgressWindow() const { return FConcatProgress.get(); }
  // Links, help and information.
  void DisplayHelpContentsActionExecute();
  void OpenLinkInBrowser(const std::string& address, const std::string& failurePrefix);
  void OpenViewerWindow(const std::string& address);
  void CitationBtnClick();
  void BugReportBtnClick();
  void UpdatesBtnClick();
  // Opens the update page of the last notice; only absolute http(s) addresses are opened.
  void UrlButtonClick();
  void AboutWindowActionExecute();
  void ShowBrowserActionExecute();
  void QueryDatabankActionExecute();
  void BLASTActionExecute();
  void ThirdPartyToolsActionExecute();
  void DiagnoseMutationActionExecute();
  // Menu areas, buttons and minor handlers.
  void UpdateToolBarActionExecute(QAction* sender);
  void MenuItem91Click();
  void CurExitBtnClick();
  void PrototypeBtnClick();
  void AnalyzeBtnClick();
  void SetIsDeveloperBtnClick();
  void PopupNotifierClosed();
  void ToggleSidePanelDropDown(const QString& menuName, const QPoint& clientPoint);
  QPoint SidePanelDropDownPoint(const QString& menuName) const;
  void KnowledgeBaseDropDownFromBottomBar();
  // Compositions, aligner option files.
  void RunCompositionAction(const std::string& action);
  void RunAlignerOptionsAction(const std::string& action);
  // Wizards.
  void RunTimeTreeWizardAction(const std::string& action, QAction* sender);
  void RunIQTreeWizardAction(bool modelSelection, QAction* sender);
  void GeneDupsActionExecute();
  void CloseGeneDupsWizard();
  void FreeGeneDupsWizardForm();
  void FreeTimeTreeWizard() override;
  void JobQueueMenuItemClick();
  void SetJobBadgeImage(int badge, int image) override;
  void HideCloseDataButton() override { CloseDataBtn->hide(); }
  void SetLastWebJob(const std::string& url, const std::string& path) override {
    JobPageUrl = url;
    JobId = path;
  }
  // The Datamonkey submission's job page and identifier.
  std::string JobPageUrl, JobId;
  // Seams the tests answer: the folder of a concatenation, the printer set-up, the output choice
  // of the compositions (type; site choice 0 all, 1 highlighted, 2 unhighlighted), the save of an
  // aligner options file, the genetic-code dialog (false: cancelled).
  std::function<bool(QPrinter&)> OnAskPrinterSetup;
  std::function<int(std::string& fileName, bool hideSites, int defaultType, int& sites)> AskCompositionOutput;
  std::function<bool(TApplinkOptionsManager& manager, TApplinkTool tool, TSnTokenCode dataType)> SaveAlignerOptions;
  std::function<bool(std::string& name, std::string& table)> AskGeneticCode;
  TApplinkOptionsManager* ToolOptionsManager() const { return FToolOptionsManager.get(); }
  QWidget* TimeTreeWizardForm() const { return FTimeTreeWizardForm; }
  QWidget* AnalysisWizardForm() const { return FAnalysisWizardForm; }
  QWidget* GeneDupsWizardForm() const { return FGeneDupsWizardForm; }
  IMainWizard* TimeTreeWizard() const { return FTimeTreeWizard.get(); }
  IMainWizard* AnalysisWizard() const { return FAnalysisWizard.get(); }
  // The file name the data open dialog remembers.
  std::string DataOpenDlgFileName;
  // The side panel of external tools and job badges, and the tray preview's close button.
  QWidget* SidePanel = nullptr;
  TPictureButton* KnowledgeBaseBtn = nullptr;
  TPictureButton* DatamonkeyBtn = nullptr;
  TPictureButton* IQTreeBtn = nullptr;
  TPictureButton* AddToolsBtn = nullptr;
  QLabel* JobBadges[4] = {};
  QToolButton* CurExitBtn = nullptr;
  // Hidden in the bottom bar: a feedback link that runs the bug-report command.
  QLabel* FeedbackLink = nullptr;

  // ---- tree files ----
  // Reads the file in the background and shows it in a tree explorer; a self-test waits for the
  // load. False when the file is not there, or (waited for) was not read and shown.
  bool OpenNewickFile(const std::string& fileName);
  bool NewickLoadDone(TLoadTreeThread& thread);

  // ---- update check (TOrvaFormUpdates.cpp) ----
  // Makes and starts the one-shot timer of the check after start.
  void InitUpdateCheck();
  void StartUpdateCheck(bool userAsked);
  void CheckUpdatesTimerTimer();
  void UpdateCheckDone(TUpdateThread& thread);
  // Stops every running check and waits for it; no completion handler runs afterwards.
  void StopUpdateChecks();
  QTimer* CheckUpdatesTimer = nullptr;
  // The update address of the last notice.
  const std::string& UpdateUrl() const { return FUpdateUrl; }
  void SetUpdateUrl(const std::string& url) { FUpdateUrl = url; }
  size_t UpdateChecksRunning() const { return FUpdateThreads.size(); }

  // ---- actions and designed menus ----
  // The action of a design name (the aligner menu items' names find their actions); null if none.
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  // A named entry of a designed menu: a named separator or a submenu's entry.
  QAction* MenuEntry(const QString& name) const;
  const std::vector<std::unique_ptr<TZk5PopupMenu>>& DropDowns() const { return FDropDowns; }
  // The first drop-down filled from the named menu.
  TZk5PopupMenu* DropDown(const QString& menuName) const;
  TZk5MainMenu* MainMenuBar() const { return FMainMenuBar; }

  // ---- frame ----
  void InitMenuColors();
  void BuildPopupMenus();
  void BuildMainMenuBar();
  void RebuildMainMenuBar();
  void LoadToolbarImages();
  void LayoutTopToolbar();
  void HideMenuDropDowns();
  int GetMenuDropDownTop() const;
  void InitStatusAndVersion();
  void UpdateVersionLabel();
  void ShowDeveloperNotice();
  void SetupHelpContexts();
  // F1: the help page of a context, or the help without a page.
  bool FormHelp(int helpContext);
  // F1: the help of the focused control's context, walking up to the window's own.
  void OnHelpKey();
  void CenterPanelClick() { HideMenuDropDowns(); }
  void ApplyMainMenuColors(TZk5MainMenu* menu) const;
  void ApplyPopupMenuColors(TZk5PopupMenu* menu) const;
  static std::string GetCitationHtml();
  // A menu-area tile's click: opens its drop-down under it, or closes it when it is open.
  void MenuAreaClick(TMenuArea area);
  // Opens Menu at a point of the window's client area unless it was open (then it closes).
  void ToggleDropDownAt(TZk5PopupMenu* menu, const QPoint& clientPoint);

  // ---- window tray ----
  void AddWindowToTray(QWidget* form, bool showCloseDataBtn);
  void RemoveWindowFromTray(QWidget* form);
  QToolButton* WindowButtonInTray(QWidget* form) const;
  static bool IsDataTrayWindow(const QWidget* form);
  bool GetTrayImageIndex(const QWidget* form, int& index) const;
  void TrayIdleHandler(const TOrvaTrayItem& item);
  void RestoreTrayWindow(QObject* sender);
  void TrayButtonMouseMove(QToolButton* button);
  void ShowTrayPreview(QToolButton* button);
  void HideTrayPreview();
  QToolButton* PreviewButton() const { return FPreviewButton; }

  // ---- run modes ----
  void SetRunMode(int mode);
  void LoadPrototypeData(int kind);
  void UpdateActionStates();
  void ApplyRunModeImages();
  void ApplyRunModeToControls();
  int RequestedRunMode() const { return FRequestedRunMode; }
  // The prototype data-type question: the chosen kind, or -1 when cancelled. Tests replace it.
  std::function<int()> AskPrototypeDataType;

  // ---- recent files and preferences ----
  void InitRecentFiles();
  void AddToRecentlyUsedFiles(const std::string& fileName) override;
  void RecentFileClick(QAction* item);
  TRecentlyUsedFilesList* RecentFiles() const { return FRecentFiles.get(); }
  // Loads the preference items of the settings file into the Preferences drop-down; a file that
  // cannot be read leaves the drop-down empty.
  void LoadPreferenceItems();

  // ---- widgets ----
  QWidget* TopToolbar = nullptr;
  TPictureButton* MenuAreaImages[kMenuAreaCount] = {};
  QLabel* EndCap = nullptr;
  QWidget* CenterPanel = nullptr;
  QWidget* TrayToolbar2 = nullptr;
  QWidget* PinupsToolbar = nullptr;
  QToolButton* CloseDataBtn = nullptr;
  QWidget* PreviewPanel = nullptr;
  QLabel* PreviewImg = nullptr;
  QLabel* DeveloperNotice = nullptr;
  QLabel* PublicationsLink = nullptr;
  QWidget* BottomBar = nullptr;
  TPictureButton* BottomButtons[kBottomButtonCount] = {};
  TPictureButton* ProtoHelpImage = nullptr;
  TPictureButton* AnalyzeBtn = nullptr;
  TPictureButton* PrototypeBtn = nullptr;
  QLabel* VersionLabel = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[2] = {};
  QWidget* LeftBevel = nullptr;
  QWidget* RightBevel = nullptr;
  QMenu* MainMenu1 = nullptr;
  TOrvaImages Images;

  // The eight menu colours.
  QColor ItemBgColor, ActiveItemBgColor, ItemFontColor, ActiveItemFontColor;
  QColor HeaderBgColor, HeaderFontColor, ActiveHeaderBgColor, ActiveHeaderFontColor;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateFrame();
  TPictureButton* MakeAreaImage(TMenuArea area);
  TZk5PopupMenu* AreaDropDown(TMenuArea area) const;
  // IRecentFilesMenu
  TMenuItemHandle CreateMenuItem(const std::string& caption, const std::string& hint) override;
  void DropMenuItem(TMenuItemHandle item) override;
  // IPreferencesMenu
  void PreferenceItemAdded(int index, const TPreferenceItem& item) override;
  void PreferenceItemChanged(int index, const TPreferenceItem& item) override;

  std::map<QString, QAction*> FActions;
  std::map<QString, QMenu*> FMenus;
  std::map<QString, QAction*> FMenuEntries;
  std::vector<std::unique_ptr<TZk5PopupMenu>> FDropDowns;
  std::vector<QString> FDropDownSources;
  TZk5MainMenu* FMainMenuBar = nullptr;
  QPointer<QToolButton> FPreviewButton;
  std::unique_ptr<TRecentlyUsedFilesList> FRecentFiles;
  TTrayHandler FPreviousTrayHandler;
  bool FTrayHandlerInstalled = false;
  bool FDestroying = false;
  int FRequestedRunMode = 0;

  class TSide;
  static std::unique_ptr<IMainFormSide> NewSide(TOrvaForm& form);
  std::unique_ptr<IMainFormSide> FSide;
  std::unique_ptr<TMainFormRouter> FRouter;
  std::unique_ptr<TUniqueInstance> FInstance;
  // Keeps every window of the program inside the screen while the window lives.
  std::unique_ptr<QObject> FWindowPlacement;
  std::vector<std::string> FParameters;
  ICommandHost* FCommandHost = nullptr;
  IMainWindowHost* FPreviousHost = nullptr;
  TRunMark FMultithreadedMark;
  bool FLifecycle = false, FHostInstalled = false, FHandedOver = false, FExitRequested = false;
  bool FDestroyed = false;
  int FExitCode = 0;

  // The window's commands.
  std::unique_ptr<TRuntimeProgress> FConcatProgress;
  std::unique_ptr<TAlignConcatThread> FConcatThread;
  // The Newick loads under way: their completions reach the window only while it lives, and the
  // window stops and waits for them when it goes.
  std::vector<std::unique_ptr<TLoadTreeThread>> FNewickLoads;
  std::unique_ptr<IAppOptionsDialog> FToolOptionsDialog;
  std::unique_ptr<TApplinkOptionsManager> FToolOptionsManager;
  std::unique_ptr<IMainWizard> FTimeTreeWizard, FAnalysisWizard;
  QPointer<QWidget> FTimeTreeWizardForm, FAnalysisWizardForm, FGeneDupsWizardForm;
  std::unique_ptr<QPrinter> FPrinter;
  QPointer<QDialog> FMdWelcomeForm;
  bool FCommandsConnected = false;
  bool FBottomDrag = false;
  QPoint FBottomDragStart;
  void PlaceSidePanel();
  void OpenExampleFile();

  std::vector<std::unique_ptr<TUpdateThread>> FUpdateThreads;
  std::string FUpdateUrl;
  bool FUpdateUserAsked = false;
  bool FUpdateChecksStopped = false;
};

// The class name of a window without its namespace, as the tray compares it.
QString TrayClassName(const QObject* form);

}  // namespace orva
