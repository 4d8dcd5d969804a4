/*
 * Prompts for a search term and does no searching itself: the buttons only end the dialog as
 * accepted or rejected, and the term stays in the public Edit1 for the caller to read.
 */
#include "ui/tools/TTuloxSearchDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orva {

TTuloxSearchDlg::TTuloxSearchDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("ORVA-MD Search Dialog"));
  setObjectName(QStringLiteral("TuloxSearchDlg"));
  QFont f(QStringLiteral("Open Sans"));
  f.setPixelSize(15);
  setFont(f);
  Label1 = new QLabel(QStringLiteral("Search For"), this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  OkButton = new QPushButton(QStringLiteral("Search"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  // Row 1 spans both columns, so the buttons align with the right edge of the edit rather than of
  // the label.
  grid->addLayout(buttons, 1, 0, 1, 2);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  resize(327, 92);
}

// A term left from an earlier showing is selected, so typing replaces it while Enter, through the
// default button, searches for it again.
void TTuloxSearchDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!Edit1->text().isEmpty()) Edit1->selectAll();
  Edit1->setFocus();
}

}  // namespace orva
