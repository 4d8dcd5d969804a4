/*
 * Holds a table model, a cell delegate and the modal form that joins them to edit one option set.
 * The form lends the set to the model in ShowModal, and the model turns its settings into texts,
 * colours, fonts and flags on request, keeping no copies. An edit travels from the delegate's
 * editor through setModelData to the model's setData, which passes it on to SetValue and announces
 * the row if it was taken. Once ShowModal has taken the set away again, the table is empty.
 */
#include "ui/options/TAppOptionsDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/options/TAnalysisPrefGrid.h"

namespace orva {

// ---- table model ----

void TAppOptionsTableModel::SetOptions(TAppOptionsModel* options) {
  // The reset makes the view drop its old indexes when the rows change under it. The set is
  // borrowed and not owned; null leaves an empty table.
  beginResetModel();
  FOptions = options;
  endResetModel();
}

// Null stands for no option set, for the row -1 of an invalid index and for rows past the end, and
// data, setData and flags rely on that as their only range check. The setting still belongs to the
// option set.
const TAnalysisSetting* TAppOptionsTableModel::Row(int row) const {
  if (!FOptions || row < 0 || static_cast<size_t>(row) >= FOptions->Settings().size()) return nullptr;
  return FOptions->Settings()[static_cast<size_t>(row)].get();
}

int TAppOptionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FOptions ? 0 : static_cast<int>(FOptions->Settings().size());
}

int TAppOptionsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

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
    // The font sets just bold and italic; QStyledItemDelegate takes the rest from the view's font.
    // A level 2 name is italic, and bold as well if it is a section.
    if (role == Qt::FontRole && (section || r->GetValueString() == "Analysis" || r->IndentLevel() == 2)) {
      QFont f;
      f.setBold(section || r->GetValueString() == "Analysis");
      f.setItalic(r->IndentLevel() == 2);
      return f;
    }
    // Tested before the grey below, so a section or Analysis name stays teal even when its display
    // value says not applicable.
    if (role == Qt::ForegroundRole && (section || r->GetValueString() == "Analysis"))
      return QColor(QRgb(prefs_colours::kTeal));
    if (role == Qt::ForegroundRole && notApplicable) return QColor(0xC0, 0xC0, 0xC0);
  } else if (!section) {
    // Both roles give the same text, which setEditorData looks up among the pick list's items.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQString(r->GetDisplayValue());
    if (role == Qt::FontRole) {
      QFont f;
      f.setItalic(true);
      return f;
    }
    if (role == Qt::ForegroundRole && (!r->GetIsApplicable() || (r->GetIsOptional() && r->GetIsChecked())))
      return QColor(QRgb(prefs_colours::kGreyText));
  }
  if (role == Qt::BackgroundRole)
    return QColor(QRgb(section ? prefs_colours::kSection
                       : r->GetIsReadOnly() ? prefs_colours::kOptionCell
                                            : prefs_colours::kEditable));
  return {};
}

// Row answers null without an option set, so FOptions can be used once r is there. A tick is sent
// as "+" and its removal as "-", a value as its text. When SetValue refuses, false goes back and
// no change is announced.
bool TAppOptionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TAnalysisSetting* r = Row(index.row());
  if (!r) return false;
  bool done = false;
  if (index.column() == 0 && role == Qt::CheckStateRole)
    done = FOptions->SetValue(r->Name(), value.toInt() == Qt::Checked ? "+" : "-");
  else if (index.column() == 1 && role == Qt::EditRole)
    done = FOptions->SetValue(r->Name(), ToStdString(value.toString()));
  // Both cells are announced, because a tick also greys the value and locks it against editing.
  if (done) emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 1));
  return done;
}

QVariant TAppOptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? "Option" : "Setting";
}

Qt::ItemFlags TAppOptionsTableModel::flags(const QModelIndex& index) const {
  const TAnalysisSetting* r = Row(index.row());
  if (!r) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Names are never editable; only an optional one has a check box, whose clicks the delegate's
  // base class turns into a setData call with CheckStateRole.
  if (index.column() == 0 && r->GetIsOptional()) f |= Qt::ItemIsUserCheckable;
  // A ticked optional row is left out, so it is not edited either.
  if (index.column() == 1 && !r->GetIsReadOnly() && r->GetIsApplicable() && !(r->GetIsOptional() && r->GetIsChecked()))
    f |= Qt::ItemIsEditable;
  return f;
}

// ---- delegate ----

QWidget* TAppOptionsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  // The cast holds only while the view works on this model directly; a proxy model between them
  // would break it.
  const auto* table = static_cast<const TAppOptionsTableModel*>(index.model());
  if (const auto* p = dynamic_cast<const TPickListAnalysisSetting*>(table->Row(index.row()))) {
    auto* combo = new QComboBox(parent);
    for (const std::string& item : p->GetPickListItems()) combo->addItem(ToQString(item));
    // createEditor is const but emitting commitData is not, hence the const_cast.
    auto* self = const_cast<TAppOptionsDelegate*>(this);
    // activated comes only from the user's choice, which is handed in at once and not when the
    // editor closes.
    connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
    return combo;
  }
  // Numbers get spin editors within the row's range and step; leaving one hands its value in.
  if (const auto* i = dynamic_cast<const TIntegerAnalysisSetting*>(table->Row(index.row()))) {
    auto* spin = new QSpinBox(parent);
    // The range has to be there before setEditorData sets the value: a spin box starts with 0 to
    // 99 and would cut 1000 down to 99.
    spin->setRange(i->Min(), i->Max());
    // An increment of 0 or less becomes 1, so that the arrows move the value upwards and downwards
    // as expected.
    spin->setSingleStep(std::max(1, i->Increment()));
    return spin;
  }
  if (const auto* f = dynamic_cast<const TFloatAnalysisSetting*>(table->Row(index.row()))) {
    auto* spin = new QDoubleSpinBox(parent);
    // setValue rounds to these decimals, so they too come before it: the default of two would turn
    // 0.001 into 0.00.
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
    // findText gives -1 for a text that is not on the list, and nothing is then selected.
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
    model->setData(index, combo->currentText());
    return;
  }
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    model->setData(index, QString::number(spin->value()));
    return;
  }
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
    // QString::number writes a point in every locale, where the editor's own text may have a
    // comma. Format f keeps small numbers plain: 0.00001 with five decimals becomes 0.00001 and
    // not 1e-05.
    model->setData(index, QString::number(spin->value(), 'f', spin->decimals()));
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

// ---- window ----

TAppOptionsDlg::TAppOptionsDlg(QWidget* parent)
    : QDialog(parent), FHelp([](int context) { BrowserWindows().ShowHelpContext(context); }) {
  QFont f("Open Sans");
  f.setPointSize(9);
  setFont(f);
  FGrid = new QTableView(this);
  FTable = new TAppOptionsTableModel(this);
  FGrid->setModel(FTable);
  FGrid->setItemDelegate(new TAppOptionsDelegate(this));
  FGrid->verticalHeader()->hide();
  FGrid->setShowGrid(false);
  FGrid->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background-color: #AAAAAA; color: black; border: none; font-weight: normal; }");
  FGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const QColor teal(QRgb(prefs_colours::kTeal)), grey(0xDD, 0xDD, 0xDD);
  auto make = [&](const QString& text, const QColor& plate) {
    auto* b = new TPictureButton(TPictureButton::MakePicture(text, plate, QSize(84, 30)),
                                 TPictureButton::MakePicture(text, plate.lighter(115), QSize(84, 30)), this);
    buttons->addWidget(b);
    return b;
  };
  FHelpBtn = make("Help", grey);
  FReset = make("Reset", grey);
  FCancel = make("Cancel", grey);
  FOk = make("OK", teal);
  connect(FHelpBtn, &TPictureButton::clicked, this, [this] {
    if (FHelp) FHelp(FHelpContext);
  });
  connect(FReset, &TPictureButton::clicked, this, [this] { done(mrRetry); });
  connect(FCancel, &TPictureButton::clicked, this, [this] { done(mrCancel); });
  connect(FOk, &TPictureButton::clicked, this, [this] {
    FGrid->setFocus();  // an open editor hands its value in first
    done(mrOk);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(FGrid, 1);
  layout->addLayout(buttons);
  buttons->setAlignment(Qt::AlignHCenter);
  // The keys of the window's commands.
  auto action = [this](const char* text, const QKeySequence& key, std::function<void()> run) {
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, std::move(run));
    addAction(a);
  };
  auto confirm = [this] {
    FGrid->setFocus();  // an open editor hands its value in first
    done(mrOk);
  };
  action("&Help", QKeySequence(Qt::Key_F1), [this] {
    if (FHelp) FHelp(FHelpContext);
  });
  action("&Save Settings...", QKeySequence(Qt::CTRL | Qt::Key_S), confirm);
  action("&Cancel", QKeySequence(Qt::Key_Escape), [this] { done(mrCancel); });
  action("&Restore Defaults", QKeySequence(Qt::Key_F5), [this] { done(mrRetry); });
  action("&Compute", QKeySequence(Qt::META | Qt::Key_C), confirm);
}

void TAppOptionsDlg::FitFormToGrid() {
  const QFontMetrics fm(FGrid->font());
  // A cell's text also gives room to the cell margins and, on optional rows, the check box.
  const int margins = 2 * (FGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FGrid) + 1);
  const int check = FGrid->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, FGrid) + margins;
  int names = fm.horizontalAdvance("Option"), values = fm.horizontalAdvance("Setting");
  for (int r = 0; r < FTable->rowCount(); ++r) {
    const QModelIndex name = FTable->index(r, 0);
    QFont f = FGrid->font();
    if (const QVariant font = FTable->data(name, Qt::FontRole); font.isValid()) f = font.value<QFont>();
    const int box = FTable->data(name, Qt::CheckStateRole).isValid() ? check : 0;
    names = std::max(names, QFontMetrics(f).horizontalAdvance(FTable->data(name).toString()) + margins + box);
    values = std::max(values, fm.horizontalAdvance(FTable->data(FTable->index(r, 1)).toString()) + margins);
  }
  const int col0 = std::max(names + 10, 100), col1 = std::max(values + 10, 200);
  // Stretching is switched off while the widths are set, so that column 1 takes its measured one,
  // and on again so that it fills a form the buttons have made wider.
  FGrid->horizontalHeader()->setStretchLastSection(false);
  FGrid->setColumnWidth(0, col0);
  FGrid->setColumnWidth(1, col1);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  // The buttons and their gaps make the narrowest form.
  const int buttons = FHelpBtn->sizeHint().width() + FReset->sizeHint().width() + FCancel->sizeHint().width() +
                      FOk->sizeHint().width() + 40;
  setMinimumWidth(buttons);
  const int rowHeight = FGrid->verticalHeader()->defaultSectionSize();
  const int height = rowHeight * (FTable->rowCount() + 1) + 41 + FGrid->frameWidth() * 2;
  resize(std::max(col0 + col1 + 4 + 8, buttons), height);
}

void TAppOptionsDlg::SetHelpContext(int context) {
  FHelpContext = context;
  // F1 finds the same page as the Help button.
  setProperty("helpContext", context);
}

void TAppOptionsDlg::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

// With no option set there are no rows, so the answer is -1. Names are compared exactly, and the
// first match wins.
int TAppOptionsDlg::GridRowOf(const std::string& name) const {
  for (int r = 0; r < FTable->rowCount(); ++r)
    if (FTable->Row(r)->Name() == name) return r;
  return -1;
}

TModalResult TAppOptionsDlg::ShowModal(TAppOptionsModel& options) {
  FTable->SetOptions(&options);
  FitFormToGrid();
  // A script that ends the dialog must not run before exec, so a zero timer holds it back until
  // the event loop is going.
  if (FScript) QTimer::singleShot(0, this, [this] { FScript(*this); });
  const int result = exec();
  // The caller's set need not outlive this call, so the model must not keep it.
  FTable->SetOptions(nullptr);
  return result == mrOk || result == mrRetry ? static_cast<TModalResult>(result) : mrCancel;
}

// The proposed name in its folder is preselected; a cancelled dialog gives an empty name.
std::string TAppOptionsDlg::AskSaveFileName(const std::string& proposed, const std::string& folder) {
  return ToStdString(QFileDialog::getSaveFileName(this, "Save Options", ToQString(folder) + "/" + ToQString(proposed),
                                                  "ORVA Analysis Options (.qao) (*.qao)"));
}

}  // namespace orva
