/*
 * Checks how residue letters map to indexes, bit sets, names, groups and colours, mostly with
 * tables of cases. A bit set gives each nucleotide or amino acid one bit, so an ambiguity letter
 * is the union of its members, and several cases go from letter to bits and back. The later tests
 * use whole strings: site columns are judged for parsimony, and codon codes are looked up in a
 * genetic code table to find stops.
 */
#include "core/MResidueCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace orva {
namespace {

// A, T, C and G have bits 1, 2, 4 and 8 and indexes 0 to 3; everything else has index 4. R is A or
// G, so 1 + 8 = 9, and H is A, T or C, so 1 + 2 + 4 = 7.
TEST(ResidueCodesTest, NucleotideLettersIndexesAndBits) {
  struct Case {
    char c;
    int index;
    uint8_t bits;
    char back;  // NucleotideBitsToChar(bits)
  };
  // U comes back as T, since both share a bit. N, X, gaps and unknown characters all become 255,
  // which comes back as X, so N does not survive the round trip.
  const Case cases[] = {
      {'A', 0, 1, 'A'},  {'t', 1, 2, 'T'},   {'U', 1, 2, 'T'},   {'u', 1, 2, 'T'},
      {'c', 2, 4, 'C'},  {'G', 3, 8, 'G'},   {'R', 4, 9, 'R'},   {'y', 4, 6, 'Y'},
      {'M', 4, 5, 'M'},  {'K', 4, 10, 'K'},  {'S', 4, 12, 'S'},  {'W', 4, 3, 'W'},
      {'H', 4, 7, 'H'},  {'b', 4, 14, 'B'},  {'V', 4, 13, 'V'},  {'D', 4, 11, 'D'},
      {'n', 4, 255, 'X'}, {'X', 4, 255, 'X'}, {'-', 4, 255, 'X'}, {'?', 4, 255, 'X'},
      {'E', 4, 255, 'X'}, {'\0', 4, 255, 'X'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, k.c));
    EXPECT_EQ(NucleotideCharToIndex(k.c), k.index);
    EXPECT_EQ(NucleotideCharToBits(k.c), k.bits);
    EXPECT_EQ(NucleotideBitsToChar(k.bits), k.back);
  }
  // Only the full set of four is written as N; sets that are no IUPAC letter are '?'.
  EXPECT_EQ(NucleotideBitsToChar(15), 'N');
  EXPECT_EQ(NucleotideBitsToChar(0), '?');
  EXPECT_EQ(NucleotideBitsToChar(16), '?');
  EXPECT_EQ(NucleotideBitsToChar(254), '?');
}

TEST(ResidueCodesTest, NucleotideBitsToLetters) {
  // Letters come out in bit order, so 6 gives "TC". For 254 only the low four bits count, 1110 in
  // binary, giving "TCG", whereas 255 and 1000 give a question mark.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, ""}, {1, "A"}, {9, "AG"}, {6, "TC"}, {15, "ATCG"}, {14, "TCG"}, {254, "TCG"},
      {255, "?"}, {1000, "?"}};
  for (const auto& [bits, letters] : cases) EXPECT_EQ(NucleotideBitsToLetters(bits), letters) << bits;
}

TEST(ResidueCodesTest, AminoAcidLettersIndexesAndBits) {
  // The position in AminoAcidLetters serves as both index and bit number: C is at 1, so its bits
  // are 1 << 1 = 2.
  for (size_t i = 0; i < AminoAcidLetters.size(); ++i) {
    const char upper = AminoAcidLetters[i];
    const char lower = static_cast<char>(upper - 'A' + 'a');
    EXPECT_EQ(AminoAcidCharToIndex(upper), static_cast<int>(i));
    EXPECT_EQ(AminoAcidCharToIndex(lower), static_cast<int>(i));
    EXPECT_EQ(AminoAcidCharToBits(lower), 1u << i);
    EXPECT_EQ(AminoAcidBitsToChar(1u << i), upper);
    EXPECT_TRUE(IsAminoAcidChar(lower));
  }
  // Index 20 is one past the last amino acid. B and Z get it too, although they have bit sets of
  // their own.
  for (char c : std::string("-*?JOUXxBZ1 ")) {
    EXPECT_EQ(AminoAcidCharToIndex(c), 20) << c;
    EXPECT_FALSE(IsAminoAcidChar(c)) << c;
  }
  // Unknown characters set 28 bits, more than the 20 amino acids use. This keeps them apart from
  // 0xFFFFF, the set of all twenty, which is written as X.
  for (char c : std::string("-*?JOUXx.")) EXPECT_EQ(AminoAcidCharToBits(c), 0x0FFFFFFFu) << c;
  // Ambiguity letters come back as themselves.
  EXPECT_EQ(AminoAcidBitsToChar(AminoAcidCharToBits('b')), 'B');
  EXPECT_EQ(AminoAcidBitsToChar(AminoAcidCharToBits('Z')), 'Z');
  // D has index 2 and N index 11, so B is 4 + 2048 = 2052.
  EXPECT_EQ(AminoAcidBitsToLetters(AminoAcidCharToBits('B')), "DN");
  EXPECT_EQ(AminoAcidBitsToLetters(AminoAcidCharToBits('Z')), "EQ");
  EXPECT_EQ(AminoAcidBitsToChar(0xFFFFF), 'X');
  EXPECT_EQ(AminoAcidBitsToChar(0x0FFFFFFF), '?');
  EXPECT_EQ(AminoAcidBitsToChar(0), '?');
  // Bit 20 lies beyond the last amino acid, and 3 is A with C, a pair that has no letter.
  EXPECT_EQ(AminoAcidBitsToChar(1u << 20), '?');
  EXPECT_EQ(AminoAcidBitsToChar(3), '?');
  EXPECT_EQ(AminoAcidBitsToLetters(0xFFFFF), "ACDEFGHIKLMNPQRSTVWY");
  EXPECT_EQ(AminoAcidBitsToLetters(0x0FFFFFFF), "?");
  EXPECT_EQ(AminoAcidBitsToLetters(0), "");
}

TEST(ResidueCodesTest, CharacterClasses) {
  for (char c : std::string("ACGTUacgtu")) EXPECT_TRUE(IsNucleotideChar(c)) << c;
  for (char c : std::string("NRYX-?* ")) EXPECT_FALSE(IsNucleotideChar(c)) << c;
  // Exactly one of the low four bits must be set; 16 is a single bit but outside that range.
  for (uint32_t b : {1u, 2u, 4u, 8u}) EXPECT_TRUE(IsUnambiguousNucleotideBits(b));
  for (uint32_t b : {0u, 3u, 15u, 16u, 255u}) EXPECT_FALSE(IsUnambiguousNucleotideBits(b));
  for (char c : std::string("aZ09_*+-")) EXPECT_TRUE(IsValidSiteLabelChar(c)) << c;
  // The last byte is above 127 and therefore negative where char is signed.
  for (char c : std::string(" .#?/=\xC3")) EXPECT_FALSE(IsValidSiteLabelChar(c)) << c;
}

TEST(ResidueCodesTest, ThreeLetterNamesAreCaseSensitive) {
  EXPECT_EQ(AminoAcidThreeLetterName('A'), "Ala");
  EXPECT_EQ(AminoAcidThreeLetterName('W'), "Trp");
  EXPECT_EQ(AminoAcidThreeLetterName('Q'), "Gln");
  // Lower case is not folded here, unlike in the index and bit lookups.
  EXPECT_EQ(AminoAcidThreeLetterName('a'), "***");
  EXPECT_EQ(AminoAcidThreeLetterName('B'), "***");
  EXPECT_EQ(AminoAcidThreeLetterName('*'), "***");
}

TEST(ResidueCodesTest, ResidueGroups) {
  struct Case {
    std::string text;
    std::string expected;  // table entries A..Z
  };
  // Each letter's entry holds the first letter of its group. In the second case S stays with D,
  // where it was seen first, yet T still maps to S because S heads the group "ST". Without
  // brackets no groups are read.
  const Case cases[] = {
      {"(AST|ILMV)", "A.......I..II.....AA.I...."},
      // Text outside the brackets is ignored, letters are upper-cased, a repeated letter keeps
      // its first group, a group's first letter represents it even when placed before.
      {"x(ds|fy|ST|ew)k", "...DEF............DS..E.F."},
      {"(gk|k|e)", "....E.G...G..............."},
      {"AST|ILMV", ".........................."},
      {"", ".........................."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TResidueGroupTable table;
    // Starts non-empty to show that a successful build clears it.
    std::string message = "stale";
    // The third argument fills the entries of letters that belong to no group.
    BuildResidueGroupTable(k.text, table, '.', message);
    EXPECT_EQ(std::string(table.begin(), table.end()), k.expected);
    EXPECT_EQ(message, "");
  }
  TResidueGroupTable table;
  std::string message;
  BuildResidueGroupTable("(AST|ILMV)", table, '.', message);
  // Lookup folds case, so t finds the group of T. Characters that are not letters come back
  // unchanged, not as the filler.
  EXPECT_EQ(LookupResidueGroup('t', table), 'A');
  EXPECT_EQ(LookupResidueGroup('V', table), 'I');
  EXPECT_EQ(LookupResidueGroup('C', table), '.');
  EXPECT_EQ(LookupResidueGroup('-', table), '-');
  EXPECT_EQ(LookupResidueGroup('5', table), '5');
}

TEST(ResidueCodesTest, ParsimonyInformativeSites) {
  struct Case {
    std::string column;
    bool nucInformative;
    int nucSteps;
    bool aminoInformative;
    int aminoSteps;
  };
  // A site is informative when at least two different letters each occur twice or more, and its
  // steps are then 0. Otherwise the steps are the number of different counted letters less one:
  // AUUCG has four nucleotides, giving 3, but U does not count as an amino acid, giving 2. A
  // column with no counted letters gives 0.
  const Case cases[] = {
      {"AAAAC", false, 1, false, 1},
      {"AACCG", true, 0, true, 0},
      {"ACGT", false, 3, false, 3},    // T is no amino-acid letter: A, C, G only
      {"AAAA", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"aA-Cc?N", true, 0, true, 0},   // case folded, other characters not counted
      {"AAUTTU", true, 0, true, 0},    // U is T for nucleotides, nothing for amino acids
      {"AACGNNN", false, 2, true, 0},  // N counts as an amino acid only
      {"AUUCG", false, 3, false, 2},
      {"AAXXBBZZ", false, 0, false, 0},
      {"WWYYLLA", false, 0, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.column);
    // Neither function can return -1 here, so this value would reveal one that leaves steps unset.
    // It is set again before the second call.
    int steps = -1;
    EXPECT_EQ(IsParsimInformativeNucSite(k.column, steps), k.nucInformative);
    EXPECT_EQ(steps, k.nucSteps);
    steps = -1;
    EXPECT_EQ(IsParsimInformativeAminoSite(k.column, steps), k.aminoInformative);
    EXPECT_EQ(steps, k.aminoSteps);
  }
}

TEST(ResidueCodesTest, CountsAndStops) {
  EXPECT_EQ(CountNonNucleotides("ACGTUacgtuN-?"), 3);
  EXPECT_EQ(CountNonAminoAcids("ACDEFGHIKLMNPQRSTVWYacdX*-B"), 4);
  EXPECT_EQ(CountNonNucleotides(""), 0);
  // Codon codes run from 0 to 63, so 64, 200 and 255 are the three that do not count.
  const std::vector<uint8_t> codes = {0, 63, 64, 200, 35, 255};
  EXPECT_EQ(CountNonCodonEntries(codes), 3);
  EXPECT_TRUE(HasStopChar("MK*L"));
  EXPECT_FALSE(HasStopChar("MKL-"));

  // The table is indexed by codon code with bases in the order T, C, A, G. ATG is 2 * 16 + 0 * 4 +
  // 3 = 35 and TAA is 0 * 16 + 2 * 4 + 2 = 10, where the string has a star. This order differs
  // from that of the nucleotide indexes above.
  const std::string standard = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  const std::vector<uint8_t> withTaa = {35, 10, 0};  // ATG TAA TTT
  // The low six bits of the last two codes are 10 and 14, both stop positions, so masking the
  // codes instead of skipping them would wrongly find a stop.
  const std::vector<uint8_t> senseOnly = {35, 0, 63, 64 + 10, 0xC0 | 14};
  EXPECT_TRUE(HasStopCodon(withTaa, standard));
  EXPECT_FALSE(HasStopCodon(senseOnly, standard));  // codes of 64 and above are skipped
  // A code table without stars has no stops, so the same codons now pass.
  EXPECT_FALSE(HasStopCodon(withTaa, std::string(64, 'A')));
}

TEST(ResidueCodesTest, GridColours) {
  using C = TResidueColor;
  const C grey = C::SystemGrayText();
  struct Case {
    char c;
    C nucBack, nucFont, aminoBack, aminoFont;
  };
  // Case does not matter, and U is coloured as T for nucleotides but gets the plain grey pair for
  // amino acids. A gap is black on white, unlike other characters without a colour of their own.
  const Case cases[] = {
      {'a', C::Rgb(0x3CC63C), C::Rgb(0x008000), C::Rgb(0xFFEE52), C::Rgb(0xC9BC04)},
      {'C', C::Rgb(0x55D7FF), C::Rgb(0x0000FF), C::Rgb(0xD3D385), C::Rgb(0x808000)},
      {'G', C::Rgb(0xB652F7), C::Rgb(0xFF00FF), C::Rgb(0xB652F7), C::Rgb(0xFF00FF)},
      {'T', C::Rgb(0xF46060), C::Rgb(0xFF0000), C::Rgb(0x3CC63C), C::Rgb(0x008000)},
      {'u', C::Rgb(0xF46060), C::Rgb(0xFF0000), C::Rgb(0xEFEFEF), grey},
      {'e', C::Rgb(0xEFEFEF), grey, C::Rgb(0xF46060), C::Rgb(0xFF0000)},
      {'H', C::Rgb(0xEFEFEF), grey, C::Rgb(0x61F8FF), C::Rgb(0x008080)},
      {'p', C::Rgb(0xEFEFEF), grey, C::Rgb(0x55D7FF), C::Rgb(0x0000FF)},
      {'W', C::Rgb(0xEFEFEF), grey, C::Rgb(0x3CC63C), C::Rgb(0x008000)},
      {'y', C::Rgb(0xEFEFEF), grey, C::Rgb(0xB9FF55), C::Rgb(0x00FF00)},
      {'-', C::Rgb(0xFFFFFF), C::Rgb(0x000000), C::Rgb(0xFFFFFF), C::Rgb(0x000000)},
      {'?', C::Rgb(0xEFEFEF), grey, C::Rgb(0xEFEFEF), grey},
      {'N', C::Rgb(0xEFEFEF), grey, C::Rgb(0x3CC63C), C::Rgb(0x008000)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, k.c));
    EXPECT_EQ(GetNucleotideBackColor(k.c), k.nucBack);
    EXPECT_EQ(GetNucleotideFontColor(k.c), k.nucFont);
    EXPECT_EQ(GetAminoAcidBackColor(k.c), k.aminoBack);
    EXPECT_EQ(GetAminoAcidFontColor(k.c), k.aminoFont);
  }

  // Export uses its own palette: H is 0x008080 here but 0x61F8FF as a grid background. U shares a
  // colour with N, Q, S, T and W, and ungrouped characters are white.
  const std::vector<std::pair<std::string, uint32_t>> exportGroups = {
      {"AFILMVafilmv", 0xFFFF00}, {"Cc", 0x808000}, {"DEde", 0xFF0000}, {"Gg", 0xFF00FF},
      {"Hh", 0x008080}, {"KPRkpr", 0x0000FF}, {"NQSTUWnqstuw", 0x008000}, {"Yy", 0x00FF00},
      {"BXZ-*? ", 0xFFFFFF}};
  for (const auto& [letters, rgb] : exportGroups)
    for (char c : letters) EXPECT_EQ(GetAminoAcidExportColor(c), C::Rgb(rgb)) << c;
}

}  // namespace
}  // namespace orva
