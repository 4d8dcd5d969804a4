/*
 * Keeps the taxa of a data set in ordered slots, with selection, sorting, lookup and session
 * storage, and numbers taxa by group. A slot may be empty, and its position changes with Move and
 * the sorts, while a taxon's Id stays the same and indexes the columns of distance rows.
 * SetNoOfOtus creates the slots, which SetOtu or ReadFromFile then fills. The free functions at
 * the end pick the active collection and derive group numbers from lists such as those
 * GetUsedOtuInfos fills.
 */
#include "data/MOtuInfo.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <set>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "data/MLongintList.h"
#include "data/MSessionStream.h"

namespace orva {

void TOtuInfo::Assign(const TOtuInfo& source) { *this = source; }

// --- TAllOtuInfo ---

void TAllOtuInfo::SetNoOfOtus(int n) {
  if (FNoOfOtus > 0) RaiseErrorMessage(HC_Unexpected_Error, "Memory error in TAllOtuInfo.SetNoOfOtus");
  if (n < 0) RaiseErrorMessage(HC_Unexpected_Error, "TAllOtuInfo.SetNoOfOtus: negative number of taxa");
  FItems.clear();
  // The new slots are null until SetOtu or ReadFromFile fills them, which is why the loops over
  // FItems test a slot before using it.
  FItems.resize(static_cast<size_t>(n));
  FNoOfOtus = n;
}

TOtuInfo* TAllOtuInfo::Otu(int index) const {
  if (index >= static_cast<int>(FItems.size())) throw EOrvaError("Out of Bounds.");
  if (index < 0) throw EOrvaError("List index out of bounds (" + std::to_string(index) + ")", 0, "EListError");
  // Null is a valid answer here: the index is in range but the slot has not been filled.
  return FItems[index].get();
}

void TAllOtuInfo::SetOtu(int index, std::unique_ptr<TOtuInfo> otu) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) throw EOrvaError("Out of Bounds.");
  // The taxon that held the slot is destroyed, so pointers handed out by Otu or GetUsedOtuInfos
  // become invalid.
  FItems[index] = std::move(otu);
}

void TAllOtuInfo::GetUsedOtuInfos(std::vector<TOtuInfo*>& list, bool onlyWithGroup) const {
  // Hidden taxa are included here, unlike in GetUsedOtuIndices, so the two lists can differ in
  // length. The pointers stay owned by the collection.
  list.clear();
  for (const auto& o : FItems)
    if (o && o->IsUsed && (!onlyWithGroup || !o->GroupName.empty())) list.push_back(o.get());
}

int TAllOtuInfo::GetUsedOtuIndices(TLongintList* indexList) const {
  if (indexList == nullptr) return 0;
  // The indices are slot positions, not Ids, and go stale after a Move or a sort.
  indexList->Clear();
  for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
    if (FItems[i] && FItems[i]->IsUsed && !FItems[i]->IsHidden) indexList->Add(i);
  return indexList->Count();
}

int TAllOtuInfo::NoOfUsedOtus() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& o) { return o && o->IsUsed; }));
}

TOtuInfo* TAllOtuInfo::GetOtuInfoByName(const std::string& name) const {
  // With duplicate names, the taxon in the lowest slot wins.
  for (const auto& o : FItems)
    if (o && SameText(o->Name, name)) return o.get();
  return nullptr;
}

void TAllOtuInfo::Move(int curIndex, int newIndex) {
  const int n = static_cast<int>(FItems.size());
  // When both indices are bad, the message names curIndex.
  if (curIndex < 0 || curIndex >= n || newIndex < 0 || newIndex >= n)
    throw EOrvaError("List index out of bounds (" + std::to_string(curIndex < 0 || curIndex >= n ? curIndex : newIndex) +
                         ")",
                     0, "EListError");
  auto item = std::move(FItems[curIndex]);
  FItems.erase(FItems.begin() + curIndex);
  // newIndex counts slots after the removal, so it is where the taxon ends up: moving 1 to 3
  // shifts the taxa at 2 and 3 down by one.
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

bool TAllOtuInfo::HasOutgroupMembers() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& o) { return o && o->IsOutgroup; });
}

bool TAllOtuInfo::HasUsedOutgroupMembers() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& o) { return o && o->IsOutgroup && o->IsUsed; });
}

// Empty slots sort last whatever the key, so a partly filled collection can still be sorted.
template <class Less>
void TAllOtuInfo::SortSlots(Less less) {
  // The sort is stable, so taxa with equal keys keep their present order and an earlier sort
  // survives as the secondary order.
  std::stable_sort(FItems.begin(), FItems.end(), [&](const auto& a, const auto& b) {
    // Two empty slots compare as equal, which the sort needs for a consistent order, and less is
    // never handed a null.
    if (!a || !b) return a != nullptr && b == nullptr;
    return less(*a, *b);
  });
}

namespace {

// Ascending with non-empty names before empty ones; two empty names are equal.
bool NonEmptyFirstLess(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty()) return CompareText(a, b) < 0;
  return !a.empty() && b.empty();
}

// The exact reverse of NonEmptyFirstLess.
bool NonEmptyFirstGreater(const std::string& a, const std::string& b) { return NonEmptyFirstLess(b, a); }

}  // namespace

void TAllOtuInfo::SortByInputOrder() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return a.Id < b.Id; });
}
void TAllOtuInfo::SortByNameAsc() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return CompareText(a.Name, b.Name) < 0; });
}
void TAllOtuInfo::SortByNameDesc() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return CompareText(a.Name, b.Name) > 0; });
}
void TAllOtuInfo::SortByGroupAsc() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstLess(a.GroupName, b.GroupName); });
}
void TAllOtuInfo::SortByGroupDesc() {
  // Reversing the whole comparison also moves taxa without a group to the front. Empty slots still
  // go last, since SortSlots decides about them before this runs.
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstGreater(a.GroupName, b.GroupName); });
}
void TAllOtuInfo::SortBySpeciesAsc() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstLess(a.SpeciesName, b.SpeciesName); });
}
void TAllOtuInfo::SortBySpeciesDesc() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstGreater(a.SpeciesName, b.SpeciesName); });
}
void TAllOtuInfo::SortByPopulationAsc() {
  SortSlots(
      [](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstLess(a.PopulationName, b.PopulationName); });
}
void TAllOtuInfo::SortByPopulationDesc() {
  SortSlots(
      [](const TOtuInfo& a, const TOtuInfo& b) { return NonEmptyFirstGreater(a.PopulationName, b.PopulationName); });
}

void TAllOtuInfo::SortByGroupThenName() {
  SortSlots([](const TOtuInfo& a, const TOtuInfo& b) {
    const bool ga = !a.GroupName.empty(), gb = !b.GroupName.empty();
    // Grouped taxa precede ungrouped ones, so group B name x, group A name z and ungrouped a sort
    // as z, x, a. Names decide within a group and among the ungrouped.
    if (ga != gb) return ga;
    if (ga) {
      const int c = CompareText(a.GroupName, b.GroupName);
      if (c != 0) return c < 0;
    }
    return CompareText(a.Name, b.Name) < 0;
  });
}

void TAllOtuInfo::SortByDisplayOrder() {
  const ISeqDisplayState* seq = InstalledSeqDisplayState();
  const IDistDisplayState* dist = InstalledDistDisplayState();
  // With no display installed there are no positions to sort by, and the order stays as it is.
  if (seq == nullptr && dist == nullptr) return;
  SortSlots([&](const TOtuInfo& a, const TOtuInfo& b) {
    // The sequence display takes precedence when both are installed. Positions are looked up by Id
    // because slots move during the sort.
    return seq != nullptr ? seq->GetDisplayPosition(a.Id) < seq->GetDisplayPosition(b.Id)
                          : dist->GetDisplayPosition(a.Id) < dist->GetDisplayPosition(b.Id);
  });
}

namespace {

std::string JoinField(const std::vector<std::unique_ptr<TOtuInfo>>& items, std::string TOtuInfo::*field) {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) r += ',';
    // An empty slot adds no text but keeps its comma, so A, empty, C gives "A,,C" and the pieces
    // still line up with the Ids and flags.
    if (items[i]) r += (*items[i]).*field;
  }
  return r;
}

}  // namespace

void TAllOtuInfo::WriteToFile(std::ostream& out, int mode) const {
  // ReadFromFile relies on this order. An empty slot is stored with Id -1, not used, and with
  // zeros or an empty text as its data.
  WriteString(out, JoinField(FItems, &TOtuInfo::Name));
  WriteString(out, JoinField(FItems, &TOtuInfo::GroupName));
  WriteString(out, JoinField(FItems, &TOtuInfo::SpeciesName));
  WriteString(out, JoinField(FItems, &TOtuInfo::PopulationName));
  for (const auto& o : FItems) WriteInt32(out, o ? o->Id : -1);
  for (const auto& o : FItems) WriteBool(out, o && o->IsUsed);
  // Distance rows may hold only the lower triangle (up to the taxon's own Id): each pair is read
  // from the row of its larger Id.
  std::vector<const double*> rowOfId(static_cast<std::size_t>(std::max(FNoOfOtus, 0)), nullptr);
  // Rows are looked up by Id because sorting may have put a taxon in a slot that differs from its
  // Id.
  if (mode == 0)
    for (const auto& o : FItems)
      if (o && o->Id >= 0 && o->Id < FNoOfOtus) rowOfId[static_cast<std::size_t>(o->Id)] = static_cast<const double*>(o->Data);
  for (const auto& o : FItems) {
    if (mode == 0) {
      const auto* row = o ? static_cast<const double*>(o->Data) : nullptr;
      for (int j = 0; j < FNoOfOtus; ++j) {
        // Here j is an Id. Among four taxa, the one with Id 1 takes columns 0 and 1 from its own
        // row, then index 1 of the rows of Ids 2 and 3. A missing row yields 0.0, so a full square
        // is written in either case.
        const double* from = row == nullptr || j <= o->Id ? row : rowOfId[static_cast<std::size_t>(j)];
        const int at = row == nullptr || j <= o->Id ? j : o->Id;
        WriteDouble(out, from != nullptr ? from[at] : 0.0);
      }
    } else {
      const auto* text = o ? static_cast<const char*>(o->Data) : nullptr;
      WriteString(out, text != nullptr ? std::string(text) : std::string());
    }
  }
}

void TAllOtuInfo::ReadFromFile(std::istream& in, int mode, int version) {
  const TStringList names = SplitStrOnChar(ReadString(in), ',', false);
  const TStringList groups = SplitStrOnChar(ReadString(in), ',', false);
  TStringList species, populations;
  // Older sessions lack these two strings; reading them anyway would consume the Ids that come
  // next.
  if (version >= 1001) {
    species = SplitStrOnChar(ReadString(in), ',', false);
    populations = SplitStrOnChar(ReadString(in), ',', false);
  }
  const int n = static_cast<int>(names.size());
  // The number of names sets the length of everything read after it. The collection must not have
  // been sized before, as SetNoOfOtus reports an error then.
  SetNoOfOtus(n);
  // A shorter list, or one absent in an older session, gives empty strings for the remaining taxa.
  auto piece = [](const TStringList& list, int i) { return i < static_cast<int>(list.size()) ? list[i] : std::string(); };
  for (int i = 0; i < n; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Name = names[i];
    o->GroupName = piece(groups, i);
    o->SpeciesName = piece(species, i);
    o->PopulationName = piece(populations, i);
    FItems[i] = std::move(o);
  }
  for (int i = 0; i < n; ++i) FItems[i]->Id = ReadInt32(in);
  for (int i = 0; i < n; ++i) FItems[i]->IsUsed = ReadBool(in);
  // In other modes the stream is left right after the used flags and Data is not set.
  if (mode != 0) return;
  FRows.assign(static_cast<size_t>(n), {});
  for (int i = 0; i < n; ++i) {
    FRows[i].resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) FRows[i][j] = ReadDouble(in);
    // Data points into FRows, which therefore must keep its rows unchanged in size while the taxa
    // use them. Sorting taxa is harmless, as it moves the slots and not the rows.
    FItems[i]->Data = FRows[i].data();
  }
}

// --- unit routines ---

namespace {
TAllOtuInfo* gActiveDistanceOtus = nullptr;
}

// Ownership stays with the caller, who has to pass null before destroying the collection.
void SetActiveDistanceOtuInfos(TAllOtuInfo* otus) { gActiveDistanceOtus = otus; }

TAllOtuInfo* GetActiveOtuInfos() {
  // Sequence data comes first; the distance collection is the fallback and may itself be null.
  if (const TD_InputSeqData* seq = D_InputSeqData(); seq != nullptr && seq->OtuInfos != nullptr)
    return seq->OtuInfos.get();
  return gActiveDistanceOtus;
}

int CountDistinctGroups(const std::vector<TOtuInfo*>& list) {
  std::set<std::string> names;
  for (const TOtuInfo* o : list)
    if (!o->GroupName.empty()) names.insert(o->GroupName);
  return static_cast<int>(names.size());
}

void AssignGroupIndices(const std::vector<TOtuInfo*>& list, std::vector<int>& groupIndex) {
  if (groupIndex.empty()) return;
  std::fill(groupIndex.begin(), groupIndex.end(), -1);
  // When the lengths differ, just the common part is numbered and further entries of groupIndex
  // stay -1.
  const size_t n = std::min(list.size(), groupIndex.size());
  int next = 0;
  for (size_t i = 0; i < n; ++i) {
    // Numbering stops at the first taxon without a group: A, B, A, empty, C gives 0, 1, 0, -1, -1.
    // A list from GetUsedOtuInfos with onlyWithGroup set has no such entry.
    if (list[i]->GroupName.empty()) return;
    // Already numbered through an earlier member of its group, so next rises once per group and
    // the numbers have no holes.
    if (groupIndex[i] != -1) continue;
    groupIndex[i] = next;
    for (size_t j = i + 1; j < n; ++j)
      if (groupIndex[j] == -1 && SameText(list[j]->GroupName, list[i]->GroupName)) groupIndex[j] = next;
    ++next;
  }
}

}  // namespace orva
