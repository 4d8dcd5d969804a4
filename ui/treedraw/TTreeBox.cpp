/*
 * Loads a tree list, or the splits of a partition list, into the box and switches the display
 * between its trees. Index 0 stands for the consensus and 1 to FNoOfTrees for the list trees.
 * FNodes holds one tree at a time, so SetTreeIndex first stores the nodes back into the tree being
 * left, prepares the new tree if needed, and only then loads it. FTreeReady tells that a tree's
 * data was prepared, FNodesReady that its root was settled too, so both steps are normally done
 * once per index. Loading must run AllocateNodes before SetupTree, which sizes these arrays for
 * the trees SetupTree then prepares.
 */
#include "ui/treedraw/TTreeBox.h"

#include <cmath>

#include "core/EOrvaError.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawMath.h"

namespace orva {

namespace {
// Decides between 0 and 8 decimals for a whole column: 2.0 has no fraction, 2.5 has one. A NaN
// also counts as a fraction, since it differs from itself.
bool HasFraction(double v) { return v != std::trunc(v); }
}  // namespace

TTreeBox::TTreeBox(QWidget* parent) : TTreeCustomControl(parent) { InitDefaultValues(); }

TTreeBox::~TTreeBox() { TTreeBox::ClearTree(); }

void TTreeBox::InitDefaultValues() {
  setGeometry(-345, -36, 96, 95);
  IsGeneDups = HasGeneDups = HasSpeciations = false;
  auto font = [](const char* name, int height, int charSet, bool bold) {
    TFont f;
    f.Name = name;
    f.SetHeight(height);
    f.Color = clWindowText;
    f.CharSet = charSet;
    f.Style = bold ? fsBold : 0;
    return f;
  };
  TFont otu = font("Arial", -15, 0, false);
  StatsFont = font("MS Sans Serif", -11, 0, false);
  BLensFont = TimesFont = font("Tahoma", -11, 1, false);
  ScaleFont = font("MS Sans Serif", -11, 0, false);
  CharStateFont = font("MS Sans Serif", -13, 0, true);
  ForceLinearized = false;
  Radius = 300;
  StartAngle = 0;
  FCenterMargin = 20;
  AutoSize = true;
  FTopologyWidth = FBLenWidth = 400;
  FPixelsPerGroupMember = 2;
  FPixelsPerOTU = 24;
  FTreeStyle = tsTraditional;
  FBranchStyle = bsRectangular;
  FillSubtreeDelta = true;
  StatsPosition = TimesPosition = BLenPosition = bipAutomatic;
  BLenDecimals = 0;
  SetShowOTUName(true);
  SetShowSpeciesName(false);
  ShowSelection = true;
  // The qualified call bypasses this class's own override, so only the base setter runs while the
  // defaults are being set.
  TTreeCustomControl::SetShowOTUMarker(false);
  ShowStats = true;
  ShowDataCoverage = ShowDivergenceTimes = ShowNodeIds = FShowBLen = false;
  ShowScale = ShowTimeScale = true;
  ShowSamplingTimeScale = FShowCharState = false;
  ShowHeightErrBar = ShowRoot = true;
  FShowTopologyOnly = false;
  HorzTaxonName = AlignCaption = false;
  EditNameEnabled = true;
  ShowMappedTreeNames = false;
  FreqDecimals = 0;
  FTreeIndex = 0;
  FIsTimesFlag = false;
  FConsensusValue = 0;
  FCondenseValue = 0;
  FSiteIndex = FMaxSiteIndex = 0;
  FOTUFont = otu;
}

// ---- loading ----

bool TTreeBox::SetTreeList(std::unique_ptr<TTreeList> treeList, bool autoRoot) {
  // A null or empty list is refused before anything is touched, so the tree on show survives. The
  // parameter owns the list, so a refused list is destroyed on return.
  if (!treeList || treeList->NoOfTrees() == 0) return false;
  if (FNoOfTrees > 0 || FNoOfOTUs > 0) ClearTree();
  try {
    TTreeList& list = *treeList;
    FSourceName = "TreeList";
    FIsSE = list.isSE();
    FIsStats = list.isStats();
    FIsRooted = list.isRooted;
    // SetTreeIndex reads FKeepRoot: when it is true, list trees are not moved to their midpoint
    // root.
    FKeepRoot = !autoRoot;
    if (!list.ValueName.empty()) {
      FIsValue = true;
      FValueName = list.ValueName;
    }
    if (!list.Value2Name.empty()) {
      FIsValue2 = true;
      FValue2Name = list.Value2Name;
    }
    FreqName = list.FreqName;
    if (!FreqName.empty()) {
      FreqDecimals = 0;
      // One fractional frequency is enough to give all of them 8 decimals.
      for (int i = 0; i < list.NoOfTrees(); ++i)
        if (HasFraction(list.Items(i)->Freq)) FreqDecimals = 8;
    }
    FStatsName = list.StatsName;
    FMaxStats = list.MaxStats;
    FNoOfTrees = list.NoOfTrees();
    FNoOfOTUs = list.NoOfOTUs();
    // Only the ownership moves; the list object stays where it is, so the reference taken above
    // remains valid.
    FTreeList = std::move(treeList);
    // Lengths that come from a callback are costly to assume up front, so the list is marked as
    // having them but drawing starts with the topology alone. Turning that off through
    // SetShowTopologyOnly reloads the tree, and LoadNodesFromTree then calls BLenFunc if the tree
    // has no lengths yet.
    if (BLenFunc) {
      FTreeList->SetisBLen(true);
      FShowTopologyOnly = true;
    }
    if (SEFunc) FTreeList->SetisSE(true), FIsSE = true;
    if (StatsFunc) FTreeList->SetisStats(true), FIsStats = true;
    // Without this object ValidIndex rejects index 0, so a single tree, or a list with no
    // frequencies, cannot show a consensus.
    if (FNoOfTrees > 1 && FTreeList->TotalFrequency() > 0)
      FConsensusTree = std::make_unique<TTreeData>(FNoOfOTUs, false, false, true);
    AllocateNodes();
    // The outgroup marks of the nodes come from the first tree, as FNodes is about to be loaded
    // with that tree.
    const TTreeData& first = *FTreeList->Items(0);
    for (int i = 0; i < FNoOfOTUs; ++i) {
      TNode& n = FNodes[static_cast<std::size_t>(i)];
      n.Name = n.LoadedName = FTreeList->OTUName(i);
      n.SpeciesName = FTreeList->SpeciesName(i);
      n.MappedName.clear();
      n.IsOutgroup = first.IsOutgroupMember(i);
    }
    // Values from a callback are not known yet and cannot be scanned, so they get 8 decimals at
    // once. Stored values get 8 only if at least one has a fraction.
    auto decimals = [&](const std::function<double(TTreeData&)>& f, bool second) {
      if (f) return 8;
      for (int i = 0; i < FNoOfTrees; ++i)
        if (HasFraction(second ? FTreeList->Items(i)->Value2 : FTreeList->Items(i)->Value)) return 8;
      return 0;
    };
    if (FIsValue) FValueDecimals = decimals(ValueFunc, false);
    if (FIsValue2) FValue2Decimals = decimals(Value2Func, true);
    SetupTree();
    return true;
  } catch (const std::exception&) {
    ClearTree();
    return false;
  }
}

// Changes the flag of the list only. FIsRooted, copied in SetTreeList, and the nodes on show keep
// their state.
void TTreeBox::SetTreeListRooted(bool value) {
  if (FTreeList && FTreeList->isRooted != value) FTreeList->isRooted = value;
}

// Builds a tree list that runs parallel to the splits: the same count, names and value captions,
// but trees whose topology PrepareTree fills in when an index is first needed.
bool TTreeBox::SetPartitionList(std::unique_ptr<TPartitionList> partitionList) {
  // This message stands for a null list; an exception below replaces it, and success empties it.
  FLoadError = "there are no splits";
  if (!partitionList) return false;
  if (FNoOfTrees > 0 || FSourceName != "PartitionList") ClearTree();
  try {
    FPartitionList = std::move(partitionList);
    TPartitionList& p = *FPartitionList;
    FSourceName = "PartitionList";
    FIsRooted = false;
    FIsSE = false;
    FIsStats = true;
    FStatsName = "Frequency";
    FMaxStats = p.TotalFrequency();
    if (!p.ValueName.empty()) {
      FIsValue = true;
      FValueName = p.ValueName;
    }
    if (!p.Value2Name.empty()) {
      FIsValue2 = true;
      FValue2Name = p.Value2Name;
    }
    FreqName = p.FreqName;
    FreqDecimals = FValueDecimals = FValue2Decimals = 0;
    for (int i = 0; i < p.NoOfTrees(); ++i) {
      if (HasFraction(p.Freq(i))) FreqDecimals = 8;
      if (HasFraction(p.Value(i))) FValueDecimals = 8;
      if (HasFraction(p.Value2(i))) FValue2Decimals = 8;
    }
    if (ValueFunc) FValueDecimals = 8;
    if (Value2Func) FValue2Decimals = 8;
    if (!p.DistanceMatrix.empty()) FDistanceMatrix = std::make_unique<std::vector<double>>(p.DistanceMatrix);
    FKeepRoot = false;
    FNoOfTrees = p.NoOfTrees();
    FNoOfOTUs = p.NoOfOTUs();
    // The throw ends in the handler below, which clears the box and keeps the text for LoadError.
    if (FNoOfOTUs < 4) throw EOrvaError("The splits need at least 4 taxa.");
    FTreeList = std::make_unique<TTreeList>();
    FTreeList->Information = p.Information;
    FTreeList->ValueName = p.ValueName;
    FTreeList->Value2Name = p.Value2Name;
    FTreeList->FreqName = p.FreqName;
    FTreeList->StatsName = FStatsName;
    FTreeList->MaxStats = FMaxStats;
    FTreeList->OTUNames = p.OTUNames;
    for (int i = 0; i < FNoOfTrees; ++i)
      FTreeList->Add(std::make_unique<TTreeData>(FNoOfOTUs, p.HasBranchLengths(), static_cast<bool>(SEFunc), true));
    // A fully resolved unrooted tree of n taxa has n - 3 internal branches, so fewer splits cannot
    // resolve a consensus. With 10 taxa at least 7 splits are needed.
    if (p.NoOfPartitions() >= FNoOfOTUs - 3 && p.TotalFrequency() > 0)
      FConsensusTree = std::make_unique<TTreeData>(FNoOfOTUs, false, false, true);
    AllocateNodes();
    for (int i = 0; i < FNoOfOTUs; ++i) {
      TNode& n = FNodes[static_cast<std::size_t>(i)];
      n.Name = n.LoadedName = p.OTUName(i);
      n.MappedName.clear();
    }
    SetupTree();
    FLoadError.clear();
    return true;
  } catch (const std::exception& e) {
    ClearTree();
    FLoadError = e.what();
    return false;
  }
}

void TTreeBox::AssignPartitionList(TPartitionList& target) const {
  if (FPartitionList) target.Assign(*FPartitionList);
}

bool TTreeBox::HasPartitions() const { return FPartitionList && FPartitionList->NoOfPartitions() > 0; }

void TTreeBox::AssignTreeListTo(TTreeList& target) const {
  if (FTreeList) target.Assign(*FTreeList);
}

// ---- virtual steps ----

void TTreeBox::AllocateNodes() {
  TTreeCustomControl::AllocateNodes();
  // The new records move the states: the pointers to them are made again when asked for.
  std::vector<std::string*>().swap(FCharStateRefs);
  // One slot more than there are trees, because slot 0 belongs to the consensus: 5 trees need
  // slots 0 to 5.
  FTreeReady.assign(static_cast<std::size_t>(FNoOfTrees + 1), 0);
  FNodesReady.assign(static_cast<std::size_t>(FNoOfTrees + 1), 0);
  // Clearing before resizing destroys the entries of the former trees; resizing alone would keep
  // those in the slots that remain.
  FTreeAttribLists.clear();
  FTreeAttribLists.resize(static_cast<std::size_t>(FNoOfTrees + 1));
  FConsIsValue = false;
}

void TTreeBox::ClearAttribListsAndReady() {
  // AttribList is cut to its first slot before the lists that own the entries made by
  // NewSubtreeAttrib are destroyed.
  AttribList.resize(1);
  FTreeAttribLists.clear();
  FCharStateRefs.clear();
  FTreeReady.clear();
  FNodesReady.clear();
}

// Drops all loaded data and is also the way back from a failed load. The callbacks are not reset,
// so a list loaded next is prepared with the same ones.
void TTreeBox::ClearTree() {
  FConsensusTree.reset();
  FTreeList.reset();
  FPartitionList.reset();
  FDistanceMatrix.reset();
  ClearAttribListsAndReady();
  FNoOfTrees = FSiteIndex = FMaxSiteIndex = 0;
  TTreeCustomControl::ClearTree();
  FSourceName.clear();
}

// The entry belongs to the list of the tree on show, made when its first entry is asked for; the
// caller gets a plain pointer and must release it through FreeSubtreeAttrib. The at call throws
// when the index has no slot, as after ClearTree.
TNodeAttrib* TTreeBox::NewSubtreeAttrib() {
  auto& list = FTreeAttribLists.at(static_cast<std::size_t>(FTreeIndex));
  if (!list) list = std::make_unique<TNodeAttribList>();
  return list->Add(std::make_unique<TNodeAttrib>());
}

void TTreeBox::FreeSubtreeAttrib(TNodeAttrib* attrib) {
  // With the slots already emptied by ClearAttribListsAndReady this is a no-op.
  if (FTreeIndex < 0 || FTreeIndex >= static_cast<int>(FTreeAttribLists.size())) return;
  auto& list = FTreeAttribLists[static_cast<std::size_t>(FTreeIndex)];
  if (!list) return;
  const int i = list->IndexOf(attrib);
  if (i >= 0) list->Delete(i);
  // An emptied list is dropped, so a null slot means that the tree has no subtree entries.
  if (list->Count() == 0) list.reset();
}

// Shows the first tree, or index 0 for splits that came without any topology. In that case the
// settings for list trees are put aside just as SetTreeIndex does on entering the consensus.
void TTreeBox::SetupTree() {
  FTreeIndex = 1;
  if (FNoOfTrees == 0 && FSourceName == "PartitionList") {
    FTreeIndex = 0;
    FSavedCondensed = FIsCondensed;
    FSavedTopologyOnly = ShowTopologyOnly();
    FSavedIsRooted = FIsRooted;
    FIsCondensed = FShowTopologyOnly = true;
    FIsRooted = false;
    FListCondenseValue = FCondenseValue;
    FCondenseValue = FConsensusValue;
  }
  PrepareTree(FTreeIndex);
  LoadNodesFromTree(FTreeIndex);
  // The tree loaded here counts as settled, so a later SetTreeIndex does not look for a new root
  // unless LoadNodesFromTree resets the flag.
  FNodesReady[static_cast<std::size_t>(FTreeIndex)] = FTreeReady[static_cast<std::size_t>(FTreeIndex)];
  // Starts with the 50 percent consensus cut-off. At index 0 this also sets FCondenseValue, so
  // both cut-offs start at 50; for a list tree FCondenseValue keeps its value and is merely copied
  // below.
  SetConsensusValue(50);
  FListCondenseValue = FCondenseValue;
  TTreeCustomControl::SetupTree();
}

// List positions count from 0 and tree indexes from 1, so index 3 is Items(2). The result is null
// for an index out of range, and for 0 when there is no consensus.
TTreeData* TTreeBox::TreeAt(int index) const {
  if (index == 0) return FConsensusTree.get();
  if (index < 1 || index > FNoOfTrees || !FTreeList) return nullptr;
  return FTreeList->Items(index - 1);
}

bool TTreeBox::ValidIndex(int index) const {
  return index >= 0 && index <= FNoOfTrees && (index > 0 || FConsensusTree != nullptr);
}

// Fills in the data of one tree and sets its ready flag; an invalid index leaves the flags alone.
// Branch lengths are not computed here but in LoadNodesFromTree, once they are to be drawn.
void TTreeBox::PrepareTree(int index) {
  if (!ValidIndex(index)) return;
  if (index > 0 && FSourceName != "PartitionList") {
    TTreeData& t = *TreeAt(index);
    // Statistics come first, so the value callbacks get a tree that already has them.
    if (StatsFunc) StatsFunc(t);
    if (ValueFunc) t.Value = ValueFunc(t);
    if (Value2Func) t.Value2 = Value2Func(t);
  } else if (index > 0) {
    // The topology is built from the splits only now, into the empty tree made by
    // SetPartitionList. Values come from the callbacks where set, otherwise from the partition
    // list.
    std::unique_ptr<TTreeData> copy = FPartitionList->GetTree(index - 1);
    if (!copy) throw EOrvaError("The splits hold no topology " + std::to_string(index) + ".");
    TTreeData& t = *TreeAt(index);
    t.Assign(*copy);
    if (BLenFunc) t.SetisBLen(true);
    t.Value = ValueFunc ? ValueFunc(t) : FPartitionList->Value(index - 1);
    t.Value2 = Value2Func ? Value2Func(t) : FPartitionList->Value2(index - 1);
    t.Freq = FPartitionList->Freq(index - 1);
  } else {
    ComputeConsensusTree();
    if (BLenFunc) FConsensusTree->SetisBLen(true);
    if (SEFunc) FConsensusTree->SetisSE(true);
  }
  // Reached only when nothing above threw, so a failed tree is prepared again at the next request.
  FTreeReady[static_cast<std::size_t>(index)] = 1;
}

// Builds the consensus from the splits. A plain tree list is first broken into splits in a
// temporary partition list, which lives until the end of this call.
void TTreeBox::ComputeConsensusTree() {
  if (!FConsensusTree) return;
  const int n = FNoOfOTUs;
  std::unique_ptr<TPartitionList> temporary;
  TPartitionList* partitions = FPartitionList.get();
  if (!partitions) {
    temporary = std::make_unique<TPartitionList>(n, 0);
    temporary->AddTreeList(*FTreeList, false);
    partitions = temporary.get();
  }
  TTreeData& c = *FConsensusTree;
  partitions->BuildConsensusTree(c);
  if (ValueFunc) {
    c.Value = ValueFunc(c);
    FConsIsValue = true;
  } else if (isValue()) {
    // Without a callback the consensus has no value of its own, so the flag hides the 0 stored
    // here.
    c.Value = 0;
    FConsIsValue = false;
  }
  if (Value2Func) {
    c.Value2 = Value2Func(c);
    FConsIsValue2 = true;
  } else if (isValue2()) {
    c.Value2 = 0;
    FConsIsValue2 = false;
  }
  // A non-negative result is the position of a listed topology equal to the consensus, whose
  // frequency it takes over; a consensus matching none gets 0.
  const int same = partitions->CompareTree(c.NodeArray());
  c.Freq = same >= 0 ? partitions->Freq(same) : 0;
  // The support values arrive in slots 0 to n - 3, but internal nodes start at slot n. With n = 5,
  // slots 0, 1 and 2 move to 5, 6 and 7. The taxon slots must be zeroed afterwards, because they
  // hold the source values until then.
  for (int k = n - 3; k >= 0; --k) c.SetStats(n + k, c.Stats(k));
  for (int t = 0; t < n; ++t) c.SetStats(t, 0);
}

// Turns the stored tree into linked nodes, replacing what FNodes held; StoreNodesInTree must have
// saved that first. Slots 0 to n - 1 are taxa and n to 2n - 2 internal nodes. Raises for a
// structure that cannot be a tree.
void TTreeBox::LoadNodesFromTree(int index) {
  TTreeData* tp = TreeAt(index);
  if (!tp) return;
  TTreeData& t = *tp;
  const int n = FNoOfOTUs;
  // Lengths are wanted but the tree has none, so they are computed now, followed by their standard
  // errors if a callback gives them.
  if (!FDrawTopologyOnly && BLenFunc && t.SBL() < 1e-12) {
    t.SetisBLen(true);
    BLenFunc(t);
    if (SEFunc) {
      t.SetisSE(true);
      SEFunc(t);
    }
    // With lengths present a midpoint root becomes possible, so SetTreeIndex must settle the root
    // again.
    FNodesReady[static_cast<std::size_t>(index)] = 0;
  }
  FDrawTopologyOnly = !t.isBLen() || ShowTopologyOnly() || FIsCondensed;
  FCurTreeValue = t.Value;
  FCurTreeValue2 = t.Value2;
  // Ancestors have to be cleared first: the root is found below as an internal node that no pair
  // has given an ancestor.
  for (TNode& v : FNodes) {
    v.Anc = nullptr;
    v.IsCompressed = v.IsHidden = v.Mark = false;
  }
  const auto pairs = t.NodeArray();
  for (int i = 1; i <= n - 1; ++i) {
    // The pairs follow the internal nodes in order: with n = 5, i = 1 fills slot 5 and i = 4 fills
    // slot 8.
    TNode& v = FNodes[static_cast<std::size_t>(n + i - 1)];
    const TInternalNode& p = pairs[static_cast<std::size_t>(i - 1)];
    // Checked before any pointer is made, since a bad number would point outside FNodes.
    if (p.des1 < 0 || p.des2 < 0 || p.des1 >= 2 * n - 1 || p.des2 >= 2 * n - 1 || p.des1 == p.des2)
      throw EOrvaError("Invalid internal tree structure");
    v.Des1 = &FNodes[static_cast<std::size_t>(p.des1)];
    v.Des2 = &FNodes[static_cast<std::size_t>(p.des2)];
    v.Des1->Anc = &v;
    v.Des2->Anc = &v;
    v.Name = index > 0 ? FTreeList->InternalNodeLabel(i - 1) : std::string();
    v.CharState.clear();
  }
  FRoot = nullptr;
  for (int i = 2 * n - 2; i >= n && !FRoot; --i)
    if (!FNodes[static_cast<std::size_t>(i)].Anc) FRoot = &FNodes[static_cast<std::size_t>(i)];
  // Every internal node has an ancestor, so the links form a loop and no root exists.
  if (!FRoot) throw EOrvaError("Invalid internal tree structure");
  for (int i = 0; i < n - 1; ++i) FNodes[static_cast<std::size_t>(n + i)].DataCoverage = t.DataCoverage(i);
  for (int i = 0; i < 2 * n - 1; ++i) {
    TNode& v = FNodes[static_cast<std::size_t>(i)];
    // The root has no branch above it, so there is no length, error or support to read for it.
    if (&v == FRoot) continue;
    v.BranchLength = t.isBLen() ? t.BLen(i) : 0;
    v.SE = t.isSE() ? t.SE(i) : 0;
    v.Stats = t.Stats(i);
  }
  if (IsGeneDups) {
    for (int i = n; i < 2 * n - 1; ++i) {
      TNode& v = FNodes[static_cast<std::size_t>(i)];
      v.IsGeneDuplication = t.IsGeneDupEvent(i);
      v.IsSpeciation = t.IsSpeciationEvent(i);
      HasGeneDups = HasGeneDups || v.IsGeneDuplication;
      HasSpeciations = HasSpeciations || v.IsSpeciation;
    }
  }
  FTreeLoaded = true;
}

// The reverse of LoadNodesFromTree; it has to run before FNodes takes another tree or the tree
// data is read from outside. Index counts from 1 and the stored pairs from 0, hence the
// subtraction.
void TTreeBox::StoreNodesInTree(int index) {
  TTreeData* tp = TreeAt(index);
  if (!tp || FNodes.empty()) return;
  TTreeData& t = *tp;
  const int n = FNoOfOTUs;
  auto pairs = t.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    const TNode& v = FNodes[static_cast<std::size_t>(n + i)];
    pairs[static_cast<std::size_t>(i)] = {v.Des1->Index - 1, v.Des2->Index - 1};
  }
  for (int i = 0; i < n; ++i) t.SetIsOutgroupMember(i, FNodes[static_cast<std::size_t>(i)].IsOutgroup);
  // The consensus has no labels of its own; they stay with the list trees.
  if (index > 0)
    for (int i = 0; i < n - 1; ++i) FTreeList->SetInternalNodeLabel(i, FNodes[static_cast<std::size_t>(n + i)].Name);
  for (int i = 0; i < 2 * n - 2; ++i) {
    const TNode& v = FNodes[static_cast<std::size_t>(i)];
    if (t.isBLen()) t.SetBLen(i, v.BranchLength);
    if (t.isSE()) t.SetSE(i, v.SE);
    t.SetStats(i, v.Stats);
  }
}

// Marks one side of the split at the root: the outgroup taxa if there are any, otherwise the taxa
// below the root's second descendant. The first loop also removes older marks from the taxa.
void TTreeBox::MarkRootSplit(bool hasOutgroup) {
  for (int i = 0; i < FNoOfOTUs; ++i) {
    TNode& v = FNodes[static_cast<std::size_t>(i)];
    v.Mark = hasOutgroup && v.IsOutgroup;
  }
  if (!hasOutgroup && FRoot && !FRoot->IsOTU)
    for (TNode* v : NodesPreOrder(FRoot->Des2))
      if (v->IsOTU) v->Mark = true;
}

// Stores the tree on show, loads the one at index and settles its root if that was not done yet.
// Passing the current index is allowed and works as a reload, which SetShowTopologyOnly relies on.
// An invalid index changes nothing.
void TTreeBox::SetTreeIndex(int index) {
  if (!ValidIndex(index) || FNodes.empty()) return;
  if (FNodeFocused || FBranchFocused) ClearFocus();
  StoreNodesInTree(FTreeIndex);
  if (!FTreeReady[static_cast<std::size_t>(index)]) PrepareTree(index);
  // Leaving the consensus brings back the settings put aside on entering it. FTreeIndex is still 0
  // here, so when SetShowTopologyOnly turns lengths on and BLenFunc is set, its nested
  // SetTreeIndex reloads the consensus before this call goes on.
  if (FTreeIndex == 0 && index > 0) {
    SetIsCondensed(FSavedCondensed);
    SetShowTopologyOnly(FSavedTopologyOnly);
    FIsRooted = FSavedIsRooted;
    FCondenseValue = FListCondenseValue;
  } else if (FTreeIndex > 0 && index == 0) {
    FSavedCondensed = FIsCondensed;
    FSavedTopologyOnly = ShowTopologyOnly();
    FSavedIsRooted = FIsRooted;
    FIsCondensed = FShowTopologyOnly = FDrawTopologyOnly = true;
    FIsRooted = false;
    FListCondenseValue = FCondenseValue;
    FCondenseValue = FConsensusValue;
  }
  LoadNodesFromTree(index);
  FTreeIndex = index;
  // Read after loading, because LoadNodesFromTree withdraws the flag when it has just computed
  // lengths.
  const bool ready = FNodesReady[static_cast<std::size_t>(index)] != 0;
  if (!ready) MarkRootSplit(HasOutgroup());
  ComputeStatsPercent();
  if (isBranchLength()) ComputeUpDownHeights(FRoot);
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  LoadTreeAttribList();
  AssignNodeAttributes();
  if (!ready) {
    bool moved = true;
    if (HasOutgroup() && !FIsRooted) {
      TNode* n = FindOutgroupRoot(FRoot);
      // If the branch found is the root or hangs directly below it, the root already separates the
      // outgroup and stays.
      moved = n != FRoot && n->Anc != FRoot;
      if (moved) MakeRootOnBranch(n, true);
    } else if (index == 0 && !FIsRooted) {
      if (isBranchLength())
        MakeRootOnBranch(Node(FindMidpointNode()), true);
      else
        MakeRootOnBranch(FindOutgroupRoot(FRoot), false);
    } else if (index > 0 && !FKeepRoot && !FIsRooted && isBranchLength()) {
      MakeRootOnBranch(Node(FindMidpointNode()), true);
    } else {
      moved = false;
    }
    // A new root changes which taxa lie below a node, so sizes and extents from before are out of
    // date.
    if (moved) {
      ComputeClusterSizes(FRoot);
      ComputeVertExtents(FRoot);
    }
    // The entries are attached again, now that the root is final.
    LoadTreeAttribList();
    AssignNodeAttributes();
  }
  ComputeNodeHeights();
  FNodesReady[static_cast<std::size_t>(index)] = FTreeReady[static_cast<std::size_t>(index)];
  if (AncStateProc) ComputeAncStates();
}

// Scales the support of each branch to whole percent of MaxStats: 45 of 50 gives 90. Negative
// support becomes -1, and without a positive maximum the raw value is truncated instead. The small
// addend offsets rounding: 100 * 0.29 comes out just below 29 and would otherwise be cut to 28.
void TTreeBox::ComputeStatsPercent() {
  const double m = MaxStats();
  for (TNode& v : FNodes) {
    if (&v == FRoot) continue;
    if (v.Stats < -1e-13)
      v.StatsPercent = -1;
    else
      v.StatsPercent = Trunc(m <= 0 ? v.Stats + 1e-12 : 100 * v.Stats / m + 1e-12);
  }
}

void TTreeBox::SetShowTopologyOnly(bool value) {
  TTreeCustomControl::SetShowTopologyOnly(value);
  if (!FTreeReady.empty() && !value && BLenFunc) {
    // The reload is what makes LoadNodesFromTree call BLenFunc for a tree still without lengths.
    SetTreeIndex(FTreeIndex);
    if (FScaleLength == 0) ComputeDefaultScale();
    RefreshTree();
  }
}

// ---- tree data ----

TTreeData* TTreeBox::GetCurrentTree(std::unique_ptr<TTreeData>& consensusCopy) {
  StoreNodesInTree(FTreeIndex);
  if (FTreeIndex > 0) return TreeAt(FTreeIndex);
  if (!FConsensusTree) return nullptr;
  consensusCopy = FConsensusTree->Clone();
  return consensusCopy.get();
}

void TTreeBox::GetTreeData(TTreeData& tree) {
  StoreNodesInTree(FTreeIndex);
  TTreeCustomControl::GetTreeData(tree);
}

// Prepares the tree if needed without showing it, as do the three getters that follow. They return
// 0 for an invalid index or a cleared box.
double TTreeBox::GetTreeSBL(int index) {
  if (!ValidIndex(index) || FTreeReady.empty()) return 0;
  if (!FTreeReady[static_cast<std::size_t>(index)]) PrepareTree(index);
  return TreeAt(index)->SBL();
}

double TTreeBox::GetTreeValue(int index) {
  if (!ValidIndex(index) || FTreeReady.empty()) return 0;
  if (!FTreeReady[static_cast<std::size_t>(index)]) PrepareTree(index);
  return TreeAt(index)->Value;
}

double TTreeBox::GetTreeValue2(int index) {
  if (!ValidIndex(index) || FTreeReady.empty()) return 0;
  if (!FTreeReady[static_cast<std::size_t>(index)]) PrepareTree(index);
  return TreeAt(index)->Value2;
}

double TTreeBox::GetTreeFreq(int index) {
  if (!ValidIndex(index) || FTreeReady.empty()) return 0;
  if (!FTreeReady[static_cast<std::size_t>(index)]) PrepareTree(index);
  return TreeAt(index)->Freq;
}

// Setting a value does not prepare the tree, so PrepareTree may still replace it later with a
// computed or stored one.
void TTreeBox::SetTreeValue(int index, double value) {
  if (ValidIndex(index) && TreeAt(index)) TreeAt(index)->Value = value;
}

void TTreeBox::SetTreeValue2(int index, double value) {
  if (ValidIndex(index) && TreeAt(index)) TreeAt(index)->Value2 = value;
}

bool TTreeBox::IsTreeReady(int index) const {
  return index >= 0 && index < static_cast<int>(FTreeReady.size()) && FTreeReady[static_cast<std::size_t>(index)];
}

std::vector<std::string> TTreeBox::GetInformation() const { return FTreeList ? FTreeList->Information : std::vector<std::string>{}; }

// ---- properties ----

bool TTreeBox::isValue() const { return ValueFunc ? true : (FTreeIndex > 0 ? FIsValue : FConsIsValue); }
bool TTreeBox::isValue2() const { return Value2Func ? true : (FTreeIndex > 0 ? FIsValue2 : FConsIsValue2); }
// Frequencies mean something only among several trees, and only if they are named and do not sum
// to 0.
bool TTreeBox::isFreq() const { return FNoOfTrees > 1 && !FreqName.empty() && FTreeList && FTreeList->TotalFrequency() != 0; }

// A prepared tree answers from its own sum of lengths; until then the sum held by the box decides.
bool TTreeBox::GetisBranchLength() const {
  const TTreeData* t = TreeAt(FTreeIndex);
  return t && IsTreeReady(FTreeIndex) ? t->SBL() > 1e-14 : FSBL > 1e-14;
}

bool TTreeBox::GetisSE() const {
  if (SEFunc) return true;
  if (FTreeIndex > 0) return FIsSE;
  return FConsensusTree ? FConsensusTree->isSE() : false;
}

// The consensus always has support values, and so does a tree whose StatsFunc computes them.
bool TTreeBox::GetisStats() const { return FTreeIndex > 0 && !StatsFunc ? FIsStats : true; }

double TTreeBox::TotalFrequency() const {
  if (FSourceName == "PartitionList" && FPartitionList) return FPartitionList->TotalFrequency();
  return FTreeList ? FTreeList->TotalFrequency() : 0;
}

std::string TTreeBox::StatsName() const { return FTreeIndex > 0 ? FStatsName : "Consensus value"; }

// Consensus support is counted in frequencies, so its maximum is their total: a split with 150 out
// of 200 shows as 75 percent. List trees use the maximum that came with the list.
double TTreeBox::MaxStats() const {
  if (FTreeIndex == 0) {
    if (FPartitionList && FSourceName == "PartitionList") return FPartitionList->TotalFrequency();
    if (FTreeList && FTreeList->NoOfTrees() > 0) return FTreeList->TotalFrequency();
  }
  return FMaxStats;
}

// While the consensus is on show, FCondenseValue holds the consensus cut-off, so the value for
// list trees goes to FListCondenseValue until one is shown again.
void TTreeBox::SetCondenseValue(int value) {
  value = std::clamp(value, 0, 100);
  (FTreeIndex == 0 ? FListCondenseValue : FCondenseValue) = value;
}

void TTreeBox::SetConsensusValue(int value) {
  FConsensusValue = std::clamp(value, 0, 100);
  if (FTreeIndex == 0) FCondenseValue = FConsensusValue;
}

// Copies the display settings. A source of another class gives only what the base copies.
void TTreeBox::AssignTreeAttrib(TTreeCustomControl& source) {
  TTreeCustomControl::AssignTreeAttrib(source);
  if (auto* box = dynamic_cast<TTreeBox*>(&source)) {
    SetConsensusValue(box->ConsensusValue());
    FreqDecimals = box->FreqDecimals;
    // The source shows its consensus, so its list cut-off sits in FListCondenseValue. The opposite
    // case follows: its list cut-off is put aside here, and this box goes on using the consensus
    // cut-off.
    if (box->TreeIndex() == 0 && FTreeIndex > 0) FCondenseValue = box->FListCondenseValue;
    if (FTreeIndex == 0 && box->TreeIndex() > 0) {
      FListCondenseValue = box->FCondenseValue;
      FCondenseValue = FConsensusValue;
    }
    ShowDivergenceTimes = box->ShowDivergenceTimes;
    FTimeFactor = box->FTimeFactor;
    ShowHeightErrBar = box->ShowHeightErrBar;
    FIsTimeTree = box->FIsTimeTree;
    FTimeScaleCaption = box->FTimeScaleCaption;
  }
}

}  // namespace orva
