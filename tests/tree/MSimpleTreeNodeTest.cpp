#include "tree/MSimpleTreeNode.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

// ((0,1)3,2)4 as linked nodes.
TSimpleTreeNodeArray ThreeTaxa() {
  TSimpleTreeNodeArray a;
  for (int i = 0; i < 5; ++i) {
    a.push_back(std::make_unique<TSimpleTreeNode>());
    a[i]->Index = i;
    a[i]->IsOTU = i < 3;
  }
  auto link = [&](int parent, int d1, int d2) {
    a[parent]->Des1 = a[d1].get();
    a[parent]->Des2 = a[d2].get();
    a[d1]->Ancestor = a[d2]->Ancestor = a[parent].get();
  };
  link(3, 0, 1);
  link(4, 3, 2);
  return a;
}

TEST(TSimpleTreeNode, SpeciesNamesAndDistanceLists) {
  TSimpleTreeNode node;
  EXPECT_EQ(node.Depth, -1);
  EXPECT_EQ(node.AuxNumber, -1);
  node.SetSpeciesName("Homo Sapiens");
  EXPECT_EQ(node.SpeciesName(), "homo sapiens");
  EXPECT_FALSE(node.HasPatristicDistances());
  node.SetHasPatristicDistances(true);
  EXPECT_FALSE(node.HasPatristicDistances()) << "an empty list";
  node.PatristicDistances()->Add(std::make_unique<TPatristicDist>());
  EXPECT_TRUE(node.HasPatristicDistances());
  EXPECT_EQ(node.PatristicDistances()->Items(0)->Distance, -1);
  node.SetHasPatristicDistances(false);
  EXPECT_EQ(node.PatristicDistances(), nullptr);
}

TEST(TSimpleTreeNode, CopyPointsIntoTheTargetArray) {
  TSimpleTreeNodeArray source = ThreeTaxa();
  source[0]->Name = "A";
  source[0]->SetSpeciesName("Mus");
  source[0]->AuxList = {"b", "A"};
  source[0]->AuxTexts[6] = "seven";
  source[0]->BLen = 0.5;
  source[0]->IsOutgroup = true;
  source[3]->SetHasPatristicDistances(true);
  for (int k = 0; k < 2; ++k) {
    auto d = std::make_unique<TPatristicDist>();
    d->TaxonA = k;
    d->TaxonB = 2;
    d->Distance = 1.5 + k;
    d->Name = "d" + std::to_string(k);
    source[3]->PatristicDistances()->Add(std::move(d));
  }
  source[3]->PatristicDistances()->IntValue = 4;

  TSimpleTreeNodeArray target;
  for (int i = 0; i < 5; ++i) target.push_back(std::make_unique<TSimpleTreeNode>());
  target[0]->BLen = 9;
  CopySimpleTreeNodes(target, source);

  for (int i = 0; i < 5; ++i) {
    for (const TSimpleTreeNode* link : {target[i]->Ancestor, target[i]->Des1, target[i]->Des2}) {
      if (!link) continue;
      bool inside = false;
      for (const auto& t : target) inside = inside || t.get() == link;
      EXPECT_TRUE(inside) << "node " << i;
    }
  }
  EXPECT_EQ(target[0]->Ancestor, target[3].get());
  EXPECT_EQ(target[4]->Des1, target[3].get());
  EXPECT_EQ(target[4]->Ancestor, nullptr);
  EXPECT_EQ(target[0]->Des1, nullptr);
  EXPECT_EQ(target[0]->Name, "A");
  EXPECT_EQ(target[0]->SpeciesName(), "mus");
  EXPECT_EQ(target[0]->AuxList, source[0]->AuxList);
  EXPECT_EQ(target[0]->AuxTexts[6], "seven");
  EXPECT_EQ(target[0]->BLen, 9) << "lengths are not copied";
  EXPECT_FALSE(target[0]->IsOutgroup);
  EXPECT_EQ(target[1]->PatristicDistances(), nullptr);
  const TPatristicDistances* copied = target[3]->PatristicDistances();
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->Count(), 2);
  EXPECT_EQ(copied->IntValue, 4);
  EXPECT_NE(copied->Items(1), source[3]->PatristicDistances()->Items(1));
  EXPECT_EQ(copied->Items(1)->Distance, 2.5);
  EXPECT_EQ(copied->Items(1)->Name, "d1");
}

}  // namespace
}  // namespace orva
