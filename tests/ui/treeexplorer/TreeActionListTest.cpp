// The tree explorer's action list: the actions by name, the idle update with its throttle and
// session pause, suspending during redraws, the update error shown once, menus closed first.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QTest>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

// A list driven by a hand-moved clock and a settable window state.
struct ListFixture {
  TTreeActionList List;
  TTreeActionInputs In;
  std::int64_t Now = 1000;
  std::vector<std::string> Errors;
  bool Throw = false;

  ListFixture() {
    List.SetClock([this] { return Now; });
    List.SetInputsProvider([this] {
      if (Throw) throw std::runtime_error("the current box is gone");
      return In;
    });
    List.SetErrorReporter([this](const std::string& m) { Errors.push_back(m); });
    In.HasAnalysisInfo = true;
    In.BranchLengths = true;
  }
};

TEST(TreeActionList, CreatesEveryActionByNameWithItsCaption) {
  TTreeActionList list;
  // The actions without menu entries, and some whose captions only the Parts of their effects give.
  const std::vector<std::pair<const char*, const char*>> named = {
      {"ActionPoint", "&Pointer"},
      {"ActionRootByOutgroup", "Root on Outgroup"},
      {"ActionAutoSize", "&Auto Size"},
      {"ActionResize", "&Resize"},
      {"ActionDisplayErrorBars", "Node Height Error Bars"},
      {"ActionAddCalibration", "&Calibrate the Selected Node"},
      {"ActionRecalibrateTimetree", "&Recalibrate Timetree"},
      {"RootTreeFinishedAction", "&Finished"},
      {"DebugAction", "&Debug"},
      {"CaptionPrintAction", "&Print Caption"},
      {"ActionLinearized", nullptr},
      {"ActionMLLinearized", nullptr},
      {"ActionBLenFont", nullptr},
      {"ActionTimesFont", "&Divergence Times"},
  };
  for (const auto& [name, caption] : named) {
    QAction* a = list.Find(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->objectName(), QString::fromLatin1(name));
    if (caption) {
      EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
    }
  }
  EXPECT_EQ(list.ActionFormattingTools->toolTip(), QStringLiteral("Display the tree formatting tools"));
  EXPECT_EQ(list.ActionSubtreeOption->toolTip(), QStringLiteral("Set formatting options for the selected subtree"));
  EXPECT_EQ(list.CaptionPrintAction->toolTip(), QStringLiteral("Print the current caption"));
  EXPECT_EQ(list.ActionCopy->shortcut(), QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(list.Find("NoSuchAction"), nullptr);

  // Every action the rules set exists under that name.
  for (const auto& s : ComputeTreeActionStates(TTreeActionInputs{}).Actions)
    EXPECT_NE(list.Find(s.Name), nullptr) << s.Name;
  // No caption or tool tip shows the action's own name (the tool bars and menus show them).
  for (const QAction* a : list.Actions()) {
    EXPECT_NE(a->text().remove('&'), a->objectName());
    EXPECT_NE(a->toolTip(), a->objectName());
    EXPECT_FALSE(a->text().trimmed().isEmpty()) << a->objectName().toStdString();
  }
  // Names are unique.
  for (size_t i = 0; i < list.Actions().size(); ++i)
    for (size_t j = i + 1; j < list.Actions().size(); ++j)
      EXPECT_NE(list.Actions()[i]->objectName(), list.Actions()[j]->objectName());
}

TEST(TreeActionList, StartsAsTheWindowIsCreated) {
  TTreeActionList list;
  EXPECT_FALSE(list.ActionAncStateExtended->isVisible());
  EXPECT_FALSE(list.ActionLaunchGeneDupsSearch->isVisible());
  EXPECT_FALSE(list.ActionDisplaySpeciesNames->isVisible());
  EXPECT_TRUE(list.ActionPoint->isChecked());
  EXPECT_TRUE(list.ActionRectangular->isChecked());
  EXPECT_EQ(list.StyleGroup->actions().size(), 5);
  EXPECT_TRUE(list.StyleGroup->isExclusive());
  EXPECT_EQ(list.AncModeGroup->actions().size(), 5);
  EXPECT_TRUE(list.ActionRootOnMidpoint->isCheckable());
  EXPECT_FALSE(list.ActionPrint->isCheckable());
  EXPECT_FALSE(list.ActionSaveSession->icon().isNull());
}

TEST(TreeActionList, ThrottlesUpdatesTo300Ms) {
  ListFixture f;
  EXPECT_FALSE(f.List.TryUpdate());  // 0 ms after creation
  f.Now += 300;
  ASSERT_TRUE(f.List.TryUpdate());
  EXPECT_TRUE(f.List.ActionSaveSession->isVisible());

  f.In.RootSelection = true;
  f.Now += 200;  // an update 200 ms after the last changes nothing
  EXPECT_FALSE(f.List.TryUpdate());
  EXPECT_TRUE(f.List.ActionSaveSession->isVisible());
  EXPECT_EQ(f.List.LastUpdateTime(), 1300);

  f.Now += 100;
  EXPECT_TRUE(f.List.TryUpdate());
  EXPECT_FALSE(f.List.ActionSaveSession->isVisible());
  EXPECT_EQ(f.List.LastUpdateTime(), 1600);

  // UpdateNow ignores the throttle.
  f.In.RootSelection = false;
  EXPECT_TRUE(f.List.UpdateNow());
  EXPECT_TRUE(f.List.ActionSaveSession->isVisible());
}

TEST(TreeActionList, PausesWhileASessionLoads) {
  ListFixture f;
  f.In.LoadingSession = true;
  f.In.RootSelection = true;
  f.Now += 1000;
  EXPECT_FALSE(f.List.TryUpdate());
  EXPECT_FALSE(f.List.UpdateNow());
  EXPECT_TRUE(f.List.ActionSaveSession->isVisible());
  EXPECT_FALSE(f.List.Suspended());
  EXPECT_EQ(f.List.LastUpdateTime(), 1000);  // no update happened
}

TEST(TreeActionList, SuspendsWithoutATreeOrWhileRedrawing) {
  ListFixture f;
  ASSERT_TRUE(f.List.UpdateNow());
  EXPECT_TRUE(f.List.ActionPrint->isEnabled());
  EXPECT_FALSE(f.List.ActionExportAllTrees->isEnabled());  // one tree

  f.In.Redrawing = true;
  f.Now += 300;
  EXPECT_FALSE(f.List.TryUpdate());
  EXPECT_TRUE(f.List.Suspended());
  for (QAction* a : f.List.Actions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_EQ(f.List.LastUpdateTime(), 1000);  // the time is recorded only by an update that applies

  // The next pass resumes: actions outside the table are enabled, the others take their rule.
  f.In.Redrawing = false;
  f.In.NoOfTrees = 4;
  f.Now += 1;
  ASSERT_TRUE(f.List.TryUpdate());
  EXPECT_FALSE(f.List.Suspended());
  EXPECT_TRUE(f.List.ActionPrint->isEnabled());
  EXPECT_TRUE(f.List.ActionExportAllTrees->isEnabled());
  EXPECT_FALSE(f.List.ActionAncStateExtended->isEnabled());

  f.In.HasCurrentTree = false;
  EXPECT_FALSE(f.List.UpdateNow());
  EXPECT_FALSE(f.List.ActionPrint->isEnabled());
  // Resuming by hand restores the last computed states.
  f.List.Resume();
  EXPECT_TRUE(f.List.ActionPrint->isEnabled());
  EXPECT_TRUE(f.List.ActionExportAllTrees->isEnabled());
  EXPECT_FALSE(f.List.ActionAncStateExtended->isEnabled());
}

TEST(TreeActionList, RootOnMidpointUncheckedWhenDisabled) {
  ListFixture f;
  f.List.ActionRootOnMidpoint->setChecked(true);
  ASSERT_TRUE(f.List.UpdateNow());
  EXPECT_TRUE(f.List.ActionRootOnMidpoint->isChecked());  // enabled: the check stays as it was

  f.In.IsTimetree = true;  // a timetree cannot be re-rooted
  ASSERT_TRUE(f.List.UpdateNow());
  EXPECT_FALSE(f.List.ActionRootOnMidpoint->isEnabled());
  EXPECT_FALSE(f.List.ActionRootOnMidpoint->isChecked());

  f.In.IsTimetree = false;  // enabled again: not checked again behind the user's back
  ASSERT_TRUE(f.List.UpdateNow());
  EXPECT_TRUE(f.List.ActionRootOnMidpoint->isEnabled());
  EXPECT_FALSE(f.List.ActionRootOnMidpoint->isChecked());
}

TEST(TreeActionList, PredictLivingSequenceOnlyInDeveloperMode) {
  ListFixture f;
  f.In.HasAncProcShowAll = f.In.HasAncProcMostProbable = f.In.HasAncProcHideAmbiguous = true;
  f.In.ShowsStates = true;
  for (TAncStateMode mode : {TAncStateMode::ShowAll, TAncStateMode::MostProbable, TAncStateMode::HideAmbiguous,
                             TAncStateMode::None}) {
    f.In.ActiveAncProc = mode;
    for (bool developer : {false, true}) {
      f.In.DeveloperMode = developer;
      ASSERT_TRUE(f.List.UpdateNow());
      EXPECT_EQ(f.List.ActionAncStateExportPredictLivingSequence->isVisible(),
                developer && mode != TAncStateMode::None);
    }
  }
}

TEST(TreeActionList, ShowsAnUpdateErrorOnceUntilAnUpdateSucceeds) {
  ListFixture f;
  f.Throw = true;
  for (int i = 0; i < 5; ++i) {
    f.Now += 300;
    EXPECT_FALSE(f.List.TryUpdate());
  }
  ASSERT_EQ(f.Errors.size(), 1u);
  EXPECT_EQ(f.Errors[0], "Error when update tree viewer action list: the current box is gone");

  f.Throw = false;
  f.Now += 300;
  EXPECT_TRUE(f.List.TryUpdate());
  f.Throw = true;
  f.Now += 300;
  EXPECT_FALSE(f.List.TryUpdate());
  EXPECT_EQ(f.Errors.size(), 2u);

  // Without a reporter of its own the list shows an error box.
  testing::FakeUserDialogs dialogs;
  TTreeActionList plain;
  plain.SetInputsProvider([]() -> TTreeActionInputs { throw std::runtime_error("broken"); });
  EXPECT_FALSE(plain.UpdateNow());
  EXPECT_FALSE(plain.UpdateNow());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Error when update tree viewer action list: broken");
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
}

TEST(TreeActionList, ClosesMenusBeforeAnActionRuns) {
  TTreeActionList list;
  std::vector<std::string> order;
  list.SetCloseMenus([&] { order.push_back("close menus"); });
  QObject::connect(list.ActionCopy, &QAction::triggered, [&] { order.push_back("copy"); });
  list.ActionCopy->trigger();
  EXPECT_EQ(order, (std::vector<std::string>{"close menus", "copy"}));
}

TEST(TreeActionList, IdleUpdatesRunOnlyWhileTheWindowIsVisible) {
  QWidget window;
  TTreeActionList list;
  int calls = 0;
  list.SetInputsProvider([&] {
    ++calls;
    return TTreeActionInputs{};
  });
  list.SetLastUpdateTime(list.LastUpdateTime() - 1000);
  list.StartIdleUpdates(&window);
  QTest::qWait(700);
  EXPECT_EQ(calls, 0);  // hidden
  window.show();
  ASSERT_TRUE(testing::RunEventsUntil([&] { return calls >= 2; }, 10000));
  list.StopIdleUpdates();
  const int stopped = calls;
  QTest::qWait(700);
  EXPECT_EQ(calls, stopped);
}

}  // namespace
}  // namespace orva
