/*
 * Turns the drawing calls of the tree renderer into painter calls on a single PDF page held in
 * memory. BeginDocument builds a chain of buffer, writer and painter; the drawing methods then
 * take pen, brush and font from the canvas at the moment of each call, and SaveToFile closes the
 * chain and writes the bytes out. Without a painter the drawing methods return without effect.
 * Author has to be set before BeginDocument, which copies it into the metadata.
 */
#include "ui/treedraw/TPdfTreeRenderer.h"

#include <cmath>
#include <numbers>

#include <QBuffer>
#include <QDateTime>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "data/MSeqExportOptions.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawStyles.h"
#include "ui/treedraw/TCanvas.h"

namespace orva {

namespace {

// The comparison is exact and case-sensitive, so "helvetica" is not matched here and goes through
// the search of installed families instead.
bool IsStandardPdfFont(const std::string& name) {
  static const char* const kNames[] = {"Courier",          "Courier-Bold",          "Courier-Oblique",
                                       "Courier-BoldOblique", "Helvetica",         "Helvetica-Bold",
                                       "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",
                                       "Times-Bold",       "Times-Italic",          "Times-BoldItalic",
                                       "Symbol",           "ZapfDingbats"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// The document's metadata: QPdfWriter writes its own Producer into the information entry, so the
// producer and the author go into the XMP packet.
QByteArray XmpPacket(const std::string& title, const std::string& author, const std::string& creator) {
  const std::string date = ToStdString(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  std::string s =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  // Title, author and creator are free text, so they are escaped; a bare "&" or "<" would make the
  // packet malformed XML.
  s += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + EscapeXmlChars(title) + "</rdf:li></rdf:Alt></dc:title>\n";
  s += "<dc:creator><rdf:Seq><rdf:li>" + EscapeXmlChars(author) + "</rdf:li></rdf:Seq></dc:creator>\n";
  s += "<pdf:Producer>ORVA</pdf:Producer>\n";
  s += "<xmp:CreatorTool>" + EscapeXmlChars(creator) + "</xmp:CreatorTool>\n";
  s += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  s += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  // The byte array takes its own copy, so the local string may go out of scope.
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QPointF F(const QPoint& p) { return QPointF(p); }

}  // namespace

TPdfTreeRenderer::TPdfTreeRenderer(TCanvas* canvas) : TAbstractTreeRenderer(canvas) {}

TPdfTreeRenderer::~TPdfTreeRenderer() { FreeDocument(); }

void TPdfTreeRenderer::BeginDocument(int width, int height, const std::string& title, const std::string& creator) {
  // A document still open from an earlier call is dropped unsaved.
  FreeDocument();
  FBuffer = std::make_unique<QBuffer>();
  FBuffer->open(QIODevice::WriteOnly);
  FWriter = std::make_unique<QPdfWriter>(FBuffer.get());
  // Page geometry and metadata are set before the painter begins, because the page is started with
  // whatever the writer holds at that point.
  FWriter->setResolution(72);
  const QPageSize page(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
  FWriter->setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  FWriter->setTitle(ToQString(title));
  FWriter->setCreator(ToQString(creator));
  FWriter->setDocumentXmpMetadata(XmpPacket(title, Author, creator));
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FWriter.get())) {
    // Freeing everything before the throw leaves HasDocument false, so later drawing calls do
    // nothing and SaveToFile raises.
    FreeDocument();
    throw EOrvaError("the PDF page could not be started");
  }
  FPainter->setRenderHint(QPainter::Antialiasing, true);
  SelectFont();
}

void TPdfTreeRenderer::SaveToFile(const std::string& fileName) {
  if (!FPainter) throw EOrvaError("there is no PDF document to save");
  // Ending the painter makes the writer complete the PDF in the buffer, so the bytes may be read
  // only after this step.
  if (!FPainter->end()) throw EOrvaError("the PDF document could not be completed");
  FPainter.reset();
  FWriter.reset();
  FBuffer->close();
  // This is a reference into the buffer, which therefore has to outlive the write. FBuffer stays
  // allocated until FreeDocument, but with the painter gone a second SaveToFile raises.
  const QByteArray& bytes = FBuffer->data();
  TAtomicFile file(fileName);
  file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  file.Commit();
}

void TPdfTreeRenderer::FreeDocument() {
  // Tears the chain down from its user end: the painter works on the writer and the writer on the
  // buffer, so the reverse order would leave one of them with a dangling device.
  if (FPainter && FPainter->isActive()) FPainter->end();
  FPainter.reset();
  FWriter.reset();
  FBuffer.reset();
}

bool TPdfTreeRenderer::FindTrueTypeFont(const std::string& familyName, QString& family) {
  const QString wanted = MapFontFamily(familyName);
  for (const QString& f : QFontDatabase::families()) {
    if (f.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    for (const QString& style : QFontDatabase::styles(f)) {
      if (!QFontDatabase::bold(f, style) && !QFontDatabase::italic(f, style) &&
          QFontDatabase::weight(f, style) == QFont::Normal) {
        family = f;
        return true;
      }
    }
    // The first family with the wanted name settles the answer. If it has no upright face of
    // normal weight the result is false, and the output argument keeps its old value.
    return false;
  }
  return false;
}

QString TPdfTreeRenderer::SelectFont() {
  const std::string& name = Canvas()->Font.Name;
  QString family;
  // A name from the standard PDF list is not looked up among the installed families; it goes
  // straight to the Helvetica substitute, even for "Times-Roman" or "Courier".
  if (!IsStandardPdfFont(name) && FindTrueTypeFont(name, family)) return family;
  return MapFontFamily("Helvetica");
}

QRgb TPdfTreeRenderer::ColorToPdf(TColor color) {
  const TColor c = ColorToRGB(color);
  return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

TPdfPenStyle TPdfTreeRenderer::PenStyleToPdf(TPenStyle style) {
  switch (style) {
    case psDash: return ppsDash;
    case psDot: return ppsDot;
    case psDashDot: return ppsDashDot;
    case psDashDotDot:
    // The pattern style shares the dash-dot-dot line, and a style without a case of its own is
    // drawn solid.
    case psPattern: return ppsDashDotDot;
    default: return ppsSolid;
  }
}

QPen TPdfTreeRenderer::PenOf(TPdfPenStyle style) const {
  const TPen& pen = Canvas()->Pen;
  QPen p{QColor(ColorToPdf(pen.Color))};
  // Negative widths are raised to 0, which Qt strokes as the thinnest line, one device pixel wide.
  p.setWidth(std::max(pen.Width, 0));
  p.setCapStyle(Qt::SquareCap);
  p.setJoinStyle(Qt::MiterJoin);
  switch (style) {
    case ppsDash: p.setStyle(Qt::DashLine); break;
    case ppsDot: p.setStyle(Qt::DotLine); break;
    case ppsDashDot: p.setStyle(Qt::DashDotLine); break;
    case ppsDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  return p;
}

TPdfPenStyle TPdfTreeRenderer::ApplyPen() {
  // The style is worked out and returned even when no document is open; only setting the pen needs
  // the painter.
  const TPdfPenStyle style = PenStyleToPdf(Canvas()->Pen.Style);
  if (FPainter) FPainter->setPen(PenOf(style));
  return style;
}

// Text at angle 0 is moved down by two thirds of its height, so a text 15 units high at y = 100
// gets its baseline at 110. Text at another angle starts its baseline at the given point itself.
void TPdfTreeRenderer::TextOutEx(int x, int y, const std::string& text, int angle, bool underline, bool strikeThrough) {
  if (!FPainter || text.empty()) return;
  const TCanvas& c = *Canvas();
  QFont font = ToQFont(c.Font);
  // The family replaces the one ToQFont chose, so that the page uses the same installed or
  // substitute family that SelectFont reports; the font's other settings are kept.
  font.setFamily(SelectFont());
  font.setUnderline(underline);
  font.setStrikeOut(strikeThrough);
  const double d = NormalizeAngle(angle);
  // The page places text by its baseline, the canvas by its top.
  if (std::fabs(static_cast<double>(angle)) < 1e-7) y += static_cast<int>(std::lround(c.TextHeight(text) / 1.5));
  FPainter->setFont(font);
  FPainter->setPen(QColor(ColorToPdf(c.Font.Color == clWindowText ? clBlack : c.Font.Color)));
  FPainter->save();
  // Moving the origin to the text first makes the rotation turn about the start of the text and
  // not about the corner of the page. The save and restore around it keep the transform from
  // reaching later drawing.
  FPainter->translate(x, y);
  // QPainter turns clockwise for positive angles, so the minus sign makes a positive text angle
  // turn anticlockwise.
  if (d != 0) FPainter->rotate(-d);
  FPainter->drawText(QPointF(0, 0), ToQString(text));
  FPainter->restore();
}

void TPdfTreeRenderer::TextOut(int x, int y, const std::string& text, int angle) {
  TextOutEx(x, y, text, angle, false, false);
}

void TPdfTreeRenderer::Polyline(const std::vector<QPoint>& points) {
  if (!FPainter || points.size() < 2) return;
  ApplyPen();
  FPainter->setBrush(Qt::NoBrush);
  // Each segment is a line of its own, so the dash pattern starts afresh at every point. The
  // square caps of the pen cover the corners where two segments meet.
  for (std::size_t i = 1; i < points.size(); ++i) FPainter->drawLine(F(points[i - 1]), F(points[i]));
}

void TPdfTreeRenderer::Polygon(const std::vector<QPoint>& points) {
  if (!FPainter || points.empty()) return;
  const TCanvas& c = *Canvas();
  // This pen takes color and width from the canvas but not the line style, so outlines of polygons
  // are solid even when the canvas pen is dashed.
  QPen pen(QColor(ColorToPdf(c.Pen.Color)));
  pen.setWidth(std::max(c.Pen.Width, 0));
  FPainter->setPen(pen);
  // A clear brush fills white, as the designed page does.
  FPainter->setBrush(QColor(c.Brush.Style == bsClear ? qRgb(255, 255, 255) : ColorToPdf(c.Brush.Color)));
  FPainter->drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TPdfTreeRenderer::FillPolygon(const std::vector<QPoint>& points) { Polygon(points); }

void TPdfTreeRenderer::PolyBezier(const std::vector<QPoint>& points, int numPts, bool filled, bool continuous) {
  if (!FPainter) return;
  ApplyPen();
  // The count is limited to the points really present, which keeps every index below within the
  // vector. One curve needs four points, and fewer draw nothing.
  const int n = std::min<int>(numPts, static_cast<int>(points.size()));
  if (n < 4) return;
  auto at = [&](int i) { return F(points[static_cast<std::size_t>(i)]); };
  QPainterPath path(at(0));
  path.cubicTo(at(1), at(2), at(3));
  if (continuous) {
    // A continuous run starts each further curve at the end of the last one and so takes three new
    // points: 7 points give two curves. In the other mode each curve brings its own start, so two
    // curves need 8 points. Points left over at the end are ignored.
    for (int k = 4; k + 2 < n; k += 3) path.cubicTo(at(k), at(k + 1), at(k + 2));
  } else {
    for (int k = 4; k + 3 < n; k += 4) {
      path.moveTo(at(k));
      path.cubicTo(at(k + 1), at(k + 2), at(k + 3));
    }
  }
  // Every curve is stroked with the pen; Filled adds the brush.
  FPainter->setBrush(filled ? QBrush(QColor(ColorToPdf(Canvas()->Brush.Color))) : QBrush(Qt::NoBrush));
  FPainter->drawPath(path);
}

void TPdfTreeRenderer::Draw(int x, int y, const QImage& graphic) {
  if (!FPainter || graphic.isNull()) return;
  FPainter->drawImage(QPointF(x, y), graphic);
}

void TPdfTreeRenderer::Arc(int left, int top, int right, int bottom, int angle16, int length16) {
  if (!FPainter) return;
  TArcDataArray arcs;
  ArcToBeziers(left, top, right, bottom, angle16, length16, arcs);
  // The value 5760 is a full circle of 360 degrees in sixteenths of a degree. Only a full turn
  // that starts at 0 is passed on as filled; a partial arc is just stroked.
  const bool full = angle16 == 0 && length16 == 5760;
  for (const TArcData& a : arcs) PolyBezier({a.P0, a.P1, a.P2, a.P3}, 4, full, false);
}

void TPdfTreeRenderer::Ellipse(const QRect& rect) {
  if (!FPainter) return;
  const TCanvas& c = *Canvas();
  ApplyPen();
  // Only a solid brush fills the ellipse; with any other brush style the outline alone is drawn.
  FPainter->setBrush(c.Brush.Style == bsSolid ? QBrush(QColor(ColorToPdf(c.Brush.Color))) : QBrush(Qt::NoBrush));
  // The size is taken as the difference of the edges because QRect::width() counts one more: edges
  // at 10 and 20 give 10 here, not 11.
  FPainter->drawEllipse(QRectF(rect.left(), rect.top(), rect.right() - rect.left(), rect.bottom() - rect.top()));
}

// Draws a square whose side is twice the given size, with the angle in radians. For x = 10, y =
// 20, size = 3 and angle 0 the origin moves to (10, 26) and the square covers (10, 20) to (16,
// 26). A positive angle turns it clockwise about (10, 26).
void TPdfTreeRenderer::Rectangle(int x, int y, int size, double angle, bool filled) {
  if (!FPainter) return;
  const TCanvas& c = *Canvas();
  FPainter->setPen(QPen(QColor(ColorToPdf(c.Pen.Color)), std::max(c.Pen.Width, 0)));
  FPainter->setBrush(filled ? QBrush(QColor(ColorToPdf(c.Brush.Color))) : QBrush(Qt::NoBrush));
  FPainter->save();
  // The square hangs from its lower corner, about which it turns.
  FPainter->translate(x, y + 2 * size);
  FPainter->rotate(angle * 180 / std::numbers::pi);
  FPainter->drawRect(QRectF(0, -2 * size, 2 * size, 2 * size));
  FPainter->restore();
}

}  // namespace orva
