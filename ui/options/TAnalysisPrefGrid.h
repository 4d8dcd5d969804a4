#pragma once
// The options grid of the analysis preferences as a view on the row model: a table model that
// shows the rows (Option | Setting | spacer) and forwards the model's change announcements, and a
// delegate that paints the cells and creates the in-place editors, whose edits go back to the
// row model as the user's events.

#include <QAbstractTableModel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include "analysis/options/MAnalysisPrefsModel.h"

namespace orva {

class TPrefsTableModel : public QAbstractTableModel, public IPrefsModelListener {
  Q_OBJECT
 public:
  explicit TPrefsTableModel(TAnalysisPrefsModel& prefs, QObject* parent = nullptr);
  ~TPrefsTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The row behind a grid row (null beyond the rows).
  const TAnalysisSetting* Row(int row) const;
  bool IsSection(int row) const;
  bool IsEditable(int row) const;
  TAnalysisPrefsModel& Prefs() { return FPrefs; }
  // All rows anew (after an activation).
  void Reload();

  void RowsChanged() override;
  void RowCountChanged(int count) override;

 signals:
  // Rows or their flags changed (the window moves its overlay panels).
  void rowsChanged();

 private:
  TAnalysisPrefsModel& FPrefs;
};

// The tree-file editor: Enter or the chooser accepts the name (a missing file is refused with a
// message); leaving the editor keeps the name silently only when the file exists.
class TTreeFileEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TTreeFileEdit(QWidget* parent = nullptr);
  bool Accepting() const { return FAccepting; }
  void SetAccepting(bool value) { FAccepting = value; }
  static QString Filter() { return "Newick Files (*.nwk *.tre *.tree);;All Files (*)"; }

 signals:
  void accepted();

 private:
  bool FAccepting = false;
};

// The number editors: text they cannot take (out of the row's range, or no number) is put back
// as a spin box does, and announced, so that the user is told and not left guessing.
class TPrefsSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  using QSpinBox::QSpinBox;

 signals:
  void refused(const QString& typed);

 protected:
  void fixup(QString& input) const override;
};

class TPrefsDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT
 public:
  using QDoubleSpinBox::QDoubleSpinBox;

 signals:
  void refused(const QString& typed);

 protected:
  void fixup(QString& input) const override;
};

class TPrefsDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TPrefsDelegate(TPrefsTableModel& model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Width of the marker drawn on indented option names.
  static constexpr int kMarkerWidth = 8;

 private:
  QWidget* CreateRowEditor(QWidget* parent, const TAnalysisSetting& row) const;
  // Tells the user (once the editor's event is over) that the row took none of Typed.
  void Refused(const QModelIndex& index, const QString& typed) const;

  TPrefsTableModel& FModel;
};

// Colours of the grid (written 0xBBGGRR in the design: $9C9D1F is this teal).
namespace prefs_colours {
inline constexpr unsigned kHeader = 0xAAAAAA, kSection = 0xE7E7E7, kTeal = 0x1F9D9C, kOptionCell = 0xF8F8F7,
                          kText = 0x333333, kGreyText = 0xC0C0C0, kEditable = 0xFFFFFF, kSpacer = 0xF9FAFC,
                          kFrame = 0xC5C5C5;
}

}  // namespace orva
