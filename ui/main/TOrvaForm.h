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

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;

namespace orva {

class ICommandHost;
class TLoadTreeThread;
class TPictureButton;
class TUniqueInstance;
class TZk5MainMenu;
class TZk5PopupMenu;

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

  // ---- tree files ----
  void OpenNewickFile(const std::string& fileName);
  void NewickLoadDone(TLoadTreeThread& thread);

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
  std::vector<std::string> FParameters;
  ICommandHost* FCommandHost = nullptr;
  IMainWindowHost* FPreviousHost = nullptr;
  TRunMark FMultithreadedMark;
  bool FLifecycle = false, FHostInstalled = false, FHandedOver = false, FExitRequested = false;
  bool FDestroyed = false;
  int FExitCode = 0;

  std::vector<std::unique_ptr<TUpdateThread>> FUpdateThreads;
  std::string FUpdateUrl;
  bool FUpdateUserAsked = false;
  bool FUpdateChecksStopped = false;
};

// The class name of a window without its namespace, as the tray compares it.
QString TrayClassName(const QObject* form);

}  // namespace orva
