#pragma once
// The canvas the tree is drawn on: pen, brush and font (with its orientation), pen mode and clip
// rectangle, drawing through a QPainter on the current target (the screen, an image, a printer
// or a PDF page). Without a painter it only measures.

#include <string>
#include <vector>

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>

#include "ui/treedraw/MTreeDrawStyles.h"

class QPainter;

namespace orva {

enum TPenJoinStyle { pjsRound, pjsBevel, pjsMiter };
enum TPenEndCap { pecRound, pecSquare, pecFlat };

class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;
  QRect ClipRect;  // in client coordinates; empty: the whole target

  QPainter* Painter() const { return FPainter; }
  void SetPainter(QPainter* painter) { FPainter = painter; }

  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;

  // Text with its top-left corner at (X, Y), turned counter-clockwise by Font.Orientation / 10
  // degrees about that point.
  void TextOut(int x, int y, const std::string& text);
  void Polyline(const std::vector<QPoint>& points);
  void Polygon(const std::vector<QPoint>& points);
  // Cubic curves: points 0..3, then with Continuous 3..6, 6..9, ..., else 4..7, 8..11, ...
  void PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous);
  void Draw(int x, int y, const QImage& graphic);
  // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
  void Arc(int left, int top, int right, int bottom, int angle16, int length16);
  void Ellipse(const QRect& rect);
  void Rectangle(int x1, int y1, int x2, int y2);

 private:
  // Pen and brush of the canvas on the painter; Smooth for curves and text.
  void Prepare(bool smooth, bool withBrush);
  QPainter* FPainter = nullptr;
  // The Qt pen and brush last made, for the canvas pen and brush they were made from.
  TPen FMadePen;
  TBrush FMadeBrush;
  QPen FQtPen;
  QBrush FQtBrush;
  bool FPenMade = false, FBrushMade = false;
};

}  // namespace orva
