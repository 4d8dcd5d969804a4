#pragma once
// Writes the tree as an SVG 1.1 document, one element per line, from the canvas's pen, brush and
// font at each call. The document goes to a temporary file beside the target and replaces it only
// when it is complete, so a failed export leaves an existing file as it was.

#include <memory>
#include <string>

#include "core/MEnumNames.h"
#include "ui/treedraw/TAbstractTreeRenderer.h"

namespace orva {

class TAtomicFile;

class TSvgTreeRenderer : public TAbstractTreeRenderer {
 public:
  explicit TSvgTreeRenderer(TCanvas* canvas);
  ~TSvgTreeRenderer() override;

  // Starts the document for FileName and writes its header and white background.
  void BeginDocument(const std::string& fileName, int width, int height);
  // Writes the footer and replaces the target with the document; raises when that fails.
  void EndDocument();
  // Drops an unfinished document; the target stays as it was.
  void AbandonDocument();
  bool IsOpen() const { return FOpen; }
  const std::string& FileName() const { return FFileName; }

  void TextOut(int x, int y, const std::string& text, int angle) override;
  void Polyline(const std::vector<QPoint>& points) override;
  void Polygon(const std::vector<QPoint>& points) override;
  void FillPolygon(const std::vector<QPoint>& points) override;
  void PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) override;
  // Pictures are not exported to SVG.
  void Draw(int x, int y, const QImage& graphic) override;
  void Arc(int left, int top, int right, int bottom, int angle16, int length16) override;
  void Ellipse(const QRect& rect) override;
  void Rectangle(int x, int y, int size, double angle, bool filled) override;

  // The dash attribute of a pen style (empty for solid lines).
  static std::string PenStyleToDashArray(TPenStyle style);
  // The opening element; Name and Id are escaped for the attribute.
  static std::string HeaderText(const std::string& name, int width, int y, const std::string& id, int height);
  static std::string BackgroundText(int width, int height);

 private:
  void WriteHeader(const std::string& name, int width, int y, const std::string& id, int height);
  void WriteBackground(int width, int height);
  void WriteBezierPath(const QPoint& p0, const QPoint& p1, const QPoint& p2, const QPoint& p3, bool filled);
  // The stroke attributes that close line, polyline and polygon elements.
  void AppendStroke();
  void EndLine();
  void Flush();

  std::string FFileName;
  bool FOpen = false;
  std::unique_ptr<TAtomicFile> FFile;
  std::string FBuffer;
};

}  // namespace orva
