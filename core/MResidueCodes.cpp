/*
 * Translates residue letters into indexes and bit sets and back, and derives site tests, group
 * tables and colours from them. Bit i stands for the letter with index i in both alphabets, so the
 * index, bit and letter functions have to change together. The two site tests pass their index
 * function to one shared counting template. The grid colour getters look up a colour pair by
 * upper-cased letter and take its back or font half, a null pair meaning any other character.
 */
#include "core/MResidueCodes.h"

#include <algorithm>

namespace orva {

namespace {

// Folds ASCII letters only, whatever the locale; other characters pass unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters of the nucleotide bits 1, 2, 4, 8.
constexpr std::string_view kNucleotideBitLetters = "ATCG";

// Counts the residues of a column whose index (by IndexOf) is below StateCount; see
// IsParsimInformativeNucSite.
template <int StateCount, typename IndexOf>
bool IsInformativeSite(std::string_view column, int& steps, IndexOf indexOf) {
  std::array<int, StateCount> counts{};
  for (char c : column) {
    const int i = indexOf(c);
    // Leaves out the "other" index, which equals StateCount (4 or 20) and would land just past the
    // array.
    if (i >= 0 && i < StateCount) ++counts[i];
  }
  int repeated = 0, total = 0, largest = 0;
  for (int n : counts) {
    if (n > 1) ++repeated;
    total += n;
    largest = std::max(largest, n);
  }
  const bool informative = repeated >= 2;
  // Column AATTC has counts 2, 2 and 1: two residues repeat, so it is informative and steps is 0.
  // AAATC has 3, 1 and 1: only one repeats, and steps is 5 - 3 = 2. An empty column gives 0.
  steps = informative ? 0 : total - largest;
  return informative;
}

}  // namespace

bool IsNucleotideChar(char c) {
  switch (Upper(c)) {
    case 'A': case 'C': case 'G': case 'T': case 'U': return true;
    default: return false;
  }
}

// Ambiguity letters such as B, Z and X are not among the twenty, so they are rejected like gaps
// and '*'.
bool IsAminoAcidChar(char c) { return AminoAcidCharToIndex(c) != AminoAcidIndexOther; }

// True for exactly one base; the empty set and all combinations fail.
bool IsUnambiguousNucleotideBits(uint32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

bool IsValidSiteLabelChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '*' || c == '+' || c == '-';
}

int NucleotideCharToIndex(char c) {
  switch (Upper(c)) {
    case 'A': return 0;
    case 'T': case 'U': return 1;
    case 'C': return 2;
    case 'G': return 3;
    default: return NucleotideIndexOther;
  }
}

int AminoAcidCharToIndex(char c) {
  const size_t i = AminoAcidLetters.find(Upper(c));
  return i == std::string_view::npos ? AminoAcidIndexOther : static_cast<int>(i);
}

// An ambiguity letter is the union of its bases: R is A or G, 1 + 8 = 9. N and gaps become 255
// rather than 15, so missing data stays distinct from a set built up of all four bases.
uint8_t NucleotideCharToBits(char c) {
  switch (Upper(c)) {
    case 'A': return 1;
    case 'T': case 'U': return 2;
    case 'C': return 4;
    case 'G': return 8;
    case 'R': return 9;
    case 'Y': return 6;
    case 'M': return 5;
    case 'K': return 10;
    case 'S': return 12;
    case 'W': return 3;
    case 'H': return 7;
    case 'B': return 14;
    case 'V': return 13;
    case 'D': return 11;
    default: return NucleotideBitsAny;
  }
}

uint32_t AminoAcidCharToBits(char c) {
  const char u = Upper(c);
  // B and Z are handled before the index lookup, which knows neither and would turn them into
  // AminoAcidBitsAny.
  if (u == 'B') return (1u << 2) | (1u << 11);   // D or N
  if (u == 'Z') return (1u << 3) | (1u << 13);   // E or Q
  const int i = AminoAcidCharToIndex(u);
  return i == AminoAcidIndexOther ? AminoAcidBitsAny : (1u << i);
}

char NucleotideBitsToChar(uint8_t bits) {
  // Index = bit set 0..15; only the full set of four is written as N.
  static constexpr std::string_view kLetters = "?ATWCMYHGRKDSVBN";
  // Inverse of NucleotideCharToBits for real sets: 9 (A and G) picks the letter at position 9, R.
  // Values 16 to 254 are no valid set and end as '?'.
  if (bits < kLetters.size()) return kLetters[bits];
  return bits == NucleotideBitsAny ? 'X' : '?';
}

char AminoAcidBitsToChar(uint32_t bits) {
  if (bits == ((1u << 2) | (1u << 11))) return 'B';
  if (bits == ((1u << 3) | (1u << 13))) return 'Z';
  if (bits == AminoAcidBitsAllTwenty) return 'X';
  for (size_t i = 0; i < AminoAcidLetters.size(); ++i)
    if (bits == (1u << i)) return AminoAcidLetters[i];
  // The empty set and combinations other than those tested above have no letter of their own.
  return '?';
}

std::string NucleotideBitsToLetters(uint32_t bits) {
  if (bits >= NucleotideBitsAny) return "?";
  std::string letters;
  // Bits 6 give "TC", in bit order and not alphabetically; an empty set gives an empty string.
  for (size_t i = 0; i < kNucleotideBitLetters.size(); ++i)
    if (bits & (1u << i)) letters += kNucleotideBitLetters[i];
  return letters;
}

std::string AminoAcidBitsToLetters(uint32_t bits) {
  if (bits >= AminoAcidBitsAny) return "?";
  std::string letters;
  for (size_t i = 0; i < AminoAcidLetters.size(); ++i)
    if (bits & (1u << i)) letters += AminoAcidLetters[i];
  return letters;
}

std::string AminoAcidThreeLetterName(char c) {
  // The letter is not upper-cased here, so a lower-case code gives "***".
  switch (c) {
    case 'A': return "Ala";
    case 'R': return "Arg";
    case 'N': return "Asn";
    case 'D': return "Asp";
    case 'C': return "Cys";
    case 'Q': return "Gln";
    case 'E': return "Glu";
    case 'G': return "Gly";
    case 'H': return "His";
    case 'I': return "Ile";
    case 'L': return "Leu";
    case 'K': return "Lys";
    case 'M': return "Met";
    case 'F': return "Phe";
    case 'P': return "Pro";
    case 'S': return "Ser";
    case 'T': return "Thr";
    case 'W': return "Trp";
    case 'Y': return "Tyr";
    case 'V': return "Val";
    default: return "***";
  }
}

void BuildResidueGroupTable(std::string_view text, TResidueGroupTable& table, char defaultChar,
                            std::string& message) {
  message.clear();
  table.fill(defaultChar);
  const size_t open = text.find('(');
  // Without an opening parenthesis there are no groups, and every letter keeps defaultChar.
  if (open == std::string_view::npos) return;
  char representative = 0;  // 0 until the current group has its first letter
  // Ends at the first ')' or at the end of the text, so the closing parenthesis may be missing.
  for (size_t i = open + 1; i < text.size() && text[i] != ')'; ++i) {
    const char c = Upper(text[i]);
    if (c == '|') {
      // The next letter starts a new group and becomes its representative.
      representative = 0;
    } else if (c >= 'A' && c <= 'Z') {
      if (representative == 0) representative = c;
      char& entry = table[c - 'A'];
      // An entry still equal to defaultChar counts as unset; this is what lets the first group
      // win. "(AST|ILMV)" maps S and T to A, and L, M and V to I.
      if (entry == defaultChar) entry = representative;
    }
  }
}

char LookupResidueGroup(char c, const TResidueGroupTable& table) {
  const char u = Upper(c);
  // The range test also guards the index, since the table has only 26 entries.
  return (u >= 'A' && u <= 'Z') ? table[u - 'A'] : c;
}

bool IsParsimInformativeNucSite(std::string_view column, int& steps) {
  return IsInformativeSite<4>(column, steps, NucleotideCharToIndex);
}

bool IsParsimInformativeAminoSite(std::string_view column, int& steps) {
  return IsInformativeSite<20>(column, steps, AminoAcidCharToIndex);
}

// Gaps and ambiguity letters such as N or R are counted too, because IsNucleotideChar accepts only
// A, C, G, T and U.
int CountNonNucleotides(std::string_view buffer) {
  return static_cast<int>(std::count_if(buffer.begin(), buffer.end(),
                                        [](char c) { return !IsNucleotideChar(c); }));
}

int CountNonAminoAcids(std::string_view buffer) {
  return static_cast<int>(std::count_if(buffer.begin(), buffer.end(),
                                        [](char c) { return !IsAminoAcidChar(c); }));
}

int CountNonCodonEntries(std::span<const uint8_t> codons) {
  return static_cast<int>(
      std::count_if(codons.begin(), codons.end(), [](uint8_t c) { return c > 63; }));
}

bool HasStopChar(std::string_view buffer) { return buffer.find('*') != std::string_view::npos; }

bool HasStopCodon(std::span<const uint8_t> codons, std::string_view codeTable) {
  // The size test keeps a table with fewer than 64 letters from being read past its end.
  for (uint8_t c : codons)
    if (c < 64 && c < codeTable.size() && codeTable[c] == '*') return true;
  return false;
}

namespace {

// Both colours are 0xRRGGBB, the form TResidueColor::Rgb splits into bytes.
struct TColorPair {
  uint32_t Back;
  uint32_t Font;
};

constexpr TColorPair kGap{0xFFFFFF, 0x000000};
constexpr uint32_t kOtherBack = 0xEFEFEF;  // the font of "other" is the system grey text

// The colour pair of an upper-cased residue, or nullptr for the "anything else" row.
const TColorPair* NucleotideColors(char u) {
  // Static, because the function returns pointers to these pairs.
  static constexpr TColorPair kA{0x3CC63C, 0x008000}, kC{0x55D7FF, 0x0000FF},
      kG{0xB652F7, 0xFF00FF}, kT{0xF46060, 0xFF0000};
  switch (u) {
    case 'A': return &kA;
    case 'C': return &kC;
    case 'G': return &kG;
    case 'T': case 'U': return &kT;
    case '-': return &kGap;
    default: return nullptr;
  }
}

// Expects an upper-cased letter, as the getters below pass it. Residues of one class share a pair;
// B, Z, X and '*' have none and return nullptr.
const TColorPair* AminoAcidColors(char u) {
  static constexpr TColorPair kHydrophobic{0xFFEE52, 0xC9BC04}, kC{0xD3D385, 0x808000},
      kAcidic{0xF46060, 0xFF0000}, kG{0xB652F7, 0xFF00FF}, kH{0x61F8FF, 0x008080},
      kBasic{0x55D7FF, 0x0000FF}, kPolar{0x3CC63C, 0x008000}, kY{0xB9FF55, 0x00FF00};
  switch (u) {
    case 'A': case 'F': case 'I': case 'L': case 'M': case 'V': return &kHydrophobic;
    case 'C': return &kC;
    case 'D': case 'E': return &kAcidic;
    case 'G': return &kG;
    case 'H': return &kH;
    case 'K': case 'P': case 'R': return &kBasic;
    case 'N': case 'Q': case 'S': case 'T': case 'W': return &kPolar;
    case 'Y': return &kY;
    case '-': return &kGap;
    default: return nullptr;
  }
}

TResidueColor BackColor(const TColorPair* p) {
  return TResidueColor::Rgb(p ? p->Back : kOtherBack);
}

TResidueColor FontColor(const TColorPair* p) {
  // Without a pair the result carries only the system grey flag, which the windows turn into a
  // real colour.
  return p ? TResidueColor::Rgb(p->Font) : TResidueColor::SystemGrayText();
}

}  // namespace

TResidueColor GetNucleotideBackColor(char c) { return BackColor(NucleotideColors(Upper(c))); }
TResidueColor GetNucleotideFontColor(char c) { return FontColor(NucleotideColors(Upper(c))); }
TResidueColor GetAminoAcidBackColor(char c) { return BackColor(AminoAcidColors(Upper(c))); }
TResidueColor GetAminoAcidFontColor(char c) { return FontColor(AminoAcidColors(Upper(c))); }

// A palette separate from AminoAcidColors. It equals the grid's font colours except for the
// hydrophobic letters, U, and the gaps and other characters, which are white here.
TResidueColor GetAminoAcidExportColor(char c) {
  switch (Upper(c)) {
    case 'A': case 'F': case 'I': case 'L': case 'M': case 'V': return TResidueColor::Rgb(0xFFFF00);
    case 'C': return TResidueColor::Rgb(0x808000);
    case 'D': case 'E': return TResidueColor::Rgb(0xFF0000);
    case 'G': return TResidueColor::Rgb(0xFF00FF);
    case 'H': return TResidueColor::Rgb(0x008080);
    case 'K': case 'P': case 'R': return TResidueColor::Rgb(0x0000FF);
    case 'N': case 'Q': case 'S': case 'T': case 'U': case 'W': return TResidueColor::Rgb(0x008000);
    case 'Y': return TResidueColor::Rgb(0x00FF00);
    default: return TResidueColor::Rgb(0xFFFFFF);
  }
}

}  // namespace orva
