#include "core/MErrorMessages.h"

#include <gtest/gtest.h>

#include "core/MVersionInfo.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

struct RaiseCase {
  int code;
  bool silent;
  size_t shown;           // messages shown by the raise
  bool shownHasHelp;
  std::string raisedMessage;
  int raisedHelp;
};

class RaiseErrorMessageTest : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseErrorMessageTest, ShowsOnceAndRaises) {
  const RaiseCase& c = GetParam();
  testing::FakeUserDialogs dialogs;
  try {
    RaiseErrorMessage(c.code, "msg", c.silent);
    FAIL() << "did not raise";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), c.raisedMessage);
    EXPECT_EQ(e.HelpContext(), c.raisedHelp);
    ASSERT_EQ(dialogs.Shown.size(), c.shown);
    if (c.shown) {
      EXPECT_EQ(dialogs.Shown[0].Type, mtWarning);
      EXPECT_EQ(dialogs.Shown[0].Buttons.size() == 2, c.shownHasHelp);
    }
    ShowErrorMessage(e);  // the user command's handler
    EXPECT_EQ(dialogs.Shown.size(), c.shown + (c.raisedMessage.empty() ? 0 : 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, RaiseErrorMessageTest,
                         ::testing::Values(RaiseCase{HC_User_Stopped, false, 0, false, "", 0},
                                           RaiseCase{HC_Unexpected_Error, true, 0, false, "msg", 0},
                                           RaiseCase{HC_Missing_Groups, false, 1, true, "", HC_Missing_Groups},
                                           RaiseCase{HC_Too_Few_Taxa, true, 0, false, "msg", HC_Too_Few_Taxa},
                                           RaiseCase{0, false, 1, false, "", 0}));

TEST(ShowErrorMessageTest, HelpButtonOnlyWithHelpContext) {
  testing::FakeUserDialogs dialogs;
  ShowErrorMessage(EOrvaError("with help", HC_Too_Few_Taxa));
  ShowErrorMessage(EOrvaError("without help"));
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Buttons, (std::vector<TMsgDlgBtn>{mbOK, mbHelp}));
  EXPECT_EQ(dialogs.Shown[1].Buttons, (std::vector<TMsgDlgBtn>{mbOK}));
  EXPECT_EQ(dialogs.Shown[1].Type, mtError);
}

TEST(ShowErrorReportTest, TextByClassName) {
  testing::FakeUserDialogs dialogs;
  ShowErrorReport("EOutOfMemory", "ignored");
  ShowErrorReport("EAccessViolation", "Access violation");
  ASSERT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Caption, "Oh no! ORVA encountered an error!");
  EXPECT_EQ(dialogs.Shown[0].Type, mtInformation);
  EXPECT_EQ(dialogs.Shown[0].Buttons, std::vector<TMsgDlgBtn>{mbOK});
  EXPECT_EQ(dialogs.Shown[0].Text,
            "The current analysis cannot be completed because Orva is not able to \r\n"
            "allocate sufficient memory from the system. This is not an error but \r\n"
            "rather a limitation due the intensive memory requirements of the calculation \r\n"
            "requested and the data used.");
  EXPECT_EQ(dialogs.Shown[1].Text,
            "An error has occured preventing the current action from being completed. \r\n"
            "Description: EAccessViolation\r\n"
            "Message: Access violation\r\n"
            "The authors would greatly appreciate your help in resolving this error. \r\n"
            "To help, please submit a bug report at " + GetWebsiteUrl() + "/bugs");
}

}  // namespace
}  // namespace orva
