// XLSX through libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/spreadsheet/MSpreadsheetFiles.h"

namespace orva {
namespace {

// Hands the workbook's cells, styles and merged ranges to libxlsxwriter, either whole or row by
// row while the caller is still filling the workbook. Both ways go through one implementation
// object, which creates sheets and formats on first need and remembers how far each sheet has been
// written. Rows already passed to the library in the row-by-row way are final, so what concerns a
// row must be in the workbook before that row is written. Finish closes the library's book and
// then commits the file; library errors surface as EOrvaError.
void Check(lxw_error err, const std::string& what) {
  if (err != LXW_NO_ERROR) throw EOrvaError(what + ": " + lxw_strerror(err));
}

// The format belongs to the library's workbook and is freed with it. Defaults are left unset, so
// the library's own apply.
lxw_format* MakeFormat(lxw_workbook* wb, const TCellStyle& s) {
  lxw_format* f = workbook_add_format(wb);
  if (s.Background != clNoColour) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, ToRgb(s.Background));
  }
  if (s.FontColour != clNoColour) format_set_font_color(f, ToRgb(s.FontColour));
  if (s.Bold) format_set_bold(f);
  if (s.Italic) format_set_italic(f);
  if (s.FontSize > 0) format_set_font_size(f, s.FontSize);
  switch (s.HorzAlign) {
    case haLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
    case haCentre: format_set_align(f, LXW_ALIGN_CENTER); break;
    case haRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
    default: break;
  }
  switch (s.VertAlign) {
    case vaTop: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
    case vaCentre: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
    case vaBottom: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
    default: break;
  }
  switch (s.Rotation) {
    case trCounterClockwise90: format_set_rotation(f, 90); break;
    // The library takes degrees from -90 to 90, negative being clockwise, unlike the 180 that the
    // XLS format uses for the same turn.
    case trClockwise90: format_set_rotation(f, -90); break;
    case trStacked: format_set_rotation(f, 270); break;  // the library's code for stacked letters
    default: break;
  }
  if (s.WordWrap) format_set_text_wrap(f);
  if (s.Borders & bsLeft) format_set_left(f, LXW_BORDER_MEDIUM), format_set_left_color(f, ToRgb(s.BorderColour[0]));
  if (s.Borders & bsRight) format_set_right(f, LXW_BORDER_MEDIUM), format_set_right_color(f, ToRgb(s.BorderColour[1]));
  if (s.Borders & bsTop) format_set_top(f, LXW_BORDER_MEDIUM), format_set_top_color(f, ToRgb(s.BorderColour[2]));
  if (s.Borders & bsBottom)
    format_set_bottom(f, LXW_BORDER_MEDIUM), format_set_bottom_color(f, ToRgb(s.BorderColour[3]));
  if (!s.NumberFormat.empty()) format_set_num_format(f, s.NumberFormat.c_str());
  return f;
}

// Decides between the two ways of writing: one range over several rows anywhere in the book rules
// out the constant-memory mode.
bool HasMergeOverRows(const TWorkbook& book) {
  for (int i = 0; i < book.WorksheetCount(); ++i)
    for (const TCellRange& m : book.Worksheet(i).Merges())
      if (m.LastRow != m.FirstRow) return true;
  return false;
}

}  // namespace

// The library's constant-memory mode writes each row when the next one starts and drops anything
// given later for a row before it: a row's height, its merged ranges (which blank the cells they
// cover) and then its cells go out together, in that order. A range over several rows would write
// blanks into the rows below before their cells, so a workbook holding one is written whole instead.
struct TXlsxStream::TImpl {
  struct TBookCloser {
    // Runs only when the book is abandoned, for example by an exception, so the result of closing
    // is ignored. Finish takes the pointer away before closing the book itself.
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
  };
  struct TSheet {
    lxw_worksheet* Ws = nullptr;
    int Written = 0;                 // rows before this one are in the file
    size_t MergesSeen = 0;           // merges of the source taken into Pending
    std::vector<TCellRange> Pending; // merges whose first row is not written yet
  };

  // ATOMIC: written under a temporary name that takes PATH at Finish; else straight to PATH.
  TImpl(const TWorkbook& b, const std::string& path, bool constantMemory, bool atomic) : Book(b), Target(path) {
    if (atomic) File.emplace(path);
    lxw_workbook_options opts{};
    opts.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    // Zip64 lets the parts of the package grow beyond 4 GB.
    opts.use_zip64 = LXW_TRUE;
    Wb.reset(workbook_new_opt(File ? File->Path().c_str() : path.c_str(), &opts));
    if (!Wb) throw EOrvaError("Cannot create the XLSX file \"" + path + "\"");
  }

  lxw_format* FormatOf(uint32_t style) {
    if (style == 0) return nullptr;
    // A workbook written row by row can gain styles between calls, so the cache grows with the
    // style list. Style 0 needs no format, since null means the library's default.
    if (Formats.size() < Book.Styles().size()) Formats.resize(Book.Styles().size(), nullptr);
    if (!Formats[style]) Formats[style] = MakeFormat(Wb.get(), Book.Styles()[style]);
    return Formats[style];
  }

  TSheet& SheetAt(int index) {
    // Sheets appear in the file in the order they are added, so asking for sheet 2 first also adds
    // 0 and 1. A reference returned earlier can be invalidated when the vector grows.
    while (static_cast<int>(Sheets.size()) <= index) {
      const int i = static_cast<int>(Sheets.size());
      const std::string name = ExcelSheetNames(Book)[static_cast<size_t>(i)];
      lxw_worksheet* ws = workbook_add_worksheet(Wb.get(), name.c_str());
      if (!ws) throw EOrvaError("Cannot add the worksheet \"" + Book.Worksheet(i).Name() + "\" to the XLSX file");
      Sheets.emplace_back();
      Sheets.back().Ws = ws;
    }
    return Sheets[static_cast<size_t>(index)];
  }

  // Writes the cells of one row, leaving out those hidden by a merged range. COVERED is given when
  // the whole book is written; otherwise it is null and ROWMERGES holds the ranges of this row
  // alone.
  void WriteCells(const TWorksheet& src, lxw_worksheet* ws, int r, const TCoveredCells* covered,
                  const std::vector<TCellRange>& rowMerges) {
    // A row can lie past the last cells when only a height or a merged range reaches it.
    if (static_cast<size_t>(r) >= src.Rows().size()) return;
    const auto& row = src.Rows()[static_cast<size_t>(r)];
    size_t next = 0;  // rowMerges are sorted by first column
    for (size_t c = 0; c < row.size(); ++c) {
      const int col = static_cast<int>(c);
      if (covered) {
        if (covered->Contains(r, col)) continue;
      } else {
        while (next < rowMerges.size() && rowMerges[next].LastCol < col) ++next;
        // The first column of a range is written, since it holds the value shown. For a range over
        // columns 1 to 3, column 1 is written, 2 and 3 are skipped, and column 4 moves on to the
        // next range.
        if (next < rowMerges.size() && rowMerges[next].FirstCol < col && col <= rowMerges[next].LastCol) continue;
      }
      const TCell& cell = row[c];
      lxw_format* f = FormatOf(cell.Style);
      const auto rr = static_cast<lxw_row_t>(r);
      const auto cc = static_cast<lxw_col_t>(c);
      lxw_error err = LXW_NO_ERROR;
      if (cell.Kind == ckNumber) err = worksheet_write_number(ws, rr, cc, cell.Number, f);
      else if (cell.Kind == ckText && !cell.Text.empty()) err = worksheet_write_string(ws, rr, cc, cell.Text.c_str(), f);
      else if (f) err = worksheet_write_blank(ws, rr, cc, f);
      Check(err, "Writing row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + " of \"" +
                     src.Name() + "\"");
    }
  }

  // Merges with an empty text and the format of the top left cell. The value follows when
  // WriteCells writes that cell again, so this must come before the cells of the row.
  void Merge(const TWorksheet& src, lxw_worksheet* ws, const TCellRange& m) {
    const TCell* top = src.FindCell(m.FirstRow, m.FirstCol);
    Check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.FirstRow), static_cast<lxw_col_t>(m.FirstCol),
                                static_cast<lxw_row_t>(m.LastRow), static_cast<lxw_col_t>(m.LastCol), "",
                                top ? FormatOf(top->Style) : nullptr),
          "Merging cells");
  }

  // Writes the rows from the sheet's mark up to END, which is exclusive. An END at or before the
  // mark writes nothing, so repeated calls are harmless.
  void WriteRows(int index, int end) {
    // Done before the early return so that a sheet without any rows is still added to the file.
    TSheet& sh = SheetAt(index);
    const TWorksheet& src = Book.Worksheet(index);
    if (end <= sh.Written) return;
    CheckWorksheetFits(src, sfXlsx, static_cast<size_t>(sh.Written));
    // Takes in only the ranges added since the last call, which relies on the source's list
    // growing at its end. A range that starts in a written row, or spans several rows, can no
    // longer be honoured and raises an error.
    for (; sh.MergesSeen < src.Merges().size(); ++sh.MergesSeen) {
      const TCellRange& m = src.Merges()[sh.MergesSeen];
      if (m.FirstRow < sh.Written)
        throw EOrvaError("Cells of \"" + src.Name() + "\" were merged after their row was written to the file");
      if (m.LastRow != m.FirstRow)
        throw EOrvaError("Cells of \"" + src.Name() + "\" were merged over several rows in a file written row by row");
      sh.Pending.push_back(m);
    }
    // Ranges may have been added in any order, while the loop below takes them row by row and
    // WriteCells needs them from left to right.
    std::sort(sh.Pending.begin(), sh.Pending.end(), [](const TCellRange& a, const TCellRange& b) {
      return a.FirstRow != b.FirstRow ? a.FirstRow < b.FirstRow : a.FirstCol < b.FirstCol;
    });
    size_t m = 0;
    std::vector<TCellRange> rowMerges;
    const auto& heights = src.RowHeights();
    // Starts at the first height not yet passed, so one set for a row already written has no
    // effect.
    auto height = heights.lower_bound(sh.Written);
    for (int r = sh.Written; r < end; ++r) {
      if (height != heights.end() && height->first == r) {
        Check(worksheet_set_row(sh.Ws, static_cast<lxw_row_t>(r), height->second * kPointsPerLine, nullptr),
              "Setting a row height");
        ++height;
      }
      rowMerges.clear();
      for (; m < sh.Pending.size() && sh.Pending[m].FirstRow == r; ++m) {
        Merge(src, sh.Ws, sh.Pending[m]);
        rowMerges.push_back(sh.Pending[m]);
      }
      WriteCells(src, sh.Ws, r, nullptr, rowMerges);
    }
    // Ranges in rows from END on wait for a later call. With rows 10 to 19 written and ranges in
    // rows 12, 15 and 30, the first two are removed and the last stays.
    sh.Pending.erase(sh.Pending.begin(), sh.Pending.begin() + static_cast<std::ptrdiff_t>(m));
    sh.Written = end;
  }

  // Every row of the book at once, in the library's ordinary mode (any merged ranges).
  void WriteWhole() {
    for (int i = 0; i < Book.WorksheetCount(); ++i) {
      const TWorksheet& src = Book.Worksheet(i);
      lxw_worksheet* ws = SheetAt(i).Ws;
      for (const auto& [row, lines] : src.RowHeights())
        Check(worksheet_set_row(ws, row, lines * kPointsPerLine, nullptr), "Setting a row height");
      for (const TCellRange& m : src.Merges()) Merge(src, ws, m);
      // Built once per sheet; it also accounts for ranges over several rows, which the list for a
      // single row cannot express.
      const TCoveredCells covered(src);
      for (size_t r = 0; r < src.Rows().size(); ++r) WriteCells(src, ws, static_cast<int>(r), &covered, {});
    }
  }

  // The end of the last row that has cells, a height or a merged range. With 5 rows of cells, a
  // height on row 9 and a range ending in row 7, the result is 10.
  int LastRowEnd(const TWorksheet& src) const {
    int end = static_cast<int>(src.Rows().size());
    if (!src.RowHeights().empty()) end = std::max(end, src.RowHeights().rbegin()->first + 1);
    for (const TCellRange& m : src.Merges()) end = std::max(end, m.LastRow + 1);
    return end;
  }

  // Writes what is left, closes the book and puts the file in place. It can be called only once,
  // as the library's workbook, with its sheets and formats, is gone afterwards.
  void Finish(bool whole) {
    if (whole) WriteWhole();
    for (int i = 0; i < Book.WorksheetCount(); ++i) {
      const TWorksheet& src = Book.Worksheet(i);
      if (!whole) WriteRows(i, LastRowEnd(src));
      // Widths can come last even in the constant-memory mode, because the library writes the
      // column settings when the book is closed.
      for (const auto& [col, width] : src.ColumnWidths())
        Check(worksheet_set_column(SheetAt(i).Ws, col, col, width, nullptr), "Setting a column width");
    }
    // Closing frees the workbook even when it fails, so ownership is released first; otherwise the
    // deleter would close it a second time.
    const lxw_error err = workbook_close(Wb.release());
    if (err != LXW_NO_ERROR)
      throw EOrvaError("Writing the XLSX file \"" + Target + "\" failed: " + lxw_strerror(err));
    // Reached only after a successful close, when the temporary file is complete. An earlier error
    // leaves it uncommitted.
    if (File) File->Commit();
  }

  // Held by reference, so the workbook must outlive the stream.
  const TWorkbook& Book;
  const std::string Target;
  std::optional<TAtomicFile> File;  // before Wb: an unfinished book is closed, then its file removed
  std::unique_ptr<lxw_workbook, TBookCloser> Wb;
  std::vector<lxw_format*> Formats;
  std::vector<TSheet> Sheets;
};

TXlsxStream::TXlsxStream(const TWorkbook& book, const std::string& path)
    : FImpl(std::make_unique<TImpl>(book, path, true, true)) {}
// Defined here because destroying the unique_ptr needs the complete TImpl.
TXlsxStream::~TXlsxStream() = default;
const std::string& TXlsxStream::Path() const { return FImpl->Target; }
void TXlsxStream::WriteRows(int sheet, int end) { FImpl->WriteRows(sheet, end); }
int TXlsxStream::WrittenRows(int sheet) const {
  // A sheet that has not been started has no entry yet and counts as 0 rows.
  return sheet < static_cast<int>(FImpl->Sheets.size()) ? FImpl->Sheets[static_cast<size_t>(sheet)].Written : 0;
}
void TXlsxStream::Finish() { FImpl->Finish(false); }

void WriteXlsxFile(const TWorkbook& book, const std::string& path) {
  // Through a temporary file of its own, so that a failure names PATH, the file the user chose.
  const bool whole = HasMergeOverRows(book);
  // The constant-memory mode is used whenever the merged ranges allow it, and the same flag then
  // tells Finish which way to write; the two must agree.
  TXlsxStream::TImpl impl(book, path, !whole, true);
  impl.Finish(whole);
}

}  // namespace orva
