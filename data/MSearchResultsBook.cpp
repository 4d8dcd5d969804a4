/*
 * Turns a list of motif hits into a one-sheet workbook: cells are added one at a time and WriteRow
 * closes them into a row, first the captions, then each hit in the same column order.
 */
#include "data/MSearchResultsBook.h"

#include "core/spreadsheet/MExcelWrite.h"

namespace orva {

bool SaveSearchResultsWorkbook(const std::vector<TSearchResultRow>& rows, const std::string& fileName,
                               int outputFormat, const std::function<void(int)>& progress) {
  TExcelWrite book("Search Results");
  book.SetOutputEnabled(true);
  // An empty text would add no cell and shift the row.
  auto text = [&](const std::string& value) {
    if (value.empty())
      book.AddBlank();
    else
      book.Add(value);
  };
  for (const char* caption : kSearchResultCaptions) book.Add(caption);
  book.WriteRow(0);
  const int count = static_cast<int>(rows.size());
  for (int i = 0; i < count; ++i) {
    const TSearchResultRow& r = rows[static_cast<size_t>(i)];
    text(r.Name);
    text(r.Motif);
    book.Add(r.Mismatches);
    text(r.Searched);
    text(r.Raw);
    book.Add(r.Start);
    book.WriteRow(0);
    // Three rows report 33, 66 and 100; count cannot be 0 inside the loop.
    if (progress) progress((i + 1) * 100 / count);
  }
  return book.SaveFile(fileName, outputFormat, false);
}

}  // namespace orva
