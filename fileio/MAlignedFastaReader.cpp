#include "fileio/MAlignedFastaReader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "fileio/MWorkParts.h"

namespace orva {

namespace {

bool IsNucleotideLetter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Y' && std::string_view("ABCDGHKMNRSTUVWY").find(c) != std::string_view::npos;
}

bool IsAminoLetter(char c) {
  if (c == '*') return true;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' && c != 'J' && c != 'O' && c != 'U';
}

// A thread's room in the block: from its first record on, up to Limit (a piece of the text holds
// at least as many bytes as its records take in the block).
class TPieceRoom {
 public:
  TPieceRoom(char* block, size_t from, size_t limit) : FBlock(block), FSize(from), FLimit(limit) {}
  void Append(const char* text, size_t n) {
    if (n > FLimit - FSize) throw EOrvaError("The piece's records do not fit its room.");
    std::memcpy(FBlock + FSize, text, n);
    FSize += n;
  }
  size_t size() const { return FSize; }

 private:
  char* FBlock;
  size_t FSize, FLimit;
};

// What a thread read of its piece.
struct TPieceRecords {
  std::vector<std::string> Names;
  std::vector<size_t> Starts;
  bool Failed = false;
};

class TScanner {
 public:
  TScanner(std::string_view text, const TAlignedFastaSettings& settings)
      : FText(text), FSettings(settings), FEnd(text.size()) {
    // Characters that need nothing but appending: fit for the data type, and neither a line
    // break, a skipped blank, a record start nor an identical symbol.
    for (int i = 1; i < 256; ++i) {
      const char c = static_cast<char>(i);
      if (c == '\n' || c == '\r' || c == ' ' || c == '>' || c == FSettings.IdenticalSym) continue;
      const bool symbol = c == FSettings.MissingSym || c == FSettings.GapSym;
      const bool nucleotide = FSettings.DataType == snNucleotide || FSettings.DataType == snCoding;
      FPlain[i] = (symbol || (nucleotide ? IsNucleotideLetter(c) : IsAminoLetter(c))) ? 1 : 0;
    }
  }

  void Run(TAlignedFastaRecords& records, const std::function<void()>& onRecord) {
    if (FText.empty() || FText[0] != '>')
      Fail("Fasta parse error.  Expected '>', but found " + Shown(FText.empty() ? '\0' : FText[0]) +
           (FSettings.StartHint
                ? ".  Make sure your file is aligned before analysis, all sequences must be the same length."
                : "."));
    FPos = 1;
    // Every residue is a byte of the text, and every record takes at least three ('>', a name,
    // a residue) of which one ends its sequence in the block. Without InBlock the block only
    // holds the record being read.
    TResidueBlock scratch;
    const bool inPieces = ScansInPieces(FText, FSettings);
    if (FSettings.InBlock) {
      records.Block = std::make_unique<TResidueBlock>(FText.size() + FText.size() / 2 + 16);
      // The threads make their own parts of the block ready as they write them.
      if (!inPieces) records.Block->PrepareAsync(FText.size());
    }
    TResidueBlock& block = FSettings.InBlock ? *records.Block : scratch;
    while (FPos < FText.size()) {
      records.Names.push_back(ReadName());
      const size_t start = block.size();
      const size_t length = ReadSequence(block, start, records.SequenceCount() == 0,
                                         static_cast<size_t>(records.SiteCount), FirstSequence(records));
      if (FSettings.InBlock) {
        block.Append("", 1);
        records.Starts.push_back(start);
      } else {
        records.Sequences.emplace_back(block.data() + start, length);
        block.Resize(0);
      }
      if (records.SequenceCount() == 1) {
        records.SiteCount = static_cast<int>(length);
        // The second record's '>' has been read: the rest of the text may go to the threads.
        if (inPieces && FPos < FText.size() && ReadInPieces(records, onRecord)) return;
      }
      if (onRecord) onRecord();
    }
  }

  int Line() const { return FLine; }

 private:
  // The end of the file has no character to show.
  static std::string Shown(char c) { return c == '\0' ? std::string("the end of the file") : std::string(1, c); }

  [[noreturn]] void Fail(const std::string& msg) const { throw EOrvaError(msg); }

  static const char* FirstSequence(const TAlignedFastaRecords& records) {
    if (records.SequenceCount() == 0) return nullptr;
    return records.Block ? records.Block->data() + records.Starts[0] : records.Sequences[0].data();
  }

  // The text from the second record on, split at record starts (a '>' opening a line) into
  // pieces read each on a thread into its own room of the block (from its piece's offset in the
  // text); the records are then taken in file order. False when a piece failed: nothing of the
  // records has changed then, and the serial scan goes on from the second record.
  bool ReadInPieces(TAlignedFastaRecords& records, const std::function<void()>& onRecord) {
    const size_t from = FPos - 1;  // the second record's '>'
    const size_t rest = FText.size() - from;
    const size_t count = std::min<size_t>(static_cast<size_t>(FSettings.Threads),
                                          std::max<size_t>(1, rest / std::max<size_t>(FSettings.PieceBytes, 1)));
    std::vector<size_t> bounds{from};
    for (size_t k = 1; k < count; ++k) {
      size_t at = std::max(from + rest / count * k, bounds.back() + 1);
      for (;;) {
        const void* nl = at < FText.size() ? std::memchr(FText.data() + at, '\n', FText.size() - at) : nullptr;
        if (nl == nullptr) {
          at = FText.size();
          break;
        }
        at = static_cast<size_t>(static_cast<const char*>(nl) - FText.data()) + 1;
        if (at < FText.size() && FText[at] == '>') break;
      }
      if (at >= FText.size()) break;
      bounds.push_back(at);
    }
    bounds.push_back(FText.size());
    const size_t pieces = bounds.size() - 1;
    if (pieces < 2) return false;

    std::vector<TPieceRecords> read(pieces);
    const size_t required = static_cast<size_t>(records.SiteCount);
    const char* first = FirstSequence(records);
    char* block = records.Block->data();
    const size_t capacity = records.Block->capacity();
    auto readPiece = [&](size_t k) {
      TScanner piece(FText, FSettings);
      piece.FPos = bounds[k] + 1;
      piece.FEnd = bounds[k + 1];
      // The first piece follows the first record in the block; each other starts at its offset.
      TPieceRoom room(block, k == 0 ? records.Block->size() : bounds[k], std::min(bounds[k + 1], capacity));
      TPieceRecords& out = read[k];
      size_t passed = bounds[k];
      try {
        for (;;) {
          out.Names.push_back(piece.ReadName());
          const size_t start = room.size();
          piece.ReadSequence(room, start, false, required, first);
          room.Append("", 1);
          out.Starts.push_back(start);
          if (FSettings.Passed && piece.FPos - passed >= (size_t{8} << 20)) {
            FSettings.Passed(passed, piece.FPos);
            passed = piece.FPos;
          }
          if (piece.FPos >= piece.FEnd) break;
        }
        if (FSettings.Passed) FSettings.Passed(passed, piece.FEnd);
      } catch (const std::exception&) {
        out.Failed = true;
      }
    };
    RunParts(pieces, readPiece);
    for (const TPieceRecords& r : read)
      if (r.Failed) return false;

    size_t end = 0;
    for (size_t k = 0; k < pieces; ++k) {
      TPieceRecords& r = read[k];
      for (size_t i = 0; i < r.Names.size(); ++i) {
        records.Names.push_back(std::move(r.Names[i]));
        records.Starts.push_back(r.Starts[i]);
      }
      if (!r.Starts.empty()) end = r.Starts.back() + required + 1;
    }
    records.Block->Resize(end);
    for (size_t i = 0; i < records.Starts.size() && onRecord; ++i) onRecord();
    FPos = FText.size();
    return true;
  }

  std::string ReadName() {
    const size_t start = FPos;
    while (FPos < FEnd && FText[FPos] != '\r' && FText[FPos] != '\n') ++FPos;
    std::string name(FText.substr(start, FPos - start));
    if (FPos < FEnd) {
      // CR LF, LF or a lone CR end the name line; only a line feed after CR belongs to it.
      if (FText[FPos++] == '\r' && FPos < FEnd && FText[FPos] == '\n') ++FPos;
    }
    ++FLine;
    if (FSettings.CleanName != nullptr) FSettings.CleanName(name);
    else CleanTaxonName(name);
    if (name.empty()) Fail("Fasta parse error.  Expected a name to follow '>', but none found");
    return name;
  }

  // Appends the next record's residues to Block (from Start on); their count. Required is the
  // first record's length and FirstSeq its residues (unless First).
  template <class Block>
  size_t ReadSequence(Block& block, size_t start, bool first, size_t required, const char* firstSeq) {
    if constexpr (std::is_same_v<Block, TResidueBlock>)
      if (!FSettings.InBlock) block.Reserve(start + required + 1);
    auto length = [&] { return block.size() - start; };
    while (FPos < FEnd) {
      // A run of plain characters is appended at once (no more than the first record's length:
      // the character after that is judged one by one below).
      size_t end = FPos;
      const auto* text = reinterpret_cast<const unsigned char*>(FText.data());
      // Eight characters at a time while all are plain.
      while (end + 8 <= FEnd && (FPlain[text[end]] & FPlain[text[end + 1]] & FPlain[text[end + 2]] &
                                 FPlain[text[end + 3]] & FPlain[text[end + 4]] & FPlain[text[end + 5]] &
                                 FPlain[text[end + 6]] & FPlain[text[end + 7]]))
        end += 8;
      while (end < FEnd && FPlain[text[end]]) ++end;
      if (!first) end = std::min(end, FPos + (required - length()));
      if (end > FPos) {
        block.Append(FText.data() + FPos, end - FPos);
        FPos = end;
        continue;
      }
      char c = FText[FPos++];
      if (c == '\n') {
        ++FLine;
        continue;
      }
      if (c == '\r' || c == ' ') continue;
      if (!first) {
        if (length() == required && c != '>')
          Fail("Fasta parse error.  Expected '>', but found " + Shown(c) +
               ".  Sequences are different lengths, check that they have been aligned BEFORE analysis.");
        if (length() < required && c == '>')
          Fail("Fasta parse error.  Expected sequence character, but found '>'.  Sequences are different lengths.");
      }
      if (c == '>') break;
      if (FSettings.IdenticalSym != '\0' && c == FSettings.IdenticalSym) {
        if (first) Fail("Fasta parse error.  An identical symbol was found in the first sequence.");
        c = firstSeq[length()];
      }
      CheckCharacter(c);
      block.Append(&c, 1);
    }
    if (length() == 0) Fail("FastA data parsing error.  Expected a sequence, but none found.");
    // A last record cut short would otherwise be padded with characters that were never read.
    if (!first && length() < required)
      Fail("Fasta parse error.  Expected sequence character, but found the end of the file.  Sequences are "
           "different lengths.");
    return length();
  }

  void CheckCharacter(char c) const {
    // An unset symbol (0) matches nothing, not even a 0 byte of the file.
    const bool symbol = c != '\0' && (c == FSettings.MissingSym || c == FSettings.IdenticalSym || c == FSettings.GapSym);
    if (FSettings.DataType == snNucleotide || FSettings.DataType == snCoding) {
      if (!IsNucleotideLetter(c) && !symbol)
        Fail(std::string("Invalid base found.  Expecting a nucleotide base, but found '") + c + "' ");
    } else if (!IsAminoLetter(c) && !symbol) {
      Fail(std::string("Invalid Amino found.  Expecting an amino acid, but found '") + c + "' ");
    }
  }

  std::string_view FText;
  const TAlignedFastaSettings& FSettings;
  size_t FEnd;  // where the scan stops: the text's end, or its piece's
  size_t FPos = 0;
  int FLine = 1;
  unsigned char FPlain[256] = {};  // 1 for plain characters
};

}  // namespace

void RefuseDuplicateFastaNames(std::string_view text, const TAlignedFastaSettings& settings,
                               const TAlignedFastaRecords& records) {
  std::unordered_map<std::string_view, size_t> seen;
  seen.reserve(records.Names.size());
  for (size_t k = 0; k < records.Names.size(); ++k) {
    const auto [at, fresh] = seen.emplace(records.Names[k], k);
    if (fresh) continue;
    // Only now the lines are needed: the name line of each record, as the scanner counts them
    // (CR LF, LF or a lone CR end a line).
    const size_t first = at->second;
    std::vector<int> lines;
    int line = 1;
    size_t record = 0;
    for (size_t i = 0; i < text.size() && record <= k; ++i) {
      const bool lineStart = i == 0 || text[i - 1] == '\n' || (text[i - 1] == '\r' && text[i] != '\n');
      if (i > 0 && lineStart) ++line;
      if (lineStart && text[i] == '>') {
        if (record == first || record == k) lines.push_back(line);
        ++record;
      }
    }
    const std::string where = lines.size() == 2 ? " (lines " + std::to_string(lines[0]) + " and " +
                                                      std::to_string(lines[1]) + ")" : "";
    throw EOrvaError("Two sequences have the name \"" + records.Names[k] + "\"" + where + ".")
        .Located(settings.FileName, lines.size() == 2 ? lines[1] : 0);
  }
}

bool ScansInPieces(std::string_view text, const TAlignedFastaSettings& settings) {
  return settings.InBlock && settings.Threads > 1 && text.size() >= 2 * std::max<size_t>(settings.PieceBytes, 1);
}

void ReadAlignedFasta(std::string_view text, const TAlignedFastaSettings& settings, TAlignedFastaRecords& records,
                      const std::function<void()>& onRecord) {
  records = {};
  TScanner scanner(text, settings);
  try {
    scanner.Run(records, onRecord);
  } catch (const EOrvaError& e) {
    if (!settings.KeepOnFault) records = {};
    throw e.Located(settings.FileName, scanner.Line());
  }
}

}  // namespace orva
