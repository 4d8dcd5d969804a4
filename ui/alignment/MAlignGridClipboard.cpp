// The clipboard commands of the alignment grid, reverse and complement, and their availability.

#include <algorithm>
#include <cstring>

#include "core/IClipboard.h"
#include "core/IUserDialogs.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

namespace {

// Clipboard text: every line followed by the platform's line break, CR LF as written.
std::string ClipboardLines(const TStringList& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

}  // namespace

bool TAlignGrid::AskPasteWarning(const std::string& text) const {
  // Any answer but Cancel lets the paste go on, Ignore among them.
  return MessageDlg(text, mtWarning, {mbCancel, mbIgnore}) != mrCancel;
}

// While the name editor has the focus its own text is copied. Otherwise selected sequences become
// records of five lines each (name with a leading '#', info, GI, a DNA flag of "1" or "0", and the
// text), a block becomes one line per row, and a lone cursor cell gives its single character.
// PasteSequenceRecords reads the same five-line layout, so the two must change together.
void TAlignGrid::CopyToClipboard() {
  if (FNameEditor && FNameEditor->HasFocus()) {
    FNameEditor->CopyToClipboard();
    return;
  }
  TStringList lines;
  if (IsSeqSelected()) {
    int r1, r2;
    GetSelectedSeqs(r1, r2);
    for (int i = r1; i <= r2; ++i) {
      const TSequence& s = *Sequence(i);
      lines.push_back("#" + s.SeqName);
      lines.push_back(s.SeqInfo);
      lines.push_back(s.GI);
      lines.push_back(IsDNA() ? "1" : "0");
      lines.push_back(s.UntranslatedSeqData);
    }
  } else if (IsBlockSelected()) {
    int s1, s2, r1, r2;
    GetSelectedSites(s1, s2);
    GetSelectedSeqs(r1, r2);
    for (int i = r1; i <= r2; ++i) {
      const std::string& t = Text(i);
      const size_t from = static_cast<size_t>(std::max(s1, 1) - 1);
      // A row that ends before the block still gives an empty line, so line k keeps belonging to
      // row r1 + k. A row that ends inside it gives what it has: sites 3 to 6 of "ACGT" copy as
      // "GT".
      lines.push_back(from < t.size() ? t.substr(from, static_cast<size_t>(std::max(s2 - s1 + 1, 0))) : std::string());
    }
  } else if (const TSequence* s = CursorSequence()) {
    const int site = FCol - FFixedCols + 1;
    if (site >= 1 && site <= static_cast<int>(s->UntranslatedSeqData.size()))
      lines.emplace_back(1, s->UntranslatedSeqData[static_cast<size_t>(site - 1)]);
  }
  Clipboard().SetText(ClipboardLines(lines));
}

void TAlignGrid::CutToClipboard() {
  if (!FEditEnabled) return;
  if (FNameEditor && FNameEditor->HasFocus()) {
    FNameEditor->CutToClipboard();
    return;
  }
  CopyToClipboard();
  DeleteSelection();
}

void TAlignGrid::PasteFromClipboard() {
  if (!FEditEnabled || !Clipboard().HasText()) return;
  if (FNameEditor && FNameEditor->HasFocus()) {
    FNameEditor->PasteFromClipboard();
    return;
  }
  const TStringList lines = SplitLines(Clipboard().GetText());
  if (lines.empty()) return;
  // The first character of the first line picks the route: '#' for sequence records, '>' for
  // FASTA, anything else for residues. An empty first line counts as residues.
  const char first = lines.front().empty() ? '\0' : lines.front().front();
  if (first == '#') {
    PasteSequenceRecords();
  } else if (first == '>') {
    InsertFastaFromClipboard();
  } else if (!IsEmpty() && CheckPastedText(lines)) {
    // A selected block is replaced, and the scope joins deletion and paste into one undo step. A
    // lone cursor cell is not deleted, the text goes in before it. Whole selected sequences take
    // no residue text.
    if (IsBlockSelected()) {
      TCommandScope scope(*this);
      DeleteSelection();
      PasteBlock(lines);
    } else if (!IsSeqSelected()) {
      PasteBlock(lines);
    }
  }
}

// Asks at the first unknown character of a line and then moves on to the next line, so a line
// raises one question at most. Cancel refuses the whole text; nothing has been changed by then.
bool TAlignGrid::CheckPastedText(const TStringList& lines) {
  for (const std::string& line : lines)
    for (char c : line) {
      if (c == '-') continue;
      if (IsDNA() ? IsNucleotideChar(c) : IsAminoAcidChar(c)) continue;
      if (!AskPasteWarning("Invalid character found. Continue?")) return false;
      break;  // the rest of this line goes unchecked
    }
  return true;
}

void TAlignGrid::PasteSequenceRecords() {
  if (!Clipboard().HasText()) return;
  const TStringList lines = SplitLines(Clipboard().GetText());
  if (lines.size() < 5) return;
  TSequenceList list;
  // Lines left over after the last full group of five are dropped: twelve lines give two records.
  for (size_t k = 0; k + 5 <= lines.size(); k += 5) {
    auto s = std::make_unique<TSequence>();
    s->SeqName = lines[k];
    s->SeqInfo = lines[k + 1];
    s->GI = lines[k + 2];
    s->UntranslatedSeqData = lines[k + 4];
    list.Add(std::move(s));
  }
  // The first record whose flag contradicts the grid's data type raises the one question for the
  // whole paste. Cancel inserts nothing, as the records are still in the local list.
  for (size_t k = 0; k + 5 <= lines.size(); k += 5) {
    const std::string& flag = lines[k + 3];
    std::string warning;
    if (IsDNA() && flag == "0") warning = "You are inserting protein data in DNA data. Continue?";
    if (!IsDNA() && flag == "1") warning = "You are inserting DNA data in protein data. Continue?";
    if (warning.empty()) continue;
    if (!AskPasteWarning(warning)) return;
    break;
  }
  InsertSequences(list);
}

void TAlignGrid::ReverseComplementSequences() {
  if (!FEditEnabled || !IsDNA() || !IsSeqSelected()) return;
  TCommandScope scope(*this);
  const int left = FLeftCol;
  int r1, r2;
  GetSelectedSeqs(r1, r2);
  for (int i = r1; i <= r2; ++i) {
    // The new text is built before DeleteBases empties the row. An empty sequence passes through
    // both calls without a record.
    const std::string rc = Sequence(i)->GetReverseComplement();
    DeleteBases(i, 1, Len(i));
    InsertBases(i, 1, rc);
  }
  UpdateColCount();
  // DeleteBases may scroll to show the cursor, so the first visible column is put back once the
  // column count is settled.
  SetLeftCol(left);
  Notify(gcCells | gcCounts);
}

void TAlignGrid::ReplaceSelectedRanges(bool reverse) {
  if (!FEditEnabled || !IsDNA() || !(IsBlockSelected() || IsSeqSelected())) return;
  TCommandScope scope(*this);
  const int left = FLeftCol;
  int s1, s2, r1, r2;
  GetSelectedSites(s1, s2);
  GetSelectedSeqs(r1, r2);
  if (s1 < 1) return;
  for (int i = r1; i <= r2; ++i) {
    const TSequence& s = *Sequence(i);
    // The replacement is taken from the row before it is cut. Reversing sites 2 to 4 of "ACGTT"
    // turns "CGT" into "TGC" and leaves "ATGCT"; the complement keeps the order of the sites.
    std::string part = reverse ? s.GetSubSequence(s1, s2) : s.GetComplement(s1, s2);
    if (reverse) std::reverse(part.begin(), part.end());
    DeleteBases(i, s1, s2 - s1 + 1);
    InsertBases(i, s1, part);
  }
  UpdateColCount();
  SetLeftCol(left);
  Notify(gcCells | gcCounts);
}

void TAlignGrid::ReverseBlock() { ReplaceSelectedRanges(true); }

void TAlignGrid::ComplementBlock() { ReplaceSelectedRanges(false); }

// For a block or a single cell, one row reaching the left edge of the selection is enough. Left -
// FFixedCols is the 0-based index of that site, so a row must be longer than it to have a
// character there.
bool TAlignGrid::CanCopy() const {
  if (IsEmpty()) return false;
  if (IsSeqSelected()) return true;
  for (int r = std::max(FSelection.Top, 1); r <= std::min(FSelection.Bottom, NoOfSeqs()); ++r)
    if (Len(r - 1) > FSelection.Left - FFixedCols) return true;
  return false;
}

bool TAlignGrid::CanDeleteGaps() const {
  if (IsEmpty() || !FGapEditing) return false;
  // Sites are 1-based and grid row r shows sequence r - 1. The range is cut to the row's end, and
  // the test for last >= s1 keeps the searched length positive.
  const int s1 = std::max(FSelection.Left - FFixedCols + 1, 1), s2 = FSelection.Right - FFixedCols + 1;
  for (int r = std::max(FSelection.Top, 1); r <= std::min(FSelection.Bottom, NoOfSeqs()); ++r) {
    const std::string& t = Text(r - 1);
    const int last = std::min(s2, static_cast<int>(t.size()));
    if (last >= s1 && std::memchr(t.data() + s1 - 1, '-', static_cast<size_t>(last - s1 + 1))) return true;
  }
  return false;
}

bool TAlignGrid::CanPaste() const {
  try {
    if (!FEditEnabled || !Clipboard().HasText()) return false;
    // An empty grid has no rows to take residues, so there the text must start as sequence records
    // or FASTA, as in PasteFromClipboard. An exception while asking the clipboard counts as
    // nothing to paste.
    if (!IsEmpty()) return true;
    const std::string text = Clipboard().GetText();
    return text.empty() || text.front() == '#' || text.front() == '>';
  } catch (...) {
    return false;
  }
}

}  // namespace orva
