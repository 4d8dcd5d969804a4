// The facts a tree box answers for the action rules, read from a real box.

#include <gtest/gtest.h>

#include <memory>

#include "tree/MTreeList.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treedraw/TTreeBox.h"
#include "ui/treeexplorer/TTreeActionBoxFacts.h"
#include "ui/treeexplorer/TTreeActionInputs.h"

namespace orva {
namespace {

std::unique_ptr<TTreeList> ReadTrees(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  return list;
}

TEST(TreeActionBoxFacts, ReadFromTheBox) {
  TTreeBox box;
  // Kept as given (not rooted automatically), yet the user may move the root.
  ASSERT_TRUE(box.SetTreeList(ReadTrees("((A:1,B:2):1,(C:3,D:4):1);((A:1,C:2):1,(B:3,D:4):1);"), false));
  box.SetTreeIndex(2);
  TTreeActionInputs in;
  FillTreeActionInputsFromBox(in, box);
  EXPECT_EQ(in.NoOfTrees, 2);
  EXPECT_EQ(in.TreeIndex, 2);
  EXPECT_TRUE(in.BranchLengths);
  EXPECT_FALSE(in.Condensed);
  EXPECT_FALSE(in.IsTimetree);
  EXPECT_FALSE(in.NodeOrBranchFocused);
  EXPECT_EQ(in.TreeStyle, tsTraditional);
  // A root kept from the file can still be moved by every re-rooting command the tree allows.
  const TTreeActionStates kept = ComputeTreeActionStates(in);
  EXPECT_EQ(kept.Find("ActionRootOnBranch")->Enabled, std::optional<bool>(true));
  EXPECT_EQ(kept.Find("ActionRootOnMidpoint")->Enabled, std::optional<bool>(true));
  EXPECT_EQ(kept.Find("ActionRootByOutgroup")->Enabled, std::optional<bool>(false));  // no outgroup marked
  box.SetOutgroup(box.FindOTUIndex("D"), true);
  FillTreeActionInputsFromBox(in, box);
  EXPECT_EQ(ComputeTreeActionStates(in).Find("ActionRootByOutgroup")->Enabled, std::optional<bool>(true));

  box.SetTreeStyle(tsCircle);
  box.SetIsTimeTree(true);
  box.FocusOnNode(box.Root()->Index);
  box.ShowNodeIds = true;
  TNodeAttrib attrib;
  attrib.Caption = "clade";
  box.SetSubtreeAttrib(attrib, box.Node(box.FindOTUIndex("A"))->Anc->Index);
  FillTreeActionInputsFromBox(in, box);
  EXPECT_EQ(in.TreeStyle, tsCircle);
  EXPECT_TRUE(in.IsTimetree);
  EXPECT_TRUE(in.NodeOrBranchFocused);
  EXPECT_TRUE(in.FocusedIsRoot);
  EXPECT_TRUE(in.ShowNodeIds);
  EXPECT_GT(in.SubtreeAttribCount, 1);
  EXPECT_FALSE(in.ShowBranchLengths);  // never on a circle
  // A timetree's times fix its root.
  const TTreeActionStates timed = ComputeTreeActionStates(in);
  for (const char* name : {"ActionRootOnBranch", "ActionRootOnMidpoint", "ActionRootByOutgroup"})
    EXPECT_EQ(timed.Find(name)->Enabled, std::optional<bool>(false)) << name;
}

}  // namespace
}  // namespace orva
