#pragma once
// The two 9 x 9 glyphs of the drop-down menus ("checkmark" and "triangle"): black on a
// transparent background, built once from their pixel rows.

#include <QImage>

namespace orva {

const QImage& CheckmarkGlyph();
const QImage& TriangleGlyph();
// An image of the rows: '#' a black pixel, anything else a transparent one.
QImage GlyphFromRows(const char* const* rows, int count);

}  // namespace orva
