#pragma once
// The tree explorer: every result tree of the program in one window. Up to three tree boxes (the
// original trees, the bootstrap consensus, the timetree) behind a tab bar, a spinner through the
// trees of a box, a status line describing the shown tree, and a window sized to it. Commands are
// the actions of the window's action list; their rules live beside it.

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MForeignOwner.h"
#include "core/MMatrixHelpers.h"
#include "analysis/options/MPublishedProperties.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MTreeCaptionRules.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TRebuildTreeProgress.h"
#include "ui/treedraw/TTreeBox.h"
#include "ui/treeexplorer/MTreeFormatPages.h"

class QAction;
class QPrinter;
class QLabel;
class QProgressBar;
class QSpinBox;
class QSplitter;
class QStackedLayout;
class QTabBar;
class QTemporaryDir;
class QTimer;
class QToolBar;
class QToolButton;

namespace orva {

class IAncNodeStates;
class ILegendGenerator;
class TLegendGenerator;
class TCalibrations;
class TCalibrationDlg;
class TExplorerCalibrationView;
class IExplorerTimetreeWizard;
class IExplorerGeneDupWizard;
class IGeneDupEventWindow;
class TSimpleTreeNode;
using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;
class TImageExportForm;
class TMLTreeAnalyzer;
class TMultiStageProgressForm;
class TReltimeComputer;
class TSubtreeDlg;
class TTreeActionList;
class TTreeInfoForm;
class TTreeViewMenus;
class TCaptionBrowser;
class TFindDlg;
class TPictureButton;
class TTreeCustomControl;
class IBrowserWindow;
struct TTreeActionInputs;
struct TTreeSessionContents;

// "Name|*.a;*.b" file filters as Qt's "Name (*.a *.b)".
std::string QtFileFilter(const std::string& designFilter);
// The lines that disable the Newick page's fields of the switches Available leaves off.
std::string NewickExportScript(const TNewickExportOptions& available);

// A tree box as the explorer drives it: the value names and decimals the status line reads.
class TTreeViewBox : public TTreeBox {
 public:
  explicit TTreeViewBox(QWidget* parent = nullptr) : TTreeBox(parent) {}
  const std::string& ValueName() const { return FValueName; }
  const std::string& Value2Name() const { return FValue2Name; }
  int ValueDecimals() const { return FValueDecimals; }
  int Value2Decimals() const { return FValue2Decimals; }
  void SetValueDecimals(int value) { FValueDecimals = value; }
  double LatestTime() const { return FLatestTime; }
  bool ShowCalibrationMarkers() const { return FShowCalibrationMarkers; }
  const std::string& ScaleUnitCaption() const { return FScaleUnitCaption; }
  const std::string& TimeUnitCaption() const { return FTimeUnitCaption; }
  double ScaleLengthKept() const { return FScaleLengthKept; }
  double TimeTickKept() const { return FTimeTickKept; }
  void SetTimeTickKept(double Value) { FTimeTickKept = Value; }
  int TimesDecimals() const { return FTimesDecimals; }
  void SetTimesDecimals(int Value) { FTimesDecimals = Value; }
  // The resizing flag of a drag resize: layouts without the redraw pause.
  void SetResizing(bool Value) { FIsResizing = Value; }
  bool Resizing() const { return FIsResizing; }
  // True while the box paints (the window must not repaint itself then).
  bool Painting() const { return FPainting; }
};

// The display choices of one tree of a multi-tree box, kept while other trees are shown.
struct TTreeDisplayState {
  bool ShowDivergenceTimes = false, ShowBranchLengths = false, ShowNodeIds = false, ShowTimeScale = false;
  bool ShowCalibrationMarkers = false;
  bool NodeFocused = false;
  int FocusedIndex = 0;
  std::vector<int> CalibratedNodes;
  bool IsTimeTree = false;
  bool BranchLengthChecked = false, DivergenceTimesChecked = false, TimescaleChecked = false, NodeIdsChecked = false;
  bool Valid = false;
};

class TTreeViewForm : public QMainWindow, public ITreeExplorer {
  Q_OBJECT
 public:
  explicit TTreeViewForm(QWidget* parent = nullptr);
  ~TTreeViewForm() override;

  // ---- ITreeExplorer ----
  void ShowAnalysisResult(std::unique_ptr<TAnalysisInfo> Info) override;
  TAnalysisInfo* AnalysisInfo() override { return FAnalysisInfo.get(); }
  void ActionAncStateShowAllExecute() override;
  void ActionLinearizedExecute() override;
  void ActionRootByOutgroupExecute() override;
  void ActionTopologyExecute() override;
  void LoadTaxonImagesFromFolder(const std::string& Folder) override;
  void SetSiteNum(int Site) override;
  void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> Info,
                     std::unique_ptr<std::vector<std::vector<std::uint32_t>>> Seqs) override;
  TComputeParsimInfo* ParsimInfo() override { return FParsimInfo.get(); }
  void SetCaptionValue(const std::string& Name, const std::string& Value) override;
  void ClearRelTimeCallback() override;
  void SetGeneDupMarkers(bool ShowGeneDups, bool HasGeneDups, bool HasSpeciations, bool ShowSpeciations) override;
  void RootOnNode(int NodeIndex) override;
  void Show() override;
  void Repaint() override;
  void MarkClosing() override;
  bool SaveTreeSession(const std::string& FileName) override;
  bool RetrieveTreeSession(const std::string& FileName) override;
  bool ImportNewickFile(const std::string& FileName) override { return ImportNewickFile(FileName, false); }
  bool ImportFromTreeList(TTreeList& List, const std::string& FileName) override;
  bool ExecuteOpenDialog(std::string& FileName) override;
  void RefreshAfterLoading() override;
  void SetCaption(const std::string& Caption) override;
  void SetFileMenuItemEnabled(int Index, bool Enabled) override;

  // ---- loading ----
  bool ImportNewickFile(const std::string& FileName, bool ForceUnrooted);
  // Lines "taxon=group" for the boxes, with the stored group attributes of the private folder.
  void ApplyGroupInfo(const std::vector<std::string>& GroupNames);

  // ---- setters of the gene-duplication wizard (nothing without an analysis record) ----
  void SetUsedSpeciesTree(bool Value);
  void SetGeneTreeRooted(bool Value);
  void SetSpeciesTreeRooted(bool Value);
  void SetNumGeneDups(int Value);
  void SetNumSpeciations(int Value);

  // ---- the ancestral-state display procedures handed to the boxes ----
  using TAncStateProc = std::function<void(std::vector<std::string*>&, int, TTreeData&)>;
  void SetHideAmbiguousAncStateProc(TAncStateProc Proc) { FHideAmbiguousProc = std::move(Proc); }
  void SetShowAllAncStateProc(TAncStateProc Proc) { FShowAllProc = std::move(Proc); }
  void SetExtendedAncStateProc(TAncStateProc Proc) { FExtendedProc = std::move(Proc); }
  void SetMostProbableAncStateProc(TAncStateProc Proc) { FMostProbableProc = std::move(Proc); }
  const TAncStateProc& HideAmbiguousAncStateProc() const { return FHideAmbiguousProc; }
  const TAncStateProc& ShowAllAncStateProc() const { return FShowAllProc; }
  const TAncStateProc& ExtendedAncStateProc() const { return FExtendedProc; }
  const TAncStateProc& MostProbableAncStateProc() const { return FMostProbableProc; }
  bool AncestralStatesAvailable() const;
  void ScrollToBottom();
  // Ends root-selection mode and frees the floating root-selection window.
  void EndRootSelection();


  // ---- the caption (TTreeViewFormCaption.cpp) ----
  // The analysis's template loaded into Generator; false when it did not load.
  bool LoadCaptionTemplate(const TAnalysisInfo& Info, TLegendGenerator& Generator);
  // A fresh generator with the ancestral or the analysis template, then a refresh.
  bool ResetCaptionTemplate();
  void RefreshCaption();
  // Where a generated caption goes: the caption panel's or caption window's browser.
  std::function<void(const std::string& Html)> ShowCaptionHtml;
  const std::string& CaptionTemplateName() const { return FCaptionTemplateName; }
  // The published values caption templates read.
  std::string AnalysisType() const;
  std::string BLenCaption() const;
  std::string StatPosCaption() const;
  std::string AncStateCaption() const;
  double MolecularClockTest() const { return 0; }
  std::string codonsUsed() const { return ""; }
  static const TPublishedProperties<TTreeViewForm>& Published();

  // ---- the information window (TTreeViewFormInfo.cpp) ----
  void ActionInfoExecute(bool Checked);
  void RefreshTreeInfo();
  void RefreshBranchInfo();
  void RefreshAncStateInfo();

  // ---- ancestral states (TTreeViewFormAncStates.cpp) ----
  TAncDisplayMode AncDisplayMode() const { return FAncMode; }
  // The mode's state function into the boxes, the caption and the states' rows after it.
  void SetAncDisplayMode(TAncDisplayMode Mode);
  // The state functions of a likelihood or parsimony result, and the parsimony branch lengths.
  void InstallAncStateProcs();
  // The node states of the current box in the current mode, for the exports.
  std::unique_ptr<IAncNodeStates> CurrentAncNodeStates(bool Living) const;
  // Export 1 .. 7 as the "Ancestors" menu runs it.
  void RunAncStateExportAction(int Kind);
  // The actions of this half connected (called once the list exists).
  void ConnectCaptionInfoAncActions();

  // ---- the boxes and the state the actions read ----
  TTreeViewBox* CurrentTree() const { return FCurrentTree; }
  TTreeViewBox* OriTree() const { return FOriTree; }
  TTreeViewBox* BootTree() const { return FBootTree; }
  TTreeViewBox* TimeTree() const { return FTimeTree; }
  // The caption of the selected tab; empty when there is none.
  std::string ActiveTabName() const;
  std::vector<std::string> TabCaptions() const;
  QTabBar* TreeTabBar() const { return FTabBar; }
  QSpinBox* TreeNumSEdit() const { return FTreeNumSEdit; }
  QSpinBox* SiteNumSEdit() const { return FSiteNumSEdit; }
  QLabel* NumTreesLabel() const { return FNumTreesLabel; }
  QWidget* MultiTreeToolBx() const { return FMultiTreeToolBx; }
  QWidget* AncStatesToolBx() const { return FAncStatesToolBx; }
  QWidget* CaptionPanel() const { return FCaptionPanel; }
  QToolBar* TopToolBar() const { return FTopToolBar; }
  QToolBar* SideToolBar() const { return FSideToolBar; }
  QProgressBar* ProgressBar1() const { return FProgressBar; }
  std::string StatusText(int Panel) const;
  int StatusPanelWidth(int Panel) const;
  TTreeActionList* TreeActionList() const { return FActionList; }
  TTreeViewMenus* Menus() const { return FMenus; }
  // The facts the action rules read, gathered from the window and its current box.
  TTreeActionInputs ActionInputs() const;
  // The action of the list named Name (its object name), or null.
  QAction* ActionNamed(const char* Name) const;
  TTreeDisplayState& DisplayState(int TreeNumber) { return FTreeStates.at(static_cast<std::size_t>(TreeNumber - 1)); }
  int DisplayStateCount() const { return static_cast<int>(FTreeStates.size()); }
  TMLTreeAnalyzer* MLAnalyzer() const { return FMLAnalyzer.get(); }
  TReltimeComputer* ReltimeComputer() const { return FReltimeComputer.get(); }
  TCalibrations* Calibrations() const { return FCalibrations.get(); }
  ILegendGenerator* LegendGenerator() const { return FLegendGenerator.get(); }
  const std::string& CaptionHtml() const { return FCaptionHtml; }
  void SetCaptionHtml(const std::string& Html) { FCaptionHtml = Html; }
  TTreeInfoForm* TreeInfoForm() const { return FTreeInfoForm; }
  TSubtreeDlg* SubtreeDlg() const { return FSubtreeDlg; }
  TImageExportForm* ImageExportForm() const { return FImageExportForm; }
  const std::string& SessionFileName() const { return FSessionFileName; }
  void SetSessionFileName(const std::string& Name) { FSessionFileName = Name; }
  int OriTreeIndex() const { return FOriTreeIndex; }
  int BootTreeIndex() const { return FBootTreeIndex; }
  // The private folder this window keeps its temporary pictures in.
  std::string TempFolder() const;

  // Flags (design names). Set from outside where the design says so.
  bool ResultLoaded = false, SessionSaved = false, BootTreeInUse = false, TimeTreeInUse = false;
  bool TimetreeValuesShown = false, RootSelectionMode = false, CalibrationMode = false;
  bool CalibrationDlgByWizard = false, WizardHost = false, FullExplorer = true, TimetreeUnavailable = false;
  bool SessionHasTimetree = false, Busy = false, LoadingSession = false, SpeciesNamesAvailable = false;
  bool OpenedFromSession = false, ParsimonyBLensRunning = false, Closing = false;
  int FCaptionHeight = 0;
  int FWindowHeight = 0;

  // ---- events ----
  void FormShow();
  void FormResize();
  void FormHide();
  void FormActivate() {}
  // True when the window may close; asks the save question where the design asks it.
  bool FormCloseQuery();
  void FormClose();
  void TreeTabControlChange();
  void TreeNumSEditChange();
  void SiteNumSEditChange();
  void ActionQuitExecute();
  void ToolButton11Click();
  // The information window's refresh (its pages come with the information tables).
  std::function<void()> OnRefreshInfo;
  // Tree sessions and taxon images, installed by the halves that read and write them; without
  // them no session is written or read and no image is loaded.
  std::function<bool(const std::string&)> OnSaveTreeSessionFile, OnRetrieveTreeSession;
  std::function<void(const std::string&)> OnLoadTaxonImages;
  // Told when the window has closed (its owner may free it then).
  std::function<void()> OnClosed;

  // ---- status line, redraw progress, fitting ----
  void UpdateStatusBar();
  void TreeRebuildStart();
  void TreeRebuildEnd();
  void TreeDrawingPhase(int Phase);
  void TreeProgress(int Percent);
  // How many times the redraw progress was shown (phases and percentages).
  int ProgressShownCount() const { return FProgressShown; }
  void FitWindowToTree();
  void FitTreeToClient(bool Redraw);
  void AutoFitTree(TTreeViewBox* Box, bool Redraw);
  void ActionAutoSizeExecute();

  // ---- the HTML option pages ----
  void BeginOptionsDialog();
  void EndOptionsDialog();
  void OptionsDialogClosed() { EndOptionsDialog(); }

  // ---- formatting: the option pages, the subtree page and the display actions ----
  void TreeStyleOptionsItemClick();
  void FormatBranchesItemClick();
  void FormatLabelsItemClick();
  void FormatScaleItemClick();
  void FormatCuttoffItemClick();
  void CutoffDialogCancelled();
  void ReadTreeStyleOptions(const TProcessMessage& Reply);
  void ReadBranchOptions(const TProcessMessage& Reply);
  void ReadLabelOptions(const TProcessMessage& Reply);
  void ReadScaleOptions(const TProcessMessage& Reply);
  // The reader of the cut-off page's reply, installed by the condensed and consensus display;
  // without one the reply only restores the window.
  std::function<void(const TProcessMessage&)> OnReadCutoffOptions;
  void ActionSubtreeOptionExecute() { SetupSubtreeOptionsDlg(); }
  void SetupSubtreeOptionsDlg();
  void ReadSubtreeOptions(const TProcessMessage& Reply);
  void UseSubtreeAttribItemClick();
  void UseGroupAttribItemClick();
  void GetOutgroupTaxa(std::vector<std::string>& List) const;
  void SetOutgroupCluster(TColor Color, int NodeIndex);
  void GreyOutgroupCluster();
  void ClearOutgroupColor();
  void CompressOutgroup(bool Grey);
  void TreeStyleButtonClick();
  void ActionFormattingToolsExecute();
  void GoToNodeBranch1Click();
  // The window's font dialog: true when confirmed, Font then holding the choice (tests script it).
  std::function<bool(TFontSpec& Font)> OnAskFont;
  // The save dialog of the subtree picture: the chosen file, empty for Cancel (tests script it).
  std::function<std::string(const std::string& Filter, const std::string& DefaultSuffix)> OnAskSaveFile;

  // ---- the action update ----
  // One pass of the update rule (throttled to 300 ms, paused while a session loads).
  void TreeActionListUpdate();
  // The same without the throttle (a display change that must show at once).
  void UpdateActionsNow();
  // The pointer tools' cursors, registered in their fixed order ("GROUP", "FLIP", "FLIPALL",
  // "ROOT", "ZOOM" as 1 to 5).
  const std::vector<QCursor>& Cursors() const { return FCursorList; }


  // ---- pointer tools, mouse, resize by dragging, find, root selection (TTreeViewFormMouse.cpp) ----
  // The armed tool: ActionPoint, ActionRootOnBranch, ActionFlip, ActionSwap or ActionDisplaySeparately.
  QAction* CurrentTool() const { return FCurrentTool; }
  // The screen-cursor id the tree box shows (0 default, 2 FLIP, 3 FLIPALL, 4 ROOT, 5 ZOOM).
  int TreeCursorId() const { return FTreeCursorId; }
  void ActionPointExecute();
  void ActionRootOnBranchExecute();
  void ActionFlipExecute();
  void ActionSwapExecute();
  void ActionDisplaySeparatelyExecute();
  void TreeMouseDown(TTreeCustomControl* Sender, Qt::MouseButton Button, int X, int Y);
  void TreeMouseUp(TTreeCustomControl* Sender, Qt::MouseButton Button, int X, int Y);
  void ActionResizeExecute();
  void EnterResizeMode();
  void LeaveResizeMode();
  int ResizeImageIndex() const { return FResizeImageIndex; }
  bool InResizeMode() const;
  // A pointer move over the box while dragging in resize mode (client point, buttons held).
  void TreeDragOver(int X, int Y, bool PrimaryDown);
  void TreeEndDrag();
  bool Dragging() const { return FDragging; }
  bool OperationInProgress() const { return FOperationInProgress; }
  void ActionFindTaxaNameExecute();
  TFindDlg* FindDlg() const { return FFindDlg; }
  void FindAndShowTaxon(const std::string& Name, bool Highlight);
  void ShowTaxonAtIndex(int Index, bool Highlight);
  bool ClearSearchHighlight();
  void ScrollToNode(int NodeIndex);
  const std::string& LastSearchedName() const { return FLastSearchedName; }
  QPoint ScrollAssistPos() const { return FScrollAssist; }
  // Mode 0: the outgroup of an analysis or timetree wizard; 1: the gene-duplication search.
  void EnterRootSelectionMode(int Mode);
  void RootTreeFinishedActionExecute();
  TPictureButton* RootSelectionButton(int Index) const { return FRootButtons[Index == 0 ? 0 : 1]; }
  QLabel* RootSelectionLabel() const { return FRootLabel; }
  // How a modal use of the window ended (root selection): mrOk, mrCancel or mrNone while open.
  int ModalResult = 0;

  // ---- images, printing, taxon pictures, the subtree window (TTreeViewFormImage.cpp) ----
  void ExportTreeImage(int Format);
  // Writes the current tree as Format (0, 1, 2, 4, 6) to FileName; raises for any other format.
  void WriteTreeImage(int Format, const std::string& FileName);
  void ActionPrintExecute();
  void ActionPrintSmallExecute();
  void ActionPrinterSetupExecute();
  void ActionCopyExecute();
  void ActionLoadImagesExecute();
  // What LoadTaxonImagesFromFolder runs: the pictures of a folder on the taxa of the current box.
  void LoadTaxonImages(const std::string& Folder);
  // The new window (owned by this one), or null when the focus allows none.
  TTreeViewForm* ShowSubtreeInNewWindow();
  bool IsSubtreeWindow = false;
  // The modal dialogs of this half; tests answer them. The image export form: true for OK. The
  // print and printer set-up dialogs: true when confirmed (the printer set up). The folder of
  // taxon pictures: empty for Cancel.
  std::function<bool(TImageExportForm&)> OnShowImageExportForm;
  std::function<bool(QPrinter&)> OnAskPrinter, OnAskPrinterSetup;
  std::function<std::string()> OnAskFolder;
  QPrinter& Printer();

  // ---- the caption panel and caption windows (TTreeViewFormCaptionPanel.cpp) ----
  TCaptionBrowser* CaptionBrowser() const { return FCaptionBrowser; }
  void CaptionCopyToClipboardActionExecute();
  void CaptionPrintActionExecute();
  void CaptionSaveToTextActionExecute();
  void CaptionZoomInActionExecute();
  void CaptionZoomOutActionExecute();
  void CaptionShowInNewWindowActionExecute();
  void CaptionDockInTEActionExecute();
  void CaptionHideActionExecute();
  void DebugActionExecute();
  void SelectCaptionWindow();
  // The separate caption window of tree box 0..2 and the current one (null when none).
  QWidget* CaptionWindow(int Slot) const;
  QWidget* CurrentCaptionWindow() const;
  // The caption text file's dialog: the chosen file, empty for Cancel (tests answer it).
  std::function<std::string(const std::string& Folder, const std::string& FileName)> OnAskCaptionFile;
  // How many times the caption HTML was loaded into the docked browser.
  int CaptionLoadCount() const { return FCaptionLoads; }

  void RebuildTabs();
  void SetCurrentTree(TTreeViewBox* Box);

  // ---- tree sessions (TTreeViewFormSession.cpp) ----
  void ActionSaveSessionExecute();
  // The save dialog of a session: the chosen file, empty for Cancel (tests script it).
  std::function<std::string(const std::string& Proposed)> OnAskSessionFileName;

  // ---- exports (TTreeViewFormExport.cpp) ----
  void ActionExportCurrentTreeExecute();
  void ReadNewickExportOptions(const TProcessMessage& Reply);
  void ActionExportAllTreesExecute();
  void ActionExportCurrentTreeClockExecute();
  void ActionExportTimetreeNexusExecute();
  void ActionExportAnalysisSummaryExecute();
  void ActionExportCurrentTreeCalibrationsExecute();
  void ActionExportPartitionListExecute();
  void ActionExportTreeTabularExecute();
  void ActionExportGpNamesExecute();
  void ActionImportGpNamesExecute();
  // The switches the Newick export offers for the current box.
  TNewickExportOptions NewickExportAvailability() const;
  // The all-trees export's options form: true when confirmed, Options then holding the choice.
  std::function<bool(TNewickExportOptions& Options)> OnAskAllTreesOptions;
  // The open dialog of the group-names import: the chosen file, empty for Cancel (tests script it).
  std::function<std::string()> OnAskGroupNamesFile;
  const std::string& GroupFileName() const { return FGroupFileName; }

  // ---- consensus, condensed and compressed trees (TTreeViewFormConsensus.cpp) ----
  void ActionConsensusExecute();
  void ActionCondensedExecute();
  void ActionCompressExecute();
  // The tree box's cursor mode while the compress tool is armed: the next node clicked is compressed.
  static constexpr int kCompressCursorMode = 6;
  void ReadCutoffOptions(const TProcessMessage& Reply);

  // ---- timetrees and calibrations (TTreeViewFormTimetree.cpp, TTreeViewFormCalibrations.cpp,
  // TTreeViewFormTimeProviders.cpp) ----
  void ActionReltimeExecute();
  void ActionRecalibrateTimetreeExecute();
  void ActionMLLinearizedExecute();
  void ActionAddCalibrationExecute();
  void SetupCalibrationWizard(TAnalysisInfo* Info, bool WithDialog);
  bool ValidateCalibrations(TCalibrations& Calibrations);
  // The dialog bound to the shown analysis (after a result is shown).
  void BindCalibrationDlg();
  // The calibration editor, made on first use and kept.
  TCalibrationDlg* CalibrationDlg();
  bool HasCalibrationDlg() const { return FCalibrationDlg != nullptr; }
  IExplorerTimetreeWizard* TimetreeWizard() const { return FTimetreeWizard.get(); }
  // 20.0, or the analysis' bound in developer mode.
  double RateRatioBound() const;
  // The calibration kind for a new set: 0 or 1, -1 when the question was cancelled.
  int AskCalibrationType();
  int CalibrationCategory() const { return FCalibrationCategory; }
  // The node-height providers of the boxes (each rewrites Tree's lengths and returns a value).
  double BLenRelativeTimes(TTreeData& Tree);
  double BLenCalibratedTimes(TTreeData& Tree);
  double MLRelativeTimes(TTreeData& Tree);
  double MLCalibratedTimes(TTreeData& Tree);
  double MLNodeHeights(TTreeData& Tree);
  double MLBranchLengths(TTreeData& Tree);
  // The original box in the calibration editor and back.
  void LendTreeBox();
  void TakeBackTreeBox();
  bool TreeBoxLent() const { return FTreeBoxLent; }
  bool UseLikelihood = false;
  // The wizard's answers (also run by tests that drive a fake wizard).
  void TimetreeApplyGroups(const std::vector<std::string>& GroupNames);
  void TimetreeSpecifyCalibrations();
  void CalibrationsAccepted(TCalibrations& Calibrations);
  void CalibrationsCancelled();
  void CalibrationsClosed();
  void TimetreeWizardCancelled();
  void TimetreeWizardFinished();

  // ---- gene duplications (TTreeViewFormGeneDups.cpp) ----
  void ActionLaunchGeneDupsSearchExecute();
  void ActionSearchGeneDupsExecute();
  void ActionDisplayGeneDupMarkersExecute();
  void ActionDisplaySpeciationMarkersExecute();
  void GeneDupsSearchDone(const TSimpleTreeNodeArray& Nodes);
  void AssignSpeciesNames(const std::vector<std::string>& List);
  // The rooting step of a gene-duplication wizard: the node array and tree list that receive the
  // rooted tree (borrowed until the step ends).
  void SetGeneDupRootingStep(TSimpleTreeNodeArray* Nodes, TTreeList* TreeList);
  bool GeneDupWizardRunning = false;
  bool GeneDupsShown = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void ConnectSessionExportActions();
  void ConnectExportActions();
  void ConnectConsensusActions();
  std::string AskSessionFileName(const std::string& proposed);
  bool WriteTreeSessionFile(const std::string& fileName);
  bool ReadTreeSessionFile(const std::string& fileName);
  void ApplyTreeSession(TTreeSessionContents& contents, const std::string& fileName);
  void ShowSessionView(std::int32_t currentBox);
  void LeaveConsensusDisplay();
  void ShowEditorLines(const std::vector<std::string>& lines, const std::string& title);
  void CreateTreeBoxes();
  void CreateToolBars();
  void CreatePanels();
  void LoadCursors();
  void ConnectBox(TTreeViewBox* Box);
  void ReleaseBoxes();
  void ShowMultiTreeBox();
  void ApplyRootingAndArrangement();
  void StoreDisplayState(int TreeNumber);
  void RestoreDisplayState(int TreeNumber);
  void PrepareDisplayStates();
  // The timetree box of a RelTime result: its list (the run's list without the user's tree), its
  // node callbacks, time unit and factor.
  void SetupTimetreeBoxes(std::unique_ptr<TTreeList> Timetrees);
  void AnnounceToTray();
  void RefreshInfoWindow();
  void SetActionChecked(const char* Name, bool Checked);
  // The menus that rest while the tabs are rebuilt.
  void SetTabMenusEnabled(bool Enabled);
  void UseRecalibrateTimetree();
  bool ActionChecked(const char* Name) const;
  void RunAction(const char* Name);
  // Group attributes stored as "Group\" + name + ".dat" in the private folder.
  void LoadStoredGroupAttribs(TTreeViewBox& Box);
  void ShowImportError(const std::string& Message);
  // A load into the original box (Load gives the name for the caption and raises on failure),
  // then the window set up for it and Shown run; a failure is shown and leaves the box cleared.
  bool ImportTrees(const std::function<std::string()>& Load, const std::function<void()>& Shown);
  // The formatting actions' handlers, connected once when the window is made.
  void ConnectFormatActions();
  void MirrorTreeStyle(bool WithBranchStyle);
  void CopyFormatToPairedBox();
  bool ApplyFontCss(TFont& Font, const std::string& Css);
  void LoadFormatPage(TFormatPage Page, const std::function<std::string()>& Script,
                      void (TTreeViewForm::*Reader)(const TProcessMessage&));


  // ---- pointer tools, resize, find and root selection ----
  void ConnectMouseActions();
  void SelectTool(QAction* Tool, int CursorId);
  void ToggleTool(QAction* Tool, int CursorId);
  void ApplyToolChecks();
  // Flip or swap of the focused subtree, or the tool toggled with nothing focused.
  void RearrangeFocusedSubtree(QAction* Tool, int CursorId, void (TTreeCustomControl::*Change)());
  void SetTreeCursor(int CursorId);
  void ApplyArrangement();
  void ScrollToBottomIfTaller();
  void RootSelectionOutgroup();
  QAction* FCurrentTool = nullptr;
  int FTreeCursorId = 0;
  struct TMouseDownRecord {
    QPoint Pos, Last;
    int PixelsPerOTU = 0, TreeWidth = 0, TreeHeight = 0, Radius = 0;
  } FMouseDown;
  bool FOperationInProgress = false, FDragging = false;
  int FResizeImageIndex = 152;
  std::string FLastSearchedName;
  QPoint FScrollAssist;
  TFindDlg* FFindDlg = nullptr;
  TPictureButton* FRootButtons[2] = {nullptr, nullptr};
  QLabel* FRootLabel = nullptr;
  int FRootSelectionKind = 0;
  // ---- images and printing ----
  void ConnectImageActions();
  void PrintTree(bool OneSheet);
  std::unique_ptr<QPrinter> FPrinter;
  // Caption prints the web engine has not reported finished: its print thread writes through
  // FPrinter until then, so a window that goes meanwhile leaves the printer alive.
  int FCaptionPrintsInFlight = 0;
  // ---- the caption panel ----
  void CreateCaptionBrowser();
  void ConnectCaptionPanelActions();
  void ShowCaptionInView(const std::string& Html);
  // Copies the docked caption, then Done (when the clipboard holds it).
  void CopyCaption(std::function<void()> Done);
  TCaptionBrowser* FCaptionBrowser = nullptr;
  struct TCaptionWindowSlot {
    QPointer<QWidget> Window;
    IBrowserWindow* Browser = nullptr;
  } FCaptionWindows[3];
  int FCurrentCaptionSlot = -1;
  int FCaptionLoads = 0;

  TTreeViewBox* FOriTree = nullptr;
  TTreeViewBox* FBootTree = nullptr;
  TTreeViewBox* FTimeTree = nullptr;
  TTreeViewBox* FCurrentTree = nullptr;
  // The subtree picture's preview and upload file lives here; removed with the window.
  std::unique_ptr<QTemporaryDir> FImageDir;
  std::unique_ptr<TAnalysisInfo> FAnalysisInfo;
  // The pairwise distances of the result, shared with the consensus box's branch-length function
  // (each box keeps its own row-major copy for its own functions).
  std::shared_ptr<PDistanceMatrix> FDistMatrix;
  TForeignOwner<TMLTreeAnalyzer> FMLAnalyzer;
  std::unique_ptr<TReltimeComputer> FReltimeComputer;
  std::unique_ptr<TCalibrations> FCalibrations;
  std::unique_ptr<TComputeParsimInfo> FParsimInfo;
  std::unique_ptr<std::vector<std::vector<std::uint32_t>>> FParsimSeqs;
  std::unique_ptr<ILegendGenerator> FLegendGenerator;
  std::string FCaptionHtml;
  TRebuildTreeProgress FRebuildProgress;
  TImageExportForm* FImageExportForm = nullptr;
  TSubtreeDlg* FSubtreeDlg = nullptr;
  TTreeInfoForm* FTreeInfoForm = nullptr;
  TMultiStageProgressForm* FMultiStageProgress = nullptr;
  TTreeActionList* FActionList = nullptr;
  TTreeViewMenus* FMenus = nullptr;
  std::vector<QCursor> FCursorList;
  std::string FSessionFileName;
  std::string FLastSessionFolder, FGroupFileName;
  std::vector<TTreeDisplayState> FTreeStates;
  int FOriTreeIndex = 1, FBootTreeIndex = 1;
  int FShownTreeNumber = 1;  // the tree whose display state the spinner stores on a change
  TAncStateProc FHideAmbiguousProc, FShowAllProc, FExtendedProc, FMostProbableProc;
  bool FUpdatingTabs = false;
  TAncDisplayMode FAncMode = asmNone;
  std::string FCaptionTemplateName;
  int FProgressShown = 0;

  QToolBar* FTopToolBar = nullptr;
  QToolBar* FSideToolBar = nullptr;
  QToolButton* FTreeStyleButton = nullptr;
  QWidget* FMultiTreeToolBx = nullptr;
  QSpinBox* FTreeNumSEdit = nullptr;
  QLabel* FNumTreesLabel = nullptr;
  QWidget* FAncStatesToolBx = nullptr;
  QSpinBox* FSiteNumSEdit = nullptr;
  QToolButton* FAncStatesSBtn = nullptr;
  QWidget* FTreeTabControl = nullptr;
  QTabBar* FTabBar = nullptr;
  QStackedLayout* FBoxStack = nullptr;
  QSplitter* FCaptionSplitter = nullptr;
  QWidget* FCaptionPanel = nullptr;
  QToolBar* FCaptionToolbar = nullptr;
  QWidget* FPanel1 = nullptr;
  QWidget* FTreeStatusBar = nullptr;
  QLabel* FStatusPanels[2] = {nullptr, nullptr};
  QProgressBar* FProgressBar = nullptr;

  // ---- timetrees, calibrations and gene duplications ----
  void ConnectTimetreeActions();
  void ConnectGeneDupActions();
  void ComputeTimetree();
  void ShowRelativeTimetree();
  void ShowCalibratedTimetree();
  void ShowComputedTimetree(bool Calibrated);
  // The timetree box filled from the original box through a provider (Likelihood: the
  // likelihood providers).
  void FillTimetreeBox(bool Likelihood);
  void PrepareCalibrationDlg(int Category);
  void RecalibrationAccepted(TCalibrations& Calibrations);
  void RecalibrationCancelled();
  void InstallTimetreeNodeCallbacks(TTreeViewBox& Box);
  // What a timetree box needs besides its record, after a result and after a session alike: the
  // node callbacks (error bars, interval rows, time scale), the calibrations of the analysis on
  // the window and the box, and the calibration dialog bound to the analysis.
  void SetupTimetreeRuntime();
  // The window's calibrations into the analysis record, which the session keeps.
  void KeepCalibrationsInAnalysis();
  std::vector<std::string> TimetreeTaxonNames() const;
  std::unique_ptr<TCalibrationDlg> FCalibrationDlg;
  std::unique_ptr<TExplorerCalibrationView> FCalibrationView;
  std::unique_ptr<IExplorerTimetreeWizard> FTimetreeWizard;
  std::unique_ptr<IExplorerGeneDupWizard> FGeneDupWizard;
  std::unique_ptr<IGeneDupEventWindow> FGeneDupEvents;
  TSimpleTreeNodeArray* FGeneDupNodes = nullptr;
  TTreeList* FGeneDupTreeList = nullptr;
  int FCalibrationCategory = 0;
  bool FTreeBoxLent = false;
  bool FComputingTimetree = false;
};

}  // namespace orva
