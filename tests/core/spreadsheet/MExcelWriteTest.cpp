#include "core/spreadsheet/MExcelWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/EOrvaError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/core/spreadsheet/FakeDesktopApps.h"

namespace orva {
namespace {

using testing::FakeDesktopApps;
using testing::FakeUserDialogs;
using testing::FakeWaitWindows;
using testing::ScratchFolder;

// Null when the sheet has no such cell. Row and column count from 0 here, row first, while
// GetNextRow counts from 1 and TRect puts the column first.
const TCell* Cell(const TExcelWrite& xl, int sheet, int row, int col) {
  return xl.Workbook().Worksheet(sheet).FindCell(row, col);
}

// The marker keeps a missing or numeric cell apart from a text cell that holds "".
std::string TextAt(const TExcelWrite& xl, int sheet, int row, int col) {
  const TCell* c = Cell(xl, sheet, row, col);
  return c && c->Kind == ckText ? c->Text : "<not text>";
}

const TCellStyle& StyleAt(const TExcelWrite& xl, int sheet, int row, int col) {
  // Static because the function returns a reference to it. A missing cell is thereby read as one
  // with default style.
  static const TCellStyle kNone;
  const TCell* c = Cell(xl, sheet, row, col);
  return c ? xl.Workbook().StyleOf(*c) : kNone;
}

// A new writer has its output switched off, so the tests that expect cells start from here.
std::unique_ptr<TExcelWrite> Enabled(const std::string& title = "Results") {
  auto xl = std::make_unique<TExcelWrite>(title);
  xl->SetOutputEnabled(true);
  return xl;
}

TEST(TExcelWrite, DisabledOutputChangesNothingButStillSaves) {
  ScratchFolder dir;
  TExcelWrite xl("Results");
  // With output off the Add calls still report success, so a caller need not look at the switch
  // first. AddWorksheet answers -1 in place of a sheet index.
  EXPECT_TRUE(xl.Add(1.5));
  EXPECT_TRUE(xl.AddFloat(2.5, 3));
  EXPECT_TRUE(xl.AddBlank(0x00FF00));
  xl.WriteRow(0);
  xl.WriteCell("x", 0);
  xl.WriteRow(3);  // would add sheets when enabled
  xl.BoldCells({0, 0, 3, 3});
  xl.MergeCells({0, 0, 3, 0}, 1, 1);
  xl.AddBorders({0, 0, 1, 1}, 0, 4, 0);
  xl.SetColumnWidths({0, 0, 5, 0}, 20, 0);
  xl.AddTextSheet({"line"}, "Text");
  EXPECT_EQ(xl.AddWorksheet("More"), -1);
  EXPECT_EQ(xl.Workbook().WorksheetCount(), 1);
  EXPECT_TRUE(xl.Workbook().Worksheet(0).Rows().empty());
  EXPECT_TRUE(xl.Workbook().Worksheet(0).Merges().empty());
  EXPECT_TRUE(xl.Workbook().Worksheet(0).ColumnWidths().empty());
  // The dropped writes did not move the row counter either.
  EXPECT_EQ(xl.GetNextRow(0), 1);
  EXPECT_TRUE(xl.SaveFile(dir.File("empty.xlsx"), ofXlsx, false));
  EXPECT_TRUE(std::filesystem::exists(dir.File("empty.xlsx")));
}

TEST(TExcelWrite, PendingRowRules) {
  auto xl = Enabled();
  // Values that form no text add no cell; the next value takes their place.
  EXPECT_TRUE(xl->Add(""));
  EXPECT_TRUE(xl->Add(TCellValue()));
  EXPECT_TRUE(xl->Add(std::string()));
  EXPECT_EQ(xl->PendingCount(), 0);
  EXPECT_TRUE(xl->Add("a"));
  // AddBlank is the way to leave a column empty: it takes a place in the row, which Add("") does
  // not.
  EXPECT_TRUE(xl->AddBlank());
  EXPECT_TRUE(xl->Add(7));
  EXPECT_EQ(xl->PendingCount(), 3);
  xl->ResetRow();
  EXPECT_EQ(xl->PendingCount(), 0);
  // The row is not limited to 256 cells: every cell is kept.
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(xl->Add(i));
  EXPECT_EQ(xl->PendingCount(), 300);
  xl->WriteRow(0);
  EXPECT_EQ(xl->PendingCount(), 0);
  const TCell* last = Cell(*xl, 0, 0, 299);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Kind, ckNumber);
  EXPECT_EQ(last->Number, 299);

  xl->Add("first");
  xl->AddBlank(0x0000FF);
  xl->Add("third");
  xl->WriteRow(0);
  // The coloured blank is the second cell of the second row. It is written as a text cell holding
  // "", which gives the colour a cell to sit on.
  EXPECT_EQ(Cell(*xl, 0, 1, 1)->Kind, ckText);
  EXPECT_EQ(Cell(*xl, 0, 1, 1)->Text, "");
  EXPECT_EQ(StyleAt(*xl, 0, 1, 1).Background, 0x0000FFu);
  EXPECT_EQ(TextAt(*xl, 0, 1, 2), "third");
}

TEST(TExcelWrite, ValuesKeepTheirKindAndTheirOwnColoursAndRotation) {
  auto xl = Enabled();
  // After the value come background, font colour and rotation code. Code 90 turns the text
  // counter-clockwise, 180 turns it clockwise by 90 degrees and 255 stacks the letters; 45, used
  // below, leaves it unturned.
  xl->Add("name", 0x123456, 0x654321, 90);
  xl->Add(true, clNoColour, clNoColour, 180);
  xl->Add(int64_t{-42}, 0xFFFFFF, 0xFFFFFF, 255);
  xl->Add(std::nan(""), clNoColour, clNoColour, 45);
  xl->Add('c');
  xl->WriteRow(0, "C");  // the start column moves the cells, not their attributes
  EXPECT_EQ(TextAt(*xl, 0, 0, 2), "name");
  EXPECT_EQ(StyleAt(*xl, 0, 0, 2).Background, 0x123456u);
  EXPECT_EQ(StyleAt(*xl, 0, 0, 2).FontColour, 0x654321u);
  EXPECT_EQ(StyleAt(*xl, 0, 0, 2).Rotation, trCounterClockwise90);
  EXPECT_EQ(TextAt(*xl, 0, 0, 3), "True");
  EXPECT_EQ(StyleAt(*xl, 0, 0, 3).Rotation, trClockwise90);
  EXPECT_EQ(Cell(*xl, 0, 0, 4)->Kind, ckNumber);
  EXPECT_EQ(Cell(*xl, 0, 0, 4)->Number, -42);
  EXPECT_EQ(StyleAt(*xl, 0, 0, 4).Rotation, trStacked);
  EXPECT_EQ(StyleAt(*xl, 0, 0, 4).Background, clNoColour);  // white is "no colour"
  // A number no cell can hold becomes a text.
  EXPECT_EQ(TextAt(*xl, 0, 0, 5), "NAN");
  EXPECT_EQ(StyleAt(*xl, 0, 0, 5).Rotation, trNone);
  EXPECT_EQ(TextAt(*xl, 0, 0, 6), "c");
  // The columns left of the start column get empty cells, here A and B.
  EXPECT_EQ(Cell(*xl, 0, 0, 1)->Kind, ckEmpty);

  // The start column is one letter, in either case: "AB" and "1" are refused, "b" is taken below.
  EXPECT_THROW(xl->WriteRow(0, "AB"), EOrvaError);
  EXPECT_THROW(xl->WriteRow(0, "1"), EOrvaError);
  // The two refused calls used up no row, so x lands directly under the first row.
  xl->Add("x");
  xl->WriteRow(0, "b");
  EXPECT_EQ(TextAt(*xl, 0, 1, 1), "x");
}

TEST(TExcelWrite, NumberFormatsOfARow) {
  struct Case {
    const char* Format;
    TCellValue Value;
    const char* CellFormat;
    int Width;  // the column's width estimate
  } cases[] = {
      {"0.00", 1.5, "0.00", 5},   // "1.50" + 1, kind fixed
      {"0.000", 12.25, "0.000", 7},
      {"0", 1.5, "", 3},          // kind general; "2" + 1 is shorter than Add's text "1.5"
      {"0.00", 1024, "0.00", 5},  // integers: digits + 1
      {"", 1.5, "", 7},           // "%.4f" of 1.5 is "1.5000", + 1
      {"", 123456, "", 6},        // integers: the digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " " + c.Value.AsString());
    // A new writer for each case, because a recorded width only grows and an earlier case would
    // hide a smaller one.
    auto xl = Enabled();
    xl->Add(c.Value);
    xl->WriteRow(0, "A", c.Format);
    EXPECT_EQ(StyleAt(*xl, 0, 0, 0).NumberFormat, c.CellFormat);
    // The record keeps the larger of two estimates, the one made by Add and the one made by
    // WriteRow. For 12.25 with "0.000" the text is "12.250", 6 characters, + 1 gives 7.
    EXPECT_EQ(xl->RecordedColumnWidths(0)[0], c.Width);
  }
}

TEST(TExcelWrite, WidthsAreTheWidestTextSeenAndAtLeastTwo) {
  auto xl = Enabled();
  xl->Add("a");
  xl->AddFloat(0.5, 6);  // decimals + 2
  xl->Add("Ωμέγα");       // characters, not bytes
  xl->WriteRow(0);
  // The single letter is raised from 1 to the floor of 2, and the Greek word counts as its five
  // letters.
  EXPECT_EQ(xl->RecordedColumnWidths(0), (std::vector<int>{2, 8, 5}));
  xl->Add("a much longer text");
  xl->WriteRow(0);
  // The longer text replaces the 2 recorded before; it has 18 characters.
  EXPECT_EQ(xl->RecordedColumnWidths(0)[0], 18);
  // The record is kept across sheets: a new sheet gets the widest texts seen so far.
  const int s = xl->AddWorksheet("Other");
  xl->Add("b");
  xl->WriteRow(s);
  EXPECT_EQ(xl->RecordedColumnWidths(s), (std::vector<int>{18, 8, 5}));
  // AddFloat's decimals show in the cell when the row has no format of its own.
  EXPECT_EQ(StyleAt(*xl, 0, 0, 1).NumberFormat, "0.000000");
  // The recorded widths become column widths on saving (except for CSV).
  xl->AutoFitColumns();
  EXPECT_EQ(xl->Workbook().Worksheet(0).ColumnWidths().at(1), 8);
}

TEST(TExcelWrite, SavingCsvNeverFitsColumns) {
  ScratchFolder dir;
  for (bool csv : {true, false}) {
    auto xl = Enabled();
    xl->Add("some text");
    xl->WriteRow(0);
    ASSERT_TRUE(xl->SaveFile(dir.File("t.xls"), csv ? ofCsv : ofOds, false));
    // A CSV file has no place for column widths, so that save leaves the workbook without them,
    // while the ODS save fills them in.
    EXPECT_EQ(xl->Workbook().Worksheet(0).ColumnWidths().empty(), csv);
  }
  auto xl = Enabled();
  // With this switch off, a format that does have widths is saved without fitting as well.
  xl->AutoFitOnSave = false;
  xl->Add("some text");
  xl->WriteRow(0);
  ASSERT_TRUE(xl->SaveFile(dir.File("t.xls"), ofXlsx, false));
  EXPECT_TRUE(xl->Workbook().Worksheet(0).ColumnWidths().empty());
}

TEST(TExcelWrite, NextRowCountersAndLastCellRect) {
  auto xl = Enabled();
  EXPECT_EQ(xl->GetNextRow(0), 1);
  // A sheet that does not exist yet answers like an empty one and is not an error.
  EXPECT_EQ(xl->GetNextRow(7), 1);
  xl->Add("a");
  xl->WriteRow(0);
  EXPECT_EQ(xl->GetNextRow(0), 2);
  EXPECT_EQ(xl->GetLastCellRect(0), (TRect{0, 0, 0, 0}));
  // The skipped row counts as used: "a" is in row 0, row 1 stays free and the number 3 goes to row
  // 2, which makes the next row, counted from 1, row 4.
  xl->SkipRow(0);
  xl->WriteCell(3, 0);
  EXPECT_EQ(xl->GetNextRow(0), 4);
  EXPECT_EQ(Cell(*xl, 0, 2, 0)->Number, 3);
  xl->Add("x");
  xl->Add("y");
  // With cells pending, the rectangle lies in the row they will go to, and its column is their
  // number, here 2. With none pending, as above, it lies in column 0 of the last row written.
  EXPECT_EQ(xl->GetLastCellRect(0), (TRect{2, 3, 2, 3}));
  // Start column B shifts the whole row: x and y take columns 1 and 2, the name column 3 and the
  // value column 4.
  xl->WriteNameValueRow("name", 12.5, 0, "B");
  EXPECT_EQ(TextAt(*xl, 0, 3, 1), "x");  // the pending cells go first
  EXPECT_EQ(TextAt(*xl, 0, 3, 3), "name");
  EXPECT_EQ(Cell(*xl, 0, 3, 4)->Number, 12.5);
  // An index above the limit raises an error, unlike the merely missing sheet 7 above.
  EXPECT_THROW(xl->GetNextRow(TExcelWrite::kMaxSheetIndex + 1), EOrvaError);
  EXPECT_THROW(xl->WriteRow(-1), EOrvaError);
}

TEST(TExcelWrite, WritingToAMissingSheetAddsNumberedSheets) {
  auto xl = Enabled();
  xl->Add("v");
  // Index 2 needs three sheets and one exists, so two are added and the row goes to the last.
  xl->WriteRow(2);
  ASSERT_EQ(xl->Workbook().WorksheetCount(), 3);
  EXPECT_EQ(xl->Workbook().Worksheet(1).Name(), "Sheet 1");
  EXPECT_EQ(xl->Workbook().Worksheet(2).Name(), "Sheet 2");
  EXPECT_EQ(TextAt(*xl, 2, 0, 0), "v");
  xl->WriteCell("w", 4);  // the running number starts again per call, so "Sheet 1" is taken
  // A taken name gets a digit appended: "Sheet 1" turns into "Sheet 11" and "Sheet 2" into "Sheet
  // 21".
  EXPECT_EQ(xl->Workbook().Worksheet(3).Name(), "Sheet 11");
  EXPECT_EQ(xl->Workbook().Worksheet(4).Name(), "Sheet 21");
}

TEST(TExcelWrite, SheetNames) {
  EXPECT_THROW(TExcelWrite(""), EOrvaError);
  // Excel allows none of these characters in a sheet name, so both ways of naming a sheet have to
  // refuse them.
  for (const char* bad : {"a[1]", "x:y", "p*", "why?", "a/b", "a\\b"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TExcelWrite{bad}, EOrvaError);
    auto xl = Enabled();
    EXPECT_THROW(xl->AddWorksheet(bad), EOrvaError);
  }
  auto xl = Enabled("Data");
  // A blank name is no error here: the writer makes up "Sheet1", whereas the constructor refuses
  // an empty title.
  EXPECT_EQ(xl->AddWorksheet("  "), 1);
  EXPECT_EQ(xl->Workbook().Worksheet(1).Name(), "Sheet1");
  // Excel compares sheet names without regard to case, so "data" clashes with "Data" and gets a
  // number.
  EXPECT_EQ(xl->AddWorksheet("data"), 2);  // letter case does not make a name unique
  EXPECT_EQ(xl->Workbook().Worksheet(2).Name(), "data1");
}

TEST(TExcelWrite, MergingAndFormattingRanges) {
  auto xl = Enabled();
  const int other = xl->AddWorksheet("Other");
  xl->Add("title");
  // The last argument merges the title across the columns to its right.
  xl->WriteRow(other, "A", "", true);
  ASSERT_EQ(xl->Workbook().Worksheet(other).Merges().size(), 1u);
  EXPECT_EQ(xl->Workbook().Worksheet(other).Merges()[0], (TCellRange{0, 0, 0, 253}));  // A..IT
  xl->Add("t2");
  xl->WriteRow(other, "C", "", true);
  EXPECT_EQ(xl->Workbook().Worksheet(other).Merges()[1], (TCellRange{1, 2, 1, 251}));

  // MergeCells and the bold routines always act on the first worksheet.
  xl->MergeCells({1, 2, 3, 4}, 1, 0);
  ASSERT_EQ(xl->Workbook().Worksheet(0).Merges().size(), 1u);
  // TRect is column first and TCellRange is row first, so {1, 2, 3, 4} comes back as {2, 1, 4, 3}.
  EXPECT_EQ(xl->Workbook().Worksheet(0).Merges()[0], (TCellRange{2, 1, 4, 3}));
  EXPECT_EQ(StyleAt(*xl, 0, 2, 1).HorzAlign, haCentre);
  EXPECT_EQ(StyleAt(*xl, 0, 2, 1).VertAlign, vaTop);
  xl->BoldItalicCells({0, 0, 1, 0});
  EXPECT_TRUE(StyleAt(*xl, 0, 0, 1).Bold && StyleAt(*xl, 0, 0, 1).Italic);
  EXPECT_EQ(Cell(*xl, other, 0, 1), nullptr);

  struct AlignCase {
    int Horz, Vert;
    THorzAlign WantH;
    TVertAlign WantV;
  } aligns[] = {{1, 1, haCentre, vaCentre}, {3, 2, haLeft, vaBottom}, {4, 0, haRight, vaTop},
                {2, 7, haRight, vaTop},  // other codes keep what is there
                {5, 5, haDefault, vaDefault}};
  // The cases share one cell and their order matters: {2, 7} holds codes that change nothing, so
  // it must find the right and top alignment left by the case before it. Code 5 sets both
  // directions back to the default.
  for (const AlignCase& a : aligns) {
    xl->AlignCells({0, 5, 0, 5}, a.Horz, a.Vert, other);
    EXPECT_EQ(StyleAt(*xl, other, 5, 0).HorzAlign, a.WantH) << a.Horz;
    EXPECT_EQ(StyleAt(*xl, other, 5, 0).VertAlign, a.WantV) << a.Vert;
  }

  struct BorderCase {
    int Kind;
    uint8_t Want;
  } borders[] = {{0, bsLeft}, {1, bsRight}, {2, bsTop}, {3, bsBottom}, {4, bsLeft | bsRight | bsTop | bsBottom}, {9, 0}};
  // Each call replaces the borders of the cell and does not add to them: kind 1 leaves the right
  // side alone after kind 0 has drawn the left, and the unknown kind 9 clears the four sides drawn
  // by kind 4.
  for (const BorderCase& b : borders) {
    xl->AddBorders({0, 6, 1, 6}, 0x0000FF, b.Kind, other);
    EXPECT_EQ(StyleAt(*xl, other, 6, 1).Borders, b.Want) << b.Kind;
    // Entry 2 of the colours belongs to the top side, so it is checked for the kinds that draw
    // one, 2 and 4.
    if (b.Want & bsTop) {
      EXPECT_EQ(StyleAt(*xl, other, 6, 1).BorderColour[2], 0x0000FFu);
    }
  }

  // Only the left and right of the rectangle count here, so the rows 99 and -5 do no harm.
  xl->SetColumnWidths({2, 99, 4, -5}, 12, other);
  EXPECT_EQ(xl->Workbook().Worksheet(other).ColumnWidths(), (std::map<int, double>{{2, 12}, {3, 12}, {4, 12}}));
  // The last argument is a number of columns, not an index: 3 wraps columns 0 to 2 and makes no
  // cell in column 3.
  xl->SetRowWordWrap(other, 7, 3);
  EXPECT_TRUE(StyleAt(*xl, other, 7, 2).WordWrap);
  EXPECT_EQ(Cell(*xl, other, 7, 3), nullptr);
  // These two take the column before the row, so 1, 8 is the cell that StyleAt finds at row 8,
  // column 1.
  xl->SetCellFontSize(other, 1, 8, 14);
  xl->SetCellFontColour(other, 1, 8, 0x00FF00);
  EXPECT_EQ(StyleAt(*xl, other, 8, 1).FontSize, 14);
  EXPECT_EQ(StyleAt(*xl, other, 8, 1).FontColour, 0x00FF00u);
  // A rectangle above the first row is refused, not written somewhere else.
  EXPECT_THROW(xl->BoldCells({0, -1, 0, -1}), EOrvaError);
}

TEST(TExcelWrite, WriteCellFormats) {
  auto xl = Enabled();
  // Each WriteCell fills a row of its own, so the five calls end up in rows 0 to 4 of column A.
  xl->WriteCell(42, 0, "0.00", 0x00FFFF);
  xl->WriteCell(2.5, 0, "0.000");
  xl->WriteCell(2.5, 0, "0");
  xl->WriteCell(2.5, 0);
  xl->WriteCell("text", 0, "0.00");
  // WriteRow treats integers differently: there 1024 keeps the format "0.00".
  EXPECT_EQ(StyleAt(*xl, 0, 0, 0).NumberFormat, "0");  // integers get 0 decimals
  EXPECT_EQ(StyleAt(*xl, 0, 0, 0).Background, 0x00FFFFu);
  EXPECT_EQ(StyleAt(*xl, 0, 1, 0).NumberFormat, "0.000");
  // Format "0" leaves a fractional number in the general format, which shows 2.5 with its
  // decimals.
  EXPECT_EQ(StyleAt(*xl, 0, 2, 0).NumberFormat, "");  // kind general
  EXPECT_EQ(StyleAt(*xl, 0, 3, 0).NumberFormat, "");
  EXPECT_EQ(TextAt(*xl, 0, 4, 0), "text");
  EXPECT_EQ(xl->RecordedColumnWidths(0)[0], 5);  // the format text "0.000"
  EXPECT_EQ(xl->GetNextRow(0), 6);
}

TEST(TExcelWrite, TextSheets) {
  auto xl = Enabled();
  // One character more than two full lines of 150, so the text needs a third line.
  const std::string longLine(301, 'x');
  xl->AddTextSheet({"Title", "", "Disclaimer: results may vary", longLine}, "Summary");
  ASSERT_EQ(xl->Workbook().WorksheetCount(), 2);
  const TWorksheet& ws = xl->Workbook().Worksheet(1);
  EXPECT_EQ(ws.Name(), "Summary");
  EXPECT_EQ(TextAt(*xl, 1, 0, 0), "Title");
  EXPECT_EQ(TextAt(*xl, 1, 3, 0), longLine);
  // The empty line gets no height of its own. "Title" fits on one line, and 1 + 1 gives 2.
  EXPECT_EQ(ws.RowHeights(), (std::map<int, double>{{0, 2}, {2, 2}, {3, 4}}));  // ceil(301 / 150) + 1
  // The disclaimer line is set small and grey, the title keeps the default colour.
  EXPECT_EQ(StyleAt(*xl, 1, 2, 0).FontSize, 8);
  EXPECT_EQ(StyleAt(*xl, 1, 2, 0).FontColour, 0x646464u);
  EXPECT_EQ(StyleAt(*xl, 1, 0, 0).FontColour, clNoColour);
  EXPECT_TRUE(StyleAt(*xl, 1, 1, 0).WordWrap);
  EXPECT_EQ(xl->RecordedColumnWidths(1)[0], 150);
  EXPECT_EQ(xl->GetNextRow(1), 5);

  // On a sheet that already holds rows, each line's formatting goes to the line's own row.
  xl->Add("header");
  xl->WriteRow(0);
  xl->WriteLinesToSheet({"Disclaimer: grey", longLine}, 0);
  EXPECT_EQ(TextAt(*xl, 0, 1, 0), "Disclaimer: grey");
  EXPECT_EQ(StyleAt(*xl, 0, 1, 0).FontColour, 0x646464u);
  EXPECT_EQ(StyleAt(*xl, 0, 0, 0).FontColour, clNoColour);
  // The header in row 0 has no entry: the heights belong to rows 1 and 2, where the lines landed,
  // not to 0 and 1.
  EXPECT_EQ(xl->Workbook().Worksheet(0).RowHeights(), (std::map<int, double>{{1, 2}, {2, 4}}));
}

TEST(TExcelWrite, CsvText) {
  auto xl = Enabled();
  xl->Add("a,b");
  xl->Add("say \"hi\"");
  xl->Add(0.5);
  // The row's format reaches the text output too: 0.5 is written as 0.500.
  xl->WriteRow(0, "A", "0.000");
  xl->Add("tab\there");
  xl->Add(3);
  xl->WriteRow(0);
  std::string text;
  xl->GetCsvText(text);
  // A cell is quoted when it holds the separator in use or a quote, and inner quotes are doubled.
  // So "a,b" is quoted here but not in the tab-delimited lines, and the cell with a tab the other
  // way round.
  EXPECT_EQ(text, "\"a,b\",\"say \"\"hi\"\"\",0.500\ntab\there,3\n");
  EXPECT_EQ(xl->GetTabDelimitedLines(),
            (std::vector<std::string>{"a,b\t\"say \"\"hi\"\"\"\t0.500", "\"tab\there\"\t3"}));
  // A tab-delimited export does not change later CSV output.
  EXPECT_EQ(xl->GetCsvLines()[1], "tab\there,3");
}

TEST(TExcelWrite, SaveFileNamesTheFormatAndReportsFailures) {
  ScratchFolder dir;
  FakeUserDialogs dialogs;
  FakeWaitWindows waits;
  auto xl = Enabled();
  xl->Add("v");
  xl->WriteRow(0);
  // The format decides the extension: result.xls saved as XLSX becomes result.xlsx, and no
  // result.xls appears.
  ASSERT_TRUE(xl->SaveFile(dir.File("result.xls"), ofXlsx, true));
  EXPECT_TRUE(std::filesystem::exists(dir.File("result.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("result.xls")));
  // One window serves both stages: it is shown once, its text changes when writing begins, and it
  // is hidden at the end.
  EXPECT_EQ(waits.Log, (std::vector<std::string>{"text:Preparing: Fitting column(s)", "show",
                                                 "text:Writing File: May take a few minutes", "hide"}));
  ASSERT_TRUE(xl->SaveFile(dir.File("plain"), ofText, false));
  EXPECT_EQ(ScratchFolder::Read(dir.File("plain.txt")), "v\n");
  // An empty name writes nothing at all.
  const size_t before = dir.EntryCount();
  // Nothing to write counts as success, so a cancelled file prompt, which leaves an empty name,
  // raises no error.
  EXPECT_TRUE(xl->SaveFile("", ofXlsx, false));
  EXPECT_EQ(dir.EntryCount(), before);

  const std::string missing = dir.File("no-such-folder/r.xlsx");
  // The last argument chooses how a failure is told: false makes SaveFile return false, true
  // raises an EOrvaError that names the cause.
  EXPECT_FALSE(xl->SaveFile(missing, ofXlsx, false));
  EXPECT_FALSE(xl->SaveFile(dir.File("r.fas"), ofFasta, false));
  try {
    xl->SaveFile(missing, ofXlsx, true);
    FAIL() << "no exception";
  } catch (const EOrvaError& e) {
    EXPECT_TRUE(e.Message().starts_with("Unable to write Excel file.  The following error occured: Unable to write the file "))
        << e.Message();
  }
  EXPECT_TRUE(dialogs.Shown.empty());  // raised, not shown
}

TEST(TExcelWrite, TablesThatDoNotFitXlsAreRefusedAndTheOldFileIsKept) {
  ScratchFolder dir;
  auto xl = Enabled();
  // 257 cells are one more than an XLS sheet can hold.
  for (int i = 0; i < 257; ++i) xl->Add(i);
  xl->WriteRow(0);
  // The file exists beforehand, to show that a refused table neither empties nor replaces it.
  const std::string target = dir.Write("wide.xls", "old contents");
  try {
    xl->SaveFile(target, ofXls, true);
    FAIL() << "no exception";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("has 257 columns, but the XLS (Excel 97-2003) format allows at most 256 columns"),
              std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(ScratchFolder::Read(target), "old contents");
  // One entry, the old file: the refused save left no temporary file beside it.
  EXPECT_EQ(dir.EntryCount(), 1u);
  // The formats without that limit take the whole row.
  for (int fmt : {ofXlsx, ofOds, ofCsv}) EXPECT_TRUE(xl->SaveFile(dir.File("wide.x"), fmt, false)) << fmt;
  const std::string line = xl->GetCsvLines()[0];
  // 257 cells have 256 commas between them, so none was cut off.
  EXPECT_EQ(std::count(line.begin(), line.end(), ','), 256);
}

// Rows streamed to an XLSX file leave memory once the next row starts; the file takes its name
// only when saved, a stream given up leaves nothing, and what the file can no longer show is refused.
TEST(TExcelWrite, StreamedRowsLeaveMemoryAndTheFileAppearsWhenSaved) {
  ScratchFolder dir;
  FakeWaitWindows waits;
  const std::string target = dir.Write("aligned.xlsx", "old contents");
  {
    // The block ends without a successful save, so the destructor has to give up the stream and
    // remove its temporary file.
    auto xl = Enabled();
    xl->StreamXlsxTo(dir.File("aligned.xls"));  // the extension follows the format
    xl->Add("title");
    xl->WriteRow(0, "A", "", true);
    for (int r = 0; r < 3; ++r) {
      xl->Add(r);
      xl->Add("x");
      xl->WriteRow(0);
    }
    const auto& rows = xl->Workbook().Worksheet(0).Rows();
    // The title and three data rows. The rows already streamed keep their place in the list, so
    // row numbers stay right, but hold no cells.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].empty() && rows[1].empty() && rows[2].empty());
    EXPECT_EQ(rows[3].size(), 2u);  // the last row written stays open to formatting
    xl->BoldCells(xl->GetLastCellRect(0));
    // Row 1 is already in the stream and can't be changed any more, while the last row, just made
    // bold, still can.
    EXPECT_THROW(xl->BoldCells({0, 1, 1, 1}), EOrvaError);
    EXPECT_THROW(xl->MergeCells({0, 3, 1, 4}, 1, 1), EOrvaError);
    // A writer that is streaming can't be pointed at a second file.
    EXPECT_THROW(xl->StreamXlsxTo(target), EOrvaError);
    EXPECT_EQ(ScratchFolder::Read(target), "old contents");
    // The earlier rows are no longer in memory, so the workbook can't be written under another
    // name.
    EXPECT_FALSE(xl->SaveFile(dir.File("other.xlsx"), ofXlsx, false));
  }
  // Given up: the old file as it was, no temporary file left.
  EXPECT_EQ(ScratchFolder::Read(target), "old contents");
  EXPECT_EQ(dir.EntryCount(), 1u);

  auto xl = Enabled();
  xl->StreamXlsxTo(target);
  const int info = xl->AddWorksheet("Info");
  // Rows go to the streamed sheet and to a second one in turn, as a writer does that gathers notes
  // along the way.
  for (int r = 0; r < 5; ++r) {
    xl->Add(r * 0.5);
    xl->WriteRow(0);
    xl->WriteNameValueRow("Row", r, info);
  }
  ASSERT_TRUE(xl->SaveFile(target, ofXlsx, false));
  // An XLSX file is a ZIP package, and those begin with the letters PK. The old contents have thus
  // been replaced.
  EXPECT_EQ(ScratchFolder::Read(target).substr(0, 2), "PK");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(FreeRoutines, ExtensionsAndFormats) {
  struct Case {
    const char* Ext;
    int Format;
  } cases[] = {{".xlsx", 0}, {".XLS", 1}, {".ODS", 2}, {".csv", 3}, {".txt", 4}, {".Text", 4}, {".orv", 5},
               {".fas", 6}, {".fasta", 6}, {".fst", 6}, {".fa", 6}, {".doc", 8}, {"", 8}};
  // Letter case does not matter, and an unknown or empty extension gives 8.
  for (const Case& c : cases) EXPECT_EQ(ExtensionToOutputFormat(c.Ext), c.Format) << c.Ext;
  EXPECT_EQ(ChangeExtensionForFormat("/a.b/result.xls", ofXlsx), "/a.b/result.xlsx");
  // The dot in the folder name must not be taken for the start of an extension.
  EXPECT_EQ(ChangeExtensionForFormat("/a.b/result", ofOds), "/a.b/result.ods");
  // ofNone has no extension of its own, so the old one is just removed.
  EXPECT_EQ(ChangeExtensionForFormat("r.csv", ofNone), "r");
}

TEST(FreeRoutines, AssociatedApplications) {
  FakeDesktopApps apps;
  apps.Commands = {{".xlsx", "\"/opt/office/calc\" \"%1\""}, {".ods", "localc --calc %U"}, {".csv", "\"unclosed"}};
  // A quoted command yields the program between the quotes without its arguments. An unquoted one
  // comes back whole, since a blank may belong to the path, and an unclosed quote runs to the end.
  EXPECT_EQ(GetAssociatedApplication(".xlsx"), "/opt/office/calc");
  EXPECT_EQ(GetAssociatedApplication(".ods"), "localc --calc %U");
  EXPECT_EQ(GetAssociatedApplication(".csv"), "unclosed");
  EXPECT_EQ(GetAssociatedApplication(".xls"), "");
  EXPECT_TRUE(HasAssociatedApplication(".ods"));
  EXPECT_FALSE(HasAssociatedApplication(".xls"));
  // The Exec line of another group comes first here and must be passed over: only the one under
  // [Desktop Entry] counts. Blanks around the equals sign are dropped.
  EXPECT_EQ(ExecOfDesktopEntry("[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=Calc\nExec = localc %U\n"),
            "localc %U");
  EXPECT_EQ(MimeTypeOfExtension(".XLSX"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

TEST(FreeRoutines, OpeningADocumentReportsFailures) {
  FakeDesktopApps apps;
  FakeUserDialogs dialogs;
  OpenFileWithAssociatedApp("results/a b.xlsx");
  EXPECT_EQ(apps.Opened, (std::vector<std::string>{"results/a b.xlsx"}));
  EXPECT_TRUE(dialogs.Shown.empty());
  apps.OpenError = "no application";
  // The failure is shown in a dialog and not passed on, so callers need no handler of their own.
  OpenFileWithAssociatedApp("results/c.xlsx");
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error occurred when trying to open a document: no application");
}

// Points TEMP at a scratch folder, where the temporary result names are then expected, and puts
// the environment back after each test.
class ChooseResultFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"TEMP", "TMP", "TMPDIR"}) {
      const char* old = std::getenv(v);
      // nullopt records that the variable was not set, so that TearDown removes it again and does
      // not leave it empty.
      FSaved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("TEMP", FDir.Path().c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : FSaved)
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
  }
  ScratchFolder FDir;
  FakeDesktopApps FApps;
  FakeUserDialogs FDialogs;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(ChooseResultFileNameTest, ATemporaryNameWhenAnApplicationIsRegistered) {
  FApps.Commands[".xlsx"] = "calc";
  // With number 0 taken, the search has to move on to 1.
  FDir.Write("ORVA-result0.xlsx", "taken");
  std::string name;
  ChooseResultFileName(8, name);
  EXPECT_EQ(name, FDir.File("ORVA-result1.xlsx"));
  EXPECT_TRUE(FApps.Requests.empty());
  // The same name comes again, because choosing a name does not create the file.
  ChooseResultFileNameForFormat(ofXlsx, name);
  EXPECT_EQ(name, FDir.File("ORVA-result1.xlsx"));
}

TEST_F(ChooseResultFileNameTest, TheSaveDialogOtherwise) {
  struct Case {
    int ExportType;
    const char* DefaultExt;
    const char* Filter;
  } cases[] = {{5, "*.csv", "CSV (*.csv)|*.csv|All files | *.*"},
               {12, "*.ods", "Open/Libre Office (*.ods)|*.ods|All files | *.*"},
               {7, "*.xls", "Excel (*.xlsx, *.xls )|*.xlsx;*.xls|All files | *.*"},
               {9, "*.xls", "Excel (*.xlsx, *.xls )|*.xlsx;*.xls|All files | *.*"}};
  // No application is registered in this test, so each export type leads to the save dialog, with
  // its own extension and filter.
  for (const Case& c : cases) {
    FApps.Requests.clear();
    std::string name = "stale";
    ChooseResultFileName(c.ExportType, name);  // cancelled
    EXPECT_EQ(name, "");
    ASSERT_EQ(FApps.Requests.size(), 1u);
    EXPECT_EQ(FApps.Requests[0].DefaultExt, c.DefaultExt);
    EXPECT_EQ(FApps.Requests[0].Filter, c.Filter);
    EXPECT_EQ(FApps.Requests[0].FilterIndex, 1);
  }
}

TEST_F(ChooseResultFileNameTest, AnExistingFileIsOverwrittenOnlyWhenConfirmed) {
  const std::string existing = FDir.Write("old.xlsx", "x");
  const std::string fresh = FDir.File("new.xlsx");
  // After the No to overwriting, the dialog comes up again and takes the second answer. That file
  // does not exist, so a single question is asked in all.
  FApps.Answers = {existing, fresh};
  FDialogs.Answers = {mrNo};
  std::string name;
  ChooseResultFileName(9, name);
  EXPECT_EQ(name, fresh);
  ASSERT_EQ(FDialogs.Shown.size(), 1u);
  EXPECT_EQ(FDialogs.Shown[0].Text, "The selected filename already exists. Overwrite it?");
  EXPECT_EQ(FDialogs.Shown[0].Caption, "Confirm Overwrite");
  EXPECT_EQ(FDialogs.Shown[0].Type, mtConfirmation);
  EXPECT_EQ(FDialogs.Shown[0].Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));

  FApps.Answers = {existing};
  FDialogs.Answers = {mrYes};
  ChooseResultFileName(9, name);
  EXPECT_EQ(name, existing);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// The default desktop runs xdg-mime and xdg-open; stand-ins on PATH play the desktop.
TEST(XdgDesktop, AssociatedCommandAndOpening) {
  ScratchFolder dir;
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string f = dir.Write(name, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the search along PATH would not run the script.
    std::filesystem::permissions(f, std::filesystem::perms::owner_all);
  };
  script("xdg-mime", "[ \"$3\" = application/vnd.oasis.opendocument.spreadsheet ] && echo calc.desktop || exit 4");
  script("xdg-open", "[ \"$1\" = \"$ORVA_EXPECT_OPEN\" ] || exit 3");
  std::filesystem::create_directories(dir.Path() / "applications");
  // The entry lies in "applications" below the folder that XDG_DATA_HOME is set to, under the file
  // name the xdg-mime script prints.
  dir.Write("applications/calc.desktop", "[Desktop Entry]\nName=Calc\nExec=\"/opt/my calc/calc\" --view %U\n");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* oldData = std::getenv("XDG_DATA_HOME");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string savedData = oldData ? oldData : "";
  setenv("PATH", (dir.Path().string() + ":" + oldPath).c_str(), 1);
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  // The blank in the path shows that the name reaches xdg-open as one argument.
  setenv("ORVA_EXPECT_OPEN", "/data/my result.ods", 1);

  EXPECT_EQ(DesktopApps().AssociatedCommand(".ods"), "\"/opt/my calc/calc\" --view %U");
  EXPECT_EQ(GetAssociatedApplication(".ODS"), "/opt/my calc/calc");
  EXPECT_FALSE(HasAssociatedApplication(".xlsx"));  // xdg-mime fails
  EXPECT_FALSE(HasAssociatedApplication(".zzz"));   // no MIME type known
  EXPECT_NO_THROW(DesktopApps().OpenDocument("/data/my result.ods"));
  try {
    DesktopApps().OpenDocument("/data/other.ods");
    ADD_FAILURE() << "no exception";
  } catch (const EOrvaError& e) {
    // Status 3 is what the script exits with for a document it does not expect.
    EXPECT_EQ(e.Message(), "xdg-open could not open \"/data/other.ods\" (exit status 3)");
  }

  setenv("PATH", oldPath.c_str(), 1);
  if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  unsetenv("ORVA_EXPECT_OPEN");
}

}  // namespace
}  // namespace orva

#include "core/IFileDialogs.h"
#include "tests/core/FakeFileDialogs.h"

namespace orva {
namespace {

// The program's own save prompt is the installed file dialog: it is shown (never cancelled
// unseen), with the caller's title, filter and name, in the folder last used unless the caller
// names one, and the choice is remembered for the next prompt.
TEST(DesktopApps, DefaultSavePromptIsTheFileDialogInTheLastFolder) {
  ASSERT_EQ(SetDesktopApps(nullptr), nullptr);
  testing::FakeFileDialogs dialogs;
  RememberDialogFolder("/data/last/");
  TSaveFileRequest r;
  r.DefaultExt = "*.qdsx";
  r.Filter = "Data Session (*.qdsx)|*.qdsx";
  r.Title = "Please Choose a name for your Orva Data Session file";
  std::string name = "woodmouse.qdsx";
  dialogs.Answers.push_back("/data/other/w.qdsx");
  ASSERT_TRUE(DesktopApps().PromptSaveFileName(r, name));
  EXPECT_EQ(name, "/data/other/w.qdsx");
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  const TFileDialogRequest& shown = dialogs.Shown[0].Request;
  EXPECT_EQ(dialogs.Shown[0].Kind, testing::FakeFileDialogs::kSave);
  EXPECT_EQ(shown.Title, r.Title);
  EXPECT_EQ(shown.Filter, r.Filter);
  EXPECT_EQ(shown.FileName, "woodmouse.qdsx");
  // The file dialog gets the extension without the star that the request carries.
  EXPECT_EQ(shown.DefaultExt, ".qdsx");
  EXPECT_EQ(std::filesystem::path(shown.InitialDir), std::filesystem::path("/data/last"));
  // The remembered folder is that of the chosen file, no longer /data/last.
  EXPECT_EQ(std::filesystem::path(LastDialogFolder()), std::filesystem::path("/data/other"));
  // Cancelled: false, the name as it was.
  name = "x.qdsx";
  EXPECT_FALSE(DesktopApps().PromptSaveFileName(r, name));
  EXPECT_EQ(name, "x.qdsx");
  // A folder of the caller's own is kept.
  r.InitialDir = "/data/mine";
  EXPECT_FALSE(DesktopApps().PromptSaveFileName(r, name));
  EXPECT_EQ(dialogs.Shown.back().Request.InitialDir, "/data/mine");
}

}  // namespace
}  // namespace orva
