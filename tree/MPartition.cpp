/*
 * Stores and combines the bits of one split, 32 taxa to a word. Equals and Hash work on whole
 * words, which is why resizing, inverting and copying words in end with ClearSpareBits.
 */
#include "tree/MPartition.h"

#include <algorithm>
#include <bit>

namespace orva {

void TPartition::SetNoOfBits(int value) {
  if (value < 0) value = 0;
  if (value == FNoOfBits) return;
  FNoOfBits = value;
  // Rounds up: 33 taxa need two words.
  FBits.resize((static_cast<std::size_t>(value) + 31) / 32, 0U);
  ClearSpareBits();
}

void TPartition::SetBit(int index, bool value) {
  if (index < 0 || index >= FNoOfBits) return;
  const std::uint32_t mask = 1U << (index & 31);
  std::uint32_t& word = FBits[static_cast<std::size_t>(index) >> 5];
  word = value ? (word | mask) : (word & ~mask);
}

void TPartition::Reset() {
  for (std::uint32_t& w : FBits) w = 0;
  Freq = 0;
}

void TPartition::Invert() {
  for (std::uint32_t& w : FBits) w = ~w;
  ClearSpareBits();
}

void TPartition::NormalizeBy(int index) {
  if (index >= 0 && index < FNoOfBits && IsBitSet(index)) Invert();
}

void TPartition::UnionWith(const TPartition& other) {
  const std::size_t n = std::min(FBits.size(), other.FBits.size());
  for (std::size_t i = 0; i < n; ++i) FBits[i] |= other.FBits[i];
}

void TPartition::SetWords(const std::uint32_t* words) {
  // Words must point to at least as many words as this split has; the size is not passed.
  std::copy(words, words + FBits.size(), FBits.begin());
  ClearSpareBits();
}

int TPartition::CountBits() const {
  int count = 0;
  for (std::uint32_t w : FBits) count += std::popcount(w);
  return count;
}

std::size_t TPartition::Hash() const {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ FBits.size();
  for (std::uint32_t w : FBits) {
    h ^= w;
    h *= 0x100000001B3ULL;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

void TPartition::ClearSpareBits() {
  if (FBits.empty()) return;
  const int spare = FNoOfBits & 31;
  // With 35 taxa spare is 3 and the mask 7 keeps three bits. With 64 it is 0, and the mask would
  // wipe a full word.
  if (spare != 0) FBits.back() &= (1U << spare) - 1U;
}

}  // namespace orva
