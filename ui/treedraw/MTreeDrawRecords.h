#pragma once
// Fonts, pens, brushes and texts in tree session records. Styles are four bytes in files of
// session version 703 on and one byte before; texts longer than the records allow, or longer than
// what remains, refuse the record as damaged.

#include <cstdint>
#include <string>

#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;

inline constexpr std::int32_t kMaxSessionText = 4095;
// The sizes a record may give, within what the layout can add and multiply without overflow:
// pen widths and font sizes (points; a negative size is a height in pixels) and the lengths of
// the picture (tree widths, radius, margins, pixels per taxon).
inline constexpr std::int32_t kMaxSessionPenWidth = 1000;
inline constexpr std::int32_t kMaxSessionFontSize = 1000;
inline constexpr std::int32_t kMaxSessionLength = 1 << 20;

[[noreturn]] void RaiseCorruptSession();

void WriteSessionPen(TBinaryWriter& f, const TPen& pen);
void WriteSessionFont(TBinaryWriter& f, const TFont& font);
void WriteSessionBrush(TBinaryWriter& f, const TBrush& brush);

std::int32_t ReadSessionStyle(TBinaryReader& f, int sessionVersion, const char* what);
// A number that must lie in Low..High; outside it the record is refused as damaged.
std::int32_t ReadSessionSize(TBinaryReader& f, std::int32_t low, std::int32_t high, const char* what);
// A text of Count bytes (Count read by the caller); 0 or less is empty.
std::string ReadSessionText(TBinaryReader& f, std::int32_t count, const char* what);
TPen ReadSessionPen(TBinaryReader& f, int sessionVersion);
// Font keeps its name when the record's name is empty.
TFont ReadSessionFont(TBinaryReader& f, int sessionVersion, TFont font);
TBrush ReadSessionBrush(TBinaryReader& f, int sessionVersion);

}  // namespace orva
