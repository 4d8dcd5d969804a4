#include "core/MRandom.h"

#include <cmath>

#include "core/MErrorMessages.h"

namespace orva {

namespace {

constexpr std::int64_t M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr std::int64_t M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr std::int64_t M3 = 243000, IA3 = 4561, IC3 = 51349;

}  // namespace

void TRandomGenerator::InitRandomSeed(int Seed) {
  if (Seed == 0) return;
  // -abs(Seed) without overflow: the most negative integer is already negative.
  FSeed = Seed > 0 ? -Seed : Seed;
}

double TRandomGenerator::Ran1() {
  // Products stay below 2^31 within a stream; the start value 54773 - seed does not, for the
  // most negative seeds, so everything is done in 64 bits.
  std::int64_t ix1 = FIx1, ix2 = FIx2, ix3 = FIx3;
  if (FSeed < 0) {
    ix1 = (IC1 - static_cast<std::int64_t>(FSeed)) % M1;
    ix1 = (IA1 * ix1 + IC1) % M1;
    ix2 = ix1 % M2;
    ix1 = (IA1 * ix1 + IC1) % M1;
    ix3 = ix1 % M3;
    for (int j = 1; j <= 97; ++j) {
      ix1 = (IA1 * ix1 + IC1) % M1;
      ix2 = (IA2 * ix2 + IC2) % M2;
      FTable[j] = (static_cast<double>(ix1) + static_cast<double>(ix2) / M2) / M1;
    }
    FSeed = 1;
  }
  ix1 = (IA1 * ix1 + IC1) % M1;
  ix2 = (IA2 * ix2 + IC2) % M2;
  ix3 = (IA3 * ix3 + IC3) % M3;
  FIx1 = static_cast<std::int32_t>(ix1);
  FIx2 = static_cast<std::int32_t>(ix2);
  FIx3 = static_cast<std::int32_t>(ix3);
  const std::int64_t j = 1 + (97 * ix3) / M3;
  if (j < 1 || j > 97) RaiseErrorMessage(HC_Unexpected_Error, "Ran1 error");
  const double result = FTable[j];
  FTable[j] = (static_cast<double>(ix1) + static_cast<double>(ix2) / M2) / M1;
  return result;
}

int TRandomGenerator::URan(int n) {
  // n = 0 would draw for ever.
  if (n < 1)
    RaiseErrorMessage(HC_Unexpected_Error,
                      "Pseudo-random number generator (URan) asked for a number below 1.");
  int r;
  do {
    r = static_cast<int>(std::trunc(n * Ran1()));
  } while (r == n);
  return r;
}

void TRandomGenerator::GenerateBootstrapWeights(std::span<int> Weights) {
  const int n = static_cast<int>(Weights.size());
  for (int& w : Weights) w = 0;
  for (int i = 0; i < n; ++i) {
    const int k = URan(n);
    if (k >= n)
      RaiseErrorMessage(HC_Unexpected_Error,
                        "Pseudo-random number generator (URan) returned incorrect values.");
    ++Weights[static_cast<std::size_t>(k)];
  }
}

int ReplicateSeed(int RunSeed, std::int64_t Index) {
  // splitmix64 of the pair: neighbouring indices give unrelated seeds.
  std::uint64_t z = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(RunSeed)) << 32) ^
                    static_cast<std::uint64_t>(Index);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const int s = static_cast<int>(z & 0x7FFFFFFF);
  return s == 0 ? 1 : s;
}

}  // namespace orva
