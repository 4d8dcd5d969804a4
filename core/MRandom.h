#pragma once
// The pseudo-random generator of the statistical engines: xoshiro256** (64-bit state words,
// period 2^256 - 1) seeded through splitmix64. Its state is an object: every worker or
// replicate owns one, seeded from the run's seed (ReplicateSeed), so results do not depend on
// the number of threads and no state is shared between threads.

#include <array>
#include <cstdint>
#include <span>

namespace orva {

class TRandomGenerator {
 public:
  // A new generator draws the sequence of seed -1 until InitRandomSeed says otherwise.
  TRandomGenerator() { InitRandomSeed(-1); }
  explicit TRandomGenerator(int Seed) { InitRandomSeed(Seed); }

  // Starts the sequence of -abs(Seed) (5 and -5 give the same sequence). A seed of 0 changes
  // nothing: the generator goes on from its current state.
  void InitRandomSeed(int Seed);
  // Uniform in [0, 1), on a grid of 2^-53.
  double Ran1();
  // Uniform integer 0 .. n-1 without modulo bias; n must be at least 1.
  int URan(int n);
  // Weights[k] := how often site k was drawn in n = Weights.size() draws with replacement; the
  // weights sum to n.
  void GenerateBootstrapWeights(std::span<int> Weights);

 private:
  std::uint64_t Next();
  std::array<std::uint64_t, 4> FState{};
};

// The seed of worker or replicate Index of a run with RunSeed: distinct streams for distinct
// indices, the same stream for the same pair, never 0 (which would not re-initialise).
int ReplicateSeed(int RunSeed, std::int64_t Index);

}  // namespace orva
