#include "core/MMenuPreferences.h"

#include <gtest/gtest.h>

#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "core/MWindowTray.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

// Mirrors the items as the main window's menu would.
class FakePreferencesMenu : public IPreferencesMenu {
 public:
  FakePreferencesMenu() { FPrevious = SetPreferencesMenu(this); }
  ~FakePreferencesMenu() override { SetPreferencesMenu(FPrevious); }
  void PreferenceItemAdded(int index, const TPreferenceItem& item) override {
    ASSERT_EQ(index, static_cast<int>(Items.size()));
    Items.push_back(item);
  }
  void PreferenceItemChanged(int index, const TPreferenceItem& item) override {
    Items.at(static_cast<size_t>(index)) = item;
  }
  std::vector<TPreferenceItem> Items;

 private:
  IPreferencesMenu* FPrevious = nullptr;
};

std::vector<std::pair<std::string, bool>> CaptionsAndChecks(const std::vector<TPreferenceItem>& items) {
  std::vector<std::pair<std::string, bool>> r;
  for (const TPreferenceItem& i : items) r.emplace_back(i.Caption, i.Checked);
  return r;
}

TEST(MenuPreferencesTest, LoadReadsCheckedStatesInFileOrder) {
  ScratchFolder dir;
  FakePreferencesMenu menu;
  LoadMenuPreferences(dir.Write("Settings.ini",
                                "[settings]\nA=x\n[checked]\nA=True\nB=0\nC=-1\nD=maybe\nE=false\nF=TRUE\n"));
  const std::vector<std::pair<std::string, bool>> expected{
      {"A", true}, {"B", false}, {"C", true}, {"D", false}, {"E", false}, {"F", true}};
  EXPECT_EQ(CaptionsAndChecks(PreferenceItems()), expected);
  EXPECT_EQ(CaptionsAndChecks(menu.Items), expected);
  SaveMenuPreferences();
}

TEST(MenuPreferencesTest, WithoutSettingsSectionItemsComeFromLaterCalls) {
  ScratchFolder dir;
  const std::string f = dir.Write("Settings.ini", "[checked]\nA=True\n[settings]\n;only a comment\n");
  LoadMenuPreferences(f);
  EXPECT_TRUE(PreferenceItems().empty());

  bool checked = true;
  std::string value = "untouched";
  EXPECT_FALSE(GetMenuPreference("A", checked, value));
  EXPECT_TRUE(checked);
  EXPECT_EQ(value, "untouched");

  SetMenuPreference("A", false, "v");
  EXPECT_EQ(TOrvaIniFile(f).ReadString("settings", "A", ""), "v") << "the value is written at once";
  EXPECT_TRUE(GetMenuPreference("A", checked, value));
  EXPECT_FALSE(checked);
  EXPECT_EQ(value, "v");
  SaveMenuPreferences();
}

// A remembered answer of No: the item is checked (don't ask again) and its value is "False".
TEST(MenuPreferencesTest, RememberedAnswersSurviveARestart) {
  ScratchFolder dir;
  const std::string f = dir.Write("Settings.ini", "[settings]\nx=\n[checked]\nx=0\n");
  const std::string prompts[] = {"Main Form: Don't ask for confirmation that I want to exit.",
                                 "Replace sequences = discard edits?", ";Odd prompt", "[Odd] prompt"};
  LoadMenuPreferences(f);
  for (const std::string& p : prompts) SetMenuPreference(p, true, "False");
  SetMenuPreference("&Exit without asking", false, "True");
  SaveMenuPreferences();

  TOrvaIniFile ini(f);
  EXPECT_EQ(ini.ReadString("checked", "Exit without asking", ""), "False");
  EXPECT_EQ(ini.ReadString("checked", prompts[1], ""), "True");

  LoadMenuPreferences(f);
  for (const std::string& p : prompts) {
    bool checked = false;
    std::string value;
    ASSERT_TRUE(GetMenuPreference(p, checked, value)) << p;
    EXPECT_TRUE(checked) << p;
    EXPECT_EQ(value, "False") << p;
  }
  SaveMenuPreferences();
}

TEST(MenuPreferencesTest, ClicksAreSavedAndModeNoticeIsEnabledWhenAsked) {
  ScratchFolder dir;
  const std::string f = dir.Write(
      "Settings.ini", std::string("[settings]\nx=\n[checked]\n") + kModeNoticePreference + "=1\nx=0\n");
  FakePreferencesMenu menu;
  LoadMenuPreferences(f);
  SetPreferenceItemEnabled(0, false);
  EXPECT_TRUE(IsModeNoticeSuppressed());
  EXPECT_TRUE(menu.Items[0].Enabled);
  SetPreferenceItemChecked(1, true);  // the user ticks x
  SaveMenuPreferences();
  EXPECT_EQ(TOrvaIniFile(f).ReadString("checked", "x", ""), "True");
}

// Statistics ship switched off: the settings file a fresh profile receives does not allow them.
TEST(MenuPreferencesTest, FreshProfileDoesNotAllowUsageData) {
  testing::ScopedTempProfile profile;
  SaveMenuPreferences();
  EXPECT_FALSE(IsUsageDataAllowed()) << "before the menu is set up";
  LoadMenuPreferences(GetPrivateFile(kSettingsIniName, true));
  const auto items = CaptionsAndChecks(PreferenceItems());
  EXPECT_NE(std::find(items.begin(), items.end(), std::make_pair(std::string(kUsageDataPreference), false)),
            items.end());
  EXPECT_FALSE(IsUsageDataAllowed());
  EXPECT_FALSE(IsModeNoticeSuppressed());
  EXPECT_EQ(GetModePickerDigest(), "");
  SetMenuPreference(kUsageDataPreference, true, "");
  EXPECT_TRUE(IsUsageDataAllowed());
  SaveMenuPreferences();
}

TEST(WindowTrayTest, AnnouncementsReachTheHandlerOnlyWhenOneIsInstalled) {
  int a = 0, b = 0;
  AddWindowToTray(&a);  // before the main window is there: nothing happens
  std::vector<std::pair<bool, TFormHandle>> seen;
  TTrayHandler previous = SetTrayHandler([&](const TOrvaTrayItem& item) { seen.emplace_back(item.Add, item.Form); });
  EXPECT_TRUE(HasTrayHandler());
  AddWindowToTray(&a);
  AddWindowToTray(&b);
  RemoveWindowFromTray(&a);
  SetTrayHandler(previous);
  RemoveWindowFromTray(&b);
  EXPECT_EQ(seen, (std::vector<std::pair<bool, TFormHandle>>{{true, &a}, {true, &b}, {false, &a}}));
}

}  // namespace
}  // namespace orva
