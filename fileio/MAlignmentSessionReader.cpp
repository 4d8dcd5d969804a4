/*
 * Loads an alignment session file into a TAlignmentSessionContent by reading its binary fields
 * strictly in stored order. The file type and version are read first; versions that carry a CRC
 * then have the whole file summed before the remaining fields are read. Both steps share one
 * stream, so the check puts the position back where it found it. Fields without a use here are
 * still read, because nothing but the running position tells where the next one begins. A false
 * result means another file type, a user who declined, or no sequences; damage found in the fields
 * is thrown as EOrvaError.
 */
#include "fileio/MAlignmentSessionReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MBinaryStream.h"
#include "core/MSessionPlatform.h"
#include "core/MTextFile.h"

namespace orva {

namespace {

// The editor's settings changed size at these data versions.
constexpr std::int32_t kDataVersionWithFourStateBytes = 113;
constexpr std::int32_t kDataVersionWithExtraSetting = 110;
// The smallest sequence record: four texts of length 0 plus three 32-bit values around them.
constexpr std::uint64_t kMinSequenceRecordBytes = 7 * 4;

bool AskToGoOn(const std::string& text) {
  TMessageRequest r;
  r.Type = mtError;
  r.Text = text;
  r.Buttons = {mbYes, mbNo};
  r.DefaultResult = mrNo;  // a run without a display does not read a file that failed its check
  return UserDialogs().ShowMessageDialog(r) == mrYes;
}

// False when the user chose not to open a file that failed its check.
bool CheckCrc(std::istream& in) {
  // The caller's reader stands just behind the version here and must go on from there after the
  // check.
  const std::istream::pos_type resume = in.tellg();
  bool failed = false, broken = false;
  try {
    in.seekg(0, std::ios::end);
    const std::int64_t size = in.tellg();
    // Four bytes of CRC plus the eight of file type and version are the least possible. This throw
    // is caught below and becomes the question about a broken check; a failed tellg (-1) takes the
    // same way.
    if (size < 4 + 8) throw EOrvaError("the file is too short to hold a CRC");
    // The CRC covers everything before itself: in a file of 100 bytes, bytes 0 to 95 are summed
    // and the stored value is read at offset 96.
    const auto expected = static_cast<std::uint64_t>(size - 4);
    std::uint64_t read = 0;
    const std::uint32_t crc = SessionContentCrc(in, expected, read);
    // A short read is only reported; the comparison below still decides whether the user is asked.
    if (read < expected) {
      TMessageRequest r;
      r.Type = mtError;
      r.Text = "ORVA has encountered an error.\n\rWe were not able to read the entire session file to be restored.  "
               "Read: " + std::to_string(read) + "; Should have read: " + std::to_string(expected);
      UserDialogs().ShowMessageDialog(r);
    }
    // A short read leaves the stream in a failed state, in which seekg would do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(expected));
    TBinaryReader tail(in);
    const auto stored = static_cast<std::uint32_t>(tail.ReadInt32("the CRC"));
    failed = stored != crc;
  } catch (const std::exception&) {
    broken = true;
  }
  // Done on every outcome, since the user may choose to go on after a failed or broken check.
  in.clear();
  in.seekg(resume);
  if (broken)
    return AskToGoOn(
        "ORVA Encountered an error while checking the integrity of this file.  This could mean that it is corrupt or "
        "ORVA has a bug.\r\nPlease send us a bug report with the file and instructions on what happened before the "
        "error.\r\n\r\nWould you like to attempt to open the file regardless?");
  if (failed)
    return AskToGoOn(
        "Cyclic Redundancy Check (CRC) has failed for this alignment session file.\r\nThis means the file is likely "
        "corrupt!\r\n\r\nWould you like to try to restore the file anyway?");
  return true;
}

// A count and that many bytes; a negative count is damage.
std::string ReadText(TBinaryReader& r, const char* what) {
  // The count is put to RequireItems before it sizes the string, so the allocation comes after
  // that check.
  const std::int32_t n = r.ReadInt32(what);
  if (n < 0) throw EOrvaError(std::string("The record is damaged: ") + what + " has the length " + std::to_string(n) + ".");
  r.RequireItems(n, 1, what);
  std::string text(static_cast<std::size_t>(n), '\0');
  r.ReadBytes(text.data(), text.size(), what);
  return text;
}

// A weight matrix of the aligner: a count of at least 2, the name and its zero byte.
void SkipMatrixName(TBinaryReader& r, const char* what) {
  // The stored count includes the zero byte, so a one-letter name has the count 2. As the name
  // must end in zero, this also tends to reveal settings read out of step.
  const std::string name = ReadText(r, what);
  if (name.size() < 2 || name.back() != '\0')
    throw EOrvaError(std::string("The record is damaged: ") + what + " is no name ending in a zero byte.");
}

void SkipBytes(TBinaryReader& r, std::size_t count, const char* what) {
  for (std::size_t i = 0; i < count; ++i) r.ReadByte(what);
}

void SkipInt32s(TBinaryReader& r, int count, const char* what) {
  for (int i = 0; i < count; ++i) r.ReadInt32(what);
}

// The editor's and the aligner's settings; none of them is used here.
void SkipSettings(TBinaryReader& r, std::int32_t dataVersion) {
  SkipInt32s(r, 4, "the editor settings");
  ReadText(r, "the search motif");
  SkipBytes(r, 6, "the editor switches");
  ReadText(r, "the editor font");
  SkipInt32s(r, 2, "the font colour and size");
  // One byte before data version 113, four from it on; a wrong width would shift every later
  // field.
  SkipBytes(r, dataVersion < kDataVersionWithFourStateBytes ? 1 : 4, "the font style");
  SkipInt32s(r, 6, "the editor position and selection");
  if (dataVersion >= kDataVersionWithExtraSetting) {
    r.ReadByte("the conserved sites switch");
    r.ReadInt32("the conservation level");
  }
  SkipMatrixName(r, "the DNA weight matrix");
  SkipMatrixName(r, "the protein weight matrix");
  for (int i = 0; i < 8; ++i) r.ReadDouble("the aligner gap penalties");
  r.ReadInt32("the aligner settings");
  r.ReadDouble("the aligner settings");
  SkipBytes(r, 4, "the aligner settings");
  r.ReadInt32("the aligner settings");
  r.ReadByte("the aligner settings");
}

}  // namespace

// Sums the first count bytes from the start of the stream, wherever it stood, and sets read to the
// number obtained. The stream is left behind those bytes, or failed if they ran out, so the caller
// has to clear and reposition it.
std::uint32_t SessionContentCrc(std::istream& in, std::uint64_t count, std::uint64_t& read) {
  in.clear();
  in.seekg(0);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::vector<char> buffer(1 << 16);
  read = 0;
  while (read < count && in) {
    // With a count of 100000 the first pass asks for 65536 bytes and the second for 34464, so the
    // stored CRC is never summed.
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), count - read));
    in.read(buffer.data(), want);
    // A read that hits the end fails the stream but may still have delivered bytes; gcount lets
    // them enter the sum before the loop ends.
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    UpdateCrc32(buffer.data(), static_cast<std::size_t>(got), crc);
    read += static_cast<std::uint64_t>(got);
  }
  return ~crc;
}

// Sequences is handed over only on success, whereas the versions and code table are written as
// they are read and may already be changed when this returns false or throws.
bool ReadAlignmentSessionContent(const std::string& fileName, TAlignmentSessionContent& content) {
  CheckRegularFile(fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    // Saved at once, before building the message can change errno.
    const int code = errno;
    throw EOrvaError("ORVA Encountered an error while attempting to read the supplied QAS file.\n\rTechnical Info: "
                     "IOResult = " + std::to_string(code) + " (" + std::strerror(code) + ")");
  }
  TBinaryReader r(in);
  char magic[4];
  if (r.Remaining() < 8) return false;
  r.ReadBytes(magic, 4, "the file type");
  if (std::memcmp(magic, kAlignmentSessionMagic, 4) != 0) return false;
  content.Version = r.ReadInt32("the version");
  if (content.Version >= kFirstSessionVersionWithCrc && !CheckCrc(in)) return false;

  std::string ignored;
  // The platform code exists only from this version on; the short circuit keeps older files from
  // losing four bytes to it.
  if (content.Version >= kFirstSessionVersionWithPlatform &&
      !IsCompatibleSessionPlatform(r.ReadInt32("the platform code"), ignored))
    throw EOrvaError("Wrong platform for opening this session file. ORVA session files can only be opened on the "
                     "same platform used to create them");
  content.DataVersion = r.ReadInt32("the data version");
  auto list = std::make_unique<TSequenceList>();
  list->Title = ReadText(r, "the title");
  list->IsDNA = r.ReadBool("the nucleotide flag");
  list->IsProteinCoding = r.ReadBool("the protein-coding flag");
  content.CodeTableName = ReadText(r, "the genetic-code name");
  content.CodeTable = ReadText(r, "the genetic code");
  SkipInt32s(r, 2, "the sequence settings");
  const std::int32_t n = r.ReadInt32("the number of sequences");
  r.RequireItems(n, kMinSequenceRecordBytes, "sequences");
  for (std::int32_t i = 0; i < n; ++i) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = ReadText(r, "a sequence name");
    ReadText(r, "a sequence record");
    ReadText(r, "a sequence record");
    seq->SetSeqData(ReadText(r, "a sequence"));
    r.ReadInt32("a sequence record");
    ReadText(r, "a sequence record");
    r.ReadInt32("a sequence record");
    list->Add(std::move(seq));
  }
  // Must precede Items(0), which an empty list does not have.
  if (n == 0) return false;
  const int sites = list->Items(0)->NoOfSites();
  for (int i = 1; i < list->Count(); ++i)
    if (list->Items(i)->NoOfSites() != sites)
      throw EOrvaError("Aligned sequences must be of equal lengths. (sequence " + std::to_string(i) +
                       " length is different)");
  // Read for the position alone: the check below can then tell whether the fields left the four
  // CRC bytes untouched.
  SkipSettings(r, content.DataVersion);
  // The fields end where the CRC begins.
  if (content.Version >= kFirstSessionVersionWithCrc && r.Remaining() < 4)
    throw EOrvaError("The record is damaged or incomplete: its fields run into the CRC at the end of the file.");
  content.Sequences = std::move(list);
  return true;
}

}  // namespace orva
