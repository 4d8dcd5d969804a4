#pragma once
// The directory of an ABIF file (the format of ABI sequencer traces): big-endian, one 28-byte
// entry per tag, with data of at most four bytes held in the entry itself. Every count, offset and
// size is checked against the file before it is used, so a reader never looks past its end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

struct TAbifEntry {
  std::string Name;  // four characters
  std::int32_t Number = 0;
  std::int16_t ElementType = 0;
  std::int16_t ElementSize = 0;
  std::int32_t NumElements = 0;
  std::int32_t DataSize = 0;
  std::int32_t DataOffset = 0;
  // Where the entry's data lie in the file (the entry's own offset field when DataSize <= 4).
  std::size_t DataStart = 0;
};

// The entries of the ABIF file File, in directory order; nullopt when File does not start with
// "ABIF", or when its directory or the data of any entry reach past its end.
std::optional<std::vector<TAbifEntry>> ReadAbifDirectory(std::string_view file);

// The data bytes of Entry in File (checked by ReadAbifDirectory).
inline std::string_view AbifData(std::string_view file, const TAbifEntry& entry) {
  return file.substr(entry.DataStart, static_cast<std::size_t>(entry.DataSize));
}

// Big-endian numbers at Offset of Bytes (the caller has checked the length).
std::int16_t BigEndian16(std::string_view bytes, std::size_t offset);
std::int32_t BigEndian32(std::string_view bytes, std::size_t offset);
void AppendBigEndian16(std::string& out, std::uint16_t value);
void AppendBigEndian32(std::string& out, std::uint32_t value);

}  // namespace orva
