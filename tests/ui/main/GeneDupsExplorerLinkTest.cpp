// The tree explorer's gene-duplication action opens the tools' wizard once the program's link is
// installed, and says the wizard is not available without it.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/core/FakeUserDialogs.h"
#include "tree/MTreeList.h"
#include "ui/main/MGeneDupsExplorerLink.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

TEST(GeneDupsExplorerLinkTest, TheExplorersLaunchOpensTheToolsWizard) {
  testing::FakeUserDialogs dialogs;
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((a_human:1,b_mouse:1):1,(c_human:1,d_mouse:1):1);", nullptr));
  TTreeViewForm explorer;
  ASSERT_TRUE(explorer.ImportFromTreeList(list, ""));

  explorer.ActionLaunchGeneDupsSearchExecute();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_NE(dialogs.Shown[0].Text.find("not available"), std::string::npos) << dialogs.Shown[0].Text;
  EXPECT_TRUE(explorer.findChildren<TGDWizardForm*>().isEmpty());

  InstallGeneDupsExplorerLink(nullptr);
  explorer.ActionLaunchGeneDupsSearchExecute();
  EXPECT_EQ(dialogs.Shown.size(), 1u) << dialogs.Shown.back().Text;
  const QList<TGDWizardForm*> wizards = explorer.findChildren<TGDWizardForm*>();
  ASSERT_EQ(wizards.size(), 1);
  EXPECT_TRUE(wizards[0]->isVisible());
  EXPECT_TRUE(explorer.GeneDupWizardRunning);
  UninstallGeneDupsExplorerLink();
  explorer.MarkClosing();
}

}  // namespace
}  // namespace orva
