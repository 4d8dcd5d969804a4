// Branch lengths and the whole fit of a likelihood tree on a fixed topology: the single-branch
// Newton step, the parallel passes (MIterateBlensThread) with their finalizing sweeps, the
// alternation with the model's parameters, and the deep copy of a tree.
#include <cmath>
#include <string>
#include <utility>

#include "core/EOrvaError.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelCopy.h"

namespace orva {

namespace {

// Lengths at or below this are worked from it; the variance follows the curvature only for
// relative probe widths above VarianceDelta.
constexpr double MinWorkBLen = 1e-7;
constexpr double VarianceDelta = 5e-5;

int RoundPercent(double Value) { return static_cast<int>(std::nearbyint(Value)); }

struct TNewtonResult {
  double BLen, Vb, LnL;
  bool Undone;
};

// One Newton-Raphson step with central differences on a branch length; E(b, Final) evaluates the
// log likelihood with the branch at length b (Final for the length the step leaves). A step that
// lowers the likelihood is undone (E(b0) is evaluated again only when EvalOnUndo, to put the
// evaluated vectors back).
template <class TEval>
TNewtonResult NewtonBLenStep(double b0, double vb0, double LnL, double Delta, TEval&& E, bool EvalOnUndo) {
  double b = b0, vb = vb0, F0 = LnL;
  if (b < MinWorkBLen) {
    b = MinWorkBLen;
    F0 = E(b, false);
  }
  const double h = Delta * b;
  const double Fp = E(b + h, false);
  const double Fm = E(b - h, false);
  const double d2 = Fp - 2 * F0 + Fm;
  if (d2 > 0 && Fp != Fm) {
    // Convex in the length, as across a branch where the sites hardly change (the log of a sum of
    // exponentials): the Newton step would point downhill and be undone on every pass, leaving
    // the branch where it is for good. Go uphill by the bounded factor instead.
    if (Fm > Fp) b = b > MinWorkBLen ? 0.5 * b : 0;
    else b = 2 * b;
  } else if (std::fabs(d2) > 0) {
    const double s = 0.5 * h * (Fp - Fm) / d2;
    if (-s > b) b = 2 * b;
    else if (b > MinWorkBLen && s > 0.5 * b) b = 0.5 * b;
    else if (s > b) b = 0;
    else b = b - s;
    if (Delta > VarianceDelta) vb = -h * h / d2;
  }
  double F = E(b, true);
  // Measured against the likelihood at the length the step started from: a branch shorter than
  // the working bound is probed at the bound, which may lie below it, and a step judged from
  // there would lengthen a branch of length 0 at a loss on every sweep.
  if (F < LnL) {
    F = EvalOnUndo ? E(b0, true) : LnL;
    return {b0, vb0, F, true};
  }
  return {b, vb, F, false};
}

}  // namespace

std::unique_ptr<TGammaRateVariationModel> CopyModelFor(const TModelCopyFunc& Copier, const TGammaRateVariationModel& Model) {
  std::unique_ptr<TGammaRateVariationModel> copy;
  copy = Copier ? Copier(Model) : CopyModel(&Model);
  if (!copy) {
    std::string name;
    Model.GetName(name);
    throw EOrvaError("The model " + name + " cannot be copied for the worker threads.");
  }
  return copy;
}

// ---------------------------------------------------------------------------------------------
// The single-branch step

double TMLTree::OptimizeBLen(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta) {
  if (X.FixedBLen || !X.anc) return LnL;
  TMLTreeNode& a = *X.anc;
  const bool first = &X == a.des1;
  auto E = [&](double b, bool Final) {
    X.blen = b;
    M.ComputeNodeProbMatrices(X, b);
    if (first) ComputeL1(a);
    else ComputeL2(a);
    return SiteSum(a, a.anc != nullptr, M, Final);
  };
  const TNewtonResult r = NewtonBLenStep(X.blen, X.vb, LnL, Delta, E, true);
  X.blen = r.BLen;
  X.vb = r.Vb;
  return r.LnL;
}

double TMLTree::OptimizeBLenFromTop(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta) {
  if (X.FixedBLen || !X.anc || X.IsOTU()) return LnL;
  auto E = [&](double b, bool Final) {
    X.blen = b;
    M.ComputeNodeProbMatrices(X, b);
    ComputeL0(X);
    return SiteSum(X, true, M, Final);
  };
  const TNewtonResult r = NewtonBLenStep(X.blen, X.vb, LnL, Delta, E, true);
  X.blen = r.BLen;
  X.vb = r.Vb;
  return r.LnL;
}

TBranchStepResult TMLTree::OptimizeBLenShared(const TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta,
                                              TBranchScratch& S) const {
  if (X.FixedBLen || !X.anc) return {X.blen, X.vb};
  const TMLTreeNode& a = *X.anc;
  const int k = &X == a.des1 ? 1 : 2;
  const TMLNodeSide& layout = a.Side[k];
  const std::size_t doubles = static_cast<std::size_t>(layout.NoOfGroups()) * M.NoOfRates * M.NoOfStates;
  if (S.L.size() < doubles) S.L.Resize(doubles);
  if (S.Scale.size() < static_cast<std::size_t>(layout.NoOfGroups())) S.Scale.resize(static_cast<std::size_t>(layout.NoOfGroups()));
  const TMLSideView mine{layout.Group.data(), S.L.data(), S.Scale.data()};
  auto view = [](const TMLNodeSide& Side) { return TMLSideView{Side.Group.data(), Side.L.data(), Side.Scale.data()}; };
  const TMLSideView s0 = view(a.Side[0]);
  const TMLSideView other = view(a.Side[3 - k]);
  auto E = [&](double b, bool) {
    M.ComputeNodeProbMatrices(S.Matrices, b);
    FillChildSide(X, b < 1e-12 ? nullptr : S.Matrices.ProbT.data(), layout, S.L.data(), S.Scale.data());
    int zero = 0;
    return SumSites(a.anc ? &s0 : nullptr, k == 1 ? mine : other, k == 1 ? other : mine, M, nullptr, zero);
  };
  const TNewtonResult r = NewtonBLenStep(X.blen, X.vb, LnL, Delta, E, false);
  return {r.BLen, r.Vb};
}

// ---------------------------------------------------------------------------------------------
// All branches

void TMLTree::OptimizeBLens(const TCheckCancelFunc& Check, int Progress, const std::string& Status) {
  if (!Initialized) Initialize(false);
  UpdateProgress(2, "Optimizing branch lengths");
  int k = 0;
  for (;;) {
    const double L = LogLikelihood;
    IterateBLens();
    if (Check && Check(Progress, Status)) break;
    ++k;
    UpdateProgress(RoundPercent(100.0 * k / MaxIter), "Optimizing branch lengths");
    if (std::fabs(LogLikelihood - L) < deltaL || k >= MaxIter) break;
  }
  UpdateProgress(100, "Optimizing branch lengths");
  FinalizeBLens(TCheckCancelFunc(), 0, std::string());
}

int TMLTree::IterateBLens() {
  if (!Initialized) Initialize(false);
  TIterateBlensThread coordinator(*this);
  return coordinator.Execute();
}

bool TMLTree::FinalizeBLens(const TCheckCancelFunc& Check, int Progress, const std::string& Status) {
  const double share = static_cast<double>(100 - Progress) / MaxIter;
  double step = 0.001;
  bool result = true;
  // A sweep: internal nodes on the way down (at the node), every branch on the way up (at its
  // parent); children in the order of the sweep's parity.
  struct TFrame {
    TMLTreeNode* X;
    int Stage;  // 0 arriving, 1 first child done, 2 both done
  };
  std::vector<TFrame> stack;
  stack.reserve(static_cast<std::size_t>(2 * NoOfOTUs));
  for (int k = 0;;) {
    const double L = LogLikelihood;
    const bool even = k % 2 == 0;
    TMLTreeNode* const tops[2] = {even ? Root->des2 : Root->des1, even ? Root->des1 : Root->des2};
    for (TMLTreeNode* top : tops) {
      stack.push_back({top, 0});
      while (!stack.empty()) {
        TFrame& f = stack.back();
        TMLTreeNode* v = f.X;
        if (v->IsOTU() || f.Stage == 2) {
          stack.pop_back();
          LogLikelihood = OptimizeBLen(*v, *Model, LogLikelihood, step);
          continue;
        }
        if (f.Stage == 0) LogLikelihood = OptimizeBLenFromTop(*v, *Model, LogLikelihood, step);
        TMLTreeNode* next = (f.Stage == 0) == even ? v->des2 : v->des1;
        ++f.Stage;
        stack.push_back({next, 0});
      }
    }
    const double D = std::fabs(LogLikelihood - L);
    if (step > std::fabs(D / L) && step > 1e-6) step /= 10;
    ++k;
    if (Check && Check(Progress + RoundPercent(k * share), Status)) {
      result = false;
      break;
    }
    UpdateProgress(RoundPercent(100.0 * k / MaxIter), "Finalizing branch length optimization");
    if (D < deltaL || k >= MaxIter) break;
  }
  UpdateProgress(100, "Finalizing branch length optimization");
  return result;
}

// ---------------------------------------------------------------------------------------------
// The whole fit

bool TMLTree::Optimize(const TCheckCancelFunc& Check, const std::string& Status) {
  if (Check && Check(5, Status)) return false;
  if (!Initialized) Initialize(true);
  if (Check && Check(10, Status)) return false;
  int P = 10;
  for (int k = 0;;) {
    const double L = LogLikelihood;
    OptimizeBLens(Check, P, std::string());
    OptimizeModelParameters();
    // The branch passes start from matrices and vectors of the model's final parameters.
    InitNodeProbs();
    LogLikelihood = ComputeLogLikelihood();
    if (Check) {
      P = RoundPercent((1 - (1.0 / (k + 2) + 1.0 / (k + 1)) / 2) * 100);
      if (Check(P, Status)) {
        Check(P, "Canceling ML Optimization");
        return false;
      }
    }
    ++k;
    if (std::fabs(LogLikelihood - L) < deltaL || k >= MaxIter) break;
  }
  return true;
}

void TMLTree::Assign(const TMLTree& Source) {
  if (&Source == this) return;
  if (Source.Seqs) {
    FOwnSeqs = std::make_unique<TSeqStrings>(*Source.Seqs);
    Seqs = FOwnSeqs.get();
  }
  if (Source.Model) {
    FOwnModel = CopyModelFor(Source.ModelCopier ? Source.ModelCopier : ModelCopier, *Source.Model);
    Model = FOwnModel.get();
  }
  ModelCopier = Source.ModelCopier ? Source.ModelCopier : ModelCopier;
  NoOfOTUs = Source.NoOfOTUs;
  NoOfSites = Source.NoOfSites;
  LogLikelihood = Source.LogLikelihood;
  FNoOfThreads = Source.FNoOfThreads;
  Initialized = Source.Initialized;
  FPatternClasses = Source.FPatternClasses;
  FPatternWeight = Source.FPatternWeight;
  FPatternSites = Source.FPatternSites;
  FPatternFirstSite = Source.FPatternFirstSite;
  FPatternNoData = Source.FPatternNoData;
  FPatternConstState = Source.FPatternConstState;
  FSitePattern = Source.FSitePattern;
  FPatternsForType = Source.FPatternsForType;
  FZeroSites = Source.FZeroSites;
  // Nodes copied whole, then their links pointed at this tree's own nodes by index.
  Node.clear();
  Node.resize(Source.Node.size());
  auto own = [&](const TMLTreeNode* x) { return x ? Node[static_cast<std::size_t>(x->index)].get() : nullptr; };
  for (std::size_t i = 0; i < Source.Node.size(); ++i) {
    const TMLTreeNode* s = Source.Node[i].get();
    if (!s) continue;
    Node[i] = std::make_unique<TMLTreeNode>(s->index, s->FCreatedAsLeaf, NoOfOTUs, NoOfSites, s->NoOfRates, s->NoOfStates);
    Node[i]->Assign(*s);
    Node[i]->FCreatedAsLeaf = s->FCreatedAsLeaf;
    Node[i]->height = s->height;
    Node[i]->IsOutgroupMember = s->IsOutgroupMember;
  }
  for (auto& x : Node)
    if (x) {
      x->anc = own(x->anc);
      x->des1 = own(x->des1);
      x->des2 = own(x->des2);
    }
  Root = own(Source.Root);
  FPostOrder.clear();
  for (const TMLTreeNode* x : Source.FPostOrder) FPostOrder.push_back(own(x));
}

}  // namespace orva
