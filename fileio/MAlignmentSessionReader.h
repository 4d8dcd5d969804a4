#pragma once
// What an analysis takes from an alignment session file (".qas", ".qasx", written by the alignment
// editor): the integrity check of its CRC, the title, data type, genetic code and aligned
// sequences. The editor's and the aligner's settings that follow the sequences are skipped by
// their sizes.
//
// Layout (little-endian; a text is a 32-bit length n >= 0 and n bytes): "#QAS", version, the
// platform code (from version 1001 on only), data version, title, nucleotide flag and
// protein-coding flag (a byte each), genetic-code name and 64-letter code (texts), two 32-bit
// values, the number of sequences N, N records (name, two texts, the sequence, a 32-bit value, a
// text, a 32-bit value), then the editor's settings and the aligner's, whose two weight matrices
// are texts of their name and a zero byte. From version 111 on the last 4 bytes hold the CRC-32
// of all bytes before them.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "data/MD_Sequences.h"

namespace orva {

inline constexpr char kAlignmentSessionMagic[] = "#QAS";
// The first version whose files end with a CRC.
inline constexpr std::int32_t kFirstSessionVersionWithCrc = 111;
// The first version whose files name their platform.
inline constexpr std::int32_t kFirstSessionVersionWithPlatform = 1001;

struct TAlignmentSessionContent {
  std::int32_t Version = 0;
  std::int32_t DataVersion = 0;
  std::string CodeTableName;
  std::string CodeTable;
  std::unique_ptr<TSequenceList> Sequences;  // Title, IsDNA and IsProteinCoding from the file
};

// The standard CRC-32 (as zlib computes it) of the first Count bytes of In, read from its start;
// Read is the number of bytes that could be read.
std::uint32_t SessionContentCrc(std::istream& in, std::uint64_t count, std::uint64_t& read);

// Reads the file into Content. False without a message for a file that is not an alignment
// session or holds no sequences, and when the user chose not to go on after a failed CRC; failures
// the user must see (another platform, sequences of unequal lengths, a damaged record, a file that
// cannot be read) are raised as errors.
bool ReadAlignmentSessionContent(const std::string& fileName, TAlignmentSessionContent& content);

}  // namespace orva
