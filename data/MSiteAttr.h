#pragma once
// The per-site attribute set: 40 numbered attributes kept in 5 bytes, attribute n being bit
// (n mod 8) of byte (n div 8), so the bytes can be stored as they are in data sessions.

#include <array>
#include <cstdint>

namespace orva {

// Attribute numbers; only the codon-position types are listed so far.
enum TSiteAttrType : unsigned char {
  saNoncoding = 2,
  saFirstPos = 3,
  saSecondPos = 4,
  saThirdPos = 5,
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
