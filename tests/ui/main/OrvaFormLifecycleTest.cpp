// The program's window made as the program makes it: quitting through its Ctrl+Q with tree
// explorers whose results are unsaved (each asks as closing it does, Cancel stops the quit,
// Discard lets it go on), and the ways into developer mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/MMenuPreferences.h"
#include "core/OrvaConsts.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/main/TOrvaForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

enum : int { kSaveSession = 1, kDiscardResults = 2, kCancelClose = 3 };

TEST(QuitTest, CtrlQAsksEveryExplorerWithUnsavedResults) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  IsPrototyper = false;
  TFormLifecycle lifecycle;
  lifecycle.SingleInstance = false;
  lifecycle.StartPageThreads = false;
  auto form = std::make_unique<TOrvaForm>(nullptr, &lifecycle);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TTreeViewForm first, second;
  for (TTreeViewForm* tree : {&first, &second}) {
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree));
  }
  auto quit = [&] {
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
  };

  // Cancel at the first explorer: nothing closes.
  dialogs.ButtonAnswers = {kCancelClose};
  quit();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Caption, "Save Session?");
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(first.isVisible());
  EXPECT_TRUE(second.isVisible());

  // Discard at both: the program ends (its loop is left with 0).
  dialogs.Questions.clear();
  dialogs.ButtonAnswers = {kDiscardResults, kDiscardResults};
  QTimer::singleShot(0, form.get(), quit);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(20000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(dialogs.Questions.size(), 2u);
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(second.isVisible());
  form.reset();
}

// Developer mode: the switch (not taken for a file), the Preferences item (at once, and at the
// next start); without either the IQ-TREE commands stay off.
TEST(DeveloperModeTest, SwitchAndPreferenceTurnItOn) {
  testing::ScopedTempProfile profile;
  testing::FakeUserDialogs dialogs;
  IsPrototyper = false;
  auto make = [](std::vector<std::string> parameters) {
    IsDeveloper = false;
    TFormLifecycle lifecycle;
    lifecycle.Parameters = std::move(parameters);
    lifecycle.SingleInstance = false;
    lifecycle.StartPageThreads = false;
    return std::make_unique<TOrvaForm>(nullptr, &lifecycle);
  };
  auto iqTreeOn = [](TOrvaForm& f) {
    return f.Action("IQTREETreeInfAction")->isEnabled() && f.Action("IQTREEModelSelAction")->isEnabled();
  };
  {
    auto form = make({});
    EXPECT_FALSE(IsDeveloper.load());
    EXPECT_FALSE(iqTreeOn(*form));
    // The item is offered, unticked; ticking it turns developer mode on at once.
    QAction* item = nullptr;
    for (QAction* a : form->Menu("PreferencesPopupMenu")->actions())
      if (a->text() == kDeveloperModePreference) item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(IsDeveloper.load());
    EXPECT_TRUE(iqTreeOn(*form));
    SaveMenuPreferences();
  }
  {
    // The next start remembers it.
    auto form = make({});
    EXPECT_TRUE(IsDeveloper.load());
    EXPECT_TRUE(iqTreeOn(*form));
    bool checked = false;
    std::string value;
    ASSERT_TRUE(GetMenuPreference(kDeveloperModePreference, checked, value));
    EXPECT_TRUE(checked);
    SetMenuPreference(kDeveloperModePreference, false, "False");
    SaveMenuPreferences();
  }
  {
    // The switch; it is no file for the command line to open.
    auto form = make({kDeveloperSwitch});
    EXPECT_TRUE(IsDeveloper.load());
    EXPECT_TRUE(iqTreeOn(*form));
    dialogs.Shown.clear();
    form->show();
    EXPECT_TRUE(testing::RunEventsUntil([&] { return form->Router().CommandLineProcessed(); }, 20000));
    EXPECT_TRUE(dialogs.Shown.empty()) << dialogs.Shown.front().Text;
    EXPECT_FALSE(form->HasActiveData());
  }
  {
    auto form = make({});
    EXPECT_FALSE(IsDeveloper.load());
    EXPECT_FALSE(iqTreeOn(*form));
  }
  IsDeveloper = false;
}

}  // namespace
}  // namespace orva
