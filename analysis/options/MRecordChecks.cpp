/*
 * Reads one value from a session record and raises EOrvaError when it is out of range, so callers
 * can use the result as an index or count without testing it again.
 */
#include "analysis/options/MRecordChecks.h"

#include <string>

#include "core/EOrvaError.h"

namespace orva {

std::uint8_t ReadOrdinal(TBinaryReader& R, int Count, const char* What) {
  const std::uint8_t b = R.ReadByte(What);
  // Count itself is refused: with a Count of 51, 50 passes and 51 raises.
  if (b >= Count) throw EOrvaError(std::string("The record is damaged: invalid ") + What + " " + std::to_string(b) + ".");
  return b;
}

std::int32_t ReadBoundedInt32(TBinaryReader& R, std::int32_t Low, std::int32_t High, const char* What) {
  const std::int32_t v = R.ReadInt32(What);
  if (v < Low || v > High) throw EOrvaError(std::string("The record is damaged: invalid ") + What + " " + std::to_string(v) + ".");
  return v;
}

}  // namespace orva
