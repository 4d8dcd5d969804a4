// The browser sandbox's choice at the start: off for root (said once), off on the switch or the
// setting (silently), untouched for an ordinary user or when the environment has decided.

#include "core/MBrowserSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orva {
namespace {

TEST(BrowserSandbox, TheChoiceFollowsTheSwitchTheSettingAndTheUser) {
  struct Case {
    bool Switch, Setting, AlreadyOff, Root;
    bool TurnOff, Notice;
  };
  const Case cases[] = {
      {false, false, false, false, false, false},  // an ordinary user: nothing changes
      {false, false, false, true, true, true},     // root: off, and said
      {true, false, false, false, true, false},    // the switch
      {false, true, false, false, true, false},    // the setting
      {true, false, false, true, true, false},     // root who asked for it: nothing to say
      {false, false, true, true, false, false},    // the environment has it off already
  };
  for (const Case& c : cases) {
    const TSandboxChoice choice = ChooseBrowserSandbox(c.Switch, c.Setting, c.AlreadyOff, c.Root);
    EXPECT_EQ(choice.TurnOff, c.TurnOff) << c.Switch << c.Setting << c.AlreadyOff << c.Root;
    EXPECT_EQ(!choice.Notice.empty(), c.Notice) << c.Switch << c.Setting << c.AlreadyOff << c.Root;
    EXPECT_EQ(choice.Notice.find('\n'), std::string::npos);
  }
}

TEST(BrowserSandbox, TheSettingIsOneLineOfTheStartupFile) {
  const std::pair<const char*, bool> cases[] = {
      {"BrowserSandbox=off\n", true},
      {"  browsersandbox = OFF \r\n", true},
      {"[Start]\nBrowserSandbox=0\n", true},
      {"BrowserSandbox=no", true},
      {"BrowserSandbox=on\n", false},
      {"BrowserSandbox=off\nBrowserSandbox=on\n", false},  // the last line wins
      {"OtherSandbox=off\n", false},
      {"", false},
  };
  for (const auto& [text, off] : cases) EXPECT_EQ(SandboxSettingOff(text), off) << text;
}

TEST(BrowserSandbox, TheSwitchLeavesTheArgumentsItWasFoundIn) {
  std::vector<std::string> args{"a.fas", "--no-browser-sandbox", "b.fas"};
  EXPECT_TRUE(TakeNoSandboxSwitch(args));
  EXPECT_EQ(args, (std::vector<std::string>{"a.fas", "b.fas"}));
  EXPECT_FALSE(TakeNoSandboxSwitch(args));
  EXPECT_EQ(args.size(), 2u);
}

}  // namespace
}  // namespace orva
