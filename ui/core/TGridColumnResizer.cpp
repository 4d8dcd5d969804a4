/*
 * Both overloads measure the texts in the grid's own font, set the widths and then compare the
 * resulting total with the viewport, so the last column takes the spare width even if it has no
 * text.
 */
#include "ui/core/TGridColumnResizer.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

#include "ui/core/TDrawGrid.h"

namespace orva {

// There must be at least as many texts as columns, which the callers ensure with their min. A text
// 50 pixels wide gives 2 * 8 + 50 = 66; one of 5 gives 21 and is raised to 24.
void TGridColumnResizer::FitWidths(const QFontMetrics& metrics, const QStringList& texts, int columns) {
  FColumnWidths.assign(static_cast<size_t>(columns), 0);
  for (int c = 0; c < columns; ++c)
    FColumnWidths[static_cast<size_t>(c)] =
        std::max(kMinColumnWidth, 2 * kCellPadding + metrics.horizontalAdvance(texts[c]));
}

void TGridColumnResizer::ResizeGridColumns(QTableWidget* grid, const QStringList& texts) {
  const int columns = std::min<int>(grid->columnCount(), static_cast<int>(texts.size()));
  if (columns <= 0) return;
  // The header's own minimum (from the style) would otherwise widen narrow columns.
  QHeaderView* header = grid->horizontalHeader();
  // Only ever lowered: a minimum of 30 becomes 24, one of 20 stays.
  header->setMinimumSectionSize(std::min(header->minimumSectionSize(), kMinColumnWidth));
  FitWidths(QFontMetrics(grid->font()), texts, columns);
  for (int c = 0; c < columns; ++c) grid->setColumnWidth(c, FColumnWidths[static_cast<size_t>(c)]);
  // Counts the columns without a text too: with 340 of 400 pixels used, the last grows by 60.
  int total = 0;
  for (int c = 0; c < grid->columnCount(); ++c) total += grid->columnWidth(c);
  const int available = grid->viewport()->width();
  if (available > total) {
    const int last = grid->columnCount() - 1;
    grid->setColumnWidth(last, grid->columnWidth(last) + available - total);
  }
  grid->viewport()->update();
}

void TGridColumnResizer::ResizeGridColumns(TDrawGrid* grid, const QStringList& texts) {
  const int columns = std::min<int>(grid->ColCount(), static_cast<int>(texts.size()));
  if (columns <= 0) return;
  FitWidths(QFontMetrics(grid->font()), texts, columns);
  for (int c = 0; c < columns; ++c) grid->SetColWidth(c, FColumnWidths[static_cast<size_t>(c)]);
  // GridWidth includes the grid lines, so they are not handed out as spare width.
  const int total = grid->GridWidth();
  const int available = grid->viewport()->width();
  if (available > total) {
    const int last = grid->ColCount() - 1;
    grid->SetColWidth(last, grid->ColWidth(last) + available - total);
  }
}

}  // namespace orva
