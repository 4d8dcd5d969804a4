/*
 * Holds node attributes through unique pointers in a vector, so an entry keeps its address while
 * the vector grows or closes up. The raw pointers handed out by Add and Items stay valid until
 * their entry is deleted, cleared, or released by the owner that extracted it. Positions are less
 * stable: each entry behind a removed one moves down by one.
 */
#pragma once
// An owning list of node attributes.

#include <memory>
#include <string>
#include <vector>

#include "ui/treedraw/TNodeAttrib.h"

namespace orva {

class TNodeAttribList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TNodeAttrib* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  TNodeAttrib* Add(std::unique_ptr<TNodeAttrib> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  // Removes entry Index and hands it back.
  std::unique_ptr<TNodeAttrib> Extract(int index) {
    // A negative index becomes a huge unsigned value here, so at() throws std::out_of_range before
    // erase could work on a bad position.
    auto item = std::move(FItems.at(static_cast<std::size_t>(index)));
    FItems.erase(FItems.begin() + index);
    return item;
  }
  void Delete(int index) { Extract(index); }
  void Clear() { FItems.clear(); }
  int IndexOf(const TNodeAttrib* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
  }
  // First entry whose group name equals Name exactly; -1 when none.
  int IndexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i]->Name == name) return static_cast<int>(i);
    return -1;
  }
  std::vector<std::string> GetDebugStrings() const {
    std::vector<std::string> lines;
    for (const auto& a : FItems) lines.push_back(a->GetDebugText());
    return lines;
  }

 private:
  std::vector<std::unique_ptr<TNodeAttrib>> FItems;
};

}  // namespace orva
