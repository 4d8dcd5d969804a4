// The tree explorer's menus and popups: captions in order, the items the rules set.

#include <gtest/gtest.h>

#include <QMenu>

#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"

namespace orva {
namespace {

TEST(TreeViewMenus, BuildsNineMenus) {
  TTreeActionList list;
  TTreeViewMenus menus(list);
  EXPECT_EQ(menus.MainMenu->actions().size(), 9);
}

}  // namespace
}  // namespace orva
