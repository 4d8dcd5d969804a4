#pragma once
// Residues as the engines see them: nucleotide and amino-acid letters turned into indexes and
// bit sets (with the IUPAC ambiguity letters) and back, the tests that classify letters and site
// columns, three-letter amino-acid names, user-defined residue groups and the residue colours of
// the sequence grids.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orva {

// Nucleotide indexes: A 0, T/U 1, C 2, G 3, anything else 4.
inline constexpr int NucleotideIndexOther = 4;
// Nucleotide bit sets: A 1, T 2, C 4, G 8; N, X, gaps and other characters are all 255.
inline constexpr uint8_t NucleotideBitsAny = 255;
// Amino-acid indexes 0..19 in the order ACDEFGHIKLMNPQRSTVWY, anything else 20.
inline constexpr int AminoAcidIndexOther = 20;
inline constexpr std::string_view AminoAcidLetters = "ACDEFGHIKLMNPQRSTVWY";
// Amino-acid bit sets: bit i is letter i; X, gaps and other characters are the 28-bit set.
inline constexpr uint32_t AminoAcidBitsAny = 0x0FFFFFFF;
inline constexpr uint32_t AminoAcidBitsAllTwenty = 0xFFFFF;

bool IsNucleotideChar(char c);
bool IsAminoAcidChar(char c);
bool IsUnambiguousNucleotideBits(uint32_t bits);
bool IsValidSiteLabelChar(char c);

int NucleotideCharToIndex(char c);
int AminoAcidCharToIndex(char c);
uint8_t NucleotideCharToBits(char c);
uint32_t AminoAcidCharToBits(char c);
char NucleotideBitsToChar(uint8_t bits);
char AminoAcidBitsToChar(uint32_t bits);
// The letters of a bit set: nucleotides in the order A, T, C, G; amino acids alphabetically;
// "?" for the "anything" sets and above.
std::string NucleotideBitsToLetters(uint32_t bits);
std::string AminoAcidBitsToLetters(uint32_t bits);

// "Ala", "Arg", ... for the upper-case one-letter codes; "***" for anything else.
std::string AminoAcidThreeLetterName(char c);

// One entry per letter A..Z: the representative letter of the letter's group.
using TResidueGroupTable = std::array<char, 26>;

// Reads a grouping such as "(AST|ILMV)" into Table: every letter of a group maps to the group's
// first letter, a letter listed twice keeps its first group, unlisted letters map to Default.
// Message is cleared (the text has no failure of its own).
void BuildResidueGroupTable(std::string_view text, TResidueGroupTable& table, char defaultChar,
                            std::string& message);
// The group of an upper-cased letter A..Z; any other character is returned unchanged.
char LookupResidueGroup(char c, const TResidueGroupTable& table);

// A site column is parsimony-informative when at least two residues occur more than once in it.
// Steps: the minimum number of changes of an uninformative column on any tree (0 for an
// informative one). Letters outside the alphabet are not counted.
bool IsParsimInformativeNucSite(std::string_view column, int& steps);
bool IsParsimInformativeAminoSite(std::string_view column, int& steps);

int CountNonNucleotides(std::string_view buffer);
int CountNonAminoAcids(std::string_view buffer);
// Codon codes above 63 mark codons with gaps, missing data or ambiguous bases.
int CountNonCodonEntries(std::span<const uint8_t> codons);
bool HasStopChar(std::string_view buffer);
// Whether a codon code below 64 translates to '*' in CodeTable (64 letters); other codes are skipped.
bool HasStopCodon(std::span<const uint8_t> codons, std::string_view codeTable);

// A residue colour: an RGB value, or the platform's colour for disabled text, which only the
// windows know.
struct TResidueColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  bool IsSystemGrayText = false;

  static constexpr TResidueColor Rgb(uint32_t rrggbb) {
    return {static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8),
            static_cast<uint8_t>(rrggbb), false};
  }
  static constexpr TResidueColor SystemGrayText() { return {0, 0, 0, true}; }
  friend constexpr bool operator==(const TResidueColor&, const TResidueColor&) = default;
};

TResidueColor GetNucleotideBackColor(char c);
TResidueColor GetNucleotideFontColor(char c);
TResidueColor GetAminoAcidBackColor(char c);
TResidueColor GetAminoAcidFontColor(char c);
// The colour of an amino-acid letter in exported sequence files.
TResidueColor GetAminoAcidExportColor(char c);

}  // namespace orva
