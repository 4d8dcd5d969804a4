// Undo of the alignment grid: one user command, that is the newest record and the records
// chained to it, per call.

#include <algorithm>

#include "ui/alignment/MAlignGrid.h"

namespace orva {

void TAlignGrid::ApplyUndo(TUndoInfo& u) {
  switch (u.Kind) {
    case 0: {
      char c;
      if (u.Texts.IsRepeated(c)) {
        const std::string one(1, c);
        for (int k = 0; k < u.Texts.Count() && u.Row1 + k < NoOfSeqs(); ++k) InsertText(u.Row1 + k, u.Col1, one);
      } else {
        for (int k = 0; k < u.Texts.Count() && u.Row1 + k < NoOfSeqs(); ++k)
          InsertText(u.Row1 + k, u.Col1, u.Texts.Line(k));
      }
      if (u.Extra)
        for (const auto& [seq, site] : u.Extra->ClearedMarks)
          if (TSequence* s = Sequence(seq)) s->MarkedSite = site;
      break;
    }
    case 1:
      DeleteBlock(u.Col1, u.Row1, u.Row2, u.Col2);
      break;
    case 2:
      if (u.Texts.Empty() && u.Row1 != u.Row2 && Sequence(u.Row1) && Sequence(u.Row2)) {
        MoveRow(u.Row2, u.Row1);
        FSelAnchor = u.Anchor;
        SetFirstColumnSortOrder(u.Col1);
      }
      break;
    case 3:
      SetMarkedSite(u.Row1, u.Col1);
      break;
    case 4:
      if (Sequence(u.Row1)) RemoveSequenceAt(u.Row1);
      SetColWidth(0, u.Col1);
      break;
    case 5: {
      std::unique_ptr<TSequence> s =
          u.Extra && u.Extra->Sequence ? std::move(u.Extra->Sequence) : std::make_unique<TSequence>();
      if (u.Texts.Count() >= 4) {
        s->SeqName = u.Texts.Line(0);
        s->SeqInfo = u.Texts.Line(1);
        s->GI = u.Texts.Line(2);
        s->UntranslatedSeqData = u.Texts.Line(3);
      }
      s->MarkedSite = u.Col2;
      InsertSequenceAt(std::clamp(u.Row1, 0, NoOfSeqs()), std::move(s));
      SetColWidth(0, u.Col1);
      break;
    }
    case 6:
      if (TSequence* s = Sequence(u.Col1)) s->GroupName = u.Texts.Empty() ? std::string() : u.Texts.Line(0);
      AdjustNameColWidth();
      break;
    case 7:
      if (TSequence* s = Sequence(u.Col1)) s->SeqName = u.Texts.Empty() ? std::string() : u.Texts.Line(0);
      AdjustNameColWidth();
      break;
    case 8:
      // The saved part replaces the capitalised one in place (same length), so marks stay put;
      // an empty line stands for a row the block did not reach.
      for (int k = 0; k < u.Texts.Count() && u.Row1 + k < NoOfSeqs(); ++k) {
        const std::string line = u.Texts.Line(k);
        std::string& t = Text(u.Row1 + k);
        if (line.empty() || u.Col1 < 1 || static_cast<size_t>(u.Col1 - 1) + line.size() > t.size()) continue;
        t.replace(static_cast<size_t>(u.Col1 - 1), line.size(), line);
        FModified = true;
      }
      break;
    default:
      break;
  }
  UpdateColCount();
  UpdateRowCount();
}

int TAlignGrid::UndoGapColumns(int last) {
  // A run of single-site deletions of one character over the same rows, each newer one at a
  // smaller site (as DeleteGapOnlySites leaves them): every site is then a position of the
  // restored text, and each row is rebuilt once.
  std::vector<int> sites;
  std::vector<char> chars;
  int r1 = 0, r2 = -1;
  for (int i = last; i >= 0; --i) {
    const TUndoInfo& u = FUndoList.GetItem(i);
    char c;
    if (u.Kind != 0 || u.Col1 != u.Col2 || u.Col1 < 1 || !u.Texts.IsRepeated(c) ||
        u.Texts.Count() != u.Row2 - u.Row1 + 1)
      break;
    if (sites.empty()) {
      r1 = u.Row1;
      r2 = u.Row2;
    } else if (u.Row1 != r1 || u.Row2 != r2 || u.Col1 <= sites.back()) {
      break;
    }
    sites.push_back(u.Col1);
    chars.push_back(c);
    if (!u.Chained) break;
  }
  if (sites.size() < 2 || r1 < 0 || r2 >= NoOfSeqs()) return 0;
  std::string out;
  for (int r = r1; r <= r2; ++r) {
    TSequence& seq = *FSequences.Items(r);
    std::string& t = seq.UntranslatedSeqData;
    out.clear();
    out.reserve(t.size() + sites.size());
    size_t src = 0;
    int mark = seq.MarkedSite;
    for (size_t j = 0; j < sites.size(); ++j) {
      const size_t want = static_cast<size_t>(sites[j] - 1);
      if (out.size() < want && src < t.size()) {
        const size_t take = std::min(want - out.size(), t.size() - src);
        out.append(t, src, take);
        src += take;
      }
      // as one insertion after the other: a mark at or after the insertion moves on
      if (mark > 0 && mark >= static_cast<int>(out.size()) + 1) ++mark;
      out.push_back(chars[j]);
    }
    out.append(t, src, std::string::npos);
    CountLength(static_cast<int>(t.size()), -1);
    t.swap(out);
    CountLength(static_cast<int>(t.size()), 1);
    seq.MarkedSite = mark;
  }
  const int count = static_cast<int>(sites.size());
  for (int i = last; i > last - count; --i)
    if (const TUndoInfo& u = FUndoList.GetItem(i); u.Extra)
      for (const auto& [seq, site] : u.Extra->ClearedMarks)
        if (TSequence* s = Sequence(seq)) s->MarkedSite = site;
  FModified = true;
  UpdateColCount();
  return count;
}

void TAlignGrid::Undo() {
  if (FNameEditor && FNameEditor->HasFocus()) {
    FNameEditor->Undo();
    return;
  }
  while (!FUndoList.Empty()) {
    const int last = FUndoList.Count() - 1;
    int n = UndoGapColumns(last);
    if (n == 0) {
      ApplyUndo(FUndoList.Last());
      n = 1;
    }
    const int first = last - n + 1;
    const TUndoInfo& u = FUndoList.GetItem(first);
    const bool chained = u.Chained;
    if (!chained) {
      FCol = std::clamp(u.CursorCol, 0, std::max(FColCount - 1, 0));
      FRow = std::clamp(u.CursorRow, 0, std::max(FRowCount - 1, 0));
      SetSelection(u.Selection);
      FLeftCol = u.LeftCol;
      FTopRow = u.TopRow;
      FSelAnchor = u.Anchor;
    }
    FUndoList.TruncateTo(first);
    if (!chained) break;
  }
  Notify(gcCells | gcRows | gcCounts | gcScroll);
  if (FUndoList.Empty()) FModified = false;
}

}  // namespace orva
