/*
 * Tests the taxon collection: group numbering, sorting, selection queries, name lookup, slot
 * errors and the binary block of a distance session. Most tests build a collection from short
 * specifications, run one operation on it and compare the resulting order as a single string. The
 * collection owns its taxa, and the helpers only lend out raw pointers. Display order comes from
 * global explorer states, which a test must unset again before its local state objects disappear.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "data/IExplorerDisplayState.h"
#include "data/MLongintList.h"
#include "data/MOtuInfo.h"

namespace orva {
namespace {

struct TTaxon {
  std::string Name, Group;
  bool Used = true, Hidden = false, Outgroup = false;
};

// The collection is sized first because SetOtu fills existing slots. Id records the input
// position, which stays with a taxon when sorting moves it to another slot.
std::unique_ptr<TAllOtuInfo> MakeTaxa(const std::vector<TTaxon>& taxa) {
  auto all = std::make_unique<TAllOtuInfo>();
  all->SetNoOfOtus(static_cast<int>(taxa.size()));
  for (size_t i = 0; i < taxa.size(); ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = static_cast<int>(i);
    o->Name = taxa[i].Name;
    o->GroupName = taxa[i].Group;
    o->IsUsed = taxa[i].Used;
    o->IsHidden = taxa[i].Hidden;
    o->IsOutgroup = taxa[i].Outgroup;
    all->SetOtu(static_cast<int>(i), std::move(o));
  }
  return all;
}

// The pointers are borrowed and stay valid only as long as the collection keeps its taxa.
std::vector<TOtuInfo*> AllOf(const TAllOtuInfo& all) {
  std::vector<TOtuInfo*> list;
  for (int i = 0; i < all.NoOfOtus(); ++i) list.push_back(all.Otu(i));
  return list;
}

// Dereferences every slot, so the collection must be completely filled.
std::string Order(const TAllOtuInfo& all) {
  std::string r;
  for (const TOtuInfo* o : AllOf(all)) r += (r.empty() ? "" : " ") + o->Name;
  return r;
}

TEST(TAllOtuInfo, GroupCountsAndNumbers) {
  struct Case {
    std::vector<std::string> groups;
    int distinct;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {{"A", "a", "B"}, 3, {0, 0, 1}},        // case-sensitive count, case-blind numbers
      {{"A", "", "B"}, 2, {0, -1, -1}},       // numbering stops at the first taxon without group
      {{"A", "a", "A"}, 2, {0, 0, 0}},
      {{"B", "A", "B", "C"}, 3, {0, 1, 0, 2}},  // order of first appearance
      {{"", "A"}, 1, {-1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<TTaxon> taxa;
    for (const std::string& g : c.groups) taxa.push_back({"t", g});
    auto all = MakeTaxa(taxa);
    const auto list = AllOf(*all);
    EXPECT_EQ(CountDistinctGroups(list), c.distinct);
    // The preset 7 is neither a group number nor the -1 for no group, so an entry that
    // AssignGroupIndices fails to write shows up.
    std::vector<int> numbers(list.size(), 7);
    AssignGroupIndices(list, numbers);
    EXPECT_EQ(numbers, c.numbers);
  }
}

// Groups compare without case, so a/A and c/A tie and keep their input order even in the
// descending sort: n b a c. A taxon without group comes last in ascending order and first in
// descending order.
TEST(TAllOtuInfo, Sorts) {
  struct Case {
    void (TAllOtuInfo::*sort)();
    std::string expected;
  };
  // name/group: b/B, n/(none), a/A, c/A
  const Case cases[] = {
      {&TAllOtuInfo::SortByGroupAsc, "a c b n"},
      {&TAllOtuInfo::SortByGroupDesc, "n b a c"},
      {&TAllOtuInfo::SortByGroupThenName, "a c b n"},
      {&TAllOtuInfo::SortByNameAsc, "a b c n"},
      {&TAllOtuInfo::SortByNameDesc, "n c b a"},
  };
  for (const Case& c : cases) {
    auto all = MakeTaxa({{"b", "B"}, {"n", ""}, {"A", "a"}, {"c", "A"}});
    all->Otu(2)->Name = "a";
    (all.get()->*c.sort)();
    EXPECT_EQ(Order(*all), c.expected);
    // Run on the already sorted collection, this shows that the input order can be recovered after
    // any of the sorts in the table.
    all->SortByInputOrder();
    EXPECT_EQ(Order(*all), "b n a c");
  }
}

TEST(TAllOtuInfo, SortByDisplayOrderPrefersTheSequenceExplorer) {
  auto all = MakeTaxa({{"x", ""}, {"y", ""}, {"z", ""}});
  all->SortByDisplayOrder();  // no explorer: unchanged
  EXPECT_EQ(Order(*all), "x y z");
  TPlainDistDisplayState dist;
  // Entry i is the display position of the taxon with Id i, not a list of taxa: x goes to 1, y to
  // 2 and z to 0, which gives z x y.
  dist.DisplayOrder = {1, 2, 0};
  SetDistDisplayState(&dist);
  all->SortByDisplayOrder();
  EXPECT_EQ(Order(*all), "z x y");
  TPlainSeqDisplayState seq;
  // The collection now stands as z x y, yet the positions still belong to the Ids: x 2, y 1, z 0
  // gives z y x. Reading them by current slot would give y x z. The distance state is still set,
  // so this also proves which explorer wins.
  seq.DisplayOrder = {2, 1, 0};
  SetSeqDisplayState(&seq);
  all->SortByDisplayOrder();
  EXPECT_EQ(Order(*all), "z y x");
  // Both states are locals of this test; leaving the global pointers set would let later tests
  // read destroyed objects.
  SetSeqDisplayState(nullptr);
  SetDistDisplayState(nullptr);
}

TEST(TAllOtuInfo, SelectionQueries) {
  auto all = MakeTaxa({{"Homo_Sapiens", "g", true, false, false},
                       {"hidden", "", true, true, false},
                       {"out", "g", false, false, true},
                       {"free", "", true, false, false}});
  TLongintList indices;
  // The index query leaves out hidden taxa and so finds slots 0 and 3, while NoOfUsedOtus below
  // counts the hidden one as well and gives 3. Without a list to fill, the result is 0.
  EXPECT_EQ(all->GetUsedOtuIndices(&indices), 2);
  EXPECT_EQ(indices.Values(), (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(all->GetUsedOtuIndices(nullptr), 0);
  EXPECT_EQ(all->NoOfUsedOtus(), 3);
  std::vector<TOtuInfo*> used;
  // With true, taxa without a group are left out too, which removes "free" and leaves one taxon.
  all->GetUsedOtuInfos(used, true);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0]->Name, "Homo_Sapiens");
  EXPECT_TRUE(all->HasOutgroupMembers());
  EXPECT_FALSE(all->HasUsedOutgroupMembers());
  EXPECT_EQ(all->GetOtuInfoByName("homo_sapiens"), all->Otu(0));
  EXPECT_EQ(all->GetOtuInfoByName("nobody"), nullptr);
  all->Move(3, 0);
  EXPECT_EQ(Order(*all), "free Homo_Sapiens hidden out");
  EXPECT_FALSE(TAllOtuInfo().HasOutgroupMembers());
}

TEST(TAllOtuInfo, NamesOutsideAsciiFoldOnlyAsciiLetters) {
  auto all = MakeTaxa({{"Müller", ""}, {"Øster", ""}});
  // Lookup ignores case byte by byte for ASCII letters only. The bytes of 'ü' are equal on both
  // sides here, so the name is found.
  EXPECT_EQ(all->GetOtuInfoByName("MüLLER"), all->Otu(0));
  EXPECT_EQ(all->GetOtuInfoByName("MÜLLER"), nullptr);  // 'ü' and 'Ü' are different bytes
  EXPECT_EQ(all->GetOtuInfoByName("øster"), nullptr);
  // Names read from files are cleaned before they become taxa: letters outside ASCII stay, so
  // "Müller" and "Möller" remain two taxa.
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"Müller", "Müller"}, {"Möller", "Möller"}, {"Øster_x", "Øster x"}, {"日本", "日本"}}) {
    std::string name = c.in;
    CleanTaxonName(name);
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(TAllOtuInfo, ErrorsOfSlotsAndSize) {
  TAllOtuInfo all;
  // The size can be set once; the second call below must raise an error instead of resizing.
  all.SetNoOfOtus(2);
  try {
    all.SetNoOfOtus(3);
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Memory error in TAllOtuInfo.SetNoOfOtus");
  }
  try {
    all.Otu(2);
    ADD_FAILURE();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Out of Bounds.");
  }
  EXPECT_THROW(all.Otu(-1), EOrvaError);
  // A slot inside the range that was never filled gives null, unlike an index outside it, which
  // throws.
  EXPECT_EQ(all.Otu(1), nullptr);
}

TEST(TAllOtuInfo, DistanceSessionBlockRoundTrip) {
  auto all = MakeTaxa({{"a", "G1"}, {"b", ""}, {"c", "G2"}});
  all->Otu(1)->IsUsed = false;
  all->Otu(2)->SpeciesName = "sp";
  std::vector<std::vector<double>> rows = {{0, 0.5, 1.25}, {0.5, 0, 2}, {1.25, 2, 0}};
  // Data is an untyped pointer to the taxon's row of distances. The rows vector has to stay alive
  // and unchanged until WriteToFile has run.
  for (int i = 0; i < 3; ++i) all->Otu(i)->Data = rows[i].data();
  std::stringstream file;
  all->WriteToFile(file, 0);
  const std::string bytes = file.str();

  std::stringstream in(bytes);
  TAllOtuInfo back;
  back.ReadFromFile(in, 0, 1001);
  ASSERT_EQ(back.NoOfOtus(), 3);
  EXPECT_EQ(back.Otu(0)->GroupName, "G1");
  EXPECT_EQ(back.Otu(1)->GroupName, "");
  EXPECT_EQ(back.Otu(2)->SpeciesName, "sp");
  EXPECT_FALSE(back.Otu(1)->IsUsed);
  EXPECT_EQ(back.Otu(2)->Id, 2);
  EXPECT_DOUBLE_EQ(static_cast<const double*>(back.Otu(2)->Data)[1], 2.0);
  // The reader must consume exactly the block that was written, or whatever follows it in a
  // session file would be read from the wrong place.
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
  // A truncated block is an error, not a partly read collection handed on.
  std::stringstream cut(bytes.substr(0, bytes.size() - 5));
  TAllOtuInfo broken;
  EXPECT_THROW(broken.ReadFromFile(cut, 0, 1001), EOrvaError);
}

}  // namespace
}  // namespace orva
