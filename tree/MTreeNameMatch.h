#pragma once
// Ties the taxa of a user tree to the names of the active data: automatic matching that ignores
// case and every character other than letters (of any script) and digits, manual mapping and unmapping, and the
// pruning of tree taxa that have no data name. The tree itself stays with its holder (the tree
// edit box of the tree input window, or a plain tree record when no window is shown), reached
// through ITreeNameHost, so that every caller follows the same rule.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

inline constexpr const char* kUnmappedName = "<unmapped>";
inline constexpr const char* kUserAddedName = "<user added>";

// (name, value) pairs in order. A name is looked up ignoring ASCII case and the first pair with
// that name wins; names are kept whole, "=" included.
class TNamePairs {
 public:
  void Clear();
  void Reserve(std::size_t count);
  void Add(std::string name, std::string value);
  int Count() const { return static_cast<int>(FPairs.size()); }
  const std::string& Name(int i) const { return FPairs[static_cast<std::size_t>(i)].first; }
  const std::string& Value(int i) const { return FPairs[static_cast<std::size_t>(i)].second; }
  void SetValueAt(int i, std::string value) { FPairs[static_cast<std::size_t>(i)].second = std::move(value); }
  // -1 when no pair has the name.
  int IndexOfName(std::string_view name) const;
  // The value of the first pair with the name, empty when there is none.
  const std::string& Values(std::string_view name) const;
  // Sets the value of the first pair with the name, adding a pair when there is none.
  void SetValues(std::string_view name, std::string value);
  // The first pair whose value is exactly Value, -1 when none.
  int IndexOfValue(std::string_view value) const;

 private:
  // The first pair of each name (case ignored) by an open-addressed table of pair indices: one
  // probe reads a slot and the pair, with no node per name.
  int Find(std::string_view name, std::size_t hash) const;
  void Grow(std::size_t slots);
  std::vector<std::pair<std::string, std::string>> FPairs;
  std::vector<std::size_t> FHashes;  // per pair
  std::vector<int> FSlots;           // pair index or -1; the size is a power of two
  std::size_t FIndexed = 0;          // pairs in the table
};

// What the matching needs from the holder of the tree. OTU indices count from 0.
class ITreeNameHost {
 public:
  virtual ~ITreeNameHost() = default;
  virtual int NoOfOTUs() const = 0;
  virtual std::string OTUName(int otu) const = 0;
  // The data name of the OTU, kUnmappedName, or empty while the OTU is not yet processed.
  virtual std::string MappedName(int otu) const = 0;
  // Silent is off for a change the user makes (the holder may record it).
  virtual void SetMappedName(int otu, const std::string& name, bool silent) = 0;
  // False when the holder refuses (it keeps at least two taxa).
  virtual bool RemoveOTU(int otu) = 0;
  // Exact, case-sensitive; -1 when no OTU has the name.
  virtual int FindOTUIndex(const std::string& name) const;
};

// Letters and digits of Name only, those outside ASCII too (IsTaxonNameLetter): the key of the
// automatic matching, so "Müller" and "Möller" never meet.
std::string AlphanumericOnly(std::string_view name);

class TTreeNameMatcher {
 public:
  // One pair per active-data taxon in data order: data name -> tree name (empty while none).
  TNamePairs ActiveNames;
  // One pair per tree taxon in OTU order: tree name -> data name.
  TNamePairs TreeNames;
  TStringList DroppedActiveNames;
  // Tree taxa removed by the last pruning, in tree order.
  TStringList PrunedNames;
  bool Pruned = false;

  // Shown while matching (the wait window's text); may be empty.
  std::function<void(const std::string&)> OnWaitText;
  // The closest-name guess for OTUs left without an exact match (developer mode's advanced map).
  bool GuessClosestNames = false;

  void SetActiveDataNames(const TStringList& names);
  // TreeNames rebuilt for a newly shown tree.
  void SetTreeNames(const TStringList& names);
  // Raises "Empty list of active data names" or "Duplicate names found: " + the data name.
  void MatchTreeToActiveDataNames(ITreeNameHost& host);
  // Index in ActiveNames of the data name closest to Name among those without a tree taxon; -1
  // when the guess is off or no name is free. Candidates are stripped data names.
  int FindClosestName(std::string_view name, const std::vector<std::string>& candidates) const;

  bool AllActiveNamesMatched() const;
  void CollectDroppedActiveNames();
  bool HasDroppedActiveNames() const { return !DroppedActiveNames.empty(); }
  void BuildTreeToActiveNameMap(const ITreeNameHost& host);
  // Removes the OTUs without a data name; ends when the holder refuses a removal. Returns the
  // taxa that stay without a data name (empty when the pruned tree is fully mapped).
  TStringList RemoveUnmappedTaxa(ITreeNameHost& host);
  // Raises naming the taxa of Unmatched (the result of RemoveUnmappedTaxa) when there are any.
  static void CheckAllTaxaMapped(const TStringList& unmatched);

  // The user ties data name D to tree taxon T (ignored unless both exist).
  void MapActiveNameToTreeTaxon(ITreeNameHost& host, const std::string& dataName, const std::string& treeName);
  // Tree taxon T loses its data name.
  void UnmapTreeTaxon(ITreeNameHost& host, const std::string& treeName);
  // Every data name that held T loses it.
  void ClearTreeNameFromList(const std::string& treeName);
  // Every data name loses its tree taxon.
  void ClearMappings();

 private:
  void Wait(const std::string& text) const {
    if (OnWaitText) OnWaitText(text);
  }
};

}  // namespace orva
