// A view of the tree shows exactly what the whole picture shows there, in every tree and branch
// style, at many scroll positions, for trees drawn whole and trees drawn from the index of the
// painted area: the primitives a scrolled view draws that meet it are those of the exported
// picture that meet the same area, in the same order with the same pens and fonts; and in the
// rectangular style the view's pixels are those of the picture. Names cut by the view's edges and
// crowded names are where the two used to differ.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <iterator>
#include <numbers>
#include <random>
#include <string>

#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/treedraw/TreeRecordingRenderer.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

struct TClipBox : TTreeBox {
  using TTreeBox::FExporting;
  using TTreeBox::FIsResizing;
  using TTreeBox::PaintArea;
  TClipBox() { FIsResizing = true; }
  TRecordingRenderer& Record() {
    FRenderers[0] = std::make_unique<TRecordingRenderer>(&Canvas());
    FRenderer = FRenderers[0].get();
    return static_cast<TRecordingRenderer&>(*FRenderer);
  }
};

// A random rooted tree with lengths; names of different lengths, so that some crowd each other.
std::string ClipTreeNewick(int taxa, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> parts;
  for (int i = 1; i <= taxa; ++i) parts.push_back("taxon_" + std::string(1 + rng() % 12, 'a' + static_cast<char>(i % 26)) + std::to_string(i));
  auto length = [&] { return ":" + std::to_string(0.01 + (rng() % 1000) / 1000.0); };
  while (parts.size() > 1) {
    const std::size_t i = rng() % parts.size();
    std::string a = parts[i] + length();
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    const std::size_t j = rng() % parts.size();
    parts[j] = "(" + a + "," + parts[j] + length() + ")";
  }
  return parts[0] + ";";
}

struct TClipStyle {
  const char* Name;
  TTreeStyle Tree;
  TBranchStyle Branch;
  bool HorzNames;
};

const TClipStyle kClipStyles[] = {
    {"rectangular", tsTraditional, bsRectangular, false}, {"curved", tsTraditional, bsCurved, false},
    {"straight", tsTraditional, bsStraight, false},       {"circle", tsCircle, bsRectangular, false},
    {"circle, horizontal names", tsCircle, bsRectangular, true}, {"radiation", tsRadiation, bsRectangular, false},
    {"radiation, horizontal names", tsRadiation, bsRectangular, true},
};

// Positions of the view's top-left corner: the corners, the middle and random ones.
std::vector<QPoint> ClipScrollPositions(int maxX, int maxY, unsigned seed) {
  std::vector<QPoint> p = {{0, 0}, {maxX, 0}, {0, maxY}, {maxX, maxY}, {maxX / 2, maxY / 2}};
  std::mt19937 rng(seed);
  for (int k = 0; k < 11; ++k)
    p.emplace_back(maxX > 0 ? static_cast<int>(rng() % static_cast<unsigned>(maxX + 1)) : 0,
                   maxY > 0 ? static_cast<int>(rng() % static_cast<unsigned>(maxY + 1)) : 0);
  return p;
}

std::unique_ptr<TClipBox> MakeClipBox(int taxa, const TClipStyle& style) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(ClipTreeNewick(taxa, 3u + static_cast<unsigned>(taxa)), nullptr));
  auto box = std::make_unique<TClipBox>();
  EXPECT_TRUE(box->SetTreeList(std::move(list), false));
  box->SetTreeStyle(style.Tree);
  box->SetBranchStyle(style.Branch);
  box->HorzTaxonName = style.HorzNames;
  // Rows narrower than the names, so that crowded names must be left out.
  if (style.Tree == tsTraditional) box->SetPixelsPerOTU(10);
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->resize(330, 250);
  box->show();
  box->BuildLayout();
  return box;
}

// What a primitive covers, with its pen, in the coordinates it was drawn in.
QRect ClipCovered(const TPrimitive& p) {
  QRect r;
  for (const QPoint& q : p.Points) r |= QRect(q, QSize(1, 1));
  if (p.Kind == "text") {
    const int w = TextWidth(p.Font, p.Text), h = TextHeight(p.Font);
    return p.Angle == 0 ? QRect(p.Points[0], QSize(w + 1, h + 1)) : QRect(p.Points[0] - QPoint(w + h, w + h), QSize(2 * (w + h) + 1, 2 * (w + h) + 1));
  }
  if (p.Kind == "arc") {
    const QPointF c = QRectF(QPointF(p.Points[0]), QPointF(p.Points[1])).center();
    const double rx = (p.Points[1].x() - p.Points[0].x()) / 2.0, ry = (p.Points[1].y() - p.Points[0].y()) / 2.0;
    const double a = p.A / 16.0 * std::numbers::pi / 180, b = (p.A + p.B) / 16.0 * std::numbers::pi / 180;
    r = QRect();
    auto at = [&](double t) { r |= QRect(QPoint(static_cast<int>(std::floor(c.x() + rx * std::cos(t))), static_cast<int>(std::floor(c.y() - ry * std::sin(t)))), QSize(2, 2)); };
    at(a);
    at(b);
    const double q = std::numbers::pi / 2;
    for (double t = std::ceil(std::min(a, b) / q) * q; t <= std::max(a, b); t += q) at(t);
  }
  const int d = p.Pen.Width + 2;
  return r.adjusted(-d, -d, d, d);
}

// The primitives of Log meeting Area after moving them by Shift, as comparable lines.
std::vector<std::string> PrimitivesMeeting(const std::vector<TPrimitive>& log, const QRect& area, QPoint shift) {
  std::vector<std::string> out;
  for (TPrimitive p : log) {
    for (QPoint& q : p.Points) q += shift;
    if (!ClipCovered(p).intersects(area)) continue;
    std::string s = p.Kind + " '" + p.Text + "' " + std::to_string(p.Angle) + " " + std::to_string(p.A) + "/" + std::to_string(p.B);
    for (const QPoint& q : p.Points) s += " " + std::to_string(q.x()) + "," + std::to_string(q.y());
    // Only what the primitive is drawn with: the font of texts, the pen of the others.
    if (p.Kind == "text")
      s += " font " + p.Font.Name + "/" + std::to_string(p.Font.Height) + "/" + std::to_string(p.Font.Color) + "/" +
           std::to_string(p.Font.Style);
    else
      s += " pen " + std::to_string(p.Pen.Color) + "/" + std::to_string(p.Pen.Width) + "/" + std::to_string(static_cast<int>(p.Pen.Style));
    if (p.Kind == "polygon" || p.Kind == "ellipse" || p.Kind == "rect" || p.Kind == "text")
      s += " brush " + std::to_string(p.Brush.Color) + "/" + std::to_string(static_cast<int>(p.Brush.Style));
    out.push_back(s);
  }
  return out;
}

TEST(TreeClipPaint, ViewDrawsWhatTheWholePictureDrawsThere) {
  for (int taxa : {60, 400}) {
    for (const TClipStyle& style : kClipStyles) {
      SCOPED_TRACE(std::string(style.Name) + ", " + std::to_string(taxa) + " taxa");
      auto box = MakeClipBox(taxa, style);
      const int w = box->VirtualWidth(), h = box->VirtualHeight();
      QImage scratch(8, 8, QImage::Format_RGB32);
      TRecordingRenderer& whole = box->Record();
      {
        QPainter painter(&scratch);
        box->FExporting = true;
        box->DrawTreeOn(painter);
        box->FExporting = false;
      }
      const std::vector<TPrimitive> picture = whole.Log;
      ASSERT_FALSE(picture.empty());
      const int cw = box->ClientWidth(), ch = box->ClientHeight();
      int views = 0;
      for (const QPoint& at : ClipScrollPositions(std::max(0, w - cw), std::max(0, h - ch), 5u)) {
        box->ScrollTo(at.x(), at.y());
        TRecordingRenderer& view = box->Record();
        {
          QPainter painter(&scratch);
          box->PaintArea(painter, QRect(0, 0, cw, ch));
        }
        const QRect client(0, 0, cw, ch);
        const std::vector<std::string> expected = PrimitivesMeeting(picture, client, -at), got = PrimitivesMeeting(view.Log, client, QPoint());
        EXPECT_FALSE(expected.empty());
        if (got != expected) {
          ++views;
          std::vector<std::string> missing, extra, e = expected, g = got;
          std::sort(e.begin(), e.end());
          std::sort(g.begin(), g.end());
          std::set_difference(e.begin(), e.end(), g.begin(), g.end(), std::back_inserter(missing));
          std::set_difference(g.begin(), g.end(), e.begin(), e.end(), std::back_inserter(extra));
          ADD_FAILURE() << "view at " << at.x() << "," << at.y() << ": " << expected.size() << " primitives expected, "
                        << got.size() << " drawn" << (missing.empty() ? "" : "; first missing: " + missing[0])
                        << (extra.empty() ? "" : "; first extra: " + extra[0]);
        }
      }
      EXPECT_EQ(views, 0);
    }
  }
}

// Pixel for pixel where the painter draws alike wherever a shape lies: texts, rectangular
// branches, markers. (Qt's raster engine starts thin slanted lines and curves cut by the device's
// edge at the cut, so those can move by a pixel along their length.)
TEST(TreeClipPaint, ViewEqualsTheSameAreaOfTheWholePicture) {
  for (int taxa : {60, 400}) {
    for (const TClipStyle& style : {kClipStyles[0]}) {
      SCOPED_TRACE(std::string(style.Name) + ", " + std::to_string(taxa) + " taxa");
      auto box = MakeClipBox(taxa, style);
      const int w = box->VirtualWidth(), h = box->VirtualHeight();
      ASSERT_GT(w, 0);
      QImage whole(w, h, QImage::Format_RGB32);
      whole.fill(Qt::magenta);
      {
        QPainter painter(&whole);
        box->FExporting = true;
        box->DrawTreeOn(painter);
        box->FExporting = false;
      }
      const int cw = box->ClientWidth(), ch = box->ClientHeight();
      ASSERT_GT(cw, 0);
      int differing = 0;
      for (const QPoint& at : ClipScrollPositions(std::max(0, w - cw), std::max(0, h - ch), 11u)) {
        box->ScrollTo(at.x(), at.y());
        ASSERT_EQ(QPoint(box->ScrollX(), box->ScrollY()), at);
        QImage view(cw, ch, QImage::Format_RGB32);
        view.fill(Qt::magenta);
        {
          QPainter painter(&view);
          box->PaintArea(painter, QRect(0, 0, cw, ch));
        }
        const QImage expected = whole.copy(at.x(), at.y(), std::min(cw, w), std::min(ch, h));
        const QImage got = view.copy(0, 0, expected.width(), expected.height());
        if (got != expected) {
          ++differing;
          int pixels = 0;
          QRect where;
          for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
              if (got.pixel(x, y) != expected.pixel(x, y)) {
                ++pixels;
                where |= QRect(x, y, 1, 1);
              }
          ADD_FAILURE() << "view at " << at.x() << "," << at.y() << ": " << pixels << " pixels differ within ("
                        << where.left() << "," << where.top() << ")-(" << where.right() << "," << where.bottom() << ")";
          if (getenv("ORVA_CLIP_DUMP")) {
            got.save(QString("/tmp/clip_got_%1.png").arg(differing));
            expected.save(QString("/tmp/clip_exp_%1.png").arg(differing));
          }
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

}  // namespace
}  // namespace orva
