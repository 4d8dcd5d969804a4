/*
 * Presents the rows of the preferences model to a Qt table view and carries edits back. The table
 * model answers reads straight from those rows and, as their listener, turns notifications into Qt
 * signals. The delegate paints the cells, picks an editor by the row's type and hands its value to
 * the preferences model in setModelData, without going through the table's setData. Number text
 * that a spin box cannot accept takes another path: fixup emits refused, and the delegate reports
 * it once the current event is over.
 */
#include "ui/options/TAnalysisPrefGrid.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSpinBox>
#include <cmath>

#include "ui/core/MQtStrings.h"

namespace orva {

namespace {

// Compared letter for letter with a row's display value when painting; if the two wordings differ,
// the value loses its grey, upright look.
const char* const kSingleML = "Multithreading restricted to single ML analysis";

// Tree-file rows are known by name alone. They get the file editor and can be edited only while
// the model allows it.
bool IsTreeFileRow(const TAnalysisSetting& r) { return r.Name() == "User Tree File" || r.Name() == "Initial Tree File"; }

}  // namespace

// ---- table model ----

TPrefsTableModel::TPrefsTableModel(TAnalysisPrefsModel& prefs, QObject* parent) : QAbstractTableModel(parent), FPrefs(prefs) {
  // The table keeps a reference and enters itself as listener, so the preferences model must
  // outlive it; the destructor takes the entry back to leave no dangling pointer.
  FPrefs.SetListener(this);
}

TPrefsTableModel::~TPrefsTableModel() { FPrefs.SetListener(nullptr); }

int TPrefsTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent, which would be a cell, has no children.
  return parent.isValid() ? 0 : static_cast<int>(FPrefs.Rows().size());
}

int TPrefsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

// Returns null outside the rows, including for -1. Callers rely on this: paint asks about the row
// above row 0.
const TAnalysisSetting* TPrefsTableModel::Row(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= FPrefs.Rows().size()) return nullptr;
  return FPrefs.Rows()[static_cast<size_t>(row)].get();
}

// A section heading is an ordinary string row that carries a marker value; data leaves its setting
// cell blank so that the marker is not shown.
bool TPrefsTableModel::IsSection(int row) const {
  const TAnalysisSetting* r = Row(row);
  return r && r->GetSettingType() == stString && r->GetValueString() == kSectionValue;
}

bool TPrefsTableModel::IsEditable(int row) const {
  const TAnalysisSetting* r = Row(row);
  if (!r || r->GetIsReadOnly() || IsSection(row)) return false;
  return !IsTreeFileRow(*r) || FPrefs.TreeFileEditEnabled();
}

QVariant TPrefsTableModel::data(const QModelIndex& index, int role) const {
  const TAnalysisSetting* r = Row(index.row());
  if (!r || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  if (index.column() == 0) return ToQString(r->GetIndentedDisplayName());
  if (index.column() == 1 && !IsSection(index.row())) return ToQString(r->GetDisplayValue());
  return {};
}

QVariant TPrefsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QVariant("Option") : section == 1 ? QVariant("Setting") : QVariant();
}

Qt::ItemFlags TPrefsTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 1 && IsEditable(index.row())) f |= Qt::ItemIsEditable;
  return f;
}

// A full reset, which also drops the current cell and open editors. The signal comes after it, so
// receivers measure the new rows.
void TPrefsTableModel::Reload() {
  beginResetModel();
  endResetModel();
  emit rowsChanged();
}

// For changed values with an unchanged number of rows; unlike a reset it keeps the current cell
// and open editors. Without rows there is no valid corner index, so only rowsChanged is sent.
void TPrefsTableModel::RowsChanged() {
  if (!FPrefs.Rows().empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
  emit rowsChanged();
}

void TPrefsTableModel::RowCountChanged(int) { Reload(); }

// ---- tree-file editor ----

TTreeFileEdit::TTreeFileEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::returnPressed, this, [this] {
    // Set before the signal, because the commit it starts runs at once and setModelData reads the
    // flag there.
    FAccepting = true;
    emit accepted();
  });
}

// ---- number editors ----

void TPrefsSpinBox::fixup(QString& input) const {
  // Emitted before the base class can alter the input, so the receiver gets the text as typed. The
  // cast is needed because fixup is const and the signal is not.
  emit const_cast<TPrefsSpinBox*>(this)->refused(input);
  QSpinBox::fixup(input);
}

void TPrefsDoubleSpinBox::fixup(QString& input) const {
  emit const_cast<TPrefsDoubleSpinBox*>(this)->refused(input);
  QDoubleSpinBox::fixup(input);
}

// ---- delegate ----

TPrefsDelegate::TPrefsDelegate(TPrefsTableModel& model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}

void TPrefsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  using namespace prefs_colours;
  const TAnalysisSetting* r = FModel.Row(index.row());
  // Returns before painter->save(), so save and restore stay paired.
  if (!r) return;  // beyond the rows: nothing
  const QRect rect = option.rect;
  const bool section = FModel.IsSection(index.row());
  painter->save();
  QFont font = option.font;
  const QRect text = rect.adjusted(2, 2, -2, 0);
  if (index.column() == 2) {
    painter->fillRect(rect, QColor(kSpacer));
  } else if (index.column() == 0) {
    if (section) {
      painter->fillRect(rect, QColor(kSection));
      font.setBold(true);
      // A font sized in pixels reports a point size of -1 and is left alone; a size of 9 becomes
      // 8.
      if (font.pointSizeF() > 1) font.setPointSizeF(font.pointSizeF() - 1);
      painter->setFont(font);
      painter->setPen(QColor(kTeal));
      painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, ToQString(r->GetIndentedDisplayName()).toUpper());
    } else {
      painter->fillRect(rect, QColor(kOptionCell));
      const bool na = r->GetDisplayValue() == kNotApplicable;
      painter->setPen(QColor(na ? kGreyText : kText));
      painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                        ToQString(r->GetIndentedDisplayName()) + QString(8, ' '));
      if (r->IndentLevel() == 1 || r->IndentLevel() == 2) {
        // The indent marker: a small teal triangle at the cell's right end.
        const int x = rect.right() - kMarkerWidth - 4;
        // Centres the marker vertically. If it were 8 pixels wide in a cell 29 high, the offset of
        // 10.5 would round to 11.
        const int y = rect.top() + static_cast<int>(std::lround((rect.height() - kMarkerWidth) * 0.5));
        QPolygon tri;
        tri << QPoint(x, y) << QPoint(x + kMarkerWidth, y + kMarkerWidth / 2) << QPoint(x, y + kMarkerWidth);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(na ? kGreyText : kTeal));
        painter->drawPolygon(tri);
      }
    }
  } else if (section) {
    painter->fillRect(rect, QColor(kSection));
  } else {
    const bool editable = FModel.IsEditable(index.row());
    // The background follows the read-only flag alone, so a tree-file row whose editing is
    // switched off keeps the editable colour but gets no frame.
    painter->fillRect(rect, QColor(r->GetIsReadOnly() ? kOptionCell : kEditable));
    const std::string value = r->GetDisplayValue();
    const bool grey = value == kNotApplicable || value == kSingleML;
    font.setItalic(!grey);
    painter->setFont(font);
    painter->setPen(QColor(grey ? kGreyText : kText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, "  " + ToQString(value));
    if (editable && r->GetIsApplicable()) {
      // Runs of editable cells form one framed box.
      painter->setPen(QColor(kFrame));
      painter->drawLine(rect.topLeft(), rect.bottomLeft());
      painter->drawLine(rect.topRight(), rect.bottomRight());
      painter->drawLine(rect.bottomLeft(), rect.bottomRight());
      // With editable, applicable cells in rows 3 to 5 below a read-only row, only row 3 draws a
      // top line; rows 4 and 5 use the bottom line of the cell above.
      if (!FModel.IsEditable(index.row() - 1)) painter->drawLine(rect.topLeft(), rect.topRight());
    }
  }
  painter->restore();
}

QWidget* TPrefsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  if (index.column() != 1 || !FModel.IsEditable(index.row())) return nullptr;
  const TAnalysisSetting* r = FModel.Row(index.row());
  QWidget* editor = CreateRowEditor(parent, *r);
  // Named after its option: a screen reader meets the editor by its focus, not among the cells.
  if (editor) editor->setAccessibleName(ToQString(r->Name()));
  const auto refused = [this, index](const QString& typed) { Refused(index, typed); };
  if (auto* spin = qobject_cast<TPrefsSpinBox*>(editor)) connect(spin, &TPrefsSpinBox::refused, this, refused);
  if (auto* spin = qobject_cast<TPrefsDoubleSpinBox*>(editor))
    connect(spin, &TPrefsDoubleSpinBox::refused, this, refused);
  return editor;
}

// The queued call may run after the rows were reset. The persistent index then turns invalid and
// the report is dropped.
void TPrefsDelegate::Refused(const QModelIndex& index, const QString& typed) const {
  const QPersistentModelIndex cell(index);
  // not inside the editor's key or focus event, which may be closing it
  QMetaObject::invokeMethod(
      const_cast<TPrefsDelegate*>(this),
      [this, cell, text = ToStdString(typed)] {
        if (cell.isValid()) FModel.Prefs().RefuseNumber(cell.row(), text);
      },
      Qt::QueuedConnection);
}

// Integer boxes commit at every change and pick lists at every choice, while a float is committed
// only when its editor is left or confirmed. A row of another kind gets no editor.
QWidget* TPrefsDelegate::CreateRowEditor(QWidget* parent, const TAnalysisSetting& row) const {
  const TAnalysisSetting* r = &row;
  auto* self = const_cast<TPrefsDelegate*>(this);
  if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(r)) {
    auto* spin = new TPrefsSpinBox(parent);
    spin->setRange(i->Min(), i->Max());
    // An increment of 0 would leave the arrows without effect, so the step is at least 1.
    spin->setSingleStep(std::max(1, i->Increment()));
    connect(spin, &QSpinBox::valueChanged, self, [self, spin] { emit self->commitData(spin); });
    return spin;
  }
  if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(r)) {
    auto* spin = new TPrefsDoubleSpinBox(parent);
    // The decimals come before the range, because the box rounds its limits to the decimals in
    // force: with the default of two, a minimum of 0.001 would become 0.
    spin->setDecimals(std::max(0, f->Precision()));
    spin->setRange(f->Min(), f->Max());
    spin->setSingleStep(f->Increment());
    return spin;
  }
  if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(r)) {
    auto* combo = new QComboBox(parent);
    for (const std::string& item : p->GetPickListItems()) combo->addItem(ToQString(item));
    connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
    return combo;
  }
  if (IsTreeFileRow(*r)) {
    auto* edit = new TTreeFileEdit(parent);
    connect(edit, &TTreeFileEdit::accepted, self, [self, edit] { emit self->commitData(edit); });
    return edit;
  }
  return nullptr;
}

// The static casts rely on CreateRowEditor having paired each editor class with its setting type;
// a new kind of editor needs a branch here and in setModelData.
void TPrefsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const TAnalysisSetting* r = FModel.Row(index.row());
  if (!r) return;
  // Without the block, refilling an integer box would emit valueChanged and commit straight back
  // to the model.
  const QSignalBlocker lock(editor);  // setting the editor is no user's edit
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    spin->setValue(static_cast<const TIntegerAnalysisSetting*>(r)->Value());
  } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor)) {
    dspin->setValue(static_cast<const TFloatAnalysisSetting*>(r)->Value());
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    combo->setCurrentIndex(static_cast<const TPickListAnalysisSetting*>(r)->ItemIndex());
  } else if (auto* edit = qobject_cast<TTreeFileEdit*>(editor)) {
    const std::string value = r->GetValueString();
    edit->setText(value == kNotApplicable ? QString() : ToQString(value));
  }
}

void TPrefsDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  TAnalysisPrefsModel& prefs = FModel.Prefs();
  const int row = index.row();
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    prefs.EditInteger(row, spin->value());
  } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor)) {
    prefs.EditFloat(row, dspin->value());
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    const auto* p = static_cast<const TPickListAnalysisSetting*>(FModel.Row(row));
    // Choosing the current item again, or having none chosen, changes nothing in the model.
    if (combo->currentIndex() >= 0 && combo->currentIndex() != p->ItemIndex()) prefs.ChoosePickItem(row, combo->currentIndex());
  } else if (auto* edit = qobject_cast<TTreeFileEdit*>(editor)) {
    const std::string file = ToStdString(edit->text().trimmed());
    // The flag is read and cleared before the file is accepted, so a later commit without Enter
    // counts as leaving. A missing path then is ignored on leaving but goes to AcceptTreeFile
    // after Enter.
    const bool accepting = edit->Accepting();
    edit->SetAccepting(false);
    // Leaving the editor keeps an existing file silently; accepting a missing one is refused aloud.
    if (!file.empty() && (accepting || prefs.Environment().Exists(file))) prefs.AcceptTreeFile(row, file);
  }
}

// The editor covers the whole cell, where the base class would use only the style's text area.
void TPrefsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

}  // namespace orva
