#pragma once
// An owning, ordered list of items; the likelihood commands carry partition data to the analysis
// options in a TAList<TStringList>.

#include <memory>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"

namespace orva {

template <class T>
class TAList {
 public:
  TAList() = default;
  // Copies make new items, as copying the owning options object does.
  TAList(const TAList& other) {
    for (const auto& item : other.FItems) Add(std::make_unique<T>(*item));
  }
  TAList& operator=(const TAList& other) {
    if (this != &other) *this = TAList(other);
    return *this;
  }
  TAList(TAList&&) noexcept = default;
  TAList& operator=(TAList&&) noexcept = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(std::unique_ptr<T> item) { FItems.push_back(std::move(item)); }
  T& Items(int index) const {
    if (index < 0 || index >= Count())
      throw EOrvaError("List index out of bounds (" + std::to_string(index) + ")", 0, "EListError");
    return *FItems[index];
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace orva
