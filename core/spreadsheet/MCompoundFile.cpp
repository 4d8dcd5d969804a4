/*
 * Wraps one stream of bytes in a compound file, the container of Excel 97-2003 workbooks. The
 * sector counts are settled first, because the allocation table also has to describe its own
 * sectors; then the parts are written in the order header, data, directory, FAT and DIFAT. Sector
 * numbers start after the header, so sector n lies at byte 512 * (n + 1), and the order of writing
 * must match the start numbers computed beforehand.
 */
#include "core/spreadsheet/MCompoundFile.h"

#include <cstdint>
#include <vector>

#include "core/EOrvaError.h"

namespace orva {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kIdsPerSector = kSector / 4;
constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Shorter streams would have to live in the mini stream, which is not written here;
// BuildCompoundFile pads the data to this size instead.
constexpr uint32_t kMiniCutoff = 4096;
// The slots start at byte 76 of the header and fill it exactly: 76 + 4 * 109 = 512.
constexpr uint32_t kHeaderFatSlots = 109;

void PutAt16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void PutAt32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// One 128-byte directory entry.
std::string DirEntry(const std::string& name, uint8_t type, uint32_t child, uint32_t start, uint64_t size) {
  std::string e(128, '\0');
  if (!name.empty()) {
    for (size_t i = 0; i < name.size(); ++i) PutAt16(e, 2 * i, static_cast<unsigned char>(name[i]));
    // The length is in bytes and includes the closing zero: a name of 8 characters gives 18.
    PutAt16(e, 64, static_cast<uint16_t>(2 * (name.size() + 1)));
  }
  e[66] = static_cast<char>(type);
  e[67] = 1;  // black, in the red-black tree of the siblings
  PutAt32(e, 68, kNoStream);
  PutAt32(e, 72, kNoStream);
  PutAt32(e, 76, child);
  PutAt32(e, 116, start);
  PutAt32(e, 120, static_cast<uint32_t>(size));
  PutAt32(e, 124, static_cast<uint32_t>(size >> 32));
  return e;
}

}  // namespace

std::string BuildCompoundFile(const std::string& name, std::string data) {
  // The name field has 64 bytes, room for 31 two-byte characters and the closing zero.
  if (name.empty() || name.size() > 31) throw EOrvaError("A compound-document stream name must have 1 to 31 characters");
  if (data.size() < kMiniCutoff) data.resize(kMiniCutoff, '\0');
  if (data.size() > 0xFFFFFFFFull - 2 * kSector) throw EOrvaError("The workbook is too large for an Excel 97-2003 file");
  const uint32_t dataSectors = static_cast<uint32_t>((data.size() + kSector - 1) / kSector);
  const uint32_t dirSectors = 1;
  // FAT sectors must also map themselves and the DIFAT sectors that list them beyond the header's 109.
  uint32_t fat = 1, difat = 0;
  // Adding FAT sectors enlarges the total they must cover, so the count is raised until it
  // suffices. With 1000 data sectors, one FAT sector gives a total of 1002 and a need of 8; with 8
  // the total is 1009, the need is still 8 and the loop ends.
  for (;;) {
    // Rounds up, as each DIFAT sector holds 127 numbers and a link: 110 to 236 FAT sectors need
    // one, 237 need two.
    difat = fat > kHeaderFatSlots ? (fat - kHeaderFatSlots + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
    const uint32_t total = dataSectors + dirSectors + fat + difat;
    const uint32_t need = (total + kIdsPerSector - 1) / kIdsPerSector;
    if (need <= fat) break;
    fat = need;
  }
  const uint32_t dirStart = dataSectors;
  const uint32_t fatStart = dirStart + dirSectors;
  const uint32_t difatStart = fatStart + fat;
  const uint32_t total = difatStart + difat;

  std::vector<uint32_t> table(static_cast<size_t>(fat) * kIdsPerSector, kFreeSect);
  // Each entry names the next sector of its chain; the data lies in one run, so that is the next
  // number until the end mark.
  for (uint32_t i = 0; i < dataSectors; ++i) table[i] = i + 1 < dataSectors ? i + 1 : kEndOfChain;
  table[dirStart] = kEndOfChain;
  for (uint32_t i = 0; i < fat; ++i) table[fatStart + i] = kFatSect;
  for (uint32_t i = 0; i < difat; ++i) table[difatStart + i] = kDifSect;

  std::string out(kSector, '\0');
  static const unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(kMagic[i]);
  PutAt16(out, 24, 0x003E);  // minor version
  PutAt16(out, 26, 0x0003);  // major version 3
  PutAt16(out, 28, 0xFFFE);  // little-endian
  PutAt16(out, 30, 9);       // 2^9-byte sectors
  PutAt16(out, 32, 6);       // 2^6-byte mini sectors
  PutAt32(out, 44, fat);
  PutAt32(out, 48, dirStart);
  PutAt32(out, 56, kMiniCutoff);
  PutAt32(out, 60, kEndOfChain);  // no mini FAT
  PutAt32(out, 64, 0);
  PutAt32(out, 68, difat ? difatStart : kEndOfChain);
  PutAt32(out, 72, difat);
  for (uint32_t i = 0; i < kHeaderFatSlots; ++i) PutAt32(out, 76 + 4 * i, i < fat ? fatStart + i : kFreeSect);

  out.reserve(kSector * (static_cast<size_t>(total) + 1));
  out += data;
  out.resize(kSector * (1 + static_cast<size_t>(dataSectors)), '\0');
  // Four entries of 128 bytes fill the one directory sector. The root's child 1 is the index of
  // the stream's entry, and the stream starts at sector 0 with its padded size.
  std::string dir = DirEntry("Root Entry", 5, 1, kEndOfChain, 0) + DirEntry(name, 2, kNoStream, 0, data.size()) +
                    DirEntry("", 0, kNoStream, 0, 0) + DirEntry("", 0, kNoStream, 0, 0);
  out += dir;
  std::string sector(kSector, '\0');
  for (uint32_t s = 0; s < fat; ++s) {
    for (uint32_t i = 0; i < kIdsPerSector; ++i) PutAt32(sector, 4 * i, table[static_cast<size_t>(s) * kIdsPerSector + i]);
    out += sector;
  }
  for (uint32_t d = 0; d < difat; ++d) {
    for (uint32_t i = 0; i + 1 < kIdsPerSector; ++i) {
      // Continues where the header's list ends: the first DIFAT sector starts at FAT sector 109,
      // the second at 236.
      const uint32_t k = kHeaderFatSlots + d * (kIdsPerSector - 1) + i;
      PutAt32(sector, 4 * i, k < fat ? fatStart + k : kFreeSect);
    }
    // The last slot links to the next DIFAT sector and is not a FAT number.
    PutAt32(sector, kSector - 4, d + 1 < difat ? difatStart + d + 1 : kEndOfChain);
    out += sector;
  }
  return out;
}

}  // namespace orva
