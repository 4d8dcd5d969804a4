/*
 * Checks two adapters that turn a TTreeData into linked nodes, change the tree there and write it
 * back. The simple one joins root branches, spreads outgroup flags, removes taxa and cuts out a
 * series of subtrees; the other moves the root to the outgroup and carries the values of the
 * branches. A test loads a tree with SetTreeData or SetTreeDataWithNames, runs one operation, and
 * then reads the nodes or gets the result with GetTreeData, mostly to compare it as Newick text
 * with eight decimals.
 */
#include "tree/MTreeDataAdapter.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MPatristicDist.h"

namespace orva {
namespace {

std::unique_ptr<TTreeList> ReadList(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  return list;
}

// Rooted Newick of a tree in no list.
std::string Write(const TTreeData& tree, const std::vector<std::string>& names) {
  TTreeList writer;
  writer.OTUNames = names;
  writer.isRooted = true;
  // The list gets a clone, so the caller's tree stays outside it and can still be used.
  writer.Add(tree.Clone());
  return writer.OutputNewickTree(0, true, false, 0);
}

// A tree over A, B, C (0, 1, 2) whose root has (A,B) first and C second.
TTreeData ThreeTaxaTree(double bAB, double bC) {
  TTreeData t(3, true, false, false);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {3, 2};
  // Ordered by node: A, B, C, then (A,B) as node 3. The root, node 4, has no length. B's -2 is
  // there to be cleared by the adapter.
  const double b[] = {1, -2, bC, bAB};
  for (int i = 0; i < 4; ++i) t.SetBLen(i, b[i]);
  return t;
}

TEST(TSimpleTreeDataAdapter, BuildsNodesAndJoinsRootBranches) {
  for (const bool rooted : {true, false}) {
    TSimpleTreeDataAdapter a;
    a.SetTreeData(ThreeTaxaTree(0.5, 3), rooted);
    auto& nodes = a.GetNodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(a.Root(), nodes[4].get());
    EXPECT_EQ(nodes[1]->BLen, 0) << "a negative length becomes 0";
    EXPECT_EQ(nodes[3]->Depth, 0);
    EXPECT_EQ(nodes[4]->Depth, 1);
    // Unrooted, the two root branches are one: 0.5 + 3 = 3.5 goes to the second child and the
    // first gets 0. The total is 1 + 0 + 0.5 + 3 = 4.5 in both cases.
    EXPECT_EQ(nodes[3]->BLen, rooted ? 0.5 : 0.0);
    EXPECT_EQ(nodes[2]->BLen, rooted ? 3.0 : 3.5);
    EXPECT_DOUBLE_EQ(a.GetTreeLength(), 4.5);
  }
  TTreeData bad(3, false, false, false);
  bad.NodeArray()[0] = {0, 1};
  bad.NodeArray()[1] = {0, 2};  // taxon 0 has two parents
  TSimpleTreeDataAdapter a;
  EXPECT_THROW(a.SetTreeData(bad, true), EOrvaError);
  // Three taxa make five nodes, 0 to 4, so child 7 does not exist.
  bad.NodeArray()[1] = {3, 7};
  EXPECT_THROW(a.SetTreeData(bad, true), EOrvaError);
}

TEST(TSimpleTreeDataAdapter, OutgroupClusters) {
  struct Case {
    std::string Newick;
    std::vector<std::string> Flagged;
  } cases[] = {{"((A,B),C);", {"C"}}, {"((A,B),(C,D));", {"C", "D"}}, {"(A,(B,(C,D)));", {"A"}}};
  // The flags are set in the tree itself. Sizes 2 and 1 choose C, 1 and 3 choose A, and a tie of 2
  // and 2 goes to the second clade.
  for (const Case& c : cases) {
    const auto listPtr = ReadList(c.Newick);
    TTreeList& list = *listPtr;
    TTreeData& tree = *list.Items(0);
    TSimpleTreeDataAdapter a;
    a.MarkSmallerRootClade(tree);
    std::vector<std::string> flagged;
    for (int i = 0; i < tree.NoOfOTUs(); ++i)
      if (tree.IsOutgroupMember(i)) flagged.push_back(list.OTUName(i));
    EXPECT_EQ(flagged, c.Flagged) << c.Newick;
  }

  const auto listPtr = ReadList("((A,B),(C,D));");
  TTreeList& list = *listPtr;
  TTreeData& tree = *list.Items(0);
  auto flaggedNodes = [&](TSimpleTreeDataAdapter& a) {
    std::string r;
    for (auto& v : a.GetNodes()) r += v->IsOutgroup ? '1' : '0';
    return r;
  };
  TSimpleTreeDataAdapter none;
  none.SetTreeData(tree, true);
  none.PropagateOutgroup();
  // FindMrca counts internal nodes from 0; adding the 4 taxa gives the place in the node array.
  const int cd = tree.FindMrca(2, 3) + 4;
  std::string expected(7, '0');
  expected[2] = expected[3] = expected[cd] = '1';
  EXPECT_EQ(flaggedNodes(none), expected) << "without outgroup the second root clade";
  tree.SetIsOutgroupMember(3, true);
  TSimpleTreeDataAdapter withD;
  // The flag has to be in the tree before it is loaded. From D it reaches (C,D), the root and C,
  // while A, B and their group stay clear.
  withD.SetTreeData(tree, true);
  withD.PropagateOutgroup();
  expected[6] = '1';
  EXPECT_EQ(flaggedNodes(withD), expected) << "D, (C,D), the root, then C";
}

TEST(TSimpleTreeDataAdapter, RemoveTaxa) {
  struct Case {
    std::vector<std::string> Names;
    // True only if all the names were removed. An unknown name does not stop the others: with X
    // and A, A still goes and B takes over the branch above, 0 + 0.5. With A and B, A goes first
    // and B stays, as two taxa are left.
    bool Result;
    std::string Newick;
  } cases[] = {
      {{"C"}, true, "(A:1.00000000,B:0.00000000);"},
      {{"B"}, true, "(A:1.50000000,C:3.00000000);"},
      {{"X"}, false, "((A:1.00000000,B:0.00000000):0.50000000,C:3.00000000);"},
      {{"X", "A"}, false, "(B:0.50000000,C:3.00000000);"},
      {{"A", "B"}, false, "(B:0.50000000,C:3.00000000);"},
  };
  for (const Case& c : cases) {
    TSimpleTreeDataAdapter a;
    a.SetTreeDataWithNames(ThreeTaxaTree(0.5, 3), true, {"A", "B", "C"});
    EXPECT_EQ(a.RemoveTaxa(c.Names), c.Result);
    if (c.Names == std::vector<std::string>{"C"}) {
      // The remaining nodes are renumbered: two taxa are 0 and 1, so the former (A,B) is now the
      // root with index 2, and the branch of 0.5 above it is dropped.
      EXPECT_EQ(a.Root()->Index, 2);
      EXPECT_EQ(a.Root()->Ancestor, nullptr);
      EXPECT_EQ(a.Root()->BLen, 0);
    }
    // Sized after the removal, and the names are fetched anew, because the remaining taxa have
    // moved up to close the gaps.
    TTreeData out(a.NoOfOtus(), true, false, false);
    a.GetTreeData(out);
    std::vector<std::string> names;
    a.GetTaxonNames(names);
    EXPECT_EQ(Write(out, names), c.Newick);
  }
}

// After removals the root may sit anywhere in the node array; writing the tree back must keep
// every branch length (all path lengths between the remaining taxa).
TEST(TSimpleTreeDataAdapter, RemovalKeepsPathLengths) {
  const auto listPtr = ReadList("((A:1,(B:2,C:3):4):5,((D:6,E:7):8,F:9):10);");
  TTreeList& list = *listPtr;
  TSimpleTreeDataAdapter a;
  a.SetTreeDataWithNames(*list.Items(0), true, list.OTUNames);
  ASSERT_TRUE(a.RemoveTaxa({"A", "F"}));
  TTreeData out(a.NoOfOtus(), true, false, false);
  a.GetTreeData(out);
  std::vector<std::string> names;
  a.GetTaxonNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "D", "E"}));
  const std::vector<double> d = ComputePatristicDistances(out);
  // The matrix goes row by row over B, C, D, E. Without A the branches 4 and 5 merge to 9, without
  // F 8 and 10 merge to 18, so B to D is 2 + 9 + 18 + 6 = 35.
  const std::vector<double> expected = {0, 5, 2 + 9 + 10 + 8 + 6, 2 + 9 + 10 + 8 + 7,
                                        5, 0, 3 + 9 + 10 + 8 + 6, 3 + 9 + 10 + 8 + 7,
                                        35, 36, 0, 13, 36, 37, 13, 0};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(d[i], expected[i], 1e-12) << i;
}

TEST(TSimpleTreeDataAdapter, SisterCladeSeries) {
  struct Case {
    std::string Newick;
    std::vector<std::string> Series;
  } cases[] = {
      // the texts are written as unrooted trees
      {"(((A:1,B:1):1,C:2):1,D:3);",
       {"((A:1.00000000,B:1.00000000):1.00000000,C:2.00000000,D:4.00000000);",
        "(A:2.00000000,C:2.00000000,D:4.00000000);", "(A:3.00000000,D:3.00000000);"}},
      {"(A:1,(B:2,C:3):4);", {"(A:5.00000000,B:2.00000000,C:3.00000000);", "(A:5.00000000,B:2.00000000,C:3.00000000);"}},
  };
  // In the first case D first takes both root branches, 3 + 1 = 4. Without B, A grows to 1 + 1 =
  // 2; without C it grows to 2 + 1 = 3, and A and D are left.
  for (const Case& c : cases) {
    const auto listPtr = ReadList(c.Newick);
    TTreeList& list = *listPtr;
    ASSERT_EQ(list.OTUName(0), "A");
    TSimpleTreeDataAdapter a;
    a.SetTreeDataWithNames(*list.Items(0), true, list.OTUNames);
    std::vector<std::string> newicks;
    std::vector<std::vector<std::string>> names;
    const auto trees = a.GetSisterCladeSeries(newicks, names);
    EXPECT_EQ(newicks, c.Series) << c.Newick;
    ASSERT_EQ(trees.size(), c.Series.size());
    // Each tree has its own list of names, since taxa drop out along the series; A stays in front.
    ASSERT_EQ(names.size(), c.Series.size());
    EXPECT_EQ(names.back().front(), "A");
    EXPECT_EQ(static_cast<int>(names.back().size()), trees.back()->NoOfOTUs());
  }
}

TEST(TFpNodeTreeDataAdapter, RootOnOutgroup) {
  struct Case {
    std::string Newick;
    std::vector<std::string> Outgroup;
    std::string Rooted;
    bool Moved;
  } cases[] = {
      {"((A:1,B:2):3,(C:4,D:5):6);", {"C", "D"}, "((A:1.00000000,B:2.00000000):3.00000000,(C:4.00000000,D:5.00000000):6.00000000);", false},
      // the outgroup already forms the first side: every node's descendants are exchanged
      {"((A:1,B:2):3,(C:4,D:5):6);", {"A", "B"}, "((D:5.00000000,C:4.00000000):6.00000000,(B:2.00000000,A:1.00000000):3.00000000);", false},
      // the old root branches merge (3 + 6), D's branch is halved
      {"((A:1,B:2):3,(C:4,D:5):6);", {"D"}, "(((A:1.00000000,B:2.00000000):9.00000000,C:4.00000000):2.50000000,D:2.50000000);", true},
      {"(((A:1,B:2):3,C:4):5,D:6);", {"A", "B", "C", "D"}, "(((A:1.00000000,B:2.00000000):3.00000000,C:4.00000000):5.00000000,D:6.00000000);", false},
      // outgroup deep inside the first root clade
      {"(((A:1,B:2):3,C:4):5,D:6);", {"A", "B"}, "((D:11.00000000,C:4.00000000):1.50000000,(B:2.00000000,A:1.00000000):1.50000000);", true},
  };
  for (const Case& c : cases) {
    const auto listPtr = ReadList(c.Newick);
    TTreeList& list = *listPtr;
    list.SetOutgroupMembers(c.Outgroup);
    TTreeData& tree = *list.Items(0);
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(tree);
    // The result tells whether the root moved, not whether the tree changed: exchanging the two
    // sides gives false. Where it moves, as for A and B deep inside, their branch of 3 is halved
    // to 1.5 and D takes the old root branches, 5 + 6 = 11.
    EXPECT_EQ(a.RootOnOutgroup(), c.Moved) << c.Newick;
    // The size given here does not matter: GetTreeData fits the tree to the four taxa, with branch
    // lengths.
    TTreeData out(2, false, false, false);
    a.GetTreeData(out);
    EXPECT_EQ(Write(out, list.OTUNames), c.Rooted) << c.Newick;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.IsOutgroupMember(i), tree.IsOutgroupMember(i));
  }
}

TEST(TFpNodeTreeDataAdapter, CarriesBranchValues) {
  TTreeData t(3, true, true, true);
  t.NodeArray()[0] = {0, 1};
  t.NodeArray()[1] = {3, 2};
  for (int i = 0; i < 4; ++i) {
    t.SetBLen(i, i + 1);
    t.SetSE(i, 0.1 * (i + 1));
    t.SetStats(i, 10.0 * i);
  }
  // Coverage is set by internal node, 0 for (A,B), but the duplication by node number, 3 for the
  // same group; both must arrive at the root's first child.
  t.SetDataCoverage(0, 0.75);
  t.SetIsGeneDupEvent(3, true);
  TFpNodeTreeDataAdapter a;
  a.SetTreeData(t);
  // These nodes count from 1, so the root of three taxa is 5 and taxon A is 1, where the simple
  // adapter has 4 and 0.
  EXPECT_EQ(a.Root()->Index, 5);
  EXPECT_EQ(a.Root()->BranchLength, 0);
  EXPECT_EQ(a.Root()->Des1->DataCoverage, 0.75);
  EXPECT_TRUE(a.Root()->Des1->IsGeneDuplication);
  EXPECT_EQ(a.Root()->Des1->Des1->MinOTU, 1);
  TTreeData out(5, false, false, false);
  a.GetTreeData(out);
  EXPECT_EQ(out.NoOfOTUs(), 3);
  EXPECT_TRUE(out.isSE());
  EXPECT_TRUE(out.isStats());
  for (int i = 0; i < 4; ++i) {
    // Compared exactly, since the values are only carried there and back and no arithmetic may
    // touch them.
    EXPECT_EQ(out.BLen(i), i + 1);
    EXPECT_EQ(out.SE(i), 0.1 * (i + 1));
    EXPECT_EQ(out.Stats(i), 10.0 * i);
  }
  EXPECT_TRUE(out.IsSameTree(t));
}

}  // namespace
}  // namespace orva
