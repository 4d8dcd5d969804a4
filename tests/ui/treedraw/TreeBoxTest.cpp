#include "ui/treedraw/TTreeBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <QFontMetricsF>

#include "core/EOrvaError.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "tree/MPatristicDist.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TBranchInfo.h"
#include "ui/treedraw/TNodeInfo.h"
#include "ui/treedraw/TRebuildTreeProgress.h"

namespace orva {
namespace {

// Reaches the control's widths for the width cases.
struct TTestBox : TTreeBox {
  using TTreeBox::FBLenWidth;
  using TTreeBox::FTopologyWidth;
};

std::unique_ptr<TTreeList> Read(const std::string& newick) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  return list;
}

std::unique_ptr<TTestBox> Box(const std::string& newick, bool autoRoot = true) {
  auto box = std::make_unique<TTestBox>();
  EXPECT_TRUE(box->SetTreeList(Read(newick), autoRoot)) << newick;
  return box;
}

// Tip-to-tip path lengths of the shown tree, by taxon names.
std::map<std::pair<std::string, std::string>, double> Paths(TTreeBox& box) {
  TTreeData t(box.NoOfOTUs(), true, false, false);
  box.GetTreeData(t);
  const auto d = ComputePatristicDistances(t);
  std::map<std::pair<std::string, std::string>, double> m;
  const int n = box.NoOfOTUs();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[{box.Node(i + 1)->Name, box.Node(j + 1)->Name}] = d[static_cast<std::size_t>(i * n + j)];
  return m;
}

TEST(TTreeBox, SetUpCases) {
  // root record at an inner position: the root ends at 2N - 1, same tree
  {
    auto list = std::make_unique<TTreeList>();
    list->OTUNames = {"A", "B", "C", "D"};
    list->isRooted = true;
    auto t = std::make_unique<TTreeData>(4, true, false, false);
    t->NodeArray()[0] = {5, 6};
    t->NodeArray()[1] = {0, 1};
    t->NodeArray()[2] = {2, 3};
    for (int i = 0; i < 7; ++i)
      if (i != 4) t->SetBLen(i, i + 1);
    const auto before = ComputePatristicDistances(*t);
    list->Add(std::move(t));
    TTreeBox box;
    ASSERT_TRUE(box.SetTreeList(std::move(list), false));
    EXPECT_EQ(box.Root()->Index, 7);
    TTreeData back(4, true, false, false);
    box.GetTreeData(back);
    const auto after = ComputePatristicDistances(back);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-12);
  }
  // all lengths 0: no lengths, topology only, no midpoint rooting
  {
    auto box = Box("(A:0,B:0,(C:0,D:0):0);");
    EXPECT_EQ(box->SBL(), 0);
    EXPECT_FALSE(box->isBranchLength());
    EXPECT_TRUE(box->DrawTopologyOnly());
  }
  // the kept root survives an outgroup
  {
    auto list = Read("(A:1,B:2,(C:3,D:4):5);");
    list->SetOutgroupMembers({"C"});
    auto copy = std::make_unique<TTreeList>();
    copy->Assign(*list);
    TTreeBox kept, rooted;
    ASSERT_TRUE(kept.SetTreeList(std::move(list), false));
    ASSERT_TRUE(rooted.SetTreeList(std::move(copy), true));
    EXPECT_NE(kept.Node(kept.FindOTUIndex("C"))->Anc, kept.Root());
    EXPECT_EQ(rooted.Node(rooted.FindOTUIndex("C"))->Anc, rooted.Root());
  }
  // cherry of lengths 1 and 3: longest-path heights and mean heights
  {
    auto box = Box("(A:1,B:3);", false);
    box->ComputeNodeHeights();
    EXPECT_DOUBLE_EQ(box->Root()->Height, 3);
    EXPECT_DOUBLE_EQ(box->Node(1)->Height, 2);
    box->SetMeanHeights(true);
    box->ComputeNodeHeights();
    EXPECT_DOUBLE_EQ(box->Root()->Height, 2);
    EXPECT_DOUBLE_EQ(box->Root()->MeanTipDistance, 2);
  }
}

// A text's width as the font's metrics give it, with no table between.
int MeasuredWidth(const TFont& font, const std::string& text) {
  return static_cast<int>(std::lround(QFontMetricsF(ToQFont(font)).horizontalAdvance(ToQString(text))));
}

TEST(TTreeBox, TextWidthsLookedUpAreTheMeasuredOnes) {
  // Widths are remembered by font and text: the second asking gives the same as the first, and
  // fonts differing only in what changes the shape (size, style, family) never share a width.
  TFont plain;
  plain.Name = "Arial";
  plain.SetHeight(-13);
  TFont bold = plain, italic = plain, big = plain, sized = plain, mono = plain, red = plain;
  bold.Style |= fsBold;
  italic.Style |= fsItalic;
  big.SetHeight(-21);
  sized.Height = 0;
  sized.Size = 16;
  mono.Name = "Courier New";
  red.Color = 0x0000FF;
  const char* texts[] = {"", " ", "AVa To Wy ", "WAVE", "ffi", "12.35", "(100000)", "Taxon B = Taxon A"};
  for (int round = 0; round < 2; ++round)
    for (const TFont* f : {&plain, &bold, &italic, &big, &sized, &mono, &red})
      for (const char* t : texts)
        EXPECT_EQ(TextWidth(*f, t), MeasuredWidth(*f, t)) << f->Name << " " << f->Height << " " << int(f->Style) << " '" << t << "'";
  EXPECT_EQ(TextWidth(red, "WAVE"), TextWidth(plain, "WAVE"));
  EXPECT_GT(TextWidth(big, "WAVE"), TextWidth(plain, "WAVE"));
}

TEST(TTreeBox, AncestralStatesReachEveryRecordAfterEachSetUp) {
  // The states are written through pointers to the records: after a new tree (new records) they
  // must reach the new ones, every one of them.
  auto box = Box("((A:1,B:1):1,(C:1,D:1):1);", false);
  auto proc = [](std::vector<std::string*>& states, int site, TTreeData&) {
    for (std::size_t i = 0; i < states.size(); ++i) *states[i] = std::to_string(site) + ":" + std::to_string(i + 1);
  };
  for (const char* newick : {"((A:1,B:1):1,(C:1,D:1):1);", "(((A:1,B:1):1,C:1):1,(D:1,E:1):1,F:1);"}) {
    SCOPED_TRACE(newick);
    ASSERT_TRUE(box->SetTreeList(Read(newick), false));
    box->SetAncStateProc(proc);
    for (int i = 1; i <= box->GetNoOfNodes(); ++i) EXPECT_EQ(box->Node(i)->CharState, "0:" + std::to_string(i));
    EXPECT_EQ(box->GetAncState(proc, 2, 7), "7:2");
    box->SetAncStateProc(nullptr);
  }
}

TEST(TTreeBox, TextWidthBoundNeverBelowTheWidth) {
  // The drawing index files names by a bound instead of their shaped width: it must hold for
  // wide glyphs, glyphs from other fonts and every size and style.
  TFont plain;
  plain.Name = "Arial";
  plain.SetHeight(-13);
  TFont bold = plain, tiny = plain, big = plain, mono = plain;
  bold.Style |= fsBold | fsItalic;
  tiny.SetHeight(-4);
  big.SetHeight(-40);
  mono.Name = "Courier New";
  const char* texts[] = {"", " ", "W", "WWWWWWWWWW", "MMM mmm", " taxon_123456", "(123) Homo sapiens", "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2",
                         "\xf0\x9f\x8c\xb3 tree", "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a", "\xe2\x80\x94\xe2\x80\x94\xe2\x80\x94", "_|_|_"};
  for (const TFont* f : {&plain, &bold, &tiny, &big, &mono})
    for (const char* t : texts) {
      EXPECT_GE(TextWidthBound(*f, t), MeasuredWidth(*f, t)) << f->Name << " " << f->Height << " '" << t << "'";
      EXPECT_GE(TextWidthBound(*f, t), 0);
    }
  EXPECT_EQ(TextWidthBound(plain, ""), 0);
}

TEST(TTreeBox, LargeTreeLabelsMeasuredAsOneByOne) {
  // Enough taxa that set-up measures the names on several threads: every width is the one the
  // main thread measures for that name, kerning pairs and all.
  const int n = 20000;
  const char* parts[] = {"AVa", "To", "Wy", "LT", "ffi", "Yo", "m", "WAVE"};
  auto name = [&](int i) { return std::string(parts[i % 8]) + std::to_string(i) + parts[(i / 8) % 8]; };
  std::function<std::string(int, int)> clade = [&](int lo, int hi) {
    if (hi - lo == 1) return name(lo);
    const int mid = (lo + hi) / 2;
    return "(" + clade(lo, mid) + "," + clade(mid, hi) + ")";
  };
  auto box = Box(clade(0, n) + ";", false);
  ASSERT_EQ(box->NoOfOTUs(), n);
  const TFont& font = box->AttribList[0]->Font;
  int wrong = 0;
  for (int i = 1; i <= n; ++i) {
    const TNode* v = box->Node(i);
    if (v->LabelWidths[0] != MeasuredWidth(font, v->Name + " ") || v->LabelWidths[1] != std::abs(font.Height)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TTreeBox, DepthDecimals) {
  const struct {
    double Depth;
    int Decimals;
  } cases[] = {{0.35, 2}, {5, 1}, {12, 0}, {10, 0}, {0.09, 3}};
  for (const auto& c : cases) {
    auto box = Box("(A:" + std::to_string(c.Depth / 2) + ",B:" + std::to_string(c.Depth / 2) + ");", false);
    EXPECT_NEAR(box->GetMaxTreeDepth(), c.Depth, 1e-9);
    EXPECT_EQ(box->GetDepthDecimals(), c.Decimals) << c.Depth;
  }
}

TEST(TTreeBox, RootingCommands) {
  // midpoint on a node: the higher-numbered of the two root branches
  auto box = Box("((A:1,B:1):1,(C:1,D:1):1);", false);
  EXPECT_EQ(box->FindMidpointNode(), std::max(box->Root()->Des1->Index, box->Root()->Des2->Index));
  // a focus point beyond either end of a root branch never makes a length negative
  for (int x : {-50, 150}) {
    auto b = Box("((A:1,B:1):1,(C:1,D:1):3);", false);
    b->SetIsRooted(false);
    TNode* f = b->Root()->Des2;
    const double sum = f->BranchLength + b->Root()->Des1->BranchLength;
    b->Root()->X = 0;
    f->X = 100;
    b->FocusOnBranch(f->Index);
    b->SetFocusPoint(QPoint(x, 0));
    b->MakeRootOnFocusedBranch();
    EXPECT_GE(f->BranchLength, 0) << x;
    EXPECT_GE(b->Root()->Des1->BranchLength, 0) << x;
    EXPECT_DOUBLE_EQ(f->BranchLength + b->Root()->Des1->BranchLength, sum);
    EXPECT_TRUE(b->IsRootFocused());
  }
  // rooting by outgroup keeps every path; the outgroup goes second
  auto o = Box("(A:1,B:2,(C:3,(D:4,E:5):6):7);");
  const auto before = Paths(*o);
  o->SetOutgroup(o->FindOTUIndex("A"), true);
  o->MakeRootByOutgroup(true);
  EXPECT_EQ(o->Node(o->FindOTUIndex("A"))->Anc, o->Root());
  EXPECT_FALSE(o->IsOutgroupInFirstSubtree());
  for (const auto& [k, d] : Paths(*o)) EXPECT_NEAR(d, before.at(k), 1e-12);
  // common ancestors: of a node and its ancestor J it is J's ancestor; with the root none
  const int d = o->FindOTUIndex("D"), e = o->FindOTUIndex("E");
  const int de = o->CommonAncestorOf(d, e);
  EXPECT_EQ(o->Node(de), o->Node(d)->Anc);
  EXPECT_EQ(o->CommonAncestorOf(d, de), o->Node(de)->Anc->Index);
  EXPECT_EQ(o->CommonAncestorOf(d, o->Root()->Index), -1);
  EXPECT_EQ(o->CommonAncestorOfNames("d", "E"), de);
}

TEST(TTreeBox, SettingsCases) {
  auto box = Box("(A:1,B:2,(C:3,D:4):5);");
  box->SetTreeWidth(50);
  EXPECT_EQ(box->TreeWidth(), 80);
  box->FTopologyWidth = box->FBLenWidth = 400;
  box->SetTreeWidth(800);
  EXPECT_EQ(box->FTopologyWidth, 800);
  EXPECT_EQ(box->FBLenWidth, 800);
  box->FTopologyWidth = 200;
  box->FBLenWidth = 400;
  box->SetTreeWidth(800);
  EXPECT_EQ(box->FTopologyWidth, 400);
  EXPECT_EQ(box->FBLenWidth, 800);
  TTreeBox empty;
  empty.SetTreeWidth(1000);
  EXPECT_EQ(empty.TreeWidth(), 400);

  const int perOtu = box->PixelsPerOTU();
  box->SetPixelsPerOTU(2048);
  box->SetPixelsPerOTU(-1);
  EXPECT_EQ(box->PixelsPerOTU(), perOtu);
  box->SetPixelsPerOTU(0);
  EXPECT_EQ(box->PixelsPerOTU(), 0);
  box->SetCenterMargin(10);
  box->SetCenterMargin(90);
  EXPECT_EQ(box->CenterMargin(), 20);

  auto topo = Box("(A,B,(C,D));");
  topo->SetTreeStyle(tsRadiation);
  EXPECT_EQ(topo->TreeStyle(), tsTraditional);
  topo->SetTreeStyle(tsCircle);
  EXPECT_EQ(topo->TreeStyle(), tsCircle);
  topo->SetShowBLen(true);
  EXPECT_FALSE(topo->ShowBLen());

  box->SetScaleCaption("0.05");
  EXPECT_DOUBLE_EQ(box->ScaleLength(), 0.05);
  EXPECT_THROW(box->SetScaleCaption("0.05 u"), EOrvaError);

  // published properties by name; unknown names and bad values are refused
  box->SetPublished("ShowNodeIds", "True");
  EXPECT_TRUE(box->ShowNodeIds);
  EXPECT_EQ(*TTreeBox::Published().Read(*box, "ShowNodeIds"), "True");
  EXPECT_THROW(box->SetPublished("NoSuchProperty", "1"), EOrvaError);
  EXPECT_THROW(box->SetPublished("Radius", "wide"), EOrvaError);
  EXPECT_THROW(box->SetPublished("NoOfTrees", "3"), EOrvaError);
}

TEST(TTreeBox, TreeListsAndConsensus) {
  // one tree: no consensus, index 0 ignored
  auto one = Box("(A:1,B:2,(C:3,D:4):5);");
  EXPECT_FALSE(one->isConsensus());
  one->SetTreeIndex(0);
  EXPECT_EQ(one->TreeIndex(), 1);
  // an empty list is refused and the box stays as it was
  EXPECT_FALSE(one->SetTreeList(std::make_unique<TTreeList>(), true));
  EXPECT_EQ(one->NoOfOTUs(), 4);

  auto box = Box("(A:1,B:2,(C:3,(D:4,E:5):6):7);\n(A:1,C:2,(B:3,(D:4,E:5):6):7);\n(A:1,B:2,(C:3,(D:4,E:5):6):7);");
  ASSERT_TRUE(box->isConsensus());
  box->SetCondenseValue(30);
  box->SetTreeIndex(0);
  EXPECT_TRUE(box->ShowTopologyOnly());
  EXPECT_EQ(box->CondenseValue(), 30);  // the list trees' cut-off is kept aside
  EXPECT_EQ(box->MaxStats(), 3);
  EXPECT_EQ(box->StatsName(), "Consensus value");
  // ABC|DE is in every tree, AB|CDE in two of three (cut, not rounded)
  std::vector<int> shown;
  for (int i = box->NoOfOTUs() + 1; i < box->GetNoOfNodes(); ++i) shown.push_back(box->Node(i)->StatsPercent);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 100), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), 66), shown.end());
  box->SetTreeIndex(1);
  EXPECT_FALSE(box->ShowTopologyOnly());
  EXPECT_EQ(box->CondenseValue(), 30);

  // tree 2 is rooted at its first visit only; a user's root survives switching away and back
  box->SetTreeIndex(2);
  const int d = box->FindOTUIndex("D");
  box->MakeRootOnBranch(box->Node(d), false);
  ComputeClusterSizes(box->Root());
  const auto paths = Paths(*box);
  box->SetTreeIndex(1);
  box->SetTreeIndex(2);
  EXPECT_EQ(box->Node(d)->Anc, box->Root());
  for (const auto& [k, v] : Paths(*box)) EXPECT_NEAR(v, paths.at(k), 1e-12);
}

TEST(TTreeBox, StatsPercent) {
  auto list = Read("(A:1,B:1,((C:1,D:1):1,(E:1,F:1):1):1);");
  list->MaxStats = 200;
  TTreeBox box;
  ASSERT_TRUE(box.SetTreeList(std::move(list), false));
  const int cd = box.CommonAncestorOf(box.FindOTUIndex("C"), box.FindOTUIndex("D"));
  const int ef = box.CommonAncestorOf(box.FindOTUIndex("E"), box.FindOTUIndex("F"));
  const int a = box.FindOTUIndex("A");
  box.Node(cd)->Stats = 150;
  box.Node(ef)->Stats = 151;
  box.Node(a)->Stats = -0.5;
  box.ComputeStatsPercent();
  EXPECT_EQ(box.Node(cd)->StatsPercent, 75);
  EXPECT_EQ(box.Node(ef)->StatsPercent, 75);
  EXPECT_EQ(box.Node(a)->StatsPercent, -1);
}

TEST(TTreeBox, SubtreeAndGroupAttributes) {
  auto box = Box("(A:1,B:1,((C:1,D:1):1,(E:1,(F:1,G:1):1):1):1);", false);
  const int f = box->FindOTUIndex("F"), g = box->FindOTUIndex("G"), e = box->FindOTUIndex("E");
  const int fg = box->CommonAncestorOf(f, g);
  const int efg = box->CommonAncestorOf(e, f);
  TNodeAttrib a;
  a.Caption = "outer";
  box->SetSubtreeAttrib(a, efg);
  box->SetSubtreeAttrib(a, efg);
  EXPECT_EQ(box->TreeAttribCount(1), 1);
  a.Caption = "inner";
  box->SetSubtreeAttrib(a, fg);
  EXPECT_EQ(box->TreeAttribCount(1), 2);
  box->ClearSubtreeAttrib(efg, false);
  EXPECT_EQ(box->TreeAttribCount(1), 1);
  EXPECT_EQ(box->Node(fg)->Name, "inner");
  // re-rooting inside an attributed subtree removes its entry and its caption
  box->SetSubtreeAttrib(a, efg);
  EXPECT_EQ(box->Node(efg)->Name, "inner");
  box->MakeRootOnBranch(box->Node(f), true);
  EXPECT_EQ(box->Node(efg)->Name, "");
  EXPECT_EQ(box->Node(fg)->Name, "");  // F's own ancestor carried an entry too
  EXPECT_EQ(box->TreeAttribCount(1), 0);

  // groups: "Outgroup" marks its taxa; a taxon name differing in letter case assigns nothing
  box->SetGroupInfo({"A=Outgroup", "b=Birds", "C=Birds"});
  EXPECT_TRUE(box->IsOutgroup(box->FindOTUIndex("A")));
  EXPECT_EQ(box->Node(box->FindOTUIndex("B"))->GroupIndex, -1);
  EXPECT_EQ(box->Node(box->FindOTUIndex("C"))->GroupIndex, box->GroupAttrib.IndexOfName("Birds"));
}

TEST(TTreeBox, Calibrations) {
  auto box = Box("(A:1,B:2,(C:3,(D:4,E:5):6):7);");
  TCalibrations calibrations;
  auto used = std::make_unique<TCalibrationTime>();
  used->TaxonA = "d";
  used->TaxonB = "E";
  auto unused = std::make_unique<TCalibrationTime>();
  unused->TaxonA = "A";
  unused->TaxonB = "B";
  unused->IsSelected = false;
  auto tip = std::make_unique<TCalibrationTime>(true);
  tip->NodeName = "C";
  calibrations.Add(std::move(used));
  calibrations.Add(std::move(unused));
  calibrations.Add(std::move(tip));
  box->SetCalibrations(calibrations);
  const int de = box->CommonAncestorOf(box->FindOTUIndex("D"), box->FindOTUIndex("E"));
  EXPECT_EQ(box->CalibratedNodes(), (std::vector<int>{de, 3}));
}

TEST(TTreeBox, OutOfRangeIndexesAreIgnored) {
  auto box = Box("(A:1,B:2,(C:3,D:4):5);");
  const std::vector<std::string> before = box->DumpNodes();
  for (int i : {-1, 0, 8, 1000}) {
    TNodeMarker m{3, 5};
    box->SetNodeMarker(i, m);
    box->GetNodeMarker(i, m);
    EXPECT_EQ(m.Shape, 0) << i;
    box->SetOutgroup(i, true);
    EXPECT_FALSE(box->IsOutgroup(i));
    box->SetOTUHighlight(i, true, 0);
    box->SetHighlightFlag(i, true);
    box->CompressSubtree(i == 0 ? -1 : i);
    box->FocusOnBranch(i);
    box->FocusOnNode(i);
    int d1 = -7, d2 = -7;
    EXPECT_FALSE(box->GetChildIndexes(i, d1, d2));
    EXPECT_EQ(box->GetDescendantPairLabel(i), "");
    EXPECT_EQ(box->GetTreeSBL(i == 0 ? -1 : i), 0);
    box->SetTreeIndex(i);
    box->ClearSubtreeAttrib(i, true);
    box->OverwriteAttribDownstream(i);
    box->SetOTUName(i, "x");
  }
  EXPECT_EQ(box->GetNodeName(0), "");
  EXPECT_EQ(box->FocusedIndex(), 0);
  EXPECT_EQ(box->DumpNodes(), before);
  EXPECT_EQ(box->FindOTUIndex("nobody"), -1);
}

TEST(TNodeAndBranchInfo, Kinds) {
  auto box = Box("(A:1,B:2,(C:3,D:4):5);", false);
  EXPECT_EQ(box->BranchInfo().GetBranchType(), 0);
  EXPECT_EQ(box->NodeInfo().GetNodeType(), 0);
  // a root child of a root with a taxon child; unrooted, its length is both root branches
  TNode* inner = box->Root()->Des1->IsOTU ? box->Root()->Des2 : box->Root()->Des1;
  box->FocusOnBranch(inner->Index);
  EXPECT_EQ(box->BranchInfo().GetBranchType(), box->Root()->Des1->IsOTU || box->Root()->Des2->IsOTU ? 3 : 5);
  EXPECT_DOUBLE_EQ(box->BranchInfo().GetTotalLength(), box->Root()->Des1->BranchLength + box->Root()->Des2->BranchLength);
  box->FocusOnBranch(box->FindOTUIndex("C"));
  EXPECT_EQ(box->BranchInfo().GetBranchType(), 2);
  box->FocusOnNode(box->Root()->Index);
  EXPECT_EQ(box->NodeInfo().GetNodeType(), 6);
  auto both = Box("((A:1,B:2):1,(C:3,D:4):5);", false);
  both->FocusOnBranch(both->Root()->Des1->Index);
  EXPECT_EQ(both->BranchInfo().GetBranchType(), 5);
}

TEST(TRebuildTreeProgress, Phases) {
  TRebuildTreeProgress p;
  p.SetPhase(4);
  p.SetPhasePercent(100);
  EXPECT_EQ(p.Percent(), 47);
  p.SetPhase(13);
  p.SetPhasePercent(100);
  EXPECT_EQ(p.Percent(), 99);
  EXPECT_EQ(TRebuildTreeProgress::GetPhaseName(8), "Drawing bootstrap values...");
}

}  // namespace
}  // namespace orva
