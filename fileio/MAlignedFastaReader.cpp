#include "fileio/MAlignedFastaReader.h"

#include <algorithm>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"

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

class TScanner {
 public:
  TScanner(std::string_view text, const TAlignedFastaSettings& settings) : FText(text), FSettings(settings) {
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
    if (FSettings.InBlock) {
      records.Block = std::make_unique<TResidueBlock>(FText.size() + FText.size() / 2 + 16);
      records.Block->PrepareAsync(FText.size());
    }
    TResidueBlock& block = FSettings.InBlock ? *records.Block : scratch;
    while (FPos < FText.size()) {
      records.Names.push_back(ReadName());
      const size_t start = block.size();
      const size_t length = ReadSequence(records, block, start);
      if (FSettings.InBlock) {
        block.Append("", 1);
        records.Starts.push_back(start);
      } else {
        records.Sequences.emplace_back(block.data() + start, length);
        block.Resize(0);
      }
      if (records.SequenceCount() == 1) records.SiteCount = static_cast<int>(length);
      if (onRecord) onRecord();
    }
  }

  int Line() const { return FLine; }

 private:
  // The end of the file has no character to show.
  static std::string Shown(char c) { return c == '\0' ? std::string("the end of the file") : std::string(1, c); }

  [[noreturn]] void Fail(const std::string& msg) const { throw EOrvaError(msg); }

  std::string ReadName() {
    const size_t start = FPos;
    while (FPos < FText.size() && FText[FPos] != '\r' && FText[FPos] != '\n') ++FPos;
    std::string name(FText.substr(start, FPos - start));
    if (FPos < FText.size()) {
      // CR LF, LF or a lone CR end the name line; only a line feed after CR belongs to it.
      if (FText[FPos++] == '\r' && FPos < FText.size() && FText[FPos] == '\n') ++FPos;
    }
    ++FLine;
    if (FSettings.CleanName != nullptr) FSettings.CleanName(name);
    else CleanTaxonName(name);
    if (name.empty()) Fail("Fasta parse error.  Expected a name to follow '>', but none found");
    return name;
  }

  // Appends the next record's residues to Block (from Start on); their count.
  size_t ReadSequence(const TAlignedFastaRecords& records, TResidueBlock& block, size_t start) {
    const bool first = records.SequenceCount() == 0;
    const size_t required = first ? 0 : static_cast<size_t>(records.SiteCount);
    if (!FSettings.InBlock) block.Reserve(start + required + 1);
    auto length = [&] { return block.size() - start; };
    while (FPos < FText.size()) {
      // A run of plain characters is appended at once (no more than the first record's length:
      // the character after that is judged one by one below).
      size_t end = FPos;
      const auto* text = reinterpret_cast<const unsigned char*>(FText.data());
      // Eight characters at a time while all are plain.
      while (end + 8 <= FText.size() && (FPlain[text[end]] & FPlain[text[end + 1]] & FPlain[text[end + 2]] &
                                         FPlain[text[end + 3]] & FPlain[text[end + 4]] & FPlain[text[end + 5]] &
                                         FPlain[text[end + 6]] & FPlain[text[end + 7]]))
        end += 8;
      while (end < FText.size() && FPlain[text[end]]) ++end;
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
        c = (records.Block ? records.Block->data() + records.Starts[0] : records.Sequences[0].data())[length()];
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
  size_t FPos = 0;
  int FLine = 1;
  unsigned char FPlain[256] = {};  // 1 for plain characters
};

}  // namespace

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
