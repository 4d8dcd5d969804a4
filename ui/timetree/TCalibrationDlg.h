#pragma once
// The "Calibration Editor": the window in which the user builds the calibrations of a timetree,
// divergence-time constraints (a minimum and/or maximum time of the common ancestor of two taxa or
// of a node picked in the tree) or sample times (the date of a taxon). It always works beside a
// tree explorer, whose tree box it borrows and shows in its tree panel, and shows one kind of
// calibration at a time. In mode 0 it serves a timetree wizard, in mode 1 (the default) the
// explorer itself.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/MCalibrationRules.h"
#include "tree/MCalibrationData.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace orva {

class TAnalysisInfo;
class TPictureButton;
class TTreeList;
class TZk5MainMenu;

// What the editor tells the timetree wizard that opened it. The wizard sets its shared flags
// under its own lock in each of the three calls.
class ICalibrationEditorWizard {
 public:
  virtual ~ICalibrationEditorWizard() = default;
  // Finished: the valid calibrations handed over (the editor keeps its own set).
  virtual void SetCalibrations(TCalibrations& calibrations) = 0;
  // After SetCalibrations: CalibrationsDone := True, CalibrationsCancelled := False.
  virtual void CalibrationsFinished() = 0;
  // Quit: CalibrationsDone := False, CalibrationsCancelled := True.
  virtual void CalibrationsQuit() = 0;
  // The window closed in mode 0: CalibrationsCancelled := True and CalibrationExplorerOwned :=
  // ExplorerOwned (false when the explorer itself is closing).
  virtual void CalibrationEditorClosed(bool explorerOwned) = 0;
};

// The tree box the editor borrows, as the explorer lends it.
class ICalibrationTreeView {
 public:
  virtual ~ICalibrationTreeView() = default;
  // The box's widget; the editor re-parents it into its tree panel.
  virtual QWidget* Widget() = 0;
  virtual void SetCalibrations(const TCalibrations& calibrations) = 0;
  virtual void ClearCalibrations() = 0;
  virtual std::vector<int> CalibratedNodes() const = 0;
  virtual void SetCalibratedNodes(const std::vector<int>& nodes) = 0;
  virtual void SetShowCalibrationMarkers(bool show) = 0;
  // Only the calibration markers, or the whole box.
  virtual void DrawCalibrationMarkers() = 0;
  virtual void Redraw() = 0;
  // The sizes auto-sizing reads (the panel's fields are the editor's) and its result.
  virtual void GetFitMetrics(TCalibrationTreeFit& fit) const = 0;
  virtual void ApplyFit(int pixelsPerOTU, int treeWidth) = 0;
};

class TCalibrationDlg : public QWidget {
  Q_OBJECT
 public:
  explicit TCalibrationDlg(QWidget* parent = nullptr);
  ~TCalibrationDlg() override;

  // ---- set up by the explorer and the wizards ----
  // 0 timetree creation, 1 editing.
  void SetDialogMode(int mode);
  int DialogMode() const { return FDialogMode; }
  // 0 divergence times, 1 sample times; anything else raises.
  void SetCalibrationCategory(int category);
  int CalibrationCategory() const { return FCalibrationCategory; }
  // Borrowed; fills the taxon choices of the current category.
  void SetAnalysisInfo(TAnalysisInfo* info);
  void SetTreeList(const TTreeList& treeList);
  // A deep copy; the lists refreshed.
  void SetCalibrations(const TCalibrations& calibrations);
  void GetCalibrations(TCalibrations& dest) const;
  int GetNumCalibrations() const;
  const TCalibrations& Calibrations() const { return *FCalibrations; }
  void SetCaptionFileName(const std::string& name);
  void ClearCalibrations();
  void ResetDialog();
  void ClearEdits();
  void ClearEditsWhenEmpty();
  // A calibration of the shown tree's node TreeViewNodeId (the explorer has checked it).
  void AddNodeCalibration(int treeViewNodeId);
  // The explorer's export: only the selected calibrations.
  void ExportSelectedCalibrations();

  // ---- layout ----
  // The borrowed tree box goes into the tree panel (null: the editor lets go of it).
  void SetTreeBox(ICalibrationTreeView* treeBox);
  ICalibrationTreeView* TreeBox() const { return FTreeBox; }
  // The explorer's status bar and the control beside it (its progress bar) into the bottom panel.
  void DockStatusBar(QWidget* statusBar, QWidget* companion);
  void FitToTree(int width, int height);
  void AutoSizeActionExecute();
  // The tree box's mouse-down handler: a right-button press opens the tree menu.
  void TreeBoxMouseDown(Qt::MouseButton button, int x, int y);

  // ---- callbacks and references of the owners ----
  void SetTimeTreeWizard(ICalibrationEditorWizard* wizard) { FTimeTreeWizard = wizard; }
  ICalibrationEditorWizard* TimeTreeWizard() const { return FTimeTreeWizard; }
  void SetOnCloseEditor(std::function<void()> callback) { FOnCloseEditor = std::move(callback); }
  void SetOnCreateTimetree(std::function<void(TCalibrations&)> callback) { FOnCreateTimetree = std::move(callback); }
  // Resolves a calibration against the tree (the explorer's box, or the wizard's tree list).
  void SetFinalizeCalibration(std::function<bool(TCalibrationTime&)> callback) {
    FFinalizeCalibration = std::move(callback);
  }
  // The check of the whole set on Finished instead of the set's own validation (the explorer's
  // check against its shown tree); it shows its own messages.
  void SetValidateCalibrations(std::function<bool(TCalibrations&)> callback) {
    FValidateCalibrations = std::move(callback);
  }
  // The label of an internal node of the shown tree.
  void SetGetNodeLabel(std::function<std::string(int)> callback) { FGetNodeLabel = std::move(callback); }
  // The explorer's handler of one of its actions, by the action's name ("ActionTopology", ...).
  void SetExplorerAction(std::function<void(const std::string&)> callback) { FExplorerAction = std::move(callback); }
  // The help page of the editor.
  void SetShowHelp(std::function<void(const std::string&)> callback) { FShowHelp = std::move(callback); }
  void SetExplorerClosing(bool closing) { FExplorerClosing = closing; }

  // ---- actions (menus, tool bars, keys and buttons run these) ----
  void LoadDataActionExecute();
  void ExportCalibrationDataActionExecute();
  void AddCalibrationActionExecute();
  void RemoveCalibrationActionExecute();
  void HelpActionExecute();
  void CreateTimeTreeActionExecute();
  void CloseActionExecute();
  void UpdateActions();
  bool ValidateFields();
  bool ValidateAll();
  void ShowCalibration(int index);
  // The action of the given design name ("LoadDataAction", ...), or null.
  QAction* ActionNamed(const std::string& name) const;

  // ---- the widgets, for the owners' layout and the tests ----
  QTabWidget* PageControl() const { return FPageControl; }
  QListWidget* CurrentList() const;
  QListWidget* CalibrationsCheckListBox() const { return FCalibrationsList; }
  QListWidget* SampleTimesCheckListBox() const { return FSampleTimesList; }
  QComboBox* TaxonAComboBox() const { return FTaxonA; }
  QComboBox* TaxonBComboBox() const { return FTaxonB; }
  QComboBox* SampleTimesTaxonComboBox() const { return FSampleTaxon; }
  QLineEdit* CalibrationNameEdit() const { return FCalibrationName; }
  QLineEdit* MrcaNameEdit() const { return FMrcaName; }
  QLineEdit* DivergenceTimeEdit() const { return FMinTime; }
  QLineEdit* MaxDivTimeEdit() const { return FMaxTime; }
  QLineEdit* SampleTimesNameEdit() const { return FSampleName; }
  QLineEdit* SampleTimeEdit() const { return FSampleTime; }
  QWidget* TreePanel() const { return FTreePanel; }
  QWidget* BottomPanel() const { return FBottomPanel; }
  QMenu* TreePopupMenu() const { return FTreePopupMenu; }
  QPushButton* HelpToggle(int category) const { return category == 0 ? FHelpToggle1 : FHelpToggle2; }
  bool HelpShown(int category) const;
  const std::vector<int>& CalibratedNodeIds() const { return FCalibratedNodeIds; }
  bool Finishing() const { return FFinishing; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void CreateActions();
  void CreateMenus();
  void CreateEditorPanel();
  void CreateTreePanel();
  QWidget* CreateConstraintsTab();
  QWidget* CreateSampleTimesTab();
  void ConnectFields();
  void FormClose();
  void FormResize();

  void RequireKnownCategory() const;
  TCalibrationTime* SelectedCalibration() const;
  QListWidgetItem* AddListItem(QListWidget* list, const TCalibrationTime& calibration);
  void RefreshLists();
  void ClearCurrentEdits();
  void DisableTaxonBoxes();
  void CalibrationsListClick();
  void CalibrationsListItemChanged(QListWidgetItem* item);
  void TaxonChanged(bool taxonA);
  void SampleTaxonChanged();
  void NameChanged(QLineEdit* edit);
  void MrcaNameChanged();
  void MinTimeEdited();
  void MaxTimeEdited();
  void SampleTimeEdited();
  void FinishTaxonChange(TCalibrationTime& calibration);
  void SetItemText(int index, const TCalibrationTime& calibration);
  void RefreshCalibratedNodes();
  void ToggleHelp(int category);
  void SaveChangesActionExecute();
  void ExportLines(bool selectedOnly, bool validate);
  void FocusField(TCalibrationField field, bool selectText);
  bool IsShownForUser() const;

  std::unique_ptr<TCalibrations> FCalibrations;
  int FDialogMode = 1;
  int FCalibrationCategory = 0;
  TAnalysisInfo* FAnalysisInfo = nullptr;
  std::unique_ptr<ICalibrationAnalysisInfo> FInfoView;
  ICalibrationTreeView* FTreeBox = nullptr;
  ICalibrationEditorWizard* FTimeTreeWizard = nullptr;
  std::function<void()> FOnCloseEditor;
  std::function<void(TCalibrations&)> FOnCreateTimetree;
  std::function<bool(TCalibrationTime&)> FFinalizeCalibration;
  std::function<std::string(int)> FGetNodeLabel;
  std::function<bool(TCalibrations&)> FValidateCalibrations;
  std::function<void(const std::string&)> FExplorerAction;
  std::function<void(const std::string&)> FShowHelp;
  std::vector<int> FCalibratedNodeIds;
  bool FTimeEdited = false;
  bool FUpdating = false;
  bool FFinishing = false;
  bool FExplorerClosing = false;
  QPixmap FSelectedBitmap, FUnselectedBitmap;
  QWidget* FStatusBar = nullptr;
  QWidget* FStatusCompanion = nullptr;

  TZk5MainMenu* FMenuBar = nullptr;
  QMenu* FMainMenu = nullptr;
  QMenu* FTreePopupMenu = nullptr;
  std::vector<std::pair<std::string, QAction*>> FActions;
  QWidget* FEditorPanel = nullptr;
  QToolBar* FToolBar1 = nullptr;
  QToolBar* FToolBar3 = nullptr;
  QToolBar* FToolBar4 = nullptr;
  QTabWidget* FPageControl = nullptr;
  QWidget* FCalibrationsTab = nullptr;
  QWidget* FSampleTimesTab = nullptr;
  QWidget* FTreePanel = nullptr;
  QWidget* FTreeHolder = nullptr;
  QWidget* FBottomPanel = nullptr;
  QListWidget* FCalibrationsList = nullptr;
  QListWidget* FSampleTimesList = nullptr;
  QComboBox* FTaxonA = nullptr;
  QComboBox* FTaxonB = nullptr;
  QComboBox* FSampleTaxon = nullptr;
  QLineEdit* FCalibrationName = nullptr;
  QLineEdit* FMrcaName = nullptr;
  QLineEdit* FMinTime = nullptr;
  QLineEdit* FMaxTime = nullptr;
  QLineEdit* FSampleName = nullptr;
  QLineEdit* FSampleTime = nullptr;
  QPushButton* FHelpToggle1 = nullptr;
  QPushButton* FHelpToggle2 = nullptr;
  std::vector<QWidget*> FHelpWidgets[2];
};

}  // namespace orva
