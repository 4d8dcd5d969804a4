// The parsimony ancestral-state export: its text lines, its workbook rows and formats, and the
// export types it refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "core/spreadsheet/MWorkbook.h"
#include "dispatch/MAncStatesExport.h"
#include "engines/parsimony/MComputeParsimInfo.h"
#include "tests/core/FakeResultWindows.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// Checks how the parsimony ancestral-state export lays out its results as text and as a workbook.
// Site codes are bit sets: a base is one bit, A and G together show as "AG", and N has the four
// bits of a missing base. TFixture turns a list of site columns into one row for each taxon, loads
// a four-taxon tree, hands both to the engine and fills the node header. Each test then builds an
// exporter over 4 taxa and 7 nodes and compares its output cell by cell or line by line.
constexpr std::uint32_t A = 1, T = 2, C = 4, G = 8, N = 15;

// ((Mus musculus,b),(c,d)) over the given columns of site codes; nodes 0-3 are the taxa.
struct TFixture {
  std::vector<std::string> Names{"Mus musculus", "b", "c", "d"};
  // Four empty rows, one for each taxon. The number is a count here, since it cannot convert
  // implicitly to a row.
  std::vector<std::vector<std::uint32_t>> Seqs{4};
  TTreeList List;
  TComputeParsimInfo Engine;
  TAncStatesExportHeader Header{7};

  explicit TFixture(const std::vector<std::array<std::uint32_t, 4>>& sites) {
    for (const auto& s : sites)
      for (int i = 0; i < 4; ++i) Seqs[i].push_back(s[i]);
    // An underscore in an unquoted Newick label stands for a blank, so Mus_musculus matches the
    // first name.
    EXPECT_TRUE(List.ImportFromNewick("((Mus_musculus,b),(c,d));", &Names));
    Engine.SetIsNucData(true);
    Engine.NoOfSites = static_cast<int>(sites.size());
    Engine.SetSeqs(&Seqs);
    Engine.SetTreeData(*List.Items(0));
    const TTreeData& t = *List.Items(0);
    for (int i = 0; i < 7; ++i) {
      auto& e = Header.Items(i);
      e.SetNodeLabel(i < 4 ? Names[i] : "node " + std::to_string(i + 1));
      // Internal nodes 4 to 6 have their descendants at entries 0 to 2 of the node array.
      // Descendants are written counted from 1, in step with the labels: node 6 is "node 7". Taxa
      // have none and get a dash.
      e.SetDes1(i < 4 ? "-" : std::to_string(t.NodeArray()[i - 4].des1 + 1));
      e.SetDes2(i < 4 ? "-" : std::to_string(t.NodeArray()[i - 4].des2 + 1));
    }
  }
};

TEST(AncStatesExport, TextLinesWithFewSites) {
  TFixture f({{A, G, A, G}, {C, C, C, T}, {A, N, A, A}});
  TParsimonyAncestralStatesExporter x(f.Engine, f.Header, 4, 7);
  x.DataFileName = "/data/woodmouse.fas";
  x.Newick = "((a,b),(c,d));";
  const std::vector<std::string> lines = x.BuildTextLines();
  // Six heading lines, the column header, seven nodes and a closing blank line: 6 + 1 + 7 + 1 =
  // 15.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"Ancestral States For All Sites", "Filename: woodmouse.fas", "No of Taxa: 4",
                                      "No of Sites: 3", "Newick: ((a,b),(c,d));", " "}));
  // widths: index 9, label 12 + 4, site max(1, 2) + 4
  EXPECT_EQ(lines[6], "Index    Label           Des_1    Des_2    1     2     3     ");
  EXPECT_EQ(lines[7], "0        Mus_musculus    -        -        A     C     A     ");
  // a missing leaf takes its final set from above
  EXPECT_EQ(lines[8], "1        b               -        -        G     C     A     ");
  const std::string& root = lines[13];
  EXPECT_EQ(root.substr(0, 25), "6        node_7          ");
  // The site columns start at 43: 9 for the index, 16 for the label and 9 for each of the two
  // descendants.
  EXPECT_EQ(root.substr(43), "AG    C     A     ");
  EXPECT_EQ(lines.back(), " ");
}

TEST(AncStatesExport, WorkbookBlocksOfSixtySites) {
  // 130 sites make blocks of 60, 60 and 10. Only the first site is changed below, so that the root
  // has an ambiguous state to show.
  std::vector<std::array<std::uint32_t, 4>> sites(130, {A, A, C, C});
  sites[0] = {A, G, A, G};
  TFixture f(sites);
  TParsimonyAncestralStatesExporter x(f.Engine, f.Header, 4, 7);
  TExcelWrite w("Ancestral States");
  w.SetOutputEnabled(true);
  x.BuildWorkbook(w);
  const TWorkbook& book = w.Workbook();
  const TWorksheet& ws = book.Worksheet(0);
  // Ranges read as first row, first column, last row, last column. The sites start at column 4, so
  // a full block of 60 ends at column 63.
  EXPECT_EQ(ws.Merges(), (std::vector<TCellRange>{{0, 0, 0, 59}, {1, 4, 1, 63}}));
  EXPECT_EQ(ws.FindCell(0, 0)->Text, "Inferred Ancestral States");
  EXPECT_TRUE(book.StyleOf(*ws.FindCell(0, 0)).Bold);
  EXPECT_EQ(ws.FindCell(1, 4)->Text, "Site No.");
  // header rows at 2, 11 and 20 (each block: header, 7 nodes, an empty row)
  for (int r : {2, 11, 20}) {
    EXPECT_EQ(ws.FindCell(r, 0)->Text, "Index") << r;
    EXPECT_EQ(ws.FindCell(r, 3)->Text, "Des 2");
    const TCellStyle& s = book.StyleOf(*ws.FindCell(r, 4));
    EXPECT_EQ(s.Background, 0xFFFF99u);
    EXPECT_EQ(s.Borders, bsTop | bsBottom);
    EXPECT_EQ(book.StyleOf(*ws.FindCell(r, 3)).Borders, bsTop | bsBottom | bsRight);
  }
  EXPECT_EQ(ws.FindCell(2, 4)->Number, 1);
  // A site's number is 60 for each block before it plus its column less 3: 60 + 63 - 3 = 120 here,
  // and 120 + 13 - 3 = 130 in the last block.
  EXPECT_EQ(ws.FindCell(11, 63)->Number, 120);
  EXPECT_EQ(ws.FindCell(20, 13)->Number, 130);
  EXPECT_EQ(ws.FindCell(20, 14), nullptr);
  // the node rows: index a number, the label as given, whole-number descendants numbers
  EXPECT_EQ(ws.FindCell(3, 1)->Text, "Mus musculus");
  EXPECT_EQ(ws.FindCell(3, 0)->Kind, ckNumber);
  EXPECT_EQ(ws.FindCell(3, 2)->Kind, ckText);
  // Row 9 is the root, the seventh node after the header in row 2. Its descendants are numbers,
  // while the dash of a taxon in row 3 stays text.
  EXPECT_EQ(ws.FindCell(9, 2)->Kind, ckNumber);
  EXPECT_EQ(ws.FindCell(9, 4)->Text, "AG");
  EXPECT_EQ(book.StyleOf(*ws.FindCell(9, 3)).Borders, bsRight);
  EXPECT_EQ(book.StyleOf(*ws.FindCell(9, 4)).HorzAlign, haCentre);
}

TEST(AncStatesExport, FewSitesSpanTheirColumnsAndBadTypesAreRefused) {
  TFixture f({{A, G, A, G}, {C, C, C, T}, {A, A, A, A}});
  TParsimonyAncestralStatesExporter x(f.Engine, f.Header, 4, 7);
  TExcelWrite w("Ancestral States");
  w.SetOutputEnabled(true);
  x.BuildWorkbook(w);
  // With three sites both merges shrink to three columns, 0 to 2 and 4 to 6, instead of covering a
  // full block of 60.
  EXPECT_EQ(w.Workbook().Worksheet(0).Merges(), (std::vector<TCellRange>{{0, 0, 0, 2}, {1, 4, 1, 6}}));
  for (int type : {0, 1, 10}) {
    try {
      x.Export(type, "unused.txt");
      ADD_FAILURE() << type;
    } catch (const EOrvaError& e) {
      EXPECT_STREQ(e.what(), "Invalid export type for ancestral states");
    }
  }
  testing::FakeResultWindows windows;
  EXPECT_TRUE(x.Export(2, ""));
}

}  // namespace
}  // namespace orva
