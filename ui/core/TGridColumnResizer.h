#pragma once
// Fits the columns of a grid to texts: each column becomes as wide as its text plus padding on
// both sides (at least the minimum width); a grid wider than its columns gives the rest to the
// last column.

#include <QStringList>
#include <vector>

class QFontMetrics;
class QTableWidget;

namespace orva {

class TDrawGrid;

class TGridColumnResizer {
 public:
  static constexpr int kCellPadding = 8;
  static constexpr int kMinColumnWidth = 24;

  // One text per column, in column order (columns without a text keep their width).
  void ResizeGridColumns(QTableWidget* grid, const QStringList& texts);
  void ResizeGridColumns(TDrawGrid* grid, const QStringList& texts);

 private:
  // The fitted widths of the first Columns columns.
  void FitWidths(const QFontMetrics& metrics, const QStringList& texts, int columns);
  std::vector<int> FColumnWidths;
};

}  // namespace orva
