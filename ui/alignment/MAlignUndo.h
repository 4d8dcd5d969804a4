#pragma once
// The undo records of the alignment grid: one record per undoable step, newest last. The saved
// texts are kept compactly (a column of one-character lines as that character and a count), since
// nothing outside the grid reads them: undoing a deletion of 10,000 gap-only sites over 1,000
// sequences costs kilobytes, not a string per cell.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/MD_Sequences.h"

namespace orva {

struct TGridRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

struct TGridCoord {
  std::int32_t X = 0, Y = 0;  // column, row
  bool operator==(const TGridCoord&) const = default;
};

// One line per sequence of a block: either explicit lines or Count copies of one character.
class TUndoTexts {
 public:
  int Count() const { return FLines ? static_cast<int>(FLines->size()) : FRepeatCount; }
  bool Empty() const { return Count() == 0; }
  std::string Line(int index) const;
  void Add(std::string line);
  // Count lines of the one character C; replaces what was held.
  void SetRepeated(int count, char c);
  // True (with the character) when every line is that one character.
  bool IsRepeated(char& c) const;
  void Clear();
  // Heap bytes held beyond the object itself.
  std::size_t HeapBytes() const;

 private:
  std::unique_ptr<std::vector<std::string>> FLines;
  std::int32_t FRepeatCount = 0;
  char FRepeatChar = 0;
};

class TUndoInfo {
 public:
  std::uint8_t Kind = 0;
  bool Chained = false;  // belongs to the same user action as the record below it
  std::int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
  std::int32_t CursorCol = 0, CursorRow = 0;
  std::int32_t LeftCol = 0, TopRow = 0;
  TGridRect Selection;
  // The selection anchor of the moment, restored with the cursor.
  TGridCoord Anchor;
  TUndoTexts Texts;
  // What only some records need, kept apart so that the common record stays small: the marks a
  // recorded deletion cleared (sequence index, site), which its undo puts back, and a deleted
  // sequence with every field.
  struct TExtra {
    std::vector<std::pair<std::int32_t, std::int32_t>> ClearedMarks;
    std::unique_ptr<TSequence> Sequence;
  };
  std::unique_ptr<TExtra> Extra;

  void AddClearedMark(int seq, int site);
  TExtra& GetExtra();
  std::size_t Bytes() const;
};

// The grid's undo records, oldest first; no limit on their number.
class TUndoInfoList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  TUndoInfo& GetItem(int index) { return FItems[static_cast<size_t>(index)]; }
  const TUndoInfo& GetItem(int index) const { return FItems[static_cast<size_t>(index)]; }
  TUndoInfo& Last() { return FItems.back(); }
  TUndoInfo& Add() { return FItems.emplace_back(); }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }
  // Removes the records from Index on.
  void TruncateTo(int index) { FItems.erase(FItems.begin() + index, FItems.end()); }
  void Clear() { FItems.clear(); }
  // The bytes the records take (objects and what they hold).
  std::size_t Bytes() const;

 private:
  std::deque<TUndoInfo> FItems;
};

}  // namespace orva
