#pragma once
// The main window's record of running analyses: whether a multi-threaded calculation runs (the
// likelihood, timetree, CorrTest and EP actions and a distance bootstrap refuse to start then)
// and how many likelihood analyses run on one thread (the preferences then offer one thread
// only). Main thread only.
//
// A run raises the record through a mark and keeps the mark until it ends; lowering the mark (or
// destroying it) lowers exactly what that run raised, so one run's end never clears another's
// entry, and a request that starts nothing after raising lowers it on its way out.

namespace orva {

enum TRunRecord { rrNone, rrMultithreaded, rrSingleThreadedML };

class TRunMark {
 public:
  TRunMark() = default;
  TRunMark(TRunMark&& Other) noexcept;
  TRunMark& operator=(TRunMark&& Other) noexcept;
  TRunMark(const TRunMark&) = delete;
  TRunMark& operator=(const TRunMark&) = delete;
  ~TRunMark();

  // Lowers what this mark raised (once); afterwards the mark is empty.
  void Lower();
  TRunRecord Kind() const { return FKind; }
  bool Raised() const { return FKind != rrNone; }

 private:
  friend class TRunningAnalyses;
  explicit TRunMark(TRunRecord Kind) : FKind(Kind) {}
  TRunRecord FKind = rrNone;
};

class TRunningAnalyses {
 public:
  bool MultithreadedCalcIsRunning() const { return FMultithreaded > 0; }
  int NumSingleThreadedMLAnalyses() const { return FSingleThreadedML; }
  // Raises the record for one run; rrNone gives an empty mark.
  TRunMark Raise(TRunRecord Kind);
  // The record of a run with Threads workers: multi-threaded above one, else (for likelihood
  // runs) single-threaded.
  TRunMark RaiseForThreads(int Threads, bool Likelihood);

 private:
  friend class TRunMark;
  void Lower(TRunRecord Kind);
  int FMultithreaded = 0;
  int FSingleThreadedML = 0;
};

TRunningAnalyses& RunningAnalyses();

}  // namespace orva
