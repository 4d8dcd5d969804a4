/*
 * Builds a modeless tool window of five token filters and leaves the cleaning itself to its owner.
 * Apply first runs ValidateInput, and OnApply fires only when that passes; the owner can then read
 * the choices through the accessors of the window it is passed. Revert and Done go straight to
 * OnRevert and OnDone. The widgets hold the whole state, so the accessors return what is on screen
 * at the moment of the call.
 */
#include "ui/tools/TCleanSpNamesDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "dispatch/MSpeciesMapModel.h"
#include "ui/core/MQtStrings.h"

namespace orva {

TCleanSpNamesDlg::TCleanSpNamesDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Clean Species Names");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Remove Tokens in Species Names That:", this));
  auto* grid = new QGridLayout;
  FNumeric = new QCheckBox("Contain &Numbers", this);
  FNonAlnum = new QCheckBox("Contain Non-&Alphanumeric Characters", this);
  FNonAlnum->setToolTip("Remove tokens with any characters that are not alpha-numeric");
  FText = new QCheckBox("Contain the &Text", this);
  FTextEdit = new QLineEdit(this);
  FRegex = new QCheckBox("Match the Rege&x", this);
  FRegexEdit = new QLineEdit(this);
  FMax = new QCheckBox("Are Past the First", this);
  FMaxEdit = new QLineEdit("2", this);
  FMaxEdit->setAlignment(Qt::AlignCenter);
  // The pattern lets only digits through, but it also accepts an empty edit, so ValidateInput
  // still has to look at the text.
  FMaxEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), FMaxEdit));
  FMaxEdit->setMaximumWidth(50);
  grid->addWidget(FNumeric, 0, 0, 1, 3);
  grid->addWidget(FNonAlnum, 1, 0, 1, 3);
  grid->addWidget(FText, 2, 0);
  grid->addWidget(FTextEdit, 2, 1, 1, 2);
  grid->addWidget(FRegex, 3, 0);
  grid->addWidget(FRegexEdit, 3, 1, 1, 2);
  // The count edit takes one column and leaves the last to a label, so the row reads 'Are Past the
  // First 2 Tokens'; the edits above span both columns.
  grid->addWidget(FMax, 4, 0);
  grid->addWidget(FMaxEdit, 4, 1);
  grid->addWidget(new QLabel("Tokens", this), 4, 2);
  layout->addLayout(grid);
  auto* notes = new QLabel("Notes: \n* tokens are delimited by whitespace\n* regex filter uses PCRE (Perl Compatible "
                           "Regular Expressions)\n* text filter is case-sensitive",
                           this);
  layout->addWidget(notes);
  auto* buttons = new QHBoxLayout;
  auto* apply = new QPushButton("&Apply", this);
  apply->setToolTip("Apply the selected filters");
  auto* revert = new QPushButton("&Revert", this);
  revert->setToolTip("Revert all changes");
  auto* doneBtn = new QPushButton("&Done", this);
  doneBtn->setToolTip("Close this dialog and do nothing");
  // Adding the action to the dialog itself makes its shortcut work without a menu.
  auto* revertAction = new QAction("&Revert", this);
  revertAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  addAction(revertAction);
  connect(revertAction, &QAction::triggered, this, &TCleanSpNamesDlg::RevertActionExecute);
  connect(apply, &QPushButton::clicked, this, &TCleanSpNamesDlg::ApplyActionExecute);
  connect(revert, &QPushButton::clicked, this, &TCleanSpNamesDlg::RevertActionExecute);
  connect(doneBtn, &QPushButton::clicked, this, &TCleanSpNamesDlg::DoneActionExecute);
  buttons->addWidget(apply);
  buttons->addWidget(revert);
  buttons->addStretch(1);
  buttons->addWidget(doneBtn);
  layout->addLayout(buttons);
}

bool TCleanSpNamesDlg::MaxTokensChecked() const { return FMax->isChecked(); }
bool TCleanSpNamesDlg::StripNumericTokens() const { return FNumeric->isChecked(); }
bool TCleanSpNamesDlg::StripNonAlphaNumeric() const { return FNonAlnum->isChecked(); }
bool TCleanSpNamesDlg::StripText() const { return FText->isChecked(); }
bool TCleanSpNamesDlg::StripByRegex() const { return FRegex->isChecked(); }
int TCleanSpNamesDlg::MaxTokens() const { return ParseMaxTokens(ToStdString(FMaxEdit->text())); }
// ValidateInput checks these trimmed values, so what the accessors return is what was checked.
std::string TCleanSpNamesDlg::TextFilter() const { return Trim(ToStdString(FTextEdit->text())); }
std::string TCleanSpNamesDlg::RegexFilter() const { return Trim(ToStdString(FRegexEdit->text())); }

bool TCleanSpNamesDlg::ValidateInput() {
  int field = 0;
  // The count goes in as raw text, not through MaxTokens(). A non-empty message means failure, and
  // field then picks the edit to focus: 1 the text, 2 the regular expression, any other value the
  // token count.
  const std::string message = CleanFilterInputError(StripText(), TextFilter(), StripByRegex(), RegexFilter(),
                                                    MaxTokensChecked(), ToStdString(FMaxEdit->text()), field);
  if (message.empty()) return true;
  MessageDlg(message, mtWarning, {mbOK});
  QLineEdit* edit = field == 1 ? FTextEdit : field == 2 ? FRegexEdit : FMaxEdit;
  edit->selectAll();
  edit->setFocus();
  return false;
}

void TCleanSpNamesDlg::ApplyActionExecute() {
  if (!ValidateInput()) return;
  if (OnApply) OnApply(this);
}

void TCleanSpNamesDlg::RevertActionExecute() {
  if (OnRevert) OnRevert(this);
}

void TCleanSpNamesDlg::DoneActionExecute() {
  // With a handler set, the owner decides what becomes of the window; the plain hide() keeps the
  // object and its settings for another showing.
  if (OnDone)
    OnDone(this);
  else
    hide();
}

void TCleanSpNamesDlg::closeEvent(QCloseEvent* event) {
  // The title bar's close button ends up here and reports to OnDone as the Done button does, so
  // the owner hears of either way out.
  if (OnDone) OnDone(this);
  event->accept();
}

}  // namespace orva
