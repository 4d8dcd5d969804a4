/*
 * Hands each primitive to the canvas, which applies its own pen, brush, font and clip rectangle,
 * so these must be set there before the call.
 */
#include "ui/treedraw/TBitmapTreeRenderer.h"

#include "ui/treedraw/TCanvas.h"

namespace orva {

void TBitmapTreeRenderer::TextOut(int x, int y, const std::string& text, int) { Canvas()->TextOut(x, y, text); }
void TBitmapTreeRenderer::Polyline(const std::vector<QPoint>& points) { Canvas()->Polyline(points); }
void TBitmapTreeRenderer::Polygon(const std::vector<QPoint>& points) { Canvas()->Polygon(points); }
// The canvas polygon is already filled with the canvas brush.
void TBitmapTreeRenderer::FillPolygon(const std::vector<QPoint>& points) { Polygon(points); }
void TBitmapTreeRenderer::PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) {
  Canvas()->PolyBezier(points, numPts, filled, continuous);
}
void TBitmapTreeRenderer::Draw(int x, int y, const QImage& graphic) { Canvas()->Draw(x, y, graphic); }
void TBitmapTreeRenderer::Arc(int left, int top, int right, int bottom, int angle16, int length16) {
  Canvas()->Arc(left, top, right, bottom, angle16, length16);
}
void TBitmapTreeRenderer::Ellipse(const QRect& rect) { Canvas()->Ellipse(rect); }
// Size gives the far corner: (10, 20) with size 8 spans to (18, 28). The canvas brush alone
// decides the filling.
void TBitmapTreeRenderer::Rectangle(int x, int y, int size, double, bool) {
  Canvas()->Rectangle(x, y, x + size, y + size);
}

}  // namespace orva
