/*
 * Follows a list of 32-bit integers through a chain of edits and index errors, then checks that
 * copying a list of owned objects copies the objects too.
 */
#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "data/MLongintList.h"
#include "data/MPartitionData.h"

namespace orva {
namespace {

TEST(TLongintList, ListOperationsAndIndexErrors) {
  TLongintList l;
  for (int v : {5, -3, 9}) l.Add(v);
  l.Insert(1, 7);  // 5 7 -3 9
  l.Move(0, 3);    // 7 -3 9 5
  l.Exchange(0, 1);
  EXPECT_EQ(l.Values(), (std::vector<std::int32_t>{-3, 7, 9, 5}));
  EXPECT_EQ(l.IndexOf(9), 2);
  EXPECT_EQ(l.IndexOf(4), -1);
  l.Sort();
  EXPECT_EQ(l.Values(), (std::vector<std::int32_t>{-3, 5, 7, 9}));
  l.Delete(0);
  EXPECT_EQ(l[0], 5);
  // Three items are left after the deletion, so -1 and 3 are the nearest indexes outside the valid
  // range 0 to 2.
  for (int bad : {-1, 3}) {
    try {
      l.Items(bad);
      ADD_FAILURE() << bad;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(l.SetItems(3, 1), EOrvaError);
  // Inserting at the index equal to the count appends, whereas setting an item there throws.
  EXPECT_NO_THROW(l.Insert(3, 1));
}

TEST(TAList, CopyMakesNewLists) {
  TAList<TStringList> a;
  a.Add(std::make_unique<TStringList>(TStringList{"x", "y"}));
  TAList<TStringList> b = a;
  b.Items(0)[0] = "changed";
  EXPECT_EQ(a.Items(0)[0], "x");
  EXPECT_EQ(b.Count(), 1);
  EXPECT_THROW(a.Items(1), EOrvaError);
}

}  // namespace
}  // namespace orva
