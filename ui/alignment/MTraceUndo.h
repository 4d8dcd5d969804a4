#pragma once
// The edit history of the trace editor: one record per step, consumed from the end (no redo).

#include <cstdint>
#include <memory>
#include <vector>

namespace orva {

enum TTraceUndoKind : int { ukDelete = 0, ukReplace, ukInsert, ukReverse, ukMaskLeft, ukMaskRight, ukClearMask };

struct TUndoItem {
  TTraceUndoKind Kind = ukDelete;
  std::int32_t Index = 0;
  char Base = '\0';
  // ukDelete: the deleted base's peak; ukInsert: the caret's pixel x before the insertion.
  std::int32_t Peak = 0;
  std::int32_t LeftMask = 0, RightMask = 0;  // before the step
  // Every item of a multi-base deletion but the first one recorded.
  bool Grouped = false;
};

class TUndoList {
 public:
  void Add(const TUndoItem& item) { FItems.push_back(std::make_unique<TUndoItem>(item)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  const TUndoItem& Items(int index) const { return *FItems[static_cast<std::size_t>(index)]; }
  const TUndoItem& Last() const { return *FItems.back(); }
  void RemoveLast() { FItems.pop_back(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TUndoItem>> FItems;
};

}  // namespace orva
