#include "ui/treedraw/MTreeDrawStyles.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <QFontMetricsF>

#include "ui/core/MQtStrings.h"

namespace orva {

QString MapFontFamily(const std::string& name) {
  static const struct {
    const char* Design;
    const char* Installed;
  } kTable[] = {
      {"Arial", "Open Sans"},         {"Helvetica", "Open Sans"},      {"MS Sans Serif", "Open Sans"},
      {"Microsoft Sans Serif", "Open Sans"}, {"Tahoma", "Open Sans"}, {"Courier New", "DejaVu Sans Mono"},
      {"Times New Roman", "DejaVu Serif"},
  };
  for (const auto& e : kTable)
    if (name == e.Design) return QString::fromLatin1(e.Installed);
  if (name.empty() || name == "default") return QStringLiteral("Open Sans");
  return ToQString(name);
}

QColor ToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

QFont ToQFont(const TFont& font) {
  QFont f(MapFontFamily(font.Name));
  if (font.Height < 0)
    f.setPixelSize(-font.Height);
  else if (font.Height > 0)
    f.setPixelSize(font.Height);  // cell height; close enough for measuring
  else
    f.setPixelSize(font.Size > 0 ? font.Size * 96 / 72 : 13);
  f.setBold((font.Style & fsBold) != 0);
  f.setItalic((font.Style & fsItalic) != 0);
  f.setUnderline((font.Style & fsUnderline) != 0);
  f.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return f;
}

QPen ToQPen(const TPen& pen) {
  QPen p(ToQColor(pen.Color));
  p.setWidth(pen.Width);
  switch (pen.Style) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    case psClear: p.setStyle(Qt::NoPen); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  return p;
}

QBrush ToQBrush(const TBrush& brush) {
  static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                           Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  const int s = static_cast<int>(brush.Style);
  return QBrush(ToQColor(brush.Color), s >= 0 && s < 8 ? kStyles[s] : Qt::SolidPattern);
}

namespace {
// Set-up measures every taxon name in one or two fonts: the metrics of the last font are kept.
const QFontMetricsF& MetricsOf(const TFont& font) {
  thread_local TFont last;
  thread_local std::unique_ptr<QFontMetricsF> metrics;
  if (!metrics || !(last == font)) {
    metrics = std::make_unique<QFontMetricsF>(ToQFont(font));
    last = font;
  }
  return *metrics;
}
}  // namespace

int TextWidth(const TFont& font, const std::string& text) {
  return static_cast<int>(std::lround(MetricsOf(font).horizontalAdvance(ToQString(text))));
}

int TextHeight(const TFont& font) { return static_cast<int>(std::lround(MetricsOf(font).height())); }

}  // namespace orva
