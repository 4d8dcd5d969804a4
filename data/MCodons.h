#pragma once
// Codon tables: one genetic code turned into the numbers that codon-based analyses need.
//
// A codon code is one byte: the first position in bits 4-5, the second in bits 2-3, the third in
// bits 0-1, with T (or U) 0, C 1, A 2, G 3 (so TTT = 0, GGG = 63, the order of the code tables).
// A code above 63 is no codon: a gap, missing data or an ambiguous base sets bits 6 and 7.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orva {

inline constexpr uint8_t InvalidCodonBits = 0xC0;

class TCodons {
 public:
  TCodons();
  virtual ~TCodons() = default;

  // Sets the genetic code from 64 letters; letters that are not one of the 20 amino acids
  // become '*'. Discards every derived table.
  void SetCodeTable(std::string_view table);
  bool HasCodeTable() const { return FHasCodeTable; }

  char GetAminoAcid(uint8_t codon) const;
  char GetAminoAcid(int32_t codon) const;

  // Three letters of either case, U read as T; any other character sets bits 6 and 7.
  uint8_t GetCodonIndex(std::string_view codon) const;
  // The letters of a code, U for base 0 (35 is AUG).
  std::string GetCodonString(uint8_t codon) const;

  int CountCodonDifferences(uint8_t codonA, uint8_t codonB) const;
  // CodonA with the base at Pos (0..2) taken from CodonB.
  uint8_t ReplaceCodonBase(uint8_t codonA, uint8_t codonB, int pos) const;
  // 0 for equal bases at Pos, -1 for a transition (A-G, C-T), 1 for a transversion.
  int CompareBasesAt(uint8_t codonA, uint8_t codonB, int pos) const;
  bool IsDifferentAt(uint8_t codonA, uint8_t codonB, int pos) const {
    return CompareBasesAt(codonA, codonB, pos) != 0;
  }
  bool IsTransitionAt(uint8_t codonA, uint8_t codonB, int pos) const {
    return CompareBasesAt(codonA, codonB, pos) == -1;
  }
  bool IsTransversionAt(uint8_t codonA, uint8_t codonB, int pos) const {
    return CompareBasesAt(codonA, codonB, pos) == 1;
  }
  static bool IsInvalidCodon(uint8_t codon) { return codon > 63; }

  // Degeneracy class of a codon position: 0 (nondegenerate), 2 (twofold, the threefold third
  // position of isoleucine included) or 4 (fourfold).
  int GetRedundancy(uint8_t codon, int pos) const;
  // 0, 1 (the one synonymous change is a transversion), 2 (it is the transition), 3 or 4.
  int GetExtendedRedundancy(uint8_t codon, int pos) const;

  // Synonymous sites of a codon (0..3), a transition weighing Kappa against a transversion's 1;
  // changes to stop codons are left out.
  double GetNoOfSynSites(uint8_t codon, double kappa) const;

 protected:
  static constexpr std::array<uint32_t, 3> FPosMask{0x30, 0x0C, 0x03};
  static constexpr std::array<uint32_t, 3> FPosShift{4, 2, 0};
  static constexpr uint32_t FAllPosMask = 0x3F;

  int BaseAt(uint8_t codon, int pos) const {
    return static_cast<int>((codon & FPosMask[pos]) >> FPosShift[pos]);
  }
  uint8_t WithBaseAt(uint8_t codon, int pos, int base) const {
    return static_cast<uint8_t>(((codon & ~FPosMask[pos]) | (static_cast<uint32_t>(base) << FPosShift[pos])) &
                                FAllPosMask);
  }
  // Called when a new code table discards the derived tables.
  virtual void CodeTableChanged() {}

  std::array<char, 64> FCodeTable;

 private:
  int RedundancyOrFail(uint8_t codon, int pos, const char* message) const;

  // The extended class of every codon and position; the plain class follows from it.
  std::array<std::array<int32_t, 3>, 64> FRedundancy{};
  bool FHasCodeTable = false;
};

class TCodonInfo : public TCodons {
 public:
  TCodonInfo();

  // Transition weight used by GenerateSynSiteTable.
  double Kappa = 1.0;

  void GenerateSynSiteTable();
  void GeneratePathTable();

  double GetSynSites(uint8_t codon) const;
  double GetNonsynSites(uint8_t codon) const;

  // Number of changes over all pathways between two codons that avoid stop codons (0 for a
  // codon with itself).
  int GetNoOfPathSteps(uint8_t codonA, uint8_t codonB) const;
  // Average number of changes of a kind per pathway between two codons, in either order; 0 when
  // a code is above 63.
  double GetSynDifferences(uint8_t codonA, uint8_t codonB) const;
  double GetNonsynDifferences(uint8_t codonA, uint8_t codonB) const;
  double GetSynTransitions(uint8_t codonA, uint8_t codonB) const;
  double GetNonsynTransitions(uint8_t codonA, uint8_t codonB) const;
  double GetSynTransversions(uint8_t codonA, uint8_t codonB) const;
  double GetNonsynTransversions(uint8_t codonA, uint8_t codonB) const;

 protected:
  void CodeTableChanged() override;

 private:
  struct TPathCounts {
    int32_t SynTs = 0, NonsynTs = 0, SynTv = 0, NonsynTv = 0;
    int32_t Steps() const { return SynTs + NonsynTs + SynTv + NonsynTv; }
    TPathCounts& operator+=(const TPathCounts& o);
  };

  void ResetPathTable();
  TPathCounts PairCounts(uint8_t a, uint8_t b);  // computes and stores the pair when needed
  TPathCounts StoredCounts(uint8_t a, uint8_t b) const;
  void StoreCounts(uint8_t a, uint8_t b, const TPathCounts& c);
  TPathCounts OneDifferenceCounts(uint8_t a, uint8_t b, int pos) const;
  void CheckPathArguments(uint8_t codonA, uint8_t codonB) const;
  double PerPathway(uint8_t codonA, uint8_t codonB, int32_t count) const;
  TPathCounts CountsForGetter(uint8_t codonA, uint8_t codonB) const;

  std::array<double, 64> FSynSites{};
  // For codes hi > lo: synonymous counts at [hi][lo], nonsynonymous at [lo][hi]; -1 = not computed.
  std::array<std::array<int32_t, 64>, 64> FTransitionPaths;
  std::array<std::array<int32_t, 64>, 64> FTransversionPaths;
  bool FSynSitesGenerated = false;
  bool FPathsGenerated = false;
};

}  // namespace orva
