#include "core/MRandom.h"

#include "core/MErrorMessages.h"

namespace orva {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void TRandomGenerator::InitRandomSeed(int Seed) {
  if (Seed == 0) return;
  // abs(Seed) in 64 bits: the most negative integer has no 32-bit absolute value.
  std::uint64_t x = static_cast<std::uint64_t>(Seed < 0 ? -static_cast<std::int64_t>(Seed)
                                                        : static_cast<std::int64_t>(Seed));
  // splitmix64 never gives four zero words from one start value, so the state is valid.
  for (std::uint64_t& s : FState) s = SplitMix64(x);
}

std::uint64_t TRandomGenerator::Next() {
  const std::uint64_t result = Rotl(FState[1] * 5, 7) * 9;
  const std::uint64_t t = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= t;
  FState[3] = Rotl(FState[3], 45);
  return result;
}

double TRandomGenerator::Ran1() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

int TRandomGenerator::URan(int n) {
  if (n < 1)
    RaiseErrorMessage(HC_Unexpected_Error,
                      "Pseudo-random number generator (URan) asked for a number below 1.");
  // Multiply-and-reject: the high half of x * n is uniform on 0 .. n-1 once the low halves
  // below 2^32 mod n (the uneven remainder) are redrawn.
  const std::uint64_t range = static_cast<std::uint32_t>(n);
  std::uint64_t m = (Next() >> 32) * range;
  std::uint32_t low = static_cast<std::uint32_t>(m);
  if (low < range) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-static_cast<std::uint32_t>(range)) %
                                    static_cast<std::uint32_t>(range);
    while (low < threshold) {
      m = (Next() >> 32) * range;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(m >> 32);
}

void TRandomGenerator::GenerateBootstrapWeights(std::span<int> Weights) {
  const int n = static_cast<int>(Weights.size());
  for (int& w : Weights) w = 0;
  for (int i = 0; i < n; ++i) ++Weights[static_cast<std::size_t>(URan(n))];
}

int ReplicateSeed(int RunSeed, std::int64_t Index) {
  // splitmix64 of the pair: neighbouring indices give unrelated seeds.
  std::uint64_t z = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(RunSeed)) << 32) ^
                    static_cast<std::uint64_t>(Index);
  const std::uint64_t mixed = SplitMix64(z);
  const int s = static_cast<int>(mixed & 0x7FFFFFFF);
  return s == 0 ? 1 : s;
}

}  // namespace orva
