// The layout and the drawing of the tree control, through a renderer that records every
// primitive with the canvas's pen, brush and font; the renderer geometry; offscreen pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/EOrvaError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treedraw/TreeRecordingRenderer.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"
#include "ui/treedraw/TBitmapTreeRenderer.h"
#include "ui/treedraw/TCanvas.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

constexpr double kPi = std::numbers::pi;

// Republishes protected state of the tree control so that tests can set and read it directly.
// Assigning such a field bypasses its setter, so a test that does so must itself rerun the steps
// that use the value, such as BuildLayout or ComputeVertExtents.
struct TDrawBox : TTreeBox {
  using TTreeBox::FCalibratedNodes;
  using TTreeBox::FDrawOffset;
  using TTreeBox::FExporting;
  using TTreeBox::FHasSamplingTimes;
  using TTreeBox::FIsResizing;
  using TTreeBox::FIsRooted;
  using TTreeBox::FIsTimeTree;
  using TTreeBox::FMaxStats;
  using TTreeBox::FPixelsPerOTU;
  using TTreeBox::FRenderer;
  using TTreeBox::FRenderers;
  using TTreeBox::FScaleLength;
  using TTreeBox::FScaleLengthKept;
  using TTreeBox::FStatsCutoff;
  using TTreeBox::FTopMargin;
  using TTreeBox::FLeftMargin;
  using TTreeBox::FLayoutScale;
  using TTreeBox::TDrawnLine;
  using TTreeBox::TDrawnLineSet;
  TDrawBox() { FIsResizing = true; }  // no pause after quick rebuilds in tests
  // Installs a recording renderer for the bitmap target.
  TRecordingRenderer& Record() {
    // Replacing slot 0 destroys the renderer that was there, so a reference or log pointer from an
    // earlier Record call dangles afterwards. FRenderer is set again on the next line because it
    // may still point at the destroyed object.
    FRenderers[0] = std::make_unique<TRecordingRenderer>(&Canvas());
    FRenderer = FRenderers[0].get();
    return static_cast<TRecordingRenderer&>(*FRenderer);
  }
  // The whole picture, as for an export, through the recording renderer.
  TRecordingRenderer& DrawRecorded() {
    // The recorder goes in before the drawing, and BuildLayout runs before DrawTree so that the
    // nodes have current positions. FExporting is on only for these calls. The returned log stays
    // valid until the next Record or DrawRecorded on this box.
    TRecordingRenderer& r = Record();
    FExporting = true;
    BuildLayout();
    DrawTree();
    FExporting = false;
    return r;
  }
};

// Builds a box that owns the parsed tree. The flag is passed on inverted: keepRoot true becomes
// false in SetTreeList. The checks are EXPECT, since ASSERT cannot be used in a function that
// returns a value; a bad Newick text is therefore reported but does not stop the test here.
std::unique_ptr<TDrawBox> MakeDrawBox(const std::string& newick, bool keepRoot = true) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr)) << newick;
  auto box = std::make_unique<TDrawBox>();
  EXPECT_TRUE(box->SetTreeList(std::move(list), !keepRoot)) << newick;
  return box;
}

// Nests one more pair per step, so t1 ends deepest and the last taxon hangs directly on the root.
// With n = 3 and lengths the result is ((t1:0.1,t2:0.2):0.1,t3:0.2); and the root itself gets no
// length.
std::string Caterpillar(int n, bool lengths) {
  std::string s = "t1";
  for (int i = 2; i <= n; ++i) s = "(" + s + (lengths ? ":0.1" : "") + ",t" + std::to_string(i) + (lengths ? ":0.2" : "") + ")";
  return s + ";";
}

// Finds a tip by name, so that tests do not depend on how the tips are numbered. The box keeps
// ownership of the node, and the name must exist in the tree, as the lookup is not checked here.
TNode* Tip(TTreeBox& box, const std::string& name) { return box.Node(box.FindOTUIndex(name)); }

// ---- renderer geometry ----

TEST(TAbstractTreeRenderer, Geometry) {
  // No painter is attached yet: the angle and arc checks are pure arithmetic, and only the square
  // further down needs a device.
  TCanvas canvas;
  TBitmapTreeRenderer r(&canvas);
  // Input is in tenths of a degree and output in whole degrees, so 900 gives 90. A full turn is
  // still kept, 3600 giving 360, while one tenth more in either direction gives 0.
  const std::pair<int, int> angles[] = {{3600, 360}, {3601, 0}, {-3601, 0}, {900, 90}, {-900, -90}};
  for (auto [in, out] : angles) EXPECT_EQ(r.NormalizeAngle(in), out) << in;

  TArcDataArray arcs;
  // Arc angles are in sixteenths of a degree: 5760 / 16 = 360, a full circle, which is split into
  // eight curves of 45 degrees.
  TAbstractTreeRenderer::ArcToBeziers(0, 0, 200, 200, 0, 5760, arcs);
  ASSERT_EQ(arcs.size(), 8u);
  for (const TArcData& a : arcs) {
    // The difference of two atan2 values jumps by a full turn for the piece that crosses the cut
    // at 180 degrees; std::remainder folds it back, so that piece also measures pi / 4. The
    // absolute value makes the direction of travel irrelevant.
    const double sweep = std::atan2(a.P3.y() - 100, a.P3.x() - 100) - std::atan2(a.P0.y() - 100, a.P0.x() - 100);
    EXPECT_NEAR(std::fabs(std::remainder(sweep, 2 * kPi)), kPi / 4, 0.02);
  }
  // The same array is passed again and must hold two pieces afterwards, not ten: the call replaces
  // the earlier contents. The pieces must join without a gap, and 0.75 leaves room for a point
  // moved to the nearest whole pixel, at most about 0.71 away.
  TAbstractTreeRenderer::ArcToBeziers(0, 0, 200, 200, 0, 90 * 16, arcs);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_EQ(arcs[0].P3, arcs[1].P0);
  EXPECT_NEAR(std::hypot(arcs[0].P3.x() - 100, arcs[0].P3.y() - 100), 100, 0.75);

  // The bitmap renderer's square spans (10, 20)-(15, 25).
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    canvas.SetPainter(&p);
    // A clear brush leaves the inside unfilled, so only the outline is painted.
    canvas.Brush.Style = bsClear;
    r.Rectangle(10, 20, 5, 0, false);
    // Detached before the painter goes out of scope, or the canvas would keep a pointer to a
    // destroyed object.
    canvas.SetPainter(nullptr);
  }
  // Both corners belong to the outline, so a size of 5 covers six pixels each way; the two white
  // probes lie one pixel diagonally outside.
  EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(15, 25), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(16, 26), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(9, 19), QColor(Qt::white));
}

// ---- layout ----

TEST(TreeLayout, LengthsOrTopology) {
  auto box = MakeDrawBox("((A,B),(C,D));");
  box->BuildLayout();
  EXPECT_TRUE(box->DrawTopologyOnly());
  // A timetree drawn from its heights, though it has no branch lengths.
  box->SetIsTimeTree(true);
  // The heights alone give the branch from the root to its child a length of 2 - 1 = 1, which is
  // why the child's X is checked against LayoutScale times 1.
  box->Root()->Height = 2;
  box->Root()->Des1->Height = box->Root()->Des2->Height = 1;
  box->BuildLayout();
  EXPECT_FALSE(box->DrawTopologyOnly());
  EXPECT_EQ(box->Root()->Des1->X, static_cast<int>(std::lround(box->LayoutScale() * 1)));
}

TEST(TreeLayout, CircleTipAngles) {
  // The counts lie on both sides of the limit. For 18 tips, 17 steps of 20 degrees make 340 and
  // the gap equals a step. For 19 tips, 18 steps share 340 degrees, about 18.89 each, and the gap
  // stays at 20.
  for (int n : {18, 19}) {
    auto box = MakeDrawBox(Caterpillar(n, true));
    box->SetTreeStyle(tsCircle);
    box->BuildLayout();
    std::vector<double> a;
    for (int i = 1; i <= n; ++i) a.push_back(box->Node(i)->Angle);
    // Sorted so that the first and last entries are the extreme angles, whatever order the tip
    // numbers follow around the circle.
    std::sort(a.begin(), a.end());
    const double span = (a.back() - a.front()) * 180 / kPi;
    if (n == 18)
      EXPECT_NEAR(span, 340, 1e-9);  // eighteen steps of 20 degrees: the whole circle
    else
      EXPECT_NEAR(span, 340, 1e-9);  // nineteen tips in 340 degrees: a 20-degree gap
    const double gap = 360 - span, step = span / (n - 1);
    if (n == 18) EXPECT_NEAR(gap, step, 1e-9);
    else EXPECT_NEAR(gap, 20, 1e-9);
    // The gap exceeds a step by nothing for 18 tips and by about 20 - 18.89 = 1.11 degrees for 19,
    // hence the two bounds.
    EXPECT_GT(gap - step, n == 18 ? -1e-9 : 1.0);
  }
}

TEST(TreeLayout, StartAngleTurnsCircleAndRadiation) {
  for (TTreeStyle style : {tsCircle, tsRadiation}) {
    auto box = MakeDrawBox("((A:1.5,B:1):1,(C:1,D:1.2):1);");
    box->ShowRoot = false;
    box->SetTreeStyle(style);
    ASSERT_EQ(box->TreeStyle(), style);
    box->BuildLayout();
    const double before = box->Root()->Des1->Angle;
    box->StartAngle = 3;
    // StartAngle is a plain assignment, so node angles follow only after another layout. The value
    // 3 lowers the child's angle by a quarter turn from where the initial setting put it.
    box->BuildLayout();
    EXPECT_NEAR(before - box->Root()->Des1->Angle, kPi / 2, 1e-12) << style;
  }
}

TEST(TreeLayout, RootedRadiationGoesRight) {
  auto box = MakeDrawBox("((A:1,B:2):1,(C:1,(D:1,E:1):1):1);");
  ASSERT_TRUE(box->IsRooted());
  box->SetTreeStyle(tsRadiation);
  box->BuildLayout();
  const TNode* d1 = box->Root()->Des1;
  const TNode* d2 = box->Root()->Des2;
  EXPECT_GT(std::cos(d1->Angle), 0);
  EXPECT_GT(std::cos(d2->Angle), 0);
  // The two sectors add up to pi / 3, or 60 degrees. Each child's angle has the size of its own
  // sector, one positive and one negative, so neither branch leans more than 60 degrees from the
  // horizontal and both cosines stay positive.
  EXPECT_NEAR(3 * (d1->Sector + d2->Sector), kPi, 1e-12);  // a third of the sectors
  EXPECT_NEAR(d1->Angle, d1->Sector, 1e-12);
  EXPECT_NEAR(d2->Angle, -d2->Sector, 1e-12);
}

TEST(TreeLayout, ZeroBranchHidesTheLowerNode) {
  for (TBranchStyle style : {bsRectangular, bsCurved, bsStraight}) {
    auto box = MakeDrawBox("((A:1,(B:1,C:1):0):1,D:2);");
    box->SetBranchStyle(style);
    box->BuildLayout();
    // The group of B and C hangs on the branch of length 0, so it falls on the same X as its
    // parent and is the one of the two marked hidden.
    const TNode* bc = Tip(*box, "B")->Anc;
    EXPECT_EQ(bc->X, bc->Anc->X) << style;
    EXPECT_TRUE(bc->IsHidden) << style;
  }
}

TEST(TreeLayout, CompressedSubtreeHeight) {
  // The compressed clade comes first; the next taxon starts below its block.
  for (TBranchStyle style : {bsRectangular, bsCurved, bsStraight}) {
    auto box = MakeDrawBox("(((A:1.5,B:1):1,C:1.2):1,D:1.1);");
    box->SetBranchStyle(style);
    const TNode* ab = Tip(*box, "A")->Anc;
    box->CompressSubtree(ab->Index);
    // The extents are recomputed after compressing and before the layout, because both the layout
    // and the expected offset below depend on the block's new VertExtent.
    box->ComputeVertExtents(box->Root());
    box->BuildLayout();
    const int p = box->PixelsPerOTU(), g = box->PixelsPerGroupMember();
    // The rectangular style leaves one extra member height below the block. With an extent of 30,
    // a member height of 5 and rows of 20, C would lie at 30 + 5 + 10 = 45 there and at 30 + 10 =
    // 40 in the other styles.
    const int offset = style == bsRectangular ? ab->VertExtent + g : ab->VertExtent;
    EXPECT_EQ(Tip(*box, "C")->Y, offset + p / 2) << style;
  }
}

TEST(TreeLayout, ShortBranchesAddUpExactly) {
  // 400 branches of a fifth of a unit each: rounded one by one they would all vanish.
  std::string s = "t1:0.001";
  for (int i = 2; i <= 400; ++i) s = "(" + s + ",t" + std::to_string(i) + ":0.001):0.001";
  auto box = MakeDrawBox(s + ";");
  box->SetTreeWidth(80);
  box->BuildLayout();
  const TNode* t1 = Tip(*box, "t1");
  double depth = 0;
  // The walk stops at the root, whose own length is not counted: t1 has 399 branches above it, a
  // depth of 0.399.
  for (const TNode* n = t1; n->Anc; n = n->Anc) depth += n->BranchLength;
  // Half a unit is the error of a single rounding, so the position must come from the unrounded
  // sum of lengths, not from a sum of rounded steps.
  EXPECT_NEAR(t1->X, box->LayoutScale() * depth, 0.5);
  EXPECT_GT(t1->X, 40);
}

TEST(TreeLayout, PictureHeightBeyond32Bits) {
  auto box = MakeDrawBox(Caterpillar(30, true));
  // Written past the setter: 30 rows of 100000000 make 3000000000, more than a 32-bit int can
  // hold. BuildLayout must lower the row height until even four times the picture height fits.
  box->FPixelsPerOTU = 100000000;
  box->ComputeVertExtents(box->Root());
  box->BuildLayout();
  EXPECT_LT(box->PixelsPerOTU(), 100000000);
  EXPECT_GE(box->PixelsPerOTU(), 1);
  // The factor is a long long, so the product is formed in 64 bits and the check cannot itself
  // overflow.
  EXPECT_LE(4LL * box->PictureHeight(), static_cast<long long>(INT_MAX));
  EXPECT_GT(box->PictureHeight(), 0);
}

TEST(TreeLayout, DegenerateRadiationAndNegativeRoot) {
  // A branch far longer than the distances below it drives the arcsin argument past 1.
  auto box = MakeDrawBox("((A:1000,B:0.0001):0.00001,(C:0.0001,(D:0.0001,E:1e-7):1e6):1e-7);", false);
  box->SetTreeStyle(tsRadiation);
  box->BuildLayout();
  for (int i = 1; i <= box->GetNoOfNodes(); ++i) {
    const TNode& n = *box->Node(i);
    // std::asin returns NaN for an argument past 1, so a finite angle and sector on each node show
    // that the argument was kept in range.
    EXPECT_TRUE(std::isfinite(n.Angle) && std::isfinite(n.Sector)) << i;
    EXPECT_NE(std::abs(n.X), INT_MAX) << i;
  }
  auto negative = MakeDrawBox("((A:1,B:1):1,C:2);");
  // A root height below zero leaves nothing to measure, and the scale length must come out as 0.
  negative->Root()->Height = -1;
  negative->ComputeDefaultScale();
  EXPECT_EQ(negative->ScaleLength(), 0);
}

// ---- labels and scales ----

TEST(TreeLabels, StatisticValuesAndCutoff) {
  auto box = MakeDrawBox("(((A:1,B:1)95:1,(C:1,D:1)94:1)70:1,(E:1,F:1)69:1);");
  box->FMaxStats = 0;
  const struct {
    std::string Tips;
    double Stats;
    int Percent;
  } cases[] = {{"A", 94.9999999999999, 95}, {"C", 94.4, 94}, {"E", -1, -1}};
  // The supports read from the text are overwritten with values that probe the rounding:
  // 94.9999999999999 must give 95 where truncation would give 94, and 94.4 must give 94. The value
  // -1 stands for no support, passes through unchanged and is not drawn.
  for (const auto& c : cases) Tip(*box, c.Tips)->Anc->Stats = c.Stats;
  box->ComputeStatsPercent();
  for (const auto& c : cases) EXPECT_EQ(Tip(*box, c.Tips)->Anc->StatsPercent, c.Percent) << c.Tips;
  auto& r = box->DrawRecorded();
  EXPECT_EQ(r.Texts("95").size(), 1u);
  EXPECT_EQ(r.Texts("94").size(), 1u);
  EXPECT_TRUE(r.Texts("-1").empty());

  auto cut = MakeDrawBox("(((A:1,B:1)69:1,(C:1,D:1)70:1)80:1,(E:1,F:1)100:1);");
  // The cut-off is inclusive: with 70, a value of 70 is drawn and 69 is not.
  cut->FStatsCutoff = 70;
  Tip(*cut, "A")->Anc->StatsPercent = 69;
  Tip(*cut, "C")->Anc->StatsPercent = 70;
  auto& rc = cut->DrawRecorded();
  EXPECT_TRUE(rc.Texts("69").empty());
  EXPECT_EQ(rc.Texts("70").size(), 1u);
}

// A group its Newick text left without a support shows nothing, in every style; a written 0
// shows as 0.
TEST(TreeLabels, AGroupWithoutASupportShowsNothing) {
  for (TTreeStyle style : {tsTraditional, tsCircle, tsRadiation}) {
    SCOPED_TRACE(static_cast<int>(style));
    auto box = MakeDrawBox("((((A:0.1,B:0.2)95:0.1,(C:0.1,D:0.2):0.1)70:0.1,(E:0.1,F:0.2)0:0.1):0.1,(G:0.1,H:0.2):0.1);");
    box->SetTreeStyle(style);
    // Makes sure supports were read at all; otherwise missing labels would prove nothing.
    ASSERT_TRUE(box->isStats());
    auto& r = box->DrawRecorded();
    for (const char* shown : {"95", "70"}) EXPECT_EQ(r.Texts(shown).size(), 1u) << shown;
    EXPECT_EQ(r.Texts("0").size(), 1u);  // E and F's group only
  }
}

TEST(TreeLabels, DefaultScaleAndTimeTick) {
  auto box = MakeDrawBox("((A:0.37,B:0.37):0,C:0.37);");
  box->Root()->Height = 0.37;
  box->ComputeDefaultScale();
  EXPECT_DOUBLE_EQ(box->ScaleLength(), 0.05);
  EXPECT_EQ(box->ScaleCaption(), "0.050");
  // A time factor of 0 gives a tick of 0 and a negative factor a negative tick, so code that steps
  // by TimeTick cannot assume a positive step.
  box->SetTimeFactor(0);
  EXPECT_EQ(box->TimeTick(), 0);
  box->SetTimeFactor(-10);
  EXPECT_LT(box->TimeTick(), 0);
}

TEST(TreeLabels, UnrootedRootStatisticOnce) {
  auto box = MakeDrawBox("((A:1.1,B:1.3)81:1.2,(C:1.4,D:1.5)82:3.1);");
  box->FIsRooted = false;
  box->ShowRoot = false;
  // The two children get different values, so the text found in the log tells which of them was
  // labelled.
  box->Root()->Des1->StatsPercent = 81;
  box->Root()->Des2->StatsPercent = 82;
  auto& r = box->DrawRecorded();
  // One branch through the root: its value once, on the child further right.
  const TNode* right = box->Root()->Des1->X > box->Root()->Des2->X ? box->Root()->Des1 : box->Root()->Des2;
  const TNode* left = right == box->Root()->Des1 ? box->Root()->Des2 : box->Root()->Des1;
  // The expected texts are read back from the nodes after the drawing. If both values were equal,
  // the two counts below could not both hold.
  ASSERT_NE(right->StatsPercent, left->StatsPercent);
  EXPECT_EQ(r.Texts(std::to_string(right->StatsPercent)).size(), 1u);
  EXPECT_TRUE(r.Texts(std::to_string(left->StatsPercent)).empty());
}

TEST(TreeLabels, NodeIdsTakePrecedence) {
  auto box = MakeDrawBox("(((A:1,B:1)90:1,C:1)80:1,D:1);");
  box->ShowNodeIds = true;
  box->ShowDataCoverage = true;
  box->ShowStats = true;
  std::vector<int> phases;
  // Collects the phase numbers in the order they are reported: 6 must occur, 8 and 9 must not, and
  // 0 must come last.
  box->OnDrawingPhase = [&](int p) { phases.push_back(p); };
  auto& r = box->DrawRecorded();
  // Tips take the numbers 1 to 4 here, so 5 is the first inner node; ids are drawn in parentheses.
  EXPECT_FALSE(r.Texts("(5)").empty());
  EXPECT_TRUE(r.Texts("90").empty());
  for (const auto& p : r.Of("text")) EXPECT_EQ(p->Text.find('%'), std::string::npos) << p->Text;
  EXPECT_NE(std::find(phases.begin(), phases.end(), 6), phases.end());
  EXPECT_EQ(std::find(phases.begin(), phases.end(), 9), phases.end());
  EXPECT_EQ(std::find(phases.begin(), phases.end(), 8), phases.end());
  EXPECT_EQ(phases.back(), 0);
}

TEST(TreeLabels, CoverageProgressUpToTen) {
  auto box = MakeDrawBox("(((A:1,B:1):1,C:1):1,D:1);");
  box->ShowDataCoverage = true;
  int phase = 0, top = 0;
  box->OnDrawingPhase = [&](int p) { phase = p; };
  box->OnProgress = [&](int v) {
    // Both callbacks share the phase variable, so progress counts only while phase 9, the coverage
    // pass, is running. The other passes report on the same callback and are left out of the limit
    // of ten.
    if (phase == 9) top = std::max(top, v);
  };
  auto& r = box->DrawRecorded();
  EXPECT_FALSE(r.Texts("0%").empty());
  EXPECT_GT(top, 0);
  EXPECT_LE(top, 10);
}

TEST(TreeLabels, NegativeBranchLengthInBlue) {
  auto box = MakeDrawBox("((A:1,B:-0.5):1,C:2);");
  // A colour that is neither blue nor black, so both colours found in the log must come from the
  // drawing and not from this font setting.
  box->BLensFont.Color = 0x00FF00;
  box->SetShowBLen(true);
  // Drawn with lengths, a negative length falls below the cut-off; topology-only shows every label.
  box->SetShowTopologyOnly(true);
  auto& r = box->DrawRecorded();
  int blue = 0, black = 0;
  for (const TPrimitive* p : r.Of("text")) {
    // Length labels are picked out by their font and then by a leading digit or minus sign, which
    // drops names and other texts drawn with the same font.
    if (p->Font.Name != box->BLensFont.Name || p->Font.Height != box->BLensFont.Height) continue;
    if (p->Text.find_first_of("0123456789") != 0 && p->Text[0] != '-') continue;
    (p->Font.Color == clBlue ? blue : black) += 1;
    if (p->Text[0] == '-') EXPECT_EQ(p->Font.Color, clBlue) << p->Text;
    else EXPECT_EQ(p->Font.Color, clBlack) << p->Text;
  }
  EXPECT_GE(blue, 1);
  EXPECT_GE(black, 1);
}

TEST(TreeScales, BarStartsAndMinorTicks) {
  for (bool rooted : {true, false}) {
    auto box = MakeDrawBox("((A:1,B:1):1,C:2);");
    box->FIsRooted = rooted;
    box->ShowRoot = true;
    auto& r = box->DrawRecorded();
    // The line's height is computed in drawing units, four to each unit of PictureHeight and of
    // the font height. The bar is the horizontal line with both ends at this y; it starts 100
    // units further right when the tree is rooted.
    const int y = 4 * box->PictureHeight() - 4 * std::abs(box->ScaleFont.Height) - 40;
    bool found = false;
    for (const TPrimitive* p : r.Of("line"))
      if (p->Points.size() == 2 && p->Points[0].y() == y && p->Points[1].y() == y) {
        EXPECT_EQ(p->Points[0].x(), rooted ? 160 : 60);
        found = true;
      }
    EXPECT_TRUE(found) << rooted;
  }
  // The ruler of a timetree: minor ticks only while the kept step is smaller.
  for (bool minor : {false, true}) {
    auto box = MakeDrawBox("((A:1,B:1):1,C:2);");
    box->FIsTimeTree = true;
    box->BuildLayout();
    // Set after BuildLayout, and drawn through Record and DrawTree instead of DrawRecorded, which
    // would lay the tree out again and could replace these values.
    box->FScaleLength = 0.5;
    box->FScaleLengthKept = minor ? 0.25 : 0.5;
    auto& r = box->Record();
    box->FExporting = true;
    box->DrawTree();
    const int y = 4 * box->PictureHeight() - 4 * std::abs(box->ScaleFont.Height) - 40;
    int major = 0, small = 0;
    for (const TPrimitive* p : r.Of("line")) {
      if (p->Points.size() != 2 || p->Points[0].x() != p->Points[1].x()) continue;
      // Ticks are told apart by length: 6 units either side of the ruler for major ones, 2 for
      // minor ones. The tree is 2 deep, so steps of 0.5 give majors at 0, 0.5, 1, 1.5 and 2, which
      // is five, and a kept step of 0.25 adds one minor tick in each of the four intervals.
      if (p->Points[0].y() == y - 6 && p->Points[1].y() == y + 6) ++major;
      if (p->Points[0].y() == y - 2 && p->Points[1].y() == y + 2) ++small;
    }
    EXPECT_EQ(major, 5);
    EXPECT_EQ(small, minor ? 4 : 0);
  }
}

// ---- branches ----

TEST(TreeBranches, CurvedSegments) {
  const struct {
    std::string Newick;
    // Bezier pieces share their end points, so n pieces need 3n + 1 points: 200 pieces give 601
    // and 3 pieces give 10.
    std::size_t Points;  // 0: a straight line
  } cases[] = {
      {"((A:1.5,B:1):1,C:2.2);", 0},       // PixelsPerOTU 10: a rise of 5 units
      {"((A:200,B:1):0.01,C:201);", 3 * 200 + 1},
      {"((A:0.05,B:1):0.1,C:1.2);", 3 * 3 + 1},
  };
  for (const auto& c : cases) {
    auto box = MakeDrawBox(c.Newick);
    box->SetBranchStyle(bsCurved);
    box->SetPixelsPerOTU(c.Points == 0 ? 10 : 100);
    if (c.Points == 601) box->SetTreeWidth(8000);
    auto& r = box->DrawRecorded();
    const TNode* a = Tip(*box, "A");
    // Node positions do not include the margins, but recorded points do, so the margins are added
    // before the branch is searched for by its end point.
    const QPoint end(a->X + box->FLeftMargin, a->Y + box->FTopMargin);
    const TPrimitive* branch = nullptr;
    for (const auto& p : r.Log)
      if ((p.Kind == "line" || p.Kind == "bezier") && p.Points.back() == end) branch = &p;
    ASSERT_NE(branch, nullptr) << c.Newick;
    if (c.Points == 0)
      EXPECT_EQ(branch->Kind, "line") << c.Newick;
    else
      EXPECT_EQ(branch->Points.size(), c.Points) << c.Newick;
  }
}

TEST(TreeBranches, RootStubs) {
  const struct {
    TTreeStyle Style;
    bool Rooted, ShowRoot;
    int Length;  // 0: no stub
  } cases[] = {{tsTraditional, true, true, 25}, {tsRadiation, true, true, 25}, {tsCircle, true, true, 100},
               {tsTraditional, false, true, 0}, {tsCircle, true, false, 0}};
  for (const auto& c : cases) {
    auto box = MakeDrawBox("((A:1,B:1):1,(C:1,D:1):1);");
    box->FIsRooted = c.Rooted;
    box->ShowRoot = c.ShowRoot;
    box->SetTreeStyle(c.Style);
    auto& r = box->DrawRecorded();
    const QPoint root(box->Root()->X + box->FLeftMargin, box->Root()->Y + box->FTopMargin);
    int stub = 0;
    for (const TPrimitive* p : r.Of("line"))
      if (p->Points.size() == 2 && p->Points[1] == root)
        stub = static_cast<int>(std::lround(std::hypot(p->Points[0].x() - root.x(), p->Points[0].y() - root.y())));
    EXPECT_EQ(stub, c.Length) << c.Style << c.Rooted << c.ShowRoot;
  }
}

TEST(TreeNames, VerticalBranchWithMarkerCentresTheName) {
  auto box = MakeDrawBox("(A:1.5,(B:1,C:1.2):1);");
  box->FIsRooted = false;
  box->ShowRoot = false;
  box->SetTreeStyle(tsRadiation);
  box->HorzTaxonName = true;
  TNode* a = Tip(*box, "A");
  ASSERT_EQ(box->Root()->Des1, a);
  box->SetNodeMarker(a->Index, {msFilledCircle, clBlue});
  auto& r = box->DrawRecorded();
  // The expected position applies to a vertical branch only, so the angle is checked first. The
  // name must then be shifted left by half its width to sit centred on the node.
  ASSERT_LT(std::fabs(std::cos(a->Angle)), 1e-5);
  const auto texts = r.Texts(" A");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Points[0].x(), a->X - static_cast<int>(std::lround(a->LabelWidths[0] * 0.5)) + box->FLeftMargin);
}

TEST(TreeMarkers, SpeciationDiamondPenAndCalibrations) {
  auto box = MakeDrawBox("(((A:1,B:1):1,C:1):1,D:1);");
  TNode* ab = Tip(*box, "A")->Anc;
  TNode* abc = ab->Anc;
  ab->IsSpeciation = true;
  abc->IsGeneDuplication = true;
  box->ShowSpeciationMarkers = box->ShowGeneDupMarkers = true;
  auto& r = box->DrawRecorded();
  int open = 0, filled = 0;
  for (const TPrimitive* p : r.Of("polygon")) {
    // Diamonds drawn in the branch colour are skipped; the rest are told apart by pen and brush,
    // and their pen widths are kept.
    if (p->Points.size() != 4 || p->Pen.Color == box->EdgePen.Color) continue;
    if (p->Pen.Color == 0x0000FF && p->Brush.Color == clWhite) {
      open = p->Pen.Width;
    } else if (p->Pen.Color == clBlue && p->Brush.Color == clBlue) {
      filled = p->Pen.Width;
    }
  }
  // Checked first because 0 would equal twice 0 if neither diamond had been drawn.
  ASSERT_GT(filled, 0);
  EXPECT_EQ(open, 2 * filled);

  // Calibration markers: none on a tip-dated tree; the focused one purple and wider.
  for (bool tipDated : {true, false}) {
    auto cal = MakeDrawBox("(((A:1,B:1):1,C:1):1,D:1);");
    const int node = Tip(*cal, "A")->Anc->Index;
    cal->SetCalibratedNodes({node, cal->Root()->Index});
    cal->SetShowCalibrationMarkers(true);
    cal->FHasSamplingTimes = tipDated;
    cal->FocusOnNode(node);
    auto& rc = cal->Record();
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    cal->FExporting = true;
    cal->DrawTreeOn(painter);
    // DrawTreeOn has already logged its own polygons, so only those added by PaintTree count as
    // calibration marks. The painter is still alive here because PaintTree draws on it too.
    // Pointers into the log are taken only after the last drawing call, since a growing vector
    // would invalidate them.
    const std::size_t before = rc.Log.size();
    cal->PaintTree();
    std::vector<const TPrimitive*> marks;
    for (std::size_t i = before; i < rc.Log.size(); ++i)
      if (rc.Log[i].Kind == "polygon") marks.push_back(&rc.Log[i]);
    if (tipDated) {
      EXPECT_TRUE(marks.empty());
      continue;
    }
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0]->Pen.Color, 0x800080u);
    EXPECT_EQ(marks[0]->Pen.Width, 3);
    EXPECT_EQ(marks[1]->Pen.Color, 0x0000FFu);
    EXPECT_EQ(marks[1]->Pen.Width, 2);
  }
}

// ---- targets and failures ----

TEST(TreeDrawing, TargetsAndOneMessagePerDrawing) {
  auto box = MakeDrawBox("(((A:1,B:1):1,C:1):1,D:1);");
  try {
    box->SetDrawingTarget(3);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "invalid tree drawing target");
  }
  // Back to target 0, the slot that Record fills with the recording renderer.
  box->SetDrawingTarget(0);
  orva::testing::FakeUserDialogs dialogs;
  auto& r = box->Record();
  r.FailOn = " ";  // every name
  box->FExporting = true;
  box->BuildLayout();
  box->DrawTree();
  // Four names fail, yet a single message appears: errors of the same drawing are not reported one
  // by one.
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_NE(dialogs.Shown[0].Text.find("DrawOTUName has encountered an error"), std::string::npos);
  EXPECT_FALSE(r.Of("line").empty());  // the drawing went on
}

TEST(TreeDrawing, NamesSkippedWhenCrowded) {
  auto box = MakeDrawBox(Caterpillar(40, true));
  // Rows are half as high as the font, so neighbouring names would overlap and at most every
  // second of the 40 can be drawn, which gives the limit of 20.
  box->SetPixelsPerOTU(std::abs(box->DefaultAttrib().Font.Height) / 2);
  auto& r = box->DrawRecorded();
  int names = 0;
  // Names are recorded with a leading space; rfind from position 0 tests whether the text starts
  // with it.
  for (const TPrimitive* p : r.Of("text")) names += p->Text.rfind(" t", 0) == 0 ? 1 : 0;
  EXPECT_GT(names, 0);
  EXPECT_LE(names, 20);
}

TEST(TreeDrawing, RedrawnLinesFoundAcrossPassesAndGrowth) {
  // The set of lines a radial pass has drawn: a line is refused exactly when the same line (ends
  // and pen) went in since the last clear, whatever the table's size or the passes before.
  std::mt19937 rng(3);
  // The ranges are small on purpose: 7^4 end points times 27 pens make 64827 possible lines, so
  // 20000 draws contain both many new lines and many repeats.
  std::uniform_int_distribution<int> coord(-3, 3), pick(0, 2);
  TDrawBox::TDrawnLineSet lines;
  // The sizes passed to Clear are far below the number of lines inserted, so the table has to
  // grow, and the small last one follows a large one to check that nothing survives from the
  // earlier pass.
  for (const std::size_t expected : {std::size_t{0}, std::size_t{10}, std::size_t{5000}, std::size_t{3}}) {
    SCOPED_TRACE(expected);
    lines.Clear(expected);
    // The reference set starts empty in each pass, matching the Clear above, so a line from an
    // earlier pass counts as new again.
    std::set<std::tuple<int, int, int, int, int, TColor, int>> seen;
    for (int k = 0; k < 20000; ++k) {
      const TDrawBox::TDrawnLine l{coord(rng), coord(rng), coord(rng), coord(rng), 1 + pick(rng), TColor(pick(rng)), pick(rng) * 64};
      const bool fresh = seen.insert({l.X0, l.Y0, l.X1, l.Y1, l.Width, l.Color, l.Style}).second;
      ASSERT_EQ(lines.Insert(l), fresh) << k;
    }
  }
}

TEST(TreeDrawing, RepaintDrawsOnlyTheVisibleNodes) {
  auto box = MakeDrawBox(Caterpillar(2000, true));
  box->resize(600, 400);
  box->BuildLayout();
  auto& r = box->Record();
  QImage image(600, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  box->Canvas().SetPainter(&painter);
  // DrawTree is called without PaintArea or the exporting flag, so the test supplies the painter
  // and the clip rectangle itself. With 2000 tips, fewer than 100 texts means that the nodes
  // outside the rectangle were left out.
  box->Canvas().ClipRect = QRect(0, 0, 600, 400);
  box->DrawTree();
  box->Canvas().SetPainter(nullptr);
  EXPECT_LT(r.Of("text").size(), 100u);
  EXPECT_GT(r.Of("text").size(), 2u);
}

// ---- pictures for a person to look at ----

void Shot(TDrawBox& box, const QString& name) {
  box.SetExporting(false);
  // Refreshed before the size is read, so that changes made since the last shot count. The window
  // is four times the picture size plus 20, capped at 1400 by 1000.
  box.RefreshTree();
  box.resize(std::min(1400, 4 * box.PictureWidth() + 20), std::min(1000, 4 * box.PictureHeight() + 20));
  orva::testing::SaveScreenshot(&box, name);
}

TEST(TreeDrawing, Screenshots) {
  const std::string birds =
      "((((((((Struthioniformes:21.8,Tinamiformes:21.8):4.1,((Craciformes:21.6,Galliformes:21.6):1,"
      "Anseriformes:22.6)90:3.3)85:2.1,Turniciformes:28)70:0.3,Piciformes:28.3)60:0.4,((Galbuliformes:13.2,"
      "Bucerotiformes:13.2):10.7,Upupiformes:23.9)95:4.8)50:0.3,Trogoniformes:29)40:0.8,Coraciiformes:29.8)30:2.1,"
      "(((Coliiformes:28.2,Cuculiformes:28.2):0.4,Psittaciformes:28.6)88:2.6,Apodiformes:31.2)77:0.7);";
  {
    auto box = MakeDrawBox(birds);
    box->SetShowBLen(true);
    box->BLenDecimals = 1;
    Shot(*box, "tree_rectangular_supports_lengths_scale");
    box->SetBranchStyle(bsCurved);
    Shot(*box, "tree_curved");
    box->SetBranchStyle(bsStraight);
    Shot(*box, "tree_straight");
    box->SetBranchStyle(bsRectangular);
    box->SetShowTopologyOnly(true);
    Shot(*box, "tree_topology_only");
    box->SetShowTopologyOnly(false);
    // Settings stay on the box from one shot to the next, so the order matters: the radiation and
    // circle shots both show the tree unrooted, with lengths still on.
    box->FIsRooted = false;
    box->ShowRoot = false;
    box->SetTreeStyle(tsRadiation);
    Shot(*box, "tree_radiation_rotated_names_supports");
    box->SetTreeStyle(tsCircle);
    Shot(*box, "tree_circle_scale");
  }
  {
    auto box = MakeDrawBox(birds);
    box->SetPixelsPerGroupMember(12);
    // Two steps up from Galliformes is the group of three that also holds Anseriformes; this one
    // is drawn compressed.
    TNode* galli = Tip(*box, "Galliformes")->Anc->Anc;
    TNodeAttrib attrib;
    attrib.Caption = "Galloanserae";
    attrib.Compressed = true;
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 60));
    attrib.Image = image;
    box->SetSubtreeAttrib(attrib, galli->Index);
    TNodeAttrib upper;
    upper.Caption = "Coraciae";
    // Two steps up from Galbuliformes is the group that includes Upupiformes; it gets a caption
    // but stays expanded.
    box->SetSubtreeAttrib(upper, Tip(*box, "Galbuliformes")->Anc->Anc->Index);
    box->AlignCaption = true;
    Shot(*box, "tree_compressed_caption_bracket_image");
  }
  {
    auto box = MakeDrawBox(birds);
    box->FIsTimeTree = true;
    box->ShowDivergenceTimes = true;
    box->ShowHeightErrBar = true;
    // The node number is ignored: each node gets the same bar, 1.5 before and 2.0 after its time.
    box->FHeightErrBarFunc = [](int, double& before, double& after) { before = 1.5, after = 2.0; };
    box->SetTimeFactor(1);
    Shot(*box, "tree_timetree_times_errbars_ruler");
  }
  {
    auto box = MakeDrawBox(Caterpillar(11, true));
    // Tips 1 to 10 each get a different marker shape in alternating colours, and tip 11 stays bare
    // for comparison. Nodes 12 and 14 below are inner nodes.
    for (int i = 1; i <= 10; ++i) box->SetNodeMarker(i, {static_cast<std::uint8_t>(i), i % 2 ? clBlue : 0x0000FF});
    box->Node(12)->IsGeneDuplication = true;
    box->Node(14)->IsSpeciation = true;
    box->ShowGeneDupMarkers = box->ShowSpeciationMarkers = true;
    Shot(*box, "tree_markers_events");
  }
  {
    auto box = MakeDrawBox("((((A:1,B:1):1,C:2):1,D:3):1,(E:2,F:2):2);");
    box->ShowNodeIds = true;
    Shot(*box, "tree_node_ids");
    // Ids are turned off first because they take precedence and would keep the coverage labels
    // from showing.
    box->ShowNodeIds = false;
    box->ShowDataCoverage = true;
    // With six tips, nodes 7 to 11 are the inner ones; the formula gives them coverages from 0.4
    // to 0.8.
    for (int i = 7; i <= 11; ++i) box->Node(i)->DataCoverage = 0.1 * i - 0.3;
    Shot(*box, "tree_data_coverage");
    box->ShowDataCoverage = false;
    for (int i = 1; i <= 11; ++i) box->Node(i)->CharState = i <= 6 ? "A" : "G";
    box->SetShowCharState(true);
    box->SetOTUHighlight(2, true, clBlue);
    box->Node(3)->MappedName = "<unmapped>";
    Shot(*box, "tree_char_states_highlight_mapped");
  }
  {
    auto box = MakeDrawBox(Caterpillar(60, true));
    box->SetPixelsPerOTU(8);
    Shot(*box, "tree_crowded_names_skipped");
  }
}

}  // namespace
}  // namespace orva
