#pragma once
// The base of the pairwise distance computers (nucleotide, amino-acid, synonymous/nonsynonymous):
// the options taken from a TDistPack, the sequences and site weights, the caller's output
// containers, the loops over all pairs, pairs that cannot be computed, group and population
// means, bootstrap variances, progress and stop. A descendant supplies the distance of one pair
// (DoComputeDistances) and, for models that estimate all pairs jointly, the whole matrix
// (DoComputeDistancesSE).
//
// Threads: an engine belongs to one thread at a time. With NoOfThreads > 1 the pair loops run on
// worker copies made by CreatePairWorker; each pair's result and every accumulation are the same
// whatever the number of threads, because pairs are independent and replicate sums are taken per
// pair in replicate order.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "core/MMatrixHelpers.h"
#include "core/MRandom.h"

namespace orva {

class TRuntimeProgress;
struct TPairLoopShared;

using ArrayOfInteger = std::vector<std::int32_t>;
using ArrayOfDouble = std::vector<double>;

// The value of a distance or variance that could not be computed; a value is valid when it is
// strictly greater.
inline constexpr double InvalidDistValue = -214748364.0;
inline bool IsValidDist(double Value) { return Value > InvalidDistValue; }

// Where a distance computation reports its progress. Called only on the thread that runs the
// computation (never on its pair workers); an adapter that posts to the main thread serves
// computations on analysis threads.
class IDistProgress {
 public:
  virtual ~IDistProgress() = default;
  virtual int PercentDone() const = 0;
  virtual void UpdatePercent(int Percent) = 0;
  virtual void SetStatus(const std::string& Name, const std::string& Value) = 0;
};

// The progress object of a run, used from the thread that owns it.
class TRuntimeDistProgress : public IDistProgress {
 public:
  explicit TRuntimeDistProgress(TRuntimeProgress& Progress) : FProgress(Progress) {}
  int PercentDone() const override;
  void UpdatePercent(int Percent) override;
  void SetStatus(const std::string& Name, const std::string& Value) override;

 private:
  TRuntimeProgress& FProgress;
};

// The output containers a computation type fills: the pair matrix (DistMat, VarMat), the
// within-group means (WithinDist, WithinVar), the between-group matrix (BetweenDistMat,
// BetweenVarMat) or one mean (MeanDist, MeanVar).
enum TDistOutputShape { dosNone, dosPairs, dosWithin, dosBetween, dosMean };
TDistOutputShape OutputShape(TDistType ComputationType);

// Asks whether the user wants the computation stopped; may be called from any pair worker.
using TDistStopCheck = std::function<bool()>;

class TSeqDistBase {
 public:
  TSeqDistBase();
  virtual ~TSeqDistBase();
  TSeqDistBase(const TSeqDistBase&) = delete;
  TSeqDistBase& operator=(const TSeqDistBase&) = delete;

  void SetDistPack(const TDistPack* Pack);
  void SetProgressDlg(IDistProgress* P);
  void SetStopBtn(TDistStopCheck StopCheck) { FStopCheck = std::move(StopCheck); }
  // Copies the settings and data references of Source (not its progress, stop check, output or
  // work containers).
  virtual void Assign(const TSeqDistBase& Source);
  // A new engine of the same class with Assign's settings and the descendant's own set-up, for
  // the pair workers and the bootstrap replicates; null when the class cannot be copied.
  virtual std::unique_ptr<TSeqDistBase> CreateCopy() const { return nullptr; }
  // Bytes the whole-matrix pass of the current options holds beside the output (0: none).
  virtual double WholeMatrixMemory() const { return 0; }

  // The data and the pair matrices of a computation in one call: Blocks are the prepared data
  // (one block of at least NoOfSites one-byte state codes per sequence, as the data preparation
  // gives them), pointed into, not copied, so they must outlive the computation; DistMat (and
  // VarMat, when given) are the caller's matrices of at least Blocks.size() rows. Raises when a
  // block is shorter than NoOfSites or a matrix has too few rows.
  void SetUp(const std::vector<std::string>& Blocks, int NoOfSites, PDistanceMatrix& DistMat,
             PDistanceMatrix* VarMat = nullptr);

  // All pairs and the requested outputs. Returns true; failures are raised (a stop as an
  // exception with an empty message).
  virtual bool ComputeDistances();
  // The same through DoComputeDistancesSE, with bootstrap statistics of the model parameters.
  virtual bool ComputeDistancesSE();

  // (sum c^2 x - (sum c x)^2) / n for Values = c1, x1, ..., ck, xk, n (High = 2k).
  static double DeltaMethodVariance(const std::vector<double>& Values, int High);
  // The same over Count values at Values (no copy: the pair loops call it for every pair).
  static double DeltaMethodVariance(const double* Values, std::size_t Count, int High);

  // Data, set by the caller. Seqs[i] points at NoOfSites one-byte state codes.
  std::vector<const std::uint8_t*> Seqs;
  int NoOfSeqs = 0;
  const TDistPack* DistPack = nullptr;
  int NoOfGps = 0;
  ArrayOfInteger GpId;
  bool AbortOnInvalid = true;
  int NoOfSites = 0;
  ArrayOfInteger SiteFreq;  // empty: every site counts once
  int SiteFreqCount = 0;
  int ErrorCode = 0;
  std::string ErrorMsg;
  // Workers for the pair loops; 1 computes on the calling thread only.
  int NoOfThreads = 1;

  // Outputs (the caller's; lower-triangular matrices as made by CreateDistanceMatrix).
  PDistanceMatrix* DistMat = nullptr;
  PDistanceMatrix* VarMat = nullptr;
  PDistanceMatrix* BetweenDistMat = nullptr;
  PDistanceMatrix* BetweenVarMat = nullptr;
  ArrayOfDouble* WithinDist = nullptr;
  ArrayOfDouble* WithinVar = nullptr;
  double* MeanDist = nullptr;
  double* MeanVar = nullptr;

  // Options and results of the latest computation.
  int InvalidRow = -1, InvalidCol = -1;
  int BootReps = 0;
  TDistType ComputationType = gdNone;
  TDistType DistModel = gdNone;
  TDistType DistCorrection = gdNone;
  TDistType DistComponent = gdNone;
  TDistType VarType = gdNone;
  bool HasGamma = false;
  bool IsHetero = false;
  double GammaPara = -1.0;
  int ScanLength = 0;
  double GammaParaInv = -1.0;
  double Kappa1 = 0, Kappa2 = 0;
  double FreqA = 0, FreqG = 0, FreqC = 0, FreqT = 0, FreqR = 0, FreqY = 0;
  // Means and variances of Kappa1, Kappa2, FreqA, FreqT, FreqC, FreqG over bootstrap replicates.
  std::array<double, 6> BootStatSum{};
  std::array<double, 6> BootStatSumSq{};
  double CurD = 0, CurV = 0;
  ArrayOfInteger GpCount;
  bool ShowProgress = true;
  std::array<std::int32_t, 21> StateCount1{}, StateCount2{};

  // Progress bookkeeping.
  double ProgressStep = 0;
  double ProgressCounter = 0;

 protected:
  // The distance (CurD) and variance (CurV) of sequences I > J; raises when it cannot be computed.
  virtual void DoComputeDistances(int I, int J) = 0;
  // The distances of all pairs into the lower triangle of D.
  virtual void DoComputeDistancesSE(PDistanceMatrix& D, bool IsFinal) = 0;
  // Called before every pass over the pairs, after SiteFreq is final for that pass.
  virtual void BeginPairPass() {}
  // A copy for the pair loop of another thread (Assign plus the descendant's state), or null
  // when the class computes pairs on one thread only.
  virtual std::unique_ptr<TSeqDistBase> CreatePairWorker() const { return nullptr; }

  // The composition statistic of two state arrays over ScanLength sites (SiteFreq as weights).
  double CompositionStatistic(int NoOfStates, const std::uint8_t* SeqA, const std::uint8_t* SeqB, int MissingCode);
  // Monte-Carlo disparity index test: CurD := probability, CurV := ObservedID / L. Uses Random.
  void DisparityIndexTest(int Diffs, int L, const std::uint8_t* SeqA, const std::uint8_t* SeqB, int MissingCode,
                          double ObservedID, int NoOfStates);

  void IncProgress();
  void CheckStop() const;
  bool StopRequested() const { return FStopCheck && FStopCheck(); }
  void UpdatePercent(int Percent);
  void SetStatus(const std::string& Name, const std::string& Value);
  // Index of pair (I, J) in the order of the pair loop.
  static std::int64_t PairIndex(int I, int J) { return static_cast<std::int64_t>(I) * (I - 1) / 2 + J; }

  IDistProgress* Progress = nullptr;
  TRandomGenerator Random;  // for Monte-Carlo tests, seeded per pair by the descendant

 private:
  void RunChecks();
  void DirectPairwisePass();
  void PassBasedComputation(bool WholeMatrix);
  // Every pair into D (and V): failures that are absorbed become InvalidDistValue; otherwise the
  // first failure in pair order ends the run, whatever the number of threads.
  void ComputePairs(PDistanceMatrix& D, PDistanceMatrix* V, bool Direct, bool CountProgress);
  void ComputePairRange(std::int64_t From, std::int64_t To, PDistanceMatrix& D, PDistanceMatrix* V, bool Direct);
  // Percent done of the pair loop (time-throttled), from the pairs all workers have done.
  void ReportPairProgress(bool Direct);
  void AllocateWorkContainers(bool Bootstrap);
  void GroupValuesOfPass();
  void StoreFinalPass();
  void AccumulateReplicate();
  void FinishBootstrapVariances();
  void ZeroDistanceContainers();

  TDistStopCheck FStopCheck;
  bool FSubstituteTen = false;  // developer's choice: failed pairs get 10.0
  // The pass this engine works for (its own, or its master's when it is a pair worker).
  TPairLoopShared* FShared = nullptr;
  bool FReportProgress = false;
  bool FCountProgress = false;
  double FPairTotal = 0;
  int FStartPercent = 0;
  std::chrono::steady_clock::time_point FLastReport;

  // Work containers of the pass-based computations.
  PDistanceMatrix WorkDist, RepDist, WorkBetween;
  ArrayOfDouble WorkWithin;
  double CurMean = 0;
  // Replicate accumulators per value: count of valid replicates, running mean, sum of squared
  // deviations (in replicate order, so the result does not depend on the threads).
  struct TAccumulator {
    std::vector<double> Count, Mean, M2;
    void Reset(std::size_t n);
    void Add(std::size_t k, double x);
    double Variance(std::size_t k) const;
  };
  TAccumulator AccDist, AccBetween, AccWithin, AccMean;
};

// Remembers the folder of FileName (trimmed) as the last used data folder when that folder
// exists; true when it did. The process's current directory is never changed.
bool SetCurrentDirToFileDir(const std::string& FileName);
// The folder remembered by SetCurrentDirToFileDir; empty when none.
std::string LastUsedFileDir();

}  // namespace orva
