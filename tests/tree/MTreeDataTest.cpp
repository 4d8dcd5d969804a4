/*
 * Exercises a single binary tree held in flat arrays: sizes and flags, root and ancestor searches,
 * comparison, adding and removing taxa, and the binary session record. Nodes share one numbering:
 * with N taxa, 0..N-1 are the taxa and N+i is internal node i, while the root and ancestor
 * searches return the internal index i. Branch arrays cover nodes 0..2N-3, because the root has no
 * branch. Trees are built by hand in FourTaxa or imported from Newick text by Read; Record and
 * ReadRecord pass them through bytes in memory.
 */
#include "tree/MTreeData.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

// ((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6); as the reader numbers it: internal 0 = (A,B),
// 1 = (C,D), 2 = root.
std::unique_ptr<TTreeData> FourTaxa() {
  // The flags turn branch lengths on and leave standard errors and supports off. With 4 taxa,
  // internal 0 is node 4 and internal 1 is node 5, so the root's children are {4, 5}.
  auto t = std::make_unique<TTreeData>(4, true, false, false);
  t->NodeArray()[0] = {0, 1};
  t->NodeArray()[1] = {2, 3};
  t->NodeArray()[2] = {4, 5};
  // Lengths go by node number: the four tips first, then 0.3 for node 4 and 0.6 for node 5. Node 6
  // is the root and gets none.
  const double len[] = {0.1, 0.2, 0.4, 0.5, 0.3, 0.6};
  for (int i = 0; i < 6; ++i) t->SetBLen(i, len[i]);
  return t;
}

// A tree read from Newick text (rooted as written).
std::unique_ptr<TTreeData> Read(const std::string& newick) {
  TTreeList list;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(list.ImportFromNewick(newick, nullptr)) << newick;
  return list.ExtractTree(0);
}

TEST(TTreeData, CreateClampsSizeAndZeroFills) {
  // Sizes below two are raised to 2, which gives N-1 = 1 internal node and 2N-2 = 2 branches.
  for (int n : {-3, 0, 1}) {
    TTreeData t(n, true, true, true);
    EXPECT_EQ(t.NoOfOTUs(), 2);
    EXPECT_EQ(t.NodeArray().size(), 1u);
    EXPECT_EQ(t.BLenArray().size(), 2u);
    EXPECT_EQ(t.SEArray().size(), 2u);
  }
  TTreeData t(5, false, false, false);
  EXPECT_FALSE(t.isBLen());
  EXPECT_EQ(t.StatsArray().size(), 8u);
  EXPECT_EQ(t.SBL(), 0.0);
  EXPECT_THROW(t.SetBLen(0, 1.0), EOrvaError);
  // The catch alone would pass quietly if nothing were thrown; the EXPECT_THROW above is what
  // demands the exception.
  try {
    t.SetBLen(0, 1.0);
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Error: Attempting to set BLen when BLen = nil.");
  }
}

TEST(TTreeData, SetNoOfOTUsKeepsContentsOrIgnores) {
  auto t = FourTaxa();
  // The current size and sizes below 2 are ignored here, whereas the constructor raises small
  // sizes to 2.
  for (int v : {4, 1, 0, -1}) {
    t->SetNoOfOTUs(v);
    EXPECT_EQ(t->NoOfOTUs(), 4);
    EXPECT_DOUBLE_EQ(t->BLen(5), 0.6);
  }
  // Growing to 6 taxa gives 2*6-2 = 10 branches. Old values keep their index, and the flag of node
  // 10, the last of the 11 nodes, starts clear.
  t->SetNoOfOTUs(6);
  EXPECT_EQ(t->BLenArray().size(), 10u);
  EXPECT_DOUBLE_EQ(t->BLen(5), 0.6);
  EXPECT_FALSE(t->IsGeneDupEvent(10));
}

TEST(TTreeData, PropertySettersAndCounts) {
  auto t = FourTaxa();
  t->SetisStats(true);
  t->SetStats(4, 80);
  t->SetisStats(true);  // same value keeps the supports
  EXPECT_EQ(t->Stats(4), 80);
  t->SetisStats(false);  // a change clears them
  EXPECT_EQ(t->Stats(4), 0);
  // Supports cover nodes 0..5, so -1 and the root's number 6 read as 0 instead of failing.
  EXPECT_EQ(t->Stats(-1), 0);
  EXPECT_EQ(t->Stats(6), 0);
  EXPECT_EQ(t->GetNoOfOutgroupMembers(), 0);
  t->SetIsOutgroupMember(0, true);
  EXPECT_EQ(t->GetNoOfOutgroupMembers(), 1);
  t->SetIsGeneDupEvent(6, true);
  t->SetIsSpeciationEvent(4, true);
  t->SetIsSpeciationEvent(5, true);
  EXPECT_EQ(t->GetNoOfGeneDups(), 1);
  EXPECT_EQ(t->GetNoOfSpeciations(), 2);
  EXPECT_NEAR(t->SBL(), 2.1, 1e-12);
  // 8*3 + 8*3 + 16*3 (lengths) + 2*7 + 4 + 16*3 + 49
  EXPECT_EQ(t->GetMemorySize(), 24 + 24 + 48 + 14 + 4 + 48 + 49);
  // Without lengths, reading gives 0, while writing one throws.
  t->SetisBLen(false);
  EXPECT_EQ(t->BLen(0), 0);
  // The 7s are a marker: a refused index (3, when the internal nodes are 0..2) must leave the
  // caller's node untouched.
  TInternalNode keep{7, 7};
  EXPECT_FALSE(t->Node(3, keep));
  EXPECT_EQ(keep.des1, 7);
  EXPECT_TRUE(t->Node(2, keep));
  EXPECT_EQ(keep.des1, 4);
}

TEST(TTreeData, AssignAndClone) {
  auto t = FourTaxa();
  t->Value = 3.5;
  t->SetDataCoverage(1, 0.75);
  t->SetIsOutgroupMember(2, true);
  auto c = t->Clone();
  EXPECT_TRUE(c->IsSameTree(*t));
  EXPECT_EQ(c->Value, 3.5);
  EXPECT_EQ(c->DataCoverage(1), 0.75);
  EXPECT_TRUE(c->IsOutgroupMember(2));
  // Trees of different size are not copied: Assign reports false and keeps the 5 taxa, and
  // AssignDataCoverage leaves the target's value at 0 instead of 0.75.
  TTreeData other(5, false, false, false);
  EXPECT_FALSE(other.Assign(*t));
  EXPECT_EQ(other.NoOfOTUs(), 5);
  other.AssignDataCoverage(*t);
  EXPECT_EQ(other.DataCoverage(1), 0);
}

TEST(TTreeData, GetRootIndexFindsUnreferencedNode) {
  auto t = FourTaxa();
  EXPECT_EQ(t->GetRootIndex(), 2);
  // With 3 taxa, internal 0 is node 3 and internal 1 is node 4. Each is the other's child, so no
  // node is left unreferenced to be the root.
  TTreeData cyc(3, false, false, false);
  cyc.NodeArray()[0] = {0, 4};
  cyc.NodeArray()[1] = {3, 2};
  EXPECT_EQ(cyc.GetRootIndex(), -1);
  EXPECT_EQ(cyc.FindMrca(0, 2), 1);  // the walks are bounded, so a cycle cannot hang them
}

TEST(TTreeData, FindMrca) {
  // ((A,B),(C,D)) with internal 0=(A,B) node 4, 1=(C,D) node 5, root 2 node 6.
  auto t = FourTaxa();
  // A and B are node numbers, but Expected is an internal index: taxa 3 and 2 meet in internal 1,
  // which is node 5. Node 7 is one past the root, so it gives -1, as a negative number does.
  struct TCase {
    int A, B, Expected;
  } cases[] = {
      {0, 1, 0}, {1, 0, 0}, {0, 2, 2}, {3, 2, 1}, {0, 0, 0},  // a taxon with itself: its parent
      {4, 4, 0},                                              // an internal node with itself
      {4, 0, 0}, {0, 4, 0},                                   // ancestor and descendant
      {6, 0, 2}, {3, 6, 2}, {6, 6, 2},                        // the root
      {5, 4, 2}, {-1, 0, -1}, {0, 7, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(t->FindMrca(c.A, c.B), c.Expected) << c.A << "," << c.B;
}

TEST(TTreeData, GetTwoExtantTaxa) {
  auto t = FourTaxa();
  int a = -1, b = -1;
  // From the root, one taxon comes from each side: A (0) from the first child and D (3) from the
  // second.
  EXPECT_TRUE(t->GetTwoExtantTaxa(2, a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
  EXPECT_FALSE(t->GetTwoExtantTaxa(-1, a, b));
  EXPECT_FALSE(t->GetTwoExtantTaxa(3, a, b));
}

TEST(TTreeData, IsSameTree) {
  auto base = FourTaxa();
  // The two branches at the root count as one: 0.5 + 0.4 equals 0.3 + 0.6, so moving length
  // between them keeps the tree the same, but 0.31 + 0.6 does not. Lengths have a small tolerance,
  // between 1e-13 and 1e-11 here, and are left out when one tree has none.
  struct TCase {
    const char* Name;
    void (*Change)(TTreeData&);
    bool Same;
  } cases[] = {
      {"clone", [](TTreeData&) {}, true},
      {"children swapped", [](TTreeData& t) { t.NodeArray()[1] = {3, 2}; }, true},
      {"length moved between root branches", [](TTreeData& t) { t.SetBLen(4, 0.5); t.SetBLen(5, 0.4); }, true},
      {"tiny change", [](TTreeData& t) { t.SetBLen(0, 0.1 + 1e-13); }, true},
      {"terminal length", [](TTreeData& t) { t.SetBLen(0, 0.1 + 1e-11); }, false},
      {"root sum", [](TTreeData& t) { t.SetBLen(4, 0.31); }, false},
      {"topology", [](TTreeData& t) { t.NodeArray()[0] = {0, 2}; t.NodeArray()[1] = {1, 3}; }, false},
      {"no lengths", [](TTreeData& t) { t.SetisBLen(false); }, true},
  };
  for (const TCase& c : cases) {
    auto t = base->Clone();
    c.Change(*t);
    EXPECT_EQ(t->IsSameTree(*base), c.Same) << c.Name;
  }
  EXPECT_FALSE(TTreeData(5, false, false, false).IsSameTree(*base));
}

TEST(TTreeData, InsertThenRemoveRestoresTheTree) {
  const char* trees[] = {
      "((A:0.1,B:0.2):0.3,(C:0.4,D:0.5):0.6);",
      "(((A:1,B:2):3,C:4):5,(D:6,(E:7,F:8):9):10);",
      "((((A:1,B:2):3,C:4):5,D:6):7,E:8);",
  };
  for (const char* text : trees) {
    auto base = Read(text);
    base->SetisSE(true);
    // Each branch gets a different error, so a value that ends up on the wrong branch after the
    // round trip shows.
    for (int i = 0; i < 2 * base->NoOfOTUs() - 2; ++i) base->SetSE(i, 0.01 * (i + 1));
    base->SetIsGeneDupEvent(base->NoOfOTUs(), true);
    const int n = base->NoOfOTUs();
    // Positions run over all nodes up to the root, 2n-2, where the insertion puts a new root above
    // the old one.
    for (int at = 0; at < 2 * n - 1; ++at) {
      auto t = base->Clone();
      t->InsertOTU(at);
      ASSERT_EQ(t->NoOfOTUs(), n + 1);
      EXPECT_EQ(t->GetRootIndex(), n - 1) << text << " at " << at;  // the root stays last
      EXPECT_EQ(t->BLen(n), 0.0);                                   // the new taxon's branch
      int a = -1, b = -1;
      // The new taxon gets number n, which moves the internal nodes up by one. FindMrca of a taxon
      // with itself yields its parent, the node just created.
      ASSERT_TRUE(t->GetTwoExtantTaxa(t->FindMrca(n, n), a, b));
      EXPECT_EQ(b, n);  // the new taxon hangs from the new internal node
      t->RemoveOTU(n);
      EXPECT_TRUE(t->IsSameTree(*base)) << text << " at " << at;
      // The root has no branch, so there is no standard error to compare when the insertion was
      // made there.
      if (at < 2 * n - 2) {
        EXPECT_NEAR(t->SE(at), base->SE(at), 1e-12);
      }
      EXPECT_TRUE(t->IsGeneDupEvent(n)) << "flags move with their nodes";
    }
  }
}

TEST(TTreeData, RemoveOTUBesideTheRootPromotesTheSibling) {
  // (((A,B),C),D): removing D, whose parent is the root, makes ((A,B),C) the root.
  auto t = Read("(((A:1,B:2):3,C:4):5,D:6);");
  // The old root goes together with D, and the length 5 goes too, since the promoted node has no
  // branch.
  t->RemoveOTU(3);
  ASSERT_EQ(t->NoOfOTUs(), 3);
  EXPECT_EQ(t->GetRootIndex(), 1);
  auto expected = Read("((A:1,B:2):3,C:4);");
  EXPECT_TRUE(t->IsSameTree(*expected));
  // And removing a taxon inside adds the parent's length to the sibling.
  auto u = Read("(((A:1,B:2):3,C:4):5,D:6);");
  // B's own 2 plus the 3 of the vanished parent gives 5.
  u->RemoveOTU(0);
  auto v = Read("((B:5,C:4):5,D:6);");
  EXPECT_TRUE(u->IsSameTree(*v));
  // A tree of two taxa cannot shrink further, so the removal is ignored.
  TTreeData two(2, true, false, false);
  two.NodeArray()[0] = {0, 1};
  two.RemoveOTU(0);
  EXPECT_EQ(two.NoOfOTUs(), 2);
}

std::string Record(const TTreeData& t) {
  std::ostringstream out;
  TBinaryWriter w(out);
  t.WriteToFile(w);
  return out.str();
}

// The target must already have the size and flags that fit the record; the callers choose them to
// match the bytes and version.
void ReadRecord(TTreeData& t, const std::string& bytes, int version) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  t.ReadFromFile(r, version);
}

TEST(TTreeData, SessionRecordRoundTripsAndVersions) {
  auto t = FourTaxa();
  t->SetisStats(true);
  t->SetStats(4, 90);
  t->Freq = 0.5;
  t->SetDataCoverage(0, 0.25);
  t->SetIsGeneDupEvent(4, true);
  t->SetIsOutgroupMember(3, true);
  const std::string bytes = Record(*t);
  // In order: 24 leading bytes, three nodes of two 32-bit children, six lengths, six supports, a
  // count with three coverages, a count with two flags for each of 7 nodes, and a count with four
  // outgroup flags.
  EXPECT_EQ(bytes.size(), 24u + 24 + 48 + 48 + 4 + 24 + 4 + 14 + 4 + 4);

  TTreeData back(4, true, false, true);
  ReadRecord(back, bytes, 701);
  EXPECT_TRUE(back.IsSameTree(*t));
  EXPECT_EQ(back.Stats(4), 90);
  EXPECT_EQ(back.Freq, 0.5);
  EXPECT_EQ(back.DataCoverage(0), 0.25);
  EXPECT_TRUE(back.IsGeneDupEvent(4));
  EXPECT_TRUE(back.IsOutgroupMember(3));

  // Older versions: no supports at 400 unless flagged, no flags before 606 / 701.
  std::string v400 = bytes.substr(0, 24 + 24 + 48);
  TTreeData old(4, true, false, false);
  ReadRecord(old, v400, 400);
  EXPECT_EQ(old.Stats(4), 0);
  TTreeData v605(4, true, false, true);
  ReadRecord(v605, bytes.substr(0, 24 + 24 + 48 + 48), 605);
  EXPECT_EQ(v605.Stats(4), 90);
  EXPECT_FALSE(v605.IsGeneDupEvent(4));
  TTreeData v700(4, true, false, true);
  // The last 8 bytes are the outgroup count and its four flags, which a version 700 record does
  // not have.
  ReadRecord(v700, bytes.substr(0, bytes.size() - 8), 700);
  EXPECT_TRUE(v700.IsGeneDupEvent(4));
  EXPECT_FALSE(v700.IsOutgroupMember(3));
}

TEST(TTreeData, DamagedRecordsAreRefused) {
  auto t = FourTaxa();
  const std::string bytes = Record(*t);
  // Each shorter prefix has to fail, including one cut exactly between two fields.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TTreeData back(4, true, false, false);
    EXPECT_THROW(ReadRecord(back, bytes.substr(0, cut), 701), EOrvaError) << cut;
  }
  // Overwrites one 32-bit integer, low byte first, and leaves the rest of the record valid, so
  // that each case fails for its own reason.
  auto patched = [&](std::size_t at, std::int32_t value) {
    std::string b = bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return b;
  };
  // Offset of the coverage count. The supports take their 48 bytes although this tree has its
  // support flag off.
  const std::size_t c1 = 24 + 24 + 48 + 48;
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"coverage count above N-1", patched(c1, 4)},
      {"coverage count huge", patched(c1, 0x7fffffff)},
      {"flag count above 2N-1", patched(c1 + 4 + 24, 8)},
      {"node out of range", patched(24, 7)},
      {"negative node", patched(28, -1)},
  };
  for (const TCase& c : cases) {
    TTreeData back(4, true, false, false);
    EXPECT_THROW(ReadRecord(back, c.Bytes, 701), EOrvaError) << c.Name;
  }
  TTreeData zero(4, true, false, false);
  // A negative coverage count reads as zero. The three coverages are therefore cut out, so that
  // the flag count follows the patched count directly.
  EXPECT_NO_THROW(ReadRecord(zero, patched(c1, -5).substr(0, c1 + 4) + bytes.substr(c1 + 4 + 24), 701));
}

}  // namespace
}  // namespace orva
