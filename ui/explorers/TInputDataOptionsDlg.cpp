/*
 * Builds a dialog in which the chosen data type decides what else can be filled in: distances
 * enable the matrix layout, sequences the symbol boxes. GetDataType turns the list row into a
 * token code, and both the click handler and the OK check go through it. The getters read the
 * widgets directly, so they work after the dialog closes as long as the object lives. OK closes
 * only when CheckInputDataOptions agrees.
 */
#include "ui/explorers/TInputDataOptionsDlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/IUserDialogs.h"
#include "core/MVersionInfo.h"
#include "dispatch/MInputDataSymbols.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/explorers/MExplorerButtons.h"

namespace orva {

namespace {

constexpr int kInputDataHelp = 3058;

// The text isn't trimmed, so a leading space counts as the symbol.
char FirstCharOf(const QLineEdit* edit) {
  const std::string t = ToStdString(edit->text());
  return t.empty() ? '\0' : t[0];
}

// No length limit is set, so a box can hold several characters although the getters return only
// the first.
QLineEdit* SymbolEdit(const QString& name, const QString& text, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setAlignment(Qt::AlignCenter);
  e->setMaximumWidth(60);
  return e;
}

}  // namespace

TInputDataOptionsDlg::TInputDataOptionsDlg(QWidget* parent) : QDialog(parent) {
  auto* typeBox = new QGroupBox(QStringLiteral("Data Type"), this);
  DataTypeLBx = new QListWidget(typeBox);
  DataTypeLBx->setObjectName(QStringLiteral("DataTypeLBx"));
  DataTypeLBx->addItems({QStringLiteral("Nucleotide Sequences"), QStringLiteral("Protein Sequences"),
                         QStringLiteral("Pairwise Distance")});
  DataTypeLBx->setCurrentRow(0);
  // Room for three rows plus 8 pixels: a row hint of 18 gives 62.
  DataTypeLBx->setMaximumHeight(DataTypeLBx->sizeHintForRow(0) * 3 + 8);
  (new QVBoxLayout(typeBox))->addWidget(DataTypeLBx);
  connect(DataTypeLBx, &QListWidget::itemClicked, this, [this] { DataTypeLBxClick(); });

  MatrixRdGp = new QGroupBox(this);
  // Sharing MatrixRdGp as parent makes the two radio buttons exclude each other.
  LowerLeftBtn = new QRadioButton(QStringLiteral("&Lower Left Matrix"), MatrixRdGp);
  UpperRightBtn = new QRadioButton(QStringLiteral("&Upper Right Matrix"), MatrixRdGp);
  LowerLeftBtn->setChecked(true);
  auto* matrixLayout = new QVBoxLayout(MatrixRdGp);
  matrixLayout->addWidget(LowerLeftBtn);
  matrixLayout->addWidget(UpperRightBtn);
  // Selecting row 0 in code emits no itemClicked, so the state for sequence data is set by hand
  // here.
  MatrixRdGp->setEnabled(false);

  MissingSymEdit = SymbolEdit(QStringLiteral("MissingSymEdit"), QStringLiteral("?"), this);
  GapSymEdit = SymbolEdit(QStringLiteral("GapSymEdit"), QStringLiteral("-"), this);
  IdenticalSymEdit = SymbolEdit(QStringLiteral("IdenticalSymEdit"), QStringLiteral("."), this);
  auto* symbols = new QFormLayout;
  // The buddy link lets the letter marked with & in the caption move the focus to its box.
  const auto addRow = [&](const QString& caption, QLineEdit* edit) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(edit);
    symbols->addRow(label, edit);
  };
  addRow(QStringLiteral("&Missing Data"), MissingSymEdit);
  addRow(QStringLiteral("&Alignment Gap"), GapSymEdit);
  addRow(QStringLiteral("&Identical Symbol"), IdenticalSymEdit);

  Image1 = MakeHelpPictureButton(this);
  Image2 = MakeCancelPictureButton(this);
  OkBtn = MakeOkPictureButton(this);
  connect(Image1, &TPictureButton::clicked, this, [] { ShowExplorerHelp(kInputDataHelp, "Oh no! An error has occurred: "); });
  connect(Image2, &TPictureButton::clicked, this, &QDialog::reject);
  // Goes to OkBtnClick rather than straight to accept, so that the symbols are checked first.
  connect(OkBtn, &TPictureButton::clicked, this, [this] { OkBtnClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Image1);
  buttons->addStretch();
  buttons->addWidget(Image2);
  buttons->addWidget(OkBtn);

  auto* middle = new QHBoxLayout;
  middle->addWidget(typeBox);
  middle->addLayout(symbols);
  auto* top = new QVBoxLayout(this);
  top->addLayout(middle);
  top->addWidget(MatrixRdGp);
  top->addLayout(buttons);
  setWindowTitle(ToQString(GetShortProgramName() + ": Input Data"));
}

// A list can have a current row with nothing selected, so the selection is tested first and -1
// passed when it is empty. FRestricted goes along because the rows differ once the distance row is
// gone.
TSnTokenCode TInputDataOptionsDlg::GetDataType() const {
  const bool selected = !DataTypeLBx->selectedItems().isEmpty();
  return InputDataTypeOfRow(selected ? DataTypeLBx->currentRow() : -1, FRestricted);
}

char TInputDataOptionsDlg::GetMissingSym() const { return FirstCharOf(MissingSymEdit); }
char TInputDataOptionsDlg::GetGapSym() const { return FirstCharOf(GapSymEdit); }
char TInputDataOptionsDlg::GetIdenticalSym() const { return FirstCharOf(IdenticalSymEdit); }

// takeItem hands the item over to the caller, hence the delete. The flag and the count keep a
// second call from removing another row.
void TInputDataOptionsDlg::RestrictToSequenceData() {
  if (!FRestricted && DataTypeLBx->count() > 2) delete DataTypeLBx->takeItem(2);
  FRestricted = true;
  MatrixRdGp->hide();
}

void TInputDataOptionsDlg::DataTypeLBxClick() {
  const bool distance = GetDataType() == snDistance;
  MatrixRdGp->setEnabled(distance);
  // Distances use none of the three symbols, so their boxes are the inverse of the matrix box.
  for (QLineEdit* e : {MissingSymEdit, GapSymEdit, IdenticalSymEdit}) e->setEnabled(!distance);
}

void TInputDataOptionsDlg::OkBtnClick() {
  std::string message;
  // The full texts are passed, not the first characters, so the check sees everything that was
  // typed. It supplies the message shown on failure.
  if (CheckInputDataOptions(GetDataType(), ToStdString(GapSymEdit->text()), ToStdString(MissingSymEdit->text()),
                            ToStdString(IdenticalSymEdit->text()), message)) {
    accept();
    return;
  }
  MessageDlg(message, mtWarning, {mbOK});
}

}  // namespace orva
