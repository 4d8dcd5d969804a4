// The tree information window, driven offscreen: its first contents, the setters of every page
// with the published values, the selected text that Copy takes, column widths, stay-in-front,
// and closing that only hides it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "core/IClipboard.h"
#include "core/MVersionInfo.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TTreeInfoForm.h"

namespace orva {
namespace {

using TInfoRows = std::vector<std::pair<std::string, std::string>>;

// Reads a grid back as (caption, value) pairs, row by row. A cell without an item reads as an
// empty string, so the tests cannot tell a missing item from one with empty text.
TInfoRows GridRows(const QTableWidget* grid) {
  TInfoRows rows;
  for (int r = 0; r < grid->rowCount(); ++r)
    rows.emplace_back(ToStdString(grid->item(r, 0) ? grid->item(r, 0)->text() : QString()),
                      ToStdString(grid->item(r, 1) ? grid->item(r, 1)->text() : QString()));
  return rows;
}

// The page value is used directly as the array index, so the order of the array must follow
// TTreeInfoPage. The General page has no grid and yields nullptr, which callers must not
// dereference.
QTableWidget* InfoGrid(TTreeInfoForm& form, TTreeInfoPage page) {
  QTableWidget* grids[] = {nullptr, form.TreeInfoGrid, form.BranchInfoGrid, form.AncStateGrid, form.AncRateGrid};
  return grids[page];
}

// The click goes to the viewport because visualItemRect answers in viewport coordinates. The cell
// needs an item, and its page should be in view and laid out, or the centre of the rectangle is
// not where the cell is drawn.
void ClickInfoCell(QTableWidget* grid, int row, int column) {
  const QRect cell = grid->visualItemRect(grid->item(row, column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// What the explorer writes for a tree and a focused branch (the shape of its refresh).
void FillLikeTheExplorer(TTreeInfoForm& form) {
  // The first line carries the bold marker, so tests that use this data also see it cut: what
  // remains is "Data Type: Nucleotide " with its trailing space.
  form.SetGeneralInfo({"Data Type: Nucleotide [fsBold] (hidden)", "No. of Taxa : 15", "No. of Sites : 965",
                       "Method : Neighbor-Joining"});
  // On every page the captions come before the values, because the captions decide the number of
  // rows and values that find no row are dropped.
  form.SetTreeInfoRowCaptions({"No. of Taxa", "No. of Sites", "SBL", "TreeLength", "Max Height"});
  form.SetTreeInfoValues({"15", "965", "0.1234", "0.2468", "0.05"});
  form.SetBranchInfoRowCaptions({"Branch Length", "Bootstrap", "Node Id"});
  form.SetBranchInfoValues({"0.01234", "87", "19"});
  form.SetAncStateRowCaptions({"Site", "Most probable", "A", "C"});
  form.SetAncStateValues({"12", "A (0.93)", "0.93", "0.07"});
  form.SetAncRateRowCaptions({"Site", "Rate"});
  form.SetAncRateValues({"12", "0.78"});
}

// Drives the model alone, without a widget, so the bounds of the selection and the width rule are
// checked apart from any layout.
TEST(TreeInfoFormModel, SelectedTextOutsideTheGridsIsEmpty) {
  TTreeInfoFormModel model;
  model.SetRowCaptions(tipBranch, {"Branch Length", "Node Id"});
  model.SetValues(tipBranch, {"0.5", "9"});
  model.SetRowCaptions(tipGeneral, {"ignored"});  // the General page has no grid
  model.SetValues(tipGeneral, {"ignored"});
  EXPECT_TRUE(model.Rows(tipGeneral).empty());
  EXPECT_TRUE(model.GeneralLines().empty());
  // Rows and columns out of range, negative ones included, give an empty text. The Tree page was
  // never filled here, so its cell (0, 1) still holds the initial "N/A".
  const struct {
    TTreeInfoPage Page;
    int Row, Column;
    std::string Want;
  } cases[] = {
      {tipBranch, 0, 0, "Branch Length"}, {tipBranch, 1, 1, "9"}, {tipBranch, 2, 0, ""}, {tipBranch, -1, 0, ""},
      {tipBranch, 0, 2, ""}, {tipBranch, 0, -1, ""}, {tipTree, 0, 1, "N/A"}, {tipGeneral, 5, 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(model.SelectedText(c.Page, c.Row, c.Column), c.Want) << c.Page << c.Row << c.Column;
  // Half of the client width less one pixel, in whole numbers: 301 gives 300 / 2 = 150, 302 gives
  // 301 / 2 = 150 as well, and 2 gives 1 / 2 = 0. A client width of 0 must not give a negative
  // column.
  const std::pair<int, int> widths[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {301, 150}, {302, 150}};
  for (const auto& [client, want] : widths) EXPECT_EQ(TTreeInfoFormModel::ColumnWidthFor(client), want) << client;
}

TEST(TreeInfoForm, NewWindowShowsNoneOnEveryGridAndTheTreePage) {
  TTreeInfoForm form;
  EXPECT_EQ(form.windowTitle(), QString::fromStdString(GetShortProgramName() + ": Information"));
  EXPECT_EQ(form.property("helpContext").toInt(), 5512);
  EXPECT_EQ(form.ActivePage(), tipTree);
  EXPECT_TRUE(form.GeneralMemo->toPlainText().isEmpty());
  const QStringList tabs = {"General", "Tree", "Branch", "Character States", "Rates"};
  ASSERT_EQ(form.PageControl->count(), tabs.size());
  for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(form.PageControl->tabText(i), tabs[i]);
  for (TTreeInfoPage page : {tipTree, tipBranch, tipAncState, tipAncRate}) {
    QTableWidget* grid = InfoGrid(form, page);
    // The parentheses around the expected rows are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(GridRows(grid), (TInfoRows{{"None", "N/A"}})) << page;
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Type");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    // Only the two state pages let the user resize columns.
    const bool resizable = page == tipAncState || page == tipAncRate;
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Interactive, resizable) << page;
  }
  // The check box and the window flag must agree from the start, before any click has passed the
  // state from one to the other.
  EXPECT_TRUE(form.StayInFrontCkBx->isChecked());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form.SBL().empty());
  EXPECT_TRUE(form.TreeLength().empty());
  // The first cell is selected, so Copy has something at once.
  EXPECT_EQ(form.SelectedText(), "None");
  EXPECT_TRUE(form.CopyAction->isEnabled());
}

TEST(TreeInfoForm, PublishedSBLAndTreeLengthReadTheTreeRows) {
  const struct {
    std::vector<std::string> Captions, Values;
    std::string SBL, TreeLength;
  } cases[] = {
      {{"No. of Taxa", "Max Height"}, {"15", "0.05"}, "", ""},
      {{"SBL", "TreeLength"}, {"0.5", "1.5"}, "0.5", "1.5"},
      {{"SBL", "x", "SBL"}, {"0.5", "y", "0.7"}, "0.7", ""},       // the last such row wins
      {{"SBL ", "sbl", "Tree Length"}, {"1", "2", "3"}, "", ""},   // exact captions only
      {{"SBL", "TreeLength"}, {"0.5"}, "0.5", ""},                 // a short value array
  };
  for (const auto& c : cases) {
    // A new form for each case, so rows left by the case before cannot supply a value.
    TTreeInfoForm form;
    form.SetTreeInfoRowCaptions(c.Captions);
    form.SetTreeInfoValues(c.Values);
    EXPECT_EQ(form.SBL(), c.SBL) << c.Captions[0];
    EXPECT_EQ(form.TreeLength(), c.TreeLength) << c.Captions[0];
    // Caption templates read them by name.
    EXPECT_EQ(TTreeInfoForm::Published().Read(form, "SBL"), c.SBL);
    // An empty expected text still proves that the name is published, since an optional without a
    // value never equals a string. The unpublished name below gives no value at all.
    EXPECT_EQ(TTreeInfoForm::Published().Read(form, "TreeLength"), c.TreeLength);
    EXPECT_FALSE(TTreeInfoForm::Published().Read(form, "MaxHeight").has_value());
  }
}

TEST(TreeInfoForm, SettersFillTheirPageAndKeepRowCountsAsTheCaptionsSay) {
  TTreeInfoForm form;
  form.show();
  FillLikeTheExplorer(form);
  EXPECT_EQ(GridRows(form.BranchInfoGrid), (TInfoRows{{"Branch Length", "0.01234"}, {"Bootstrap", "87"}, {"Node Id", "19"}}));
  EXPECT_EQ(GridRows(form.AncRateGrid), (TInfoRows{{"Site", "12"}, {"Rate", "0.78"}}));
  EXPECT_EQ(GridRows(form.AncStateGrid).size(), 4u);
  // Fewer captions: the rows that remain keep their values until the values come.
  form.SetBranchInfoRowCaptions({"Branch Length", "Node Id"});
  // Values stay with their row number, not with their caption: row 1 was "Bootstrap" with 87, and
  // now shows 87 beside "Node Id" until new values arrive.
  EXPECT_EQ(GridRows(form.BranchInfoGrid), (TInfoRows{{"Branch Length", "0.01234"}, {"Node Id", "87"}}));
  form.SetBranchInfoValues({"0.5"});
  // A value array shorter than the rows blanks the rest, so the stale 87 does not survive in row
  // 1.
  EXPECT_EQ(GridRows(form.BranchInfoGrid), (TInfoRows{{"Branch Length", "0.5"}, {"Node Id", ""}}));
  // More captions: new rows are empty; values beyond the rows are dropped.
  form.SetAncRateRowCaptions({"Site", "Rate", "Category"});
  EXPECT_EQ(GridRows(form.AncRateGrid), (TInfoRows{{"Site", "12"}, {"Rate", "0.78"}, {"Category", ""}}));
  form.SetAncRateValues({"3", "1.2", "2", "extra"});
  EXPECT_EQ(GridRows(form.AncRateGrid), (TInfoRows{{"Site", "3"}, {"Rate", "1.2"}, {"Category", "2"}}));
  // No captions at all: only the header.
  form.SetAncStateRowCaptions({});
  form.SetAncStateValues({});
  EXPECT_EQ(form.AncStateGrid->rowCount(), 0);
  // The other pages are untouched by all this.
  EXPECT_EQ(GridRows(form.TreeInfoGrid)[2], (std::pair<std::string, std::string>{"SBL", "0.1234"}));
}

TEST(TreeInfoForm, GeneralLinesStopAtTheBoldMarker) {
  const struct {
    std::vector<std::string> Lines;
    QString Shown;
  } cases[] = {
      {{"abc [fsBold] xyz"}, "abc "},
      {{"[fsBold]heading", "plain", "two [fsBold] [fsBold] marks"}, "\nplain\ntwo "},
      {{"no marker here", "fsBold without brackets"}, "no marker here\nfsBold without brackets"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    TTreeInfoForm form;
    // Filled once beforehand, so the second call has to replace the old text rather than add to
    // it, even when the new list is empty.
    form.SetGeneralInfo({"old line"});
    form.SetGeneralInfo(c.Lines);
    EXPECT_EQ(form.GeneralMemo->toPlainText(), c.Shown);
    EXPECT_EQ(form.GeneralMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // On the General page Copy takes every line, each ended by CR LF.
    form.SetActivePage(tipGeneral);
    std::string all;
    // Splitting an empty QString gives one empty line, not none. Without the special case the
    // empty memo would be expected to copy a lone CR LF.
    for (const QString& line : c.Shown.isEmpty() ? QStringList() : c.Shown.split('\n')) all += ToStdString(line) + "\r\n";
    EXPECT_EQ(form.SelectedText(), all);
    EXPECT_EQ(form.CopyAction->isEnabled(), !all.empty());
  }
}

TEST(TreeInfoForm, CopyTakesTheSelectedCellOfThePageInView) {
  TTreeInfoForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  FillLikeTheExplorer(form);
  struct {
    TTreeInfoPage Page;
    int Row, Column;
    std::string Want;
  } const cases[] = {
      {tipTree, 2, 1, "0.1234"}, {tipTree, 3, 0, "TreeLength"}, {tipBranch, 1, 1, "87"},
      {tipAncState, 1, 1, "A (0.93)"}, {tipAncRate, 1, 1, "0.78"},
  };
  for (const auto& c : cases) {
    form.SetActivePage(c.Page);
    // Lets the page just brought into view be laid out before the position of the click is
    // computed from its cells.
    QApplication::processEvents();
    ClickInfoCell(InfoGrid(form, c.Page), c.Row, c.Column);
    EXPECT_EQ(form.SelectedText(), c.Want) << c.Page;
    // A known text is put there first, so a copy that does nothing shows up as "before" instead of
    // passing on an earlier result.
    Clipboard().SetText("before");
    QTest::keyClick(InfoGrid(form, c.Page), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard().GetText(), c.Want) << c.Page;
  }
  // The General page copies every line, also with its memo focused.
  form.SetActivePage(tipGeneral);
  form.GeneralMemo->setFocus();
  Clipboard().SetText("before");
  // QPlainTextEdit has a Ctrl+C of its own that takes just its selection. Nothing is selected
  // here, so the full text can come only from the form's copy.
  QTest::keyClick(form.GeneralMemo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard().GetText(), "Data Type: Nucleotide \r\nNo. of Taxa : 15\r\nNo. of Sites : 965\r\nMethod : Neighbor-Joining\r\n");
  // A page change takes the cell selected on the new page; new values refresh the text.
  form.SetActivePage(tipTree);
  // The loop last clicked cell (3, 0) on the Tree page, and that grid kept its selection while
  // other pages were in view.
  EXPECT_EQ(form.SelectedText(), "TreeLength");
  form.SetTreeInfoValues({"1", "2", "3", "4.5", "6"});
  EXPECT_EQ(form.SelectedText(), "TreeLength");
  ClickInfoCell(form.TreeInfoGrid, 3, 1);
  EXPECT_EQ(form.SelectedText(), "4.5");
  // An empty cell: nothing to copy, the menu item is disabled and the clipboard stays.
  form.SetTreeInfoValues({"1"});
  // The selected cell is still (3, 1), but the single new value fills row 0 and leaves row 3
  // blank.
  EXPECT_EQ(form.SelectedText(), "");
  EXPECT_FALSE(form.CopyAction->isEnabled());
  Clipboard().SetText("kept");
  // Triggering a disabled QAction does nothing, so the clipboard is not overwritten with an empty
  // text.
  form.CopyAction->trigger();
  EXPECT_EQ(Clipboard().GetText(), "kept");
  EXPECT_EQ(form.CopyAction->text(), "&Copy");
  EXPECT_EQ(form.CopyAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

TEST(TreeInfoForm, ColumnsShareTheActiveGridsWidth) {
  TTreeInfoForm form;
  form.resize(420, 380);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Looks at both columns of all four grids, including those on pages not in view, since one width
  // is applied to every grid.
  auto widthsAre = [&](int want) {
    for (TTreeInfoPage page : {tipTree, tipBranch, tipAncState, tipAncRate})
      for (int c = 0; c < 2; ++c)
        if (InfoGrid(form, page)->columnWidth(c) != want) return false;
    return true;
  };
  const int first = (form.TreeInfoGrid->viewport()->width() - 1) / 2;
  // Guards against a viewport that was never laid out, where the comparison below could hold on
  // meaningless widths.
  EXPECT_GT(first, 100);
  EXPECT_TRUE(widthsAre(first));
  form.resize(300, 380);
  QApplication::processEvents();
  const int narrower = (form.TreeInfoGrid->viewport()->width() - 1) / 2;
  EXPECT_LT(narrower, first);
  EXPECT_TRUE(widthsAre(narrower));
  // On the General page the Tree grid's width stands for all.
  form.SetActivePage(tipGeneral);
  form.resize(500, 380);
  QApplication::processEvents();
  // The window grew, yet the old width is expected: QTabWidget lays out just the page in view, so
  // the Tree grid's viewport keeps its earlier size.
  EXPECT_TRUE(widthsAre(narrower));
}

TEST(TreeInfoForm, ClosingHidesKeepsTheContentsAndUnchecksTheExplorersAction) {
  // Declared before the form, so it is destroyed after it and the form never holds a pointer to a
  // dead action.
  QAction actionInfo(QStringLiteral("Show In&fo"));
  actionInfo.setCheckable(true);
  actionInfo.setChecked(true);
  TTreeInfoForm form;
  form.SetInfoAction(&actionInfo);
  FillLikeTheExplorer(form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.SetActivePage(tipBranch);
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(actionInfo.isChecked());
  // Reopened by the explorer: the last contents.
  form.show();
  EXPECT_EQ(form.ActivePage(), tipBranch);
  EXPECT_EQ(GridRows(form.BranchInfoGrid)[0], (std::pair<std::string, std::string>{"Branch Length", "0.01234"}));
  EXPECT_TRUE(form.GeneralMemo->toPlainText().startsWith("Data Type: Nucleotide \n"));
  EXPECT_EQ(form.SBL(), "0.1234");
}

TEST(TreeInfoForm, StayInFrontFollowsTheCheckBox) {
  TTreeInfoForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The box starts checked, so three clicks run through off, on and off again, covering both
  // directions of the change.
  for (bool wanted : {false, true, false}) {
    QTest::mouseClick(form.StayInFrontCkBx, Qt::LeftButton);
    EXPECT_EQ(form.StayInFrontCkBx->isChecked(), wanted);
    EXPECT_EQ(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), wanted);
    EXPECT_TRUE(form.isVisible());  // shown again after the flag changed
  }
}

TEST(TreeInfoForm, Screenshots) {
  TTreeInfoForm form;
  form.resize(380, 360);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  testing::SaveScreenshot(&form, "treeinfo_new");
  FillLikeTheExplorer(form);
  // Indexed by page value in the loop below, so the names must keep the order of TTreeInfoPage,
  // General first.
  const char* names[] = {"treeinfo_general", "treeinfo_tree", "treeinfo_branch", "treeinfo_charstates", "treeinfo_rates"};
  for (int page = tipGeneral; page <= tipAncRate; ++page) {
    form.SetActivePage(static_cast<TTreeInfoPage>(page));
    QApplication::processEvents();
    EXPECT_FALSE(testing::SaveScreenshot(&form, names[page]).isEmpty());
  }
}

}  // namespace
}  // namespace orva
