#pragma once
// The grid of the external tools' options window: the rows of one option set as Option | Setting
// | a 4-pixel edge column, and the in-place editors (drop-downs for pick lists, spin editors for
// numbers). Edits go to TAppOptionsModel::SetValue.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "analysis/options/MApplinkOptions.h"

namespace orva {

class TAppOptionsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetOptions(TAppOptionsModel* options);
  TAppOptionsModel* Options() const { return FOptions; }
  const TAnalysisSetting* Row(int row) const;
  // Ticks or clears an optional row (the model's tick rule follows); false for other rows.
  bool ToggleCheck(int row);
  // The row's value is edited in place: applicable and not read-only (its cell gets a box).
  bool HasValueBox(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TAppOptionsModel* FOptions = nullptr;
};

// Pick lists get a drop-down of their items, numbers spin editors, other rows the default line
// editor. Value cells edited in place are boxed in the grid-line colour.
class TAppOptionsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace orva
