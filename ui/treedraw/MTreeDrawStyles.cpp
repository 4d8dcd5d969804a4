#include "ui/treedraw/MTreeDrawStyles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <QFontMetricsF>
#include <QGuiApplication>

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

// The widths measured so far, by font and text: a tree's set-up, its layouts and its lists measure
// the same names again at every change, and shaping a text is far dearer than looking it up. The
// width depends only on what ToQFont reads, and the table is emptied when the fonts installed
// change (or another application object is made), so a looked-up width is the measured one. The
// table is split in shards, each with its own lock, since set-up measures on several threads.
class TWidthCache {
 public:
  static TWidthCache& Instance() {
    static TWidthCache* cache = new TWidthCache;  // lives as long as the program, used from any thread
    return *cache;
  }
  int Width(const TFont& font, const std::string& text) {
    std::string key = font.Name;
    key += '\x1f';
    key += std::to_string(font.Height);
    key += '/';
    key += std::to_string(font.Height == 0 ? font.Size : 0);
    key += '/';
    key += std::to_string(font.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
    key += '\x1f';
    key += text;
    const std::size_t hash = std::hash<std::string>{}(key);
    TShard& shard = FShards[hash % kShards];
    QCoreApplication* const app = QCoreApplication::instance();
    if (FApp.load(std::memory_order_acquire) == app) {
      std::shared_lock lock(shard.Mutex);
      if (const auto it = shard.Widths.find(key); it != shard.Widths.end()) return it->second;
    }
    const int w = static_cast<int>(std::lround(MetricsOf(font).horizontalAdvance(ToQString(text))));
    if (FApp.load(std::memory_order_acquire) != app) Watch(app);
    std::unique_lock lock(shard.Mutex);
    if (shard.Widths.size() >= kMaxEntries / kShards) shard.Widths.clear();
    shard.Widths.emplace(std::move(key), w);
    return w;
  }

 private:
  static constexpr std::size_t kMaxEntries = 1u << 18;
  static constexpr std::size_t kShards = 16;
  struct TShard {
    std::shared_mutex Mutex;
    std::unordered_map<std::string, int> Widths;
  };
  void ClearAll() {
    for (TShard& s : FShards) {
      std::unique_lock lock(s.Mutex);
      s.Widths.clear();
    }
  }
  // A new application object: a new table that follows its font changes.
  void Watch(QCoreApplication* app) {
    std::lock_guard watch(FWatchMutex);
    if (FApp.load(std::memory_order_relaxed) == app) return;
    ClearAll();
    FApp.store(app, std::memory_order_release);
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [this] { ClearAll(); }, Qt::DirectConnection);
  }
  std::mutex FWatchMutex;
  std::atomic<QCoreApplication*> FApp{nullptr};
  std::array<TShard, kShards> FShards;
};

}  // namespace

int TextWidth(const TFont& font, const std::string& text) { return TWidthCache::Instance().Width(font, text); }

int TextHeight(const TFont& font) { return static_cast<int>(std::lround(MetricsOf(font).height())); }

int TextWidthBound(const TFont& font, const std::string& text) {
  const QFontMetricsF& m = MetricsOf(font);
  const double glyph = std::max(m.maxWidth(), 2 * m.height());
  return static_cast<int>(std::ceil(glyph * static_cast<double>(text.size())));
}

}  // namespace orva
