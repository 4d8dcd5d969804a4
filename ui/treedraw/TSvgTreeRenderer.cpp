/*
 * Turns canvas drawing calls into SVG elements, collected in a text buffer and written to an
 * atomic file. BeginDocument opens the file and writes the header and background, the drawing
 * methods append elements, and EndDocument adds the closing tag and commits. Drawing calls outside
 * that span do nothing. Pen, brush and font are read from the canvas at the moment of each call,
 * so they must be set before it.
 */
#include "ui/treedraw/TSvgTreeRenderer.h"

#include <cmath>

#include <QByteArray>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/MAtomicFile.h"
#include "core/MNumberFormat.h"
#include "data/MSeqExportOptions.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TCanvas.h"

namespace orva {

namespace {

// Names are kept byte for byte; bytes that are not UTF-8 are read as Latin-1, so the document
// stays well-formed.
std::string AsUtf8(const std::string& bytes) {
  // Stateless: a sequence cut off at the end counts as an error too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const QString text = decoder(raw);
  // The conversion to QString above is what sets the error flag, so it has to come first. Valid
  // input returns its own bytes; on an error the whole string is reread, and a lone byte E9
  // becomes the two bytes C3 A9.
  if (!decoder.hasError()) return bytes;
  return QString::fromLatin1(raw).toUtf8().toStdString();
}

std::string Escaped(const std::string& text) { return EscapeXmlChars(AsUtf8(text)); }

// Adds quotes but escapes nothing, so free text has to go through Escaped first.
std::string Q(const std::string& value) { return "\"" + value + "\""; }
std::string Q(int value) { return "\"" + FormatInt(value) + "\""; }

// Writes pairs with a space only between them: (0,0) and (10,5) become "0,0 10,5".
void AppendPoints(std::string& out, const std::vector<QPoint>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += FormatInt(points[i].x());
    out += ',';
    out += FormatInt(points[i].y());
  }
}

// The limit is tested at line ends, so the buffer can pass it by the length of the last element.
constexpr std::size_t kFlushBytes = 1 << 20;

}  // namespace

TSvgTreeRenderer::TSvgTreeRenderer(TCanvas* canvas) : TAbstractTreeRenderer(canvas) {}
TSvgTreeRenderer::~TSvgTreeRenderer() = default;

// Gives a whole attribute, or an empty string for a pen without dashes, which lets the caller
// leave the attribute out.
std::string TSvgTreeRenderer::PenStyleToDashArray(TPenStyle style) {
  switch (style) {
    case psDash: return "stroke-dasharray=\"4\"";
    case psDot: return "stroke-dasharray=\"2\"";
    case psDashDot: return "stroke-dasharray=\"4 2\"";
    case psDashDotDot: return "stroke-dasharray=\"4 2 2\"";
    default: return {};
  }
}

std::string TSvgTreeRenderer::HeaderText(const std::string& name, int width, int y, const std::string& id, int height) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" ";
  s += "width=" + Q(width) + " height=" + Q(height) + " ";
  s += "name=" + Q(Escaped(name)) + " ";
  s += "y=" + Q(y) + " ";
  if (!id.empty()) s += "id=" + Q(Escaped(id)) + " ";
  // The view box repeats the width and height, so one drawing unit equals one unit of the stated
  // size: 800 by 600 gives "0 0 800 600".
  s += "viewBox=" + Q("0 0 " + FormatInt(width) + " " + FormatInt(height));
  s += ">";
  return s;
}

std::string TSvgTreeRenderer::BackgroundText(int width, int height) {
  std::string s = "<polyline points=\"";
  // The fifth point repeats the first to close the outline. SVG paints in document order, so this
  // has to precede the drawing it lies behind.
  AppendPoints(s, {QPoint(width, height), QPoint(0, height), QPoint(0, 0), QPoint(width, 0), QPoint(width, height)});
  s += "\" fill=" + Q("white") + " />";
  return s;
}

void TSvgTreeRenderer::BeginDocument(const std::string& fileName, int width, int height) {
  // A document still in progress is dropped without a commit. It also leaves FOpen false, so if
  // opening the new file throws, later drawing calls are ignored.
  AbandonDocument();
  FFile = std::make_unique<TAtomicFile>(fileName);
  FFileName = fileName;
  FBuffer.clear();
  FOpen = true;
  WriteHeader(ToStdString(QFileInfo(ToQString(fileName)).fileName()), width, 0, "", height);
}

void TSvgTreeRenderer::WriteHeader(const std::string& name, int width, int y, const std::string& id, int height) {
  FBuffer += HeaderText(name, width, y, id, height);
  EndLine();
  WriteBackground(width, height);
}

void TSvgTreeRenderer::WriteBackground(int width, int height) {
  FBuffer += BackgroundText(width, height);
  EndLine();
}

void TSvgTreeRenderer::EndLine() {
  FBuffer += "\r\n";
  // Flushing here rather than in the middle of an element keeps the size test in one place for all
  // drawing methods.
  if (FBuffer.size() >= kFlushBytes) Flush();
}

void TSvgTreeRenderer::Flush() {
  if (!FFile || FBuffer.empty()) return;
  FFile->Write(FBuffer);
  FBuffer.clear();
}

void TSvgTreeRenderer::EndDocument() {
  if (!FOpen) return;
  // Cleared before writing, so a failure below still leaves the document closed and a second call
  // returns at once.
  FOpen = false;
  try {
    FBuffer += "</svg>";
    FBuffer += "\r\n";
    Flush();
    // The commit must follow the flush, or the closing tag and the last buffered elements would be
    // missing from the file.
    FFile->Commit();
  } catch (...) {
    // The file is released uncommitted and the buffer emptied before the error goes on to the
    // caller.
    FFile.reset();
    FBuffer.clear();
    throw;
  }
  FFile.reset();
}

void TSvgTreeRenderer::AbandonDocument() {
  FOpen = false;
  FFile.reset();
  FBuffer.clear();
}

// Ends the element with "/>", so callers must append their other attributes before calling it.
void TSvgTreeRenderer::AppendStroke() {
  const TPen& pen = Canvas()->Pen;
  FBuffer += "stroke=" + Q(ColorToHtmlHex(pen.Color));
  FBuffer += " stroke-width=" + Q(pen.Width);
  FBuffer += " stroke-linecap=" + Q("square");
  FBuffer += "/>";
}

void TSvgTreeRenderer::TextOut(int x, int y, const std::string& text, int angle) {
  if (!FOpen) return;
  const TFont& font = Canvas()->Font;
  const int size = std::abs(font.Height);
  // SVG places text by its baseline, so level text is moved down by the font size: y 100 with
  // Height -12 is written as 112. Turned text keeps y, because it rotates about the point (x, y)
  // itself.
  const int d = angle != 0 ? 0 : size;
  FBuffer += "<text x=" + Q(x) + " ";
  FBuffer += "y=" + Q(y + d) + " ";
  // Positive SVG rotation runs clockwise, so the angle is written as its complement to 360: a
  // normalized angle of 90 becomes 270.
  if (angle != 0)
    FBuffer += "transform=\"rotate(" + FormatInt(360 - NormalizeAngle(angle)) + " " + FormatInt(x) + "," + FormatInt(y) +
               ")\" ";
  FBuffer += "fill=" + Q(ColorToHtmlHex(font.Color)) + " ";
  FBuffer += "font-size=" + Q(size) + " ";
  FBuffer += "font-family=" + Q(Escaped(font.Name)) + " >";
  FBuffer += Escaped(text);
  FBuffer += "</text>";
  EndLine();
}

void TSvgTreeRenderer::Polyline(const std::vector<QPoint>& points) {
  if (!FOpen) return;
  const std::string dash = PenStyleToDashArray(Canvas()->Pen.Style);
  if (points.size() == 2) {
    FBuffer += "<line x1=\"" + FormatInt(points[0].x()) + "\" ";
    FBuffer += "y1=" + Q(points[0].y()) + " ";
    FBuffer += "x2=" + Q(points[1].x()) + " ";
    FBuffer += "y2=" + Q(points[1].y()) + " ";
  } else {
    // Any count other than two takes this form. The explicit "none" is needed because SVG fills a
    // polyline with black by default.
    FBuffer += "<polyline points=\"";
    AppendPoints(FBuffer, points);
    FBuffer += "\" fill=\"none\" ";
  }
  if (!dash.empty()) FBuffer += dash + " ";
  AppendStroke();
  EndLine();
}

void TSvgTreeRenderer::Polygon(const std::vector<QPoint>& points) {
  if (!FOpen) return;
  FBuffer += "<polygon points=\"";
  AppendPoints(FBuffer, points);
  FBuffer += "\" ";
  const TBrush& brush = Canvas()->Brush;
  // A clear brush is written as white, so the polygon covers whatever was drawn beneath it.
  if (brush.Style == bsClear)
    FBuffer += "fill=\"white\" ";
  else
    FBuffer += "fill=" + Q(ColorToHtmlHex(brush.Color)) + " ";
  AppendStroke();
  EndLine();
}

// Never called on this renderer: the control fills polygons through Polygon.
void TSvgTreeRenderer::FillPolygon(const std::vector<QPoint>& points) { Polygon(points); }

// Does not test FOpen itself; PolyBezier does that before calling. The curve starts at p0, ends at
// p3 and uses p1 and p2 as control points.
void TSvgTreeRenderer::WriteBezierPath(const QPoint& p0, const QPoint& p1, const QPoint& p2, const QPoint& p3,
                                       bool filled) {
  const TCanvas& c = *Canvas();
  FBuffer += "<path fill=" + Q(filled ? ColorToHtmlHex(c.Brush.Color) : std::string("none")) + " ";
  FBuffer += "stroke=" + Q(ColorToHtmlHex(c.Pen.Color)) + " ";
  FBuffer += "stroke-width=" + Q(c.Pen.Width) + " ";
  FBuffer += "d=\"M" + FormatInt(p0.x()) + "," + FormatInt(p0.y()) + " C" + FormatInt(p1.x()) + "," +
             FormatInt(p1.y()) + " " + FormatInt(p2.x()) + "," + FormatInt(p2.y()) + " " + FormatInt(p3.x()) + "," +
             FormatInt(p3.y()) + "\" />";
  EndLine();
}

void TSvgTreeRenderer::PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) {
  // The count is held to the points really present, and fewer than four cannot make a curve.
  const int n = std::min<int>(numPts, static_cast<int>(points.size()));
  if (!FOpen || n < 4) return;
  // Continuous curves share end points, so 7 points give the groups 0-3 and 3-6. Separate ones
  // need 8 points for two curves, 0-3 and 4-7. Points left over after the last full group are
  // dropped.
  const int step = continuous ? 3 : 4;
  for (int start = 0; start + 3 < n; start += step) {
    const auto s = static_cast<std::size_t>(start);
    WriteBezierPath(points[s], points[s + 1], points[s + 2], points[s + 3], filled);
  }
}

// Images are left out of the document.
void TSvgTreeRenderer::Draw(int, int, const QImage&) {}

void TSvgTreeRenderer::Arc(int left, int top, int right, int bottom, int angle16, int length16) {
  if (!FOpen) return;
  TArcDataArray arcs;
  ArcToBeziers(left, top, right, bottom, angle16, length16, arcs);
  // Each piece becomes an unfilled path of its own, drawn with the current pen.
  for (const TArcData& a : arcs) PolyBezier({a.P0, a.P1, a.P2, a.P3}, 4, false, false);
}

void TSvgTreeRenderer::Ellipse(const QRect& rect) {
  if (!FOpen) return;
  const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
  // QRect's right and bottom are the last pixels inside, so a width of 11 gives a radius of 5.
  // Halves round away from zero: a width of 10 spans 9, and 4.5 becomes 5.
  const int rx = static_cast<int>(std::lround((right - left) * 0.5)), ry = static_cast<int>(std::lround((bottom - top) * 0.5));
  const TCanvas& c = *Canvas();
  const std::string fill = c.Brush.Style == bsClear ? std::string("white") : ColorToHtmlHex(c.Brush.Color);
  FBuffer += "<ellipse cx=" + Q(left + rx) + " cy=" + Q(top + ry) + " rx=" + Q(rx) + " ry=" + Q(ry) + " fill=" + Q(fill) +
             " stroke=" + Q(ColorToHtmlHex(c.Pen.Color)) + " />";
  EndLine();
}

void TSvgTreeRenderer::Rectangle(int x, int y, int size, double, bool filled) {
  if (!FOpen) return;
  // The size is half the side, and x and y are the top left corner: size 5 at (10, 20) covers 10
  // to 20 across and 20 to 30 down.
  FBuffer += "<rect width=" + Q(2 * size) + " height=" + Q(2 * size) + " x=" + Q(x) + " y=" + Q(y);
  if (filled)
    FBuffer += " fill=" + Q(ColorToHtmlHex(Canvas()->Brush.Color)) + " />";
  else
    FBuffer += " fill=" + Q("none") + " />";
  EndLine();
}

}  // namespace orva
