#include "fileio/MPhylipRows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "fileio/MFormatConvertToOrva.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orva {

namespace {

// Per byte, its bit in SeenChars: the letters, '-', '.', '?' and '*' (the residue characters of
// a PHYLIP row); a blank or tab; anything else, which the one-pass scan leaves to the line reader.
constexpr std::uint64_t kBlankBit = std::uint64_t{1} << 56, kOtherBit = std::uint64_t{1} << 63;
constexpr std::string_view kSeenChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-.?*";

const std::array<std::uint64_t, 256>& ByteBits() {
  static const std::array<std::uint64_t, 256> bits = [] {
    std::array<std::uint64_t, 256> t{};
    t.fill(kOtherBit);
    for (size_t b = 0; b < kSeenChars.size(); ++b) t[static_cast<unsigned char>(kSeenChars[b])] = std::uint64_t{1} << b;
    t[' '] = t['\t'] = kBlankBit;
    return t;
  }();
  return bits;
}

// The union of the bits of the N bytes from P (eight bytes a load, their lookups into separate
// unions, so that they do not wait on each other).
std::uint64_t BitsByTable(const char* p, size_t n) {
  const std::array<std::uint64_t, 256>& bit = ByteBits();
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k, 8);
    a |= bit[w & 0xFF] | bit[(w >> 32) & 0xFF];
    b |= bit[(w >> 8) & 0xFF] | bit[(w >> 40) & 0xFF];
    c |= bit[(w >> 16) & 0xFF] | bit[(w >> 48) & 0xFF];
    d |= bit[(w >> 24) & 0xFF] | bit[w >> 56];
  }
  for (; k < n; ++k) a |= bit[static_cast<unsigned char>(p[k])];
  return a | b | c | d;
}

#if defined(__SSE2__)
// Whether each of the N (at least 16) bytes from P is one of Chars; Blank tells whether one is
// ' ' (Chars holding it last).
template <int M>
bool AllAmong(const char* p, size_t n, const std::array<char, 8>& chars, bool& blank) {
  __m128i wanted[M];
  for (int c = 0; c < M; ++c) wanted[c] = _mm_set1_epi8(chars[c]);
  __m128i all = _mm_set1_epi8(-1), blanks = _mm_setzero_si128();
  // The last sixteen bytes are loaded whole, some of them a second time.
  for (size_t k = 0;; k += 16) {
    if (k + 16 > n) k = n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    __m128i any = _mm_cmpeq_epi8(v, wanted[M - 1]);
    blanks = _mm_or_si128(blanks, any);
    for (int c = 0; c + 1 < M; ++c) any = _mm_or_si128(any, _mm_cmpeq_epi8(v, wanted[c]));
    all = _mm_and_si128(all, any);
    if (k + 16 == n) break;
  }
  blank = _mm_movemask_epi8(blanks) != 0;
  return _mm_movemask_epi8(all) == 0xFFFF;
}
#endif

// The union of the bits of the N bytes from P, given Seen, the bits of a sequence's residues so
// far: a row holding only characters seen before in its sequence and blanks (nearly every row
// after a sequence's first) is looked at sixteen bytes at a time, each of those characters
// compared for at once.
std::uint64_t BitsIn(const char* p, size_t n, std::uint64_t seen) {
#if defined(__SSE2__)
  if (n < 16 || seen == 0) return BitsByTable(p, n);
  std::array<char, 8> chars{};
  int m = 0;
  std::uint64_t b = seen;
  for (; b != 0 && m < 7; b &= b - 1) chars[static_cast<size_t>(m++)] = kSeenChars[static_cast<size_t>(std::countr_zero(b))];
  if (b != 0) return BitsByTable(p, n);
  chars[static_cast<size_t>(m++)] = ' ';
  bool blank = false, among = false;
  switch (m) {
    case 2: among = AllAmong<2>(p, n, chars, blank); break;
    case 3: among = AllAmong<3>(p, n, chars, blank); break;
    case 4: among = AllAmong<4>(p, n, chars, blank); break;
    case 5: among = AllAmong<5>(p, n, chars, blank); break;
    case 6: among = AllAmong<6>(p, n, chars, blank); break;
    case 7: among = AllAmong<7>(p, n, chars, blank); break;
    default: among = AllAmong<8>(p, n, chars, blank); break;
  }
  if (!among) return BitsByTable(p, n);
  return blank ? kBlankBit : 0;
#else
  (void)seen;
  return BitsByTable(p, n);
#endif
}

// The file is one the line reader must read.
struct TNotTaken {};

class TRowScan {
 public:
  TRowScan(std::string_view text, TPhylipRecords& records, const std::function<bool()>& isInterleaved,
           const std::function<void(size_t)>& passed)
      : FText(text), FRecords(records), FIsInterleaved(isInterleaved), FPassed(passed) {}

  void Run(size_t& unreadLine);

 private:
  // The next line without its break (LF or CR LF) and its number (from 1); false at the end.
  bool NextLine(std::string_view& line, size_t& number) {
    if (FPos >= FText.size()) return false;
    const size_t end = LineEnd(FPos);
    line = FText.substr(FPos, end - FPos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FPos = end + 1;
    number = ++FLine;
    return true;
  }
  // Where the line from From ends: its LF, or the end of the text. Rows are short: sixteen bytes
  // are looked at a time, with no call.
  size_t LineEnd(size_t from) const {
    const char* const text = FText.data();
    size_t at = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; at + 16 <= FText.size(); at += 16) {
      const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), lf));
      if (hits != 0) return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    const void* found = std::memchr(text + at, '\n', FText.size() - at);
    return found == nullptr ? FText.size() : static_cast<size_t>(static_cast<const char*>(found) - text);
  }
  // The line without the bytes up to ' ' at either end (as TrimmedView).
  static std::string_view Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b, e - b);
  }
  // The next line holding more than blanks (Raw) and its text without them at either end (Row);
  // false at the end.
  bool NextRow(std::string_view& raw, std::string_view& row, size_t& number) {
    while (NextLine(raw, number)) {
      row = Trimmed(raw);
      if (!row.empty()) return true;
      WithoutCr(raw);
    }
    return false;
  }
  // A CR that is not part of a CR LF is a break of its own to the line reader, which counts the
  // lines so.
  static void WithoutCr(std::string_view s) {
    if (!s.empty() && std::memchr(s.data(), '\r', s.size()) != nullptr) throw TNotTaken();
  }
  static void WithoutCr(const char* from, const char* to) { WithoutCr(std::string_view(from, static_cast<size_t>(to - from))); }

  // Adds the residues of Text to sequence K; their count.
  size_t Take(size_t k, std::string_view text) {
    const std::uint64_t bits = BitsIn(text.data(), text.size(), FRecords.SeenChars[k]);
    if ((bits & kOtherBit) != 0) throw TNotTaken();
    size_t& length = FRecords.Lengths[k];
    const size_t room = FSites - std::min(length, FSites);
    char* const to = FRecords.Sequence(k) + std::min(length, FSites);
    size_t count = text.size();
    if ((bits & kBlankBit) == 0) {
      std::memcpy(to, text.data(), std::min(room, count));
    } else if (text.size() <= room) {
      // Every byte is written where the next residue goes (a blank is overwritten by it).
      count = 0;
      for (const char c : text) {
        to[count] = c;
        count += c != ' ' && c != '\t' ? 1 : 0;
      }
    } else {
      count = 0;
      for (const char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (count < room) to[count] = c;
        ++count;
      }
    }
    length += count;
    FRecords.SeenChars[k] |= bits & ~kBlankBit;
    return count;
  }

  // The reader's question; before it is first put, the checks of the header against the file
  // that the line reader makes before reading any row (at most the first rows are looked at).
  bool Interleaved() {
    if (!FHeaderChecked) {
      size_t lines = 0, bytes = 0;
      for (size_t p = FHeaderEnd; p < FText.size() && (lines < FSeqs || bytes < FSites); ++lines) {
        const void* lf = std::memchr(FText.data() + p, '\n', FText.size() - p);
        const size_t end = lf == nullptr ? FText.size() : static_cast<size_t>(static_cast<const char*>(lf) - FText.data());
        bytes += end - p - static_cast<size_t>(std::count(FText.begin() + static_cast<std::ptrdiff_t>(p),
                                                          FText.begin() + static_cast<std::ptrdiff_t>(end), '\r'));
        p = end + 1;
      }
      // (A lone CR makes more lines to the line reader, never fewer.)
      if (lines < FSeqs || bytes < FSites) throw TNotTaken();
      FHeaderChecked = true;
    }
    return FIsInterleaved();
  }

  // The strict layout as the line reader finds it in the first block, which starts at byte From
  // on line Line.
  bool FirstBlockIsStrict(size_t from, size_t line) {
    TRowScan scan(FText, FRecords, FIsInterleaved, FPassed);
    scan.FPos = from;
    scan.FLine = line - 1;
    std::vector<std::string_view> lines;
    std::string_view raw;
    size_t number = 0, rows = 0;
    while (rows < FSeqs && scan.NextLine(raw, number)) {
      WithoutCr(raw);
      lines.push_back(raw);
      if (!TrimmedView(raw).empty()) ++rows;
    }
    return FirstPhylipBlockIsStrict(lines, 0, FSeqs, FSites);
  }

  std::string_view FText;
  TPhylipRecords& FRecords;
  const std::function<bool()>& FIsInterleaved;
  const std::function<void(size_t)>& FPassed;
  size_t FPos = 0;
  size_t FLine = 0;
  size_t FHeaderEnd = 0;
  size_t FSeqs = 0, FSites = 0;
  bool FHeaderChecked = false;
};

void TRowScan::Run(size_t& unreadLine) {
  std::string_view raw, row;
  size_t line = 0;
  if (!NextLine(raw, line)) throw TNotTaken();
  WithoutCr(raw);
  TPhylipHeader header;
  try {
    header = ReadPhylipHeader(raw);
  } catch (const EOrvaError&) {
    throw TNotTaken();
  }
  FHeaderEnd = FPos;
  FSeqs = static_cast<size_t>(header.Sequences);
  FSites = static_cast<size_t>(header.Sites);
  // Every residue is a byte of the text: a header asking for more fails, as the line reader says.
  if (FSites == 0 || static_cast<std::uint64_t>(FSeqs) * FSites > FText.size()) throw TNotTaken();

  TPhylipRecords& r = FRecords;
  r.Names.assign(FSeqs, {});
  r.Lengths.assign(FSeqs, 0);
  r.SlotSize = FSites + 1;
  r.Block = std::make_unique<TResidueBlock>(r.SlotSize * FSeqs);
  r.Block->PrepareAsync(r.Block->capacity(), std::clamp(GetNoOfProcessors(), 1, 4));
  r.NameLines.assign(FSeqs, 0);
  r.Pieces.assign(FSeqs, {});
  r.SeenChars.assign(FSeqs, 0);
  r.PiecesKept = false;
  const size_t keptPieces = std::min(FSeqs, kPhylipLeadingPieces / FSites + 1);

  if (!NextRow(raw, row, line) || row.size() < 11) throw TNotTaken();  // (names on lines of their own)
  // The first row shows the strict layout (the line reader's other reading warns).
  {
    const size_t field = PhylipNameFieldBytes(row);
    if (row.size() <= field) throw TNotTaken();
    const std::string_view rest = row.substr(field);
    const bool shown = static_cast<size_t>(std::count_if(rest.begin(), rest.end(), [](char c) { return c != ' '; })) == FSites ||
                       (row[field - 1] == ' ' && row[field] != ' ') ||
                       (row.size() > field + 1 && row[field] == ' ' && row[field + 1] != ' ');
    if (!shown && !FirstBlockIsStrict(static_cast<size_t>(raw.data() - FText.data()), line)) throw TNotTaken();
  }

  // Row T goes to sequence K (T modulo the sequences); the row 16 rows on to sequence Ahead.
  size_t t = 0, k = 0, ahead = 16 % FSeqs, reported = 0;
  // Per sequence, whether its name can stand as a word of its own at the start of a later row.
  std::vector<char> nameIsWord;
  for (;;) {
    const auto at = static_cast<size_t>(raw.data() - FText.data());
    if (at >= reported + (size_t{1} << 20)) {
      FPassed(at);
      reported = at;
    }
    // The rows of a block go to as many sequences, each far from the last: where a row some rows
    // on will go is asked for now, so that its line is in when it is written.
    {
      const size_t to = std::min(r.Lengths[ahead], FSites);
      __builtin_prefetch(r.Sequence(ahead) + to, 1);
      __builtin_prefetch(r.Sequence(ahead) + std::min(to + 64, FSites), 1);
    }
    std::string_view residues;
    if (t < FSeqs) {
      const size_t field = PhylipNameFieldBytes(row);
      if (row.size() <= field) throw TNotTaken();
      r.Names[t] = Trim(row.substr(0, field));
      r.NameLines[t] = static_cast<int>(line);
      residues = row.substr(field);
    } else {
      // A later block's row starts with its sequence's name as a word of its own, or as the name
      // field, or holds residues only (the line reader's order).
      if (nameIsWord.empty())
        for (const std::string& name : r.Names)
          nameIsWord.push_back(!name.empty() && name.find_first_of(" \t") == std::string::npos ? 1 : 0);
      const std::string& expected = r.Names[k];
      const size_t len = expected.size();
      bool named = false;
      if (nameIsWord[k] != 0 && row.size() >= len &&
          (row.size() == len || row[len] == ' ' || row[len] == '\t') && SameText(row.substr(0, len), expected)) {
        residues = Trimmed(row.substr(len));
        named = true;
      } else if (const size_t field = !expected.empty() && LowerAscii(row[0]) == LowerAscii(expected[0]) ? PhylipNameFieldBytes(row) : 0;
                 field > 0 && row.size() > field && SameText(TrimmedView(row.substr(0, field)), expected)) {
        residues = row.substr(field);
        named = true;
      } else {
        residues = row;
      }
      if (named && !Interleaved()) throw TNotTaken();
    }
    WithoutCr(raw.data(), residues.data());
    WithoutCr(residues.data() + residues.size(), raw.data() + raw.size());
    const size_t start = t < FSeqs ? 0 : r.Lengths[k];
    size_t count = Take(k, residues);
    if (k < keptPieces) r.Pieces[k].emplace_back(static_cast<std::uint32_t>(start), static_cast<int>(line));
    if (t < FSeqs && count < FSites && !Interleaved()) {
      // A sequential file's sequence goes on over the lines that follow, as they stand.
      while (count < FSites && NextLine(raw, line)) {
        if (k < keptPieces) r.Pieces[k].emplace_back(static_cast<std::uint32_t>(start + count), static_cast<int>(line));
        count += Take(k, raw);
      }
    }
    ++t;
    if (++k == FSeqs) k = 0;
    if (++ahead == FSeqs) ahead = 0;
    if (t >= FSeqs && r.Lengths[FSeqs - 1] >= FSites) break;
    if (!NextRow(raw, row, line)) break;
    if (t == FSeqs && !Interleaved()) throw TNotTaken();
  }
  if (t < FSeqs) throw TNotTaken();
  for (const size_t length : r.Lengths)
    if (length != FSites) throw TNotTaken();
  unreadLine = NextRow(raw, row, line) ? line : 0;
}

}  // namespace

char PhylipSeenChar(int bit) { return kSeenChars[static_cast<size_t>(bit)]; }

std::string PhylipRowsNotReadWarning(int nSeqs, int nSites, size_t line) {
  return "The first line gives " + std::to_string(nSeqs) + " sequences of " + std::to_string(nSites) +
         " sites; the file goes on after them, from line " + std::to_string(line) + ", which was not read.";
}

bool ScanPhylipText(std::string_view text, TPhylipRecords& records, const std::function<bool()>& isInterleaved,
                    const std::function<void(size_t)>& passed, size_t& unreadLine) {
  unreadLine = 0;
  try {
    TRowScan(text, records, isInterleaved, passed).Run(unreadLine);
    return true;
  } catch (const TNotTaken&) {
  } catch (const std::bad_alloc&) {
  }
  records = {};
  return false;
}

}  // namespace orva
