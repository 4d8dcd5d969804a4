#pragma once
// The taxa and groups dialog: which taxa of the active data take part, their groups (by drag and
// drop between groups), renaming taxa and groups, group files, and the outgroup on its second
// page. The tree, the lists and every command live in dispatch/MTaxaGpsModel; the dialog shows
// them and hands the user's selection in. One dialog per opened data set; closing hides it.

#include <QDialog>
#include <QTreeView>
#include <functional>
#include <memory>

#include "dispatch/MTaxaGpsModel.h"

class QAction;
class QLabel;
class QListWidget;
class QStatusBar;
class QTabWidget;

namespace orva {

// Ungrouped taxa dragged from the list (the list's own drags carry Qt's item data instead).
inline constexpr const char* kUngroupedTaxaMime = "application/x-orva-ungrouped-taxa";

class TAllOtuInfo;
class TPictureButton;
class TTaxaGpsTreeModel;

// The group tree: icon presses, drops placed by the pointer, editing state.
class TGroupTreeView : public QTreeView {
  Q_OBJECT
 public:
  using QTreeView::QTreeView;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // Where a node's state image is drawn.
  QRect IconRect(const QModelIndex& index) const;
  // The pointer is on the item's expand button, its indent, or right of its text.
  bool OutsideText(const QModelIndex& index, const QPoint& pos) const;
  std::function<void(const QModelIndex&, bool onIcon)> OnPress;
  std::function<bool(QDropEvent*, bool drop)> OnDrag;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

class TTaxaGpsDlg : public QDialog {
  Q_OBJECT
 public:
  // Taxa: the collection edited (by default the active data's, looked up on each use).
  explicit TTaxaGpsDlg(QWidget* parent = nullptr, std::function<TAllOtuInfo*()> taxa = nullptr);
  ~TTaxaGpsDlg() override;

  TTaxaGpsModel& Model() { return *FModel; }
  TAllOtuInfo* GetOtuInfos() const { return FModel->GetOtuInfos(); }
  void Initialize();
  void FillGroupTree(bool onlyUsed);
  void ShowOutgroupPage();
  void ShowGroupsPage();
  bool& SaveOutgroupOnClose() { return FModel->SaveOutgroupOnClose; }
  // Runs a command of the model with the user's selection, then shows its result.
  void Run(const std::function<void()>& command);
  void ImportGroupsFromFile(const QString& fileName);
  bool IsEditing() const { return GroupTreeView->IsEditing(); }
  // Starts the in-place edit of the selected node.
  void EditSelectedName();

  // The open dialog of the import; tests replace it. Dir is the folder it starts in.
  static std::function<QString(QWidget* parent, const QString& dir)> ChooseGroupFile;

  TGroupTreeView* GroupTreeView;
  TTaxaGpsTreeModel* TreeModel;
  QListWidget* TaxaList;
  QLabel* NoOfGpTaxaPanel;
  QListWidget *TaxaInOutgroupLb, *AvailableOutgroupTaxaLb;
  QTabWidget* PageControl;
  QWidget *TaxaGroupsTab, *OutgroupTaxaSheet;
  QStatusBar* StatusBar1;
  QAction *MoveLeftAction, *MoveRightAction, *AddGroupAction, *DeleteGroupAction, *UngroupAction,
      *ImportGroupsAction, *ExportGroupsAction, *EditNameAction, *CloseFormAction, *HelpAction;
  QAction *AddTaxaToOutgroupBtn, *RemoveTaxaFromOutgroupBtn;
  TPictureButton *NewGroupBtn, *DeleteGroupBtn, *UngroupBtn, *ImportGroupsBtn, *ExportGroupsBtn, *HelpBtn, *SaveBtn,
      *OutgroupSaveBtn, *OutgroupHelpBtn;

  static constexpr int kHelpContext = 3012;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PullSelection();
  void PushAll();
  void RefillLists();
  void CloseForm();
  bool BeforeClose();
  void ImportGroups();
  void ExportGroups();
  void ShowHelp();

  std::unique_ptr<TTaxaGpsModel> FModel;
  QString FImportFolder;
  bool FInSync = false;
};

}  // namespace orva
