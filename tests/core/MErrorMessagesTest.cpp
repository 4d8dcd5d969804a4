#include "core/MErrorMessages.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orva
