#pragma once
// The one way an analysis thread is started: the launchers hand the thread, its terminator and
// the run's mark on the running-analysis record to StartAnalysisThread. The registry keeps all
// three until the terminator's handler has run in the main thread (the thread's completion is
// queued there through core/IMainThread), then lowers the mark and frees the terminator and the
// thread. So nothing of a run is freed while its handler may still need it, and nothing lingers
// after.

#include <memory>

#include "core/IMainThread.h"
#include "core/MORVAThread.h"
#include "dispatch/MRunningAnalyses.h"

namespace orva {

// The completion object of one launched thread. OnThreadDone runs once, in the main thread; an
// exception it lets out is swallowed (a handler reports its own failures).
class IThreadTerminator {
 public:
  virtual ~IThreadTerminator() = default;
  virtual void OnThreadDone(TORVAThread& Sender) = 0;
};

// Starts Thread with Terminator as its completion handler; the registry takes all three over
// when the start succeeds (they are then empty). When the thread cannot start it raises and
// leaves the three with the caller, who frees what the run made.
void StartAnalysisThread(std::unique_ptr<TORVAThread>& Thread, std::unique_ptr<IThreadTerminator>& Terminator,
                         TRunMark& Mark);
void StartAnalysisThread(std::unique_ptr<TORVAThread>& Thread, std::unique_ptr<IThreadTerminator>& Terminator);

// Watches the runs the registry starts: the runner reads a finished thread's figures before it is
// freed, tests see which thread a launcher chose. Not owned; nullptr uninstalls.
class IAnalysisRunObserver {
 public:
  virtual ~IAnalysisRunObserver() = default;
  virtual void OnThreadStarted(TORVAThread& /*Thread*/, IThreadTerminator& /*Terminator*/) {}
  // Before the terminator's handler.
  virtual void OnThreadDone(TORVAThread& /*Thread*/, IThreadTerminator& /*Terminator*/) {}
};
IAnalysisRunObserver* SetAnalysisRunObserver(IAnalysisRunObserver* Observer);

// Runs whose handler has not run yet.
int PendingAnalysisRuns();
// Waits until every started run has been handled; on the main thread the queue keeps running
// meanwhile, so the handlers run here. Frees what the handled runs left.
void WaitForAnalysisRuns();
// Stops every pending run (its handler still runs, and sees the stop).
void TerminateAnalysisRuns();

// Makes the calling thread the main thread for its lifetime, for programs without an event
// loop (the runner, tests, benchmarks): queued calls run whenever that thread waits in
// WaitOnMainThread (WaitForAnalysisRuns, TORVAThread::WaitFor).
class THeadlessMainThread : private IMainThreadWakeup {
 public:
  THeadlessMainThread();
  ~THeadlessMainThread() override;
  THeadlessMainThread(const THeadlessMainThread&) = delete;
  THeadlessMainThread& operator=(const THeadlessMainThread&) = delete;

 private:
  // The queue's own waiters are notified when calls arrive; nothing else to wake.
  void WakeMainThread() override {}
};

}  // namespace orva
