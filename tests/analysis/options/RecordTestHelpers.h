#pragma once
// Shared checks of binary records: records written to memory, hex dumps for golden bytes, and
// every truncation plus random byte mutations of a good record, which must end as clean
// failures (run under ASan).

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "core/MBinaryStream.h"

namespace orva::testing {

// The bytes that Write(writer) produces.
template <class TWrite>
std::string RecordBytes(TWrite Write) {
  std::ostringstream out(std::ios::binary);
  TBinaryWriter w(out);
  Write(w);
  return out.str();
}

inline std::string ToHex(const std::string& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char b : Bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Read(reader) answers whether the record was accepted. Every proper prefix must be refused; a
// mutated record may be accepted or refused but must not crash or read out of bounds.
template <class TRead>
void ExpectTruncationsRefusedAndMutationsSafe(const std::string& Good, TRead Read, int Mutations = 1000) {
  for (std::size_t n = 0; n < Good.size(); ++n) {
    std::istringstream in(Good.substr(0, n), std::ios::binary);
    TBinaryReader r(in);
    EXPECT_FALSE(Read(r)) << "prefix of " << n << " bytes accepted";
  }
  std::mt19937 gen(12345);
  std::uniform_int_distribution<std::size_t> pos(0, Good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), hits(1, 4);
  for (int i = 0; i < Mutations; ++i) {
    std::string bad = Good;
    for (int k = hits(gen); k > 0; --k) bad[pos(gen)] = static_cast<char>(byte(gen));
    std::istringstream in(bad, std::ios::binary);
    TBinaryReader r(in);
    Read(r);
  }
}

// One byte of a good record changed, and the reason the reader must give for refusing it.
struct TByteDamage {
  std::size_t Offset;
  std::uint8_t Value;
  std::string Why;
};

// Read(reader, why) answers whether the record was accepted and fills Why when it was not.
template <class TRead>
void ExpectDamageRefused(const std::string& Good, std::initializer_list<TByteDamage> Cases, TRead Read) {
  for (const TByteDamage& c : Cases) {
    std::string bad = Good;
    bad[c.Offset] = static_cast<char>(c.Value);
    std::istringstream in(bad, std::ios::binary);
    TBinaryReader r(in);
    std::string why;
    EXPECT_FALSE(Read(r, why)) << c.Why;
    EXPECT_NE(why.find(c.Why), std::string::npos) << why;
  }
}

}  // namespace orva::testing
