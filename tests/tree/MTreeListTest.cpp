/*
 * Exercises a list of trees that share one set of taxon names: which trees it accepts,
 * frequencies, names and labels, outgroup marks, and the session record of the whole list. The
 * first tree fixes the taxon count and the layout that later ones must match. Names belong to the
 * list and flags to each tree, so lookups by name go through the taxon index into the trees.
 * Sample builds a list with known contents, and ListRecord and ReadListRecord pass it through
 * memory. The damage tests compute byte offsets from Sample's exact texts, so changing those texts
 * means changing the offsets.
 */
#include "tree/MTreeList.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

std::unique_ptr<TTreeData> Tree(int n, bool bLen) { return std::make_unique<TTreeData>(n, bLen, false, false); }

// Taxon count and flags come from the trees, not from the names: two names without a tree still
// mean 0 taxa, and the name search finds nothing.
TEST(TTreeList, EmptyListReportsNothing) {
  TTreeList list;
  list.OTUNames = {"A", "B"};
  EXPECT_EQ(list.NoOfOTUs(), 0);
  EXPECT_FALSE(list.isBLen());
  EXPECT_FALSE(list.isSE());
  EXPECT_FALSE(list.isStats());
  EXPECT_EQ(list.IndexOfOtuName("A"), -1);
  list.MaxStats = 0;
  EXPECT_FALSE(list.isStats()) << "no trees";
}

// Add and Insert take the pointer by reference and empty it only on success. They return the
// tree's index, or -1 when the taxon count or the presence of lengths differs from the trees
// already held.
TEST(TTreeList, AddRefusesTreesThatDoNotFit) {
  TTreeList list;
  auto first = Tree(4, false);
  EXPECT_EQ(list.Add(first), 0);
  EXPECT_FALSE(first);
  auto withLengths = Tree(4, true);
  EXPECT_EQ(list.Add(withLengths), -1);
  EXPECT_TRUE(withLengths) << "a refused tree stays with the caller";
  auto bigger = Tree(5, false);
  EXPECT_EQ(list.Insert(0, bigger), -1);
  auto fits = Tree(4, false);
  fits->Value = 7;
  EXPECT_EQ(list.Insert(0, fits), 0);
  EXPECT_EQ(list.Items(0)->Value, 7);
  EXPECT_EQ(list.NoOfTrees(), 2);
  // Out-of-range indices are harmless: with two trees, Delete(5) does nothing and ExtractTree(-1)
  // returns null.
  list.Delete(5);
  EXPECT_EQ(list.ExtractTree(-1), nullptr);
  auto out = list.ExtractTree(0);
  EXPECT_EQ(out->Value, 7);
  EXPECT_EQ(list.NoOfTrees(), 1);
  // MaxStats doubles as the support flag once there is a tree: 0 turns supports on, and -1 means
  // none.
  list.MaxStats = 0;
  EXPECT_TRUE(list.isStats());
  list.SetisStats(false);
  EXPECT_EQ(list.MaxStats, -1);
  // The change reaches the trees already in the list, not just later ones.
  list.SetisBLen(true);
  EXPECT_TRUE(list.Items(0)->isBLen());
}

TEST(TTreeList, FrequenciesNamesAndLabels) {
  TTreeList list;
  auto a = Tree(3, false), b = Tree(3, false);
  a->Freq = 1;
  b->Freq = 3;
  list.Add(a);
  list.Add(b);
  // Frequencies are scaled to the requested total: 1 and 3 sum to 4, so they become 0.25 and 0.75.
  list.SetTotalFrequency(1);
  EXPECT_DOUBLE_EQ(list.Items(0)->Freq, 0.25);
  EXPECT_DOUBLE_EQ(list.Items(1)->Freq, 0.75);
  list.Items(0)->Freq = list.Items(1)->Freq = 0;
  list.SetTotalFrequency(2);
  EXPECT_DOUBLE_EQ(list.Items(1)->Freq, 1.0) << "a zero total is shared out equally";

  list.OTUNames = {"Homo sapiens", "Pan"};
  // Setting name 5 grows the list of names to six and leaves the gap blank; reading past the end
  // also gives an empty name.
  list.SetOTUName(5, "F");
  EXPECT_EQ(list.OTUNames.size(), 6u);
  EXPECT_EQ(list.OTUName(3), "");
  EXPECT_EQ(list.OTUName(9), "");
  EXPECT_EQ(list.IndexOfOtuName("PAN"), 1);
  EXPECT_EQ(list.IndexOfOtuName("F"), -1) << "beyond the tree's taxa";
  // Labels grow the same way, so label 0 exists but is empty, and the search ignores case.
  list.SetInternalNodeLabel(1, "clade");
  EXPECT_EQ(list.InternalNodeLabel(0), "");
  EXPECT_EQ(list.IndexOfInternalNodeLabel("CLADE"), 1);
  EXPECT_TRUE(list.HasInternalNodeLabels());
  EXPECT_TRUE(TTreeList::HasGeneDupOrSpeciationTag("(A,B)[Speciation];"));

  list.OTUNames = {"Homo sapiens", "Pan", "Gorilla"};
  // Underscores become spaces in both arguments, so "Homo_sapiens" finds the taxon and the stored
  // species is "Human x".
  list.SetSpeciesName("Human_x", "Homo_sapiens");
  EXPECT_EQ(list.SpeciesName(0), "Human x");
  EXPECT_THROW(list.SetSpeciesName("x", "Nobody"), EOrvaError);
  EXPECT_TRUE(list.GetOtuToSpeciesMap().empty()) << "counts differ";
  list.SetSpeciesNames({"h", "p", "g"});
  EXPECT_EQ(list.GetOtuToSpeciesMap(), (std::vector<std::string>{"Homo sapiens=h", "Pan=p", "Gorilla=g"}));
  // The question is whether a taxon of this list is absent from the given names, ignoring case:
  // Gorilla is, until it is added.
  EXPECT_TRUE(list.HasOtuNotInList({"homo sapiens", "pan"}));
  EXPECT_FALSE(list.HasOtuNotInList({"homo sapiens", "pan", "GORILLA"}));
}

TEST(TTreeList, Outgroup) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A,B),(C,D));((A,C),(B,D));", nullptr));
  // Matching ignores case, and the marks go into both trees: tree 1 also counts two. Index 2 is
  // past the end and counts 0.
  list.SetOutgroupMembers({"a", "D"});
  EXPECT_EQ(list.GetNoOfOutgroupMembers(1), 2);
  EXPECT_EQ(list.GetNoOfOutgroupMembers(2), 0);
  TOutgroupNameValuePairArray pairs;
  list.GetOutgroupNameValuePairs(0, pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_TRUE(pairs[0].Value);
  EXPECT_FALSE(pairs[1].Value);
  EXPECT_EQ(pairs[3].Name, "D");
  try {
    // B is found and marked before X fails, so the exception does not undo earlier marks.
    list.SetOutgroupMembers({"B", "X"});
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "otu name not found in tree list");
  }
  EXPECT_TRUE(list.Items(0)->IsOutgroupMember(1)) << "taxa marked before the unknown name stay";
  // The single-name call reports an unknown taxon with false instead of throwing.
  EXPECT_FALSE(list.SetOutgroupMemberByName("Y"));
  list.ClearOutgroup();
  EXPECT_EQ(list.GetNoOfOutgroupMembers(0), 0);
  // The answer comes from the first tree, where A and B form internal 0; in the second they meet
  // only at the root.
  EXPECT_EQ(list.FindMrcaOfNames("A", "B"), 0);
  int a = -1, b = -1;
  EXPECT_TRUE(list.GetTwoExtantTaxa(2, a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
}

std::string ListRecord(const TTreeList& list) {
  std::ostringstream out;
  TBinaryWriter w(out);
  list.WriteToFile(w);
  return out.str();
}

void ReadListRecord(TTreeList& list, const std::string& bytes, int version) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  list.ReadFromFile(r, version);
}

void Sample(TTreeList& list) {
  // The supports sit on the internal nodes; 90 belongs to (A,B), which is node 4 in the first
  // tree. Both trees have lengths and supports, so they fit in one list.
  EXPECT_TRUE(list.ImportFromNewick("((A:0.1,B:0.2)90:0.3,(C:0.4,D:0.5)70:0.6);((A:1,C:1)50:1,(B:1,D:1)20:2);", nullptr));
  list.Information = {"Tree from a test", "second line"};
  list.ValueName = "LogL";
  list.FreqName = "Frequency";
  list.Items(1)->Value = -123.5;
  // The empty species names matter: they must survive the round trip and keep their places.
  list.SetSpeciesNames({"hs", "", "gg", ""});
  list.Items(0)->SetIsOutgroupMember(3, true);
}

TEST(TTreeList, SessionRecordRoundTrip) {
  TTreeList list;
  Sample(list);
  // The writer always writes the newest layout (older versions are covered with the tree record).
  for (int version : {701}) {
    TTreeList back;
    ReadListRecord(back, ListRecord(list), version);
    ASSERT_EQ(back.NoOfTrees(), 2) << version;
    EXPECT_EQ(back.OTUNames, list.OTUNames);
    EXPECT_EQ(back.Information, list.Information);
    EXPECT_EQ(back.ValueName, "LogL");
    EXPECT_EQ(back.StatsName, "Unknown");
    EXPECT_TRUE(back.isRooted);
    EXPECT_TRUE(back.isStats());
    EXPECT_EQ(back.MaxStats, list.MaxStats);
    EXPECT_EQ(back.Items(1)->Value, -123.5);
    EXPECT_TRUE(back.Items(1)->IsSameTree(*list.Items(1)));
    EXPECT_EQ(back.Items(0)->Stats(4), 90);
    ASSERT_NE(back.SpeciesNames(), nullptr);
    EXPECT_EQ(*back.SpeciesNames(), (std::vector<std::string>{"hs", "", "gg", ""}));
  }
  TTreeList back;
  ReadListRecord(back, ListRecord(list), 701);
  EXPECT_TRUE(back.Items(0)->IsOutgroupMember(3));

  // A list with names but no trees keeps its names, although its taxon count is 0.
  TTreeList names;
  names.OTUNames = {"x", "y", "z"};
  TTreeList namesBack;
  ReadListRecord(namesBack, ListRecord(names), 701);
  EXPECT_EQ(namesBack.NoOfTrees(), 0);
  EXPECT_EQ(namesBack.OTUNames, names.OTUNames);
}

TEST(TTreeList, DamagedRecordsAreRefused) {
  // Collects the messages shown while reading, so it has to stay alive through all the reads
  // below.
  testing::FakeUserDialogs dialogs;
  TTreeList sample;
  Sample(sample);
  const std::string bytes = ListRecord(sample);
  // Every truncation before the species names is refused; inside them the loss is reported.
  const std::size_t species = bytes.size() - (4 + 4 + 2 + 4 + 4 + 2 + 4);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TTreeList back;
    if (cut < species) {
      EXPECT_THROW(ReadListRecord(back, bytes.substr(0, cut), 701), EOrvaError) << cut;
    } else {
      EXPECT_NO_THROW(ReadListRecord(back, bytes.substr(0, cut), 701));
    }
  }
  ASSERT_FALSE(dialogs.Shown.empty());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(dialogs.Shown.back().Text.rfind("Oh no! An error occurred: ", 0), 0u);

  auto patched = [&](std::size_t at, std::int32_t value) {
    std::string b = bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return b;
  };
  // Offsets: 8 reserved, information text, 16 reserved, four captions, flags, MaxStats.
  const std::size_t info = 8;
  // A 4-byte length and 28 bytes of text: 16 and 11 characters with one separator between the
  // lines.
  const std::size_t infoLen = 4 + 28;
  std::size_t at = info + infoLen + 16;
  // Each caption is a 4-byte length and its characters; the empty third one is its length alone.
  at += 4 + 9 + 4 + 4 + 4 + 0 + 4 + 7;  // "Frequency", "LogL", "", "Unknown"
  // Skips 4 bytes of flags and the 8-byte MaxStats to reach the tree count; the taxon count
  // follows 4 bytes later.
  const std::size_t trees = at + 4 + 8;
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"text longer than allowed", patched(info, 8192)},
      {"text beyond the end", patched(info, 4000)},
      {"huge tree count", patched(trees, 0x7fffffff)},
      {"negative tree count", patched(trees, -1)},
      {"huge taxon count", patched(trees + 4, 0x40000000)},
      {"trees of one taxon", patched(trees + 4, 1)},
  };
  // The expected type matters: a huge count has to end in EOrvaError, so a failed allocation would
  // not pass. One taxon is refused here, although the tree's constructor would raise it to 2.
  for (const TCase& c : cases) {
    TTreeList back;
    EXPECT_THROW(ReadListRecord(back, c.Bytes, 701), EOrvaError) << c.Name;
  }
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

// A list whose second tree has no standard errors (the RelTime result beside its source tree)
// is written in the first tree's layout and reads back whole.
TEST(TreeListRecordLayout, TreesWithAndWithoutStandardErrorsReadBack) {
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6);((A:1,C:1):1,(B:1,D:1):2);", nullptr));
  // Only the first tree gets standard errors; the assertion below makes sure the two layouts
  // really differ.
  list.Items(0)->SetisSE(true);
  list.Items(0)->SetSE(0, 0.25);
  ASSERT_FALSE(list.Items(1)->isSE());
  const std::string bytes = ListRecord(list);
  TTreeList back;
  ReadListRecord(back, bytes, 1001);
  ASSERT_EQ(back.NoOfTrees(), 2);
  EXPECT_DOUBLE_EQ(back.Items(0)->SE(0), 0.25);
  // Node 5 of the second tree is (B,D) with length 2. If the two records differed in layout, the
  // second tree would be read from the wrong offset.
  EXPECT_DOUBLE_EQ(back.Items(1)->BLen(5), list.Items(1)->BLen(5));
  // Writing the result again must give the same bytes, which also covers the fields not compared
  // one by one.
  EXPECT_EQ(ListRecord(back), bytes);
}

}  // namespace
}  // namespace orva
