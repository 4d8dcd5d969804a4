// The tree explorer's gene-duplication action opens the tools' wizard once the program's link is
// installed, and says the wizard is not available without it. The main window's command opens the
// same wizard window, which leads through its steps and whose Cancel releases it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/MMenuPreferences.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeHelp.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "analysis/options/MAnalysisInfo.h"
#include "dispatch/MGeneDupsWizardSteps.h"
#include "tree/MTreeList.h"
#include "tree/TNode.h"
#include "ui/core/TPictureButton.h"
#include "ui/main/MGeneDupsExplorerLink.h"
#include "ui/main/TOrvaForm.h"
#include "ui/tools/TGDWizardForm.h"
#include "ui/tools/TGeneDuplicationsWizard.h"
#include "ui/tools/TSpeciesMapDlg.h"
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

// The rooting step: the user roots the explorer's tree on the branch of taxon "c" and presses the
// finished button; the wizard is told c's node, and rooting its own list there puts c alone on
// one side. Quitting gives 0.
TEST(GeneDupsExplorerLinkTest, TheRootingExplorerNamesTheChosenBranchsNode) {
  testing::FakeUserDialogs dialogs;
  dialogs.Answers = {mrYes, mrYes};
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((a:1,b:1):1,(c:1,d:1):1,e:1);", nullptr));
  TAnalysisInfo info;
  auto rootOnC = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* explorer = qobject_cast<TTreeViewForm*>(w);
      if (!explorer || !explorer->isVisible() || !explorer->RootSelectionMode) continue;
      TTreeViewBox& box = *explorer->CurrentTree();
      std::function<TNode*(TNode*)> find = [&](TNode* v) -> TNode* {
        if (!v) return nullptr;
        if (v->IsOTU) return v->Name == "c" ? v : nullptr;
        if (TNode* f = find(v->Des1)) return f;
        return find(v->Des2);
      };
      box.FocusOnBranch(find(box.Root())->Index);
      explorer->ActionRootOnBranchExecute();
      QTest::mouseClick(explorer->RootSelectionButton(0), Qt::LeftButton);
    }
  };
  QTimer::singleShot(50, rootOnC);
  const int node = ChooseGeneDupsRoot(nullptr, info, list, {}, true);
  ASSERT_GT(node, 0) << (dialogs.Shown.empty() ? "" : dialogs.Shown[0].Text);
  TTreeList rooted;
  rooted.Assign(list);
  const int after = RootTreeOnNode(rooted, node);
  const TTreeData& t = *rooted.Items(0);
  EXPECT_LT(after - 1, t.NoOfOTUs());
  EXPECT_EQ(rooted.OTUNames[static_cast<std::size_t>(after - 1)], "c");

  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* explorer = qobject_cast<TTreeViewForm*>(w); explorer && explorer->isVisible() && explorer->RootSelectionMode)
        QTest::mouseClick(explorer->RootSelectionButton(1), Qt::LeftButton);
  });
  EXPECT_EQ(ChooseGeneDupsRoot(nullptr, info, list, {}, true), 0);
}


// The main window's command: the wizard window owned by the main window, led through loading,
// mapping and both skips; Cancel (the window's label) releases it, and the command makes a new one.
TEST(GeneDupsExplorerLinkTest, TheMainWindowsCommandLeadsThroughTheWizard) {
  testing::ScopedTempProfile profile;
  testing::ScratchFolder folder;
  LoadMenuPreferences(folder.Write("Settings.ini", "[checked]\nDummy=False\n[settings]\nDummy=x\n"));
  testing::FakeUserDialogs dialogs;
  testing::FakeFileDialogs files;
  testing::FakeHelp help;
  auto main = std::make_unique<TOrvaForm>();
  main->ConnectCommands();
  QAction* command = main->Action("GeneDupsAction");
  ASSERT_NE(command, nullptr);
  command->setEnabled(true);
  command->trigger();
  QPointer<TGDWizardForm> w = qobject_cast<TGDWizardForm*>(main->GeneDupsWizardForm());
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(w->parent(), main.get());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->WizardStep(), wsLoadGeneTree);
  testing::SaveScreenshot(w, "gdwizard_main_0_load_gene_tree");
  files.Answers.push_back(folder.Write("genes.nwk", "(a_human,b_mouse,(c_human,(d_mouse,e_fish)));\n"));
  w->LoadGeneTreeActionExecute();
  ASSERT_EQ(w->WizardStep(), wsMapSpecies);
  w->Wizard().RunMapDialog = [&](TSpeciesMapDlg& dlg) {
    files.Answers.push_back(folder.Write("map.txt", "a_human=Human\nb_mouse=Mouse\nc_human=Human\nd_mouse=Mouse\ne_fish=Fish\n"));
    dlg.ImportDataActionExecute();
    return 1;
  };
  w->MapSpeciesActionExecute();
  ASSERT_EQ(w->WizardStep(), wsLoadSpeciesTree);
  w->SkipSpTreeBtnClick();
  ASSERT_EQ(w->WizardStep(), wsRootGeneTree);
  w->SkipRootGeneTreeBtnClick();
  ASSERT_EQ(w->WizardStep(), wsLaunch);
  testing::SaveScreenshot(w, "gdwizard_main_5_launch");
  QTest::mouseClick(w->HelpLabel(), Qt::LeftButton);
  EXPECT_EQ(help.Pages, (std::vector<std::string>{"Gene_Duplication_Inference.htm"}));
  QTest::mouseClick(w->CancelLabel(), Qt::LeftButton);
  EXPECT_EQ(main->GeneDupsWizardForm(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  command->trigger();
  EXPECT_NE(qobject_cast<TGDWizardForm*>(main->GeneDupsWizardForm()), nullptr);
  main->FreeGeneDupsWizardForm();
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
}

}  // namespace
}  // namespace orva
