#include "fileio/loaders/MFastaParser.h"

#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"

namespace orva {

// One character at a time from a buffered file; 0 is returned only at the end (a NUL byte in the
// file is taken as a character, and refused as a residue).
class TFastaParser::TSource {
 public:
  explicit TSource(const std::string& fileName) { OpenTextFile(FIn, fileName); }
  bool IsOpen() const { return FIn.is_open(); }
  bool AtEnd() { return FIn.rdbuf()->sgetc() == std::char_traits<char>::eof(); }
  char Peek() { return std::char_traits<char>::to_char_type(FIn.rdbuf()->sgetc()); }
  char Next() { return std::char_traits<char>::to_char_type(FIn.rdbuf()->sbumpc()); }

 private:
  std::ifstream FIn;
};

namespace {

std::string Shown(char c) { return std::string(1, c); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

TFastaParser::TFastaParser(std::string fileName, const TDataFileInfo& info)
    : FDataInfo(info), FFileName(std::move(fileName)), FSequences(std::make_unique<TSequenceList>()) {}

TSequence& TFastaParser::Sequences(int index) const {
  TSequence* s = FSequences->Items(index);
  if (s == nullptr) throw EOrvaError("index out of bounds for TSequenceList");
  return *s;
}

bool TFastaParser::IsValidResidue(char c) const {
  if (c != '\0' && (c == FDataInfo.GapSym || c == FDataInfo.MissingSym || c == FDataInfo.IdenticalSym)) return true;
  const char u = Upper(c);
  if (FDataInfo.DataType == snNucleotide) {
    static constexpr std::string_view bases = "ABCDGHKMNRSTUVWY";
    return u != '\0' && bases.find(u) != std::string_view::npos;
  }
  return u == '*' || (u >= 'A' && u <= 'Z' && u != 'J' && u != 'O' && u != 'U');
}

bool TFastaParser::Parse() {
  FLineNumber = 1;
  FFirstSequence = true;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FFileName, ec)) throw EOrvaError("Input data file not found: " + FFileName);
  TSource in(FFileName);
  try {
    if (!in.IsOpen()) throw EOrvaError("Unable to open the file " + FFileName);
    if (in.AtEnd()) throw EOrvaError("Fasta parse error.  Expected '>', but found the end of the file.");
    const char first = in.Next();
    if (first != '>') throw EOrvaError("Fasta parse error.  Expected '>', but found " + Shown(first) + ".");
    while (!in.AtEnd()) {
      ReadName(in);
      ReadSequence(in);
    }
  } catch (const EOrvaError& e) {
    throw EOrvaError(e.Message() + " On line: " + std::to_string(FLineNumber - 1), e.HelpContext(), e.ClassName());
  }
  return FSequences->Count() > 0;
}

void TFastaParser::ReadName(TSource& in) {
  std::string name;
  while (!in.AtEnd()) {
    const char c = in.Next();
    if (c == '\n') break;
    if (c == '\r') {
      // Only the line feed of a CR LF pair belongs to the line end; a lone CR ends the line
      // without taking the next line's first character.
      if (!in.AtEnd() && in.Peek() == '\n') in.Next();
      break;
    }
    name += c;
  }
  ++FLineNumber;
  CleanTaxonNameAlt(name);
  if (name.empty()) throw EOrvaError("Fasta parse error.  Expected a name to follow '>', but none found");
  auto seq = std::make_unique<TSequence>();
  seq->SeqName = name;
  FSequences->Add(std::move(seq));
}

void TFastaParser::ReadSequence(TSource& in) {
  std::string residues;
  const std::string* firstSeq = FFirstSequence ? nullptr : &FSequences->Items(0)->SeqData();
  const auto expected = static_cast<size_t>(FExpectedLength);
  while (!in.AtEnd()) {
    char c = in.Next();
    if (c == '\n') {
      ++FLineNumber;
      continue;
    }
    if (c == '\r' || c == ' ') continue;
    if (firstSeq != nullptr) {
      if (residues.size() >= expected && c != '>')
        throw EOrvaError("Fasta parse error.  Expected '>', but found " + Shown(c) +
                         ".  Sequences are different lengths, check that they have been aligned BEFORE analysis.");
      if (residues.size() < expected && c == '>')
        throw EOrvaError("Fasta parse error.  Expected sequence character, but found '>'.  Sequences are different lengths.");
    }
    if (c == '>') break;
    if (c != '\0' && c == FDataInfo.IdenticalSym) {
      if (firstSeq == nullptr) throw EOrvaError("Fasta parse error.  An identical symbol was found in the first sequence.");
      c = (*firstSeq)[residues.size()];
    }
    if (!IsValidResidue(c)) {
      if (FDataInfo.DataType == snNucleotide)
        throw EOrvaError("Invalid base found.  Expecting a nucleotide base, but found '" + Shown(c) + "' ");
      throw EOrvaError("Invalid Amino found.  Expecting an amino acid, but found '" + Shown(c) + "' ");
    }
    residues += c;
  }
  // A last sequence that the end of the file cut short is as unaligned as one cut by a '>'.
  if (firstSeq != nullptr && !residues.empty() && residues.size() < expected)
    throw EOrvaError("Fasta parse error.  Expected sequence character, but found the end of the file.  Sequences are different lengths.");
  residues = Trim(residues);
  if (residues.empty()) throw EOrvaError("FastA data parsing error.  Expected a sequence, but none found.");
  if (FFirstSequence) {
    FExpectedLength = static_cast<int>(residues.size());
    FFirstSequence = false;
  }
  FSequences->Items(FSequences->Count() - 1)->SetSeqData(std::move(residues));
}

}  // namespace orva
