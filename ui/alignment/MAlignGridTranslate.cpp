// Translation in place and back, marked sites, and motif matching with IUPAC codes.

#include <algorithm>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

void TAlignGrid::Translate() {
  if (!IsDNA()) return;
  FUntranslatedSeqs.clear();
  FUntranslatedSeqs.reserve(static_cast<size_t>(NoOfSeqs()));
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const std::string& t = Text(i);
    FUntranslatedSeqs.push_back(t);
    const size_t n = t.size() / 3;
    std::string protein(n, '?');
    for (size_t k = 0; k < n; ++k) protein[k] = TranslateCodon(std::string_view(t).substr(3 * k, 3));
    SetText(i, std::move(protein));
  }
  SetIsDNA(false);
  FTranslated = true;
  SetCol(FFixedCols);
  SetRow(FixedRows);
  UpdateColCount();
  CollapseSelection();
}

void TAlignGrid::Untranslate() {
  if (!FTranslated) return;
  for (int i = 0; i < NoOfSeqs(); ++i) {
    std::string dna = static_cast<size_t>(i) < FUntranslatedSeqs.size() ? FUntranslatedSeqs[static_cast<size_t>(i)]
                                                                        : std::string();
    for (size_t n = dna.size() / 3; n >= 1; --n)
      if (dna.compare(3 * n - 3, 3, "---") == 0) dna.erase(3 * n - 3, 3);
    const std::string& protein = Text(i);
    for (size_t p = 0; p < protein.size(); ++p)
      if (protein[p] == '-') dna.insert(std::min(3 * p, dna.size()), "---");
    SetText(i, std::move(dna));
  }
  FUntranslatedSeqs.clear();
  FTranslated = false;
  SetIsDNA(true);
  SetCol(FFixedCols);
  SetRow(FixedRows);
  UpdateColCount();
  CollapseSelection();
}

// --- marked sites ---

bool TAlignGrid::HasMarkedSites() const {
  for (int i = 0; i < NoOfSeqs(); ++i)
    if (Sequence(i)->MarkedSite > 0) return true;
  return false;
}

void TAlignGrid::SetMarkedSite(int seq, int site) {
  if (TSequence* s = Sequence(seq)) s->MarkedSite = site;
}

bool TAlignGrid::GoToMarkedSite() {
  const TSequence* s = CursorSequence();
  if (!s || s->MarkedSite <= 0) return false;
  SetCol(SiteToCol(s->MarkedSite));
  if (FCol < FLeftCol || FCol > FLeftCol + FVisibleColCount - 1)
    SetLeftCol(std::max(std::min(FCol - FVisibleColCount / 2, FColCount - FVisibleColCount + 1), FFixedCols));
  Notify(gcCells);
  return true;
}

void TAlignGrid::ToggleMarkSite() {
  if (FSelection.Left != FSelection.Right || IsEmpty()) return;
  TCommandScope scope(*this);
  const int s = FSelection.Left - FFixedCols + 1;
  int r1, r2;
  GetSelectedSeqs(r1, r2);
  for (int i = r1; i <= r2; ++i) {
    TSequence* seq = Sequence(i);
    if (!seq || s < 1 || Len(i) < s || Text(i)[static_cast<size_t>(s - 1)] == '-') continue;
    TUndoInfo& u = Record(3);
    u.Col1 = seq->MarkedSite;
    u.Row1 = i;
    u.CursorCol = FSelection.Left;
    u.CursorRow = i + FixedRows;
    u.Selection = {FSelection.Left, i + FixedRows, FSelection.Left, i + FixedRows};
    seq->MarkedSite = seq->MarkedSite == s ? 0 : s;
  }
  CollapseSelection();
}

void TAlignGrid::UnmarkAllSites() {
  TCommandScope scope(*this);
  for (int i = 0; i < NoOfSeqs(); ++i) {
    TSequence* seq = Sequence(i);
    if (seq->MarkedSite <= 0) continue;
    TUndoInfo& u = Record(3);
    u.Col1 = seq->MarkedSite;
    u.Row1 = i;
    seq->MarkedSite = 0;
  }
  Notify(gcCells);
}

void TAlignGrid::AlignMarkedSites() {
  if (!FGapEditing) return;
  int marked = 0, e = 1;
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const int m = Sequence(i)->MarkedSite;
    if (m <= 0) continue;
    ++marked;
    int d = m;
    while (d > 1 && d - 1 <= Len(i) && Text(i)[static_cast<size_t>(d - 2)] == '-') --d;
    e = std::max(e, d);
  }
  if (marked < 2) return;
  TCommandScope scope(*this);
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const int m = Sequence(i)->MarkedSite;
    if (m <= 0 || m == e) continue;
    if (m > e)
      DeleteBases(i, e, m - e);
    else
      InsertBases(i, m, std::string(static_cast<size_t>(e - m), '-'));
  }
  UpdateColCount();
  SetCol(SiteToCol(e));
  CollapseSelection();
}

// --- motifs ---

void TAlignGrid::SetMotif(const std::string& text) { FMotif = RemoveBlanks(UpperAscii(text)); }

bool TAlignGrid::MotifCharMatches(char motif, char residue) const {
  const char r = UpperAscii(residue);
  if (!IsDNA()) return motif == 'X' || motif == r;
  std::string_view accepts;
  switch (motif) {
    case 'N': return true;
    case 'B': accepts = "BTUCGYKS"; break;
    case 'D': accepts = "DATUGRKW"; break;
    case 'H': accepts = "HATUCYMW"; break;
    case 'K': accepts = "KTGU"; break;
    case 'M': accepts = "MAC"; break;
    case 'R': accepts = "RAG"; break;
    case 'S': accepts = "SCG"; break;
    case 'T': accepts = "TU"; break;
    case 'U': accepts = "UT"; break;
    case 'V': accepts = "VACGRMS"; break;
    case 'W': accepts = "WATU"; break;
    case 'Y': accepts = "YTCU"; break;
    default: return motif == r;
  }
  return accepts.find(r) != std::string_view::npos;
}

bool TAlignGrid::MotifMatches(std::string_view text) const {
  if (FMotif.empty() || text.size() < FMotif.size()) return false;
  for (size_t k = 0; k < FMotif.size(); ++k)
    if (!MotifCharMatches(FMotif[k], text[k])) return false;
  return true;
}

std::string TAlignGrid::CollectResidues(int seq, int from, int count, int* lastSite) const {
  const std::string& t = Text(seq);
  std::string r;
  for (int p = std::max(from, 1); p <= static_cast<int>(t.size()) && static_cast<int>(r.size()) < count; ++p)
    if (t[static_cast<size_t>(p - 1)] != '-') {
      r += t[static_cast<size_t>(p - 1)];
      if (lastSite) *lastSite = p;
    }
  return r;
}

int TAlignGrid::FindMotifForward(int seq, int startSite) const {
  if (!Sequence(seq) || FMotif.empty()) return 0;
  const int L = static_cast<int>(FMotif.size()), n = Len(seq);
  const std::string& t = Text(seq);
  startSite = std::max(startSite, 1);
  if (n - startSite + 1 < L) return 0;
  for (int p = startSite; p <= n - L + 1; ++p)
    if (t[static_cast<size_t>(p - 1)] != '-' && MotifMatches(CollectResidues(seq, p, L, nullptr))) return p;
  return 0;
}

int TAlignGrid::FindMotifBackward(int seq, int startSite) const {
  if (!Sequence(seq) || FMotif.empty()) return 0;
  const int L = static_cast<int>(FMotif.size());
  const std::string& t = Text(seq);
  for (int p = std::min(startSite, Len(seq)); p >= 1; --p)
    if (t[static_cast<size_t>(p - 1)] != '-' && MotifMatches(CollectResidues(seq, p, L, nullptr))) return p;
  return 0;
}

int TAlignGrid::FindMotifForwardExact(int seq, int startSite) const {
  if (!Sequence(seq) || FMotif.empty()) return 0;
  const int L = static_cast<int>(FMotif.size()), n = Len(seq);
  const std::string_view t = Text(seq);
  for (int p = std::max(startSite, 1); p <= n - L + 1; ++p)
    if (MotifMatches(t.substr(static_cast<size_t>(p - 1), static_cast<size_t>(L)))) return p;
  return 0;
}

int TAlignGrid::FindMotifBackwardExact(int seq, int startSite) const {
  if (!Sequence(seq) || FMotif.empty()) return 0;
  const int L = static_cast<int>(FMotif.size()), n = Len(seq);
  const std::string_view t = Text(seq);
  for (int p = std::min(startSite, n - L + 1); p >= 1; --p)
    if (MotifMatches(t.substr(static_cast<size_t>(p - 1), static_cast<size_t>(L)))) return p;
  return 0;
}

bool TAlignGrid::IsInMotif(int seq, int site) const {
  if (!Sequence(seq) || FMotif.empty() || site < 1 || site > Len(seq)) return false;
  const int L = static_cast<int>(FMotif.size());
  const std::string_view t = Text(seq);
  if (FMotif.find('-') == std::string::npos) {
    std::string left;
    for (int p = site; p >= 1 && static_cast<int>(left.size()) < L; --p)
      if (t[static_cast<size_t>(p - 1)] != '-') left.insert(left.begin(), t[static_cast<size_t>(p - 1)]);
    if (t[static_cast<size_t>(site - 1)] == '-' && static_cast<int>(left.size()) == L) return false;
    const std::string all = left + CollectResidues(seq, site + 1, L - 1, nullptr);
    for (size_t k = 0; k + static_cast<size_t>(L) <= all.size(); ++k)
      if (MotifMatches(std::string_view(all).substr(k, static_cast<size_t>(L)))) return true;
    return false;
  }
  const int from = std::max(site - L + 1, 1);
  const int to = std::min(site + L - 1, static_cast<int>(t.size()));
  for (int p = from; p + L - 1 <= to; ++p)
    if (MotifMatches(t.substr(static_cast<size_t>(p - 1), static_cast<size_t>(L)))) return true;
  return false;
}

void TAlignGrid::SelectOccurrence(int seq, int first, int last) {
  SetSelection({SiteToCol(first), seq + FixedRows, SiteToCol(last), seq + FixedRows});
}

namespace {

enum class TMotifDirection { First, Next, Previous };

}  // namespace

bool TAlignGrid::FindMotifAt(int direction) {
  if (FMotif.empty()) return false;
  const int seq = FRow - FixedRows;
  if (!Sequence(seq)) return false;
  const bool exact = FMotif.find('-') != std::string::npos;
  const int L = static_cast<int>(FMotif.size());
  int p = 0;
  switch (static_cast<TMotifDirection>(direction)) {
    case TMotifDirection::First:
      p = exact ? FindMotifForwardExact(seq, 1) : FindMotifForward(seq, 1);
      break;
    case TMotifDirection::Next: {
      const int start = FSelection.Left - FFixedCols + 2;
      p = exact ? FindMotifForwardExact(seq, start) : FindMotifForward(seq, start);
      break;
    }
    case TMotifDirection::Previous: {
      const int start = FSelection.Left - FFixedCols;
      p = exact ? FindMotifBackwardExact(seq, start) : FindMotifBackward(seq, start);
      break;
    }
  }
  if (p > 0) {
    int last = p + L - 1;
    if (!exact) CollectResidues(seq, p, L, &last);
    SelectOccurrence(seq, p, last);
  }
  ScrollToSelection();
  return p > 0;
}

bool TAlignGrid::FindMotif() { return FindMotifAt(static_cast<int>(TMotifDirection::First)); }

bool TAlignGrid::FindNextMotif() { return FindMotifAt(static_cast<int>(TMotifDirection::Next)); }

bool TAlignGrid::FindPreviousMotif() { return FindMotifAt(static_cast<int>(TMotifDirection::Previous)); }

}  // namespace orva
