/*
 * Answers message boxes, button questions and one-line text queries with Qt dialogs. The
 * constructor installs the object as the program's IUserDialogs and the destructor puts the
 * previous one back. Both message calls end in Show; Show, ShowButtonQuestion and InputQuery first
 * check the thread and, off the main thread, call themselves again through
 * SynchronizeWithMainThread, because Qt widgets belong to the GUI thread. The boxes with buttons
 * are TQuestionBox objects: their RejectOnEscape is set once the buttons are known and decides
 * whether Escape presses a button or closes the box unanswered.
 */
#include "ui/core/MQtUserDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "core/IMainThread.h"
#include "ui/core/MQtStrings.h"

namespace orva {
namespace {

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
  }
  // Reached for a value outside the enumeration, which then shows no icon, like mtCustom.
  return QMessageBox::NoIcon;
}

// Titles a box whose request has an empty caption. mtCustom has no word of its own and, like a
// value outside the enumeration, gets the application's name.
QString DefaultCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    case mtCustom: break;
  }
  return QApplication::applicationName();
}

// A box whose Escape key and title-bar close answer Cancel. Without a Cancel button of its own Qt
// would press No (or ignore the key), so that Escape on a Yes/No question answered No.
class TQuestionBox final : public QMessageBox {
 public:
  explicit TQuestionBox(QWidget* parent) : QMessageBox(parent) {}
  // Set when the box has no button that Escape should press: Escape then closes it unanswered.
  bool RejectOnEscape = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (RejectOnEscape && event->matches(QKeySequence::Cancel)) {
      // Ends exec() without a clicked button, which the callers read as unanswered.
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // QMessageBox would refuse the close, or press the No button it found for Escape.
    if (RejectOnEscape) QDialog::closeEvent(event);
    else QMessageBox::closeEvent(event);
  }
};

QAbstractButton* AddButton(QMessageBox& box, TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return box.addButton(QMessageBox::Yes);
    case mbNo: return box.addButton(QMessageBox::No);
    case mbOK: return box.addButton(QMessageBox::Ok);
    case mbCancel: return box.addButton(QMessageBox::Cancel);
    case mbAbort: return box.addButton(QMessageBox::Abort);
    case mbRetry: return box.addButton(QMessageBox::Retry);
    case mbIgnore: return box.addButton(QMessageBox::Ignore);
    // QMessageBox has no standard All button, so this one is made from a caption and a role.
    case mbAll: return box.addButton("&All", QMessageBox::AcceptRole);
    case mbNoToAll: return box.addButton(QMessageBox::NoToAll);
    case mbYesToAll: return box.addButton(QMessageBox::YesToAll);
    case mbHelp: return box.addButton(QMessageBox::Help);
    case mbClose: return box.addButton(QMessageBox::Close);
  }
  // A value outside the enumeration adds no button; Show leaves the null out of its list.
  return nullptr;
}

}  // namespace

// Nested instances must be destroyed in reverse order of creation: each destructor reinstalls the
// pointer its constructor received, and another order could bring back an object already gone.
TQtUserDialogs::TQtUserDialogs() { FPrevious = SetUserDialogs(this); }

TQtUserDialogs::~TQtUserDialogs() { SetUserDialogs(FPrevious); }

TModalResult TQtUserDialogs::ShowMessageDialog(const TMessageRequest& request) {
  return Show(request, nullptr, nullptr);
}

TModalResult TQtUserDialogs::ShowMessageDialogWithCheckBox(const TMessageRequest& request,
                                                           const std::string& checkBoxCaption, bool& checked) {
  return Show(request, &checkBoxCaption, &checked);
}

int TQtUserDialogs::ShowButtonQuestion(const TButtonQuestion& question) {
  if (!IsMainThread()) {
    // Remains the answer if the call never runs on the main thread. The lambda captures by
    // reference, so this thread has to wait until it has run.
    int result = question.DefaultCode;
    SynchronizeWithMainThread([&] { result = ShowButtonQuestion(question); });
    return result;
  }
  TQuestionBox box(QApplication::activeWindow());
  box.setIcon(IconOf(question.Type));
  box.setWindowTitle(question.Caption.empty() ? DefaultCaption(question.Type) : ToQString(question.Caption));
  // Either order of CR and LF is one line break on screen.
  box.setText(ToQString(question.Text).replace("\r\n", "\n").replace("\n\r", "\n"));
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const auto& [caption, code] : question.Buttons) {
    QPushButton* b = box.addButton(ToQString(caption), code == question.CancelCode ? QMessageBox::RejectRole
                                                                                   : QMessageBox::AcceptRole);
    if (question.ButtonWidth > 0) b->setFixedWidth(question.ButtonWidth);
    buttons.emplace_back(b, code);
    // Escape and the title-bar close press the button that carries CancelCode; if several carry
    // it, the last one added wins.
    if (code == question.CancelCode) box.setEscapeButton(b);
  }
  if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front().first));
  // Without a Cancel-coded button Escape closes the box, which answers CancelCode.
  box.RejectOnEscape = box.escapeButton() == nullptr;
  box.exec();
  // After an unanswered close no entry matches. With codes 1 and 2 on the buttons and CancelCode
  // 0, Escape gives 0.
  for (const auto& [b, code] : buttons)
    if (b == box.clickedButton()) return code;
  return question.CancelCode;
}

bool TQtUserDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (!IsMainThread()) {
    bool ok = false;
    SynchronizeWithMainThread([&] { ok = InputQuery(caption, prompt, value); });
    return ok;
  }
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), ToQString(caption), ToQString(prompt),
                                             QLineEdit::Normal, ToQString(value), &ok);
  // A cancelled dialog returns an empty text, so value is written after OK alone and otherwise
  // keeps what the caller put in.
  if (ok) value = ToStdString(text);
  return ok;
}

// checkBoxCaption and checked are both null or both set, so testing the caption is enough before
// checked is dereferenced.
TModalResult TQtUserDialogs::Show(const TMessageRequest& request, const std::string* checkBoxCaption, bool* checked) {
  if (!IsMainThread()) {
    TModalResult result = mrNone;
    SynchronizeWithMainThread([&] { result = Show(request, checkBoxCaption, checked); });
    return result;
  }
  TQuestionBox box(QApplication::activeWindow());
  box.setIcon(IconOf(request.Type));
  box.setWindowTitle(request.Caption.empty() ? DefaultCaption(request.Type) : ToQString(request.Caption));
  box.setText(ToQString(request.Text).replace("\r\n", "\n"));
  std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
  for (TMsgDlgBtn b : request.Buttons)
    if (QAbstractButton* qb = AddButton(box, b)) buttons.emplace_back(qb, b);
  if (buttons.empty()) buttons.emplace_back(AddButton(box, mbOK), mbOK);
  // Escape is Cancel: the Cancel button when there is one, the only button of a plain message,
  // else the box closes unanswered (mrCancel), never No.
  QAbstractButton* escape = nullptr;
  for (const auto& [qb, b] : buttons)
    if (b == mbCancel) escape = qb;
  // Yes and No make two entries without mbCancel, so escape stays null and Escape gives mrCancel.
  // A lone OK becomes the escape button, and Escape then answers as OK does.
  if (escape == nullptr && buttons.size() == 1) escape = buttons.front().first;
  if (escape != nullptr) box.setEscapeButton(escape);
  box.RejectOnEscape = escape == nullptr;
  // Enter presses the first button that is not Help: for Help, Yes, No that is Yes.
  for (const auto& [qb, b] : buttons)
    if (b != mbHelp) {
      if (auto* push = qobject_cast<QPushButton*>(qb)) box.setDefaultButton(push);
      break;
    }
  if (checkBoxCaption) {
    auto* check = new QCheckBox(ToQString(*checkBoxCaption));
    check->setChecked(*checked);
    box.setCheckBox(check);  // owned by the box
  }
  // Help is not an answer: after OnHelp the same box runs again, so a check mark set before
  // pressing Help is kept.
  for (;;) {
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    TMsgDlgBtn pressed = mbCancel;
    bool known = false;
    for (const auto& [qb, b] : buttons)
      if (qb == clicked) {
        pressed = b;
        known = true;
      }
    if (known && pressed == mbHelp) {
      if (OnHelp) OnHelp(request.HelpContext);
      continue;
    }
    // Written for every answer, including Cancel and an unanswered close.
    if (checkBoxCaption) *checked = box.checkBox()->isChecked();
    return known ? ModalResultOf(pressed) : mrCancel;
  }
}

}  // namespace orva
