/*
 * Checks the message box helpers in two states: with no dialogs object set up, where defaults
 * answer at once, and with a fake that hands out scripted answers and records what it was asked.
 * The fake is only a local variable of the second test; the helpers find it without being passed
 * it.
 */
#include "core/IUserDialogs.h"

#include <gtest/gtest.h>

#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

TEST(UserDialogsTest, SilentDefaultsAnswerWithoutADisplay) {
  EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, {mbYes, mbNo}), mrYes);  // the first button's result
  EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, 0, "", mrNo), mrNo);
  EXPECT_FALSE(AskYesNo("Overwrite?"));
  EXPECT_TRUE(AskYesNo("Keep?", "", mtConfirmation, true));
  // Starts as true, so the check after the call shows that the silent answer leaves the caller's
  // value alone.
  bool checked = true;
  EXPECT_EQ(MessageDlgWithCheckBox(checked, "Do not ask again", "Exit", "Quit?", mtConfirmation, {mbOK, mbCancel}),
            mrOk);
  EXPECT_TRUE(checked);
}

TEST(UserDialogsTest, CheckBoxDialogReturnsTheButtonAndTheBoxState) {
  testing::FakeUserDialogs dialogs;
  // Used up in order: mrCancel answers the check box dialog, mrYes the later AskYesNo. The box
  // state is scripted separately and comes back even with mrCancel.
  dialogs.Answers = {mrCancel, mrYes};
  dialogs.CheckBoxAnswers = {true};
  bool checked = false;
  EXPECT_EQ(MessageDlgWithCheckBox(checked, "Do not show this again", "Confirm exit", "Close the program?",
                                   mtConfirmation, {mbYes, mbCancel}, 17),
            mrCancel);
  EXPECT_TRUE(checked);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Caption, "Confirm exit");
  EXPECT_EQ(dialogs.Shown[0].Text, "Close the program?");
  EXPECT_EQ(dialogs.Shown[0].HelpContext, 17);
  ASSERT_EQ(dialogs.CheckBoxes.size(), 1u);
  EXPECT_EQ(dialogs.CheckBoxes[0].Caption, "Do not show this again");
  EXPECT_FALSE(dialogs.CheckBoxes[0].InitialState);

  EXPECT_TRUE(AskYesNo("Save?", "Save data"));  // the next scripted answer
  EXPECT_EQ(dialogs.Shown[1].Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
  EXPECT_EQ(dialogs.Shown[1].Type, mtConfirmation);
  EXPECT_EQ(dialogs.CheckBoxes.size(), 1u);
}

}  // namespace
}  // namespace orva
