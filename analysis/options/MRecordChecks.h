#pragma once
// Checked reads of the option packs' and run state's session records: an enumeration ordinal
// must lie inside its enumeration, a count inside its bounds, so that a damaged record is refused
// instead of indexing past an array.

#include <cstdint>

#include "core/MBinaryStream.h"

namespace orva {

// A byte ordinal below Count; otherwise raises the damaged-record error naming What.
std::uint8_t ReadOrdinal(TBinaryReader& R, int Count, const char* What);
// A 32-bit value in Low .. High; otherwise raises the damaged-record error naming What.
std::int32_t ReadBoundedInt32(TBinaryReader& R, std::int32_t Low, std::int32_t High, const char* What);

}  // namespace orva
