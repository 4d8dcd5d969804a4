// The distance data viewer without its window: the display state and its session record, the
// cell texts, the width and precision rules, the used-flag click, the means and the export reply.
#include <gtest/gtest.h>

#include <cstring>

#include "core/EOrvaError.h"
#include "core/MEnumNames.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputDistData.h"
#include "data/MDataSession.h"
#include "data/MOtuInfo.h"
#include "dispatch/MD_DisplayMatrix.h"
#include "dispatch/MVS_DistDataExplorer.h"
#include "dispatch/MVS_DistDataExplorerSession.h"
#include "tests/data/DistDataFixture.h"

namespace orva {
namespace {

using testing::MakeDistData;

// The list is indexed by taxon id and starts empty. An id past its end has no stored order, so the
// id itself is returned, here 7.
TEST(DistDataExplorerState, TaxonOrderGrowsWithZerosAndFallsBackToTheId) {
  TVS_DistDataExplorer s;
  EXPECT_EQ(s.GetTaxonOrder(7), 7);
  // Writing index 5 into an empty list extends it to six entries, with zeros in 0 to 4. Those
  // fillers count as stored values: taxon 2 then reads 0 rather than its id, while taxon 6, one
  // past the end, still reads 6.
  s.SetTaxonOrder(5, 42);
  EXPECT_EQ(s.TaxonOrder, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 42}));
  EXPECT_EQ(s.GetTaxonOrder(5), 42);
  EXPECT_EQ(s.GetTaxonOrder(2), 0);
  EXPECT_EQ(s.GetTaxonOrder(6), 6);
  s.SetTaxonOrder(-1, 9);  // no entry for a taxon that does not exist
  EXPECT_EQ(s.TaxonOrder.size(), 6u);
  // The data layer's seam reads and writes the same list; so do the plain records.
  IDistDisplayState& seam = s;
  seam.SetDisplayPosition(1, 3);
  EXPECT_EQ(seam.GetDisplayPosition(1), 3);
  TPlainDistDisplayState plain;
  plain.SetDisplayPosition(2, 8);
  EXPECT_EQ(plain.DisplayOrder, (std::vector<std::int32_t>{0, 0, 8}));
  TPlainSeqDisplayState seq;
  seq.SetDisplayPosition(0, 4);
  EXPECT_EQ(seq.GetDisplayPosition(0), 4);
}

TEST(DistDataExplorerState, CellTextsAsDrawn) {
  struct TCase {
    double Value;
    int Precision;
    const char* Text;
  };
  // Exact binary halves round to the even neighbour at precision 0 and wherever they are ties.
  const TCase cases[] = {{0.125, 0, "0 "},  {2.5, 0, "2 "},      {3.5, 0, "4 "},         {0.5, 0, "0 "},
                         {1.5, 0, "2 "},    {0.125, 2, "0.12 "}, {0.375, 2, "0.38 "},    {1.23456789, 4, "1.2346 "},
                         {0.1, 10, "0.1000000000 "}, {123.4, 1, "123.4 "}, {0, 3, "0.000 "}};
  // Every text carries one trailing space. Ties are judged on the exact binary value: 0.125 at two
  // decimals is 12.5 hundredths and goes down to the even 12, while 0.375 is 37.5 hundredths and
  // goes up to the even 38.
  for (const TCase& c : cases) EXPECT_EQ(DistValueText(c.Value, c.Precision), c.Text) << c.Value << " " << c.Precision;

  // Row i lists the distances to the taxa before it, so c has -1 to a and 1.5 to b. A stored -1
  // stands for a distance that was not computed and is drawn as n/c.
  auto d = MakeDistData({{"a", ""}, {"b", "G1"}, {"c", ""}}, {{}, {0.25}, {-1, 1.5}});
  bool missing = false;
  // Row and column count from 1, so (2, 1) is the pair b and a.
  EXPECT_EQ(DistCellText(*d, 2, 1, 4, missing), "0.2500 ");
  EXPECT_FALSE(missing);
  EXPECT_EQ(DistCellText(*d, 3, 1, 4, missing), "n/c");
  EXPECT_TRUE(missing);
  // Only cells below the diagonal hold text. The diagonal and the upper half are empty, which is a
  // different result from the n/c of a missing distance.
  for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 3}, {3, 3}}) EXPECT_EQ(DistCellText(*d, r, c, 4, missing), "") << r << c;
  // Names: numbered, with braces only for a group; without group names the name alone.
  EXPECT_EQ(DistNameCellText(*d, 1, true), "1. a");
  EXPECT_EQ(DistNameCellText(*d, 2, true), "2. b {G1}");
  EXPECT_EQ(DistNameCellText(*d, 2, false), "b");
  EXPECT_EQ(DistCellStatusText(*d, 3, 2), "c-b");
}

TEST(DistDataExplorerState, WidthsAndPrecisionSteps) {
  // One pixel per character keeps the arithmetic visible.
  const TTextWidth chars = [](const std::string& s) { return static_cast<int>(s.size()); };
  // The fourth taxon is unused and has the longest group name, 12 characters, so a measurement
  // that forgot to skip unused taxa would give 12 for the groups instead of 8.
  auto d = MakeDistData({{"alpha", "GroupOne"}, {"be", ""}, {"gamma_longest", "G"}, {"x", "Unused group", false}},
                 {{}, {1}, {2, 3}, {4, 5, 6}});
  int names = 0, groups = 0;
  MeasureNameWidths(*d, chars, names, groups);
  EXPECT_EQ(names, 13 + 3);  // the widest used name and "4. "
  EXPECT_EQ(groups, 8);      // the unused taxon's group does not count
  // With group names shown the width is 16 + 16 + 4 + 8 + 3 = 47. Without them the group width and
  // the 3 drop out together, leaving 36.
  EXPECT_EQ(NameColumnWidth(names, groups, 16, 3, true), 16 + 16 + 4 + 8 + 3);
  EXPECT_EQ(NameColumnWidth(names, groups, 16, 3, false), 16 + 16 + 4);

  struct TIntCase {
    double Largest;
    int Width;
  };
  // The width is the number of digits before the decimal point times the digit width of 7. So 9.99
  // still needs one digit, 10 needs two, 12345 needs five (35), and 0 counts as one digit.
  for (const TIntCase& c : {TIntCase{0, 7}, {9.99, 7}, {10, 14}, {99.9, 14}, {150, 21}, {12345, 35}})
    EXPECT_EQ(IntegerPartWidthOf(c.Largest, 7), c.Width) << c.Largest;

  // A text 40 wide asks for 50, ten more than itself. The column takes the larger of that and its
  // present width, so 15 becomes 50 but 60 stays.
  EXPECT_EQ(GrownColumnWidth(15, 40), 50);
  EXPECT_EQ(GrownColumnWidth(60, 40), 60);  // columns only grow until the precision is lowered
  EXPECT_EQ(GrownColumnWidth(kShrunkColumnWidth, 2), kShrunkColumnWidth);

  TVS_DistDataExplorer s;
  s.Precision = 1;
  // The return value tells whether the precision changed. At either end of 0..10 the call returns
  // false and leaves the value alone.
  EXPECT_TRUE(DecreaseDistPrecision(s));
  EXPECT_EQ(s.Precision, 0);
  EXPECT_FALSE(DecreaseDistPrecision(s));
  EXPECT_EQ(s.Precision, 0);
  s.Precision = 10;
  EXPECT_FALSE(IncreaseDistPrecision(s));
  EXPECT_EQ(s.Precision, 10);

  struct TActionCase {
    int Precision;
    bool Dec, Inc;
  };
  // The enabled flags must agree with the step functions: decreasing is off at 0, increasing is
  // off at 10, and both are on in between.
  for (const TActionCase& c : {TActionCase{0, false, true}, {4, true, true}, {10, true, false}}) {
    s.Precision = c.Precision;
    const TDistViewerActionState a = DistViewerActions(s);
    EXPECT_EQ(a.DecPrecisionEnabled, c.Dec) << c.Precision;
    EXPECT_EQ(a.IncPrecisionEnabled, c.Inc) << c.Precision;
  }
}

TEST(DistDataExplorerState, UsedFlagKeepsTwoTaxaAndTheListFollows) {
  TDistExplorerSessions sessions;
  TVS_DistDataExplorer& s = sessions.NewState();
  auto d = MakeDistData({{"a", ""}, {"b", ""}, {"c", "", false}}, {{}, {1}, {2, 3}});
  // Both edges belong to the box, so for a size of 16 the coordinates 0 to 16 hit and 17 misses.
  EXPECT_TRUE(InBitmapBox(0, 0, 16, 16));
  EXPECT_TRUE(InBitmapBox(16, 16, 16, 16));
  EXPECT_FALSE(InBitmapBox(17, 3, 16, 16));
  EXPECT_FALSE(InBitmapBox(-1, 3, 16, 16));
  bool refused = false;
  // Only a and b are used, so unticking a would leave a single taxon. The click is refused,
  // reported through the last argument, and the flag stays set. The row counts from 1, so row 1 is
  // Otu(0).
  EXPECT_FALSE(ToggleTaxonUsed(*d, s, 1, refused));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(d->OtuInfos->Otu(0)->IsUsed);
  EXPECT_TRUE(ToggleTaxonUsed(*d, s, 3, refused));  // ticking an unused taxon is always allowed
  EXPECT_FALSE(refused);
  EXPECT_TRUE(d->OtuInfos->Otu(2)->IsUsed);
  EXPECT_EQ(s.NoOfUsedTaxa, 3);
  EXPECT_FALSE(d->OtuInfos->IsModified);
  // Only used taxa shown: an untick drops the row.
  s.SetShowOnlySelected(true);
  // Three taxa are used by now, so unticking a leaves two and is accepted. The displayed list is
  // rebuilt at once, which moves b to position 0.
  EXPECT_TRUE(ToggleTaxonUsed(*d, s, 1, refused));
  EXPECT_EQ(d->DispTaxaList->Count(), 2);
  EXPECT_EQ(d->GetDisplayedTaxonName(0), "b");
  // Without the change flag nothing is applied.
  EXPECT_FALSE(ApplyDistOtuChanges(*d, s));
}

TEST(DistDataExplorerState, OverallAndGroupMeans) {
  auto d = MakeDistData({{"a", "X"}, {"b", "X"}, {"c", "Y"}, {"d", "Y"}}, {{}, {0.1}, {0.5, 0.7}, {0.9, 1.1, 0.3}});
  // (0.1 + 0.5 + 0.7 + 0.9 + 1.1 + 0.3) / 6 = 0.6
  EXPECT_EQ(DistOverallAverageText(*d, 4), "The overall average is 0.6000");
  // The mean 0.6 is rounded, not cut off, at precision 0, and this text has no trailing space,
  // unlike the cell texts.
  EXPECT_EQ(DistOverallAverageText(*d, 0), "The overall average is 1");
  // The only pair is missing, so there is nothing to average and the text says n/c instead of
  // dividing by zero.
  auto none = MakeDistData({{"a", ""}, {"b", ""}}, {{}, {-1}});
  EXPECT_EQ(DistOverallAverageText(*none, 3), "The overall average is n/c");

  // 'T' asks for the means within groups: X has the single pair a-b (0.1) and Y the single pair
  // c-d (0.3). GetValue counts groups from 1, GetRowName from 0.
  const TGroupAverageTable within = InputDistGroupAverageTable(*d, 'T');
  EXPECT_EQ(within.Data->GetNoOfGps(), 2);
  EXPECT_EQ(within.Data->GetRowName(0), "X");
  EXPECT_EQ(within.Data->Title(), "Average distances from Input distance data");
  EXPECT_EQ(within.Data->Description(), (std::vector<std::string>{"Input data was averaged"}));
  bool se = false, invalid = false;
  EXPECT_NEAR(within.Data->GetValue(1, 1, se, invalid), 0.1, 1e-12);
  EXPECT_NEAR(within.Data->GetValue(2, 1, se, invalid), 0.3, 1e-12);
  // 'U' asks for the means between groups, here over the four pairs that cross X and Y: 3.2 / 4 =
  // 0.8.
  const TGroupAverageTable between = InputDistGroupAverageTable(*d, 'U');
  EXPECT_NEAR(between.Data->GetValue(2, 1, se, invalid), (0.5 + 0.7 + 0.9 + 1.1) / 4, 1e-12);
  // 'V' gives the net mean: the between-group mean less the average of the two within-group means,
  // 0.8 - (0.1 + 0.3) / 2 = 0.6.
  const TGroupAverageTable net = InputDistGroupAverageTable(*d, 'V');
  EXPECT_NEAR(net.Data->GetValue(2, 1, se, invalid), 0.8 - 0.2, 1e-12);

  // Taxon c has no group and does not form one of its own, so X is the only group and a comparison
  // between groups is refused.
  auto oneGroup = MakeDistData({{"a", "X"}, {"b", "X"}, {"c", ""}}, {{}, {1}, {2, 3}});
  try {
    InputDistGroupAverageTable(*oneGroup, 'U');
    ADD_FAILURE() << "one group gave between-group means";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "At least two groups must be defined and selected.");
  }
  EXPECT_THROW(InputDistGroupAverageTable(*d, 'Q'), EOrvaError);
}

TEST(DistDataExplorerState, ExportPageScriptAndReply) {
  const std::string script = DistDataExportScript(desCsv, 3);
  EXPECT_NE(script.find("$(\"#dist_export_file_format\").val(\"CSV (Comma Separated Values)\").trigger(\"change\");"),
            std::string::npos);
  EXPECT_NE(script.find("$(\"#std_errors_div\").hide();"), std::string::npos);
  EXPECT_NE(script.find("$(\"#dist_and_error\").remove();"), std::string::npos);
  EXPECT_NE(script.find("$(\"#dist_matrix_precision\").val(\"3\");"), std::string::npos);
  // desAny names no particular format, so the script leaves the page's format choice untouched.
  EXPECT_EQ(DistDataExportScript(desAny, 3).find("dist_export_file_format"), std::string::npos);

  // The reply is read by position: file format, layout, triangle, side of the errors, a field left
  // empty here, the standard error flag and the precision. A change of the order on the page must
  // be matched in the reader.
  const TDistExportOptions o =
      DistDataExportOptionsFromReply({"CSV (Comma Separated Values)", "column", "upper_right", "opposite_sides", "", "False", "7"});
  EXPECT_EQ(o.OutputFormat, ofCsv);
  EXPECT_TRUE(o.IsColumnFormat);
  EXPECT_FALSE(o.IsLowerLeft);
  EXPECT_TRUE(o.OppositeSides);
  EXPECT_FALSE(o.ExportStdErr);
  EXPECT_EQ(o.Precision, 7);
  EXPECT_FALSE(o.AllowNegative);
  const TDistExportOptions m = DistDataExportOptionsFromReply({"Text", "MATRIX", "lower_left", "same", "", "true", "0"});
  EXPECT_FALSE(m.IsColumnFormat);
  EXPECT_TRUE(m.IsLowerLeft);
  EXPECT_TRUE(m.ExportStdErr);

  struct TBad {
    std::vector<std::string> Reply;
    const char* Says;
  };
  // An error text from the page can arrive in the place of the format and must reach the user
  // unchanged. The other replies each spoil one field, and the message has to quote or name what
  // was wrong.
  const TBad bad[] = {
      {{"RENDER_PROCESS_ERROR: page gone", "matrix", "", "", "", "true", "4"}, "RENDER_PROCESS_ERROR: page gone"},
      {{"Text", "matrix", "", "", "", "true", "4.5"}, "precision \"4.5\""},
      {{"Text", "matrix", "", "", "", "yes", "4"}, "\"yes\" is not a valid Boolean value"},
      {{"Lotus", "matrix", "", "", "", "true", "4"}, "unknown file format"},
  };
  for (const TBad& b : bad) {
    try {
      DistDataExportOptionsFromReply(b.Reply);
      ADD_FAILURE() << b.Says;
    } catch (const EOrvaError& e) {
      EXPECT_NE(e.Message().find(b.Says), std::string::npos) << e.Message();
    }
  }
}

// Where the font name's length field stands in a distance session of State.
std::size_t FontLengthOffset(const std::string& bytes, const std::string& fontName) {
  // The length is a 4-byte integer directly before the characters. When the name is not found,
  // npos is handed on for the caller to check.
  const std::size_t at = bytes.rfind(fontName);
  return at == std::string::npos ? at : at - 4;
}

TEST(DistDataExplorerState, SessionRecordRoundTripAndAFontNameTooLong) {
  auto d = MakeDistData({{"a", "G"}, {"b", ""}, {"c", ""}}, {{}, {0.5}, {1.5, 2.5}});
  TDistExplorerSessions sessions;
  TVS_DistDataExplorer& s = sessions.NewState();
  // NewState also installs the state as the display state that the data layer sees.
  EXPECT_EQ(InstalledDistDisplayState(), &s);
  s.SetShowOnlySelected(true);
  s.DispGroupNames = true;
  s.Precision = 7;
  s.IntegerPartWidth = 21;
  s.Font = TFontSpec{"Liberation Serif", 0, 0, 14};
  // The record's fields have neutral names: SecondFlag carries DispGroupNames, Value1 the
  // precision and Value2 the integer part width.
  const TDistSessionDisplay record = sessions.DistExplorerState();
  EXPECT_TRUE(record.ShowOnlySelected);
  EXPECT_TRUE(record.SecondFlag);
  EXPECT_EQ(record.Value1, 7);
  EXPECT_EQ(record.Value2, 21);
  const std::string bytes = DistDataSessionBytes(*d, "t", "", record);
  TDataSession read = ParseDataSession(bytes);
  ASSERT_TRUE(read.DistData);
  EXPECT_EQ(read.DistDisplay, record);
  // Read back into a fresh state through the session entries.
  sessions.PrepareDistExplorer(read.DistDisplay);
  TVS_DistDataExplorer& back = *sessions.State();
  EXPECT_TRUE(back.ShowOnlySelected());
  EXPECT_TRUE(back.DispGroupNames);
  EXPECT_EQ(back.Precision, 7);
  EXPECT_EQ(back.IntegerPartWidth, 21);
  EXPECT_EQ(back.Font.Name, "Liberation Serif");
  EXPECT_EQ(back.Font.Size, 14);
  EXPECT_TRUE(back.FontFromSession);
  // A precision outside 0..10 is not taken (the viewer then starts as for new data).
  TDistSessionDisplay odd = record;
  // The rejected 99 leaves -1, not the 7 held before, so an invalid record cannot pass for an
  // earlier setting.
  odd.Value1 = 99;
  back.FromSession(odd);
  EXPECT_EQ(back.Precision, -1);

  std::string damaged = bytes;
  const std::size_t at = FontLengthOffset(damaged, "Liberation Serif");
  ASSERT_NE(at, std::string::npos);
  // This length is far beyond the end of the data and just 16 short of overflowing a signed 32-bit
  // integer, so adding it to an offset in that type could wrap. The reader must throw instead of
  // trying to read that much.
  const std::int32_t huge = 0x7FFFFFF0;
  // The bytes are copied because the offset within the string need not be aligned for an integer.
  std::memcpy(&damaged[at], &huge, 4);
  EXPECT_THROW(ParseDataSession(damaged), EOrvaError);
  // Dropping the state must also clear the installed pointer, or the data layer would keep one to
  // a state that is gone.
  sessions.DropState();
  EXPECT_EQ(InstalledDistDisplayState(), nullptr);
}

}  // namespace
}  // namespace orva
