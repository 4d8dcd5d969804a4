/*
 * Runs a TReltimeComputer on small trees with known heights and compares its node tables, Newick
 * and NEXUS text, session record and workbook with expected values. TFixture supplies the trees,
 * and its Run takes a computer through one of three kinds of run, so tests can loop over kinds 0
 * to 2. Calibrate is applied after the relative times have been computed, because it turns those
 * heights into dates. In the fixture tips have ids 0 to 4 and internal nodes 5 to 8, while printed
 * ids are one higher, so a printed id equals its row in the table. The developer flag and the
 * NEXUS writer factory are shared state, and a test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "engines/timetree/MTimetreeNexus.h"
#include "tests/engines/timetree/TimetreeTestTrees.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

using testing::Newick;
using testing::RandomTree;

// Strict clock, outgroup O: heights (A,B) 1, +C 2, +D 3, root 4; no variances.
constexpr const char* kFixture = "((((A:1,B:1):1,C:2):1,D:3):1,O:4);";

// Switches the global IsDeveloper flag for one scope. The destructor sets it to false rather than
// to its former value, so an inner scope that ends also ends the mode of an outer one.
struct TDeveloperMode {
  explicit TDeveloperMode(bool on) { IsDeveloper = on; }
  ~TDeveloperMode() { IsDeveloper = false; }
};

void Calibrate(TReltimeComputer& c);

// Owns the trees, names and years a test works on. Tree and Dated are filled from the parsed trees
// in the constructor, so the coverage values set here do not touch Named or DatedNamed.
struct TFixture {
  testing::TNamedTree Named = Newick(kFixture, {"O"});
  TTreeData Tree{5, true, false, false};
  // Not ultrametric, so the tips' distances rise with their years.
  testing::TNamedTree DatedNamed = Newick("((((A:1,B:2):1,C:3):1,D:5):1,O:4);", {"O"});
  TTreeData Dated{5, true, false, false};
  // Indexed by tip id, so A is 2000 and O is 1990. In the dated tree A, B, C and D lie 4, 5, 5 and
  // 6 from the root.
  const TDivTimesArray Years{2000, 2001, 2002, 2004, 1990};
  std::vector<std::string> Names;
  TFixture() {
    Tree.Assign(Named.Tree());
    Dated.Assign(DatedNamed.Tree());
    // Coverage is indexed by internal node counted from zero, not by node id: k = 0 is node 5, the
    // parent of A and B, with 12.5%, and k = 3 is the root with 50%.
    for (int k = 0; k < 4; ++k) {
      Tree.SetDataCoverage(k, 0.125 * (k + 1));
      Dated.SetDataCoverage(k, 0.125 * (k + 1));
    }
    Names = Named.List->OTUNames;
  }
  // The node table of a calibrated (0), relative (1) or tip-dated (2) run.
  TNodeTable Run(TReltimeComputer& c, int kind) const {
    TNodeTable table;
    if (kind == 2) {
      // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
      // returns void.
      EXPECT_NE(c.ComputeRelTimeWithSampleTimes(Dated, Years, 20.0), nullptr);
      c.WriteSampleTimesNodeTable(table, Names, Years, nullptr);
      return table;
    }
    c.ComputeRelTimeBLensWithTable(Tree, table, 20.0, nullptr, Names);
    if (kind == 0) {
      Calibrate(c);
      // The relative table written just before is replaced, not extended: a calibrated run still
      // ends with ten lines.
      c.WriteCalibratedNodeTable(table, Names, nullptr, c.UserMinTimes(), c.UserMaxTimes());
    }
    return table;
  }
};

// Node 7 (A,B,C) between 10 and 20, node 8 (the ingroup root) at most 40.
void Calibrate(TReltimeComputer& c) {
  TDivTimesArray mn(9, 0.0), mx(9, 0.0);
  // Entries are indexed by node id, and 0 stands for no bound. Node 6 has height 2, so its bounds
  // allow factors from 10 / 2 = 5 to 20 / 2 = 10. Node 7 has height 3 and allows up to 40 / 3 =
  // 13.3, which does not narrow that range. The middle, 7.5, becomes the factor.
  mn[6] = 10;
  mx[6] = 20;
  mx[7] = 40;
  c.ComputeCalibratedTimes(mn, mx);
}

// The cells of a line, a trailing tab dropped.
std::vector<std::string> Cells(std::string line) {
  // Some rows end in a tab and others do not. Without this step such a row could count one cell
  // more than the header.
  if (!line.empty() && line.back() == '\t') line.pop_back();
  return SplitStrOnChar(line, '\t', false);
}

std::string Lines(const TNodeTable& t) {
  std::string s;
  for (const std::string& l : t) s += l + "\n";
  return s;
}

// Compares whole tables character by character, so a change in width, digits or tabs shows up
// here. With a strict clock and no variances each relative interval shrinks to the height itself.
TEST(TReltimeComputerTables, GoldenRelativeAndCalibratedTables) {
  TFixture f;
  TReltimeComputer c;
  TNodeTable table;
  ASSERT_NE(c.ComputeRelTimeBLensWithTable(f.Tree, table, 20.0, nullptr, f.Names), nullptr);
  EXPECT_EQ(Lines(table),
            "NodeLabel      \tNodeId\t  Des1\t  Des2\t         RelTime\t        CI_Lower\t        CI_Upper\t            Rate\tData Coverage\n"
            "A              \t     1\t     -\t     -\t               -\t               -\t               -\t        1.000000\t            -\n"
            "B              \t     2\t     -\t     -\t               -\t               -\t               -\t        1.000000\t            -\n"
            "C              \t     3\t     -\t     -\t               -\t               -\t               -\t        1.000000\t            -\n"
            "D              \t     4\t     -\t     -\t               -\t               -\t               -\t        1.000000\t            -\n"
            "O              \t     5\t     -\t     -\t               -\t               -\t               -\t        1.000000\t            -\n"
            "-              \t     6\t     1\t     2\t        1.000000\t        1.000000\t        1.000000\t        1.000000\t        12.50%\n"
            "-              \t     7\t     6\t     3\t        2.000000\t        2.000000\t        2.000000\t        1.000000\t        25.00%\n"
            "-              \t     8\t     7\t     4\t        3.000000\t        3.000000\t        3.000000\t        1.000000\t        37.50%\n"
            "-              \t     9\t     8\t     5\t        4.000000\t               -\t               -\t        1.000000\t        50.00%\n");

  // Developer mode, no coverage column: header and internal rows trimmed, leaf rows end in a tab.
  const TDeveloperMode dev(true);
  // This takes effect on the next table written. The heights computed above are kept and only
  // calibrated, so no new relative run is needed.
  c.SetIsBLensOnly(true);
  Calibrate(c);
  // Labels are indexed by internal node. The empty entry 0 and the absent entries 2 and 3 all
  // print as "-", and only node 7 gets a name.
  const std::vector<std::string> labels{"", "ABC"};  // shorter than the internal nodes
  c.WriteCalibratedNodeTable(table, f.Names, &labels, c.UserMinTimes(), c.UserMaxTimes());
  // With the factor 7.5 and its range 5 to 10, node 8 at height 3 gets 22.5 between 15 and 30. The
  // No_Constraint columns are filled only on the side where a bound was given: node 7 has both,
  // node 8 just the upper one. The root joins the outgroup and so has no dates.
  EXPECT_EQ(Lines(table),
            "NodeLabel      \tNodeId\t  Des1\t  Des2\t    Orig_RelTime\t         RelTime\t StdErr(RelTime)\t            BLen\t            Rate\t         DivTime\t        CI_Lower\t        CI_Upper\t CI_Lower_No_Constraint\t CI_Upper_No_Constraint\t         MinTime\t         MaxTime\n"
            "A              \t     1\t     -\t     -\t               -\t               -\t               -\t        1.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\t\n"
            "B              \t     2\t     -\t     -\t               -\t               -\t               -\t        1.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\t\n"
            "C              \t     3\t     -\t     -\t               -\t               -\t               -\t        2.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\t\n"
            "D              \t     4\t     -\t     -\t               -\t               -\t               -\t        3.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\t\n"
            "O              \t     5\t     -\t     -\t               -\t               -\t               -\t        4.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\t\n"
            "-              \t     6\t     1\t     2\t        1.000000\t        1.000000\t        0.000000\t        1.000000\t        1.000000\t        7.500000\t        5.000000\t       10.000000\t                      -\t                      -\t               -\t               -\n"
            "ABC            \t     7\t     6\t     3\t        2.000000\t        2.000000\t        0.000000\t        1.000000\t        1.000000\t       15.000000\t       10.000000\t       20.000000\t              10.000000\t              20.000000\t       10.000000\t       20.000000\n"
            "-              \t     8\t     7\t     4\t        3.000000\t        3.000000\t        0.000000\t        1.000000\t        1.000000\t       22.500000\t       15.000000\t       30.000000\t                      -\t              30.000000\t               -\t       40.000000\n"
            "-              \t     9\t     8\t     5\t        4.000000\t        4.000000\t        0.000000\t        0.000000\t        1.000000\t               -\t               -\t               -\t                      -\t                      -\t               -\t               -\n");
}

// Every kind, with and without coverage, in developer mode and not: one header, the leaf rows,
// the internal rows, "-" in the time cells of the outgroup part, and the trailing-tab rules.
TEST(TReltimeComputerTables, EveryKindKeepsItsColumnsAndTabs) {
  TFixture f;
  for (const bool dev : {false, true})
    for (const bool blensOnly : {false, true})
      for (int kind = 0; kind < 3; ++kind) {
        // Declared inside the innermost loop so that the flag is reset after each combination,
        // even when a failed ASSERT leaves the test early.
        const TDeveloperMode mode(dev);
        TReltimeComputer c;
        c.SetIsBLensOnly(blensOnly);
        const TNodeTable table = f.Run(c, kind);
        SCOPED_TRACE("kind " + std::to_string(kind) + (dev ? " dev" : "") + (blensOnly ? " blens" : ""));
        ASSERT_EQ(table.size(), 10u);
        const std::vector<std::string> header = Cells(table[0]);
        // Columns without and with dev (a fresh tip-dated run has no Orig_RelTime).
        const int expected[3][2] = {{14, 16}, {8, 9}, {11, 12}};
        // The table of counts leaves out the coverage column, which is why one is added back when
        // it is shown. A calibrated developer table thus has 16 columns without coverage and 17
        // with it.
        EXPECT_EQ(static_cast<int>(header.size()), expected[kind][dev] + (blensOnly ? 0 : 1));
        EXPECT_EQ(Trim(header.back()), blensOnly ? (kind == 2 ? "Sample_Time" : kind == 1 ? "Rate" : "MaxTime")
                                                 : "Data Coverage");
        EXPECT_EQ(table[0].find("Orig_RelTime") != std::string::npos, dev && kind == 0);
        EXPECT_EQ(table[0].find("BLen") != std::string::npos, dev);
        for (std::size_t r = 1; r < table.size(); ++r) {
          const bool leaf = r <= 5;
          const bool endsInTab = table[r].back() == '\t';
          // With coverage shown no row ends in a tab. Without it leaf rows do in each kind, and
          // the internal rows of a tip-dated run do as well.
          EXPECT_EQ(endsInTab, blensOnly && (leaf || kind == 2)) << table[r];
          const std::vector<std::string> cells = Cells(table[r]);
          EXPECT_EQ(cells.size(), header.size()) << table[r];
          if (!blensOnly) {
            // Rows 6 to 9 are the internal nodes, so row 6 expects 12.50% and row 9 expects
            // 50.00%. Tips have no coverage of their own.
            EXPECT_EQ(Trim(cells.back()), leaf ? "-" : FormatFixed(12.5 * static_cast<double>(r - 5), 2) + "%");
          }
        }
        // The root row: times "-", RelTime kept.
        const std::vector<std::string> root = Cells(table[9]);
        const std::vector<std::string> ingroup = Cells(table[8]);
        // Columns are found by their header because their positions differ between kinds and
        // modes. Names are compared whole, so StdErr(RelTime) and Orig_RelTime are not taken for
        // RelTime. Row 8, the ingroup root, is the contrast that shows the dashes belong to the
        // outgroup part alone.
        for (std::size_t col = 0; col < header.size() && col < root.size(); ++col) {
          const std::string h = Trim(header[col]);
          if (h == "DivTime" || h == "CI_Lower" || h == "CI_Upper") {
            EXPECT_EQ(Trim(root[col]), "-");
            EXPECT_NE(Trim(ingroup[col]), "-");
          }
          if (h == "RelTime") {
            EXPECT_NE(Trim(root[col]), "-");
          }
        }
      }
}

TEST(TReltimeComputerTables, LabelWidthFollowsTheLongestName) {
  // Pairs of name length and expected column width. A name of 14 still fits the width of 15, from
  // 15 on three characters are added, and a name of 101 is cut to a column of 100.
  const std::pair<int, int> cases[] = {{14, 15}, {15, 18}, {20, 23}, {100, 103}, {101, 100}};
  for (const auto& [length, width] : cases) {
    const std::string name(static_cast<std::size_t>(length), 'x');
    auto t = Newick("((" + name + ":1,B:1):1,C:2);");
    TReltimeComputer c;
    TNodeTable table;
    c.ComputeRelTimeBLensWithTable(t.Tree(), table, 20.0, nullptr, t.List->OTUNames);
    ASSERT_EQ(table.size(), 6u);  // three taxa: one header, three leaves, two internal nodes
    // The first tab marks the end of the label column. Header and first leaf row are both
    // measured, since they have to stay aligned.
    EXPECT_EQ(static_cast<int>(table[0].find('\t')), width) << length;
    EXPECT_EQ(static_cast<int>(table[1].find('\t')), width) << length;
  }
}

TEST(TReltimeComputerTables, CalibrationLabelsNameTheirNodes) {
  TFixture f;
  // Two calibrations: a named one on (A,B,C) with both bounds, and an unnamed one on (A,B) with
  // just a maximum. NodeID is left unset on purpose, as the MRCA call below has to find the nodes
  // from the taxa.
  TCalibrations set;
  for (const auto& [a, b, name, mn, mx] :
       {std::tuple{"A", "C", "abc", 10.0, 20.0}, std::tuple{"A", "B", "", 0.0, 14.0}}) {
    auto c = std::make_unique<TCalibrationTime>();
    c->TaxonA = a;
    c->TaxonB = b;
    c->TaxonAId = f.Named.Taxon(a);
    c->TaxonBId = f.Named.Taxon(b);
    c->NodeName = name;
    c->NoOfTaxa = 5;
    c->MinTime = mn;
    c->MaxTime = mx;
    set.Add(std::move(c));
  }
  TReltimeComputer computer;
  TNodeTable table;
  std::vector<std::string> labels;
  // The exception is caught only to add the node ids found so far to the failure text.
  try {
    computer.ComputeCalibratedTimetreeOnMrcas(f.Tree, table, 20.0, set, labels, f.Names);
  } catch (const EOrvaError& e) {
    FAIL() << e.Message() << " " << set.GetCalibration(0)->NodeID << " " << set.GetCalibration(1)->NodeID;
  }
  ASSERT_EQ(labels.size(), 4u);
  // NodeID counts internal nodes from zero. It indexes labels directly, needs 5 added to become a
  // node id, and needs 5 + 1 added to become a table row, for the leaves and the header.
  const int abc = set.GetCalibration(0)->NodeID;
  const int ab = set.GetCalibration(1)->NodeID;
  EXPECT_EQ(labels[static_cast<std::size_t>(abc)], "abc");
  EXPECT_EQ(labels[static_cast<std::size_t>(ab)], set.GetCalibration(1)->GetNodeLabel());  // the taxa's MRCA name
  for (int k = 0; k < 4; ++k)
    if (k != abc && k != ab) {
      EXPECT_EQ(labels[static_cast<std::size_t>(k)], "-");
    }
  EXPECT_EQ(Trim(Cells(table[static_cast<std::size_t>(5 + 1 + abc)])[0]), set.GetCalibration(0)->GetNodeLabel());
  // The maximum 14 on (A,B), at height 1, allows factors up to 14 and so does not narrow the range
  // 5 to 10.
  EXPECT_NEAR(computer.GetDivTime(5 + abc), 15.0, 1e-9);  // F = (5 + 10) / 2 on a height of 2

  // Calibrations that know their internal node: the first one on a node labels it; the table
  // shows the times as given, in developer mode as propagated ((A,B) inherits the maximum 20
  // of (A,B,C) once the given 14 is dropped).
  set.GetCalibration(1)->MaxTime = 0;
  // A lone minimum of 1 is weak enough to leave the other calibration in charge. The NodeIDs
  // filled by the first call are reused from here on.
  set.GetCalibration(1)->MinTime = 1;
  for (const bool dev : {false, true}) {
    const TDeveloperMode mode(dev);
    TReltimeComputer plain;
    ASSERT_NE(plain.ComputeCalibratedTimetree(f.Tree, table, 20.0, set, f.Names), nullptr);
    const std::vector<std::string> header = Cells(table[0]);
    const std::vector<std::string> row = Cells(table[static_cast<std::size_t>(5 + 1 + ab)]);
    EXPECT_EQ(Trim(row[0]), set.GetCalibration(1)->GetNodeLabel());
    EXPECT_EQ(Trim(Cells(table[static_cast<std::size_t>(5 + 1 + abc)])[0]), "abc");
    // Counting from the end keeps the index right in both modes, as developer mode inserts its
    // extra columns further left.
    const std::size_t maxTime = header.size() - 2;  // before Data Coverage
    ASSERT_EQ(Trim(header[maxTime]), "MaxTime");
    EXPECT_EQ(Trim(row[maxTime]), dev ? "20.000000" : "-");
  }
}

TEST(TReltimeComputerText, NewickQuotesNamesAndKeepsTipOffsets) {
  auto cherry = Newick("(('A':0.2,'B':0.2):0.1,'C':0.3);");
  TReltimeComputer c;
  ASSERT_NE(c.ComputeRelTimeBLens(cherry.Tree(), 20.0), nullptr);
  const std::string text = c.GetNewickString(cherry.List->OTUNames, false);
  EXPECT_NE(text.find("('A':0.2000000,'B':0.2000000)"), std::string::npos) << text;

  auto quoted = Newick("((A:1,B:1):1,C:2);");
  std::vector<std::string> names = quoted.List->OTUNames;
  // The writer takes names from its argument, so changing this copy is enough. An apostrophe
  // inside a quoted Newick name is written twice.
  names[0] = "Smith's";
  ASSERT_NE(c.ComputeRelTimeBLens(quoted.Tree(), 20.0), nullptr);
  EXPECT_NE(c.GetNewickString(names, false).find("'Smith''s'"), std::string::npos);

  // Tip-dated: a tip's distance from the root is its year minus the root's date.
  const TFixture fixture;
  const TDivTimesArray& years = fixture.Years;
  ASSERT_NE(c.ComputeRelTimeWithSampleTimes(fixture.Dated, years, 20.0), nullptr);
  const std::string dated = c.GetNewickString(fixture.Names, true);
  // The absolute value is used because branch lengths have to be positive whatever sign the factor
  // has.
  const double f = std::fabs(c.TimeFactor());
  const double root = c.GetDivTime(c.Root()->NodeId);
  for (int i = 0; i < 4; ++i) {
    double depth = 0;
    // The steps add up to f times the root's height minus the tip's height, so an error in any
    // branch on the path shows in the sum. The loop ends at the root, which has no parent. O is
    // left out of these checks.
    for (const TRelTimeTreeNode* v = c.GetNode(i); v->anc != nullptr; v = v->anc)
      depth += f * (v->anc->height() - v->height());
    EXPECT_NEAR(depth, years[static_cast<std::size_t>(i)] - root, 1e-6);
    EXPECT_NEAR(c.GetDivTime(i), years[static_cast<std::size_t>(i)], 1e-6);
    const TRelTimeTreeNode* tip = c.GetNode(i);
    // Formatted with seven decimals like the lengths in the text, so that the strings can be
    // compared directly.
    const std::string length = Trim(FormatDoubleSafe(7, 16, false, f * (tip->anc->height() - tip->height())));
    EXPECT_NE(dated.find("'" + fixture.Names[static_cast<std::size_t>(i)] + "':" + length), std::string::npos) << dated;
  }
  // Deep trees are written without recursion.
  const TTreeData deep = RandomTree(20000, 3, false, false);
  // A tree of 20000 tips could be deep enough to exhaust the stack if each level took a call. A
  // final semicolon shows that the writer reached the end.
  ASSERT_NE(c.ComputeRelTimeBLens(deep, 20.0), nullptr);
  EXPECT_EQ(c.GetNewickString(std::vector<std::string>(20000, "x"), false).back(), ';');
}

// Stands in for the real NEXUS writer and notes which setters were called, in what order and with
// what sizes.
struct TFakeNexusWriter : TNexusWriter {
  // Static, because GetNexusExport gets its writer from the factory and the test never holds that
  // instance. The log therefore outlives the writer and has to be cleared before each export.
  static inline std::vector<std::string> Calls;
  static inline TNodeValueFunc Div, Min, Max;
  void SetDivTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root, const TRelTimeTreeNodeArray& nodes,
                      int n, double f) override {
    Calls.push_back("div " + std::to_string(names.size()) + " " + std::to_string(root->NodeId) + " " +
                    std::to_string(nodes.size()) + " " + std::to_string(n) + " " + FormatFixed(f, 2));
  }
  void SetRelTimeData(const std::vector<std::string>& names, TRelTimeTreeNode* root, const TRelTimeTreeNodeArray& nodes,
                      int n) override {
    Calls.push_back("rel " + std::to_string(names.size()) + " " + std::to_string(root->NodeId) + " " +
                    std::to_string(nodes.size()) + " " + std::to_string(n));
  }
  void SetNodeValueCallbacks(TNodeValueFunc d, TNodeValueFunc mn, TNodeValueFunc mx) override {
    Div = std::move(d);
    Min = std::move(mn);
    Max = std::move(mx);
  }
  void SetExportRelTimeStdErr(bool v) override { Calls.push_back(std::string("stderr ") + (v ? "on" : "off")); }
  void SetExportDataCoverage(bool v) override { Calls.push_back(std::string("coverage ") + (v ? "on" : "off")); }
  std::vector<std::string> BuildNexusStrings() override { return {"#NEXUS"}; }
};

TEST(TReltimeComputerText, NexusExportHandsTheWriterTheTimetree) {
  TFixture f;
  TReltimeComputer c;
  ASSERT_NE(c.ComputeRelTimeBLens(f.Tree, 20.0), nullptr);
  Calibrate(c);
  // Only EXPECT checks stand between installing the fake and restoring the previous factory, so a
  // failed check cannot skip the restore.
  const auto previous = SetNexusWriterFactory([] { return std::make_unique<TFakeNexusWriter>(); });
  for (const bool div : {true, false}) {
    TFakeNexusWriter::Calls.clear();
    EXPECT_EQ(c.GetNexusExport(f.Names, div, div), std::vector<std::string>{"#NEXUS"});
    // The calibrated line reads as 5 names, root id 8, 9 nodes, n = 5 and factor 7.50. The
    // relative line carries no factor. SetNodeValueCallbacks leaves no entry, so the test does not
    // fix when it is called.
    const std::vector<std::string> expected{div ? "div 5 8 9 5 7.50" : "rel 5 8 9 5", "stderr off",
                                            div ? "coverage on" : "coverage off"};
    EXPECT_EQ(TFakeNexusWriter::Calls, expected);
    // The callbacks are called after the export has returned, and must give the same values as the
    // computer's own getters.
    EXPECT_DOUBLE_EQ(TFakeNexusWriter::Div(6), c.GetDivTime(6));
    EXPECT_DOUBLE_EQ(TFakeNexusWriter::Min(6), c.GetMinDivTime(6));
    EXPECT_DOUBLE_EQ(TFakeNexusWriter::Max(7), c.GetMaxDivTime(7));
  }
  SetNexusWriterFactory(previous);
}

TEST(TReltimeComputerText, RelativeBoundsBeforeAndAfterCalibration) {
  auto t = Newick("((((A:1,B:1.5):1,C:2):1,D:3.5):1,O:4);", {"O"});
  TReltimeComputer c;
  ASSERT_NE(c.ComputeRelTimeBLens(t.Tree(), 20.0), nullptr);
  // A bound stored in the node wins when it is above 1e-12. Otherwise the bound is the height plus
  // or minus 1.96 times the square root of Vh. The unequal branches of this tree keep it from
  // being a strict clock.
  for (int i = 0; i < c.GetNumNodes(); ++i) {
    const TRelTimeTreeNode& v = *c.GetNode(i);
    const double s = 1.96 * std::sqrt(v.Vh());
    EXPECT_TRUE(std::isfinite(c.GetMaxRelTime(i)));
    EXPECT_NEAR(c.GetMaxRelTime(i), v.maxh() > 1e-12 ? v.maxh() : v.height() + s, 1e-12);
    EXPECT_NEAR(c.GetMinRelTime(i), v.minh() > 1e-12 ? v.minh() : v.height() - s, 1e-12);
  }
  TDivTimesArray mn(9, 0.0), mx(9, 0.0);
  mn[6] = 10;
  mx[6] = 20;
  c.ComputeCalibratedTimes(mn, mx);
  // After calibration the interval of the calibrated node may shrink but must not reach beyond the
  // bounds stored in the node.
  EXPECT_LE(c.GetMaxRelTime(6), c.GetNode(6)->maxh() + 1e-12);
  EXPECT_GE(c.GetMinRelTime(6), c.GetNode(6)->minh() - 1e-12);
}

// Returns the session record as bytes held in memory, so tests can compare, cut and alter it
// without a file.
std::string Record(const TReltimeComputer& c) {
  std::ostringstream out;
  TBinaryWriter w(out);
  c.WriteToFile(w);
  return out.str();
}

// Reads a record into c. A damaged record leaves here as an exception, which the tests for damage
// rely on.
void Read(TReltimeComputer& c, const std::string& bytes) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  c.ReadFromFile(r);
}

TEST(TReltimeComputerSession, RoundTripGivesTheSameBytesAndTables) {
  TFixture f;
  for (int kind = 0; kind < 3; ++kind) {
    TReltimeComputer c;
    const TNodeTable table = f.Run(c, kind);
    // A non-empty text makes sure that this field is part of the comparison too.
    c.SpareText = "note";
    const std::string bytes = Record(c);
    TReltimeComputer back;
    Read(back, bytes);
    // The tree data is handed over separately after the read, and this comes before any table is
    // written from the restored computer.
    back.SetTreeDataFromSession(*c.TreeData());
    EXPECT_EQ(Record(back), bytes);
    TNodeTable again;
    // Years and user bounds are taken from the restored computer and not from the fixture, so the
    // tables can only match if the record carried them.
    if (kind == 2)
      back.WriteSampleTimesNodeTable(again, f.Names, back.SampleTimes(), nullptr);
    else if (kind == 0)
      back.WriteCalibratedNodeTable(again, f.Names, nullptr, back.UserMinTimes(), back.UserMaxTimes());
    else
      back.WriteRelTimeNodeTable(again, f.Names, nullptr);
    EXPECT_EQ(again, table);
    EXPECT_EQ(back.GetNewickString(f.Names, kind != 1), c.GetNewickString(f.Names, kind != 1));
    back.RebuildExports(f.Names, nullptr);
    // The export kinds use the same numbers as Run: 0 calibrated, 1 relative, 2 tip-dated.
    EXPECT_EQ(back.ExportBuilder()->ExportKind(), kind);
  }
}

TEST(TReltimeComputerSession, DamagedRecordsAreRefusedAndChangeNothing) {
  TFixture f;
  TReltimeComputer c;
  TNodeTable table;
  c.ComputeRelTimeBLensWithTable(f.Tree, table, 20.0, nullptr, f.Names);
  Calibrate(c);
  const std::string bytes = Record(c);
  TReltimeComputer target;
  // The target starts with a different tree, of three taxa, so that a partly applied record would
  // change its bytes.
  ASSERT_NE(target.ComputeRelTimeBLens(Newick("((A:1,B:2):1,C:3);").Tree(), 20.0), nullptr);
  const std::string before = Record(target);
  // Tells whether a record was turned down, and checks the message when it was. A return of false
  // means that the record has replaced the target's contents. An exception of another type is not
  // caught and fails the test.
  const auto refused = [&](const std::string& damaged) {
    try {
      Read(target, damaged);
      return false;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "corrupt session file");
      return true;
    }
  };
  // Tries each proper prefix, from the empty record to one byte short. Comparing the target
  // afterwards shows that none of these reads left a trace.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_TRUE(refused(bytes.substr(0, cut))) << cut;
  EXPECT_EQ(Record(target), before);

  // A cycle among the child ids, and a node below two parents.
  std::string cycle = bytes;
  // The nine node records have a fixed size and stand at the end, so their start is found by
  // counting back from the end.
  const std::size_t nodes = bytes.size() - 9 * TRelTimeTreeNode::kRecordSize;
  const auto putId = [&](std::string& s, int node, int which, std::int32_t id) {
    // The two child ids are the last 8 bytes of a node's record, 4 bytes each. The end of record n
    // is (n + 1) record sizes after the start, and from there 8 bytes are taken back.
    const std::size_t at = nodes + static_cast<std::size_t>(node + 1) * TRelTimeTreeNode::kRecordSize - 8 + 4 * which;
    std::memcpy(&s[at], &id, 4);
  };
  // Node 5 gets the root, id 8, as its first child, so following the children leads back to the
  // start.
  putId(cycle, 5, 0, 8);
  EXPECT_TRUE(refused(cycle));
  std::string twice = bytes;
  // The second child of node 6 was C. It becomes A, id 0, which already hangs below node 5.
  putId(twice, 6, 1, 0);
  EXPECT_TRUE(refused(twice));

  // The fixed seed makes each run try the same damage, so a failure can be repeated.
  std::mt19937 rng(7);
  int accepted = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    std::string m = bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // The right side of the assignment is evaluated first since C++17, which fixes the order of
    // the two draws. A new byte may equal the old one, so a trial can leave the record unchanged.
    for (int k = 0; k < flips; ++k) m[rng() % m.size()] = static_cast<char>(rng() % 256);
    if (refused(m)) continue;
    ++accepted;
    // What is accepted is a whole tree that the writers can use.
    TNodeTable t;
    // Altered numbers may still make a writer refuse with EOrvaError, which is allowed. Any other
    // exception ends the test as a failure.
    try {
      target.SetTreeDataFromSession(*c.TreeData());
      target.WriteCalibratedNodeTable(t, f.Names, nullptr, target.UserMinTimes(), target.UserMaxTimes());
      target.GetNewickString(f.Names, true);
    } catch (const EOrvaError&) {
    }
  }
  // Guards against a test that passes without ever reaching the writers.
  EXPECT_GT(accepted, 0);
}

TEST(TReltimeExportBuilder, WorkbookColumnsBlanksAndCaption) {
  // A builder that no table writer has filled has nothing to export and has to say so.
  TReltimeExportBuilder empty;
  try {
    empty.GetSpreadsheet();
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "TReltimeExport.Intialize must be called before generating a spreadsheet");
  }
  TReltimeComputer fresh;
  EXPECT_THROW(fresh.ReleaseExportBuilder(), EOrvaError);

  TFixture f;
  TReltimeComputer c;
  TNodeTable table;
  c.ComputeRelTimeBLensWithTable(f.Tree, table, 20.0, nullptr, f.Names);
  Calibrate(c);
  c.WriteCalibratedNodeTable(table, f.Names, nullptr, c.UserMinTimes(), c.UserMaxTimes());
  // The builder belongs to the computer and was filled while the table was written. This reference
  // is not used after the release at the end.
  TReltimeExportBuilder& b = *c.ExportBuilder();
  // Lines that are empty or just spaces count as no caption, so the workbook has the one sheet.
  // Real text below adds a second.
  b.SetCaption({"  ", ""});
  auto w = b.GetSpreadsheet();
  ASSERT_EQ(w->Workbook().WorksheetCount(), 1);
  const TWorksheet& sheet = w->Workbook().Worksheet(0);
  EXPECT_EQ(sheet.Name(), "Timetree");
  const std::vector<std::string> headers{"NodeLabel", "NodeId", "Des1", "Des2", "RelTime", "StdErr(RelTime)", "Rate",
                                         "DivTime", "CI_Lower", "CI_Upper", "CI_Lower_No_Constraint",
                                         "CI_Upper_No_Constraint", "MinTime", "MaxTime", "Data Coverage"};
  for (std::size_t col = 0; col < headers.size(); ++col) {
    const TCell* cell = sheet.FindCell(0, static_cast<int>(col));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Text, headers[col]);
    EXPECT_TRUE(w->Workbook().StyleOf(*cell).Bold);
  }
  ASSERT_EQ(sheet.Rows().size(), 10u);
  // Gives NAN when the cell is absent or holds text, so a missing number fails a comparison
  // instead of passing as 0.
  const auto number = [&](int row, int col) {
    const TCell* cell = sheet.FindCell(row, col);
    return cell != nullptr && cell->Kind == ckNumber ? cell->Number : NAN;
  };
  // Sheet rows match printed node ids, as in the text table. Column 7 is DivTime, 12 MinTime and 4
  // RelTime. Coverage in column 14 is stored as text with its percent sign.
  EXPECT_EQ(number(7, 1), 7);       // node 7 (A,B,C): DivTime 15 between 10 and 20
  EXPECT_NEAR(number(7, 7), 15, 1e-12);
  EXPECT_NEAR(number(7, 12), 10, 1e-12);
  EXPECT_TRUE(std::isnan(number(9, 7)));  // the root: no times, RelTime kept
  EXPECT_NEAR(number(9, 4), 4, 1e-12);
  EXPECT_EQ(sheet.FindCell(7, 14)->Text, "25.00%");

  b.SetCaption({"Relative times by RelTime."});
  EXPECT_EQ(b.GetSpreadsheet()->Workbook().WorksheetCount(), 2);
  EXPECT_NO_THROW(c.ReleaseExportBuilder());
}

}  // namespace
}  // namespace orva
