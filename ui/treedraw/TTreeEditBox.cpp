// The edit box's tree and names: loading and rebuilding, mapped names, taxa added and removed,
// the undo snapshot and its restoring, and the Newick texts of the edited tree.
#include "ui/treedraw/TTreeEditBox.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>

#include "core/EOrvaError.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"
#include "tree/MTreeNodeRoutines.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/MTreeDrawRecords.h"

namespace orva {

TTreeEditBox::TTreeEditBox(QWidget* parent) : TTreeCustomControl(parent) {}

TTreeEditBox::~TTreeEditBox() = default;

// ---- loading ----

bool TTreeEditBox::SetTreeData(const TTreeData& tree, const std::vector<std::string>& names, bool fixedRoot,
                               const std::vector<std::string>& mappedNames) {
  if (tree.NoOfOTUs() <= 0) return false;
  FIsRooted = fixedRoot;
  // A freshly loaded tree is placed as any tree view places it (outgroup or midpoint when free).
  if (!Rebuild(tree, names, mappedNames, false)) return false;
  FUndoTree = tree.Clone();
  FUndoTaxonNames = FTaxonNames;
  FUndoMappedNames = FMappedNames;
  return true;
}

bool TTreeEditBox::LoadFromTreeData(const TTreeData& tree, const std::vector<std::string>& names,
                                    const std::vector<std::string>& mappedNames) {
  return Rebuild(tree, names, mappedNames, true);
}

bool TTreeEditBox::Rebuild(const TTreeData& tree, const std::vector<std::string>& names,
                           const std::vector<std::string>& mappedNames, bool keepRoot) {
  NameEditor()->hide();
  // Clearing forgets the fixed root, which belongs to the box and not to the tree it shows.
  const bool fixedRoot = FIsRooted;
  ClearTree();
  FIsRooted = fixedRoot;
  try {
    const int n = tree.NoOfOTUs();
    if (n < 2 || !FormsOneBinaryTree(tree))
      throw EOrvaError("The tree's internal nodes do not form one binary tree over " + std::to_string(n) + " taxa.");
    if (static_cast<int>(names.size()) != n)
      throw EOrvaError("The tree has " + std::to_string(n) + " taxa but " + std::to_string(names.size()) + " names.");
    if (!mappedNames.empty() && static_cast<int>(mappedNames.size()) != n)
      throw EOrvaError("The tree has " + std::to_string(n) + " taxa but " + std::to_string(mappedNames.size()) +
                       " mapped names.");
    FNoOfOTUs = n;
    AllocateNodes();
    LinkNodesFrom(tree);
    FTaxonNames = names;
    FMappedNames = mappedNames.empty() ? std::vector<std::string>(static_cast<std::size_t>(n)) : mappedNames;
    for (int i = 0; i < n; ++i) {
      TNode& v = FNodes[static_cast<std::size_t>(i)];
      v.Name = v.LoadedName = FTaxonNames[static_cast<std::size_t>(i)];
      v.MappedName = FMappedNames[static_cast<std::size_t>(i)];
    }
    // Edits and undo keep the root where the user put it; set-up only places a free root.
    const bool keptRoot = FKeepRoot;
    FKeepRoot = keepRoot;
    try {
      SetupTree();
    } catch (...) {
      FKeepRoot = keptRoot;
      throw;
    }
    FKeepRoot = keptRoot;
    return FTreeLoaded;
  } catch (const std::exception&) {
    ClearTree();
    FIsRooted = fixedRoot;
    FTaxonNames.clear();
    FMappedNames.clear();
    return false;
  }
}

void TTreeEditBox::LinkNodesFrom(const TTreeData& tree) {
  const int n = FNoOfOTUs;
  for (TNode& v : FNodes) v.Anc = nullptr;
  const auto pairs = tree.NodeArray();
  for (int i = 0; i < n - 1; ++i) {
    TNode& p = FNodes[static_cast<std::size_t>(n + i)];
    p.Des1 = &FNodes[static_cast<std::size_t>(pairs[static_cast<std::size_t>(i)].des1)];
    p.Des2 = &FNodes[static_cast<std::size_t>(pairs[static_cast<std::size_t>(i)].des2)];
    p.Des1->Anc = p.Des2->Anc = &p;
  }
  if (tree.isBLen())
    for (int i = 0; i < 2 * n - 2; ++i) FNodes[static_cast<std::size_t>(i)].BranchLength = tree.BLen(i);
}

// ---- mapped names ----

std::string TTreeEditBox::GetMappedName(int index) const {
  if (index == 0) index = FFocusedIndex;
  const TNode* n = Node(index);
  return n ? n->MappedName : std::string();
}

void TTreeEditBox::SetMappedName(int index, const std::string& name, bool silent) {
  if (index >= 1 && index <= FNoOfOTUs) {
    if (!silent) {
      if (!FUndoTree) FUndoTree = std::make_unique<TTreeData>(FNoOfOTUs, false, false, false);
      GetTreeData(*FUndoTree);
      FUndoMappedNames = FMappedNames;
      FUndoFocusIndex = index;
    }
    Node(index)->MappedName = name;
    FMappedNames[static_cast<std::size_t>(index - 1)] = name;
  }
  if (!silent) resize(TreeWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + GetNamesWidth(), height());
}

int TTreeEditBox::FindOTUByMappedName(const std::string& name) const {
  for (std::size_t i = 0; i < FMappedNames.size(); ++i)
    if (FMappedNames[i] == name) return static_cast<int>(i) + 1;
  return -1;
}

namespace {

// Widths of ASCII text in one font from its characters' advances and the adjustment (kerning,
// ligatures) of each adjacent pair, each pair measured once: shaping every label of a large tree
// takes far longer than these sums, and gives the same widths.
class TPairWidths {
 public:
  explicit TPairWidths(const QFontMetricsF& metrics) : FMetrics(metrics), FPair(128 * 128, kUnmeasured) {
    for (int c = 0; c < 128; ++c) FAdvance[c] = metrics.horizontalAdvance(QChar(c));
  }
  // False for text beyond ASCII, whose width only the font's shaping can tell.
  bool Width(const std::string& text, double& width) {
    double w = 0;
    unsigned char last = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 128) return false;
      w += FAdvance[c];
      if (i > 0) w += Pair(last, c);
      last = c;
    }
    width = w;
    return true;
  }

 private:
  static constexpr double kUnmeasured = 1e300;
  double Pair(unsigned char a, unsigned char b) {
    double& p = FPair[static_cast<std::size_t>(a) * 128 + b];
    if (p == kUnmeasured) {
      const QChar pair[2] = {QChar(a), QChar(b)};
      p = FMetrics.horizontalAdvance(QString(pair, 2)) - FAdvance[a] - FAdvance[b];
    }
    return p;
  }
  const QFontMetricsF& FMetrics;
  double FAdvance[128] = {};
  std::vector<double> FPair;
};

}  // namespace

int TTreeEditBox::GetNamesWidth() const {
  TFont bold = FOTUFont;
  bold.Style |= fsBold;
  const QFontMetricsF boldMetrics(ToQFont(bold)), plainMetrics(ToQFont(FOTUFont));
  TPairWidths boldWidths(boldMetrics), plainWidths(plainMetrics);
  auto width = [](TPairWidths& widths, const QFontMetricsF& metrics, const std::string& text) {
    double w = 0;
    if (!widths.Width(text, w)) w = metrics.horizontalAdvance(ToQString(text));
    return static_cast<int>(std::lround(w));
  };
  int widest = 0;
  for (int i = 0; i < FNoOfOTUs; ++i) {
    const TNode& v = FNodes[static_cast<std::size_t>(i)];
    widest = std::max(widest, width(boldWidths, boldMetrics, " " + v.MappedName) +
                                  width(plainWidths, plainMetrics, " " + v.Name));
  }
  return widest;
}

// ---- taxa ----

void TTreeEditBox::TakeSnapshot(int kind) {
  if (!FTreeLoaded) return;
  if (!FUndoTree) FUndoTree = std::make_unique<TTreeData>(FNoOfOTUs, false, false, false);
  GetTreeData(*FUndoTree);
  // The lists go too: a topology edit changes no name, so its undo must not bring back older ones.
  FUndoTaxonNames = FTaxonNames;
  FUndoMappedNames = FMappedNames;
  FUndoKind = kind;
  if (kind == ukAddOTU || kind == ukRemoveOTU) FUndoFocusIndex = FFocusedIndex;
}

void TTreeEditBox::AddOTU(int nodeIndex, const std::string& name) {
  if (!FTreeLoaded || nodeIndex < 1 || nodeIndex > GetNoOfNodes()) return;
  TakeSnapshot(ukAddOTU);
  TTreeData work(FNoOfOTUs, false, false, false);
  GetTreeData(work);
  work.SetisBLen(false);
  work.SetisSE(false);
  work.InsertOTU(nodeIndex - 1);
  std::vector<std::string> names = FTaxonNames, mapped = FMappedNames;
  names.push_back(name);
  mapped.emplace_back();
  LoadFromTreeData(work, names, mapped);
}

void TTreeEditBox::RemoveOTU(int index) {
  if (!FTreeLoaded || FNoOfOTUs == 2 || index < 1 || index > FNoOfOTUs) return;
  TakeSnapshot(ukRemoveOTU);
  TTreeData work(FNoOfOTUs, false, false, false);
  GetTreeData(work);
  work.SetisSE(false);
  // The sibling's branch takes the parent's length, so the other taxa keep their distances.
  work.RemoveOTU(index - 1);
  std::vector<std::string> names = FTaxonNames, mapped = FMappedNames;
  names.erase(names.begin() + (index - 1));
  mapped.erase(mapped.begin() + (index - 1));
  LoadFromTreeData(work, names, mapped);
}

// ---- undo ----

void TTreeEditBox::TopologyChanged() {
  if (!FRoot) return;
  if (FRoot != &FNodes.back()) MoveRootToLastNode();
  ComputeClusterSizes(FRoot);
  ComputeVertExtents(FRoot);
  FSBL = 0;
  for (std::size_t i = 0; i + 1 < FNodes.size(); ++i) FSBL += FNodes[i].BranchLength;
  // Midpoint rooting and the depth of the drawing read these heights.
  if (isBranchLength()) ComputeUpDownHeights(FRoot);
  ComputeNodeHeights();
}

void TTreeEditBox::Undo() {
  if (FUndoKind == ukNone || !FUndoTree || !FTreeLoaded) return;
  const int moved = FUndoKind == ukMoveSubtree && (FNodeFocused || FBranchFocused) ? FFocusedIndex : 0;
  const TTreeData& t = *FUndoTree;
  const int n = FNoOfOTUs;
  if (t.NoOfOTUs() == n && FormsOneBinaryTree(t) && static_cast<int>(FUndoTaxonNames.size()) == n &&
      static_cast<int>(FUndoMappedNames.size()) == n) {
    ClearFocus();
    // A re-rooting moves branch values between nodes: the old links need the old lengths too.
    LinkNodesFrom(t);
    for (int i = 0; i < n; ++i) {
      TNode& v = FNodes[static_cast<std::size_t>(i)];
      v.Name = FUndoTaxonNames[static_cast<std::size_t>(i)];
      v.MappedName = FUndoMappedNames[static_cast<std::size_t>(i)];
    }
    FTaxonNames = FUndoTaxonNames;
    FMappedNames = FUndoMappedNames;
    FRoot = nullptr;
    for (int i = 2 * n - 2; i >= n && !FRoot; --i)
      if (!FNodes[static_cast<std::size_t>(i)].Anc) FRoot = &FNodes[static_cast<std::size_t>(i)];
    TopologyChanged();
    AssignNodeAttributes();
  } else {
    const std::vector<std::string> names = FUndoTaxonNames, mapped = FUndoMappedNames;
    const std::unique_ptr<TTreeData> tree = t.Clone();
    LoadFromTreeData(*tree, names, mapped);
    if (FUndoFocusIndex > 0) FocusOnBranch(FUndoFocusIndex);
  }
  ClearDragGhost();
  RefreshTree();
  FUndoKind = ukNone;
  if (moved > 0) FocusOnBranch(moved);
}

// ---- Newick texts ----

std::string TTreeEditBox::NewickText(bool mapped) {
  if (!FTreeLoaded) return {};
  const bool lengths = GetisBranchLength();
  auto tree = std::make_unique<TTreeData>(FNoOfOTUs, lengths, false, false);
  GetTreeData(*tree);
  tree->SetisSE(false);
  tree->SetisStats(false);
  TTreeList list;
  list.OTUNames.resize(static_cast<std::size_t>(FNoOfOTUs));
  for (int i = 0; i < FNoOfOTUs; ++i) {
    const TNode& v = FNodes[static_cast<std::size_t>(i)];
    list.OTUNames[static_cast<std::size_t>(i)] = mapped ? v.MappedName : v.Name;
  }
  // A fixed root is the tree's own: written rooted; a free root is only where the view put it.
  list.isRooted = FIsRooted;
  list.Add(tree);
  return list.OutputNewickTree(0, lengths, false, 0);
}

void TTreeEditBox::SaveToNewickFile(std::string& text) { text = NewickText(false); }

void TTreeEditBox::SaveMappedToNewickFile(std::string& text) { text = NewickText(true); }

}  // namespace orva
