#include "dispatch/MRunRegistry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace orva {
namespace {

struct TRunEntry {
  std::unique_ptr<TORVAThread> Thread;
  std::unique_ptr<IThreadTerminator> Terminator;
  TRunMark Mark;
  bool Handled = false;
};

struct TRegistry {
  std::mutex M;  // guards Entries; the handlers themselves run unlocked
  std::vector<std::unique_ptr<TRunEntry>> Entries;
  std::atomic<int> Pending{0};
  IAnalysisRunObserver* Observer = nullptr;  // main thread
};

TRegistry& Registry() {
  static TRegistry r;
  return r;
}

// Frees the handled runs whose worker has let go of its thread object. A handler that ran on
// the worker itself (no main thread installed) leaves its run for the next call from elsewhere.
void Reap() {
  std::vector<std::unique_ptr<TRunEntry>> done;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.M);
    auto keep = std::stable_partition(r.Entries.begin(), r.Entries.end(),
                                      [](const auto& e) { return !(e->Handled && e->Thread->Finished()); });
    std::move(keep, r.Entries.end(), std::back_inserter(done));
    r.Entries.erase(keep, r.Entries.end());
  }
  // Outside the lock: a thread's destructor joins it.
}

void Handle(TORVAThread& Sender) {
  TRegistry& r = Registry();
  TRunEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.M);
    for (auto& e : r.Entries)
      if (e->Thread.get() == &Sender && !e->Handled) entry = e.get();
  }
  if (!entry) return;
  try {
    if (r.Observer) r.Observer->OnThreadDone(Sender, *entry->Terminator);
    entry->Terminator->OnThreadDone(Sender);
  } catch (...) {
  }
  entry->Mark.Lower();
  entry->Terminator.reset();
  {
    std::lock_guard<std::mutex> lock(r.M);
    entry->Handled = true;
  }
  --r.Pending;
  NotifyMainThreadWaiters();
  // The thread object is still running this handler: it is freed by a later call.
  QueueOnMainThread([] { Reap(); });
}

}  // namespace

void StartAnalysisThread(std::unique_ptr<TORVAThread>& Thread, std::unique_ptr<IThreadTerminator>& Terminator,
                         TRunMark& Mark) {
  Reap();
  TRegistry& r = Registry();
  auto entry = std::make_unique<TRunEntry>();
  TORVAThread* thread = Thread.get();
  thread->OnTerminate = [](TORVAThread& Sender) { Handle(Sender); };
  entry->Thread = std::move(Thread);
  entry->Terminator = std::move(Terminator);
  entry->Mark = std::move(Mark);
  TRunEntry* kept = entry.get();
  {
    std::lock_guard<std::mutex> lock(r.M);
    r.Entries.push_back(std::move(entry));
  }
  ++r.Pending;
  try {
    if (r.Observer) r.Observer->OnThreadStarted(*thread, *kept->Terminator);
    thread->Start();
  } catch (...) {
    // Give everything back as it came.
    std::unique_ptr<TRunEntry> back;
    {
      std::lock_guard<std::mutex> lock(r.M);
      auto it = std::find_if(r.Entries.begin(), r.Entries.end(), [kept](const auto& e) { return e.get() == kept; });
      back = std::move(*it);
      r.Entries.erase(it);
    }
    --r.Pending;
    back->Thread->OnTerminate = nullptr;
    Thread = std::move(back->Thread);
    Terminator = std::move(back->Terminator);
    Mark = std::move(back->Mark);
    throw;
  }
}

void StartAnalysisThread(std::unique_ptr<TORVAThread>& Thread, std::unique_ptr<IThreadTerminator>& Terminator) {
  TRunMark none;
  StartAnalysisThread(Thread, Terminator, none);
}

IAnalysisRunObserver* SetAnalysisRunObserver(IAnalysisRunObserver* Observer) {
  IAnalysisRunObserver* previous = Registry().Observer;
  Registry().Observer = Observer;
  return previous;
}

int PendingAnalysisRuns() { return Registry().Pending.load(); }

void WaitForAnalysisRuns() {
  TRegistry& r = Registry();
  WaitOnMainThread([&r] { return r.Pending.load() == 0; });
  // The handled runs' workers end right after their handler; wait for them, then free.
  std::vector<TORVAThread*> threads;
  {
    std::lock_guard<std::mutex> lock(r.M);
    for (auto& e : r.Entries) threads.push_back(e->Thread.get());
  }
  for (TORVAThread* t : threads) WaitOnMainThread([t] { return t->Finished(); });
  Reap();
}

void TerminateAnalysisRuns() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.M);
  for (auto& e : r.Entries)
    if (!e->Handled) e->Thread->Terminate();
}

THeadlessMainThread::THeadlessMainThread() { SetMainThread(this); }

THeadlessMainThread::~THeadlessMainThread() {
  RunMainThreadQueue();
  SetMainThread(nullptr);
}

}  // namespace orva
