#pragma once
// A list of 32-bit integers: displayed-taxa lists, site lists and index maps.

#include <cstdint>
#include <vector>

namespace orva {

class TLongintList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Index checks as for every list: outside 0..Count-1 raises "List index out of bounds (N)".
  std::int32_t Items(int index) const;
  void SetItems(int index, std::int32_t value);
  std::int32_t operator[](int index) const { return Items(index); }

  // Appends Value and returns its index.
  int Add(std::int32_t value);
  void Clear() { FItems.clear(); }
  void Delete(int index);
  // Inserts at Index (0..Count).
  void Insert(int index, std::int32_t value);
  // Index of the first slot holding Value, -1 when none.
  int IndexOf(std::int32_t value) const;
  void Exchange(int index1, int index2);
  // Takes the item at CurIndex out and puts it back at NewIndex.
  void Move(int curIndex, int newIndex);
  // Ascending order.
  void Sort();

  const std::vector<std::int32_t>& Values() const { return FItems; }

  // Carried for callers; none of the operations above reads it.
  bool Flag = false;

 private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::int32_t> FItems;
};

}  // namespace orva
