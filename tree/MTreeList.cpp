/*
 * Keeps a list of trees over the same taxa, with their names, labels, captions and support scale,
 * and moves it to and from session records and Newick text. The first tree sets the number of taxa
 * and whether there are branch lengths, and Add and Insert refuse trees that differ. An import
 * normalises and marks the text, runs one TNewickTreeParser per tree, and at the end decides
 * whether the numbers after colons were lengths or supports. An export goes through BuildNewick,
 * which hands the tree writer a set of callbacks. MaxStats is shared by both ways: negative means
 * no supports, 0 whole numbers, and a positive value the top of a scale.
 */
#include "tree/MTreeList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/IUserDialogs.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "core/OrvaConsts.h"
#include "tree/MNewickText.h"
#include "tree/MNewickWriter.h"
#include "tree/MSupportValue.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// Text fields of the session record hold at most this many bytes.
constexpr std::int32_t kMaxRecordText = 8191;

// Folds the letters A to Z by hand, independent of the locale. Other bytes, such as those of
// accented letters in UTF-8, must match exactly.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Lookup in a list of names ignoring case, as string lists look names up.
int IndexOfText(const std::vector<std::string>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (SameTextIgnoringCase(list[i], name)) return static_cast<int>(i);
  return -1;
}

std::string CleanedTreeName(std::string name) {
  CleanTaxonName(name);
  return name;
}

// Strips control characters as well as blanks. The unsigned cast matters: as negative chars, bytes
// from 0x80 up would count as blanks and letters would be lost at the ends.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Accepts \n, \r\n and a lone \r as line ends and keeps empty lines inside the text. A line end at
// the very end adds no empty line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i == text.size() && start == i) break;
      lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// A text longer than the record allows is cut at a character boundary, so the file stays
// readable; only over-long free text is affected (taxon names are far shorter).
std::string FitRecordText(const std::string& text) {
  // In UTF-8 the bytes 10xxxxxx continue a character, so the cut moves back until it stands before
  // a first byte. A three-byte character at 8190 to 8192 is dropped whole and leaves 8190 bytes.
  if (text.size() <= static_cast<std::size_t>(kMaxRecordText)) return text;
  std::size_t cut = static_cast<std::size_t>(kMaxRecordText);
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

void ShowOhNo(const std::string& message) {
  TMessageRequest r;
  r.Type = mtError;
  r.Text = "Oh no! An error occurred: " + message;
  UserDialogs().ShowMessageDialog(r);
}

}  // namespace

TTreeList::TTreeList() = default;

// Empties trees, names, labels and captions, and sets MaxStats to -1, the state without supports.
// Species names, export options and the last import error are left alone; Assign, ReadFromFile and
// ImportFromNewick build on that.
void TTreeList::Clear() {
  FItems.clear();
  Information.clear();
  OTUNames.clear();
  InternalNodeLabels.clear();
  FreqName.clear();
  ValueName.clear();
  Value2Name.clear();
  StatsName.clear();
  MaxStats = -1;
  FCounter = 0;
  isRooted = false;
}

// The first tree speaks for the list, since Add and Insert admit no other number of taxa.
int TTreeList::NoOfOTUs() const { return FItems.empty() ? 0 : FItems.front()->NoOfOTUs(); }

// Puts a tree in place and hands the former one back to the caller. An index out of range throws.
// The number of taxa and the presence of lengths are not compared here as Add does, so the caller
// must keep them equal to the other trees'.
std::unique_ptr<TTreeData> TTreeList::SetItems(int index, std::unique_ptr<TTreeData> tree) {
  std::unique_ptr<TTreeData>& slot = FItems.at(static_cast<std::size_t>(index));
  std::swap(slot, tree);
  return tree;
}

// The tree is taken by reference so that it is moved from only on success: after -1 the caller
// still owns it. The first tree needs at least one taxon; later ones must match it in taxa and in
// having branch lengths.
int TTreeList::Add(std::unique_ptr<TTreeData>& tree) {
  if (!tree) return -1;
  if (FItems.empty()) {
    if (tree->NoOfOTUs() == 0) return -1;
  } else if (tree->NoOfOTUs() != NoOfOTUs() || tree->isBLen() != isBLen()) {
    return -1;
  }
  FItems.push_back(std::move(tree));
  return Count() - 1;
}

// An index equal to Count() appends. In an empty list the index is ignored and Add decides. As
// with Add, a refused tree stays with the caller.
int TTreeList::Insert(int index, std::unique_ptr<TTreeData>& tree) {
  if (FItems.empty()) return Add(tree);
  if (!tree || index < 0 || index > Count()) return -1;
  if (tree->NoOfOTUs() != NoOfOTUs() || tree->isBLen() != isBLen()) return -1;
  FItems.insert(FItems.begin() + index, std::move(tree));
  return index;
}

void TTreeList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

// Removes the trees alone; unlike Clear it keeps the names, captions and MaxStats.
void TTreeList::DeleteAll() {
  while (!FItems.empty()) FItems.pop_back();
}

// Ownership passes to the caller, and the trees behind it move down by one. An index out of range
// gives null.
std::unique_ptr<TTreeData> TTreeList::ExtractTree(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TTreeData> tree = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return tree;
}

void TTreeList::Assign(const TTreeList& source) {
  // Clear would otherwise empty the source before it is copied.
  if (&source == this) return;
  Clear();
  Information = source.Information;
  OTUNames = source.OTUNames;
  // Species names already here survive when the source has none.
  if (source.FSpeciesNames) FSpeciesNames = source.FSpeciesNames;
  InternalNodeLabels = source.InternalNodeLabels;
  FreqName = source.FreqName;
  ValueName = source.ValueName;
  Value2Name = source.Value2Name;
  StatsName = source.StatsName;
  isRooted = source.isRooted;
  MaxStats = source.MaxStats;
  NewickExportOptions = source.NewickExportOptions;
  // Each tree is copied into a new object of the same size and kind, so the two lists share no
  // tree.
  for (const auto& tree : source.FItems) {
    auto copy = std::make_unique<TTreeData>(tree->NoOfOTUs(), tree->isBLen(), tree->isSE(),
                                            tree->isStats());
    copy->Assign(*tree);
    FItems.push_back(std::move(copy));
  }
}

bool TTreeList::isBLen() const { return !FItems.empty() && FItems.front()->isBLen(); }

void TTreeList::SetisBLen(bool value) {
  if (value == isBLen()) return;
  for (auto& tree : FItems) tree->SetisBLen(value);
}

// Add does not compare standard errors, so the trees of a list may differ in them; the first one's
// answer is used, and WriteToFile brings the others into line.
bool TTreeList::isSE() const { return !FItems.empty() && FItems.front()->isSE(); }

void TTreeList::SetisSE(bool value) {
  if (value == isSE()) return;
  for (auto& tree : FItems) tree->SetisSE(value);
}

// MaxStats alone decides, with a small tolerance below 0: a scale of 0 still means supports,
// written as whole numbers, while -1 means none.
bool TTreeList::isStats() const { return !FItems.empty() && MaxStats > -1e-9; }

void TTreeList::SetisStats(bool value) {
  if (value == isStats()) return;
  MaxStats = value ? 0 : -1;
}

double TTreeList::TotalFrequency() const {
  double total = 0;
  for (const auto& tree : FItems) total += tree->Freq;
  return total;
}

void TTreeList::SetTotalFrequency(double value) {
  if (FItems.empty()) return;
  const double total = TotalFrequency();
  if (total == value) return;
  // Without a total to scale, the trees share the new total equally.
  if (total == 0) {
    for (auto& tree : FItems) tree->Freq = value / static_cast<double>(FItems.size());
    return;
  }
  // Scaling keeps the proportions: frequencies 1 and 3 set to a total of 1 become 0.25 and 0.75.
  for (auto& tree : FItems) tree->Freq = tree->Freq * value / total;
}

std::string TTreeList::OTUName(int index) const {
  if (index < 0 || index >= static_cast<int>(OTUNames.size())) return {};
  return OTUNames[static_cast<std::size_t>(index)];
}

void TTreeList::SetOTUName(int index, const std::string& name) {
  if (index < 0) return;
  // Names may be set in any order; the gap up to the index is filled with empty ones.
  if (static_cast<std::size_t>(index) >= OTUNames.size())
    OTUNames.resize(static_cast<std::size_t>(index) + 1);
  OTUNames[static_cast<std::size_t>(index)] = name;
}

// Names beyond the number of taxa are not searched. The comparison ignoring case runs over all
// taxa before the looser one starts, so a cleaned match cannot hide a closer one further on.
int TTreeList::IndexOfOtuName(const std::string& name) const {
  const int n = std::min(NoOfOTUs(), static_cast<int>(OTUNames.size()));
  for (int i = 0; i < n; ++i)
    if (SameTextIgnoringCase(OTUNames[static_cast<std::size_t>(i)], name)) return i;
  // A calibration file cleans its names to ASCII, a tree written before names kept their letters
  // holds them cleaned: both sides cleaned the same way still find the taxon (a name of such
  // letters only cleans to nothing, which finds nothing).
  for (int i = 0; i < n; ++i)
    if (SameTaxonNameOnceCleaned(OTUNames[static_cast<std::size_t>(i)], name)) return i;
  return -1;
}

std::string TTreeList::SpeciesName(int index) const {
  if (!FSpeciesNames || index < 0 || index >= static_cast<int>(FSpeciesNames->size())) return {};
  return (*FSpeciesNames)[static_cast<std::size_t>(index)];
}

// Looks the taxon up by its cleaned name first and by the name as given, ignoring case, second. An
// unknown taxon raises an error, since there is no position to store the species at.
void TTreeList::SetSpeciesName(const std::string& speciesName, const std::string& otuName) {
  if (!FSpeciesNames) FSpeciesNames.emplace();
  int index = IndexOfTaxonName(CleanedTreeName(otuName), OTUNames);
  if (index < 0) index = IndexOfText(OTUNames, otuName);
  if (index < 0)
    throw EOrvaError("List index out of bounds (-1): \"" + otuName + "\" is not a taxon of the tree.");
  if (static_cast<std::size_t>(index) >= FSpeciesNames->size())
    FSpeciesNames->resize(static_cast<std::size_t>(index) + 1);
  (*FSpeciesNames)[static_cast<std::size_t>(index)] = CleanedTreeName(speciesName);
}

void TTreeList::SetSpeciesNames(const std::vector<std::string>& lines) { FSpeciesNames = lines; }

bool TTreeList::HasSpeciesNames() const { return FSpeciesNames && !FSpeciesNames->empty(); }

// One line "taxon=species" per taxon, paired by position. The map stays empty unless both lists
// have the same length, as otherwise the pairs would be shifted or incomplete.
std::vector<std::string> TTreeList::GetOtuToSpeciesMap() const {
  std::vector<std::string> map;
  if (!FSpeciesNames || FSpeciesNames->empty() || FSpeciesNames->size() != OTUNames.size())
    return map;
  for (std::size_t i = 0; i < OTUNames.size(); ++i)
    map.push_back(OTUNames[i] + "=" + (*FSpeciesNames)[i]);
  return map;
}

// The set holds views into Names, which is sound because it lives no longer than this call.
// Without taxa there is nothing to miss, so the answer is false.
bool TTreeList::HasOtuNotInList(const std::vector<std::string>& names) const {
  if (OTUNames.empty()) return false;
  // Case ignored, as IndexOfText compares; one set instead of a scan of Names per taxon.
  std::unordered_set<std::string_view, TTextNoCaseHash, TTextNoCaseEqual> known;
  known.reserve(names.size());
  for (const std::string& name : names) known.insert(name);
  for (const std::string& name : OTUNames)
    if (!known.contains(std::string_view(name))) return true;
  return false;
}

std::string TTreeList::InternalNodeLabel(int index) const {
  if (index < 0 || index >= static_cast<int>(InternalNodeLabels.size())) return {};
  return InternalNodeLabels[static_cast<std::size_t>(index)];
}

void TTreeList::SetInternalNodeLabel(int index, const std::string& label) {
  if (index < 0) return;
  if (static_cast<std::size_t>(index) >= InternalNodeLabels.size())
    InternalNodeLabels.resize(static_cast<std::size_t>(index) + 1);
  InternalNodeLabels[static_cast<std::size_t>(index)] = label;
}

// The result counts internal nodes from 0, so the node number is N plus it. A tree of N taxa has N
// - 1 internal nodes, and labels beyond them are not searched.
int TTreeList::IndexOfInternalNodeLabel(const std::string& label) const {
  const int n = std::min(NoOfOTUs() - 1, static_cast<int>(InternalNodeLabels.size()));
  for (int i = 0; i < n; ++i)
    if (SameTextIgnoringCase(InternalNodeLabels[static_cast<std::size_t>(i)], label)) return i;
  return -1;
}

// A label of blanks alone does not count, in agreement with BuildNewick, which leaves such labels
// out.
bool TTreeList::HasInternalNodeLabels() const {
  for (const std::string& label : InternalNodeLabels)
    if (!Trimmed(label).empty()) return true;
  return false;
}

bool TTreeList::HasGeneDupOrSpeciationTag(const std::string& text) {
  return text.find("[GeneDuplication]") != std::string::npos ||
         text.find("[Speciation]") != std::string::npos;
}

void TTreeList::SetIsOutgroupMember(int index, bool value) {
  for (auto& tree : FItems) tree->SetIsOutgroupMember(index, value);
}

bool TTreeList::SetOutgroupMemberByName(const std::string& name) {
  const int index = IndexOfTaxonName(name, OTUNames);
  if (index < 0) return false;
  SetIsOutgroupMember(index, true);
  return true;
}

// The old outgroup is dropped first. An unknown name raises an error at that point, with the names
// before it already marked.
void TTreeList::SetOutgroupMembers(const std::vector<std::string>& names) {
  ClearOutgroup();
  for (const std::string& name : names)
    if (!SetOutgroupMemberByName(name)) throw EOrvaError("otu name not found in tree list");
}

void TTreeList::ClearOutgroup() {
  for (auto& tree : FItems)
    for (int i = 0; i < tree->NoOfOTUs(); ++i) tree->SetIsOutgroupMember(i, false);
}

int TTreeList::GetNoOfOutgroupMembers(int treeIndex) const {
  if (treeIndex < 0 || treeIndex >= Count()) return 0;
  return Items(treeIndex)->GetNoOfOutgroupMembers();
}

void TTreeList::GetOutgroupNameValuePairs(int treeIndex, TOutgroupNameValuePairArray& pairs) const {
  pairs.clear();
  if (treeIndex < 0 || treeIndex >= Count()) return;
  const TTreeData& tree = *Items(treeIndex);
  for (int i = 0; i < tree.NoOfOTUs(); ++i)
    pairs.push_back({CleanedTreeName(OTUName(i)), tree.IsOutgroupMember(i)});
}

// Asks the first tree only. Names are looked up as in IndexOfOtuName, and an unknown one is passed
// on as -1.
int TTreeList::FindMrcaOfNames(const std::string& nameA, const std::string& nameB) const {
  if (FItems.empty()) return -1;
  return FItems.front()->FindMrca(IndexOfOtuName(nameA), IndexOfOtuName(nameB));
}

bool TTreeList::GetTwoExtantTaxa(int index, int& taxonA, int& taxonB) const {
  if (FItems.empty()) return false;
  return FItems.front()->GetTwoExtantTaxa(index, taxonA, taxonB);
}

// The order of the fields is the file format: ReadFromFile reads them back one by one, so a change
// here needs its counterpart there and a look at the version tests.
void TTreeList::WriteToFile(TBinaryWriter& f) const {
  f.WriteInt32(0);
  f.WriteInt32(0);
  std::string info;
  for (std::size_t i = 0; i < Information.size(); ++i) {
    if (i > 0) info += "\r\n";
    info += Information[i];
  }
  f.WriteString(FitRecordText(info));
  // The zeros, here and at the start, are fields that ReadFromFile reads and ignores; they must
  // stay, or all that follows would be read from the wrong place.
  for (int i = 0; i < 4; ++i) f.WriteInt32(0);
  f.WriteString(FitRecordText(FreqName));
  f.WriteString(FitRecordText(ValueName));
  f.WriteString(FitRecordText(Value2Name));
  f.WriteString(FitRecordText(StatsName));
  // Bits 1, 2, 4 and 8 stand for lengths, standard errors, supports and a rooted tree: a rooted
  // list with lengths and supports writes 1 + 4 + 8 = 13.
  std::int32_t flags = 0;
  if (isBLen()) flags |= 1;
  if (isSE()) flags |= 2;
  if (isStats()) flags |= 4;
  if (isRooted) flags |= 8;
  f.WriteInt32(flags);
  f.WriteDouble(MaxStats);
  f.WriteInt32(NoOfTrees());
  // Without trees NoOfOTUs() is 0, so the names are counted instead; a list of five names and no
  // tree writes 0 trees and 5 taxa and keeps its names.
  const int n = FItems.empty() ? static_cast<int>(OTUNames.size()) : NoOfOTUs();
  f.WriteInt32(n);
  for (int i = 0; i < n; ++i) f.WriteString(FitRecordText(OTUName(i)));
  // Every tree in the layout the flags above give (those of the first tree), so that a list whose
  // trees differ (a tree with standard errors beside one without) reads back whole.
  const bool bLen = isBLen(), se = isSE();
  for (const auto& tree : FItems) {
    if (tree->isBLen() == bLen && tree->isSE() == se) {
      tree->WriteToFile(f);
      continue;
    }
    // The list's own tree must not change by being saved, so the layout is adjusted on a copy.
    TTreeData copy(tree->NoOfOTUs(), tree->isBLen(), tree->isSE(), tree->isStats());
    copy.Assign(*tree);
    copy.SetisBLen(bLen);
    copy.SetisSE(se);
    copy.WriteToFile(f);
  }
  WriteSpeciesNames(f);
}

// Reads what WriteToFile wrote, with the session version deciding which parts are there. The list
// is cleared at once, so a record that fails halfway leaves it partly filled and raises an error.
// Counts are checked against the bytes left before memory is taken for them.
void TTreeList::ReadFromFile(TBinaryReader& f, int sessionVersion) {
  Clear();
  f.ReadInt32("the tree list header");
  f.ReadInt32("the tree list header");
  const std::string info = f.ReadString(kMaxRecordText, "the information text");
  if (!info.empty()) Information = SplitLines(info);
  for (int i = 0; i < 4; ++i) f.ReadInt32("the tree list header");
  FreqName = f.ReadString(kMaxRecordText, "the frequency caption");
  ValueName = f.ReadString(kMaxRecordText, "the value caption");
  Value2Name = f.ReadString(kMaxRecordText, "the second value caption");
  StatsName = f.ReadString(kMaxRecordText, "the support caption");
  const std::int32_t flags = f.ReadInt32("the tree list flags");
  isRooted = (flags & 8) != 0;
  MaxStats = f.ReadDouble("the support scale");
  const std::int32_t noOfTrees = f.ReadInt32("the number of trees");
  const std::int32_t noOfOTUs = f.ReadInt32("the number of taxa");
  f.RequireItems(noOfOTUs, 4, "taxon names");
  // Also keeps n - 1 below from wrapping: with 0 taxa treeBytes is meaningless, but then there are
  // no trees and it is not used.
  if (noOfTrees != 0 && noOfOTUs < 2)
    throw EOrvaError("The tree list record is damaged: it holds " + std::to_string(noOfTrees) +
                     " trees of " + std::to_string(noOfOTUs) + " taxa.");
  const bool bLen = (flags & 1) != 0, se = (flags & 2) != 0, stats = (flags & 4) != 0;
  // The smallest tree record: three numbers and the nodes, then whatever the flags and the
  // version add; every one of them must fit in what is left after the names.
  const std::uint64_t n = static_cast<std::uint64_t>(noOfOTUs);
  // Ten taxa with lengths only, in version 400, need at least 24 + 72 + 144 = 240 bytes per tree.
  std::uint64_t treeBytes = 24 + 8 * (n - 1);
  if (bLen) treeBytes += 16 * (n - 1);
  if (se) treeBytes += 16 * (n - 1);
  if (sessionVersion > 400 || stats) treeBytes += 16 * (n - 1);
  if (sessionVersion >= 606) treeBytes += 8;
  if (sessionVersion >= 701) treeBytes += 4;
  const std::uint64_t namesBytes = 4 * n;
  // Dividing the remaining bytes avoids the product of trees and tree size, which can overflow 64
  // bits for damaged counts. The test for the names comes first, so that the subtraction cannot
  // wrap.
  if (noOfTrees < 0 || (noOfTrees > 0 && (f.Remaining() < namesBytes ||
                                          static_cast<std::uint64_t>(noOfTrees) >
                                              (f.Remaining() - namesBytes) / treeBytes)))
    throw EOrvaError("The tree list record is damaged: " + std::to_string(noOfTrees) +
                     " trees of " + std::to_string(noOfOTUs) + " taxa cannot fit in the " +
                     std::to_string(f.Remaining()) + " bytes that remain.");
  OTUNames.reserve(n);
  for (std::int32_t i = 0; i < noOfOTUs; ++i) {
    const std::string name = f.ReadString(kMaxRecordText, "a taxon name");
    SetOTUName(i, name);
    SetOTUName(i, CleanedTreeName(name));
  }
  for (std::int32_t t = 0; t < noOfTrees; ++t) {
    auto tree = std::make_unique<TTreeData>(noOfOTUs, bLen, se, stats);
    tree->ReadFromFile(f, sessionVersion);
    Add(tree);
  }
  // Older sessions end after the trees; reading on would take bytes of whatever follows the
  // record.
  if (sessionVersion >= 604) ReadSpeciesNames(f);
}

// The count is written even when it is 0, because the reader expects it. An error is shown to the
// user and returned as false instead of passing on to WriteToFile's caller.
bool TTreeList::WriteSpeciesNames(TBinaryWriter& f) const {
  try {
    const std::int32_t count = FSpeciesNames ? static_cast<std::int32_t>(FSpeciesNames->size()) : 0;
    f.WriteInt32(count);
    for (std::int32_t i = 0; i < count; ++i)
      f.WriteString(FitRecordText((*FSpeciesNames)[static_cast<std::size_t>(i)]));
    return true;
  } catch (const std::exception& e) {
    ShowOhNo(e.what());
    return false;
  }
}

bool TTreeList::ReadSpeciesNames(TBinaryReader& f) {
  try {
    const std::int32_t count = f.ReadInt32("the number of species names");
    if (count > 0) {
      f.RequireItems(count, 4, "species names");
      // Collected apart and moved in at the end, so that a failure halfway leaves the previous
      // species names untouched. A count of 0 leaves them as well.
      std::vector<std::string> names;
      names.reserve(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i)
        names.push_back(f.ReadString(kMaxRecordText, "a species name"));
      FSpeciesNames = std::move(names);
    }
    return true;
  } catch (const std::exception& e) {
    ShowOhNo(e.what());
    return false;
  }
}

}  // namespace orva

// ---------------------------------------------------------------------------------------------
// Newick reading

namespace orva {

namespace {

using newick::kGeneDupMarker;
using newick::kSpeciationMarker;
using newick::kSupportMarker;
using newick::IsEventMarker;

// A number of the text: an optional sign, then what from_chars reads, nothing left over, finite.
bool ParseNumber(std::string_view text, double& value) {
  // from_chars takes no leading plus, so it is removed here. It does accept "inf" and "nan", which
  // the test for a finite value turns down, and it ignores the locale, so the decimal sign is a
  // point everywhere.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// One tree of the text between the cursor and its ';' (inclusive), parsed without recursion so
// that very deep trees need no stack.
class TNewickTreeParser {
 public:
  // Text, list, tree, names and maps are held by view, reference or pointer and must outlive the
  // parser. Which source of names is used depends on two things: otuNames when given, otherwise
  // the first tree defines the names and later trees look them up.
  TNewickTreeParser(std::string_view text, TTreeList& list, TTreeData& tree, bool firstTree,
                    const std::vector<std::string>* otuNames,
                    const std::unordered_map<std::string, int>& nameIndex,
                    const std::unordered_map<std::string, int>& givenIndex)
      : FText(text), FList(list), FTree(tree), FFirstTree(firstTree), FOtuNames(otuNames),
        FNameIndex(nameIndex), FGivenIndex(givenIndex), FN(tree.NoOfOTUs()),
        FSeen(static_cast<std::size_t>(tree.NoOfOTUs()), 0) {
    if (firstTree && !otuNames) {
      FFirstNames.reserve(static_cast<std::size_t>(FN));
      NewNames.reserve(static_cast<std::size_t>(FN));
    }
  }

  // Groups closed so far, for the progress display.
  std::function<void()> OnGroupClosed;
  // Names new to the first tree, in order of appearance.
  std::vector<std::string> NewNames;
  // Which tree of the file this is (from 1), and what is wrong with its taxa when it fails.
  int TreeNumber = 1;
  std::string Fault;

  // Keeps one frame per open parenthesis with the node built so far and the number of children.
  // The outer loop starts a child, which is a new group or a taxon; the inner one attaches a
  // finished child and, at a ')', treats the closed group as the next finished child. It ends when
  // the outermost group closes, and succeeds if a ';' follows and the tree has exactly N taxa and
  // N - 1 internal nodes.
  bool Parse() {
    struct TFrame {
      int SoFar = -1;
      int Count = 0;
    };
    std::vector<TFrame> stack;
    if (!OpenGroup()) return false;
    stack.push_back({});
    while (true) {
      // A child starts here.
      int child;
      if (Peek() == '(') {
        if (!OpenGroup()) return false;
        stack.push_back({});
        continue;
      }
      if (!ParseTaxon(child)) return false;
      BranchInfo(child);
      while (true) {
        // Fetched anew in each round, because pushing and popping frames makes an older reference
        // invalid.
        TFrame& top = stack.back();
        if (!AddChild(top.SoFar, top.Count, child)) return false;
        const char c = Peek();
        if (c == ',') {
          ++FPos;
          break;
        }
        if (c != ')') return false;
        ++FPos;
        // A group of one child (a node with a single descendant, as other programs leave them)
        // is folded into that child; the last group of two or more children decides rooting.
        const bool single = top.Count == 1;
        // Groups close from the inside out, so the outermost has the last word: "((A,B),C);" ends
        // with two children and is rooted, "(A,B,C);" with three is not.
        if (!single) FList.isRooted = top.Count == 2;
        // Read before the pop, as top refers to the frame that is removed.
        child = top.SoFar;
        stack.pop_back();
        if (OnGroupClosed) OnGroupClosed();
        if (stack.empty()) {
          // A root edge has no place in the tree: dropped.
          if (single) FoldedBranchInfo(child);
          else BranchInfo(child);
          // Only a later tree read without given names can be blamed for lacking a taxon of the
          // first; the first one missing is reported.
          if (FTaxa < FN && !FFirstTree && !FOtuNames)
            for (int i = 0; i < FN; ++i)
              if (!FSeen[static_cast<std::size_t>(i)]) {
                Fault = "tree " + std::to_string(TreeNumber) + " lacks the taxon " + FList.OTUName(i) +
                        " of the first tree";
                break;
              }
          return Peek() == ';' && FInternal == FN - 1 && FTaxa == FN;
        }
        if (single) FoldedBranchInfo(child);
        else BranchInfo(child);
      }
    }
  }

 private:
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }

  // A group must have something after its '('; the end of the text or a ';' there means a broken
  // tree.
  bool OpenGroup() {
    ++FPos;  // the '('
    return FPos < FText.size() && FText[FPos] != ';';
  }

  // Joins children in pairs. The first child is only remembered; each further one takes the next
  // internal node, which becomes the left side of the next pair. For "(A,B,C)" with N = 3, node 3
  // is {0, 1} and node 4 is {3, 2}, and node 3, invented for the ladder, gets support -1.
  bool AddChild(int& soFar, int& count, int child) {
    ++count;
    if (count == 1) {
      soFar = child;
      return true;
    }
    // More joins than a tree of N taxa allows would write past the end of the node array.
    if (FInternal >= FN - 1) return false;
    const int k = FInternal++;
    FTree.NodeArray()[static_cast<std::size_t>(k)] = {soFar, child};
    // A multifurcation is resolved into a ladder; its made-up branches carry support -1.
    if (count > 2) FTree.SetStats(soFar, -1);
    soFar = FN + k;
    return true;
  }

  // A quoted name or label; a doubled quote inside stands for one quote.
  bool ReadQuoted(std::string& out) {
    const std::size_t close = newick::ClosingQuote(FText, FPos);
    if (close == std::string::npos) return false;
    out.clear();
    for (std::size_t i = FPos + 1; i < close; ++i) {
      out += FText[i];
      // The second quote of a pair is skipped, so 'it''s' is read as it's.
      if (FText[i] == '\'') ++i;
    }
    FPos = close + 1;
    return true;
  }

  // Turns a name into a taxon number and counts it. A quoted name is taken as it stands, while an
  // unquoted one ends at a delimiter or marker and is cleaned. Given names, the first tree and
  // later trees then each have their own lookup, and the check for repeats is common to all three.
  bool ParseTaxon(int& taxon) {
    std::string name;
    if (Peek() == '\'') {
      if (!ReadQuoted(name)) return false;
    } else {
      const std::size_t start = FPos;
      while (FPos < FText.size()) {
        const char c = FText[FPos];
        if (c == kSupportMarker || c == ')' || c == ',' || c == ':' || c == ';' ||
            IsEventMarker(c))
          break;
        ++FPos;
      }
      name = CleanedTreeName(std::string(FText.substr(start, FPos - start)));
    }
    taxon = -1;
    if (FOtuNames) {
      // The name as written goes first. The ASCII form is a second try, and its hit counts only if
      // both names clean to the same text, since different names can share an ASCII form.
      auto it = FGivenIndex.find(name);
      if (it == FGivenIndex.end()) {
        it = FGivenIndex.find(AsciiOnlyCleanedTaxonName(name));
        if (it != FGivenIndex.end() && !SameTaxonNameOnceCleaned(name, (*FOtuNames)[static_cast<std::size_t>(it->second)]))
          it = FGivenIndex.end();
      }
      if (it == FGivenIndex.end()) return false;
      taxon = it->second;
      // The given list may hold more names than the tree has taxa, and a number from N up would be
      // taken for an internal node.
      if (taxon >= FN) return false;
      FList.SetOTUName(taxon, (*FOtuNames)[static_cast<std::size_t>(taxon)]);
    } else if (FFirstTree) {
      if (!FFirstNames.insert(name).second) {
        Fault = "the taxon " + name + " appears twice in tree 1";
        return false;
      }
      // Taxa of the first tree are numbered as they appear, so in "((B,A),C);" B is 0, A is 1 and
      // C is 2.
      taxon = FTaxa;
      NewNames.push_back(name);
    } else {
      const auto it = FNameIndex.find(name);
      if (it == FNameIndex.end()) {
        Fault = "tree " + std::to_string(TreeNumber) + " has the taxon " + name + ", which the first tree lacks";
        return false;
      }
      taxon = it->second;
    }
    // Each taxon exactly once per tree, or the arrays would not describe a tree.
    if (taxon >= 0 && taxon < FN && FSeen[static_cast<std::size_t>(taxon)])
      Fault = "the taxon " + name + " appears twice in tree " + std::to_string(TreeNumber);
    if (taxon < 0 || taxon >= FN || FSeen[static_cast<std::size_t>(taxon)]) return false;
    FSeen[static_cast<std::size_t>(taxon)] = 1;
    ++FTaxa;
    return true;
  }

  // Leaves the cursor on the stop character for the caller to judge. A zero byte stops it too,
  // because strchr also finds the end of its string.
  std::string_view Field(const char* stops) {
    const std::size_t start = FPos;
    while (FPos < FText.size() && !std::strchr(stops, FText[FPos])) ++FPos;
    return FText.substr(start, FPos - start);
  }

  // The branch information after a folded group belongs to the branch above its child: the
  // lengths add up, the child keeps its own support.
  void FoldedBranchInfo(int node) {
    // Node 2N - 2 is the root, the last node, and has no branch to carry a length. BranchInfo
    // overwrites length and support, so both are saved first: for "((A:1):2,B:3)" the saved 1 and
    // the new 2 give A a length of 3.
    const bool lengths = FTree.isBLen() && node < 2 * FN - 2;
    const double below = lengths ? FTree.BLen(node) : 0;
    const double support = FTree.Stats(node);
    BranchInfo(node);
    if (lengths && FLengthRead) FTree.SetBLen(node, below + FTree.BLen(node));
    FTree.SetStats(node, support);
  }

  // Labels, lengths, supports and event tags after a child, up to its ')' or ','. Lengths given
  // twice (a taxon whose single-child parentheses were taken away) add up.
  void BranchInfo(int node) {
    // Tells FoldedBranchInfo whether a length stood in this stretch; without one, the old length
    // is still in the tree and adding it would double it.
    FLengthRead = false;
    if (node >= FN) FTree.SetStats(node, kNoSupportValue);  // until a support is read
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      // The delimiter is left for Parse, which decides by it how to go on.
      if (c == ')' || c == ',' || c == ';') return;
      if (c == '\'') {
        std::string label;
        if (!ReadQuoted(label)) {
          Fail();
          return;
        }
        // Labels are stored by internal node from 0. One after a taxon is read past and dropped.
        if (node >= FN) FList.SetInternalNodeLabel(node - FN, label);
      } else if (c == ':') {
        ++FPos;
        double v;
        if (!ParseNumber(Field("\t),:;\x01\x02"), v)) {
          Fail();
          return;
        }
        if (FTree.isBLen()) FTree.SetBLen(node, FLengthRead ? FTree.BLen(node) + v : v);
        FLengthRead = true;
      } else if (c == kSupportMarker) {
        ++FPos;
        const std::string_view text = Field("),:;\t\x01\x02");
        double v;
        if (!ParseNumber(text, v)) {
          Fail();
          return;
        }
        FTree.SetStats(node, v);
        // Only supports written with a decimal point set a scale, the next power of ten: 0.95
        // gives 1 and 87.5 gives 100. Whole numbers alone leave MaxStats at 0, the sign for
        // integer supports.
        if (text.find('.') != std::string_view::npos && v > FList.MaxStats)
          FList.MaxStats = v < 1 ? 1 : std::pow(10.0, std::ceil(std::log10(v)));
      } else if (c == kGeneDupMarker) {
        FTree.SetIsGeneDupEvent(node, true);
        ++FPos;
      } else if (c == kSpeciationMarker) {
        FTree.SetIsSpeciationEvent(node, true);
        ++FPos;
      } else {
        ++FPos;
      }
    }
  }

  // Moving to the end makes Peek return a zero byte, so Parse finds no delimiter and stops by
  // itself; no caller of BranchInfo has to test for the failure.
  void Fail() {
    FFailed = true;
    FPos = FText.size();
  }

 public:
  bool Failed() const { return FFailed; }

 private:
  // A view: the text belongs to ParseNewickTrees, which must not change it while a parser runs.
  std::string_view FText;
  std::size_t FPos = 0;
  TTreeList& FList;
  TTreeData& FTree;
  bool FFirstTree;
  const std::vector<std::string>* FOtuNames;
  const std::unordered_map<std::string, int>& FNameIndex;
  const std::unordered_map<std::string, int>& FGivenIndex;
  // Number of taxa the tree was made for; taxa are numbered below it, internal nodes from it on.
  int FN;
  // Next free place in the node array, and so the number of joins made.
  int FInternal = 0;
  int FTaxa = 0;
  bool FFailed = false;
  bool FLengthRead = false;
  // Per taxon, whether this tree has named it.
  std::vector<char> FSeen;
  std::unordered_set<std::string> FFirstNames;
};

}  // namespace

bool TTreeList::ImportFromNewickFile(const std::string& fileName,
                                     const std::vector<std::string>* otuNames, bool showProgress,
                                     const TNewickProgress& progress) {
  std::string text;
  if (!ReadNewickFileText(fileName, text)) return false;
  return ImportFromNewick(std::move(text), otuNames, showProgress, progress);
}

bool TTreeList::ReadNewickFileText(const std::string& fileName, std::string& text) {
  std::ifstream in;
  text.clear();
  if (!OpenTextFile(in, fileName)) return false;
  std::string line;
  // Lines are joined without a separator.
  while (std::getline(in, line)) {
    // getline leaves the \r of a \r\n line end, which would otherwise end up inside the joined
    // text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
  }
  return true;
}

// Empty text raises an error; a tree that cannot be read gives false and an empty list. The
// question about a missing semicolon comes before Clear, so a user who declines keeps the trees
// loaded before.
bool TTreeList::ImportFromNewick(std::string text, const std::vector<std::string>* otuNames,
                                 bool showProgress, const TNewickProgress& progress) {
  if (text.empty())
    throw EOrvaError(
        "The newick tree file you specified was empty.  Please check that your tree file is "
        "valid.");
  newick::RemoveLineBreaks(text);
  newick::RemoveRedundantParentheses(text);
  if (!newick::ContainsOutsideQuotes(text, ';')) {
    TMessageRequest r;
    r.Type = mtWarning;
    r.Caption = "Semicolon Missing";
    r.Text =
        "While reading in your newick tree file we noticed it did not terminate with a semicolon "
        "as the newick standard requires.\nThis could indicate a corrupted file, would you like "
        "to continue?";
    r.Buttons = {mbYes, mbNo};
    r.DefaultResult = mrYes;
    if (UserDialogs().ShowMessageDialog(r) != mrYes) return false;
    text += ';';
  }
  // Nothing is left of a failed import either, as the list is cleared again at the end.
  // FImportError is outlived by neither call to Clear nor touched by it, so the parser's message
  // can still be asked for.
  Clear();
  FImportError.clear();
  try {
    if (ParseNewickTrees(text, otuNames, showProgress, progress)) return true;
  } catch (const std::exception&) {
  }
  Clear();
  return false;
}

// Rewrites the text step by step until structure, numbers and markers are all that is left, then
// parses tree after tree. The order matters: event tags stand in brackets like comments, so they
// must be marked before RemoveComments takes the brackets out.
bool TTreeList::ParseNewickTrees(std::string& text, const std::vector<std::string>* otuNames,
                                 bool showProgress, const TNewickProgress& progress) {
  newick::RemoveBlanks(text);
  if (!newick::CheckSyntax(text)) return false;
  MaxStats = 0;
  newick::MarkEventTags(text);
  if (newick::MarkSupportValues(text)) StatsName = "Unknown";
  if (!newick::RemoveComments(text) || !newick::ContainsOutsideQuotes(text, ';')) return false;
  // Decided once for the whole text, since Add refuses a tree that differs from the first in
  // having lengths.
  const bool hasBLen = newick::ContainsOutsideQuotes(text, ':');
  if (MaxStats < 1e-11) MaxStats = newick::ContainsOutsideQuotes(text, kSupportMarker) ? 0 : -1;
  const int n = newick::CountTaxaOfFirstTree(text);
  if (n < 2) return false;

  // At least 1, because the progress divides by it.
  const int groups = std::max(1, newick::CountGroups(text));
  int closed = 0, shown = -1;
  auto onGroupClosed = [&]() {
    ++closed;
    // Multiplied in 64 bits, as a large file could overflow an int; 3 of 8 groups give 37. The
    // callback runs only when the percentage changes.
    const int percent = static_cast<int>(static_cast<long long>(closed) * 100 / groups);
    if (percent != shown) {
      shown = percent;
      if (showProgress && progress) progress(percent);
    }
  };

  std::unordered_map<std::string, int> nameIndex, givenIndex;
  if (otuNames) givenIndex.reserve(otuNames->size());
  if (otuNames)
    for (std::size_t i = 0; i < otuNames->size(); ++i)
      givenIndex.emplace((*otuNames)[i], static_cast<int>(i));
  // A tree written from data whose reader cleaned names to ASCII still finds the taxa; the
  // names as they are come first, so no cleaned form hides one of them.
  if (otuNames)
    for (std::size_t i = 0; i < otuNames->size(); ++i)
      if (const std::string ascii = AsciiOnlyCleanedTaxonName((*otuNames)[i]); ascii != (*otuNames)[i])
        givenIndex.emplace(ascii, static_cast<int>(i));
  std::vector<std::string> firstNames;
  std::size_t cursor = 0;
  while (true) {
    // A ';' inside a quoted name does not end a tree. Text after the last one is ignored.
    const std::size_t semi = newick::FindOutsideQuotes(text, ';', cursor);
    if (semi == std::string::npos) break;
    const std::size_t open = newick::FindOutsideQuotes(text, '(', cursor);
    // A ';' without a '(' before it means a tree without groups, and the whole import fails.
    if (open == std::string::npos || open > semi) return false;
    std::string_view treeText(text.data() + open, semi - open + 1);
    // The first tree's names are looked up only by the trees after it.
    if (!otuNames && Count() == 1 && nameIndex.empty()) {
      nameIndex.reserve(firstNames.size());
      for (std::size_t i = 0; i < firstNames.size(); ++i) nameIndex.emplace(firstNames[i], static_cast<int>(i));
    }
    auto tree = std::make_unique<TTreeData>(n, hasBLen, false, false);
    tree->Freq = 1.0;
    // Add moves the pointer into the list, not the tree itself, so this reference stays valid for
    // the parser.
    TTreeData& t = *tree;
    // The tree is added before it is parsed, so Count() is already its number, starting from 1.
    if (Add(tree) < 0) return false;
    TNewickTreeParser parser(treeText, *this, t, Count() == 1, otuNames, nameIndex, givenIndex);
    parser.OnGroupClosed = onGroupClosed;
    parser.TreeNumber = Count();
    if (!parser.Parse() || parser.Failed()) {
      FImportError = parser.Fault;
      return false;
    }
    if (Count() == 1 && !otuNames) {
      // The first tree's names are published only now, when it has parsed completely; later trees
      // use them through nameIndex and in their messages.
      for (std::size_t i = 0; i < parser.NewNames.size(); ++i) SetOTUName(static_cast<int>(i), parser.NewNames[i]);
      firstNames = std::move(parser.NewNames);
    }
    cursor = semi + 1;
  }
  if (Count() == 0) return false;
  InterpretNumbersAfterColons();
  return true;
}

// Some programs write supports where lengths belong. The first tree is examined and the verdict
// applied to the whole list; each return without a change keeps the numbers as lengths.
void TTreeList::InterpretNumbersAfterColons() {
  if (!isBLen()) return;
  const TTreeData& first = *Items(0);
  const int n = first.NoOfOTUs();
  // Lengths that add up to zero carry nothing and are dropped.
  if (first.SBL() < 1e-13) {
    SetisBLen(false);
    return;
  }
  // Supports given twice, as label and after the colon. A tree without internal branches, or
  // whose internal branches are all zero, tells nothing and keeps its lengths.
  bool equal = n > 2, anyNonZero = false;
  // Internal nodes below the root only: N to 2N - 3, for four taxa the nodes 4 and 5.
  for (int i = n; i <= 2 * n - 3 && equal; ++i) {
    equal = std::fabs(first.Stats(i) - first.BLen(i)) <= 1e-13;
    anyNonZero = anyNonZero || std::fabs(first.BLen(i)) > 1e-13;
  }
  if (equal && anyNonZero) {
    // The supports are already stored, so only the scale is taken over from the number beside the
    // first taxon.
    if (first.BLen(0) > 1e-11) MaxStats = first.BLen(0);
    SetisBLen(false);
    return;
  }
  // Numbers after colons are supports when every taxon has the same value, 0 or 1, and the
  // internal values lie within a support scale (0..1 or 0..100); otherwise they are lengths.
  const double tip = first.BLen(0);
  for (int i = 1; i < n; ++i)
    if (std::fabs(first.BLen(i) - tip) > 1e-14) return;
  if (std::fabs(tip) > 1e-14 && std::fabs(tip - 1) > 1e-14) return;
  bool withinOne = true, withinHundred = true;
  for (int i = n; i <= 2 * n - 3; ++i) {
    // A negative support marks a branch without one, such as those of a resolved multifurcation,
    // and its number says nothing about the scale.
    if (first.Stats(i) <= -1e-13) continue;
    const double v = first.BLen(i);
    withinOne = withinOne && v >= -1e-13 && v <= 1 + 1e-11;
    withinHundred = withinHundred && v >= -1e-13 && v <= 100 + 1e-11;
  }
  if (!withinOne && !withinHundred) return;
  double largest = 0;
  // The numbers move to the supports in all trees before SetisBLen takes the lengths away; the
  // other order would lose them.
  for (auto& tree : FItems) {
    for (int i = 0; i < 2 * n - 2; ++i) {
      if (tree->Stats(i) > -1e-13) tree->SetStats(i, tree->BLen(i));
      largest = std::max(largest, tree->Stats(i));
    }
  }
  if (tip > 1e-11)
    MaxStats = tip;
  else if (largest < 1.00000000001)
    MaxStats = 1;
  else if (largest < 100.00000000001)
    MaxStats = 100;
  else
    MaxStats = 0;
  StatsName.clear();
  SetisBLen(false);
}

}  // namespace orva

// ---------------------------------------------------------------------------------------------
// Newick writing

namespace orva {

// Makes a name that reads back as one taxon. "Homo sapiens" becomes Homo_sapiens; a name that has
// an underscore of its own is quoted, since unquoted it would look like a blank. Quotes inside are
// doubled, as ReadQuoted expects.
std::string TTreeList::GetNewickName(const std::string& name) {
  const std::string trimmed = Trimmed(name);
  // Brackets and commas are quoted too: unquoted they would read back as a comment or a split.
  if (trimmed.find_first_of("():;'_[],") != std::string::npos) {
    std::string quoted = "'";
    for (char c : trimmed) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    return quoted + "'";
  }
  std::string plain = trimmed;
  std::replace(plain.begin(), plain.end(), ' ', '_');
  return plain;
}

namespace {

// A whole support as digits; one beyond the 64-bit range (or not finite) has no integer form and
// is written as the number it is, in the general form that reads back to the same value.
std::string WholeNumberText(double v) {
  constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
  // The limits are tested before the cast, which is undefined for values outside the range. NaN
  // fails both comparisons and takes the general form.
  if (v > -kInt64Limit && v < kInt64Limit) return FormatInt(static_cast<std::int64_t>(v));
  return FloatToStrGeneral(v, 17);
}

// Quoted even when nothing in the label asks for it, because BranchInfo knows a label by its
// quote.
std::string QuotedLabel(const std::string& label) {
  std::string quoted = "'";
  for (char c : label) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

// Sets up the callbacks by which WriteNewick asks for lengths, node texts and the branches to
// keep. They refer to variables of this call, so the style must not be kept beyond it.
std::string TTreeList::BuildNewick(int treeIndex, bool useBLen, bool useStats,
                                   double cutOff) const {
  const TTreeData& tree = *Items(treeIndex);
  const int n = tree.NoOfOTUs();
  // Lengths are left out when their sum is practically zero, as the import would drop them again.
  const bool writeBLen = useBLen && isBLen() && tree.SBL() > 1e-13;
  const bool writeStats = useStats && isStats();
  const TNewickExportOptions& options = NewickExportOptions;
  const bool integerStats = std::fabs(MaxStats) <= 1e-12;

  auto support = [&](double s, double epsilon) -> std::string {
    if (IsNoSupportValue(s)) return {};
    // The epsilon lifts a value that rounding left just below a whole number, so that a stored
    // 94.99999999999999 is written as 95 and not cut to 94.
    if (integerStats) return WholeNumberText(std::trunc(s + epsilon));
    // Written as a share of the scale: 87.5 with MaxStats 100 becomes 0.875.
    return FloatToStrFixed(s / MaxStats, 8, 4);
  };
  auto eventTag = [&](int node) -> const char* {
    // A node marked as both is written as a duplication.
    if (options.GeneDuplications && tree.IsGeneDupEvent(node)) return "[GeneDuplication]";
    if (options.Speciations && tree.IsSpeciationEvent(node)) return "[Speciation]";
    return "";
  };

  TNewickStyle style;
  style.Rooted = isRooted;
  if (writeBLen) style.Length = [](double v) { return FloatToStrFixed(v, 15, 8); };
  style.NodeText = [&](int node, bool joined) {
    std::string text;
    // The group that carries an unrooted root's joined branch goes without its label.
    if (options.NodeLabels && !joined) {
      const std::string label = InternalNodeLabel(node - n);
      if (!Trimmed(label).empty()) text += QuotedLabel(label);
    }
    text += eventTag(node);
    if (writeStats) text += support(tree.Stats(node), joined ? 1e-12 : 1e-13);
    return text;
  };
  // The cut-off removes internal branches only; a taxon is always written with its length.
  style.Kept = [&](int node) { return cutOff <= tree.Stats(node) + 1e-12; };
  const int root = tree.GetRootIndex();
  if (root < 0) throw EOrvaError("The tree has no root.");
  style.RootText = eventTag(n + root);
  return WriteNewick(tree, OTUNames, style);
}

// Any failure, an index out of range included, gives an empty text, which the callers take as the
// sign of an error.
std::string TTreeList::OutputNewickTree(int treeIndex, bool useBLen, bool useStats,
                                        double cutOff) {
  try {
    if (treeIndex < 0 || treeIndex >= Count()) return {};
    return BuildNewick(treeIndex, useBLen, useStats, cutOff);
  } catch (const std::exception&) {
    return {};
  }
}

// The options stay stored in the list, because BuildNewick reads labels and event tags from there;
// later exports use them too.
std::string TTreeList::OutputNewickTreeByOptions(int treeIndex,
                                                 const TNewickExportOptions& options,
                                                 double cutOff) {
  NewickExportOptions = options;
  return OutputNewickTree(treeIndex, options.BranchLengths, options.BootstrapValues, cutOff);
}

std::vector<std::string> TTreeList::OutputAllNewickTrees(const TNewickExportOptions& options,
                                                         double cutOff) {
  std::vector<std::string> lines;
  lines.reserve(FItems.size());
  // A tree that fails gives an empty line, so line i still belongs to tree i.
  for (int i = 0; i < Count(); ++i) lines.push_back(OutputNewickTreeByOptions(i, options, cutOff));
  return lines;
}

bool TTreeList::WriteNewickTree(std::ostream& f, int treeIndex, bool useBLen, bool useStats,
                                double cutOff) {
  const std::string line = OutputNewickTree(treeIndex, useBLen, useStats, cutOff);
  f << line << '\n';
  return !line.empty() && static_cast<bool>(f);
}

// The text is complete in memory before the file is touched, so a tree that cannot be written
// leaves an existing file as it was.
bool TTreeList::ExportToNewickFile(int treeIndex, const std::string& fileName, bool useBLen,
                                   bool useStats, double cutOff) {
  try {
    std::ostringstream f;
    if (!WriteNewickTree(f, treeIndex, useBLen, useStats, cutOff)) return false;
    WriteFileAtomically(fileName, f.str());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TTreeList::ExportAllToNewickFile(const std::string& fileName, bool useBLen, bool useStats,
                                      double cutOff, int maxTrees) {
  try {
    std::ostringstream f;
    const bool nevrix = IsNevrixMode;
    int limit = Count();
    // MaxTrees counts only in this mode, and only from 1 up; otherwise all trees are written.
    if (nevrix && maxTrees >= 1 && maxTrees < Count()) limit = maxTrees;
    bool ok = true;
    for (int i = 0; i < limit && ok; ++i) ok = WriteNewickTree(f, i, useBLen, useStats, cutOff);
    // What was written before a tree failed is kept, as a stream to the file would have done.
    WriteFileAtomically(fileName, f.str());
    if (!nevrix) return ok;
    // Beside the trees, one line per tree with its sum of branch lengths.
    std::string sblName = fileName;
    // The last ".nwk" in the name is replaced, so trees.nwk gets trees.txt beside it; a name
    // without it gets .txt added.
    const std::size_t ext = sblName.rfind(".nwk");
    if (ext != std::string::npos)
      sblName.replace(ext, 4, ".txt");
    else
      sblName += ".txt";
    std::string sbl;
    for (int i = 0; i < limit; ++i) sbl += FloatToStrNumber(Items(i)->SBL(), 20, 12) + '\n';
    WriteFileAtomically(sblName, sbl);
    return true;
  } catch (const std::exception&) {
    return IsNevrixMode;
  }
}

// Borrows the caller's tree: it is added to this list, written and handed back, so the caller owns
// it again afterwards. Whatever the list held before is lost. If Add refuses the tree, it has not
// left the caller.
std::string TTreeList::OutputTreeDataAsNewick(std::unique_ptr<TTreeData>& tree,
                                              const std::vector<std::string>& names) {
  Clear();
  OTUNames = names;
  if (!tree) return {};
  const bool bLen = tree->isBLen(), stats = tree->isStats();
  if (Add(tree) < 0) return {};
  // Clear left MaxStats at -1; this sets it to 0, so supports are written as whole numbers.
  if (stats) SetisStats(true);
  std::string text = OutputNewickTree(0, bLen, stats, 0);
  tree = ExtractTree(0);
  return text;
}

}  // namespace orva
