// The one Newick writer with the styles its callers choose (the tree list's own style, and deep
// trees, in MNewickTest.cpp).
#include "tree/MNewickWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"

namespace orva {
namespace {

// ((A:0.1,B:0.2)90:0.3,(C:0.4,D:0.5)70:0.6) as nodes: A..D are 0..3, (A,B) 4, (C,D) 5, root 6.
TTreeData FourTaxaTree() {
  TTreeData t(4, true, false, true);
  auto nodes = t.NodeArray();
  nodes[0] = {0, 1};
  nodes[1] = {2, 3};
  nodes[2] = {4, 5};
  const double lengths[] = {0.1, 0.2, 0.4, 0.5, 0.3, 0.6};
  for (int i = 0; i < 6; ++i) t.SetBLen(i, lengths[i]);
  t.SetStats(4, 90);
  t.SetStats(5, 70);
  return t;
}

const std::vector<std::string> kNames = {"A", "B", "C", "D"};

TEST(NewickWriter, StylesChooseWhatIsWritten) {
  const TTreeData tree = FourTaxaTree();
  auto general = [](double v) { return FloatToStrGeneral(v, 15); };
  auto support = [&tree](int node, bool joined) {
    return (joined ? "j" : "") + std::to_string(static_cast<int>(tree.Stats(node)));
  };
  struct TCase {
    const char* Name;
    TNewickStyle Style;
    const char* Expected;
  } cases[] = {
      {"topology", {}, "((A,B),(C,D));"},
      {"lengths", {true, general, {}, {}, ""}, "((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6);"},
      {"supports and root text", {true, {}, support, {}, "[root]"}, "((A,B)90,(C,D)70)[root];"},
      // Unrooted: the root's two branches become one, carried by the second group.
      {"unrooted", {false, general, support, {}, ""}, "(A:0.1,B:0.2,(C:0.4,D:0.5)j70:0.9);"},
      // A node not kept gives its place to its children.
      {"collapsed", {true, general, {}, [&tree](int node) { return tree.Stats(node) > 80; }, ""},
       "((A:0.1,B:0.2):0.3,C:0.4,D:0.5);"},
  };
  for (const TCase& c : cases) EXPECT_EQ(WriteNewick(tree, kNames, c.Style), c.Expected) << c.Name;
  // Names are quoted or joined as the tree list writes them; a missing name is empty.
  EXPECT_EQ(WriteNewick(tree, {"x y", "it's", "C"}, {}), "((x_y,'it''s'),(C,));");
}

TEST(NewickWriter, DamagedTreesAreRefused) {
  // (A,·) names the root as its child: every group has a parent, so there is no root.
  TTreeData cycle = FourTaxaTree();
  cycle.NodeArray()[0] = {0, 6};
  EXPECT_THROW(WriteNewick(cycle, kNames, {}), EOrvaError);
  TTreeData missing = FourTaxaTree();
  missing.NodeArray()[0] = {0, 9};
  EXPECT_THROW(WriteNewick(missing, kNames, {}), EOrvaError);
  // Nodes that are not one tree: the last group (the root) joins two taxa, (C,D) hangs below a
  // group that names it twice. Written unrooted, the root's second taxon was walked as a group.
  TTreeData split = FourTaxaTree();
  split.NodeArray()[0] = {2, 3};
  split.NodeArray()[1] = {4, 4};
  split.NodeArray()[2] = {0, 1};
  for (bool rooted : {false, true}) {
    TNewickStyle style;
    style.Rooted = rooted;
    EXPECT_THROW(WriteNewick(split, kNames, style), EOrvaError) << rooted;
  }
}

}  // namespace
}  // namespace orva
