#include "fileio/MLexDist.h"

#include <gtest/gtest.h>

#include "core/OrvaConsts.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

TEST(TLexDist, LowerAndUpperTrianglesGiveTheSameMatrix) {
  TLexDist lower, upper;
  ASSERT_EQ(testing::ReadFixture(lower, "dist_lower.orv").Message, "");
  ASSERT_EQ(testing::ReadFixture(upper, "dist_upper.orv").Message, "");
  EXPECT_EQ(lower.DataFormat(), snLowerMatrix);
  EXPECT_EQ(upper.DataFormat(), snUpperMatrix);
  const double X = kInvalidDistance;
  const double expected[4][4] = {{0, 0.1, 0.2, X}, {0.1, 0, 0.3, X}, {0.2, 0.3, 0, 0.6}, {X, X, 0.6, 0}};
  for (const TLexDist* r : {&lower, &upper}) {
    ASSERT_EQ(r->NoOfOtus(), 4);
    EXPECT_EQ(r->GetOtuName(1), "b");
    EXPECT_EQ(r->GetGroupName(1), "g1");
    EXPECT_EQ(r->GetGroupName(0), "");
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(r->GetDistance(i, j), expected[i][j]) << i << "," << j;
  }
}

TEST(TLexDist, ValuesAndNames) {
  struct Case {
    std::vector<std::string> Lines;
    double D20;  // distance of taxa 2 and 0
    std::string Error;
  };
  const std::string head = "#orva !Title t; !Format datatype=distance;";
  const Case cases[] = {
      // a stray ";" where a value is expected counts as missing, and reading goes on
      {{head, "#a #b #c", "1 ; 2"}, kInvalidDistance, ""},
      {{head, "#a #b #c", "1 [comment] 0.25 2"}, 0.25, ""},
      {{head, "#a #b #c", "1 -0.5 2"}, kInvalidDistance, ""},
      // a word of "-", "." and digits that is no number
      {{head, "#a #b #c", "1 1-2 2"}, 0, "Expecting a distance value, but found :1-2"},
      {{head, "#a #b #Alpha #alpha", "1 2 3 4 5 6"}, 0, "ORVA has detected duplicate taxa labels."},
      // a "!" command in the header of a distance file ends it; its word is consumed
      {{"#orva !Title t; !Format datatype=distance; !Foo", "#a #b #c", "1 2 3"}, 2, ""},
  };
  for (const Case& c : cases) {
    TLexDist r;
    const auto o = testing::ReadLines(r, c.Lines);
    if (!c.Error.empty()) {
      EXPECT_EQ(o.Message.rfind(c.Error, 0), 0u) << o.Message;
      continue;
    }
    ASSERT_EQ(o.Message, "") << c.Lines[2];
    EXPECT_DOUBLE_EQ(r.GetDistance(2, 0), c.D20) << c.Lines[2];
    EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), c.D20) << c.Lines[2];
  }
}

TEST(TLexDist, LayoutSetByTheCaller) {
  TLexDist r;
  const auto o = testing::ReadWith(r, [](TLexDist& l) {
        testing::UseBuiltInKeywords(l);
        l.LoadFromStrings({"#orva !Title t;", "#a #b #c", "1 2 3"});
      }, [](TLexDist& l) { l.SetDataFormat(snUpperMatrix); });
  ASSERT_EQ(o.Message, "");
  EXPECT_DOUBLE_EQ(r.GetDistance(1, 2), 3);
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), 2);

  TLexDist column;
  const auto refused = testing::ReadWith(column, [](TLexDist& l) {
        testing::UseBuiltInKeywords(l);
        l.LoadFromStrings({"#orva !Title t;", "#a #b #c", "1 2 3"});
      }, [](TLexDist& l) { l.SetDataFormat(snColumn); });
  EXPECT_EQ(refused.Message.rfind("The column layout of distance data is not supported.", 0), 0u);
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST(TLexDist, NevrixModeExchangesFirstAndLastTaxon) {
  IsNevrixMode = true;
  TLexDist r;
  const auto o = testing::ReadFixture(r, "dist_lower.orv");
  IsNevrixMode = false;
  ASSERT_EQ(o.Message, "");
  EXPECT_EQ(r.GetOtuName(0), "d");
  EXPECT_EQ(r.GetOtuName(3), "a");
  EXPECT_EQ(r.GetGroupName(1), "g1");
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 2), 0.6);  // was d-c
  EXPECT_DOUBLE_EQ(r.GetDistance(3, 2), 0.2);  // was a-c
  EXPECT_DOUBLE_EQ(r.GetDistance(1, 3), 0.1);  // was b-a
  EXPECT_DOUBLE_EQ(r.GetDistance(0, 3), kInvalidDistance);
}

}  // namespace
}  // namespace orva
