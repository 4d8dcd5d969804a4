/*
 * Pairs each tree taxon with a data name and keeps the outcome in three places: the values of
 * ActiveNames, those of TreeNames and the mapped names held by the host. Automatic matching fills
 * all three in passes that go from strict to loose: equal stripped keys, then keys cleaned to
 * ASCII, then, when switched on, the smallest edit distance. Manual mapping writes ActiveNames and
 * the host but not TreeNames, which pruning therefore rebuilds from the host before it removes
 * anything. ActiveNames has to be filled before a match, and an empty value there means that the
 * name is still free.
 */
#include "tree/MTreeNameMatch.h"

#include <algorithm>
#include <limits>

#include "core/EOrvaError.h"
#include "core/Levenshtein.h"
#include "core/MTextCompare.h"

namespace orva {

void TNamePairs::Clear() {
  FPairs.clear();
  FHashes.clear();
  std::fill(FSlots.begin(), FSlots.end(), -1);
  FIndexed = 0;
}

void TNamePairs::Reserve(std::size_t count) {
  FPairs.reserve(count);
  FHashes.reserve(count);
  // Doubling from 16 keeps the size a power of two, which the masks in Grow, Find and Add rely on,
  // and leaves at least half the slots empty. For 10 names it goes from 16 to 32 and stops, as 32
  // is not below 20.
  std::size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  if (slots > FSlots.size()) Grow(slots);
}

// Rebuilds the table from the stored hashes, so no name is hashed again. A repeated name stays in
// FPairs but gets no slot, which is why FIndexed can be smaller than Count().
void TNamePairs::Grow(std::size_t slots) {
  FSlots.assign(slots, -1);
  const std::size_t mask = slots - 1;
  // Pairs are re-entered in order, so that each name's first pair is the one found.
  FIndexed = 0;
  for (int p = 0; p < Count(); ++p) {
    const std::size_t h = FHashes[static_cast<std::size_t>(p)];
    // The mask keeps low bits only, so higher bits are folded in first. Find and Add must use this
    // same formula, or they would start at another slot and miss the name.
    std::size_t i = (h ^ (h >> 31)) & mask;
    bool seen = false;
    while (FSlots[i] >= 0) {
      const int q = FSlots[i];
      if (FHashes[static_cast<std::size_t>(q)] == h && TTextNoCaseEqual{}(Name(q), Name(p))) {
        seen = true;
        break;
      }
      i = (i + 1) & mask;
    }
    if (!seen) {
      FSlots[i] = p;
      ++FIndexed;
    }
  }
}

int TNamePairs::Find(std::string_view name, std::size_t hash) const {
  // Without a table the mask would wrap to the largest size_t and the first probe would read
  // outside the vector.
  if (FSlots.empty()) return -1;
  const std::size_t mask = FSlots.size() - 1;
  // The walk stops at the first empty slot; there is one because the table grows before it gets
  // more than half full.
  for (std::size_t i = (hash ^ (hash >> 31)) & mask; FSlots[i] >= 0; i = (i + 1) & mask) {
    const int p = FSlots[i];
    if (FHashes[static_cast<std::size_t>(p)] == hash && TTextNoCaseEqual{}(Name(p), name)) return p;
  }
  return -1;
}

void TNamePairs::Add(std::string name, std::string value) {
  const std::size_t h = TTextNoCaseHash{}(name);
  const int p = Count();
  FPairs.emplace_back(std::move(name), std::move(value));
  FHashes.push_back(h);
  // With 16 slots the ninth distinct name gives 18 > 16 and doubles the table to 32; a table with
  // no slots starts at 16 by the same test.
  if (2 * (FIndexed + 1) > FSlots.size()) {
    Grow(std::max<std::size_t>(16, 2 * FSlots.size()));  // enters the new pair too
    return;
  }
  // The first pair with a name keeps it.
  if (Find(Name(p), h) >= 0) return;
  const std::size_t mask = FSlots.size() - 1;
  std::size_t i = (h ^ (h >> 31)) & mask;
  while (FSlots[i] >= 0) i = (i + 1) & mask;
  FSlots[i] = p;
  ++FIndexed;
}

int TNamePairs::IndexOfName(std::string_view name) const { return Find(name, TTextNoCaseHash{}(name)); }

const std::string& TNamePairs::Values(std::string_view name) const {
  // The shared empty string allows a reference to be returned for an unknown name. A caller that
  // must tell a missing name from an empty value needs IndexOfName.
  static const std::string kNone;
  const int i = IndexOfName(name);
  return i < 0 ? kNone : Value(i);
}

void TNamePairs::SetValues(std::string_view name, std::string value) {
  const int i = IndexOfName(name);
  if (i < 0)
    Add(std::string(name), std::move(value));
  else
    SetValueAt(i, std::move(value));
}

int TNamePairs::IndexOfValue(std::string_view value) const {
  for (int i = 0; i < Count(); ++i)
    if (Value(i) == value) return i;
  return -1;
}

int ITreeNameHost::FindOTUIndex(const std::string& name) const {
  for (int i = 0; i < NoOfOTUs(); ++i)
    if (OTUName(i) == name) return i;
  return -1;
}

std::string AlphanumericOnly(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (IsTaxonNameLetter(c)) out += c;
  return out;
}

void TTreeNameMatcher::SetActiveDataNames(const TStringList& names) {
  ActiveNames.Clear();
  ActiveNames.Reserve(names.size());
  for (const std::string& name : names) ActiveNames.Add(name, "");
}

void TTreeNameMatcher::SetTreeNames(const TStringList& names) {
  TreeNames.Clear();
  TreeNames.Reserve(names.size());
  for (const std::string& name : names) TreeNames.Add(name, "");
}

// An OTU is open while the host gives an empty mapped name; one that already holds kUnmappedName
// is passed over by the ASCII pass and the last pass. Links made before a throw stay in the host
// and in both lists.
void TTreeNameMatcher::MatchTreeToActiveDataNames(ITreeNameHost& host) {
  const int count = ActiveNames.Count();
  if (count == 0) throw EOrvaError("Empty list of active data names");
  Wait("Removing non alphanumerics for matching");
  std::vector<std::string> strippedActive(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) strippedActive[static_cast<std::size_t>(i)] = AlphanumericOnly(ActiveNames.Name(i));
  const int otus = host.NoOfOTUs();
  std::vector<std::string> strippedTree(static_cast<std::size_t>(otus));
  // Key (case ignored) -> first OTU; the keys are views of strippedTree, which outlives the map.
  std::unordered_map<std::string_view, int, TTextNoCaseHash, TTextNoCaseEqual> treeOfKey;
  treeOfKey.reserve(static_cast<std::size_t>(otus));
  for (int r = 0; r < otus; ++r) {
    std::string& key = strippedTree[static_cast<std::size_t>(r)];
    key = AlphanumericOnly(r < TreeNames.Count() ? TreeNames.Name(r) : host.OTUName(r));
  }
  // emplace keeps an existing entry, so of two taxa with equal keys the one with the lower index
  // is found.
  for (int r = 0; r < otus; ++r)
    if (const std::string& key = strippedTree[static_cast<std::size_t>(r)]; !key.empty()) treeOfKey.emplace(key, r);

  const auto link = [&](int i, int r) {
    const std::string d = ActiveNames.Name(i);
    const std::string t = r < TreeNames.Count() ? TreeNames.Name(r) : host.OTUName(r);
    // The pairs the names look up (the first with each name), found once for the check and the set.
    const int di = ActiveNames.IndexOfName(d), ti = TreeNames.IndexOfName(t);
    // Throws rather than overwrite an earlier link. Data names "A-1" and "A 1" both strip to "A1"
    // and reach the same taxon; the second finds that taxon's value set and is reported.
    if (!ActiveNames.Value(di).empty() || (ti >= 0 && !TreeNames.Value(ti).empty()))
      throw EOrvaError("Duplicate names found: " + d);
    ActiveNames.SetValueAt(di, t);
    if (ti >= 0)
      TreeNames.SetValueAt(ti, d);
    else
      TreeNames.Add(t, d);
    host.SetMappedName(r, d, true);
  };
  for (int i = 0; i < count; ++i) {
    if (i % 5 == 0 && OnWaitText) Wait("Mapping Taxon " + std::to_string(i + 1) + "/" + std::to_string(count));
    const std::string& key = strippedActive[static_cast<std::size_t>(i)];
    if (key.empty()) continue;
    const auto hit = treeOfKey.find(std::string_view(key));
    if (hit != treeOfKey.end()) link(i, hit->second);
  }
  // Data names that an older reader cleaned to ASCII ("Caf" for "Café") find the one unmatched
  // taxon whose name gives them once cleaned that way; two such taxa ("Müller", "Möller" for
  // "Mller") leave the name unmatched.
  const auto ascii = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  std::unordered_map<std::string, int, TTextNoCaseHash, TTextNoCaseEqual> legacyOf;
  for (int r = 0; r < otus; ++r) {
    const std::string t = r < TreeNames.Count() ? TreeNames.Name(r) : host.OTUName(r);
    if (!host.MappedName(r).empty() || ascii(t)) continue;
    const std::string key = AlphanumericOnly(AsciiOnlyCleanedTaxonName(t));
    // A data name without letters or digits has an empty key too, and would be tied to this taxon
    // if the key were entered.
    if (key.empty()) continue;
    const auto [it, added] = legacyOf.emplace(key, r);
    // The entry is marked, not erased; otherwise a third taxon with the same key would be entered
    // as if it were the only one.
    if (!added) it->second = -1;
  }
  if (!legacyOf.empty())
    for (int i = 0; i < count; ++i) {
      if (!ActiveNames.Value(i).empty() || !ascii(ActiveNames.Name(i))) continue;
      const auto hit = legacyOf.find(strippedActive[static_cast<std::size_t>(i)]);
      // The host is asked again because an earlier turn of this loop may have taken the taxon. A
      // second data name with that key then stays unmatched instead of making link throw.
      if (hit == legacyOf.end() || hit->second < 0 || !host.MappedName(hit->second).empty()) continue;
      link(i, hit->second);
    }

  Wait("Locating unmatched taxa");
  for (int i = 0; i < otus; ++i) {
    if (!host.MappedName(i).empty()) continue;
    // Taxa choose in OTU order, and a name once taken is no longer offered, so an earlier taxon
    // can take the name that a later one is closer to.
    const int v = GuessClosestNames ? FindClosestName(strippedTree[static_cast<std::size_t>(i)], strippedActive) : -1;
    if (v < 0) {
      host.SetMappedName(i, kUnmappedName, false);
      continue;
    }
    const std::string d = ActiveNames.Name(v);
    const std::string t = host.OTUName(i);
    ActiveNames.SetValues(d, t);
    TreeNames.SetValues(t, d);
    host.SetMappedName(i, d, true);
  }
}

int TTreeNameMatcher::FindClosestName(std::string_view name, const std::vector<std::string>& candidates) const {
  if (!GuessClosestNames) return -1;
  int best = std::numeric_limits<int>::max(), result = -1;
  for (int i = 0; i < static_cast<int>(candidates.size()) && i < ActiveNames.Count(); ++i) {
    // A data name that already has a tree taxon is not offered twice.
    if (!ActiveNames.Value(i).empty()) continue;
    const int d = Tdistance::LevenshteinDistance(candidates[static_cast<std::size_t>(i)], name);
    // No distance is too large, so a single free name is returned however different it is. With
    // free names at distances 4, 2 and 2 the second is returned, since a tie does not replace it.
    if (d < best) {
      best = d;
      result = i;
      if (d == 1) break;
    }
  }
  return result;
}

bool TTreeNameMatcher::AllActiveNamesMatched() const {
  for (int i = 0; i < ActiveNames.Count(); ++i)
    if (ActiveNames.Value(i).empty()) return false;
  return true;
}

void TTreeNameMatcher::CollectDroppedActiveNames() {
  DroppedActiveNames.clear();
  for (int i = 0; i < ActiveNames.Count(); ++i)
    if (ActiveNames.Value(i).empty()) DroppedActiveNames.push_back(ActiveNames.Name(i));
}

void TTreeNameMatcher::BuildTreeToActiveNameMap(const ITreeNameHost& host) {
  TreeNames.Clear();
  TreeNames.Reserve(static_cast<std::size_t>(std::max(0, host.NoOfOTUs())));
  for (int i = 0; i < host.NoOfOTUs(); ++i) TreeNames.Add(host.OTUName(i), host.MappedName(i));
}

TStringList TTreeNameMatcher::RemoveUnmappedTaxa(ITreeNameHost& host) {
  BuildTreeToActiveNameMap(host);
  PrunedNames.clear();
  // The marker is not empty, so it needs its own test. The lookup goes by name because indices
  // shift with each removal while TreeNames stays as it was built.
  auto mapped = [&](int i) {
    const std::string m = host.MappedName(i);
    return m != kUnmappedName && !TreeNames.Values(host.OTUName(i)).empty();
  };
  int i = 0;
  // After a removal the next taxon moves to index i, so i advances only past mapped taxa. With A,
  // B, C and D and only A mapped, B and C go, D is refused because two taxa are left, and D is
  // returned.
  while (i < host.NoOfOTUs()) {
    if (mapped(i)) {
      ++i;
      continue;
    }
    const std::string name = host.OTUName(i);
    if (!host.RemoveOTU(i)) break;  // the holder keeps its last two taxa
    PrunedNames.push_back(name);
    Pruned = true;
  }
  TStringList unmatched;
  for (int k = i; k < host.NoOfOTUs(); ++k)
    if (!mapped(k)) unmatched.push_back(host.OTUName(k));
  TreeNames.Clear();
  return unmatched;
}

void TTreeNameMatcher::CheckAllTaxaMapped(const TStringList& unmatched) {
  if (unmatched.empty()) return;
  std::string list;
  for (const std::string& name : unmatched) list += (list.empty() ? "" : ", ") + name;
  throw EOrvaError("Fewer than two tree taxa have data names; these taxa stay unmatched: " + list);
}

void TTreeNameMatcher::MapActiveNameToTreeTaxon(ITreeNameHost& host, const std::string& dataName,
                                                const std::string& treeName) {
  const int row = ActiveNames.IndexOfName(dataName);
  // IndexOfName ignores case, so the spelling is compared here: asking for "homo" when the list
  // has "Homo" changes nothing.
  if (row < 0 || ActiveNames.Name(row) != dataName) return;
  const int otu = host.FindOTUIndex(treeName);
  if (otu < 0) return;
  // Keeps the mapping one to one. With D1 on T1 and D2 on T2, tying D1 to T2 first unmaps T1, then
  // takes T2 from D2, and only then writes the new pair.
  for (int i = 0; i < host.NoOfOTUs(); ++i)
    if (host.MappedName(i) == dataName) UnmapTreeTaxon(host, host.OTUName(i));
  if (treeName != kUserAddedName) ClearTreeNameFromList(treeName);
  host.SetMappedName(otu, dataName, false);
  const int holder = ActiveNames.IndexOfValue(treeName);
  if (holder >= 0) ActiveNames.SetValueAt(holder, "");
  ActiveNames.SetValueAt(row, treeName);
}

void TTreeNameMatcher::UnmapTreeTaxon(ITreeNameHost& host, const std::string& treeName) {
  const int otu = host.FindOTUIndex(treeName);
  if (otu >= 0) host.SetMappedName(otu, kUnmappedName, false);
  // Runs even when the tree has no such taxon, so a data name cannot go on holding a taxon that is
  // gone.
  ClearTreeNameFromList(treeName);
}

void TTreeNameMatcher::ClearTreeNameFromList(const std::string& treeName) {
  for (int i = 0; i < ActiveNames.Count(); ++i)
    if (ActiveNames.Value(i) == treeName) ActiveNames.SetValueAt(i, "");
}

// Empties the data side only; TreeNames and the host's mapped names keep what they hold.
void TTreeNameMatcher::ClearMappings() {
  for (int i = 0; i < ActiveNames.Count(); ++i) ActiveNames.SetValueAt(i, "");
}

}  // namespace orva
