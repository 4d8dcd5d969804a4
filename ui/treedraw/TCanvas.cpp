#include "ui/treedraw/TCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/core/MQtStrings.h"

namespace orva {

int TCanvas::TextWidth(const std::string& text) const { return orva::TextWidth(Font, text); }
int TCanvas::TextHeight(const std::string&) const { return orva::TextHeight(Font); }

void TCanvas::Prepare(bool smooth, bool withBrush) {
  QPainter& p = *FPainter;
  const bool notXor = Pen.Mode == pmNotXor;
  // Each state is compared with the painter's own and set only when it differs: a large tree draws
  // hundreds of thousands of primitives, mostly with the same pen, and setting a clip rebuilds it.
  const auto mode = notXor ? QPainter::RasterOp_NotSourceXorDestination : QPainter::CompositionMode_SourceOver;
  if (p.compositionMode() != mode) p.setCompositionMode(mode);
  // Straight lines and polygons sit on whole pixels and stay crisp; not-xor shapes must cancel.
  const bool antialiased = smooth && !notXor;
  if (p.testRenderHint(QPainter::Antialiasing) != antialiased) p.setRenderHint(QPainter::Antialiasing, antialiased);
  if (!FPenMade || !(FMadePen == Pen)) {
    FQtPen = ToQPen(Pen);
    FQtPen.setJoinStyle(Pen.Join == pjsMiter ? Qt::MiterJoin : Pen.Join == pjsBevel ? Qt::BevelJoin : Qt::RoundJoin);
    FQtPen.setCapStyle(Pen.EndCap == pecSquare ? Qt::SquareCap : Pen.EndCap == pecFlat ? Qt::FlatCap : Qt::RoundCap);
    FMadePen = Pen;
    FPenMade = true;
  }
  p.setPen(FQtPen);  // the painter returns at once when its pen equals this one
  if (!withBrush) {
    if (p.brush().style() != Qt::NoBrush) p.setBrush(Qt::NoBrush);
  } else {
    if (!FBrushMade || !(FMadeBrush == Brush)) {
      FQtBrush = ToQBrush(Brush);
      FMadeBrush = Brush;
      FBrushMade = true;
    }
    p.setBrush(FQtBrush);
  }
  // Nothing here clips by anything but one rectangle, so its bounds tell whether it is the one.
  if (ClipRect.isEmpty()) {
    if (p.hasClipping()) p.setClipping(false);
  } else if (!p.hasClipping() || p.clipBoundingRect() != QRectF(ClipRect)) {
    p.setClipRect(ClipRect);
  }
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  if (!FPainter || text.empty()) return;
  QPainter& p = *FPainter;
  Prepare(true, false);
  const QFont font = ToQFont(Font);
  p.setFont(font);
  p.setPen(ToQColor(Font.Color == clWindowText ? clBlack : Font.Color));
  const QString s = ToQString(text);
  const QFontMetrics m(font);
  p.save();
  p.translate(x, y);
  if (Font.Orientation != 0) p.rotate(-Font.Orientation / 10.0);
  if (Brush.Style == bsSolid) p.fillRect(QRect(0, 0, m.horizontalAdvance(s), m.height()), ToQColor(Brush.Color));
  p.drawText(0, m.ascent(), s);
  p.restore();
}

void TCanvas::Polyline(const std::vector<QPoint>& points) {
  if (!FPainter || points.empty()) return;
  Prepare(false, false);
  FPainter->drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TCanvas::Polygon(const std::vector<QPoint>& points) {
  if (!FPainter || points.empty()) return;
  Prepare(false, true);
  FPainter->drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TCanvas::PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) {
  const int n = std::min<int>(numPts, static_cast<int>(points.size()));
  if (!FPainter || n < 4) return;
  Prepare(true, filled);
  QPainterPath path(points[0]);
  int i = 1;
  while (i + 2 < n) {
    path.cubicTo(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i + 1)],
                 points[static_cast<std::size_t>(i + 2)]);
    i += 3;
    if (!continuous) {
      if (i + 3 >= n) break;
      path.moveTo(points[static_cast<std::size_t>(i)]);
      ++i;
    }
  }
  if (filled) path.closeSubpath();
  FPainter->drawPath(path);
}

void TCanvas::Draw(int x, int y, const QImage& graphic) {
  if (!FPainter || graphic.isNull()) return;
  Prepare(false, false);
  FPainter->drawImage(QPoint(x, y), graphic);
}

void TCanvas::Arc(int left, int top, int right, int bottom, int angle16, int length16) {
  if (!FPainter) return;
  Prepare(true, false);
  FPainter->drawArc(QRect(left, top, right - left, bottom - top), angle16, length16);
}

void TCanvas::Ellipse(const QRect& rect) {
  if (!FPainter) return;
  Prepare(true, true);
  FPainter->drawEllipse(rect);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (!FPainter) return;
  Prepare(false, true);
  FPainter->drawRect(QRect(x1, y1, x2 - x1, y2 - y1));
}

}  // namespace orva
