// Taxon names, species, ancestral states, data coverage, subtree extraction and gene-duplication
// marks of the tree shown.
#include <charconv>

#include "core/MStringUtils.h"
#include "tree/MCalibrationData.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

// Carries names, ancestral states, coverage, calibrations and event flags between the node array
// FNodes and the tree list, and copies a focused clade into another box. FNodes holds the
// FNoOfOTUs taxa first and the interior nodes after them; node numbers passed around start at 1,
// array positions at 0. A name or flag kept in both places is written to both, since drawing uses
// the nodes and saving uses the trees. Ancestral states come from a supplied function that writes
// through pointers into the nodes, and changing the function or the site runs it again.
void TTreeBox::SetOTUName(int index, const std::string& name) {
  if (index < 1 || index > FNoOfOTUs || !FTreeList) return;
  FTreeList->SetOTUName(index - 1, name);
  TNode& n = FNodes[static_cast<std::size_t>(index - 1)];
  n.Name = name;
  MeasureLabels(&n, FOTUFont);
}

// The base class runs first; the tree list then takes whatever name the node holds afterwards, so
// the two stay equal.
void TTreeBox::NameEditChange() {
  if (FFocusedNameIndex < 1 || FFocusedNameIndex > FNoOfOTUs || !FTreeList) return;
  TTreeCustomControl::NameEditChange();
  FTreeList->SetOTUName(FFocusedNameIndex - 1, FNodes[static_cast<std::size_t>(FFocusedNameIndex - 1)].Name);
  NamesAreChanged = true;
}

std::vector<std::string> TTreeBox::GetOTUNames() const { return FTreeList ? FTreeList->OTUNames : std::vector<std::string>{}; }

// Appends to the list without clearing it, unlike GetInternalNodeLabels, so names already in it
// are kept.
void TTreeBox::GetOutgroupTaxa(std::vector<std::string>& list) const {
  for (int i = 0; i < FNoOfOTUs; ++i)
    if (FNodes[static_cast<std::size_t>(i)].IsOutgroup) list.push_back(FNodes[static_cast<std::size_t>(i)].Name);
}

bool TTreeBox::HasSpeciesNames() const { return FTreeList && FTreeList->HasSpeciesNames(); }
bool TTreeBox::HasInternalNodeLabels() const { return FTreeList && FTreeList->HasInternalNodeLabels(); }

void TTreeBox::GetInternalNodeLabels(std::vector<std::string>& list) const {
  list.clear();
  if (!FTreeList) return;
  // A binary tree of n taxa has n - 1 interior nodes: 5 taxa give labels 0 to 4 - 1 = 3.
  for (int i = 0; i < FNoOfOTUs - 1; ++i) list.push_back(FTreeList->InternalNodeLabel(i));
}

// Each line is split at its first '=', so "a=b=c" gives "a" and "b=c"; the right part is passed
// first. Lines without '=' are skipped, and the result is true in every case, even with no tree
// list.
bool TTreeBox::SetSpeciesNames(const std::vector<std::string>& pairs) {
  if (!FTreeList) return true;
  for (const std::string& line : pairs) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) FTreeList->SetSpeciesName(line.substr(eq + 1), line.substr(0, eq));
  }
  // Copied back for all taxa, so the nodes also show names the list held before this call.
  for (int i = 0; i < FNoOfOTUs; ++i) FNodes[static_cast<std::size_t>(i)].SpeciesName = FTreeList->SpeciesName(i);
  return true;
}

// An empty function switches the display of states off, and ComputeAncStates then returns at once.
// The nodes are stored in the tree before computing, because the function is given the tree and
// not the nodes.
void TTreeBox::SetAncStateProc(std::function<void(std::vector<std::string*>&, int, TTreeData&)> proc) {
  if (!proc && !AncStateProc) return;
  if (!proc) FShowCharState = false;
  AncStateProc = std::move(proc);
  StoreNodesInTree(FTreeIndex);
  ComputeAncStates();
}

// The pointers lead into FNodes, so they are rebuilt when its size changes or when its first node
// has moved to another address.
std::vector<std::string*>& TTreeBox::CharStateRefs() {
  // Made when states are first asked for, not at set-up: a large tree may never show them.
  if (FCharStateRefs.size() != FNodes.size() || (!FNodes.empty() && FCharStateRefs[0] != &FNodes[0].CharState)) {
    FCharStateRefs.resize(FNodes.size());
    for (std::size_t i = 0; i < FNodes.size(); ++i) FCharStateRefs[i] = &FNodes[i].CharState;
  }
  return FCharStateRefs;
}

void TTreeBox::ComputeAncStates() {
  if (FNoOfOTUs == 0 || !AncStateProc) return;
  // The holder must outlive the call, since the tree returned may belong to it.
  std::unique_ptr<TTreeData> copy;
  if (TTreeData* t = GetCurrentTree(copy)) AncStateProc(CharStateRefs(), FSiteIndex, *t);
}

// The answer is read from the node's own CharState, which the function fills through the shared
// pointers, so asking for another site also replaces the states held by the nodes. A site of -1
// means the current one.
std::string TTreeBox::GetAncState(const std::function<void(std::vector<std::string*>&, int, TTreeData&)>& proc, int index,
                                  int site) {
  const TNode* n = Node(index);
  if (!proc || !n) return {};
  std::unique_ptr<TTreeData> copy;
  if (TTreeData* t = GetCurrentTree(copy)) proc(CharStateRefs(), site == -1 ? FSiteIndex : site, *t);
  return n->CharState;
}

// Looks for the line whose text before '=' is exactly the state. For "A=0.75" and state "A", '='
// is at position 1 and parsing starts at position 2, giving 0.75. No match, no function or no tree
// gives 0.
double TTreeBox::AncStateProb(const std::string& state, int index) {
  if (!AncProbFunc) return 0;
  std::vector<std::string> lines;
  std::unique_ptr<TTreeData> copy;
  TTreeData* t = GetCurrentTree(copy);
  if (!t) return 0;
  AncProbFunc(index, FSiteIndex, lines, *t);
  for (const std::string& line : lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line.substr(0, eq) != state) continue;
    double v = 0;
    // from_chars ignores the locale, so the decimal sign is a point everywhere; text that is not a
    // number leaves v at 0.
    std::from_chars(line.data() + eq + 1, line.data() + line.size(), v);
    return v;
  }
  return 0;
}

void TTreeBox::SetSiteIndex(int value) {
  if (value == FSiteIndex) return;
  FSiteIndex = value;
  if (AncStateProc) ComputeAncStates();
}

void TTreeBox::SetMaxSiteIndex(int value) {
  if (value == FMaxSiteIndex) return;
  FMaxSiteIndex = value;
  if (FSiteIndex > value) FSiteIndex = value;
}

void TTreeBox::SetDataCoverage(const TTreeData& tree) {
  if (FTreeIndex < 1 || tree.NoOfOTUs() != FNoOfOTUs) return;
  TreeAt(FTreeIndex)->AssignDataCoverage(tree);
  // Coverage is numbered from the first interior node: with 5 taxa, entries 0 to 3 go to FNodes[5]
  // to FNodes[8].
  for (int i = 0; i < FNoOfOTUs - 1; ++i) FNodes[static_cast<std::size_t>(FNoOfOTUs + i)].DataCoverage = tree.DataCoverage(i);
}

// Rebuilds the marks from the selected calibrations. A sampling time is found by its taxon name, a
// pair of taxa by their common ancestor, and anything else by its stored node id. Names of blanks
// alone count as missing.
void TTreeBox::SetCalibrations(const TCalibrations& calibrations) {
  FCalibratedNodes.clear();
  for (int i = 0; i < calibrations.GetCount(); ++i) {
    const TCalibrationTime& c = *calibrations.GetCalibration(i);
    if (!c.IsSelected) continue;
    if (c.IsSamplingTime) {
      const int at = FTreeList ? FTreeList->IndexOfOtuName(c.NodeName) : -1;
      FCalibratedNodes.push_back(at + 1);
    } else if (!Trim(c.TaxonA).empty() && !Trim(c.TaxonB).empty()) {
      FCalibratedNodes.push_back(CommonAncestorOfNames(c.TaxonA, c.TaxonB));
    } else {
      FCalibratedNodes.push_back(c.GetTreeViewNodeId());
    }
  }
}

bool TTreeBox::FinalizeCalibration(TCalibrationTime& calibration) {
  if (!calibration.IsSamplingTime) {
    // The namespace is needed because this member hides the free function of the same name.
    if (FTreeList) orva::FinalizeCalibration(*FTreeList, calibration);
    return true;
  }
  // The name decides: the id is used just to fill an empty name, and is then worked out again from
  // that name.
  if (calibration.NodeName.empty()) calibration.NodeName = GetNodeName(calibration.GetTreeViewNodeId());
  calibration.SetTreeViewNodeId(IndexOfOTUName(calibration.NodeName));
  calibration.TaxonA = calibration.TaxonB = calibration.NodeName;
  return true;
}

std::vector<TAncStatesExportItem> TTreeBox::GetAncStatesExportHeader() const {
  std::vector<TAncStatesExportItem> items;
  for (const TNode& n : FNodes) {
    if (n.IsOTU)
      items.push_back({n.Index, "-", "-", n.Name});
    else
      items.push_back({n.Index, std::to_string(n.Des1->Index), std::to_string(n.Des2->Index), "-"});
  }
  return items;
}

// Copies the focused clade into target. Nothing happens without a focus, on the root, which would
// be the whole tree, or on a taxon, which has no clade.
void TTreeBox::GetSubtree(TTreeBox& target) {
  TNode* top = FNodeFocused || FBranchFocused ? Node(FFocusedIndex) : nullptr;
  if (!top || top == FRoot || top->IsOTU) return;
  auto list = std::make_unique<TTreeList>();
  list->isRooted = true;
  list->StatsName = FStatsName;
  list->MaxStats = FMaxStats;
  const int m = top->Size;
  auto tree = std::make_unique<TTreeData>(m, isBranchLength(), isSE(), true);
  std::vector<int> number(FNodes.size(), -1);
  std::vector<const TNode*> taxa;
  for (TNode* v : NodesPreOrder(top))
    if (v->IsOTU) {
      number[static_cast<std::size_t>(v->Index - 1)] = static_cast<int>(taxa.size());
      taxa.push_back(v);
      list->OTUNames.push_back(v->Name);
    }
  int next = m;
  auto pairs = tree->NodeArray();
  // Children are numbered before their parents in post-order, so both numbers are known when a
  // pair is written. For ((a,b),c) the taxa are 0, 1, 2; the inner node becomes 3 with pair {0,1}
  // and the top 4 with pair {3,2}.
  for (TNode* v : NodesPostOrder(top)) {
    if (v->IsOTU) continue;
    const int k = next++;
    number[static_cast<std::size_t>(v->Index - 1)] = k;
    pairs[static_cast<std::size_t>(k - m)] = {number[static_cast<std::size_t>(v->Des1->Index - 1)],
                                             number[static_cast<std::size_t>(v->Des2->Index - 1)]};
  }
  for (TNode* v : NodesPreOrder(top)) {
    // The top becomes the root of the copy, so the branch above it is left out.
    if (v == top) continue;
    const int k = number[static_cast<std::size_t>(v->Index - 1)];
    if (tree->isBLen()) tree->SetBLen(k, v->BranchLength);
    if (tree->isSE()) tree->SetSE(k, v->SE);
    tree->SetStats(k, v->Stats);
  }
  list->Add(std::move(tree));
  target.SetTreeList(std::move(list), false);
  target.ArrangeInInputOrder();
  std::vector<std::string> groups;
  for (const TNode* t : taxa)
    if (t->GroupIndex >= 0 && t->GroupIndex < GroupAttrib.Count())
      groups.push_back(t->LoadedName + "=" + GroupAttrib.Items(t->GroupIndex)->Name);
  target.SetGroupInfo(groups);
  // Groups are matched by name because their positions can differ between the boxes; they must
  // exist in target first, which is why SetGroupInfo comes before.
  for (int g = 0; g < target.GroupAttrib.Count(); ++g) {
    const int s = GroupAttrib.IndexOfName(target.GroupAttrib.Items(g)->Name);
    if (s >= 0) target.GroupAttrib.Items(g)->Assign(*GroupAttrib.Items(s));
  }
  target.AssignTreeAttrib(*this);
  // The attributes found for the top become the default of the copy, as the loop below passes over
  // the top itself.
  TNodeAttrib here;
  GetSubtreeAttrib(here, top->Index);
  target.DefaultAttrib().Assign(here);
  for (TNode* v : NodesPreOrder(top)) {
    if (v == top) continue;
    if (const int e = OwnEntryOf(v)) {
      // the node of the same taxa in the copy: the common ancestor of its first and last taxon
      int lo = -1, hi = -1;
      // For an interior node the first and last taxon lie under different children, so their
      // common ancestor is that node. Taxa numbered 4, 5 and 6 give lo 4 and hi 6; a single taxon
      // is used directly.
      for (TNode* w : NodesPreOrder(v))
        if (w->IsOTU) {
          const int k = number[static_cast<std::size_t>(w->Index - 1)] + 1;
          if (lo < 0) lo = k;
          hi = k;
        }
      const int node = v->IsOTU ? lo : target.CommonAncestorOf(lo, hi);
      TNodeAttrib copy;
      copy.Assign(*AttribList[static_cast<std::size_t>(e)]);
      if (node > 0) target.SetSubtreeAttrib(copy, node);
    }
  }
  for (const TNode* t : taxa)
    target.SetNodeMarker(number[static_cast<std::size_t>(t->Index - 1)] + 1, t->Marker);
  target.AssignNodeAttributes();
}

// The array must run parallel to FNodes; another size is ignored. Flags are set by position, so
// this is done before the tree is rooted again and rearranged.
void TTreeBox::SetGeneDupEvents(const TSimpleTreeNodeArray& nodes) {
  if (nodes.size() != FNodes.size()) return;
  TTreeData* t = TreeAt(FTreeIndex);
  int focus = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TSimpleTreeNode& s = *nodes[i];
    if (!FNodes[i].IsOTU) {
      FNodes[i].IsGeneDuplication = s.IsGeneDuplication;
      FNodes[i].IsSpeciation = s.IsSpeciation;
      if (t && FTreeIndex > 0 && s.Index >= 0 && s.Index < 2 * FNoOfOTUs - 1) {
        t->SetIsGeneDupEvent(s.Index, s.IsGeneDuplication);
        t->SetIsSpeciationEvent(s.Index, s.IsSpeciation);
      }
    }
    // The entry without an ancestor is the root; its position is turned into a node number from 1,
    // with 0 meaning none found.
    if (!s.Ancestor) focus = static_cast<int>(i) + 1;
  }
  if (focus > 0) {
    FocusOnNode(focus);
    MakeRootOnFocusedBranch();
  }
  FIsRooted = true;
  ArrangeBalanced();
}

}  // namespace orva
