#include "engines/timetree/MReltimeComputer.h"

#include <algorithm>
#include <cmath>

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
  std::vector<TRelTimeTreeNode*> stack{start};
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
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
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
  std::vector<int> stack{nodes - 1};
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

void TReltimeComputer::InitNodes(const TTreeData& tree) {
  Validate(tree);
  const int n = tree.NoOfOTUs();
  FNoOfOtus = n;
  MakeNodes(2 * n - 1);
  for (TRelTimeTreeNode* node : FNodes) node->size = 1;
  FIsSE = tree.isSE();
  const auto internal = tree.NodeArray();
  for (int k = 0; k < n - 1; ++k) {
    TRelTimeTreeNode* node = FNodes[static_cast<std::size_t>(n + k)];
    node->SetDataCoverage(tree.DataCoverage(k));
    node->des1 = FNodes[static_cast<std::size_t>(internal[static_cast<std::size_t>(k)].des1)];
    node->des2 = FNodes[static_cast<std::size_t>(internal[static_cast<std::size_t>(k)].des2)];
    for (TRelTimeTreeNode* child : {node->des1, node->des2}) {
      child->anc = node;
      const double length = tree.BLen(child->NodeId);
      child->SetBlen(length < 0 ? 0.0 : length);  // a NaN reaches the setter, which refuses it
      if (FIsSE) {
        const double se = tree.SE(child->NodeId);
        child->SetVb(se * se);
      }
    }
    if (OnProgress && k % 50 == 0 && n > 2) OnProgress(static_cast<int>(k * 100.0 / (n - 2)));
  }
  for (int i = 0; i < n; ++i) FNodes[static_cast<std::size_t>(i)]->isOutgroup = tree.IsOutgroupMember(i);
  FRoot = nullptr;
  for (TRelTimeTreeNode* node : FNodes)
    if (node->anc == nullptr) {
      FRoot = node;
      break;
    }
  // The two root branches are one branch of the unrooted tree: its length goes to the second
  // child, its variance to the first.
  TRelTimeTreeNode* a = FRoot->des1;
  TRelTimeTreeNode* b = FRoot->des2;
  b->SetBlen(a->blen() + b->blen());
  a->SetBlen(0);
  a->SetVb(a->vb() + b->vb());
  b->SetVb(0);
  RootOnOutgroup();
  UpdateSizesAndDepths();
}

void TReltimeComputer::UpdateSizesAndDepths() {
  PreOrder(FRoot, FOrder);
  for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
    TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) {
      node->size = 1;
      node->depth = 0;
    } else {
      node->size = node->des1->size + node->des2->size;
      node->depth = 1 + std::max(node->des1->depth, node->des2->depth);
    }
  }
}

void TReltimeComputer::RootOnOutgroup() {
  if (FRoot == nullptr || FRoot->IsLeaf()) return;
  for (TRelTimeTreeNode* node : FNodes) node->flag = false;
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
// subtrees are stretched to meet it. Without tip offsets the stretch of a subtree is one factor
// on all its heights, so it is kept pending at the subtree's top and settled in one pass down.
void TReltimeComputer::ComputeHeights(TRelTimeTreeNode* start, bool direct) {
  PreOrder(start, FOrder);
  const std::vector<TRelTimeTreeNode*> order = FOrder;
  if (!direct) FPending.assign(FNodes.size(), 1.0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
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
    const double x1 = height - h - c1->h0();
    const double x2 = height - g - c2->h0();
    if (direct) {
      ScaleSubtreeHeights(c1, x1);
      ScaleSubtreeHeights(c2, x2);
      continue;
    }
    for (auto [c, x] : {std::pair{c1, x1}, std::pair{c2, x2}}) {
      const double t = height - x;
      if (t < kEpsilon) continue;
      const double old = c->height();
      const double step = x * old / t;
      c->SetHeight(old + step);
      if (!c->IsLeaf() && old >= kEpsilon) FPending[static_cast<std::size_t>(c->NodeId)] *= (old + step) / old;
    }
  }
  if (direct) return;
  // Rates are left to the rate pass, which sets every one of them from the final heights.
  for (TRelTimeTreeNode* node : order) {
    const double factor = FPending[static_cast<std::size_t>(node->NodeId)];
    if (node->IsLeaf() || factor == 1.0) continue;
    for (TRelTimeTreeNode* child : {node->des1, node->des2}) {
      child->SetHeight(child->height() * factor);
      if (!child->IsLeaf()) FPending[static_cast<std::size_t>(child->NodeId)] *= factor;
    }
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
  PreOrder(r, FOrder);
  const std::vector<TRelTimeTreeNode*> order = FOrder;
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

  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TRelTimeTreeNode* node = *it;
    if (node->IsLeaf()) continue;
    const TRelTimeTreeNode* c1 = node->des1;
    const TRelTimeTreeNode* c2 = node->des2;
    if (c1->blen() > kEpsilon && c2->blen() > kEpsilon && c1->rate() < 10 && c2->rate() < 10)
      for (const TRelTimeTreeNode* c : {c1, c2}) {
        s1 += c->vr();
        s2 += c->rate() * c->rate();
        s3 += c->rate();
        s0 += 1;
      }
  }
  if (s0 > 0) {
    const double m = s3 / s0;
    const double v = (s2 / s0 - m * m) / (m * m);
    const double e = s1 / s0;
    if (v > e) k = v - e;
    for (TRelTimeTreeNode* node : order) node->SetVr(v > e ? k * node->blen() * node->blen() : 0.0);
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

std::unique_ptr<TTreeData> TReltimeComputer::ResultTree() {
  auto result = std::make_unique<TTreeData>(FNoOfOtus, true, true, false);
  WriteTopology(*result);
  for (int i = 0; i < FNoOfOtus; ++i) result->SetIsOutgroupMember(i, FTreeData->IsOutgroupMember(i));
  for (int k = 0; k < FNoOfOtus - 1; ++k) result->SetDataCoverage(k, FTreeData->DataCoverage(k));
  for (const TRelTimeTreeNode* node : FNodes) {
    if (node->anc == nullptr) continue;
    result->SetBLen(node->NodeId, node->anc->height() - node->height());
    result->SetSE(node->NodeId, std::sqrt(node->Vh()));
  }
  return result;
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeNodeHeights() {
  try {
    // The computer's tree follows the re-rooted node array, so both always agree.
    WriteTopology(*FTreeData);
    if (FTreeData->isBLen())
      for (const TRelTimeTreeNode* node : FNodes)
        if (node->anc != nullptr) FTreeData->SetBLen(node->NodeId, node->blen());
    for (TRelTimeTreeNode* node : FNodes) {
      node->flag = false;
      node->SetRate(1.0);
    }
    TRelTimeTreeNode* const a = FRoot->des1;
    TRelTimeTreeNode* const b = FRoot->des2;
    if (a->IsLeaf()) throw EOrvaError("the ingroup needs at least two taxa");
    bool offsets = false;
    for (const TRelTimeTreeNode* node : FNodes) offsets = offsets || node->h0() != 0;
    ComputeHeights(a, UseDirectHeightPass || offsets);
    a->SetRate(1.0);
    ComputeLineageRates(a->des1);
    ComputeLineageRates(a->des2);

    // The root on the root branch so both sides meet at one height where they can.
    const double s = a->blen() + b->blen();
    const double h = (a->height() + b->height() + s) * 0.5;
    if (s >= std::fabs(a->height() - b->height())) {
      a->SetBlen(h - a->height());
      b->SetBlen(h - b->height());
      FRoot->SetHeight(h);
    } else if (a->height() > b->height()) {
      a->SetBlen(0);
      b->SetBlen(s);
      FRoot->SetHeight(a->height());
    } else {
      a->SetBlen(s);
      b->SetBlen(0);
      FRoot->SetHeight(s + a->height());
    }

    for (TRelTimeTreeNode* node : FNodes) {
      node->calibrated = false;
      node->flag = node->IsLeaf();
    }
    ComputeVariances();
    for (TRelTimeTreeNode* node : FNodes) {
      if (node->IsLeaf()) continue;
      const double spread = FZValue * std::sqrt(node->Vh());
      node->SetMaxh(node->height() + spread);
      node->SetMinh(std::max(0.0, node->height() - spread));
    }
    return ResultTree();
  } catch (const std::exception& e) {
    FLog.push_back(std::string("Error when computing node heights: ") + e.what());
    return nullptr;
  }
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLens(const TTreeData& treeData, double maxRateRatio) {
  FLatestSampleTime = 0;
  FMaxRateRatio = maxRateRatio;
  try {
    FTreeData = std::make_unique<TTreeData>(treeData.NoOfOTUs(), true, false, false);
    FTreeData->Assign(treeData);
    FTreeData->SetisBLen(true);
    InitNodes(*FTreeData);
    auto result = ComputeNodeHeights();
    FIsSampleTimes = false;
    return result;
  } catch (const std::exception& e) {
    FLog.push_back(std::string("Error when computing Reltime branch lengths: ") + e.what());
    return nullptr;
  }
}

}  // namespace orva
