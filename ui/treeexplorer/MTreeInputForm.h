#pragma once
// The tree input window: a tree opened from a Newick file, built from scratch or at random,
// edited in a tree edit box beside the list of the active data's names, its taxa tied to those
// names automatically and by the mouse. As the tree input dialog it hands a pruned tree over the
// data's names to an analysis; as the topology editor (no name list) it only edits and saves.

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "core/MRandom.h"
#include "core/MStringUtils.h"
#include "tree/MTreeNameMatch.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orva {

class TTreeData;
class TTreeEditBox;
class TFindDlg;
class TPleaseWait;
class TPictureButton;
class TTreeInputForm;

inline constexpr int kTreeInputHelpContext = 5515;
inline constexpr const char* kRandomTreeSource = "Randomly Generated Tree";
// What a dragged name-list row carries: the data name.
inline constexpr const char* kDataNameMimeType = "application/x-orva-data-name";

// A snapshot of the window for the edit history: the tree under its own names and the tree name
// of every name-list row.
class TTreeInputSession {
 public:
  std::string Newick;
  TNamePairs Rows;
  // Raises when the window has no edit box or name list.
  void FillFromForm(const TTreeInputForm& form);
  void RestoreToForm(TTreeInputForm& form) const;
};

class TTreeInputForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTreeInputForm(QWidget* owner = nullptr);
  ~TTreeInputForm() override;

  // Set before showing: edit a topology without matching.
  bool TopologyOnly = false;
  // The file last loaded, or kRandomTreeSource.
  std::string TreeFileName;
  bool TreeEdited = false;
  // The two pair lists, the dropped data names and Pruned.
  TTreeNameMatcher Matcher;
  // Rows taken out of view by "Show Only Unmapped Taxa": data name -> tree name.
  TNamePairs HiddenRows;

  // ---- for callers ----
  void SetActiveDataNames(const TStringList& names);
  void SetTreeFileToOpen(const std::string& fileName) { FFileToOpen = fileName; }
  // Raises FileName + " does not exist." for a missing file.
  void LoadTreeFromFile(const std::string& fileName);
  void MatchTreeToActiveDataNames();
  bool AllActiveNamesMatched() const { return Matcher.AllActiveNamesMatched(); }
  void BuildTreeToActiveNameMap();
  void RemoveUnmappedTaxa();
  // The pruned tree under the data names; raises naming the taxa that stay unmatched.
  std::string GetMappedNewickTree();
  void GetMappedTreeData(TTreeData& tree);
  bool HasDroppedActiveNames() const { return Matcher.HasDroppedActiveNames(); }
  const TStringList& DroppedActiveNames() const { return Matcher.DroppedActiveNames; }
  bool Pruned() const { return Matcher.Pruned; }
  // Seeds the random trees (they are seeded from the clock otherwise).
  void SetRandomSeed(int seed) { FRandom.InitRandomSeed(seed); }

  // ---- the window's own operations ----
  void OpenTreeFile(const std::string& fileName);
  void LoadTreeFromNewickText(const std::string& text);
  void GenerateRandomTree(int numTaxa);
  void NewTreeFromScratch() { GenerateRandomTree(2); }
  void ShowTree(const TTreeData& tree, const TStringList& names, bool fixedRoot);
  void AutosizeTree();
  void ClearTreeAndMappings();
  void MapActiveNameToTreeTaxon(const std::string& dataName, const std::string& treeName);
  void UnmapTreeTaxon(const std::string& treeName);
  void HighlightUnmappedTaxa();
  void UpdateNameList();
  void ApplyUnmappedFilter();
  bool SelectTreeName(const std::string& name, bool select);
  bool ClearLastSelection();
  // A name-list row dropped where the tree is focused: on a taxon name, or on a node.
  void DropDataName(const std::string& dataName);
  // Dropping at a drawing point: the near-point search, then DropDataName when something is focused.
  bool DropDataNameAt(const std::string& dataName, QPoint client);
  // The chooser of tree names for name-list row Row.
  void ShowTreeNameChooser(int row);
  // The user changed chooser entry Entry to State (Qt::CheckState).
  void ChooserEntryChanged(int entry, int state);
  void AddHistoryEntry(int kind);
  // Restores history entry Index and drops it and every later one.
  void RestoreHistoryEntry(int index);
  void OpenDroppedFiles(const QStringList& files);
  // The OK button: the question about missing names, the tree-source clean-up, the result.
  void OkClick();
  void UpdateActions();
  // The caption for the mode ("XX: Tree Input Dialog").
  QString ModeCaption() const;

  // ---- parts ----
  TTreeEditBox* Tree = nullptr;
  QTreeWidget* NameList = nullptr;
  QListWidget* Chooser = nullptr;
  QListWidget* HistoryList = nullptr;
  QWidget* LeftPanel = nullptr;
  QWidget* HistoryPanel = nullptr;
  QToolBar* ToolBar = nullptr;
  QCheckBox* ShowOnlyUnmappedCheck = nullptr;
  QCheckBox* HideMappedCheck = nullptr;
  TPictureButton* HelpBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;
  TPictureButton* OkBtn = nullptr;
  QToolButton* AdvancedMapBtn = nullptr;
  QAction *ActionUpload = nullptr, *ActionRecent = nullptr, *ActionNewTree = nullptr, *ActionSave = nullptr,
          *ActionFont = nullptr, *ActionFind = nullptr, *ActionCopy = nullptr, *ActionUndo = nullptr,
          *ActionAddOTU = nullptr, *ActionRemoveOTU = nullptr, *ActionRoot = nullptr, *ActionFlip = nullptr,
          *ActionAutosize = nullptr, *ActionResize = nullptr, *ActionToggleHistory = nullptr;
  std::string LastSelectedName;
  int UserAddedCounter = 0;
  int NewNodeCounter = 1;
  std::vector<int> ChooserStates;
  std::vector<std::unique_ptr<TTreeInputSession>> History;
  // The file chosen for opening (Open) or saving; empty when the user cancels. File dialogs by
  // default.
  std::function<std::string(bool open, const std::string& caption)> AskFileName;
  TPleaseWait& Wait() { return *FWait; }
  ITreeNameHost& NameHost();
  bool Cancelled() const { return FCancelled; }
  bool IsResizeMode() const { return FResizeMode; }
  void EnterResizeMode();
  void LeaveResizeMode();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void BuildActions();
  void StartQuestion();
  void SaveTree();
  void AddOTUClick();
  void RemoveOTUClick();
  void RootClick();
  void FlipClick();
  void UndoClick();
  void NameListSelected();
  void TreeClicked(QPoint client);
  void SetWaitText(const std::string& text);
  QTreeWidgetItem* RowOf(const std::string& dataName) const;
  void RefreshTree();
  // The highlight flags of the unmapped taxa, without redrawing.
  void MarkUnmappedTaxa();

  std::unique_ptr<TPleaseWait> FWait;
  TFindDlg* FFindDlg = nullptr;
  std::unique_ptr<ITreeNameHost> FHost;
  std::string FFileToOpen;
  bool FCancelled = false, FUpdating = false, FResizeMode = false, FShown = false;
  int FChooserRow = -1;
  QAction* FAdvancedMapAction = nullptr;
  QSplitter* FBody = nullptr;
  QPoint FPressPoint;
  bool FResizing = false, FMovedSincePress = false;
  QPoint FResizeStart;
  int FResizePixelsPerOTU = 0, FResizeTreeWidth = 0;
  TRandomGenerator FRandom;
};

}  // namespace orva
