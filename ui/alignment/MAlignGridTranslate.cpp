// Translation in place and back, marked sites, and motif matching with IUPAC codes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include "core/MParallelMatrix.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignGridScope.h"

namespace orva {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Fresh heap memory made ready in one call instead of one fault per page, which costs far more
// than the translation itself; where the system lacks the advice the first writes do it.
void PrepareForWriting(char* p, size_t bytes) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = at & ~(page - 1);
  madvise(reinterpret_cast<void*>(from), at + bytes - from, MADV_POPULATE_WRITE);
}

// Base classes of the codon table: T(U), C, A, G, the gap, anything else.
constexpr int kGapClass = 4, kOtherClass = 5, kBaseClasses = 6;

// Whether the protein row has its gaps exactly at the "---" codons of the nucleotide text (and one
// residue per codon): untranslating it then gives that text unchanged.
bool KeepsCodonGaps(const std::string& protein, const std::string& dna) {
  if (protein.size() != dna.size() / 3) return false;
  size_t gaps = 0;
  for (const char* p = protein.data(), *end = p + protein.size();
       (p = static_cast<const char*>(std::memchr(p, '-', static_cast<size_t>(end - p)))) != nullptr; ++p, ++gaps) {
    const size_t k = 3 * static_cast<size_t>(p - protein.data());
    if (dna[k] != '-' || dna[k + 1] != '-' || dna[k + 2] != '-') return false;
  }
  return gaps == CountGapCodons(dna);
}

}  // namespace

size_t CountGapCodons(std::string_view dna) {
  const char* d = dna.data();
  const size_t bytes = dna.size() / 3 * 3;
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Forty-eight bytes (sixteen codons) a step: a run of three gaps starting at each byte, kept
  // where a codon starts (bit j of lane k when 16k + j is a multiple of 3).
  const __m128i gap = _mm_set1_epi8('-');
  constexpr unsigned kCodonStarts[3] = {0x9249u, 0x4924u, 0x2492u};
  for (; i + 50 <= bytes; i += 48)
    for (size_t lane = 0; lane < 3; ++lane) {
      const char* p = d + i + 16 * lane;
      const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), gap);
      const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), gap);
      const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), gap);
      const auto runs = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, _mm_and_si128(b, c))));
      count += static_cast<size_t>(__builtin_popcount(runs & kCodonStarts[lane]));
    }
#endif
  for (; i < bytes; i += 3) count += d[i] == '-' && d[i + 1] == '-' && d[i + 2] == '-';
  return count;
}

void TAlignGrid::Translate() {
  if (!IsDNA()) return;
  // Every codon of base classes to its residue: "---" gives '-', a codon with another character
  // '?', so a codon costs three class look-ups (scaled by their place) and one residue look-up,
  // without branches.
  std::array<std::uint8_t, 256> first, second, third;
  for (int c = 0; c < 256; ++c) {
    const int b = TcagBaseIndex(static_cast<char>(c));
    const int cls = c == '-' ? kGapClass : b < 0 ? kOtherClass : b;
    first[static_cast<size_t>(c)] = static_cast<std::uint8_t>(cls * kBaseClasses * kBaseClasses);
    second[static_cast<size_t>(c)] = static_cast<std::uint8_t>(cls * kBaseClasses);
    third[static_cast<size_t>(c)] = static_cast<std::uint8_t>(cls);
  }
  std::array<char, kBaseClasses * kBaseClasses * kBaseClasses> residue;
  residue.fill('?');
  for (int b1 = 0; b1 < 4; ++b1)
    for (int b2 = 0; b2 < 4; ++b2)
      for (int b3 = 0; b3 < 4; ++b3) {
        const size_t index = static_cast<size_t>(16 * b1 + 4 * b2 + b3);
        if (index < FCodeTable.size())
          residue[static_cast<size_t>((b1 * kBaseClasses + b2) * kBaseClasses + b3)] = FCodeTable[index];
      }
  residue[(kGapClass * kBaseClasses + kGapClass) * kBaseClasses + kGapClass] = '-';
  // The rows are translated on the processors (each its own protein text), then swapped in
  // order with the length counts, which are shared.
  const int seqs = NoOfSeqs();
  std::vector<std::string> proteins(static_cast<size_t>(seqs));
  ForEachRowOnThreads(seqs, std::clamp(GetNoOfProcessors(), 1, 16), [&](int i) {
    const std::string& t = Text(i);
    const size_t n = t.size() / 3;
    // The room at the end that ReserveRoom keeps, taken at once: no second allocation and copy.
    std::string& protein = proteins[static_cast<size_t>(i)];
    protein.reserve(n + n / 32 + 64);
    PrepareForWriting(protein.data(), protein.capacity());
    protein.resize(n);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(t.data());
    char* out = protein.data();
    for (size_t k = 0; k < n; ++k, c += 3)
      out[k] = residue[static_cast<size_t>(first[c[0]]) + second[c[1]] + third[c[2]]];
  }, 16);
  FUntranslatedSeqs.clear();
  FUntranslatedSeqs.reserve(static_cast<size_t>(seqs));
  for (int i = 0; i < seqs; ++i) {
    std::string& t = Text(i);
    CountLength(static_cast<int>(t.size()), -1);
    FUntranslatedSeqs.push_back(std::move(t));  // the nucleotide text is kept, not copied
    t = std::move(proteins[static_cast<size_t>(i)]);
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
    // A row whose gaps were left as translated comes back as the saved text itself; checking
    // that only reads, where rebuilding writes every byte.
    if (KeepsCodonGaps(Text(i), dna)) {
      SetText(i, std::move(dna));
      continue;
    }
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
