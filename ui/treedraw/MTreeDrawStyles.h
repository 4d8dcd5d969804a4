#pragma once
// Fonts, pens and brushes of the tree drawing as small values with the ordinals that sessions
// store; they become QFont, QPen and QBrush only in ToQFont/ToQPen/ToQBrush, where the font
// table maps the stored family names to the installed fonts.

#include <cstdint>
#include <string>

#include <QBrush>
#include <QFont>
#include <QPen>

#include "core/MEnumNames.h"

namespace orva {

inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLime = 0x00FF00;

enum TFontStyleBit : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum TPenMode : std::uint8_t { pmCopy, pmNotXor };

struct TFont {
  std::string Name = "default";
  std::int32_t Height = 0;  // negative: character height in pixels
  std::int32_t Size = 0;    // points at 96 dpi; follows Height
  TColor Color = clWindowText;
  std::uint8_t Style = 0;   // TFontStyleBit set
  std::int32_t Orientation = 0;
  std::int32_t CharSet = 1;  // DEFAULT_CHARSET; 0 = ANSI
  std::int32_t Pitch = 0;
  std::int32_t Quality = 0;
  void SetHeight(std::int32_t h) {
    Height = h;
    Size = -h * 72 / 96;
  }
  bool operator==(const TFont&) const = default;
};

struct TPen {
  TColor Color = clBlack;
  std::int32_t Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  std::int32_t Join = 0;
  std::int32_t EndCap = 0;
  bool operator==(const TPen&) const = default;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  bool operator==(const TBrush&) const = default;
};

// The installed family for a stored family name.
QString MapFontFamily(const std::string& name);
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
QPen ToQPen(const TPen& pen);
QBrush ToQBrush(const TBrush& brush);
// Whole-pixel width and height of Text in Font.
int TextWidth(const TFont& font, const std::string& text);
int TextHeight(const TFont& font);
// A width Text in Font never exceeds, found without shaping it: every byte as wide as the widest
// glyph (or two font heights, for glyphs taken from other fonts).
int TextWidthBound(const TFont& font, const std::string& text);

}  // namespace orva
