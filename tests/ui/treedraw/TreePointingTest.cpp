// Pointing at the tree, driven offscreen: clicks on what is drawn in every tree and branch style,
// the tolerances, the keyboard walk, the focus mark in the painting, the in-place name editor,
// the taxon search, event stepping, the caption values and the lookups' bad indexes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <map>
#include <random>

#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeList.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

// One recorded shape. The pen is held by value, so the mark keeps the pen as it was at the moment
// of drawing, whatever the canvas pen becomes afterwards.
struct TMark {
  std::string Kind;  // "polygon", "line", "arc", "bezier"
  // For an arc these are two corners of its bounding box, not points on the curve.
  std::vector<QPoint> Points;
  TPen Pen;
};

// Keeps every shape with its pen, so that the focus mark (drawn in not-xor) can be found.
class TShapeRecorder : public TAbstractTreeRenderer {
 public:
  using TAbstractTreeRenderer::TAbstractTreeRenderer;
  std::vector<TMark> Log;
  // Text, images, ellipses and rectangles leave no entry in Log, so a test can find only lines,
  // polygons, beziers and arcs.
  void TextOut(int, int, const std::string&, int) override {}
  void Polyline(const std::vector<QPoint>& p) override { Log.push_back({"line", p, Canvas()->Pen}); }
  void Polygon(const std::vector<QPoint>& p) override { Log.push_back({"polygon", p, Canvas()->Pen}); }
  // A filled polygon is logged under the same kind as an outlined one; Log cannot tell the two
  // apart.
  void FillPolygon(const std::vector<QPoint>& p) override { Polygon(p); }
  void PolyBezier(const std::vector<QPoint>& p, int n, bool, bool) override {
    // The first n points count, not the size of p. The iterator arithmetic is unchecked, so p must
    // hold at least n points.
    Log.push_back({"bezier", std::vector<QPoint>(p.begin(), p.begin() + n), Canvas()->Pen});
  }
  void Draw(int, int, const QImage&) override {}
  void Arc(int l, int t, int r, int b, int, int) override { Log.push_back({"arc", {QPoint(l, t), QPoint(r, b)}, Canvas()->Pen}); }
  void Ellipse(const QRect&) override {}
  void Rectangle(int, int, int, double, bool) override {}
  // Picks the shapes drawn with a not-xor pen. The pointers lead into Log, so they die with the
  // recorder, and the next PaintRecorded replaces the recorder. Take the marks again after each
  // paint.
  std::vector<const TMark*> Marks() const {
    std::vector<const TMark*> r;
    for (const TMark& m : Log)
      if (m.Pen.Mode == pmNotXor) r.push_back(&m);
    return r;
  }
};

// A tree box whose using declarations give the tests direct access to hit testing, margins,
// renderers and painting, plus helpers that paint into a recorder and turn node positions into
// client points.
struct TPointBox : TTreeBox {
  using TTreeBox::BranchHitAt;
  using TTreeBox::ScrollRowHeight;
  using TTreeBox::CurvedBranchEnds;
  using TTreeBox::FDrawingTarget;
  using TTreeBox::FHitGridFromTaxa;
  using TTreeBox::FindNameAt;
  using TTreeBox::FIsResizing;
  using TTreeBox::FLeftMargin;
  using TTreeBox::FRadialOrigin;
  using TTreeBox::FRenderer;
  using TTreeBox::FRenderers;
  using TTreeBox::FTopMargin;
  using TTreeBox::NodeHitAt;
  using TTreeBox::PaintArea;
  TPointBox() { FIsResizing = true; }
  // A paint of the whole view through a recorder (the screen target and the two others).
  TShapeRecorder& PaintRecorded() {
    // New recorders on each call mean that Log holds exactly one paint. References and mark
    // pointers from an earlier call dangle from here on.
    for (auto& r : FRenderers) r = std::make_unique<TShapeRecorder>(&Canvas());
    // FRenderer still points at a renderer destroyed by the loop above, so it has to be set again
    // before painting. FDrawingTarget is the index, so SetDrawingTarget decides which recorder
    // receives the shapes.
    FRenderer = FRenderers[FDrawingTarget].get();
    // The image serves as a paint device of the viewport's size; its pixels are not initialised
    // and not read. What the tests examine is the recorder's Log.
    QImage view(viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&view);
    PaintArea(painter, view.rect());
    // The cast holds because each entry of FRenderers was replaced by a TShapeRecorder above.
    return static_cast<TShapeRecorder&>(*FRenderer);
  }
  // Turns a node's picture position into a client point: the margin is added and the scroll taken
  // off. With X = 100, a margin of 10 and a scroll of 30 the point is at 80. A point taken before
  // a scroll or a new layout no longer fits afterwards.
  QPoint NodePoint(const TNode* n) const { return QPoint(n->X + FLeftMargin - ScrollX(), n->Y + FTopMargin - ScrollY()); }
  QPoint NodePoint(int index) const { return NodePoint(Node(index)); }
};

// Builds a shown box with the tree loaded and laid out, ready for clicks. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value; a bad Newick text therefore
// fails the test, but execution goes on.
std::unique_ptr<TPointBox> MakeBox(const std::string& newick, QSize size = QSize(900, 700)) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  auto box = std::make_unique<TPointBox>();
  box->resize(size);
  box->show();
  // The list moves into the box here. Tests reach it through TreeList() from then on.
  EXPECT_TRUE(box->SetTreeList(std::move(list), false)) << newick;
  box->RefreshTree();
  return box;
}

// Six taxa with tips at unequal distances from the root: Homo 0.5, Pan 0.7, Gorilla 0.8, Pongo
// 1.0, Macaca 0.6 and Papio 1.1. The root separates Homo and Pan from the other four.
const char* const kTree = "((Homo:0.3,Pan:0.5):0.2,((Gorilla:0.2,Pongo:0.4):0.3,(Macaca:0.1,Papio:0.6):0.2):0.3);";
// Going down from the root, A is reached through first children alone, five steps in a row; this
// gives the curved topology style a long chain.
const char* const kChain = "(((((A:1,B:1):1,C:1):1,D:1):1,E:1):1,(F:1,G:1):1);";

struct TStyleCase {
  const char* Name;
  TTreeStyle Tree;
  TBranchStyle Branch;
  // Besides switching the lengths off, this tells the tests which taxa exist: where it is set they
  // look up B instead of Homo or Gorilla. A row with true here needs a tree that has a taxon B.
  bool Topology;
  const char* Newick;
};

// One row for each way of drawing. The path helper below looks at the tree style first, so in the
// radiation and circle rows the branch style has no influence on the expected path.
const TStyleCase kStyles[] = {
    {"rectangular", tsTraditional, bsRectangular, false, kTree},
    {"curved", tsTraditional, bsCurved, false, kTree},
    {"curved_topology", tsTraditional, bsCurved, true, kChain},
    {"straight", tsTraditional, bsStraight, false, kTree},
    {"radiation", tsRadiation, bsRectangular, false, kTree},
    {"circle", tsCircle, bsRectangular, false, kTree},
};

// The layout is refreshed once all three settings are in place, so that node positions read by the
// caller belong to the final style.
std::unique_ptr<TPointBox> StyledBox(const TStyleCase& c) {
  auto box = MakeBox(c.Newick);
  box->SetTreeStyle(c.Tree);
  box->SetBranchStyle(c.Branch);
  box->SetShowTopologyOnly(c.Topology);
  box->RefreshTree();
  return box;
}

// The tests' own rule for which nodes a click can focus: visible internal nodes that do not
// coincide with their ancestor. In a circle the radius decides, because a node and its ancestor
// can stand at different angles, and so at different points, even when the branch between them has
// no length.
bool FocusableNode(const TPointBox& box, const TNode* n) {
  if (n->IsOTU || n->IsHidden) return false;
  if (!n->Anc) return true;
  return box.TreeStyle() == tsCircle ? n->Radius != n->Anc->Radius : n->X != n->Anc->X || n->Y != n->Anc->Y;
}

// The point at fraction t from a to b, rounded to whole pixels: t = 0.25 between (0, 0) and (40,
// 20) gives (10, 5).
QPoint Lerp(QPoint a, QPoint b, double t) { return QPoint(Rnd(a.x() + t * (b.x() - a.x())), Rnd(a.y() + t * (b.y() - a.y()))); }

// The point at t on the cubic curve whose four control points start at p[k]; p must reach to k +
// 3. The weights add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. The lambda takes an
// accessor so that x and y share the formula.
QPoint Bezier(const std::vector<QPoint>& p, std::size_t k, double t) {
  const double u = 1 - t;
  auto c = [&](auto get) {
    return u * u * u * get(p[k]) + 3 * u * u * t * get(p[k + 1]) + 3 * u * t * t * get(p[k + 2]) + t * t * t * get(p[k + 3]);
  };
  return QPoint(Rnd(c([](QPoint q) { return double(q.x()); })), Rnd(c([](QPoint q) { return double(q.y()); })));
}

// The branch above N as the screen painting drew it, as a polyline in client coordinates.
std::vector<QPoint> DrawnBranchPath(TPointBox& box, const TNode* n, const TShapeRecorder& drawn) {
  // N must have an ancestor, since n->Anc is dereferenced here without a test; the caller leaves
  // out the root.
  const QPoint np = box.NodePoint(n), ap = box.NodePoint(n->Anc);
  if (box.TreeStyle() == tsCircle) {
    // The radial part of the branch: back from the node along its own angle to the ancestor's
    // radius. Screen y grows downwards, hence the plus sign for the sine. With r = 40 and angle 0
    // the path starts 40 pixels left of the node. The arc at the ancestor's radius is not part of
    // the path.
    const double r = n->Radius - n->Anc->Radius;
    return {QPoint(np.x() - Rnd(r * std::cos(n->Angle)), np.y() + Rnd(r * std::sin(n->Angle))), np};
  }
  if (box.TreeStyle() == tsRadiation || box.BranchStyle() == bsStraight) return {ap, np};
  // In the rectangular style the horizontal piece in the node's own row stands for the branch; the
  // vertical line at the ancestor's x is left out.
  if (box.BranchStyle() == bsRectangular) return {QPoint(ap.x(), np.y()), np};
  const TNode* from = nullptr;
  const TNode* to = nullptr;
  // The box itself names the two nodes between which the curve runs, so this helper does not
  // assume that they are N and its ancestor. Both have to be set, as they are dereferenced right
  // after.
  box.CurvedBranchEnds(n, from, to);
  const QPoint p0 = box.NodePoint(from), p1 = box.NodePoint(to);
  // The curve is found by its exact end pixels. This works as long as the view was neither
  // scrolled nor laid out again since the recording, because the log holds old client points while
  // NodePoint computes current ones.
  for (const TMark& m : drawn.Log)
    if (m.Kind == "bezier" && m.Points.front() == p0 && m.Points.back() == p1) {
      std::vector<QPoint> pts;
      // Joined cubic pieces share their end points, so the step is 3: seven points give pieces at
      // k = 0 and k = 3. Four samples from each piece and the closing p1 make a path of nine
      // points.
      for (std::size_t k = 0; k + 3 < m.Points.size(); k += 3)
        for (double t : {0.0, 0.25, 0.5, 0.75}) pts.push_back(Bezier(m.Points, k, t));
      pts.push_back(p1);
      return pts;
    }
  return {p0, p1};  // drawn as a line
}

// Distance from p to the nearest point of the segment, found by projecting p and clamping to the
// ends. For p = (5, 3) and a segment from (0, 0) to (4, 0), t = 20/16 is cut to 1 and the result
// is hypot(1, 3), about 3.16. A segment without length counts as the point a, which avoids
// dividing by zero.
double SegmentDistance(QPointF p, QPointF a, QPointF b) {
  const QPointF v = b - a;
  const double len2 = QPointF::dotProduct(v, v);
  const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, v) / len2, 0.0, 1.0) : 0.0;
  const QPointF f = a + t * v;
  return std::hypot(p.x() - f.x(), p.y() - f.y());
}

// The least distance to the pieces of the path. A single point is measured directly, and an empty
// path gives 1e18, which fails any comparison with a tolerance.
double PathDistance(QPoint p, const std::vector<QPoint>& path) {
  double best = 1e18;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) best = std::min(best, SegmentDistance(p, path[k], path[k + 1]));
  return path.size() == 1 ? std::hypot(p.x() - path[0].x(), p.y() - path[0].y()) : best;
}

double Dist(QPoint a, QPoint b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// ---- clicks on what is drawn ----

TEST(TreePointing, ClicksFocusWhatIsDrawnInEveryStyle) {
  for (const TStyleCase& c : kStyles) {
    SCOPED_TRACE(c.Name);
    auto box = StyledBox(c);
    // One recording serves the whole pass: the reference stays valid because PaintRecorded is not
    // called again for this box.
    const TShapeRecorder& drawn = box->PaintRecorded();
    int nodes = 0, branches = 0;
    std::vector<QPoint> internal;
    // Indexes count from 1 with the taxa first, so the internal nodes start at NoOfOTUs() + 1.
    for (int i = box->NoOfOTUs() + 1; i <= box->GetNoOfNodes(); ++i)
      if (FocusableNode(*box, box->Node(i))) internal.push_back(box->NodePoint(i));
    for (int i = box->NoOfOTUs() + 1; i <= box->GetNoOfNodes(); ++i) {
      if (!FocusableNode(*box, box->Node(i))) continue;
      // The focus is not cleared between these clicks, so each one also has to take the focus over
      // from the node before.
      QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->NodePoint(i));
      EXPECT_TRUE(box->NodeFocused()) << "node " << i;
      EXPECT_EQ(box->FocusedIndex(), i);
      ++nodes;
    }
    std::map<int, std::vector<QPoint>> paths;
    // The root has no branch above it and drops out by the test of Anc. Tips are kept: their
    // branches can be clicked although they fail FocusableNode.
    for (int i = 1; i <= box->GetNoOfNodes(); ++i) {
      const TNode* n = box->Node(i);
      if (n->Anc && !n->IsHidden && (n->IsOTU || FocusableNode(*box, n))) paths[i] = DrawnBranchPath(*box, n, drawn);
    }
    for (const auto& [i, path] : paths)
      for (std::size_t k = 0; k + 1 < path.size(); ++k)
        for (double t : {0.25, 0.5, 0.75}) {
          // Quarter points stay off the ends of each piece, where neighbouring branches meet.
          const QPoint p = Lerp(path[k], path[k + 1], t);
          // Next to a node the node comes first.
          if (std::any_of(internal.begin(), internal.end(), [&](QPoint q) { return Dist(p, q) < 8; })) continue;
          // Where branches run closer than the tolerance the first in index order wins.
          int first = i;
          // The lowest index among the branches passing close to p. The limit of 3.5 is tighter
          // than the box's tolerance of 5, so each branch counted here is well within reach of the
          // click.
          for (const auto& [j, other] : paths)
            if (PathDistance(p, other) <= 3.5) first = std::min(first, j);
          box->ClearFocus();
          QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, p);
          ASSERT_TRUE(box->BranchFocused()) << "branch " << i << " at " << p.x() << "," << p.y();
          const int hit = box->FocusedIndex();
          // Less or equal, because a still lower branch between 3.5 and 5 pixels away may win.
          // With branch 7 sampled, branch 4 at 3 pixels and branch 2 at 4.5, first is 4 and a hit
          // on 2 is right.
          EXPECT_LE(hit, first) << "branch " << i << " at " << p.x() << "," << p.y();
          // Keeps the looser check above honest: the branch that was hit must really run near the
          // click, with 1.5 pixels of slack over the tolerance. If hit has no path, the map lookup
          // inserts an empty one, whose distance of 1e18 fails the check.
          EXPECT_LE(PathDistance(p, paths[hit]), 6.5) << "branch " << i << " got " << hit << " at " << p.x() << "," << p.y();
          ++branches;
        }
    // Guards against a pass that skipped nearly everything: without these counts, a style in which
    // no sample survived the filters would succeed.
    EXPECT_GT(nodes, 2);
    EXPECT_GT(branches, box->NoOfOTUs());
  }
}

TEST(TreePointing, TolerancesOfNodesAndBranches) {
  // A cherry: the tolerances are 7 for nodes and 5 for branches (pen width 1).
  auto box = MakeBox("((A:1,B:1):1,C:3);");
  const TNode* ab = box->Node(box->FindOTUIndex("A"))->Anc;
  const QPoint p = box->NodePoint(ab);
  // The cases fit a round zone with an open edge at 7: (4, 5) is 6.4 pixels away and hits, while
  // (7, 0) at exactly 7 and (5, 5) at 7.07 miss.
  struct {
    QPoint Offset;
    bool Node;
  } nodeCases[] = {{{6, 0}, true}, {{0, -6}, true}, {{4, 5}, true}, {{7, 0}, false}, {{5, 5}, false}};
  for (auto nc : nodeCases) {
    // Needed for each case, because FocusNodeAt returns false on the node that already has the
    // focus; the second hit would otherwise look like a miss.
    box->ClearFocus();
    EXPECT_EQ(box->FocusNodeAt(p.x() + nc.Offset.x(), p.y() + nc.Offset.y()), nc.Node) << nc.Offset.x() << "," << nc.Offset.y();
  }
  const TNode* cNode = box->Node(box->FindOTUIndex("C"));
  const QPoint c = box->NodePoint(cNode), a = box->NodePoint(cNode->Anc);
  // Halfway along C's horizontal line, far from its tip and from the root node, so that the
  // vertical offset alone decides.
  const int mid = (a.x() + c.x()) / 2;
  // Unlike the node zone this edge is closed: 5 pixels still hit and 6 miss, on both sides of the
  // line.
  for (auto [dy, hit] : {std::pair{5, true}, {-5, true}, {6, false}, {-6, false}}) {
    box->ClearFocus();
    EXPECT_EQ(box->FocusBranchAt(mid, c.y() + dy), hit) << dy;
  }
  // Straight branches: the perpendicular distance along a slanted segment.
  box->SetBranchStyle(bsStraight);
  box->RefreshTree();
  const QPoint s0 = box->NodePoint(cNode->Anc), s1 = box->NodePoint(cNode);
  // The unit normal of the segment. For a run from (0, 0) to (30, 40) it is (-0.8, 0.6). The
  // offsets of 4.5 and 6.5 lie on either side of the limit of 5 and leave some room for rounding
  // to whole pixels.
  const double len = Dist(s0, s1), nx = -(s1.y() - s0.y()) / len, ny = (s1.x() - s0.x()) / len;
  const QPoint m((s0.x() + s1.x()) / 2, (s0.y() + s1.y()) / 2);
  for (auto [off, hit] : {std::pair{4.5, true}, {-4.5, true}, {6.5, false}, {-6.5, false}}) {
    box->ClearFocus();
    EXPECT_EQ(box->FocusBranchAt(Rnd(m.x() + off * nx), Rnd(m.y() + off * ny)), hit) << off;
  }
}

TEST(TreePointing, NamesFocusAndFireTheirEvent) {
  auto box = MakeBox(kTree);
  int clicks = 0;
  box->OnNameClick = [&](TTreeCustomControl*) { ++clicks; };
  const int pongo = box->FindOTUIndex("Pongo");
  const TNode* n = box->Node(pongo);
  // The label is drawn to the right of its node, so half its width further right is the middle of
  // the text.
  const QPoint p = box->NodePoint(n) + QPoint(n->LabelWidths[0] / 2, 0);
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(box->FocusedNameIndex(), pongo);
  // The name focus is kept apart from the node and branch focus: clicking a name leaves
  // FocusedIndex at 0.
  EXPECT_EQ(box->FocusedIndex(), 0);
  EXPECT_EQ(clicks, 1);
  // Beyond the label's box: nothing.
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->NodePoint(n) + QPoint(n->LabelWidths[0] + 20, 0));
  EXPECT_EQ(box->FocusedNameIndex(), 0);
  EXPECT_EQ(clicks, 1);
  // Names are not hit outside the traditional style.
  box->SetTreeStyle(tsCircle);
  box->RefreshTree();
  EXPECT_FALSE(box->FocusNameAt(p.x(), p.y()));
}

TEST(TreePointing, FocusNearPointSearchesAround) {
  auto box = MakeBox("((A:1,B:1):1,C:3);");
  box->SetPixelsPerOTU(80);
  box->RefreshTree();
  const QPoint p = box->NodePoint(box->Node(box->FindOTUIndex("A"))->Anc);
  const int ab = box->Node(box->FindOTUIndex("A"))->Anc->Index;
  // The reach is the radius plus the node tolerance of 7. At 16 pixels a radius of 10 leaves 6, a
  // hit; a radius of 5 leaves 11 and at 30 pixels a radius of 10 leaves 20, both misses. The wide
  // rows keep the lines of A and B out of the search.
  struct {
    int Dx, Radius;
    bool Hit;
  } cases[] = {{6, 10, true}, {16, 10, true}, {16, 5, false}, {30, 10, false}};
  for (auto c : cases) {
    box->ClearFocus();
    EXPECT_EQ(box->FocusNearPoint(p + QPoint(c.Dx, 0), c.Radius), c.Hit) << c.Dx << " r " << c.Radius;
    if (c.Hit) {
      EXPECT_EQ(box->FocusedIndex(), ab);
    }
  }
}

// The grids of large trees give the answers of the plain scan, in every style.
TEST(TreePointing, GridsAnswerAsTheScan) {
  // A fixed seed, so that a failing point turns up again on the next run.
  std::mt19937 rng(5);
  std::string newick = "t0:0.1";
  for (int i = 1; i < 160; ++i) {
    // Random joins of a growing tree; lengths of a few pixels to many.
    const double l = 0.01 + std::uniform_real_distribution<double>(0, 0.3)(rng);
    // Each step wraps the tree so far in a new pair with one more tip on a random side, giving 160
    // taxa in a nest of 159 joins. The new tip and the joined clade get the same length; the first
    // step yields "(t0:0.1,t1:l):l" or its mirror image.
    newick = (rng() % 2 ? "(" + newick + ",t" + std::to_string(i) + ":" + std::to_string(l) + ")"
                        : "(t" + std::to_string(i) + ":" + std::to_string(l) + "," + newick + ")") +
             ":" + std::to_string(l);
  }
  newick += ";";
  for (const TStyleCase& c : kStyles) {
    SCOPED_TRACE(c.Name);
    TStyleCase big = c;
    // The row stores a bare pointer into newick, so the string must stay unchanged and alive while
    // the boxes are built.
    big.Newick = newick.c_str();
    auto grid = StyledBox(big);
    auto scan = StyledBox(big);
    // A threshold far above 160 taxa keeps this box on the plain scan, while the other one works
    // with its default.
    scan->FHitGridFromTaxa = 1 << 30;
    grid->SetPixelsPerOTU(12);
    scan->SetPixelsPerOTU(12);
    grid->RefreshTree();
    scan->RefreshTree();
    // Four times the picture's size, so many points fall outside the tree, where both ways have to
    // agree on finding nothing.
    std::uniform_int_distribution<int> x(0, 4 * grid->PictureWidth()), y(0, 4 * grid->PictureHeight());
    std::vector<std::pair<int, int>> points;
    for (int k = 0; k < 3000; ++k) points.emplace_back(x(rng), y(rng));
    // And points near every node, where the answers are not empty.
    for (int i = 1; i <= grid->GetNoOfNodes(); ++i) {
      const TNode* n = grid->Node(i);
      // Up to 4 pixels off the node in each direction. The cast comes before the subtraction
      // because rng() is unsigned and a remainder below 4 would wrap around.
      points.emplace_back(n->X + grid->FLeftMargin + static_cast<int>(rng() % 9) - 4, n->Y + grid->FTopMargin + static_cast<int>(rng() % 9) - 4);
    }
    int hits = 0;
    for (auto [px, py] : points) {
      const int node = grid->NodeHitAt(px, py), branch = grid->BranchHitAt(px, py), name = grid->FindNameAt(px, py);
      EXPECT_EQ(node, scan->NodeHitAt(px, py)) << px << "," << py;
      EXPECT_EQ(branch, scan->BranchHitAt(px, py)) << px << "," << py;
      EXPECT_EQ(name, scan->FindNameAt(px, py)) << px << "," << py;
      hits += (node > 0) + (branch > 0) + (name > 0);
    }
    // Two boxes that find nothing would agree as well, so a fair number of real hits is demanded.
    EXPECT_GT(hits, grid->NoOfOTUs());
  }
}

// ---- the edge cases of focusing ----

TEST(TreePointing, FocusEdgeCases) {
  // The clade of A and B hangs on a branch of length 0.0, which puts its node at the same x as its
  // ancestor's.
  auto box = MakeBox("(((A:0.5,B:0.7):0.0,C:0.9):0.4,D:1.3);");
  int changes = 0;
  box->OnChange = [&](TTreeCustomControl*) { ++changes; };
  const TNode* ab = box->Node(box->FindOTUIndex("A"))->Anc;
  const TNode* abc = ab->Anc;
  // At (0, 0) or above and left of it: the focus goes, nothing is tested.
  for (QPoint p : {QPoint(0, 0), QPoint(-4, -9)}) {
    // Set before each point so that the loss of the focus can be seen; starting from no focus the
    // check of 0 would prove nothing.
    box->FocusOnNode(abc->Index);
    EXPECT_FALSE(box->FocusNodeAt(p.x(), p.y()));
    EXPECT_EQ(box->FocusedIndex(), 0);
  }
  // A zero-length internal branch: the node at its ancestor's x is neither node nor branch.
  ASSERT_EQ(ab->X, abc->X);
  const QPoint p = box->NodePoint(ab);
  box->ClearFocus();
  box->FocusNodeAt(p.x(), p.y());
  // Something else near the point may take the focus, so the test excludes this one node instead
  // of demanding a miss.
  EXPECT_NE(box->FocusedIndex(), ab->Index);
  for (int dy : {-3, 0, 3}) {
    box->ClearFocus();
    box->FocusBranchAt(p.x() + 1, p.y() + dy);
    EXPECT_NE(box->FocusedIndex(), ab->Index);
  }
  // Refused: the branch above the root; focusing what is focused again changes nothing.
  box->ClearFocus();
  // Counts from here: the refused root branch adds 0, the first FocusOnNode 1, its repeat and
  // FocusNodeAt on the same node 0. Moving from the node to the branch of the same index is a
  // change and makes 2; its repeat adds nothing.
  changes = 0;
  box->FocusOnBranch(box->Root()->Index);
  EXPECT_EQ(box->FocusedIndex(), 0);
  box->FocusOnNode(abc->Index);
  box->FocusOnNode(abc->Index);
  const QPoint q = box->NodePoint(abc);
  EXPECT_FALSE(box->FocusNodeAt(q.x(), q.y()));
  EXPECT_EQ(changes, 1);
  box->FocusOnBranch(abc->Index);
  box->FocusOnBranch(abc->Index);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(box->BranchFocused());
  // Out-of-range indexes of every focus and lookup operation are ignored.
  box->ClearFocus();
  // Below the range, the value for no focus, one past the last node and far beyond it.
  for (int bad : {-1, 0, box->GetNoOfNodes() + 1, 1 << 30}) {
    box->FocusOnNode(bad);
    box->FocusOnBranch(bad);
    box->FocusOnName(bad);
    EXPECT_EQ(box->FocusedIndex(), 0) << bad;
    EXPECT_EQ(box->FocusedNameIndex(), 0) << bad;
    // Two different answers for nothing: GetAncestorIndex gives -1, as it does for the root below,
    // while NodeSpanningOTUs gives 0.
    EXPECT_EQ(box->GetAncestorIndex(bad), -1) << bad;
    EXPECT_EQ(box->NodeSpanningOTUs({bad}), 0) << bad;
  }
  // A refused FocusOnName must not open the editor either.
  EXPECT_FALSE(box->NameEditor()->isVisible());
  EXPECT_EQ(box->GetAncestorIndex(box->Root()->Index), -1);
  EXPECT_EQ(box->GetAncestorIndex(ab->Index), abc->Index);
  EXPECT_EQ(box->FocusNameAt(-5, -5), false);
  EXPECT_FALSE(box->FocusOnPoint(QPoint(0, 0)));
}

TEST(TreePointing, ClickOnBranchSkipsTheSurfacesPress) {
  auto box = MakeBox(kTree, QSize(300, 200));
  box->AllowMouseDrag = true;
  const TNode* n = box->Node(box->FindOTUIndex("Papio"));
  box->ScrollTo(0, box->NodePoint(n).y() - 100);
  // Computed after the scroll, as NodePoint takes the current offset off; a point from before
  // would lie in another row.
  const QPoint mid((box->NodePoint(n->Anc).x() + box->NodePoint(n).x()) / 2, box->NodePoint(n).y());
  // On the branch: focused, and dragging from there does not move the picture.
  const int y0 = box->ScrollY();
  QTest::mousePress(box->viewport(), Qt::LeftButton, {}, mid);
  EXPECT_TRUE(box->BranchFocused());
  EXPECT_EQ(box->FocusedIndex(), n->Index);
  // Built by hand so that the left button counts as held during the move. Qt wants the changed
  // button of a move event to be NoButton.
  QMouseEvent move(QEvent::MouseMove, QPointF(mid - QPoint(0, 30)), QPointF(mid - QPoint(0, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box->viewport(), &move);
  QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, mid - QPoint(0, 30));
  EXPECT_EQ(box->ScrollY(), y0);
  // On empty space: the surface's press runs, so the drag scrolls.
  const QPoint empty(box->ClientWidth() - 5, 20);
  QTest::mousePress(box->viewport(), Qt::LeftButton, {}, empty);
  EXPECT_FALSE(box->BranchFocused());
  QMouseEvent drag(QEvent::MouseMove, QPointF(empty + QPoint(0, 30)), QPointF(empty + QPoint(0, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box->viewport(), &drag);
  QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, empty + QPoint(0, 30));
  // Dragging down by 30 lowers the scroll by 30, so the picture follows the pointer. This needs a
  // starting scroll of at least 30.
  EXPECT_EQ(box->ScrollY(), y0 - 30);
  // Without ShowSelection a click focuses nothing.
  box->ClearFocus();
  box->ShowSelection = false;
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, mid);
  EXPECT_EQ(box->FocusedIndex(), 0);
}

TEST(TreePointing, KeysWalkTheTree) {
  auto box = MakeBox(kTree);
  box->AllowArrowKeys = true;
  const TNode* homo = box->Node(box->FindOTUIndex("Homo"));
  const TNode* hp = homo->Anc;
  // The walk alternates between branches and nodes. From a branch, Right, Up and Down go to the
  // node at its end and Left to the ancestor's node. From a node, Left goes to the branch above
  // it, and Up and Down to the branches of its first and second child. Home leads to the root.
  // Where there is nothing to go to (Right on a node, Left at the root, Up on a tip) the focus
  // stays.
  struct {
    bool Branch;
    int From;
    Qt::Key Key;
    bool WantBranch;
    int Want;
  } cases[] = {
      {true, hp->Index, Qt::Key_Right, false, hp->Index},
      {true, hp->Index, Qt::Key_Up, false, hp->Index},
      {true, hp->Index, Qt::Key_Down, false, hp->Index},
      {true, hp->Index, Qt::Key_Left, false, box->Root()->Index},
      {true, homo->Index, Qt::Key_Home, false, box->Root()->Index},
      {false, homo->Index, Qt::Key_Home, false, box->Root()->Index},
      {false, hp->Index, Qt::Key_Left, true, hp->Index},
      {false, hp->Index, Qt::Key_Up, true, hp->Des1->Index},
      {false, hp->Index, Qt::Key_Down, true, hp->Des2->Index},
      {false, hp->Index, Qt::Key_Right, false, hp->Index},
      {false, box->Root()->Index, Qt::Key_Left, false, box->Root()->Index},
      {false, homo->Index, Qt::Key_Up, false, homo->Index},
  };
  for (auto c : cases) {
    box->ClearFocus();
    if (c.Branch) {
      box->FocusOnBranch(c.From);
    } else {
      box->FocusOnNode(c.From);
    }
    QTest::keyClick(box.get(), c.Key);
    EXPECT_EQ(box->FocusedIndex(), c.Want) << c.From << " key " << c.Key;
    EXPECT_EQ(box->BranchFocused(), c.WantBranch) << c.From << " key " << c.Key;
  }
  // With Shift or Ctrl held the arrows scroll and the focus stays.
  box->resize(200, 150);
  for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier}) {
    // Starting from the corner each time makes the expected offsets exactly one step. The small
    // window leaves room to scroll both ways.
    box->ScrollTo(0, 0);
    box->FocusOnNode(homo->Index);
    QTest::keyClick(box.get(), Qt::Key_Down, m);
    QTest::keyClick(box.get(), Qt::Key_Right, m);
    EXPECT_EQ(box->FocusedIndex(), homo->Index);
    EXPECT_EQ(box->ScrollY(), box->ArrowKeyStep);
    EXPECT_EQ(box->ScrollX(), box->ArrowKeyStep);
  }
}

// ---- the wheel and the page keys ----

// A caterpillar of N taxa with lengths.
std::string Caterpillar(int n) {
  // For n = 3 the result is "((t1:1,t2:1):1,t3:1);". Below 3 the loop does not run and the tree
  // has two taxa.
  std::string text = "(t1:1,t2:1)";
  for (int i = 3; i <= n; ++i) text = "(" + text + ":1,t" + std::to_string(i) + ":1)";
  return text + ";";
}

// A wheel notch posted to the viewport, as the window system delivers it.
void Wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  // Qt's event queue takes ownership of a posted event and deletes it, so there is no delete here.
  // A delta of 120 is one notch, and negative values scroll down.
  QApplication::postEvent(viewport, new QWheelEvent(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta),
                                                    Qt::NoButton, modifiers, Qt::NoScrollPhase, false));
  QApplication::processEvents();
}

TEST(TreePointing, AWheelNotchScrollsThreeRowsAndPageKeysAScreen) {
  auto box = MakeBox(Caterpillar(500), QSize(800, 600));
  // The height of one row in pixels. The integer division drops margins of less than 500 pixels in
  // total: 10060 / 500 is 20.
  const int rows = box->VirtualHeight() / 500;
  ASSERT_GT(rows, 4);
  // With more than 20 screens of height the single steps below cannot run into the bottom.
  ASSERT_GT(box->VirtualHeight(), 20 * box->ClientHeight());
  EXPECT_EQ(box->ScrollRowHeight(), rows);
  box->ScrollTo(0, 0);
  Wheel(box->viewport(), -120);
  EXPECT_EQ(box->ScrollY(), 3 * rows);
  Wheel(box->viewport(), 120);
  EXPECT_EQ(box->ScrollY(), 0);
  // Half notches of a touchpad add up to one.
  Wheel(box->viewport(), -60);
  // Half a notch moves nothing yet but is remembered: 60 + 60 makes 120, and the second half
  // brings the whole step of three rows.
  EXPECT_EQ(box->ScrollY(), 0);
  Wheel(box->viewport(), -60);
  EXPECT_EQ(box->ScrollY(), 3 * rows);
  // From top to bottom of 500 taxa in fewer than 200 notches.
  box->ScrollTo(0, 0);
  int notches = 0;
  const int bottom = box->VirtualHeight() - box->ClientHeight();
  // The cap of 400 ends the loop if the scrolling gets stuck short of the bottom; the checks after
  // it then fail instead of the test hanging.
  while (box->ScrollY() < bottom && notches < 400) {
    Wheel(box->viewport(), -120);
    ++notches;
  }
  EXPECT_EQ(box->ScrollY(), bottom);
  // A screen holds less than a twentieth of the 500 rows, so about 475 to 500 rows remain to be
  // scrolled. At three rows each that is about 158 to 167 notches, well between the two limits.
  EXPECT_LT(notches, 200);
  EXPECT_GT(notches, 100);
  // Page Up and Page Down move a screen less a row, with or without a focus.
  box->ScrollTo(0, 0);
  QTest::keyClick(box.get(), Qt::Key_PageDown);
  EXPECT_EQ(box->ScrollY(), box->ClientHeight() - rows);
  box->FocusOnNode(box->FindOTUIndex("t3"));
  QTest::keyClick(box.get(), Qt::Key_PageDown);
  // Counted on from the first page, since the scroll was not reset: the focus on t3 neither pulls
  // the view back nor changes the step.
  EXPECT_EQ(box->ScrollY(), 2 * (box->ClientHeight() - rows));
  QTest::keyClick(box.get(), Qt::Key_PageUp);
  EXPECT_EQ(box->ScrollY(), box->ClientHeight() - rows);
  EXPECT_EQ(box->FocusedIndex(), box->FindOTUIndex("t3"));
  // Shift turns the wheel sideways.
  box->resize(200, 600);
  // Lets events still pending after the resize be handled before the scroll position is set and
  // measured. The narrow window leaves something to scroll sideways.
  QApplication::processEvents();
  box->ScrollTo(0, 0);
  Wheel(box->viewport(), -120, Qt::ShiftModifier);
  EXPECT_EQ(box->ScrollY(), 0);
  EXPECT_GT(box->ScrollX(), 0);
}

// ---- the focus mark ----

TEST(TreePointing, FocusMarkInThePainting) {
  for (const TStyleCase& c : kStyles) {
    SCOPED_TRACE(c.Name);
    auto box = StyledBox(c);
    // The topology row uses the chain tree, which has no Homo, so B takes its place.
    const TNode* homo = box->Node(box->FindOTUIndex(c.Topology ? "B" : "Homo"));
    box->FocusOnNode(homo->Anc->Index);
    auto marks = box->PaintRecorded().Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->Kind, "polygon");
    EXPECT_EQ(marks[0]->Pen.Color, clBlue);
    EXPECT_EQ(marks[0]->Pen.Width, 1);
    const QPoint p = box->NodePoint(homo->Anc);
    // A diamond with corners 6 pixels from the node. Comparing vectors fixes the order too: top,
    // right, bottom, left.
    EXPECT_EQ(marks[0]->Points, (std::vector<QPoint>{p + QPoint(0, -6), p + QPoint(6, 0), p + QPoint(0, 6), p + QPoint(-6, 0)}));
    // The branch: a closed outline in lime around the drawn branch, within d = 5 of it.
    box->FocusOnBranch(homo->Index);
    // Must be fetched again: the paint destroyed the recorder that the earlier pointers led into.
    marks = box->PaintRecorded().Marks();
    ASSERT_GE(marks.size(), 1u);
    EXPECT_EQ(marks[0]->Pen.Color, clLime);
    const QPoint np = box->NodePoint(homo);
    const auto& outline = marks[0]->Points;
    EXPECT_GE(outline.size(), 4u);
    // An outline corner set off by 5 both along and across the branch lies 5 * sqrt(2), about
    // 7.07, from the node; the extra 1 allows for rounding.
    EXPECT_TRUE(std::any_of(outline.begin(), outline.end(), [&](QPoint q) { return Dist(q, np) <= 5 * std::sqrt(2.0) + 1; }));
    // The circle style outlines the root's arc too for a branch at the root.
    if (c.Tree == tsCircle) {
      box->FocusOnBranch(box->Root()->Des1->Index);
      marks = box->PaintRecorded().Marks();
      EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const TMark* m) { return m->Kind == "arc"; }), 2);
    }
    // Never in PDF or SVG pictures.
    box->SetDrawingTarget(1);
    // The branch still has the focus here, so the empty result comes from the drawing target and
    // not from a missing focus.
    EXPECT_TRUE(box->PaintRecorded().Marks().empty());
    box->SetDrawingTarget(2);
    EXPECT_TRUE(box->PaintRecorded().Marks().empty());
    box->SetDrawingTarget(0);
    box->ClearFocus();
    EXPECT_TRUE(box->PaintRecorded().Marks().empty());
  }
}

TEST(TreePointing, DuplicationMarkIsWide) {
  auto box = MakeBox(kTree);
  TNode* n = box->Node(box->FindOTUIndex("Gorilla"))->Anc;
  n->IsGeneDuplication = true;
  // The node's flag stays set in both passes; the wide pen also needs IsGeneDups.
  // IsFocusedGeneDuplication is true either way.
  for (auto [geneDups, width] : {std::pair{true, 3}, {false, 1}}) {
    box->IsGeneDups = geneDups;
    box->ClearFocus();
    box->FocusOnNode(n->Index);
    EXPECT_TRUE(box->IsFocusedGeneDuplication());
    EXPECT_FALSE(box->IsFocusedSpeciation());
    const auto marks = box->PaintRecorded().Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->Pen.Width, width);
  }
}

// ---- the in-place name editor ----

TEST(TreePointing, NameEditor) {
  auto box = MakeBox(kTree);
  box->EditNameEnabled = true;
  const int pongo = box->FindOTUIndex("Pongo");
  const TNode* n = box->Node(pongo);
  const QPoint p = box->NodePoint(n) + QPoint(n->LabelWidths[0] / 2, 0);
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, p);
  QLineEdit* e = box->NameEditor();
  ASSERT_TRUE(e->isVisible());
  EXPECT_EQ(e->text(), "Pongo");
  EXPECT_EQ(e->selectedText(), "Pongo");
  // Over the name: it starts right of the node and covers the row.
  EXPECT_GT(e->x(), box->NodePoint(n).x());
  EXPECT_LE(e->y(), box->NodePoint(n).y());
  EXPECT_GE(e->y() + e->height(), box->NodePoint(n).y());
  // The whole name is selected when the editor opens, so the typing replaces it instead of adding
  // to it.
  QTest::keyClicks(e, "Orang");
  // The new name reaches the node and the tree list while typing, before any Return.
  EXPECT_EQ(n->Name, "Orang");
  // The tree list counts taxa from 0, the box from 1.
  EXPECT_EQ(box->TreeList()->OTUName(pongo - 1), "Orang");
  EXPECT_TRUE(box->NamesAreChanged);
  // Ctrl+Z: the name of the loaded tree, selected, and the taxon has it again.
  QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e->text(), "Pongo");
  EXPECT_EQ(e->selectedText(), "Pongo");
  EXPECT_EQ(n->Name, "Pongo");
  // Both keys close the editor and drop the name focus, so the next round has to open it again.
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return}) {
    box->FocusOnName(pongo);
    ASSERT_TRUE(e->isVisible());
    EXPECT_EQ(box->FocusedNameIndex(), pongo);
    QTest::keyClick(e, k);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(box->FocusedNameIndex(), 0);
  }
  // Without EditNameEnabled a double click only focuses the name.
  box->EditNameEnabled = false;
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, p);
  EXPECT_EQ(box->FocusedNameIndex(), pongo);
  EXPECT_FALSE(e->isVisible());
}

// ---- event stepping ----

TEST(TreePointing, EventStepping) {
  auto box = MakeBox(kTree);
  std::vector<int> dups;
  for (const char* t : {"Homo", "Macaca"}) {
    TNode* n = box->Node(box->FindOTUIndex(t))->Anc;
    n->IsGeneDuplication = true;
    dups.push_back(n->Index);
  }
  // The expectations below go by index order, which need not be the order in which the taxa were
  // named.
  std::sort(dups.begin(), dups.end());
  int ordinal = 0, index = 0;
  box->FocusOnNode(dups[1]);
  // The first argument chooses duplications (true) or speciations (false), the second the
  // direction: false steps to the lower index, true to the higher one. On success ordinal is the
  // event's place counted from 1 and index its node.
  ASSERT_TRUE(box->FocusOnNextEventNode(true, false, ordinal, index));
  EXPECT_EQ(index, dups[0]);
  EXPECT_EQ(ordinal, 1);
  EXPECT_EQ(box->FocusedIndex(), dups[0]);
  ASSERT_TRUE(box->FocusOnNextEventNode(true, true, ordinal, index));
  EXPECT_EQ(index, dups[1]);
  EXPECT_EQ(ordinal, 2);
  // The focused event itself is counted: it is the second of two.
  EXPECT_EQ(box->CountEventsUpToFocus(true), 2);
  EXPECT_EQ(box->CountEventsUpToFocus(false), 0);
  // No speciations: False, the focus gone, a repaint asked for.
  int paints = 0;
  box->OnPaint = [&](TTreeCustomControl*) { ++paints; };
  // Works off paints already pending. With the counter set to 0 afterwards, only a paint requested
  // by the failed steps can satisfy the wait at the end.
  QApplication::processEvents();
  paints = 0;
  EXPECT_FALSE(box->FocusOnNextEventNode(false, false, ordinal, index));
  EXPECT_EQ(box->FocusedIndex(), 0);
  EXPECT_FALSE(box->FocusOnNextEventNode(false, true, ordinal, index));
  EXPECT_TRUE(testing::RunEventsUntil([&] { return paints > 0; }, 5000));
}

// ---- taxon search ----

TEST(TreePointing, TaxonSearch) {
  // Records the messages instead of showing them. In the searches below the second argument of
  // FindTaxonName means "contains" when true and "starts with" when false; the last one starts at
  // taxon 1 when true and goes on after the focused taxon when false.
  testing::FakeUserDialogs dialogs;
  auto box = MakeBox("((Homo_sapiens:0.3,Pan_homininae:0.5):0.2,((Gorilla:0.2,Pongo:0.4):0.3,(Macaca:0.1,Homunculus:0.6):0.2):0.3);");
  int searches = 0;
  box->OnSearch = [&](TTreeCustomControl*) { ++searches; };
  // Underscores in the Newick text arrive as blanks in the names.
  const int homo = box->FindOTUIndex("Homo sapiens"), pan = box->FindOTUIndex("Pan homininae");
  const int homunculus = box->FindOTUIndex("Homunculus");
  auto lit = [&](int i) { return box->Node(i)->IsHighlighted && box->Node(i)->HighlightColor == clLime; };
  // Starts with "hom": Homo sapiens and Homunculus, not Pan homininae; their clade is focused.
  box->FindTaxonName("hom", false, true, true);
  EXPECT_TRUE(lit(homo));
  EXPECT_TRUE(lit(homunculus));
  EXPECT_FALSE(box->Node(pan)->IsHighlighted);
  // The two matches lie on different sides of the root, so the smallest clade holding both is the
  // whole tree.
  EXPECT_EQ(box->FocusedIndex(), box->Root()->Index);
  EXPECT_EQ(box->SearchResultNode(), box->Root()->Index);
  // Contains "HOMIN": Pan homininae alone, the taxon itself focused; the earlier marks go.
  box->FindTaxonName("HOMIN", true, true, true);
  EXPECT_TRUE(lit(pan));
  EXPECT_FALSE(box->Node(homo)->IsHighlighted);
  EXPECT_EQ(box->FocusedIndex(), pan);
  EXPECT_EQ(box->LastFoundIndex(), pan);
  // Contains "hom": all three; their clade.
  box->FindTaxonName("hom", true, true, true);
  EXPECT_TRUE(lit(homo) && lit(pan) && lit(homunculus));
  EXPECT_EQ(box->FocusedIndex(), box->NodeSpanningOTUs({homo, pan, homunculus}));
  // Going on after a focused taxon; nothing after it: from taxon 1 again, without a message.
  box->FindTaxonName("Gorilla", false, true, true);
  const int gorilla = box->FocusedIndex();
  EXPECT_EQ(gorilla, box->FindOTUIndex("Gorilla"));
  box->FindTaxonName("Gorilla", false, true, false);
  EXPECT_EQ(box->FocusedIndex(), gorilla);
  EXPECT_TRUE(dialogs.Shown.empty());
  // Nothing at all: the message.
  box->FindTaxonName("Gibbon", true, true, true);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Taxon name was not found");
  EXPECT_EQ(box->FocusedIndex(), 0);
  // An empty text only repaints.
  const int before = searches;
  box->FindTaxonName("", true, true, true);
  EXPECT_EQ(searches, before);
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  // Letter case of names beyond ASCII.
  box->SetOTUName(gorilla, "Ärger");
  // Both letters differ in case from the name. The bytes of the umlaut differ between its two
  // cases as well, so folding ASCII letters alone would not find it.
  box->FindTaxonName("äR", false, true, true);
  EXPECT_EQ(box->FocusedIndex(), gorilla);
}

TEST(TreePointing, NodeSpanningOTUs) {
  auto box = MakeBox(kTree);
  auto idx = [&](const char* name) { return box->FindOTUIndex(name); };
  const TNode* gp = box->Node(idx("Gorilla"))->Anc;
  // The answer is the smallest clade holding all the given taxa. One taxon stands for itself,
  // repeats and order do not matter, and an empty list gives 0.
  struct {
    std::vector<int> Otus;
    int Want;
  } cases[] = {
      {{idx("Pongo")}, idx("Pongo")},
      {{idx("Gorilla"), idx("Pongo")}, gp->Index},
      {{idx("Gorilla"), idx("Papio"), idx("Gorilla")}, gp->Anc->Index},
      {{idx("Homo"), idx("Papio")}, box->Root()->Index},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(box->NodeSpanningOTUs(c.Otus), c.Want);
}

// ---- caption values and lookups ----

TEST(TreePointing, CaptionValues) {
  auto box = MakeBox(kTree);
  // An index value is the text between "=" and "("; if either is missing the result is empty. The
  // key is looked for inside the lines, so with the iCI line first TreeCI reads 0.4: the order of
  // the lines counts. A text of 300 characters is cut to 255.
  struct {
    std::vector<std::string> Lines;
    const char* Property;
    std::string Want;
  } cases[] = {
      {{"CI = 0.5 (all sites)", "iCI = 0.4 (informative)"}, "TreeCI", "0.5"},
      {{"CI = 0.5 (all sites)", "iCI = 0.4 (informative)"}, "TreeCI_infosites", "0.4"},
      {{"iCI = 0.4 (informative)", "CI = 0.5 (all sites)"}, "TreeCI", "0.4"},
      {{"RI = 0.7 (x)", "iRI = 0.6 (x)", "RCI = 0.35 (x)", "iRCI = 0.25 (x)"}, "TreeRI", "0.7"},
      {{"RI = 0.7 (x)", "iRI = 0.6 (x)", "RCI = 0.35 (x)", "iRCI = 0.25 (x)"}, "TreeRI_infosites", "0.6"},
      {{"RI = 0.7 (x)", "iRI = 0.6 (x)", "RCI = 0.35 (x)", "iRCI = 0.25 (x)"}, "TreeRCI", "0.35"},
      {{"RI = 0.7 (x)", "iRI = 0.6 (x)", "RCI = 0.35 (x)", "iRCI = 0.25 (x)"}, "TreeRCI_infosites", "0.25"},
      {{"CI = 0.5 without bracket"}, "TreeCI", ""},
      {{"CI ("}, "TreeCI", ""},
      {{"CI ="}, "TreeCI", ""},
      {{"no index here"}, "TreeCI", ""},
      {{"Codon Positions: 1st+2nd", "Codon Positions: 1st+2nd+3rd+Noncoding"}, "CodonPositionsInfo", "1st+2nd+3rd+Noncoding"},
      {{"Codon Positions without colon"}, "CodonPositionsInfo", ""},
      {{"Codon Positions:"}, "CodonPositionsInfo", ""},
      {{"Labelled sites: only A"}, "LabelledSitesInfo", "only A"},
      {{"Labelled sites: " + std::string(300, 'x')}, "LabelledSitesInfo", std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    box->TreeList()->SetInformation(c.Lines);
    EXPECT_EQ(TTreeBox::Published().Read(*box, c.Property).value_or("<none>"), c.Want) << c.Property << " " << c.Lines[0];
  }
  // Sites count from 0 inside and from 1 in the caption, so 41 is shown as 42.
  for (auto [site, want] : {std::pair{0, "1"}, {41, "42"}}) {
    box->SetMaxSiteIndex(100);
    box->SetSiteIndex(site);
    EXPECT_EQ(TTreeBox::Published().Read(*box, "SiteIndexForCaption").value_or("<none>"), want);
  }
  box->TreeList()->SetInternalNodeLabel(2, "clade X");
  const auto label = box->GetNodeLabelFunc();
  EXPECT_EQ(label(2), "clade X");
  // Indexes outside the tree give an empty label on either side of the range.
  EXPECT_EQ(label(-1), "");
  EXPECT_EQ(label(1000), "");
  EXPECT_TRUE(box->GetSpeciesNamesList().empty());
  int widest = 0;
  // The box measures each name with one blank after it, so the expected width has to include the
  // blank.
  for (const char* name : {"Homo", "Pan", "Gorilla", "Pongo", "Macaca", "Papio"}) widest = std::max(widest, TextWidth(box->OTU_Font(), name + std::string(" ")));
  EXPECT_EQ(box->GetMaxNameWidth(), widest);
  box->SetCursorMode(1);
  EXPECT_EQ(box->CursorMode(), 1);
}

// ---- screenshots ----

TEST(TreePointing, Screenshots) {
  auto save = [&](QWidget* w, const QString& name) {
    // Reading the file back shows that a picture was really written; QImage is null for a file
    // that is missing or cannot be decoded.
    const QString path = testing::SaveScreenshot(w, "pointing_" + name);
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
  };
  for (const TStyleCase& c : kStyles) {
    TStyleCase plain = c;
    if (c.Topology) plain.Newick = "(((((A,B),C),D),E),(F,G));";
    auto box = StyledBox(plain);
    box->resize(640, 480);
    box->SetPixelsPerOTU(40);
    box->RefreshTree();
    const TNode* tip = box->Node(box->FindOTUIndex(c.Topology ? "B" : "Gorilla"));
    box->FocusOnNode(tip->Anc->Index);
    save(box.get(), QString(c.Name) + "_node");
    // Topology-only curves: a branch along a chain of first children; circles: a root branch.
    box->FocusOnBranch(c.Tree == tsCircle ? box->Root()->Des2->Index : c.Topology ? tip->Anc->Anc->Index : tip->Index);
    save(box.get(), QString(c.Name) + "_branch");
  }
  auto box = MakeBox(kTree, QSize(640, 480));
  box->SetPixelsPerOTU(40);
  box->RefreshTree();
  box->EditNameEnabled = true;
  box->FocusOnName(box->FindOTUIndex("Pongo"));
  // End drops the selection and puts the cursor behind the name, so the text below is appended;
  // otherwise it would replace "Pongo".
  QTest::keyClick(box->NameEditor(), Qt::Key_End);
  QTest::keyClicks(box->NameEditor(), "_abelii");
  save(box.get(), "name_editor");
  QTest::keyClick(box->NameEditor(), Qt::Key_Return);
  // Both Gorilla and the renamed Pongo contain "go", so the picture shows two highlighted taxa
  // with their common clade focused. The Return before it has closed the editor.
  box->FindTaxonName("go", true, true, true);
  save(box.get(), "search");
}

}  // namespace
}  // namespace orva
