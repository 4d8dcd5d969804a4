// The owner-drawn grid: only visible cells painted whatever the grid's size, fixed cells kept in
// place while scrolling, column sizing by dragging and by fitting to texts, row moving, the
// in-place editor and the keyboard.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <set>
#include <utility>

#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TDrawGrid.h"
#include "ui/core/TGridColumnResizer.h"

namespace orva {
namespace {

struct TPainted {
  std::set<std::pair<int, int>> Cells;  // (col, row)
  int Calls = 0;
  int FixedCalls = 0;
};

// A 400 x 300 grid of 30 x 20 cells without lines whose painting is recorded.
class DrawGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Grid.SetDefaultColWidth(30);
    Grid.SetDefaultRowHeight(20);
    Grid.SetGridLineWidth(0);
    Grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid.setFrameShape(QFrame::NoFrame);
    Grid.resize(400, 300);
    Grid.OnDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, TGridDrawState state) {
      ++Painted.Calls;
      if (state.Fixed) ++Painted.FixedCalls;
      Painted.Cells.insert({col, row});
      p.drawText(rect, Qt::AlignCenter, QString::number(col));
    };
    Grid.show();
  }

  TPainted Paint() {
    Painted = TPainted{};
    Grid.grab();
    return Painted;
  }

  TDrawGrid Grid;
  TPainted Painted;
};

TEST_F(DrawGridTest, PaintsOnlyTheVisibleCellsWhateverTheSize) {
  struct TCase {
    int Cols, Rows, LeftCol, TopRow;
  };
  const TCase cases[] = {{10, 10, 1, 1}, {1000, 100000, 1, 1}, {100000, 1000, 50000, 500}, {1000, 100000, 990, 99990}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Cols << " x " << c.Rows);
    Grid.SetColCount(c.Cols);
    Grid.SetRowCount(c.Rows);
    Grid.SetLeftCol(c.LeftCol);
    Grid.SetTopRow(c.TopRow);
    const TPainted p = Paint();
    // Beside the fixed column 12 whole columns and a part of one; below the fixed row 14 rows.
    const int shownCols = std::min(c.Cols - Grid.LeftCol(), 13);
    const int shownRows = std::min(c.Rows - Grid.TopRow(), 14);
    ASSERT_EQ(p.Calls, (shownCols + 1) * (shownRows + 1));
    EXPECT_EQ(p.FixedCalls, shownCols + shownRows + 1);
    for (const auto& [col, row] : p.Cells) {
      EXPECT_TRUE(col == 0 || (col >= Grid.LeftCol() && col < Grid.LeftCol() + 13)) << col;
      EXPECT_TRUE(row == 0 || (row >= Grid.TopRow() && row < Grid.TopRow() + 14)) << row;
    }
    EXPECT_TRUE(p.Cells.count({0, 0}));
    // The view is never scrolled past its last cells: the last column and row stay shown.
    EXPECT_LE(Grid.LeftCol(), c.Cols - 1);
    if (c.Cols > 14) {
      EXPECT_EQ(Grid.LeftCol(), std::min(c.LeftCol, c.Cols - 12));
    }
    if (c.Rows > 15) {
      EXPECT_EQ(Grid.TopRow(), std::min(c.TopRow, c.Rows - 14));
    }
  }
  orva::testing::SaveScreenshot(&Grid, QStringLiteral("core_drawgrid_scrolled"));
}

TEST_F(DrawGridTest, FixedCellsCellGeometryAndTheScrollBars) {
  Grid.SetColCount(200);
  Grid.SetRowCount(300);
  Grid.SetFixedCols(2);
  Grid.SetColWidth(1, 50);
  Grid.SetColWidth(5, 80);
  Grid.SetLeftCol(0);  // clamped beside the fixed columns
  EXPECT_EQ(Grid.LeftCol(), 2);
  Grid.SetCurrent(0, 0);
  EXPECT_EQ(Grid.Col(), 2);  // fixed cells are never current
  EXPECT_EQ(Grid.Row(), 1);
  EXPECT_EQ(Grid.CellRect(1, 0), QRect(30, 0, 50, 20));
  EXPECT_EQ(Grid.CellRect(5, 3), QRect(80 + 3 * 30, 60, 80, 20));
  int col = -1, row = -1;
  struct TProbe {
    QPoint At;
    int Col, Row;
  };
  for (const TProbe& t : {TProbe{{10, 5}, 0, 0}, TProbe{{79, 21}, 1, 1}, TProbe{{80, 45}, 2, 2},
                          TProbe{{80 + 90 + 79, 299}, 5, 14}, TProbe{{80 + 90 + 80, 0}, 6, 0}}) {
    ASSERT_TRUE(Grid.MouseToCell(t.At, col, row));
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(t.Col, t.Row)) << t.At.x() << "," << t.At.y();
  }
  // Scrolling through the bar moves the first shown column; the fixed ones stay.
  Grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QSignalSpy moved(&Grid, &TDrawGrid::TopLeftChanged);
  Grid.horizontalScrollBar()->setValue(40);
  EXPECT_EQ(Grid.LeftCol(), 42);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(Grid.CellRect(1, 0), QRect(30, 0, 50, 20));
  EXPECT_TRUE(Grid.CellRect(5, 3).isEmpty());
  const TPainted p = Paint();
  EXPECT_TRUE(p.Cells.count({0, 0}) && p.Cells.count({1, 7}) && p.Cells.count({42, 0}));
  EXPECT_FALSE(p.Cells.count({41, 0}));
  // A current cell far away is brought into view, as the last column wholly shown.
  Grid.SetCurrent(150, 200);
  EXPECT_GE(150, Grid.LeftCol());
  EXPECT_LT(150, Grid.LeftCol() + Grid.VisibleColCount());
  EXPECT_FALSE(Grid.CellRect(150, 200).isEmpty());
  EXPECT_LE(Grid.CellRect(150, 200).right(), Grid.viewport()->width() - 1);
}

TEST_F(DrawGridTest, ColumnWidthsAcrossCountChanges) {
  // Columns set apart keep their widths while the count changes; the rest, and columns that
  // come back after a shrink, have the default.
  Grid.SetGridLineWidth(1);
  Grid.SetColCount(100000);
  Grid.SetColWidth(1, 50);
  Grid.SetColWidth(3, 70);
  Grid.SetColWidth(99999, 30);  // the default: nothing to keep
  EXPECT_EQ(Grid.GridWidth(), 100000 * 31 + 20 + 40);
  EXPECT_EQ(Grid.ColWidth(3), 70);
  EXPECT_EQ(Grid.ColWidth(4), 30);
  EXPECT_EQ(Grid.ColWidth(99999), 30);
  Grid.SetColCount(2);
  EXPECT_EQ(Grid.GridWidth(), 31 + 51);
  Grid.SetColCount(10);
  EXPECT_EQ(Grid.ColWidth(1), 50);
  EXPECT_EQ(Grid.ColWidth(3), 30);
  EXPECT_EQ(Grid.GridWidth(), 10 * 31 + 20);
  Grid.SetColWidth(9, 12);
  EXPECT_EQ(Grid.GridWidth(), 10 * 31 + 20 - 18);
  Grid.SetDefaultColWidth(25);
  EXPECT_EQ(Grid.ColWidth(1), 25);
  EXPECT_EQ(Grid.GridWidth(), 10 * 26);
}

TEST_F(DrawGridTest, ColumnsAreSizedByDraggingAndFittedToTexts) {
  Grid.SetColCount(4);
  Grid.SetRowCount(10);
  Grid.SetOptions(Grid.Options() | goColSizing);
  QSignalSpy resized(&Grid, &TDrawGrid::ColumnResized);
  // The border between columns 1 and 2 lies at x = 60 in the fixed row.
  QWidget* vp = Grid.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(60, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(85, 10), QPointF(85, 10), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(85, 10));
  EXPECT_EQ(Grid.ColWidth(1), 55);
  ASSERT_EQ(resized.count(), 1);
  EXPECT_EQ(resized.at(0).at(0).toInt(), 1);
  EXPECT_EQ(Grid.ColWidth(2), 30);
  // Away from a border, or outside the fixed row, a press does not size.
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(70, 10));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(90, 10));
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(85, 30));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(120, 30));
  EXPECT_EQ(Grid.ColWidth(1), 55);
  EXPECT_EQ(resized.count(), 1);

  TGridColumnResizer resizer;
  resizer.ResizeGridColumns(&Grid, {"A", "a much longer title", "", "x"});
  const QFontMetrics fm(Grid.font());
  EXPECT_EQ(Grid.ColWidth(0), std::max(24, 16 + fm.horizontalAdvance("A")));
  EXPECT_EQ(Grid.ColWidth(1), 16 + fm.horizontalAdvance("a much longer title"));
  EXPECT_EQ(Grid.ColWidth(2), 24);
  EXPECT_EQ(Grid.GridWidth(), Grid.viewport()->width());  // the last column takes the rest
}

TEST_F(DrawGridTest, RowsAreMovedByTheirFixedCell) {
  Grid.SetColCount(5);
  Grid.SetRowCount(20);
  QSignalSpy moved(&Grid, &TDrawGrid::RowMoved);
  QWidget* vp = Grid.viewport();
  // Without the option nothing moves.
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 3 * 20 + 5));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, 6 * 20 + 5));
  EXPECT_EQ(moved.count(), 0);
  Grid.SetOptions(Grid.Options() | goRowMoving);
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 3 * 20 + 5));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, 6 * 20 + 5));
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.at(0).at(0).toInt(), 3);
  EXPECT_EQ(moved.at(0).at(1).toInt(), 6);
  // Dropped on the header, the row goes first; a press on a normal cell selects instead.
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 8 * 20 + 5));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, 5));
  ASSERT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.at(1).at(1).toInt(), 1);
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(45, 4 * 20 + 5));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(45, 7 * 20 + 5));
  EXPECT_EQ(moved.count(), 2);
  EXPECT_EQ(Grid.Row(), 4);
}

TEST_F(DrawGridTest, InPlaceEditorOpensStoresAndCancels) {
  Grid.SetColCount(5);
  Grid.SetRowCount(5);
  Grid.SetOptions(Grid.Options() | goEditing);
  QString stored[5][5];
  stored[1][2] = "old";
  Grid.OnCanEdit = [](int col, int) { return col != 3; };
  Grid.OnGetEditText = [&](int col, int row) { return stored[col][row]; };
  Grid.OnSetEditText = [&](int col, int row, const QString& text) { stored[col][row] = text; };
  Grid.setFocus();
  Grid.SetCurrent(1, 2);

  struct TStep {
    std::function<void()> Keys;
    bool Open;
    QString Expected;  // the stored text of cell (1, 2) afterwards
  };
  const TStep steps[] = {
      {[&] { QTest::keyClick(&Grid, Qt::Key_F2); }, true, "old"},
      {[&] { QTest::keyClicks(Grid.Editor(), "new"); }, true, "old"},
      {[&] { QTest::keyClick(Grid.Editor(), Qt::Key_Escape); }, false, "old"},
      {[&] { QTest::keyClick(&Grid, Qt::Key_Return); }, true, "old"},
      {[&] { QTest::keyClicks(Grid.Editor(), "xyz"); }, true, "old"},
      {[&] { QTest::keyClick(Grid.Editor(), Qt::Key_Return); }, false, "xyz"},
      {[&] { QTest::keyClick(&Grid, Qt::Key_Q); }, true, "xyz"},  // a typed key starts with itself
      {[&] { QTest::keyClick(Grid.Editor(), Qt::Key_Down); }, false, "q"},
  };
  int i = 0;
  for (const TStep& s : steps) {
    SCOPED_TRACE(i++);
    s.Keys();
    EXPECT_EQ(Grid.EditorShown(), s.Open);
    EXPECT_EQ(stored[1][2], s.Expected);
  }
  EXPECT_EQ(Grid.Row(), 3);  // Down stored the text and moved on
  if (Grid.EditorShown()) Grid.HideEditor();
  // A cell that cannot be edited opens nothing.
  Grid.SetCurrent(3, 1);
  QTest::keyClick(&Grid, Qt::Key_F2);
  QTest::keyClick(&Grid, Qt::Key_A);
  EXPECT_FALSE(Grid.EditorShown());
  // With the editor always shown, making an editable cell current opens it on that cell.
  Grid.SetOptions(Grid.Options() | goAlwaysShowEditor);
  Grid.SetCurrent(2, 1);
  ASSERT_TRUE(Grid.EditorShown());
  EXPECT_EQ(Grid.Editor()->geometry(), Grid.CellRect(2, 1));
}

TEST_F(DrawGridTest, KeysMoveTheCurrentCellAndExtendTheSelection) {
  Grid.SetColCount(100);
  Grid.SetRowCount(1000);
  Grid.setFocus();
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Col, Row;
    QRect Selection;  // left, top, right, bottom as a QRect from points
  };
  const auto sel = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
  Grid.SetOptions(Grid.Options() | goRangeSelect);
  const TCase cases[] = {
      {Qt::Key_Right, {}, 2, 1, sel(2, 1, 2, 1)},
      {Qt::Key_Down, {}, 2, 2, sel(2, 2, 2, 2)},
      {Qt::Key_Left, {}, 1, 2, sel(1, 2, 1, 2)},
      {Qt::Key_Left, {}, 1, 2, sel(1, 2, 1, 2)},  // never onto the fixed column
      {Qt::Key_Right, Qt::ShiftModifier, 2, 2, sel(1, 2, 2, 2)},
      {Qt::Key_Down, Qt::ShiftModifier, 2, 3, sel(1, 2, 2, 3)},
      {Qt::Key_PageDown, {}, 2, 17, sel(2, 17, 2, 17)},
      {Qt::Key_End, {}, 99, 17, sel(99, 17, 99, 17)},
      {Qt::Key_End, Qt::ControlModifier, 99, 999, sel(99, 999, 99, 999)},
      {Qt::Key_Down, {}, 99, 999, sel(99, 999, 99, 999)},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1, sel(1, 1, 1, 1)},
      {Qt::Key_Up, {}, 1, 1, sel(1, 1, 1, 1)},
  };
  int i = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(i++);
    QTest::keyClick(&Grid, c.Key, c.Mods);
    EXPECT_EQ(Grid.Col(), c.Col);
    EXPECT_EQ(Grid.Row(), c.Row);
    EXPECT_EQ(Grid.Selection(), c.Selection);
    EXPECT_FALSE(Grid.CellRect(Grid.Col(), Grid.Row()).isEmpty());
  }
  // Whole-row selection spans the non-fixed columns; a refused cell keeps the current one; a key
  // the owner takes never reaches the grid.
  Grid.SetOptions(goRowSelect);
  QTest::keyClick(&Grid, Qt::Key_Down);
  EXPECT_EQ(Grid.Selection(), sel(1, 2, 99, 2));
  EXPECT_TRUE(Grid.IsCellSelected(60, 2));
  EXPECT_FALSE(Grid.IsCellSelected(0, 2));
  Grid.OnSelectCell = [](int, int row) { return row != 3; };
  QTest::keyClick(&Grid, Qt::Key_Down);
  EXPECT_EQ(Grid.Row(), 2);
  Grid.OnKeyPress = [](QKeyEvent& e) { return e.key() == Qt::Key_Up; };
  QTest::keyClick(&Grid, Qt::Key_Up);
  EXPECT_EQ(Grid.Row(), 2);
}

}  // namespace
}  // namespace orva
