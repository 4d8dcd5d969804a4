// The Newick export page in the real options dialog (Qt WebEngine, offscreen): opened from the
// explorer on a tree with supports and without node labels or times, the fields the tree lacks are
// disabled and answer "false", the others keep their check marks; one mark changed by a click and
// the page confirmed, the export holds what the page chose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <fstream>

#include "core/IHtmlOptionsDialog.h"
#include "core/MPageArchives.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

using testing::RunEventsUntil;

TEST(TreeNewickPageWeb, DisabledFieldsAnswerFalseAndTheChoiceReachesTheExport) {
  testing::ScopedTempProfile profile;
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  testing::FakeUserDialogs dialogs;
  testing::FakeResultWindows editor;
  THtmlOptionsDialog dialog;
  IHtmlOptionsDialog* previous = SetHtmlOptionsDialog(&dialog);
  TTreeViewForm w;
  const std::string file = profile.Root + "t.nwk";
  std::ofstream(file) << "(((a:0.1,b:0.2)91:0.3,(c:0.4,d:0.5)77:0.6)88:0.1,(e:0.2,f:0.3)64:0.2);";
  w.show();
  ASSERT_TRUE(w.ImportNewickFile(file));
  bool loaded = false;
  QObject guard;
  QObject::connect(dialog.Page, &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
  w.ActionExportCurrentTreeExecute();
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  ASSERT_TRUE(RunEventsUntil([&] { return loaded; }));
  ASSERT_FALSE(w.isEnabled());
  const std::optional<TProcessMessage> reply = testing::Ask(*dialog.Page, dialog.DomProcedure);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->Strings(), (std::vector<std::string>{"true", "true", "false", "false", "false", "false", "false"}));
  EXPECT_EQ(testing::RunScript(*dialog.Page, "$('#newick_bootstrap_values').prop('disabled')").toBool(), false);
  EXPECT_EQ(testing::RunScript(*dialog.Page, "$('#newick_node_labels').prop('disabled')").toBool(), true);
  testing::SavePageScreenshot(&dialog, "treesession_newick_page");
  testing::RunScript(*dialog.Page, "$('#newick_bootstrap_values').click();");
  dialog.OkButtonImgClick();
  ASSERT_TRUE(RunEventsUntil([&] { return w.isEnabled(); }));
  ASSERT_EQ(editor.EditorPages.size(), 1u);
  EXPECT_EQ(editor.EditorPages[0].first, "Newick Export.nwk");
  ASSERT_EQ(editor.EditorPages[0].second.size(), 1u);
  const std::string text = editor.EditorPages[0].second[0];
  EXPECT_NE(text.find("a:0.1"), std::string::npos) << text;
  EXPECT_EQ(text.find("91"), std::string::npos) << text;
  dialog.hide();
  SetHtmlOptionsDialog(previous);
}

}  // namespace
}  // namespace orva
