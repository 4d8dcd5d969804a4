// Translation in place and back, marked sites, and motif matching with IUPAC codes.

#include <algorithm>
#include <array>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

void TAlignGrid::Translate() {
  if (!IsDNA()) return;
  // the codon table indexed by the three bases' codes, and '-' for "---"
  std::array<std::int8_t, 256> base;
  base.fill(-1);
  for (int c = 0; c < 256; ++c) base[static_cast<size_t>(c)] = static_cast<std::int8_t>(TcagBaseIndex(static_cast<char>(c)));
  FUntranslatedSeqs.clear();
  FUntranslatedSeqs.reserve(static_cast<size_t>(NoOfSeqs()));
  for (int i = 0; i < NoOfSeqs(); ++i) {
    std::string& t = Text(i);
    const size_t n = t.size() / 3;
    std::string protein(n, '?');
    const unsigned char* c = reinterpret_cast<const unsigned char*>(t.data());
    for (size_t k = 0; k < n; ++k, c += 3) {
      if (c[0] == '-' && c[1] == '-' && c[2] == '-') {
        protein[k] = '-';
        continue;
      }
      const int b1 = base[c[0]], b2 = base[c[1]], b3 = base[c[2]];
      if ((b1 | b2 | b3) < 0) continue;
      const size_t index = static_cast<size_t>(16 * b1 + 4 * b2 + b3);
      if (index < FCodeTable.size()) protein[k] = FCodeTable[index];
    }
    ReserveRoom(protein, 0);
    CountLength(static_cast<int>(t.size()), -1);
    FUntranslatedSeqs.push_back(std::move(t));  // the nucleotide text is kept, not copied
    t = std::move(protein);
    CountLength(static_cast<int>(t.size()), 1);
  }
  FModified = true;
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
    std::string dna = static_cast<size_t>(i) < FUntranslatedSeqs.size()
                          ? std::move(FUntranslatedSeqs[static_cast<size_t>(i)])
                          : std::string();
    // The codon gaps of the saved text go (whole codons only, a trailing part codon stays), and
    // every protein gap becomes one at its codon: built in one pass, the residues in order.
    const size_t full = dna.size() / 3 * 3;
    size_t w = 0;
    for (size_t k = 0; k < full; k += 3)
      if (!(dna[k] == '-' && dna[k + 1] == '-' && dna[k + 2] == '-')) {
        dna[w] = dna[k];
        dna[w + 1] = dna[k + 1];
        dna[w + 2] = dna[k + 2];
        w += 3;
      }
    for (size_t k = full; k < dna.size(); ++k) dna[w++] = dna[k];
    dna.resize(w);
    // Written back to front into the same buffer (the write position never passes the read
    // position), so no new memory is touched: non-gap protein residue j takes the stream's
    // characters 3j .. 3j + 2 (fewer at its end), a gap takes "---", the rest of the stream follows.
    const std::string& protein = Text(i);
    const size_t stream = dna.size();
    size_t residues = 0, gaps = 0;
    for (char p : protein) (p == '-' ? gaps : residues) += 1;
    const size_t used = std::min(stream, 3 * residues);
    ReserveRoom(dna, 3 * gaps);
    dna.resize(stream + 3 * gaps);
    char* d = dna.data();
    size_t o = dna.size();
    for (size_t k = stream; k > used;) d[--o] = d[--k];  // the stream's rest
    size_t j = residues;
    for (size_t q = protein.size(); q > 0; --q) {
      if (protein[q - 1] == '-') {
        o -= 3;
        d[o] = d[o + 1] = d[o + 2] = '-';
        continue;
      }
      --j;
      const size_t from = 3 * j;
      const size_t take = from < stream ? std::min<size_t>(3, stream - from) : 0;
      for (size_t k = take; k > 0; --k) d[--o] = d[from + k - 1];
    }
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
