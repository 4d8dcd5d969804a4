/*
 * Converts big-endian integers byte by byte, so the result does not depend on the host's byte
 * order, and turns an ABIF directory into entries whose data position is already resolved.
 * ReadAbifDirectory does the bounds checks once; AbifData and the number readers then index
 * without checking. A single bad entry rejects the whole directory.
 */
#include "fileio/trace/MAbifDirectory.h"

namespace orva {

std::int16_t BigEndian16(std::string_view bytes, std::size_t offset) {
  // The step through unsigned char keeps a byte such as 0xFF from sign-extending; the sign appears
  // only in the final cast, so FF FE becomes 0xFFFE and then -2.
  const auto b = [&](std::size_t k) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset + k])); };
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((b(0) << 8) | b(1)));
}

std::int32_t BigEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[offset + k]);
  return static_cast<std::int32_t>(v);
}

void AppendBigEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::optional<std::vector<TAbifEntry>> ReadAbifDirectory(std::string_view file) {
  constexpr std::size_t kEntrySize = 28;
  // The directory's own entry starts at offset 6 and ends at 34.
  if (file.size() < 6 + kEntrySize || file.substr(0, 4) != "ABIF") return std::nullopt;
  // The directory's own entry is laid out like the others, so its element count is at 6 + 12 and
  // its data offset at 6 + 20.
  const std::int32_t count = BigEndian32(file, 18);
  const std::int32_t start = BigEndian32(file, 26);
  if (count < 0 || start < 0) return std::nullopt;
  // In 64 bits even the largest count times 28 cannot wrap, so the comparison with the file size
  // holds.
  const std::uint64_t end = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(count) * kEntrySize;
  if (end > file.size()) return std::nullopt;

  std::vector<TAbifEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    const std::size_t at = static_cast<std::size_t>(start) + static_cast<std::size_t>(k) * kEntrySize;
    TAbifEntry e;
    e.Name = std::string(file.substr(at, 4));
    e.Number = BigEndian32(file, at + 4);
    e.ElementType = BigEndian16(file, at + 8);
    e.ElementSize = BigEndian16(file, at + 10);
    e.NumElements = BigEndian32(file, at + 12);
    e.DataSize = BigEndian32(file, at + 16);
    e.DataOffset = BigEndian32(file, at + 20);
    // NumElements is not compared with DataSize here, so whoever reads a tag must do that before
    // indexing.
    if (e.NumElements < 0 || e.DataSize < 0) return std::nullopt;
    // Up to four bytes, DataOffset holds the data themselves, so it may look negative and is not
    // checked.
    if (e.DataSize <= 4) {
      e.DataStart = at + 20;
    } else {
      if (e.DataOffset < 0) return std::nullopt;
      if (static_cast<std::uint64_t>(e.DataOffset) + static_cast<std::uint64_t>(e.DataSize) > file.size())
        return std::nullopt;
      e.DataStart = static_cast<std::size_t>(e.DataOffset);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace orva
