#pragma once
// The base of every analysis thread. A descendant overrides Execute; the owner (in the main
// thread) sets OnTerminate, calls Start, and frees the object after the completion handler ran or
// after WaitFor. Stopping is cooperative: Terminate only sets a flag that the work loop polls
// (Terminated, or CheckStop which also honours a hold while the user is asked whether to stop).
// An exception that escapes Execute is recorded, never lost: Outcome says whether the run
// finished, was stopped or failed, so a failed or stopped run is never taken for a result.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orva {

enum TThreadOutcome { toRunning, toFinished, toStopped, toFailed };

// What a thread records of the exception that ended it.
struct TThreadError {
  std::string ClassName;  // "Exception", "EOutOfMemory", ...
  std::string Message;    // empty when the message was already shown to the user
  int HelpContext = 0;
};

class TORVAThread {
 public:
  TORVAThread();
  // Terminates and waits when the thread still runs. A descendant whose Execute uses its own
  // members does the same in its destructor, before those members go.
  virtual ~TORVAThread();
  TORVAThread(const TORVAThread&) = delete;
  TORVAThread& operator=(const TORVAThread&) = delete;

  // Starts Execute on a new thread (once). Raises EOrvaError when no thread can be created; the
  // object is then left as constructed and can be freed.
  void Start();
  // Requests the stop; the work ends at its next check. Also releases a hold.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits for the end of Execute; on the main thread, synchronised calls of the worker keep running.
  void WaitFor();
  bool Finished() const { return FFinished.load(); }

  // Cooperative pause used while the user is asked whether to stop: the work waits in CheckStop
  // until Release or Terminate.
  void Hold();
  void Release();
  bool HoldRequested() const { return FHold.load(); }
  // The work loop's check: waits while held, then returns Terminated.
  bool CheckStop();

  // Runs fn on the main thread and waits for it (see core/IMainThread.h).
  void Synchronize(const std::function<void()>& fn);

  // Called on the main thread once Execute has ended (queued as a completion); without an
  // installed main thread it runs on the worker before WaitFor returns.
  std::function<void(TORVAThread&)> OnTerminate;

  int ReturnValue() const { return FReturnValue; }
  void SetReturnValue(int value) { FReturnValue = value; }
  TThreadOutcome Outcome() const;
  const TThreadError& FatalError() const { return FError; }  // meaningful when toFailed

  // Threads whose Execute is running or about to run.
  static int LiveThreadCount();

 protected:
  virtual void Execute() {}

 private:
  void Run();

  std::thread FThread;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FEnded{false};     // Execute has ended and its outcome is recorded
  std::atomic<bool> FFinished{false};  // the thread touches the object no more
  std::atomic<bool> FFailed{false};
  std::atomic<bool> FHold{false};
  std::mutex FHoldMutex;
  std::condition_variable FHoldChanged;
  int FReturnValue = 0;
  TThreadError FError;
  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// A calculation with several worker threads is running: the main window refuses to start another
// multithreaded analysis meanwhile. Counted, so overlapping runs keep it set until the last ends;
// a guard object sets it for its lifetime, so every way out of the work clears it.
bool MultithreadCalcRunning();
class TMultithreadCalcGuard {
 public:
  TMultithreadCalcGuard();
  ~TMultithreadCalcGuard();
  TMultithreadCalcGuard(const TMultithreadCalcGuard&) = delete;
  TMultithreadCalcGuard& operator=(const TMultithreadCalcGuard&) = delete;
};

// Likelihood analyses running on one thread: while any runs, the preferences offer likelihood
// analyses one thread only. Counted by a guard object for its lifetime, as above.
int NumSingleThreadedMLAnalyses();
class TSingleThreadedCalcGuard {
 public:
  TSingleThreadedCalcGuard();
  ~TSingleThreadedCalcGuard();
  TSingleThreadedCalcGuard(const TSingleThreadedCalcGuard&) = delete;
  TSingleThreadedCalcGuard& operator=(const TSingleThreadedCalcGuard&) = delete;
};

// Shows the error report of a failed thread (ShowErrorReport) when its message was not shown yet.
void ShowThreadErrorReport(const TORVAThread& thread);

// Threads whose completion handler tells a cancelled run from a finished one by a flag of their
// own (the likelihood threads): the progress window's Stop sets it.
class ICancelledFlagThread {
 public:
  virtual ~ICancelledFlagThread() = default;
  virtual void SetCancelled(bool value) = 0;
  virtual bool Cancelled() const = 0;
};

// The parsimony bootstrap master: when stopped after enough replicates, the user may keep the
// completed ones; its completion handler then presents the run like a finished one.
class IBootstrapRepsThread {
 public:
  virtual ~IBootstrapRepsThread() = default;
  virtual int GetCompletedReps() const = 0;
  virtual void SetUseCompletedRepsOnly(bool value) = 0;
  virtual void SetRecordedRepCount(int reps) = 0;
};

}  // namespace orva
