// The NEXUS timetree text as golden lines: layout, numbers, comments, lengths and names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch/MNexusWriter.h"
#include "engines/timetree/MRelTimeTreeNode.h"

namespace orva {
namespace {

// ((Homo sapiens,Pan)3,Gorilla)4 with heights 1.5 and 2.
struct TTree {
  // Own keeps the nodes alive, while Nodes holds plain pointers in the same order, as the writer
  // takes them. Indices 0 to 2 are the leaves, 3 joins leaves 0 and 1, and 4 is the root.
  std::vector<std::unique_ptr<TRelTimeTreeNode>> Own;
  TRelTimeTreeNodeArray Nodes;
  TTree() {
    for (int i = 0; i < 5; ++i) {
      Own.push_back(std::make_unique<TRelTimeTreeNode>(i));
      Nodes.push_back(Own.back().get());
    }
    Link(3, 0, 1);
    Link(4, 3, 2);
    Nodes[3]->SetHeight(1.5);
    Nodes[4]->SetHeight(2.0);
    // Rates and lengths are sums and multiples of powers of two, so their long decimal texts are
    // exact: node 3 gets rate 3.5 and length 0.75.
    for (int i = 0; i < 5; ++i) {
      Nodes[i]->SetRate(0.5 + i);
      Nodes[i]->SetBlen(0.25 * i);
    }
    // The writer prints the square root of this value as the standard error: 0.0625 becomes 0.25.
    Nodes[3]->SetVh(0.0625);
    // Coverage is written as a whole percentage, 0.856 as 86%. The root's 0.125 does not show up
    // in the expected text, since the root gets no annotation.
    Nodes[3]->SetDataCoverage(0.856);
    Nodes[4]->SetDataCoverage(0.125);
  }
  // Sets both directions, children and ancestor, because a branch length needs the height of the
  // node's parent.
  void Link(int p, int a, int b) {
    Nodes[p]->des1 = Nodes[a];
    Nodes[p]->des2 = Nodes[b];
    Nodes[a]->anc = Nodes[b]->anc = Nodes[p];
  }
};

const std::vector<std::string> kNames{"Homo sapiens", "Pan", "Gorilla"};

// Numbers have one digit before the point, 16 after it and an exponent with a sign and at least
// three digits; only a negative number carries a leading sign.
TEST(NexusWriter, NumberFormat) {
  EXPECT_EQ(NexusNumber(1.5), "1.5000000000000000E+000");
  EXPECT_EQ(NexusNumber(-0.25), "-2.5000000000000000E-001");
  EXPECT_EQ(NexusNumber(0), "0.0000000000000000E+000");
  EXPECT_EQ(NexusNumber(123456.789e100), "1.2345678900000000E+105");
}

TEST(NexusWriter, DivergenceTimeTreeLines) {
  TTree t;
  TNexusTimetreeWriter w;
  // The factor is negative on purpose, as lengths use its absolute value: leaf 1 gets 10 x 1.5 =
  // 15, the inner node 10 x (2 - 1.5) = 5 and the third leaf 10 x 2 = 20.
  w.SetDivTimeData(kNames, t.Nodes[4], t.Nodes, 3, -10.0);
  // The callbacks receive the node's index in the array, not the taxon number of the text. For
  // node 3 they give the time 300 and the interval from 30 to 60.
  w.SetNodeValueCallbacks([](int i) { return 100.0 * i; }, [](int i) { return 10.0 * i; }, [](int i) { return 20.0 * i; });
  w.SetExportRelTimeStdErr(true);
  w.SetExportDataCoverage(true);
  const std::string leaf0 = "[&rate=5.0000000000000000E-001,branch_length=0.0000000000000000E+000]";
  const std::string leaf1 = "[&rate=1.5000000000000000E+000,branch_length=2.5000000000000000E-001]";
  const std::string leaf2 = "[&rate=2.5000000000000000E+000,branch_length=5.0000000000000000E-001]";
  // Only inner nodes below the root carry times, interval and coverage; leaves stop after the rate
  // and the branch length.
  const std::string inner =
      "[&rate=3.5000000000000000E+000,branch_length=7.5000000000000000E-001,reltime=1.5000000000000000E+000,"
      "reltime_stderr=2.5000000000000000E-001,divtime=3.0000000000000000E+002,"
      "divtime_95%_CI={3.0000000000000000E+001,6.0000000000000000E+001},data_coverage=86%]";
  // Lengths are |factor| x the height differences; a leaf's height counts as 0.
  const std::vector<std::string> want{
      "#NEXUS", "", "Begin Taxa;", "\tDimensions ntax=3;", "\tTaxLabels", "\t\tHomo_sapiens", "\t\tPan", "\t\tGorilla",
      "\t\t;", "End;", "", "Begin Trees;", "\tTranslate", "\t\t1 Homo_sapiens,", "\t\t2 Pan,", "\t\t3 Gorilla", "\t\t;",
      "tree TREE1 = [&R] ((1" + leaf0 + ":1.5000000000000000E+001,2" + leaf1 + ":1.5000000000000000E+001)" + inner +
          ":5.0000000000000000E+000,3" + leaf2 + ":2.0000000000000000E+001);",
      "End;"};
  EXPECT_EQ(w.BuildNexusStrings(), want);
  EXPECT_EQ(w.BuildNexusStrings(), want);  // built again, the same
}

TEST(NexusWriter, RelativeTimesZeroLengthsAndNames) {
  TTree t;
  // The difference of 1e-13 to the root must be written as a plain zero, while the leaves below
  // keep the unrounded height.
  t.Nodes[3]->SetHeight(2.0 - 1e-13);  // within 1e-12 of its parent
  TNexusTimetreeWriter w;
  w.SetRelTimeData({"a'b", "x,y", "plain.name"}, t.Nodes[4], t.Nodes, 3);
  // Without a time callback there is no divtime field, and the interval is labelled reltime
  // instead of divtime.
  w.SetNodeValueCallbacks(nullptr, [](int) { return 1.0; }, [](int) { return 3.0; });
  const std::vector<std::string> lines = w.BuildNexusStrings();
  ASSERT_EQ(lines.size(), 19u);
  // A name with an apostrophe or a comma is put in quotes, with an inner apostrophe doubled; a
  // full stop needs no quotes.
  EXPECT_EQ(lines[5], "\t\t'a''b'");
  EXPECT_EQ(lines[6], "\t\t'x,y'");
  EXPECT_EQ(lines[7], "\t\tplain.name");
  EXPECT_EQ(lines[15], "\t\t3 plain.name");
  const std::string& tree = lines[17];
  // The standard error and the coverage are absent because neither export switch was set, although
  // node 3 has values for both.
  EXPECT_EQ(tree.find("divtime"), std::string::npos);
  EXPECT_EQ(tree.find("data_coverage"), std::string::npos);
  EXPECT_EQ(tree.find("reltime_stderr"), std::string::npos);
  EXPECT_NE(tree.find(",reltime_95%_CI={1.0000000000000000E+000,3.0000000000000000E+000}]:0.0000000000000000E+000,3"),
            std::string::npos)
      << tree;
  // factor 1: a leaf under the inner node is as long as that node's height
  EXPECT_NE(tree.find("]:1.9999999999999001E+000"), std::string::npos) << tree;
  // A dated leaf (tip dating) is as long as the difference of its height to its parent's.
  t.Nodes[2]->SetHeight(0.5);
  const std::string dated = w.BuildNexusStrings()[17];
  // The last 27 characters are the closing bracket of the annotation, the length and the end of
  // the tree. The length is 2.0 - 0.5 = 1.5, so the height changed after SetRelTimeData is read
  // anew by each build.
  EXPECT_EQ(dated.substr(dated.size() - 27), "]:1.5000000000000000E+000);") << dated;
}

// The tree nests 29,999 levels deep, so a writer that called itself once per level could exhaust
// the stack.
TEST(NexusWriter, CaterpillarOfManyTaxaWithoutRecursion) {
  const int n = 30000;
  std::vector<std::unique_ptr<TRelTimeTreeNode>> own;
  TRelTimeTreeNodeArray nodes;
  // A binary tree of n leaves has 2n - 1 nodes: leaves 0 to 29,999 and internal nodes 30,000 to
  // 59,998, the last being the root.
  for (int i = 0; i < 2 * n - 1; ++i) {
    own.push_back(std::make_unique<TRelTimeTreeNode>(i));
    nodes.push_back(own.back().get());
  }
  // internal node n+k joins the previous clade (or leaf 0) with leaf k+1
  for (int k = 0; k < n - 1; ++k) {
    TRelTimeTreeNode* p = nodes[n + k];
    p->des1 = k == 0 ? nodes[0] : nodes[n + k - 1];
    p->des2 = nodes[k + 1];
    p->des1->anc = p->des2->anc = p;
    // Heights grow by one per level, so every parent lies above its children and no length turns
    // negative.
    p->SetHeight(k + 1.0);
  }
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
  TNexusTimetreeWriter w;
  w.SetRelTimeData(names, nodes[2 * n - 2], nodes, n);
  const std::vector<std::string> lines = w.BuildNexusStrings();
  // Each taxon takes two lines, one under TaxLabels and one under Translate, next to 13 fixed
  // lines; three taxa give 2 x 3 + 13 = 19.
  ASSERT_EQ(lines.size(), 2u * n + 13);
  const std::string& tree = lines[lines.size() - 2];
  // Searching backwards from position 0 tests for a prefix. All n - 1 opening brackets come before
  // the first leaf because each internal node has the previous clade as its first child.
  EXPECT_EQ(tree.rfind("tree TREE1 = [&R] " + std::string(n - 1, '(') + "1[&", 0), 0u);
  EXPECT_EQ(tree.substr(tree.size() - 2), ");");
  // The last translate entry sits before the closing semicolon, the tree and the final End, and
  // has no comma after it.
  EXPECT_EQ(lines[lines.size() - 4], "\t\t30000 t29999");
}

}  // namespace
}  // namespace orva
