// OpenDocument spreadsheet: content.xml and friends, zipped through libzip.
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/spreadsheet/MSpreadsheetFiles.h"

namespace orva {
namespace {

constexpr const char* kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Without a precision argument, to_chars gives the shortest text that reads back as the same
// double, with a point as decimal mark whatever the locale. It writes no closing NUL, so the
// string is built up to r.ptr.
std::string Num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// ToRgb swaps the red and blue bytes, so 0x0000FF becomes "#ff0000". The mark, six digits and the
// NUL fill the eight bytes exactly.
std::string Hex(uint32_t bgr) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", ToRgb(bgr) & 0xFFFFFFu);
  return buf;
}

// Serves both element text and double-quoted attribute values, hence the escaped quote. The
// control test uses the unsigned byte: as a signed char, UTF-8 bytes from 0x80 up would count as
// less than 0x20 and be dropped.
void AppendEscaped(std::string& out, const std::string& s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += ch;  // XML cannot hold other controls
    }
  }
}

// The paragraph of a text cell: runs of spaces, tabs and line breaks as ODF elements, so the
// text reads back as written.
void AppendParagraphs(std::string& out, const std::string& text) {
  out += "<text:p>";
  size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == ' ') {
      // XML readers of ODF collapse a run of spaces to one, so only the first space of a run may
      // stand as a plain character; the rest are counted in a text:s element. "a   b" gives n = 3,
      // one plain space, then text:s with a count of 2.
      size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      size_t n = j - i;
      // At the start of a paragraph even a single plain space would be lost, so there the whole
      // run goes into text:s.
      const bool leading = i == 0 || text[i - 1] == '\n';
      if (!leading) {
        out += ' ';
        --n;
      }
      if (n > 0) out += n == 1 ? "<text:s/>" : "<text:s text:c=\"" + std::to_string(n) + "\"/>";
      i = j;
      continue;
    }
    // A line break closes the paragraph and opens the next, so "a\nb" becomes two paragraphs. The
    // carriage return is dropped, which makes "\r\n" a single break.
    if (ch == '\t') out += "<text:tab/>";
    else if (ch == '\n') out += "</text:p><text:p>";
    else if (ch != '\r') AppendEscaped(out, std::string(1, ch));
    ++i;
  }
  out += "</text:p>";
}

// Returns the remainder of a style:style start tag plus its property elements; the caller has left
// that tag open and adds the end tag. Properties are gathered in three strings because cell,
// paragraph and text attributes belong to separate elements, and an element without attributes is
// left out.
std::string StyleProperties(const TCellStyle& s, const std::string& dataStyle) {
  std::string cell, para, text;
  if (s.Background != clNoColour) cell += " fo:background-color=\"" + Hex(s.Background) + "\"";
  // Bit i of Borders, entry i here and BorderColour[i] mean the same side: 1 is left, 2 right, 4
  // top, 8 bottom. Changing the order of one needs the same change in the others.
  static const char* kSides[] = {"left", "right", "top", "bottom"};
  for (int i = 0; i < 4; ++i)
    if (s.Borders & (1 << i)) cell += std::string(" fo:border-") + kSides[i] + "=\"1.1pt solid " + Hex(s.BorderColour[i]) + "\"";
  switch (s.Rotation) {
    case trCounterClockwise90: cell += " style:rotation-angle=\"90\""; break;
    // ODF angles run counter-clockwise, so a clockwise quarter turn is 270 degrees.
    case trClockwise90: cell += " style:rotation-angle=\"270\""; break;
    case trStacked: cell += " style:direction=\"ttb\""; break;
    default: break;
  }
  if (s.WordWrap) cell += " fo:wrap-option=\"wrap\"";
  // Indexed by the enum value, so the entries must keep the order of the enum. The empty first
  // entry belongs to the default, which the test below keeps out; the horizontal table works
  // alike.
  static const char* kVert[] = {"", "top", "middle", "bottom"};
  if (s.VertAlign != vaDefault) cell += std::string(" style:vertical-align=\"") + kVert[s.VertAlign] + "\"";
  static const char* kHorz[] = {"", "start", "center", "end"};
  if (s.HorzAlign != haDefault) {
    // Without "fix" the reader aligns by value type, numbers right and text left, and ignores the
    // fo:text-align set in the paragraph properties.
    cell += " style:text-align-source=\"fix\"";
    para += std::string(" fo:text-align=\"") + kHorz[s.HorzAlign] + "\"";
  }
  if (s.FontColour != clNoColour) text += " fo:color=\"" + Hex(s.FontColour) + "\"";
  // ODF keeps separate attributes for Western, Asian and complex scripts; all three are set so
  // that the style shows whatever script the cell holds.
  if (s.Bold) text += " fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"";
  if (s.Italic) text += " fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"";
  if (s.FontSize > 0) text += " fo:font-size=\"" + Num(s.FontSize) + "pt\"";
  // An empty dataStyle just closes the start tag; otherwise the reference to the number style must
  // come first, while the tag is still open.
  std::string x = dataStyle.empty() ? ">" : " style:data-style-name=\"" + dataStyle + "\">";
  if (!cell.empty()) x += "<style:table-cell-properties" + cell + "/>";
  if (!para.empty()) x += "<style:paragraph-properties" + para + "/>";
  if (!text.empty()) x += "<style:text-properties" + text + "/>";
  return x;
}

// Builds content.xml for one workbook. Writing the sheets asks for style names, and each name
// asked for the first time appends its definition to FAutoStyles, so cells, columns and rows with
// equal formatting share one definition.
class TContentWriter {
 public:
  explicit TContentWriter(const TWorkbook& book) : FBook(book) {}

  // The sheets are written to a separate string first, because FAutoStyles is complete only after
  // the last cell, yet its definitions must stand before the body in the document.
  std::string Content() {
    std::string body;
    for (int i = 0; i < FBook.WorksheetCount(); ++i) WriteSheet(body, FBook.Worksheet(i));
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content " + std::string(kNamespaces) + " office:version=\"1.2\">"
        "<office:automatic-styles>";
    x += FAutoStyles;
    x += "</office:automatic-styles><office:body><office:spreadsheet>";
    x += body;
    x += "</office:spreadsheet></office:body></office:document-content>\n";
    return x;
  }

  static constexpr const char* kNamespaces =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\"";

 private:
  // Gives the name of a workbook style index, defining the style at its first use. Index 0 is the
  // default style and yields no name; WriteCell does not ask for it.
  std::string CellStyleName(uint32_t style) {
    if (style == 0) return "";
    auto it = FCellStyles.find(style);
    if (it != FCellStyles.end()) return it->second;
    const TCellStyle& s = FBook.Styles()[style];
    std::string dataStyle;
    // Stays -1 for an empty format and for codes that DecimalsOfNumberFormat does not know; the
    // style then refers to no number style. The displayed text still comes from FormatCellNumber.
    const int decimals = s.NumberFormat.empty() ? -1 : DecimalsOfNumberFormat(s.NumberFormat);
    if (decimals >= 0) {
      auto d = FDataStyles.find(decimals);
      if (d == FDataStyles.end()) {
        // Number styles are shared by count of decimals, so "0.00" in two different cell styles
        // yields one entry. The definition goes into FAutoStyles ahead of the cell style that
        // refers to it.
        d = FDataStyles.emplace(decimals, "N" + std::to_string(FDataStyles.size() + 1)).first;
        FAutoStyles += "<number:number-style style:name=\"" + d->second + "\"><number:number number:decimal-places=\"" +
                       std::to_string(decimals) + "\" number:min-decimal-places=\"" + std::to_string(decimals) +
                       "\" number:min-integer-digits=\"1\"/></number:number-style>";
      }
      dataStyle = d->second;
    }
    // Entries are not removed from the map, so its size plus one is an unused number: "ce1", "ce2"
    // and so on.
    const std::string name = "ce" + std::to_string(FCellStyles.size() + 1);
    FAutoStyles += "<style:style style:name=\"" + name +
                   "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"" + StyleProperties(s, dataStyle) +
                   "</style:style>";
    FCellStyles.emplace(style, name);
    return name;
  }

  // Shared by columns and rows, each with its own map and prefix. The family also forms the name
  // of the property element, as in style:table-column-properties.
  std::string SizeStyle(std::map<long, std::string>& styles, const char* prefix, const char* family,
                        const std::string& property, double points) {
    // Sizes are keyed in hundredths of a point, so that rounding noise in the double does not
    // create extra styles: 56.25 points has the key 5625 and is written as "56.25pt". The text is
    // made from the key, not from the raw value.
    const long key = std::lround(points * 100);
    auto it = styles.find(key);
    if (it != styles.end()) return it->second;
    const std::string name = prefix + std::to_string(styles.size() + 1);
    // Rows also switch off the optimal height, or the reader could fit the row to its content and
    // ignore the height given here.
    FAutoStyles += "<style:style style:name=\"" + name + "\" style:family=\"" + family + "\"><style:" + family +
                   "-properties " + property + "=\"" + Num(key / 100.0) + "pt\"" +
                   (family == std::string("table-row") ? " style:use-optimal-row-height=\"false\"" : "") +
                   "/></style:style>";
    styles.emplace(key, name);
    return name;
  }

  void WriteSheet(std::string& x, const TWorksheet& ws) {
    x += "<table:table table:name=\"";
    AppendEscaped(x, ws.Name());
    x += "\">";
    // Merged ranges and set widths may reach past the last stored cell, and those columns must be
    // declared too. The minimum of one keeps an empty sheet from having no column.
    int columns = std::max(1, ws.ColumnCount());
    for (const TCellRange& m : ws.Merges()) columns = std::max(columns, m.LastCol + 1);
    if (!ws.ColumnWidths().empty()) columns = std::max(columns, ws.ColumnWidths().rbegin()->first + 1);
    // Columns, runs of equal width written once.
    std::string pending;
    int repeat = 0;
    // Writes the run collected so far. The loop calls it before the style changes and once more at
    // the end; with widths on columns 0 and 1 alike and none on column 2, the first element is
    // repeated twice and a second stands alone. The zero test covers a first column whose style
    // differs from the empty start value.
    auto flushColumns = [&] {
      if (repeat == 0) return;
      x += "<table:table-column";
      if (!pending.empty()) x += " table:style-name=\"" + pending + "\"";
      if (repeat > 1) x += " table:number-columns-repeated=\"" + std::to_string(repeat) + "\"";
      x += " table:default-cell-style-name=\"Default\"/>";
      repeat = 0;
    };
    for (int c = 0; c < columns; ++c) {
      auto w = ws.ColumnWidths().find(c);
      // A column without a set width has an empty style name and so joins runs of its own kind. A
      // width of 10 gives (10 * 7 + 5) * 0.75 = 56.25 points.
      const std::string style = w == ws.ColumnWidths().end()
                                    ? ""
                                    : SizeStyle(FColStyles, "co", "table-column", "style:column-width",
                                                (w->second * 7 + 5) * 0.75);
      if (style != pending) flushColumns();
      pending = style;
      ++repeat;
    }
    flushColumns();

    std::vector<int> mergeEnd;  // per row: the last column a merge reaches, -1 for none
    // Finds the range that begins at a given cell; the other cells of a range are recognized
    // through TCoveredCells.
    std::map<std::pair<int, int>, TCellRange> mergeAt;
    for (const TCellRange& m : ws.Merges()) mergeAt.emplace(std::pair{m.FirstRow, m.FirstCol}, m);
    // Must reach the last row of each merged range before mergeEnd is sized, since the loop after
    // it indexes mergeEnd by those rows.
    int rowCount = static_cast<int>(ws.Rows().size());
    for (const TCellRange& m : ws.Merges()) rowCount = std::max(rowCount, m.LastRow + 1);
    if (!ws.RowHeights().empty()) rowCount = std::max(rowCount, ws.RowHeights().rbegin()->first + 1);
    mergeEnd.assign(rowCount, -1);
    for (const TCellRange& m : ws.Merges())
      for (int r = m.FirstRow; r <= m.LastRow; ++r) mergeEnd[r] = std::max(mergeEnd[r], m.LastCol);
    const TCoveredCells covered(ws);
    static const std::vector<TCell> kNoCells;
    int emptyRun = 0;
    // Rows without cells or height are only counted and then written as one repeated element: with
    // content in rows 0 and 5 alone, rows 1 to 4 become one row repeated 4 times.
    auto flushEmptyRows = [&] {
      if (emptyRun == 0) return;
      x += "<table:table-row";
      if (emptyRun > 1) x += " table:number-rows-repeated=\"" + std::to_string(emptyRun) + "\"";
      x += "><table:table-cell/></table:table-row>";
      emptyRun = 0;
    };
    for (int r = 0; r < rowCount; ++r) {
      const auto& row = r < static_cast<int>(ws.Rows().size()) ? ws.Rows()[r] : kNoCells;
      // A merged range may reach past the cells stored in this row, or cover a row that stores
      // none; its covered cells must be written all the same.
      const int cells = std::max(static_cast<int>(row.size()), mergeEnd[r] + 1);
      auto h = ws.RowHeights().find(r);
      if (cells == 0 && h == ws.RowHeights().end()) {
        ++emptyRun;
        continue;
      }
      flushEmptyRows();
      x += "<table:table-row";
      if (h != ws.RowHeights().end())
        x += " table:style-name=\"" +
             SizeStyle(FRowStyles, "ro", "table-row", "style:row-height", h->second * kPointsPerLine) + "\"";
      x += ">";
      int blanks = 0;
      auto flushBlanks = [&] {
        if (blanks == 0) return;
        x += blanks == 1 ? "<table:table-cell/>"
                         : "<table:table-cell table:number-columns-repeated=\"" + std::to_string(blanks) + "\"/>";
        blanks = 0;
      };
      for (int c = 0; c < cells; ++c) {
        // ODF wants a placeholder at each hidden position, so that later cells keep their column.
        // Blanks counted before it must go out first for the same reason.
        if (covered.Contains(r, c)) {
          flushBlanks();
          x += "<table:covered-table-cell/>";
          continue;
        }
        const TCell* cell = c < static_cast<int>(row.size()) ? &row[c] : nullptr;
        auto m = mergeAt.find({r, c});
        // An empty cell counts as blank only without a style of its own and when no merged range
        // begins there; otherwise its style or span would be lost.
        if ((!cell || (cell->Kind == ckEmpty && cell->Style == 0)) && m == mergeAt.end()) {
          ++blanks;
          continue;
        }
        flushBlanks();
        WriteCell(x, cell, m == mergeAt.end() ? nullptr : &m->second);
      }
      flushBlanks();
      // A row that is here only for its height has no cells, but a table row needs at least one.
      if (cells == 0) x += "<table:table-cell/>";
      x += "</table:table-row>";
    }
    flushEmptyRows();
    if (rowCount == 0) x += "<table:table-row><table:table-cell/></table:table-row>";
    x += "</table:table>";
  }

  // Either pointer may be null: no cell stored at this place, or no merged range beginning there.
  // At least one is set when WriteSheet calls.
  void WriteCell(std::string& x, const TCell* cell, const TCellRange* merge) {
    x += "<table:table-cell";
    if (cell && cell->Style != 0) x += " table:style-name=\"" + CellStyleName(cell->Style) + "\"";
    if (merge) {
      x += " table:number-columns-spanned=\"" + std::to_string(merge->LastCol - merge->FirstCol + 1) +
           "\" table:number-rows-spanned=\"" + std::to_string(merge->LastRow - merge->FirstRow + 1) + "\"";
    }
    if (cell && cell->Kind == ckNumber) {
      // The attribute carries the full value for calculation, while the paragraph holds the
      // rounded text shown by the format: 1.239 with "0.00" keeps 1.239 as its value.
      x += " office:value-type=\"float\" office:value=\"" + Num(cell->Number) + "\">";
      x += "<text:p>" + FormatCellNumber(cell->Number, FBook.StyleOf(*cell).NumberFormat) + "</text:p>";
    } else if (cell && cell->Kind == ckText && !cell->Text.empty()) {
      x += " office:value-type=\"string\">";
      AppendParagraphs(x, cell->Text);
    } else {
      // Blank cells and empty texts end here as an element without content, which still carries
      // the style and span written above.
      x += "/>";
      return;
    }
    x += "</table:table-cell>";
  }

  // Only referenced, so the workbook must outlive the writer.
  const TWorkbook& FBook;
  std::string FAutoStyles;
  std::map<uint32_t, std::string> FCellStyles;
  std::map<int, std::string> FDataStyles;
  std::map<long, std::string> FColStyles, FRowStyles;
};

// The paths must agree with the entry names added in OdsFileBytes. An entry added there needs a
// line here as well.
const char* kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>\n";

// Defines the "Default" style that content.xml names as parent of its cell styles and as default
// for its columns.
std::string StylesXml() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles ") +
         TContentWriter::kNamespaces +
         " office:version=\"1.2\"><office:styles>"
         "<style:style style:name=\"Default\" style:family=\"table-cell\"/>"
         "</office:styles></office:document-styles>\n";
}

const char* kMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\">"
    "<office:meta><meta:generator>ORVA</meta:generator></office:meta></office:document-meta>\n";

}  // namespace

std::string OdsFileBytes(const TWorkbook& book) {
  auto fail = [](const std::string& what, zip_error_t* ze) {
    throw EOrvaError("Cannot build the ODS file: " + what + ": " + zip_error_strerror(ze));
  };
  // The archive is built in memory and written through the caller's file, so a full disk or a
  // long name fails there, naming the file the user chose.
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!buffer) fail("no memory for the archive", &ze);
  // The archive takes over one reference and gives it up when closed or discarded. This second one
  // keeps the buffer alive so that the finished bytes can be read back; TRelease drops it on
  // return or exception.
  zip_source_keep(buffer);
  struct TRelease {
    zip_source_t* S;
    ~TRelease() { zip_source_free(S); }
  } release{buffer};
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
  if (!za) fail("the archive cannot be opened", &ze);
  // A deque leaves its elements in place when it grows. In a vector the strings would move, and
  // the pointers already given to libzip would dangle.
  std::deque<std::string> parts;  // libzip reads the buffers when the archive closes
  auto add = [&](const char* name, std::string data, bool store) {
    const std::string& d = parts.emplace_back(std::move(data));
    zip_source_t* src = zip_source_buffer(za, d.data(), d.size(), 0);
    // Once the entry is added the archive owns the source; only after a failure must it be freed
    // here.
    const zip_int64_t idx = src ? zip_file_add(za, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (src) zip_source_free(src);
      return false;
    }
    return zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
  };
  // The mimetype entry comes first and uncompressed, so the file type can be seen without unzipping.
  const bool ok = add("mimetype", kMimeType, true) && add("META-INF/manifest.xml", kManifest, false) &&
                  add("meta.xml", kMeta, false) && add("styles.xml", StylesXml(), false) &&
                  add("content.xml", TContentWriter(book).Content(), false);
  // A failed add stops the chain, and zip_close does the actual compressing and writing. If that
  // fails the archive stays open, so its message is copied before zip_discard destroys it.
  if (!ok || zip_close(za) != 0) {
    const std::string msg = zip_strerror(za);
    zip_discard(za);
    throw EOrvaError("Cannot build the ODS file: " + msg);
  }
  std::string bytes;
  if (zip_source_open(buffer) < 0) fail("the archive cannot be read", zip_source_error(buffer));
  char chunk[65536];
  // Ends as 0 at the end of the data and negative on an error, which the test after closing tells
  // apart.
  zip_int64_t n = 0;
  while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  zip_source_close(buffer);
  if (n < 0) fail("the archive cannot be read", zip_source_error(buffer));
  return bytes;
}

// The bytes are complete before the file is touched, so an error while building leaves an existing
// file as it was.
void WriteOdsFile(const TWorkbook& book, const std::string& path) { WriteFileAtomically(path, OdsFileBytes(book)); }

}  // namespace orva
