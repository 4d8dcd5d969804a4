/*
 * Wraps a vector of 32-bit integers with index checks that throw EOrvaError before the vector is
 * touched. Access by position goes through CheckIndex, whose limit is the first index not allowed.
 */
#include "data/MLongintList.h"

#include <algorithm>

#include "core/EOrvaError.h"

namespace orva {

void TLongintList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EOrvaError("List index out of bounds (" + std::to_string(index) + ")", 0, "EListError");
}

std::int32_t TLongintList::Items(int index) const {
  CheckIndex(index, Count());
  return FItems[index];
}

void TLongintList::SetItems(int index, std::int32_t value) {
  CheckIndex(index, Count());
  FItems[index] = value;
}

int TLongintList::Add(std::int32_t value) {
  FItems.push_back(value);
  return Count() - 1;
}

void TLongintList::Delete(int index) {
  CheckIndex(index, Count());
  FItems.erase(FItems.begin() + index);
}

void TLongintList::Insert(int index, std::int32_t value) {
  // The limit is one higher than elsewhere because inserting at Count appends.
  CheckIndex(index, Count() + 1);
  FItems.insert(FItems.begin() + index, value);
}

int TLongintList::IndexOf(std::int32_t value) const {
  auto it = std::find(FItems.begin(), FItems.end(), value);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TLongintList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(FItems[index1], FItems[index2]);
}

void TLongintList::Move(int curIndex, int newIndex) {
  // Equal indices return before the range checks, so they never throw.
  if (curIndex == newIndex) return;
  CheckIndex(curIndex, Count());
  CheckIndex(newIndex, Count());
  const std::int32_t v = FItems[curIndex];
  FItems.erase(FItems.begin() + curIndex);
  // NewIndex is the final position, counted after the removal: moving 0 to 2 in 7 8 9 5 gives 8 9
  // 7 5.
  FItems.insert(FItems.begin() + newIndex, v);
}

void TLongintList::Sort() { std::sort(FItems.begin(), FItems.end()); }

}  // namespace orva
