// Editing of the alignment grid: the block primitives and the commands built on them. Block-wide
// edits make one record for the whole rectangle; ragged ends fall back to one record per row.

#include <algorithm>
#include <new>

#include "core/IUserDialogs.h"
#include "core/MTextCompare.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

namespace {

// The window comes back already visible and belongs to the caller, who updates its message and
// hides it.
std::unique_ptr<IWaitWindow> ShownGridWait(const std::string& text) {
  std::unique_ptr<IWaitWindow> wait = CreateWaitWindow();
  wait->SetMessageText(text);
  wait->Show();
  return wait;
}

}  // namespace

// --- primitives ---

void TAlignGrid::InsertBlock(int site, int firstSeq, const TStringList& lines) {
  // Line k goes to sequence firstSeq + k, and lines past the last sequence are dropped. No undo
  // record is made here, so a command must make its own kind 1 record for the rectangle and update
  // the column count afterwards.
  for (size_t k = 0; k < lines.size() && firstSeq + static_cast<int>(k) < NoOfSeqs(); ++k)
    InsertText(firstSeq + static_cast<int>(k), site, lines[k]);
  FModified = true;
  Notify(gcCells);
}

// Inserts into one row with its own record. A site past the end is pulled back to just behind the
// last character, without filling the space between: site 9 in a row of 4 becomes site 5. Callers
// that need the exact site pad the row first, as PasteBlock does.
void TAlignGrid::InsertBases(int seq, int site, const std::string& text) {
  if (!Sequence(seq) || text.empty()) return;
  const int used = std::clamp(site, 1, Len(seq) + 1);
  TUndoInfo& u = Record(1);
  // Record columns are sites with both ends included, and rows are 0-based sequence indexes: three
  // characters at site 5 give Col1 = 5 and Col2 = 7.
  u.Col1 = used;
  u.Row1 = u.Row2 = seq;
  u.Col2 = used + static_cast<int>(text.size()) - 1;
  InsertText(seq, used, text);
  Notify(gcCells);
}

// Leaves no undo record, and marks cleared on the way are not kept for one either.
void TAlignGrid::DeleteBlock(int firstSite, int firstSeq, int lastSeq, int lastSite) {
  DeleteBlockInto(firstSite, firstSeq, lastSeq, lastSite, nullptr);
}

// A last row beyond the grid rejects the call as a whole, while rows shorter than the block are
// fine because EraseText cuts the range to each text. The caller fills in the record's bounds and
// texts; only cleared marks are added to it here.
void TAlignGrid::DeleteBlockInto(int firstSite, int firstSeq, int lastSeq, int lastSite, TUndoInfo* record) {
  if (lastSeq < firstSeq || lastSeq >= NoOfSeqs() || lastSite < firstSite || firstSite > MaxNoOfSites()) return;
  for (int i = std::max(firstSeq, 0); i <= lastSeq; ++i) EraseText(i, firstSite, lastSite - firstSite + 1, record);
  FModified = true;
  Notify(gcCells);
}

void TAlignGrid::DeleteBases(int seq, int site, int count) {
  if (!Sequence(seq) || site < 1 || site > Len(seq) || count <= 0) return;
  // The count is cut to the row before it is recorded, so Col2 names a site that really goes: ten
  // characters from site 3 of a row of 5 become three, with Col2 = 5.
  count = std::min(count, Len(seq) - site + 1);
  TUndoInfo& u = Record(0);
  MakeCursorVisible();
  u.Col1 = site;
  u.Row1 = u.Row2 = seq;
  u.Col2 = site + count - 1;
  // The record takes both the erased text and, through EraseText, any mark that was cleared with
  // it.
  u.Texts.Add(EraseText(seq, site, count, &u));
  Notify(gcCells);
}

void TAlignGrid::MoveRow(int from, int to) {
  FSequences.Move(from, to);
  // The untranslated texts run parallel to the sequences when there is one per row, and must then
  // move along. The target index counts after the removal: moving 0 to 2 turns A B C D into B C A
  // D.
  if (static_cast<int>(FUntranslatedSeqs.size()) == NoOfSeqs()) {
    std::string line = std::move(FUntranslatedSeqs[static_cast<size_t>(from)]);
    FUntranslatedSeqs.erase(FUntranslatedSeqs.begin() + from);
    FUntranslatedSeqs.insert(FUntranslatedSeqs.begin() + to, std::move(line));
  }
  FModified = true;
}

int TAlignGrid::FirstColumnSortOrder() const {
  return FNameColumns.GetCount() > 0 ? FNameColumns.GetItem(0).SortOrder : 0;
}

void TAlignGrid::SetFirstColumnSortOrder(int value) {
  if (FNameColumns.GetCount() > 0) FNameColumns.GetItem(0).SortOrder = value;
}

// Takes grid rows, with the header as row 0, and records sequence indexes. Out of range rows and
// the translation view leave everything as it was.
void TAlignGrid::MoveSequence(int fromRow, int toRow) {
  const int from = fromRow - FixedRows, to = toRow - FixedRows;
  if (FIsTranslationView || from < 0 || to < 0 || from >= NoOfSeqs() || to >= NoOfSeqs()) return;
  TUndoInfo& u = Record(2);
  u.Row1 = from;
  u.Row2 = to;
  // In a move record (kind 2) Col1 carries the sort order of the first name column instead of a
  // site, since the move resets that order to 0 below.
  u.Col1 = FirstColumnSortOrder();
  MoveRow(from, to);
  SetFirstColumnSortOrder(0);
  Notify(gcRows | gcCells);
}

// --- commands ---

void TAlignGrid::ColRowMoved(bool isColumn, int fromIndex, int toIndex) {
  // Only row moves concern the data. The translation view refuses them and just collapses the
  // selection.
  if (isColumn) return;
  if (FIsTranslationView) {
    CollapseSelection();
    return;
  }
  const int from = fromIndex - FixedRows, to = toIndex - FixedRows;
  if (from < 0 || to < 0 || from >= NoOfSeqs() || to >= NoOfSeqs()) return;
  TUndoInfo& u = Record(2);
  u.Row1 = from;
  u.Row2 = to;
  u.Col1 = FirstColumnSortOrder();
  // The record's selection is set to the row the move started from, not to the selection at the
  // time of this call.
  u.Selection.Top = u.Selection.Bottom = fromIndex;
  MoveRow(from, to);
  if (IsSeqSelected()) FSelAnchor = {FFixedCols, FSelection.Top};
  SetFirstColumnSortOrder(0);
  Notify(gcRows | gcCells);
}

void TAlignGrid::MoveSeqUp() {
  if (!IsSeqSelected() || FSelection.Top < 2) return;
  TCommandScope scope(*this);
  // Instead of moving each selected sequence, the one above the block jumps below it, which takes
  // one record whatever the block's size. With rows 3 to 5 selected, row 2 goes to row 5 and the
  // selection follows its sequences to rows 2 to 4.
  MoveSequence(FSelection.Top - 1, FSelection.Bottom);
  TGridRect r = FSelection;
  --r.Top;
  --r.Bottom;
  SetSelection(r);
  if (IsSeqSelected()) FSelAnchor = {0, FSelection.Top};
  Notify(gcCells);
}

void TAlignGrid::MoveSeqDown() {
  if (!IsSeqSelected() || FSelection.Bottom >= FRowCount - 1) return;
  TCommandScope scope(*this);
  // The mirror of MoveSeqUp: with rows 2 and 3 selected, row 4 goes to row 2 and the selected
  // sequences end up in rows 3 and 4.
  MoveSequence(FSelection.Bottom + 1, FSelection.Top);
  TGridRect r = FSelection;
  ++r.Top;
  ++r.Bottom;
  SetSelection(r);
  if (IsSeqSelected()) FSelAnchor = {0, FSelection.Top};
  Notify(gcCells);
}

void TAlignGrid::PasteBlock(const TStringList& lines) {
  if (!FEditEnabled || lines.empty() || IsEmpty()) return;
  TCommandScope scope(*this);
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  s1 = std::max(s1, 1);
  // Lines that would fall below the last sequence are left out: with five sequences and r1 = 3,
  // two of four lines are used.
  const int used = std::min(static_cast<int>(lines.size()), NoOfSeqs() - r1);
  if (used <= 0) return;
  TStringList block(lines.begin(), lines.begin() + used);
  size_t longest = 0;
  for (const std::string& l : block) longest = std::max(longest, l.size());
  // The single record covers a rectangle, so several lines are filled with gaps to the longest
  // one. A lone line keeps its own length.
  if (block.size() > 1)
    for (std::string& l : block) l.resize(longest, '-');
  const int L = static_cast<int>(block.size() > 1 ? longest : block.front().size());
  const int lastRow = r1 + used - 1;
  // Rows ending before the paste site are filled up with gaps, or their text would land too far
  // left: a row of 2 gets three gaps when pasting at site 6. These records come before the
  // block's, so undoing from the last one back removes the block first.
  for (int i = r1; i <= lastRow; ++i)
    if (Len(i) < s1 - 1) InsertBases(i, Len(i) + 1, std::string(static_cast<size_t>(s1 - 1 - Len(i)), '-'));
  TUndoInfo& u = Record(1);
  u.Col1 = s1;
  u.Row1 = r1;
  u.Col2 = s1 + L - 1;
  u.Row2 = lastRow;
  InsertBlock(s1, r1, block);
  UpdateColCount();
  // An empty paste still selects one column. The column count is updated before this because
  // SetCol clamps the cursor to the grid, which may just have grown.
  SetSelection({SiteToCol(s1), r1 + FixedRows, SiteToCol(s1 + std::max(L, 1) - 1), lastRow + FixedRows});
  SetCol(FSelection.Right);
  SetRow(FSelection.Bottom);
  Notify(gcCells | gcCounts);
}

void TAlignGrid::InsertGap() {
  if (!FGapEditing || IsSeqSelected() || IsEmpty()) return;
  TCommandScope scope(*this);
  const bool wasEnabled = FEditEnabled;
  // Gap insertion depends on FGapEditing alone, but PasteBlock refuses to work without
  // FEditEnabled. The switch is turned on for the call and put back afterwards.
  FEditEnabled = true;
  if (IsBlockSelected()) {
    int r1, r2;
    GetSelectedSeqs(r1, r2);
    const TStringList lines(static_cast<size_t>(r2 - r1 + 1),
                            std::string(static_cast<size_t>(FSelection.Right - FSelection.Left + 1), '-'));
    PasteBlock(lines);
    SetCol(FSelection.Right);
  } else if (const int seq = FRow - FixedRows; Sequence(seq)) {
    const int site = FCol - FFixedCols + 1;
    // InsertBases moves a site beyond the end back to the end of the row, so the cursor then goes
    // to the new last site. Otherwise it steps one to the right and stays on the character it was
    // on.
    const bool beyond = site > Len(seq);
    InsertBases(seq, site, "-");
    UpdateColCount();
    SetCol(beyond ? SiteToCol(Len(seq)) : FCol + 1);
  }
  FEditEnabled = wasEnabled;
  Notify(gcCells | gcCounts);
}

void TAlignGrid::ReplaceBlock(const TStringList& lines) {
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  if (s1 == 0 || IsEmpty()) return;
  TCommandScope scope(*this);
  bool ragged = false;
  // Ragged means that some row ends before the block starts, so a rectangle would not describe
  // what is deleted.
  for (int i = r1; i <= r2; ++i) ragged = ragged || Len(i) < s1;
  // The block-wide record deletes the first line's width from every row on undo, so it is
  // only used when every row gets a line of that width.
  const int rows = r2 - r1 + 1;
  bool even = static_cast<int>(lines.size()) >= rows;
  for (int k = 0; even && k < rows; ++k) even = lines[static_cast<size_t>(k)].size() == lines.front().size();
  size_t longest = 0;
  if (ragged || !even) {
    for (int i = r1; i <= r2; ++i) {
      // Rows that do not reach the block are left alone, yet they still use up their line: line k
      // belongs to row r1 + k. A reaching row without a line, or with an empty one, just loses its
      // characters.
      if (Len(i) < s1) continue;
      DeleteBases(i, s1, s2 - s1 + 1);
      const size_t k = static_cast<size_t>(i - r1);
      if (k < lines.size() && !lines[k].empty()) {
        InsertBases(i, s1, lines[k]);
        longest = std::max(longest, lines[k].size());
      }
    }
  } else {
    // The even case needs two records, the deletion and then the insertion. The old texts are
    // copied before DeleteBlockInto erases them, and the ragged test has made sure that each row
    // reaches s1, which keeps substr in range.
    TUndoInfo& del = Record(0);
    del.Col1 = s1;
    del.Row1 = r1;
    del.Col2 = s2;
    del.Row2 = r2;
    for (int i = r1; i <= r2; ++i)
      del.Texts.Add(Text(i).substr(static_cast<size_t>(s1 - 1), static_cast<size_t>(s2 - s1 + 1)));
    DeleteBlockInto(s1, r1, r2, s2, &del);
    TUndoInfo& ins = Record(1);
    ins.Col1 = s1;
    ins.Row1 = r1;
    ins.Col2 = s1 + static_cast<int>(lines.front().size()) - 1;
    ins.Row2 = r2;
    ins.CursorCol = s1;
    ins.CursorRow = r1 + 1;
    InsertBlock(s1, r1, lines);
    longest = lines.front().size();
  }
  UpdateColCount();
  SetSelection({SiteToCol(s1), r1 + FixedRows, SiteToCol(s1 + std::max<int>(static_cast<int>(longest), 1) - 1),
                r2 + FixedRows});
  SetCol(FSelection.Right);
  SetRow(FSelection.Bottom);
  Notify(gcCells | gcCounts);
}

// Common end of the block edits: puts the cursor on the block's top left cell and collapses the
// selection there. s1 is a 1-based site and r1 a 0-based sequence index.
void TAlignGrid::FinishBlockEdit(int s1, int r1) {
  SetCol(FFixedCols + s1 - 1);
  SetRow(FixedRows + r1);
  CollapseSelection();
  UpdateColCount();
  Notify(gcCells | gcCounts);
}

void TAlignGrid::DeleteSelection() {
  if (IsEmpty()) return;
  // With editing off but gap editing on, the command shrinks to removing gaps and leaves residues
  // alone.
  if (!FEditEnabled) {
    if (FGapEditing) DeleteGapsInSelection();
    return;
  }
  TCommandScope scope(*this);
  if (IsSeqSelected()) {
    DeleteSelectedSequences();
  } else if (IsBlockSelected()) {
    int s1, s2, r1, r2;
    GetSelectedSites(s1, s2);
    GetSelectedSeqs(r1, r2);
    bool ragged = false;
    for (int i = r1; i <= r2; ++i) ragged = ragged || Len(i) < s1;
    // A block record holds a text for each row of the rectangle, so when a row ends before the
    // block the reaching rows are recorded one by one.
    if (ragged) {
      for (int i = r1; i <= r2; ++i)
        if (Len(i) >= s1) DeleteBases(i, s1, s2 - s1 + 1);
    } else if (s1 >= 1) {
      TUndoInfo& u = Record(0);
      u.Col1 = s1;
      u.Row1 = r1;
      u.Col2 = s2;
      u.Row2 = r2;
      for (int i = r1; i <= r2; ++i)
        u.Texts.Add(Text(i).substr(static_cast<size_t>(s1 - 1), static_cast<size_t>(std::max(s2 - s1 + 1, 0))));
      DeleteBlockInto(s1, r1, r2, s2, &u);
    }
    FinishBlockEdit(s1, r1);
  } else {
    // Without a selection the character under the cursor goes. DeleteBases ignores a cursor in the
    // name area or past the end of the row.
    DeleteBases(FRow - FixedRows, FCol - FFixedCols + 1, 1);
    UpdateColCount();
  }
  Notify(gcCells | gcCounts);
}

void TAlignGrid::DeleteGapsInSelection() {
  if (!FGapEditing || IsEmpty()) return;
  TCommandScope scope(*this);
  if (IsBlockSelected() || IsSeqSelected()) {
    int s1, s2, r1, r2;
    GetSelectedSites(s1, s2);
    GetSelectedSeqs(r1, r2);
    const std::unique_ptr<IWaitWindow> wait = ShownGridWait("Deleting Gaps...");
    for (int i = r1; i <= r2; ++i) {
      if (s1 < 1 || Len(i) < s1) continue;
      // The part is rebuilt without gaps and swapped in as one deletion and one insertion:
      // "A-C--G" is deleted whole and "ACG" inserted. A part without gaps leaves no record, and
      // one made of gaps alone needs no insertion.
      const std::string part = Text(i).substr(static_cast<size_t>(s1 - 1), static_cast<size_t>(std::max(s2 - s1 + 1, 0)));
      std::string left;
      left.reserve(part.size());
      for (char c : part)
        if (c != '-') left += c;
      if (left.size() < part.size()) {
        DeleteBases(i, s1, static_cast<int>(part.size()));
        if (!left.empty()) InsertBases(i, s1, left);
      }
      wait->SetMessageText("Deleting Gaps " + std::to_string(i) + "/" + std::to_string(r2));
    }
    FinishBlockEdit(s1, r1);
    wait->Hide();
  } else {
    const int seq = FRow - FixedRows, site = FCol - FFixedCols + 1;
    // For a single cell the command acts on a gap and nothing else.
    if (!Sequence(seq) || site < 1 || site > Len(seq) || Text(seq)[static_cast<size_t>(site - 1)] != '-') return;
    DeleteBases(seq, site, 1);
    FinishBlockEdit(site, seq);
  }
}

void TAlignGrid::ToUpperCase() {
  if (!FGapEditing || IsEmpty()) return;
  TCommandScope scope(*this);
  if (IsBlockSelected() || IsSeqSelected()) {
    int s1, s2, r1, r2;
    GetSelectedSites(s1, s2);
    GetSelectedSeqs(r1, r2);
    const std::unique_ptr<IWaitWindow> wait = ShownGridWait("Capitalizing...");
    // Kind 8 keeps the old spelling of the block. Letters change in place and no text changes its
    // length, so neither the length counts nor the marks need updating.
    TUndoInfo& u = Record(8);
    u.Col1 = s1;
    u.Row1 = r1;
    u.Col2 = s2;
    u.Row2 = r2;
    for (int i = r1; i <= r2; ++i) {
      // One line per row of the record, empty for a row the block does not reach, so that the
      // undo puts each line back on its own row.
      if (s1 < 1 || Len(i) < s1) {
        u.Texts.Add(std::string());
      } else {
        std::string& t = Text(i);
        const size_t from = static_cast<size_t>(s1 - 1);
        // The range is cut to the row: sites 3 to 8 of a row of 5 give three characters.
        const size_t n = std::min<size_t>(static_cast<size_t>(std::max(s2 - s1 + 1, 0)), t.size() - from);
        u.Texts.Add(t.substr(from, n));
        for (size_t p = from; p < from + n; ++p) t[p] = UpperAscii(t[p]);
      }
      wait->SetMessageText("Capitalizing " + std::to_string(i) + "/" + std::to_string(r2));
    }
    FinishBlockEdit(s1, r1);
    wait->Hide();
  } else {
    const int seq = FRow - FixedRows, site = FCol - FFixedCols + 1;
    if (!Sequence(seq) || site < 1 || site > Len(seq)) return;
    char& c = Text(seq)[static_cast<size_t>(site - 1)];
    c = UpperAscii(c);
    FModified = true;
    FinishBlockEdit(site, seq);
  }
}

// Shifts the block one site to the right by taking a gap from behind it and putting one in front.
// With sites 2 and 3 of "ACG-T" selected, site 4 is deleted and a gap inserted at site 2, giving
// "A-CGT", and T keeps its place. A row without a gap behind the block has its tail pushed right
// as well.
void TAlignGrid::MoveBlockRight() {
  if (!FGapEditing || IsSeqSelected() || IsEmpty()) return;
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  if (s1 < 1) return;
  bool anyReaches = false, allReach = true, allGapAfter = true;
  for (int i = r1; i <= r2; ++i) {
    anyReaches = anyReaches || Len(i) >= s1;
    allReach = allReach && Len(i) >= s1;
    // Index s2 is the site just after the block, as sites are 1-based; the length test before it
    // keeps the access in range.
    allGapAfter = allGapAfter && Len(i) > s2 && Text(i)[static_cast<size_t>(s2)] == '-';
  }
  if (!anyReaches) return;
  TCommandScope scope(*this);
  const int rows = r2 - r1 + 1;
  // The gap behind the block goes first, while s2 + 1 is still its site; an insertion at s1 would
  // have shifted it. One record serves all rows when each has that gap, otherwise the rows that
  // have it get their own.
  if (allGapAfter) {
    TUndoInfo& u = Record(0);
    u.Col1 = u.Col2 = s2 + 1;
    u.Row1 = r1;
    u.Row2 = r2;
    u.Texts.SetRepeated(rows, '-');
    DeleteBlockInto(s2 + 1, r1, r2, s2 + 1, &u);
  } else {
    for (int i = r1; i <= r2; ++i)
      if (Len(i) > s2 && Text(i)[static_cast<size_t>(s2)] == '-') DeleteBases(i, s2 + 1, 1);
  }
  // This choice is independent of the one above: all rows may reach the block although some lack a
  // gap behind it.
  if (allReach) {
    TUndoInfo& u = Record(1);
    u.Col1 = u.Col2 = s1;
    u.Row1 = r1;
    u.Row2 = r2;
    InsertBlock(s1, r1, TStringList(static_cast<size_t>(rows), "-"));
  } else {
    for (int i = r1; i <= r2; ++i)
      if (Len(i) >= s1) InsertBases(i, s1, "-");
  }
  // The selection moves along with its residues, so repeating the command carries the same block
  // on.
  TGridRect r = FSelection;
  ++r.Left;
  ++r.Right;
  UpdateColCount();
  SetSelection(r);
  SetCol(FSelection.Right);
  Notify(gcCells | gcCounts);
}

// The counterpart of MoveBlockRight: adds a gap behind the block and removes the one before it.
// Sites 3 and 4 of "A-CGT" first give "A-CG-T" and then "ACG-T".
void TAlignGrid::MoveBlockLeft() {
  if (!FGapEditing || IsSeqSelected() || IsEmpty()) return;
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  if (s1 <= 1) return;
  bool allBeyond = true, allReachGap = true;
  for (int i = r1; i <= r2; ++i) {
    // The move is all or nothing and is decided before any change. An empty row, or a residue at
    // site s1 - 1 in some row, stops it; a row that ends before that site does not.
    if (Len(i) == 0) return;
    if (Len(i) >= s1 - 1 && Text(i)[static_cast<size_t>(s1 - 2)] != '-') return;
    allBeyond = allBeyond && Len(i) > s2;
    allReachGap = allReachGap && Len(i) >= s1 - 1;
  }
  TCommandScope scope(*this);
  const int rows = r2 - r1 + 1;
  // The insertion comes first because it lies to the right of the gap to be removed and so leaves
  // s1 - 1 valid. Rows that end within the block get no trailing gap.
  if (allBeyond) {
    TUndoInfo& u = Record(1);
    u.Col1 = u.Col2 = s2 + 1;
    u.Row1 = r1;
    u.Row2 = r2;
    InsertBlock(s2 + 1, r1, TStringList(static_cast<size_t>(rows), "-"));
  } else {
    for (int i = r1; i <= r2; ++i)
      if (Len(i) > s2) InsertBases(i, s2 + 1, "-");
  }
  // A block record puts a gap back into every row on undo, so rows that end before the gap
  // (and lose nothing) are recorded one by one.
  if (allReachGap) {
    TUndoInfo& u = Record(0);
    u.Col1 = u.Col2 = s1 - 1;
    u.Row1 = r1;
    u.Row2 = r2;
    u.Texts.SetRepeated(rows, '-');
    DeleteBlockInto(s1 - 1, r1, r2, s1 - 1, &u);
  } else {
    for (int i = r1; i <= r2; ++i)
      if (Len(i) >= s1 - 1) DeleteBases(i, s1 - 1, 1);
  }
  TGridRect r = FSelection;
  --r.Left;
  --r.Right;
  UpdateColCount();
  SetSelection(r);
  SetCol(FSelection.Left);
  Notify(gcCells | gcCounts);
}

// Works in two stages: first the undo records are made for the sites to remove, then each row is
// rewritten in a single pass. The records must therefore describe step by step deletions that the
// rewriting never performs one at a time.
void TAlignGrid::DeleteGapOnlySites() {
  if (IsEmpty()) return;
  const int maxLen = MaxNoOfSites();
  // One pass finds the sites where some sequence holds a residue.
  std::vector<char> holds(static_cast<size_t>(maxLen) + 2, 0);
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const std::string& t = Text(i);
    const char* p = t.data();
    // Indexes in holds are sites, hence k + 1. A row that ends before a site has no say there, so
    // the site can still count as gap only.
    for (size_t k = 0, n = t.size(); k < n; ++k) holds[k + 1] |= static_cast<char>(p[k] != '-');
  }
  std::vector<int> gapOnly;  // descending
  // Going from right to left keeps the smaller site numbers valid, as removing a site shifts just
  // what lies behind it.
  for (int s = maxLen; s >= 1; --s)
    if (!holds[static_cast<size_t>(s)]) gapOnly.push_back(s);
  if (gapOnly.empty()) return;
  TCommandScope scope(*this);
  const int n = NoOfSeqs();
  const int firstRecord = FUndoList.Count();
  bool recording = true, outOfMemory = false;
  // The record of each removed site, where a mark cleared there is kept for the undo.
  std::vector<int> recordOfSite(static_cast<size_t>(maxLen) + 1, -1);
  int curMin = MinNoOfSites();
  bool scrolled = false;
  for (int s : gapOnly) {
    if (!recording) break;
    try {
      recordOfSite[static_cast<size_t>(s)] = FUndoList.Count();
      // curMin is the length of the shortest row with the sites recorded so far removed. A site
      // beyond it is missing in some row, so each row that has it gets its own record; otherwise
      // one record spans all rows. With lengths 5 and 8 and gap sites 7 and 3, site 7 is recorded
      // for the longer row alone, site 3 for both, and curMin drops to 4.
      if (curMin < s) {
        if (!scrolled) MakeCursorVisible();
        scrolled = true;
        for (int i = 0; i < n; ++i) {
          if (Len(i) < s) continue;
          TUndoInfo& u = Record(0);
          u.Col1 = u.Col2 = s;
          u.Row1 = u.Row2 = i;
          u.Texts.SetRepeated(1, '-');
        }
      } else {
        TUndoInfo& u = Record(0);
        u.Col1 = u.Col2 = s;
        u.Row1 = 0;
        u.Row2 = n - 1;
        u.Texts.SetRepeated(n, '-');
        --curMin;
      }
    } catch (const std::bad_alloc&) {
      // A half-recorded deletion could not be undone properly, so its records are all dropped. The
      // deletion itself still goes ahead, and the user is told at the end.
      FUndoList.TruncateTo(firstRecord);
      recording = false;
      outOfMemory = true;
    }
  }
  // Each row compacted once; its mark moves down by the removed sites before it.
  std::vector<int> removedUpTo(static_cast<size_t>(maxLen) + 1, 0);
  {
    int count = 0;
    size_t g = gapOnly.size();
    // removedUpTo[s] becomes the number of removed sites up to and including s. gapOnly is
    // descending, so it is read from its back: removed sites 2 and 5 give 0, 1, 1, 1, 2 for sites
    // 1 to 5.
    for (int s = 1; s <= maxLen; ++s) {
      if (g > 0 && gapOnly[g - 1] == s) {
        ++count;
        --g;
      }
      removedUpTo[static_cast<size_t>(s)] = count;
    }
  }
  for (int i = 0; i < n; ++i) {
    TSequence& seq = *FSequences.Items(i);
    std::string& t = seq.UntranslatedSeqData;
    const int len = static_cast<int>(t.size());
    if (removedUpTo[static_cast<size_t>(len)] == 0) continue;
    size_t out = 0;
    // The kept characters slide left within the same string. The write position never passes the
    // read position, so nothing is overwritten before it is read.
    for (int s = 1; s <= len; ++s)
      if (holds[static_cast<size_t>(s)]) t[out++] = t[static_cast<size_t>(s - 1)];
    t.resize(out);
    if (const int m = seq.MarkedSite; m > 0 && m <= len) {
      if (!holds[static_cast<size_t>(m)]) {
        // A mark on a removed site disappears with it, and the record of that site keeps row and
        // site for the undo. Without records there is nowhere to keep it.
        if (recording) {
          int at = recordOfSite[static_cast<size_t>(m)];
          while (FUndoList.GetItem(at).Row2 < i) ++at;  // the row's own record of a ragged site
          FUndoList.GetItem(at).AddClearedMark(i, m);
        }
        seq.MarkedSite = 0;
      } else {
        // The marked site itself stays, so the count covers just removed sites before it: a mark
        // at 6 with two of them gone moves to 4.
        seq.MarkedSite = m - removedUpTo[static_cast<size_t>(m)];
      }
    }
  }
  // The texts were changed directly and not through EraseText, which would have kept the length
  // counts in step, so they are counted afresh.
  RecountLengths();
  FModified = true;
  UpdateColCount();
  Notify(gcCells | gcCounts);
  // The message waits until the grid is consistent and the view has been notified.
  if (outOfMemory)
    MessageDlg("You can NOT undo this delete gaps operation.  ORVA tried to save the previous state but there was not "
               "enough memory to do so.",
               mtError, {mbOK});
}

}  // namespace orva
