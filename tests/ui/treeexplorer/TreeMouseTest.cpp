// The explorer under the mouse, offscreen on ape's NJ tree of woodmouse: the pointer tools armed
// and run by clicks, the popup, resizing by dragging (the 2-pixel rule, the per-style sizes, big
// trees that follow with the picture size only), the taxon search with its blue mark, and root
// selection with its buttons and question. Screenshots of the main states go to the build tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treeexplorer/TreeWindowFixture.h"
#include "tree/TNode.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TZk5PopupMenu.h"
#include "ui/treedraw/TFindDlg.h"
#include "ui/treedraw/TTreeInfoForm.h"
#include "ui/treeexplorer/MTreeResizeDrag.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TTreeActionList.h"
#include "ui/treeexplorer/TTreeViewMenus.h"
#include "ui/treeexplorer/TTreeViewTimetree.h"
#include "analysis/options/MAnalysisInfo.h"

namespace orva {
namespace {

const std::string kWoodmouseNJ = std::string(ORVA_TEST_DATA_DIR) + "/treeexplorer/woodmouse_nj.nwk";

// A balanced tree of taxa t1..tN with lengths, written to a file of Dir.
std::string Balanced(int lo, int hi) {
  // Halves the range until one taxon is left. Balanced(1, 3) gives
  // ((t1:0.1,t2:0.1):0.02,t3:0.1):0.02. lo must not exceed hi, or the recursion would not end.
  if (lo == hi) return "t" + std::to_string(lo) + ":0.1";
  const int mid = (lo + hi) / 2;
  return "(" + Balanced(lo, mid) + "," + Balanced(mid + 1, hi) + "):0.02";
}

// Joins the two halves itself instead of calling Balanced(1, n), so the root gets no branch
// length. n must be at least 2: with 1 the left half would be the empty range 1 to 0.
std::string WriteBalanced(const QString& dir, int n) {
  const std::string file = (dir + "/balanced" + QString::number(n) + ".nwk").toStdString();
  const int mid = n / 2;
  std::ofstream(file) << "(" << Balanced(1, mid) << "," << Balanced(mid + 1, n) << ");\n";
  return file;
}

// The helpers speak in viewport coordinates and send their events to the viewport of the current
// tree box, the widget that receives the mouse.
class TreeMouseTest : public testing::TreeWindowFixture {
 protected:
  // Turns a layout position into a viewport point by adding the margins and taking off the scroll
  // offset. The result holds until the next layout or scroll, so it is computed right before the
  // click.
  QPoint NodePoint(const TNode* n) {
    return QPoint(n->X + Box().GetLeftMargin() - Box().ScrollX(), n->Y + Box().GetTopMargin() - Box().ScrollY());
  }
  // The middle of the horizontal part of the branch above Node (rectangular trees).
  QPoint BranchPoint(int index) {
    // The node must have a parent, so the root cannot be asked for. With the parent at (100, 40)
    // and the node at (160, 70) the point is (130, 70): the node's own height, halfway between
    // them.
    const TNode* n = Box().Node(index);
    const QPoint a = NodePoint(n->Anc), b = NodePoint(n);
    return QPoint((a.x() + b.x()) / 2, b.y());
  }
  void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(Box().viewport(), button, {}, p); }
  void Press(QPoint p) { QTest::mousePress(Box().viewport(), Qt::LeftButton, {}, p); }
  void Release(QPoint p) { QTest::mouseRelease(Box().viewport(), Qt::LeftButton, {}, p); }
  // QTest::mouseMove cannot say which buttons are held, so the event is built by hand. sendEvent
  // returns after it was handled, so the effect can be checked on the next line.
  void Move(QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), Box().viewport()->mapToGlobal(QPointF(p)), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(Box().viewport(), &e);
  }
  void Trigger(QAction* a) {
    // A disabled QAction ignores trigger(). Enabling it first keeps the tests independent of when
    // the window last updated its actions.
    a->setEnabled(true);
    a->trigger();
  }
  // The taxa on the side of the root's second child (the outgroup of root selection).
  std::vector<std::string> TaxaBelow(const TNode* n) {
    // Collects the first child's taxa before the second's, the order in which GetOutgroupTaxa is
    // expected to list them.
    if (n->IsOTU) return {n->Name};
    auto a = TaxaBelow(n->Des1), b = TaxaBelow(n->Des2);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

};

TEST_F(TreeMouseTest, ToolsArmAndDisarmWithNothingFocused) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  struct TCase {
    QAction* Tool;
    // The cursor id expected while the tool is armed; the pointer has 0.
    int Cursor;
  };
  for (const TCase& c : {TCase{a.ActionFlip, 3}, TCase{a.ActionSwap, 2}, TCase{a.ActionRootOnBranch, 4},
                         TCase{a.ActionDisplaySeparately, 5}}) {
    SCOPED_TRACE(c.Tool->objectName().toStdString());
    // With a focused node or branch the action could run at once instead of arming, as the rooting
    // test below shows for ActionRootOnBranch.
    Box().ClearFocus();
    Trigger(c.Tool);
    EXPECT_EQ(W.CurrentTool(), c.Tool);
    EXPECT_EQ(W.TreeCursorId(), c.Cursor);
    EXPECT_TRUE(c.Tool->isChecked());
    EXPECT_FALSE(a.ActionPoint->isChecked());
    // Triggering the armed tool a second time drops it and makes the pointer current again.
    Trigger(c.Tool);
    EXPECT_EQ(W.CurrentTool(), a.ActionPoint);
    EXPECT_EQ(W.TreeCursorId(), 0);
    EXPECT_TRUE(a.ActionPoint->isChecked());
    EXPECT_FALSE(c.Tool->isChecked());
  }
  // The pointer disarms whatever is armed.
  Trigger(a.ActionSwap);
  Trigger(a.ActionPoint);
  EXPECT_EQ(W.CurrentTool(), a.ActionPoint);
  EXPECT_EQ(W.TreeCursorId(), 0);
}

TEST_F(TreeMouseTest, ArmedRootToolRootsTheClickedBranchAndStaysArmed) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  // Checked beforehand so that the click can be seen to uncheck it: a root placed by hand is no
  // longer the midpoint root.
  a.ActionRootOnMidpoint->setChecked(true);
  Trigger(a.ActionRootOnBranch);
  ASSERT_EQ(W.TreeCursorId(), 4);
  const int taxon = Box().FindOTUIndex("No1007S");
  Click(BranchPoint(taxon));
  const TNode* root = Box().Root();
  // Rooting on a taxon's branch makes the taxon a direct child of the root. Which side it lands on
  // does not matter, so both are accepted.
  const bool atTaxon = root->Des1->Index == taxon || root->Des2->Index == taxon;
  EXPECT_TRUE(atTaxon) << "the root sits on the clicked branch";
  EXPECT_FALSE(a.ActionRootOnMidpoint->isChecked());
  EXPECT_EQ(W.CurrentTool(), a.ActionRootOnBranch) << "a tool stays armed after a click";
  EXPECT_FALSE(Box().NodeFocused() || Box().BranchFocused()) << "the focus is cleared after the tool ran";
  EXPECT_FALSE(W.SessionSaved);

  // With the pointer current, the action on a focused branch roots and the pointer stays.
  Trigger(a.ActionPoint);
  const int other = Box().FindOTUIndex("No305");
  // Here the focus supplies the target, so the action runs at once and no tool is armed.
  Box().FocusOnBranch(other);
  Trigger(a.ActionRootOnBranch);
  // Fetched again because the tree was rooted anew since the last reading.
  root = Box().Root();
  EXPECT_TRUE(root->Des1->Index == other || root->Des2->Index == other);
  EXPECT_EQ(W.CurrentTool(), a.ActionPoint);
  EXPECT_TRUE(a.ActionPoint->isChecked());
  EXPECT_FALSE(a.ActionRootOnBranch->isChecked());
}

TEST_F(TreeMouseTest, FlipAndSwapToolsChangeTheClickedSubtreeOnly) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  const int inner = Box().CommonAncestorOfNames("No304", "No0913S");
  // Taxa have the lowest numbers, so a number above their count proves that an internal node with
  // two children was found.
  ASSERT_GT(inner, Box().NoOfOTUs());
  // The index is kept, not the side, so that the same child can be recognised after the swap on
  // the other side.
  const int d1 = Box().Node(inner)->Des1->Index;
  // Turned on so that the swap can be seen to turn it off, since swapping by hand changes the
  // order that balancing gave.
  a.ActionBalancedTree->setChecked(true);
  Trigger(a.ActionSwap);
  Click(NodePoint(Box().Node(inner)));
  EXPECT_EQ(Box().Node(inner)->Des2->Index, d1) << "the two subtrees swapped";
  EXPECT_FALSE(a.ActionBalancedTree->isChecked());
  EXPECT_EQ(W.CurrentTool(), a.ActionSwap);
  EXPECT_TRUE(a.ActionSwap->isChecked());
}

// The compress tool armed with nothing focused compresses the node clicked next; another tool
// disarms it.
TEST_F(TreeMouseTest, ArmedCompressToolCompressesTheClickedNode) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  const int inner = Box().CommonAncestorOfNames("No304", "No0913S");
  Box().ClearFocus();
  Trigger(a.ActionCompress);
  // Compressing shows itself in the box's CursorMode, where the other tools are read from the
  // window's TreeCursorId.
  ASSERT_EQ(Box().CursorMode(), TTreeViewForm::kCompressCursorMode);
  Click(NodePoint(Box().Node(inner)));
  TNodeAttrib attrib;
  ASSERT_TRUE(Box().GetSubtreeAttrib(attrib, inner));
  EXPECT_TRUE(attrib.Compressed);
  // Without a focus the flip is armed and not carried out. Arming it must also take the box out of
  // its compress mode.
  Box().ClearFocus();
  Trigger(a.ActionFlip);
  EXPECT_EQ(Box().CursorMode(), 0);
  EXPECT_FALSE(a.ActionCompress->isChecked());
  EXPECT_EQ(W.CurrentTool(), a.ActionFlip);
}

TEST_F(TreeMouseTest, ArmedSubtreeToolOpensTheClickedSubtreeInAWindow) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  Trigger(a.ActionDisplaySeparately);
  ASSERT_EQ(W.TreeCursorId(), 5);
  // A taxon gives no window.
  Click(BranchPoint(Box().FindOTUIndex("No305")));
  EXPECT_TRUE(W.findChildren<TTreeViewForm*>().isEmpty());
  const int inner = Box().CommonAncestorOfNames("No304", "No0913S");
  // Only enabled here, not triggered: a second trigger would disarm the tool that the click needs.
  a.ActionDisplaySeparately->setEnabled(true);
  Click(NodePoint(Box().Node(inner)));
  // The new window is a child of W, which is how it is found. It holds the clicked subtree alone,
  // the two taxa No304 and No0913S.
  const QList<TTreeViewForm*> windows = W.findChildren<TTreeViewForm*>();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0]->OriTree()->NoOfOTUs(), 2);
  EXPECT_EQ(W.CurrentTool(), a.ActionDisplaySeparately) << "the tool stays armed";
  windows[0]->close();
}

TEST_F(TreeMouseTest, RightButtonFocusesAndShowsTheTreePopup) {
  Open(kWoodmouseNJ);
  const int inner = Box().CommonAncestorOfNames("No304", "No0913S");
  Click(NodePoint(Box().Node(inner)), Qt::RightButton);
  EXPECT_TRUE(Box().NodeFocused());
  EXPECT_EQ(Box().FocusedIndex(), inner);
  ASSERT_TRUE(W.Menus()->DrawnTreePopup);
  EXPECT_TRUE(W.Menus()->DrawnTreePopup->isVisible());
  // The next press closes it.
  Press(QPoint(3, 3));
  Release(QPoint(3, 3));
  EXPECT_FALSE(W.Menus()->DrawnTreePopup->isVisible());
}

TEST_F(TreeMouseTest, PointerClickTurnsTheInformationWindowToTheBranchPage) {
  Open(kWoodmouseNJ);
  W.TreeInfoForm()->show();
  // Starts from another page, so that the branch page found afterwards must come from the click.
  W.TreeInfoForm()->SetActivePage(tipGeneral);
  Click(BranchPoint(Box().FindOTUIndex("No305")));
  ASSERT_TRUE(Box().BranchFocused());
  EXPECT_EQ(W.TreeInfoForm()->ActivePage(), tipBranch);
  W.TreeInfoForm()->hide();
}

TEST(TreeResizeDrag, TwoPixelRule) {
  // Measured from (100, 100), a move is ignored while both offsets lie between -2 and 1. So (98,
  // 98) is ignored but (102, 100) is handled, and one axis outside the range is enough.
  struct TCase {
    int X, Y;
    bool Ignored;
  } const cases[] = {{100, 100, true}, {101, 100, true}, {102, 100, false}, {100, 102, false}, {99, 99, true},
                     {98, 98, true},   {97, 100, false}, {100, 97, false},  {101, 101, true}};
  for (const TCase& c : cases) EXPECT_EQ(ResizeMoveIgnored(100, 100, c.X, c.Y), c.Ignored) << c.X << "," << c.Y;
}

TEST(TreeResizeDrag, SizesOfEachStyle) {
  // The state at the press from which the steps below are computed. In the traditional style a row
  // changes by a quarter of the vertical distance: 8 up gives 10 - 2 = 8, 3 down gives 10 + 0, and
  // 100 up would give -15 and is held at 1. The width follows the horizontal distance. The circle
  // adds both distances to its radius, 30 - 10 - 10 = 10, and the radiation style adds both to its
  // width, 400 + 20 + 10 = 430.
  TResizeDragStart s;
  s.X = 200;
  s.Y = 300;
  s.PixelsPerOTU = 10;
  s.TreeWidth = 400;
  s.Radius = 30;
  struct TCase {
    TTreeStyle Style;
    int X, Y;
    bool Down;
    // These say which sizes the step sets at all. Where one is false, the number in the table is
    // not compared.
    bool SetPPO, SetWidth, SetRadius;
    int PPO, Width, Radius;
  } const cases[] = {
      {tsTraditional, 200, 292, true, true, true, false, 8, 400, 0},     // 8 up: 2 rows fewer
      {tsTraditional, 210, 303, true, true, true, false, 10, 410, 0},    // 3 down: less than a row
      {tsTraditional, 200, 340, true, true, true, false, 20, 400, 0},    // 40 down
      {tsTraditional, 200, 200, true, true, true, false, 1, 400, 0},     // never below 1
      {tsTraditional, 150, 300, false, false, false, false, 0, 0, 0},    // button up: nothing
      {tsCircle, 190, 290, true, false, false, true, 0, 0, 10},          // both distances shrink it
      {tsCircle, 185, 285, true, false, false, false, 0, 0, 0},          // 0: not applied
      {tsCircle, 150, 250, true, false, false, false, 0, 0, 0},          // negative: not applied
      {tsRadiation, 220, 310, true, false, true, false, 0, 430, 0},
  };
  for (const TCase& c : cases) {
    const TResizeDragStep r = ResizeDragStep(c.Style, s, c.X, c.Y, c.Down);
    SCOPED_TRACE(std::to_string(c.Style) + " " + std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ(r.SetPixelsPerOTU, c.SetPPO);
    EXPECT_EQ(r.SetTreeWidth, c.SetWidth);
    EXPECT_EQ(r.SetRadius, c.SetRadius);
    if (c.SetPPO) {
      EXPECT_EQ(r.PixelsPerOTU, c.PPO);
    }
    if (c.SetWidth) {
      EXPECT_EQ(r.TreeWidth, c.Width);
    }
    if (c.SetRadius) {
      EXPECT_EQ(r.Radius, c.Radius);
    }
  }
}

TEST_F(TreeMouseTest, DraggingInResizeModeFollowsThePointer) {
  Open(kWoodmouseNJ);
  TTreeActionList& a = *W.TreeActionList();
  // A known row height to start from, so that the expected heights follow from the distances
  // alone.
  Box().SetPixelsPerOTU(20);
  Box().RefreshTree();
  Trigger(a.ActionResize);
  ASSERT_EQ(W.ResizeImageIndex(), 151);
  EXPECT_FALSE(Box().ShowSelection);
  EXPECT_EQ(Box().viewport()->cursor().shape(), Qt::SizeFDiagCursor);
  const QPoint p(300, 300);
  // Read after the layout and before the press, as the base of the width checks.
  const int width = Box().TreeWidth();
  Press(p);
  ASSERT_TRUE(W.Dragging());
  EXPECT_TRUE(W.OperationInProgress());
  Move(p + QPoint(1, 0));
  EXPECT_EQ(Box().TreeWidth(), width) << "1 pixel is ignored";
  Move(p + QPoint(1, 1));
  EXPECT_EQ(Box().PixelsPerOTU(), 20);
  Move(p + QPoint(2, 0));
  EXPECT_NEAR(Box().TreeWidth(), width + 2, 1) << "2 pixels to the right are handled (the layout rounds the width)";
  Move(p + QPoint(2, 2));
  EXPECT_EQ(Box().PixelsPerOTU(), 20) << "2 down: less than a row";
  // Distances count from the press and not from the last move: 8 above the starting point gives 20
  // - 8 / 4 = 18, although the pointer came from 2 below it.
  Move(p + QPoint(2, -8));
  EXPECT_EQ(Box().PixelsPerOTU(), 18) << "8 up: 2 rows fewer";
  testing::SaveScreenshot(&W, "treemouse_resize_mode");
  // 200 / 4 = 50 would take more than the 20 pixels there are, so the lower limit applies.
  Move(p + QPoint(2, -200));
  EXPECT_EQ(Box().PixelsPerOTU(), 1) << "never below 1";
  Release(p + QPoint(2, -200));
  EXPECT_FALSE(W.Dragging());
  EXPECT_FALSE(W.OperationInProgress());
  EXPECT_EQ(W.ResizeImageIndex(), 152) << "one drag ends resize mode";
  EXPECT_TRUE(Box().ShowSelection);
  EXPECT_TRUE(Box().AutoSize);
  EXPECT_FALSE(Box().Resizing());
}

TEST_F(TreeMouseTest, CircleRadiusNeverBecomesZeroOrLess) {
  Open(kWoodmouseNJ);
  W.TreeActionList()->ActionCircular->setEnabled(true);
  W.TreeActionList()->ActionCircular->trigger();
  ASSERT_EQ(Box().TreeStyle(), tsCircle);
  // The radius at the press is the base of all moves: 40 - 10 - 10 = 20, then 40 - 20 - 20 = 0 and
  // 40 - 40 - 30 = -30, both refused, so 20 stays.
  Box().Radius = 40;
  Trigger(W.TreeActionList()->ActionResize);
  const QPoint p(400, 400);
  Press(p);
  Move(p + QPoint(-10, -10));
  EXPECT_EQ(Box().Radius, 20);
  Move(p + QPoint(-20, -20));
  EXPECT_EQ(Box().Radius, 20) << "a radius of 0 is not applied";
  Move(p + QPoint(-40, -30));
  EXPECT_EQ(Box().Radius, 20) << "a negative radius is not applied";
  // A refused step does no lasting harm: the next valid one again starts from 40 and gives 40 + 30
  // = 70, not 20 + 30.
  Move(p + QPoint(30, 0));
  EXPECT_EQ(Box().Radius, 70);
  Release(p + QPoint(30, 0));
}

TEST_F(TreeMouseTest, BigTreesFollowWithThePictureSizeAndRedrawOnceAtTheEnd) {
  // 1000 taxa is the smallest number that counts as big here; the next test shows 999 still
  // redrawing at each handled move.
  Open(WriteBalanced(Dir.path(), 1000));
  ASSERT_EQ(Box().NoOfOTUs(), 1000);
  Box().SetPixelsPerOTU(20);
  Box().RefreshTree();
  int rebuilds = 0;
  // The window's own handler is kept and called from the counting one, so the box goes on working
  // as usual while the redraws are counted.
  const auto kept = Box().OnRebuildStart;
  Box().OnRebuildStart = [&] {
    ++rebuilds;
    if (kept) kept();
  };
  Trigger(W.TreeActionList()->ActionResize);
  const QPoint p(300, 300);
  Press(p);
  // Taken after the press, so that a smaller height below can come from the moves alone.
  const int height = Box().VirtualHeight();
  Move(p + QPoint(0, -40));
  Move(p + QPoint(10, -41));
  // The last move is 42 up; 42 / 4 is cut to 10, so the rows end at 20 - 10 = 10 pixels, as after
  // the first move of 40.
  Move(p + QPoint(20, -42));
  EXPECT_EQ(Box().PixelsPerOTU(), 10);
  EXPECT_LT(Box().VirtualHeight(), height) << "the picture's size follows";
  EXPECT_EQ(rebuilds, 0) << "no full redraw while dragging";
  Release(p + QPoint(20, -42));
  EXPECT_EQ(rebuilds, 1) << "one full redraw at the end";
}

TEST_F(TreeMouseTest, SmallerTreesRedrawAtEveryHandledMove) {
  Open(WriteBalanced(Dir.path(), 999));
  // Counting begins after the tree was opened, so the drawing done by the opening is not included.
  int rebuilds = 0;
  const auto kept = Box().OnRebuildStart;
  Box().OnRebuildStart = [&] {
    ++rebuilds;
    kept();
  };
  Trigger(W.TreeActionList()->ActionResize);
  const QPoint p(300, 300);
  Press(p);
  Move(p + QPoint(0, -40));
  Move(p + QPoint(10, -41));
  // Checked before the release, so that a redraw at the end of the drag cannot be mistaken for one
  // made by a move. Both moves go beyond the ignored range and give one redraw each.
  EXPECT_EQ(rebuilds, 2);
  Release(p + QPoint(10, -41));
}

TEST_F(TreeMouseTest, FoundTaxaScrollIntoViewAndTheBlueMarkMoves) {
  Open(WriteBalanced(Dir.path(), 200));
  // 200 rows of 30 pixels make a picture of about 6000 pixels, far taller than the window, so
  // finding t150 has to scroll.
  Box().SetPixelsPerOTU(30);
  Box().RefreshTree();
  const QPoint scroll(Box().ScrollX(), Box().ScrollY());
  W.FindAndShowTaxon("nobody", true);
  EXPECT_EQ(QPoint(Box().ScrollX(), Box().ScrollY()), scroll) << "a missing name changes nothing";
  EXPECT_TRUE(W.LastSearchedName().empty());
  EXPECT_FALSE(Box().NodeFocused() || Box().BranchFocused());

  const int t150 = Box().FindOTUIndex("t150"), t3 = Box().FindOTUIndex("t3");
  W.FindAndShowTaxon("t150", true);
  const TNode* n150 = Box().Node(t150);
  EXPECT_TRUE(n150->IsHighlighted);
  // TColor keeps blue in the highest of its three bytes, so this value is blue and not red.
  EXPECT_EQ(n150->HighlightColor, TColor(0xFF0000));
  EXPECT_EQ(W.LastSearchedName(), "t150");
  QRect r;
  Box().GetOTUNamePosition(t150, r);
  // The rectangle is in picture coordinates, so it is compared with the part of the picture from
  // ScrollY on and not with 0.
  EXPECT_GE(r.top(), Box().ScrollY());
  EXPECT_LT(r.top(), Box().ScrollY() + Box().ClientHeight()) << "the name is in view";
  QApplication::processEvents();
  testing::SaveScreenshot(&W, "treemouse_found_taxon");

  W.FindAndShowTaxon("t3", true);
  EXPECT_FALSE(Box().Node(t150)->IsHighlighted) << "the first loses its blue";
  EXPECT_TRUE(Box().Node(t3)->IsHighlighted);
  // The result tells whether there was a mark to take away: true the first time, false once it is
  // gone.
  EXPECT_TRUE(W.ClearSearchHighlight());
  EXPECT_FALSE(Box().Node(t3)->IsHighlighted);
  EXPECT_FALSE(W.ClearSearchHighlight());

  // Without highlight only the view moves.
  W.FindAndShowTaxon("t150", false);
  EXPECT_FALSE(Box().Node(t150)->IsHighlighted);

  // By node index (go to node), an internal node too.
  W.ShowTaxonAtIndex(t3, true);
  EXPECT_TRUE(Box().Node(t3)->IsHighlighted);
  EXPECT_EQ(Box().FocusedIndex(), t3);
  // Near the end of the node numbers and so far above the 200 taxa, which makes it an internal
  // node.
  const int inner = Box().GetNoOfNodes() - 5;
  W.ShowTaxonAtIndex(inner, true);
  EXPECT_FALSE(Box().Node(t3)->IsHighlighted);
  EXPECT_EQ(Box().FocusedIndex(), inner);
  // -1 is no node, and such a call must leave the focus where it was.
  W.ShowTaxonAtIndex(-1, true);
  EXPECT_EQ(Box().FocusedIndex(), inner);

  // ScrollToNode (the event search): half of the node's position, only for nodes of the tree.
  W.ScrollToNode(0);
  const QPoint kept(Box().ScrollX(), Box().ScrollY());
  W.ScrollToNode(Box().GetNoOfNodes() + 1);
  EXPECT_EQ(QPoint(Box().ScrollX(), Box().ScrollY()), kept);
  const TNode* deep = Box().Node(t150);
  W.ScrollToNode(t150);
  // Half of the node's position with the margin, so Y 4400 and a margin of 20 give 2210. The
  // expected value is capped at the lowest scroll position, where the end of the picture meets the
  // bottom of the view.
  const int wantedY = (deep->Y + Box().GetTopMargin()) / 2;
  EXPECT_EQ(Box().ScrollY(), std::min(wantedY, Box().VirtualHeight() - Box().ClientHeight()));
}

TEST_F(TreeMouseTest, FindActionOpensTheDialogOnTheCurrentBox) {
  Open(kWoodmouseNJ);
  Trigger(W.TreeActionList()->ActionFindTaxaName);
  ASSERT_NE(W.FindDlg(), nullptr);
  EXPECT_TRUE(W.FindDlg()->isVisible());
  // A modeless dialog lets the trigger return at once and leaves the tree usable while it is open.
  EXPECT_FALSE(W.FindDlg()->isModal());
  EXPECT_EQ(W.FindDlg()->Tree(), W.CurrentTree());
  W.FindDlg()->hide();
}

TEST_F(TreeMouseTest, RootSelectionRootsByClickAndAsksBeforeClosing) {
  Open(kWoodmouseNJ);
  // Mode 0 asks for confirmation before it closes the window; mode 1, used in the next test,
  // starts the gene duplication search instead.
  W.EnterRootSelectionMode(0);
  TTreeActionList& a = *W.TreeActionList();
  EXPECT_TRUE(W.RootSelectionMode);
  ASSERT_NE(W.RootSelectionLabel(), nullptr);
  EXPECT_EQ(W.RootSelectionLabel()->text().toStdString(),
            "Click on a branch or node in the tree to set the root at that position.");
  EXPECT_EQ(W.RootSelectionLabel()->pos(), QPoint(5, 5));
  ASSERT_NE(W.RootSelectionButton(0), nullptr);
  ASSERT_NE(W.RootSelectionButton(1), nullptr);
  EXPECT_EQ(W.RootSelectionButton(1)->x(), W.RootSelectionButton(0)->x() + W.RootSelectionButton(0)->width() + 4);
  EXPECT_EQ(W.CurrentTool(), a.ActionRootOnBranch);
  EXPECT_EQ(W.TreeCursorId(), 4);
  // Entering the mode also switches to a balanced topology without branch lengths and closes off
  // the compute menu.
  EXPECT_TRUE(a.ActionBalancedTree->isChecked());
  EXPECT_TRUE(Box().ShowTopologyOnly());
  EXPECT_FALSE(Box().ShowBLen());
  EXPECT_FALSE(W.Menus()->ComputeMenu->menuAction()->isEnabled());
  W.UpdateActionsNow();

  const int taxon = Box().FindOTUIndex("No1007S");
  // The point is computed after the mode was entered, because the change to topology only moved
  // the branches.
  Click(BranchPoint(taxon));
  const TNode* root = Box().Root();
  ASSERT_TRUE(root->Des1->Index == taxon || root->Des2->Index == taxon);
  std::vector<std::string> outgroup;
  W.GetOutgroupTaxa(outgroup);
  // The outgroup is whatever lies below the root's second child, so it changes with each click
  // that moves the root.
  EXPECT_EQ(outgroup, TaxaBelow(root->Des2));
  QApplication::processEvents();
  testing::SaveScreenshot(&W, "treemouse_root_selection");

  // No must leave everything open, with ModalResult still 0 so that a caller sees no decision. Yes
  // on the same button then closes the window with mrOk.
  Dialogs.Answers = {mrNo};
  QTest::mouseClick(W.RootSelectionButton(0), Qt::LeftButton);
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text,
            "Please confirm: the tree is correctly rooted with the outgroup displayed (drawn in red) at the lower part "
            "of the Tree Explorer window");
  EXPECT_TRUE(W.isVisible()) << "No keeps the window open for another click";
  EXPECT_EQ(W.ModalResult, 0);
  Dialogs.Answers = {mrYes};
  QTest::mouseClick(W.RootSelectionButton(0), Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
  EXPECT_EQ(W.ModalResult, mrOk);
}

TEST_F(TreeMouseTest, RootSelectionForGeneDuplicationsLaunchesTheSearch) {
  // A wizard that only counts its starts stands in for the gene-duplication wizard.
  struct TCountingWizard final : IExplorerGeneDupWizard {
    // Points to the test's own counter, because the wizard is handed to the window and the test
    // keeps no hold on it.
    int* Starts;
    explicit TCountingWizard(int* starts) : Starts(starts) {}
    void Start(std::unique_ptr<TAnalysisInfo>, TTreeViewForm&, int, std::function<void()>) override { ++*Starts; }
  };
  int starts = 0;
  TExplorerGeneDupWizardMaker previous =
      SetExplorerGeneDupWizardMaker([&starts](TTreeViewForm&) { return std::make_unique<TCountingWizard>(&starts); });
  // Puts the previous maker back on each way out of the test, a failed ASSERT included. It refers
  // to previous, which was declared earlier and is therefore destroyed later.
  struct TRestore {
    TExplorerGeneDupWizardMaker& Maker;
    ~TRestore() { SetExplorerGeneDupWizardMaker(std::move(Maker)); }
  } restore{previous};
  Open(kWoodmouseNJ);
  W.EnterRootSelectionMode(1);
  // Connected before the click, since a spy does not see signals sent earlier.
  QSignalSpy launched(W.TreeActionList()->ActionLaunchGeneDupsSearch, &QAction::triggered);
  W.TreeActionList()->ActionLaunchGeneDupsSearch->setEnabled(true);
  QTest::mouseClick(W.RootSelectionButton(0), Qt::LeftButton);
  EXPECT_EQ(launched.count(), 1);
  EXPECT_EQ(starts, 1);
  // In this mode the first button goes straight to the search, without the confirmation of mode 0.
  EXPECT_TRUE(Dialogs.Shown.empty());
  // The second button quits.
  QTest::mouseClick(W.RootSelectionButton(1), Qt::LeftButton);
  EXPECT_FALSE(W.isVisible());
}

}  // namespace
}  // namespace orva
