#pragma once
// Conversion of sequence files in foreign formats (Clustal, NEXUS, PHYLIP, GCG, FASTA, PIR, NBRF,
// MSF, IG, sequence XML) into the lines of the own sequence format, collecting every sequence
// under its name on the way. Runs in the main thread: failures and the PHYLIP reader's question
// go through the user-dialog seam.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/MStringUtils.h"
#include "data/MResidueBlock.h"

namespace orva {

class TMappedTextFile;

enum TImportFormatType { gm_NONE, gm_ALN, gm_NEXUS, gm_PHYLIP, gm_GCG, gm_FASTA, gm_PIR, gm_NBRF, gm_MSF, gm_IG, gm_XML };

inline constexpr int kImportFormatCount = 11;

// The format list of the conversion dialog, in TImportFormatType order (the blanks line the
// texts up in a list).
extern const std::array<std::string_view, kImportFormatCount> ImportFormatDisplayTexts;
// Extensions per format: comma lists, or a text whose beginning is matched.
extern const std::array<std::string_view, kImportFormatCount> ImportFormatExtensions;

inline constexpr std::string_view kUnknownFormatMessage =
    "Unknown data file format. Please use one of the prespecified filename extensions so that ORVA can "
    "infer the file format.";
inline constexpr std::string_view kConversionFailedPrefix = "Oh no! conversion failed: ";

// Name=sequence entries in the order the names were first added, with a hashed lookup.
class TNameSequenceList {
 public:
  // Appends Residues to the entry of Name, creating it at the end when it is new.
  void Append(const std::string& name, std::string_view residues);
  // A new entry at the end even when Name has one (a record of its own); the lookup keeps the
  // first entry of a name.
  void Add(std::string name, std::string residues);
  void Set(const std::string& name, std::string value);
  // Every entry renamed in place: entries whose new names meet stay entries of their own.
  void Rename(const std::function<std::string(const std::string&)>& newName);
  void Clear();
  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::string& Name(int i) const { return FEntries.at(i).first; }
  const std::string& Sequence(int i) const { return FEntries.at(i).second; }
  // -1 when the name has no entry.
  int IndexOfName(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return FEntries; }

 private:
  std::vector<std::pair<std::string, std::string>> FEntries;
  std::unordered_map<std::string, size_t> FIndex;
};

// The sequences of a PHYLIP file as its reader found them, before they are written out.
struct TPhylipRecords {
  // As the converted text carries them (blanks become '_').
  TStringList Names;
  // The residues read for each sequence (blanks left out), in a slot of SlotSize bytes of Block:
  // the header's length and a zero byte; a slot holds what it has room for, its length counts all. A file whose header asks for more residues than it has
  // bytes gets no slots (SlotSize 0): it fails, and only the lengths count.
  std::unique_ptr<TResidueBlock> Block;
  size_t SlotSize = 0;
  std::vector<size_t> Lengths;
  char* Sequence(size_t k) { return Block->data() + k * SlotSize; }
  std::string_view SequenceView(size_t k) const {
    return {Block->data() + k * SlotSize, SlotSize == 0 ? 0 : Lengths[k]};
  }
  // The user's line (from 1) of each name.
  std::vector<int> NameLines;
  // Per sequence: where each line's residues start in it, and that line (from 1). A start is
  // below the header's site count (an int) in every file that is read, so 32 bits hold it (an
  // interleaved file has a piece per row: millions of them).
  std::vector<std::vector<std::pair<std::uint32_t, int>>> Pieces;
  // False when Pieces hold the rows of the leading sequences only (kPhylipLeadingPieces): a file
  // read in one pass from its mapping. Writing the records out then reads the file again.
  bool PiecesKept = true;
  // Per sequence, the characters its residues hold, a bit each (PhylipSeenChar); empty when they
  // were not looked at.
  std::vector<std::uint64_t> SeenChars;
};

// The union of Kind over the N bytes from P (eight bytes a load, their lookups into separate
// unions, so that they do not wait on each other).
unsigned char ByteKindsIn(const std::array<unsigned char, 256>& kind, const char* p, size_t n);

// The records of a FASTA file as the converter collects them with KeepRepeatedNames (each record
// with residues a sequence of its own, its name as the converted text carries it, its residues
// without blanks), read in one pass from the mapped file for callers that take the sequences
// only: no converted lines and no second scan of them. ByteCounts counts the residues kept by
// their byte. Headers holds each record's header line as written (without '>' and trailing
// blanks), so that a writer can give it back whole.
struct TFastaSequences {
  std::vector<std::pair<std::string, std::string>> Records;
  std::vector<std::string> Headers;
  std::array<std::size_t, 256> ByteCounts{};
};
// Raises when the file cannot be opened, with the converter's message. MaxResidues: the reading
// stops at the end of the line on which the records hold that many residues (a sample of a file).
TFastaSequences ReadFastaSequences(const std::string& fileName,
                                   std::size_t maxResidues = std::numeric_limits<std::size_t>::max());

class TFormatConvertToOrva {
 public:
  explicit TFormatConvertToOrva(std::string fileName = "");
  TFormatConvertToOrva(const TStringList& lines, TImportFormatType format);
  ~TFormatConvertToOrva();
  TFormatConvertToOrva(const TFormatConvertToOrva&) = delete;
  TFormatConvertToOrva& operator=(const TFormatConvertToOrva&) = delete;

  // Sets Format from the file name's extension and loads the file when no lines are held yet.
  void LoadInput();
  // The converted lines (owned by the converter), or nullptr after a failure (already shown to
  // the user) or when there is no input.
  const TStringList* Convert();

  // A PHYLIP file read in two steps, so that its sequences can be taken as they are: the file is
  // mapped instead of loaded (false when it cannot be: LoadInput then says why), ReadPhylipRecords
  // reads it with every check, message and question of Convert (null after a failure, already
  // shown, or for an empty file), and ConvertRecords writes the records as Convert would have.
  // SequencesByName stays empty until then. A mapped file's usual layouts are read in one pass
  // from the mapping; the others by the lines, as Convert reads them.
  bool MapInput();
  TPhylipRecords* ReadPhylipRecords();
  const TStringList* ConvertRecords();
  // The residues of the rows ConvertRecords writes, whole rows in order up to at least Count
  // (rows starting with '#' or '!' left out), without the blanks between their groups. Count is
  // at most kPhylipLeadingPieces (records read in one pass keep the rows of so many residues).
  std::string LeadingResidues(size_t count) const;

  static TImportFormatType FormatFromExtension(const std::string& fileName);
  static TImportFormatType FormatFromDisplayText(const std::string& fileName);

  TImportFormatType Format = gm_NONE;
  // A FASTA conversion takes them: they are empty after it.
  TStringList InputLines;
  TStringList OutputLines;
  // For each output line, the line of the user's file (from 1) it came from; 0 for lines of the
  // converter's own (header, declarations), which take the line of the next mapped one. Empty when
  // no line is known (NEXUS text converted here is read as joined statements).
  std::vector<int> SourceLines;
  std::string FileName;
  // FASTA, PIR and NBRF records of the same name stay sequences of their own in SequencesByName,
  // and the converted lines repeat the name (which the own format reads as one interleaved
  // sequence: such lines serve only callers that take SequencesByName). When false, a repeated
  // name fails the conversion, as the FASTA reader of the analyses refuses it.
  bool KeepRepeatedNames = false;

  const TNameSequenceList& SequencesByName() const { return FSequencesByName; }
  int LinesRead() const { return FLinesRead; }

 private:
  // lines[k] came from line sourceOf[k] of the user's file (from 1); an empty map means line k + 1.
  // The lines are taken (Lines is empty after it).
  void ReadFasta(TStringList& lines, const std::vector<int>& sourceOf = {});
  void ReadPir();
  void ReadIG();
  void ReadGCG();
  void ReadXML();
  void ReadClustal();
  // Reads the records (FPhylip) from the lines of the input; WritePhylip writes them out.
  void ReadPhylip();
  // The lines of the mapped file (FMappedLines), found when the line reader first needs them.
  void FindMappedLines();
  // The PHYLIP reader's question, put to the user once a file (FInterleaved keeps the answer, so
  // that a file read again is not asked about again).
  bool AskInterleaved();
  void WritePhylip();
  // The input's lines: views of the mapped file, or of InputLines.
  std::vector<std::string_view> InputViews() const;
  void StartOutput();
  void ReadMSF();
  void ReadNexus();
  // Records the sequences of the own-format lines written from index First on.
  void CollectWrittenSequences(size_t first);
  void DeclareIndelSymbol();
  void Emit(std::string line, int sourceLine) {
    OutputLines.push_back(std::move(line));
    SourceLines.push_back(sourceLine);
  }
  // Blanks inside names become '_', so the converted text reads back as one name per line.
  void UnderscoreNames();

  TNameSequenceList FSequencesByName;
  int FLinesRead = 0;
  TPhylipRecords FPhylip;
  std::unique_ptr<TMappedTextFile> FMapped;
  std::vector<std::string_view> FMappedLines;
  std::optional<bool> FInterleaved;
  // The file is read again for what the one-pass scan did not keep: what it showed is not shown again.
  bool FRereading = false;
};

}  // namespace orva
