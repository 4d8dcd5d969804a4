/*
 * Puts questions to the user through UserDialogs() with the Qt message boxes installed, and checks
 * both what the box shows and the code the caller gets back. A test creates TQtUserDialogs, queues
 * a callback with OnNextMessageBox and only then asks, because the asking call does not return
 * until the box is closed. The callback runs from a timer inside the box's own event loop, reads
 * the widgets and answers. When a worker thread asks, TQtMainThread has to exist as well.
 */
#include "ui/core/MQtUserDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "core/MORVAThread.h"
#include "ui/core/MQtMainThread.h"
#include "tests/ui/core/UiTestHelpers.h"

namespace orva {
namespace {

TEST(QtUserDialogsTest, ButtonsCaptionAndAnswer) {
  TQtUserDialogs dialogs;
  QString title, text;
  int buttons = 0;
  // The locals can be captured by reference because ShowMessageDialog blocks below until this
  // callback has answered the box.
  testing::OnNextMessageBox([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::No)->click();
  });
  TMessageRequest r;
  r.Type = mtConfirmation;
  // The break goes in as CR LF and is expected in the box as a single LF.
  r.Text = "line 1\r\nline 2";
  r.Buttons = {mbYes, mbNo, mbCancel};
  EXPECT_EQ(UserDialogs().ShowMessageDialog(r), mrNo);
  // No Caption was set, so the title comes from the message type.
  EXPECT_EQ(title, "Confirmation");
  EXPECT_EQ(text, "line 1\nline 2");
  EXPECT_EQ(buttons, 3);
}

TEST(QtUserDialogsTest, CheckBoxStateComesBack) {
  TQtUserDialogs dialogs;
  // Starts as true, so the EXPECT_FALSE below also proves that the callback ran and found the box
  // unticked.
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
    // Help must not count as an answer. The asking call goes on waiting after this click, so a
    // second callback has to be queued or nobody would close the box.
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
  // One entry only: the help is reported once although the box is up twice.
  EXPECT_EQ(helped, std::vector<int>{4513});
}

// Escape through the box's own key handling, and the title bar's close, answer Cancel: the Cancel
// button when there is one, the only button of a plain message, otherwise no button at all (never
// No, which for "Use the active file?" closed the active data).
TEST(QtUserDialogsTest, EscapeAndCloseAnswerCancel) {
  TQtUserDialogs dialogs;
  struct TCase {
    std::vector<TMsgDlgBtn> Buttons;
    bool CheckBox;
    bool CloseInstead;
    TModalResult Expected;
  };
  // In the {mbOK, mbAbort} row neither button is Cancel. Abort is not taken for it, so the answer
  // is mrCancel although no button carries that code.
  const TCase cases[] = {
      {{mbYes, mbNo}, false, false, mrCancel},        {{mbYes, mbNo}, true, false, mrCancel},
      {{mbYes, mbNo}, true, true, mrCancel},          {{mbYes, mbNo, mbCancel}, true, false, mrCancel},
      {{mbYes, mbNo, mbCancel}, false, true, mrCancel}, {{mbOK, mbCancel}, false, false, mrCancel},
      {{mbOK}, false, false, mrOk},                   {{mbOK, mbAbort}, false, false, mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Buttons.size() << " buttons, check box " << c.CheckBox << ", close "
                                      << c.CloseInstead);
    bool shown = false;
    testing::OnNextMessageBox([&](QMessageBox* box) {
      shown = true;
      if (c.CloseInstead) box->close();
      else QTest::keyClick(box, Qt::Key_Escape);
      // A box that ignored the key stays open: answer it so the test goes on, and fail below.
      if (box->isVisible()) box->buttons().front()->click();
    });
    TMessageRequest r;
    r.Type = mtConfirmation;
    r.Caption = "Use the active file?";
    r.Text = "Would you like to use the currently active data (a.fas)?";
    r.Buttons = c.Buttons;
    bool checked = false;
    // The check box variant is a separate entry point, so Escape and close are tried through both.
    const TModalResult answer = c.CheckBox ? UserDialogs().ShowMessageDialogWithCheckBox(
                                                 r, "Remember to reuse currently active data.", checked)
                                           : UserDialogs().ShowMessageDialog(r);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, c.Expected);
  }
  // Named buttons: Escape gives the cancel code, with or without a button that carries it.
  for (const bool withCancelButton : {true, false}) {
    SCOPED_TRACE(withCancelButton ? "with a Cancel button" : "without one");
    testing::OnNextMessageBox([](QMessageBox* box) {
      QTest::keyClick(box, Qt::Key_Escape);
      if (box->isVisible()) box->buttons().front()->click();
    });
    TButtonQuestion q;
    q.Type = mtConfirmation;
    q.Caption = "Save Session?";
    q.Text = "Exiting Tree Explorer will discard the results.";
    q.Buttons = {{"Save Session...", 1}, {"Discard Results", 2}};
    if (withCancelButton) q.Buttons.push_back({"Cancel", 3});
    // The buttons carry 1 and 2. In the pass without a Cancel button an answer of 3 can therefore
    // only come from the question's own codes, not from a click.
    q.CancelCode = 3;
    q.DefaultCode = 3;
    EXPECT_EQ(UserDialogs().ShowButtonQuestion(q), 3);
  }
}

// Asks from its own thread. Answer is written there and read by the test only after WaitFor, so it
// needs no lock.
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
    // A widget belongs to the thread that created it, so this tells where the box was built.
    onMain = box->thread() == QApplication::instance()->thread();
    box->button(QMessageBox::Yes)->click();
  });
  AskingThread worker;
  worker.Start();
  // This wait is on the main thread, which the worker needs for its box. WaitFor must go on
  // serving calls from workers meanwhile; a plain join would deadlock here.
  worker.WaitFor();
  EXPECT_EQ(worker.Answer, mrYes);
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace orva
