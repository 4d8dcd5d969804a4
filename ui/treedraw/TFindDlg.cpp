/*
 * Collects a taxon name and a match mode, and passes both to the tree control that was set on the
 * dialog beforehand. Both buttons go through Search, which compares the text with LastSearchText
 * to tell the tree whether this is a new search or a repeat. The Search button then accepts the
 * dialog, while Cancel and Escape search for an empty text and reject it.
 */
#include "ui/treedraw/TFindDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

TFindDlg::TFindDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Find Taxa Name"));
  Label1 = new QLabel(QStringLiteral("Search For:"), this);
  QFont labelFont = Label1->font();
  labelFont.setFamily(MapFontFamily("Arial"));
  Label1->setFont(labelFont);
  TaxaNameEdit = new QLineEdit(this);
  Label1->setBuddy(TaxaNameEdit);
  SearchModeGroup = new QGroupBox(this);
  ContainsTermBtn = new QRadioButton(QStringLiteral("Contains ..."), SearchModeGroup);
  StartsWithTermBtn = new QRadioButton(QStringLiteral("Starts with ..."), SearchModeGroup);
  StartsWithTermBtn->setChecked(true);
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  // A focused auto-default button takes the Enter key, so this keeps Enter on Search even when
  // Cancel has the focus.
  BitBtn1->setAutoDefault(false);
  SearchBitBtn = new QPushButton(QStringLiteral("&Search"), this);
  SearchBitBtn->setDefault(true);
  connect(SearchBitBtn, &QPushButton::clicked, this, [this] { SearchBitBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  auto* modes = new QVBoxLayout(SearchModeGroup);
  modes->addWidget(ContainsTermBtn);
  modes->addWidget(StartsWithTermBtn);
  auto* field = new QHBoxLayout;
  field->addWidget(Label1);
  field->addWidget(TaxaNameEdit, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(SearchBitBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(field);
  layout->addWidget(SearchModeGroup);
  layout->addLayout(buttons);
  setMinimumWidth(320);
}

void TFindDlg::Search(const QString& text) {
  // Must be worked out before LastSearchText is overwritten. After "Homo", a search for "homo"
  // gives isNew false and "Pan" gives true.
  const bool isNew = text.compare(LastSearchText, Qt::CaseInsensitive) != 0;
  LastSearchText = text;
  if (FTree) FTree->FindTaxonName(ToStdString(text), ContainsTermBtn->isChecked(), true, isNew);
}

void TFindDlg::FormShow() { TaxaNameEdit->setFocus(); }

void TFindDlg::SearchBitBtnClick() {
  Search(TaxaNameEdit->text());
  accept();
}

void TFindDlg::BitBtn1Click() {
  // This also empties LastSearchText, so the next name typed counts as a new search.
  Search(QString());
  reject();
}

void TFindDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  FormShow();
}

void TFindDlg::keyPressEvent(QKeyEvent* event) {
  // Escape presses the Cancel button, as its click does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // QDialog's own Escape handling would only reject, leaving out the empty search.
    BitBtn1Click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace orva
