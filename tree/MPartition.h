#pragma once
// One split (bipartition) of N taxa as a packed bit set: bit i is set when taxon i lies on the
// 1 side. Splits are kept normalised so that a chosen taxon (N-1 in a partition list) is on the
// 0 side; the spare bits of the last word are always 0, so equal splits have equal words.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orva {

class TPartition {
 public:
  TPartition() = default;
  explicit TPartition(int noOfBits) { SetNoOfBits(noOfBits); }

  double Freq = 0;
  double BLen = 0;

  int NoOfBits() const { return FNoOfBits; }
  // Nothing when unchanged; otherwise the leading words are kept and new words are zero.
  void SetNoOfBits(int value);
  void SetBit(int index, bool value);
  bool IsBitSet(int index) const {
    return (FBits[static_cast<std::size_t>(index) >> 5] >> (index & 31)) & 1U;
  }
  // All bits 0 and Freq 0; BLen is kept.
  void Reset();
  void Invert();
  // Inverts the split when bit Index is set, so that taxon Index lies on the 0 side.
  void NormalizeBy(int index);
  bool Equals(const TPartition& other) const { return FBits == other.FBits; }
  void UnionWith(const TPartition& other);
  void AddFreq(double value) { Freq += value; }
  // Takes the words of another split of the same size (spare bits cleared).
  void SetWords(const std::uint32_t* words);
  void Assign(const TPartition& other) { *this = other; }
  int CountBits() const;
  // Hash of the bits (Freq and BLen do not take part).
  std::size_t Hash() const;
  const std::vector<std::uint32_t>& Words() const { return FBits; }

 private:
  void ClearSpareBits();

  int FNoOfBits = 0;
  std::vector<std::uint32_t> FBits;
};

}  // namespace orva
