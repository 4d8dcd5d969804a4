#pragma once
// The options window of the external tools (MUSCLE, ClustalW, IQ-TREE): the rows of one option
// set in an Option | Setting grid, a tick on optional rows (ticked: left out), in-place editors,
// and Help / Reset / Cancel / OK. Reset answers Retry, on which the manager restores the defaults
// and shows the window again. A view only: edits go to TAppOptionsModel::SetValue.

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>

#include "analysis/options/MApplinkOptions.h"

class QTableView;

namespace orva {

class TPictureButton;

class TAppOptionsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetOptions(TAppOptionsModel* options);
  TAppOptionsModel* Options() const { return FOptions; }
  const TAnalysisSetting* Row(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TAppOptionsModel* FOptions = nullptr;
};

// Pick lists get a drop-down of their items; other rows the default line editor.
class TAppOptionsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class TAppOptionsDlg : public QDialog, public IAppOptionsDialog {
  Q_OBJECT
 public:
  explicit TAppOptionsDlg(QWidget* parent = nullptr);

  void SetCaption(const std::string& caption) override;
  void SetHelpContext(int context) override;
  TModalResult ShowModal(TAppOptionsModel& options) override;
  std::string AskSaveFileName(const std::string& proposed, const std::string& folder) override;

  // The help page of a context; the program's help window unless replaced (tests record it).
  void SetHelpHandler(std::function<void(int)> handler) { FHelp = std::move(handler); }
  // Tests: called once the window is up, in place of a user.
  void SetScript(std::function<void(TAppOptionsDlg&)> script) { FScript = std::move(script); }

  QTableView* Grid() const { return FGrid; }
  TPictureButton* OkButton() const { return FOk; }
  TPictureButton* CancelButton() const { return FCancel; }
  TPictureButton* ResetButton() const { return FReset; }
  TPictureButton* HelpButton() const { return FHelpBtn; }
  int GridRowOf(const std::string& name) const;
  // Columns to their widest text (names at least 100, values at least 200, each + 10), the form
  // to its rows and the button row (its narrowest width).
  void FitFormToGrid();

 private:
  QTableView* FGrid = nullptr;
  TAppOptionsTableModel* FTable = nullptr;
  TPictureButton *FHelpBtn = nullptr, *FReset = nullptr, *FCancel = nullptr, *FOk = nullptr;
  int FHelpContext = 0;
  std::function<void(int)> FHelp;
  std::function<void(TAppOptionsDlg&)> FScript;
};

}  // namespace orva
