// The distance-result table behind the Distance Explorer: what cells show in both orientations and
// after sorting and moving rows, averages over the table, invalid pairs in portions, and the
// exports' layouts (widths, blocks, the own format's preamble, the three standard-error layouts).
#include <gtest/gtest.h>

#include <cmath>

#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MD_DisplayMatrixCommands.h"
#include "dispatch/MMatrixExport.h"
#include "core/spreadsheet/MExcelWrite.h"
#include <filesystem>
#include <fstream>
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

// A pairwise table of N taxa: d(i, j) = Value(i, j) for i > j, standard errors one tenth of it.
template <class F>
std::unique_ptr<TD_DisplayMatrix> PairTable(int N, F Value, const std::vector<std::string>& Groups = {},
                                            bool WithSE = true) {
  // The counts go in before the names, because SetTaxonName and SetItemName refuse an index
  // outside the table, and Initialize comes last, when all the data is in place.
  auto d = std::make_unique<TD_DisplayMatrix>();
  d->SetDistType(gdPairwise);
  d->SetValueName("d");
  d->SetValueName2("S.E.");
  d->SetTitle("t");
  PDistanceMatrix m = CreateDistanceMatrix(N, false), s = CreateDistanceMatrix(N, false);
  for (int i = 1; i < N; ++i)
    for (int j = 0; j < i; ++j) {
      m[i][j] = Value(i, j);
      // An invalid distance gets an invalid standard error; dividing the marker by ten would turn
      // it into an ordinary-looking number.
      s[i][j] = m[i][j] <= InvalidDistance ? InvalidDistance : m[i][j] / 10;
    }
  d->SetDistMatrix(std::move(m));
  if (WithSE) d->SetStdErrMatrix(std::move(s));
  d->SetNoOfTaxa(N);
  // Letters run backwards, so sorting by name reverses the stored order: with N = 5, taxon 0 is
  // taxonE and taxon 4 is taxonA. Beyond 26 taxa the letters repeat.
  for (int i = 0; i < N; ++i) d->SetTaxonName(i, "taxon" + std::string(1, static_cast<char>('A' + (N - 1 - i) % 26)));
  if (!Groups.empty()) {
    int count = 0;
    std::vector<std::string> seen;
    // Counts the distinct group names. An empty name means that the taxon belongs to no group, so
    // it adds nothing to the count.
    for (const std::string& g : Groups)
      if (!g.empty() && std::find(seen.begin(), seen.end(), g) == seen.end()) seen.push_back(g), ++count;
    d->SetNoOfGps(count);
    for (int i = 0; i < N; ++i) d->SetItemName(i, Groups[static_cast<std::size_t>(i)]);
  }
  d->Initialize();
  return d;
}

// GetValue reports through two reference flags whether the cell is a standard error and whether it
// is invalid; this wrapper lets a test ask for just the flags it needs.
double Cell(const TD_DisplayMatrix& d, int r, int c, bool* se = nullptr, bool* invalid = nullptr) {
  bool s = false, inv = false;
  const double v = d.GetValue(r, c, s, inv);
  if (se) *se = s;
  if (invalid) *invalid = inv;
  return v;
}

TEST(DisplayMatrix, CellsFollowTheOrientationAndTheShownOrder) {
  auto d = PairTable(5, [](int i, int j) { return 10.0 * i + j; });
  bool se = false;
  // GetValue counts rows and columns from 1, so cell (4, 2) is the pair of stored taxa 3 and 1: 10
  // * 3 + 1 = 31. The mirrored cell (2, 4) holds that pair's standard error, 3.1.
  EXPECT_EQ(Cell(*d, 4, 2, &se), 31.0);
  EXPECT_FALSE(se);
  EXPECT_DOUBLE_EQ(Cell(*d, 2, 4, &se), 3.1);
  EXPECT_TRUE(se);
  // Turning the orientation swaps the two triangles, so the cell that held the distance now gives
  // the standard error.
  d->SetLowerLeft(false);
  EXPECT_DOUBLE_EQ(Cell(*d, 4, 2, &se), 3.1);
  EXPECT_TRUE(se);
  d->SetLowerLeft(true);
  // Sorting by name reverses the rows (names run E..A); a cell still reads the pair shown.
  d->SortRows(false);
  EXPECT_EQ(d->GetRowName(0), "taxonA");
  EXPECT_EQ(Cell(*d, 2, 1), 43.0);  // rows 1, 2 show stored taxa 4, 3
  d->RestoreOriginalOrder();
  EXPECT_EQ(Cell(*d, 2, 1), 10.0);
  // The row at 1 moves to 4: the others shift up.
  d->MoveItem(1, 4);
  // MoveItem counts positions from 1, while DisplayOrder lists stored indices: stored taxon 0 ends
  // up in the fourth place.
  EXPECT_EQ(d->DisplayOrder(), (std::vector<std::int32_t>{1, 2, 3, 0, 4}));
  // Row 4 now shows stored taxon 0 and column 1 stored taxon 1. The lookup must put the larger
  // index first to find the stored distance (1, 0) = 10.
  EXPECT_EQ(Cell(*d, 4, 1), 10.0);
  EXPECT_EQ(DisplayRowLabel(*d, 4, true, false), "4. taxonE");
}

TEST(DisplayMatrix, InitialPrecisionFollowsTheSmallestValue) {
  // Two places for values from 1 up and one more for each decade below, at most 10: 0.05 gives 2 +
  // 2 = 4, while 5e-9 would need 11 and is held at 10. Zero has no decade and takes the limit.
  const std::vector<std::pair<double, int>> cases = {{3, 2}, {1, 2}, {0.5, 3}, {0.05, 4}, {0.005, 5},
                                                     {5e-4, 6}, {5e-5, 7}, {5e-9, 10}, {0, 10}};
  for (auto [m, p] : cases) EXPECT_EQ(InitialDisplayPrecision(m), p) << m;
  TVS_DisplayMatrix vs;
  // Twelve steps are more than the whole range, so the limit is reached whatever the starting
  // precision.
  for (int k = 0; k < 12; ++k) vs.IncPrecision();
  EXPECT_EQ(vs.Precision(), 10);
  EXPECT_FALSE(vs.CanIncPrecision());
  // Halves round to the even neighbour. 2.5 and 3.5 are exact in binary, so these are true ties.
  EXPECT_EQ(DisplayNumber(2.5, 0), "2");
  EXPECT_EQ(DisplayNumber(3.5, 0), "4");
}

TEST(DisplayMatrix, OverallAverageSkipsInvalidPairsAndSaysWhenNoneIsLeft) {
  auto d = PairTable(4, [](int i, int j) { return i == 3 && j == 0 ? InvalidDistance : 0.1 * (i + j); });
  // valid pairs: (1,0) .1 (2,0) .2 (2,1) .3 (3,1) .4 (3,2) .5
  EXPECT_NEAR(d->GetOverallAverage(), 0.3, 1e-15);
  EXPECT_TRUE(d->HasInvalidData());
  auto none = PairTable(3, [](int, int) { return InvalidDistance; });
  // With no valid pair there is nothing to divide by, so the average is the invalid marker rather
  // than 0.
  EXPECT_EQ(none->GetOverallAverage(), InvalidDistance);
  EXPECT_EQ(DisplayCellText(*none, 2, 1, 4), "n/c");
  // The diagonal stays blank instead of showing "n/c", even where the whole table is invalid.
  EXPECT_EQ(DisplayCellText(*none, 1, 1, 4), "");
}

TEST(DisplayMatrix, GroupAveragesByFirstAppearanceWithNetPairsOfAZeroWithinMean) {
  // Groups B B A A C - : C has one taxon (no within mean), the last taxon none.
  const std::vector<std::string> groups = {"B", "B", "A", "A", "C", ""};
  auto d = PairTable(6, [](int i, int j) { return 0.01 * (i + 1) * (j + 2); }, groups);
  // Group indices follow first appearance, not the alphabet: B is 0, A is 1 and C is 2. Each of B
  // and A has one inner pair, (1, 0) = 0.04 and (3, 2) = 0.16.
  const TGroupAverages w = d->GetGroupAverages(gdWithinGroupMean);
  ASSERT_EQ(w.GroupNames, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_NEAR(w.Within[0], 0.01 * 2 * 2, 1e-15);
  EXPECT_NEAR(w.Within[1], 0.01 * 4 * 4, 1e-15);
  EXPECT_EQ(w.Within[2], InvalidDistance);
  const TGroupAverages b = d->GetGroupAverages(gdBetweenGroupMean);
  // A x B: pairs (2,0) (2,1) (3,0) (3,1)
  EXPECT_NEAR(b.Between[1][0], 0.01 * (3 * 2 + 3 * 3 + 4 * 2 + 4 * 3) / 4.0, 1e-15);
  const TGroupAverages n = d->GetGroupAverages(gdNetGroupMean);
  // Net is the between mean less the average of the two within means: 0.0875 - (0.04 + 0.16) / 2 =
  // -0.0125. A negative net value is kept as it is.
  EXPECT_NEAR(n.Between[1][0], b.Between[1][0] - (w.Within[0] + w.Within[1]) / 2, 1e-15);
  EXPECT_EQ(n.Between[2][0], InvalidDistance);  // C has no within mean
  // One more group name than the table holds is refused, naming it.
  auto wrong = PairTable(4, [](int, int) { return 0.1; }, {"A", "B", "C", "D"});
  // Lowering the count after the names are set leaves four names for three groups, so "D" is the
  // one too many.
  wrong->SetNoOfGps(3);
  try {
    wrong->GetGroupAverages(gdBetweenGroupMean);
    FAIL() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("\"D\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(wrong->SetItemName(9, "x"), EOrvaError);
  // Index 4 is the first past the end of a table of four taxa.
  EXPECT_THROW(wrong->SetTaxonName(4, "x"), EOrvaError);
}

TEST(DisplayMatrix, NetPairsOfAGroupWithAZeroWithinMeanAreNotComputable) {
  // A holds two identical taxa (within mean 0), B two different ones.
  auto d = PairTable(4, [](int i, int j) { return i == 1 && j == 0 ? 0.0 : 0.1 * (i + j); }, {"A", "A", "B", "B"});
  // The zero is a valid within mean and is reported as such, yet net values that use it are
  // refused; plain arithmetic would give 0.3 - (0 + 0.5) / 2 = 0.05.
  const TGroupAverages n = d->GetGroupAverages(gdNetGroupMean);
  EXPECT_EQ(n.Within[0], 0.0);
  EXPECT_EQ(n.Between[1][0], InvalidDistance);
  // The zero distance still counts as a pair: (0 + 0.2 + 0.3 + 0.3 + 0.4 + 0.5) / 6.
  EXPECT_EQ(OverallAverageMessage(*d, 2), "The overall average is 0.28");  // 1.7 / 6
}

TEST(DisplayMatrixExport, AnUnwritableTargetIsAnError) {
  auto d = PairTable(3, [](int i, int j) { return 0.1 * (i + j); });
  TDistExportOptions o;
  o.OutputFormat = ofXlsx;
  o.FileName = "/nonexistent-folder-of-orva/x.xlsx";
  EXPECT_THROW(d->ExportMatrix(o), EOrvaError);
}

TEST(DisplayMatrix, InvalidPairsArriveInPortionsEndingWithTheRowOfTheHundredth) {
  // 25 taxa, every pair of rows 1..? invalid: rows i hold i pairs; 1+..+13 = 91, +14 = 105.
  auto d = PairTable(25, [](int i, int) { return i <= 21 ? InvalidDistance : 0.2; });
  int start = 1;
  bool more = false;
  std::vector<std::string> pairs;
  std::vector<int> counts;
  // A portion stops after the row in which the hundredth pair falls, not at the pair itself. Start
  // moves on to the next row to read, 15, and the pairs are written as one-based row and column.
  d->GetInvalidDistancePairs(start, more, pairs, counts);
  EXPECT_TRUE(more);
  EXPECT_EQ(pairs.size(), 105u);
  EXPECT_EQ(start, 15);
  EXPECT_EQ(pairs.front(), "2,1");
  // Rows 15..20 hold 105 more, row 21 the last 21; no pair is lost between portions.
  std::vector<std::size_t> portions;
  while (more) {
    const std::size_t before = pairs.size();
    // Each call appends to the same lists and carries on from start, so both must be passed on
    // unchanged between calls.
    d->GetInvalidDistancePairs(start, more, pairs, counts);
    portions.push_back(pairs.size() - before);
  }
  EXPECT_EQ(portions, (std::vector<std::size_t>{105, 21}));
  EXPECT_EQ(pairs.size(), 231u);  // 21 * 22 / 2
  d->AddInvalidCountsPerTaxon(counts, pairs);
  // The counts per taxon go in front of the pairs. Stored taxon 0 is in one invalid pair with each
  // of rows 1 to 21, hence 21; in a table of 25 its name is taxonY.
  EXPECT_EQ(pairs.front(), "21 invalid distances for [1] taxonY");
}

TEST(DisplayMatrix, InitializeRefusesAKindItCannotShow) {
  TD_DisplayMatrix d;
  d.SetDistType(gdNone);
  EXPECT_THROW(d.Initialize(), EOrvaError);
}

// ---- exports ----

TDistExportOptions Options(int format, int precision) {
  // Format 4 gives the plain text layout and 5 the program's own. ExportStdErr keeps its default
  // here, so tests that want standard errors set it themselves.
  TDistExportOptions o;
  o.OutputFormat = static_cast<std::uint8_t>(format);
  o.Precision = precision;
  o.IsColumnFormat = false;
  o.IsLowerLeft = true;
  o.OppositeSides = false;
  o.AllowNegative = false;
  return o;
}

TEST(DisplayMatrixExport, OwnFormatPreambleAndMatrixBlock) {
  auto d = PairTable(5, [](int i, int j) { return i == 4 && j == 1 ? InvalidDistance : 0.1 * i + 0.01 * j; });
  d->SetDescription({"Model [fsBold]", "Gaps"});
  const std::vector<std::string> lines = d->ExportMatrix(Options(5, 3));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "#orva");
  EXPECT_EQ(lines[1], "!Title: t;");
  EXPECT_EQ(lines[2], "!Format DataType=Distance DataFormat=LowerLeft NTaxa=5;");
  EXPECT_EQ(lines[3], "!Description");
  EXPECT_EQ(lines[4], "  Model ");
  // The bracketed style tag is cut out and the line indented by two spaces; the space that stood
  // before the tag stays.
  EXPECT_EQ(lines[6], ";");
  // Names, then the block: field width 1 + 3 + 1; an invalid value is "?" padded.
  EXPECT_EQ(lines[8], "[1] #taxonE");
  // Numbers right-aligned in the cells of the header and of the rows end in the same column.
  EXPECT_EQ(lines[14], "[       1     2     3     4     5 ]");
  EXPECT_EQ(lines[15], "[2]  0.100       ");
  // The invalid pair (4, 1) takes the same width as a number, so 0.420 and 0.430 stay under their
  // column headers.
  EXPECT_EQ(lines[18], "[5]  0.400 ?     0.420 0.430       ");
}

TEST(DisplayMatrixExport, TextMatrixOfTwelveTaxaAndLayoutsOfStandardErrors) {
  auto d = PairTable(12, [](int i, int j) { return i + 0.5 * j; });
  const std::vector<std::string> text = d->ExportMatrix(Options(4, 0));
  // Row numbers two digits wide; precision 0 writes integers in the integer width (2).
  EXPECT_EQ(text[2], "[ 1] #taxonL");
  // Three blanks after the bracket single out the column header, since name lines and matrix rows
  // have a row number there.
  const auto header = std::find_if(text.begin(), text.end(), [](const std::string& l) { return l.rfind("[   ", 0) == 0; });
  ASSERT_NE(header, text.end());
  EXPECT_EQ(header->substr(0, 13), "[     1  2  3");
  EXPECT_EQ(*(header + 1), "[ 2]   1    ");

  TDistExportOptions same = Options(4, 2);
  same.ExportStdErr = true;
  auto small = PairTable(3, [](int i, int j) { return 0.5 * i + 0.25 * j; });
  std::vector<std::string> s = small->ExportMatrix(same);
  // Field width 4 (standard errors up to 0.125 keep one integer place); cells 2 * 4 + 3 wide.
  const auto row2 = std::find(s.begin(), s.end(), "[2]  0.50 [0.05] " + std::string(12, ' '));
  EXPECT_NE(row2, s.end()) << "same-cell layout";
  // Distances now fill the lower left and bracketed standard errors the upper right, with a blank
  // diagonal. The error of pair (2, 1) is exactly 0.125, a tie that rounds to the even 0.12.
  same.OppositeSides = true;
  s = small->ExportMatrix(same);
  EXPECT_NE(std::find(s.begin(), s.end(), "[1]  " + std::string(7, ' ') + "[0.05 ][0.10 ]"), s.end()) << "opposite";
  EXPECT_NE(std::find(s.begin(), s.end(), "[2]   0.50  " + std::string(7, ' ') + "[0.12 ]"), s.end()) << "opposite";
  EXPECT_NE(std::find(s.begin(), s.end(), "[3]   1.00   1.25  " + std::string(7, ' ')), s.end()) << "opposite";
}

TEST(DisplayMatrixExport, PairsFollowTheShownOrderAndOneRowWritesNoBlock) {
  auto d = PairTable(3, [](int i, int j) { return 0.1 * i + 0.01 * j; });
  d->SortRows(false);  // A B C = stored 2 1 0
  TDistExportOptions o = Options(4, 2);
  o.IsColumnFormat = true;
  const std::vector<std::string> lines = d->ExportMatrix(o);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "Species 1 Species 2 Distance");
  // The first two shown rows are stored taxa 2 and 1, so the line carries 0.2 + 0.01 = 0.21. The
  // name is padded to the width of its header.
  EXPECT_EQ(lines[3], "taxonA    taxonB    0.21");

  // A single taxon has no pairs. Its name line starts with "[1]", so counting lines that start
  // with "[ " finds just matrix headers, of which there must be none.
  auto one = std::make_unique<TD_DisplayMatrix>();
  one->SetDistType(gdPairwise);
  one->SetDistMatrix(CreateDistanceMatrix(1, false));
  one->SetNoOfTaxa(1);
  one->SetTaxonName(0, "x");
  one->Initialize();
  const std::vector<std::string> alone = one->ExportMatrix(Options(4, 2));
  EXPECT_EQ(std::count_if(alone.begin(), alone.end(), [](const std::string& l) { return l.rfind("[ ", 0) == 0; }), 0);
}

TEST(DisplayMatrixExport, ColumnExportOfAWithinTable) {
  TD_DisplayMatrix d;
  d.SetDistType(gdWithinGroupMean);
  d.SetNoOfGps(2);
  d.SetItemName(0, "north");
  d.SetItemName(1, "s");
  // A within-group table holds one value per group instead of a matrix. The second group is
  // invalid in both arrays, so both of its columns show "n/c".
  d.SetDistArray({0.125, InvalidDistance});
  d.SetStdErrArray({0.0125, InvalidDistance});
  d.Initialize();
  EXPECT_EQ(d.GetNoOfCols(), 2);
  EXPECT_EQ(d.GetColumnHeader(0), "");
  TDistExportOptions o = Options(4, 3);
  o.ExportStdErr = true;
  const std::vector<std::string> lines = d.ExportMatrix(o);
  ASSERT_GE(lines.size(), 4u);
  // Field width 6: standard errors below 0.1 take two integer places.
  EXPECT_EQ(lines[2], "north   0.125  0.013");
  EXPECT_EQ(lines[3], "s      n/c    n/c   ");
}

// ---- the window's commands ----

TEST(DisplayMatrixCommands, SetupOfEachKindOfTable) {
  struct TCase {
    int Taxa;
    bool Groups, Test;
    bool Own, Average, GroupItems, GroupAverages;
  };
  // Two taxa make a single pair, so neither the own format nor averages are offered. A test table
  // keeps its group averages but loses the general average menu.
  const std::vector<TCase> cases = {
      {2, false, false, false, false, false, false},
      {3, false, false, true, true, false, false},
      {6, true, false, true, true, true, true},
      {6, true, true, true, false, true, true},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> groups;
    // The condition on c.Groups leaves the list empty for ungrouped tables; otherwise six taxa
    // alternate between y and x, three in each group.
    for (int i = 0; i < c.Taxa && c.Groups; ++i) groups.push_back(i % 2 ? "x" : "y");
    auto d = PairTable(c.Taxa, [](int i, int j) { return 0.02 * i + 0.001 * j; }, groups);
    d->SetIsTest(c.Test);
    d->SetValueName(c.Test ? "Prob" : "d");
    const TDisplayMatrixSetup s = DisplayMatrixSetup(*d);
    const std::string what = std::to_string(c.Taxa) + (c.Groups ? " groups" : "") + (c.Test ? " test" : "");
    EXPECT_EQ(s.OwnExportShown, c.Own) << what;
    EXPECT_EQ(s.AverageMenuVisible, c.Average) << what;
    EXPECT_EQ(s.GroupItemsVisible, c.GroupItems) << what;
    EXPECT_EQ(s.GroupAveragesVisible, c.GroupAverages) << what;
    EXPECT_TRUE(s.PairControlsEnabled) << what;
    EXPECT_EQ(s.LowerLeftHint, c.Test ? "Prob in lower left" : "Distances in lower left") << what;
  }
}

TEST(DisplayMatrixCommands, ExportPageScriptAndReply) {
  // The own format is preselected and, without standard errors, their controls are hidden or
  // removed. With any format allowed and standard errors present, just the precision is set.
  EXPECT_EQ(DistExportPresetScript(desOwn, false, 3),
            "$(\"#dist_export_file_format\").val(\"ORVA\").trigger(\"change\");\r\n"
            "$(\"#std_errors_div\").hide();\r\n$(\"#dist_and_error\").remove();\r\n"
            "$(\"#dist_matrix_precision\").val(\"3\");");
  EXPECT_EQ(DistExportPresetScript(desAny, true, 10), "$(\"#dist_matrix_precision\").val(\"10\");");
  auto d = PairTable(4, [](int i, int j) { return 0.1 * i + j; });
  // The page's reply is read by position: format, layout, side of the distances, place of the
  // standard errors, two flags and the precision as text.
  const TDistExportOptions o =
      DistExportOptionsFromReply(*d, {"CSV (Comma Separated Values)", "column", "upper_right", "opposite_sides", "true", "true", "6"});
  EXPECT_EQ(o.OutputFormat, ofCsv);
  EXPECT_TRUE(o.IsColumnFormat);
  EXPECT_FALSE(o.IsLowerLeft);
  EXPECT_TRUE(o.OppositeSides);
  EXPECT_TRUE(o.ExportStdErr);
  EXPECT_EQ(o.Precision, 6);
  EXPECT_FALSE(o.AllowNegative);
  EXPECT_THROW(DistExportOptionsFromReply(*d, {"RENDER_PROCESS_ERROR"}), EOrvaError);
  // This reply has all seven fields, but its precision is not a number.
  EXPECT_THROW(DistExportOptionsFromReply(*d, {"Text", "matrix", "", "", "", "false", "x"}), EOrvaError);
}

TEST(DisplayMatrixCommands, MessagesAndDescription) {
  auto d = PairTable(3, [](int i, int j) { return 0.25 * i + 0.25 * j; });
  EXPECT_EQ(OverallAverageMessage(*d, 3), "The overall average is 0.500");
  auto none = PairTable(3, [](int, int) { return InvalidDistance; });
  EXPECT_EQ(OverallAverageMessage(*none, 3), "The overall average is n/c");
  d->SetDescription({"  Model/Method = p-distance[fsBold]", "plain"});
  EXPECT_EQ(DescriptionLines(*d), (std::vector<std::string>{"Model/Method = p-distance", "plain"}));
  int asked = 0;
  // Rows 1 to 16 are invalid, 136 pairs in all. The first portion ends with row 14 at 105 and
  // raises the question; the second brings the other 31 and finishes, so it is asked once.
  auto many = PairTable(20, [](int i, int) { return i < 17 ? InvalidDistance : 0.1; });  // 136 invalid
  const std::vector<std::string> list = InvalidPairsList(*many, [&asked](const std::string& q) {
    ++asked;
    EXPECT_EQ(q, "Already found 105 pairs. Would you like to see more?");
    return true;
  });
  EXPECT_EQ(asked, 1);
  // Besides the pairs, the list has one count line for each of the 17 taxa, 0 to 16, that take
  // part in an invalid pair.
  EXPECT_EQ(list.size(), 136u + 17u);
  EXPECT_THROW(GroupAverageTable(*d, "Something else"), EOrvaError);
}

// A minimal exporter: one sheet of two rows.
class TTwoRows final : public TMatrixExport {
 public:
  void BuildWorkbook(bool OutputEnabled) override {
    FWriter = std::make_unique<TExcelWrite>("Test");
    // Output is on while the row is filled and takes the caller's setting only afterwards, so
    // BuildWorkbook(false) still leaves a filled workbook to save.
    FWriter->SetOutputEnabled(true);
    FWriter->Add("a");
    FWriter->Add(1.5);
    FWriter->WriteRow(0);
    FWriter->SetOutputEnabled(OutputEnabled);
  }
  std::string GetDefaultFileName() const override { return "two_rows"; }
};

TEST(MatrixExport, WithoutOutputTheCsvCopyGoesBesideTheWorkbook) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orva_matrix_export_test";
  std::filesystem::create_directories(dir);
  TTwoRows e;
  e.BuildWorkbook(false);
  std::string name = (dir / "result.xlsx").string();
  e.SaveExport(9, name);
  std::ifstream xlsx(dir / "result.xlsx", std::ios::binary);
  std::string magic(2, ' ');
  xlsx.read(magic.data(), 2);
  // An xlsx file is a ZIP archive, which starts with the letters PK; CSV text written under this
  // name would not.
  EXPECT_EQ(magic, "PK") << "the workbook stays a workbook";
  EXPECT_TRUE(std::filesystem::exists(dir / "result.csv"));
  TTwoRows copy;
  e.Text = "kept";
  e.SetCaptionLines({"caption"});
  copy.Assign(e);
  EXPECT_EQ(copy.Text, "kept");
  // Checked with ASSERT because the next line dereferences the pointer.
  ASSERT_NE(copy.CaptionLines(), nullptr);
  EXPECT_EQ(*copy.CaptionLines(), std::vector<std::string>{"caption"});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orva
