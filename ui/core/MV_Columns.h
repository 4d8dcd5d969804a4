#pragma once
// The columns of the name area that the data grids show left of the sequence data: caption,
// visibility, sort state and widths. The list draws and sorts nothing; the windows read it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TColList;

class TCol {
 public:
  bool Visible = true;
  std::int32_t Width = 0;
  std::string Caption;
  std::int32_t SortOrder = 0;  // 0 not sorted by this column, 1 ascending, 2 descending
  bool Pressed = false;        // the mouse went down on the header and was not released yet
  std::int32_t SavedWidth = 0; // the width to give back when a hidden column is shown again

  // Copies everything but Width.
  void Assign(const TCol& source);
  // Sets Visible and tells the owning list, which refreshes its window's name area.
  void SetVisible(bool value);
  void SetWidth(std::int32_t value) { Width = value; }
  // A header click: 0 -> 1, 1 -> 2, 2 -> 1; other values stay.
  void ToggleSortOrder();

 private:
  friend class TColList;
  TColList* FList = nullptr;
};

class TColList {
 public:
  explicit TColList(void* owner = nullptr) : Owner(owner) {}
  TColList(const TColList&) = delete;
  TColList& operator=(const TColList&) = delete;

  void* Owner;  // the window that shows the columns; not owned
  // Called when a column is shown or hidden.
  std::function<void()> OnVisibilityChange;

  // A new column with the defaults, Caption and a saved width of 80, appended.
  TCol& Add(const std::string& caption);
  TCol& AddCol(std::unique_ptr<TCol> col);
  void Clear();
  // Copies of Source's columns and its owner; nothing when Source has no column.
  void Assign(const TColList& source);
  // Raises "Accessing a col that does not exist!" past the last column.
  TCol& GetItem(int index) const;
  int GetCount() const { return static_cast<int>(FCols.size()); }
  int GetVisibleCount() const;
  // The n-th visible column (0-based), null when fewer are visible.
  TCol* GetVisibleItem(int n) const;
  // The position of Col among the visible columns; -1 when hidden or not in the list.
  int VisibleIndexOf(const TCol* col) const;

 private:
  friend class TCol;
  std::vector<std::unique_ptr<TCol>> FCols;
};

}  // namespace orva
