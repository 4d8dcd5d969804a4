#include "tree/MGroupInfo.h"

#include <gtest/gtest.h>

#include "tests/core/ExpectError.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using orva::testing::RaisesMessage;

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
  EXPECT_FALSE(info.IsOutgroup(40));
  EXPECT_TRUE(RaisesMessage([&] { info.SetGroupNames({}); }, "Cannot set group names from empty list"));
}

TEST(TGroupInfo, RecordsWithoutATreeList) {
  std::vector<TGroupTaxon> records = {{"Homo sapiens", "", false}, {"Pan", "Chimps", false}, {"Pongo", "", false}};
  TGroupInfo info;
  info.SetOtuInfos(&records);
  EXPECT_EQ(info.NumTaxa(), 3);
  info.SetGroupNames({"homo_sapiens=Humans", "Nobody=outgroup", "Pongo=Outgroup"});
  EXPECT_EQ(records[0].GroupName, "Humans");
  EXPECT_TRUE(records[2].IsOutgroup);
  EXPECT_EQ(info.GetGroupLines().size(), 3U) << "a line for a name no record has stays";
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
  copy.Assign(withTrees);
  ASSERT_NE(copy.TreeList(), nullptr);
  EXPECT_NE(copy.TreeList(), list.get()) << "a copy of the trees, not the same list";
  EXPECT_EQ(copy.OtuInfos(), &four);
}

}  // namespace
}  // namespace orva
