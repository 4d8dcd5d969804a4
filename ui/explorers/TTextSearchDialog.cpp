/*
 * Builds the search and replace dialogs and keeps the drop-down histories of their text boxes. The
 * options have no copies of their own: getters and setters work directly on the check boxes, radio
 * buttons and combo boxes, so values set before showing appear in the dialog and can be read after
 * it closes. Histories pass in and out as one text, joined and split by helpers from
 * MTextSearchHistory. The replace dialog adds its row to the layout built by its base class, and
 * both record the entered texts only when the dialog is accepted.
 */
#include "ui/explorers/TTextSearchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "dispatch/MTextSearchHistory.h"
#include "ui/core/MQtStrings.h"

namespace orva {

// Items are taken from top to bottom, so the text keeps the list's order. What is typed in the
// edit line is not included until PushComboHistory has added it.
std::string ComboHistoryText(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(ToStdString(box->itemText(i)));
  return SearchHistoryText(items);
}

void SetComboHistory(QComboBox* box, const std::string& history) {
  // Clearing the box empties its edit line, and the first item added becomes the current one.
  // Keeping the text aside lets the history be set before or after the search text.
  const QString text = box->currentText();
  box->clear();
  for (const std::string& item : SearchHistoryItems(history)) box->addItem(ToQString(item));
  box->setCurrentText(text);
}

void PushComboHistory(QComboBox* box) {
  const QString text = box->currentText();
  if (text.isEmpty()) return;
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(ToStdString(box->itemText(i)));
  // The reordering is done on a plain list, from which the box is then refilled.
  PushSearchHistory(items, ToStdString(text));
  box->clear();
  for (const std::string& item : items) box->addItem(ToQString(item));
  box->setCurrentText(text);
}

TTextSearchDialog::TTextSearchDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Search Text"));
  QFont font(QStringLiteral("Open Sans"));
  setFont(font);
  Label1 = new QLabel(QStringLiteral("&Search for:"), this);
  cbSearchText = new QComboBox(this);
  cbSearchText->setEditable(true);
  // Without this Qt would add the typed text as an item on Enter; here the items change only
  // through the history functions.
  cbSearchText->setInsertPolicy(QComboBox::NoInsert);
  cbSearchText->setMinimumWidth(260);
  Label1->setBuddy(cbSearchText);

  gbSearchOptions = new QGroupBox(QStringLiteral("Options"), this);
  cbSearchCaseSensitive = new QCheckBox(QStringLiteral("C&ase sensitivity"), gbSearchOptions);
  cbSearchWholeWords = new QCheckBox(QStringLiteral("&Whole words only"), gbSearchOptions);
  cbSearchFromCursor = new QCheckBox(QStringLiteral("Search from &caret"), gbSearchOptions);
  cbSearchSelectedOnly = new QCheckBox(QStringLiteral("&Selected text only"), gbSearchOptions);
  cbRegularExpression = new QCheckBox(QStringLiteral("&Regular expression (Posix)"), gbSearchOptions);
  auto* options = new QVBoxLayout(gbSearchOptions);
  for (QCheckBox* c : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor, cbSearchSelectedOnly,
                       cbRegularExpression})
    options->addWidget(c);

  rgSearchDirection = new QGroupBox(QStringLiteral("Direction"), this);
  ForwardBtn = new QRadioButton(QStringLiteral("&Forward"), rgSearchDirection);
  BackwardBtn = new QRadioButton(QStringLiteral("&Backward"), rgSearchDirection);
  // Radio buttons with the same parent exclude each other, so checking one at the start means that
  // a direction is chosen from then on.
  ForwardBtn->setChecked(true);
  auto* direction = new QVBoxLayout(rgSearchDirection);
  direction->addWidget(ForwardBtn);
  direction->addWidget(BackwardBtn);
  direction->addStretch();

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Kept as a member so that a derived dialog can add rows below the search text and above the
  // options. It gets its owner when it is added to the top layout.
  FTextRows = new QVBoxLayout;
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(Label1);
  searchRow->addWidget(cbSearchText, 1);
  FTextRows->addLayout(searchRow);
  auto* groups = new QHBoxLayout;
  groups->addWidget(gbSearchOptions, 1);
  groups->addWidget(rgSearchDirection);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(FTextRows);
  top->addLayout(groups);
  top->addLayout(buttons);
}

bool TTextSearchDialog::SearchBackwards() const { return BackwardBtn->isChecked(); }
// Checks the wanted button instead of unchecking the other, because Qt does not let the checked
// button of an exclusive set be unchecked directly.
void TTextSearchDialog::SetSearchBackwards(bool value) { (value ? BackwardBtn : ForwardBtn)->setChecked(true); }
bool TTextSearchDialog::SearchCaseSensitive() const { return cbSearchCaseSensitive->isChecked(); }
void TTextSearchDialog::SetSearchCaseSensitive(bool value) { cbSearchCaseSensitive->setChecked(value); }
bool TTextSearchDialog::SearchWholeWords() const { return cbSearchWholeWords->isChecked(); }
void TTextSearchDialog::SetSearchWholeWords(bool value) { cbSearchWholeWords->setChecked(value); }
bool TTextSearchDialog::SearchFromCursor() const { return cbSearchFromCursor->isChecked(); }
void TTextSearchDialog::SetSearchFromCursor(bool value) { cbSearchFromCursor->setChecked(value); }
bool TTextSearchDialog::SearchInSelectionOnly() const { return cbSearchSelectedOnly->isChecked(); }
void TTextSearchDialog::SetSearchInSelectionOnly(bool value) { cbSearchSelectedOnly->setChecked(value); }
bool TTextSearchDialog::SearchRegularExpression() const { return cbRegularExpression->isChecked(); }
void TTextSearchDialog::SetSearchRegularExpression(bool value) { cbRegularExpression->setChecked(value); }
std::string TTextSearchDialog::SearchText() const { return ToStdString(cbSearchText->currentText()); }
void TTextSearchDialog::SetSearchText(const std::string& value) { cbSearchText->setCurrentText(ToQString(value)); }
std::string TTextSearchDialog::SearchTextHistory() const { return ComboHistoryText(cbSearchText); }
void TTextSearchDialog::SetSearchTextHistory(const std::string& value) { SetComboHistory(cbSearchText, value); }

// OK, Cancel and closing the window all end here. The history is updated before the base class
// closes the dialog and sends its signals, so receivers already see the new order.
void TTextSearchDialog::done(int result) {
  if (result == QDialog::Accepted) PushComboHistory(cbSearchText);
  QDialog::done(result);
}

TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent) {
  setWindowTitle(QStringLiteral("Replace text"));
  Label2 = new QLabel(QStringLiteral("&Replace with:"), this);
  cbReplaceText = new QComboBox(this);
  cbReplaceText->setEditable(true);
  cbReplaceText->setInsertPolicy(QComboBox::NoInsert);
  Label2->setBuddy(cbReplaceText);
  auto* row = new QHBoxLayout;
  row->addWidget(Label2);
  row->addWidget(cbReplaceText, 1);
  // The base constructor has already placed FTextRows in the dialog, so this row lands right under
  // the search row.
  FTextRows->addLayout(row);
}

std::string TTextReplaceDialog::ReplaceText() const { return ToStdString(cbReplaceText->currentText()); }
void TTextReplaceDialog::SetReplaceText(const std::string& value) { cbReplaceText->setCurrentText(ToQString(value)); }
std::string TTextReplaceDialog::ReplaceTextHistory() const { return ComboHistoryText(cbReplaceText); }
void TTextReplaceDialog::SetReplaceTextHistory(const std::string& value) { SetComboHistory(cbReplaceText, value); }

void TTextReplaceDialog::done(int result) {
  // An empty replacement is a valid answer: ReplaceText returns it, but the history stays as it
  // was. The base class then records the search text and closes.
  if (result == QDialog::Accepted) PushComboHistory(cbReplaceText);
  TTextSearchDialog::done(result);
}

}  // namespace orva
