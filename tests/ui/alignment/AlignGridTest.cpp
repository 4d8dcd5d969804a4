// The alignment grid's edits, selection, translation, marks, motifs, clipboard and names on small
// grids where an off-by-one or a ragged end shows.

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/IClipboard.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/alignment/AlignGridFixture.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::FillGrid;
using testing::Names;
using testing::StateOf;
using testing::Texts;
using V = std::vector<std::string>;

TEST(AlignGrid, EmptyGridCountsAndNoOps) {
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  // An empty grid still has the header row and one blank row under it; with sequences loaded there
  // is no such spare row, so three sequences give a RowCount of 4.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.ColCount(), grid.FixedCols() + 1);
  EXPECT_EQ(grid.FixedCols(), 1);
  grid.Reset();
  EXPECT_EQ(grid.RowCount(), 2);
  // Reading from an empty grid leaves the caller's list as it was. With sequences in the grid, the
  // list's earlier items are replaced, as the second GetSequences in
  // CountsAndGetSequencesTrimAndPad relies on.
  TSequenceList list;
  list.Add(std::make_unique<TSequence>())->SeqName = "kept";
  grid.GetSequences(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->SeqName, "kept");
  EXPECT_EQ(grid.MinNoOfSites(), 0);
  EXPECT_FALSE(grid.HasMarkedSites());
}

// Moving a list into the grid gives the grid what copying it gives (a translated sequence's
// translated text as its residues, the grid's own code table, the names made valid), and the
// moved list is left with empty texts.
TEST(AlignGrid, SequencesMovedInAreTheSequencesCopiedIn) {
  TSequenceList list;
  list.Title = "title";
  list.IsDNA = true;
  // The rows cover a repeated name, an empty name and a translated sequence, so that name repair
  // and the choice of text run on both the copying and the moving path.
  for (const auto& [name, residues, translated] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"a b", "ACGT-A", false},
                                                               {"", "ACG", false},
                                                               {"c", "ATGAAA", true},
                                                               {"a b", "TT", false}}) {
    TSequence* seq = list.Add(std::make_unique<TSequence>());
    seq->SeqName = name;
    seq->UntranslatedSeqData = residues;
    seq->GroupName = "g";
    seq->CodeTable = std::string(64, 'X');
    if (translated) {
      seq->TranslatedSeqData = "MK";
      seq->IsTranslated = true;
    }
  }
  TAlignGrid copied, moved;
  testing::SetUpMainGrid(copied, true);
  testing::SetUpMainGrid(moved, true);
  // The copy has to come first, because the move below empties the list that both grids are filled
  // from.
  copied.SetSequences(list);
  moved.SetSequences(std::move(list));
  ASSERT_EQ(moved.NoOfSeqs(), 4);
  EXPECT_EQ(Texts(moved), Texts(copied));
  EXPECT_EQ(Names(moved), Names(copied));
  EXPECT_EQ(moved.Title(), "title");
  for (int i = 0; i < 4; ++i) {
    const TSequence& a = *copied.Sequence(i);
    const TSequence& b = *moved.Sequence(i);
    EXPECT_EQ(b.CodeTable, a.CodeTable) << i;
    EXPECT_EQ(b.TranslatedSeqData, a.TranslatedSeqData) << i;
    EXPECT_EQ(b.IsTranslated, a.IsTranslated) << i;
    EXPECT_EQ(b.GroupName, "g") << i;
    // The moved list keeps its four items, so they can still be indexed; only their strings have
    // been taken.
    EXPECT_TRUE(list.Items(i)->SeqName.empty() && list.Items(i)->GroupName.empty()) << i;
  }
  EXPECT_EQ(Texts(moved)[2], "MK");
}

TEST(AlignGrid, CountsAndGetSequencesTrimAndPad) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AC--"}, {"b", "ACGTA"}, {"c", "A"}});
  // Five sites, the name column and one column past the longest sequence, where typing can append.
  EXPECT_EQ(grid.ColCount(), 5 + 1 + 1);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.MaxNoOfSites(), 5);
  EXPECT_EQ(grid.MinNoOfSites(), 1);
  TSequenceList out;
  grid.GetSequences(out);
  // With fill-end on, rows are padded with gaps to the longest one, here 5 sites: "AC--" gains one
  // gap and "A" gains four.
  EXPECT_EQ(out.Items(0)->UntranslatedSeqData, "AC---");
  EXPECT_EQ(out.Items(2)->UntranslatedSeqData, "A----");
  grid.SetFillEnd(false);
  grid.GetSequences(out);
  // With fill-end off, nothing is padded and the row's own trailing gaps go as well, so "AC--"
  // comes out as "AC".
  EXPECT_EQ(out.Items(0)->UntranslatedSeqData, "AC");
  // Filling the grid and reading it out do not count as edits.
  EXPECT_FALSE(grid.Modified());
}

TEST(AlignGrid, ProteinCodingAndCodons) {
  TAlignGrid grid;
  FillGrid(grid, {{"p", "MKV"}}, false);
  EXPECT_FALSE(grid.IsProteinCoding());  // the list's flag is still set
  EXPECT_EQ(grid.TranslateCodon("ATG"), 'M');
  // Case is ignored and U reads as T. A codon that is only partly gaps gives '?', while three gaps
  // give one protein gap.
  EXPECT_EQ(grid.TranslateCodon("aug"), 'M');
  EXPECT_EQ(grid.TranslateCodon("A-G"), '?');
  EXPECT_EQ(grid.TranslateCodon("---"), '-');
  EXPECT_EQ(grid.TranslateCodon("TAA"), '*');
}

TEST(AlignGrid, RaggedBlockDeleteAndOneUndo) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "ACGTACGT"}, {"b", "AC"}, {"c", "TTTTGGGG"}});
  const auto before = StateOf(grid);
  // The arguments are first site, first sequence, last sequence, last site. Sites count from 1 and
  // sequences from 0, so sequence 0 is grid row 1.
  grid.SetDataSelection(3, 0, 2, 6);  // 3 rows x 4 sites; b ends before site 3
  grid.DeleteSelection();
  // Sites 3 to 6 go: "ACGTACGT" keeps "AC" and "GT". Row b has nothing there and stays whole, and
  // the undo must not give it anything either.
  EXPECT_EQ(Texts(grid), (V{"ACGT", "AC", "TTGG"}));
  grid.Undo();
  EXPECT_EQ(Texts(grid), (V{"ACGTACGT", "AC", "TTTTGGGG"}));
  EXPECT_FALSE(grid.CanUndo());
  EXPECT_FALSE(grid.Modified());
  EXPECT_EQ(StateOf(grid).Rows, before.Rows);
}

TEST(AlignGrid, ChainedGroupRestoresFirstRecordsCursorAndSelection) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AACG"}, {"b", "TTGC"}, {"c", "GGGA"}});
  grid.SetCol(3);
  grid.SetRow(2);
  // SelectSequence takes one row; lowering Bottom to 3 stretches the selection over all three
  // sequences.
  grid.SelectSequence(0);
  TGridRect r = grid.Selection();
  r.Bottom = 3;
  grid.SetSelection(r);
  const auto before = StateOf(grid);
  grid.ReverseComplementSequences();
  // For example "AACG" reversed is "GCAA", and its complement is "CGTT".
  EXPECT_EQ(Texts(grid), (V{"CGTT", "GCAA", "TCCC"}));
  // Six records for three rows, all taken back by the single Undo below. The cursor and selection
  // must come back as they were before the first of them, not as they stood between two records.
  EXPECT_EQ(grid.UndoList().Count(), 6);
  grid.Undo();
  EXPECT_EQ(StateOf(grid), before);
  EXPECT_FALSE(grid.CanUndo());
}

TEST(AlignGrid, PastePadsLinesAndShortSequences) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AAAAAAAAAAAA"}, {"b", "CCCCCCCCCCCC"}});
  grid.SetCol(2);
  grid.SetRow(1);
  grid.CollapseSelection();
  grid.PasteBlock({"GGG", "TTTTT"});
  // The shorter line is first padded to the longest, "GGG--", so both rows grow by 5 and stay
  // aligned. The block goes in before site 2, the cursor's column.
  EXPECT_EQ(Texts(grid), (V{"AGGG--AAAAAAAAAAA", "CTTTTTCCCCCCCCCCC"}));
  grid.Undo();

  TAlignGrid shortGrid;
  FillGrid(shortGrid, {{"a", "AAAAAAAAAAAA"}, {"b", "CCCCCC"}});
  shortGrid.SetCol(10);
  shortGrid.SetRow(2);
  shortGrid.CollapseSelection();
  shortGrid.PasteBlock({"GT"});
  // The row has 6 sites and the paste starts at site 10, so sites 7 to 9 are filled with gaps
  // first. The undo has to remove that filling along with the pasted text.
  EXPECT_EQ(Texts(shortGrid)[1], "CCCCCC---GT");
  // The pasted text is left selected; the rectangle reads left, top, right, bottom in grid columns
  // and rows.
  EXPECT_EQ(shortGrid.Selection(), (TGridRect{10, 2, 11, 2}));
  shortGrid.Undo();
  EXPECT_EQ(Texts(shortGrid)[1], "CCCCCC");
}

TEST(AlignGrid, MoveBlockRightAndLeft) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AAC-T"}, {"b", "GGTAT"}, {"c", "CCA-T"}});
  grid.SetDataSelection(2, 0, 2, 3);
  const auto before = StateOf(grid);
  grid.MoveBlockRight();
  // the gap after the block goes where there is one; every row gets one before the block
  EXPECT_EQ(Texts(grid), (V{"A-ACT", "G-GTAT", "C-CAT"}));
  // The selection moves along with the block, from columns 2-3 to 3-4, so that repeated moves keep
  // acting on the same residues.
  EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 4, 3}));
  grid.Undo();
  EXPECT_EQ(StateOf(grid), before);

  TAlignGrid left;
  FillGrid(left, {{"a", "A-CG"}, {"b", "TTCG"}});
  left.SetDataSelection(3, 0, 1, 4);
  left.MoveBlockLeft();  // b has a residue just before the block
  // One blocked row stops the move for the whole block: row a has a gap at site 2 but must not
  // move alone. A refused move leaves no undo record.
  EXPECT_EQ(Texts(left), (V{"A-CG", "TTCG"}));
  EXPECT_FALSE(left.CanUndo());
  left.SetDataSelection(3, 0, 0, 4);
  left.MoveBlockLeft();
  EXPECT_EQ(Texts(left)[0], "ACG");  // a gap after the block only where the row goes on
}

TEST(AlignGrid, DeleteGapOnlySites) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "A-C"}, {"b", "G-T"}});
  grid.DeleteGapOnlySites();
  EXPECT_EQ(Texts(grid), (V{"AC", "GT"}));
  EXPECT_EQ(grid.ColCount(), 2 + 1 + 1);
  grid.Undo();
  EXPECT_EQ(Texts(grid), (V{"A-C", "G-T"}));
  EXPECT_FALSE(grid.CanUndo());

  TAlignGrid ragged;
  FillGrid(ragged, {{"a", "A-"}, {"b", "G"}});
  ragged.DeleteGapOnlySites();
  // A site past the end of a row counts as a gap there, so site 2 is gap-only although b has no
  // character at it.
  EXPECT_EQ(Texts(ragged), (V{"A", "G"}));
  ragged.Undo();
  EXPECT_EQ(Texts(ragged), (V{"A-", "G"}));
}

TEST(AlignGrid, DeleteGapOnlySitesManyColumnsOneUndoWithMarks) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "A--C-G--T"}, {"b", "T--G-C--A"}, {"c", "G-----C--"}});
  // Sites 2, 3, 5 and 8 are gaps in all three rows. Three of them lie before site 6, so the mark
  // moves to 6 - 3 = 3.
  grid.SetMarkedSite(0, 6);  // on G, moves from 6 to 3
  grid.SetMarkedSite(2, 3);  // on a gap-only site: cleared, and back after the undo
  const auto before = StateOf(grid);
  grid.DeleteGapOnlySites();
  // Sites 1, 4, 6, 7 and 9 remain. Row c keeps its gap at the last one because the other rows have
  // residues there.
  EXPECT_EQ(Texts(grid), (V{"ACG-T", "TGC-A", "G--C-"}));
  EXPECT_EQ(grid.Sequence(0)->MarkedSite, 3);
  EXPECT_EQ(grid.Sequence(2)->MarkedSite, 0);
  grid.Undo();
  EXPECT_EQ(StateOf(grid), before);
}

// A grid that runs out of memory for undo records: NewUndoRecord succeeds Allowed times and then
// throws std::bad_alloc, as a failed allocation would. With the default of 1, the failure can
// strike when one record already exists.
class TFailingGrid : public TAlignGrid {
 public:
  int Allowed = 1;

 protected:
  TUndoInfo& NewUndoRecord() override {
    // The count is tested before it is lowered, so 1 lets one call through and the next one
    // throws.
    if (Allowed-- <= 0) throw std::bad_alloc();
    return TAlignGrid::NewUndoRecord();
  }
};

TEST(AlignGrid, DeleteGapOnlySitesWithoutMemoryForRecords) {
  FakeUserDialogs dialogs;
  TFailingGrid grid;
  FillGrid(grid, {{"a", "A-C-G"}, {"b", "G-T-A"}});
  grid.DeleteGapOnlySites();
  // The deletion is still carried out in full on both rows; only the way back is lost.
  EXPECT_EQ(Texts(grid), (V{"ACG", "GTA"}));
  // No record may remain after the failure, since undoing only part of the deletion would leave
  // the rows out of step.
  EXPECT_FALSE(grid.CanUndo());
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text,
            "You can NOT undo this delete gaps operation.  ORVA tried to save the previous state but there was not "
            "enough memory to do so.");
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
}

TEST(AlignGrid, ToUpperCaseOverShortSequenceUndoesEveryRow) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "acgtac"}, {"b", "ac"}, {"c", "ggccaa"}});
  // Sites 3 to 5 are selected and row b ends at site 2. The short row lies between two longer
  // ones, so neither the edit nor the undo may stop at it.
  grid.SetDataSelection(3, 0, 2, 5);
  grid.ToUpperCase();
  EXPECT_EQ(Texts(grid), (V{"acGTAc", "ac", "ggCCAa"}));
  grid.Undo();
  EXPECT_EQ(Texts(grid), (V{"acgtac", "ac", "ggccaa"}));
  // a single cell: capitalised without a record
  grid.SetCol(1);
  grid.SetRow(3);
  grid.CollapseSelection();
  grid.ToUpperCase();
  EXPECT_EQ(Texts(grid)[2], "Ggccaa");
  EXPECT_FALSE(grid.CanUndo());
}

TEST(AlignGrid, SelectionQueries) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "A--C"}, {"b", "A--CG"}});
  grid.SelectSequence(1);
  EXPECT_TRUE(grid.IsSeqSelected());
  int first, r1, r2, last;
  // The outputs come in the same order as the arguments of SetDataSelection: first site, first and
  // last sequence from 0, last site.
  grid.GetDataSelection(first, r1, r2, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 5);
  grid.SelectSite(3);
  EXPECT_FALSE(grid.IsSiteSelected());  // the clamp starts it at row 1
  grid.GetDataSelection(first, r1, r2, last);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 1);
  EXPECT_EQ(first, 3);

  grid.SetRow(1);
  grid.SetCol(4);
  EXPECT_EQ(grid.GetSiteIndex(true), 4);
  // With true the index counts gaps, with false only residues: in "A--C" the C is site 4 but the
  // second residue.
  EXPECT_EQ(grid.GetSiteIndex(false), 2);
  grid.SetCol(6);  // beyond the end: the whole sequence
  EXPECT_EQ(grid.GetSiteIndex(true), 4);
  grid.SetRow(2);
  // The third residue of "A--CG" is the G at site 5, since gaps are not counted here.
  grid.GoToSite(3, false);
  EXPECT_EQ(grid.Selection().Left, grid.SiteToCol(5));
  grid.SetVisibleCounts(2, 2);
  grid.SetDataSelection(1, 0, 1, 5);
  grid.ScrollToSelection();
  EXPECT_EQ(grid.LeftCol(), 2);  // (1 + 5 - 2) div 2
}

TEST(AlignGrid, TranslateAndUntranslate) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "ATGAAA-"}, {"b", "ATG---AAA"}});
  grid.Translate();
  // The seventh character of row a is no full codon and gives no residue, yet Untranslate must
  // bring it back.
  EXPECT_EQ(Texts(grid), (V{"MK", "M-K"}));
  EXPECT_FALSE(grid.IsDNA());
  grid.Untranslate();
  EXPECT_EQ(Texts(grid), (V{"ATGAAA-", "ATG---AAA"}));

  TAlignGrid protein;
  FillGrid(protein, {{"a", "ATGAAA"}, {"b", "ATGAAA"}});
  protein.Translate();
  protein.SetCol(2);
  protein.SetRow(1);
  protein.CollapseSelection();
  protein.InsertGap();
  EXPECT_EQ(Texts(protein)[0], "M-K");
  protein.Untranslate();
  // One gap typed into the protein becomes three in the DNA, so the reading frame holds; the
  // untouched row returns as it was.
  EXPECT_EQ(Texts(protein), (V{"ATG---AAA", "ATGAAA"}));
  EXPECT_TRUE(protein.IsDNA());
}

TEST(AlignGrid, GapCodonsCountedAtEveryPhase) {
  // Dense gaps, so runs of three start at every byte: only those on a codon start count, and a
  // part codon at the end never does.
  std::mt19937 rng(3);
  // Example: "A------" splits into "A--", "---" and a lone "-", which makes one gap codon although
  // a run of three starts at four places.
  for (int len = 0; len <= 400; ++len) {
    std::string s;
    // About two characters in three are gaps; the fixed seed gives the same strings on each run.
    for (int k = 0; k < len; ++k) s += rng() % 3 ? '-' : 'A';
    size_t expected = 0;
    for (size_t k = 0; k + 3 <= s.size(); k += 3) expected += s.compare(k, 3, "---") == 0 ? 1 : 0;
    EXPECT_EQ(CountGapCodons(s), expected) << s;
  }
}

TEST(AlignGrid, TranslationRoundTripsRowsOfEveryLength) {
  // Rows of every length up to 160 bases and a few long ones (part codons at the end), with gap
  // codons, broken codons, lower case and ambiguous bases at every phase: each codon becomes what
  // TranslateCodon gives, and the untouched protein untranslates to the very same rows.
  std::mt19937 rng(93);
  testing::TRows rows;
  // These rows stay all gaps: the loop that fills in random bases skips names starting with
  // "short". "---" is the smallest row that gives a protein gap.
  for (int len : {0, 1, 2, 3}) rows.push_back({"short" + std::to_string(len), std::string(static_cast<size_t>(len), '-')});
  // The A's here only carry the wanted length and are overwritten below.
  for (int len = 0; len <= 160; ++len) rows.push_back({"r" + std::to_string(len), std::string(static_cast<size_t>(len), 'A')});
  for (int len : {2999, 3000, 3001, 4801}) rows.push_back({"long" + std::to_string(len), std::string(static_cast<size_t>(len), 'A')});
  for (auto& row : rows) {
    if (row.first.rfind("short", 0) == 0) continue;
    std::string s;
    while (s.size() < row.second.size()) switch (rng() % 7) {
        case 0: case 1: s += "---"; break;
        case 2: s += '-'; break;
        case 3: s += "acgtunRY"[rng() % 8]; break;
        default: s += "ACGT"[rng() % 4];
      }
    // A "---" added near the end can overshoot by up to two characters, so the row is cut back to
    // its exact length.
    s.resize(row.second.size());
    row.second = s;
  }
  TAlignGrid grid;
  FillGrid(grid, rows);
  const V dna = Texts(grid);
  grid.Translate();
  const V protein = Texts(grid);
  ASSERT_EQ(protein.size(), dna.size());
  for (size_t i = 0; i < dna.size(); ++i) {
    std::string expected;
    // The bound k + 3 <= size leaves out a part codon of one or two bases at the end.
    for (size_t k = 0; k + 3 <= dna[i].size(); k += 3) expected += grid.TranslateCodon(std::string_view(dna[i]).substr(k, 3));
    EXPECT_EQ(protein[i], expected) << dna[i];
  }
  grid.Untranslate();
  EXPECT_EQ(Texts(grid), dna);

  // One protein gap deleted deep in each long row: that row loses exactly that codon.
  grid.Translate();
  V expected = dna;
  for (int i = 0; i < grid.NoOfSeqs(); ++i) {
    // The protein texts from the first translation still hold, because the DNA came back unchanged
    // in between. The last gap is taken, so that the edit lies far into the row.
    const size_t q = protein[static_cast<size_t>(i)].rfind('-');
    if (grid.Sequence(i)->SeqName.rfind("long", 0) != 0 || q == std::string::npos) continue;
    grid.SetRow(i + TAlignGrid::FixedRows);
    // q counts from 0 and sites from 1, hence the + 1.
    grid.SetCol(grid.SiteToCol(static_cast<int>(q) + 1));
    // Collapsing after the cursor is set makes the cursor's cell the whole selection, so
    // DeleteSelection removes that one gap.
    grid.CollapseSelection();
    grid.DeleteSelection();
    // Protein index q stands for the bases 3q to 3q + 2; q = 10 removes bases 30 to 32.
    expected[static_cast<size_t>(i)].erase(3 * q, 3);
  }
  grid.Untranslate();
  EXPECT_EQ(Texts(grid), expected);

  // A protein gap moved (the count kept, the place changed): the codons follow the residues.
  TAlignGrid moved;
  FillGrid(moved, {{"a", "ATG---AAA---CCCG"}, {"b", "ATGAAACCCGGG"}});
  moved.Translate();
  EXPECT_EQ(Texts(moved), (V{"M-K-P", "MKPG"}));
  moved.SetRow(1);
  moved.SetCol(moved.SiteToCol(4));
  moved.CollapseSelection();
  moved.DeleteSelection();
  moved.SetCol(moved.SiteToCol(1));
  moved.CollapseSelection();
  moved.InsertGap();
  // "M-K-P" loses its second gap and gets one in front, so it is as long as before and holds as
  // many gaps. Neither count can tell that the row was edited.
  EXPECT_EQ(Texts(moved)[0], "-M-KP");
  moved.Untranslate();
  // The lone G after the last full codon stays at the end of the row, whatever moved before it.
  EXPECT_EQ(Texts(moved), (V{"---ATG---AAACCCG", "ATGAAACCCGGG"}));
}

TEST(AlignGrid, MotifMatching) {
  TAlignGrid dna;
  FillGrid(dna, {{"a", "ACGT"}});
  struct TCase {
    const char* motif;
    const char* text;
    bool match;
  };
  // Matching goes one way: an ambiguity code in the motif covers its bases, but an ambiguous base
  // in the text does not satisfy a plain A. A text shorter than the motif fails.
  for (const TCase& c : {TCase{"ANT", "AGT", true}, TCase{"ANT", "ACT", true}, TCase{"ANT", "att", true},
                         TCase{"A", "N", false}, TCase{"A", "R", false}, TCase{"R", "G", true},
                         TCase{"T", "U", true}, TCase{"ANT", "AG", false}}) {
    dna.SetMotif(c.motif);
    EXPECT_EQ(dna.MotifMatches(c.text), c.match) << c.motif << " " << c.text;
  }
  dna.SetMotif("");
  EXPECT_FALSE(dna.MotifMatches("A"));
  TAlignGrid protein;
  FillGrid(protein, {{"p", "MKR"}}, false);
  protein.SetMotif("KR");
  // The same rule holds for proteins: X in the text does not match K, while x in the motif matches
  // any residue, with case ignored.
  EXPECT_FALSE(protein.MotifMatches("XR"));
  protein.SetMotif("xr");
  EXPECT_TRUE(protein.MotifMatches("KR"));
}

TEST(AlignGrid, FindMotifSelectsInnerGaps) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "TTAC-GTTACG"}});
  grid.SetRow(1);
  grid.SetMotif("ACG");
  ASSERT_TRUE(grid.FindMotif());
  // The motif has three letters but the hit spans four columns: A and C at 3 and 4, the gap at 5,
  // G at 6.
  EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 6, 1}));
  ASSERT_TRUE(grid.FindNextMotif());
  EXPECT_EQ(grid.Selection(), (TGridRect{9, 1, 11, 1}));
  // A search that finds nothing leaves the selection where it was, so the search backwards starts
  // from the second hit and finds the first.
  EXPECT_FALSE(grid.FindNextMotif());
  EXPECT_TRUE(grid.FindPreviousMotif());
  EXPECT_EQ(grid.Selection().Left, 3);
  EXPECT_FALSE(grid.FindPreviousMotif());
  EXPECT_EQ(grid.Selection().Left, 3);
  // Gaps typed into the motif are dropped, so this finds the same place as "ACG".
  grid.SetMotif("AC-G");
  ASSERT_TRUE(grid.FindMotif());
  EXPECT_EQ(grid.Selection(), (TGridRect{3, 1, 6, 1}));
  EXPECT_TRUE(grid.IsInMotif(0, 5));
  grid.SetMotif("");
  EXPECT_FALSE(grid.FindMotif());
}

TEST(AlignGrid, MarksMoveAndAlign) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AC-G"}, {"b", "ACG"}});
  grid.SetMarkedSite(0, 4);
  grid.SetMarkedSite(1, 3);
  grid.AlignMarkedSites();
  // The marks at 4 and 3 are brought together by taking out the gap before the mark in row a, not
  // by adding one to row b.
  EXPECT_EQ(Texts(grid), (V{"ACG", "ACG"}));
  EXPECT_EQ(grid.Sequence(0)->MarkedSite, 3);
  grid.Undo();
  EXPECT_EQ(Texts(grid)[0], "AC-G");
  EXPECT_EQ(grid.Sequence(0)->MarkedSite, 4);

  // marking a column where one sequence holds a gap marks only the others; again clears them
  TAlignGrid marks;
  FillGrid(marks, {{"a", "ACG"}, {"b", "A-G"}, {"c", "ATG"}});
  marks.SetDataSelection(2, 0, 2, 2);
  marks.ToggleMarkSite();
  EXPECT_EQ(marks.Sequence(0)->MarkedSite, 2);
  EXPECT_EQ(marks.Sequence(1)->MarkedSite, 0);
  EXPECT_EQ(marks.Sequence(2)->MarkedSite, 2);
  marks.SetDataSelection(2, 0, 2, 2);
  // Row b has no mark, but its gap must not count as a site still to be marked; otherwise the
  // second call would mark again instead of clearing.
  marks.ToggleMarkSite();
  EXPECT_FALSE(marks.HasMarkedSites());
}

TEST(AlignGrid, CopyForms) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "ACGTACGT"}, {"b", "AC"}});
  grid.SetDataSelection(4, 0, 1, 6);
  grid.CopyToClipboard();
  // Sites 4 to 6 of row a are "TAC". Row b ends before them and gives an empty line, so the number
  // of lines still equals the number of rows.
  EXPECT_EQ(Clipboard().GetText(), "TAC\r\n\r\n");
  grid.SelectSequence(0);
  TGridRect r = grid.Selection();
  r.Bottom = 2;
  grid.SetSelection(r);
  grid.CopyToClipboard();
  // Whole sequences are copied as records: "#" and the name, two lines empty here, a line with 1
  // for nucleotide or 0 for protein data, then the text.
  EXPECT_EQ(Clipboard().GetText(), "#a\r\n\r\n\r\n1\r\nACGTACGT\r\n#b\r\n\r\n\r\n1\r\nAC\r\n");
  grid.SetCol(5);
  grid.SetRow(2);
  grid.CollapseSelection();
  grid.CopyToClipboard();
  // The cell lies past the end of row b; copying it still replaces the clipboard text, with an
  // empty one.
  EXPECT_EQ(Clipboard().GetText(), "");
  EXPECT_FALSE(grid.CanCopy());
}

TEST(AlignGrid, PasteOverBlockAndRecords) {
  FakeUserDialogs dialogs;
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AAAAAA"}, {"b", "CCCCCC"}});
  grid.SetDataSelection(2, 0, 1, 3);
  const auto before = StateOf(grid);
  Clipboard().SetText("GGG\r\nTTT\r\n");
  grid.PasteFromClipboard();
  // The paste replaces the block: two sites go and three come, so the rows grow from 6 to 7. Both
  // steps are one undo.
  EXPECT_EQ(Texts(grid), (V{"AGGGAAA", "CTTTCCC"}));
  grid.Undo();
  EXPECT_EQ(StateOf(grid), before);

  // records from protein data into nucleotide data: asked once, whatever the number of records
  Clipboard().SetText("#a\r\n\r\n\r\n0\r\nMK\r\n#x\r\n\r\n\r\n0\r\nKR\r\n");
  dialogs.Answers = {mrIgnore};
  grid.SetRow(1);
  grid.PasteFromClipboard();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "You are inserting protein data in DNA data. Continue?");
  // The records go in before the cursor's row, and it is the incoming "a" that is renamed, not the
  // one already in the grid.
  EXPECT_EQ(Names(grid), (V{"a(2)", "x", "a", "b"}));
  grid.Undo();
  EXPECT_EQ(Names(grid), (V{"a", "b"}));
}

TEST(AlignGrid, PasteWithInvalidCharactersAsksOncePerLine) {
  FakeUserDialogs dialogs;
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AAAAAA"}, {"b", "CCCCCC"}});
  grid.SetCol(2);
  grid.SetRow(1);
  grid.CollapseSelection();
  const auto before = StateOf(grid);
  Clipboard().SetText("G1G2\nT3T\n");
  // Ignoring the first line and cancelling at the second must drop the whole paste, the accepted
  // line included.
  dialogs.Answers = {mrIgnore, mrCancel};
  grid.PasteFromClipboard();
  EXPECT_EQ(dialogs.Shown.size(), 2u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Invalid character found. Continue?");
  EXPECT_EQ(StateOf(grid), before);
  EXPECT_FALSE(grid.Modified());
  dialogs.Answers = {mrIgnore, mrIgnore};
  grid.PasteFromClipboard();
  // Ignored characters are kept as they are, and "T3T" is padded to the 4 sites of the first line.
  EXPECT_EQ(Texts(grid), (V{"AG1G2AAAAA", "CT3T-CCCCC"}));
}

TEST(AlignGrid, CanPasteOnEmptyGrid) {
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  Clipboard().SetText("ACGT");
  // Plain residues need a sequence to go into, and there is none; FASTA text brings its own.
  EXPECT_FALSE(grid.CanPaste());
  Clipboard().SetText(">x\nACGT\n");
  EXPECT_TRUE(grid.CanPaste());
  grid.PasteFromClipboard();
  EXPECT_EQ(Names(grid), (V{"x"}));
}

TEST(AlignGrid, InsertSequencesAtRowAndUndo) {
  TAlignGrid grid;
  FillGrid(grid, {{"s1", "A"}, {"s2", "C"}, {"s3", "G"}, {"s4", "T"}, {"s5", "A"}});
  grid.SetRow(2);
  TSequenceList list;
  for (const char* n : {"n1", "n2", "n3"}) list.Add(std::make_unique<TSequence>())->SeqName = n;
  grid.InsertSequences(list);
  // The sequences themselves are handed over to the grid, so the caller's list ends up empty.
  EXPECT_EQ(list.Count(), 0);
  // They go in before the sequence at the cursor, s2 in row 2, in list order, and are left
  // selected as rows 2 to 4.
  EXPECT_EQ(Names(grid), (V{"s1", "n1", "n2", "n3", "s2", "s3", "s4", "s5"}));
  EXPECT_EQ(grid.Selection().Top, 2);
  EXPECT_EQ(grid.Selection().Bottom, 4);
  EXPECT_TRUE(grid.IsSeqSelected());
  grid.Undo();
  EXPECT_EQ(Names(grid), (V{"s1", "s2", "s3", "s4", "s5"}));

  grid.AppendSequences(nullptr);
  EXPECT_EQ(grid.NoOfSeqs(), 5);
  grid.SetRow(1);
  grid.InsertBlankSequence();
  // Unlike InsertSequences, the blank one goes in after the cursor's row. Its number is one more
  // than the five sequences present.
  EXPECT_EQ(Names(grid)[1], "Sequence 6");
}

TEST(AlignGrid, DeleteSequencesUndoKeepsEveryField) {
  TAlignGrid grid;
  FillGrid(grid, {{"a", "AC"}, {"b", "GT"}, {"c", "TT"}, {"d", "CC"}});
  // These fields are written directly, without undo records, so they belong to the state that the
  // undo has to restore.
  grid.Sequence(2)->GroupName = "Primates";
  grid.Sequence(2)->MarkedSite = 2;
  grid.SelectSequence(2);
  TGridRect r = grid.Selection();
  r.Bottom = 4;
  grid.SetSelection(r);
  const auto before = StateOf(grid);
  grid.DeleteSelection();
  EXPECT_EQ(Names(grid), (V{"a", "b"}));
  // Rows 3 and 4 are gone, so the cursor must end up on the last remaining row.
  EXPECT_EQ(grid.Row(), 2);
  grid.Undo();
  EXPECT_EQ(StateOf(grid), before);
}

TEST(AlignGrid, SortByNameIgnoresCaseAndUndoesInOneStep) {
  TAlignGrid grid;
  FillGrid(grid, {{"b", "A"}, {"C", "C"}, {"a", "G"}});
  // 1 sorts ascending and 2 descending; 0 means unsorted. Comparing plain character codes would
  // put "C" before "a".
  grid.SortByName(1);
  EXPECT_EQ(Names(grid), (V{"a", "b", "C"}));
  EXPECT_EQ(grid.NameColumns().GetItem(0).SortOrder, 1);
  grid.Undo();
  EXPECT_EQ(Names(grid), (V{"b", "C", "a"}));
  grid.SortByName(2);
  EXPECT_EQ(Names(grid), (V{"C", "b", "a"}));
  // The texts travel with their names: "C" held C, "b" held A and "a" held G.
  EXPECT_EQ(Texts(grid), (V{"C", "A", "G"}));
  grid.Undo();
  EXPECT_EQ(Names(grid), (V{"b", "C", "a"}));
  // The undo also takes back the column's sort mark, which would otherwise claim an order the rows
  // no longer have.
  EXPECT_EQ(grid.NameColumns().GetItem(0).SortOrder, 0);
  EXPECT_FALSE(grid.CanUndo());
}

TEST(AlignGrid, NameRules) {
  TAlignGrid grid;
  FillGrid(grid, {{"#name", "A"}, {"name", "C"}, {"name", "G"}, {std::string(250, 'x'), "T"}, {"", "A"}}, true);
  // The leading '#' is dropped first, and only then are names made unique, so the two plain "name"
  // rows become (2) and (3).
  EXPECT_EQ(Names(grid)[0], "name");
  EXPECT_EQ(Names(grid)[1], "name(2)");
  EXPECT_EQ(Names(grid)[2], "name(3)");
  // Names are limited to 200 characters: 197 are kept and three dots added.
  EXPECT_EQ(Names(grid)[3], std::string(197, 'x') + "...");
  EXPECT_EQ(Names(grid)[4], "Sequence 1");
  // The result is the position, counted from 1, of the first fault, and 0 if there is none. A name
  // of 201 characters fails at 201, the first one over the limit.
  EXPECT_EQ(TAlignGrid::CheckName("_abc"), 1);
  EXPECT_EQ(TAlignGrid::CheckName("abc#d"), 4);
  EXPECT_EQ(TAlignGrid::CheckName(""), 0);
  EXPECT_EQ(TAlignGrid::CheckName(std::string(201, 'a')), 201);
  grid.SetSequenceName(0, "renamed");
  grid.SetGroupName(1, "G1");
  // The two edits are separate steps: the first Undo takes back the group, the second the name.
  grid.Undo();
  grid.Undo();
  EXPECT_EQ(Names(grid)[0], "name");
  EXPECT_EQ(grid.Sequence(1)->GroupName, "");
}

TEST(AlignGrid, FastaLines) {
  FakeUserDialogs dialogs;
  TAlignGrid grid;
  testing::SetUpMainGrid(grid, true);
  TSequenceList list;
  // Lines before the first '>' belong to no record and are skipped without a question.
  grid.ReadFastaLines({"no record", "ACGT"}, list, true);
  EXPECT_EQ(list.Count(), 0);
  dialogs.Answers = {mrIgnore};
  grid.ReadFastaLines({">empty", "", ">  x y ", " AC GT ", "nn", ">z", "EE", ">w", "QQ"}, list, true);
  // Ignore keeps the record and asks nothing about later ones
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "You may insert protein data in DNA data. Continue?");
  // The record without residues is dropped, which leaves x y, z and w. Spaces inside the data are
  // removed, lines are joined and case is kept.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->SeqName, "x y");
  EXPECT_EQ(list.Items(0)->UntranslatedSeqData, "ACGTnn");
  TSequenceList cancelled;
  dialogs.Answers = {mrCancel};
  grid.ReadFastaLines({">a", "AC", ">b", "A1"}, cancelled, true);
  EXPECT_EQ(dialogs.Shown.back().Text, "Invalid character '1' found. Continue?");
  // Cancelling at the second record discards the first one too, though it was complete.
  EXPECT_EQ(cancelled.Count(), 0);
}

}  // namespace
}  // namespace orva
