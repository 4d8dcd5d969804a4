// The exports of a distance-result table: the table as shown (display order and orientation)
// written as text, as a distance file of the program's own format, as CSV or as a workbook, as a
// matrix or a list of pairs (matrix kinds) or a column of values (overall and within tables).
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MLegendGenerator.h"

namespace orva {

namespace {

constexpr uint32_t kRedBack = 0x0000FF;   // $00BBGGRR
constexpr uint32_t kBlueFont = 0xFF0000;

// The integer digits of the largest absolute computable value of M (standard errors: at least 2
// when MinOne, so that values up to 0.1 line up with a leading digit and the point).
int IntegerWidth(const PDistanceMatrix& M, bool allowNegative, bool minOne) {
  double largest = 0;
  for (const TDoubleArray& row : M)
    for (double v : row)
      if (v >= 0 || (allowNegative && v > InvalidDistance)) largest = std::max(largest, std::fabs(v));
  // The logarithm counts the digits before the point: 12.5 gives 1.09, cut to 1, so the width is
  // 2; 0.5 gives 0 and width 1. 0.05 gives -1, which leads to width 2 with minOne and 1 without. A
  // largest value of 0 skips the logarithm, which has no finite result there.
  int t = largest > 0 ? static_cast<int>(std::trunc(std::log10(largest))) : 0;
  if (t < 0) t = minOne ? 1 : 0;
  return t + 1;
}

struct TNumberLayout {
  int Precision = 0;
  int Field = 0;  // characters of one number
};

// The field is the widest integer part plus the decimals and the point, plus one place for a minus
// sign when negatives are allowed. A largest value of 12.5 with 3 decimals needs 2 + 3 + 1 = 6
// characters; with 0 decimals the point goes too and 2 remain. Values and standard errors share
// this field.
TNumberLayout NumberLayout(const TDistExportOptions& o, const PDistanceMatrix& values, const PDistanceMatrix* se) {
  int width = IntegerWidth(values, o.AllowNegative, false);
  if (se) width = std::max(width, IntegerWidth(*se, o.AllowNegative, true));
  if (o.AllowNegative) ++width;
  TNumberLayout l;
  l.Precision = std::max(0, o.Precision);
  l.Field = l.Precision == 0 ? width : width + l.Precision + 1;
  return l;
}

// Besides the InvalidDistance mark, a negative value counts as not computable unless the options
// allow it. A NaN fails both comparisons and passes as computable.
bool NotComputable(double v, const TDistExportOptions& o) { return v <= InvalidDistance || (v < 0 && !o.AllowNegative); }

int MaxNameLength(const std::vector<std::string>& names) {
  std::size_t n = 0;
  for (const std::string& s : names) n = std::max(n, TextWidth(s));
  return static_cast<int>(n);
}

// Hides the wait window on every way out.
class TWaitShown {
 public:
  explicit TWaitShown(const std::string& text) : FWait(CreateWaitWindow()) {
    FWait->SetMessageText(text);
    FWait->Show();
  }
  ~TWaitShown() { FWait->Hide(); }

 private:
  std::unique_ptr<IWaitWindow> FWait;
};

const char* MatrixWaitText(int format) {
  switch (format) {
    case ofXlsx:
    case ofXls: return "Exporting and Formatting to Excel";
    case ofOds: return "Exporting to Open Document";
    case ofCsv: return "Exporting to CSV";
    case ofOwnData: return "Exporting and Formatting to ORVA";
    default: return "Exporting and Formatting to Text";
  }
}

std::unique_ptr<TExcelWrite> SheetWriter(const TDistExportOptions& o, const char* title) {
  if (o.OutputFormat > ofCsv) return nullptr;
  auto w = std::make_unique<TExcelWrite>(title);
  w->SetOutputEnabled(true);
  return w;
}

// The result of a writer: the workbook saved (formats 0-2), its CSV text, or the lines.
std::vector<std::string> Finish(const TDistExportOptions& o, TExcelWrite* w, std::vector<std::string> lines) {
  // With a writer the text lines are dropped, even those a caller added on the way, such as the
  // blank line before the list of pairs.
  if (!w) return lines;
  if (o.OutputFormat == ofCsv) return w->GetCsvLines();
  w->SaveFile(o.FileName, o.OutputFormat, true);
  return {};
}

}  // namespace

// Collects the table in display order and leaves the layout to the writers. Names, values and
// standard errors are indexed by display position, and pair values land in the lower triangle
// whatever the orientation on screen. Group kinds go to WriteColumnExport; matrix kinds go to
// WriteMatrixExport, also for the column layout, which is a list of pairs there.
std::vector<std::string> TD_DisplayMatrix::ExportMatrix(const TDistExportOptions& Options) const {
  TDistExportOptions o = Options;
  const int n = FNoOfRows;
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    std::string name = GetRowName(p);
    if (FDistType == gdPairwise) {
      // A taxon Human in the group Apes becomes "Human_{Apes}"; a taxon without a group keeps its
      // bare name.
      const std::string g = GetTaxonGroupName(p);
      if (!g.empty()) name += "_{" + g + "}";
    }
    names.push_back(std::move(name));
  }
  const bool withSE = o.ExportStdErr && !FNoStdErr;
  PDistanceMatrix values, se;
  bool isSE = false, invalid = false;
  // Folds the invalid flag into the value, so that the writers can tell a missing result from the
  // number alone. isSE is filled by the call and not needed here.
  auto read = [&](int r, int c) {
    const double v = GetValue(r, c, isSE, invalid);
    return invalid ? InvalidDistance : v;
  };
  if (IsGroupKind()) {
    o.IsColumnFormat = true;
    values.assign(static_cast<std::size_t>(n), TDoubleArray(1));
    if (withSE) se.assign(static_cast<std::size_t>(n), TDoubleArray(1));
    for (int r = 0; r < n; ++r) {
      values[static_cast<std::size_t>(r)][0] = read(r + 1, 1);
      if (withSE) se[static_cast<std::size_t>(r)][0] = read(r + 1, 2);
    }
  } else {
    values = CreateDistanceMatrix(n, false);
    if (withSE) se = CreateDistanceMatrix(n, false);
    for (int i = 0; i < n; ++i) {
      // Neither layout prints the diagonal. Its -1 is a filler that asks for no more than one
      // digit even when negatives count towards the field width.
      values[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = -1.0;
      if (withSE) se[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = -1.0;
      for (int j = 0; j < i; ++j) {
        // The values are read where the table shows them; the options say where they are written.
        const bool ll = FLowerLeft;
        // For the pair of positions 2 and 0, a table with values in the lower left reads the value
        // at row 3, column 1 and the standard error at row 1, column 3; otherwise the two places
        // swap.
        values[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = ll ? read(i + 1, j + 1) : read(j + 1, i + 1);
        if (withSE) se[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = ll ? read(j + 1, i + 1) : read(i + 1, j + 1);
      }
    }
  }
  std::vector<std::string> caption;
  // Tables that dropped their generator export without a caption. The named values describe this
  // export's layout, so they are assigned before the text is made.
  if (FCaption) {
    const auto yes = [](bool b) { return std::string(b ? "True" : "False"); };
    try {
      FCaption->AssignNamedValue("ExportingData", "True");
      FCaption->AssignNamedValue("ExportDataUsingStdErr", yes(o.ExportStdErr));
      FCaption->AssignNamedValue("ExportDataLowerLeft", yes(o.IsLowerLeft));
      FCaption->AssignNamedValue("ExportDataAsColumn", yes(o.IsColumnFormat));
      FCaption->AssignNamedValue("ExportDataOppositeSides", yes(o.OppositeSides));
      FCaption->GetCaptionText(caption);
    } catch (const std::exception&) {
      caption.clear();  // a caption that cannot be made leaves the export without one
    }
  }
  const PDistanceMatrix* sePtr = withSE ? &se : nullptr;
  if (o.IsColumnFormat && IsGroupKind()) return WriteColumnExport(o, values, names, sePtr, caption);
  return WriteMatrixExport(o, values, names, sePtr, caption);
}

std::vector<std::string> TD_DisplayMatrix::WriteColumnExport(const TDistExportOptions& o, const PDistanceMatrix& Values,
                                                             const std::vector<std::string>& RowNames,
                                                             const PDistanceMatrix* StdErrs,
                                                             const std::vector<std::string>& CaptionLines) const {
  TWaitShown wait("Exporting Columular Data");
  std::unique_ptr<TExcelWrite> w = SheetWriter(o, "Tab1");
  const TNumberLayout l = NumberLayout(o, Values, StdErrs);
  const int nameWidth = MaxNameLength(RowNames) + 1;
  std::vector<std::string> lines;
  // The column titles: the options leave them empty.
  const std::string valueTitle, seTitle;
  auto number = [&](double v) {
    return NotComputable(v, o) ? PadStrRight("n/c", l.Field) : FormatFixed(v, l.Precision, l.Field);
  };
  if (w) {
    w->Add(valueTitle);
    if (StdErrs) w->Add(seTitle);
    w->WriteRow(0, "B");
  } else {
    lines.emplace_back();
    std::string header = BlankString(nameWidth) + " " + PadStrRight(valueTitle, l.Field);
    if (StdErrs) header += " " + seTitle;
    lines.push_back(header);
  }
  for (std::size_t r = 0; r < Values.size(); ++r) {
    const double v = Values[r][0];
    if (w) {
      w->Add(RowNames[r]);
      auto cell = [&](double x) {
        if (NotComputable(x, o)) w->Add("n/c", kRedBack);
        else w->AddFloat(x, l.Precision);
      };
      cell(v);
      if (StdErrs) cell((*StdErrs)[r][0]);
      w->WriteRow(0);
      continue;
    }
    std::string line = PadStrRight(RowNames[r], nameWidth) + " " + number(v);
    if (StdErrs) line += " " + number((*StdErrs)[r][0]);
    lines.push_back(line);
  }
  if (o.OutputFormat != ofOwnData && !CaptionLines.empty()) {
    if (w) w->AddTextSheet(CaptionLines, "Caption");
    else lines.insert(lines.end(), CaptionLines.begin(), CaptionLines.end());
  }
  return Finish(o, w.get(), std::move(lines));
}

std::vector<std::string> TD_DisplayMatrix::WriteMatrixExport(const TDistExportOptions& o, const PDistanceMatrix& Values,
                                                             const std::vector<std::string>& RowNames,
                                                             const PDistanceMatrix* StdErrs,
                                                             const std::vector<std::string>& CaptionLines) const {
  TWaitShown wait(MatrixWaitText(o.OutputFormat));
  std::unique_ptr<TExcelWrite> w = SheetWriter(o, "MatrixOutput");
  const bool own = o.OutputFormat == ofOwnData;
  const int n = static_cast<int>(RowNames.size());
  const TNumberLayout l = NumberLayout(o, Values, StdErrs);
  std::vector<std::string> lines;

  // 1. preamble
  if (own) {
    lines.push_back("#orva");
    lines.push_back("!Title: " + FTitle + ";");
    // This line states which triangle follows, so it has to use the same option that steers the
    // matrix loop below.
    lines.push_back(std::string("!Format DataType=Distance") + (o.IsLowerLeft ? " DataFormat=LowerLeft" : " DataFormat=UpperRight") +
                    " NTaxa=" + std::to_string(n) + ";");
  } else if (!w) {
    lines.push_back("Title: " + FTitle);
  }
  if (!FDescription.empty() && !w) {
    lines.push_back(own ? "!Description" : "Description");
    for (std::string d : FDescription) {
      // Works on a copy of the line, so the table's description keeps its markers. Each "[fsBold]"
      // is 8 characters, and the search starts again until none is left.
      for (std::size_t at = d.find("[fsBold]"); at != std::string::npos; at = d.find("[fsBold]")) d.erase(at, 8);
      lines.push_back("  " + d);
    }
    if (own) lines.push_back(";");
  }

  const int maxName = MaxNameLength(RowNames);
  // Just the lower triangle is filled, so the larger index goes first: value(0, 2) reads
  // Values[2][0]. This lets the matrix loop ask for cells on either side of the diagonal.
  auto value = [&](int i, int j) { return Values[static_cast<std::size_t>(std::max(i, j))][static_cast<std::size_t>(std::min(i, j))]; };
  auto stdErr = [&](int i, int j) { return (*StdErrs)[static_cast<std::size_t>(std::max(i, j))][static_cast<std::size_t>(std::min(i, j))]; };

  if (o.IsColumnFormat) {
    // 2. the list of pairs; the name columns are at least as wide as their headers, so that
    // headers and names line up
    const int pairColumn = std::max(maxName, 9) + 1;
    lines.emplace_back();
    if (w) {
      for (const char* h : {"Species 1", "Species 2", "Dist"}) w->Add(h);
      if (StdErrs) w->Add("Std. Err");
      w->WriteRow(0);
    } else {
      lines.push_back(PadStrRight("Species 1", pairColumn) + PadStrRight("Species 2", pairColumn) + "Distance");
    }
    // Lists each pair once, the lower display position first: for three rows 1-2, 1-3 and 2-3, in
    // general n(n-1)/2 lines.
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        const double v = value(i, j);
        if (w) {
          w->Add(RowNames[static_cast<std::size_t>(j)]);
          w->Add(RowNames[static_cast<std::size_t>(i)]);
          auto cell = [&](double x) {
            if (NotComputable(x, o)) w->Add("?");
            else w->AddFloat(x, l.Precision);
          };
          cell(v);
          if (StdErrs) cell(stdErr(i, j));
          w->WriteRow(0);
          continue;
        }
        std::string line = PadStrRight(RowNames[static_cast<std::size_t>(j)], pairColumn) +
                           PadStrRight(RowNames[static_cast<std::size_t>(i)], pairColumn);
        // Positive infinity and NaN get past the comparisons in NotComputable, so they have a test
        // of their own before the number is formatted.
        if (NotComputable(v, o)) line += "?";
        else if (!std::isfinite(v)) line += " n/c";
        else line += FormatFixed(v, l.Precision);
        if (StdErrs) {
          const double s = stdErr(i, j);
          line += " ";
          line += NotComputable(s, o) ? std::string("?") : FormatFixed(s, l.Precision);
        }
        lines.push_back(line);
      }
  } else if (n > 1) {
    // 3. the matrix in blocks of columns (a one-row table has no cell to write)
    const int w10 = static_cast<int>(std::to_string(n).size());
    // Text rows of the matrix carry just a number, so the names are listed ahead of it under the
    // same numbers. Sheets put the name in the row itself.
    if (!w) {
      lines.emplace_back();
      for (int r = 0; r < n; ++r)
        lines.push_back("[" + IntToStrWidth(r + 1, w10) + "] #" + SpacesToUnderscores(RowNames[static_cast<std::size_t>(r)]));
      lines.emplace_back();
    }
    const bool opposite = StdErrs && o.OppositeSides;
    const bool sameCell = StdErrs && !o.OppositeSides;
    // The width leaves out one character, so a column takes cell + 1 in each layout. With a field
    // of 6, a plain value and its blank take 7; opposite sides add 3 characters around either
    // number, which makes 9; value and error in one cell take 6 + 6 and 4 characters of brackets
    // and blanks, which makes 16. Changing the brackets below means changing these sums.
    const int cell = !StdErrs ? l.Field : opposite ? l.Field + 2 : 2 * l.Field + 3;
    const int perLine = o.MaxColumnsPerBlock > 0 ? o.MaxColumnsPerBlock : n;
    const bool ll = o.IsLowerLeft;
    auto number = [&](double v) {
      return NotComputable(v, o) ? PadStrRight("?", l.Field) : FormatFixed(v, l.Precision, l.Field);
    };
    // Ten rows at 4 columns per block give columns 1-4, 5-8 and 9-10; a limit of 0 or less gives
    // one block with all columns.
    for (int first = 0; first < n; first += perLine) {
      const int last = std::min(n, first + perLine);  // one past
      if (!w) {
        std::string header = "[" + BlankString(w10 + 1) + " ";
        for (int c = first; c < last; ++c) header += IntToStrWidth(c + 1, cell) + " ";
        lines.push_back(header + "]");
      }
      for (int r = 0; r < n; ++r) {
        // A row shows a cell in this block when one of its columns is on the values' side.
        const bool valueInBlock = ll ? first < r : last - 1 > r;
        // In a lower-left block starting at column 5, rows 1 to 5 have no value and are left out.
        // The first row therefore never appears in a lower-left matrix, nor the last one in an
        // upper-right matrix. With errors on the opposite side no row is skipped.
        if (!opposite && !valueInBlock) continue;
        std::string line = "[" + IntToStrWidth(r + 1, w10) + "]  ";
        if (w) w->Add(SpacesToUnderscores(RowNames[static_cast<std::size_t>(r)]));
        for (int c = first; c < last; ++c) {
          const bool valueSide = ll ? c < r : c > r;
          if (c == r || (!valueSide && !opposite)) {
            // Lower-left rows end after the diagonal.
            if (!opposite && ll && c > r) break;
            line += BlankString(cell + 1);
            if (w) {
              w->AddBlank();
              // A value and its error take two sheet cells in this layout, so the blank must too,
              // or later columns would shift.
              if (sameCell) w->AddBlank();
            }
            // In the lower left nothing follows the diagonal; in the upper right the blanks lead
            // up to the values, so the row goes on.
            if (!opposite && ll) break;
            continue;
          }
          if (!valueSide) {  // a standard error on the other side
            const double s = stdErr(r, c);
            line += "[" + number(s) + " ]";
            if (w) {
              if (NotComputable(s, o)) w->Add("?", clNoColour, kBlueFont);
              else w->AddFloat(s, l.Precision, clNoColour, kBlueFont);
            }
            continue;
          }
          const double v = value(r, c);
          if (opposite) line += " " + number(v) + "  ";
          else if (sameCell) line += number(v) + " [" + number(stdErr(r, c)) + "] ";
          else line += number(v) + " ";
          if (w) {
            if (NotComputable(v, o)) w->Add("?");
            else w->AddFloat(v, l.Precision);
            // In a sheet the error gets a cell of its own next to the value, and the blue font
            // tells the two apart.
            if (sameCell) {
              const double s = stdErr(r, c);
              if (NotComputable(s, o)) w->Add("?", clNoColour, kBlueFont);
              else w->AddFloat(s, l.Precision, clNoColour, kBlueFont);
            }
          }
        }
        if (w) w->WriteRow(0, "A", PrecisionFormatString(l.Precision));
        else lines.push_back(line);
      }
      if (w) w->SkipRow(0);
      else lines.emplace_back();
    }
  }

  // 4. the caption (never in an own-format file, which the program reads back as data)
  if (!own && !CaptionLines.empty()) {
    if (w) w->AddTextSheet(CaptionLines, "Caption");
    else lines.insert(lines.end(), CaptionLines.begin(), CaptionLines.end());
  }
  return Finish(o, w.get(), std::move(lines));
}

}  // namespace orva
