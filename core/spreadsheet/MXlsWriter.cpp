// Excel 97-2003 workbooks: BIFF8 records in a compound document.
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/spreadsheet/MCompoundFile.h"
#include "core/spreadsheet/MSpreadsheetFiles.h"

namespace orva {
namespace {

// Turns a workbook into one BIFF8 byte stream, which the last functions wrap in a compound
// document and write to disk. Formats are prepared first, then each sheet is serialized, and the
// globals come last although they stand at the front of the stream: they hold the fonts, the
// palette and the shared strings gathered on the way. Cells refer to their format and text by
// index only, so the numbering given while gathering must match the order in which the globals
// write those tables.
constexpr size_t kMaxRecordBody = 8224;
// Palette entries are addressed from 8, so the 56 of them take the indexes 8 to 63. The automatic
// colour lies outside that range and is used for fonts without a colour of their own.
constexpr uint16_t kFirstPaletteIndex = 8, kPaletteSize = 56, kAutoColour = 0x7FFF;
// XFs 0 to 14 are style XFs and 15 is the default cell XF. Style 1 of the workbook becomes XF 16,
// style 2 XF 17 and so on, while style 0 maps to 15.
constexpr int kFirstCellXf = 16, kDefaultCellXf = 15;

void Put8(std::string& b, unsigned v) { b += static_cast<char>(v & 0xFF); }
void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}
void PutDouble(std::string& b, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) b += static_cast<char>(bits >> (8 * i) & 0xFF);
}

// Appends type, length and body. Nothing is split here: a caller whose body can outgrow
// kMaxRecordBody has to divide it first, as the string table and the merged ranges do.
void Record(std::string& out, uint16_t type, const std::string& body) {
  Put16(out, type);
  Put16(out, static_cast<unsigned>(body.size()));
  out += body;
}

// UTF-8 to UTF-16 code units; a byte that does not start a valid sequence is taken as Latin-1.
std::u16string ToUtf16(const std::string& s) {
  std::u16string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t len = 1;
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so none of
    // these can lead a sequence.
    if (c >= 0xC2 && c <= 0xF4) {
      const size_t need = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // The shift keeps the payload bits of the lead byte: 5 for two bytes, 4 for three, 3 for
      // four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
      uint32_t v = c & (0x7F >> need);
      bool ok = i + need <= s.size();
      for (size_t k = 1; ok && k < need; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        ok = (t & 0xC0) == 0x80;
        v = v << 6 | (t & 0x3F);
      }
      // Overlong forms and encoded surrogates are refused. In that case len stays 1, so only the
      // lead byte is consumed and the next byte is examined afresh.
      const uint32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
      if (ok && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        len = need;
      }
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      cp -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (cp >> 10));
      r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      r += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return r;
}

void PutChars(std::string& b, const std::u16string& u) {
  for (char16_t ch : u) Put16(b, ch);
}
// A string with an 8-bit length (sheet and font names).
void PutShortString(std::string& b, const std::string& s) {
  // The cut is made in UTF-16 units, after the conversion, because that is what the length byte
  // counts.
  const std::u16string u = ToUtf16(s).substr(0, 255);
  Put8(b, static_cast<unsigned>(u.size()));
  Put8(b, 1);  // 16-bit characters
  PutChars(b, u);
}
// A string with a 16-bit length (number formats).
void PutString(std::string& b, const std::string& s) {
  const std::u16string u = ToUtf16(s);
  Put16(b, static_cast<unsigned>(u.size()));
  Put8(b, 1);
  PutChars(b, u);
}

// What makes two fonts the same font record. The size is held as whole twips (1/20 point), so
// sizes that round to the same twip share one record.
struct TFontKey {
  bool Bold, Italic;
  int Twips;
  uint32_t Colour;
  auto operator<=>(const TFontKey&) const = default;
};

// The shared string table, split over CONTINUE records as BIFF8 requires: a string's header never
// splits, and a continued string starts its part with the flags byte again.
class TSstBuilder {
 public:
  // Returns the index of the text in the table, equal texts sharing one entry. FTotal still counts
  // every use, since the table's header states both the uses and the distinct strings.
  uint32_t Add(const std::string& text) {
    ++FTotal;
    auto [it, added] = FIndex.try_emplace(text, static_cast<uint32_t>(FStrings.size()));
    // Pointing at the map's key is sound because std::map nodes do not move when others are
    // inserted. The vector keeps the order of first use, which is the order of the indexes.
    if (added) FStrings.push_back(&it->first);
    return it->second;
  }

  void Write(std::string& out) const {
    std::vector<std::string> bodies(1);
    Put32(bodies[0], FTotal);
    Put32(bodies[0], static_cast<uint32_t>(FStrings.size()));
    for (const std::string* s : FStrings) {
      const std::u16string u = ToUtf16(*s);
      // A header takes 3 bytes (length and flags), and 2 more leave room for one character, so a
      // string is not opened at the very end of a record.
      if (kMaxRecordBody - bodies.back().size() < 5) bodies.emplace_back();
      Put16(bodies.back(), static_cast<unsigned>(u.size()));
      Put8(bodies.back(), 1);
      size_t i = 0;
      // A surrogate pair stays in one record: readers decode each part on its own.
      auto isHigh = [&u](size_t k) { return k + 1 < u.size() && u[k] >= 0xD800 && u[k] <= 0xDBFF; };
      while (i < u.size()) {
        // Room is counted in whole 2-byte characters; an odd byte left at the end of a record
        // stays unused.
        size_t room = (kMaxRecordBody - bodies.back().size()) / 2;
        if (room == 0 || (room == 1 && isHigh(i))) {
          bodies.emplace_back();
          Put8(bodies.back(), 1);
          room = (kMaxRecordBody - 1) / 2;
        }
        size_t n = std::min(room, u.size() - i);
        // When the last unit that fits is the first half of a pair, it moves to the next part. At
        // least one unit is still written, because a pair with room for a single unit has already
        // gone to a new record above, so the loop advances.
        if (isHigh(i + n - 1)) --n;
        PutChars(bodies.back(), u.substr(i, n));
        i += n;
      }
    }
    for (size_t k = 0; k < bodies.size(); ++k) Record(out, k == 0 ? 0x00FC : 0x003C, bodies[k]);
  }

 private:
  uint32_t FTotal = 0;
  std::map<std::string, uint32_t> FIndex;
  std::vector<const std::string*> FStrings;
};

class TBiffWriter {
 public:
  explicit TBiffWriter(const TWorkbook& book) : FBook(book) {}

  // Meant to be called once per writer, as the formats and string counts it gathers are added to
  // the members. The sheets must be serialized before Globals runs, because that is when their
  // texts enter FSst.
  std::string Stream() {
    PrepareStyles();
    std::vector<std::string> sheets;
    for (int i = 0; i < FBook.WorksheetCount(); ++i) sheets.push_back(SheetStream(FBook.Worksheet(i), i == 0));
    const std::vector<std::string> names = ExcelSheetNames(FBook);
    // The globals, first with sheet offsets 0, to learn their size; the offsets are 4-byte fields.
    std::string globals = Globals(names, std::vector<uint32_t>(sheets.size(), 0));
    std::vector<uint32_t> offsets;
    // Offsets count from the start of the stream. With globals of 1000 bytes and sheets of 300 and
    // 200, they are 1000 and 1300.
    size_t pos = globals.size();
    for (const auto& s : sheets) {
      offsets.push_back(static_cast<uint32_t>(pos));
      pos += s.size();
    }
    // The second pass has the same size as the first: fonts, formats, palette and strings are
    // complete by now, and only the offset values differ.
    std::string out = Globals(names, offsets);
    for (const auto& s : sheets) out += s;
    return out;
  }

 private:
  static std::string Bof(unsigned type) {
    std::string b;
    Put16(b, 0x0600);  // BIFF8
    Put16(b, type);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 6);
    std::string r;
    Record(r, 0x0809, b);
    return r;
  }

  // Returns the palette index of a colour, giving it the next free entry on first use. The first
  // 56 distinct colours are kept exactly, so the order in which styles are visited decides which
  // ones are approximated.
  uint16_t ColourIndex(uint32_t bgr) {
    auto it = FPalette.find(bgr);
    if (it != FPalette.end()) return it->second;
    if (FPaletteOrder.size() < kPaletteSize) {
      const auto idx = static_cast<uint16_t>(kFirstPaletteIndex + FPaletteOrder.size());
      FPaletteOrder.push_back(bgr);
      FPalette.emplace(bgr, idx);
      return idx;
    }
    // The palette is full: the nearest colour stands in.
    auto dist = [](uint32_t a, uint32_t b) {
      long d = 0;
      for (int s = 0; s < 24; s += 8) {
        const long x = static_cast<long>(a >> s & 0xFF) - static_cast<long>(b >> s & 0xFF);
        d += x * x;
      }
      return d;
    };
    // Distance is the sum of the squared differences of the three channels; on a tie the earlier
    // entry wins. The substitute is not remembered in FPalette, so it is searched for again on
    // each request.
    size_t best = 0;
    for (size_t i = 1; i < FPaletteOrder.size(); ++i)
      if (dist(FPaletteOrder[i], bgr) < dist(FPaletteOrder[best], bgr)) best = i;
    return static_cast<uint16_t>(kFirstPaletteIndex + best);
  }

  // Fills the font, format, palette and XF tables from the workbook's styles. It has to precede
  // Globals, which writes these tables and relies on each font colour having been offered to the
  // palette already.
  void PrepareStyles() {
    const auto& styles = FBook.Styles();
    if (styles.size() > 4000)
      throw EOrvaError("The workbook uses " + std::to_string(styles.size()) +
                       " different cell formats, more than an XLS (Excel 97-2003) file can hold (4000)");
    // Style 0 is left out: its cells use the default XF that Globals writes itself.
    for (size_t i = 1; i < styles.size(); ++i) {
      const TCellStyle& s = styles[i];
      // Rounds to the nearest twip, so 10.5 points become 210. A size of 0 takes 200, the 10
      // points of the default fonts.
      TFontKey fk{s.Bold, s.Italic, s.FontSize > 0 ? static_cast<int>(s.FontSize * 20 + 0.5) : 200,
                  s.FontColour};
      if (fk.Colour != clNoColour) ColourIndex(fk.Colour);
      auto f = FFonts.find(fk);
      if (f == FFonts.end()) {
        // Font index 4 does not exist in BIFF: the fonts after the four defaults start at 5.
        f = FFonts.emplace(fk, static_cast<int>(5 + FFontOrder.size())).first;
        FFontOrder.push_back(fk);
      }
      int fmt = 0;
      if (!s.NumberFormat.empty()) {
        // Custom number formats are numbered from 164, the indexes below being kept for built-in
        // ones. Format 0 is the general format.
        auto n = FFormats.try_emplace(s.NumberFormat, static_cast<int>(164 + FFormats.size())).first;
        fmt = n->second;
      }
      // One XF is appended per style, even when two come out identical, because SheetStream
      // computes the XF number from the style index alone.
      FXfs += Xf(f->second, fmt, s);
    }
  }

  std::string Xf(int font, int format, const TCellStyle& s) {
    std::string b;
    Put16(b, font);
    Put16(b, format);
    Put16(b, 0x0001);  // locked, a cell XF whose parent is style 0
    static const unsigned kHorz[] = {0, 1, 2, 3};
    // The file counts top, centre, bottom from 0, and its default is bottom, hence 2 for
    // vaDefault.
    static const unsigned kVert[] = {2, 0, 1, 2};
    Put8(b, kHorz[s.HorzAlign] | (s.WordWrap ? 0x08 : 0) | kVert[s.VertAlign] << 4);
    unsigned rot = 0;
    // Values up to 90 turn the text counterclockwise, 91 to 180 turn it clockwise by the value
    // less 90, and 255 stacks the letters.
    if (s.Rotation == trCounterClockwise90) rot = 90;
    if (s.Rotation == trClockwise90) rot = 180;
    if (s.Rotation == trStacked) rot = 255;
    Put8(b, rot);
    Put8(b, 0);
    Put8(b, 0xFC);  // every attribute is this XF's own
    auto side = [&](int i) { return (s.Borders >> i & 1) ? 2u : 0u; };  // 2 is a medium line
    auto sideColour = [&](int i) { return (s.Borders >> i & 1) ? static_cast<uint32_t>(ColourIndex(s.BorderColour[i])) : 0u; };
    // Line styles take 4 bits a side and colours 7 bits, enough for the palette indexes up to 63.
    // The top and bottom colours go into the next field, along with the fill pattern in bits 26
    // and up, where 1 is solid.
    Put32(b, side(0) | side(1) << 4 | side(2) << 8 | side(3) << 12 | sideColour(0) << 16 | sideColour(1) << 23);
    const bool fill = s.Background != clNoColour;
    Put32(b, sideColour(2) | sideColour(3) << 7 | (fill ? 1u : 0u) << 26);
    // A solid fill is painted in the pattern's foreground colour, so the background goes into the
    // low 7 bits. 64 and 65 are the system's text and window colours.
    Put16(b, (fill ? ColourIndex(s.Background) : 64u) | 65u << 7);
    std::string r;
    Record(r, 0x00E0, b);
    return r;
  }

  static std::string FontRecord(const TFontKey& k, uint16_t colour) {
    std::string b;
    Put16(b, static_cast<unsigned>(std::clamp(k.Twips, 20, 8191)));
    Put16(b, k.Italic ? 0x0002 : 0);
    Put16(b, colour);
    Put16(b, k.Bold ? 700 : 400);
    Put16(b, 0);
    Put8(b, 0);
    Put8(b, 0);
    Put8(b, 0);
    Put8(b, 0);
    PutShortString(b, "Arial");
    std::string r;
    Record(r, 0x0031, b);
    return r;
  }

  static std::string StyleXf(bool cell) {
    std::string b;
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, cell ? 0x0001 : 0xFFF5);  // style XFs: locked, style, no parent
    Put8(b, 0x20);                    // bottom aligned
    Put8(b, 0);
    Put8(b, 0);
    Put8(b, cell ? 0 : 0xF4);
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, 64 | 65 << 7);
    std::string r;
    Record(r, 0x00E0, b);
    return r;
  }

  // Builds the workbook-wide part. It is called twice and must give the same size both times, so
  // nothing here may add to the tables.
  std::string Globals(const std::vector<std::string>& names, const std::vector<uint32_t>& offsets) {
    std::string g = Bof(0x0005);
    std::string b;
    Put16(b, 1200);  // UTF-16 code page
    Record(g, 0x0042, b);
    b.clear();
    for (unsigned v : {0x01E0u, 0x005Au, 0x3FCFu, 0x2A4Eu, 0x0038u, 0u, 0u, 1u, 0x0258u}) Put16(b, v);
    Record(g, 0x003D, b);  // WINDOW1
    b.clear();
    Put16(b, 0);
    Record(g, 0x0022, b);  // dates count from 1900
    const TFontKey plain{false, false, 200, clNoColour};
    for (int i = 0; i < 4; ++i) g += FontRecord(plain, kAutoColour);
    for (const TFontKey& k : FFontOrder)
      g += FontRecord(k, k.Colour == clNoColour ? kAutoColour : ColourIndex(k.Colour));
    // The map runs in order of the code, not of the index, which does no harm because each record
    // states its own index.
    for (const auto& [code, index] : FFormats) {
      b.clear();
      Put16(b, index);
      PutString(b, code);
      Record(g, 0x041E, b);
    }
    // Fifteen style XFs and one cell XF fill the numbers 0 to 15, so that FXfs starts exactly at
    // kFirstCellXf.
    for (int i = 0; i < 15; ++i) g += StyleXf(false);
    g += StyleXf(true);
    g += FXfs;
    b.clear();
    Put16(b, 0x8000);  // the built-in style "Normal" on XF 0
    Put8(b, 0);
    Put8(b, 0xFF);
    Record(g, 0x0293, b);
    if (!FPaletteOrder.empty()) {
      b.clear();
      Put16(b, kPaletteSize);
      // The record replaces the whole palette, so entries not in use are written as black.
      for (size_t i = 0; i < kPaletteSize; ++i) {
        const uint32_t c = i < FPaletteOrder.size() ? FPaletteOrder[i] : 0;
        Put32(b, c & 0xFFFFFF);  // R, G, B bytes in the $00BBGGRR order, then a zero byte
      }
      Record(g, 0x0092, b);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      b.clear();
      Put32(b, offsets[i]);
      Put8(b, 0);
      Put8(b, 0);
      PutShortString(b, names[i]);
      Record(g, 0x0085, b);
    }
    FSst.Write(g);
    Record(g, 0x000A, "");
    return g;
  }

  // Serializes one sheet and enters its texts in FSst as it goes. The flag FIRST marks the sheet
  // that is selected and active when the file opens.
  std::string SheetStream(const TWorksheet& ws, bool first) {
    std::string s = Bof(0x0010);
    std::string b;
    const auto& rows = ws.Rows();
    Put32(b, 0);
    // The ends in this record are exclusive, so the counts of rows and columns serve as they are.
    Put32(b, static_cast<uint32_t>(rows.size()));
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(ws.ColumnCount()));
    Put16(b, 0);
    Record(s, 0x0200, b);  // DIMENSIONS
    for (const auto& [col, width] : ws.ColumnWidths()) {
      b.clear();
      Put16(b, col);
      Put16(b, col);
      // Widths are in 1/256 of a character: 10 characters give 2560.
      Put16(b, static_cast<unsigned>(std::clamp(width * 256.0, 0.0, 65535.0)));
      Put16(b, kDefaultCellXf);
      Put16(b, 0);
      Put16(b, 0);
      Record(s, 0x007D, b);  // COLINFO
    }
    for (const auto& [row, lines] : ws.RowHeights()) {
      b.clear();
      Put16(b, row);
      Put16(b, 0);
      Put16(b, row < static_cast<int>(rows.size()) ? static_cast<unsigned>(rows[row].size()) : 0);
      // Heights are in twips and are held between 1 and 8192, which is 409.6 points.
      Put16(b, static_cast<unsigned>(std::clamp(lines * kPointsPerLine * 20, 1.0, 8192.0)));
      Put16(b, 0);
      Put16(b, 0);
      Put32(b, 0x0140 | kDefaultCellXf << 16);  // the height is the user's own
      Record(s, 0x0208, b);  // ROW
    }
    const TCoveredCells covered(ws);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const TCell& cell = rows[r][c];
        const bool hidden = covered.Contains(static_cast<int>(r), static_cast<int>(c));
        const unsigned xf = cell.Style == 0 ? kDefaultCellXf : kFirstCellXf + cell.Style - 1;
        // Only a cell that shows nothing and has no style is dropped. A styled one is still
        // written, as its fill or borders would be lost otherwise.
        if ((cell.Kind == ckEmpty || hidden || (cell.Kind == ckText && cell.Text.empty())) && cell.Style == 0) continue;
        b.clear();
        Put16(b, static_cast<unsigned>(r));
        Put16(b, static_cast<unsigned>(c));
        Put16(b, xf);
        // A cell covered by a merged range keeps its format but not its value, so borders set on
        // the inner cells of a range survive.
        if (hidden || cell.Kind == ckEmpty || (cell.Kind == ckText && cell.Text.empty())) {
          Record(s, 0x0201, b);  // BLANK
        } else if (cell.Kind == ckNumber) {
          PutDouble(b, cell.Number);
          Record(s, 0x0203, b);  // NUMBER
        } else {
          Put32(b, FSst.Add(cell.Text));
          Record(s, 0x00FD, b);  // LABELSST
        }
      }
    b.clear();
    Put16(b, first ? 0x06B6 : 0x00B6);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 64);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Record(s, 0x023E, b);  // WINDOW2
    const auto& merges = ws.Merges();
    // A record holds at most 1026 ranges: 2 + 1026 * 8 = 8210 bytes, within the body limit. A
    // sheet with 2000 ranges gets two records, of 1026 and 974.
    for (size_t i = 0; i < merges.size(); i += 1026) {
      b.clear();
      const size_t n = std::min<size_t>(1026, merges.size() - i);
      Put16(b, static_cast<unsigned>(n));
      for (size_t k = i; k < i + n; ++k) {
        Put16(b, merges[k].FirstRow);
        Put16(b, merges[k].LastRow);
        Put16(b, merges[k].FirstCol);
        Put16(b, merges[k].LastCol);
      }
      Record(s, 0x00E5, b);  // MERGEDCELLS
    }
    Record(s, 0x000A, "");
    return s;
  }

  const TWorkbook& FBook;
  std::map<TFontKey, int> FFonts;
  std::vector<TFontKey> FFontOrder;
  std::map<std::string, int> FFormats;
  std::map<uint32_t, uint16_t> FPalette;
  std::vector<uint32_t> FPaletteOrder;
  // Finished XF records in style order, starting with style 1.
  std::string FXfs;
  TSstBuilder FSst;
};

}  // namespace

std::string XlsFileBytes(const TWorkbook& book) { return BuildCompoundFile("Workbook", TBiffWriter(book).Stream()); }

void WriteXlsFile(const TWorkbook& book, const std::string& path) { WriteFileAtomically(path, XlsFileBytes(book)); }

}  // namespace orva
