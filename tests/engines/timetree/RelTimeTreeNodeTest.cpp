/*
 * Checks the tree node of the relative-time engine together with the binary stream it is saved
 * through. Values enter a node through setters that reject non-finite numbers, branch rates are
 * derived from lengths and heights, and a node is written as a fixed-size record in which child
 * pointers become ids. The record test pins exact bytes, so a change of field order, width or
 * default shows up here. The last test feeds the reader hand-made extended values that a double
 * cannot hold.
 */
#include "engines/timetree/MRelTimeTreeNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {
namespace {

TEST(TRelTimeTreeNode, SettersRefuseNaNAndInfinityNamingFieldAndNode) {
  struct TCase {
    const char* Name;
    std::function<void(TRelTimeTreeNode&, double)> Set;
    std::function<double(const TRelTimeTreeNode&)> Get;
  };
  const TCase cases[] = {
      {"blen", &TRelTimeTreeNode::SetBlen, &TRelTimeTreeNode::blen},
      {"rate", &TRelTimeTreeNode::SetRate, &TRelTimeTreeNode::rate},
      {"height", &TRelTimeTreeNode::SetHeight, &TRelTimeTreeNode::height},
      {"vb", &TRelTimeTreeNode::SetVb, &TRelTimeTreeNode::vb},
      {"vr", &TRelTimeTreeNode::SetVr, &TRelTimeTreeNode::vr},
      {"maxh", &TRelTimeTreeNode::SetMaxh, &TRelTimeTreeNode::maxh},
      {"minh", &TRelTimeTreeNode::SetMinh, &TRelTimeTreeNode::minh},
      {"h0", &TRelTimeTreeNode::SetH0, &TRelTimeTreeNode::h0},
      {"ha0", &TRelTimeTreeNode::SetHa0, &TRelTimeTreeNode::ha0},
      {"Vh", &TRelTimeTreeNode::SetVh, &TRelTimeTreeNode::Vh},
      {"vh0", &TRelTimeTreeNode::SetVh0, &TRelTimeTreeNode::vh0},
      {"vh1", &TRelTimeTreeNode::SetVh1, &TRelTimeTreeNode::vh1},
      {"vh2", &TRelTimeTreeNode::SetVh2, &TRelTimeTreeNode::vh2},
      {"rtd0", &TRelTimeTreeNode::SetRtd0, &TRelTimeTreeNode::rtd0},
      {"rtd1", &TRelTimeTreeNode::SetRtd1, &TRelTimeTreeNode::rtd1},
      {"DataCoverage", &TRelTimeTreeNode::SetDataCoverage, &TRelTimeTreeNode::DataCoverage},
  };
  for (const TCase& c : cases) {
    TRelTimeTreeNode node(7);
    c.Set(node, 0.25);
    EXPECT_NO_THROW(c.Set(node, 0.25)) << c.Name;  // unchanged value
    // The rate setter words its error differently from the other setters, so the expected text
    // depends on the field name.
    const std::string what = std::string(c.Name) == "rate" ? " is not a valid number" : " is not a valid value";
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
      try {
        c.Set(node, bad);
        ADD_FAILURE() << c.Name << " accepted " << bad;
      } catch (const EOrvaError& e) {
        EXPECT_EQ(e.Message(), std::string(c.Name) + " for node 7" + what + " (probably division by zero)");
      }
      EXPECT_EQ(c.Get(node), 0.25) << c.Name;  // the field keeps its value
    }
  }
}

// The rate is length over height difference: 0.4 / (0.3 - 0.1) = 2. The zero-length rule wins over
// the root rule: the parent has no ancestor, yet gives 0 until it has a length and only then its
// stored rate.
TEST(TRelTimeTreeNode, BranchRateFromLengthsAndHeights) {
  TRelTimeTreeNode parent(2), child(0);
  child.anc = &parent;
  EXPECT_EQ(parent.GetBranchRate(), 0.0);  // zero length
  parent.SetBlen(0.5);
  EXPECT_EQ(parent.GetBranchRate(), 1.0);  // the root gives its stored rate
  parent.SetHeight(0.3);
  child.SetHeight(0.1);
  child.SetBlen(0.4);
  EXPECT_DOUBLE_EQ(child.GetBranchRate(), 2.0);
  child.SetHeight(0.3);
  EXPECT_EQ(child.GetBranchRate(), 0.0);  // equal heights: not infinity
  EXPECT_TRUE(TRelTimeTreeNode(1).IsLeaf());
  EXPECT_EQ(TRelTimeTreeNode(1).rate(), 1.0);
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes must be taken as unsigned, since a signed char from 0x80 up would shift to a
  // negative index into the digits.
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(TRelTimeTreeNode, SessionRecordGoldenBytesAndRoundTrip) {
  TRelTimeTreeNode leaf(3);
  leaf.SetBlen(1.0);
  leaf.SetHeight(-2.0);
  leaf.SetDataCoverage(0.5);
  leaf.size = 1;
  leaf.isOutgroup = true;
  std::stringstream s;
  TBinaryWriter w(s);
  leaf.WriteToFile(w);
  const std::string bytes = s.str();
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(TRelTimeTreeNode::kRecordSize));
  // Extended values take 10 little-endian bytes: 1.0 is the mantissa 0x8000000000000000 followed
  // by the exponent word 0x3fff, and -2 has the word 0xc000, the sign bit plus 0x4000. The whole
  // record is 18 extended values, one double, three integers, five flag bytes and two child ids:
  // 180 + 8 + 12 + 5 + 8 = 213 bytes.
  const std::string one = "0000000000000080ff3f";
  const std::string zero = "00000000000000000000";
  std::string expected = one + one /* rate */ + "000000000000008000c0" /* -2 */;
  for (int i = 0; i < 13; ++i) expected += zero;
  expected += "000000000000e03f";  // coverage as a double
  expected += zero + zero;
  expected += "03000000" "00000000" "01000000" "00" "00" "00" "00" "01" "ffffffff" "ffffffff";
  EXPECT_EQ(Hex(bytes), expected);

  TRelTimeTreeNode parent(9), other(4);
  parent.des1 = &leaf;
  parent.des2 = &other;
  parent.SetVh(1.0 / 3.0);
  parent.SetMinh(5e-320);  // a subnormal double stays exact
  std::stringstream s2;
  TBinaryWriter w2(s2);
  parent.WriteToFile(w2);
  s2.seekg(0);
  TBinaryReader r(s2);
  TRelTimeTreeNode back(0);
  back.ReadFromFile(r);
  EXPECT_EQ(back.NodeId, 9);
  EXPECT_EQ(back.Vh(), 1.0 / 3.0);
  EXPECT_EQ(back.minh(), 5e-320);
  // Reading restores the child ids but not the pointers, so a loader has to link the nodes itself
  // once they are all there.
  EXPECT_EQ(back.des1Id, 3);
  EXPECT_EQ(back.des2Id, 4);
  EXPECT_EQ(back.des1, nullptr);

  s.seekg(0);
  TBinaryReader r2(s);
  // Reading into the node used before shows that a leaf record overwrites the old ids 3 and 4 with
  // -1.
  back.ReadFromFile(r2);
  EXPECT_EQ(back.des1Id, -1);
  EXPECT_EQ(back.des2Id, -1);
  EXPECT_TRUE(back.isOutgroup);
  EXPECT_EQ(back.height(), -2.0);
}

TEST(TBinaryStream, ExtendedValuesRefuseNonFiniteAndOutOfRange) {
  std::stringstream s;
  TBinaryWriter w(s);
  EXPECT_THROW(w.WriteExtended(std::numeric_limits<double>::quiet_NaN()), EOrvaError);
  // The explicit length 10 is needed because the bytes contain zeros, at which a plain C string
  // would end.
  const std::string cases[] = {
      std::string("\0\0\0\0\0\0\0\x80\xff\x7f", 10),  // infinity
      std::string("\0\0\0\0\0\0\0\xc0\xff\x7f", 10),  // NaN
      std::string("\0\0\0\0\0\0\0\x80\xfe\x7f", 10),  // far beyond a double
  };
  for (const std::string& bytes : cases) {
    std::stringstream in(bytes);
    TBinaryReader r(in);
    EXPECT_THROW(r.ReadExtended("a value"), EOrvaError);
  }
  // 1 + 2^-60 rounds to 1; a tiny extended rounds to 0.
  std::stringstream near(std::string("\x10\0\0\0\0\0\0\x80\xff\x3f", 10) + std::string("\x01\0\0\0\0\0\0\x80\x01\0", 10));
  // Both values lose precision without an error: the first differs from 1 by less than half the
  // spacing of doubles there, the second lies far below the smallest subnormal.
  TBinaryReader r(near);
  EXPECT_EQ(r.ReadExtended("a value"), 1.0);
  EXPECT_EQ(r.ReadExtended("a value"), 0.0);
}

}  // namespace
}  // namespace orva
