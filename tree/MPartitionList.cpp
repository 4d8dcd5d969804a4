/*
 * Collects trees as sets of splits and builds trees back from them. SplitTree turns a node array
 * into N-3 normalised splits in FWorkSplits; AddSplitTree finds or appends each in FPartitions,
 * adds the tree's weight and records the tree in FTopologies as a sorted list of split indices.
 * Both hash indexes hold positions, so reordering either array calls for RebuildIndexes. GetTree
 * and BuildConsensusTree go the other way, joining clusters of taxa from the smallest split up.
 * The work members are overwritten by each added or compared tree, so such calls on one list must
 * not overlap.
 */
#include "tree/MPartitionList.h"

#include <bit>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// The order of the indices changes the hash, so two equal sets match only when both are sorted.
std::size_t HashIndices(const std::vector<int>& indices) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (int i : indices) {
    h ^= static_cast<std::uint32_t>(i);
    h *= 0x100000001B3ULL;
  }
  return static_cast<std::size_t>(h ^ (h >> 31));
}

std::string Percent(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f%%", value);
  return buffer;
}

}  // namespace

TTopology::TTopology(int noOfOTUs) : FNoOfOTUs(noOfOTUs) {
  // A bifurcating tree of N taxa has N-3 internal branches, two for five taxa. The test keeps a
  // negative count from becoming a huge size.
  if (noOfOTUs >= 3) SplitIndices.assign(static_cast<std::size_t>(noOfOTUs - 3), 0);
}

TPartitionList::TPartitionList(int noOfOTUs, int maxNoOfTrees)
    : FNoOfOTUs(noOfOTUs), FMaxNoOfTrees(maxNoOfTrees), FWorkTopology(noOfOTUs) {
  if (FNoOfOTUs < 0) FNoOfOTUs = 0;
  FTerminalBLens.assign(static_cast<std::size_t>(FNoOfOTUs), 0.0);
  // SetWords copies as many words as a split already has, so the work splits get their full N bits
  // here, before SplitTree fills them.
  if (FNoOfOTUs >= 3) FWorkSplits.assign(static_cast<std::size_t>(FNoOfOTUs - 3), TPartition(FNoOfOTUs));
}

std::string TPartitionList::OTUName(int index) const {
  if (index < 0 || index >= static_cast<int>(OTUNames.size())) return {};
  return OTUNames[static_cast<std::size_t>(index)];
}

void TPartitionList::SetOTUName(int index, const std::string& name) {
  if (index < 0) return;
  // Growing the list gives the taxa skipped over an empty name.
  if (index >= static_cast<int>(OTUNames.size())) OTUNames.resize(static_cast<std::size_t>(index) + 1);
  OTUNames[static_cast<std::size_t>(index)] = name;
}

// The limit cannot fall below what is stored, so lowering it drops no topology.
void TPartitionList::SetMaxNoOfTrees(int value) { FMaxNoOfTrees = std::max(value, NoOfTrees()); }

double TPartitionList::Freq(int index) const {
  return index >= 0 && index < NoOfTrees() ? FTopologies[static_cast<std::size_t>(index)]->Freq : 0;
}
double TPartitionList::Value(int index) const {
  return index >= 0 && index < NoOfTrees() ? FTopologies[static_cast<std::size_t>(index)]->Value : 0;
}
double TPartitionList::Value2(int index) const {
  return index >= 0 && index < NoOfTrees() ? FTopologies[static_cast<std::size_t>(index)]->Value2 : 0;
}

// Each counted tree adds its weight to all its N-3 splits. Ten trees of weight 1 with six taxa
// give a sum of 30, and 30 / 3 is 10. Trees whose topology was not stored for lack of room are
// thus included.
double TPartitionList::TotalFrequency() const {
  // Trees of three taxa or fewer have no splits to count by.
  return FNoOfOTUs > 3 ? FFreqSum / (FNoOfOTUs - 3) : 0.0;
}

// Looks at the splits only, not at the terminal branches; a length up to 1e-15 counts as none.
bool TPartitionList::HasBranchLengths() const {
  for (const auto& p : FPartitions)
    if (p->BLen > 1e-15) return true;
  return false;
}

// Names, limit and terminal lengths stay. The old terminal means do no harm: with FFreqSum at 0
// they enter the next mean with weight 0.
void TPartitionList::Reset() {
  FPartitions.clear();
  FTopologies.clear();
  FPartitionIndex.clear();
  FTopologyIndex.clear();
  FFreqSum = 0;
}

// Fills FWorkSplits, FNodeSplit (the split number of each internal node, -1 for none) and
// FRootSide. Children 0 to N-1 are taxa, N to 2N-2 internal nodes. Returns false when the internal
// nodes do not hang together as one tree. The stored splits and topologies are not touched.
bool TPartitionList::SplitTree(std::span<const TInternalNode> nodes, std::span<const double> blens) {
  const int n = FNoOfOTUs;
  if (n < 4 || static_cast<int>(nodes.size()) < n - 1) return false;
  const int m = n - 1;
  std::vector<int> parent(static_cast<std::size_t>(m), -1);
  for (int k = 0; k < m; ++k)
    for (int c : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2}) {
      if (c < 0 || c > 2 * n - 2) return false;
      if (c >= n) {
        // An internal node may have one parent only and may not be its own child.
        if (parent[static_cast<std::size_t>(c - n)] != -1 || c - n == k) return false;
        parent[static_cast<std::size_t>(c - n)] = k;
      }
    }
  int root = -1;
  for (int k = m - 1; k >= 0 && root < 0; --k)
    if (parent[static_cast<std::size_t>(k)] < 0) root = k;
  if (root < 0) return false;

  // Post-order from the root on an explicit stack; a node reached twice means a damaged tree.
  const std::size_t words = (static_cast<std::size_t>(n) + 31) / 32;
  // The table has N-1 rows of one bit per taxon, so it grows with the square of N: 1000 taxa take
  // 999 rows of 32 words, 127,872 bytes.
  CheckMemoryFor(static_cast<std::uint64_t>(m) * words * sizeof(std::uint32_t),
                 "The splits of a tree of " + std::to_string(n) + " taxa");
  FNodeBits.assign(static_cast<std::size_t>(m) * words, 0U);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(m));
  std::vector<int> stack{root};
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    order.push_back(k);
    if (static_cast<int>(order.size()) > m) return false;
    for (int c : {nodes[static_cast<std::size_t>(k)].des1, nodes[static_cast<std::size_t>(k)].des2})
      if (c >= n) stack.push_back(c - n);
  }
  // A second parentless node, or a cycle apart from the root, is never reached from the root and
  // leaves the order too short.
  if (static_cast<int>(order.size()) != m) return false;
  // Read backwards, the order yields each child before its parent, so a child's words are complete
  // when they are merged into the parent's.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::uint32_t* bits = &FNodeBits[static_cast<std::size_t>(*it) * words];
    for (int c : {nodes[static_cast<std::size_t>(*it)].des1, nodes[static_cast<std::size_t>(*it)].des2}) {
      if (c < n) {
        bits[static_cast<std::size_t>(c) >> 5] |= 1U << (c & 31);
      } else {
        const std::uint32_t* child = &FNodeBits[static_cast<std::size_t>(c - n) * words];
        for (std::size_t w = 0; w < words; ++w) bits[w] |= child[w];
      }
    }
  }

  const TInternalNode rootNode = nodes[static_cast<std::size_t>(root)];
  const bool rootSplit = rootNode.des1 >= n && rootNode.des2 >= n;
  // When both children of the root are internal, their branches are one branch of the unrooted
  // tree. The des1 side stands for both.
  FRootSide = rootSplit ? rootNode.des1 - n : -1;
  FNodeSplit.assign(static_cast<std::size_t>(m), -1);
  int used = 0;
  // In ((0,1),((2,3),4)) three nodes lie below the root, but {0,1} and {2,3,4} describe the same
  // split, so two are taken, which is N-3.
  for (int k = 0; k < m; ++k) {
    if (k == root) continue;
    if (parent[static_cast<std::size_t>(k)] == root) {
      const int sibling = rootNode.des1 == n + k ? rootNode.des2 : rootNode.des1;
      if (sibling < n) continue;  // the other side is one taxon: a trivial split
      if (k != FRootSide) continue;  // the root's two sides give one split, taken once
    }
    // Keeps a malformed tree from writing past the end of FWorkSplits.
    if (used >= n - 3) return false;
    TPartition& split = FWorkSplits[static_cast<std::size_t>(used)];
    split.SetWords(&FNodeBits[static_cast<std::size_t>(k) * words]);
    // Puts taxon N-1 on the 0 side, so that a branch gives the same words whichever side it was
    // seen from: with five taxa {2,3,4} becomes {0,1}.
    split.NormalizeBy(n - 1);
    // Lengths are indexed over all nodes, taxa first. An empty or short span gives 0.
    split.BLen = blens.size() > static_cast<std::size_t>(n + k) ? blens[static_cast<std::size_t>(n + k)] : 0.0;
    FNodeSplit[static_cast<std::size_t>(k)] = used;
    ++used;
  }
  if (rootSplit) {
    const int other = (rootNode.des1 == n + FRootSide ? rootNode.des2 : rootNode.des1) - n;
    // The root's other side gets the same split number, so CompareTree reports the same frequency
    // for both.
    FNodeSplit[static_cast<std::size_t>(other)] = FNodeSplit[static_cast<std::size_t>(FRootSide)];
  }
  return used == n - 3;
}

int TPartitionList::FindPartition(const TPartition& split) const {
  // Different splits may share a hash, so the bits decide.
  auto [from, to] = FPartitionIndex.equal_range(split.Hash());
  for (auto it = from; it != to; ++it)
    if (FPartitions[static_cast<std::size_t>(it->second)]->Equals(split)) return it->second;
  return -1;
}

// Stores a copy and adds its Freq to FFreqSum, so the caller must have set Freq before. It does
// not look for an equal split; that is done with FindPartition first.
int TPartitionList::AppendPartition(const TPartition& split) {
  const int index = NoOfPartitions();
  FPartitions.push_back(std::make_unique<TPartition>(split));
  FPartitionIndex.emplace(split.Hash(), index);
  FFreqSum += split.Freq;
  return index;
}

// Indices must be in ascending order, as they are in every stored topology.
int TPartitionList::FindTopology(const std::vector<int>& indices) const {
  auto [from, to] = FTopologyIndex.equal_range(HashIndices(indices));
  for (auto it = from; it != to; ++it)
    if (FTopologies[static_cast<std::size_t>(it->second)]->SplitIndices == indices) return it->second;
  return -1;
}

// Tests neither the limit nor for an equal topology; both callers do so before.
void TPartitionList::StoreTopology(const TTopology& topology) {
  const int index = NoOfTrees();
  FTopologies.push_back(std::make_unique<TTopology>(topology));
  FTopologyIndex.emplace(HashIndices(topology.SplitIndices), index);
}

// Needed whenever positions have changed or the arrays were filled directly. It sums FFreqSum
// afresh as well.
void TPartitionList::RebuildIndexes() {
  FPartitionIndex.clear();
  FTopologyIndex.clear();
  FFreqSum = 0;
  for (int i = 0; i < NoOfPartitions(); ++i) {
    FPartitionIndex.emplace(FPartitions[static_cast<std::size_t>(i)]->Hash(), i);
    FFreqSum += FPartitions[static_cast<std::size_t>(i)]->Freq;
  }
  for (int i = 0; i < NoOfTrees(); ++i)
    FTopologyIndex.emplace(HashIndices(FTopologies[static_cast<std::size_t>(i)]->SplitIndices), i);
}

void TPartitionList::UpdateTerminalLengths(double w, double d, std::span<const double> blens) {
  if (w + d <= 0) return;
  for (int i = 0; i < FNoOfOTUs && static_cast<std::size_t>(i) < blens.size(); ++i) {
    double& t = FTerminalBLens[static_cast<std::size_t>(i)];
    // A running mean in which d is the weight of the earlier trees. With d = 3, t = 0.2 and a new
    // length of 0.6 at weight 1 the result is (0.6 + 0.6) / 4 = 0.3.
    t = (w * blens[static_cast<std::size_t>(i)] + d * t) / (w + d);
  }
}

// Counts the tree that SplitTree left in FWorkSplits, with weight w. Normally each split gains w,
// and the result tells whether a new topology was stored. In distinct mode a tree whose topology
// is already stored changes nothing and gives false; any other is counted and gives true, even
// when the limit kept its topology out.
bool TPartitionList::AddSplitTree(double w, double v, std::span<const double> blens, bool distinct) {
  const bool withLengths = !blens.empty();
  // Read before any split is counted. Later FFreqSum would hold this tree as well, and the
  // terminal means would weigh it twice.
  const double d = TotalFrequency();
  auto addToSplit = [&](int index, double b) {
    TPartition& p = *FPartitions[static_cast<std::size_t>(index)];
    // The mean must be updated while p.Freq is still the old weight. Freq 2 with length 0.1 and a
    // new 0.4 at weight 1 give (0.4 + 0.2) / 3 = 0.2.
    if (withLengths && w + p.Freq > 0) p.BLen = (w * b + p.Freq * p.BLen) / (w + p.Freq);
    p.Freq += w;
    FFreqSum += w;
  };
  std::vector<int>& indices = FWorkTopology.SplitIndices;
  indices.resize(FWorkSplits.size());
  bool anyNew = false;
  for (std::size_t s = 0; s < FWorkSplits.size(); ++s) {
    TPartition& split = FWorkSplits[s];
    int index = FindPartition(split);
    if (index >= 0) {
      if (!distinct) addToSplit(index, split.BLen);
    } else {
      // In distinct mode the weight is added only once the tree is known to count, so the split
      // enters with 0. It does not stay at 0: a tree with a new split cannot be a repeat.
      split.Freq = distinct ? 0 : w;
      index = AppendPartition(split);
      anyNew = true;
    }
    indices[s] = index;
  }
  std::vector<double> lengths;
  // Only distinct mode needs the lengths later; otherwise they have been averaged in already.
  if (distinct && withLengths) {
    lengths.resize(indices.size());
    for (std::size_t s = 0; s < indices.size(); ++s) lengths[s] = FWorkSplits[s].BLen;
  }
  // Sorting the indices must carry the lengths of the distinct mode along with them.
  std::vector<std::size_t> perm(indices.size());
  std::iota(perm.begin(), perm.end(), 0);
  std::sort(perm.begin(), perm.end(), [&](std::size_t a, std::size_t b) { return indices[a] < indices[b]; });
  {
    std::vector<int> sorted(indices.size());
    std::vector<double> sortedLengths(lengths.size());
    for (std::size_t s = 0; s < perm.size(); ++s) {
      sorted[s] = indices[perm[s]];
      if (!lengths.empty()) sortedLengths[s] = lengths[perm[s]];
    }
    indices.swap(sorted);
    lengths.swap(sortedLengths);
  }

  // A split not seen before cannot belong to a stored topology, so the lookup is needless.
  int found = anyNew ? -1 : FindTopology(indices);
  // At the limit the topology is left out, but its splits still count, so consensus frequencies
  // cover all trees while the number of topologies stays bounded.
  bool stored = false;
  if (found >= 0) {
    if (!distinct) FTopologies[static_cast<std::size_t>(found)]->Freq += w;
  } else if (NoOfTrees() < FMaxNoOfTrees) {
    FWorkTopology.Freq = w;
    FWorkTopology.Value = v;
    FWorkTopology.Value2 = 0;
    FWorkTopology.Counter = 0;
    StoreTopology(FWorkTopology);
    stored = true;
  }
  if (distinct) {
    if (found >= 0) return false;
    for (std::size_t s = 0; s < indices.size(); ++s) addToSplit(indices[s], lengths.empty() ? 0.0 : lengths[s]);
    if (withLengths) UpdateTerminalLengths(w, d, blens);
    return true;
  }
  if (withLengths) UpdateTerminalLengths(w, d, blens);
  return stored;
}

bool TPartitionList::AddTree(const TTreeData& tree, bool distinctOnly) {
  if (tree.NoOfOTUs() != FNoOfOTUs || FNoOfOTUs < 4) return false;
  // SplitTree writes only to the work members, so after this exception the stored splits and
  // topologies are as before.
  if (!SplitTree(tree.NodeArray(), tree.BLenArray()))
    throw EOrvaError("The tree cannot be split into partitions: its nodes do not form one bifurcating tree.");
  // An empty span marks a tree without lengths; AddSplitTree then leaves the existing mean lengths
  // alone instead of pulling them towards 0.
  return AddSplitTree(tree.Freq, tree.Value, tree.isBLen() ? tree.BLenArray() : std::span<const double>{},
                      distinctOnly);
}

void TPartitionList::AddTreeList(const TTreeList& list, bool distinctOnly) {
  if (list.NoOfOTUs() != FNoOfOTUs) return;
  // An exception on a damaged tree ends the loop with the trees before it already counted.
  for (int i = 0; i < list.NoOfTrees(); ++i) AddTree(*list.Items(i), distinctOnly);
}

// For trees that exist only as a node array: weight 1, no lengths.
bool TPartitionList::AddNodeArray(std::span<const TInternalNode> nodes, double value) {
  if (FNoOfOTUs < 4) return false;
  if (!SplitTree(nodes, {}))
    throw EOrvaError("The tree cannot be split into partitions: its nodes do not form one bifurcating tree.");
  return AddSplitTree(1.0, value, {}, false);
}

// Merges in two steps. Splits come first, each matched or appended, with map giving for every
// index in the other list its index here. Then the topologies are rewritten through map and
// matched or stored in turn.
void TPartitionList::AddPartitionList(const TPartitionList& other) {
  if (other.FNoOfOTUs != FNoOfOTUs || other.FPartitions.empty()) return;
  // Indices from here on belong to splits this list did not have, so a topology that uses one need
  // not be searched for.
  const int before = NoOfPartitions();
  std::vector<int> map(other.FPartitions.size());
  for (std::size_t i = 0; i < other.FPartitions.size(); ++i) {
    const TPartition& o = *other.FPartitions[i];
    const int index = FindPartition(o);
    if (index >= 0) {
      TPartition& p = *FPartitions[static_cast<std::size_t>(index)];
      if (p.Freq + o.Freq > 0) p.BLen = (p.Freq * p.BLen + o.Freq * o.BLen) / (o.Freq + p.Freq);
      p.Freq += o.Freq;
      FFreqSum += o.Freq;
      map[i] = index;
    } else {
      map[i] = AppendPartition(o);
    }
  }
  for (const auto& t : other.FTopologies) {
    FWorkTopology.SplitIndices.resize(t->SplitIndices.size());
    bool refersNew = false;
    for (std::size_t s = 0; s < t->SplitIndices.size(); ++s) {
      const int index = map[static_cast<std::size_t>(t->SplitIndices[s])];
      refersNew = refersNew || index >= before;
      FWorkTopology.SplitIndices[s] = index;
    }
    // Mapping can upset the order: {0, 1} may become {7, 2} and must be {2, 7} again before it is
    // hashed and compared.
    std::sort(FWorkTopology.SplitIndices.begin(), FWorkTopology.SplitIndices.end());
    FWorkTopology.Freq = t->Freq;
    FWorkTopology.Value = t->Value;
    FWorkTopology.Value2 = t->Value2;
    FWorkTopology.Counter = t->Counter;
    const int found = refersNew ? -1 : FindTopology(FWorkTopology.SplitIndices);
    if (found >= 0)
      FTopologies[static_cast<std::size_t>(found)]->Freq += t->Freq;
    else if (NoOfTrees() < FMaxNoOfTrees)
      StoreTopology(FWorkTopology);
  }
}

// Returns the index of the stored topology equal to this tree, or -1, and counts nothing. Stats,
// when it has room for all internal nodes, gets the frequency of each node's split, even if the
// tree as a whole is unknown. The work splits of an earlier call are overwritten.
int TPartitionList::CompareTree(std::span<const TInternalNode> nodes, std::span<double> stats) {
  if (FNoOfOTUs < 4) return -1;
  if (!SplitTree(nodes, {}))
    throw EOrvaError("The tree cannot be split into partitions: its nodes do not form one bifurcating tree.");
  std::vector<int> indices(FWorkSplits.size());
  bool all = true;
  for (std::size_t s = 0; s < FWorkSplits.size(); ++s) {
    indices[s] = FindPartition(FWorkSplits[s]);
    all = all && indices[s] >= 0;
  }
  if (stats.size() >= FNodeSplit.size()) {
    // Finds the highest-numbered node that no other node names as a child, the same choice as in
    // SplitTree. Its entry in stats is left as it was, since the root has no branch.
    const int root = [&] {
      for (int k = static_cast<int>(FNodeSplit.size()) - 1; k >= 0; --k) {
        bool named = false;
        for (const TInternalNode& nd : nodes.first(FNodeSplit.size()))
          named = named || nd.des1 == FNoOfOTUs + k || nd.des2 == FNoOfOTUs + k;
        if (!named) return k;
      }
      return -1;
    }();
    for (std::size_t k = 0; k < FNodeSplit.size(); ++k) {
      if (static_cast<int>(k) == root) continue;
      const int s = FNodeSplit[k];
      // A node without a split, such as the root's internal child beside a single taxon, gets 0,
      // as does a split that is not in the list.
      const int index = s >= 0 ? indices[static_cast<std::size_t>(s)] : -1;
      stats[k] = index >= 0 ? FPartitions[static_cast<std::size_t>(index)]->Freq : 0.0;
    }
  }
  if (!all) return -1;
  std::sort(indices.begin(), indices.end());
  return FindTopology(indices);
}

namespace {

// Joins clusters of taxa into a bifurcating tree. Each active cluster has a node number (what
// it stands for in the tree) and one member taxon, which tells on which side of a compatible
// split the whole cluster lies.
struct TClusterJoiner {
  TTreeData& Tree;
  int N;
  // NodeOf and Member run in parallel, one entry per active cluster; entries must be removed from
  // both together. Node numbers below N are taxa, N + k is internal node k.
  std::vector<int> NodeOf;
  std::vector<int> Member;
  int Next = 0;

  TClusterJoiner(TTreeData& tree, int n) : Tree(tree), N(n) {
    for (int t = 0; t < n; ++t) {
      NodeOf.push_back(t);
      Member.push_back(t);
    }
  }
  // Joins active clusters A and B (positions) into internal node Next; returns its index.
  int Join(std::size_t a, std::size_t b) {
    // Each join leaves one cluster fewer, so N taxa allow N-1 joins, as many as there are internal
    // nodes.
    TInternalNode& nd = Tree.NodeArray()[static_cast<std::size_t>(Next)];
    nd.des1 = NodeOf[a];
    nd.des2 = NodeOf[b];
    // The new cluster keeps position A and its member taxon; B's entry is erased and everything
    // behind it moves up by one.
    NodeOf[a] = N + Next;
    NodeOf.erase(NodeOf.begin() + static_cast<std::ptrdiff_t>(b));
    Member.erase(Member.begin() + static_cast<std::ptrdiff_t>(b));
    return Next++;
  }
  // Joins, left to right, every active cluster whose member lies on the 1 side of Split (or,
  // without a split, every cluster but the one holding taxon Keep, which joins last); the index
  // of the last join, -1 when there were fewer than two clusters.
  int JoinSide(const TPartition* split) {
    std::size_t first = NodeOf.size();
    int last = -1;
    for (std::size_t i = 0; i < NodeOf.size();) {
      // A null split lets every cluster through, so all that are left become one.
      if (split != nullptr && !split->IsBitSet(Member[i])) {
        ++i;
        continue;
      }
      // A first equal to the size means that no cluster has been found yet. Erasing later entries
      // cannot bring that about again, as the entry at first remains.
      if (first == NodeOf.size()) {
        first = i++;
        continue;
      }
      // The index is not advanced, because the erase has moved the next cluster to this position.
      // With taxa 0 to 3 and side {0,2,3}, 0 and 2 are joined first, then 3 is found at the same
      // place and joined to them.
      last = Join(first, i);
    }
    return last;
  }
};

// The splits kept so far by the greedy consensus, as the tree of their 1 sides (clusters that
// never hold taxon N-1, nested or disjoint). A new split is compatible with all of them exactly
// when its cluster is a union of whole children of the smallest node holding it, which is tested
// in time linear in the split instead of against every kept split. Leaves are kept in an order
// in which every node's taxa form one interval of positions.
class TClusterHierarchy {
 public:
  // Starts as a star: leaves 0 to n-1, all directly under root n, with leaf t at position t.
  explicit TClusterHierarchy(int n) : FN(n), FPosOf(static_cast<std::size_t>(n)), FLeafAt(static_cast<std::size_t>(n)) {
    FNodes.resize(static_cast<std::size_t>(n) + 1);
    const int root = n;
    for (int t = 0; t < n; ++t) {
      FNodes[static_cast<std::size_t>(t)] = {root, {}, t, t + 1};
      FNodes[static_cast<std::size_t>(root)].Children.push_back(t);
      FPosOf[static_cast<std::size_t>(t)] = t;
      FLeafAt[static_cast<std::size_t>(t)] = t;
    }
    FNodes[static_cast<std::size_t>(root)].Parent = -1;
    FNodes[static_cast<std::size_t>(root)].Lo = 0;
    FNodes[static_cast<std::size_t>(root)].Hi = n;
    // Indexed by node number. Each inner node has at least two children, so at most 2n - 1 nodes
    // arise and each number fits. Between calls all counts are 0.
    FCount.assign(2 * static_cast<std::size_t>(n) + 2, 0);
  }

  // True when the split is compatible with every split added before; it is then added.
  bool TryAdd(const TPartition& split) {
    FTaxa.clear();
    const auto& words = split.Words();
    // Lists the taxa on the 1 side; bits & (bits - 1) clears the lowest set bit. The word 10100 in
    // binary yields 2, then 4, plus 32 for each word before it.
    for (std::size_t w = 0; w < words.size(); ++w)
      for (std::uint32_t bits = words[w]; bits != 0; bits &= bits - 1)
        FTaxa.push_back(static_cast<int>(w * 32 + static_cast<std::size_t>(std::countr_zero(bits))));
    // A single taxon, or none, is nested in or disjoint from every cluster.
    if (FTaxa.size() < 2) return true;
    int lo = FN, hi = -1;
    for (int t : FTaxa) {
      lo = std::min(lo, FPosOf[static_cast<std::size_t>(t)]);
      hi = std::max(hi, FPosOf[static_cast<std::size_t>(t)]);
    }
    // Climbs from the leftmost leaf of the split until the interval also covers the rightmost,
    // which gives the smallest node holding the whole cluster. The root ends at n, so the climb
    // stops there at the latest.
    int v = FLeafAt[static_cast<std::size_t>(lo)];
    while (Node(v).Hi <= hi) v = Node(v).Parent;
    // This refers into FNodes, which Insert enlarges, so it must not be used after that call.
    const TNode& top = Node(v);
    if (top.Hi - top.Lo == static_cast<int>(FTaxa.size())) return true;  // the cluster is there already
    // Count the split's taxa in each child of v; each child must be wholly in or wholly out.
    FTouched.clear();
    for (int t : FTaxa) {
      const int c = ChildHolding(top, FPosOf[static_cast<std::size_t>(t)]);
      if (FCount[static_cast<std::size_t>(c)]++ == 0) FTouched.push_back(c);
    }
    bool fits = true;
    // With {0,1} kept, {1,2} takes one of the two taxa of that child and is refused, while {0,1,2}
    // takes it whole and fits. The loop runs to its end even after a misfit, because it also sets
    // the counts back to 0 for the next call.
    for (int c : FTouched) {
      fits = fits && FCount[static_cast<std::size_t>(c)] == Node(c).Hi - Node(c).Lo;
      FCount[static_cast<std::size_t>(c)] = 0;
    }
    if (fits) Insert(v);
    return fits;
  }

 private:
  struct TNode {
    int Parent = -1;
    std::vector<int> Children;  // in the order of their intervals
    int Lo = 0, Hi = 0;         // positions [Lo, Hi)
  };

  TNode& Node(int v) { return FNodes[static_cast<std::size_t>(v)]; }

  int ChildHolding(const TNode& v, int pos) {
    // Children are in order of Lo, so the one before the first that starts after pos holds it.
    // There is one, since pos lies within v and v begins where its first child begins.
    const auto it = std::upper_bound(v.Children.begin(), v.Children.end(), pos,
                                     [this](int p, int c) { return p < Node(c).Lo; });
    return *(it - 1);
  }

  // A new node under v over the children in FTouched; they are moved together (keeping their
  // order) to the place of the first of them, and the positions below v are laid out again.
  void Insert(int v) {
    const int u = static_cast<int>(FNodes.size());
    // May move all nodes in memory, hence the fresh Node() calls below instead of references kept
    // across it.
    FNodes.emplace_back();
    std::vector<int> kept, moved;
    // The search below uses the same order by Lo. Both rely on the old positions, which stay valid
    // until Layout runs.
    std::sort(FTouched.begin(), FTouched.end(), [this](int a, int b) { return Node(a).Lo < Node(b).Lo; });
    bool placed = false;
    // With children a, b, c, d and b and d touched, v ends up with a, u, c and u with b, d.
    for (int c : Node(v).Children) {
      if (std::binary_search(FTouched.begin(), FTouched.end(), c, [this](int a, int b) { return Node(a).Lo < Node(b).Lo; })) {
        moved.push_back(c);
        if (!placed) kept.push_back(u);
        placed = true;
      } else {
        kept.push_back(c);
      }
    }
    for (int c : moved) Node(c).Parent = u;
    Node(u).Parent = v;
    Node(u).Children = std::move(moved);
    Node(v).Children = std::move(kept);
    Layout(v);
  }

  // Positions of the leaves below v, from Lo(v) on, in the order of the children.
  void Layout(int v) {
    // The set of leaves below v has not changed, so they fill the same interval again and the rest
    // of the tree keeps its positions.
    int next = Node(v).Lo;
    FStack.clear();
    FStack.push_back({v, 0});
    while (!FStack.empty()) {
      // Both names refer to the top of FStack. The push_back below may move it, which is why child
      // is advanced before the push and the loop restarts right after.
      auto& [node, child] = FStack.back();
      TNode& nd = Node(node);
      if (node < FN) {
        nd.Lo = next;
        nd.Hi = next + 1;
        FPosOf[static_cast<std::size_t>(node)] = next;
        FLeafAt[static_cast<std::size_t>(next)] = node;
        ++next;
        FStack.pop_back();
        continue;
      }
      if (child == 0) nd.Lo = next;
      if (child < nd.Children.size()) {
        const int c = nd.Children[child++];
        FStack.push_back({c, 0});
        continue;
      }
      // The interval closes once all children are laid out; Lo was set on the first visit.
      nd.Hi = next;
      FStack.pop_back();
    }
  }

  int FN;
  std::vector<TNode> FNodes;
  std::vector<int> FPosOf, FLeafAt;
  std::vector<int> FCount, FTouched, FTaxa;
  std::vector<std::pair<int, std::size_t>> FStack;
};

}  // namespace

std::unique_ptr<TTreeData> TPartitionList::GetTree(int index) const {
  if (index < 0 || index >= NoOfTrees() || FNoOfOTUs < 4) return nullptr;
  const TTopology& topology = *FTopologies[static_cast<std::size_t>(index)];
  const int n = FNoOfOTUs;
  auto tree = std::make_unique<TTreeData>(n, true, false, true);
  tree->Freq = topology.Freq;
  tree->Value = topology.Value;
  tree->Value2 = topology.Value2;
  // The splits of one topology are compatible: joining the clusters inside each 1 side, the
  // smallest sides first, rebuilds the tree; the taxon N-1 joins last and so sits at the root.
  std::vector<const TPartition*> splits;
  for (int s : topology.SplitIndices) splits.push_back(FPartitions[static_cast<std::size_t>(s)].get());
  // A side nested in another has fewer taxa, so it is already one cluster when the larger side is
  // joined.
  std::stable_sort(splits.begin(), splits.end(),
                   [](const TPartition* a, const TPartition* b) { return a->CountBits() < b->CountBits(); });
  TClusterJoiner joiner(*tree, n);
  for (const TPartition* split : splits) {
    const int k = joiner.JoinSide(split);
    if (k < 0) continue;
    // Results of Join count internal nodes from 0; adding n gives the number over all nodes.
    tree->SetStats(n + k, split->Freq);
    tree->SetBLen(n + k, split->BLen);
  }
  // Left: taxon N-1 and the two clusters beside it.
  TPartition rest(n);
  for (int t = 0; t < n - 1; ++t) rest.SetBit(t, true);
  // Joins the two clusters; the null call then puts taxon N-1 beside them as the root. With one
  // join for each of the N-3 splits that makes N-1 nodes.
  joiner.JoinSide(&rest);
  joiner.JoinSide(nullptr);
  for (int t = 0; t < n; ++t) {
    tree->SetBLen(t, FTerminalBLens[static_cast<std::size_t>(t)]);
    tree->SetStats(t, 0);
  }
  return tree;
}

void TPartitionList::GetTreeList(TTreeList& list) const {
  // With no topologies the target list is left as it is, not emptied.
  if (NoOfTrees() == 0) return;
  list.DeleteAll();
  for (int i = 0; i < NoOfTrees(); ++i) {
    std::unique_ptr<TTreeData> tree = GetTree(i);
    if (tree) list.Add(tree);
  }
}

// Greedy consensus: splits are tried from the most frequent down, and each is kept if it is
// compatible with all kept before it. The kept splits then drive the joins, smallest side first,
// as in GetTree.
void TPartitionList::BuildConsensusTree(TTreeData& tree) const {
  const int n = FNoOfOTUs;
  if (tree.NoOfOTUs() != n) throw EOrvaError("The consensus tree must have " + std::to_string(n) + " taxa.");
  if (n < 2) return;
  std::vector<int> order(FPartitions.size());
  std::iota(order.begin(), order.end(), 0);
  // Among splits of equal frequency the stable sort puts the one stored first ahead, so when two
  // such splits conflict, the earlier wins.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return FPartitions[static_cast<std::size_t>(a)]->Freq > FPartitions[static_cast<std::size_t>(b)]->Freq;
  });
  std::vector<const TPartition*> kept;
  TClusterHierarchy hierarchy(n);
  for (int i : order) {
    // N-3 compatible splits resolve the tree fully, so no further one can fit.
    if (static_cast<int>(kept.size()) >= n - 3) break;
    const TPartition& candidate = *FPartitions[static_cast<std::size_t>(i)];
    // The order is descending, so nothing after this split has any weight either.
    if (candidate.Freq <= 0) break;
    if (hierarchy.TryAdd(candidate)) kept.push_back(&candidate);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const TPartition* a, const TPartition* b) { return a->CountBits() < b->CountBits(); });
  std::vector<double> stats(static_cast<std::size_t>(n - 1), 0.0);
  std::vector<double> lengths(static_cast<std::size_t>(n - 1), 0.0);
  TClusterJoiner joiner(tree, n);
  for (const TPartition* split : kept) {
    // When the kept splits do not resolve the tree, a side may consist of three or more clusters.
    // JoinSide then makes several nodes and k is the last, the one that holds the whole side.
    const int k = joiner.JoinSide(split);
    if (k < 0) continue;
    stats[static_cast<std::size_t>(k)] = split->Freq;
    lengths[static_cast<std::size_t>(k)] = split->BLen;
  }
  TPartition rest(n);
  for (int t = 0; t < n - 1; ++t) rest.SetBit(t, true);
  // Whatever is still apart is joined here, so the tree is bifurcating and has N-1 internal nodes
  // even if no split was kept.
  joiner.JoinSide(&rest);
  joiner.JoinSide(nullptr);
  for (int k = 0; k < n - 1; ++k) {
    tree.SetStats(k, stats[static_cast<std::size_t>(k)]);
    if (tree.isBLen()) tree.SetBLen(k, lengths[static_cast<std::size_t>(k)]);
  }
}

void TPartitionList::SortTopologiesByFreq() {
  std::stable_sort(FTopologies.begin(), FTopologies.end(),
                   [](const auto& a, const auto& b) { return a->Freq > b->Freq; });
  // The topology index holds positions, which the sort has changed. Split indices inside the
  // topologies stay right, as FPartitions is not reordered.
  RebuildIndexes();
}

// The cut-off is a fraction: 0.5 is written as 50%.
std::vector<std::string> TPartitionList::WriteBootstrapHeader(int noOfReps, double cutOff) const {
  return {"; Bootstrap partitions and frequencies are shown below.",
          "; Each partition is described by a string consisting of 0's and 1's",
          "; where the nth character in the partition string represents the",
          "; nth sequence in the input data. For a given partition, all sequences",
          "; represented by a 1 cluster together and all sequences represented by",
          "; a 0 cluster together.",
          "; The frequency indicates the proportion of bootstrap replicates",
          "; that give the same partition of sequences.",
          "; Any partitions whose frequency was less than the frequency",
          "; cutoff value have been excluded from these results.",
          "",
          "No_of_Taxa=" + std::to_string(FNoOfOTUs),
          "No_of_bootstrap_reps=" + std::to_string(noOfReps),
          "Frequency_cutoff=" + Percent(cutOff * 100)};
}

void TPartitionList::BuildBootstrapPartitionsText(int noOfReps, double cutOff) {
  FPartitionsText.clear();
  std::vector<std::string> lines;
  // Without replicates there is no proportion to list.
  if (noOfReps > 0) {
    for (const auto& p : FPartitions) {
      // Freq is a sum of tree weights; 87 out of 100 replicates give 0.87, listed as 87%. A split
      // exactly at the cut-off is kept.
      const double proportion = p->Freq / noOfReps;
      if (proportion < cutOff) continue;
      std::string line;
      line.reserve(static_cast<std::size_t>(FNoOfOTUs) + 8);
      // IsBitSet does not check its index, so the size is tested first; a taxon beyond the split
      // is shown as '-'.
      for (int t = 0; t < FNoOfOTUs; ++t) line += t < p->NoOfBits() ? (p->IsBitSet(t) ? '1' : '0') : '-';
      line += '\t';
      line += Percent(proportion * 100);
      lines.push_back(std::move(line));
    }
    std::vector<std::string> trimmed(lines.size());
    std::transform(lines.begin(), lines.end(), trimmed.begin(), [](const std::string& s) { return Trim(s); });
    // Sorting a permutation lets each line be trimmed once instead of in every comparison, while
    // the lines listed are the untrimmed ones.
    std::vector<std::size_t> perm(lines.size());
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(), [&](std::size_t a, std::size_t b) { return trimmed[a] < trimmed[b]; });
    std::vector<std::string> sorted;
    for (std::size_t i : perm) sorted.push_back(lines[i]);
    lines.swap(sorted);
  }
  // The header, an empty line, then the splits; without replicates only the first two.
  FPartitionsText = WriteBootstrapHeader(noOfReps, cutOff);
  FPartitionsText.emplace_back();
  FPartitionsText.insert(FPartitionsText.end(), lines.begin(), lines.end());
}

void TPartitionList::Assign(const TPartitionList& source) {
  // Without this test the clearing below would empty the source as well.
  if (this == &source) return;
  Information = source.Information;
  ValueName = source.ValueName;
  Value2Name = source.Value2Name;
  FreqName = source.FreqName;
  FreqCaption = source.FreqCaption;
  DistanceMatrix = source.DistanceMatrix;
  OTUNames = source.OTUNames;
  Flags = source.Flags;
  FNoOfOTUs = source.FNoOfOTUs;
  FMaxNoOfTrees = source.FMaxNoOfTrees;
  FRootSide = source.FRootSide;
  FWorkTopology = source.FWorkTopology;
  FWorkSplits = source.FWorkSplits;
  FTerminalBLens = source.FTerminalBLens;
  FPartitions.clear();
  // Splits and topologies are copied one by one, so the two lists share none and can change
  // independently.
  for (const auto& p : source.FPartitions) FPartitions.push_back(std::make_unique<TPartition>(*p));
  FTopologies.clear();
  for (const auto& t : source.FTopologies) FTopologies.push_back(std::make_unique<TTopology>(*t));
  FPartitionsText = source.FPartitionsText;
  // The hash indexes and FFreqSum are not copied but worked out here from the copied splits and
  // topologies.
  RebuildIndexes();
}

}  // namespace orva
