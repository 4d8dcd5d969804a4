#pragma once
// Posting work to the main thread ("Synchronize"). Windows belong to the main thread, so a worker
// that wants to touch one hands a call over and waits for it. The calls are kept in a queue of
// our own; the application only has to wake the main thread, which then runs the queue. Because
// the queue is ours, a main thread that waits for a worker keeps running it (WaitOnMainThread),
// and a worker blocked in SynchronizeWithMainThread can never deadlock against it.
//
// Without an installed waker (the runner, benchmarks, most tests) there is no main thread: calls
// run at once in the calling thread, serialised by one process-wide lock.

#include <functional>

namespace orva {

class IMainThreadWakeup {
 public:
  virtual ~IMainThreadWakeup() = default;
  // Called from any thread when calls are waiting; arranges for RunMainThreadQueue to be called
  // soon on the main thread. Must not block, and must not call back into this module.
  virtual void WakeMainThread() = 0;
};

// Makes the calling thread the main thread and installs its waker (not owned); nullptr uninstalls.
void SetMainThread(IMainThreadWakeup* wakeup);
// True on the installed main thread, and everywhere when none is installed.
bool IsMainThread();

// Runs fn on the main thread and returns when it has run; an exception of fn is raised again in
// the caller. On the main thread itself fn runs at once.
void SynchronizeWithMainThread(const std::function<void()>& fn);
// Queues fn for the main thread without waiting.
void QueueOnMainThread(std::function<void()> fn);
// Like QueueOnMainThread, for completion handlers: while a TDeferCompletions guard lives they are
// held back, so a handler that frees a window cannot run inside that window's own modal question.
void QueueCompletionOnMainThread(std::function<void()> fn);

// Main thread: runs the calls that are waiting; returns how many ran.
int RunMainThreadQueue();
// Waits until done() holds. On the main thread the queue keeps running meanwhile; done is
// evaluated under the queue's lock and must be cheap. Whoever makes done() true calls
// NotifyMainThreadWaiters afterwards.
void WaitOnMainThread(const std::function<bool()>& done);
void NotifyMainThreadWaiters();

class TDeferCompletions {
 public:
  TDeferCompletions();
  ~TDeferCompletions();
  TDeferCompletions(const TDeferCompletions&) = delete;
  TDeferCompletions& operator=(const TDeferCompletions&) = delete;
};

}  // namespace orva
