#pragma once
// The renderer interface every tree drawing goes through, so that one drawing routine serves
// the screen, images, PDF and SVG; and the approximation of arcs by cubic Bezier segments that
// the vector renderers use. Pens, brushes and fonts are read from the canvas at each call.

#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

namespace orva {

class TCanvas;

// One cubic segment of an arc: start, two control points, end, and the arc's centre.
struct TArcData {
  QPoint P0, P1, P2, P3, Center;
};
using TArcDataArray = std::vector<TArcData>;

class TAbstractTreeRenderer {
 public:
  explicit TAbstractTreeRenderer(TCanvas* canvas) : FCanvas(canvas) {}
  virtual ~TAbstractTreeRenderer() = default;

  TCanvas* Canvas() const { return FCanvas; }
  void SetCanvas(TCanvas* canvas) {
    if (canvas != FCanvas) FCanvas = canvas;
  }

  // Tenths of a degree to whole degrees in -360..360.
  virtual int NormalizeAngle(int angle);
  virtual void TextOut(int x, int y, const std::string& text, int angle) = 0;
  virtual void Polyline(const std::vector<QPoint>& points) = 0;
  virtual void Polygon(const std::vector<QPoint>& points) = 0;
  virtual void FillPolygon(const std::vector<QPoint>& points) = 0;
  virtual void PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) = 0;
  virtual void Draw(int x, int y, const QImage& graphic) = 0;
  virtual void Arc(int left, int top, int right, int bottom, int angle16, int length16) = 0;
  virtual void Ellipse(const QRect& rect) = 0;
  virtual void Rectangle(int x, int y, int size, double angle, bool filled) = 0;

  // Start and sweep in sixteenths of a degree (counter-clockwise) become start <= end in
  // degrees measured clockwise on the screen.
  static void ToClockwiseDegrees(double& start, double& length);
  static void ArcToBeziers(int left, int top, int right, int bottom, int angle16, int length16, TArcDataArray& arcs);
  // Angles in radians; pieces of at most 45 degrees.
  static void BuildArcSegments(QPoint center, TArcDataArray& arcs, double radius, double startAngle, double endAngle);
  static TArcData NewArcSegment(QPoint center, double endAngle, double startAngle, double radius);

 private:
  TCanvas* FCanvas;  // not owned
};

}  // namespace orva
