#include "core/IFileDialogs.h"

#include <gtest/gtest.h>

#include "tests/core/FakeFileDialogs.h"

namespace orva {
namespace {

// The folder of a confirmed choice is offered to the next dialog that names none; a cancelled
// dialog, or one that names its own folder, leaves the remembered folder alone.
TEST(FileDialogsTest, ConfirmedChoicesGiveTheNextDialogItsFolder) {
  std::string chosen;
  EXPECT_FALSE(PromptOpenFile({}, chosen));  // nothing installed: cancelled
  testing::FakeFileDialogs dialogs;
  RememberDialogFolder("/nowhere/known");
  dialogs.Answers = {"/data/trees/a.nwk", "", "/other/b.nwk"};
  TFileDialogRequest request;
  request.Title = "Please select the newick tree file to load";
  ASSERT_TRUE(PromptOpenFile(request, chosen));
  EXPECT_EQ(chosen, "/data/trees/a.nwk");
  EXPECT_FALSE(PromptSaveFile(request, chosen));
  request.InitialDir = "/explicit";
  ASSERT_TRUE(PromptOpenFile(request, chosen));
  ASSERT_EQ(dialogs.Shown.size(), 3u);
  EXPECT_EQ(dialogs.Shown[0].Request.InitialDir, "/nowhere");
  EXPECT_EQ(dialogs.Shown[1].Request.InitialDir, "/data/trees");
  EXPECT_EQ(dialogs.Shown[1].Kind, testing::FakeFileDialogs::kSave);
  EXPECT_EQ(dialogs.Shown[2].Request.InitialDir, "/explicit");
  EXPECT_EQ(LastDialogFolder(), "/other");
}

}  // namespace
}  // namespace orva
