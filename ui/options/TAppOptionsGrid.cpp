/*
 * Shows one option set as a table and lets its values be changed in place. The model holds no copy
 * of the rows: a query looks its row up in the option set by position, and an edit is passed to
 * the set under the setting's name, after which the row's cells are announced as changed. The
 * delegate asks the same model which value cells are open to editing, boxes them, and picks the
 * editor from the concrete type of the setting. Until SetOptions has been given a set, the table
 * has no rows.
 */
#include "ui/options/TAppOptionsGrid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSpinBox>

#include "ui/core/MQtStrings.h"
#include "ui/options/TAnalysisPrefGrid.h"

namespace orva {

// ---- table model ----

void TAppOptionsTableModel::SetOptions(TAppOptionsModel* options) {
  // The reset makes attached views forget their indexes and selection, as the new set may have
  // fewer rows. The set is not owned here and has to stay alive while it is shown.
  beginResetModel();
  FOptions = options;
  endResetModel();
}

const TAnalysisSetting* TAppOptionsTableModel::Row(int row) const {
  // Null stands for no set and for any position outside it, so callers may ask for row -1 or for
  // the row of an invalid index and need only test the result.
  if (!FOptions || row < 0 || static_cast<size_t>(row) >= FOptions->Settings().size()) return nullptr;
  return FOptions->Settings()[static_cast<size_t>(row)].get();
}

int TAppOptionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FOptions ? 0 : static_cast<int>(FOptions->Settings().size());
}

int TAppOptionsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

bool TAppOptionsTableModel::ToggleCheck(int row) {
  const TAnalysisSetting* r = Row(row);
  if (!r || !r->GetIsOptional()) return false;
  return setData(index(row, 0), r->GetIsChecked() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool TAppOptionsTableModel::HasValueBox(int row) const {
  const TAnalysisSetting* r = Row(row);
  // Section headings and ticked optional rows have no box either; a row that does not exist gives
  // false, which paint relies on above the first row.
  return r && r->GetIsApplicable() && !r->GetIsReadOnly() && r->GetValueString() != kSectionValue &&
         !(r->GetIsOptional() && r->GetIsChecked());
}

QVariant TAppOptionsTableModel::data(const QModelIndex& index, int role) const {
  const TAnalysisSetting* r = Row(index.row());
  if (!r) return {};
  const bool section = r->GetValueString() == kSectionValue;
  const bool notApplicable = r->GetDisplayValue() == kNotApplicable;
  if (index.column() == 0) {
    if (role == Qt::DisplayRole) {
      // Names stand right-aligned, two spaces from the value column.
      const QString name = ToQString(r->GetIndentedDisplayName()) + "  ";
      return section ? name.toUpper() : name;
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::CheckStateRole && r->GetIsOptional()) return r->GetIsChecked() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::FontRole && (section || r->GetValueString() == "Analysis" || r->IndentLevel() == 2)) {
      QFont f;
      f.setBold(section || r->GetValueString() == "Analysis");
      f.setItalic(r->IndentLevel() == 2);
      return f;
    }
    // Tested before the grey below, so a section or an "Analysis" row stays teal even when it is
    // not applicable.
    if (role == Qt::ForegroundRole && (section || r->GetValueString() == "Analysis"))
      return QColor(QRgb(prefs_colours::kTeal));
    if (role == Qt::ForegroundRole && notApplicable) return QColor(0xC0, 0xC0, 0xC0);
  } else if (index.column() == 1 && !section) {
    if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQString(r->GetDisplayValue());
    if (role == Qt::FontRole) {
      QFont f;
      f.setItalic(true);
      return f;
    }
    if (role == Qt::ForegroundRole)
      return QColor(QRgb(!r->GetIsApplicable() || (r->GetIsOptional() && r->GetIsChecked()) ? prefs_colours::kGreyText
                                                                                            : 0x000000));
  }
  // Reached by all three columns, because the branches above return only for roles of their own.
  // The third column gets just this fill, with no text.
  if (role == Qt::BackgroundRole)
    return QColor(QRgb(section ? prefs_colours::kSection
                       : r->GetIsReadOnly() ? prefs_colours::kOptionCell
                                            : prefs_colours::kEditable));
  return {};
}

bool TAppOptionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TAnalysisSetting* r = Row(index.row());
  if (!r) return false;
  bool done = false;
  if (index.column() == 0 && role == Qt::CheckStateRole)
    done = FOptions->SetValue(r->Name(), value.toInt() == Qt::Checked ? "+" : "-");
  else if (index.column() == 1 && role == Qt::EditRole)
    done = FOptions->SetValue(r->Name(), ToStdString(value.toString()));
  // Both cells are announced, since a tick changes the colour of the value beside it as well.
  if (done) emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 1));
  return done;
}

QVariant TAppOptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? "Option" : section == 1 ? "Setting" : "";
}

Qt::ItemFlags TAppOptionsTableModel::flags(const QModelIndex& index) const {
  const TAnalysisSetting* r = Row(index.row());
  if (!r) return Qt::NoItemFlags;
  // The tick of an optional row follows a release anywhere in its name cell (the window's), so the
  // view's own toggle on the indicator is not offered.
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A ticked optional row is left out, so it is not edited either.
  if (index.column() == 1 && !r->GetIsReadOnly() && r->GetIsApplicable() && !(r->GetIsOptional() && r->GetIsChecked()))
    f |= Qt::ItemIsEditable;
  return f;
}

// ---- delegate ----

void TAppOptionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  // The cast holds only while the view is set directly on a TAppOptionsTableModel; a proxy model
  // between them would break it here and in the editor methods.
  const auto* table = static_cast<const TAppOptionsTableModel*>(index.model());
  if (index.column() != 1 || !table->HasValueBox(index.row())) return;
  // Left, right and bottom edges; the top edge unless the row above is boxed too.
  const QRect r = option.rect.adjusted(0, 0, -1, -1);
  painter->save();
  painter->setPen(QColor(QRgb(prefs_colours::kFrame)));
  painter->drawLine(r.topLeft(), r.bottomLeft());
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  // Two boxed rows share the upper one's bottom line. For row 0 the question is about row -1,
  // which has no box, so the top edge is drawn.
  if (!table->HasValueBox(index.row() - 1)) painter->drawLine(r.topLeft(), r.topRight());
  painter->restore();
}

QWidget* TAppOptionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  const auto* table = static_cast<const TAppOptionsTableModel*>(index.model());
  if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(table->Row(index.row()))) {
    auto* combo = new QComboBox(parent);
    for (const std::string& item : p->GetPickListItems()) combo->addItem(ToQString(item));
    // The const_cast is needed because the commitData signal is not const. The combo's activated
    // signal is sent for a choice by the user and not for setCurrentIndex, so a pick is stored at
    // once without waiting for the editor to lose focus.
    auto* self = const_cast<TAppOptionsDelegate*>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
    return combo;
  }
  // Numbers get spin editors within the row's range and step; leaving one hands its value in.
  if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(table->Row(index.row()))) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(i->Min(), i->Max());
    spin->setSingleStep(std::max(1, i->Increment()));
    return spin;
  }
  if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(table->Row(index.row()))) {
    auto* spin = new QDoubleSpinBox(parent);
    // The decimals come first because the spin box rounds its range to them: at its default of 2,
    // a minimum of 0.001 would become 0.
    spin->setDecimals(f->Precision());
    spin->setRange(f->Min(), f->Max());
    spin->setSingleStep(f->Increment());
    return spin;
  }
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void TAppOptionsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    const QSignalBlocker lock(combo);
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    return;
  }
  const auto* table = static_cast<const TAppOptionsTableModel*>(index.model());
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(table->Row(index.row()))) spin->setValue(i->Value());
    return;
  }
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
    if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(table->Row(index.row()))) spin->setValue(f->Value());
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TAppOptionsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // setData is called with its default role, EditRole, the one the model accepts for the value
    // column.
    model->setData(index, combo->currentText());
    return;
  }
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    model->setData(index, QString::number(spin->value()));
    return;
  }
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
    // Fixed notation with the box's own decimals: 0.5 at 3 decimals is handed over as 0.500, with
    // a point in every locale.
    model->setData(index, QString::number(spin->value(), 'f', spin->decimals()));
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

}  // namespace orva
