/*
 * Checks how the taxa of a tree are paired with the names of the active data: automatically, by
 * closest guess and by hand. A fake host keeps the data name mapped to each taxon, while the
 * matcher keeps the opposite direction, data name to taxon, in ActiveNames; the two must agree, so
 * several tests read both. Data names and tree names are set before matching runs, and manual
 * mapping or pruning starts from its result.
 */
#include "tree/MTreeNameMatch.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"

namespace orva {
namespace {

// Names and mapped names of a tree's OTUs, as the edit box keeps them.
class FakeNameHost final : public ITreeNameHost {
 public:
  // Names has to stay declared before Mapped: members are initialised in declaration order, and
  // Mapped takes its length from Names after the move.
  explicit FakeNameHost(TStringList names) : Names(std::move(names)), Mapped(Names.size()) {}
  int NoOfOTUs() const override { return static_cast<int>(Names.size()); }
  std::string OTUName(int otu) const override { return Names[static_cast<std::size_t>(otu)]; }
  std::string MappedName(int otu) const override { return Mapped[static_cast<std::size_t>(otu)]; }
  void SetMappedName(int otu, const std::string& name, bool silent) override {
    Mapped[static_cast<std::size_t>(otu)] = name;
    if (!silent) ++Recorded;
  }
  bool RemoveOTU(int otu) override {
    // Refuses to go below two taxa. A removal shifts every later OTU down by one, so a caller
    // walking upwards must look at the same index again.
    if (Names.size() <= 2) return false;
    Names.erase(Names.begin() + otu);
    Mapped.erase(Mapped.begin() + otu);
    return true;
  }
  TStringList Names, Mapped;
  int Recorded = 0;
};

TTreeNameMatcher Matched(FakeNameHost& host, const TStringList& data, std::vector<std::string>* waits = nullptr) {
  TTreeNameMatcher m;
  // The callback keeps the pointer and travels with the returned matcher, so the vector has to
  // outlive it.
  if (waits) m.OnWaitText = [waits](const std::string& t) { waits->push_back(t); };
  m.SetActiveDataNames(data);
  m.SetTreeNames(host.Names);
  m.MatchTreeToActiveDataNames(host);
  return m;
}

TEST(TreeNameMatch, NamesDifferingByCaseBlanksAndPunctuationMatch) {
  struct Case {
    const char* Data;
    const char* Tree;
    bool Matched;
  };
  // The key drops blanks and punctuation and ignores case: "Mus musculus (BALB/c)" and
  // "mus_musculus_BALBc" both come to "musmusculusbalbc". "a=b" gives "ab", which is not "a", and
  // "---" leaves an empty key that matches nothing, not even the same text.
  const Case cases[] = {
      {"Homo sapiens", "Homo_sapiens", true}, {"abc", "ABC", true},  {"Mus musculus (BALB/c)", "mus_musculus_BALBc", true},
      {"a", "a=b", false},                    {"---", "---", false}, {"Gorilla", "Gorila", false},
  };
  for (const Case& c : cases) {
    FakeNameHost host({c.Tree, "Other1", "Other2"});
    const TTreeNameMatcher m = Matched(host, {c.Data, "Zz"});
    EXPECT_EQ(m.ActiveNames.Values(c.Data), c.Matched ? c.Tree : "") << c.Data;
    EXPECT_EQ(host.Mapped[0], c.Matched ? c.Data : kUnmappedName) << c.Data;
    EXPECT_EQ(host.Mapped[1], kUnmappedName);
    EXPECT_FALSE(m.AllActiveNamesMatched());
  }
}

// Letters outside ASCII are letters of the key: "Müller" and "Möller" are two taxa, each finding its
// own data name (they once both became "Mller": "Duplicate names found").
TEST(TreeNameMatch, LettersOutsideAsciiKeepNamesApart) {
  FakeNameHost host({"M\xC3\xB6ller", "M\xC3\xBCller", "\xCE\xB1_beta", "Pan"});
  const TTreeNameMatcher m = Matched(host, {"M\xC3\xBCller", "M\xC3\xB6ller", "\xCE\xB1 beta", "Pan"});
  EXPECT_TRUE(m.AllActiveNamesMatched());
  // The data list has the two names in the other order, so pairing by position instead of by key
  // would fail here.
  EXPECT_EQ(host.Mapped, (TStringList{"M\xC3\xB6ller", "M\xC3\xBCller", "\xCE\xB1 beta", "Pan"}));
  EXPECT_EQ(AlphanumericOnly("M\xC3\xBCller-1"), "M\xC3\xBCller1");
  // A data name with no letter of the tree's taxon stays unmatched.
  FakeNameHost other({"M\xC3\xA4ller", "Pan", "Gorilla"});
  const TTreeNameMatcher n = Matched(other, {"M\xC3\xBCller", "Pan"});
  EXPECT_EQ(other.Mapped[0], kUnmappedName);
}

// Data names an older reader cleaned to ASCII find the one taxon that cleans to them; a name two
// taxa clean to stays unmatched.
TEST(TreeNameMatch, NamesCleanedToAsciiFindTheirOneTaxon) {
  FakeNameHost host({"Caf\xC3\xA9", "M\xC3\xBCller", "M\xC3\xB6ller", "Pan"});
  const TTreeNameMatcher m = Matched(host, {"Caf", "M ller", "Pan"});
  EXPECT_EQ(host.Mapped, (TStringList{"Caf", kUnmappedName, kUnmappedName, "Pan"}));
  EXPECT_EQ(m.ActiveNames.Values("Caf"), "Caf\xC3\xA9");
  EXPECT_EQ(m.ActiveNames.Values("M ller"), "");
}

TEST(TreeNameMatch, ErrorsOfTheAutomaticMatching) {
  FakeNameHost host({"Homo_sapiens", "Pan"});
  try {
    Matched(host, {"Pan", "Homo sapiens", "Homo sapiens"});
    FAIL() << "a data name twice was matched";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Duplicate names found: Homo sapiens");
  }
  FakeNameHost again({"Homo_sapiens", "Pan"});
  // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
  // exception; without the rethrow it would report that nothing was thrown.
  EXPECT_THROW(
      {
        try {
          Matched(again, {});
        } catch (const EOrvaError& e) {
          EXPECT_EQ(e.Message(), "Empty list of active data names");
          throw;
        }
      },
      EOrvaError);
}

TEST(TreeNameMatch, WaitTextsCountEveryFifthName) {
  FakeNameHost host({"a", "b", "c", "d", "e", "f", "g"});
  std::vector<std::string> waits;
  Matched(host, {"a", "b", "c", "d", "e", "f", "g"}, &waits);
  // Counting from zero, taxa 0 and 5 are announced, which read 1/7 and 6/7.
  EXPECT_EQ(waits, (std::vector<std::string>{"Removing non alphanumerics for matching", "Mapping Taxon 1/7",
                                             "Mapping Taxon 6/7", "Locating unmatched taxa"}));
}

TEST(TreeNameMatch, PruningDropsTaxaWithoutDataNames) {
  FakeNameHost host({"x1", "Pan", "x2", "Homo_sapiens", "Gorilla"});
  TTreeNameMatcher m = Matched(host, {"Homo sapiens", "Pan", "Gorilla", "Pongo"});
  // Five taxa are written but two are counted: the three matches go in silently.
  EXPECT_EQ(host.Recorded, 2);  // each "<unmapped>" is a recorded change
  m.CollectDroppedActiveNames();
  EXPECT_EQ(m.DroppedActiveNames, TStringList{"Pongo"});
  EXPECT_TRUE(m.RemoveUnmappedTaxa(host).empty());
  EXPECT_TRUE(m.Pruned);
  EXPECT_EQ(m.PrunedNames, (TStringList{"x1", "x2"}));
  EXPECT_EQ(host.Mapped, (TStringList{"Pan", "Homo sapiens", "Gorilla"}));
  EXPECT_EQ(m.TreeNames.Count(), 0);
}

TEST(TreeNameMatch, PruningStopsAtTwoTaxaAndNamesTheRest) {
  FakeNameHost host({"x1", "x2", "Pan"});
  TTreeNameMatcher m = Matched(host, {"Pan"});
  const TStringList left = m.RemoveUnmappedTaxa(host);
  // x1 goes first and leaves two taxa, so the host refuses x2, which comes back as the remainder.
  EXPECT_EQ(left, TStringList{"x2"});
  EXPECT_EQ(host.Names, (TStringList{"x2", "Pan"}));
  try {
    TTreeNameMatcher::CheckAllTaxaMapped(left);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("x2"), std::string::npos) << e.Message();
  }
}

TEST(TreeNameMatch, ManualMappingMovesTheTaxonBetweenDataNames) {
  FakeNameHost host({"T1", "T2", "T3"});
  TTreeNameMatcher m = Matched(host, {"D", "E", "T3"});
  m.MapActiveNameToTreeTaxon(host, "E", "T1");
  EXPECT_EQ(m.ActiveNames.Values("E"), "T1");
  m.MapActiveNameToTreeTaxon(host, "D", "T1");  // T1 is held by E
  EXPECT_EQ(m.ActiveNames.Values("E"), "");
  EXPECT_EQ(m.ActiveNames.Values("D"), "T1");
  EXPECT_EQ(host.Mapped, (TStringList{"D", kUnmappedName, "T3"}));
  m.MapActiveNameToTreeTaxon(host, "D", "T2");  // D's old taxon is let go
  EXPECT_EQ(host.Mapped, (TStringList{kUnmappedName, "D", "T3"}));
  // T1 and E are both free at this point, so a mapping made for an unknown partner would show in
  // the list below.
  m.MapActiveNameToTreeTaxon(host, "nobody", "T1");
  m.MapActiveNameToTreeTaxon(host, "E", "no such taxon");
  EXPECT_EQ(host.Mapped, (TStringList{kUnmappedName, "D", "T3"}));
  m.UnmapTreeTaxon(host, "T3");
  EXPECT_EQ(m.ActiveNames.Values("T3"), "");
  EXPECT_EQ(host.Mapped[2], kUnmappedName);
}

TEST(TreeNameMatch, ClosestNameGuessGivesEachDataNameOnce) {
  FakeNameHost host({"Gorila", "Gorilaa", "Pan"});
  // The guess has to be switched on before matching, and the helper above builds and runs its own
  // matcher, so the steps are written out here.
  TTreeNameMatcher m;
  m.GuessClosestNames = true;
  m.SetActiveDataNames({"Gorilla", "Pan"});
  m.SetTreeNames(host.Names);
  m.MatchTreeToActiveDataNames(host);
  // Both misspellings are one edit away from "Gorilla" (a missing letter, a replaced letter), yet
  // only the first taxon gets it and the second stays unmapped.
  EXPECT_EQ(host.Mapped, (TStringList{"Gorilla", kUnmappedName, "Pan"}));
  EXPECT_EQ(m.ActiveNames.Values("Gorilla"), "Gorila");
}

TEST(TreeNameMatch, PairsKeepNamesWholeAndTheFirstMatchWins) {
  TNamePairs p;
  p.Add("a=b", "x");
  p.Add("A=B", "y");
  // The "=" is part of the name, so "a" alone finds nothing. Lookups ignore case: "A=b" fits both
  // pairs and gives the first one's value, and SetValues overwrites that same pair.
  EXPECT_EQ(p.IndexOfName("a"), -1);
  EXPECT_EQ(p.Values("A=b"), "x");
  p.SetValues("a=B", "z");
  EXPECT_EQ(p.Value(0), "z");
  EXPECT_EQ(p.Value(1), "y");
}

}  // namespace
}  // namespace orva
