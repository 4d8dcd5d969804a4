// The sequence data explorer's state, its cell rules, status texts and highlight handler on small
// data, without a window.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "core/MResidueCodes.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/MD_InputSeqData.h"
#include "data/MDataSession.h"
#include "dispatch/MVS_SeqDataExplorer.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "dispatch/MVS_SeqDataExplorerSession.h"
#include "fileio/MSeqDataExport.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

using testing::MakeRefreshedSeqData;

// Sites 0, 1 and 3 conserved, 2 a singleton, 4 and 5 parsimony-informative.
const std::vector<testing::TTaxonSpec> kClasses = {
    {"a", "ACGTAC", "g1"}, {"b", "ACGTTC", "g1"}, {"c", "ACCTTG", "g2"}, {"d", "ACGTAG", ""}};

// Each test gets its own State, installed as the sequence display state while the test runs. The
// earlier one is put back afterwards, so no test leaves a dangling display state to the next.
class ExplorerStateTest : public ::testing::Test {
 protected:
  // State is declared before Previous and so is already constructed when its address is handed
  // over here. Swapping the two members would install an object that does not exist yet.
  ExplorerStateTest() : Previous(SetSeqDisplayState(&State)) {}
  // The destructor body runs before the members are destroyed, so State is uninstalled while it is
  // still alive.
  ~ExplorerStateTest() override { SetSeqDisplayState(Previous); }
  TVS_SeqDataExplorer State;
  ISeqDisplayState* Previous;
};

// All cases run on one State, so each also checks that the class set before it is cleared. The
// expected sites follow from the columns of kClasses: site 2 reads G, G, C, G and is a singleton,
// while site 4 reads A, T, T, A and is parsimony-informative.
TEST_F(ExplorerStateTest, HighlightHandlerSetsOneClassCountsItAndSwitchesOffWithoutSites) {
  auto d = MakeRefreshedSeqData(kClasses);
  State.Initialize(*d);
  struct Case {
    THighlightKind Kind;
    std::string Status;
    std::vector<int> Sites;
  };
  const std::vector<Case> cases = {
      {hkConserved, "Conserved: 3/6", {0, 1, 3}},  {hkVariable, "Variable: 3/6", {2, 4, 5}},
      {hkParsimInfo, "Parsim-info: 2/6", {4, 5}},  {hkSingleton, "Singleton: 1/6", {2}},
      {hkCoverage, "Coverage (100%): 6/6", {0, 1, 2, 3, 4, 5}}, {hkNone, "Highlighted: None", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Status);
    EXPECT_EQ(ApplyHighlight(*d, State, c.Kind), c.Kind);
    EXPECT_EQ(State.StatusText(1), c.Status);
    EXPECT_EQ(HighlightedSites(*d, State), c.Sites);
    // Coverage has no class flag and shows in HighlightSpecial instead. The comparison relies on
    // the enum order, with the flagged classes up to hkFourFold, so a kind inserted before that
    // value is expected to have a flag.
    EXPECT_EQ(State.FlaggedClass(), c.Kind <= hkFourFold ? c.Kind : hkNone);
    EXPECT_EQ(State.HighlightSpecial, c.Kind == hkCoverage);
  }
  // Clicking the set class again switches it off; another class replaces it.
  ApplyHighlight(*d, State, hkVariable);
  EXPECT_EQ(ToggledHighlight(State, hkVariable), hkNone);
  EXPECT_EQ(ToggledHighlight(State, hkConserved), hkConserved);
  ApplyHighlight(*d, State, hkNone);
  // Without a highlight the choice of sites must fall back to all selected ones, as there are no
  // highlighted sites to restrict it to.
  EXPECT_TRUE(State.UseAllSelected);
  EXPECT_FALSE(State.UseOnlyHighlighted);

  // A class without sites: highlighting off.
  auto same = MakeRefreshedSeqData({{"a", "ACGT"}, {"b", "ACGT"}, {"c", "ACGT"}});
  // The returned kind is the one really in force, not the one asked for. Three equal sequences
  // have no informative site, so the request ends as hkNone with attribute, flag and status text
  // all reset.
  EXPECT_EQ(ApplyHighlight(*same, State, hkParsimInfo), hkNone);
  EXPECT_EQ(State.HighlightAttribute, 0);
  EXPECT_FALSE(State.HighlightParsimInfo);
  EXPECT_EQ(State.StatusText(1), "Highlighted: None");
}

TEST_F(ExplorerStateTest, SettersAreExclusiveAndIdleWhileRestoring) {
  State.SetHighlight4Fold(true);
  EXPECT_TRUE(State.Highlight4Fold);
  State.SetHighlightConserved(true);
  // Slot 0 is the conserved class. The 4-fold flag set just before has to be gone, because each
  // setter clears the other classes.
  EXPECT_EQ(State.ClassFlags(), (std::array<bool, 7>{true, false, false, false, false, false, false}));
  // While Restoring is set the setters do nothing, so the variable class is not taken and the
  // conserved one stays. The flag must be cleared again before a setter has effect.
  State.Restoring = true;
  State.SetHighlightVariable(true);
  EXPECT_TRUE(State.HighlightConserved);
  EXPECT_FALSE(State.HighlightVariable);
  State.Restoring = false;

  // Taxon order: beyond the list the index itself; far beyond, the gap filled with zeros.
  EXPECT_EQ(State.GetTaxonOrder(7), 7);
  // Writing index 4 leaves a list of five entries. The skipped ones hold 0 and not their own
  // index, unlike indexes beyond the end, where index 5 still gives 5.
  State.SetTaxonOrder(4, 9);
  EXPECT_EQ(State.TaxonOrder, (std::vector<std::int32_t>{0, 0, 0, 0, 9}));
  EXPECT_EQ(State.GetTaxonOrder(4), 9);
  EXPECT_EQ(State.GetDisplayPosition(2), 0);
  EXPECT_EQ(State.GetTaxonOrder(5), 5);

  // Statistics output: only the text editor is not a spreadsheet export.
  for (TStatOutput o : {soXlsx, soXls, soOds, soCsv, soText}) {
    State.SetStatOutput(o);
    EXPECT_EQ(State.IsSpreadsheetExportAlt(), o != soText);
    EXPECT_EQ(State.StatsOutputFormat(), o);
  }
  // The marking attribute: the highlighted class, else coverage; CpG while it is highlighted.
  EXPECT_EQ(State.MarkingAttr(), saCoverage);
  State.HighlightAttribute = saCpG;
  EXPECT_EQ(State.MarkingAttr(), saCpG);
  State.HighlightAttribute = saUsedVar;
  EXPECT_EQ(State.MarkingAttr(), saUsedVar);
}

TEST_F(ExplorerStateTest, SessionRecordKeepsEveryStoredFieldAndRaisesAnEmptySelection) {
  TSeqSessionDisplay blank = State.ToSession();
  // Nothing has been selected yet, but the record counts rows and columns from 1, so it is raised
  // to the first cell. A real selection such as row 3, column 7 passes through unchanged below.
  EXPECT_EQ(blank.GridRow, 1);
  EXPECT_EQ(blank.GridColumn, 1);

  State.DispTaxaNames = false;
  State.DispGroupNames = true;
  State.UseIdenticalSymbol = true;
  State.ColorCells = true;
  State.SetHighlightSingleton(true);
  State.SetStatOutput(soCsv);
  State.Font.Name = "DejaVu Sans Mono";
  State.Font.Size = 13;
  State.MotifText = "ACGT";
  State.NameSearchText = "mouse";
  State.LastSelectedRow = 3;
  State.LastSelectedCol = 7;
  State.HideMotifResults = true;
  State.HighlightColor = 0x00FF00;
  const TSeqSessionDisplay s = State.ToSession();
  TVS_SeqDataExplorer back;
  back.FromSession(s);
  // Comparing records covers just the stored fields, and a field that ToSession forgot would be
  // missing from both sides. That is why some fields are also checked directly on the state and
  // the record.
  EXPECT_EQ(back.ToSession(), s);
  EXPECT_FALSE(back.DispTaxaNames);
  EXPECT_TRUE(back.HighlightSingleton);
  EXPECT_TRUE(back.StatToCsv);
  EXPECT_EQ(s.GridColumn, 7);
  EXPECT_EQ(s.GridRow, 3);

  // A file holding several class flags: the first wins.
  TSeqSessionDisplay several = s;
  // Slots 1, 3 and 6 are set. The lowest slot decides, so the result is the variable class, and
  // the setters' rule of one class at a time holds after loading too.
  several.HighlightSites = {false, true, false, true, false, false, true};
  back.FromSession(several);
  EXPECT_EQ(back.FlaggedClass(), hkVariable);
}

// This test does without the fixture, because TSeqExplorerSessions creates the explorer states and
// the restored one has to end up as the installed display state.
TEST(ExplorerSessionTest, WrittenSessionIsReadBackIntoTheExplorerState) {
  testing::ScratchFolder scratch;
  TSeqExplorerSessions sessions;
  TVS_SeqDataExplorer& state = sessions.NewState();
  SetD_InputSeqData(MakeRefreshedSeqData(kClasses));
  TD_InputSeqData& d = *D_InputSeqData();
  state.Initialize(d);
  state.DispTaxaNames = false;
  state.DispGroupNames = true;
  state.UseIdenticalSymbol = true;
  state.ColorCells = true;
  ApplyHighlight(d, state, hkParsimInfo);
  state.SetStatOutput(soCsv);
  state.Font.Name = "DejaVu Sans Mono";
  state.MotifText = "GT";
  state.NameSearchText = "c";
  state.LastSelectedRow = 2;
  state.LastSelectedCol = 5;
  // The record is taken by value before the session is activated, so the comparison at the end
  // does not depend on the old state or data still being there.
  const TSeqSessionDisplay written = state.ToSession();
  const std::string file = scratch.File("s.qdsx");
  // The data object writes the file and is not passed the explorer state, yet the display settings
  // have to be in it.
  ASSERT_TRUE(d.WriteSessionFile(file));

  TVS_SeqDataExplorer* shown = nullptr;
  // The callback must be set before the session is activated. Otherwise the restore would go
  // unnoticed and shown would stay null.
  sessions.OnShowRestored = [&](TVS_SeqDataExplorer& s, const TSeqSessionDisplay&) { shown = &s; };
  ActivateDataSession(ParseDataSession(testing::ScratchFolder::Read(file)), file);
  ASSERT_NE(shown, nullptr);
  // The state given to the callback, the one held by sessions and the installed one must be the
  // same object, or the window would show settings that the data does not use.
  EXPECT_EQ(shown, sessions.State());
  EXPECT_EQ(InstalledSeqDisplayState(), shown);
  EXPECT_EQ(shown->ToSession(), written);
  EXPECT_EQ(shown->FlaggedClass(), hkParsimInfo);
  // The input data is global, so it is removed here to keep later tests from starting with it.
  SetD_InputSeqData(nullptr);
}

TEST_F(ExplorerStateTest, CellLooksFollowUseHighlightColoursIdentitySelectionAndFocus) {
  // The third taxon is switched off by its last value. It is drawn grey and does not count when
  // sites are classed, so its T does not make site 0 variable.
  auto d = MakeRefreshedSeqData({{"a", "AC-T"}, {"b", "AG-?"}, {"c", "TCGT", "", false}});
  State.Initialize(*d);
  // The lambda refers to State rather than copying it, so every change made below shows in the
  // next call. Rows and sites are indexes from 0.
  auto look = [&](int row, int site, bool focused = false, bool motif = false) {
    return ResidueCellLook(*d, State, row, site, focused, motif);
  };
  EXPECT_EQ(look(0, 0), (TCellLook{'A', kClBlack, kClWhite}));
  EXPECT_EQ(look(2, 0), (TCellLook{'T', kClGray, kClWhite}));  // unused taxon
  State.UseIdenticalSymbol = true;
  EXPECT_EQ(HeaderSiteChar(*d, State, 1), 'C');
  std::string first, second;
  for (int s = 0; s < 4; ++s) first += look(0, s).Ch, second += look(1, s).Ch;
  // The first row is dotted as well, because its residues have moved to the header. Gaps are never
  // dotted: both rows have one at site 2 and both keep the dash.
  EXPECT_EQ(first, "..-.");
  EXPECT_EQ(second, ".G-?");
  State.UseIdenticalSymbol = false;
  EXPECT_EQ(HeaderSiteChar(*d, State, 1), ' ');

  State.ColorCells = true;
  const TResidueColor g = GetNucleotideBackColor('G');
  // TColor keeps red in the lowest byte, then green, then blue, so the table's three parts are
  // shifted into that order before comparing.
  EXPECT_EQ(look(1, 1).Back, static_cast<TColor>(g.R | (g.G << 8) | (g.B << 16)));
  ApplyHighlight(*d, State, hkVariable);  // the highlight wins over colours
  EXPECT_EQ(look(1, 1).Back, kClYellow);
  // Site 0 has A in both used taxa and is not variable. It turns white although ColorCells is
  // still on, so a highlight replaces the residue colours in the whole grid and not just at its
  // own sites.
  EXPECT_EQ(look(1, 0).Back, kClWhite);
  // Site 1 is highlighted, but the unused taxon keeps its grey on white there.
  EXPECT_EQ(look(2, 1), (TCellLook{'C', kClGray, kClWhite}));
  ApplyHighlight(*d, State, hkNone);
  State.ColorCells = false;
  // The selected rows and CurrentSite count from 1 while look takes indexes from 0. Row 2 is
  // therefore index 1 here, and site 1 below is index 0.
  State.SelectedFirst = State.SelectedLast = 2;
  EXPECT_EQ(look(1, 3).Back, kClAqua);
  State.CurrentSite = 1;
  EXPECT_EQ(look(0, 0).Back, kClAqua);
  // The focused cell goes before the aqua of the current site and also changes the text colour.
  EXPECT_EQ(look(0, 0, true), (TCellLook{'A', kClWhite, kClNavy}));
  State.MotifText = "CT";
  EXPECT_EQ(look(0, 3, false, true).Back, kClYellow);  // C - T across the gap
  EXPECT_EQ(look(0, 2, false, true).Back, kClWhite);
  // The motif text alone marks nothing. The same cell that was yellow above stays white when the
  // motif argument is false.
  EXPECT_EQ(look(0, 3, false, false).Back, kClWhite);
}

TEST(ExplorerMotifTest, CellMatchTable) {
  struct Case {
    std::string Seq, Motif;
    bool Plain;
    std::string Marks;  // per site: '1' marked
  };
  // A motif without a dash skips gaps in the sequence: ACG matches AC-G at sites 0, 1 and 3 and
  // leaves the gap unmarked. With a dash in the motif, gaps count as characters, so C--G marks
  // sites 1 to 4 of AC--GT. In plain mode, used for proteins, X still matches any residue, as KX
  // does on KA, but N is an ordinary letter.
  const std::vector<Case> cases = {
      {"AC-GTT", "ACG", false, "110100"},   // over the gap, not on it
      {"ACGACG", "acg", false, "111111"},   // upper-cased comparison
      {"AUGTTG", "ATG", false, "111000"},   // T and U each match both
      {"AGCTAA", "R", false, "110011"},     {"ACGT", "Y", false, "0101"},
      {"ACGT", "NN", false, "1111"},        {"ACGT", "W", false, "1001"},
      {"GATC", "B", false, "1011"},         {"GATC", "D", false, "1110"},
      {"GATC", "H", false, "0111"},         {"GATC", "V", false, "1101"},
      {"GATC", "K", false, "1010"},         {"GATC", "M", false, "0101"},
      {"GATC", "S", false, "1001"},         {"ACG", "ACGT", false, "000"},  // longer than the sites
      {"MKXW", "KX", true, "0110"},         {"MKAW", "KX", true, "0110"},
      {"MKAW", "N", true, "0000"},          // N is a letter for proteins
      {"AC--GT", "C--G", false, "011110"},  {"A-C", "-", false, "010"},
      {"AC-GT", "C-G-T", false, "00000"},   // a dash motif longer than any window
  };
  for (const Case& c : cases) {
    std::string marks;
    // Each site is asked about on its own, so a match that began earlier must be found too. The
    // second G of a match counts as much as its start.
    for (int s = 0; s < static_cast<int>(c.Seq.size()); ++s)
      marks += CellInMotif(c.Seq.c_str(), static_cast<int>(c.Seq.size()), s, c.Motif, c.Plain) ? '1' : '0';
    EXPECT_EQ(marks, c.Marks) << c.Seq << " / " << c.Motif;
  }
  // Sites outside the sequence never match (and nothing is shown).
  EXPECT_FALSE(CellInMotif("ACG", 3, -1, "A", false));
  EXPECT_FALSE(CellInMotif("ACG", 3, 3, "G", false));
  // A missing sequence gives no match either, even with a valid length and site.
  EXPECT_FALSE(CellInMotif(nullptr, 3, 0, "A", false));
}

TEST_F(ExplorerStateTest, StatusTextsNameThePositionCodonAndGeneOrDomain) {
  // g1 covers sites 0 to 5 and its domain d1 sites 6 to 8. Sites 9 to 11 belong to nothing, which
  // gives the independent case and drops CCC from the translation.
  auto d = MakeRefreshedSeqData({{"a", "ATGAAATTTCCC"}, {"b", "ATGAAGTTCCCA"}},
                                true,
                                {{"g1", 0, 5, true, true},
                                 {"d1", 6, 8, true, false, true, 0, "g1"}});
  State.Initialize(*d);
  // The index counts from 0 and the text from 1, so index 4 of 12 sites reads 5/12.
  EXPECT_EQ(SitePositionText(*d, 4), "5/12");
  EXPECT_EQ(SiteDomainText(*d, 4), "g1");
  EXPECT_EQ(SiteDomainText(*d, 7), "g1(d1)");
  EXPECT_EQ(SiteDomainText(*d, 10), "Independent");
  ReportSite(*d, State, 0, 7);
  EXPECT_EQ(d->CurDomain, d->GetSiteDomain(7));
  EXPECT_EQ(State.StatusText(0), "8/12");
  ReportSite(*d, State, 0, 11);
  // Site 11 has no domain, so reporting it must clear the one left by site 7 rather than keep it.
  EXPECT_EQ(d->CurDomain, nullptr);
  EXPECT_EQ(HeaderCodonMark(*d, 0), cmFirst);
  EXPECT_EQ(HeaderCodonMark(*d, 1), cmSecond);
  // Site 5 is the third position of the second codon, sites 3 to 5. Site 10 lies outside the
  // coding domains and gets no mark.
  EXPECT_EQ(HeaderCodonMark(*d, 5), cmThird);
  EXPECT_EQ(HeaderCodonMark(*d, 10), cmNone);
  EXPECT_TRUE(IsDomainBoundary(*d, 0));
  EXPECT_FALSE(IsDomainBoundary(*d, 3));
  // Site 6 is a boundary because g1 gives way to d1 there. Site 10 has independent sites on both
  // sides, so it is none.
  EXPECT_TRUE(IsDomainBoundary(*d, 6));
  EXPECT_FALSE(IsDomainBoundary(*d, 10));

  State.Translated = true;
  // The translation is marked stale before Translate is called, so that the protein is built from
  // the current nucleotides.
  d->StaleAttrs |= StaleTranslation;
  ASSERT_TRUE(d->Translate());
  // Index 1 is the second of three amino acids and stands for the codon at nucleotides 4 to 6,
  // counted from 1.
  EXPECT_EQ(SitePositionText(*d, 1), "4,5,6 [2/3]");
  // Site 0 was a first codon position before. In the translated view a column is a whole codon, so
  // no mark applies.
  EXPECT_EQ(HeaderCodonMark(*d, 0), cmNone);
  // Another code: TGA... none here, but AAA/AAG stay K and the codon table follows the data.
  EXPECT_EQ(std::string(d->GetSequence(0), 3), "MKF");
}

TEST_F(ExplorerStateTest, GeneticCodeChangeTranslatesAgain) {
  auto d = MakeRefreshedSeqData({{"a", "ATGTGAAGA"}, {"b", "ATATGGAGG"}}, true, {{"g", 0, 8, true, true}});
  State.Initialize(*d);
  State.Translated = true;
  d->StaleAttrs |= StaleTranslation;
  ASSERT_TRUE(d->Translate());
  // The standard code reads ATG, TGA and AGA as M, stop and R. In the vertebrate mitochondrial
  // code TGA is W and AGA a stop, so the same row becomes MW* below.
  EXPECT_EQ(std::string(d->GetSequence(0), 3), "M*R");
  std::string name, table;
  ASSERT_TRUE(FindCodeTable("Vertebrate Mitochondrial", name, table));
  d->SetCodeTable(table);
  State.HighlightAttribute = saUsedVar;
  State.ApplyGeneticCodeChange(*d);
  // A highlight set under the old code must not survive, as the sites now show another
  // translation.
  EXPECT_EQ(State.HighlightAttribute, 0);
  EXPECT_EQ(std::string(d->GetSequence(0), 3), "MW*");
  EXPECT_EQ(std::string(d->GetSequence(1), 3), "MW*");
}

TEST(ExplorerLayoutTest, WidthsStripRunsAndBrackets) {
  EXPECT_EQ(DefaultColumnWidth(8, 120), 17);
  EXPECT_EQ(DefaultColumnWidth(8, 9), 15);
  EXPECT_EQ(NameColumnWidth(13, 20, 100, true, 1000), 152);
  EXPECT_EQ(NameColumnWidth(13, 20, 100, false, 1000), 37);
  // A name 900 wide does not get its full width: the column stops at 750 when the last argument is
  // 1000.
  EXPECT_EQ(NameColumnWidth(13, 20, 900, true, 1000), 750);
  EXPECT_EQ(LabelColumnWidth(10, 40), 47);
  EXPECT_EQ(LabelColumnWidth(60, 40), 80);
  EXPECT_EQ(HideColumnQuestion(0), "Hide column Sequence Names?");
  EXPECT_EQ(HideColumnQuestion(1), "Hide column Group Names?");
  EXPECT_EQ(HideColumnQuestion(3), "Hide column Population Names?");

  auto d = MakeRefreshedSeqData({{"a", "ACGTACGTAC"}}, true,
                                {{"g1", 0, 2}, {"g2", 3, 5}, {"g3", 8, 9}});
  const std::vector<TStripRun> runs = SummaryStripRuns(*d);
  // Sites 6 and 7 lie between g2 and g3 and form a run of their own with a null Record, so callers
  // must test Record before using it. The assertion stops the test before a shorter list is
  // indexed.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Record->Name, "g1");
  EXPECT_EQ(runs[2].Record, nullptr);
  EXPECT_EQ(runs[2].First, 6);
  EXPECT_EQ(runs[2].Last, 7);
  // Widths are in proportion to the sites: 3 of 10 sites on a strip 500 wide give 150. The
  // division drops fractions, so one of 1000 sites on 333 gives 0.
  EXPECT_EQ(StripColumnWidth(3, 500, 10), 150);
  EXPECT_EQ(StripColumnWidth(1, 333, 1000), 0);
  EXPECT_EQ(StripBracket(10, 20, 100, 500).Left, 50);
  EXPECT_EQ(StripBracket(10, 20, 100, 500).Width, 100);
  // The clicked point becomes the middle of the view: 250 of 500 is column 50 of 100, less half of
  // the 20 visible columns gives 40. At the ends the result is limited, from -10 up to 1 and from
  // 90 down to 79.
  EXPECT_EQ(StripLeftColumn(250, 500, 100, 20, 1), 40);
  EXPECT_EQ(StripLeftColumn(0, 500, 100, 20, 1), 1);
  EXPECT_EQ(StripLeftColumn(500, 500, 100, 20, 1), 79);
  // Position 0 would be column 0 and is raised to 2, the last argument. Position 499 gives 99.8,
  // cut to 99.
  EXPECT_EQ(StripColumnAt(0, 500, 100, 2), 2);
  EXPECT_EQ(StripColumnAt(499, 500, 100, 2), 99);

  auto plain = MakeRefreshedSeqData({{"a", "ACGT"}});
  EXPECT_EQ(SummaryStripRuns(*plain).size(), 1u);
}

TEST(ExplorerActionsTest, StatesByDataKindCodingAndView) {
  struct Row {
    bool Nuc, Coding, Translated;
    TExplorerActionStates Want;
  };
  // Translate, checked, codon highlights, nucleotide statistics, amino composition.
  auto want = [](bool t, bool c, bool codon, bool nuc, bool amino) {
    // Fields not set here keep their defaults, and the comparison covers them too. Each row thus
    // also demands that nothing else is switched on.
    TExplorerActionStates s;
    s.Translate = t, s.TranslateChecked = c, s.CodonHighlights = codon, s.NucStatistics = nuc, s.AminoComposition = amino;
    return s;
  };
  const std::vector<Row> rows = {
      {true, false, false, want(false, false, false, true, false)},
      {true, false, true, want(false, false, false, true, false)},  // no translated view without coding
      {true, true, false, want(true, false, true, true, false)},
      {true, true, true, want(true, true, false, false, true)},
      {false, false, false, want(false, false, false, false, true)},
      {false, true, true, want(false, false, false, false, true)},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ExplorerActionStates({r.Nuc, r.Coding, r.Translated, false, false}), r.Want)
        << r.Nuc << r.Coding << r.Translated;
  // The last two inputs are switched off in turn below: without the fourth the search export is
  // not enabled, without the fifth it is not visible.
  const TExplorerActionStates dev = ExplorerActionStates({true, false, false, true, true});
  EXPECT_TRUE(dev.ExportSearchResults);
  EXPECT_TRUE(dev.ExportSearchResultsVisible);
  EXPECT_FALSE(ExplorerActionStates({true, false, false, false, true}).ExportSearchResults);
  EXPECT_FALSE(ExplorerActionStates({true, false, false, true, false}).ExportSearchResultsVisible);
}

std::vector<std::string> Reply(std::string format, std::string sites = "All Sites", std::string perLine = "60",
                               std::string gaps = "", std::string interleaved = "true") {
  // The reply is read by position, so these twelve values must keep their order: title,
  // description, format, sites per line and so on, with the gap and site choices last.
  return {"t", "d", format, perLine, interleaved, "for Each Site", "true", "false", "true", "false", gaps, sites};
}

TEST(ExportReplyTest, ValuesBecomeTheOptions) {
  TSeqExportOptions o = ReadExportReply(Reply("nexus (paup 4.0)"), true, true);
  EXPECT_EQ(o.ExportFormat, efNexusPaup4);
  EXPECT_EQ(o.SitesPerLine, 60);
  EXPECT_TRUE(o.Interleaved);
  EXPECT_TRUE(o.SiteNumbersForEachSite);
  EXPECT_FALSE(o.SiteNumbersAtLineEnd);
  // The reply says which codon positions to include, the options which to exclude, so each value
  // is inverted. First is "true" in the reply and becomes false here.
  EXPECT_FALSE(o.ExcludeFirstPositions);
  EXPECT_TRUE(o.ExcludeSecondPositions);
  EXPECT_FALSE(o.ExcludeThirdPositions);
  EXPECT_TRUE(o.ExcludeNoncodingSites);
  EXPECT_TRUE(o.IsNucData);
  EXPECT_TRUE(o.ChooseCodonPositions);
  EXPECT_EQ(o.Title, "t");
  EXPECT_FALSE(ReadExportReply(Reply("Fasta"), true, false).Interleaved);  // FASTA is never interleaved

  struct Gaps {
    std::string Text;
    bool Missing, Gap;
  };
  for (const Gaps& g : std::vector<Gaps>{{"Exclude Sites With Missing/Ambiguous Data And Gaps", true, true},
                                         {"Exclude Sites With Missing/Ambiguous Data Only", true, false},
                                         {"Exclude Sites With Alignment Gaps Only", false, true},
                                         {"Include all", false, false}}) {
    o = ReadExportReply(Reply("ORVA", "All Sites", "60", g.Text), false, false);
    EXPECT_EQ(o.ExcludeMissingSites, g.Missing) << g.Text;
    EXPECT_EQ(o.ExcludeGapSites, g.Gap) << g.Text;
  }
  struct Sites {
    std::string Text;
    bool Highlighted, Unhighlighted;
  };
  // The unhighlighted texts contain the word highlighted, so the two must be told apart with care.
  // Letter case and the hyphen make no difference.
  for (const Sites& s : std::vector<Sites>{{"All Sites", true, true},
                                           {"Only Highlighted Sites", true, false},
                                           {"Only Un-highlighted Sites", false, true},
                                           {"only unhighlighted sites", false, true},
                                           {"ONLY UN-HIGHLIGHTED SITES", false, true}}) {
    o = ReadExportReply(Reply("Phylip 3.0", s.Text), true, false);
    EXPECT_EQ(o.IncludeHighlightedSites, s.Highlighted) << s.Text;
    EXPECT_EQ(o.IncludeUnhighlightedSites, s.Unhighlighted) << s.Text;
  }
}

TEST(ExportReplyTest, BadRepliesRaiseNamingTheFault) {
  auto message = [](const std::vector<std::string>& args) {
    try {
      ReadExportReply(args, true, false);
    } catch (const EOrvaError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // An error from the page arrives as a single value. It has to be recognised before the values
  // are counted, or the user would read about a wrong count instead of the real cause.
  EXPECT_EQ(message({"RENDER_PROCESS_ERROR: the page died"}), "RENDER_PROCESS_ERROR: the page died");
  EXPECT_EQ(message(Reply("Clustal")), "Invalid export format: Clustal");
  EXPECT_NE(message(Reply("Fasta", "All Sites", "6x")).find("\"6x\""), std::string::npos);
  EXPECT_NE(message({"a", "b"}).find("12 values"), std::string::npos);
  EXPECT_THROW(StatOutputFormatCode(-1), EOrvaError);
  // These codes are the ones the file name functions take: 6 leads to .xlsx and 9 to .txt in the
  // file name test below.
  EXPECT_EQ(StatOutputFormatCode(soXlsx), 6);
  EXPECT_EQ(StatOutputFormatCode(soText), 9);
}

TEST(ExportReplyTest, PresetScriptEscapesTheTitleAndPresetsTheFormat) {
  TExportPreset p;
  // Copied as it is, the quote would end the script's string and the closing tag would end the
  // script element in the page.
  p.Title = "say \"hi\"</script><script>alert(1)";
  p.Description = "two\nlines";
  p.NucData = p.ChooseBases = true;
  p.PresetFormat = "CSV (Comma Separated Values)";
  const std::string script = ExportPresetScript(p);
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  EXPECT_NE(script.find("$(\"#seqdata_export_title\").val(\"say \\\"hi\\\""), std::string::npos);
  EXPECT_NE(script.find(".removeAttr(\"disabled\");"), std::string::npos);
  // In jQuery, val() does not raise a change event, so it is triggered by hand for the page to
  // react to the preset format.
  EXPECT_NE(script.find("$(\"#seqdata_export_format\").val(\"CSV (Comma Separated Values)\").trigger(\"change\");"),
            std::string::npos);
  EXPECT_TRUE(script.ends_with("$(\"#sites_to_include_box\").hide()"));
  // The description holds a line break of its own. Left unescaped it would raise this count and
  // split a string literal over two lines.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 6);

  p = {};
  p.HasHighlightedSites = true;
  const std::string other = ExportPresetScript(p);
  EXPECT_NE(other.find(".attr(\"disabled\", \"disabled\");"), std::string::npos);
  EXPECT_EQ(other.find("hide()"), std::string::npos);
  EXPECT_EQ(other.find("is_nuc_data"), std::string::npos);
}

TEST(ExportReplyTest, FileNamesArePutTogetherBeforeTheQuestion) {
  // A proposed name loses its folder, while a confirmed one keeps it. In both, the old extension
  // is replaced by that of the format code.
  EXPECT_EQ(ProposedExportName("/data/run.fas", 9), "run.txt");
  EXPECT_EQ(ConfirmedExportName("/tmp/stats.csv", 9), "/tmp/stats.txt");
  EXPECT_EQ(ConfirmedExportName("out", 6), "out.xlsx");
  EXPECT_EQ(ExportFileKind(10).Extension, ".nex");
  EXPECT_EQ(ExportFileKind(3).Filter, "Fasta file (*.fas, *.fasta)|*.fasta; *.fas|All files (*.*)|*.*");
  EXPECT_EQ(SessionFileName("run"), "run.qdsx");
  EXPECT_EQ(SessionFileName("run.qdsx"), "run.qdsx");
  EXPECT_EQ(ProposedSessionName("/x/data.meg"), "data.qdsx");
  EXPECT_EQ(ProposedSessionName(""), "*.qdsx");
  // A title of blanks counts as none and gives the fixed name. With a title, the path comes back
  // unchanged, folder and extension included.
  EXPECT_EQ(ExportProposedName("  ", "/x/data.fas"), "sequence_data");
  EXPECT_EQ(ExportProposedName("T", "/x/data.fas"), "/x/data.fas");
}

TEST(ExplorerPromptsTest, RowRangesAndDiagnoseQueries) {
  struct Case {
    std::string Answer;
    bool Ok;
    int First, Last;
  };
  // With five rows, 0 and 6 are out of range and a reversed range is refused, not swapped. A
  // single number is a range of one row, so 5 gives 5 to 5.
  for (const Case& c : std::vector<Case>{{"3-1", false, 0, 0}, {"0", false, 0, 0}, {" 2 - 4 ", true, 2, 4},
                                         {"5", true, 5, 5}, {"6", false, 0, 0}, {"a-b", false, 0, 0},
                                         {"", false, 0, 0}, {"1-5", true, 1, 5}}) {
    int first = 0, last = 0;
    EXPECT_EQ(ParseRowRange(c.Answer, 5, first, last), c.Ok) << c.Answer;
    // The two numbers are checked only on success, so callers should not rely on them after a
    // refusal.
    if (c.Ok) {
      EXPECT_EQ(std::make_pair(first, last), std::make_pair(c.First, c.Last)) << c.Answer;
    }
  }
  EXPECT_EQ(InvalidRangeMessage(),
            "Invalid row or range.  \r\n\r\nFor a single row, type the row number (listed next to the taxa name).\r\n"
            "For a range, type the first row, a dash (-), then the end row. ex. 1-10");

  const std::vector<std::string> all = DiagnoseQueryLines("NP_x", 76, DiagnoseResidue("All"));
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front(), "NP_x 76 A");
  EXPECT_EQ(all[1], "NP_x 76 C");
  EXPECT_EQ(all.back(), "NP_x 76 Y");
  // The residue is taken from the menu caption, so the accelerator sign and the name in brackets
  // must be stripped.
  EXPECT_EQ(DiagnoseQueryLines("NP_x", 3, DiagnoseResidue("&W (Tryptophan)")), std::vector<std::string>{"NP_x 3 W"});
  EXPECT_EQ(DiagnoseMenuCaptions().size(), 21u);
  EXPECT_EQ(DiagnoseQueryFileName("NM_1.2", 4, 0), "NM_1.2_4_0_result.xml");
  // The accession becomes part of a file name, so path separators, blanks, a leading dot and empty
  // text are refused. Dots and underscores inside it are fine.
  for (const std::string bad : {"a/b", ".hidden", "", "x y", "..", "a\\b"}) {
    EXPECT_FALSE(IsSafeAccession(bad)) << bad;
    EXPECT_THROW(DiagnoseQueryFileName(bad, 1, 0), EOrvaError) << bad;
  }
  EXPECT_TRUE(IsSafeAccession("NP_000537.3"));
  EXPECT_EQ(ClampedSite(0, 10), 1);
  EXPECT_EQ(ClampedSite(11, 10), 10);
  EXPECT_EQ(ClampedSite(4, 10), 4);
}

TEST_F(ExplorerStateTest, FailedExportRaisesAndLeavesNoFile) {
  testing::ScratchFolder scratch;
  // Each of the two sites has a gap in one taxon, so leaving out gap sites leaves nothing to
  // export.
  auto d = MakeRefreshedSeqData({{"a", "-C"}, {"b", "A-"}});
  auto o = std::make_unique<TSeqExportOptions>();
  o->SetExportFormat(efFasta);
  o->ExcludeGapSites = true;
  std::vector<std::string> lines;
  const std::string file = scratch.File("g.fas");
  TExportSeqDataThread t(*d, std::move(o), file, lines);
  t.Start();
  t.WaitFor();
  try {
    // The export fails on its own thread, and the error reaches the caller only through this call,
    // which has to come after WaitFor.
    FinishSeqDataExport(t);
    // Without this line the test would also pass if no error were raised.
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_NE(std::string(e.what()).find("There are 0 selected sites"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(file));

  auto book = std::make_unique<TSeqExportOptions>();
  book->SetExportFormat(efXlsx);
  auto good = MakeRefreshedSeqData({{"a", "AC"}, {"b", "AG"}});
  TExportSeqDataThread w(*good, std::move(book), scratch.File("b.xlsx"), lines);
  w.Start();
  w.WaitFor();
  // An error here would leave the test as an uncaught exception, so returning normally is part of
  // the check.
  FinishSeqDataExport(w);
  EXPECT_TRUE(std::filesystem::exists(scratch.File("b.xlsx")));
}

}  // namespace
}  // namespace orva
