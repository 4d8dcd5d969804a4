#pragma once
// The per-site attribute set: 40 numbered attributes kept in 5 bytes, attribute n being bit
// (n mod 8) of byte (n div 8), so the bytes can be stored as they are in data sessions.

#include <array>
#include <cstdint>

namespace orva {

// Attribute numbers; 0, 1, 12, 22, 31 and 35..39 carry no meaning and stay clear.
enum TSiteAttrType : unsigned char {
  saNoncoding = 2,
  saFirstPos = 3,
  saSecondPos = 4,
  saThirdPos = 5,
  // the same facts restricted to used sites
  saUsedGap = 6,
  saUsedMissing = 7,
  saUsedConst = 8,
  saUsedVar = 9,
  saUsedParsimInfo = 10,
  saUsedSingleton = 11,
  saUsedZeroFold = 13,
  saUsedTwoFold = 14,
  saUsedFourFold = 15,
  saCoverage = 16,
  saCpG = 17,
  saAminoConst = 18,
  saAminoVar = 19,
  saAminoParsimInfo = 20,
  saAminoSingleton = 21,
  saAminoGap = 23,
  saAminoMissing = 24,
  saNucConst = 25,
  saNucGap = 26,
  saNucMissing = 27,
  saNucVar = 28,
  saNucParsimInfo = 29,
  saNucSingleton = 30,
  saZeroFold = 32,
  saTwoFold = 33,
  saFourFold = 34,
};

inline constexpr int kSiteAttrCount = 40;

struct TSiteAttr {
  std::array<std::uint8_t, 5> Bytes{};

  bool Has(int attr) const { return (Bytes[attr / 8] >> (attr % 8)) & 1u; }
  void Include(int attr) { Bytes[attr / 8] |= static_cast<std::uint8_t>(1u << (attr % 8)); }
  void Exclude(int attr) { Bytes[attr / 8] &= static_cast<std::uint8_t>(~(1u << (attr % 8))); }
  bool Empty() const { return Bytes == std::array<std::uint8_t, 5>{}; }
  friend bool operator==(const TSiteAttr&, const TSiteAttr&) = default;
};

inline TSiteAttr SiteAttrOf(int attr) {
  TSiteAttr s;
  s.Include(attr);
  return s;
}

}  // namespace orva
