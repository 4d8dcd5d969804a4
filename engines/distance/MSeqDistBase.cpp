/*
 * Runs a distance computation around a per-pair or whole-matrix method that is supplied elsewhere.
 * SetUp and SetDistPack fill the engine with sequences and options, RunChecks then tests them
 * against the output containers, and a run takes one of two routes. Plain pairwise distances go
 * straight into the caller's matrix; bootstrap runs and group or population means go through work
 * containers, with the replicates first and the unweighted data last. The pair loop can be split
 * over threads, each with its own engine copy, which share one block of atomic counters and
 * failure records. The end of the code holds a composition statistic, a Monte Carlo test built on
 * base counts, and a remembered data folder.
 */
#include "engines/distance/MSeqDistBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MParallelMatrix.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "core/OrvaConsts.h"

namespace orva {

namespace {

// The largest index stands for no failure: no pair index reaches it, so the abort test stays
// false, and the first recorded failure is smaller than it.
constexpr std::int64_t kNoFailure = std::numeric_limits<std::int64_t>::max();
constexpr auto kProgressInterval = std::chrono::milliseconds(150);
// Pair-sites that make a further worker thread worth starting.
constexpr std::int64_t kWorkPerThread = 2'000'000;

[[noreturn]] void Fail(const char* Msg) { RaiseErrorMessage(HC_Unexpected_Error, Msg); }

// Pair (I, J), I > J, at position Index of the pair loop.
void PairAt(std::int64_t Index, int& I, int& J) {
  I = static_cast<int>((1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(Index))) / 2.0);
  while (static_cast<std::int64_t>(I) * (I - 1) / 2 > Index) --I;
  while (static_cast<std::int64_t>(I + 1) * I / 2 <= Index) ++I;
  J = static_cast<int>(Index - static_cast<std::int64_t>(I) * (I - 1) / 2);
}

// Row i needs just i entries, as only the part below the diagonal is used. Larger matrices pass,
// and a null pointer counts as having no rows.
bool HasRows(const PDistanceMatrix* M, int n) {
  if (!M || static_cast<int>(M->size()) < n) return false;
  for (int i = 0; i < n; ++i)
    if (static_cast<int>((*M)[static_cast<std::size_t>(i)].size()) < i) return false;
  return true;
}

// The mutex and the folder are function-local statics, so they are built at the first call and do
// not depend on the order in which global objects are initialised.
std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}
std::string& RememberedFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// What the pair workers of one pass share.
struct TPairLoopShared {
  std::atomic<std::int64_t> Next{0};  // the first pair no thread has taken yet
  // Serves the progress display; it lags behind the true number because the threads add to it in
  // batches.
  std::atomic<std::int64_t> Done{0};
  std::atomic<std::int64_t> AbortAt{kNoFailure};  // the first failure that ends the run
  // Set when a stop request is seen by whichever thread notices it first; the others read it
  // before their next pair.
  std::atomic<bool> Stop{false};
  std::mutex Mutex;
  // These start values make the first recorded failure replace both ends. A LastFailure still at
  // -1 after the pass means that no pair failed.
  std::int64_t FirstFailure = kNoFailure, LastFailure = -1;
  int FirstI = -1, FirstJ = -1, LastI = -1, LastJ = -1;
  std::string FirstMessage;
  int FirstHelpContext = 0;
  // Holds an exception other than a pair's own EOrvaError until the calling thread can rethrow it,
  // since an exception that leaves a thread function ends the program.
  std::exception_ptr Unexpected;

  // Threads report failures in any order of time, so first and last are decided by the pair index.
  // The message is kept for the lowest index, the one a one-thread loop would meet first.
  void RecordFailure(std::int64_t Index, int I, int J, const EOrvaError& E) {
    std::lock_guard<std::mutex> lock(Mutex);
    if (Index < FirstFailure) {
      FirstFailure = Index;
      FirstI = I;
      FirstJ = J;
      FirstMessage = E.Message();
      FirstHelpContext = E.HelpContext();
    }
    if (Index > LastFailure) {
      LastFailure = Index;
      LastI = I;
      LastJ = J;
    }
  }
};

int TRuntimeDistProgress::PercentDone() const { return FProgress.PercentDone(); }
void TRuntimeDistProgress::UpdatePercent(int Percent) { FProgress.UpdatePercentProgress(Percent); }
void TRuntimeDistProgress::SetStatus(const std::string& Name, const std::string& Value) {
  FProgress.AddRunStatusInfo(Name, Value);
}

// Names the container a computation type fills. Checking, zeroing, accumulating and storing all
// switch on this result, so a new type has to be added here as well as in GroupValuesOfPass();
// with dosNone those steps do nothing.
TDistOutputShape OutputShape(TDistType ComputationType) {
  switch (ComputationType) {
    case gdPairwise: return dosPairs;
    case gdWithinGroupMean: return dosWithin;
    case gdBetweenGroupMean:
    case gdNetGroupMean: return dosBetween;
    case gdOverallMean:
    case gdAvgDiversityWithinSubPops:
    case gdAvgDiversityForEntirePop:
    case gdInterPopDiversity:
    case gdPropOfInterPopDiversity: return dosMean;
    default: return dosNone;
  }
}

TSeqDistBase::TSeqDistBase() = default;

// Keeps pointers to the text of Blocks and to both matrices, so the caller must keep them alive
// and unresized while the engine uses them. All checks come before the first assignment, so
// rejected input leaves the engine as it was.
void TSeqDistBase::SetUp(const std::vector<std::string>& Blocks, int Sites, PDistanceMatrix& Dist,
                         PDistanceMatrix* Var) {
  const int n = static_cast<int>(Blocks.size());
  if (Sites < 0) throw EOrvaError("The distance computer was given a negative site count.");
  for (int i = 0; i < n; ++i)
    if (static_cast<int>(Blocks[static_cast<std::size_t>(i)].size()) < Sites)
      throw EOrvaError("Sequence " + std::to_string(i + 1) + " holds " +
                       std::to_string(Blocks[static_cast<std::size_t>(i)].size()) + " sites, not " +
                       std::to_string(Sites) + ".");
  if (!HasRows(&Dist, n) || (Var != nullptr && !HasRows(Var, n)))
    throw EOrvaError("Distance computer doesn't have (was not provided with) enough memory.");
  Seqs.clear();
  Seqs.reserve(Blocks.size());
  for (const std::string& b : Blocks) Seqs.push_back(reinterpret_cast<const std::uint8_t*>(b.data()));
  NoOfSeqs = n;
  NoOfSites = Sites;
  DistMat = &Dist;
  VarMat = Var;
}
TSeqDistBase::~TSeqDistBase() = default;

// The options are copied, but the pointer is kept too: the bootstrap and the disparity test read
// replicate counts and the seed from it later, so the pack must outlive the run. A null pack
// clears the pointer and leaves the copied options alone.
void TSeqDistBase::SetDistPack(const TDistPack* Pack) {
  DistPack = Pack;
  if (!Pack) return;
  ComputationType = Pack->ComputationType();
  DistModel = Pack->DistModel();
  DistCorrection = Pack->DistCorrection();
  DistComponent = Pack->DistComponent();
  VarType = Pack->VarType();
  if (VarType == gdBootstrapVar) BootReps = Pack->BootReps;
  HasGamma = Pack->ContainsDistType(gdGamma);
  if (HasGamma) {
    // A gamma parameter of 0 would make the inverse below a division by zero. It becomes 5000,
    // with inverse 0.0002; so large a shape means almost equal rates among sites.
    GammaPara = Pack->GammaParameter == 0.0 ? 5000.0 : Pack->GammaParameter;
    GammaParaInv = 1.0 / GammaPara;
  }
  IsHetero = Pack->ContainsDistType(gdHetero);
}

void TSeqDistBase::SetProgressDlg(IDistProgress* P) {
  Progress = P;
  if (P) P->UpdatePercent(0);
}

// Copies the data pointers, options and estimates, but not the output containers, the progress
// display or the stop check. The sequence text and the option pack stay shared with Source. A new
// field that the pair computation reads must be added here, or an engine filled by this copy would
// run with its default.
void TSeqDistBase::Assign(const TSeqDistBase& Source) {
  Seqs = Source.Seqs;
  NoOfSeqs = Source.NoOfSeqs;
  NoOfSites = Source.NoOfSites;
  DistPack = Source.DistPack;
  NoOfGps = Source.NoOfGps;
  GpId = Source.GpId;
  GpCount = Source.GpCount;
  SiteFreqCount = Source.SiteFreqCount;
  SiteFreq = Source.SiteFreq;
  BootReps = Source.BootReps;
  ComputationType = Source.ComputationType;
  DistModel = Source.DistModel;
  DistCorrection = Source.DistCorrection;
  DistComponent = Source.DistComponent;
  VarType = Source.VarType;
  HasGamma = Source.HasGamma;
  IsHetero = Source.IsHetero;
  GammaPara = Source.GammaPara;
  GammaParaInv = Source.GammaParaInv;
  ScanLength = Source.ScanLength;
  Kappa1 = Source.Kappa1;
  Kappa2 = Source.Kappa2;
  FreqA = Source.FreqA;
  FreqG = Source.FreqG;
  FreqC = Source.FreqC;
  FreqT = Source.FreqT;
  FreqR = Source.FreqR;
  FreqY = Source.FreqY;
  BootStatSum = Source.BootStatSum;
  BootStatSumSq = Source.BootStatSumSq;
  AbortOnInvalid = Source.AbortOnInvalid;
  InvalidRow = Source.InvalidRow;
  InvalidCol = Source.InvalidCol;
  ProgressStep = Source.ProgressStep;
  ProgressCounter = Source.ProgressCounter;
  ShowProgress = Source.ShowProgress;
  NoOfThreads = Source.NoOfThreads;
  FSubstituteTen = Source.FSubstituteTen;
}

double TSeqDistBase::DeltaMethodVariance(const std::vector<double>& Values, int High) {
  return DeltaMethodVariance(Values.data(), Values.size(), High);
}

// Values holds pairs (c, x) up to index High and the divisor at High itself, so High must be even
// and inside the array. With {2, 0.25, 1, 0.5, 100} and High 4, the sum of c * c * x is 1.5 and
// the sum of c * x is 1, which gives (1.5 - 1) / 100 = 0.005.
double TSeqDistBase::DeltaMethodVariance(const double* Values, std::size_t Count, int High) {
  if (Count == 0 || High < 0 || High % 2 != 0 || static_cast<std::size_t>(High) >= Count)
    Fail("Delta function failed.");
  double sumSq = 0, sum = 0;
  for (int k = 0; k < High; k += 2) {
    const double c = Values[static_cast<std::size_t>(k)], x = Values[static_cast<std::size_t>(k + 1)];
    sumSq += c * c * x;
    sum += c * x;
  }
  return (sumSq - sum * sum) / Values[static_cast<std::size_t>(High)];
}

// --- checks --------------------------------------------------------------------------------

void TSeqDistBase::RunChecks() {
  const bool seqsSet = NoOfSeqs >= 2 && static_cast<int>(Seqs.size()) >= NoOfSeqs &&
                       std::all_of(Seqs.begin(), Seqs.begin() + NoOfSeqs, [](const std::uint8_t* s) { return s; });
  if (!seqsSet || NoOfSites < 1) Fail("Invalid basic information in distance computation.");
  // An empty SiteFreq means that each site counts once; a filled one must cover SiteFreqCount
  // sites.
  if (!SiteFreq.empty() &&
      (SiteFreqCount < 1 || SiteFreqCount > NoOfSites || static_cast<int>(SiteFreq.size()) < SiteFreqCount))
    Fail("Invalid bootstrap resample/site frequency information in distance computation.");

  if (NoOfGps >= 1) {
    if (static_cast<int>(GpId.size()) < NoOfSeqs) Fail("Group/cluster designation missing for sequences");
    // Group sizes are counted afresh from GpId at each run, so a changed assignment cannot leave
    // stale sizes for the net means to use.
    GpCount.assign(static_cast<std::size_t>(NoOfGps), 0);
    for (int i = 0; i < NoOfSeqs; ++i) {
      const int g = GpId[static_cast<std::size_t>(i)];
      if (g < 0 || g >= NoOfGps) Fail("Group/cluster designation missing for sequences");
      ++GpCount[static_cast<std::size_t>(g)];
    }
    // Counts the groups with at least two sequences, since a single sequence has no pair from
    // which a within-group distance could come.
    int multi = 0;
    for (int c : GpCount) {
      if (c == 0) Fail("At least one group/cluster contains 0 sequences.");
      if (c >= 2) ++multi;
    }
    if (ComputationType == gdWithinGroupMean && multi < 1)
      RaiseErrorMessage(HC_Missing_Groups, "No multi-sequence groups found.");
    if (ComputationType == gdNetGroupMean && multi < 2)
      RaiseErrorMessage(HC_Missing_Groups, "At least two groups with two or more sequences needed.");
    if ((ComputationType == gdAvgDiversityWithinSubPops || ComputationType == gdInterPopDiversity ||
         ComputationType == gdPropOfInterPopDiversity) &&
        multi < 2)
      RaiseErrorMessage(HC_Missing_Groups, "At least two populations with two or more sequences needed.");
  }

  // The bootstrap writes its variances through these pointers without testing them again, so a
  // missing variance container has to be caught here.
  const bool needVar = VarType != gdNone;
  const int n = NoOfSeqs;
  bool ok = true;
  switch (OutputShape(ComputationType)) {
    case dosPairs: ok = HasRows(DistMat, n) && (!needVar || HasRows(VarMat, n)); break;
    case dosWithin:
      ok = WithinDist && static_cast<int>(WithinDist->size()) >= NoOfGps &&
           (!needVar || (WithinVar && static_cast<int>(WithinVar->size()) >= NoOfGps));
      break;
    case dosBetween: ok = HasRows(BetweenDistMat, NoOfGps) && (!needVar || HasRows(BetweenVarMat, NoOfGps)); break;
    case dosMean: ok = MeanDist && (!needVar || MeanVar); break;
    case dosNone: break;
  }
  if (!ok) Fail("Distance computer doesn't have (was not provided with) enough memory.");
}

// --- progress and stop ---------------------------------------------------------------------

void TSeqDistBase::CheckStop() const {
  // The stop leaves as an exception, which unwinds out of whatever pass is running.
  if (StopRequested()) RaiseErrorMessage(HC_User_Stopped, "User stopped the computation.");
}

void TSeqDistBase::UpdatePercent(int Percent) {
  if (Progress && ShowProgress) Progress->UpdatePercent(std::min(Percent, 100));
}

void TSeqDistBase::SetStatus(const std::string& Name, const std::string& Value) {
  if (Progress && ShowProgress) Progress->SetStatus(Name, Value);
}

// ProgressStep is the number of units that make one percent. With 250 replicates it is 2.5: the
// third call brings the counter to 3, adds 1 percent and keeps 0.5 for the next round. Stop
// requests are looked at only when a step is passed, and also when the display is switched off.
void TSeqDistBase::IncProgress() {
  ProgressCounter += 1;
  if (ProgressStep > 0 && ProgressCounter > ProgressStep) {
    if (Progress && ShowProgress) {
      try {
        const int whole = static_cast<int>(std::trunc(ProgressCounter / ProgressStep));
        Progress->UpdatePercent(std::min(Progress->PercentDone() + whole, 100));
      } catch (...) {
        // A progress display that fails must not end the computation.
      }
    }
    // Keeping the remainder stops fractional steps from drifting over a long run.
    ProgressCounter = std::fmod(ProgressCounter, ProgressStep);
    CheckStop();
  }
}

// --- the pair loop -------------------------------------------------------------------------

void TSeqDistBase::ReportPairProgress(bool Direct) {
  // Limits the display to one report per interval, as this is called for each pair on the calling
  // thread. FShared must be set, so it is valid only while ComputePairs() runs.
  const auto now = std::chrono::steady_clock::now();
  if (now - FLastReport <= kProgressInterval) return;
  FLastReport = now;
  const double done = static_cast<double>(FShared->Done.load(std::memory_order_relaxed));
  // A direct pass owns the whole bar: 1280 of 4950 pairs show as 26 percent. A counted pass adds
  // to the percentage at which it began: with a step of 49.5 the same pairs add 25.
  if (Direct)
    UpdatePercent(static_cast<int>(std::lround(done / std::max(1.0, FPairTotal) * 100.0)));
  else if (FCountProgress && ProgressStep > 0)
    UpdatePercent(FStartPercent + static_cast<int>(std::trunc(done / ProgressStep)));
}

// Computes the pairs From to To - 1 in the order (1,0), (2,0), (2,1), (3,0) and so on. Each pair
// has its own cell in D and V and each run goes to one thread, so the matrices are written without
// a lock.
void TSeqDistBase::ComputePairRange(std::int64_t From, std::int64_t To, PDistanceMatrix& D, PDistanceMatrix* V,
                                    bool Direct) {
  // Shared state travels in FShared (set by ComputePairs for this engine).
  TPairLoopShared& shared = *FShared;
  if (From >= To) return;
  int i = 0, j = 0;
  // The root is needed for the first pair alone; after that the indices are stepped along with
  // idx.
  PairAt(From, i, j);
  // The shared count of pairs done is raised in batches: one counter touched by every thread
  // at every pair would cost more than a pair of short sequences.
  constexpr int kDoneBatch = 64;
  int pending = 0;
  for (std::int64_t idx = From; idx < To; ++idx) {
    // Pairs below the abort index are still computed, since one of them may fail too and would
    // then be the first failure. Relaxed loads are enough: seeing a change late costs at most some
    // extra pairs.
    if (idx >= shared.AbortAt.load(std::memory_order_relaxed) || shared.Stop.load(std::memory_order_relaxed)) break;
    if (StopRequested()) {
      shared.Stop = true;
      break;
    }
    // Workers have FReportProgress off, so the display is called from the calling thread alone.
    if (FReportProgress && ShowProgress) ReportPairProgress(Direct);
    try {
      DoComputeDistances(i, j);
    } catch (const EOrvaError& e) {
      shared.RecordFailure(idx, i, j, e);
      // Lowers AbortAt to idx unless another thread has already set a smaller one. A failed
      // exchange reloads cur, so the loop ends once the stored index is idx or less.
      if (AbortOnInvalid && !FSubstituteTen) {
        std::int64_t cur = shared.AbortAt.load();
        while (idx < cur && !shared.AbortAt.compare_exchange_weak(cur, idx)) {
        }
        break;
      }
      // The run goes on with a marker in place of the failed distance. Without this the cell would
      // receive what an earlier pair left in CurD.
      CurD = FSubstituteTen ? 10.0 : InvalidDistValue;
      if (Direct) CurV = InvalidDistValue;
    }
    D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = CurD;
    if (V) (*V)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = CurV;
    if (++pending == kDoneBatch) {
      shared.Done.fetch_add(pending, std::memory_order_relaxed);
      pending = 0;
    }
    // After (i, i - 1), the last pair of a row, comes (i + 1, 0).
    if (++j == i) {
      ++i;
      j = 0;
    }
  }
  // Adds the incomplete batch, also when the loop was left early.
  shared.Done.fetch_add(pending, std::memory_order_relaxed);
}

// Each round of the loop is one complete pass with fresh shared state. A second round happens only
// when the user agrees to replace failed distances.
void TSeqDistBase::ComputePairs(PDistanceMatrix& D, PDistanceMatrix* V, bool Direct, bool CountProgress) {
  // Widened before multiplying: 100,000 sequences give 4,999,950,000 pairs, more than 32 bits
  // hold.
  const std::int64_t total = static_cast<std::int64_t>(NoOfSeqs) * (NoOfSeqs - 1) / 2;
  for (;;) {
    TPairLoopShared shared;
    // Starting workers costs more than a small matrix takes on one thread.
    const std::int64_t work = total * std::max(NoOfSites, 1);
    // 100 sequences of 500 sites are 4950 * 500 = 2,475,000 pair-sites, which allows 1 + 1 = 2
    // threads however many are configured. The upper bound is at least 1, as the clamp requires.
    const int threads = static_cast<int>(std::clamp<std::int64_t>(NoOfThreads, 1, 1 + work / kWorkPerThread));
    // The calling thread takes the first share; workers copies of this engine the others.
    std::vector<std::unique_ptr<TSeqDistBase>> workers;
    for (int t = 1; t < threads; ++t) {
      // An engine that returns no worker is computed on the calling thread alone, even if some
      // workers were already made.
      std::unique_ptr<TSeqDistBase> w = CreatePairWorker();
      if (!w) {
        workers.clear();
        break;
      }
      workers.push_back(std::move(w));
    }
    // The threads take the pairs in runs, each the next run not taken, so a thread that the
    // machine holds up leaves its share to the others. Where a failure ends the pass, each thread
    // takes one share in order, as before, so the pairs left as they were after the failure do
    // not depend on how quickly the threads went.
    const std::int64_t shares = static_cast<std::int64_t>(workers.size()) + 1;
    const bool failureEnds = AbortOnInvalid && !FSubstituteTen;
    // With 4950 pairs and 4 shares, a pass that ends at a failure uses runs of 4953 / 4 = 1238
    // pairs, one per thread; otherwise a run has 4950 / 128 = 38. The lower limits keep the step
    // above 0, so Next always moves on.
    const std::int64_t step = shares == 1 || failureEnds
                                  ? std::max<std::int64_t>((total + shares - 1) / shares, 1)
                                  : std::clamp<std::int64_t>(total / (shares * 32), 16, 1 << 16);
    auto takeRuns = [&](TSeqDistBase& engine) {
      for (;;) {
        // The atomic add gives each run to exactly one thread. Next may pass total, so the start
        // is tested and the end of the last run is cut to fit.
        const std::int64_t from = shared.Next.fetch_add(step);
        if (from >= total || from >= shared.AbortAt.load() || shared.Stop.load()) return;
        engine.ComputePairRange(from, std::min(total, from + step), D, V, Direct);
      }
    };
    FShared = &shared;
    FReportProgress = true;
    FCountProgress = CountProgress;
    FPairTotal = static_cast<double>(total);
    // Taken before the pass, because ReportPairProgress() adds its own share to this figure.
    FStartPercent = Progress ? Progress->PercentDone() : 0;
    FLastReport = std::chrono::steady_clock::now();

    std::mutex doneMutex;
    std::condition_variable doneCv;
    std::size_t running = workers.size();
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < workers.size(); ++t) {
      TSeqDistBase* w = workers[t].get();
      // Workers use the caller's counters but stay silent. They poll for a stop on their own
      // threads, so they need the stop check as well.
      w->FShared = &shared;
      w->FReportProgress = false;
      w->FStopCheck = FStopCheck;
      // w is captured by value because it changes with the loop. The references to locals stay
      // valid because the threads are joined before this block ends.
      pool.emplace_back([&, w] {
        try {
          takeRuns(*w);
        } catch (...) {
          std::lock_guard<std::mutex> lock(shared.Mutex);
          if (!shared.Unexpected) shared.Unexpected = std::current_exception();
          // Each pair index is above -1, so this makes every thread stop before its next pair.
          shared.AbortAt = -1;
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        // Decremented under doneMutex, so that the waiting thread cannot miss the change between
        // its test and its sleep.
        --running;
        doneCv.notify_all();
      });
    }
    try {
      // An exception on the calling thread is held back as well: leaving now would destroy the
      // state the workers still use, and thread objects that were not joined.
      takeRuns(*this);
    } catch (...) {
      std::lock_guard<std::mutex> lock(shared.Mutex);
      if (!shared.Unexpected) shared.Unexpected = std::current_exception();
      shared.AbortAt = -1;
    }
    // While the workers finish, the calling thread goes on reporting progress.
    {
      std::unique_lock<std::mutex> lock(doneMutex);
      // The lock is given up while reporting, so workers can sign off meanwhile. Stop requests are
      // polled here too, since the calling thread has no pairs left to test them on.
      while (!doneCv.wait_for(lock, kProgressInterval, [&] { return running == 0; })) {
        lock.unlock();
        if (ShowProgress) ReportPairProgress(Direct);
        if (StopRequested()) shared.Stop = true;
        lock.lock();
      }
    }
    for (std::thread& t : pool) t.join();
    // The shared block is local to this round, so the pointer must not outlive it.
    FShared = nullptr;
    // Comes before the stop test and the failure report: the -1 in AbortAt would otherwise be read
    // as a failed pair.
    if (shared.Unexpected) std::rethrow_exception(shared.Unexpected);

    if (shared.Stop) RaiseErrorMessage(HC_User_Stopped, "User stopped the computation.");
    if (CountProgress) {
      ProgressCounter = static_cast<double>(shared.Done.load());
      IncProgress();
    }
    if (shared.LastFailure >= 0) {
      // Like a one-thread loop: the pair recorded is the last failure reached.
      const bool aborted = shared.AbortAt.load() != kNoFailure;
      // When the pass was cut short, the lowest failing pair is reported, because pairs above it
      // may or may not have been tried.
      InvalidRow = aborted ? shared.FirstI : shared.LastI;
      InvalidCol = aborted ? shared.FirstJ : shared.LastJ;
    }
    // Reaching this return with failures means that they were stored as invalid markers or as
    // 10.0.
    if (shared.AbortAt.load() == kNoFailure) return;

    if (Direct && IsDeveloper && !FSubstituteTen &&
        AskYesNo("Do you want to set all invalid distances to 10.0?", "", mtConfirmation, false)) {
      // With this set a failure no longer aborts, so the pass is repeated at most once.
      FSubstituteTen = true;
      continue;  // the whole pass again, failed pairs at 10.0
    }
    throw EOrvaError(shared.FirstMessage, shared.FirstHelpContext);
  }
}

void TSeqDistBase::DirectPairwisePass() {
  if (ShowProgress) {
    UpdatePercent(0);
    SetStatus("Status", "Computing distances");
  }
  BeginPairPass();
  // Other variance types pass no matrix, so what the pair routine leaves in CurV is then not
  // stored.
  const bool storeVar = VarType == gdAnalyticalVar || VarType == gdMonteCarloTest;
  ComputePairs(*DistMat, storeVar ? VarMat : nullptr, true, false);
}

bool TSeqDistBase::ComputeDistances() {
  RunChecks();
  // Forgets an agreement to use 10.0 that was given in an earlier run.
  FSubstituteTen = false;
  if (ComputationType == gdPairwise && VarType != gdBootstrapVar)
    DirectPairwisePass();
  else
    PassBasedComputation(false);
  return true;
}

// The counterpart of ComputeDistances() for methods that estimate the whole matrix at once.
// DoComputeDistancesSE() takes the place of the pair loop, both in the direct case and inside the
// passes.
bool TSeqDistBase::ComputeDistancesSE() {
  RunChecks();
  FSubstituteTen = false;
  if (ComputationType == gdPairwise && VarType != gdBootstrapVar) {
    ProgressStep = 1.0;
    ProgressCounter = 0;
    BeginPairPass();
    DoComputeDistancesSE(*DistMat, true);
    return true;
  }
  PassBasedComputation(true);
  return true;
}

// --- passes with work containers -----------------------------------------------------------

void TSeqDistBase::TAccumulator::Reset(std::size_t n) {
  Count.assign(n, 0.0);
  Mean.assign(n, 0.0);
  M2.assign(n, 0.0);
}

// Updates mean and squared deviations one value at a time, so no replicate has to be kept. Adding
// 2 and then 4 moves the mean from 2 to 3 and gives M2 = (4 - 2) * (4 - 3) = 2.
void TSeqDistBase::TAccumulator::Add(std::size_t k, double x) {
  Count[k] += 1;
  const double delta = x - Mean[k];
  Mean[k] += delta / Count[k];
  // Uses the old deviation times the new one; it must follow the update of the mean.
  M2[k] += delta * (x - Mean[k]);
}

double TSeqDistBase::TAccumulator::Variance(std::size_t k) const {
  // Fewer than 25 valid replicates give no usable variance.
  if (Count[k] < 25) return InvalidDistValue;
  return M2[k] / (Count[k] - 1);
}

// Sizes the containers by computation type and leaves those not needed empty. The accumulators are
// reset only for a bootstrap, the one case that reads them.
void TSeqDistBase::AllocateWorkContainers(bool Bootstrap) {
  const int n = NoOfSeqs;
  WorkDist = CreateDistanceMatrixOnThreads(n, false, NoOfThreads);
  RepDist = ComputationType == gdPairwise ? CreateDistanceMatrixOnThreads(n, false, NoOfThreads) : PDistanceMatrix{};
  const bool between = ComputationType == gdBetweenGroupMean || ComputationType == gdNetGroupMean;
  WorkBetween = between ? CreateDistanceMatrix(NoOfGps, false) : PDistanceMatrix{};
  // Net means and the two diversity differences are derived from within-group means, so they need
  // this container although their output has another shape.
  const bool within = ComputationType == gdWithinGroupMean || ComputationType == gdNetGroupMean ||
                      ComputationType == gdAvgDiversityWithinSubPops || ComputationType == gdInterPopDiversity ||
                      ComputationType == gdPropOfInterPopDiversity;
  WorkWithin.assign(within ? static_cast<std::size_t>(NoOfGps) : 0, InvalidDistValue);
  if (!Bootstrap) return;
  const std::size_t g = static_cast<std::size_t>(std::max(NoOfGps, 0));
  // The index of the first pair beyond n sequences serves as the number of pairs.
  AccDist.Reset(ComputationType == gdPairwise ? static_cast<std::size_t>(PairIndex(n, 0)) : 0);
  AccWithin.Reset(ComputationType == gdWithinGroupMean ? g : 0);
  AccBetween.Reset(between ? g * (g + 1) / 2 : 0);
  AccMean.Reset(1);
}

// Turns the distances in WorkDist into the requested values, for replicates and the final pass
// alike. Results stay in RepDist, WorkWithin, WorkBetween or CurMean, from where
// AccumulateReplicate() or StoreFinalPass() takes them. Invalid distances are left out of the
// means, and a mean without a valid pair is itself invalid.
void TSeqDistBase::GroupValuesOfPass() {
  const int n = NoOfSeqs;
  auto at = [this](int i, int j) {
    return WorkDist[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  };
  auto overallMean = [&] {
    double sum = 0;
    std::int64_t count = 0;
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j)
        if (IsValidDist(at(i, j))) {
          sum += at(i, j);
          ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : InvalidDistValue;
  };
  auto withinMeans = [&] {
    std::vector<double> sum(static_cast<std::size_t>(NoOfGps), 0.0);
    std::vector<std::int64_t> count(static_cast<std::size_t>(NoOfGps), 0);
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        const int g = GpId[static_cast<std::size_t>(i)];
        if (g == GpId[static_cast<std::size_t>(j)] && IsValidDist(at(i, j))) {
          sum[static_cast<std::size_t>(g)] += at(i, j);
          ++count[static_cast<std::size_t>(g)];
        }
      }
    for (int g = 0; g < NoOfGps; ++g)
      WorkWithin[static_cast<std::size_t>(g)] =
          count[static_cast<std::size_t>(g)] > 0
              ? sum[static_cast<std::size_t>(g)] / static_cast<double>(count[static_cast<std::size_t>(g)])
              : InvalidDistValue;
  };
  auto betweenMeans = [&] {
    const std::size_t g = static_cast<std::size_t>(NoOfGps);
    std::vector<double> sum(g * g, 0.0);
    std::vector<std::int64_t> count(g * g, 0);
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        int a = GpId[static_cast<std::size_t>(i)], b = GpId[static_cast<std::size_t>(j)];
        if (a == b || !IsValidDist(at(i, j))) continue;
        // Sequence order says nothing about group order, so the larger group number is made the
        // row. With 3 groups, a pair from groups 0 and 2 is added at 2 * 3 + 0 = 6, whichever
        // comes first.
        if (a < b) std::swap(a, b);
        sum[static_cast<std::size_t>(a) * g + static_cast<std::size_t>(b)] += at(i, j);
        ++count[static_cast<std::size_t>(a) * g + static_cast<std::size_t>(b)];
      }
    for (std::size_t a = 1; a < g; ++a)
      for (std::size_t b = 0; b < a; ++b)
        WorkBetween[a][b] =
            count[a * g + b] > 0 ? sum[a * g + b] / static_cast<double>(count[a * g + b]) : InvalidDistValue;
  };
  // Each group weighs the same, whatever its number of pairs. One group without a valid
  // within-group mean makes the whole average invalid.
  auto averageWithin = [&] {
    withinMeans();
    double sum = 0;
    for (double w : WorkWithin) {
      if (!IsValidDist(w)) return InvalidDistValue;
      sum += w;
    }
    return NoOfGps > 0 ? sum / NoOfGps : InvalidDistValue;
  };

  switch (ComputationType) {
    case gdPairwise:
      for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) RepDist[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = at(i, j);
      break;
    case gdOverallMean:
    case gdAvgDiversityForEntirePop: CurMean = overallMean(); break;
    case gdWithinGroupMean: withinMeans(); break;
    case gdBetweenGroupMean: betweenMeans(); break;
    // Takes half of each group's within mean from the between mean: 0.30 with within means 0.10
    // and 0.06 gives 0.30 - 0.05 - 0.03 = 0.22. Both sets of means must be ready first, as the
    // between values are overwritten in place.
    case gdNetGroupMean: {
      betweenMeans();
      withinMeans();
      for (int a = 1; a < NoOfGps; ++a)
        for (int b = 0; b < a; ++b) {
          double& v = WorkBetween[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
          if (!IsValidDist(v)) continue;
          double net = v;
          for (int g : {a, b}) {
            if (GpCount[static_cast<std::size_t>(g)] < 2) continue;  // one sequence: nothing to subtract
            const double w = WorkWithin[static_cast<std::size_t>(g)];
            if (!IsValidDist(w)) {
              net = InvalidDistValue;
              break;
            }
            net -= w / 2;
          }
          v = net;
        }
      break;
    }
    case gdAvgDiversityWithinSubPops: CurMean = averageWithin(); break;
    case gdInterPopDiversity:
    case gdPropOfInterPopDiversity: {
      // With a total mean of 0.10 and a within mean of 0.08 the difference is 0.02 and the
      // proportion 0.02 / 0.10 = 0.2.
      const double total = overallMean();
      const double within = averageWithin();
      if (!IsValidDist(total) || !IsValidDist(within)) {
        CurMean = InvalidDistValue;
      } else if (ComputationType == gdInterPopDiversity) {
        CurMean = total - within;
      } else {
        // A population without differences has no proportion.
        CurMean = total != 0 ? (total - within) / total : InvalidDistValue;
      }
      break;
    }
    default: break;
  }
}

void TSeqDistBase::ZeroDistanceContainers() {
  // Clears distances and never variances: the second call comes after the bootstrap variances have
  // been written.
  auto zeroTriangle = [](PDistanceMatrix* M) {
    if (!M) return;
    for (TDoubleArray& row : *M) std::fill(row.begin(), row.end(), 0.0);
  };
  switch (OutputShape(ComputationType)) {
    case dosPairs: zeroTriangle(DistMat); break;
    case dosBetween: zeroTriangle(BetweenDistMat); break;
    case dosWithin:
      if (WithinDist) std::fill(WithinDist->begin(), WithinDist->end(), 0.0);
      break;
    case dosMean:
      if (MeanDist) *MeanDist = 0;
      break;
    case dosNone: break;
  }
}

// Adds one replicate to the running statistics. Invalid values are skipped cell by cell, so cells
// can end with different counts, and the minimum in Variance() applies to each by itself.
void TSeqDistBase::AccumulateReplicate() {
  switch (OutputShape(ComputationType)) {
    case dosPairs:
      for (int i = 1; i < NoOfSeqs; ++i)
        for (int j = 0; j < i; ++j) {
          const double x = RepDist[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
          if (IsValidDist(x)) AccDist.Add(static_cast<std::size_t>(PairIndex(i, j)), x);
        }
      break;
    case dosWithin:
      for (int g = 0; g < NoOfGps; ++g)
        if (IsValidDist(WorkWithin[static_cast<std::size_t>(g)]))
          AccWithin.Add(static_cast<std::size_t>(g), WorkWithin[static_cast<std::size_t>(g)]);
      break;
    case dosBetween:
      for (int a = 1; a < NoOfGps; ++a)
        for (int b = 0; b < a; ++b) {
          const double x = WorkBetween[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
          if (IsValidDist(x)) AccBetween.Add(static_cast<std::size_t>(PairIndex(a, b)), x);
        }
      break;
    case dosMean:
      if (IsValidDist(CurMean)) AccMean.Add(0, CurMean);
      break;
    case dosNone: break;
  }
}

void TSeqDistBase::FinishBootstrapVariances() {
  switch (OutputShape(ComputationType)) {
    case dosPairs:
      for (int i = 1; i < NoOfSeqs; ++i)
        for (int j = 0; j < i; ++j)
          (*VarMat)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
              AccDist.Variance(static_cast<std::size_t>(PairIndex(i, j)));
      break;
    case dosWithin:
      for (int g = 0; g < NoOfGps; ++g)
        (*WithinVar)[static_cast<std::size_t>(g)] = AccWithin.Variance(static_cast<std::size_t>(g));
      break;
    case dosBetween:
      for (int a = 1; a < NoOfGps; ++a)
        for (int b = 0; b < a; ++b)
          (*BetweenVarMat)[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
              AccBetween.Variance(static_cast<std::size_t>(PairIndex(a, b)));
      break;
    case dosMean: *MeanVar = AccMean.Variance(0); break;
    case dosNone: break;
  }
}

void TSeqDistBase::StoreFinalPass() {
  switch (OutputShape(ComputationType)) {
    case dosPairs:
      for (int i = 1; i < NoOfSeqs; ++i)
        for (int j = 0; j < i; ++j)
          (*DistMat)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
              RepDist[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      break;
    case dosWithin:
      for (int g = 0; g < NoOfGps; ++g) (*WithinDist)[static_cast<std::size_t>(g)] = WorkWithin[static_cast<std::size_t>(g)];
      break;
    case dosBetween:
      for (int a = 1; a < NoOfGps; ++a)
        for (int b = 0; b < a; ++b)
          (*BetweenDistMat)[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
              WorkBetween[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
      break;
    case dosMean: *MeanDist = CurMean; break;
    case dosNone: break;
  }
}

// Bootstrap replicates come first, the pass over the real data last. That order leaves the
// engine's estimates, such as Kappa1 and the base frequencies, as the real data gave them when the
// whole-matrix method sets them.
void TSeqDistBase::PassBasedComputation(bool WholeMatrix) {
  const bool bootstrap = VarType == gdBootstrapVar;
  AllocateWorkContainers(bootstrap);
  const int n = NoOfSeqs;

  if (bootstrap) {
    // Gives the weight table its size, one entry per site; each replicate then has it filled with
    // new weights.
    SiteFreq.assign(static_cast<std::size_t>(NoOfSites), 1);
    SiteFreqCount = NoOfSites;
    BootReps = DistPack ? DistPack->BootReps : BootReps;
    const int seed = DistPack ? DistPack->RandSeed : 1;
    ZeroDistanceContainers();
    ProgressStep = BootReps / 100.0;
    ProgressCounter = 0;
    std::array<double, 6> statSum{}, statSumSq{};
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < BootReps; ++r) {
      // Each replicate draws from its own generator, so replicates do not depend on each other.
      TRandomGenerator generator(ReplicateSeed(seed, r));
      generator.GenerateBootstrapWeights(SiteFreq);
      // Repeated for each replicate, because the site weights have just changed.
      BeginPairPass();
      if (WholeMatrix) {
        DoComputeDistancesSE(WorkDist, false);
        // Read straight after the pass, since the next replicate overwrites these estimates.
        const std::array<double, 6> stats{Kappa1, Kappa2, FreqA, FreqT, FreqC, FreqG};
        for (std::size_t k = 0; k < 6; ++k) {
          statSum[k] += stats[k];
          statSumSq[k] += stats[k] * stats[k];
        }
      } else {
        ComputePairs(WorkDist, nullptr, false, false);
      }
      GroupValuesOfPass();
      AccumulateReplicate();
      if (WholeMatrix && !ShowProgress && Progress) {
        Progress->UpdatePercent(std::min(100, static_cast<int>(std::lround(100.0 * r / BootReps))));
        Progress->SetStatus("Status", "Computing Distances SE");
        Progress->SetStatus("Bootstrap Rep #", std::to_string(r + 1) + "/" + std::to_string(BootReps));
      }
      IncProgress();
      SetStatus("Bootstrap Rep #", std::to_string(r + 1) + "/" + std::to_string(BootReps));
      // When the first replicate takes less than 150 ms, the display inside the passes is switched
      // off for the rest of the run. The block above then reports once per replicate directly to
      // Progress.
      if (WholeMatrix && r == 0 && std::chrono::steady_clock::now() - start < kProgressInterval) ShowProgress = false;
    }
    if (WholeMatrix)
      for (std::size_t k = 0; k < 6; ++k) {
        // Despite their names, the two arrays end up holding the mean over the replicates and the
        // variance, as mean square minus squared mean. The limit at 0 catches a slightly negative
        // result from rounding.
        const double mean = BootReps > 0 ? statSum[k] / BootReps : 0.0;
        BootStatSum[k] = mean;
        BootStatSumSq[k] = BootReps > 0 ? std::max(0.0, statSumSq[k] / BootReps - mean * mean) : 0.0;
      }
    FinishBootstrapVariances();
    // The final pass must see an empty table; otherwise it would use the weights of the last
    // replicate.
    SiteFreq.clear();
    SiteFreqCount = 0;
  }

  // Pairs per percent: 100 sequences have 4950 pairs, so the step is 49.5.
  ProgressStep = static_cast<double>(n) * (n - 1) / 2.0 / 100.0;
  ProgressCounter = 0;
  ZeroDistanceContainers();
  BeginPairPass();
  if (WholeMatrix)
    DoComputeDistancesSE(WorkDist, true);
  else
    ComputePairs(WorkDist, nullptr, false, true);
  GroupValuesOfPass();
  StoreFinalPass();
}

// --- composition statistic and disparity index test ----------------------------------------

double TSeqDistBase::CompositionStatistic(int NoOfStates, const std::uint8_t* SeqA, const std::uint8_t* SeqB,
                                          int MissingCode) {
  const int states = std::clamp(NoOfStates, 0, 21);
  std::fill(StateCount1.begin(), StateCount1.begin() + states, 0);
  std::fill(StateCount2.begin(), StateCount2.begin() + states, 0);
  std::int64_t nd = 0;
  for (int s = 0; s < ScanLength; ++s) {
    const int a = SeqA[s], b = SeqB[s];
    // A site counts only if both sequences have a usable state there, so the two count tables have
    // equal totals.
    if (a == MissingCode || b == MissingCode || a >= states || b >= states) continue;
    const int w = SiteFreq.empty() ? 1 : SiteFreq[static_cast<std::size_t>(s)];
    StateCount1[static_cast<std::size_t>(a)] += w;
    StateCount2[static_cast<std::size_t>(b)] += w;
    if (a != b) nd += w;
  }
  double ta = 0, tb = 0;
  for (int x = 0; x < states; ++x) {
    ta += StateCount1[static_cast<std::size_t>(x)];
    tb += StateCount2[static_cast<std::size_t>(x)];
  }
  double sum = 0;
  for (int x = 0; x < states; ++x) {
    const double cx = StateCount1[static_cast<std::size_t>(x)], cy = StateCount2[static_cast<std::size_t>(x)];
    if (cx == cy) continue;
    const double pa = ta > 0 ? cx / ta : 0, pb = tb > 0 ? cy / tb : 0;
    switch (DistComponent) {
      case gdBhattacharyaDist: sum += std::abs(pa - pb) / (pa + pb); break;
      case gdManhattanDist:
      case gdProvostiDist: sum += std::abs(pa - pb); break;
      case gdRogersDist: sum += (pa - pb) * (pa - pb); break;
      case gdNei1983Dist: sum += std::sqrt(pa * pb); break;
      default: sum += (cx - cy) * (cx - cy); break;
    }
  }
  switch (DistComponent) {
    case gdBhattacharyaDist:
    case gdManhattanDist:
    case gdProvostiDist: return sum / 2;
    case gdRogersDist: return std::sqrt(sum / 2);
    case gdNei1983Dist: return 1 - sum;
    // Half the summed squared count differences, less the differing sites. Counts of 10 and 6
    // against 7 and 9 give (9 + 9) / 2 = 9; with 5 differing sites the result is 4. Negative
    // results become 0.
    case gdRazarGadagkarDisparityDist: return std::max(0.0, sum / 2 - static_cast<double>(nd));
    default: return sum / 2;
  }
}

void TSeqDistBase::DisparityIndexTest(int Diffs, int L, const std::uint8_t* SeqA, const std::uint8_t* SeqB,
                                      int MissingCode, double ObservedID, int NoOfStates) {
  // Resampled weights are refused, as the simulation below draws from the sites with equal weight.
  // Failures are reported through ErrorCode and ErrorMsg, not by an exception.
  if (!SiteFreq.empty()) {
    ErrorCode = HC_Unexpected_Error;
    ErrorMsg = "Disparity Index Test cannot have FreqTable non-nil.";
    return;
  }
  // Simulated values at or above an observed value of 0 are the expected case, so the probability
  // is set to 1 without simulating.
  if (ObservedID <= 0) {
    CurD = 1.0;
    CurV = 0;
    return;
  }
  CurV = ObservedID / L;
  CurD = 0;
  std::vector<int> x, y;
  x.reserve(static_cast<std::size_t>(std::max(L, 0)));
  y.reserve(static_cast<std::size_t>(std::max(L, 0)));
  for (int s = 0; s < ScanLength; ++s)
    if (SeqA[s] != MissingCode && SeqB[s] != MissingCode && SeqA[s] < NoOfStates && SeqB[s] < NoOfStates) {
      x.push_back(SeqA[s]);
      y.push_back(SeqB[s]);
    }
  // L comes from the caller and must equal the sites kept here, because the draws below index x
  // and y up to L - 1.
  if (static_cast<int>(x.size()) != L) {
    ErrorCode = HC_Unexpected_Error;
    ErrorMsg = "Disparity Index Test has site number mismatch.";
    return;
  }
  if (Diffs == 0) {
    CurD = 1.0;
    CurV = 0;
    return;
  }
  const int reps = DistPack ? DistPack->BootReps : 0;
  if (reps < 1) {
    ErrorCode = HC_Unexpected_Error;
    ErrorMsg = "Disparity Index Test needs at least one Monte Carlo replication.";
    return;
  }
  const int states = std::clamp(NoOfStates, 0, 21);
  std::vector<int> r1(static_cast<std::size_t>(L)), r2(static_cast<std::size_t>(L));
  auto drawFromPool = [&] {
    // Draws from the bases of both sequences together: with L = 100, a draw of 130 takes y[30].
    const int r = Random.URan(2 * L);
    return r < L ? x[static_cast<std::size_t>(r)] : y[static_cast<std::size_t>(r - L)];
  };
  int below = 0;
  for (int rep = 0; rep < reps; ++rep) {
    // Both simulated sequences start as the same random sequence, so all differences come from the
    // substitutions that follow.
    for (int s = 0; s < L; ++s) r1[static_cast<std::size_t>(s)] = r2[static_cast<std::size_t>(s)] = drawFromPool();
    int differing = 0;
    // Places random substitutions until exactly Diffs sites differ. One substitution changes the
    // count by 1 at most, and a later one can make a site equal again, so the count cannot jump
    // over the target. Diffs must not exceed L, or the target could not be reached.
    while (differing < Diffs) {
      const int c = drawFromPool();
      const std::size_t u = static_cast<std::size_t>(Random.URan(L));
      const bool sameBefore = r1[u] == r2[u];
      (Random.URan(2) == 0 ? r1[u] : r2[u]) = c;
      const bool sameAfter = r1[u] == r2[u];
      if (sameBefore && !sameAfter) ++differing;
      if (!sameBefore && sameAfter) --differing;
    }
    std::fill(StateCount1.begin(), StateCount1.begin() + states, 0);
    std::fill(StateCount2.begin(), StateCount2.begin() + states, 0);
    for (int s = 0; s < L; ++s) {
      ++StateCount1[static_cast<std::size_t>(r1[static_cast<std::size_t>(s)])];
      ++StateCount2[static_cast<std::size_t>(r2[static_cast<std::size_t>(s)])];
    }
    double value = 0;
    for (int k = 0; k < states; ++k) {
      const double d = StateCount1[static_cast<std::size_t>(k)] - StateCount2[static_cast<std::size_t>(k)];
      value += d * d / 2;
    }
    // No limit at 0 is needed here: ObservedID is positive at this point, so a negative simulated
    // value counts as below either way.
    if (value - Diffs < ObservedID) ++below;
  }
  // The share of replicates at or above the observed value: 480 below out of 500 gives 0.04.
  CurD = 1.0 - static_cast<double>(below) / reps;
}

// --- remembered data folder ----------------------------------------------------------------

bool SetCurrentDirToFileDir(const std::string& FileName) {
  // Stores the folder for LastUsedFileDir(); the working directory of the process is not changed.
  // A name without a folder part, or with one that is not an existing directory, returns false and
  // keeps the earlier folder.
  const std::filesystem::path folder = std::filesystem::path(Trim(FileName)).parent_path();
  std::error_code ec;
  // The error-code form reports an unreadable path as false instead of throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  std::lock_guard<std::mutex> lock(FolderMutex());
  RememberedFolder() = folder.string();
  return true;
}

std::string LastUsedFileDir() {
  // The string is copied while the lock is held, so a later change of the folder does not affect
  // the caller. It is empty until a folder has been stored.
  std::lock_guard<std::mutex> lock(FolderMutex());
  return RememberedFolder();
}

}  // namespace orva
