// The tree explorer window offscreen: results made by the real command processors on woodmouse
// (distance with bootstrap, parsimony, likelihood, RelTime on branch lengths) and Newick files
// shown in it; tabs, spinners, kept display choices, status line, fitting, redraw progress,
// closing and the option pages' fade. Screenshots go to the build's screenshots folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/options/MActiveDataState.h"
#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/MPrivateFolder.h"
#include "dispatch/MNexusWriter.h"
#include "dispatch/MRunRegistry.h"
#include "dispatch/ProcessTreeCmds.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/data/SeqDataFixture.h"
#include "tests/dispatch/FakeCommandHost.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeViewTestHost.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/MTreeViewStatus.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

using testing::kWoodmouse;
using testing::RandomNewick;
using testing::ReadFasta;
using testing::TWindowHost;

// A folder of this test's own.
class TFiles {
 public:
  // The process id in the name keeps test programs that run side by side out of each other's
  // folder. Fixtures of one process share the name, which works because each removes its folder
  // before the next one is built.
  TFiles() : FDir(fs::temp_directory_path() / ("orva_treeview_" + std::to_string(::getpid()))) { fs::create_directories(FDir); }
  ~TFiles() {
    // With the error code a failed removal is passed over; an exception leaving a destructor would
    // end the whole test program.
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete before its path goes to a reader. A second call with the same name replaces
  // the text.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(FDir / name) << text;
    return (FDir / name).string();
  }

 private:
  fs::path FDir;
};

// Each test starts with the woodmouse alignment as the active data and takes it away at the end.
// Tests either run an analysis through Run and look at the window the host holds, or build a
// window themselves and load a file from Files. Messages and questions land in Dialogs, where a
// test reads them or queues the answers.
class TreeViewFormTest : public ::testing::Test {
 protected:
  void SetUp() override { SetD_InputSeqData(testing::MakeRefreshedSeqData(ReadFasta(kWoodmouse))); }
  // This runs before the members are destroyed, so the active data is already null when Host and
  // ActiveData go.
  void TearDown() override { SetD_InputSeqData(nullptr); }
  // Runs an analysis as a user would: the process types make the request, and the choices are
  // pairs of an option's caption and its value, which must be in Host before Perform. Any message
  // shown becomes a failure with its text, so the reason is in the log even if no window came up.
  // Callers check the result for null.
  TTreeViewForm* Run(std::vector<TProcessType> types, std::vector<std::pair<std::string, std::string>> choices) {
    TProcessPack request;
    for (TProcessType t : types) request.AddProcessType(t);
    Host.Choices = std::move(choices);
    Host.Perform(request);
    for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
    return Host.Window();
  }
  // Members are destroyed from the last to the first, so the temporary profile, declared first,
  // outlasts the host, the dialogs and the files.
  testing::ScopedTempProfile Profile;
  TActiveDataState ActiveData;
  TWindowHost Host;
  testing::FakeUserDialogs Dialogs;
  TFiles Files;
};

QAction* Act(TTreeViewForm& w, const char* name) {
  // A missing action is recorded under its name but does not stop the test; null goes back to the
  // caller.
  QAction* a = w.ActionNamed(name);
  EXPECT_NE(a, nullptr) << name;
  return a;
}

// ---- results of the analyses ----

TEST_F(TreeViewFormTest, NeighborJoiningWithBootstrapHasTwoTabsAndTheConsensusIsTopologyOnly) {
  TTreeViewForm* w = Run({ppInfer, ppNJ}, {{"Test of Phylogeny", "Bootstrap method"}, {"No. of Bootstrap Replications", "100"}});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->TabCaptions(), (std::vector<std::string>{"Original Tree", "Bootstrap consensus tree"}));
  EXPECT_EQ(w->ActiveTabName(), "Original Tree");
  EXPECT_EQ(w->CurrentTree(), w->OriTree());
  EXPECT_FALSE(w->MultiTreeToolBx()->isVisibleTo(w));
  EXPECT_EQ(w->OriTree()->NoOfOTUs(), 15);
  // A distance tree with branch lengths: its sum, 8 decimals.
  const std::string status = w->StatusText(0);
  EXPECT_NE(status.find("SBL = "), std::string::npos) << status;
  EXPECT_GE(w->width(), 600);
  EXPECT_GE(w->height(), 700);
  testing::SaveScreenshot(w, "treeexplorer_nj_original");
  // On the second pass the form really leaves the consensus tab and comes back to it, so the
  // topology-only display, the empty status line and the disabled commands must hold on a return
  // as well as on the first visit.
  for (int pass = 0; pass < 2; ++pass) {
    w->TreeTabBar()->setCurrentIndex(0);
    w->TreeTabBar()->setCurrentIndex(1);
    EXPECT_EQ(w->CurrentTree(), w->BootTree()) << pass;
    EXPECT_TRUE(w->BootTree()->ShowTopologyOnly()) << pass;
    EXPECT_EQ(w->StatusText(0), "") << pass;
    // The window's facts reach the rules: on the consensus tab these commands cannot work.
    w->UpdateActionsNow();
    for (const char* name : {"ActionTopology", "ActionBranchLengthDisplay", "ActionAddCalibration", "ToggleTimescaleAction"})
      EXPECT_FALSE(Act(*w, name)->isEnabled()) << name;
  }
  EXPECT_FALSE(Act(*w, "ActionAncStateExportPredictLivingSequence")->isVisible());
  testing::SaveScreenshot(w, "treeexplorer_nj_bootstrap");
  // The idle update runs at most every 300 ms.
  std::int64_t now = 1'000'000;
  // The action list now reads its time from the local variable, so time moves only where the test
  // adds to it and no waiting is needed.
  w->TreeActionList()->SetClock([&now] { return now; });
  w->UpdateActionsNow();
  EXPECT_TRUE(Act(*w, "ActionSaveSession")->isVisible());
  // This mode hides the save action, but the change shows only once an update really runs, which
  // makes the action a probe for the interval.
  w->RootSelectionMode = true;
  now += 200;
  w->TreeActionListUpdate();
  EXPECT_TRUE(Act(*w, "ActionSaveSession")->isVisible()) << "200 ms after the last update nothing changes";
  // 200 + 101 = 301 ms since the last real update, just past the limit. The skipped call at 200 ms
  // must not have restarted the interval: counted from there only 101 ms would have gone by and
  // the action would still be visible.
  now += 101;
  w->TreeActionListUpdate();
  EXPECT_FALSE(Act(*w, "ActionSaveSession")->isVisible());
  w->RootSelectionMode = false;
  w->UpdateActionsNow();
  w->TreeTabBar()->setCurrentIndex(0);
  EXPECT_EQ(w->CurrentTree(), w->OriTree());
}

TEST_F(TreeViewFormTest, ParsimonyTreesKeepTheirDisplayChoicesWhilePaging) {
  // A few sites of a few kinds: many trees are equally parsimonious.
  std::vector<testing::TTaxonSpec> taxa;
  // One informative site joins s1 and s2; the others are singletons: every tree with that pair is
  // a most parsimonious tree (15 of them).
  const char* const seqs[] = {"AACGTA", "AGCGTC", "CACGTG", "CATGTT", "CACCTA", "CACGAA"};
  // Site 1 (A A C C C C) is the informative one. Sites 2 to 5 need one change each and site 6 (A C
  // G T A A) three on any tree. With s1 and s2 as one tip there are five tips, and five tips have
  // 15 unrooted binary trees.
  for (int i = 0; i < 6; ++i) taxa.push_back({"s" + std::to_string(i + 1), seqs[i]});
  // Takes the place of the woodmouse data from SetUp and must come before Run, which analyses the
  // active data. TearDown clears it like the other.
  SetD_InputSeqData(testing::MakeRefreshedSeqData(taxa));
  TTreeViewForm* w = Run({ppInfer, ppMP}, {{"MP Search Method", "Max-mini Branch-&-bound"}});
  ASSERT_NE(w, nullptr);
  TTreeViewBox& box = *w->OriTree();
  // The paging below goes to tree 5, so fewer trees would make the later checks meaningless.
  ASSERT_GE(box.NoOfTrees(), 5) << "the fixture should give several equally parsimonious trees";
  EXPECT_TRUE(w->MultiTreeToolBx()->isVisibleTo(w));
  EXPECT_EQ(w->TreeNumSEdit()->minimum(), 1);
  EXPECT_EQ(w->TreeNumSEdit()->maximum(), box.NoOfTrees());
  EXPECT_TRUE(box.ShowTopologyOnly());
  // Parsimony statistics are known: the status line gives the tree length, no SBL.
  EXPECT_EQ(w->StatusText(0).find("SBL = "), std::string::npos) << w->StatusText(0);
  EXPECT_NE(w->StatusText(0).find("TreeLength = "), std::string::npos) << w->StatusText(0);
  // One display state for each tree is what lets a tree get its own choices back after paging.
  ASSERT_EQ(w->DisplayStateCount(), box.NoOfTrees());

  w->TreeNumSEdit()->setValue(3);
  EXPECT_EQ(box.TreeIndex(), 3);
  box.ShowNodeIds = true;
  box.ShowDivergenceTimes = true;
  box.ShowTimeScale = false;
  box.SetShowBLen(true);
  // With 6 taxa this is index 8, beyond the taxa, so the kept selection is tried on an inner node.
  box.FocusOnNode(box.NoOfOTUs() + 2);
  const int focused = box.FocusedIndex();
  // Leaving tree 3 has to store what was just set on the box, since both trees are shown in the
  // same box.
  w->TreeNumSEdit()->setValue(5);
  EXPECT_EQ(box.TreeIndex(), 5);
  // Each value is now the opposite of tree 3's. If the window kept one set for all trees, the
  // return to tree 3 would show these and the checks after it would fail.
  box.ShowNodeIds = false;
  box.ShowDivergenceTimes = false;
  box.ShowTimeScale = true;
  box.SetShowBLen(false);
  box.ClearFocus();
  w->TreeNumSEdit()->setValue(3);
  EXPECT_TRUE(box.ShowNodeIds);
  EXPECT_TRUE(box.ShowDivergenceTimes);
  EXPECT_FALSE(box.ShowTimeScale);
  EXPECT_TRUE(box.ShowBLen());
  EXPECT_TRUE(box.NodeFocused());
  EXPECT_EQ(box.FocusedIndex(), focused);
  EXPECT_EQ(w->OriTreeIndex(), 3);
  // The other direction: tree 5's choices were stored too when it was left and were not
  // overwritten by those of tree 3.
  w->TreeNumSEdit()->setValue(5);
  EXPECT_FALSE(box.ShowNodeIds);
  w->TreeNumSEdit()->setValue(3);
  testing::SaveScreenshot(w, "treeexplorer_mp_tree3");
}

TEST_F(TreeViewFormTest, LikelihoodTreeShowsItsLogLikelihoodAndNeverTheSumOfLengths) {
  TTreeViewForm* w = Run({ppInfer, ppML}, {{"ML Heuristic Method", "Nearest-Neighbor-Interchange (NNI)"}});
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->MLAnalyzer(), nullptr);
  // One tree without a bootstrap has nothing to switch between, so there are no captions and the
  // tab bar shrinks to a strip 3 pixels high.
  EXPECT_TRUE(w->TabCaptions().empty());
  EXPECT_EQ(w->TreeTabBar()->maximumHeight(), 3);
  const std::string status = w->StatusText(0);
  // A search from the end limited to position 0 finds the text only at the very start, so this
  // tests a prefix. The minus sign belongs to it: the log likelihood must be negative.
  EXPECT_EQ(status.rfind("LogL = -", 0), 0u) << status;
  EXPECT_EQ(status.find("SBL = "), std::string::npos) << status;
  testing::SaveScreenshot(w, "treeexplorer_ml");
}

TEST_F(TreeViewFormTest, RelTimeOnBranchLengthsOpensOnTheTimetreeTab) {
  InstallNexusTimetreeWriter();
  const std::string tree = Files.Write("six.nwk", "((((A:0.1,B:0.12):0.1,C:0.25):0.1,D:0.3):0.1,(E:0.2,F:0.22):0.2);");
  // Each line gives a taxon and its group. E and F form one side of the root in the tree above, so
  // the outgroup is a single clade.
  const std::string groups = Files.Write("six.txt", "E=outgroup\nF=outgroup\n");
  // This run has a host of its own, so the window is asked from it and not from the fixture's
  // Host; messages still arrive in the fixture's Dialogs.
  testing::TBLenHost host;
  testing::RunRelTimeOnBranchLengths(host, tree, groups);
  for (const auto& m : Dialogs.Shown) ADD_FAILURE() << m.Text;
  TTreeViewForm* w = host.Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->TabCaptions(), (std::vector<std::string>{"Original Tree", "Timetree"}));
  EXPECT_EQ(w->ActiveTabName(), "Timetree");
  EXPECT_EQ(w->CurrentTree(), w->TimeTree());
  EXPECT_FALSE(w->MultiTreeToolBx()->isVisibleTo(w));
  EXPECT_EQ(w->StatusText(0).rfind("Timetree", 0), 0u) << w->StatusText(0);
  // The "Original Tree" tab holds the user's tree alone, with its own branch lengths; the timetree
  // tab the timetree in relative time, with its intervals and error bars.
  TTreeViewBox& ori = *w->OriTree();
  ASSERT_EQ(ori.NoOfTrees(), 1);
  // The lengths are those written in six.nwk. Taxa are looked up by name, so the check does not
  // depend on the order in which the reader numbers them.
  for (const auto& [name, length] : std::vector<std::pair<std::string, double>>{{"A", 0.1}, {"B", 0.12}, {"C", 0.25}, {"D", 0.3}})
    EXPECT_NEAR(ori.Node(ori.FindOTUIndex(name))->BranchLength, length, 1e-9) << name;
  TTreeViewBox& time = *w->TimeTree();
  EXPECT_EQ(time.NoOfTrees(), 1);
  EXPECT_EQ(time.TimeUnitCaption(), "Relative Time");
  EXPECT_EQ(time.TimeFactor(), 1.0);
  EXPECT_TRUE(time.FHeightErrBarFunc && time.FIntervalLowFunc && time.FIntervalHighFunc);
  // The outgroup (E, F) is compressed and grey.
  const TNode* og = time.Node(time.FindOTUIndex("E"))->Anc;
  EXPECT_TRUE(og->IsCompressed) << og->Index;
  w->UpdateActionsNow();
  EXPECT_TRUE(Act(*w, "ToggleTimescaleAction")->isEnabled());
  // On the timetree tab the midpoint command is neither offered nor shown as in force.
  EXPECT_FALSE(Act(*w, "ActionRootOnMidpoint")->isEnabled());
  EXPECT_FALSE(Act(*w, "ActionRootOnMidpoint")->isChecked());
  testing::SaveScreenshot(w, "treeexplorer_timetree");
  w->TreeTabBar()->setCurrentIndex(0);
  EXPECT_EQ(w->CurrentTree(), w->OriTree());
  EXPECT_FALSE(w->MultiTreeToolBx()->isVisibleTo(w));
}

// ---- Newick files ----

TEST_F(TreeViewFormTest, NewickFilesSetTheSpinnerFromTheirTreeCount) {
  std::string hundred;
  // The second argument runs from 100 to 199, a different one for each tree; all trees have 12
  // taxa.
  for (int i = 0; i < 100; ++i) hundred += RandomNewick(12, 100 + static_cast<unsigned>(i)) + "\n";
  TTreeViewForm w;
  w.show();
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("one.nwk", RandomNewick(20, 1))));
  EXPECT_FALSE(w.MultiTreeToolBx()->isVisibleTo(&w));
  EXPECT_TRUE(w.TabCaptions().empty());
  // The same window goes from one tree to a hundred, so the spinner hidden by the first import
  // must come back with its new range.
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("hundred.nwk", hundred)));
  EXPECT_TRUE(w.MultiTreeToolBx()->isVisibleTo(&w));
  EXPECT_EQ(w.TreeNumSEdit()->minimum(), 1);
  EXPECT_EQ(w.TreeNumSEdit()->maximum(), 100);
  // The trailing blanks are part of the label's text and are compared as well.
  EXPECT_EQ(w.NumTreesLabel()->text().toStdString(), "of 100   ");
  EXPECT_EQ(w.OriTree()->NoOfOTUs(), 12);
  w.TreeNumSEdit()->setValue(42);
  EXPECT_EQ(w.OriTree()->TreeIndex(), 42);
  EXPECT_NE(w.StatusText(0).find("SBL = "), std::string::npos);
  testing::SaveScreenshot(&w, "treeexplorer_newick");
}

TEST_F(TreeViewFormTest, BadNewickIsReportedAndLeavesTheWindowUsable) {
  TTreeViewForm w;
  w.show();
  // A good tree is loaded first, so the checks below show that a failed import empties the box and
  // does not leave the former tree standing under the error.
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("good.nwk", RandomNewick(10, 3))));
  const struct {
    // The first text opens three parentheses and closes two, the second has nothing to read, and
    // the third has neither parentheses nor a semicolon.
    const char* Name;
    std::string Text;
  } cases[] = {{"unbalanced.nwk", "((a:1,b:2),(c:1,d:1);"}, {"empty.nwk", ""}, {"words.nwk", "this is not a tree\n"}};
  for (const auto& c : cases) {
    Dialogs.Shown.clear();
    EXPECT_FALSE(w.ImportNewickFile(Files.Write(c.Name, c.Text))) << c.Name;
    // A text without its closing semicolon is questioned by the reader first.
    ASSERT_FALSE(Dialogs.Shown.empty()) << c.Name;
    // The last message is compared, since a question of the reader may stand before it.
    EXPECT_EQ(Dialogs.Shown.back().Text.rfind("Oh no! Failed to import the newick tree: ", 0), 0u) << Dialogs.Shown.back().Text;
    EXPECT_FALSE(w.OriTree()->TreeLoaded()) << c.Name;
    EXPECT_TRUE(w.TabCaptions().empty()) << c.Name;
  }
  Dialogs.Shown.clear();
  // A file that does not exist gives one message.
  EXPECT_FALSE(w.ImportNewickFile((fs::temp_directory_path() / "orva_no_such_tree.nwk").string()));
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  Dialogs.Shown.clear();
  EXPECT_TRUE(w.ImportNewickFile(Files.Write("again.nwk", RandomNewick(10, 4))));
  EXPECT_TRUE(Dialogs.Shown.empty());
  EXPECT_EQ(w.OriTree()->NoOfOTUs(), 10);
}

// The commas of a Newick text outside every parenthesis but the outermost: 1 for a rooted text.
int TopLevelCommas(const std::string& newick) {
  // In "((A,B),(C,D));" the commas inside the pairs are at depth 2 and only the middle one is at
  // depth 1, giving 1. In "(A,B,C);" both are at depth 1, giving 2, the mark of an unrooted text.
  int depth = 0, commas = 0;
  for (char c : newick) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 1) ++commas;
  }
  return commas;
}

// The taxa on the two sides of the root, each side's names sorted, the larger side first.
std::string RootSides(TTreeViewBox& box) {
  std::vector<std::string> sides;
  // Both children of the root must exist. For ((A,B),(C,(D,E))) the sides are collected as AB and
  // CDE.
  for (TNode* side : {box.Root()->Des1, box.Root()->Des2}) {
    std::vector<std::string> names;
    for (TNode* v : NodesPreOrder(side))
      if (v->IsOTU) names.push_back(v->Name);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += n;
    sides.push_back(text);
  }
  // Size is the length of the joined names, which equals the number of taxa only while names are
  // single letters, as in these tests. Sides of equal size go in alphabetical order, so the result
  // does not depend on which child is Des1: CDE|AB, or AB|CD.
  if (sides[0].size() < sides[1].size() || (sides[0].size() == sides[1].size() && sides[0] > sides[1]))
    std::swap(sides[0], sides[1]);
  return sides[0] + "|" + sides[1];
}

// A Newick tree read with its root (two children at the root, as most programs write it) keeps
// that root, and every re-rooting command is offered and moves it; the Newick text written then is
// rooted where the user put the root.
TEST_F(TreeViewFormTest, ARootedNewickTreeKeepsItsRootUntilTheUserMovesIt) {
  TTreeViewForm w;
  w.show();
  // The path from E to B is 6 + 2 + 0.5 + 0.5 + 2 = 11, longer than the one from E to A, which is
  // 10.
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("rooted.nwk", "((A:1,B:2):0.5,(C:3,(D:1,E:6):2):0.5);\n")));
  TTreeViewBox& box = *w.OriTree();
  EXPECT_TRUE(box.IsRooted());
  EXPECT_EQ(RootSides(box), "CDE|AB");
  w.UpdateActionsNow();
  EXPECT_TRUE(Act(w, "ActionRootOnBranch")->isEnabled());
  EXPECT_TRUE(Act(w, "ActionRootOnMidpoint")->isEnabled());
  EXPECT_FALSE(Act(w, "ActionRootOnMidpoint")->isChecked());
  EXPECT_FALSE(Act(w, "ActionRootByOutgroup")->isEnabled());  // no outgroup marked
  // The midpoint of the longest path (E to B, 11) lies on E's branch, 5.5 from E.
  Act(w, "ActionRootOnMidpoint")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(RootSides(box), "ABCD|E");
  const TNode* e = box.Node(box.FindOTUIndex("E"));
  // E's branch of 6 is cut by the new root: 5.5 stay on E's side and 0.5 goes to the side of the
  // others.
  ASSERT_EQ(e->Anc, box.Root());
  EXPECT_NEAR(e->BranchLength, 5.5, 1e-12);
  std::string newick = box.GetNewickTree();
  EXPECT_EQ(TopLevelCommas(newick), 1) << newick;  // two sides at the root, not three
  // On a chosen branch: the branch above A.
  box.FocusOnBranch(box.FindOTUIndex("A"));
  w.UpdateActionsNow();
  ASSERT_TRUE(Act(w, "ActionRootOnBranch")->isEnabled());
  Act(w, "ActionRootOnBranch")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(RootSides(box), "BCDE|A");
  // Once the root sits on another branch the midpoint command must not look as if it were in
  // force.
  EXPECT_FALSE(Act(w, "ActionRootOnMidpoint")->isChecked());
  // By an outgroup once one is marked.
  box.SetOutgroup(box.FindOTUIndex("C"), true);
  // Brings the actions up to date at once, without waiting for the idle interval. The command that
  // was disabled before any taxon was marked must now be enabled.
  w.UpdateActionsNow();
  ASSERT_TRUE(Act(w, "ActionRootByOutgroup")->isEnabled());
  Act(w, "ActionRootByOutgroup")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(RootSides(box), "ABDE|C");
  newick = box.GetNewickTree();
  EXPECT_EQ(TopLevelCommas(newick), 1) << newick;
  EXPECT_TRUE(Dialogs.Shown.empty());
}

// A midpoint on one of the root's own branches moves the root along them, and the Newick text
// written then has the moved root's lengths.
TEST_F(TreeViewFormTest, AMidpointBesideTheReadRootMovesItAlongTheRootBranches) {
  TTreeViewForm w;
  w.show();
  // The longest path, A to D (0.6), has its middle 0.1 above the old root on the AB side.
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("beside.nwk", "((A:0.1,B:0.1):0.3,(C:0.1,D:0.1):0.1);\n")));
  TTreeViewBox& box = *w.OriTree();
  w.UpdateActionsNow();
  // written once with the read root first, as a user checks what was read
  EXPECT_NE(box.GetNewickTree().find("):0.30000000,"), std::string::npos) << box.GetNewickTree();
  Act(w, "ActionRootOnMidpoint")->trigger();
  QApplication::processEvents();
  // The sides are the same before and after the move, so only the lengths below can show that the
  // root has moved.
  EXPECT_EQ(RootSides(box), "AB|CD");
  // The middle is 0.3 from A. A's own branch takes 0.1, so 0.2 of the 0.3 above A and B stays on
  // that side, and the remaining 0.1 joins the 0.1 above C and D, making 0.2 there too.
  EXPECT_NEAR(box.Root()->Des1->BranchLength, 0.2, 1e-12);
  EXPECT_NEAR(box.Root()->Des2->BranchLength, 0.2, 1e-12);
  // A text was already written before the move; this one must be made from the new lengths and not
  // repeat the old one.
  const std::string newick = box.GetNewickTree();
  EXPECT_NE(newick.find("):0.20000000,"), std::string::npos) << newick;
  // The comma in the first search ends the first side of the root. Here the closing parenthesis of
  // the whole tree follows, so this is the second side.
  EXPECT_NE(newick.find("):0.20000000)"), std::string::npos) << newick;
}

// A bootstrap consensus whose splits cannot be shown is reported, and no empty tab is left.
TEST_F(TreeViewFormTest, ABootstrapConsensusThatCannotBeShownIsReported) {
  TTreeViewForm w;
  w.show();
  // The result is put together by hand, as an analysis would hand it over, with tree types that
  // promise a bootstrap tree for only three taxa.
  auto info = std::make_unique<TAnalysisInfo>();
  info->InitialUsrOperation = dtdoNJTree;
  info->MyTreePack = std::make_unique<TTreePack>();
  info->MyTreePack->AddTreeType(ttNJ);
  info->MyTreePack->AddTreeType(ttBootstrap);
  info->BootReps = 100;
  auto best = std::make_unique<TTreeList>();
  ASSERT_TRUE(best->ImportFromNewick("(A:1,B:2,C:3);", nullptr));
  info->MyOriTreeList = std::move(best);
  auto parts = new TPartitionList(3, 0);
  for (int i = 0; i < 3; ++i) parts->SetOTUName(i, std::string(1, static_cast<char>('A' + i)));
  // From here the result owns the list and frees it with the function given beside it; the plain
  // pointer only served to fill in the names.
  info->MyBootPartitionList.reset(parts, {[](TPartitionList* p) { delete p; }, nullptr});
  // The form takes over the result, so info must not be used after this.
  w.ShowAnalysisResult(std::move(info));
  QApplication::processEvents();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text,
            "The bootstrap consensus tree could not be shown (The splits need at least 4 taxa); the original tree is "
            "shown alone.");
  EXPECT_TRUE(w.OriTree()->TreeLoaded());
  // Searching without the first letter finds the word with a capital and with a small b.
  for (const std::string& tab : w.TabCaptions()) EXPECT_EQ(tab.find("ootstrap"), std::string::npos) << tab;
}

TEST_F(TreeViewFormTest, ACorruptStoredGroupFileIsReportedAndSkipped) {
  TTreeViewForm w;
  w.show();
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("g.nwk", RandomNewick(8, 5))));
  const fs::path stored = GetPrivateFile("Group\\Broken.dat", false);
  // The folder must be made first, since opening a stream for writing creates a file but no
  // folders.
  fs::create_directories(stored.parent_path());
  std::ofstream(stored, std::ios::binary) << "\x07\x00garbage";
  Dialogs.Shown.clear();
  w.ApplyGroupInfo({"t1=Broken", "t2=Broken", "t3=Fine"});
  // Two taxa name the group Broken, yet its file is reported once. No file is written for Fine,
  // and that is no error.
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_NE(Dialogs.Shown[0].Text.find("Broken.dat"), std::string::npos) << Dialogs.Shown[0].Text;
  EXPECT_TRUE(w.OriTree()->TreeLoaded());
  // Both groups, Broken and Fine, are still made: only the stored settings of Broken are skipped,
  // not its members.
  EXPECT_EQ(w.OriTree()->GroupAttrib.Count(), 2);
  // A group name that tries to leave the folder reads nothing.
  Dialogs.Shown.clear();
  w.ApplyGroupInfo({"t4=../../escape"});
  EXPECT_TRUE(Dialogs.Shown.empty());
}

// ---- redraw progress, fitting, status line ----

TEST_F(TreeViewFormTest, RedrawProgressShowsFromFiveHundredTaxaWithTheBoxFocused) {
  // The two sizes lie on either side of the limit: 499 taxa redraw without progress, 500 with it.
  for (const int n : {499, 500}) {
    TTreeViewForm w;
    w.show();
    // A widget has the keyboard focus only in an active window, and the focus arrives through
    // events. So the window is activated first and events are run until the box reports it.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.ImportNewickFile(Files.Write("big.nwk", RandomNewick(n, 9))));
    w.OriTree()->setFocus();
    testing::RunEventsUntil([&] { return w.OriTree()->hasFocus(); }, 2000);
    ASSERT_TRUE(w.OriTree()->hasFocus());
    // The import may have shown progress already, so the count is compared with its value just
    // before the redraw.
    const int before = w.ProgressShownCount();
    w.OriTree()->RefreshTree();
    if (n < 500) EXPECT_EQ(w.ProgressShownCount(), before) << n;
    else EXPECT_GT(w.ProgressShownCount(), before) << n;
    // After the redraw the window is no longer busy and the bar is back at 0, whether progress was
    // shown or not.
    EXPECT_FALSE(w.Busy) << n;
    EXPECT_EQ(w.ProgressBar1()->value(), 0) << n;
    EXPECT_GE(w.StatusPanelWidth(1), 150) << n;
  }
}

TEST_F(TreeViewFormTest, FittingMovesTheWindowOnScreenAndKeepsItsLeastSize) {
  TTreeViewForm w;
  w.show();
  // The top edge is put above the screen on purpose; FormShow has to bring it down to 0.
  w.move(20, -50);
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("fit.nwk", RandomNewick(6, 2))));
  w.FormShow();
  EXPECT_EQ(w.y(), 0);
  // Smaller than the least size of 600 by 700, so the fitting has to enlarge the window both ways.
  w.resize(300, 200);
  w.FitWindowToTree();
  EXPECT_GE(w.height(), 700);
  EXPECT_GE(w.width(), 600);

  TTreeViewFitInputs in;
  in.WorkAreaHeight = 1000;
  in.ScreenWidth = 1600;
  in.BoxHeight = 960;  // 980 reaches the work area less 30
  in.ClientWidth = 800;
  in.BoxWidth = 700;
  in.PictureWidth = 2000;
  in.Left = 100;
  const TTreeViewFit big = FitWindowSize(in);
  // 960 + 20 = 980 is more than 1000 - 30 = 970, so the height stops at 970.
  EXPECT_EQ(big.Height, 970);
  // The picture is wider than the screen, so the width is limited to what remains to the right of
  // the window less 60, here 1440.
  EXPECT_EQ(big.Width, 1600 - 100 - 60);
  // The other inputs stay as they were. A low box and a narrow picture would ask for less than the
  // least size, which then decides both results.
  in.BoxHeight = 100;
  in.PictureWidth = 10;
  const TTreeViewFit small = FitWindowSize(in);
  EXPECT_EQ(small.Height, 700);
  EXPECT_EQ(small.Width, 600);
}

TEST(TreeViewStatusText, EveryKindOfTree) {
  TTreeViewStatusInputs nj;
  nj.HasBranchLengths = true;
  nj.SBL = 0.123456789;
  // Copies carry the earlier fields along, so the cases also fix which fact wins. This one still
  // has the sum of lengths from nj, and the log likelihood must be shown in its place.
  TTreeViewStatusInputs ml = nj;
  ml.HasMLAnalyzer = true;
  ml.IsValue = true;
  ml.ValueName = "LogL";
  ml.Value = -1234.5678;
  ml.ValueDecimals = 2;
  TTreeViewStatusInputs mlTime = ml;
  mlTime.TimeTreeInUse = true;
  // Differs from Value on purpose: with a timetree in use the text comes from this field, -99.126
  // rounded to -99.13, and not from -1234.5678.
  mlTime.LogLikelihood = -99.126;
  TTreeViewStatusInputs mp = nj;
  mp.HasParsimInfo = true;
  mp.IsValue = true;
  mp.ValueName = "TreeLength";
  mp.Value = 51;
  TTreeViewStatusInputs freq = nj;
  freq.IsFreq = true;
  freq.Freq = 3;
  freq.TotalFreq = 10;
  TTreeViewStatusInputs boot = nj;
  boot.BootstrapTabSelected = true;
  // The consensus tab empties the line for a distance tree, but with a likelihood analysis the log
  // likelihood stays.
  TTreeViewStatusInputs bootMl = ml;
  bootMl.BootstrapTabSelected = true;
  TTreeViewStatusInputs timeRel;
  timeRel.IsTimeTree = true;
  timeRel.ShowDivergenceTimes = true;
  TTreeViewStatusInputs timeExact = timeRel;
  timeExact.TimeTreeHasCalibrations = true;
  TTreeViewStatusInputs timeValues = timeRel;
  // With the times off, the line lists the two named values instead: 1.5 with one decimal, and 2
  // without any.
  timeValues.ShowDivergenceTimes = false;
  timeValues.TimetreeValuesShown = true;
  timeValues.IsValue = timeValues.IsValue2 = true;
  timeValues.ValueName = "Rate";
  timeValues.Value = 1.5;
  timeValues.ValueDecimals = 1;
  timeValues.Value2Name = "Time";
  timeValues.Value2 = 2;
  TTreeViewStatusInputs root = ml;
  // Root selection goes before everything else, even the log likelihood copied from ml.
  root.RootSelection = true;
  const std::pair<TTreeViewStatusInputs, std::string> cases[] = {
      {nj, "SBL = 0.12345679"},
      {ml, "LogL = -1234.57"},
      {mlTime, "Original Tree (LogL = -99.13)"},
      {mp, "TreeLength = 51"},
      {freq, "Freq = 3/ 10; SBL = 0.12345679"},
      {boot, ""},
      {bootMl, "LogL = -1234.57"},
      {timeRel, "Timetree (Relative Times) "},
      {timeExact, "Timetree (Exact Times) "},
      {timeValues, "Timetree; Rate = 1.5; Time = 2"},
      {root, "Displaying Tree to Root"},
  };
  // The texts are compared whole, so the blank after the slash in the frequency and the one at the
  // end of the timetree captions count.
  for (const auto& [in, expected] : cases) EXPECT_EQ(TreeViewStatusText(in), expected);
  EXPECT_EQ(BranchLengthDecimals(0.5, 50), 6);   // log10(0.01) = -2
  EXPECT_EQ(BranchLengthDecimals(500, 5), 2);    // log10(100) = 2
  // 5 spread over 100 would round down to 0, but the spacing stays at least 1.
  EXPECT_EQ(AutoFitSpacing(5, 100), 1);
  EXPECT_EQ(AutoFitSpacing(410, 20), 20);
}

// ---- closing, root selection, option pages ----

TEST_F(TreeViewFormTest, ClosingAsksToSaveAndStaysOpenUnlessTheSessionWasWritten) {
  TTreeViewForm w;
  w.show();
  ASSERT_TRUE(w.ImportNewickFile(Files.Write("close.nwk", RandomNewick(9, 6))));
  struct {
    int Answer;
    bool SaveWrites;
    bool Closes;
  } cases[] = {{3, false, false}, {1, false, false}, {1, true, true}, {2, false, true}};
  for (const auto& c : cases) {
    Dialogs.Questions.clear();
    Dialogs.ButtonAnswers = {c.Answer};
    w.SessionSaved = false;  // a change since the last save
    QAction* save = Act(w, "ActionSaveSession");
    ASSERT_NE(save, nullptr);
    QObject::disconnect(save, &QAction::triggered, nullptr, nullptr);
    QObject::connect(save, &QAction::triggered, &w, [&w, &c] { w.SessionSaved = c.SaveWrites; });
    EXPECT_EQ(w.FormCloseQuery(), c.Closes) << c.Answer << " " << c.SaveWrites;
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0].Caption, "Save Session?");
    EXPECT_EQ(Dialogs.Questions[0].Text,
              "Exiting Tree Explorer will discard the results. Save this session to store information for the Future?");
  }
  Dialogs.Questions.clear();
  Dialogs.ButtonAnswers = {3};
  w.SessionSaved = false;
  // Closing the widget itself goes through the same question, and a refusal leaves it visible.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  // Just after the session was written nothing is asked, redraws and all; a change asks again.
  ASSERT_TRUE(w.SaveTreeSession(Files.Write("close.qtsx", "")));
  w.OriTree()->RefreshTree();
  w.OriTree()->FocusOnBranch(1);  // a selection is no change of the session
  // Runs whatever the redraw and the selection left waiting, so a late change mark would be seen
  // by the query below.
  QApplication::processEvents();
  Dialogs.Questions.clear();
  EXPECT_TRUE(w.FormCloseQuery());
  EXPECT_TRUE(Dialogs.Questions.empty());
  Dialogs.ButtonAnswers = {3};
  w.UpdateActionsNow();
  ASSERT_TRUE(Act(w, "ActionRootOnMidpoint")->isEnabled());
  // Moving the root changes the session, so the question comes back and answer 3 keeps the window
  // open.
  Act(w, "ActionRootOnMidpoint")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(w.FormCloseQuery());
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  // Root selection asks nothing.
  Dialogs.Questions.clear();
  w.RootSelectionMode = true;
  w.UpdateStatusBar();
  EXPECT_EQ(w.StatusText(0), "Displaying Tree to Root");
  testing::SaveScreenshot(&w, "treeexplorer_root_selection");
  EXPECT_TRUE(w.FormCloseQuery());
  EXPECT_TRUE(Dialogs.Questions.empty());
  w.RootSelectionMode = false;
  // A running calculation forbids closing with a message and leaves no choice, so the text is
  // looked for in Shown and not in Questions. Root selection is switched off before, so that this
  // flag alone decides.
  w.ParsimonyBLensRunning = true;
  Dialogs.Shown.clear();
  EXPECT_FALSE(w.FormCloseQuery());
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text,
            "Please terminate the current running calculation (Parsimony branch lengths) before closing Tree Explorer");
}

TEST_F(TreeViewFormTest, OptionPagesFadeTheWindowUntilTheyClose) {
  testing::FakeHtmlOptionsDialog dialog;
  TTreeViewForm w;
  w.show();
  w.BeginOptionsDialog();
  EXPECT_FALSE(w.isEnabled());
  // The tolerance leaves room for an opacity kept in steps of 1/255.
  EXPECT_NEAR(w.windowOpacity(), 190.0 / 255.0, 0.01);
  ASSERT_TRUE(dialog.OnDialogClosed);
  // Set by hand so that the last check can see the closing handler hide the dialog. The handler
  // must also enable the window and make it opaque again, even after Cancel.
  dialog.Visible = true;
  dialog.OnDialogClosed();  // Cancel in the dialog
  EXPECT_TRUE(w.isEnabled());
  EXPECT_DOUBLE_EQ(w.windowOpacity(), 1.0);
  EXPECT_FALSE(dialog.Visible);
}

}  // namespace
}  // namespace orva
