// The numbers written on a tree without Qt: decimals by magnitude, labels that would fall on each
// other, the stride of a time axis' labels.
#include "ui/treedraw/MTreeLabelText.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace orva {
namespace {

TEST(TreeLabelText, DecimalsFollowTheMagnitude) {
  struct {
    double Value;
    int Significant, AtLeast, AtMost;
    const char* Text;
  } cases[] = {
      {0.034, 2, 0, 8, "0.034"},   {0.0034, 2, 0, 8, "0.0034"}, {0.34, 2, 0, 8, "0.34"},
      {3.4, 2, 0, 8, "3.4"},       {34.2, 2, 0, 8, "34"},      {3456.0, 2, 0, 8, "3456"},
      {0.0996, 2, 0, 8, "0.10"},   {0.996, 2, 0, 8, "1.0"},    {0.96, 2, 0, 8, "0.96"},
      {-0.012, 2, 0, 8, "-0.012"}, {0.0, 2, 0, 8, "0"},        {0.0, 2, 2, 8, "0.00"},
      {1e-12, 2, 0, 8, "0.00000000"},                          {0.5, 2, 4, 8, "0.5000"},
      {0.04, 2, 1, 8, "0.040"},  // never the "0.0" of one decimal
  };
  for (const auto& c : cases)
    EXPECT_EQ(LabelNumberText(c.Value, c.Significant, c.AtLeast, c.AtMost), c.Text) << c.Value;
  EXPECT_EQ(DecimalsForMagnitude(std::numeric_limits<double>::quiet_NaN(), 2, 1), 1);
  EXPECT_EQ(DecimalsForMagnitude(0.5, 2, 6, 3), 6);  // AtLeast wins over a smaller AtMost
}

TEST(TreeLabelText, ALabelOnAnotherIsLeftOut) {
  TLabelSpace space(16);
  EXPECT_TRUE(space.Take({0, 0, 40, 10}));
  EXPECT_FALSE(space.Take({39, 9, 60, 20}));  // one pixel over the corner
  EXPECT_TRUE(space.Take({40, 0, 80, 10}));   // touching is not meeting
  EXPECT_TRUE(space.Take({0, 10, 40, 20}));
  EXPECT_FALSE(space.Take({-5, -5, 200, 200}));  // covers all
  EXPECT_TRUE(space.Take({-100, -40, -60, -30}));  // negative coordinates have their cells
  EXPECT_FALSE(space.Take({-80, -35, -70, -20}));
  EXPECT_TRUE(space.Take({5, 5, 5, 9}));  // an empty box takes no room
  EXPECT_EQ(space.Count(), 4u);
  space.Clear();
  EXPECT_TRUE(space.Take({39, 9, 60, 20}));

  // Against every pair by brute force, boxes of all sizes over many cells.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> at(-300, 300), size(1, 90);
  TLabelSpace grid(32);
  std::vector<TLabelBox> kept;
  for (int i = 0; i < 2000; ++i) {
    const int l = at(random), t = at(random);
    const TLabelBox b{l, t, l + size(random), t + size(random) / 4 + 1};
    bool free = true;
    for (const TLabelBox& k : kept) free = free && !k.Meets(b);
    ASSERT_EQ(grid.Take(b), free) << i;
    if (free) kept.push_back(b);
  }
  EXPECT_EQ(grid.Count(), kept.size());
}

TEST(TreeLabelText, AxisLabelsKeepApart) {
  // Ticks 40 px apart, labels "0.40" of 28 px and a gap of 8: every tick; of 36 px: every second.
  EXPECT_EQ(AxisLabelStride(40, 28, 8), 1);
  EXPECT_EQ(AxisLabelStride(40, 36, 8), 2);
  EXPECT_EQ(AxisLabelStride(10, 36, 8), 5);
  EXPECT_EQ(AxisLabelStride(0, 36, 8), 1);
  EXPECT_EQ(AxisLabelStride(44, 36, 8), 1);  // exactly fits
  for (double spacing : {3.0, 7.5, 12.0, 55.0})
    for (double width : {10.0, 33.0, 80.0}) {
      const int k = AxisLabelStride(spacing, width, 6);
      EXPECT_GE(k * spacing, width + 6 - 1e-9) << spacing << " " << width;
      if (k > 1) {
        EXPECT_LT((k - 1) * spacing, width + 6) << spacing << " " << width;
      }
    }
}

}  // namespace
}  // namespace orva
