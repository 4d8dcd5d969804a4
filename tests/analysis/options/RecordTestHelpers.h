#pragma once
// Shared checks of binary records: hex dumps for golden bytes, and every truncation plus random
// byte mutations of a good record, which must end as clean failures (run under ASan).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/options/MRecordStream.h"

namespace orva::testing {

inline std::string ToHex(const std::vector<std::uint8_t>& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : Bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Read(reader) answers whether the record was accepted. Every proper prefix must be refused; a
// mutated record may be accepted or refused but must not crash or read out of bounds.
template <class TRead>
void ExpectTruncationsRefusedAndMutationsSafe(const std::vector<std::uint8_t>& Good, TRead Read, int Mutations = 1000) {
  for (std::size_t n = 0; n < Good.size(); ++n) {
    std::vector<std::uint8_t> cut(Good.begin(), Good.begin() + n);
    TRecordReader r(cut);
    EXPECT_FALSE(Read(r)) << "prefix of " << n << " bytes accepted";
  }
  std::mt19937 gen(12345);
  std::uniform_int_distribution<std::size_t> pos(0, Good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255), hits(1, 4);
  for (int i = 0; i < Mutations; ++i) {
    std::vector<std::uint8_t> bad = Good;
    for (int k = hits(gen); k > 0; --k) bad[pos(gen)] = static_cast<std::uint8_t>(byte(gen));
    TRecordReader r(bad);
    Read(r);
  }
}

}  // namespace orva::testing
