// The wizards' tree loader: the open dialog it asks, the log of every failure, the Newick text it
// keeps, and the pruning of taxa the analysis does not use.
#include <gtest/gtest.h>

#include <memory>

#include "analysis/options/MAnalysisInfo.h"
#include "dispatch/MTreeLoaders.h"
#include "tests/core/FakeFileDialogs.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using testing::FakeFileDialogs;
using testing::FakeUserDialogs;
using testing::ScratchFolder;

// Runs TGuiTreeLoader::LoadTree against Newick files in a scratch folder and checks its return
// value, its message log and what it leaves in the TAnalysisInfo. Each load takes its path from an
// answer queued on the fake file dialog beforehand; with none queued, the dialog counts as
// cancelled. MyTaxaNames steers the rest: when it is empty, a Newick tree loads under its own
// names, and when it is filled, the tree is read against those names and taxa outside them are
// pruned.
constexpr const char* kPrefix = "Oh no! An error has occurred: ";

struct LoaderFixture : ::testing::Test {
  ScratchFolder folder;
  FakeFileDialogs dialogs;
  FakeUserDialogs messages;
  TAnalysisInfo info;
  TGuiTreeLoader loader;

  // The path has to be queued before LoadTree runs, because the loader asks the dialog for it
  // during the call.
  bool Load(const std::string& name, const std::string& text) {
    dialogs.Answers.push_back(folder.Write(name, text));
    return loader.LoadTree(info);
  }
};

TEST_F(LoaderFixture, AsksForANewickFileInTheFolderLastUsed) {
  RememberDialogFolder(folder.Path().string());
  EXPECT_FALSE(loader.LoadTree(info));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  const TFileDialogRequest& r = dialogs.Shown[0].Request;
  EXPECT_EQ(r.Title, "Please select the newick tree file to load");
  EXPECT_EQ(r.DefaultExt, "NWK");
  EXPECT_EQ(r.Filter, "Newick Files|*.nwk;*.tre|All Files|*.*");
  EXPECT_EQ(r.InitialDir, folder.Path().string());
  // A cancelled dialog replaces what the log held.
  EXPECT_EQ(loader.GetMessageLog(), "No tree file specified\n");
  // The second cancel must leave one line in the log, not two, which shows that the log is
  // replaced and not appended to.
  EXPECT_FALSE(loader.LoadTree(info));
  EXPECT_EQ(loader.GetMessageLog(), "No tree file specified\n");
}

TEST_F(LoaderFixture, FailuresEndInTheLogAndFalse) {
  struct Case {
    const char* what;
    std::string text;  // empty: the file is missing
    bool withTaxa;
    std::string log;
  };
  const std::string plain = "Failed to load the tree file. Please check that the file is formatted correctly";
  const Case cases[] = {
      {"missing file", "", false, "The specified tree file does not exist"},
      {"not Newick", "((a,b),c", false, plain},
      {"empty file", " ", false, plain},
      {"one taxon", "(a);", false, plain},
      {"not Newick, taxa matched", "((a,b),c", true,
       plain + " and taxa names match those in the sequence data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAnalysisInfo fresh;
    if (c.withTaxa) fresh.MyTaxaNames = {"a", "b", "c"};
    TGuiTreeLoader l;
    // Empty text selects a path that was never written, so the case for a blank file has to use a
    // single space instead.
    const std::string file = c.text.empty() ? folder.File("absent.nwk") : folder.Write("bad.nwk", c.text);
    dialogs.Answers.push_back(file);
    EXPECT_FALSE(l.LoadTree(fresh));
    EXPECT_EQ(l.GetMessageLog(), kPrefix + c.log + "\n");
    EXPECT_TRUE(fresh.UserTreeFile.empty());
  }
}

TEST_F(LoaderFixture, WithoutPreparedTaxaAnyNewickLoadsUnmatched) {
  ASSERT_TRUE(Load("t.nwk", "((x:0.1,y:0.2)90:0.3,(z:0.4,w:0.5):0.6);\n"));
  EXPECT_EQ(loader.GetMessageLog(), "");
  ASSERT_TRUE(info.MyOriTreeList);
  EXPECT_EQ(info.MyOriTreeList->NoOfOTUs(), 4);
  EXPECT_EQ(info.UserTreeFile, folder.File("t.nwk"));
  // The file says x:0.1 but the kept text says x:0.10000000, so the Newick is written out again
  // from the parsed tree.
  EXPECT_NE(info.UserTreeNewick.find("x:0.10000000"), std::string::npos) << info.UserTreeNewick;
  // The chosen file's folder is offered next time.
  EXPECT_EQ(LastDialogFolder(), folder.Path().string());
}

TEST_F(LoaderFixture, TreeOverTheDataTaxaIsKeptAsItIs) {
  info.MyTaxaNames = {"a", "b", "c", "d"};
  // The leaves stand in the file as d, c, b, a, the reverse of the data's order, so the name check
  // below can tell the two orders apart.
  ASSERT_TRUE(Load("t.nwk", "((d:1,c:2)lab:1,(b:1,a:1):1);"));
  EXPECT_EQ(loader.GetMessageLog(), "");
  EXPECT_TRUE(messages.Questions.empty());
  // Read against the data's names, the list has them in the data's order.
  EXPECT_EQ(info.MyOriTreeList->OTUNames, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(info.UserTreeFile, folder.File("t.nwk"));
}

TEST_F(LoaderFixture, TaxaTheAnalysisLacksArePrunedWithANoteWhenLabelsWereLost) {
  struct Case {
    const char* what;
    const char* newick;
    bool note;
  };
  const Case cases[] = {
      {"with internal labels", "(((a:1,e:1)'x':2,b:3)'y y':1,(c:1,(d:1,f:1):1):1);", true},
      {"without labels", "(((a:1,e:1):2,b:3):1,(c:1,(d:1,f:1):1):1);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAnalysisInfo fresh;
    fresh.MyTaxaNames = {"a", "b", "c", "d"};
    TGuiTreeLoader l;
    dialogs.Answers.push_back(folder.Write("t.nwk", c.newick));
    ASSERT_TRUE(l.LoadTree(fresh)) << l.GetMessageLog();
    // Both trees lose e and f, but only the first has labels such as 'x' on its inner nodes, so
    // only that one earns the note.
    EXPECT_EQ(l.GetMessageLog(), c.note ? std::string(kTreeLoaderPrunedNote) + "\n" : "");
    ASSERT_TRUE(fresh.MyOriTreeList);
    EXPECT_EQ(fresh.MyOriTreeList->NoOfOTUs(), 4);
    EXPECT_FALSE(fresh.MyOriTreeList->HasOtuNotInList(fresh.MyTaxaNames));
    // a takes over the branch above its pruned sister e.
    EXPECT_EQ(fresh.UserTreeNewick.find("e:"), std::string::npos) << fresh.UserTreeNewick;
    // Removing e joins two branches into one: a's own length 1 plus the 2 above the former pair
    // gives a:3.
    EXPECT_NE(fresh.UserTreeNewick.find("a:3"), std::string::npos) << fresh.UserTreeNewick;
    EXPECT_EQ(fresh.UserTreeFile, folder.File("t.nwk"));
  }
}

}  // namespace
}  // namespace orva
