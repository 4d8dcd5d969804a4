// The name-area column descriptors.

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "ui/core/MV_Columns.h"

namespace orva {
namespace {

TEST(ColList, VisiblePositionsAssignAndSortCycle) {
  TColList list;
  EXPECT_EQ(list.GetCount(), 0);
  // An out-of-range visible position gives null, while GetItem throws.
  EXPECT_EQ(list.GetVisibleItem(0), nullptr);
  EXPECT_THROW(list.GetItem(0), EOrvaError);
  TCol& name = list.Add("Name");
  TCol& group = list.Add("Group");
  int changes = 0;
  list.OnVisibilityChange = [&] { ++changes; };
  name.SetVisible(false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.GetVisibleCount(), 1);
  // With Name hidden, Group moves from list index 1 to visible index 0.
  EXPECT_EQ(list.GetVisibleItem(0), &group);
  EXPECT_EQ(list.VisibleIndexOf(&group), 0);
  EXPECT_EQ(list.VisibleIndexOf(&name), -1);
  try {
    list.GetItem(2);
    FAIL();
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Accessing a col that does not exist!");
  }

  group.Width = 55;
  TColList copy;
  copy.Add("a");
  copy.Add("b");
  copy.Add("c");
  TColList empty;
  copy.Assign(empty);
  // Assigning an empty list changes nothing, so the three columns stay.
  EXPECT_EQ(copy.GetCount(), 3);
  copy.Assign(list);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetItem(1).Caption, "Group");
  // Width is not copied: Group has 55, its copy reads 0 with a SavedWidth of 80.
  EXPECT_EQ(copy.GetItem(1).Width, 0);
  EXPECT_EQ(copy.GetItem(1).SavedWidth, 80);
  EXPECT_FALSE(copy.GetItem(0).Visible);

  group.SortOrder = 2;
  group.ToggleSortOrder();
  EXPECT_EQ(group.SortOrder, 1);
  group.ToggleSortOrder();
  EXPECT_EQ(group.SortOrder, 2);
  // Toggling swaps 1 and 2; another value, such as 7, is left as it is.
  group.SortOrder = 7;
  group.ToggleSortOrder();
  EXPECT_EQ(group.SortOrder, 7);
}

}  // namespace
}  // namespace orva
