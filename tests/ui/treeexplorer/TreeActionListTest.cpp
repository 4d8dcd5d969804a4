// The tree explorer's action list: the actions by name, the idle update, suspending.

#include <gtest/gtest.h>

#include <QAction>

#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

TEST(TreeActionList, FindsActionsByName) {
  TTreeActionList list;
  ASSERT_NE(list.Find("ActionRootOnMidpoint"), nullptr);
  EXPECT_EQ(list.ActionRootOnMidpoint->text(), QStringLiteral("Root on &Midpoint"));
}

}  // namespace
}  // namespace orva
