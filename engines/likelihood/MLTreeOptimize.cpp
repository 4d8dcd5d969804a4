// Branch lengths and the whole fit of a likelihood tree on a fixed topology: the single-branch
// Newton step, the parallel passes (MIterateBlensThread) with their finalizing sweeps, the
// alternation with the model's parameters, and the deep copy of a tree.
#include <cmath>
#include <string>
#include <utility>

#include "core/EOrvaError.h"
#include "engines/likelihood/MIterateBlensThread.h"
#include "engines/likelihood/MLNewtonStep.h"
#include "engines/likelihood/MLTree.h"
#include "engines/likelihood/MModelCopy.h"

namespace orva {

namespace {

using mlnewton::NewtonBLenSteps;
using mlnewton::TNewtonResult;

int RoundPercent(double Value) { return static_cast<int>(std::nearbyint(Value)); }

// A round of the whole fit after the first works to this share of the gain of the round before;
// the first, before the model has moved at all, to this share of the log likelihood.
constexpr double kRoundShare = 1e-3;
constexpr double kFirstRoundShare = 1e-6;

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

double TMLTree::OptimizeBLen(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta, int MaxSteps) {
  if (!X.anc) return LnL;
  TMLTreeNode& a = *X.anc;
  const bool first = &X == a.des1;
  if (X.FixedBLen) {
    // The steps above read the parent's side towards X, which changes below X move: made afresh.
    if (!X.IsOTU()) {
      if (first) ComputeL1(a);
      else ComputeL2(a);
    }
    return LnL;
  }
  // Probes from the branch's sums where the model allows; the length kept (or put back) is
  // evaluated in place, which leaves the parent's vectors matching it.
  TBranchScratch& S = SerialScratch(M);
  const bool sums = BranchSumsPay(X) && PrepareBranchSums(X, M, S);
  auto E = [&](double b, bool Final) {
    if (sums && !Final) return BranchSumsLnL(M, b, S);
    X.blen = b;
    M.ComputeNodeProbMatrices(X, b);
    if (first) ComputeL1(a);
    else ComputeL2(a);
    return SiteSum(a, a.anc != nullptr, M, Final);
  };
  const TNewtonResult r = NewtonBLenSteps(X.blen, X.vb, LnL, Delta, E, true, MaxSteps);
  X.blen = r.BLen;
  X.vb = r.Vb;
  return r.LnL;
}

double TMLTree::OptimizeBLenFromTop(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta,
                                    int MaxSteps) {
  if (!X.anc || X.IsOTU()) return LnL;
  if (X.FixedBLen) {
    // The steps below read X's root side, which changes above X move: made afresh, or they would
    // be judged against the tree as it was before.
    ComputeL0(X);
    return LnL;
  }
  TBranchScratch& S = SerialScratch(M);
  const bool sums = BranchSumsPay(X) && PrepareBranchSums(X, M, S);
  auto E = [&](double b, bool Final) {
    if (sums && !Final) return BranchSumsLnL(M, b, S);
    X.blen = b;
    M.ComputeNodeProbMatrices(X, b);
    ComputeL0(X);
    return SiteSum(X, true, M, Final);
  };
  const TNewtonResult r = NewtonBLenSteps(X.blen, X.vb, LnL, Delta, E, true, MaxSteps);
  X.blen = r.BLen;
  X.vb = r.Vb;
  return r.LnL;
}

TBranchStepResult TMLTree::OptimizeBLenShared(const TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta,
                                              TBranchScratch& S, bool ReuseRootSide, int MaxSteps) const {
  if (X.FixedBLen || !X.anc) return {X.blen, X.vb};
  const TMLTreeNode& a = *X.anc;
  const int k = &X == a.des1 ? 1 : 2;
  const TMLNodeSide& layout = a.Side[k];
  const std::size_t doubles = static_cast<std::size_t>(layout.NoOfGroups()) * M.NoOfRates * M.NoOfStates;
  if (S.L.size() < doubles) S.L.Resize(doubles);
  if (S.Scale.size() < static_cast<std::size_t>(layout.NoOfGroups())) S.Scale.resize(static_cast<std::size_t>(layout.NoOfGroups()));
  const TMLSideView mine{layout.Group.data(), S.L.data(), S.Scale.data()};
  auto view = [](const TMLNodeSide& Side) { return TMLSideView{Side.Group.data(), Side.L.data(), Side.Scale.data()}; };
  TMLSideView s0 = view(a.Side[0]);
  if (IsCherry(a)) {
    // The tree holds no root side for this parent during the passes: made here, once for both
    // of its leaves when the same scratch takes them one after the other.
    if (!ReuseRootSide || S.RootSideOf != &a) {
      const std::size_t groups = static_cast<std::size_t>(a.Side[0].NoOfGroups());
      const std::size_t need = groups * static_cast<std::size_t>(M.NoOfRates) * M.NoOfStates;
      if (S.RootL.size() < need) S.RootL.Resize(need);
      if (S.RootScale.size() < groups) S.RootScale.resize(groups);
      FillRootSide(a, S.RootL.data(), S.RootScale.data());
      S.RootSideOf = &a;
    }
    s0.L = S.RootL.data();
    s0.Scale = S.RootScale.data();
  }
  const TMLSideView other = view(a.Side[3 - k]);
  const bool sums = BranchSumsPay(X) && PrepareBranchSums(X, M, S, s0.L, s0.Scale);
  auto E = [&](double b, bool) {
    if (sums) return BranchSumsLnL(M, b, S);
    M.ComputeNodeProbMatrices(S.Matrices, b);
    FillChildSide(X, b < 1e-12 ? nullptr : S.Matrices.ProbT.data(), layout, S.L.data(), S.Scale.data());
    int zero = 0;
    return SumSites(a.anc ? &s0 : nullptr, k == 1 ? mine : other, k == 1 ? other : mine, M, nullptr, zero);
  };
  const TNewtonResult r = NewtonBLenSteps(X.blen, X.vb, LnL, Delta, E, false, MaxSteps);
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
    const std::int64_t passes = BranchPasses;
    IterateBLens();
    if (Check && Check(Progress, Status)) break;
    ++k;
    UpdateProgress(RoundPercent(100.0 * k / MaxIter), "Optimizing branch lengths");
    // A run that ended before its pass limit ended on a pass that gained less than deltaL: another
    // run would start where it stopped and end after that same first pass.
    if (std::fabs(LogLikelihood - L) < BLenTolerance() || k >= MaxIter || BranchPasses - passes < MaxIter) break;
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
    bool Lent;  // works in the serial scratch's root side
  };
  std::vector<TFrame> stack;
  stack.reserve(static_cast<std::size_t>(2 * NoOfOTUs));
  for (int k = 0;;) {
    const double L = LogLikelihood;
    const bool even = k % 2 == 0;
    TMLTreeNode* const tops[2] = {even ? Root->des2 : Root->des1, even ? Root->des1 : Root->des2};
    for (TMLTreeNode* top : tops) {
      stack.push_back({top, 0, false});
      while (!stack.empty()) {
        TFrame& f = stack.back();
        TMLTreeNode* v = f.X;
        if (v->IsOTU() || f.Stage == 2) {
          // The branch above v is evaluated at its parent: v's root side is no longer read.
          if (f.Lent) ReturnRootSide(*v);
          stack.pop_back();
          LogLikelihood = OptimizeBLen(*v, *Model, LogLikelihood, step, kMaxHeldSteps);
          continue;
        }
        if (f.Stage == 0) {
          // A cherry's root side is read only by the steps below it, one after the other.
          f.Lent = IsCherry(*v) && v->Side[0].L.size() == 0;
          if (f.Lent) LendRootSide(*v);
          LogLikelihood = OptimizeBLenFromTop(*v, *Model, LogLikelihood, step, kMaxHeldSteps);
        }
        TMLTreeNode* next = (f.Stage == 0) == even ? v->des2 : v->des1;
        ++f.Stage;
        stack.push_back({next, 0, false});
      }
    }
    const double D = std::fabs(LogLikelihood - L);
    if (step > std::fabs(D / L) && step > 1e-6) step /= 10;
    ++k;
    ++FinalizingSweeps;
    if (Check && Check(Progress + RoundPercent(k * share), Status)) {
      result = false;
      break;
    }
    UpdateProgress(RoundPercent(100.0 * k / MaxIter), "Finalizing branch length optimization");
    if (D < BLenTolerance() || k >= MaxIter) break;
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
  // The round's tolerances go back to the tree's and the model's own however the round ends.
  struct TRoundTolerance {
    TMLTree& T;
    const double ModelOwn;
    ~TRoundTolerance() {
      T.FRoundTolerance = 0;
      T.Model->Tolerance = ModelOwn;
    }
    void Set(double Value) {
      T.FRoundTolerance = Value;
      T.Model->Tolerance = Value > ModelOwn ? Value : ModelOwn;
    }
  } tolerance{*this, Model->Tolerance};
  double gained = 0;
  for (int k = 0;;) {
    const double L = LogLikelihood;
    tolerance.Set(k == 0 ? kFirstRoundShare * std::fabs(L) : kRoundShare * gained);
    OptimizeBLens(Check, P, std::string());
    OptimizeModelParameters();
    // The branch passes start from matrices and vectors of the model's final parameters.
    InitNodeProbs();
    LogLikelihood = ComputeLogLikelihood();
    gained = std::fabs(LogLikelihood - L);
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
  MinCellsPerThread = Source.MinCellsPerThread;
  Initialized = Source.Initialized;
  FPatternClasses = Source.FPatternClasses;
  FPatternWeight = Source.FPatternWeight;
  FPatternSites = Source.FPatternSites;
  FPatternFirstSite = Source.FPatternFirstSite;
  FPatternNoData = Source.FPatternNoData;
  FPatternSimple = Source.FPatternSimple;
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
  // The relative times belong to the tree: a copy of a clock tree or a timetree keeps them in a
  // computer of its own. A source that never made any leaves this tree's computer as it is.
  if (Source.ReltimeComputer) ReltimeComputer = Source.ReltimeComputer.Clone();
}

}  // namespace orva
