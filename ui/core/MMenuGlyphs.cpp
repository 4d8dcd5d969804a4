/*
 * Turns small text drawings into images, with the two menu glyphs built on first use and then
 * shared by reference.
 */
#include "ui/core/MMenuGlyphs.h"

#include <cstring>

namespace orva {
namespace {

constexpr const char* kCheckmarkRows[9] = {
    ".........", ".......#.", "......##.", ".#...###.", ".##.###..",
    ".#####...", "..###....", "...#.....", "........."};
constexpr const char* kTriangleRows[9] = {
    ".........", "..#......", "..###....", "..#####..", "..######.",
    "..#####..", "..###....", "..#......", "........."};

}  // namespace

// The first row sets the width: a shorter row leaves its remaining pixels transparent, a longer
// one is cut. A count of 0 gives a null image without reading rows.
QImage GlyphFromRows(const char* const* rows, int count) {
  const int width = count > 0 ? static_cast<int>(std::strlen(rows[0])) : 0;
  QImage img(width, count, QImage::Format_ARGB32);
  // New QImage memory is uninitialised.
  img.fill(Qt::transparent);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < width && rows[y][x]; ++x)
      if (rows[y][x] == '#') img.setPixel(x, y, qRgba(0, 0, 0, 255));
  return img;
}

const QImage& CheckmarkGlyph() {
  static const QImage img = GlyphFromRows(kCheckmarkRows, 9);
  return img;
}

const QImage& TriangleGlyph() {
  static const QImage img = GlyphFromRows(kTriangleRows, 9);
  return img;
}

}  // namespace orva
