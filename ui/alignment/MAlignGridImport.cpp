// Sequences inserted from files at the grid's current row: ABI traces (the sample name and the
// base calls), FASTA, and plain text holding one sequence. SCF traces are recognised only.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MTextFile.h"
#include "fileio/trace/MAbifDirectory.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

// Has to reach past kMacBinaryHeader plus the four tag bytes (132), or InsertFile could not
// recognise a trace behind that header. A '>' further into the file than this is not seen either.
constexpr size_t kSniffBytes = 256;
constexpr size_t kMacBinaryHeader = 128;

std::string ImportFileBytes(const std::string& fileName) {
  CheckRegularFile(fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOrvaError("Cannot open the file " + fileName);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EOrvaError("Cannot read the file " + fileName);
  return bytes;
}

// The file's lines without their line ends (CR LF, LF or CR).
TStringList ImportFileLines(const std::string& fileName) {
  std::string text;
  CheckRegularFile(fileName);
  if (!ReadTextFile(fileName, text)) throw EOrvaError("Cannot read the file " + fileName);
  TStringList lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    // CR LF counts as one line end: without the skip, "A\r\nB" would give an empty line between A
    // and B.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// The size test comes first because substr throws when the position lies beyond the end, as it
// would for a file shorter than the header.
bool HasTagAt(std::string_view bytes, size_t at, std::string_view tag) {
  return bytes.size() >= at + tag.size() && bytes.substr(at, tag.size()) == tag;
}

}  // namespace

bool TAlignGrid::InsertFile(const std::string& fileName) {
  std::string head;
  {
    // The inner block closes this stream before an importer opens the file again by name.
    CheckRegularFile(fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EOrvaError("Cannot open the file " + fileName);
    head.resize(kSniffBytes);
    in.read(head.data(), static_cast<std::streamsize>(kSniffBytes));
    // A file shorter than kSniffBytes leaves padding zeros at the end of the buffer, so it is cut
    // to the bytes really read.
    head.resize(static_cast<size_t>(in.gcount()));
  }
  bool inserted;
  // The tags are tested before '>', since a binary trace may hold that byte by chance and would
  // then be read as FASTA.
  if (HasTagAt(head, 0, "ABIF") || HasTagAt(head, kMacBinaryHeader, "ABIF"))
    inserted = InsertABIFile(fileName);
  else if (HasTagAt(head, 0, ".scf") || HasTagAt(head, kMacBinaryHeader, ".scf"))
    inserted = InsertSCFFile(fileName);
  else if (head.find('>') != std::string::npos)
    inserted = InsertFASTAFile(fileName);
  else
    inserted = InsertTextFile(fileName);
  if (inserted) Notify(gcCells | gcRows | gcCounts);
  return inserted;
}

bool TAlignGrid::InsertABIFile(const std::string& fileName) {
  // Asked before the file is read, so Cancel costs nothing and leaves the grid as it was.
  if (!IsDNA() && MessageDlg("You are inserting DNA data in protein data.", mtWarning, {mbCancel, mbIgnore}) == mrCancel)
    return false;
  std::string bytes = ImportFileBytes(fileName);
  // Entry offsets count from the ABIF tag, so the header in front of it must go before the
  // directory is read.
  if (bytes.size() > 132 && HasTagAt(bytes, kMacBinaryHeader, "ABIF")) bytes.erase(0, kMacBinaryHeader);
  if (!HasTagAt(bytes, 0, "ABIF")) return false;
  const std::optional<std::vector<TAbifEntry>> entries = ReadAbifDirectory(bytes);
  if (!entries) {
    MessageDlg("Oh no! An error occurred: the ABI file " + fileName +
                   " is damaged: its directory or an entry points outside the file",
               mtError, {mbOK});
    return false;
  }
  auto seq = std::make_unique<TSequence>();
  for (const TAbifEntry& e : *entries) {
    const std::string_view data = AbifData(bytes, e);
    if (e.Name == "SMPL" && !data.empty()) {
      // The first byte holds the name's length. It is read as unsigned, so 128 and above do not
      // turn negative, and capped by the bytes present: a length of 20 in 11 bytes of data gives
      // 10 characters.
      const size_t n = std::min<size_t>(static_cast<unsigned char>(data[0]), data.size() - 1);
      seq->SeqName.append(data.substr(1, n));
    } else if (e.Name == "PBAS" && e.Number == 1) {
      seq->UntranslatedSeqData.assign(data);
    }
  }
  seq->TraceFileName = fileName;
  InsertSequence(std::move(seq));
  return true;
}

bool TAlignGrid::InsertFASTAFile(const std::string& fileName) {
  const TStringList lines = ImportFileLines(fileName);
  TSequenceList list;
  ReadFastaLines(lines, list, true);
  // No record found counts as nothing inserted, so InsertFile sends no notification.
  if (list.Count() == 0) return false;
  InsertSequences(list);
  return true;
}

bool TAlignGrid::InsertTextFile(const std::string& fileName) {
  // A failure in here ends in a message and false, while the ABI and FASTA imports let an
  // EOrvaError from reading pass to the caller.
  try {
    const TStringList lines = ImportFileLines(fileName);
    if (lines.empty()) return false;
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = std::filesystem::path(fileName).stem().string();
    // The lines are joined without their spaces: "AC GT" followed by "TT" becomes "ACGTTT".
    std::string& t = seq->UntranslatedSeqData;
    for (const std::string& line : lines)
      for (char c : Trim(line))
        if (c != ' ') t.push_back(c);
    // Gaps pass for DNA and protein alike. Ignore leaves the invalid character in the sequence,
    // and Cancel drops the whole sequence before it reaches the grid.
    for (char c : t) {
      if (c == '-') continue;
      if (IsDNA() ? IsNucleotideChar(c) : IsAminoAcidChar(c)) continue;
      if (MessageDlg("Invalid character found. Continue?", mtWarning, {mbCancel, mbIgnore}) == mrCancel) return false;
    }
    InsertSequence(std::move(seq));
    return true;
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred: ") + e.what(), mtError, {mbOK});
    return false;
  }
}

// Returning false here still keeps a recognised SCF trace out of the text import, which would take
// its bytes for bases.
bool TAlignGrid::InsertSCFFile(const std::string&) { return false; }

}  // namespace orva
