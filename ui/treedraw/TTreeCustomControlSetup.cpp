// Node allocation, set-up of a loaded tree, node heights and the application of attributes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/MNumberFormat.h"
#include "tree/MTreeData.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/treedraw/MTreeDrawMath.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

namespace {

// Measure(node, font) for each pair of Work.
template <class TMeasure>
void MeasureOnThreads(const std::vector<std::pair<TNode*, const TFont*>>& work, TMeasure&& measure) {
  // Each node's widths depend on its own texts and font alone, so a large tree's are measured on
  // up to eight threads (each with fonts of its own), with the same results as on one.
  constexpr std::size_t kPerThread = 8192;
  // One thread per started block of 8192 pairs: 20000 pairs ask for 20000 / 8192 + 1 = 3.
  // hardware_concurrency may return 0, which the lower bound turns into 1.
  const std::size_t threads =
      std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), 8), 1, work.size() / kPerThread + 1);
  // Shares follow each other without gap or overlap: 10 pairs on 3 threads split into 0 to 2, 3 to
  // 5 and 6 to 9. No node may occur twice in the work, as two threads could then write to it.
  auto part = [&](std::size_t t) {
    for (std::size_t k = work.size() * t / threads; k < work.size() * (t + 1) / threads; ++k)
      measure(work[k].first, *work[k].second);
  };
  std::vector<std::thread> pool;
  std::vector<std::exception_ptr> failed(threads);
  std::size_t started = 1;
  try {
    for (; started < threads; ++started)
      pool.emplace_back([&, started] {
        try {
          part(started);
        } catch (...) {
          // An exception leaving a thread would end the program. Each share has its own slot, so
          // no lock is needed.
          failed[started] = std::current_exception();
        }
      });
  } catch (const std::system_error&) {
    // no more threads to be had: this one measures the rest
  }
  try {
    // If a thread could not be started, started is the first share without one, and this thread
    // takes it and those after it before its own share 0.
    for (std::size_t t = started; t < threads; ++t) part(t);
    part(0);
  } catch (...) {
    failed[0] = std::current_exception();
  }
  // All threads are joined before anything is rethrown: they use the locals of this function, and
  // destroying a joinable thread terminates the program.
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace

void TTreeCustomControl::AllocateNodes() {
  const int count = GetNoOfNodes();
  // Fresh records built in place: copying a prototype into every slot costs more than the set-up.
  TNodeArray().swap(FNodes);
  FNodes.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TNode& n = FNodes[static_cast<std::size_t>(i)];
    // Index counts from 1 and equals the slot plus one. Taxa fill the first FNoOfOTUs slots and
    // inner nodes the rest, an order that the index comparisons in other methods depend on.
    n.Index = i + 1;
    if (i < FNoOfOTUs) {
      n.IsOTU = true;
      n.Size = 1;
      n.MinOTU = i + 1;
    }
  }
  // It would point into the records just freed.
  FRoot = nullptr;
  DeleteSubtreeAttribs();
}

void TTreeCustomControl::ClearTree() {
  if (FNoOfOTUs == 0) return;
  FNodes.clear();
  FNodes.shrink_to_fit();
  FRoot = nullptr;
  FDistanceMatrix.reset();
  DeleteSubtreeAttribs();
  FFocusedIndex = FFocusedNameIndex = 0;
  FNodeFocused = FBranchFocused = false;
  FSourceName.clear();
  FMethodName.clear();
  FStatsName.clear();
  FValueName.clear();
  FValue2Name.clear();
  FScaleCaption.clear();
  FTimeScaleCaption.clear();
  FIsRooted = FIsSE = FIsStats = FIsValue = FIsValue2 = false;
  // With the count at 0, a further call returns at once.
  FNoOfOTUs = 0;
  FMaxStats = FCurTreeValue = FCurTreeValue2 = FPixelsPerUnit = FSBL = 0;
  FScaleLength = FScaleLengthKept = FTimeTick = FTimeTickKept = FTimeFactor = 0;
  FTreeLoaded = false;
}

void TTreeCustomControl::Clear() {
  if (FNoOfOTUs > 0) ClearTree();
}

void TTreeCustomControl::DeleteSubtreeAttribs() {
  // Entry 0 stays: it is the default that PropagateAttributes falls back on. The size test also
  // makes an empty list harmless.
  while (AttribList.size() > 1) {
    FreeSubtreeAttrib(AttribList.back());
    AttribList.pop_back();
  }
}

// Makes the root the last record by exchanging links and branch data; Index stays with the slot.
// Loops over the first 2n - 2 records then cover all branches and leave out the root.
void TTreeCustomControl::MoveRootToLastNode() {
  TNode* last = &FNodes.back();
  TNode* r = FRoot;
  if (r == last) return;
  TNode* la = last->Anc;
  // If the root had children A and last, the exchange gives last the children A and last, itself
  // among them. Searching last for that link then replaces it with r, which ends up below it.
  if (la == r) la = last;  // the last record hangs on the root: the root record takes its slot
  // Exchange children (their Anc links follow).
  std::swap(r->Des1, last->Des1);
  std::swap(r->Des2, last->Des2);
  // This overwrites last->Anc when last was a child of the root, which is why la was read
  // beforehand.
  for (TNode* n : {r, last})
    if (!n->IsOTU) {
      n->Des1->Anc = n;
      n->Des2->Anc = n;
    }
  // The link that named the last record now names the root record.
  if (la) {
    if (la->Des1 == last) la->Des1 = r;
    else if (la->Des2 == last) la->Des2 = r;
    r->Anc = la;
  } else {
    r->Anc = nullptr;
  }
  last->Anc = nullptr;
  const TBranchBlock b = r->Branch();
  r->SetBranch(last->Branch());
  last->SetBranch(b);
  FRoot = last;
}

// Gives a depth below 10 two significant digits: 25 needs no decimals, 3.2 one and 0.05 three,
// since the floor of its logarithm is -2.
int TTreeCustomControl::GetDepthDecimals() const {
  const double d = GetMaxTreeDepth();
  if (d <= 0) return 0;
  const int f = static_cast<int>(std::floor(std::log10(d)));
  return f >= 1 ? 0 : 1 - f;
}

void TTreeCustomControl::SetDefaultStatsMargin() {
  FStatsMargin.setX(BranchPen.Width + 4);
  // Half the row height left over by the text and two pen widths, up to a limit. A row of 30, pen
  // 1 and font height 12 give (30 - 2 - 12) / 2 = 8, below the limit of 10. Font heights can be
  // negative, hence abs.
  FStatsMargin.setY(std::min((FPixelsPerOTU - 2 * BranchPen.Width - std::abs(StatsFont.Height)) / 2, 2 * BranchPen.Width + 8));
}

// Children come before their parent in the walk, so their extents are ready to be added up. A
// compressed node takes its size times the member spacing, but at least one row, and so needs
// ComputeClusterSizes first.
void TTreeCustomControl::ComputeVertExtents(TNode* node) {
  for (TNode* v : NodesPostOrder(node)) {
    if (v->IsOTU)
      v->VertExtent = FPixelsPerOTU;
    else if (v->IsCompressed)
      v->VertExtent = std::max(FPixelsPerGroupMember * v->Size, FPixelsPerOTU);
    else  // saturates: a huge spacing must reach the picture-size retry, not overflow
      v->VertExtent = static_cast<std::int32_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(v->Des1->VertExtent) + v->Des2->VertExtent, 2147483647LL));
  }
}

// With FMaxStats at 0 the values are truncated as they stand, otherwise scaled to a percentage of
// it. A negative value becomes -1. The last record, where SetupTree puts the root, is left out.
void TTreeCustomControl::ComputeStatsPercent() {
  const bool rootShown = FIsRooted && ShowRoot;
  for (int i = 1; i < GetNoOfNodes(); ++i) {
    TNode& n = FNodes[static_cast<std::size_t>(i - 1)];
    const bool unshownRoot = &n == FRoot && !rootShown;
    if (FMaxStats == 0) {
      if (n.Stats < -1e-13)
        n.StatsPercent = -1;
      else if (!unshownRoot)
        n.StatsPercent = Trunc(n.Stats + 1e-12);
    } else {
      if (unshownRoot) continue;
      // The small addend makes up for rounding: 0.57 * 100 comes out just under 57 in floating
      // point and would be truncated to 56.
      n.StatsPercent = n.Stats < -1e-13 ? -1 : Trunc(n.Stats * 100 / FMaxStats + 1e-12);
    }
  }
}

// Each step relies on earlier ones: the root goes last before lengths are summed, up and down
// heights precede the midpoint search, cluster sizes precede extents and heights, and the default
// scale reads the root's height. Without a root it returns before the tree is marked loaded.
void TTreeCustomControl::SetupTree() {
  const int n = FNoOfOTUs;
  FRoot = nullptr;
  for (int i = n; i < 2 * n - 1 && !FRoot; ++i)
    if (!FNodes[static_cast<std::size_t>(i)].Anc) FRoot = &FNodes[static_cast<std::size_t>(i)];
  if (!FRoot) return;
  MoveRootToLastNode();
  FSBL = 0;
  for (int i = 0; i < 2 * n - 2; ++i) FSBL += FNodes[static_cast<std::size_t>(i)].BranchLength;
  ComputeStatsPercent();
  if (isBranchLength()) {
    ComputeUpDownHeights(FRoot);
    FMaxDepth = std::max(FRoot->Des1->DownHeight, FRoot->Des2->DownHeight);
    BLenDecimals = std::max(BLenDecimals, GetDepthDecimals());
  }
  if (isStats()) SetDefaultStatsMargin();
  FDrawTopologyOnly = isBranchLength() ? FShowTopologyOnly : true;
  SetShowOTUName(true);
  SetShowOTUMarker(true);
  FTreeStyle = tsTraditional;
  FBranchStyle = bsRectangular;
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  // A root that came with the tree or is to be kept stays. Otherwise an outgroup takes precedence
  // over the midpoint, which needs branch lengths.
  if (!FKeepRoot && !FIsRooted) {
    if (HasOutgroup()) {
      for (int i = 0; i < n; ++i) FNodes[static_cast<std::size_t>(i)].Mark = FNodes[static_cast<std::size_t>(i)].IsOutgroup;
      MakeRootOnBranch(FindOutgroupRoot(FRoot), true);
    } else if (isBranchLength()) {
      MakeRootOnBranch(Node(FindMidpointNode()), true);
    }
    // Moving the root changes which taxa lie below a node, so sizes and extents are computed
    // again.
    ComputeClusterSizes(FRoot);
    ComputeVertExtents(FRoot);
  }
  ComputeNodeHeights();
  AssignNodeAttributes();
  ComputeLayout();
  ComputePictureSize();
  ComputeDefaultScale();
  FTreeLoaded = true;
}

void TTreeCustomControl::ComputeNodeHeights() {
  if (!FRoot) return;  // no tree; set-up calls this before it marks the tree loaded
  if (FMeanHeights)
    ComputeMeanHeights();
  else if (FNodeHeightFunc && (FIsTimeTree || isTimes()))
    ComputeHeightsByFunc();
  else
    ComputeMaxHeights();
}

// Height is the plain mean of both sides, while MeanTipDistance weights them by taxa. With da 3
// for 1 taxon and db 2 for 2 taxa, Height is 2.5 and MeanTipDistance 7 / 3. Size must be set
// beforehand, as it is the divisor.
void TTreeCustomControl::ComputeMeanHeights() {
  for (TNode* v : NodesPostOrder(FRoot)) {
    if (v->IsOTU) {
      v->Height = v->MeanTipDistance = 0;
      continue;
    }
    const TNode* a = v->Des1;
    const TNode* b = v->Des2;
    const double da = a->BranchLength + a->MeanTipDistance, db = b->BranchLength + b->MeanTipDistance;
    v->MeanTipDistance = (da * a->Size + db * b->Size) / v->Size;
    v->Height = (da + db) * 0.5;
  }
}

// Copies the tree into a TTreeData, lets FNodeHeightFunc work on that copy and turns its branch
// lengths into heights. The lengths in FNodes stay as they are.
void TTreeCustomControl::ComputeHeightsByFunc() {
  const int n = FNoOfOTUs;
  TTreeData tree(n, true, isSE(), false);
  auto nodes = tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    const TNode& p = FNodes[static_cast<std::size_t>(n + i)];
    // TTreeData counts nodes from 0, so entry i stands for the inner node with Index n + i + 1.
    nodes[static_cast<std::size_t>(i)] = {p.Des1->Index - 1, p.Des2->Index - 1};
    tree.SetDataCoverage(i, p.DataCoverage);
  }
  for (int i = 0; i < 2 * n - 2; ++i) {
    tree.SetBLen(i, FNodes[static_cast<std::size_t>(i)].BranchLength);
    if (isSE()) tree.SetSE(i, FNodes[static_cast<std::size_t>(i)].SE);
  }
  for (int i = 0; i < n; ++i) tree.SetIsOutgroupMember(i, FNodes[static_cast<std::size_t>(i)].IsOutgroup);
  FNodeHeightFunc(tree);
  auto len = [&](const TNode* v) { return tree.BLen(v->Index - 1); };
  // The root starts from 0, so a height left by another rule never shifts the times.
  std::vector<double> depth(FNodes.size(), 0.0);
  double top = 0;
  for (TNode* v : NodesPreOrder(FRoot)) {
    if (v == FRoot) continue;
    const double d = depth[static_cast<std::size_t>(v->Anc->Index - 1)] + len(v);
    depth[static_cast<std::size_t>(v->Index - 1)] = d;
    if (v->IsOTU) top = std::max(top, d);
  }
  // The deepest taxon gets height 0. Taxa at depths 5 and 4 give a root height of 5 and taxon
  // heights of 0 and 1.
  FRoot->Height = top;
  for (TNode* v : NodesPreOrder(FRoot))
    if (v != FRoot) v->Height = v->Anc->Height - len(v);
}

void TTreeCustomControl::ComputeMaxHeights() {
  for (TNode* v : NodesPostOrder(FRoot))
    v->Height = v->IsOTU ? 0
                         : std::max(v->Des1->BranchLength + v->Des1->Height, v->Des2->BranchLength + v->Des2->Height);
  // The first pass settles the root's height, the second hangs the other nodes below it by their
  // own branch lengths. Two taxa on branches of 5 and 3 give a root height of 5 and taxon heights
  // of 0 and 2.
  for (TNode* v : NodesPreOrder(FRoot))
    if (v != FRoot) v->Height = v->Anc->Height - v->BranchLength;
}

// Fills LabelWidths in pairs: width and height of the name, then of the species name. A mapped
// name is added in bold to the first width, and only if the name is not empty. Only this node is
// written, which lets MeasureOnThreads share out the nodes.
void TTreeCustomControl::MeasureLabels(TNode* node, const TFont& font) {
  if (node->Name.empty()) {
    node->LabelWidths[0] = node->LabelWidths[1] = 0;
  } else {
    int w = TextWidth(font, node->Name + " ");
    if (!node->MappedName.empty()) {
      TFont bold = font;
      bold.Style |= fsBold;
      w += TextWidth(bold, node->MappedName + " ");
    }
    node->LabelWidths[0] = w;
    node->LabelWidths[1] = std::abs(font.Height);
  }
  if (node->SpeciesName.empty()) {
    node->LabelWidths[2] = node->LabelWidths[3] = 0;
  } else {
    node->LabelWidths[2] = TextWidth(font, node->SpeciesName + " ");
    node->LabelWidths[3] = std::abs(font.Height);
  }
}

// Rebuilds all attributes from scratch: reset and expand, then group markers, then subtree markers
// over them, then inheritance. Extents come last because PropagateAttributes may compress
// subtrees, which changes their height.
void TTreeCustomControl::AssignNodeAttributes() {
  if (!FRoot) return;
  for (TNode& v : FNodes) {
    v.AttribIndex = 0;
    if (!IsGeneDups && !v.IsOTU) v.Marker.Shape = 0;
  }
  ExpandSubtree(0);
  if (FUseGroupAttrib) {
    ComputeGroupIndexes();
    for (TNode& v : FNodes) {
      if (&v == FRoot || !v.Anc || v.GroupIndex == v.Anc->GroupIndex || v.GroupIndex < 0 ||
          v.GroupIndex >= GroupAttrib.Count())
        continue;
      // A taxon with a marker of its own keeps it against the group's, but not against the subtree
      // entry below.
      if (!v.IsOTU || v.Marker.Shape == 0) v.Marker = GroupAttrib.Items(v.GroupIndex)->Marker;
    }
  }
  if (FUseSubtreeAttrib && AttribList.size() > 1)
    for (std::size_t j = 1; j < AttribList.size(); ++j)
      if (TNode* v = Node(AttribList[j]->NodeIndex)) {
        v->AttribIndex = static_cast<int>(j);
        v->Marker = AttribList[j]->Marker;
      }
  if (FUseSubtreeAttrib || FUseGroupAttrib) PropagateAttributes();
  ComputeVertExtents(FRoot);
}

void TTreeCustomControl::PropagateAttributes() {
  // AttribIndex selects the source: above 0 a subtree entry, below 0 group -index - 1, so -3 means
  // group 2. Entry 0 serves for 0 and anything out of range.
  auto entry = [this](int i) -> TNodeAttrib* {
    if (i > 0 && i < static_cast<int>(AttribList.size())) return AttribList[static_cast<std::size_t>(i)];
    if (i < 0 && -i - 1 < GroupAttrib.Count()) return GroupAttrib.Items(-i - 1);
    return AttribList[0];
  };
  // The labels of nodes that take their ancestor's entry are measured after the walk, which reads
  // no widths: measuring names is by far the dearest step of a large tree's set-up.
  std::vector<std::pair<TNode*, const TFont*>> inherited;
  // Ancestors come first, so a->AttribIndex is final when a child reads it.
  for (TNode* n : NodesPreOrder(FRoot)) {
    if (n == FRoot) continue;
    const TNode* a = n->Anc;
    // A change of group applies where the node has no subtree entry of its own and the ancestor's
    // subtree entry does not claim everything below it.
    if (n->AttribIndex == 0 && (a->AttribIndex < 1 || !entry(a->AttribIndex)->OverwriteDownstream) && FUseGroupAttrib &&
        n->GroupIndex != a->GroupIndex && n->GroupIndex >= 0)
      n->AttribIndex = -n->GroupIndex - 1;
    if (n->AttribIndex == 0) {
      n->AttribIndex = a->AttribIndex;
      // Keeps the address of the entry's font, so the attribute entries have to stay in place
      // until the measuring at the end.
      inherited.emplace_back(n, &entry(n->AttribIndex)->Font);
    }
    // True for the topmost node of an entry, which carries the caption, bracket and image; nodes
    // that inherit are skipped.
    if (n->AttribIndex != 0 && n->AttribIndex != a->AttribIndex) {
      TNodeAttrib& e = *entry(n->AttribIndex);
      if (e.Compressed) CompressSubtree(n->Index);
      if (!n->IsOTU) n->Name = e.Caption;
      if (!n->IsOTU || n->IsCompressed) {
        // MeasureLabels reads the text from Name, so the caption is put there for the call and a
        // compressed taxon gets its own name back.
        const std::string keep = n->Name;
        n->Name = e.Caption;
        MeasureLabels(n, e.CaptionFont);
        n->Name = keep;
        // Set again because MeasureLabels leaves a height of 0 where a text is empty.
        n->LabelWidths[1] = n->LabelWidths[3] = std::abs(e.CaptionFont.Height);
      } else {
        MeasureLabels(n, e.Font);
        n->LabelWidths[1] = n->LabelWidths[3] = std::abs(e.Font.Height);
      }
      const int h = std::abs(e.CaptionFont.Height);
      const int c = TextWidth(e.CaptionFont, e.Caption + " ");
      const int img = e.Image.width() + 2 * h;
      const bool imageShown = e.ShowImage && e.HasImage();
      const bool stacked = e.ImagePosition == gaTop || e.ImagePosition == gaBottom;
      int extent = 0;
      if (n->IsCompressed) {
        if (e.ShowTaxonMarker && e.Marker.Shape != 0) extent += 5 * h;
      } else if (e.ShowBracket) {
        extent += 2 * h + 2 * e.BracketPen.Width;
      }
      const bool caption = e.ShowLabel();
      // Caption and image count together when side by side, but only the wider one when stacked.
      // With h 10, bracket pen 2, caption 60 and image 50 (70 with its margin), stacked gives 24 +
      // 70 + 20 = 114 and side by side 24 + 130 + 20 = 174.
      if (caption) extent += imageShown && stacked ? (c >= img ? c : 0) : c;
      if (imageShown) extent += caption && stacked ? (c < img ? img : 0) : img;
      if (extent > 0) extent += 2 * h;
      e.BracketExtent = extent;
    }
  }
  MeasureOnThreads(inherited, [this](TNode* node, const TFont& font) { MeasureLabels(node, font); });
}

void TTreeCustomControl::SetUseSubtreeAttrib(bool value) {
  if (value == FUseSubtreeAttrib) return;
  FUseSubtreeAttrib = value;
  if (!value) ExpandSubtree(0);
  AssignNodeAttributes();
}

void TTreeCustomControl::SetUseGroupAttrib(bool value) {
  if (value == FUseGroupAttrib) return;
  FUseGroupAttrib = value;
  if (!value) ExpandSubtree(0);
  AssignNodeAttributes();
}

void TTreeCustomControl::ComputeGroupIndexes() {
  // An inner node belongs to a group only if both children do, otherwise it gets -1. Groups 1 and
  // 1 give 1, groups 1 and 2 give -1, and that carries upward.
  for (TNode* v : NodesPostOrder(FRoot))
    if (!v->IsOTU) v->GroupIndex = v->Des1->GroupIndex == v->Des2->GroupIndex ? v->Des1->GroupIndex : -1;
}

double TTreeCustomControl::GetMaxTreeDepth() const {
  // In a linearized tree the path between taxa on both sides of the root is twice its height.
  if (ForceLinearized && FRoot && FRoot->Height > 1e-13) return 2 * FRoot->Height;
  if (!isBranchLength()) return 0;
  double m = 0;
  for (int i = 0; i < FNoOfOTUs; ++i) m = std::max(m, FNodes[static_cast<std::size_t>(i)].UpHeight);
  return m;
}

double TTreeCustomControl::GetMinBranchLength() const {
  if (!isBranchLength()) return 0;
  // Starts from the tree depth, so the loop only has to lower it.
  double m = GetMaxTreeDepth();
  for (const TNode& v : FNodes) {
    if (&v == FRoot || !v.Anc) continue;
    m = std::min(m, FIsTimeTree || ForceLinearized ? v.Anc->Height - v.Height : v.BranchLength);
  }
  return m;
}

double TTreeCustomControl::GetMaxBranchLength() const {
  if (!isBranchLength()) return 0;
  double m = 0;
  for (const TNode& v : FNodes)
    if (&v != FRoot) m = std::max(m, v.BranchLength);
  return m;
}

int TTreeCustomControl::DecimalsFor(double x) {
  // Written as a negation so that NaN is caught as well as 0 and negative values.
  if (!(x > 0) || !std::isfinite(x)) return 0;
  const int f = static_cast<int>(std::floor(std::log10(x)));
  // From 1 up this is the number of digits before the point, 25 giving 2. Below 1 it is negative,
  // and callers use its opposite as the number of decimals: 0.05 gives -3, hence 3 decimals.
  return x < 1 ? f - 1 : f + 1;
}

namespace {
// Rounds to 1, 2, 5 or 10 times a power of ten. The leading value v goes to 1 below 1.5, to 2
// below 3, to 5 below 7.5 and to 10 from there on: 0.0234 becomes 0.02. The argument must be above
// 0 for the logarithm.
double RoundScale(double l) {
  const int m = static_cast<int>(std::floor(std::log10(l)));
  const double p = std::pow(10.0, m);
  const double v = l / p;
  if (std::lround(v) >= 8) return p * 10;
  if (std::trunc(v) >= 3) return 5 * p;
  if (std::trunc(v) == 2 || std::lround(v) == 2) return 2 * p;
  return p;
}
std::string FixedText(double v, int decimals) { return FormatFixed(v, decimals); }
}  // namespace

void TTreeCustomControl::ComputeDefaultScale() {
  if (!FRoot) return;
  // A root at height 0 or below has nothing to measure.
  FScaleLength = FRoot->Height > 0 ? 2 * FRoot->Height / 10 : 0;
  // A root height of 0.117 gives 0.234 / 10 = 0.0234, rounded to 0.02.
  if (FScaleLength != 0) FScaleLength = RoundScale(std::fabs(FScaleLength));
  FScaleLengthKept = FScaleLength;
  FTimeTickKept = FTimeFactor = FTimeTick = 0;
  FTimeScaleCaption.clear();
  if (FScaleLength > 0) {
    const int d = DecimalsFor(FScaleLength);
    SetScaleCaption(FixedText(FScaleLength, d < 1 ? -d : 0));
  }
}

// Derives the time tick from the scale length, so ComputeDefaultScale has to run first. A factor
// near 0 switches the tick off but leaves the kept tick and the caption alone.
void TTreeCustomControl::SetTimeFactor(double value) {
  if (!FTreeLoaded || !isBranchLength()) return;
  FTimeFactor = value;
  if (std::fabs(value) < 1e-14) {
    FTimeTick = 0;
    return;
  }
  const double t = std::fabs(value) * FScaleLength;
  FTimeTick = t > 0 ? RoundScale(t) : 0;
  // RoundScale needs a positive value, so the sign is put back afterwards. Scale 0.02 and factor
  // -500 give a tick of -10, and with FLatestTime 2000 the caption reads 1990.
  if (value < 0) FTimeTick = -FTimeTick;
  FTimeTickKept = FTimeTick;
  const int d = FTimeTick != 0 ? DecimalsFor(std::fabs(FTimeTick)) : 0;
  FTimeScaleCaption = FixedText(FLatestTime + FTimeTick, d < 1 ? -d : 0);
}

}  // namespace orva
