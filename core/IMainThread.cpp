/*
 * Carries calls from worker threads to the main thread through one queue guarded by a mutex. A
 * worker adds a call and wakes the main thread, which takes calls out one at a time and runs them
 * unlocked; a synchronous caller sleeps until its call is marked done and then rethrows its
 * exception. One condition variable serves all sleepers, so each tests its own condition again on
 * waking. With no waker installed, calls run in the calling thread under a separate lock.
 */
#include "core/IMainThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace orva {
namespace {

struct TCall {
  std::function<void()> Fn;
  bool Completion = false;
  bool Waited = false;  // a worker waits for Done
  bool Done = false;
  std::exception_ptr Error;
};

struct TQueue {
  std::mutex M;
  std::condition_variable Changed;  // calls added, calls done, waiters' conditions changed
  std::deque<std::shared_ptr<TCall>> Calls;
  std::thread::id Main;
  IMainThreadWakeup* Wakeup = nullptr;
  int DeferCompletions = 0;

  bool HasRunnable() const {
    for (const auto& c : Calls)
      if (!c->Completion || DeferCompletions == 0) return true;
    return false;
  }
};

TQueue& Queue() {
  static TQueue q;
  return q;
}

// Serialises the calls when no main thread is installed.
std::recursive_mutex& HeadlessLock() {
  // Recursive because a call run under this lock may itself synchronise or queue another, which
  // takes the lock again in the same thread.
  static std::recursive_mutex m;
  return m;
}

void RunHeadless(const std::function<void()>& fn) {
  std::lock_guard<std::recursive_mutex> lock(HeadlessLock());
  fn();
}

// Queues a call; false when there is no main thread to queue it for.
bool Enqueue(const std::shared_ptr<TCall>& call) {
  TQueue& q = Queue();
  {
    // The waker is called under the lock so that it cannot be uninstalled and freed meanwhile.
    std::lock_guard<std::mutex> lock(q.M);
    if (!q.Wakeup) return false;
    q.Calls.push_back(call);
    q.Wakeup->WakeMainThread();
  }
  q.Changed.notify_all();
  return true;
}

}  // namespace

void SetMainThread(IMainThreadWakeup* wakeup) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.M);
  q.Wakeup = wakeup;
  q.Main = std::this_thread::get_id();
}

bool IsMainThread() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.M);
  return !q.Wakeup || q.Main == std::this_thread::get_id();
}

void SynchronizeWithMainThread(const std::function<void()>& fn) {
  if (IsMainThread()) {
    RunHeadless(fn);
    return;
  }
  auto call = std::make_shared<TCall>();
  call->Fn = fn;
  call->Waited = true;
  // The waker can be uninstalled between the IsMainThread test and this point; the call then runs
  // here, since nobody would take it from the queue.
  if (!Enqueue(call)) {
    RunHeadless(fn);
    return;
  }
  TQueue& q = Queue();
  {
    std::unique_lock<std::mutex> lock(q.M);
    q.Changed.wait(lock, [&] { return call->Done; });
  }
  if (call->Error) std::rethrow_exception(call->Error);
}

void QueueOnMainThread(std::function<void()> fn) {
  auto call = std::make_shared<TCall>();
  call->Fn = std::move(fn);
  if (!Enqueue(call)) RunHeadless(call->Fn);
}

void QueueCompletionOnMainThread(std::function<void()> fn) {
  auto call = std::make_shared<TCall>();
  call->Fn = std::move(fn);
  call->Completion = true;
  if (!Enqueue(call)) RunHeadless(call->Fn);
}

int RunMainThreadQueue() {
  TQueue& q = Queue();
  int ran = 0;
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard<std::mutex> lock(q.M);
      for (auto it = q.Calls.begin(); it != q.Calls.end(); ++it) {
        // A held completion is skipped, not waited for, so ordinary calls behind it overtake it:
        // with a completion and then a plain call queued, a living guard lets only the plain call
        // run.
        if ((*it)->Completion && q.DeferCompletions > 0) continue;
        call = *it;
        q.Calls.erase(it);
        break;
      }
    }
    if (!call) return ran;
    ++ran;
    try {
      // Runs without the queue's lock, so the call may queue further calls; this same loop picks
      // them up and counts them.
      call->Fn();
    } catch (...) {
      // A posted call that nobody waits for has no one to report to; its owner must catch.
      if (call->Waited) call->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(q.M);
      call->Done = true;
    }
    q.Changed.notify_all();
  }
}

void WaitOnMainThread(const std::function<bool()>& done) {
  TQueue& q = Queue();
  const bool main = IsMainThread();
  for (;;) {
    if (main) RunMainThreadQueue();
    std::unique_lock<std::mutex> lock(q.M);
    // Testing the queue again under the lock catches a call added since RunMainThreadQueue
    // returned. As done() runs with this non-recursive mutex held, it must not call anything here
    // that locks it, not even IsMainThread.
    q.Changed.wait(lock, [&] { return done() || (main && q.Wakeup && q.HasRunnable()); });
    if (done()) return;
  }
}

// Passing through the lock first means a waiter has either not yet tested done() or is already
// asleep, so the notification cannot fall between its test and its sleep.
void NotifyMainThreadWaiters() {
  TQueue& q = Queue();
  { std::lock_guard<std::mutex> lock(q.M); }
  q.Changed.notify_all();
}

TDeferCompletions::TDeferCompletions() {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.M);
  ++q.DeferCompletions;
}

TDeferCompletions::~TDeferCompletions() {
  TQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.M);
    // Guards nest by count, and only the end of the last one releases the completions and wakes
    // the main thread for them.
    if (--q.DeferCompletions == 0 && q.Wakeup && q.HasRunnable()) q.Wakeup->WakeMainThread();
  }
  q.Changed.notify_all();
}

}  // namespace orva
