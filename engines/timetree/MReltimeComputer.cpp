#include "engines/timetree/MReltimeComputer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/EOrvaError.h"
#include "engines/timetree/MCorrTest.h"
#include "engines/timetree/MReltimeExport.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

using reltime::kEpsilon;

TRelTimeTreeNode* OtherChild(const TRelTimeTreeNode* parent, const TRelTimeTreeNode* child) {
  return parent->des1 == child ? parent->des2 : parent->des1;
}

void ReplaceChild(TRelTimeTreeNode* parent, const TRelTimeTreeNode* oldChild, TRelTimeTreeNode* newChild) {
  if (parent->des1 == oldChild)
    parent->des1 = newChild;
  else
    parent->des2 = newChild;
}

// The branch above a node: its length, variance and mark move together when re-rooting.
struct TBranch {
  double blen;
  double vb;
  bool mark;
};

TBranch TakeBranch(const TRelTimeTreeNode* node) { return {node->blen(), node->vb(), node->branchMark}; }

void PutBranch(TRelTimeTreeNode* node, const TBranch& branch) {
  node->SetBlen(branch.blen);
  node->SetVb(branch.vb);
  node->branchMark = branch.mark;
}

// The whole root branch goes to the first child (length and variance).
void MergeRootBranchIntoFirst(TRelTimeTreeNode* root) {
  root->des1->SetBlen(root->des1->blen() + root->des2->blen());
  root->des2->SetBlen(0);
  root->des1->SetVb(root->des1->vb() + root->des2->vb());
  root->des2->SetVb(0);
}

// The sums over the branch pairs that estimate the rate-variance component K of the variances.
struct TRateSums {
  double Count = 0, Vr = 0, Rate2 = 0, Rate = 0;
  void Add(double vr, double rate) {
    Vr += vr;
    Rate2 += rate * rate;
    Rate += rate;
    Count += 1;
  }
  // With pairs counted: K (0 when the rates vary less than their own variances explain) and
  // whether the rate variances become K blen^2 (else 0).
  bool Component(double& k) const {
    const double m = Rate / Count;
    const double v = (Rate2 / Count - m * m) / (m * m);
    const double e = Vr / Count;
    if (v > e) k = v - e;
    return v > e;
  }
};

}  // namespace

TReltimeComputer::TReltimeComputer() : FExportBuilder(std::make_unique<TReltimeExportBuilder>()) {}

TReltimeComputer::~TReltimeComputer() { OnProgress = nullptr; }

void TReltimeComputer::ClearNodes() {
  FNodes.clear();
  FStorage.clear();
  FRoot = nullptr;
}

void TReltimeComputer::MakeNodes(int count) {
  FRoot = nullptr;
  if (static_cast<int>(FStorage.size()) != count) {
    FNodes.clear();
    FStorage.clear();
    FStorage.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) FStorage.emplace_back(i);
  } else {
    for (int i = 0; i < count; ++i) FStorage[static_cast<std::size_t>(i)] = TRelTimeTreeNode(i);
  }
  FNodes.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) FNodes[static_cast<std::size_t>(i)] = &FStorage[static_cast<std::size_t>(i)];
}

TRelTimeTreeNode* TReltimeComputer::GetNode(int index) const {
  if (index < 0 || index >= GetNumNodes()) return nullptr;
  return FNodes[static_cast<std::size_t>(index)];
}

double TReltimeComputer::GetNodeHeight(int index) const {
  const TRelTimeTreeNode* node = GetNode(index);
  if (node == nullptr) throw EOrvaError("Node index " + std::to_string(index) + " is out of range.");
  return node->height();
}

void TReltimeComputer::GetNodeHeights(std::vector<double>& heights) const {
  heights.resize(FNodes.size());
  for (std::size_t i = 0; i < FNodes.size(); ++i) heights[i] = FNodes[i]->height();
}

void TReltimeComputer::SetFittedHeights(const std::vector<double>& heights) {
  if (heights.size() != FNodes.size())
    throw EOrvaError("The relative-time tree has " + std::to_string(FNodes.size()) + " nodes, not " +
                     std::to_string(heights.size()) + ".");
  for (std::size_t i = 0; i < FNodes.size(); ++i) {
    TRelTimeTreeNode& node = *FNodes[i];
    if (node.IsLeaf()) continue;
    const double spread = FZValue * std::sqrt(std::fabs(node.Vh()));
    node.SetHeight(heights[i]);
    node.SetMaxh(heights[i] + spread);
    node.SetMinh(std::max(0.0, heights[i] - spread));
  }
}

void TReltimeComputer::Assign(const TReltimeComputer& source) {
  if (&source == this) return;
  FIsBLensOnly = source.FIsBLensOnly;
  FCheckConstraints = source.FCheckConstraints;
  FTreeData = source.FTreeData ? source.FTreeData->Clone() : nullptr;
  FNoOfOtus = source.FNoOfOtus;
  MakeNodes(source.GetNumNodes());
  for (std::size_t i = 0; i < FNodes.size(); ++i) FNodes[i]->Assign(*source.FNodes[i]);
  // Links point at the source's nodes until re-linked by NodeId.
  const auto relink = [this](TRelTimeTreeNode* node) -> TRelTimeTreeNode* {
    if (node == nullptr) return nullptr;
    return GetNode(node->NodeId);
  };
  for (TRelTimeTreeNode* node : FNodes) {
    node->anc = relink(node->anc);
    node->des1 = relink(node->des1);
    node->des2 = relink(node->des2);
  }
  for (std::size_t i = 0; i < FNodes.size(); ++i) FNodes[i]->isOutgroup = source.FNodes[i]->isOutgroup;
  FRoot = relink(source.FRoot);
  SpareText = source.SpareText;
  FTimeFactor = source.FTimeFactor;
  FMinTimeFactor = source.FMinTimeFactor;
  FMaxTimeFactor = source.FMaxTimeFactor;
  FMinTimes = source.FMinTimes;
  FMaxTimes = source.FMaxTimes;
  if (!source.FUserMinTimes.empty()) FUserMinTimes = source.FUserMinTimes;
  if (!source.FUserMaxTimes.empty()) FUserMaxTimes = source.FUserMaxTimes;
  FMaxRateRatio = source.FMaxRateRatio;
  FLatestSampleTime = source.FLatestSampleTime;
  FIsSampleTimes = source.FIsSampleTimes;
}

void TReltimeComputer::PreOrder(TRelTimeTreeNode* start, std::vector<TRelTimeTreeNode*>& order) const {
  order.clear();
  if (start == nullptr) return;
  order.reserve(FNodes.size());
  std::vector<TRelTimeTreeNode*>& stack = FStack;
  stack.assign(1, start);
  while (!stack.empty()) {
    TRelTimeTreeNode* node = stack.back();
    stack.pop_back();
    order.push_back(node);
    if (!node->IsLeaf()) {
      stack.push_back(node->des2);
      stack.push_back(node->des1);
    }
  }
}

void TReltimeComputer::Validate(const TTreeData& tree) const {
  const int n = tree.NoOfOTUs();
  const int nodes = 2 * n - 1;
  std::vector<int>& parent = FValidateParent;
  parent.assign(static_cast<std::size_t>(nodes), -1);
  const auto internal = tree.NodeArray();
  for (int k = 0; k < n - 1; ++k) {
    for (const int child : {internal[static_cast<std::size_t>(k)].des1, internal[static_cast<std::size_t>(k)].des2}) {
      if (child < 0 || child >= nodes || child == n + k)
        throw EOrvaError("internal node " + std::to_string(n + k) + " has an invalid child " + std::to_string(child));
      if (parent[static_cast<std::size_t>(child)] >= 0)
        throw EOrvaError("node " + std::to_string(child) + " has more than one parent");
      parent[static_cast<std::size_t>(child)] = n + k;
    }
  }
  if (parent[static_cast<std::size_t>(nodes - 1)] >= 0)
    throw EOrvaError("the root must be the last node of the tree");
  // One parent per node and the root last: every node must also be reachable from the root.
  std::vector<int>& stack = FValidateStack;
  stack.assign(1, nodes - 1);
  int reached = 0;
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    ++reached;
    if (node >= n) {
      stack.push_back(internal[static_cast<std::size_t>(node - n)].des1);
      stack.push_back(internal[static_cast<std::size_t>(node - n)].des2);
    }
  }
  if (reached != nodes) throw EOrvaError("the tree's nodes do not form one tree");
}

void TReltimeComputer::SetTreeData(const TTreeData& treeData) {
  FTreeData = treeData.Clone();
  InitNodes(*FTreeData);
  FIsSampleTimes = false;
}

// The sizes and depths come from the tree's arrays and every node is built whole in one pass in
// storage order (on a large tree each pass over the nodes is a trip through main memory).
void TReltimeComputer::InitNodes(const TTreeData& tree) {
  Validate(tree);
  const int n = tree.NoOfOTUs();
  const std::size_t count = static_cast<std::size_t>(2 * n - 1);
  FNoOfOtus = n;
  FIsSE = tree.isSE();
  const auto internal = tree.NodeArray();
  const std::vector<int>& parent = FValidateParent;  // Validate's, by node index

  // Sizes (taxa below) and depths (levels below), children before parents.
  auto& order = FIndexOrder;
  order.clear();
  auto& stack = FIndexStack;
  stack.assign(1, static_cast<int>(count) - 1);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v >= n) {
      stack.push_back(internal[static_cast<std::size_t>(v - n)].des2);
      stack.push_back(internal[static_cast<std::size_t>(v - n)].des1);
    }
  }
  auto& size = FSizeScratch;
  auto& depth = FDepthScratch;
  size.assign(count, 1);
  depth.assign(count, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int v = *it;
    if (v < n) continue;
    const std::size_t c1 = static_cast<std::size_t>(internal[static_cast<std::size_t>(v - n)].des1);
    const std::size_t c2 = static_cast<std::size_t>(internal[static_cast<std::size_t>(v - n)].des2);
    size[static_cast<std::size_t>(v)] = size[c1] + size[c2];
    depth[static_cast<std::size_t>(v)] = 1 + std::max(depth[c1], depth[c2]);
  }

  FRoot = nullptr;
  if (FStorage.size() != count) {
    FNodes.clear();
    FStorage.clear();
    FStorage.reserve(count);
    for (std::size_t i = 0; i < count; ++i) FStorage.emplace_back(static_cast<int>(i));
  }
  FNodes.resize(count);
  TRelTimeTreeNode* const base = FStorage.data();
  for (std::size_t i = 0; i < count; ++i) {
    TRelTimeTreeNode& node = base[i];
    node = TRelTimeTreeNode(static_cast<int>(i));
    FNodes[i] = &node;
    node.size = size[i];
    node.depth = depth[i];
    if (const int up = parent[i]; up >= 0) {
      node.anc = base + up;
      const double length = tree.BLen(static_cast<int>(i));
      node.SetBlen(length < 0 ? 0.0 : length);  // a NaN reaches the setter, which refuses it
      if (FIsSE) {
        const double se = tree.SE(static_cast<int>(i));
        node.SetVb(se * se);
      }
    }
    if (i < static_cast<std::size_t>(n)) {
      node.isOutgroup = tree.IsOutgroupMember(static_cast<int>(i));
      continue;
    }
    const int k = static_cast<int>(i) - n;
    node.SetDataCoverage(tree.DataCoverage(k));
    node.des1 = base + internal[static_cast<std::size_t>(k)].des1;
    node.des2 = base + internal[static_cast<std::size_t>(k)].des2;
    if (OnProgress && k % 50 == 0 && n > 2) OnProgress(static_cast<int>(k * 100.0 / (n - 2)));
  }
  // Validate made sure the root is the last node and the only one without a parent.
  FRoot = FNodes.back();
  // The two root branches are one branch of the unrooted tree: its length goes to the second
  // child, its variance to the first.
  TRelTimeTreeNode* a = FRoot->des1;
  TRelTimeTreeNode* b = FRoot->des2;
  b->SetBlen(a->blen() + b->blen());
  a->SetBlen(0);
  a->SetVb(a->vb() + b->vb());
  b->SetVb(0);
  // The flags are clear on new nodes; re-rooting brings the sizes and depths up to date itself.
  RerootOnOutgroup();
}

// The walk runs on the child indices (node index = storage position), read from the nodes in one
// pass in order; the nodes are written in a second one.
void TReltimeComputer::UpdateSizesAndDepths() {
  if (FRoot == nullptr) return;
  const std::size_t count = FNodes.size();
  const TRelTimeTreeNode* base = FStorage.data();
  auto& child = FChildScratch;
  child.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const TRelTimeTreeNode* node = FNodes[i];
    const bool leaf = node->IsLeaf();
    child[2 * i] = leaf ? -1 : static_cast<int>(node->des1 - base);
    child[2 * i + 1] = leaf ? -1 : static_cast<int>(node->des2 - base);
  }
  auto& order = FIndexOrder;
  order.clear();
  auto& stack = FIndexStack;
  stack.assign(1, static_cast<int>(FRoot - base));
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (child[2 * static_cast<std::size_t>(v)] >= 0) {
      stack.push_back(child[2 * static_cast<std::size_t>(v) + 1]);
      stack.push_back(child[2 * static_cast<std::size_t>(v)]);
    }
  }
  auto& size = FSizeScratch;
  auto& depth = FDepthScratch;
  size.assign(count, 0);
  depth.assign(count, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::size_t v = static_cast<std::size_t>(*it);
    const int c1 = child[2 * v], c2 = child[2 * v + 1];
    if (c1 < 0) {
      size[v] = 1;
      depth[v] = 0;
    } else {
      size[v] = size[static_cast<std::size_t>(c1)] + size[static_cast<std::size_t>(c2)];
      depth[v] = 1 + std::max(depth[static_cast<std::size_t>(c1)], depth[static_cast<std::size_t>(c2)]);
    }
  }
  // Nodes off the root's tree keep their values, as the walk never reached them.
  std::vector<std::uint8_t>& reached = FReachedScratch;
  reached.assign(count, 0);
  for (const int v : order) reached[static_cast<std::size_t>(v)] = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (!reached[i]) continue;
    FStorage[i].size = size[i];
    FStorage[i].depth = depth[i];
  }
}

void TReltimeComputer::RootOnOutgroup() {
  if (FRoot == nullptr || FRoot->IsLeaf()) return;
  for (TRelTimeTreeNode* node : FNodes) node->flag = false;
  RerootOnOutgroup();
}

void TReltimeComputer::RerootOnOutgroup() {
  if (FRoot == nullptr || FRoot->IsLeaf()) return;
  for (int i = 0; i < FNoOfOtus; ++i) {
    TRelTimeTreeNode* node = FNodes[static_cast<std::size_t>(i)];
    if (!node->isOutgroup) continue;
    node->flag = true;
    for (TRelTimeTreeNode* up = node->anc; up != nullptr && !up->flag; up = up->anc) up->flag = true;
  }

  TRelTimeTreeNode* p = nullptr;
  if (!FRoot->flag) {
    p = FRoot;
  } else if (FRoot->des1->flag && FRoot->des2->flag) {
    // Outgroup taxa on both sides: the largest outgroup-free clade, first found wins ties. The
    // sizes must be current for the comparison.
    UpdateSizesAndDepths();
    int best = 0;
    std::vector<TRelTimeTreeNode*> stack{FRoot};
    while (!stack.empty()) {
      TRelTimeTreeNode* node = stack.back();
      stack.pop_back();
      if (!node->flag) {
        if (!node->IsLeaf() ? node->size > best : p == nullptr) {
          p = node;
          best = node->size;
        }
        continue;
      }
      if (!node->IsLeaf()) {
        stack.push_back(node->des2);
        stack.push_back(node->des1);
      }
    }
    if (p == nullptr) p = FRoot;  // every taxon is an outgroup taxon
  } else {
    // The most recent common ancestor of the outgroup taxa on the flagged side.
    p = FRoot->des1->flag ? FRoot->des1 : FRoot->des2;
    while (!p->IsLeaf() && p->des1->flag != p->des2->flag) p = p->des1->flag ? p->des1 : p->des2;
  }

  if (p == FRoot || p == FRoot->des2) return;
  if (p == FRoot->des1) {
    std::swap(FRoot->des1, FRoot->des2);
    MergeRootBranchIntoFirst(FRoot);
    return;
  }

  // Reverse the path from P up to the root; each node on it takes the branch below it.
  const TBranch rootBranch{FRoot->des1->blen() + FRoot->des2->blen(), FRoot->des1->vb() + FRoot->des2->vb(),
                           FRoot->des1->branchMark && FRoot->des2->branchMark};
  TRelTimeTreeNode* const l = p->anc;
  const TBranch pBranch = TakeBranch(p);
  TBranch carried = pBranch;
  TRelTimeTreeNode* q = p;
  TRelTimeTreeNode* e = p->anc;
  while (e != FRoot) {
    TRelTimeTreeNode* const oldParent = e->anc;
    const TBranch own = TakeBranch(e);
    PutBranch(e, carried);
    carried = own;
    e->anc = q;
    ReplaceChild(e, q, oldParent);
    q = e;
    e = oldParent;
  }
  TRelTimeTreeNode* const other = OtherChild(FRoot, q);
  other->anc = q;
  PutBranch(other, rootBranch);
  ReplaceChild(q, FRoot, other);
  l->anc = FRoot;
  PutBranch(l, pBranch);
  p->anc = FRoot;
  p->SetBlen(0);
  p->SetVb(0);
  if (p->flag) {
    FRoot->des1 = l;
    FRoot->des2 = p;
  } else {
    FRoot->des1 = p;
    FRoot->des2 = l;
  }
  MergeRootBranchIntoFirst(FRoot);
  UpdateSizesAndDepths();
}

void TReltimeComputer::ScaleSubtreeHeights(TRelTimeTreeNode* c, double x) {
  auto& stack = FShiftStack;
  stack.assign(1, {c, x});
  while (!stack.empty()) {
    auto [node, dx] = stack.back();
    stack.pop_back();
    const double t = node->anc->height() - dx - node->h0();
    if (t < kEpsilon) continue;
    const double step = dx * (node->height() - node->h0()) / t;
    node->SetHeight(node->height() + step);
    if (node->blen() < kEpsilon) {
      node->SetRate(node->anc->rate());
    } else {
      const double s = node->anc->height() - node->height();
      node->SetRate(s < kEpsilon ? 0.0 : node->blen() / s);
    }
    if (!node->IsLeaf()) {
      stack.emplace_back(node->des2, step);
      stack.emplace_back(node->des1, step);
    }
  }
}

// Post-order over Start's subtree: each node's height from its two paths (the larger root of
// (height - a1)(height - a2) = h g, or the longer path over the rate-ratio bound), then the two
// subtrees are stretched to meet it, node by node (tip offsets make the stretch differ by node).
// Without offsets PassHeights gets the same heights in linear time.
void TReltimeComputer::ComputeHeightsDirect(TRelTimeTreeNode* start) {
  PreOrder(start, FPassOrder);
  for (auto it = FPassOrder.rbegin(); it != FPassOrder.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) {
      node->SetHeight(node->h0());
      continue;
    }
    TRelTimeTreeNode* c1 = node->des1;
    TRelTimeTreeNode* c2 = node->des2;
    const double h = c1->blen() + c1->height() - c1->h0();
    const double g = c2->blen() + c2->height() - c2->h0();
    double height;
    if (h > kEpsilon && g > kEpsilon && std::max(h, g) / std::min(h, g) < FMaxRateRatio) {
      const double a1 = c1->h0();
      const double a2 = c2->h0();
      const double d = std::fabs(a2 - a1);
      height = (std::sqrt(d * d + 4 * h * g) + d) * 0.5 + std::min(a1, a2);
    } else {
      height = std::max(h, g) / FMaxRateRatio;
      c1->flag = true;
    }
    node->SetHeight(height);
    node->hLow = h;
    node->hHigh = g;
    ScaleSubtreeHeights(c1, height - h - c1->h0());
    ScaleSubtreeHeights(c2, height - g - c2->h0());
  }
}

void TReltimeComputer::ComputeLineageRates(TRelTimeTreeNode* node) {
  PreOrder(node, FOrder);
  for (TRelTimeTreeNode* v : FOrder) {
    const TRelTimeTreeNode* parent = v->anc;
    const double s = parent->height() - v->height();
    if (v->blen() < kEpsilon || s < kEpsilon || v->flag)
      v->SetRate(parent->rate());
    else
      v->SetRate(v->blen() / s);
  }
}

void TReltimeComputer::HeightVariance(TRelTimeTreeNode* node) {
  const auto part = [](const TRelTimeTreeNode* c) {
    if (c->rate() >= kEpsilon && c->blen() >= kEpsilon) return (c->vb() + c->vr()) / (c->rate() * c->rate());
    return 0.0;
  };
  node->SetVh1(part(node->des1) + node->des1->Vh());
  node->SetVh2(part(node->des2) + node->des2->Vh());
  node->SetVh((node->vh1() + node->vh2()) * 0.25);
}

// The variance a node's height inherits from above, scaled by how far below its parent it sits.
void TReltimeComputer::AncestralVariances(TRelTimeTreeNode* start) {
  std::vector<TRelTimeTreeNode*> stack;
  if (!start->IsLeaf()) {
    stack.push_back(start->des2);
    stack.push_back(start->des1);
  }
  while (!stack.empty()) {
    TRelTimeTreeNode* node = stack.back();
    stack.pop_back();
    if (node->IsLeaf() || node->flag || node->height() - node->ha0() < kEpsilon) continue;
    const TRelTimeTreeNode* a = node->anc;
    const double ratio = std::min(1.0, (node->height() - node->ha0()) / (a->height() - node->ha0()));
    const double f = ratio * ratio;
    node->SetVh0(f * (a->vh0() + (node == a->des1 ? a->vh2() : a->vh1()) * 0.25));
    stack.push_back(node->des2);
    stack.push_back(node->des1);
  }
}

void TReltimeComputer::ScaleVariancesBelow(TRelTimeTreeNode* capped) {
  const double top = capped->height();
  std::vector<TRelTimeTreeNode*> stack{capped->des2, capped->des1};
  while (!stack.empty()) {
    TRelTimeTreeNode* node = stack.back();
    stack.pop_back();
    const TRelTimeTreeNode* a = node->anc;
    if (node->IsLeaf() || node->flag || a->height() - node->ha0() < kEpsilon) continue;
    const double r1 = std::min(1.0, (top - node->height()) / (top - node->ha0()));
    const double r2 = std::min(1.0, (node->height() - node->ha0()) / (a->height() - node->ha0()));
    const double f1 = r1 * r1;
    node->SetVh0(r2 * r2 * (a->vh0() + (node == a->des1 ? a->vh2() : a->vh1()) * 0.25));
    node->SetVh(node->Vh() * f1);
    node->SetVh1(node->vh1() * f1);
    node->SetVh2(node->vh2() * f1);
    stack.push_back(node->des2);
    stack.push_back(node->des1);
  }
}

void TReltimeComputer::ComputeVariances() {
  TRelTimeTreeNode* const r = FRoot->des1;
  PreOrder(r, FPassOrder);
  const std::vector<TRelTimeTreeNode*>& order = FPassOrder;
  for (TRelTimeTreeNode* node : FNodes) {
    if (!node->IsLeaf()) node->flag = false;
    node->SetVr(0);
  }
  const double norm = r->rate();
  if (norm != 1.0)
    for (TRelTimeTreeNode* node : order) {
      node->SetRate(node->rate() / norm);
      node->SetHeight(node->height() * norm);
    }
  double k = 0;
  r->SetVh0(0);
  FRoot->SetVh0(0);

  const auto heightAndAncestral = [&] {
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (!(*it)->IsLeaf()) HeightVariance(*it);
    AncestralVariances(r);
  };
  heightAndAncestral();

  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) continue;
    node->SetVr(0);
    if (node->height() - node->h0() > kEpsilon) {
      const double h2 = node->height() * node->height();
      node->des1->SetVr((node->vh0() + node->vh2()) / h2 * 0.25 + node->vh1() / h2);
      node->des2->SetVr((node->vh0() + node->vh1()) / h2 * 0.25 + node->vh2() / h2);
    }
  }

  TRateSums sums;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) continue;
    const TRelTimeTreeNode* c1 = node->des1;
    const TRelTimeTreeNode* c2 = node->des2;
    if (c1->blen() > kEpsilon && c2->blen() > kEpsilon && c1->rate() < 10 && c2->rate() < 10)
      for (const TRelTimeTreeNode* c : {c1, c2}) sums.Add(c->vr(), c->rate());
  }
  if (sums.Count > 0) {
    const bool component = sums.Component(k);
    for (TRelTimeTreeNode* node : order) node->SetVr(component ? k * node->blen() * node->blen() : 0.0);
  }
  heightAndAncestral();

  // Calibrated nodes: the variance may not exceed what the calibration interval allows.
  bool anyCapped = false;
  for (TRelTimeTreeNode* node : order) {
    if (node->IsLeaf() || !node->calibrated) continue;
    const double v = node->Vh() + node->vh0();
    const double width = node->maxh() - node->minh();
    const double t = width * width / (FZValue * FZValue) * 0.25;
    if (t < v) {
      const double f = t / v;
      node->SetVh(node->Vh() * f);
      node->SetVh0(node->vh0() * f);
      node->SetVh1(node->vh1() * f);
      node->SetVh2(node->vh2() * f);
      node->flag = true;
      anyCapped = true;
    }
  }
  if (anyCapped) {
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      TRelTimeTreeNode* node = *it;
      if (node->IsLeaf()) continue;
      if (!node->flag) {
        HeightVariance(node);
        continue;
      }
      // A capped node keeps its own capped values; its subtree shrinks to fit below it.
      ScaleVariancesBelow(node);
    }
    AncestralVariances(r);
  }

  for (TRelTimeTreeNode* node : order)
    if (!node->IsLeaf() && node != r) node->SetVh(node->Vh() + node->vh0());
  if (!r->flag && !r->IsLeaf()) {
    const TRelTimeTreeNode* c1 = r->des1;
    const TRelTimeTreeNode* c2 = r->des2;
    const double sb = c1->blen() + c2->blen();
    const double sv = std::sqrt(c1->vb()) + std::sqrt(c2->vb());
    r->SetVh((c1->Vh() + c2->Vh() + k * sb * sb + sv * sv) * 0.25);
  }
}

void TReltimeComputer::WriteTopology(TTreeData& tree) const {
  auto internal = tree.NodeArray();
  for (int k = 0; k < FNoOfOtus - 1; ++k) {
    const TRelTimeTreeNode* node = FNodes[static_cast<std::size_t>(FNoOfOtus + k)];
    internal[static_cast<std::size_t>(k)] = {node->des1->NodeId, node->des2->NodeId};
  }
}

// FTreeData holds the nodes' topology (node ids are node indices); Heights and SEs by index.
std::unique_ptr<TTreeData> TReltimeComputer::ResultTree(const std::vector<double>& heights,
                                                        const std::vector<double>& ses) {
  auto result = std::make_unique<TTreeData>(FNoOfOtus, true, true, false);
  const auto topology = std::as_const(*FTreeData).NodeArray();
  std::copy(topology.begin(), topology.end(), result->NodeArray().begin());
  for (int i = 0; i < FNoOfOtus; ++i) result->SetIsOutgroupMember(i, FTreeData->IsOutgroupMember(i));
  for (int k = 0; k < FNoOfOtus - 1; ++k) {
    result->SetDataCoverage(k, FTreeData->DataCoverage(k));
    const double top = heights[static_cast<std::size_t>(FNoOfOtus + k)];
    for (const int child : {topology[static_cast<std::size_t>(k)].des1, topology[static_cast<std::size_t>(k)].des2}) {
      result->SetBLen(child, top - heights[static_cast<std::size_t>(child)]);
      result->SetSE(child, ses[static_cast<std::size_t>(child)]);
    }
  }
  return result;
}

// The fields the height, rate and variance passes of ComputeNodeHeights read and write, one
// array each by position in the pre-order of the ingroup's top node (position 0), so a pass
// streams a few compact arrays instead of whole nodes; the nodes receive the results once at
// the end. A first child always sits right after its parent.
struct TReltimeComputer::TPassArrays {
  // Large arrays on huge pages, as the nodes; GatherPassArrays writes every position the passes
  // read, so a resize leaves them unset.
  TScratchArray<int> Parent, Child2, NodeId;
  TScratchArray<std::uint8_t> Leaf, Flag;
  TScratchArray<double> Blen, H0, Height, HLow, HHigh, Rate, Vb, Vr, Vh, Vh0, Vh1, Vh2, Ha0, Pending;
  // A node and its parent's position (-1: none), or -2 - that position for a second child.
  std::vector<std::pair<TRelTimeTreeNode*, int>> Stack;
  std::vector<int> PositionStack, PositionOf;
  // By node index, for the result tree.
  std::vector<double> HeightAt, SeAt;

  void Resize(std::size_t n) {
    for (auto* v : {&Parent, &Child2, &NodeId}) v->resize(n);
    for (auto* v : {&Leaf, &Flag}) v->resize(n);
    for (auto* v : {&Blen, &H0, &Height, &HLow, &HHigh, &Rate, &Vb, &Vr, &Vh, &Vh0, &Vh1, &Vh2, &Ha0, &Pending})
      v->resize(n);
  }
  // The node's own setter refuses the same values with the same message.
  void Check(double value, std::size_t p, const char* name) const {
    if (!std::isfinite(value)) [[unlikely]]
      Refuse(p, name);
  }
  [[noreturn]] void Refuse(std::size_t p, const char* name) const {
    if (std::strcmp(name, "rate") == 0)
      throw EOrvaError("rate for node " + std::to_string(NodeId[p]) +
                       " is not a valid number (probably division by zero)");
    throw EOrvaError(std::string(name) + " for node " + std::to_string(NodeId[p]) +
                     " is not a valid value (probably division by zero)");
  }
};

// The pre-order of Start (des1 before des2) into FPassOrder and the pass arrays.
void TReltimeComputer::GatherPassArrays(TRelTimeTreeNode* start) {
  if (!FPass) FPass = std::make_unique<TPassArrays>();
  TPassArrays& w = *FPass;
  w.Resize(FNodes.size());
  FPassOrder.clear();
  auto& stack = w.Stack;
  stack.assign(1, {start, -1});
  while (!stack.empty()) {
    const auto [node, entry] = stack.back();
    stack.pop_back();
    const std::size_t p = FPassOrder.size();
    FPassOrder.push_back(node);
    // The parent's second child is known from the stack, not from the parent node again.
    const int parent = entry <= -2 ? -2 - entry : entry;
    w.Parent[p] = parent;
    if (entry <= -2) w.Child2[static_cast<std::size_t>(parent)] = static_cast<int>(p);
    w.NodeId[p] = node->NodeId;
    w.Leaf[p] = node->IsLeaf();
    w.Flag[p] = node->flag;
    w.Child2[p] = -1;
    w.Blen[p] = node->blen();
    w.H0[p] = node->h0();
    w.Height[p] = node->height();
    w.HLow[p] = node->hLow;
    w.HHigh[p] = node->hHigh;
    w.Rate[p] = node->rate();
    w.Vb[p] = node->vb();
    w.Vr[p] = node->vr();
    w.Vh[p] = node->Vh();
    w.Vh0[p] = node->vh0();
    w.Vh1[p] = node->vh1();
    w.Vh2[p] = node->vh2();
    w.Ha0[p] = node->ha0();
    if (!node->IsLeaf()) {
      stack.emplace_back(node->des2, -2 - static_cast<int>(p));
      stack.emplace_back(node->des1, static_cast<int>(p));
    }
  }
}

// The heights without tip offsets, on the arrays: the stretch of a subtree is then one factor on
// all its heights, so it is kept pending at the subtree's top and settled in one pass down (rates
// are left to the rate pass, which sets every one of them from the final heights).
void TReltimeComputer::PassHeights() {
  TPassArrays& w = *FPass;
  const std::size_t count = FPassOrder.size();
  std::fill_n(w.Pending.begin(), count, 1.0);
  for (std::size_t p = count; p-- > 0;) {
    if (w.Leaf[p]) {
      w.Height[p] = w.H0[p];
      continue;
    }
    const std::size_t c1 = p + 1, c2 = static_cast<std::size_t>(w.Child2[p]);
    const double h = w.Blen[c1] + w.Height[c1] - w.H0[c1];
    const double g = w.Blen[c2] + w.Height[c2] - w.H0[c2];
    double height;
    if (h > kEpsilon && g > kEpsilon && std::max(h, g) / std::min(h, g) < FMaxRateRatio) {
      const double a1 = w.H0[c1];
      const double a2 = w.H0[c2];
      const double d = std::fabs(a2 - a1);
      height = (std::sqrt(d * d + 4 * h * g) + d) * 0.5 + std::min(a1, a2);
    } else {
      height = std::max(h, g) / FMaxRateRatio;
      w.Flag[c1] = true;
    }
    w.Check(height, p, "height");
    w.Height[p] = height;
    w.HLow[p] = h;
    w.HHigh[p] = g;
    const double x1 = height - h - w.H0[c1];
    const double x2 = height - g - w.H0[c2];
    for (auto [c, x] : {std::pair{c1, x1}, std::pair{c2, x2}}) {
      const double t = height - x;
      if (t < kEpsilon) continue;
      const double old = w.Height[c];
      const double step = x * old / t;
      w.Check(old + step, c, "height");
      w.Height[c] = old + step;
      if (!w.Leaf[c] && old >= kEpsilon) w.Pending[c] *= (old + step) / old;
    }
  }
  for (std::size_t p = 0; p < count; ++p) {
    const double factor = w.Pending[p];
    if (w.Leaf[p] || factor == 1.0) continue;
    for (const std::size_t c : {p + 1, static_cast<std::size_t>(w.Child2[p])}) {
      w.Check(w.Height[c] * factor, c, "height");
      w.Height[c] *= factor;
      if (!w.Leaf[c]) w.Pending[c] *= factor;
    }
  }
}

// ComputeLineageRates below position 0, after the heights.
void TReltimeComputer::PassRates() {
  TPassArrays& w = *FPass;
  for (std::size_t p = 1; p < FPassOrder.size(); ++p) {
    const std::size_t parent = static_cast<std::size_t>(w.Parent[p]);
    const double s = w.Height[parent] - w.Height[p];
    const double rate = w.Blen[p] < kEpsilon || s < kEpsilon || w.Flag[p] ? w.Rate[parent] : w.Blen[p] / s;
    w.Check(rate, p, "rate");
    w.Rate[p] = rate;
  }
}

// HeightVariance at every internal position (children first), then AncestralVariances.
void TReltimeComputer::PassHeightAndAncestralVariances() {
  TPassArrays& w = *FPass;
  const std::size_t count = FPassOrder.size();
  const auto part = [&w](std::size_t c) {
    if (w.Rate[c] >= kEpsilon && w.Blen[c] >= kEpsilon) return (w.Vb[c] + w.Vr[c]) / (w.Rate[c] * w.Rate[c]);
    return 0.0;
  };
  for (std::size_t p = count; p-- > 0;) {
    if (w.Leaf[p]) continue;
    const std::size_t c1 = p + 1, c2 = static_cast<std::size_t>(w.Child2[p]);
    const double v1 = part(c1) + w.Vh[c1];
    w.Check(v1, p, "vh1");
    const double v2 = part(c2) + w.Vh[c2];
    w.Check(v2, p, "vh2");
    w.Vh1[p] = v1;
    w.Vh2[p] = v2;
    w.Check((v1 + v2) * 0.25, p, "Vh");
    w.Vh[p] = (v1 + v2) * 0.25;
  }
  auto& stack = w.PositionStack;
  stack.clear();
  if (!w.Leaf[0]) {
    stack.push_back(w.Child2[0]);
    stack.push_back(1);
  }
  while (!stack.empty()) {
    const std::size_t p = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    if (w.Leaf[p] || w.Flag[p] || w.Height[p] - w.Ha0[p] < kEpsilon) continue;
    const std::size_t a = static_cast<std::size_t>(w.Parent[p]);
    const double ratio = std::min(1.0, (w.Height[p] - w.Ha0[p]) / (w.Height[a] - w.Ha0[p]));
    const double f = ratio * ratio;
    const double v = f * (w.Vh0[a] + (p == a + 1 ? w.Vh2[a] : w.Vh1[a]) * 0.25);
    w.Check(v, p, "vh0");
    w.Vh0[p] = v;
    stack.push_back(w.Child2[p]);
    stack.push_back(static_cast<int>(p + 1));
  }
}

// ComputeVariances without calibrated nodes and below the top node, on the arrays; returns the
// rate variance factor.
double TReltimeComputer::PassVariances() {
  TPassArrays& w = *FPass;
  const std::size_t count = FPassOrder.size();
  // The caller reset every node: internal nodes unflagged, no rate variances yet.
  for (std::size_t p = 0; p < count; ++p) {
    w.Flag[p] = w.Leaf[p];
    w.Vr[p] = 0;
  }
  const double norm = w.Rate[0];
  if (norm != 1.0)
    for (std::size_t p = 0; p < count; ++p) {
      w.Check(w.Rate[p] / norm, p, "rate");
      w.Rate[p] /= norm;
      w.Check(w.Height[p] * norm, p, "height");
      w.Height[p] *= norm;
    }
  double k = 0;
  w.Vh0[0] = 0;
  PassHeightAndAncestralVariances();

  // Each parent sets its children's rate variances; the sums read them right after.
  TRateSums sums;
  for (std::size_t p = count; p-- > 0;) {
    if (w.Leaf[p]) continue;
    const std::size_t c1 = p + 1, c2 = static_cast<std::size_t>(w.Child2[p]);
    w.Vr[p] = 0;
    if (w.Height[p] - w.H0[p] > kEpsilon) {
      const double h2 = w.Height[p] * w.Height[p];
      const double v1 = (w.Vh0[p] + w.Vh2[p]) / h2 * 0.25 + w.Vh1[p] / h2;
      w.Check(v1, c1, "vr");
      w.Vr[c1] = v1;
      const double v2 = (w.Vh0[p] + w.Vh1[p]) / h2 * 0.25 + w.Vh2[p] / h2;
      w.Check(v2, c2, "vr");
      w.Vr[c2] = v2;
    }
    if (w.Blen[c1] > kEpsilon && w.Blen[c2] > kEpsilon && w.Rate[c1] < 10 && w.Rate[c2] < 10)
      for (const std::size_t c : {c1, c2}) sums.Add(w.Vr[c], w.Rate[c]);
  }
  if (sums.Count > 0) {
    const bool component = sums.Component(k);
    for (std::size_t p = 0; p < count; ++p) {
      const double vr = component ? k * w.Blen[p] * w.Blen[p] : 0.0;
      w.Check(vr, p, "vr");
      w.Vr[p] = vr;
    }
  }
  PassHeightAndAncestralVariances();
  for (std::size_t p = 1; p < count; ++p)
    if (!w.Leaf[p]) {
      w.Check(w.Vh[p] + w.Vh0[p], p, "Vh");
      w.Vh[p] += w.Vh0[p];
    }
  return k;
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeNodeHeights() {
  if (!NodeHeights()) return nullptr;
  try {
    return ResultTree(FPass->HeightAt, FPass->SeAt);
  } catch (const std::exception& e) {
    FLog.push_back(std::string("Error when computing node heights: ") + e.what());
    return nullptr;
  }
}

bool TReltimeComputer::NodeHeights() {
  try {
    // One pass over the nodes: the computer's tree follows the re-rooted node array, so both
    // always agree (as WriteTopology writes it: a node's id is its index, so the children's ids
    // come from their places without a visit; should an id differ, WriteTopology runs after);
    // lengths into the tree, marks and rates reset, tip offsets found.
    const bool blens = FTreeData->isBLen();
    bool offsets = false;
    bool idsAreIndices = true;
    const auto topology = FTreeData->NodeArray();
    const TRelTimeTreeNode* const base = FStorage.data();
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
      TRelTimeTreeNode* node = FNodes[i];
      idsAreIndices = idsAreIndices && node == base + i && node->NodeId == static_cast<int>(i);
      if (i >= static_cast<std::size_t>(FNoOfOtus))
        topology[i - static_cast<std::size_t>(FNoOfOtus)] = {static_cast<int>(node->des1 - base),
                                                             static_cast<int>(node->des2 - base)};
      if (blens && node->anc != nullptr) FTreeData->SetBLen(node->NodeId, node->blen());
      node->flag = false;
      node->SetRate(1.0);
      offsets = offsets || node->h0() != 0;
    }
    if (!idsAreIndices) WriteTopology(*FTreeData);
    TRelTimeTreeNode* const a = FRoot->des1;
    TRelTimeTreeNode* const b = FRoot->des2;
    if (a->IsLeaf()) throw EOrvaError("the ingroup needs at least two taxa");
    // The topology stays as it is from here on: the passes run on arrays in the pre-order of A
    // (A, then A's first subtree, then its second), and the nodes take the results at the end.
    if (UseDirectHeightPass || offsets) {
      // The subtree stretches of the direct pass walk the nodes themselves.
      ComputeHeightsDirect(a);
    }
    GatherPassArrays(a);
    TPassArrays& w = *FPass;
    const std::size_t count = FPassOrder.size();
    if (!UseDirectHeightPass && !offsets) PassHeights();
    w.Rate[0] = 1.0;
    PassRates();

    // The root on the root branch so both sides meet at one height where they can.
    const double ha = w.Height[0];
    const double s = a->blen() + b->blen();
    const double h = (ha + b->height() + s) * 0.5;
    if (s >= std::fabs(ha - b->height())) {
      a->SetBlen(h - ha);
      b->SetBlen(h - b->height());
      FRoot->SetHeight(h);
    } else if (ha > b->height()) {
      a->SetBlen(0);
      b->SetBlen(s);
      FRoot->SetHeight(ha);
    } else {
      a->SetBlen(s);
      b->SetBlen(0);
      FRoot->SetHeight(s + ha);
    }
    w.Blen[0] = a->blen();

    // No calibrations here; the nodes are unmarked and their rate variances reset in the last
    // pass below (the variance passes read the arrays only).
    FRoot->SetVh0(0);
    const double k = PassVariances();
    if (!a->IsLeaf()) {
      const std::size_t c1 = 1, c2 = static_cast<std::size_t>(w.Child2[0]);
      const double sb = w.Blen[c1] + w.Blen[c2];
      const double sv = std::sqrt(w.Vb[c1]) + std::sqrt(w.Vb[c2]);
      const double vh = (w.Vh[c1] + w.Vh[c2] + k * sb * sb + sv * sv) * 0.25;
      w.Check(vh, 0, "Vh");
      w.Vh[0] = vh;
    }
    // The results into the nodes, in node order: the ingroup's from the arrays, then the
    // intervals of every internal node.
    auto& position = w.PositionOf;
    position.assign(FNodes.size(), -1);
    w.HeightAt.resize(FNodes.size());
    w.SeAt.resize(FNodes.size());
    for (std::size_t p = 0; p < count; ++p) position[static_cast<std::size_t>(w.NodeId[p])] = static_cast<int>(p);
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
      TRelTimeTreeNode* node = FNodes[i];
      node->calibrated = false;
      node->flag = node->IsLeaf();
      const int at = position[i];
      if (at < 0) {
        node->SetVr(0);
      } else {
        const std::size_t p = static_cast<std::size_t>(at);
        node->SetHeight(w.Height[p]);
        node->SetRate(w.Rate[p]);
        node->SetVr(w.Vr[p]);
        node->SetVh(w.Vh[p]);
        node->SetVh0(w.Vh0[p]);
        if (!w.Leaf[p]) {
          node->hLow = w.HLow[p];
          node->hHigh = w.HHigh[p];
          node->SetVh1(w.Vh1[p]);
          node->SetVh2(w.Vh2[p]);
        }
      }
      w.HeightAt[i] = node->height();
      w.SeAt[i] = std::sqrt(node->Vh());
      if (node->IsLeaf()) continue;
      const double spread = FZValue * std::sqrt(node->Vh());
      node->SetMaxh(node->height() + spread);
      node->SetMinh(std::max(0.0, node->height() - spread));
    }
    return true;
  } catch (const std::exception& e) {
    FLog.push_back(std::string("Error when computing node heights: ") + e.what());
    return false;
  }
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLens(const TTreeData& treeData, double maxRateRatio) {
  std::unique_ptr<TTreeData> result;
  RelTimeBLens(treeData, maxRateRatio, &result);
  return result;
}

bool TReltimeComputer::RelTimeBLens(const TTreeData& treeData, double maxRateRatio,
                                    std::unique_ptr<TTreeData>* result) {
  FLatestSampleTime = 0;
  FMaxRateRatio = maxRateRatio;
  try {
    // The previous tree's arrays serve again for a tree of as many taxa (Assign copies it all).
    if (!FTreeData || FTreeData->NoOfOTUs() != treeData.NoOfOTUs())
      FTreeData = std::make_unique<TTreeData>(treeData.NoOfOTUs(), true, false, false);
    FTreeData->Assign(treeData);
    FTreeData->SetisBLen(true);
    InitNodes(*FTreeData);
    bool done;
    if (result != nullptr) {
      *result = ComputeNodeHeights();
      done = *result != nullptr;
    } else {
      done = NodeHeights();
    }
    FIsSampleTimes = false;
    return done;
  } catch (const std::exception& e) {
    FLog.push_back(std::string("Error when computing Reltime branch lengths: ") + e.what());
    return false;
  }
}

}  // namespace orva
