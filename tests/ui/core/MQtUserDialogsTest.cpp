#include "ui/core/MQtUserDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "core/MORVAThread.h"
#include "ui/core/MQtMainThread.h"
#include "tests/ui/core/UiTestHelpers.h"

namespace orva {
namespace {

TEST(QtUserDialogsTest, ButtonsCaptionAndAnswer) {
  TQtUserDialogs dialogs;
  QString title, text;
  int buttons = 0;
  testing::OnNextMessageBox([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::No)->click();
  });
  TMessageRequest r;
  r.Type = mtConfirmation;
  r.Text = "line 1\r\nline 2";
  r.Buttons = {mbYes, mbNo, mbCancel};
  EXPECT_EQ(UserDialogs().ShowMessageDialog(r), mrNo);
  EXPECT_EQ(title, "Confirmation");
  EXPECT_EQ(text, "line 1\nline 2");
  EXPECT_EQ(buttons, 3);
}

TEST(QtUserDialogsTest, CheckBoxStateComesBack) {
  TQtUserDialogs dialogs;
  bool shownChecked = true;
  testing::OnNextMessageBox([&](QMessageBox* box) {
    shownChecked = box->checkBox()->isChecked();
    EXPECT_EQ(box->checkBox()->text(), "Do not ask me when closing ORVA again.");
    box->checkBox()->setChecked(true);
    testing::SaveScreenshot(box, "question_with_check_box");
    box->button(QMessageBox::Yes)->click();
  });
  TMessageRequest r;
  r.Type = mtConfirmation;
  r.Caption = "Do not ask me when closing ORVA again.";
  r.Text = "Are you sure you want to close ORVA?";
  r.Buttons = {mbYes, mbNo};
  bool checked = false;
  EXPECT_EQ(UserDialogs().ShowMessageDialogWithCheckBox(r, "Do not ask me when closing ORVA again.", checked), mrYes);
  EXPECT_FALSE(shownChecked);
  EXPECT_TRUE(checked);
}

TEST(QtUserDialogsTest, HelpKeepsTheBoxOpen) {
  TQtUserDialogs dialogs;
  std::vector<int> helped;
  dialogs.OnHelp = [&](int ctx) { helped.push_back(ctx); };
  testing::OnNextMessageBox([](QMessageBox* box) {
    box->button(QMessageBox::Help)->click();
    // The same box comes back after the help was shown.
    testing::OnNextMessageBox([](QMessageBox* again) { again->button(QMessageBox::Ok)->click(); });
  });
  TMessageRequest r;
  r.Type = mtWarning;
  r.Text = "At least four taxa are needed for bootstrapping.";
  r.Buttons = {mbOK, mbHelp};
  r.HelpContext = 4513;
  EXPECT_EQ(UserDialogs().ShowMessageDialog(r), mrOk);
  EXPECT_EQ(helped, std::vector<int>{4513});
}

class AskingThread : public TORVAThread {
 public:
  TModalResult Answer = mrNone;

 protected:
  void Execute() override {
    TMessageRequest r;
    r.Type = mtConfirmation;
    r.Text = "From the worker";
    r.Buttons = {mbYes, mbNo};
    Answer = UserDialogs().ShowMessageDialog(r);
  }
};

TEST(QtUserDialogsTest, WorkerQuestionShownOnMainThread) {
  TQtMainThread mainThread;
  TQtUserDialogs dialogs;
  bool onMain = false;
  testing::OnNextMessageBox([&](QMessageBox* box) {
    onMain = box->thread() == QApplication::instance()->thread();
    box->button(QMessageBox::Yes)->click();
  });
  AskingThread worker;
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(worker.Answer, mrYes);
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace orva
