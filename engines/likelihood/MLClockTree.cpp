// The clock-constrained likelihood tree: relative times from the owned relative-time computer,
// then (optionally) node heights moved one Newton step at a time under the likelihood.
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
  TMLTreeNode& c1 = *V.des1;
  TMLTreeNode& c2 = *V.des2;
  TMLTreeNode* a = V.anc;
  const double l0 = LnL;
  double range = V.height - std::max(c1.height, c2.height);
  if (a && a->height - V.height < range) range = a->height - V.height;
  if (range < 1e-12) return;
  const double step = 0.5 * range * Delta;
  // The accepted lengths; trials go through SetClockTrial.
  double s0 = V.blen, s1 = c1.blen, s2 = c2.blen;
  double b0 = s0, b1 = s1, b2 = s2;
  auto setAll = [&](double x0, double x1, double x2) {
    if (a) SetClockTrial(V, x0);
    SetClockTrial(c1, x1);
    SetClockTrial(c2, x2);
  };
  auto newHeight = [&]() { V.height = 0.5 * (c2.height + s2 + c1.height + s1); };
  // Move away from a branch too short for the three-point step.
  bool moved = false;
  if (!a) {
    if (b1 < step || b2 < step) {
      b1 += step;
      b2 += step;
      moved = true;
    }
  } else if (b0 >= step) {
    if (b1 < step || b2 < step) {
      b0 -= step;
      b1 += step;
      b2 += step;
      moved = true;
    }
  } else {
    b0 += step;
    b1 -= step;
    b2 -= step;
    moved = true;
  }
  if (moved) {
    setAll(b0, b1, b2);
    LnL = LnLAround(V);
    if (LnL > l0) {
      s0 = b0;
      s1 = b1;
      s2 = b2;
      newHeight();
    }
  }
  const double l1 = LnL;
  setAll(b0 - step, b1 + step, b2 + step);
  const double lp = LnLAround(V);
  setAll(b0 + step, b1 - step, b2 - step);
  const double lm = LnLAround(V);
  const double s = lm + lp - 2 * l1;
  double m = 0;
  if (s < 0) {
    m = 0.5 * step * (lp - lm) / s;
    if (a && m < -b0) m = -b0;
    if (m > b1) m = b1;
    if (m > b2) m = b2;
  }
  b0 += m;
  b1 -= m;
  b2 -= m;
  setAll(b0, b1, b2);
  LnL = LnLAround(V);
  if (LnL <= l1) {
    setAll(s0, s1, s2);
    LnL = LnLAround(V);
  } else {
    s1 = b1;
    s2 = b2;
    if (a) s0 = b0;
  }
  if (a) V.blen = s0;
  c1.blen = s1;
  c2.blen = s2;
  newHeight();
}

void TMLTree::OptimizeRootHeight(double Delta) {
  if (!Root || Root->IsOTU()) return;
  // The height steps never move the root, which would stay where the relative times put it: its
  // one branch gets a length step of its own, kept only while the root stays above both children
  // (the merged length at least the children's height difference) and the likelihood gains.
  TMLTreeNode& d = *Root->des1;
  const double oldLen = d.blen, oldVb = d.vb, oldLnL = LogLikelihood;
  const double least = std::fabs(d.height - Root->des2->height) + Root->des2->blen;
  double lnl = OptimizeBLen(d, *Model, LogLikelihood, Delta);
  if (d.blen < least) {
    SetClockTrial(d, least);
    ComputeL1(*Root);
    lnl = GetLogLikelihoodAtNode(*Root);
  }
  if (lnl > oldLnL) {
    LogLikelihood = lnl;
    return;
  }
  d.vb = oldVb;
  SetClockTrial(d, oldLen);
  ComputeL1(*Root);
  LogLikelihood = GetLogLikelihoodAtNode(*Root);
}

int TMLTree::OptimizeHeights(bool Des2First, double Delta) {
  if (!Root || Root->IsOTU()) return 0;
  int count = 0;
  // Pre-order for the root-side vectors, post-order for the steps.
  std::vector<std::pair<TMLTreeNode*, bool>> stack{{Root->des1, false}};
  while (!stack.empty()) {
    auto [x, expanded] = stack.back();
    stack.pop_back();
    if (x->IsOTU()) {
      ++count;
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
  return count;
}

void TMLTree::InitHeightsFromLengths() {
  for (int i = 0; i < NoOfOTUs; ++i) Node[static_cast<std::size_t>(i)]->height = 0;
  for (TMLTreeNode* x : PostOrder())
    x->height = 0.5 * (x->des2->height + x->des2->blen + x->des1->height + x->des1->blen);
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

}  // namespace

void TMLTree::WriteClockTree(TTreeData& Tree, bool FromHeights) {
  const TReltimeComputer& c = *ReltimeComputer.get();
  // The root is never stepped: its height follows the one branch the likelihood sees there.
  if (FromHeights && Root && !Root->IsOTU())
    Root->height = 0.5 * (Root->des1->height + Root->des1->blen + Root->des2->height + Root->des2->blen);
  GetTreeData(Tree);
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
  // The likelihood tree takes the clock tree's topology and numbering, which the computer's nodes
  // share, so that node i is the same node in both.
  SetTreeData(*r);
  int result = 0;
  if (Optimize) {
    Initialize(true);
    InitHeightsFromLengths();
    double delta = 0.01;
    for (int k = 0;;) {
      const double before = LogLikelihood;
      result = OptimizeHeights(k % 6 < 3, delta);
      OptimizeRootHeight(delta);
      if (k % 4 == 0) {
        OptimizeModelParameters();
        InitNodeProbs();
        LogLikelihood = ComputeLogLikelihood();
      }
      if (std::fabs(LogLikelihood - before) < delta && delta > 1e-12) delta /= 10;
      ++k;
      if (Check && Check(static_cast<int>(std::lround(100.0 * k / MaxIter)), "Optimizing ML tree")) break;
      if (std::fabs(LogLikelihood - before) < deltaL || k >= 10 * MaxIter) break;
    }
    if (Check) Check(100, "Optimizing ML tree");
    // The reported likelihood is that of the lengths written.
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
  SetTreeData(*r);
  WriteClockTree(Tree, false);
  return true;
}

}  // namespace orva
