/*
 * Writes pens, fonts and brushes field by field and reads them back in the same order, which must
 * stay matched because the fields carry no tags. The writers always store styles as four bytes,
 * the layout that the readers expect from version 703 on. Sizes and text lengths out of range
 * throw, whereas unknown pen and brush styles fall back to solid.
 */
#include "ui/treedraw/MTreeDrawRecords.h"

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {

void RaiseCorruptSession() { throw EOrvaError("corrupt session file"); }

void WriteSessionPen(TBinaryWriter& f, const TPen& pen) {
  f.WriteInt32(static_cast<std::int32_t>(pen.Color));
  f.WriteInt32(pen.Width);
  f.WriteInt32(static_cast<std::int32_t>(pen.Style));
}

// Height is not stored; ReadSessionFont rebuilds it from Size.
void WriteSessionFont(TBinaryWriter& f, const TFont& font) {
  f.WriteString(font.Name);
  f.WriteInt32(static_cast<std::int32_t>(font.Color));
  f.WriteInt32(font.Size);
  f.WriteInt32(font.Style);
}

void WriteSessionBrush(TBinaryWriter& f, const TBrush& brush) {
  f.WriteInt32(static_cast<std::int32_t>(brush.Color));
  f.WriteInt32(static_cast<std::int32_t>(brush.Style));
}

std::int32_t ReadSessionStyle(TBinaryReader& f, int sessionVersion, const char* what) {
  return sessionVersion < 703 ? f.ReadByte(what) : f.ReadInt32(what);
}

std::int32_t ReadSessionSize(TBinaryReader& f, std::int32_t low, std::int32_t high, const char* what) {
  const std::int32_t v = f.ReadInt32(what);
  if (v < low || v > high) RaiseCorruptSession();
  return v;
}

std::string ReadSessionText(TBinaryReader& f, std::int32_t count, const char* what) {
  if (count <= 0) return {};
  // Checked before the string is allocated, so a damaged count cannot demand a huge buffer. The
  // count is positive here, which makes the unsigned cast exact.
  if (count > kMaxSessionText || static_cast<std::uint64_t>(count) > f.Remaining()) RaiseCorruptSession();
  std::string s(static_cast<std::size_t>(count), '\0');
  f.ReadBytes(s.data(), s.size(), what);
  return s;
}

TPen ReadSessionPen(TBinaryReader& f, int sessionVersion) {
  TPen p;
  p.Color = static_cast<TColor>(f.ReadInt32("pen colour"));
  p.Width = ReadSessionSize(f, 0, kMaxSessionPenWidth, "pen width");
  const std::int32_t style = ReadSessionStyle(f, sessionVersion, "pen style");
  p.Style = style >= 0 && style <= psClear ? static_cast<TPenStyle>(style) : psSolid;
  return p;
}

TFont ReadSessionFont(TBinaryReader& f, int sessionVersion, TFont font) {
  const std::int32_t n = f.ReadInt32("font name");
  const std::string name = ReadSessionText(f, n, "font name");
  if (!name.empty()) font.Name = name;
  font.Color = static_cast<TColor>(f.ReadInt32("font colour"));
  font.Size = ReadSessionSize(f, -kMaxSessionFontSize, kMaxSessionFontSize, "font size");
  // Points to pixels at 96 per inch, where adding 36 (half of 72) rounds a positive size to
  // nearest: size 10 gives -(960 + 36) / 72 = -13. The size limit checked above keeps the product
  // well inside an int.
  font.Height = -(font.Size * 96 + 36) / 72;
  // The mask keeps the four low style bits, so the value fits the byte.
  font.Style = static_cast<std::uint8_t>(ReadSessionStyle(f, sessionVersion, "font style") & 0x0F);
  return font;
}

TBrush ReadSessionBrush(TBinaryReader& f, int sessionVersion) {
  TBrush b;
  b.Color = static_cast<TColor>(f.ReadInt32("brush colour"));
  const std::int32_t style = ReadSessionStyle(f, sessionVersion, "brush style");
  b.Style = style >= 0 && style <= bsDiagCross ? static_cast<TBrushStyle>(style) : bsSolid;
  return b;
}

}  // namespace orva
