/*
 * Keeps one bifurcating tree in parallel arrays that share one node numbering, and edits,
 * compares, queries and serialises it. Upward links are not stored: the root search, the
 * common-ancestor search and taxon removal first derive a parent table from the child pairs.
 * Removal and insertion of a taxon build a map from old to new node numbers, and one routine moves
 * the per-node arrays by it. Whether lengths or standard errors exist follows from their arrays
 * being non-empty, whereas support values have a separate flag. A session record must be read into
 * a tree with matching taxon count and flags.
 */
#include "tree/MTreeData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {

namespace {

// Negative numbers fail, which lets Rebuild use -1 for a node that is dropped.
bool InRange(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

TTreeData::TTreeData(int noOfOTUs, bool bLen, bool se, bool stats) {
  // Counts below 2 are raised to 2, so there is at least one internal node. For 4 taxa this gives
  // 3 child pairs, 6 branch entries and 7 event flags: the root has no branch but can carry an
  // event. Support values are allocated whatever the flag says.
  FNoOfOTUs = noOfOTUs < 2 ? 2 : noOfOTUs;
  const std::size_t n = static_cast<std::size_t>(FNoOfOTUs);
  FNodes.assign(n - 1, TInternalNode{});
  if (bLen) FBLen.assign(2 * n - 2, 0.0);
  if (se) FSE.assign(2 * n - 2, 0.0);
  FStats.assign(2 * n - 2, 0.0);
  FIsGeneDup.assign(2 * n - 1, false);
  FIsSpeciation.assign(2 * n - 1, false);
  FIsOutgroup.assign(n, false);
  FDataCoverage.assign(n - 1, 0.0);
  FIsStats = stats;
}

std::unique_ptr<TTreeData> TTreeData::Clone() const {
  // Built with the same taxon count, the condition under which Assign copies anything.
  auto copy = std::make_unique<TTreeData>(FNoOfOTUs, isBLen(), isSE(), isStats());
  copy->Assign(*this);
  return copy;
}

bool TTreeData::Assign(const TTreeData& source) {
  if (source.FNoOfOTUs != FNoOfOTUs) return false;
  // The flags come before the arrays because SetisStats zeroes FStats when its flag changes;
  // called after the copy it would wipe the support values just taken over.
  SetisBLen(source.isBLen());
  SetisSE(source.isSE());
  SetisStats(source.isStats());
  FNodes = source.FNodes;
  FDataCoverage = source.FDataCoverage;
  Freq = source.Freq;
  Value = source.Value;
  Value2 = source.Value2;
  FBLen = source.FBLen;
  FSE = source.FSE;
  FStats = source.FStats;
  FIsGeneDup = source.FIsGeneDup;
  FIsSpeciation = source.FIsSpeciation;
  FIsOutgroup = source.FIsOutgroup;
  return true;
}

void TTreeData::AssignDataCoverage(const TTreeData& source) {
  if (source.FNoOfOTUs == FNoOfOTUs) FDataCoverage = source.FDataCoverage;
}

void TTreeData::SetNoOfOTUs(int value) {
  // Only array lengths change; child numbers are not translated. After growing from 4 to 5 taxa a
  // stored 4, until then the first internal node, names a taxon, so the caller has to fill the
  // nodes again.
  if (value < 2 || value == FNoOfOTUs) return;
  FNoOfOTUs = value;
  const std::size_t n = static_cast<std::size_t>(value);
  FNodes.resize(n - 1);
  if (!FBLen.empty()) FBLen.resize(2 * n - 2, 0.0);
  if (!FSE.empty()) FSE.resize(2 * n - 2, 0.0);
  FStats.resize(2 * n - 2, 0.0);
  FIsGeneDup.resize(2 * n - 1, false);
  FIsSpeciation.resize(2 * n - 1, false);
  FIsOutgroup.resize(n, false);
  FDataCoverage.resize(n - 1, 0.0);
}

bool TTreeData::Node(int index, TInternalNode& node) const {
  if (!InRange(index, FNodes.size())) return false;
  node = FNodes[static_cast<std::size_t>(index)];
  return true;
}

double TTreeData::BLen(int index) const {
  // Reads 0 both for a tree without lengths and for the last node, which has no branch entry: with
  // 4 taxa the entries end at 5.
  return InRange(index, FBLen.size()) ? FBLen[static_cast<std::size_t>(index)] : 0.0;
}

void TTreeData::SetBLen(int index, double value) {
  if (FBLen.empty()) throw EOrvaError("Error: Attempting to set BLen when BLen = nil.");
  if (InRange(index, FBLen.size())) FBLen[static_cast<std::size_t>(index)] = value;
}

double TTreeData::SE(int index) const {
  return InRange(index, FSE.size()) ? FSE[static_cast<std::size_t>(index)] : 0.0;
}

void TTreeData::SetSE(int index, double value) {
  // Unlike SetBLen this does not raise on a tree without standard errors: the empty array puts
  // every index out of range and the value is dropped. SetisSE(true) has to come first.
  if (InRange(index, FSE.size())) FSE[static_cast<std::size_t>(index)] = value;
}

double TTreeData::Stats(int index) const {
  return InRange(index, FStats.size()) ? FStats[static_cast<std::size_t>(index)] : 0.0;
}

void TTreeData::SetStats(int index, double value) {
  if (InRange(index, FStats.size())) FStats[static_cast<std::size_t>(index)] = value;
}

// The flag and coverage accessors are checked too: an index out of range reads as unset and is
// not written, rather than touching memory outside the arrays.
double TTreeData::DataCoverage(int internalIndex) const {
  return InRange(internalIndex, FDataCoverage.size())
             ? FDataCoverage[static_cast<std::size_t>(internalIndex)]
             : 0.0;
}

void TTreeData::SetDataCoverage(int internalIndex, double value) {
  if (InRange(internalIndex, FDataCoverage.size()))
    FDataCoverage[static_cast<std::size_t>(internalIndex)] = value;
}

bool TTreeData::IsGeneDupEvent(int index) const {
  return InRange(index, FIsGeneDup.size()) && FIsGeneDup[static_cast<std::size_t>(index)];
}

void TTreeData::SetIsGeneDupEvent(int index, bool value) {
  if (InRange(index, FIsGeneDup.size())) FIsGeneDup[static_cast<std::size_t>(index)] = value;
}

bool TTreeData::IsSpeciationEvent(int index) const {
  return InRange(index, FIsSpeciation.size()) && FIsSpeciation[static_cast<std::size_t>(index)];
}

void TTreeData::SetIsSpeciationEvent(int index, bool value) {
  if (InRange(index, FIsSpeciation.size()))
    FIsSpeciation[static_cast<std::size_t>(index)] = value;
}

bool TTreeData::IsOutgroupMember(int taxon) const {
  return InRange(taxon, FIsOutgroup.size()) && FIsOutgroup[static_cast<std::size_t>(taxon)];
}

void TTreeData::SetIsOutgroupMember(int taxon, bool value) {
  if (InRange(taxon, FIsOutgroup.size())) FIsOutgroup[static_cast<std::size_t>(taxon)] = value;
}

void TTreeData::SetisBLen(bool value) {
  // Asking for the current state keeps the values; turning lengths on starts them at zero.
  // Swapping with a temporary releases the memory, and the empty array left behind is what isBLen
  // reports as false.
  if (value == isBLen()) return;
  if (value)
    FBLen.assign(2 * static_cast<std::size_t>(FNoOfOTUs) - 2, 0.0);
  else
    std::vector<double>().swap(FBLen);
}

void TTreeData::SetisSE(bool value) {
  if (value == isSE()) return;
  if (value)
    FSE.assign(2 * static_cast<std::size_t>(FNoOfOTUs) - 2, 0.0);
  else
    std::vector<double>().swap(FSE);
}

void TTreeData::SetisStats(bool value) {
  // FStats keeps its size in both states. A change of flag zeroes the values, while setting the
  // same flag again keeps them.
  if (value == FIsStats) return;
  FIsStats = value;
  std::fill(FStats.begin(), FStats.end(), 0.0);
}

double TTreeData::SBL() const {
  double sum = 0;
  for (double b : FBLen) sum += b;
  return sum;
}

std::vector<int> TTreeData::ParentArray() const {
  // Inverts the child pairs in one pass. A child number outside the tree is skipped, and if two
  // nodes name the same child the higher-numbered one wins, being handled last. With 4 taxa and a
  // first pair of (0,1), entries 0 and 1 both become 4.
  const int nodes = 2 * FNoOfOTUs - 1;
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
  for (int k = 0; k < FNoOfOTUs - 1; ++k) {
    const TInternalNode& nd = FNodes[static_cast<std::size_t>(k)];
    if (nd.des1 >= 0 && nd.des1 < nodes) parent[static_cast<std::size_t>(nd.des1)] = FNoOfOTUs + k;
    if (nd.des2 >= 0 && nd.des2 < nodes) parent[static_cast<std::size_t>(nd.des2)] = FNoOfOTUs + k;
  }
  return parent;
}

int TTreeData::GetRootIndex() const {
  const std::vector<int> parent = ParentArray();
  // Taxa are left out of the scan, so a taxon nobody names is not mistaken for the root. With 4
  // taxa it tries 6, 5, 4, and a parentless node 6 gives 2.
  for (int node = 2 * FNoOfOTUs - 2; node >= FNoOfOTUs; --node)
    if (parent[static_cast<std::size_t>(node)] < 0) return node - FNoOfOTUs;
  return -1;
}

int TTreeData::FindMrca(int nodeA, int nodeB) const {
  const int nodes = 2 * FNoOfOTUs - 1;
  if (nodeA < 0 || nodeA >= nodes || nodeB < 0 || nodeB >= nodes) return -1;
  const std::vector<int> parent = ParentArray();
  // Every walk is bounded by the number of nodes, so a damaged tree with a cycle cannot hang.
  std::vector<char> onPathOfA(static_cast<std::size_t>(nodes), 0);
  // Marks nodeA and its ancestors, then climbs from nodeB to the first marked node. With 4 =
  // (0,1), 5 = (2,3), 6 = (4,5), taxa 0 and 2 mark 0, 4, 6 and climb 2, 5, 6, so the result is 6 -
  // 4 = 2.
  for (int v = nodeA, steps = 0; v >= 0 && steps < nodes; v = parent[static_cast<std::size_t>(v)], ++steps)
    onPathOfA[static_cast<std::size_t>(v)] = 1;
  int mrca = -1;
  for (int v = nodeB, steps = 0; v >= 0 && steps < nodes; v = parent[static_cast<std::size_t>(v)], ++steps) {
    if (onPathOfA[static_cast<std::size_t>(v)]) {
      mrca = v;
      break;
    }
  }
  // Only a taxon paired with itself meets at a taxon: its clade is its parent's.
  if (mrca >= 0 && mrca < FNoOfOTUs) mrca = parent[static_cast<std::size_t>(mrca)];
  // A value still below N here is the -1 of paths that never meet or of a taxon without a parent.
  return mrca < FNoOfOTUs ? -1 : mrca - FNoOfOTUs;
}

bool TTreeData::GetTwoExtantTaxa(int index, int& taxonA, int& taxonB) const {
  if (index < 0 || index >= FNoOfOTUs - 1) return false;
  const int nodes = 2 * FNoOfOTUs - 1;
  // One walk takes des1 at each level and the other des2, so in a proper tree the two taxa lie on
  // different sides of the node and have it as their lowest common ancestor. The step limit ends a
  // walk caught in a cycle, which then fails the taxon test below.
  auto follow = [&](bool first) {
    int v = FNoOfOTUs + index;
    for (int steps = 0; v >= FNoOfOTUs && v < nodes && steps < nodes; ++steps) {
      const TInternalNode& nd = FNodes[static_cast<std::size_t>(v - FNoOfOTUs)];
      v = first ? nd.des1 : nd.des2;
    }
    return v;
  };
  taxonA = follow(true);
  taxonB = follow(false);
  return taxonA >= 0 && taxonA < FNoOfOTUs && taxonB >= 0 && taxonB < FNoOfOTUs;
}

bool TTreeData::IsSameTree(const TTreeData& other) const {
  if (other.FNoOfOTUs != FNoOfOTUs) return false;
  const int root = GetRootIndex();
  if (root != other.GetRootIndex()) return false;
  // Child order is ignored but numbering is not: each internal index must hold the same pair, so
  // the same shape numbered in another order compares as different.
  for (std::size_t i = 0; i < FNodes.size(); ++i) {
    const TInternalNode& a = FNodes[i];
    const TInternalNode& b = other.FNodes[i];
    if (a.des1 != b.des1 && a.des1 != b.des2) return false;
    if (a.des2 != b.des1 && a.des2 != b.des2) return false;
  }
  // When either tree lacks lengths, the shape alone decides.
  if (!isBLen() || !other.isBLen()) return true;
  constexpr double kTolerance = 1e-12;
  int rootA = -1, rootB = -1;
  if (root >= 0) {
    rootA = FNodes[static_cast<std::size_t>(root)].des1;
    rootB = FNodes[static_cast<std::size_t>(root)].des2;
  }
  for (int i = 0; i < 2 * FNoOfOTUs - 2; ++i) {
    if (i == rootA || i == rootB) continue;
    if (std::fabs(BLen(i) - other.BLen(i)) > kTolerance) return false;
  }
  // Where the root sits along its branch does not count as a difference, so its two child branches
  // are compared by their sum: 0.1 and 0.3 match 0.2 and 0.2.
  if (root >= 0) {
    const double mine = BLen(rootA) + BLen(rootB);
    const double theirs = other.BLen(rootA) + other.BLen(rootB);
    if (std::fabs(mine - theirs) > kTolerance) return false;
  }
  return true;
}

int TTreeData::GetNoOfOutgroupMembers() const {
  int count = 0;
  for (bool b : FIsOutgroup) count += b ? 1 : 0;
  return count;
}

int TTreeData::GetNoOfGeneDups() const {
  int count = 0;
  for (bool b : FIsGeneDup) count += b ? 1 : 0;
  return count;
}

int TTreeData::GetNoOfSpeciations() const {
  int count = 0;
  for (bool b : FIsSpeciation) count += b ? 1 : 0;
  return count;
}

std::int64_t TTreeData::GetMemorySize() const {
  const std::int64_t n = FNoOfOTUs;
  // Flags count as a byte apiece although std::vector<bool> may pack them, so this is an estimate.
  // For 4 taxa without lengths or errors it gives 24 + 24 + 14 + 4 + 48 + 49 = 163.
  std::int64_t size = 8 * (n - 1) + 8 * (n - 1);
  if (isBLen()) size += 16 * (n - 1);
  if (isSE()) size += 16 * (n - 1);
  size += 2 * (2 * n - 1) + n + 16 * (n - 1) + 49;
  return size;
}

void TTreeData::Rebuild(int newN, const std::vector<int>& newNumber,
                        std::vector<TInternalNode> nodes) {
  // The old count is needed until the end, because coverage is indexed by internal number and the
  // map by node number; FNoOfOTUs is therefore replaced last.
  const std::size_t oldN = static_cast<std::size_t>(FNoOfOTUs);
  const std::size_t n = static_cast<std::size_t>(newN);
  auto moveBranches = [&](std::vector<double>& values) {
    // An absent array stays empty, so isBLen and isSE do not change. A node mapped to the last
    // slot loses its branch entry, as that number lies just past the array, and new nodes without
    // a predecessor start at zero.
    if (values.empty()) return;
    std::vector<double> moved(2 * n - 2, 0.0);
    for (std::size_t old = 0; old < values.size(); ++old) {
      const int m = newNumber[old];
      if (InRange(m, moved.size())) moved[static_cast<std::size_t>(m)] = values[old];
    }
    values.swap(moved);
  };
  auto moveFlags = [&](std::vector<bool>& flags, std::size_t size) {
    std::vector<bool> moved(size, false);
    for (std::size_t old = 0; old < flags.size() && old < newNumber.size(); ++old) {
      const int m = newNumber[old];
      if (InRange(m, moved.size())) moved[static_cast<std::size_t>(m)] = flags[old];
    }
    flags.swap(moved);
  };
  moveBranches(FBLen);
  moveBranches(FSE);
  moveBranches(FStats);
  moveFlags(FIsGeneDup, 2 * n - 1);
  moveFlags(FIsSpeciation, 2 * n - 1);
  moveFlags(FIsOutgroup, n);
  std::vector<double> coverage(n - 1, 0.0);
  for (std::size_t k = 0; k < FDataCoverage.size(); ++k) {
    // Subtracting newN turns a node number into an internal index; the -1 of a dropped node stays
    // negative and is skipped.
    const int m = newNumber[oldN + k] - newN;
    if (InRange(m, coverage.size())) coverage[static_cast<std::size_t>(m)] = FDataCoverage[k];
  }
  FDataCoverage.swap(coverage);
  FNodes = std::move(nodes);
  FNoOfOTUs = newN;
}

void TTreeData::RemoveOTU(int index) {
  const int n = FNoOfOTUs;
  // The taxon and its parent go, and the sibling takes the parent's place. Nothing happens for a
  // bad index, a tree of two taxa or a taxon without a parent.
  if (index < 0 || index >= n || n <= 2) return;
  const std::vector<int> parent = ParentArray();
  const int p = parent[static_cast<std::size_t>(index)];
  if (p < n) return;
  const TInternalNode& pn = FNodes[static_cast<std::size_t>(p - n)];
  const int sibling = pn.des1 == index ? pn.des2 : pn.des1;
  if (sibling < 0 || sibling >= 2 * n - 1) return;
  const bool parentIsRoot = parent[static_cast<std::size_t>(p)] < 0;
  const auto s = static_cast<std::size_t>(sibling);
  // The root has no branch above it; below a root parent the sibling becomes the root.
  if (!parentIsRoot && p < 2 * n - 2) {
    // The sibling's branch now spans its own and the parent's. Lengths add up, while errors
    // combine as the root of the summed squares: 3 and 4 give 5. The sibling keeps its own support
    // value.
    const auto pi = static_cast<std::size_t>(p);
    if (!FBLen.empty()) FBLen[s] += FBLen[pi];
    if (!FSE.empty()) FSE[s] = std::sqrt(FSE[pi] * FSE[pi] + FSE[s] * FSE[s]);
  }

  // New slot order of the internal nodes: the parent's slot goes; a sibling that becomes the
  // root moves to the last slot, so the root stays last.
  std::vector<int> slots;
  slots.reserve(static_cast<std::size_t>(n - 2));
  for (int k = 0; k < n - 1; ++k)
    if (n + k != p && !(parentIsRoot && n + k == sibling)) slots.push_back(k);
  if (parentIsRoot && sibling >= n) slots.push_back(sibling - n);

  const int newN = n - 1;
  // Taxa above the removed one move down by one, and internal nodes follow their slot. Removing
  // taxon 3 from 4 = (0,1), 5 = (2,3), 6 = (4,5) drops node 5, so 4 becomes 3 and 6 becomes 4,
  // with the pairs 3 = (0,1) and 4 = (3,2).
  std::vector<int> newNumber(static_cast<std::size_t>(2 * n - 1), -1);
  for (int t = 0; t < n; ++t)
    if (t != index) newNumber[static_cast<std::size_t>(t)] = t < index ? t : t - 1;
  for (std::size_t pos = 0; pos < slots.size(); ++pos)
    newNumber[static_cast<std::size_t>(n + slots[pos])] = newN + static_cast<int>(pos);
  auto renumber = [&](int child) {
    // The grandparent's link is turned to the sibling before the map is applied, because the map
    // holds -1 for the parent.
    if (child == p) child = sibling;
    return child >= 0 && child < 2 * n - 1 ? newNumber[static_cast<std::size_t>(child)] : child;
  };
  std::vector<TInternalNode> nodes;
  nodes.reserve(slots.size());
  for (int k : slots) {
    const TInternalNode& old = FNodes[static_cast<std::size_t>(k)];
    nodes.push_back({renumber(old.des1), renumber(old.des2)});
  }
  Rebuild(newN, newNumber, std::move(nodes));
}

void TTreeData::InsertOTU(int index) {
  const int n = FNoOfOTUs;
  // Index may name a taxon or an internal node: a new internal node goes onto the branch above it,
  // with that node and the new taxon as children. The new taxon gets number n, which pushes the
  // internal numbers up.
  if (index < 0 || index > 2 * n - 2) return;
  const int m = n + 1;
  const bool atLast = index == 2 * n - 2;
  // Keeps the root last. Above the old last node the new node becomes the last one; elsewhere it
  // takes the slot before the end, and the old last node moves to the end.
  const int newNode = atLast ? 2 * m - 2 : 2 * m - 3;
  std::vector<int> newNumber(static_cast<std::size_t>(2 * n - 1), -1);
  for (int t = 0; t < n; ++t) newNumber[static_cast<std::size_t>(t)] = t;
  for (int k = 0; k < n - 1; ++k) {
    const bool movesToEnd = !atLast && k == n - 2;
    newNumber[static_cast<std::size_t>(n + k)] = movesToEnd ? 2 * m - 2 : m + k;
  }
  auto renumber = [&](int child) {
    if (child == index) return newNode;
    return child >= 0 && child < 2 * n - 1 ? newNumber[static_cast<std::size_t>(child)] : child;
  };
  std::vector<TInternalNode> nodes(static_cast<std::size_t>(m - 1));
  for (int k = 0; k < n - 1; ++k) {
    const TInternalNode& old = FNodes[static_cast<std::size_t>(k)];
    const int slot = newNumber[static_cast<std::size_t>(n + k)] - m;
    nodes[static_cast<std::size_t>(slot)] = {renumber(old.des1), renumber(old.des2)};
  }
  // Joining at taxon 0 in 3 = (0,1), 4 = (3,2) gives 4 = (5,1), 5 = (0,3), 6 = (4,2). The joined
  // node keeps its whole branch length and the two new nodes start at zero, so the total length is
  // unchanged.
  nodes[static_cast<std::size_t>(newNode - m)] = {newNumber[static_cast<std::size_t>(index)], m - 1};
  Rebuild(m, newNumber, std::move(nodes));
}

void TTreeData::ReadFromFile(TBinaryReader& f, int sessionVersion) {
  // Nodes, lengths and errors have no count in the record, so the sizes of the existing arrays say
  // how much to take. Values are decoded straight into the members, and an exception leaves the
  // tree partly overwritten.
  const int n = FNoOfOTUs;
  Freq = f.ReadDouble("the tree frequency");
  Value = f.ReadDouble("the tree value");
  Value2 = f.ReadDouble("the second tree value");
  // Arrays are read as one block each (their size checked first) and decoded from it: a large
  // tree has millions of fields.
  std::vector<unsigned char> block;
  // The returned pointer aims into the shared block and holds only until the next call, which may
  // reallocate it.
  auto readBlock = [&](std::size_t count, std::size_t itemSize, const char* what) {
    f.RequireItems(static_cast<std::int64_t>(count), itemSize, what);
    block.resize(count * itemSize);
    f.ReadBytes(block.data(), block.size(), what);
    return block.data();
  };
  // Takes the lowest byte first whatever the machine's own order: the bytes 5, 1, 0, 0 give 261.
  auto le = [](const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
  };
  f.RequireItems(n - 1, 8, "internal nodes");
  const unsigned char* pairs = readBlock(FNodes.size(), 8, "the internal nodes");
  for (TInternalNode& nd : FNodes) {
    nd.des1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(le(pairs, 4)));
    nd.des2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(le(pairs + 4, 4)));
    pairs += 8;
    // Other methods use child numbers as array positions, so a bad one must stop here. This tests
    // the range only; loops and children named twice are what FormsOneBinaryTree finds.
    if (nd.des1 < 0 || nd.des1 > 2 * n - 2 || nd.des2 < 0 || nd.des2 > 2 * n - 2)
      throw EOrvaError("The tree record is damaged: an internal node names node " +
                       std::to_string(nd.des1 < 0 || nd.des1 > 2 * n - 2 ? nd.des1 : nd.des2) +
                       " of a tree with " + std::to_string(2 * n - 1) + " nodes.");
  }
  auto readDoubles = [&](std::vector<double>& values, const char* what) {
    const unsigned char* p = readBlock(values.size(), 8, what);
    for (double& v : values) {
      v = std::bit_cast<double>(le(p, 8));
      p += 8;
    }
  };
  if (isBLen()) readDoubles(FBLen, "the branch lengths");
  if (isSE()) readDoubles(FSE, "the standard errors");
  // Records above version 400 hold support values even when the flag is off, and these must be
  // consumed or the fields after them would be read from the wrong place.
  if (sessionVersion > 400 || FIsStats) readDoubles(FStats, "the support values");
  auto readCount = [&](int limit, std::uint64_t itemSize, const char* what) {
    const std::int32_t count = f.ReadInt32(what);
    // A zero or negative count reads as an empty list, and a count below the limit fills only the
    // leading entries. One above the limit is refused, since the loops below would write past the
    // arrays.
    if (count <= 0) return 0;
    if (count > limit)
      throw EOrvaError(std::string("The tree record is damaged: it holds ") +
                       std::to_string(count) + " " + what + " for a tree with room for " +
                       std::to_string(limit) + ".");
    f.RequireItems(count, itemSize, what);
    return static_cast<int>(count);
  };
  // For lower versions these fields are not read and the tree keeps the values it had.
  if (sessionVersion >= 606) {
    const int c1 = readCount(n - 1, 8, "data coverage values");
    const unsigned char* coverage = readBlock(static_cast<std::size_t>(c1), 8, "the data coverage values");
    for (int i = 0; i < c1; ++i) FDataCoverage[static_cast<std::size_t>(i)] = std::bit_cast<double>(le(coverage + 8 * i, 8));
    const int c2 = readCount(2 * n - 1, 2, "event flags");
    const unsigned char* events = readBlock(static_cast<std::size_t>(c2), 2, "the event flags");
    for (int i = 0; i < c2; ++i) {
      // The two flags of a node sit side by side, so node i uses bytes 2i and 2i + 1.
      FIsGeneDup[static_cast<std::size_t>(i)] = events[2 * i] != 0;
      FIsSpeciation[static_cast<std::size_t>(i)] = events[2 * i + 1] != 0;
    }
  }
  if (sessionVersion >= 701) {
    const int c3 = readCount(n, 1, "outgroup flags");
    const unsigned char* outgroup = readBlock(static_cast<std::size_t>(c3), 1, "the outgroup flags");
    for (int i = 0; i < c3; ++i) FIsOutgroup[static_cast<std::size_t>(i)] = outgroup[i] != 0;
  }
}

void TTreeData::WriteToFile(TBinaryWriter& f) const {
  // The order must match what ReadFromFile expects from version 701 on. The three lists at the end
  // carry a count, the event count being in pairs, while the arrays before them do not. Support
  // values are written even when FIsStats is off.
  f.WriteDouble(Freq);
  f.WriteDouble(Value);
  f.WriteDouble(Value2);
  for (const TInternalNode& nd : FNodes) {
    f.WriteInt32(nd.des1);
    f.WriteInt32(nd.des2);
  }
  for (double v : FBLen) f.WriteDouble(v);
  for (double v : FSE) f.WriteDouble(v);
  for (double v : FStats) f.WriteDouble(v);
  f.WriteInt32(static_cast<std::int32_t>(FDataCoverage.size()));
  for (double v : FDataCoverage) f.WriteDouble(v);
  f.WriteInt32(static_cast<std::int32_t>(FIsGeneDup.size()));
  for (std::size_t i = 0; i < FIsGeneDup.size(); ++i) {
    f.WriteBool(FIsGeneDup[i]);
    f.WriteBool(FIsSpeciation[i]);
  }
  f.WriteInt32(static_cast<std::int32_t>(FIsOutgroup.size()));
  for (bool b : FIsOutgroup) f.WriteBool(b);
}

// Every node but one internal node (the root) is named exactly once as a child, and every node is
// reached from that root; checked with a work list, so a cycle or a deep tree cannot hang it.
bool FormsOneBinaryTree(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  if (n < 2) return false;
  const int nodes = 2 * n - 1;
  const auto pairs = tree.NodeArray();
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
  for (int i = 0; i < n - 1; ++i) {
    const int self = n + i;
    for (int c : {pairs[static_cast<std::size_t>(i)].des1, pairs[static_cast<std::size_t>(i)].des2}) {
      // The parent test also catches a node that names the same child twice, since the first
      // mention has already set the entry.
      if (c < 0 || c >= nodes || c == self || parent[static_cast<std::size_t>(c)] >= 0) return false;
      parent[static_cast<std::size_t>(c)] = self;
    }
  }
  int root = -1;
  for (int v = 0; v < nodes; ++v) {
    if (parent[static_cast<std::size_t>(v)] >= 0) continue;
    // Fails on a taxon without a parent and on a second parentless internal node.
    if (v < n || root >= 0) return false;
    root = v;
  }
  if (root < 0) return false;
  // Single parents alone do not prove one tree. With 4 = (5,0), 5 = (4,1), 6 = (2,3) each child is
  // named once and 6 is the only root, yet 4 and 5 form a loop of their own; the walk from 6
  // reaches 3 of 7 nodes and the check fails.
  int reached = 0;
  std::vector<int> work{root};
  while (!work.empty()) {
    const int v = work.back();
    work.pop_back();
    if (++reached > nodes) return false;
    if (v >= n) {
      const auto& p = pairs[static_cast<std::size_t>(v - n)];
      work.push_back(p.des1);
      work.push_back(p.des2);
    }
  }
  return reached == nodes;
}

}  // namespace orva
