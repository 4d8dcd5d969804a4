#pragma once
// The one conversion between the fonts of the option pages and sessions (TFontSpec) and Qt's
// fonts, for the font dialogs of the windows.

#include <QFont>

#include "core/MEnumNames.h"
#include "ui/core/MQtStrings.h"

namespace orva {

inline QFont QFontOfSpec(const TFontSpec& spec) {
  QFont font(ToQString(spec.Name));
  font.setPointSize(spec.Size > 0 ? spec.Size : 10);
  font.setBold(spec.Bold);
  font.setItalic(spec.Italic);
  font.setUnderline(spec.Underline);
  font.setStrikeOut(spec.StrikeOut);
  return font;
}

// Qt's font dialog has no colour: the spec takes Color.
inline TFontSpec SpecOfQFont(const QFont& font, TColor color = 0) {
  TFontSpec s;
  s.Name = ToStdString(font.family());
  s.Size = font.pointSize() > 0 ? font.pointSize() : 10;
  s.Color = color;
  s.Bold = font.bold();
  s.Italic = font.italic();
  s.Underline = font.underline();
  s.StrikeOut = font.strikeOut();
  return s;
}

}  // namespace orva
