#include "fileio/nexus/MNexusMatrixScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileio/MMappedTextFile.h"
#include "fileio/nexus/MNexusTokens.h"

namespace orva {

namespace {

// A byte as the token reader sees it: part of a word, a blank, a line break, or one of the
// delimiters that are tokens by themselves.
enum TNexusByteClass : unsigned char { nbWord, nbBlank, nbBreak, nbCommentOpen, nbCommentClose, nbSemicolon, nbQuote, nbOther };

constexpr std::array<unsigned char, 256> MakeNexusByteClasses() {
  std::array<unsigned char, 256> c{};
  c['\t'] = c[' '] = nbBlank;
  c['\n'] = c['\r'] = nbBreak;
  c['['] = nbCommentOpen;
  c[']'] = nbCommentClose;
  c[';'] = nbSemicolon;
  c['\''] = nbQuote;
  c['"'] = c[','] = c['='] = nbOther;
  return c;
}

constexpr std::array<unsigned char, 256> kNexusByteClass = MakeNexusByteClasses();

unsigned char NexusClassOf(char c) { return kNexusByteClass[static_cast<unsigned char>(c)]; }

// The end of the word that starts at P: the first blank, line break or delimiter.
const char* WordEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: candidates are the bytes up to the blank and the seven delimiters;
  // a control character among them is part of the word.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i d0 = _mm_set1_epi8('"'), d1 = _mm_set1_epi8('\''), d2 = _mm_set1_epi8(','),
                d3 = _mm_set1_epi8(';'), d4 = _mm_set1_epi8('='), d5 = _mm_set1_epi8('['),
                d6 = _mm_set1_epi8(']');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v);
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, d0), _mm_cmpeq_epi8(v, d1)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, d2), _mm_cmpeq_epi8(v, d3)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, d4), _mm_or_si128(_mm_cmpeq_epi8(v, d5), _mm_cmpeq_epi8(v, d6))));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      if (NexusClassOf(p[k]) != nbWord) return p + k;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  while (p < end && NexusClassOf(*p) == nbWord) ++p;
  return p;
}

constexpr int kTextEnds = -1;
constexpr int kGiveUp = -2;

class TMatrixScan {
 public:
  TMatrixScan(std::string_view text, const TGTokenizer::TPlace& place, TMappedTextFile* file)
      : FBegin(text.data()), FP(text.data() + place.Offset), FEnd(text.data() + text.size()), FRow(place.Row),
        FColumn(place.Column), FLast(place.LastBreak), FFile(file) {}

  bool Read(TDirectMatrix& m);
  TGTokenizer::TPlace Place() const {
    return {static_cast<std::int64_t>(FP - FBegin), FRow, FColumn, FLast};
  }

 private:
  void LineBreak(char c) {
    if (!StartsNewLine(c, FLast)) return;
    ++FRow;
    FColumn = 1;
    FLineCrossed = true;
  }
  // Passes blanks, line breaks and comments: the class of the byte that starts the next token,
  // kTextEnds, or kGiveUp for a comment left open or a stray ']'.
  int SkipToToken();
  bool SkipComment();
  // The word at the place; false for a keyword, which the block's searches would meet.
  bool TakeWord(std::string_view& word);
  bool ReadLabel(std::string& label);
  // One row of an interleaved matrix, appended to taxon K.
  bool ReadRow(std::size_t k);
  bool ReadSequence(std::size_t k);
  // Room for taxon K in the residue block.
  bool MakeRoom(std::size_t k);
  // Appends Word to taxon K; false when it runs past the sites (an error of the matrix).
  bool Append(std::size_t k, std::string_view word);

  const char* FBegin;
  const char* FP;
  const char* FEnd;
  std::int32_t FRow, FColumn;
  char FLast;
  bool FLineCrossed = false;
  TMappedTextFile* FFile;
  TResidueBlock* FBlock = nullptr;
  std::size_t FSites = 0;
  std::vector<std::size_t> FFilled;  // residues of each taxon so far
};

bool TMatrixScan::MakeRoom(std::size_t k) {
  const std::size_t need = (k + 1) * (FSites + 1);
  if (need > FBlock->capacity()) return false;
  FFilled.resize(k + 1, 0);
  FBlock->Resize(need);
  return true;
}

bool TMatrixScan::Append(std::size_t k, std::string_view word) {
  std::size_t& filled = FFilled[k];
  if (word.size() > FSites - filled) return false;
  std::memcpy(FBlock->data() + k * (FSites + 1) + filled, word.data(), word.size());
  filled += word.size();
  return true;
}

int TMatrixScan::SkipToToken() {
  while (FP < FEnd) {
    const char c = *FP;
    switch (NexusClassOf(c)) {
      case nbBlank:
        FLast = 0;
        ++FColumn;
        ++FP;
        break;
      case nbBreak:
        LineBreak(c);
        ++FP;
        break;
      case nbCommentOpen:
        if (!SkipComment()) return kGiveUp;
        break;
      case nbCommentClose:
        return kGiveUp;
      default:
        return NexusClassOf(c);
    }
  }
  return kTextEnds;
}

bool TMatrixScan::SkipComment() {
  int depth = 0;  // comments nest; quotes inside them mean nothing
  while (FP < FEnd) {
    const char c = *FP++;
    const unsigned char k = NexusClassOf(c);
    if (k == nbBreak) {
      LineBreak(c);
      continue;
    }
    FLast = 0;
    ++FColumn;
    if (k == nbCommentOpen) ++depth;
    else if (k == nbCommentClose && --depth == 0) return true;
  }
  return false;
}

bool TMatrixScan::TakeWord(std::string_view& word) {
  const char* start = FP;
  FP = WordEnd(FP, FEnd);
  word = std::string_view(start, static_cast<std::size_t>(FP - start));
  FColumn += static_cast<std::int32_t>(word.size());
  FLast = 0;
  return !IsNexusKeyword(word);
}

bool TMatrixScan::ReadLabel(std::string& label) {
  const unsigned char k = NexusClassOf(*FP);
  if (k == nbWord) {
    std::string_view word;
    if (!TakeWord(word)) return false;
    label.assign(word);
    return true;
  }
  if (k != nbQuote) return false;
  // A quoted label closed on its line, without a doubled quote, brackets or ';' inside: the
  // bytes from quote to quote, a tab standing as one blank.
  const char* q = FP + 1;
  while (q < FEnd) {
    const unsigned char c = NexusClassOf(*q);
    if (c == nbQuote || c == nbBreak || c == nbCommentOpen || c == nbCommentClose || c == nbSemicolon) break;
    ++q;
  }
  if (q == FEnd || NexusClassOf(*q) != nbQuote) return false;
  if (q + 1 < FEnd && q[1] == '\'') return false;
  label.assign(FP, static_cast<std::size_t>(q + 1 - FP));
  for (char& c : label)
    if (c == '\t') c = ' ';
  FColumn += static_cast<std::int32_t>(label.size());
  FLast = 0;
  FP = q + 1;
  return true;
}

bool TMatrixScan::ReadRow(std::size_t taxon) {
  FLineCrossed = false;
  int k = SkipToToken();
  if (k == nbSemicolon) return true;  // the label ends the matrix: an empty row
  if (k != nbWord) return false;
  std::string_view word;
  // A label alone on its line takes the first word of the next line as its row.
  if (FLineCrossed) return TakeWord(word) && Append(taxon, word);
  while (true) {
    if (!TakeWord(word) || !Append(taxon, word)) return false;
    FLineCrossed = false;
    k = SkipToToken();
    // The row ends at the matrix's ';' or the line's end (a failure there shows again to the caller).
    if (k == nbSemicolon || FLineCrossed) return true;
    if (k != nbWord) return false;
  }
}

bool TMatrixScan::ReadSequence(std::size_t taxon) {
  // Words are gathered over any number of lines until the sites are there.
  std::string_view word;
  while (FFilled[taxon] < FSites) {
    if (SkipToToken() != nbWord || !TakeWord(word) || !Append(taxon, word)) return false;
  }
  return true;
}

bool TMatrixScan::Read(TDirectMatrix& m) {
  const TDirectMatrixPlan& plan = m.Plan;
  if (plan.NumSites < 1) return false;
  FSites = static_cast<std::size_t>(plan.NumSites);
  const std::size_t stride = FSites + 1;
  // Sized once from what the rest of the file can hold, as a taxon takes more than NCHAR of its
  // bytes (so a file shorter than one sequence is left to the tokens), and from NTAX. Only room
  // the taxa are known to fill is made ready ahead: the rest of the file may hold other blocks.
  const auto rest = static_cast<std::size_t>(FEnd - FP);
  if (FSites > rest) return false;
  std::size_t taxa = rest / stride + 1;
  if (plan.NumTaxa >= 1) taxa = std::min(taxa, static_cast<std::size_t>(plan.NumTaxa));
  m.Residues = std::make_unique<TResidueBlock>(taxa * stride);
  m.Residues->PrepareAsync(plan.NumTaxa >= 1 ? taxa * stride : std::min(taxa * stride, std::size_t{64} << 20));
  FBlock = m.Residues.get();
  const auto full = [&] { return plan.NumTaxa >= 1 && m.Labels.size() == static_cast<std::size_t>(plan.NumTaxa); };
  std::unordered_map<std::string, std::size_t> index;  // interleaved: label -> taxon
  std::string label;
  while (true) {
    const int k = SkipToToken();
    if (k == nbSemicolon) break;
    if (k < 0 || !ReadLabel(label)) return false;
    if (plan.Interleaved) {
      auto found = index.find(label);
      if (found == index.end()) {
        if (full() || !MakeRoom(m.Labels.size())) return false;
        found = index.emplace(label, m.Labels.size()).first;
        m.Labels.push_back(label);
      }
      if (!ReadRow(found->second)) return false;
    } else {
      if (full() || !MakeRoom(m.Labels.size())) return false;
      m.Labels.push_back(label);
      if (!ReadSequence(m.Labels.size() - 1)) return false;
    }
    if (FFile != nullptr) FFile->ReleaseBefore(static_cast<std::size_t>(FP - FBegin));
  }
  for (std::size_t filled : FFilled)
    if (filled != FSites) return false;
  if (plan.NumTaxa >= 1 && m.Labels.size() != static_cast<std::size_t>(plan.NumTaxa)) return false;
  for (std::size_t t = 0; t < m.Labels.size(); ++t) FBlock->data()[t * stride + FSites] = 0;
  return true;
}

}  // namespace

bool ScanDirectMatrix(std::string_view text, TGTokenizer::TPlace& place, TDirectMatrix& matrix, TMappedTextFile* file) {
  if (place.Offset < 0 || static_cast<std::size_t>(place.Offset) > text.size()) return false;
  TMatrixScan scan(text, place, file);
  if (!scan.Read(matrix)) return false;
  place = scan.Place();
  return true;
}

}  // namespace orva
