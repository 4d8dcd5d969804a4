/*
 * Builds a one-question dialog whose OK picture accepts it; the answer is not stored but read from
 * the combo box by DataTypeIndex, so the dialog must still exist when the caller asks.
 */
#include "ui/core/TProtoDataTypeDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/MSharedHelpers.h"
#include "ui/core/TPictureButton.h"

namespace orva {

TProtoDataTypeDlg::TProtoDataTypeDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(FormatWindowCaption("Prototyper Data Type")));
  ExplanationLabel = new QLabel(
      QStringLiteral("The ORVA prototyper requires that the data input file type be specified. "
                     "Please select from the options below. "),
      this);
  ExplanationLabel->setWordWrap(true);
  DataTypeComboBox = new QComboBox(this);
  // The order of these entries is the result: DataTypeIndex returns the position, so 0 is
  // non-coding nucleotide, 2 is protein and 4 is the Newick tree. Inserting or reordering entries
  // changes what callers receive.
  DataTypeComboBox->addItems({QStringLiteral("Nucleotide (Non-coding)"), QStringLiteral("Nucleotide (Coding)"),
                              QStringLiteral("Protein (Amino Acid)"),
                              QStringLiteral("Pairwise Distances (ORVA Format)"),
                              QStringLiteral("Newick Tree w/ Branch Lengths")});
  DataTypeComboBox->setCurrentIndex(0);
  Image1 = new TPictureButton(TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x3c, 0x8d, 0x40)),
                              TPictureButton::MakePicture(QStringLiteral("OK"), QColor(0x5c, 0xb8, 0x5c)), this);
  // Closing the window rejects the dialog through QDialog, but the index still reads as the
  // current entry, so check the dialog result first.
  connect(Image1, &TPictureButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Image1);
  auto* top = new QVBoxLayout(this);
  top->addWidget(ExplanationLabel);
  top->addWidget(DataTypeComboBox);
  top->addLayout(buttons);
  setMinimumWidth(360);
}

int TProtoDataTypeDlg::DataTypeIndex() const { return DataTypeComboBox->currentIndex(); }

}  // namespace orva
