#pragma once
// Draws the tree onto one PDF page through a QPainter on a QPdfWriter: the page is Width x Height
// points at 72 dots per inch without margins, so the control's pixel coordinates pass unchanged
// with the origin at the top. Fonts are embedded as subsets; a family that is not installed with
// a regular face is set in the substitute for Helvetica. The document is kept in memory and
// written through an atomic file, so a failed export never leaves a partial file.

#include <memory>
#include <string>

#include <QColor>
#include <QFont>
#include <QPen>

#include "core/MEnumNames.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"

class QBuffer;
class QPainter;
class QPdfWriter;

namespace orva {

// The writer's line styles.
enum TPdfPenStyle { ppsSolid, ppsDash, ppsDot, ppsDashDot, ppsDashDotDot };

class TPdfTreeRenderer : public TAbstractTreeRenderer {
 public:
  explicit TPdfTreeRenderer(TCanvas* canvas);
  ~TPdfTreeRenderer() override;

  // The document's author, written into its metadata.
  std::string Author = "ORVA";

  void BeginDocument(int width, int height, const std::string& title, const std::string& creator);
  // Finishes the page and replaces FileName with the document; raises when either fails.
  void SaveToFile(const std::string& fileName);
  void FreeDocument();
  bool HasDocument() const { return FPainter != nullptr; }

  // The family the canvas font is written in (the font's own when installed with a regular face).
  QString SelectFont();
  // True when the family (through the font table) is installed with a regular face; Family is then
  // the installed name.
  static bool FindTrueTypeFont(const std::string& familyName, QString& family);
  // The pen of the canvas as the page strokes it; returns its line style.
  TPdfPenStyle ApplyPen();
  void TextOutEx(int x, int y, const std::string& text, int angle, bool underline, bool strikeThrough);

  static QRgb ColorToPdf(TColor color);
  static TPdfPenStyle PenStyleToPdf(TPenStyle style);

  void TextOut(int x, int y, const std::string& text, int angle) override;
  void Polyline(const std::vector<QPoint>& points) override;
  void Polygon(const std::vector<QPoint>& points) override;
  void FillPolygon(const std::vector<QPoint>& points) override;
  void PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) override;
  void Draw(int x, int y, const QImage& graphic) override;
  void Arc(int left, int top, int right, int bottom, int angle16, int length16) override;
  void Ellipse(const QRect& rect) override;
  void Rectangle(int x, int y, int size, double angle, bool filled) override;

 private:
  QPen PenOf(TPdfPenStyle style) const;

  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QPdfWriter> FWriter;
  std::unique_ptr<QPainter> FPainter;
};

}  // namespace orva
