/*
 * Reads an alignment session from memory and writes its ClustalW section. ReadAlignSessionFile
 * loads the whole file and passes it to ParseAlignSession, which checks magic, version, platform
 * and checksum in that order before it reads the grid section and then the ClustalW section. All
 * fields go through one TSessionReader, whose position moves forward only, so a field read with
 * the wrong width or left out would misplace everything after it. Damage is raised as EOrvaError
 * naming the field and its byte; a file that is no session or is refused comes back as a result
 * code.
 */
#include "ui/alignment/MAlignSessionFormat.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MBinaryStream.h"
#include "core/MSessionPlatform.h"
#include "core/MTextFile.h"

namespace orva {
namespace {

constexpr char kMagic[4] = {'#', 'Q', 'A', 'S'};
// This limit and the platform one are compared with the version in the file header; the two
// section limits below are compared with the version inside the grid section.
constexpr std::int32_t kOldestReadableVersion = 112;
constexpr std::int32_t kFirstVersionWithPlatform = 1001;
constexpr std::int32_t kSectionWithFourByteStyle = 113;
constexpr std::int32_t kSectionWithConserved = 110;
// The smallest sequence record: four empty texts and three 32-bit values.
constexpr std::uint64_t kMinRecordBytes = 7 * 4;

// Little-endian fields of a session in memory; every read is checked against the end, and a
// failure names the field and the byte where it starts.
class TSessionReader {
 public:
  // The start must not lie beyond the end of the bytes, because Remaining subtracts without a
  // check and would wrap to a huge number.
  TSessionReader(std::string_view bytes, size_t at) : FBytes(bytes), FAt(at) {}
  size_t At() const { return FAt; }
  size_t Remaining() const { return FBytes.size() - FAt; }

  [[noreturn]] void Fail(const std::string& what, size_t at, const std::string& why) const {
    throw EOrvaError(std::string(kAlignSessionReadError) + what + " at byte " + std::to_string(at) + ": " + why);
  }
  // Compares with what is left instead of adding n to the position, so a very large n cannot
  // overflow the test.
  void Need(size_t n, const std::string& what) const {
    if (n > Remaining())
      Fail(what, FAt, std::to_string(n) + " bytes needed, " + std::to_string(Remaining()) + " left in the file");
  }
  std::uint8_t Byte(const std::string& what) {
    Need(1, what);
    return static_cast<std::uint8_t>(FBytes[FAt++]);
  }
  bool Bool(const std::string& what) { return Byte(what) != 0; }
  std::int32_t Int32(const std::string& what) {
    Need(4, what);
    std::uint32_t v = 0;
    // Runs from the last byte to the first because the lowest byte is stored first: 78 56 34 12
    // becomes 0x12345678. The value is built unsigned so that the shifts are defined for negative
    // numbers too.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(FBytes[FAt + static_cast<size_t>(k)]);
    FAt += 4;
    return static_cast<std::int32_t>(v);
  }
  double Double(const std::string& what) {
    Need(8, what);
    double d;
    // Copied bytewise because the position need not be aligned for a double.
    std::memcpy(&d, FBytes.data() + FAt, 8);
    FAt += 8;
    return d;
  }
  // A count and that many bytes; a negative count, one above MaxBytes or beyond the file is damage.
  std::string_view Counted(const std::string& what, std::int64_t maxBytes = INT32_MAX) {
    // Kept because Int32 moves the position on, while the messages should point at the count
    // itself.
    const size_t start = FAt;
    const std::int32_t n = Int32(what);
    if (n < 0) Fail(what, start, "negative count " + std::to_string(n));
    if (n > maxBytes) Fail(what, start, "count " + std::to_string(n) + " exceeds " + std::to_string(maxBytes));
    // The negative case is already gone here, so the cast cannot turn the count into a huge size.
    if (static_cast<size_t>(n) > Remaining())
      Fail(what, start, "count " + std::to_string(n) + " exceeds the " + std::to_string(Remaining()) + " bytes left");
    // A view into the session's own bytes, valid only as long as they are; Text makes the copy
    // that may be kept.
    const std::string_view v = FBytes.substr(FAt, static_cast<size_t>(n));
    FAt += static_cast<size_t>(n);
    return v;
  }
  std::string Text(const std::string& what, std::int64_t maxBytes = INT32_MAX) {
    return std::string(Counted(what, maxBytes));
  }

 private:
  std::string_view FBytes;
  size_t FAt;
};

std::string SessionLower(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char is required, since tolower is undefined for negative values other
  // than EOF.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

void WriteMatrixName(TBinaryWriter& w, const char* name) {
  const auto n = static_cast<std::int32_t>(std::strlen(name));
  // The count includes the zero byte: "iub" is written as count 4 and four bytes.
  w.WriteInt32(n + 1);
  w.WriteBytes(name, static_cast<size_t>(n) + 1);  // with its zero byte
}

// The order here is the layout of C1 to C18 and must match ReadClustalSection line for line.
void WriteClustalSectionFields(TBinaryWriter& w, const TClustalWSessionSettings& c) {
  WriteMatrixName(w, DNAMatrixName(c.DNAMatrix));
  WriteMatrixName(w, ProteinMatrixName(c.ProteinMatrix));
  for (double d : {c.DNAPWGapOpeningPenalty, c.DNAPWGapExtensionPenalty, c.DNAMAGapOpeningPenalty,
                   c.DNAMAGapExtensionPenalty, c.ProteinPWGapOpeningPenalty, c.ProteinPWGapExtensionPenalty,
                   c.ProteinMAGapOpeningPenalty, c.ProteinMAGapExtensionPenalty})
    w.WriteDouble(d);
  w.WriteInt32(c.DelayDivergentCutoff);
  w.WriteDouble(c.TransitionWeight);
  w.WriteBool(c.UseNegativeMatrix);
  w.WriteBool(c.ResidueSpecificPenalties);
  w.WriteBool(c.HydrophilicPenalties);
  w.WriteBool(c.EndGapSeparation);
  w.WriteInt32(c.GapSeparationDistance);
  w.WriteBool(c.ResetGaps);
}

// The name of C1 or C2: a count of at least 2, the name and its zero byte.
std::string ReadMatrixName(TSessionReader& r, const std::string& what) {
  const size_t start = r.At();
  const std::string_view v = r.Counted(what);
  // One character and the zero byte are the least a name can have, which also makes the call of
  // back() below valid.
  if (v.size() < 2) r.Fail(what, start, "count " + std::to_string(v.size()) + " is below 2");
  if (v.back() != '\0') r.Fail(what, start, "the name does not end in a zero byte");
  return std::string(v.substr(0, v.size() - 1));
}

void ReadClustalSection(TSessionReader& r, TClustalWSessionSettings& c) {
  // Taken before each name, so that an unknown matrix is reported at the byte where its field
  // starts.
  size_t start = r.At();
  std::string name = ReadMatrixName(r, "the DNA weight matrix (C1)");
  if (!DNAMatrixFromName(name, c.DNAMatrix))
    r.Fail("the DNA weight matrix (C1)", start, "\"" + name + "\" is no DNA weight matrix");
  start = r.At();
  name = ReadMatrixName(r, "the protein weight matrix (C2)");
  if (!ProteinMatrixFromName(name, c.ProteinMatrix))
    r.Fail("the protein weight matrix (C2)", start, "\"" + name + "\" is no protein weight matrix");
  // The eight penalties share one description; the byte position in the message tells which of
  // them failed.
  const std::string penalties = "the ClustalW gap penalties (C3-C10)";
  c.DNAPWGapOpeningPenalty = r.Double(penalties);
  c.DNAPWGapExtensionPenalty = r.Double(penalties);
  c.DNAMAGapOpeningPenalty = r.Double(penalties);
  c.DNAMAGapExtensionPenalty = r.Double(penalties);
  c.ProteinPWGapOpeningPenalty = r.Double(penalties);
  c.ProteinPWGapExtensionPenalty = r.Double(penalties);
  c.ProteinMAGapOpeningPenalty = r.Double(penalties);
  c.ProteinMAGapExtensionPenalty = r.Double(penalties);
  c.DelayDivergentCutoff = r.Int32("the divergent cut-off (C11)");
  c.TransitionWeight = r.Double("the transition weight (C12)");
  c.UseNegativeMatrix = r.Bool("the negative matrix switch (C13)");
  c.ResidueSpecificPenalties = r.Bool("the residue-specific penalties switch (C14)");
  c.HydrophilicPenalties = r.Bool("the hydrophilic penalties switch (C15)");
  c.EndGapSeparation = r.Bool("the end gap separation switch (C16)");
  c.GapSeparationDistance = r.Int32("the gap separation distance (C17)");
  c.ResetGaps = r.Bool("the reset gaps switch (C18)");
}

// Fills g as it goes, so after an exception it holds the fields read up to the damage and should
// not be used.
void ReadGridSection(TSessionReader& r, TAlignGridSessionData& g) {
  g.Version = r.Int32("the grid section version (G1)");
  g.Sequences.Title = r.Text("the title (G2)");
  g.Sequences.IsDNA = r.Bool("the nucleotide flag (G3)");
  g.Sequences.IsProteinCoding = r.Bool("the protein-coding flag (G4)");
  g.CodeTableName = r.Text("the genetic-code name (G5)");
  g.CodeTable = r.Text("the genetic-code table (G6)");
  // Read only to move past it; the value is ignored.
  r.Int32("a reserved field (G7)");
  r.Int32("a reserved field (G8)");
  const size_t countAt = r.At();
  const std::int32_t n = r.Int32("the sequence count (G9)");
  if (n < 0) r.Fail("the sequence count (G9)", countAt, "negative count " + std::to_string(n));
  // Stops a damaged count before the loop starts. With 280 bytes left at most 10 records of 28
  // bytes fit, so a count of 11 is refused at once. Dividing the remainder avoids any overflow
  // from multiplying the count.
  if (static_cast<std::uint64_t>(n) > r.Remaining() / kMinRecordBytes)
    r.Fail("the sequence count (G9)", countAt,
           std::to_string(n) + " sequences cannot fit in the " + std::to_string(r.Remaining()) + " bytes left");
  for (std::int32_t i = 0; i < n; ++i) {
    // Messages number the sequences from 1.
    const std::string k = " of sequence " + std::to_string(i + 1);
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = r.Text("the name (S1)" + k);
    seq->SeqInfo = r.Text("the information text (S2)" + k);
    seq->GI = r.Text("the GI number (S3)" + k);
    seq->UntranslatedSeqData = r.Text("the residues (S4)" + k);
    seq->MarkedSite = r.Int32("the marked site (S5)" + k);
    seq->TraceFileName = r.Text("the trace file name (S6)" + k);
    r.Int32("a reserved field (S7)" + k);
    g.Sequences.Add(std::move(seq));
  }
  for (int k = 0; k < 4; ++k) r.Int32("a reserved field (G11)");
  g.Motif = r.Text("the search motif (G12)");
  g.HighlightMotif = r.Bool("the motif highlight switch (G13)");
  g.EditEnabled = r.Bool("the base editing switch (G14)");
  g.GapEditing = r.Bool("the gap editing switch (G15)");
  g.FillEnd = r.Bool("the fill end switch (G16)");
  g.UseColor = r.Bool("the colour switch (G17)");
  g.ShowBGColor = r.Bool("the background colour switch (G18)");
  const std::string font = r.Text("the font name (G19)", kMaxSessionFontNameBytes);
  // Lets LoadSessionData tell a missing name from a real one and keep the grid's font.
  g.HasFontName = !font.empty();
  if (g.HasFontName) g.Font.Name = font;
  g.Font.Color = r.Int32("the font colour (G20)");
  g.Font.Size = r.Int32("the font size (G21)");
  // Sections before version 113 hold the style in one byte, later ones in four. Choosing the wrong
  // width would shift the view, the selection and the whole ClustalW section by three bytes.
  g.Font.Style = g.Version < kSectionWithFourByteStyle ? r.Byte("the font style (G22)") : r.Int32("the font style (G22)");
  g.LeftCol = r.Int32("the left column (G23)");
  g.TopRow = r.Int32("the top row (G24)");
  g.SelLeft = r.Int32("the selection (G25)");
  g.SelRight = r.Int32("the selection (G26)");
  g.SelTop = r.Int32("the selection (G27)");
  g.SelBottom = r.Int32("the selection (G28)");
  // Sections before version 110 end with the selection, so the ClustalW section follows directly
  // and nothing more may be read here.
  g.HasConserved = g.Version >= kSectionWithConserved;
  if (g.HasConserved) {
    g.ShowConserved = r.Bool("the conserved sites switch (G29)");
    g.ConservedLevel = r.Int32("the conservation level (G30)");
  }
}

bool AskErrorYesNo(const std::string& text) {
  // Any answer other than mrYes counts as a refusal.
  return MessageDlg(text, mtError, {mbYes, mbNo}, 0, "", mrNo) == mrYes;
}

}  // namespace

// Every value except clustalw gives "iub". These names are stored in session files, so changing
// one makes existing files with that matrix unreadable.
const char* DNAMatrixName(TDNAMatrix m) { return m == clustalw ? "clustalw" : "iub"; }

const char* ProteinMatrixName(TProteinMatrix m) {
  switch (m) {
    case blosum: return "blosum";
    case pam: return "pam";
    case gonnet: return "gonnet";
    case identity: return "identity";
  }
  // Reached only for a value outside the enumeration, so that a valid name is still written.
  return "gonnet";
}

bool DNAMatrixFromName(std::string_view name, TDNAMatrix& m) {
  const std::string l = SessionLower(name);
  // Compares against the names used for writing, so the two directions cannot drift apart. Only
  // the input is lowered ("IUB" matches "iub"), hence the names themselves must be in lower case.
  // Without a match m keeps its old value.
  for (TDNAMatrix v : {iub, clustalw})
    if (l == DNAMatrixName(v)) {
      m = v;
      return true;
    }
  return false;
}

bool ProteinMatrixFromName(std::string_view name, TProteinMatrix& m) {
  const std::string l = SessionLower(name);
  // A new matrix needs an entry in this list as well as a case in ProteinMatrixName; without the
  // entry it could be saved but not read back.
  for (TProteinMatrix v : {blosum, pam, gonnet, identity})
    if (l == ProteinMatrixName(v)) {
      m = v;
      return true;
    }
  return false;
}

void WriteClustalWSessionSection(TBinaryWriter& out, const TClustalWSessionSettings& settings) {
  WriteClustalSectionFields(out, settings);
}

std::uint32_t AlignSessionCrc(std::string_view bytes) {
  // Starts from all ones and returns the complement. Saving and checking both call this function,
  // so they agree on the convention.
  std::uint32_t crc = 0xFFFFFFFFu;
  UpdateCrc32(bytes.data(), bytes.size(), crc);
  return ~crc;
}

TSessionParse ParseAlignSession(std::string_view bytes, TAlignSessionContent& content) {
  // The length test comes first so that the comparison does not read past a very short input. No
  // dialog appears here, which leaves the caller free to try the file as something else.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return TSessionParse::spNotSession;
  TSessionReader header(bytes, 4);
  content.Version = header.Int32("the version (H2)");
  if (content.Version < kOldestReadableVersion) {
    MessageDlg("Not yet implemented", mtError, {mbOK});
    return TSessionParse::spRefused;
  }
  // Set to 0 for files from before the platform field, since content may hold a value from earlier
  // use.
  content.Platform = 0;
  if (content.Version >= kFirstVersionWithPlatform) {
    content.Platform = header.Int32("the platform code (H3)");
    std::string message;
    if (!IsCompatibleSessionPlatform(content.Platform, message)) throw EOrvaError(message);
  }
  // The sections start at byte 8 (magic and version), or at byte 12 when the platform code is
  // present.
  const size_t body = header.At();
  // The integrity check over the whole file, which is in memory already.
  if (bytes.size() < body + 4) {
    // Without room for the four checksum bytes nothing can be compared, so the user decides. A yes
    // only lets the reading go on; the field checks still apply and raise where the data ends.
    if (!AskErrorYesNo("ORVA Encountered an error while checking the integrity of this file.  This could mean that it "
                       "is corrupt or ORVA has a bug.\r\nPlease send us a bug report with the file and instructions "
                       "on what happened before the error.\r\n\r\nWould you like to attempt to open the file "
                       "reguardless?"))
      return TSessionParse::spRefused;
  } else {
    // The checksum covers everything before its own four bytes, the magic included, just as
    // BuildAlignSession computes it.
    const size_t n = bytes.size() - 4;
    TSessionReader tail(bytes, n);
    const auto stored = static_cast<std::uint32_t>(tail.Int32("the checksum"));
    if (stored != AlignSessionCrc(bytes.substr(0, n)) &&
        !AskErrorYesNo("Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\nThis means the "
                       "file is likely corrupt!\r\n\r\nWould you like to try to restore the file anyway?"))
      return TSessionParse::spRefused;
  }
  // The sections end where the checksum begins.
  const std::string_view sections = bytes.substr(0, bytes.size() >= body + 4 ? bytes.size() - 4 : bytes.size());
  // The view begins at byte 0 of the file and only the start position is moved, so positions in
  // error messages are true file positions.
  TSessionReader r(sections, body);
  ReadGridSection(r, content.Grid);
  ReadClustalSection(r, content.ClustalW);
  return TSessionParse::spRead;
}

TSessionParse ReadAlignSessionFile(const std::string& fileName, TAlignSessionContent& content) {
  std::string bytes;
  CheckRegularFile(fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOrvaError(std::string(kAlignSessionReadError) + "the file " + fileName + " cannot be opened");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  // tellg gives -1 on failure; this must be caught before resize, where the cast would turn it
  // into an enormous length.
  if (size < 0) throw EOrvaError(std::string(kAlignSessionReadError) + "the file " + fileName + " cannot be read");
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), size);
  // Fewer bytes than measured means the read broke off, and the rest of the buffer would be zeros
  // taken for data.
  if (in.gcount() != size)
    throw EOrvaError(std::string(kAlignSessionReadError) + "read " + std::to_string(in.gcount()) + " of " +
                     std::to_string(size) + " bytes of " + fileName);
  return ParseAlignSession(bytes, content);
}

}  // namespace orva
