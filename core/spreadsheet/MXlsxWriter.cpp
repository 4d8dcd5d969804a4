// XLSX through libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

#include "core/EOrvaError.h"
#include "core/spreadsheet/MSpreadsheetFiles.h"

namespace orva {
namespace {

void Check(lxw_error err, const std::string& what) {
  if (err != LXW_NO_ERROR) throw EOrvaError(what + ": " + lxw_strerror(err));
}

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

struct TBookCloser {
  void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

}  // namespace

void WriteXlsxFile(const TWorkbook& book, const std::string& path) {
  lxw_workbook_options opts{};
  opts.constant_memory = LXW_FALSE;
  opts.use_zip64 = LXW_TRUE;
  std::unique_ptr<lxw_workbook, TBookCloser> wb(workbook_new_opt(path.c_str(), &opts));
  if (!wb) throw EOrvaError("Cannot create the XLSX file \"" + path + "\"");
  std::vector<lxw_format*> formats(book.Styles().size(), nullptr);
  auto formatOf = [&](uint32_t style) -> lxw_format* {
    if (style == 0) return nullptr;
    if (!formats[style]) formats[style] = MakeFormat(wb.get(), book.Styles()[style]);
    return formats[style];
  };
  const std::vector<std::string> names = ExcelSheetNames(book);
  for (int i = 0; i < book.WorksheetCount(); ++i) {
    const TWorksheet& src = book.Worksheet(i);
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), names[i].c_str());
    if (!ws) throw EOrvaError("Cannot add the worksheet \"" + src.Name() + "\" to the XLSX file");
    for (const auto& [col, width] : src.ColumnWidths())
      Check(worksheet_set_column(ws, col, col, width, nullptr), "Setting a column width");
    for (const auto& [row, lines] : src.RowHeights())
      Check(worksheet_set_row(ws, row, lines * kPointsPerLine, nullptr), "Setting a row height");
    for (const TCellRange& m : src.Merges()) {
      const TCell* top = src.FindCell(m.FirstRow, m.FirstCol);
      Check(worksheet_merge_range(ws, m.FirstRow, m.FirstCol, m.LastRow, m.LastCol, "",
                                  top ? formatOf(top->Style) : nullptr),
            "Merging cells");
    }
    const TCoveredCells covered(src);
    const auto& rows = src.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      for (size_t c = 0; c < row.size(); ++c) {
        const TCell& cell = row[c];
        if (covered.Contains(static_cast<int>(r), static_cast<int>(c))) continue;
        lxw_format* f = formatOf(cell.Style);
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
  }
  const lxw_error err = workbook_close(wb.release());
  if (err != LXW_NO_ERROR) throw EOrvaError("Writing the XLSX file \"" + path + "\" failed: " + lxw_strerror(err));
}

}  // namespace orva
