// The clock-constrained likelihood tree: relative times from the owned relative-time computer,
// then (optionally) node heights fitted under the likelihood: Newton steps on one height at a
// time and on one factor scaling a whole subtree's heights, alternated with the model's
// parameters.
#include <algorithm>
#include <cmath>

#include "core/EOrvaError.h"
#include "engines/likelihood/MLTree.h"
#include "engines/timetree/MReltimeComputer.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

TReltimeComputer* CopyComputer(const TReltimeComputer& source) {
  auto* c = new TReltimeComputer();
  c->Assign(source);
  return c;
}

void FreeComputer(TReltimeComputer* c) { delete c; }

// The computer's refusal, as the analyser shows it.
[[noreturn]] void NoRelTimes(const TReltimeComputer& c) {
  const std::string prefix = "Error when computing Reltime branch lengths: ";
  const std::string why = c.Log().empty() ? std::string("no relative times could be computed") : c.Log().back();
  throw EOrvaError(why.rfind(prefix, 0) == 0 ? why : prefix + why);
}

}  // namespace

TReltimeComputer& TMLTree::OwnReltimeComputer() {
  if (!ReltimeComputer) ReltimeComputer.reset(new TReltimeComputer(), TForeignOps<TReltimeComputer>{FreeComputer, CopyComputer});
  return *ReltimeComputer.get();
}

void TMLTree::SetCheckTimeConstraints(bool Value) { OwnReltimeComputer().SetCheckConstraints(Value); }

void TMLTree::SetClockTrial(TMLTreeNode& X, double BLen) {
  // The stored length follows the trial so that a zero-length branch is treated alike by the
  // kernels; the caller keeps the accepted lengths itself.
  X.blen = std::max(0.0, BLen);
  Model->ComputeNodeProbMatrices(X, X.blen);
}

double TMLTree::LnLAround(TMLTreeNode& V) {
  ComputeL1(V);
  ComputeL2(V);
  if (!V.anc) return GetLogLikelihoodAtNode(V);
  TMLTreeNode& a = *V.anc;
  if (&V == a.des1) ComputeL1(a);
  else ComputeL2(a);
  return GetLogLikelihoodAtNode(a);
}

void TMLTree::OptimizeNodeHeight(TMLTreeNode& V, double& LnL, double Delta) {
  if (V.IsOTU()) return;
  TMLTreeNode* a = V.anc;
  // A node below an inner parent moves between its children and that parent: up by u, its
  // children's branches grow by u and its own shrinks by u. A child of the root moves so twice:
  // once taking the root with it (its own branch stays, the other side's grows by u), then below
  // the root as it stands. Only the sum of the root's two branches counts, and the first move
  // keeps the node from being held below a root that the likelihood would rather have lower.
  if (a && !a->anc) {
    StepNodeHeight(V, LnL, Delta, &V == a->des1 ? a->des2 : a->des1, 1.0);
    StepNodeHeight(V, LnL, Delta, &V, -1.0);
  } else {
    StepNodeHeight(V, LnL, Delta, a ? &V : nullptr, -1.0);
  }
}

void TMLTree::StepNodeHeight(TMLTreeNode& V, double& LnL, double Delta, TMLTreeNode* top, double k) {
  // Top is the third branch that moves (none at the root), K its change per unit up.
  TMLTreeNode& c1 = *V.des1;
  TMLTreeNode& c2 = *V.des2;
  TMLTreeNode* a = V.anc;
  const bool belowRoot = a && !a->anc;
  const double l0 = LnL;
  // The room the node moves in, from its higher child to its parent. The probes are a share of
  // it, and a node near one end is first moved away from it (below), so that a height close to a
  // bound is still probed on a usable scale.
  const double range = (a ? a->height : V.height) - std::max(c1.height, c2.height);
  if (range < 1e-12) return;
  const double step = 0.5 * range * Delta;
  // The accepted lengths; trials go through SetClockTrial.
  double s0 = top ? top->blen : 0, s1 = c1.blen, s2 = c2.blen;
  double b0 = s0, b1 = s1, b2 = s2;
  auto setAt = [&](double u) {
    if (top) SetClockTrial(*top, b0 + k * u);
    SetClockTrial(c1, b1 + u);
    SetClockTrial(c2, b2 + u);
  };
  auto around = [&]() {
    if (!belowRoot || top == &V) return LnLAround(V);
    ComputeL1(V);
    ComputeL2(V);
    ComputeL1(*a);
    ComputeL2(*a);
    return GetLogLikelihoodAtNode(*a);
  };
  auto store = [&]() {
    if (top) top->blen = s0;
    c1.blen = s1;
    c2.blen = s2;
    V.height = 0.5 * (c2.height + s2 + c1.height + s1);
    if (belowRoot && top != &V) a->height = V.height + V.blen;
  };
  // Move away from a branch too short for the three-point step: up unless the node's own branch
  // is the short one.
  double shift = 0;
  if (top && k < 0 && b0 < step) shift = -step;
  else if (b1 < step || b2 < step || (top && b0 < step)) shift = step;
  if (shift != 0) {
    setAt(shift);
    b0 += k * shift;
    b1 += shift;
    b2 += shift;
    LnL = around();
    if (LnL > l0) {
      s0 = b0;
      s1 = b1;
      s2 = b2;
      store();
    }
  }
  // The Newton move starts from the shifted point, but it is kept only when it beats the best
  // lengths known (the shifted ones if they won, else the ones the node came with).
  const double l1 = LnL;
  const double best = std::max(l0, l1);
  setAt(step);
  const double lp = around();
  setAt(-step);
  const double lm = around();
  const double s = lm + lp - 2 * l1;
  // The Newton move up takes at most half of any branch it shortens (and, where nothing bounds it,
  // at most the room the node had). A node that reached its parent or a child would hold the
  // other one where it is: heights whose best places are close together come near each other
  // step by step instead.
  double u = 0;
  if (s < 0) {
    u = -0.5 * step * (lp - lm) / s;
    if (top && k < 0 && u > 0.5 * b0) u = 0.5 * b0;
    if (top && k > 0 && u < -0.5 * b0) u = -0.5 * b0;
    if (u < -0.5 * b1) u = -0.5 * b1;
    if (u < -0.5 * b2) u = -0.5 * b2;
    if (u > range) u = range;
  }
  setAt(u);
  LnL = around();
  if (LnL <= best) {
    if (top) SetClockTrial(*top, s0);
    SetClockTrial(c1, s1);
    SetClockTrial(c2, s2);
    LnL = around();
  } else {
    s0 = b0 + k * u;
    s1 = b1 + u;
    s2 = b2 + u;
  }
  store();
}

void TMLTree::OptimizeRootHeight(double Delta) {
  if (!Root || Root->IsOTU()) return;
  // During the fit each side of the root holds its own branch, so the root is one height above
  // both. The likelihood sees only the sum of the two, so the sum is stepped as one length on
  // des1 (a short side would give the step no scale), and its change is then shared by both
  // branches. Going down, the root takes at most half of the room left above its higher child.
  TMLTreeNode& d1 = *Root->des1;
  TMLTreeNode& d2 = *Root->des2;
  const double old1 = d1.blen, old2 = d2.blen, oldVb = d1.vb, oldLnL = LogLikelihood;
  const double least = std::max(d1.height, d2.height);
  SetClockTrial(d1, old1 + old2);
  SetClockTrial(d2, 0);
  ComputeL2(*Root);
  const double stepped = OptimizeBLen(d1, *Model, LogLikelihood, Delta);
  const double h = std::max(least + 0.5 * std::max(0.0, Root->height - least),
                            0.5 * (d1.blen + d1.height + d2.height));
  if (stepped > oldLnL) {
    SetClockTrial(d1, h - d1.height);
    SetClockTrial(d2, h - d2.height);
    ComputeL1(*Root);
    ComputeL2(*Root);
    const double lnl = GetLogLikelihoodAtNode(*Root);
    if (lnl > oldLnL) {
      LogLikelihood = lnl;
      Root->height = h;
      return;
    }
  }
  d1.vb = oldVb;
  SetClockTrial(d1, old1);
  SetClockTrial(d2, old2);
  ComputeL1(*Root);
  ComputeL2(*Root);
  LogLikelihood = GetLogLikelihoodAtNode(*Root);
}

void TMLTree::ScaleSubtreeHeights(TMLTreeNode& V) {
  // A height step moves one node between its neighbours, so a subtree whose heights all lie too
  // high or too low comes to its place only a little per pass, each node held by the next. This
  // move scales the subtree's internal heights by one factor. It needs the leaves at height 0
  // (with sampled tips a factor would move internal nodes past them).
  if (V.IsOTU()) return;
  std::vector<TMLTreeNode*> inner, stack{&V};
  while (!stack.empty()) {
    TMLTreeNode* x = stack.back();
    stack.pop_back();
    if (x->IsOTU()) {
      if (x->height > 1e-12) return;
      continue;
    }
    inner.push_back(x);
    stack.push_back(x->des1);
    stack.push_back(x->des2);
  }
  const double h0 = V.height;
  if (h0 < 1e-12) return;
  // Pre-order gathered: the reverse is children first, as the partial likelihoods need.
  std::reverse(inner.begin(), inner.end());
  std::vector<double> old(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) old[i] = inner[i]->height;
  const double l0 = LogLikelihood;
  auto at = [&](double t) {
    const double c = std::exp(t);
    for (std::size_t i = 0; i < inner.size(); ++i) inner[i]->height = c * old[i];
    for (TMLTreeNode* x : inner) {
      for (TMLTreeNode* d : {x->des1, x->des2}) SetClockTrial(*d, x->height - d->height);
      ComputeL1(*x);
      ComputeL2(*x);
    }
    if (V.anc) SetClockTrial(V, V.anc->height - V.height);
    for (TMLTreeNode* a = V.anc; a; a = a->anc) {
      ComputeL1(*a);
      ComputeL2(*a);
    }
    return SumLogLikelihood();
  };
  // The factor keeps V below its parent: at most half the room left above it in one step.
  const double up = V.anc ? 0.5 * std::log(V.anc->height / h0) : 0.5;
  const double e = std::min(0.01, 0.5 * up);
  if (e < 1e-9) return;
  const double lp = at(e), lm = at(-e);
  const double s = lp + lm - 2 * l0;
  double t = s < 0 ? -0.5 * e * (lp - lm) / s : (lp > lm ? e : -e);
  t = std::clamp(t, -0.5, up);
  const double l = at(t);
  if (l > l0) {
    LogLikelihood = l;
    return;
  }
  at(0);
  LogLikelihood = l0;
}

int TMLTree::OptimizeHeights(bool Des2First, double Delta) {
  if (!Root || Root->IsOTU()) return 0;
  int count = 0;
  // Both sides of the root: the ingroup, whose leaves are counted, then the outgroup, whose inner
  // heights are clock heights as well. Pre-order for the root-side vectors, post-order for the
  // steps.
  for (TMLTreeNode* side : {Root->des1, Root->des2}) {
    const bool ingroup = side == Root->des1;
    std::vector<std::pair<TMLTreeNode*, bool>> stack{{side, false}};
    while (!stack.empty()) {
      auto [x, expanded] = stack.back();
      stack.pop_back();
      if (x->IsOTU()) {
        if (ingroup) ++count;
        continue;
      }
      if (!expanded) {
        ComputeL0(*x);
        stack.emplace_back(x, true);
        TMLTreeNode* first = Des2First ? x->des2 : x->des1;
        TMLTreeNode* second = Des2First ? x->des1 : x->des2;
        stack.emplace_back(second, false);
        stack.emplace_back(first, false);
        continue;
      }
      OptimizeNodeHeight(*x, LogLikelihood, Delta);
    }
  }
  return count;
}

void TMLTree::InitHeightsFromLengths() {
  for (int i = 0; i < NoOfOTUs; ++i) Node[static_cast<std::size_t>(i)]->height = 0;
  for (TMLTreeNode* x : PostOrder())
    x->height = 0.5 * (x->des2->height + x->des2->blen + x->des1->height + x->des1->blen);
}

void TMLTree::SpreadFlatHeights() {
  // A node is flat when it stands no higher than a child: the relative times leave a side of the
  // root flat (an outgroup of several taxa has every height 0), and a height step cannot move such
  // a node. Each run of flat nodes is spread evenly between the highest height below it that is
  // not flat and the parent's height above it.
  const std::size_t count = static_cast<std::size_t>(2 * NoOfOTUs - 1);
  std::vector<char> flat(count, 0);
  std::vector<double> base(count, 0);
  std::vector<int> levels(count, 0);
  const auto at = [](const TMLTreeNode* x) { return static_cast<std::size_t>(x->index); };
  for (TMLTreeNode* x : PostOrder()) {
    double below = 0;
    int chain = 0;
    for (const TMLTreeNode* c : {x->des1, x->des2}) {
      below = std::max(below, flat[at(c)] ? base[at(c)] : c->height);
      if (flat[at(c)]) chain = std::max(chain, levels[at(c)]);
    }
    base[at(x)] = below;
    levels[at(x)] = chain + 1;
    flat[at(x)] = x->anc && x->height - std::max(x->des1->height, x->des2->height) < 1e-12;
  }
  // A side of the root that reaches the root's height (the relative times put the root there when
  // the root branch is shorter than the two sides' difference) is spread below the root too: at
  // the root's height its node could not move, and the root could not go below it.
  for (TMLTreeNode* c : {Root->des1, Root->des2})
    if (!c->IsOTU() && Root->height - c->height < 1e-12) flat[at(c)] = 1;
  const auto& post = PostOrder();
  for (auto it = post.rbegin(); it != post.rend(); ++it) {
    TMLTreeNode& x = **it;
    if (!flat[at(&x)]) continue;
    const double top = x.anc->height, low = base[at(&x)];
    if (top - low < 1e-12) continue;
    const double share = static_cast<double>(levels[at(&x)]) / (levels[at(&x)] + 1);
    x.height = low + (top - low) * share;
  }
}

void TMLTree::SetLengthsFromHeights() {
  for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) {
    TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
    if (x.anc) x.blen = std::max(0.0, x.anc->height - x.height);
  }
}

namespace {

// Temp holds the likelihood tree's topology and lengths with Tree's outgroup and coverage, or Tree
// itself (which the likelihood tree then takes) when the two differ.
void PrepareClockInput(TMLTree& t, TTreeData& Tree, TTreeData& Temp) {
  t.GetTreeData(Temp);
  if (Temp.IsSameTree(Tree)) {
    for (int i = 0; i < t.NoOfOTUs; ++i) Temp.SetIsOutgroupMember(i, Tree.IsOutgroupMember(i));
    Temp.AssignDataCoverage(Tree);
  } else {
    Temp.Assign(Tree);
    t.SetTreeData(Tree);
    t.Initialize(false);
  }
  t.RootOnOutgroup();
}

// The likelihood tree takes the topology and numbering of the computer's tree, so that node i is
// the same node in both, with the lengths it was fitted with (the computer's input, rooted on the
// outgroup): the relative times live in the computer, and the fit's likelihood stays that of the
// tree held (only the root moved), which is what a stored session is checked against. It is not
// recomputed here: a caller may have weighted the sites for this computation alone.
void TakeComputerTopology(TMLTree& t, const TReltimeComputer& c) {
  if (!c.TreeData()) throw EOrvaError("The relative-time computer holds no tree.");
  t.SetTreeData(*c.TreeData());
  t.InitNodeProbs();
}

}  // namespace

void TMLTree::WriteClockTree(TTreeData& Tree, bool FromHeights) {
  const TReltimeComputer& c = *ReltimeComputer.get();
  // The root is never stepped: its height follows the one branch the likelihood sees there.
  if (FromHeights && Root && !Root->IsOTU())
    Root->height = 0.5 * (Root->des1->height + Root->des1->blen + Root->des2->height + Root->des2->blen);
  GetTreeData(Tree);
  // The refitted heights replace the relative times, so that the node table and the exports show
  // the tree written here.
  if (FromHeights) {
    std::vector<double> heights(static_cast<std::size_t>(2 * NoOfOTUs - 1), 0);
    for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) heights[static_cast<std::size_t>(i)] = Node[static_cast<std::size_t>(i)]->height;
    ReltimeComputer.get()->SetFittedHeights(heights);
  }
  for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) {
    const TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
    if (!x.anc) continue;
    const TRelTimeTreeNode* r = c.GetNode(i);
    if (FromHeights) {
      Tree.SetBLen(i, std::max(0.0, x.anc->height - x.height));
    } else if (r && r->anc) {
      Tree.SetBLen(i, r->anc->height() - r->height());
    }
    if (r) Tree.SetSE(i, std::sqrt(std::fabs(r->Vh())));
  }
  for (int i = 0; i < NoOfOTUs - 1; ++i)
    if (const TRelTimeTreeNode* r = c.GetNode(NoOfOTUs + i)) Tree.SetDataCoverage(i, r->DataCoverage());
}

int TMLTree::OptimizeClockTree(TTreeData& Tree, bool Optimize, const std::vector<double>& SampleTimes, double MaxRateRatio,
                               const TCheckCancelFunc& Check) {
  TReltimeComputer& computer = OwnReltimeComputer();
  TTreeData temp(NoOfOTUs, true, true, false);
  PrepareClockInput(*this, Tree, temp);
  double sampleSum = 0;
  for (double s : SampleTimes) sampleSum += s;
  std::unique_ptr<TTreeData> r = sampleSum > 1e-12 ? computer.ComputeRelTimeWithSampleTimes(temp, SampleTimes, MaxRateRatio)
                                                   : computer.ComputeRelTimeBLens(temp, MaxRateRatio);
  // Without relative times there is nothing to load or read back: Tree stays as it was.
  if (!r) NoRelTimes(computer);
  int result = 0;
  if (!Optimize) TakeComputerTopology(*this, computer);
  if (Optimize) {
    // The heights are fitted from the relative-time lengths.
    SetTreeData(*r);
    Initialize(true);
    InitHeightsFromLengths();
    SpreadFlatHeights();
    // Each side of the root holds its own branch while the heights are fitted.
    SetLengthsFromHeights();
    InitNodeProbs();
    LogLikelihood = ComputeLogLikelihood();
    double delta = 0.01;
    for (int k = 0;;) {
      const double before = LogLikelihood;
      result = OptimizeHeights(k % 6 < 3, delta);
      OptimizeRootHeight(delta);
      // The subtree moves on a tree whose partial likelihoods are all current.
      LogLikelihood = ComputeLogLikelihood();
      for (TMLTreeNode* x : PostOrder()) ScaleSubtreeHeights(*x);
      // The model's parameters follow every fourth pass, and on any pass whose heights have
      // settled: the fit ends only on a pass that moved both and gained less than the tolerance.
      const bool withModel = k % 4 == 0 || std::fabs(LogLikelihood - before) < deltaL;
      if (withModel) {
        OptimizeModelParameters();
        InitNodeProbs();
        LogLikelihood = ComputeLogLikelihood();
      }
      if (std::fabs(LogLikelihood - before) < delta && delta > 1e-12) delta /= 10;
      ++k;
      // The pass limit is ten times MaxIter: progress stays below 100 until the fit ends.
      if (Check && Check(std::min(99, static_cast<int>(std::lround(100.0 * k / MaxIter))), "Optimizing ML tree")) break;
      if ((withModel && std::fabs(LogLikelihood - before) < deltaL) || k >= 10 * MaxIter) break;
    }
    if (Check) Check(100, "Optimizing ML tree");
    // The root's two branches become one again, held by des1, as everywhere else in the engine;
    // the heights keep the root where the fit put it. The reported likelihood is that of the
    // lengths written.
    Root->des1->blen += Root->des2->blen;
    Root->des2->blen = 0;
    InitNodeProbs();
    LogLikelihood = ComputeLogLikelihood();
  }
  WriteClockTree(Tree, Optimize);
  return result;
}

bool TMLTree::ComputeAnchoredTimes(TTreeData& Tree, std::vector<double>& MinTimes, std::vector<double>& MaxTimes,
                                   double MaxRateRatio) {
  TReltimeComputer& computer = OwnReltimeComputer();
  TTreeData temp(NoOfOTUs, true, true, false);
  PrepareClockInput(*this, Tree, temp);
  std::unique_ptr<TTreeData> r = computer.ComputeRelTimeBLens(temp, MaxRateRatio);
  if (!r) return false;
  // Raises "Invalid divergence time constraints" when the constraint check is on.
  if (!computer.ComputeCalibratedTimes(MinTimes, MaxTimes)) return false;
  TakeComputerTopology(*this, computer);
  WriteClockTree(Tree, false);
  return true;
}

}  // namespace orva
