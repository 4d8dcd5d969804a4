#pragma once
// The renderer that forwards every primitive to the canvas: the screen, images, the clipboard
// and the printer.

#include "ui/treedraw/TAbstractTreeRenderer.h"

namespace orva {

class TBitmapTreeRenderer : public TAbstractTreeRenderer {
 public:
  using TAbstractTreeRenderer::TAbstractTreeRenderer;
  // The angle is already the canvas font's orientation.
  void TextOut(int x, int y, const std::string& text, int angle) override;
  void Polyline(const std::vector<QPoint>& points) override;
  void Polygon(const std::vector<QPoint>& points) override;
  void FillPolygon(const std::vector<QPoint>& points) override;
  void PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) override;
  void Draw(int x, int y, const QImage& graphic) override;
  void Arc(int left, int top, int right, int bottom, int angle16, int length16) override;
  void Ellipse(const QRect& rect) override;
  void Rectangle(int x, int y, int size, double angle, bool filled) override;
};

}  // namespace orva
