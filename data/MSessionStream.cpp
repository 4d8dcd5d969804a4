/*
 * Moves session fields between memory and a byte stream by shifting bytes out and in, so the
 * layout does not depend on the machine's byte order. Fields carry no tag or type, so they must be
 * read in the order and with the types they were written. The writers do not test the stream; its
 * state tells the caller of a failed write.
 */
#include "data/MSessionStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/MErrorMessages.h"

namespace orva {

namespace {

// Low byte first: 0x0102 in 4 bytes becomes 02 01 00 00. The buffer limits bytes to 8.
void WriteUInt(std::ostream& out, std::uint64_t u, int bytes) {
  char b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  out.write(b, bytes);
}

std::uint64_t ReadUInt(std::istream& in, int bytes) {
  unsigned char b[8];
  if (!in.read(reinterpret_cast<char*>(b), bytes))
    RaiseErrorMessage(HC_Unexpected_Error, "The data session file ends before its data are complete.");
  std::uint64_t u = 0;
  for (int i = 0; i < bytes; ++i) u |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return u;
}

}  // namespace

void WriteInt32(std::ostream& out, std::int32_t v) { WriteUInt(out, static_cast<std::uint32_t>(v), 4); }
void WriteBool(std::ostream& out, bool v) { out.put(v ? 1 : 0); }

// The length must fit a signed 32-bit field, as ReadString refuses a negative one.
void WriteString(std::ostream& out, const std::string& s) {
  WriteInt32(out, static_cast<std::int32_t>(s.size()));
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void WriteDouble(std::ostream& out, double v) { WriteUInt(out, std::bit_cast<std::uint64_t>(v), 8); }

std::int32_t ReadInt32(std::istream& in) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadUInt(in, 4))); }
bool ReadBool(std::istream& in) { return ReadUInt(in, 1) == 1; }

std::string ReadString(std::istream& in) {
  const std::int32_t n = ReadInt32(in);
  if (n < 0) RaiseErrorMessage(HC_Unexpected_Error, "The data session file holds a text of negative length.");
  std::string s;
  // Grown while read, so a corrupt length cannot ask for more memory than the file has bytes.
  constexpr std::int32_t kChunk = 1 << 16;
  // A length of 150000 is read as 65536, 65536 and 18928 bytes; part never exceeds what is left,
  // so done ends exactly at n.
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t part = std::min(kChunk, n - done);
    const size_t at = s.size();
    s.resize(at + static_cast<size_t>(part));
    if (!in.read(s.data() + at, part))
      RaiseErrorMessage(HC_Unexpected_Error, "The data session file ends before its data are complete.");
    done += part;
  }
  return s;
}

double ReadDouble(std::istream& in) { return std::bit_cast<double>(ReadUInt(in, 8)); }

}  // namespace orva
