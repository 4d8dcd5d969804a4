#include "fileio/MLexDist.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/MNumberFormat.h"
#include "core/MParallelMatrix.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "core/OrvaConsts.h"

namespace orva {

namespace {

// The "column" layout has no defined arrangement of values; it is refused rather than read as a
// matrix of zeros.
constexpr const char* kColumnNotSupported = "The column layout of distance data is not supported.";

// Byte classes of a plain matrix: blanks (every byte up to the space but 0) between values; the
// characters of a word ("-", ".", digits; letters, which make no value); the missing-value mark
// "?", a token of its own; anything else, which only the token road reads.
enum TByteClass : unsigned char { bcBlank, bcNumber, bcLetter, bcMissing, bcOther };
const std::array<TByteClass, 256> kByteClass = [] {
  std::array<TByteClass, 256> t{};
  t.fill(bcOther);
  for (int c = 1; c <= ' '; ++c) t[static_cast<std::size_t>(c)] = bcBlank;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = bcNumber;
  t['-'] = t['.'] = bcNumber;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>(c - 'a' + 'A')] = bcLetter;
  t['?'] = bcMissing;
  return t;
}();
TByteClass ClassOf(char c) { return kByteClass[static_cast<unsigned char>(c)]; }

// A piece of the text that starts and ends at a blank (or the text's ends): its tokens before
// the first byte that is not plain, and that byte.
struct TTextBlock {
  const char* Begin;
  const char* End;
  std::int64_t Tokens = 0;
  const char* Other = nullptr;
  // Index among all the tokens of its first one; blocks after a byte that is not plain keep the
  // largest value, so none of their tokens is taken for a value.
  std::int64_t FirstToken = std::numeric_limits<std::int64_t>::max();
};

// The place of value K of the triangle's reading order: (Row, Col) of the text's layout.
struct TMatrixPlace {
  int Row, Col;
};
TMatrixPlace PlaceOf(std::int64_t k, int n, bool lower) {
  if (lower) {  // row r (from 1) holds r values; it starts at r(r - 1)/2
    auto start = [](std::int64_t r) { return r * (r - 1) / 2; };
    auto r = static_cast<std::int64_t>((1 + std::sqrt(1 + 8.0 * static_cast<double>(k))) / 2);
    while (r > 1 && start(r) > k) --r;
    while (start(r + 1) <= k) ++r;
    return {static_cast<int>(r), static_cast<int>(k - start(r))};
  }
  // row r (from 0) holds n - 1 - r values; it starts at r(n - 1) - r(r - 1)/2
  auto start = [n](std::int64_t r) { return r * (n - 1) - r * (r - 1) / 2; };
  std::int64_t lo = 0, hi = n - 2;
  while (lo < hi) {
    const std::int64_t mid = (lo + hi + 1) / 2;
    if (start(mid) <= k) lo = mid;
    else hi = mid - 1;
  }
  return {static_cast<int>(lo), static_cast<int>(lo + 1 + (k - start(lo)))};
}

}  // namespace

bool TLexDist::ReadHeader() {
  // Distance files have no data commands: a "!" word that is no header command just ends it.
  if (ReadHeaderCommands()) FTokenSaved = false;
  return true;
}

void TLexDist::OnFormatItem(const std::string& name, const std::string& value) {
  FInfo.push_back(name + "=" + value);
  const std::string key = LowerAscii(name);
  if (key == "datatype") {
    if (!SameText(value, "distance")) Error("Invalid Property");
    FDataType = snDistance;
  } else if (key == "ntaxa") {
    if (!TryStrToInt(value, FNoOfOtus)) Error(value + " is not a valid option for " + name + ".");
  } else if (key == "dataformat") {
    if (SameText(value, "lowerleft")) FDataFormat = snLowerMatrix;
    else if (SameText(value, "upperright")) FDataFormat = snUpperMatrix;
    else if (SameText(value, "column")) Error(kColumnNotSupported);
    else Error("Invalid Property");
  } else {
    Error("Invalid statement in format");
  }
}

void TLexDist::SetDefaultLayout() {
  if (FDataFormat == snNoToken) FDataFormat = snLowerMatrix;
}

bool TLexDist::ReadPlainMatrix(int n) {
  if (FOneCharWords && FMaxWordLength == 1) return false;
  const bool lower = FDataFormat == snLowerMatrix;
  const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
  const int threads = std::clamp(GetNoOfProcessors(), 1, 8);
  const std::size_t pieceBytes = FPieceBytes;
  const std::size_t minBlock = std::min<std::size_t>(1 << 18, pieceBytes / 4);

  // One piece of text (ending at a blank) on the threads: first its tokens are counted, then the
  // values among them are stored in their places.
  std::int64_t read = 0;  // tokens before the piece
  auto scanPiece = [&](const char* begin, const char* end) -> int {  // 1 go on, 0 done, -1 not plain
    std::vector<TTextBlock> blocks;
    const std::size_t blockBytes =
        std::max<std::size_t>(minBlock, static_cast<std::size_t>(end - begin) / static_cast<std::size_t>(threads * 2) + 1);
    for (const char* p = begin; p < end;) {
      const char* q = p + std::min(blockBytes, static_cast<std::size_t>(end - p));
      while (q < end && ClassOf(*q) != bcBlank) ++q;
      blocks.push_back({p, q});
      p = q;
    }
    auto onThreads = [&](auto&& work) {
      std::atomic<std::size_t> next{0};
      auto worker = [&] {
        for (std::size_t b; (b = next++) < blocks.size();) work(blocks[b]);
      };
      // A thread costs more than a small piece takes.
      const int helpers = end - begin < (1 << 16) ? 0 : std::min<int>(threads, static_cast<int>(blocks.size())) - 1;
      std::vector<std::thread> pool;
      try {
        for (int t = 0; t < helpers; ++t) pool.emplace_back(worker);
      } catch (const std::system_error&) {
        // fewer threads: those there are do the rest
      }
      worker();
      for (std::thread& t : pool) t.join();
    };
    onThreads([](TTextBlock& b) {
      bool inWord = false;
      for (const char* p = b.Begin; p < b.End; ++p) {
        switch (ClassOf(*p)) {
          case bcBlank: inWord = false; break;
          case bcNumber: case bcLetter: b.Tokens += inWord ? 0 : 1; inWord = true; break;
          case bcMissing: ++b.Tokens; inWord = false; break;
          case bcOther: b.Other = p; return;
        }
      }
    });
    std::int64_t last = pairs;  // values of this piece end before token Last
    int outcome = 1;
    std::int64_t k = read;
    for (TTextBlock& b : blocks) {
      b.FirstToken = k;
      k += b.Tokens;
      if (b.Other == nullptr) continue;
      // The first byte that is not plain must come after the last value, and be no comment or
      // quote (nor a 0 byte) that the token road would go on to read.
      if (k < pairs || (k == pairs && (*b.Other == '[' || *b.Other == '"' || *b.Other == 0))) return -1;
      outcome = 0;
      break;
    }
    last = std::min(last, k);
    if (outcome == 1 && k >= pairs) {
      // The value after the last: a word or "?" here, or a byte of the next piece checked there.
      outcome = k > pairs ? 0 : 1;
    }
    std::atomic<bool> failed{false};
    onThreads([&](TTextBlock& b) {
      if (b.FirstToken >= last || failed) return;
      TMatrixPlace at = PlaceOf(b.FirstToken, n, lower);
      std::int64_t t = b.FirstToken;
      for (const char* p = b.Begin; p < b.End && t < last;) {
        const TByteClass c = ClassOf(*p);
        if (c == bcBlank) {
          ++p;
          continue;
        }
        double v = kInvalidDistance;
        if (c == bcMissing) {
          ++p;
        } else {
          const char* q = p;
          bool letter = false;
          for (; q < b.End; ++q) {
            const TByteClass w = ClassOf(*q);
            if (w == bcLetter) letter = true;
            else if (w != bcNumber) break;
          }
          if (letter || !TryStrToFloat(std::string_view(p, static_cast<std::size_t>(q - p)), v)) {
            failed = true;
            return;
          }
          if (v < 0) v = kInvalidDistance;
          p = q;
        }
        if (lower) FMatrix[static_cast<std::size_t>(at.Row)][static_cast<std::size_t>(at.Col)] = v;
        else FMatrix[static_cast<std::size_t>(at.Col)][static_cast<std::size_t>(at.Row)] = v;
        ++t;
        if (lower ? ++at.Col == at.Row : ++at.Col == n) {
          ++at.Row;
          at.Col = lower ? 0 : at.Row + 1;
        }
      }
    });
    if (failed) return -1;
    read = k;
    return outcome;
  };

  // The text comes in pieces; each is scanned up to its last blank, the rest waits for the next.
  // Reading ends at the first token after the values; a line longer than the scanner's buffer,
  // up to the end of the text, is left to the token road to refuse.
  std::string work;
  std::int64_t line = 0;  // bytes of the line being read
  int state = 1;
  bool plain = true;
  auto take = [&](std::string_view piece) {
    for (const char* p = piece.data(), *end = p + piece.size(); p < end;) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      line += (nl != nullptr ? nl : end) - p;
      if (line >= kBufferSize - 1) {
        plain = false;
        return false;
      }
      if (nl == nullptr) break;
      line = 0;
      p = nl + 1;
    }
    if (state != 1) return true;  // the lines only
    work.append(piece);
    std::size_t cut = work.size();
    while (cut > 0 && ClassOf(work[cut - 1]) != bcBlank) --cut;
    if (cut == 0) {  // no blank yet: a word longer than a few pieces is no value
      plain = work.size() < 4 * pieceBytes;
      return plain;
    }
    state = scanPiece(work.data(), work.data() + cut);
    if (state < 0) {
      plain = false;
      return false;
    }
    CountProgress(static_cast<std::int64_t>(cut));
    work.erase(0, cut);
    return true;
  };
  PeekTextFromToken(pieceBytes, take);
  if (plain && state == 1 && !work.empty()) state = scanPiece(work.data(), work.data() + work.size());
  return plain && state >= 0 && read >= pairs;
}

bool TLexDist::ReadData() {
  if (Progress() != nullptr) Progress()->SetGaugeVisible(true);
  SetDefaultLayout();
  ReadMatrix();
  if (Progress() != nullptr) Progress()->SetGaugePosition(100);
  return true;
}

PDistanceMatrix TLexDist::TakeLowerTriangle() { return std::move(FMatrix); }

double TLexDist::GetDistance(int i, int j) const {
  if (i == j) return 0;
  return FMatrix.at(std::max(i, j)).at(std::min(i, j));
}

void TLexDist::ReadMatrix() {
  if (FDataFormat == snColumn) Error(kColumnNotSupported);

  std::unordered_set<std::string> seen;
  int n = 0;
  for (;;) {
    NextToken();
    if (FToken == '!') Error("Command statements are not allowed in the distance data files.");
    if (FToken == '"') {
      ReadUntil('"');
      continue;
    }
    if (FToken == '[') {
      ReadUntil(']');
      continue;
    }
    if (FToken != '#') break;
    ReadOtuName();
    if (!seen.insert(LowerAscii(FOtuName)).second) Error("ORVA has detected duplicate taxa labels.");
    FOtuNames.push_back(FOtuName);
    FGroupNames.push_back(FGroupName);
    ++n;
  }
  PushBack();
  if (FToken == tkEnd) Error("Unexpected end of file while reading taxa names.");
  if (FNoOfOtus > 0 && FNoOfOtus != n)
    Error("Number of declared taxa (in !Format section) doens't match the number ORVA read.  Check for invalid "
          "characters in taxa names; Taxa which are missing or added but not declared in the !Format section.");
  if (n < 3) RaiseError("Pairwise distance for at least 3 taxa should be included in the file.");
  // Each of the n(n - 1)/2 distances takes at least one character and a separator: a list of
  // names that the rest of the file cannot fill is refused before the matrix is sized by it.
  const auto pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
  if (FileSize() > 0 && pairs > FileSize())
    Error("The file names " + std::to_string(n) + " taxa, so " + std::to_string(pairs) +
          " distances, but it holds only " + std::to_string(FileSize()) + " bytes");
  // The lower triangle the data keep as their one store (TakeLowerTriangle); its memory is first
  // touched on all threads here rather than row by row later.
  FMatrix = CreateDistanceMatrixOnThreads(n, false, GetNoOfProcessors());
  if (!FOnePassScan || !ReadPlainMatrix(n)) ReadMatrixTokens(n);
  FNoOfOtus = n;
  if (IsNevrixMode) {
    SwapDistMatrixTaxa(FMatrix, n, 0, n - 1);
    std::swap(FOtuNames.front(), FOtuNames.back());  // the group list keeps its order
  }
}

void TLexDist::ReadMatrixTokens(int n) {
  const bool lower = FDataFormat == snLowerMatrix;
  const int firstRow = lower ? 1 : 0, lastRow = lower ? n - 1 : n - 2;
  NextToken();
  for (int row = firstRow; row <= lastRow; ++row) {
    const int firstCol = lower ? 0 : row + 1, lastCol = lower ? row - 1 : n - 1;
    for (int col = firstCol; col <= lastCol; ++col) {
      double v = kInvalidDistance;
      if (FToken == tkWord) {
        const std::string word = TokenString();
        if (word != "?") {
          if (!IsNumber(word) || !TryStrToFloat(word, v))
            Error("Expecting a distance value, but found :" + word);
        }
      }
      FTokenSaved = false;
      if (v < 0) v = kInvalidDistance;
      FMatrix[std::max(row, col)][std::min(row, col)] = v;
      NextTokenSkipping();
      if (col < lastCol && FToken == tkEnd)
        Error("End of file seen prematurely while reading the distance pair " + std::to_string(row + 1) + "," +
              std::to_string(col + 2));
    }
    if (row < lastRow && FToken == tkEnd)
      Error("End of file seen prematurely at the distance pair " + std::to_string(row + 2) + "," +
            std::to_string(lastCol + 2));
  }
}

}  // namespace orva
