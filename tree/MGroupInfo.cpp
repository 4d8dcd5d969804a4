/*
 * Carries outgroup marks between the group lines, the tree list and the taxon records. Queries
 * read the tree list when it has taxa and otherwise fall back to the records, while the setters
 * for flags and names write to both where they exist. The group lines are not updated by the flag
 * setters; GetGroupLines merges the current flags into them on request. ApplyOutgroupToTreeList
 * goes one way, from records to tree list and lines, and LoadFromFile changes the lines and the
 * tree list only.
 */
#include "tree/MGroupInfo.h"

#include <fstream>

#include "core/EOrvaError.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

const char kOutgroup[] = "outgroup";

// Names and groups keep their letters outside ASCII, as the data readers keep them.
std::string CleanedGroupName(std::string name) {
  CleanTaxonName(name);
  return name;
}

// The record of a taxon: its name as it is first, else as cleaned to ASCII (a file whose reader
// dropped other letters).
TGroupTaxon* FindRecord(std::vector<TGroupTaxon>& records, const std::string& name) {
  // The exact pass covers the whole list before the looser one starts, so a record that matches
  // only once cleaned can't win over a later one with the very name. The result points into the
  // vector and is valid only until that is resized.
  for (TGroupTaxon& record : records)
    if (SameText(record.Name, name)) return &record;
  for (TGroupTaxon& record : records)
    if (SameTaxonNameOnceCleaned(record.Name, name)) return &record;
  return nullptr;
}

// The name of a Name=Value line; empty for a line without "=".
std::string LineName(const std::string& line) {
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// Splits at the first "=", so "A=b=c" has the name "A" and the value "b=c".
std::string LineValue(const std::string& line) {
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

bool IsOutgroupName(const std::string& group) { return SameText(Trim(group), kOutgroup); }

}  // namespace

TGroupInfo::TGroupInfo(TTreeList* treeList) : FTreeList(treeList) {}

TGroupInfo::~TGroupInfo() = default;

// A tree list already set here is overwritten in place, even when it is borrowed, so its owner
// sees the change too. The records stay shared: later edits through either object reach the same
// vector.
void TGroupInfo::Assign(const TGroupInfo& source) {
  if (this == &source) return;
  if (source.FTreeList == nullptr) {
    FTreeList = nullptr;
    FOwnedTreeList.reset();
  } else {
    if (FTreeList == nullptr) {
      FOwnedTreeList = std::make_unique<TTreeList>();
      FTreeList = FOwnedTreeList.get();
    }
    FTreeList->Assign(*source.FTreeList);
  }
  FGroupLines = source.FGroupLines;
  FRecords = source.FRecords;
}

bool TGroupInfo::TreeListHasTaxa() const { return FTreeList != nullptr && FTreeList->NoOfOTUs() > 0; }

int TGroupInfo::NumTaxa() const {
  if (FTreeList != nullptr) return FTreeList->NoOfOTUs();
  if (FRecords != nullptr) return static_cast<int>(FRecords->size());
  return 0;
}

// An index outside both the tree list and the records gives false instead of raising.
bool TGroupInfo::IsOutgroup(int index) const {
  if (index < 0) return false;
  if (FTreeList != nullptr && index < FTreeList->NoOfOTUs()) return FTreeList->Items(0)->IsOutgroupMember(index);
  if (FRecords != nullptr && index < static_cast<int>(FRecords->size()))
    return (*FRecords)[static_cast<std::size_t>(index)].IsOutgroup;
  return false;
}

std::vector<bool> TGroupInfo::GetOutgroupFlags() const {
  std::vector<bool> flags(static_cast<std::size_t>(NumTaxa()), false);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (TreeListHasTaxa())
      flags[i] = FTreeList->Items(0)->IsOutgroupMember(static_cast<int>(i));
    else if (FRecords != nullptr && i < FRecords->size())
      flags[i] = (*FRecords)[i].IsOutgroup;
  }
  return flags;
}

void TGroupInfo::SetIsOutgroup(int index, bool flag) {
  if (index < 0) return;
  if (FTreeList != nullptr && index < FTreeList->NoOfOTUs()) FTreeList->SetIsOutgroupMember(index, flag);
  if (FRecords != nullptr && index < static_cast<int>(FRecords->size())) {
    TGroupTaxon& record = (*FRecords)[static_cast<std::size_t>(index)];
    record.IsOutgroup = flag;
    // Setting the flag replaces whatever group the record had. Clearing it empties only an
    // outgroup name, so a record in group "Birds" keeps that group.
    if (flag)
      record.GroupName = kOutgroup;
    else if (IsOutgroupName(record.GroupName))
      record.GroupName.clear();
  }
}

void TGroupInfo::ClearOutgroup() {
  if (FTreeList != nullptr) FTreeList->ClearOutgroup();
  if (FRecords == nullptr) return;
  for (TGroupTaxon& record : *FRecords) {
    record.IsOutgroup = false;
    if (IsOutgroupName(record.GroupName)) record.GroupName.clear();
  }
}

// The given names replace the former outgroup, and an empty list just clears it. Clearing comes
// first, so when the tree list raises for an unknown name the old marks are already gone and no
// record has been marked. Names without a record are skipped.
void TGroupInfo::SetOutgroupTaxa(const std::vector<std::string>& names) {
  ClearOutgroup();
  if (names.empty()) return;
  if (TreeListHasTaxa()) FTreeList->SetOutgroupMembers(names);
  if (FRecords == nullptr) return;
  for (const std::string& raw : names) {
    if (TGroupTaxon* record = FindRecord(*FRecords, CleanedGroupName(raw))) {
      record->IsOutgroup = true;
      record->GroupName = kOutgroup;
    }
  }
}

void TGroupInfo::ApplyOutgroupToTreeList() {
  if (FTreeList == nullptr) return;
  FTreeList->ClearOutgroup();
  // The lines are rebuilt from the outgroup records alone, so lines of other groups are dropped;
  // without records both flags and lines end up empty.
  FGroupLines.clear();
  if (FRecords == nullptr) return;
  for (std::size_t i = 0; i < FRecords->size(); ++i) {
    const TGroupTaxon& record = (*FRecords)[i];
    FTreeList->SetIsOutgroupMember(static_cast<int>(i), record.IsOutgroup);
    if (record.IsOutgroup) FGroupLines.push_back(record.Name + "=" + kOutgroup);
  }
}

// An empty list raises before anything changes. Records that no line names keep their group and
// flag.
void TGroupInfo::SetGroupNames(const TStringList& lines) {
  if (lines.empty()) throw EOrvaError("Cannot set group names from empty list");
  FGroupLines = lines;
  std::vector<std::string> outgroup;
  for (const std::string& line : lines) {
    const std::string name = CleanedGroupName(LineName(line));
    const std::string group = CleanedGroupName(LineValue(line));
    if (IsOutgroupName(group)) outgroup.push_back(name);
    if (FRecords == nullptr) continue;
    if (TGroupTaxon* record = FindRecord(*FRecords, name)) {
      record->GroupName = group;
      record->IsOutgroup = IsOutgroupName(group);
    }
  }
  if (FTreeList != nullptr && FTreeList->NoOfTrees() > 0 && FTreeList->NoOfOTUs() > 0)
    FTreeList->SetOutgroupMembers(outgroup);
}

// Updates the first line that names the taxon, or appends one if there is none and the taxon is in
// the outgroup. With outgroup false, "Cat=outgroup" becomes "Cat=", which GetGroupLines then
// removes, while "Cat=Birds" stays as it is.
void TGroupInfo::SetLine(const std::string& name, bool outgroup) {
  const std::string cleaned = CleanedGroupName(name);
  for (std::string& line : FGroupLines) {
    const std::string lineName = CleanedGroupName(LineName(line));
    if (!SameText(lineName, cleaned) && !SameTaxonNameOnceCleaned(lineName, cleaned)) continue;
    if (outgroup)
      line = name + "=" + kOutgroup;
    else if (IsOutgroupName(LineValue(line)))
      line = name + "=";
    return;
  }
  if (outgroup) FGroupLines.push_back(name + "=" + kOutgroup);
}

const TStringList& TGroupInfo::GetGroupLines() {
  if (TreeListHasTaxa()) {
    for (int i = 0; i < FTreeList->NoOfOTUs(); ++i)
      SetLine(FTreeList->OTUName(i), FTreeList->Items(0)->IsOutgroupMember(i));
  } else if (FRecords != nullptr) {
    for (const TGroupTaxon& record : *FRecords) SetLine(record.Name, record.IsOutgroup);
  }
  // Runs from the back so that an erase doesn't shift lines still to be visited; with three lines,
  // i takes 2, 1, 0. Lines without "=" have an empty value and go as well.
  for (std::size_t i = FGroupLines.size(); i-- > 0;)
    if (Trim(LineValue(FGroupLines[i])).empty())
      FGroupLines.erase(FGroupLines.begin() + static_cast<std::ptrdiff_t>(i));
  return FGroupLines;
}

void TGroupInfo::LoadFromFile(const std::string& fileName) {
  if (FTreeList == nullptr) throw EOrvaError("A groups file needs the trees of the analysis to mark.");
  std::string text;
  if (!ReadTextFile(fileName, text)) throw EOrvaError("Cannot open the groups file \"" + fileName + "\".");
  // From here on the old state is lost: a bad line further down raises with the new lines already
  // stored and the old outgroup cleared. An unreadable file raises earlier and changes nothing.
  FGroupLines = SplitLines(text);
  FTreeList->ClearOutgroup();
  std::vector<std::string> names;
  // One entry per taxon in tree list order, so a position found in names is also the taxon index.
  for (int i = 0; i < FTreeList->NoOfOTUs(); ++i) names.push_back(CleanedGroupName(FTreeList->OTUName(i)));
  for (const std::string& line : FGroupLines) {
    const std::string name = CleanedGroupName(LineName(line));
    const int index = name.empty() ? -1 : IndexOfTaxonName(name, names);
    if (index < 0) throw EOrvaError("invalid taxon name in groups file");
    if (IsOutgroupName(LineValue(line))) FTreeList->SetIsOutgroupMember(index, true);
  }
}

}  // namespace orva
