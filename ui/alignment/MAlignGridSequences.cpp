// Adding, removing and sorting the sequences of the alignment grid, and FASTA text into sequences.

#include <algorithm>
#include <numeric>

#include "core/IClipboard.h"
#include "core/IUserDialogs.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

// Changes the sequence list of the grid and keeps the length counts, undo records, row and column
// counts and cursor in step with it. InsertSequenceAt and RemoveSequenceAt are the unrecorded base
// steps that adjust the length counts; the user commands above them open a TCommandScope, write an
// undo record before each change and then refresh sizes and selection. FASTA text is parsed into a
// separate list first, so a cancelled paste never reaches the grid. Sorting records single moves
// but rearranges the list in one go.
void TAlignGrid::InsertSequenceAt(int index, std::unique_ptr<TSequence> seq) {
  if (!seq) seq = std::make_unique<TSequence>();
  // Read before the sequence is moved into the list, as seq is null afterwards.
  const int length = static_cast<int>(seq->UntranslatedSeqData.size());
  FSequences.Insert(std::clamp(index, 0, NoOfSeqs()), std::move(seq));
  CountLength(length, 1);
  FModified = true;
}

// The caller owns the returned sequence; an index without a sequence gives null and changes
// nothing.
std::unique_ptr<TSequence> TAlignGrid::RemoveSequenceAt(int index) {
  if (!Sequence(index)) return nullptr;
  std::unique_ptr<TSequence> seq = FSequences.Extract(index);
  // Takes out the same length that was counted on insertion, so the text must still be whole here;
  // callers may move it away only afterwards.
  CountLength(static_cast<int>(seq->UntranslatedSeqData.size()), -1);
  FModified = true;
  return seq;
}

void TAlignGrid::WidenNameColumn(const std::string& name) {
  const int wanted = FDefaultColWidth * static_cast<int>(name.size());
  // The limit leaves room beside the names for one "W" and 4 more, however long the name is.
  if (ColWidth(0) < wanted) SetColWidth(0, std::min(wanted, FClientWidth - FMetrics->TextWidth("W") - 4));
}

void TAlignGrid::SelectRows(int firstRow, int lastRow) {
  SetSelection({0, firstRow, FColCount - 1, lastRow});
  Notify(gcCells);
}

void TAlignGrid::InsertRecordedAt(int index, std::unique_ptr<TSequence> seq) {
  TUndoInfo& u = Record(4);
  // The old column width, which has to be read before WidenNameColumn changes it.
  u.Col1 = ColWidth0();
  u.Row1 = index;
  // Copied because the sequence is gone from seq once it is inserted.
  const std::string name = seq->SeqName;
  InsertSequenceAt(index, std::move(seq));
  WidenNameColumn(name);
  UpdateRowCount();
  UpdateColCount();
}

std::string TAlignGrid::NewBlankName() const {
  // Starts after the current count and skips names in use: with three sequences, one of them
  // called "Sequence 4", the result is "Sequence 5".
  for (int n = NoOfSeqs() + 1;; ++n) {
    std::string name = "Sequence " + std::to_string(n);
    if (IndexOfName(name) < 0) return name;
  }
}

void TAlignGrid::InsertSequence(std::unique_ptr<TSequence> seq) {
  if (!seq) return;
  if (IsEmpty()) {
    AppendSequences(std::move(seq));
    return;
  }
  TCommandScope scope(*this);
  MakeValidName(*seq);
  // The new sequence takes the cursor's place and pushes that row down; a cursor in the header
  // gives index 0.
  const int index = std::clamp(FRow - FixedRows, 0, NoOfSeqs());
  InsertRecordedAt(index, std::move(seq));
  SetCol(FFixedCols);
  SelectRows(index + 2, index + 2);
}

void TAlignGrid::InsertSequences(TSequenceList& list) {
  if (list.Count() == 0) return;
  if (IsEmpty()) {
    AppendSequenceList(list);
    return;
  }
  TCommandScope scope(*this);
  const int index = std::clamp(FRow - FixedRows, 0, NoOfSeqs());
  const int count = list.Count();
  // Taken from the back and each put at the same index, which keeps the order: A, B, C at index 2
  // go in as C, B, A and end as A, B, C. The caller's list is emptied.
  for (int k = count - 1; k >= 0; --k) {
    std::unique_ptr<TSequence> seq = list.Extract(k);
    if (!seq) continue;
    MakeValidName(*seq);
    TUndoInfo& u = Record(4);
    u.Col1 = ColWidth0();
    u.Row1 = index;
    InsertSequenceAt(index, std::move(seq));
    UpdateRowCount();
    UpdateColCount();
    SetCol(FFixedCols);
  }
  if (NoOfSeqs() == 1)
    AdjustSize();
  else
    AdjustNameColWidth();
  SelectRows(index + FixedRows, index + FixedRows + count - 1);
}

void TAlignGrid::AppendSequences(std::unique_ptr<TSequence> seq) {
  if (!seq) return;
  TCommandScope scope(*this);
  MakeValidName(*seq);
  TUndoInfo& u = Record(4);
  u.Col1 = ColWidth0();
  // The count before the insertion is the index the new sequence will get.
  u.Row1 = NoOfSeqs();
  InsertSequenceAt(NoOfSeqs(), std::move(seq));
  UpdateRowCount();
  UpdateColCount();
  // Needs the row count already updated, or the cursor would land on the previous last row.
  SetRow(FRowCount - 1);
  SetCol(FFixedCols);
  if (NoOfSeqs() == 1)
    AdjustSize();
  else
    AdjustNameColWidth();
  SelectRows(FRowCount - 1, FRowCount - 1);
}

void TAlignGrid::AppendSequenceList(TSequenceList& list) {
  if (list.Count() == 0) return;
  TCommandScope scope(*this);
  // Emptied from the back, so taken holds the sequences in reverse; the loop below walks it
  // backwards to append them in their original order.
  std::vector<std::unique_ptr<TSequence>> taken;
  while (list.Count() > 0) taken.push_back(list.Extract(list.Count() - 1));
  const int count = static_cast<int>(taken.size());
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    if (!*it) continue;
    MakeValidName(**it);
    TUndoInfo& u = Record(4);
    u.Col1 = ColWidth0();
    u.Row1 = NoOfSeqs();
    InsertSequenceAt(NoOfSeqs(), std::move(*it));
    UpdateRowCount();
    UpdateColCount();
    SetRow(FRowCount - 1);
    SetCol(FFixedCols);
  }
  if (NoOfSeqs() == 1)
    AdjustSize();
  else
    AdjustNameColWidth();
  SelectRows(FRowCount - count, FRowCount - 1);
}

void TAlignGrid::InsertBlankSequence() {
  if (!FEditEnabled) return;
  if (IsEmpty()) {
    AppendBlankSequence();
    return;
  }
  TCommandScope scope(*this);
  auto seq = std::make_unique<TSequence>();
  seq->SeqName = NewBlankName();
  // One further than InsertSequence: the blank row goes below the cursor. With one fixed row and
  // the cursor on row 3, the index is 3 and the cursor moves to row 4.
  const int index = std::clamp(FRow - FixedRows + 1, 0, NoOfSeqs());
  InsertRecordedAt(index, std::move(seq));
  SetRow(index + FixedRows);
  SetCol(FFixedCols);
  Notify(gcRows | gcCells | gcCounts);
}

void TAlignGrid::AppendBlankSequence() {
  if (!FEditEnabled) return;
  TCommandScope scope(*this);
  auto seq = std::make_unique<TSequence>();
  seq->SeqName = NewBlankName();
  TUndoInfo& u = Record(4);
  u.Col1 = ColWidth0();
  u.Row1 = NoOfSeqs();
  const std::string name = seq->SeqName;
  InsertSequenceAt(NoOfSeqs(), std::move(seq));
  if (NoOfSeqs() == 1) AdjustSize();
  WidenNameColumn(name);
  UpdateRowCount();
  UpdateColCount();
  SetRow(FRowCount - 1);
  SetCol(FFixedCols);
  Notify(gcRows | gcCells | gcCounts);
}

// Works only on whole selected rows; any other selection is left alone.
void TAlignGrid::DeleteSelectedSequences() {
  if (!IsSeqSelected()) return;
  TCommandScope scope(*this);
  int r1, r2;
  GetSelectedSeqs(r1, r2);
  // Kept for the undo records, since the selection is collapsed before the first one is written.
  const TGridRect before = FSelection;
  CollapseSelection();
  SetCol(FLeftCol);
  // From the last to the first, so that the indexes still to be removed stay valid. Each Row1 is
  // then the right place to put the sequence back when the records are undone in reverse order.
  for (int i = r2; i >= r1; --i) {
    TUndoInfo& u = Record(5);
    u.Col1 = ColWidth0();
    u.Row1 = i;
    u.Col2 = Sequence(i)->MarkedSite;
    u.CursorCol = FFixedCols;
    u.CursorRow = FixedRows + i;
    u.Selection = before;
    std::unique_ptr<TSequence> seq = RemoveSequenceAt(i);
    u.Texts.Add(seq->SeqName);
    u.Texts.Add(seq->SeqInfo);
    u.Texts.Add(seq->GI);
    // The residues are moved into the record rather than copied, and the sequence kept with it is
    // cleared, so a long text is held once. The order of these texts is part of the record's
    // format.
    u.Texts.Add(std::move(seq->UntranslatedSeqData));
    seq->UntranslatedSeqData.clear();
    // The other fields (group, species, notes ...) come back with the sequence itself.
    u.GetExtra().Sequence = std::move(seq);
  }
  AdjustNameColWidth();
  UpdateRowCount();
  UpdateColCount();
  // The cursor goes to the row that moved up into the gap, or one higher when the last rows were
  // deleted: removing sequences 3 and 4 of five puts it on row 3, given one fixed row.
  SetRow(FixedRows + r1 <= FRowCount - 1 ? FixedRows + r1 : FixedRows + r1 - 1);
  CollapseSelection();
  Notify(gcRows | gcCells | gcCounts);
}

// Each '>' line closes the sequence before it and opens the next; lines ahead of the first '>' are
// ignored. Sequences are added to whatever target holds, but a cancelled check clears it
// completely.
void TAlignGrid::ReadFastaLines(const TStringList& lines, TSequenceList& target, bool check) {
  bool checking = check;
  std::unique_ptr<TSequence> current;
  // Returns false when the user cancelled.
  auto finish = [&]() -> bool {
    if (!current) return true;
    std::string& t = current->UntranslatedSeqData;
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    // In DNA data an 'L' asks about protein and a '7' about an invalid character; gaps pass
    // without a question.
    if (checking) {
      for (char c : t) {
        if (c == '-') continue;
        std::string warning;
        if (IsDNA()) {
          if (IsNucleotideChar(c)) continue;
          warning = IsAminoAcidChar(c) ? "You may insert protein data in DNA data. Continue?"
                                       : "Invalid character '" + std::string(1, c) + "' found. Continue?";
        } else {
          if (IsAminoAcidChar(c)) continue;
          warning = "Invalid character '" + std::string(1, c) + "' found. Continue?";
        }
        if (!AskPasteWarning(warning)) {
          target.Clear();
          current.reset();
          return false;
        }
        // One yes covers the rest of the text, later sequences included, so the user is asked at
        // most once.
        checking = false;
        break;
      }
    }
    // A name without residues is dropped.
    if (!t.empty()) target.Add(std::move(current));
    current.reset();
    return true;
  };
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() == '>') {
      if (!finish()) return;
      current = std::make_unique<TSequence>();
      current->SeqName = Trim(std::string_view(line).substr(1));
    } else if (current && !line.empty()) {
      current->UntranslatedSeqData += Trim(line);
    }
  }
  finish();
}

void TAlignGrid::InsertFastaFromClipboard() {
  if (!Clipboard().HasText()) return;
  const TStringList lines = SplitLines(Clipboard().GetText());
  if (lines.empty()) return;
  TSequenceList list;
  ReadFastaLines(lines, list, true);
  // Also false after a cancelled check, as the list was cleared.
  if (list.Count() > 0) InsertSequences(list);
}

void TAlignGrid::SortByName(int order) {
  if (FIsTranslationView || IsEmpty()) return;
  TCommandScope scope(*this);
  CollapseSelection();
  const int n = NoOfSeqs();
  // Locale-free: ASCII case ignored first, then bytes for names that differ only in case.
  std::vector<int> sorted(static_cast<size_t>(n));
  std::iota(sorted.begin(), sorted.end(), 0);
  std::stable_sort(sorted.begin(), sorted.end(), [this](int a, int b) {
    const std::string& x = Sequence(a)->SeqName;
    const std::string& y = Sequence(b)->SeqName;
    const int c = CompareText(x, y);
    // Names equal but for case are ordered by bytes; identical names keep their present order
    // through the stable sort.
    return c != 0 ? c < 0 : x < y;
  });
  if (order == 2) std::reverse(sorted.begin(), sorted.end());
  // The moves one after the other, as MoveSequence makes them (so that each has its record),
  // but the list is put in order once: the current position of a wanted sequence is its rank
  // among those not placed yet (a Fenwick tree over the original positions).
  std::vector<int> tree(static_cast<size_t>(n) + 1, 0);
  auto add = [&](int i, int d) {
    // Shifted to count from 1, because i & -i is 0 at index 0 and the loop would not advance.
    for (++i; i <= n; i += i & -i) tree[static_cast<size_t>(i)] += d;
  };
  auto before = [&](int i) {
    int s = 0;
    for (; i > 0; i -= i & -i) s += tree[static_cast<size_t>(i)];
    return s;
  };
  for (int i = 0; i < n; ++i) add(i, 1);
  const int firstRecord = FUndoList.Count();
  for (int p = 0; p < n - 1; ++p) {
    const int original = sorted[static_cast<size_t>(p)];
    // For C, A, B the sorted positions are 1, 2, 0. A has one unplaced sequence before it, so it
    // moves from 1 to 0; B then also has one, C, so it moves from 1 + 1 = 2 to 1, and C is in
    // place.
    const int q = p + before(original);
    add(original, -1);
    if (q == p) continue;
    TUndoInfo& u = Record(2);
    u.Row1 = q;
    u.Row2 = p;
    // Only the first move carries the earlier sort order, read before SetFirstColumnSortOrder
    // replaces it.
    u.Col1 = FUndoList.Count() - 1 == firstRecord ? FirstColumnSortOrder() : 0;
  }
  if (FUndoList.Count() > firstRecord) {
    std::vector<std::unique_ptr<TSequence>> taken(static_cast<size_t>(n));
    // Extracting from the back keeps the remaining indexes valid. The length counts need no
    // change, as the same sequences return.
    for (int i = n - 1; i >= 0; --i) taken[static_cast<size_t>(i)] = FSequences.Extract(i);
    for (int i : sorted) FSequences.Add(std::move(taken[static_cast<size_t>(i)]));
    // The nucleotide texts saved by Translate belong to rows by index, so they must be reordered
    // alike or Untranslate would give rows the wrong text.
    if (static_cast<int>(FUntranslatedSeqs.size()) == n) {
      TStringList lines;
      lines.reserve(static_cast<size_t>(n));
      for (int i : sorted) lines.push_back(std::move(FUntranslatedSeqs[static_cast<size_t>(i)]));
      FUntranslatedSeqs = std::move(lines);
    }
    FModified = true;
  }
  SetFirstColumnSortOrder(order);
  Notify(gcRows | gcCells);
}

void TAlignGrid::GetSelectedSequences(TSequenceList& target) const {
  // Returns before the clearing, so target keeps its contents when the grid is empty.
  if (IsEmpty()) return;
  target.Clear();
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  for (int i = r1; i <= r2; ++i) {
    const TSequence& s = *Sequence(i);
    auto copy = std::make_unique<TSequence>();
    copy->SeqName = s.SeqName;
    copy->GroupName = s.GroupName;
    copy->SeqInfo = s.SeqInfo;
    copy->GI = s.GI;
    const size_t from = static_cast<size_t>(std::max(s1, 1) - 1);
    // A row that ends before the selection is still copied, with no residues; one that ends inside
    // it gives what it has. Sites 4 to 6 take three characters from offset 3.
    if (from < s.UntranslatedSeqData.size())
      copy->UntranslatedSeqData = s.UntranslatedSeqData.substr(from, static_cast<size_t>(std::max(s2 - s1 + 1, 0)));
    target.Add(std::move(copy));
  }
  target.IsDNA = IsDNA();
}

bool TAlignGrid::CanAlignSelection() const {
  TSequenceList list;
  // Judged on a copy of the selected part, so residues outside the selected sites do not count.
  GetSelectedSequences(list);
  return list.HasTwoNonGapSequences();
}

}  // namespace orva
