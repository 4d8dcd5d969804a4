#include "engines/likelihood/MIterateBlensThread.h"

#include <algorithm>
#include <cmath>

namespace orva {

// ---------------------------------------------------------------------------------------------
// Workers

TIterateBlensChildThread::TIterateBlensChildThread(TIterateBlensThread& Main, TMLTree& Tree, int Index)
    : ThreadIndex(Index), MainThread(Main) {
  if (Index == 0) {
    Model = Tree.Model;
    FScratch = &Tree.SerialScratch(*Model);
  } else {
    FOwnModel = CopyModelFor(Tree.ModelCopier, *Tree.Model);
    FOwnModel->OnProgress = nullptr;
    Model = FOwnModel.get();
    FOwnScratch = std::make_unique<TBranchScratch>(Model->NoOfRates, Model->NoOfStates);
    FScratch = FOwnScratch.get();
  }
}

TIterateBlensChildThread::~TIterateBlensChildThread() = default;

void TIterateBlensChildThread::IterateNodes() {
  TIterateBlensThread& m = MainThread;
  const TMLTree& tree = m.Tree;
  const double lnL = tree.LogLikelihood;
  for (int u; (u = m.GetNextUnit()) >= 0;) {
    const std::size_t first = m.FUnitBegin[static_cast<std::size_t>(u)], last = m.FUnitBegin[static_cast<std::size_t>(u) + 1];
    // A root side made in an earlier pass (or skipped with a fixed first leaf) is never reused.
    FScratch->RootSideOf = nullptr;
    for (std::size_t j = first; j < last; ++j) {
      const TMLTreeNode& x = *tree.Node[static_cast<std::size_t>(m.FOrder[j])];
      const TBranchStepResult r =
          tree.OptimizeBLenShared(x, *Model, lnL, m.Delta, *FScratch, j > first, TMLTree::kMaxHeldSteps);
      m.NewBLen[static_cast<std::size_t>(x.index)] = r.BLen;
      m.NewVb[static_cast<std::size_t>(x.index)] = r.Vb;
    }
  }
}

void TIterateBlensChildThread::Execute() {
  TIterateBlensThread& m = MainThread;
  int seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m.FLock);
      m.FWake.wait(lock, [&] { return m.FTerminate || m.FPassNumber != seen; });
      if (m.FTerminate) return;
      seen = m.FPassNumber;
    }
    try {
      IterateNodes();
    } catch (...) {
      m.RecordError(std::current_exception());
    }
    {
      std::lock_guard<std::mutex> lock(m.FLock);
      Done = true;
    }
    m.FAllDone.notify_one();
  }
}

// ---------------------------------------------------------------------------------------------
// The coordinator

int IterateBlensThreadCount(int Asked, int Units, std::int64_t CellsPerUnit, std::int64_t MinCellsPerThread) {
  if (MinCellsPerThread <= 0) return std::max(1, Asked);
  const std::int64_t worth = std::max<std::int64_t>(1, static_cast<std::int64_t>(Units) * CellsPerUnit / MinCellsPerThread);
  return static_cast<int>(std::max<std::int64_t>(1, std::min({static_cast<std::int64_t>(Asked), static_cast<std::int64_t>(Units), worth})));
}

TIterateBlensThread::TIterateBlensThread(TMLTree& Tree_)
    : TIterateBlensChildThread(*this, Tree_, 0), Tree(Tree_),
      NoOfThreads(IterateBlensThreadCount(Tree_.NoOfThreads(), 2 * Tree_.NoOfOTUs - 3,
                                          static_cast<std::int64_t>(Tree_.NoOfPatterns()) * Tree_.Model->NoOfRates *
                                              Tree_.Model->NoOfStates * Tree_.Model->NoOfStates,
                                          Tree_.MinCellsPerThread)) {
  const std::size_t nodes = static_cast<std::size_t>(2 * Tree.NoOfOTUs - 1);
  NewBLen.assign(nodes, 0);
  NewVb.assign(nodes, 0);
  OldBLen.assign(nodes, 0);
  OldVb.assign(nodes, 0);
  // Every branch but the root edge's des1 side, internal nodes first, highest index first. The
  // two leaves of a cherry go out together, at the place of the higher one: the thread that takes
  // them makes their parent's root side once.
  std::vector<char> placed(nodes, 0);
  for (int i = static_cast<int>(nodes) - 1; i >= 0; --i) {
    const TMLTreeNode* x = Tree.Node[static_cast<std::size_t>(i)].get();
    if (x == Tree.Root || x == Tree.Root->des1 || placed[static_cast<std::size_t>(i)]) continue;
    FUnitBegin.push_back(FOrder.size());
    FOrder.push_back(i);
    if (x->IsOTU() && x->anc && TMLTree::IsCherry(*x->anc)) {
      const TMLTreeNode* sib = x->anc->des1 == x ? x->anc->des2 : x->anc->des1;
      if (sib->index < i) {
        FOrder.push_back(sib->index);
        placed[static_cast<std::size_t>(sib->index)] = 1;
      }
    }
  }
  FUnitBegin.push_back(FOrder.size());
  // Model copies that fail end the construction; the copies made so far go with it.
  for (int t = 1; t < NoOfThreads; ++t) FWorkers.push_back(std::make_unique<TIterateBlensChildThread>(*this, Tree, t));
}

TIterateBlensThread::~TIterateBlensThread() { StopWorkers(); }

void TIterateBlensThread::StopWorkers() {
  FStopPass.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(FLock);
    FTerminate = true;
  }
  FWake.notify_all();
  for (auto& w : FWorkers)
    if (w->FThread.joinable()) w->FThread.join();
}

void TIterateBlensThread::RecordError(std::exception_ptr Error) {
  FStopPass.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(FLock);
  if (!FError) FError = Error;
}

int TIterateBlensThread::GetNextUnit() {
  if (FStopPass.load(std::memory_order_acquire)) return -1;
  const int i = FNext.fetch_add(1, std::memory_order_acq_rel);
  return i < static_cast<int>(FUnitBegin.size()) - 1 ? i : -1;
}

bool TIterateBlensThread::ChildrenDone() const {
  for (const auto& w : FWorkers)
    if (!w->Done) return false;
  return true;
}

void TIterateBlensThread::StartPass() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FNext.store(0, std::memory_order_relaxed);
    for (auto& w : FWorkers) w->Done = false;
    ++FPassNumber;
  }
  // The first pass starts the workers; a later one wakes them.
  for (auto& w : FWorkers)
    if (!w->FThread.joinable()) {
      TIterateBlensChildThread* worker = w.get();
      w->FThread = std::thread([worker] { worker->Execute(); });
      ++FWorkersStarted;
    }
  FWake.notify_all();
}

void TIterateBlensThread::WaitForChildren() {
  std::unique_lock<std::mutex> lock(FLock);
  FAllDone.wait(lock, [&] { return ChildrenDone(); });
}

void TIterateBlensThread::Apply(const std::vector<int>& Nodes) {
  for (int i : Nodes) {
    TMLTreeNode& x = *Tree.Node[static_cast<std::size_t>(i)];
    OldBLen[static_cast<std::size_t>(i)] = x.blen;
    OldVb[static_cast<std::size_t>(i)] = x.vb;
  }
  try {
    for (int i : Nodes) {
      TMLTreeNode& x = *Tree.Node[static_cast<std::size_t>(i)];
      x.blen = NewBLen[static_cast<std::size_t>(i)];
      x.vb = NewVb[static_cast<std::size_t>(i)];
      Tree.Model->ComputeNodeProbMatrices(x, x.blen);
    }
  } catch (...) {
    // Never half a pass: the lengths, matrices and vectors go back to the start of the pass.
    try {
      Restore(Nodes);
      Tree.LogLikelihood = Tree.ComputeLogLikelihood();
    } catch (...) {
    }
    throw;
  }
}

void TIterateBlensThread::Restore(const std::vector<int>& Nodes) {
  for (int i : Nodes) {
    TMLTreeNode& x = *Tree.Node[static_cast<std::size_t>(i)];
    x.blen = OldBLen[static_cast<std::size_t>(i)];
    x.vb = OldVb[static_cast<std::size_t>(i)];
    Tree.Model->ComputeNodeProbMatrices(x, x.blen);
  }
}

bool TIterateBlensThread::Extrapolate() {
  // The pass just applied moved every length from OldBLen to NewBLen. Near the optimum the error
  // of the lengths shrinks by a nearly constant factor per pass, often of alternating sign (two
  // neighbouring branches overshoot each other in turn): over two passes every such part shrinks
  // by a positive factor rho, and the rest of the way is rho / (1 - rho) times the change of the
  // last two passes. Factors near 1 are held at 0.95 (nineteen times the change).
  for (int i : FOrder) {
    const std::size_t k = static_cast<std::size_t>(i);
    FPairStep[k] += NewBLen[k] - OldBLen[k];
  }
  if (++FKeptPasses % 2 != 0) return false;
  double dot = 0, last = 0;
  if (FHaveStep)
    for (int i : FOrder) {
      const std::size_t k = static_cast<std::size_t>(i);
      dot += FPairStep[k] * FLastStep[k];
      last += FLastStep[k] * FLastStep[k];
    }
  const bool had = FHaveStep;
  FLastStep.swap(FPairStep);
  std::fill(FPairStep.begin(), FPairStep.end(), 0.0);
  FHaveStep = true;
  if (!had || !(last > 0)) return false;
  const double rho = std::min(dot / last, 0.95);
  if (!(rho > 0.05)) return false;
  const double f = rho / (1 - rho);
  const double before = Tree.LogLikelihood;
  for (int i : FOrder) {
    const std::size_t k = static_cast<std::size_t>(i);
    const TMLTreeNode& x = *Tree.Node[k];
    NewBLen[k] = std::max(0.0, x.blen + f * FLastStep[k]);
    NewVb[k] = x.vb;
  }
  ++FExtrapolations;
  Apply(FOrder);
  Tree.LogLikelihood = Tree.ComputeLogLikelihood();
  if (Tree.LogLikelihood > before) {
    ++FExtrapolationsKept;
    return true;
  }
  Restore(FOrder);
  Tree.LogLikelihood = Tree.ComputeLogLikelihood();
  return false;
}

void TIterateBlensThread::ForgetSteps() {
  FHaveStep = false;
  FKeptPasses = 0;
  std::fill(FPairStep.begin(), FPairStep.end(), 0.0);
}

int TIterateBlensThread::Execute() {
  Delta = 0.001;
  FLastStep.assign(NewBLen.size(), 0);
  FPairStep.assign(NewBLen.size(), 0);
  ForgetSteps();
  int count = 0;
  for (;;) {
    const double L = Tree.LogLikelihood;
    Tree.ComputePassRootSides();
    FStopPass.store(false, std::memory_order_release);
    StartPass();
    try {
      IterateNodes();
    } catch (...) {
      RecordError(std::current_exception());
    }
    WaitForChildren();
    if (FError) {
      StopWorkers();
      std::rethrow_exception(FError);
    }
    if (FTerminateRequested.load(std::memory_order_acquire)) break;
    Apply(FOrder);
    Tree.LogLikelihood = Tree.ComputeLogLikelihood();
    ++FPasses;
    ++Tree.BranchPasses;
    if (Tree.LogLikelihood < L) {
      Restore(FOrder);
      Tree.LogLikelihood = Tree.ComputeLogLikelihood();
      ++FPassesUndone;
      ForgetSteps();
    } else if (Extrapolate()) {
      ForgetSteps();
    }
    ++count;
    if (std::fabs(Tree.LogLikelihood - L) < Tree.BLenTolerance() || count >= Tree.MaxIter ||
        FTerminateRequested.load(std::memory_order_acquire))
      break;
  }
  StopWorkers();
  return FTerminateRequested.load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace orva
