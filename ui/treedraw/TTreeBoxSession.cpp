// The tree box's record in tree sessions: written field by field, read with every count and index
// checked against the file and the tree before it is used, then the box rebuilt as it was shown.
#include <cmath>
#include <cstdint>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawRecords.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

namespace {

// The smallest node-attribute record: mark and index, two text lengths, the reserved numbers, the
// two option bytes, two pens and a font of one-byte styles, the brush.
constexpr std::uint64_t kMinAttribRecord = 4 + 4 + 4 + 16 + 2 + 2 * 9 + 13 + 5;

// Callers go on as if the condition held, using the value as an index or a size, so
// RaiseCorruptSession must not return.
void Require(bool ok) {
  if (!ok) RaiseCorruptSession();
}

// A short record keeps the reader's own message; any other fault of a nested record is a
// value out of its bounds.
bool IsShortRecord(const std::exception& e) {
  // Both tests compare the start of the message, so rewording these messages in the reader changes
  // which errors pass through unchanged.
  const std::string m = e.what();
  return m.rfind("The record is damaged or incomplete", 0) == 0 || m.rfind("Could not read", 0) == 0;
}

template <typename F>
void NestedRecord(F&& read) {
  try {
    read();
  } catch (const std::exception& e) {
    // A bare throw keeps the original exception object and its type.
    if (IsShortRecord(e)) throw;
    RaiseCorruptSession();
  }
}

// The byte is checked before the cast, so the result stays within the enumeration. With a last
// value of 3, a byte of 3 is accepted and 4 raises an error; being unsigned, it needs no lower
// check.
template <typename E>
E ReadOrdinal(TBinaryReader& f, int last, const char* what) {
  const std::uint8_t b = f.ReadByte(what);
  Require(b <= last);
  return static_cast<E>(b);
}

}  // namespace

// The fields have no tags, so their order and width are the format: a change here needs the same
// change in ReadRecord. Without a tree list nothing is written, not even a count.
void TTreeBox::WriteToFile(TBinaryWriter& f) {
  if (!FTreeList) return;
  // The record is written from the trees, so edits still held in the nodes must be put back first.
  StoreNodesInTree(FTreeIndex);
  // Trees of this source are prepared on demand, so those not yet opened are prepared now, before
  // the list is written.
  if (FSourceName == "PartitionList")
    for (int i = 1; i <= FNoOfTrees; ++i)
      if (!FTreeReady[static_cast<std::size_t>(i)]) PrepareTree(i);
  // Slot 0 of the ready arrays belongs to the consensus tree and slots 1 to FNoOfTrees to the
  // listed trees.
  if (FConsensusTree && !FTreeReady[0]) {
    ComputeConsensusTree();
    FTreeReady[0] = 1;
  }
  const int n = FNoOfOTUs;
  f.WriteInt32(FNoOfTrees);
  f.WriteInt32(n);
  FTreeList->WriteToFile(f);
  if (FConsensusTree) {
    // Bit 1 tells that a consensus tree follows, 2 that it has branch lengths, 4 that it has
    // standard errors: lengths without errors give 3. The reader needs these to construct the tree
    // before reading it, and 0 means there is none.
    f.WriteInt32(1 | (FConsensusTree->isBLen() ? 2 : 0) | (FConsensusTree->isSE() ? 4 : 0));
    FConsensusTree->WriteToFile(f);
    f.WriteBool(FConsIsValue);
    f.WriteBool(FConsIsValue2);
  } else {
    f.WriteInt32(0);
  }
  f.WriteInt32(FTreeIndex);
  for (int i = 0; i <= FNoOfTrees; ++i) f.WriteBool(FNodesReady[static_cast<std::size_t>(i)] != 0);
  for (int i = 0; i <= FNoOfTrees; ++i) f.WriteBool(FTreeReady[static_cast<std::size_t>(i)] != 0);
  for (int v : {FreqDecimals, FValueDecimals, FValue2Decimals, BLenDecimals, FCondenseValue, FConsensusValue})
    f.WriteInt32(v);
  f.WriteDouble(FPixelsPerUnit);
  for (int v : {FBLenWidth, FTopologyWidth, FPixelsPerOTU, FPixelsPerGroupMember, Radius, StartAngle, FCenterMargin,
                FStatsCutoff})
    f.WriteInt32(v);
  f.WriteByte(static_cast<std::uint8_t>(StatsPosition));
  f.WriteInt32(FStatsMargin.x());
  f.WriteInt32(FStatsMargin.y());
  // Three unused numbers keep their place in the record; the reader passes over them.
  for (int i = 0; i < 3; ++i) f.WriteDouble(0);
  f.WriteDouble(FBLenCutoff);
  f.WriteByte(static_cast<std::uint8_t>(BLenPosition));
  for (double v : {FScaleLength, FScaleLengthKept, FTimeTick, FTimeTickKept, FTimeFactor, FLatestTime}) f.WriteDouble(v);
  for (const std::string* s : {&FScaleCaption, &FScaleUnitCaption, &FTimeScaleCaption, &FTimeUnitCaption})
    f.WriteString(*s);
  f.WriteByte(static_cast<std::uint8_t>(FTreeStyle));
  f.WriteByte(static_cast<std::uint8_t>(FBranchStyle));
  for (bool v : {FIsCondensed, FIsTimeTree, FShowTopologyOnly, HorzTaxonName, AlignCaption, ShowOTUName(),
                 ShowOTUMarker(), FShowBLen, ShowStats, ShowScale, ShowTimeScale, ShowSamplingTimeScale})
    f.WriteBool(v);
  f.WriteInt32(FListCondenseValue);
  // Starts at 1 to count the default attributes, whose parts are written separately below. Lists
  // of 2 and 3 entries give 6, and 5 attribute records follow.
  int attribCount = 1;
  for (const auto& list : FTreeAttribLists)
    if (list) attribCount += list->Count();
  f.WriteInt32(attribCount);
  for (int i = 0; i < 5; ++i) f.WriteInt32(0);
  // This number tells the reader which of the later fields are present. The count is repeated
  // after it because the reader takes the second one when the version is above 0.
  f.WriteInt32(FWriteVersion);
  f.WriteInt32(attribCount);
  f.WriteBool(ShowRoot);
  f.WriteByte(0);
  WriteSessionPen(f, BranchPen);
  // The pen fills two places in the record; the reader reads both and keeps the second.
  WriteSessionPen(f, BranchPen);
  WriteSessionFont(f, FOTUFont);
  WriteSessionBrush(f, DefaultAttrib().Brush);
  for (std::size_t t = 0; t < FTreeAttribLists.size(); ++t) {
    const auto& list = FTreeAttribLists[t];
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      // The lists are written as one run, so each entry carries the index of its tree; missing
      // lists leave no trace.
      f.WriteInt32(static_cast<std::int32_t>(t));
      list->Items(i)->WriteToFile(f);
    }
  }
  for (int i = 0; i < n; ++i) f.WriteInt32(FNodes[static_cast<std::size_t>(i)].GroupIndex);
  f.WriteInt32(GroupAttrib.Count());
  for (int i = 0; i < GroupAttrib.Count(); ++i) GroupAttrib.Items(i)->WriteToFile(f);
  f.WriteBool(FUseSubtreeAttrib);
  f.WriteBool(FUseGroupAttrib);
  WriteSessionPen(f, ScalePen);
  WriteSessionFont(f, StatsFont);
  WriteSessionFont(f, ScaleFont);
  WriteSessionFont(f, CharStateFont);
  f.WriteBool(ForceLinearized);
  f.WriteBool(isTimes());
  f.WriteDouble(GetFocusedTime());
  f.WriteInt32(static_cast<std::int32_t>(FCalibratedNodes.size()));
  for (int v : FCalibratedNodes) f.WriteInt32(v);
  // The factor follows its flag only when positive, so the reader must test the flag before
  // reading a number.
  f.WriteBool(FTimeFactor > 0);
  if (FTimeFactor > 0) f.WriteDouble(FTimeFactor);
  f.WriteBool(FSessionFlag);
  f.WriteBool(ShowDivergenceTimes);
  f.WriteByte(static_cast<std::uint8_t>(TimesPosition));
  f.WriteInt32(FTimesMargin.x());
  f.WriteInt32(FTimesMargin.y());
  f.WriteInt32(FTimesDecimals);
  WriteSessionFont(f, TimesFont);
  WriteSessionFont(f, BLensFont);
  f.WriteBool(ShowHeightErrBar);
  for (bool v : {IsGeneDups, ShowGeneDupMarkers, ShowSpeciationMarkers, HasGeneDups, HasSpeciations}) f.WriteBool(v);
}

// Returns true or throws. On failure the half-read tree, groups and calibration marks are cleared
// first, then the error is raised again as EOrvaError with the same text.
bool TTreeBox::ReadFromFile(TBinaryReader& f, int sessionVersion) {
  try {
    ReadRecord(f, sessionVersion);
    return true;
  } catch (const std::exception& e) {
    const std::string message = e.what();
    ClearTree();
    GroupAttrib.Clear();
    FCalibratedNodes.clear();
    FTreeIndex = 0;
    throw EOrvaError(message);
  }
}

// Reads in the writer's order: counts, trees, consensus, display settings, attributes and groups,
// then times and gene duplications. Two versions are in play: sessionVersion goes to the nested
// readers, while v, found within the record, decides which later fields exist. Fields missing from
// an older record leave the box's present settings. Members change as reading goes on, so a
// failure relies on ReadFromFile to clear up.
void TTreeBox::ReadRecord(TBinaryReader& f, int sessionVersion) {
  if (FNoOfTrees > 0 || FNoOfOTUs > 0 || FTreeList) ClearTree();
  // Group indexes of the file refer to the file's groups alone.
  GroupAttrib.Clear();
  FCalibratedNodes.clear();
  const std::int32_t noOfTrees = f.ReadInt32("the number of trees");
  const std::int32_t n = f.ReadInt32("the number of taxa");
  // This must come first: a negative count would turn into a huge unsigned one below, and zero
  // taxa would make the divisor 0.
  Require(noOfTrees >= 0 && n >= 2);
  // Every taxon has at least a name length in the record, every tree its node pairs.
  Require(static_cast<std::uint64_t>(n) <= f.Remaining() / 4);
  // Dividing the bytes left avoids overflow in a product. With 10 taxa a tree needs at least 80
  // bytes, so 1000 bytes left allow at most 12 trees.
  Require(static_cast<std::uint64_t>(noOfTrees) <= f.Remaining() / (8 * static_cast<std::uint64_t>(n)));

  auto list = std::make_unique<TTreeList>();
  NestedRecord([&] { list->ReadFromFile(f, sessionVersion); });
  // The counts are stored twice, and later loops index the list by the first pair, so they must
  // agree.
  Require(list->NoOfTrees() == noOfTrees && static_cast<int>(list->OTUNames.size()) == n);
  // The pairs must form one binary tree before nodes are built from them, since the later walks
  // rely on every interior node having two children.
  for (int i = 0; i < noOfTrees; ++i) Require(list->Items(i)->NoOfOTUs() == n && FormsOneBinaryTree(*list->Items(i)));
  // With this source name a later save does not prepare the trees again.
  FSourceName = "QTS";
  FIsSE = list->isSE();
  FIsStats = list->isStats();
  FIsRooted = list->isRooted;
  FStatsName = list->StatsName;
  FMaxStats = list->MaxStats;
  FreqName = list->FreqName;
  // No separate flag is stored: a value exists when its name is not empty.
  FIsValue = !list->ValueName.empty();
  FValueName = list->ValueName;
  FIsValue2 = !list->Value2Name.empty();
  FValue2Name = list->Value2Name;
  FKeepRoot = false;
  FNoOfTrees = noOfTrees;
  FNoOfOTUs = n;
  FTreeList = std::move(list);

  // Needs the two counts set above; the ready flags and nodes filled below must already have their
  // places.
  AllocateNodes();
  for (int i = 0; i < n; ++i) {
    TNode& v = FNodes[static_cast<std::size_t>(i)];
    v.Name = v.LoadedName = FTreeList->OTUName(i);
    v.MappedName.clear();
  }

  const std::int32_t consFlags = f.ReadInt32("the consensus flags");
  if (consFlags != 0) {
    FConsensusTree = std::make_unique<TTreeData>(n, (consFlags & 2) != 0, (consFlags & 4) != 0, true);
    NestedRecord([&] { FConsensusTree->ReadFromFile(f, sessionVersion); });
    Require(FormsOneBinaryTree(*FConsensusTree));
    FConsIsValue = f.ReadBool("the consensus value flag");
    FConsIsValue2 = f.ReadBool("the consensus value flag");
    // With no listed trees the consensus is the sole source of these two flags.
    if (FNoOfTrees == 0) {
      FIsSE = FConsensusTree->isSE();
      FIsStats = FConsensusTree->isStats();
    }
  }

  const std::int32_t treeIndex = f.ReadInt32("the tree index");
  // Index 0 means the consensus tree and is accepted when there is one, so a record with neither
  // trees nor consensus is refused.
  Require(treeIndex >= 0 && treeIndex <= FNoOfTrees && (treeIndex > 0 || FConsensusTree));
  FTreeIndex = treeIndex;
  // Both runs of flags are checked at once, one byte each: 3 trees need 2 * 4 = 8 bytes. The
  // 64-bit sum keeps a very large count from overflowing.
  f.RequireItems(2 * (static_cast<std::int64_t>(FNoOfTrees) + 1), 1, "the ready flags");
  for (int i = 0; i <= FNoOfTrees; ++i) FNodesReady[static_cast<std::size_t>(i)] = f.ReadBool("the ready flags") ? 1 : 0;
  for (int i = 0; i <= FNoOfTrees; ++i) FTreeReady[static_cast<std::size_t>(i)] = f.ReadBool("the ready flags") ? 1 : 0;
  FreqDecimals = f.ReadInt32("the frequency decimals");
  FValueDecimals = f.ReadInt32("the value decimals");
  FValue2Decimals = f.ReadInt32("the value decimals");
  BLenDecimals = f.ReadInt32("the branch length decimals");
  FCondenseValue = f.ReadInt32("the condense value");
  FConsensusValue = f.ReadInt32("the consensus value");
  FPixelsPerUnit = f.ReadDouble("the pixels per unit");
  FBLenWidth = ReadSessionSize(f, 0, kMaxSessionLength, "the tree width");
  FTopologyWidth = ReadSessionSize(f, 0, kMaxSessionLength, "the tree width");
  FPixelsPerOTU = ReadSessionSize(f, 0, kMaxSessionLength, "the pixels per taxon");
  FPixelsPerGroupMember = ReadSessionSize(f, 0, kMaxSessionLength, "the pixels per group member");
  Radius = ReadSessionSize(f, 0, kMaxSessionLength, "the radius");
  // A session gives back the sizes it was saved with.
  FFitToView = false;
  StartAngle = f.ReadInt32("the start angle");
  FCenterMargin = ReadSessionSize(f, 0, kMaxSessionLength, "the center margin");
  FStatsCutoff = f.ReadInt32("the statistics cut-off");
  StatsPosition = ReadOrdinal<TBranchInfoPosition>(f, bipBelowBranch, "the statistics position");
  // The x value is read in its own statement because C++ does not fix the order in which
  // constructor arguments are evaluated; read together, x and y could change places.
  const std::int32_t sx = ReadSessionSize(f, -kMaxSessionLength, kMaxSessionLength, "the statistics margin");
  FStatsMargin = QPoint(sx, ReadSessionSize(f, -kMaxSessionLength, kMaxSessionLength, "the statistics margin"));
  for (int i = 0; i < 3; ++i) f.ReadDouble("reserved values");
  FBLenCutoff = f.ReadDouble("the branch length cut-off");
  BLenPosition = ReadOrdinal<TBranchInfoPosition>(f, bipBelowBranch, "the branch length position");
  for (double* v : {&FScaleLength, &FScaleLengthKept, &FTimeTick, &FTimeTickKept, &FTimeFactor, &FLatestTime})
    *v = f.ReadDouble("the scales");
  for (std::string* v : {&FScaleCaption, &FScaleUnitCaption, &FTimeScaleCaption, &FTimeUnitCaption})
    *v = ReadSessionText(f, f.ReadInt32("the scale captions"), "the scale captions");
  if (FTreeIndex == 0) {
    FSavedCondensed = FIsCondensed;
    FSavedTopologyOnly = ShowTopologyOnly();
    FSavedIsRooted = FIsRooted;
    // With the consensus shown, its own cut-off takes the place of the condense value read above.
    FCondenseValue = FConsensusValue;
  }
  FTreeStyle = ReadOrdinal<TTreeStyle>(f, tsCircle, "the tree style");
  FBranchStyle = ReadOrdinal<TBranchStyle>(f, bsStraight, "the branch style");
  // The order of the pointers must match the writer's list of flags. The two taxon flags go into
  // the default attributes.
  for (bool* v : {&FIsCondensed, &FIsTimeTree, &FShowTopologyOnly, &HorzTaxonName, &AlignCaption,
                  &DefaultAttrib().ShowTaxonName, &DefaultAttrib().ShowTaxonMarker, &FShowBLen, &ShowStats, &ShowScale,
                  &ShowTimeScale, &ShowSamplingTimeScale})
    *v = f.ReadBool("the display flags");
  FListCondenseValue = f.ReadInt32("the list condense value");

  std::int32_t attribCount = f.ReadInt32("the attribute count");
  for (int i = 0; i < 5; ++i) f.ReadInt32("reserved values");
  const std::int32_t v = f.ReadInt32("the record version");
  FSessionVersion = v;
  if (v > 0) attribCount = f.ReadInt32("the attribute count");
  Require(attribCount >= 1);
  const bool showRoot = f.ReadBool("the root flag");
  // The byte is read in all versions to keep the position in the file, but up to version 2 its
  // value is dropped and ShowRoot stays as it was.
  if (v > 2) ShowRoot = showRoot;
  f.ReadByte("a reserved byte");
  BranchPen = ReadSessionPen(f, sessionVersion);
  BranchPen = ReadSessionPen(f, sessionVersion);
  FOTUFont = ReadSessionFont(f, sessionVersion, FOTUFont);
  DefaultAttrib().Brush = ReadSessionBrush(f, sessionVersion);
  // Checked before the loop so that a false count cannot start a long run of allocations. An entry
  // takes at least 4 + 66 = 70 bytes, so 700 bytes left allow 10 entries and a count of 11, the
  // default being the first.
  Require(static_cast<std::uint64_t>(attribCount - 1) <= f.Remaining() / (4 + kMinAttribRecord));
  const int nodes = 2 * n - 1;
  for (std::int32_t i = 1; i < attribCount; ++i) {
    const std::int32_t t = f.ReadInt32("an attribute's tree index");
    Require(t >= 0 && t <= FNoOfTrees);
    auto attrib = std::make_unique<TNodeAttrib>();
    attrib->ReadFromFile(f, v, sessionVersion);
    // Node numbers start at 1 and end at 2n - 1: 5 taxa give 1 to 9.
    Require(attrib->NodeIndex >= 1 && attrib->NodeIndex <= nodes);
    auto& entries = FTreeAttribLists[static_cast<std::size_t>(t)];
    // A list is made when its first entry arrives, so trees without attributes keep a null
    // pointer, which the writer skips.
    if (!entries) entries = std::make_unique<TNodeAttribList>();
    entries->Add(std::move(attrib));
  }
  if (v >= 6) {
    f.RequireItems(n, 4, "the group indexes");
    for (int i = 0; i < n; ++i) FNodes[static_cast<std::size_t>(i)].GroupIndex = f.ReadInt32("the group indexes");
    const std::int32_t groups = f.ReadInt32("the group count");
    // Group records carry no tree index, so the least size here is that of the attribute record
    // alone.
    Require(groups >= 0 && static_cast<std::uint64_t>(groups) <= f.Remaining() / kMinAttribRecord);
    for (std::int32_t i = 0; i < groups; ++i) {
      auto attrib = std::make_unique<TNodeAttrib>();
      attrib->ReadFromFile(f, v, sessionVersion);
      GroupAttrib.Add(std::move(attrib));
    }
  }
  if (v >= 8) {
    FUseSubtreeAttrib = f.ReadBool("the attribute flags");
    FUseGroupAttrib = f.ReadBool("the attribute flags");
  }
  ScalePen = ReadSessionPen(f, sessionVersion);
  StatsFont = ReadSessionFont(f, sessionVersion, StatsFont);
  ScaleFont = ReadSessionFont(f, sessionVersion, ScaleFont);
  CharStateFont = ReadSessionFont(f, sessionVersion, CharStateFont);
  if (v >= 2) ForceLinearized = f.ReadBool("the linearized flag");
  // Must run at this point: the attributes and groups it hands out have been read, and the focused
  // time and node flags below need the nodes it builds.
  RebuildAfterReading();

  if (v >= 13) {
    SetisTimes(f.ReadBool("the times flag"));
    const double focusedTime = f.ReadDouble("the focused time");
    // A time of 0 or less is read as no focused time.
    if (focusedTime > 0) SetFocusedNodeTime(focusedTime);
    const std::int32_t calibrated = f.ReadInt32("the calibrated nodes");
    // Checked before the number is used as a size, where a negative value would become enormous.
    Require(calibrated >= 0);
    f.RequireItems(calibrated, 4, "the calibrated nodes");
    // Collected apart and moved in at the end, so FCalibratedNodes changes after every mark has
    // passed its check.
    std::vector<int> marks(static_cast<std::size_t>(calibrated));
    for (int& c : marks) {
      c = f.ReadInt32("the calibrated nodes");
      Require(c >= 1 && c <= nodes);
    }
    FCalibratedNodes = std::move(marks);
    // When present, this replaces the factor already read among the scales.
    if (f.ReadBool("the time factor flag")) FTimeFactor = f.ReadDouble("the time factor");
    FSessionFlag = f.ReadBool("the session flag");
    ShowDivergenceTimes = f.ReadBool("the divergence times flag");
    TimesPosition = ReadOrdinal<TBranchInfoPosition>(f, bipBelowBranch, "the times position");
    const std::int32_t tx = f.ReadInt32("the times margin");
    FTimesMargin = QPoint(tx, f.ReadInt32("the times margin"));
    FTimesDecimals = f.ReadInt32("the times decimals");
    TimesFont = ReadSessionFont(f, sessionVersion, TimesFont);
    BLensFont = ReadSessionFont(f, sessionVersion, BLensFont);
    ShowHeightErrBar = f.ReadBool("the error bar flag");
  }
  if (v >= 15) {
    IsGeneDups = f.ReadBool("the gene duplication flags");
    ShowGeneDupMarkers = f.ReadBool("the gene duplication flags");
    ShowSpeciationMarkers = f.ReadBool("the gene duplication flags");
    HasGeneDups = f.ReadBool("the gene duplication flags");
    HasSpeciations = f.ReadBool("the gene duplication flags");
    if (FTreeList->HasSpeciesNames())
      for (int i = 0; i < n; ++i) FNodes[static_cast<std::size_t>(i)].SpeciesName = FTreeList->SpeciesName(i);
    if (FTreeIndex > 0) {
      const TTreeData& t = *FTreeList->Items(FTreeIndex - 1);
      // Interior nodes follow the taxa. Events are looked up by node position, coverage from the
      // first interior node: with 5 taxa, node 7 uses event 7 and coverage 2.
      for (int i = n; i < nodes; ++i) {
        TNode& node = FNodes[static_cast<std::size_t>(i)];
        node.IsGeneDuplication = t.IsGeneDupEvent(i);
        node.IsSpeciation = t.IsSpeciationEvent(i);
        node.DataCoverage = t.DataCoverage(i - n);
        // A marked node turns the flag on even if the file has it off; the flag is not turned off
        // when no node is marked.
        HasGeneDups = HasGeneDups || node.IsGeneDuplication;
        HasSpeciations = HasSpeciations || node.IsSpeciation;
      }
    }
  }
}

// Derives again what the record does not store: node links, heights, cluster sizes and extents.
// The nodes are loaded first because all later steps walk them from FRoot, and the attribute list
// is loaded before it is applied to the nodes.
void TTreeBox::RebuildAfterReading() {
  LoadNodesFromTree(FTreeIndex);
  ComputeStatsPercent();
  // The sum leaves out the root, which has no branch above it within the tree.
  FSBL = 0;
  for (const TNode& v : FNodes)
    if (&v != FRoot) FSBL += v.BranchLength;
  if (isBranchLength()) ComputeUpDownHeights(FRoot);
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  ComputeNodeHeights();
  LoadTreeAttribList();
  AssignNodeAttributes();
  // The depth exists only with branch lengths; a tree without them keeps its widths (a depth of
  // 0 would otherwise quarter a topology every time it is reopened).
  if (!isBranchLength()) return;
  // With times or a linearized tree the root's height is the depth; otherwise it is the larger
  // DownHeight of its two children.
  FMaxDepth = FIsTimeTree || ForceLinearized ? FRoot->Height
                                             : std::max(FRoot->Des1->DownHeight, FRoot->Des2->DownHeight);
  // A tree drawn at the saved scale in less than half the width gets a quarter of that width. At
  // 100 pixels per unit and depth 0.5, the doubled depth is 100; with a width of 600 both widths
  // become 150.
  if (FPixelsPerUnit > 0 && std::ceil(FPixelsPerUnit * FMaxDepth * 2) < TreeWidth()) {
    const int width = static_cast<int>(std::ceil(TreeWidth() * 0.25));
    FBLenWidth = FTopologyWidth = width;
  }
}

// Gives the state as "key=value" lines in a fixed order, then the lists. Positions and styles
// appear as their ordinal numbers, and where two values share a line they are parted by a comma.
std::vector<std::string> TTreeBox::GetDebugStrings() const {
  auto b = [](bool x) { return std::string(x ? "True" : "False"); };
  // Fifteen significant digits are as many as a double keeps for any decimal number in its normal
  // range.
  auto r = [](double x) { return FloatToStrGeneral(x, 15); };
  auto i = [](long long x) { return std::to_string(x); };
  auto font = [&](const TFont& f) {
    return f.Name + " " + i(f.Size) + "pt colour " + i(static_cast<std::int64_t>(f.Color)) + " style " + i(f.Style);
  };
  auto pen = [&](const TPen& p) {
    return "colour " + i(static_cast<std::int64_t>(p.Color)) + " width " + i(p.Width) + " style " + i(p.Style);
  };
  std::vector<std::string> lines = {
      "SourceName=" + FSourceName,
      "NoOfTrees=" + i(FNoOfTrees),
      "NoOfOTUs=" + i(FNoOfOTUs),
      "TreeIndex=" + i(FTreeIndex),
      "isConsensus=" + b(FConsensusTree != nullptr),
      "isRooted=" + b(FIsRooted),
      "isStats=" + b(FIsStats) + "," + b(GetisStats()),
      "isSE=" + b(FIsSE),
      "MaxStats=" + r(FMaxStats),
      "StatsName=" + FStatsName,
      "ConsIsValue=" + b(FConsIsValue) + "," + b(FConsIsValue2),
      "FreqDecimals=" + i(FreqDecimals),
      "ValueDecimals=" + i(FValueDecimals) + "," + i(FValue2Decimals),
      "BLenDecimals=" + i(BLenDecimals),
      "CondenseValue=" + i(FCondenseValue),
      "ConsensusValue=" + i(FConsensusValue),
      "ListCondenseValue=" + i(FListCondenseValue),
      "PixelsPerUnit=" + r(FPixelsPerUnit),
      "BLenWidth=" + i(FBLenWidth),
      "TopologyWidth=" + i(FTopologyWidth),
      "PixelsPerOTU=" + i(FPixelsPerOTU),
      "PixelsPerGroupMember=" + i(FPixelsPerGroupMember),
      "Radius=" + i(Radius),
      "StartAngle=" + i(StartAngle),
      "CenterMargin=" + i(FCenterMargin),
      "StatsCutoff=" + i(FStatsCutoff),
      "StatsPosition=" + i(StatsPosition),
      "StatsMargin=" + i(FStatsMargin.x()) + "," + i(FStatsMargin.y()),
      "BLenCutoff=" + r(FBLenCutoff),
      "BLenPosition=" + i(BLenPosition),
      "ScaleLength=" + r(FScaleLength) + "," + r(FScaleLengthKept),
      "TimeTick=" + r(FTimeTick) + "," + r(FTimeTickKept),
      "TimeFactor=" + r(FTimeFactor),
      "LatestTime=" + r(FLatestTime),
      "ScaleCaption=" + FScaleCaption,
      "ScaleUnitCaption=" + FScaleUnitCaption,
      "TimeScaleCaption=" + FTimeScaleCaption,
      "TimeUnitCaption=" + FTimeUnitCaption,
      "TreeStyle=" + i(FTreeStyle),
      "BranchStyle=" + i(FBranchStyle),
      "IsCondensed=" + b(FIsCondensed),
      "IsTimeTree=" + b(FIsTimeTree),
      "ShowTopologyOnly=" + b(FShowTopologyOnly),
      "HorzTaxonName=" + b(HorzTaxonName),
      "AlignCaption=" + b(AlignCaption),
      "ShowOTUName=" + b(ShowOTUName()),
      "ShowOTUMarker=" + b(ShowOTUMarker()),
      "ShowBLen=" + b(FShowBLen),
      "ShowStats=" + b(ShowStats),
      "ShowScale=" + b(ShowScale),
      "ShowTimeScale=" + b(ShowTimeScale),
      "ShowSamplingTimeScale=" + b(ShowSamplingTimeScale),
      "ShowRoot=" + b(ShowRoot),
      "SessionVersion=" + i(FSessionVersion),
      "BranchPen=" + pen(BranchPen),
      "OTU_Font=" + font(FOTUFont),
      "Brush=colour " + i(static_cast<std::int64_t>(DefaultAttrib().Brush.Color)) + " style " +
          i(DefaultAttrib().Brush.Style),
      "UseSubtreeAttrib=" + b(FUseSubtreeAttrib),
      "UseGroupAttrib=" + b(FUseGroupAttrib),
      "ScalePen=" + pen(ScalePen),
      "StatsFont=" + font(StatsFont),
      "ScaleFont=" + font(ScaleFont),
      "CharStateFont=" + font(CharStateFont),
      "ForceLinearized=" + b(ForceLinearized),
      "isTimes=" + b(GetisTimes()),
      "SessionFlag=" + b(FSessionFlag),
      "ShowDivergenceTimes=" + b(ShowDivergenceTimes),
      "TimesPosition=" + i(TimesPosition),
      "TimesMargin=" + i(FTimesMargin.x()) + "," + i(FTimesMargin.y()),
      "TimesDecimals=" + i(FTimesDecimals),
      "TimesFont=" + font(TimesFont),
      "BLensFont=" + font(BLensFont),
      "ShowHeightErrBar=" + b(ShowHeightErrBar),
      "IsGeneDups=" + b(IsGeneDups),
      "ShowGeneDupMarkers=" + b(ShowGeneDupMarkers),
      "ShowSpeciationMarkers=" + b(ShowSpeciationMarkers),
      "HasGeneDups=" + b(HasGeneDups),
      "HasSpeciations=" + b(HasSpeciations),
  };
  std::string ready = "Ready=";
  // Two digits per slot, nodes ready and then tree ready, with the consensus first: "00 11" means
  // no consensus is ready and tree 1 is ready in both ways.
  for (std::size_t t = 0; t < FTreeReady.size(); ++t)
    ready += std::string(t ? " " : "") + (FNodesReady[t] ? "1" : "0") + (FTreeReady[t] ? "1" : "0");
  lines.push_back(ready);
  std::string calibrated = "CalibratedNodes=";
  for (std::size_t k = 0; k < FCalibratedNodes.size(); ++k) calibrated += (k ? "," : "") + i(FCalibratedNodes[k]);
  lines.push_back(calibrated);
  std::string groups = "GroupIndex=";
  for (int t = 0; t < FNoOfOTUs; ++t) groups += (t ? "," : "") + i(FNodes[static_cast<std::size_t>(t)].GroupIndex);
  lines.push_back(groups);
  // Keeps an attribute on one line: a line feed becomes "; " and a carriage return is dropped, so
  // "a\r\nb" gives "a; b".
  auto flat = [](std::string text) {
    std::string out;
    for (char c : text) {
      if (c == '\n')
        out += "; ";
      else if (c != '\r')
        out += c;
    }
    return out;
  };
  auto attrib = [&](const TNodeAttrib& a) {
    return flat(a.GetDebugText()) + "; Caption: " + a.Caption + "; Marker: " + i(a.Marker.Shape) + "/" +
           i(static_cast<std::int64_t>(a.Marker.Color)) + "; LinePen: " + pen(a.LinePen) + "; Font: " + font(a.Font) +
           "; Image: " + (a.HasImage() ? i(a.Image.width()) + "x" + i(a.Image.height()) : std::string("none"));
  };
  // The number in brackets is the tree index, 0 for the consensus; null lists add no line.
  for (std::size_t t = 0; t < FTreeAttribLists.size(); ++t)
    if (FTreeAttribLists[t])
      for (int k = 0; k < FTreeAttribLists[t]->Count(); ++k)
        lines.push_back("Attrib[" + i(static_cast<long long>(t)) + "]=" + attrib(*FTreeAttribLists[t]->Items(k)));
  for (int k = 0; k < GroupAttrib.Count(); ++k) lines.push_back("Group=" + attrib(*GroupAttrib.Items(k)));
  return lines;
}

}  // namespace orva
