// The relative-time computer inside a tree session: its record written field by field, read
// back with every count, id and value checked before anything is kept.
#include <cmath>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "engines/timetree/MReltimeComputer.h"
#include "engines/timetree/MReltimeExport.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// One message for every kind of damage; the reader's catch block replaces more specific errors
// with it too.
const char* const kCorrupt = "corrupt session file";

// The count goes first, so an empty array is stored as a single zero.
void WriteTimes(TBinaryWriter& f, const TDivTimesArray& times) {
  f.WriteInt32(static_cast<std::int32_t>(times.size()));
  for (const double t : times) f.WriteExtended(t);
}

// The count is checked before the array is resized, so a damaged count cannot ask for a huge
// allocation. Each stored value takes 10 bytes. Fewer entries than the limit are accepted,
// including none.
void ReadTimes(TBinaryReader& f, TDivTimesArray& times, int limit) {
  const std::int32_t count = f.ReadInt32("a count of node times");
  if (count < 0 || count > limit) throw EOrvaError(kCorrupt);
  f.RequireItems(count, 10, "node times");
  times.resize(static_cast<std::size_t>(count));
  for (double& t : times) t = f.ReadExtended("a node time");
}

}  // namespace

void TReltimeComputer::SetExportBuilder(std::unique_ptr<TReltimeExportBuilder> builder) {
  FExportBuilder = std::move(builder);
}

// Ownership leaves the computer, so a second call raises until another builder has been set and
// filled.
std::unique_ptr<TReltimeExportBuilder> TReltimeComputer::ReleaseExportBuilder() {
  if (FExportBuilder == nullptr || !FExportBuilder->IsInitialized())
    throw EOrvaError("Spreadsheet export has not yet been initialized");
  return std::move(FExportBuilder);
}

// The order of the writes is the format, and ReadFromFile must follow it step by step. Sample
// times have no array of their own here, since the reader recovers them from the leaf nodes, and
// the tree itself is supplied later through SetTreeDataFromSession.
void TReltimeComputer::WriteToFile(TBinaryWriter& f) const {
  f.WriteBool(FIsSE);
  f.WriteExtended(FZValue);
  f.WriteBool(FIsBLensOnly);
  f.WriteInt32(FNoOfOtus);
  f.WriteExtended(FTimeFactor);
  f.WriteExtended(FMinTimeFactor);
  f.WriteExtended(FMaxTimeFactor);
  f.WriteExtended(FLatestSampleTime);
  f.WriteBool(FIsSampleTimes);
  f.WriteExtended(FMaxRateRatio);
  WriteTimes(f, FMinTimes);
  WriteTimes(f, FMaxTimes);
  WriteTimes(f, FUserMinTimes);
  WriteTimes(f, FUserMaxTimes);
  f.WriteInt32(SpareFlag ? 1 : 0);
  f.WriteString(SpareText);
  f.WriteInt32(static_cast<std::int32_t>(FNodes.size()));
  for (const TRelTimeTreeNode* node : FNodes) node->WriteToFile(f);
}

// Everything is read into locals, then the child ids are proved to form a tree, and only then are
// members assigned. Links between nodes are stored as ids and turned back into pointers at the
// end.
void TReltimeComputer::ReadFromFile(TBinaryReader& f) {
  try {
    const bool isSE = f.ReadBool("the standard-error flag");
    const double zValue = f.ReadExtended("the z value");
    const bool blensOnly = f.ReadBool("the branch-lengths flag");
    const std::int32_t n = f.ReadInt32("the number of taxa");
    // Every taxon has a node record of its own, so N cannot exceed what the file still holds.
    if (n < 0 || static_cast<std::uint64_t>(n) > f.Remaining() / TRelTimeTreeNode::kRecordSize + 1)
      throw EOrvaError(kCorrupt);
    // A rooted binary tree of n taxa has n leaves and n - 1 internal nodes, so 5 taxa give 9. No
    // taxa give 0 instead of -1.
    const int limit = n > 0 ? 2 * n - 1 : 0;
    const double timeFactor = f.ReadExtended("the time factor");
    const double minTimeFactor = f.ReadExtended("the time factor");
    const double maxTimeFactor = f.ReadExtended("the time factor");
    const double latest = f.ReadExtended("the latest sample time");
    const bool sampleTimes = f.ReadBool("the sample-times flag");
    const double maxRateRatio = f.ReadExtended("the rate ratio");
    TDivTimesArray minTimes, maxTimes, userMin, userMax;
    ReadTimes(f, minTimes, limit);
    ReadTimes(f, maxTimes, limit);
    ReadTimes(f, userMin, limit);
    ReadTimes(f, userMax, limit);
    const std::int32_t spare = f.ReadInt32("the spare flag");
    if (spare != 0 && spare != 1) throw EOrvaError(kCorrupt);
    // The string may be no longer than the bytes left in the file, capped to what a 32-bit length
    // can hold.
    const std::string spareText = f.ReadString(static_cast<std::int32_t>(std::min<std::uint64_t>(f.Remaining(), INT32_MAX)),
                                               "the spare text");
    const std::int32_t count = f.ReadInt32("the number of nodes");
    // A computer holds no nodes or one whole tree.
    if (count != 0 && count != limit) throw EOrvaError(kCorrupt);
    f.RequireItems(count, TRelTimeTreeNode::kRecordSize, "the relative-time nodes");
    TRelTimeNodeStorage storage;
    storage.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      storage.emplace_back(i);
      storage.back().ReadFromFile(f);
      const TRelTimeTreeNode& node = storage.back();
      // The id must equal the position because the child ids are used as indexes from here on.
      if (node.NodeId != i || !std::isfinite(node.DataCoverage())) throw EOrvaError(kCorrupt);
    }
    // The child ids must make one binary tree: the taxa leaves, every other node two children,
    // no node below two parents, and all of them reached from the one root.
    std::vector<int> parent(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
      const TRelTimeTreeNode& node = storage[static_cast<std::size_t>(i)];
      if (i < n) {
        if (node.des1Id != -1 || node.des2Id != -1) throw EOrvaError(kCorrupt);
        continue;
      }
      for (const int c : {node.des1Id, node.des2Id}) {
        // The parent test also catches a node naming the same child twice, as the first mention
        // has already set its parent.
        if (c < 0 || c >= count || c == i || parent[static_cast<std::size_t>(c)] >= 0) throw EOrvaError(kCorrupt);
        parent[static_cast<std::size_t>(c)] = i;
      }
    }
    // The root is the one node that nobody names as a child; a second such node means separate
    // pieces.
    int root = -1;
    for (int i = 0; i < count; ++i)
      if (parent[static_cast<std::size_t>(i)] < 0) {
        if (root >= 0) throw EOrvaError(kCorrupt);
        root = i;
      }
    if (count > 0) {
      if (root < 0) throw EOrvaError(kCorrupt);
      // Single parents and a single root do not rule out a detached loop. With 3 taxa, node 3 with
      // children 4 and 0 and node 4 with children 3 and 1 pass the tests above and leave leaf 2 as
      // the root; the walk then reaches 1 node of 5 and the record is refused.
      int reached = 0;
      std::vector<int> stack{root};
      while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        if (++reached > count) throw EOrvaError(kCorrupt);
        if (v >= n) {
          stack.push_back(storage[static_cast<std::size_t>(v)].des1Id);
          stack.push_back(storage[static_cast<std::size_t>(v)].des2Id);
        }
      }
      if (reached != count) throw EOrvaError(kCorrupt);
    }

    // All checked: keep it.
    FIsSE = isSE;
    FZValue = zValue;
    FIsBLensOnly = blensOnly;
    FNoOfOtus = n;
    FTimeFactor = timeFactor;
    FMinTimeFactor = minTimeFactor;
    FMaxTimeFactor = maxTimeFactor;
    FLatestSampleTime = latest;
    FIsSampleTimes = sampleTimes;
    FMaxRateRatio = maxRateRatio;
    FMinTimes = std::move(minTimes);
    FMaxTimes = std::move(maxTimes);
    FUserMinTimes = std::move(userMin);
    FUserMaxTimes = std::move(userMax);
    SpareFlag = spare == 1;
    SpareText = spareText;
    // Pointers are taken only after the storage has reached its final place. The previous node
    // pointers and root referred to the storage replaced here, so both are rebuilt below.
    FStorage = std::move(storage);
    FNodes.resize(FStorage.size());
    for (std::size_t i = 0; i < FStorage.size(); ++i) FNodes[i] = &FStorage[i];
    for (TRelTimeTreeNode* node : FNodes) {
      node->anc = nullptr;
      node->des1 = node->des1Id >= 0 ? FNodes[static_cast<std::size_t>(node->des1Id)] : nullptr;
      node->des2 = node->des2Id >= 0 ? FNodes[static_cast<std::size_t>(node->des2Id)] : nullptr;
    }
    // A second loop, since the first one clears every parent link. In a single loop, node 5 would
    // set the link of its child 6 and the next step would erase it.
    for (TRelTimeTreeNode* node : FNodes)
      for (TRelTimeTreeNode* child : {node->des1, node->des2})
        if (child != nullptr) child->anc = node;
    FRoot = root >= 0 ? FNodes[static_cast<std::size_t>(root)] : nullptr;
    // One entry per taxon, left at 0 when the record holds taxa but no nodes.
    FSampleTimes.assign(static_cast<std::size_t>(FNoOfOtus), 0.0);
    for (int i = 0; i < FNoOfOtus && i < count; ++i)
      FSampleTimes[static_cast<std::size_t>(i)] = FNodes[static_cast<std::size_t>(i)]->sampleTime;
    // Not part of the record, and any heights still held would belong to the tree before the read.
    FOrigHeights.clear();
  } catch (const std::exception&) {
    // Catches library exceptions as well, such as a failed allocation, so callers meet a single
    // error.
    throw EOrvaError(kCorrupt);
  }
}

// Call after ReadFromFile, which supplies the taxon count and the nodes compared here. The sizes
// are checked before anything changes, so a tree that does not fit leaves the computer as it was.
void TReltimeComputer::SetTreeDataFromSession(const TTreeData& treeData) {
  if (treeData.NoOfOTUs() != FNoOfOtus || static_cast<int>(FNodes.size()) != (FNoOfOtus > 0 ? 2 * FNoOfOtus - 1 : 0))
    throw EOrvaError("The timetree of the session does not fit its tree.");
  FTreeData = treeData.Clone();
  if (FNodes.empty()) return;
  // The links were restored from the record; the tree gives coverage and outgroup marks, and it
  // follows the nodes' rooting from now on.
  for (int i = 0; i < FNoOfOtus; ++i) FNodes[static_cast<std::size_t>(i)]->isOutgroup = treeData.IsOutgroupMember(i);
  // Works on the computer's clone; the caller's tree keeps its own rooting.
  WriteTopology(*FTreeData);
  // Coverage k belongs to node N+k: with 5 taxa, k runs from 0 to 3 and fills nodes 5 to 8. It is
  // read from the caller's tree because the clone's topology has just been rewritten.
  for (int k = 0; k < FNoOfOtus - 1; ++k)
    FNodes[static_cast<std::size_t>(FNoOfOtus + k)]->SetDataCoverage(treeData.DataCoverage(k));
  UpdateSizesAndDepths();
}

}  // namespace orva
