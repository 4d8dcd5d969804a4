// The input-data dialog's checks and the lookup of genetic codes by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MCodeTables.h"
#include "dispatch/MInputDataSymbols.h"

namespace orva {
namespace {

TEST(InputDataSymbols, ValidSymbols) {
  // Case matters: upper-case N passes while A, C, G and T are refused, yet their lower-case forms
  // are allowed.
  for (char c : std::string("-.?EFIJLNOPQXZabcdghkmnrstuvwyz")) EXPECT_TRUE(IsValidInputSymbol(c)) << c;
  for (char c : std::string("ABCDGHKMRSTUVWY019 ,;*#")) EXPECT_FALSE(IsValidInputSymbol(c)) << c;
  // Tested apart from the loop, since a string built from a literal ends before its null
  // character.
  EXPECT_FALSE(IsValidInputSymbol('\0'));
}

struct TSymbolCase {
  TSnTokenCode Type;
  std::string Gap, Missing, Identical;
  std::string Message;  // empty: accepted
};

// Each failed check overwrites the message of the one before. With A, A and a dot, the invalid gap
// symbol is found as well, but the later comparison of the three symbols is what the user reads.
TEST(InputDataSymbols, OkChecksInOrder) {
  const std::vector<TSymbolCase> cases = {
      {snNucleotide, "-", "?", ".", ""},
      {snNucleotide, "N", "?", ".", ""},
      {snNucleotide, "A", "?", ".", "Invalid alignment gap symbol: A"},
      {snNucleotide, "a", "?", ".", ""},
      {snNucleotide, "-", "-", ".", "Three symbols must be different: -,-,."},
      {snProtein, "-", " ?", ".", "Invalid Missing data symbol:  ?"},
      // only the last failure is told
      {snNucleotide, "A", "C", "G", "Invalid identical symbol: G"},
      {snNucleotide, "A", "A", ".", "Three symbols must be different: A,A,."},
      {snNucleotide, " ", "?", ".", "Please provide a gap symbol"},
      {snNucleotide, "-", "", ".", "Please provide a missing data symbol"},
      {snProtein, "-", "?", "  ", "Please provide an identical data symbol"},
      {snDistance, "", "", "", ""},
      {snNoToken, "A", "A", "A", ""},
  };
  for (const TSymbolCase& c : cases) {
    // Starts empty for each case, so an accepted input must also leave the message untouched.
    std::string message;
    const bool ok = CheckInputDataOptions(c.Type, c.Gap, c.Missing, c.Identical, message);
    EXPECT_EQ(ok, c.Message.empty()) << c.Gap << c.Missing << c.Identical;
    EXPECT_EQ(message, c.Message);
  }
}

TEST(InputDataSymbols, RowsOfTheDataTypeList) {
  EXPECT_EQ(InputDataTypeOfRow(0, false), snNucleotide);
  EXPECT_EQ(InputDataTypeOfRow(1, true), snProtein);
  EXPECT_EQ(InputDataTypeOfRow(2, false), snDistance);
  // The flag only changes this row: the third entry means distances without it and no type with
  // it. A negative row gives no type either.
  EXPECT_EQ(InputDataTypeOfRow(2, true), snNoToken);
  EXPECT_EQ(InputDataTypeOfRow(-1, false), snNoToken);
}

TEST(CodeTableLookup, NamesMatchTrimmedWithBlanksAsUnderscoresIgnoringCase) {
  // Names are paired with 64-letter tables, one letter per codon; the filler letter tells which
  // entry was returned.
  const std::vector<TCodeTableEntry> entries = {
      {"Standard", std::string(64, 'S')},
      {"Vertebrate Mitochondrial", std::string(64, 'V')},
      {"Short", "FF"},
  };
  for (const char* name : {"Vertebrate Mitochondrial", "vertebrate_mitochondrial", " Vertebrate Mitochondrial ",
                           "VERTEBRATE_Mitochondrial"}) {
    std::string found, table;
    ASSERT_TRUE(FindCodeTableIn(entries, name, found, table)) << name;
    EXPECT_EQ(found, "Vertebrate Mitochondrial");
    EXPECT_EQ(table, std::string(64, 'V'));
  }
  // Preset values show that a failed lookup leaves the caller's name as it was.
  std::string found = "kept", table = "kept";
  EXPECT_FALSE(FindCodeTableIn(entries, "xyz", found, table));
  // Each blank stands for one underscore, so two blanks in a row do not match the single one in
  // the entry.
  EXPECT_FALSE(FindCodeTableIn(entries, "Vertebrate  Mitochondrial", found, table));
  EXPECT_FALSE(FindCodeTableIn(entries, "short", found, table));  // not 64 letters
  EXPECT_EQ(found, "kept");
}

}  // namespace
}  // namespace orva
