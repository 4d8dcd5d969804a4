/*
 * Checks that group lines of the form name=group, outgroup flags, taxon records and trees stay in
 * step in TGroupInfo. Groups come in from a file, from a list of lines or from caller-owned
 * records, and the tests read them back through tree flags, record fields and the lines written
 * out. A tree list is optional: with records alone, the record's position serves as the taxon
 * index. TGroupInfo works on the lists and records through plain pointers, so the tests keep both
 * alive while it is in use.
 */
#include "tree/MGroupInfo.h"

#include <gtest/gtest.h>

#include "tests/core/ExpectError.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using orva::testing::RaisesMessage;

// The first tree fixes the numbering behind the flag vectors below: Homo sapiens 0, Pan 1, Gorilla
// 2, Pongo 3. The second tree pairs the taxa differently, so flags that followed text position
// instead of taxon would disagree.
std::unique_ptr<TTreeList> FourTaxaList() {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick("((Homo_sapiens,Pan),(Gorilla,Pongo));((Homo_sapiens,Gorilla),(Pan,Pongo));", nullptr));
  return list;
}

std::vector<bool> Flags(const TTreeList& list, int tree) {
  std::vector<bool> flags;
  for (int i = 0; i < list.NoOfOTUs(); ++i) flags.push_back(list.Items(tree)->IsOutgroupMember(i));
  return flags;
}

TEST(TGroupInfo, GroupsFileCases) {
  struct TCase {
    std::string Text;
    std::vector<bool> Outgroup;  // in every tree after the load
    std::string Error;
  };
  // A load stops at the first line it cannot match and keeps what came before. With Chimp or the
  // blank line Pongo stays flagged, and the Pan line behind the blank one has no effect.
  const std::vector<TCase> cases = {
      {"Pongo=outgroup\nGorilla=Apes\n", {false, false, false, true}, ""},
      {"pongo=Outgroup\r\nHomo sapiens=OUTGROUP\r\n", {true, false, false, true}, ""},  // case, cleaned names
      {"Pongo=outgroup\nChimp=outgroup\n", {false, false, false, true}, "invalid taxon name in groups file"},
      {"Pongo=outgroup\n\nPan=outgroup\n", {false, false, false, true}, "invalid taxon name in groups file"},
      {"Pongo outgroup\n", {false, false, false, false}, "invalid taxon name in groups file"},
  };
  for (const TCase& c : cases) {
    orva::testing::ScratchFolder folder;
    const std::string file = folder.Write("groups.txt", c.Text);
    auto list = FourTaxaList();
    list->SetIsOutgroupMember(1, true);  // cleared by the load
    TGroupInfo info(list.get());
    if (c.Error.empty())
      info.LoadFromFile(file);
    else
      EXPECT_TRUE(RaisesMessage([&] { info.LoadFromFile(file); }, c.Error)) << c.Text;
    EXPECT_EQ(Flags(*list, 0), c.Outgroup) << c.Text;
    EXPECT_EQ(Flags(*list, 1), c.Outgroup) << c.Text;
  }
  TGroupInfo none;
  EXPECT_THROW(none.LoadFromFile("groups.txt"), EOrvaError) << "no tree list to mark";
}

TEST(TGroupInfo, GroupLinesFollowTheOutgroupFlags) {
  auto list = FourTaxaList();
  TGroupInfo info(list.get());
  info.SetGroupNames({"Gorilla=outgroup", "Pan=Chimps"});
  EXPECT_TRUE(info.IsOutgroup(2));
  info.SetIsOutgroup(3, true);   // no line yet: appended
  info.SetIsOutgroup(2, false);  // its only group was the outgroup: line dropped
  EXPECT_EQ(info.GetGroupLines(), (TStringList{"Pan=Chimps", "Pongo=outgroup"}));
  EXPECT_EQ(info.GetOutgroupFlags(), (std::vector<bool>{false, false, false, true}));
  // An index past the four taxa answers false instead of raising.
  EXPECT_FALSE(info.IsOutgroup(40));
  EXPECT_TRUE(RaisesMessage([&] { info.SetGroupNames({}); }, "Cannot set group names from empty list"));
}

TEST(TGroupInfo, RecordsWithoutATreeList) {
  std::vector<TGroupTaxon> records = {{"Homo sapiens", "", false}, {"Pan", "Chimps", false}, {"Pongo", "", false}};
  TGroupInfo info;
  info.SetOtuInfos(&records);
  EXPECT_EQ(info.NumTaxa(), 3);
  // Names match without regard to case and with an underscore taken for a blank, so homo_sapiens
  // finds "Homo sapiens".
  info.SetGroupNames({"homo_sapiens=Humans", "Nobody=outgroup", "Pongo=Outgroup"});
  EXPECT_EQ(records[0].GroupName, "Humans");
  EXPECT_TRUE(records[2].IsOutgroup);
  EXPECT_EQ(info.GetGroupLines().size(), 3U) << "a line for a name no record has stays";
  // The new outgroup replaces the old one: Pan's group Chimps is overwritten, and Pongo loses both
  // its flag and its group name.
  info.SetOutgroupTaxa({"Pan"});
  EXPECT_EQ(records[1].GroupName, "outgroup");
  EXPECT_FALSE(records[2].IsOutgroup);
  EXPECT_EQ(records[2].GroupName, "");
  EXPECT_FALSE(info.IsOutgroup(3));

  auto list = FourTaxaList();
  TGroupInfo withTrees(list.get());
  std::vector<TGroupTaxon> four = {{"Homo sapiens", "", false}, {"Pan", "", true}, {"Gorilla", "", false}, {"Pongo", "", true}};
  withTrees.SetOtuInfos(&four);
  withTrees.ApplyOutgroupToTreeList();
  EXPECT_EQ(Flags(*list, 1), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(withTrees.GetGroupLines(), (TStringList{"Pan=outgroup", "Pongo=outgroup"}));
  EXPECT_THROW(withTrees.SetOutgroupTaxa({"Chimp"}), EOrvaError);

  TGroupInfo copy;
  // Trees are duplicated but the record pointer is shared, so the copy too depends on four staying
  // alive.
  copy.Assign(withTrees);
  ASSERT_NE(copy.TreeList(), nullptr);
  EXPECT_NE(copy.TreeList(), list.get()) << "a copy of the trees, not the same list";
  EXPECT_EQ(copy.OtuInfos(), &four);
}

// Data names keep their letters outside ASCII; group lines, outgroups, species and trees find
// them as they are, and a name that lost those letters (an older file) finds the one it came from.
TEST(TGroupInfo, NamesOutsideAsciiFindTheirTaxa) {
  const std::string mueller = "M\xC3\xBCller", moeller = "M\xC3\xB6ller", panda = "\xE7\x86\x8A\xE7\x8C\xAB";
  std::vector<TGroupTaxon> records = {{mueller, "", false}, {moeller, "", false}, {panda, "", false}};
  TGroupInfo info;
  info.SetOtuInfos(&records);
  // M_ller could stand for either of the first two names. Moeller keeps the group from its exact
  // line, and the ASCII form goes to mueller.
  info.SetGroupNames({moeller + "=Gr\xC3\xBCppe", "M_ller=Old", panda + "=outgroup"});
  EXPECT_EQ(records[0].GroupName, "Old");
  EXPECT_EQ(records[1].GroupName, "Gr\xC3\xBCppe");
  EXPECT_TRUE(records[2].IsOutgroup);

  const std::vector<std::string> data{mueller, moeller, panda, "Pan"};
  TTreeList list;
  ASSERT_TRUE(list.ImportFromNewick("((" + moeller + ",Pan),(M_ller," + panda + "));", &data));
  EXPECT_EQ(list.OTUNames, data) << "a tree written from names cleaned to ASCII";
  TTreeList other;
  EXPECT_FALSE(other.ImportFromNewick("((M\xC3\xA4ller,Pan),(" + moeller + "," + panda + "));", &data))
      << "a name with other letters is another taxon";

  testing::ScratchFolder scratch;
  TGroupInfo withTrees(&list);
  withTrees.LoadFromFile(scratch.Write("groups.txt", moeller + "=outgroup\n"));
  EXPECT_EQ(Flags(list, 0), (std::vector<bool>{false, true, false, false}));
  withTrees.SetOutgroupTaxa({panda});
  EXPECT_EQ(Flags(list, 0), (std::vector<bool>{false, false, true, false}));

  // The literal is split because a hex escape takes in as many hex digits as follow: unsplit, the
  // c of "cies" would join \xAB.
  list.SetSpeciesName("Sp\xC3\xAB" "cies_x", "m_ller");
  EXPECT_EQ(list.SpeciesName(0), "Sp\xC3\xAB" "cies x");
  TOutgroupNameValuePairArray pairs;
  list.GetOutgroupNameValuePairs(0, pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[1].Name, moeller);
  EXPECT_TRUE(pairs[2].Value);
}

}  // namespace
}  // namespace orva
