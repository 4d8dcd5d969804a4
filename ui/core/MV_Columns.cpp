/*
 * Keeps an ordered list of separately allocated columns, each linked back to its list so that
 * showing or hiding it reaches the list's callback. Columns enter through AddCol, which sets that
 * link.
 */
#include "ui/core/MV_Columns.h"

#include "core/EOrvaError.h"

namespace orva {

void TCol::Assign(const TCol& source) {
  Caption = source.Caption;
  SortOrder = source.SortOrder;
  Pressed = source.Pressed;
  Visible = source.Visible;
  SavedWidth = source.SavedWidth;
}

void TCol::SetVisible(bool value) {
  Visible = value;
  if (FList && FList->OnVisibilityChange) FList->OnVisibilityChange();
}

void TCol::ToggleSortOrder() {
  if (SortOrder == 0 || SortOrder == 2)
    SortOrder = 1;
  else if (SortOrder == 1)
    SortOrder = 2;
}

TCol& TColList::Add(const std::string& caption) {
  auto col = std::make_unique<TCol>();
  col->Caption = caption;
  col->SavedWidth = 80;
  return AddCol(std::move(col));
}

TCol& TColList::AddCol(std::unique_ptr<TCol> col) {
  col->FList = this;
  // The vector holds pointers, so the returned reference stays valid while further columns are
  // added; Clear and Assign end it.
  FCols.push_back(std::move(col));
  return *FCols.back();
}

void TColList::Clear() { FCols.clear(); }

void TColList::Assign(const TColList& source) {
  if (source.FCols.empty()) return;
  FCols.clear();
  for (const auto& c : source.FCols) {
    auto copy = std::make_unique<TCol>();
    // The copy's Width stays 0, and this list keeps its own OnVisibilityChange.
    copy->Assign(*c);
    AddCol(std::move(copy));
  }
  Owner = source.Owner;
}

TCol& TColList::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) throw EOrvaError("Accessing a col that does not exist!");
  return *FCols[static_cast<size_t>(index)];
}

int TColList::GetVisibleCount() const {
  int n = 0;
  for (const auto& c : FCols) n += c->Visible ? 1 : 0;
  return n;
}

TCol* TColList::GetVisibleItem(int n) const {
  int seen = 0;
  // seen advances on visible columns only: with columns shown, hidden, shown, n = 1 gives the
  // third.
  for (const auto& c : FCols)
    if (c->Visible && seen++ == n) return c.get();
  return nullptr;
}

int TColList::VisibleIndexOf(const TCol* col) const {
  int seen = 0;
  for (const auto& c : FCols) {
    if (c.get() == col) return c->Visible ? seen : -1;
    if (c->Visible) ++seen;
  }
  return -1;
}

}  // namespace orva
