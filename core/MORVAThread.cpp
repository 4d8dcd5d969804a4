#include "core/MORVAThread.h"

#include <new>
#include <system_error>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MErrorMessages.h"

namespace orva {
namespace {

std::atomic<int> gLiveThreads{0};
std::atomic<int> gMultithreadCalcs{0};
std::atomic<int> gSingleThreadedMLAnalyses{0};

}  // namespace

TORVAThread::TORVAThread() = default;

TORVAThread::~TORVAThread() {
  FAlive->store(false);
  if (FThread.joinable()) {
    Terminate();
    WaitFor();
  }
  // Freed by its own completion handler on its own thread: that thread ends right after.
  if (FThread.joinable()) FThread.detach();
}

void TORVAThread::Start() {
  if (FStarted.exchange(true)) return;
  ++gLiveThreads;
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    --gLiveThreads;
    FStarted = false;
    throw EOrvaError(std::string("The analysis thread could not be started: ") + e.what());
  }
}

void TORVAThread::Run() {
  try {
    Execute();
  } catch (const EOrvaError& e) {
    FError = {e.ClassName(), e.Message(), e.HelpContext()};
    FFailed = true;
  } catch (const std::bad_alloc&) {
    FError = {"EOutOfMemory", "Out of memory", 0};
    FFailed = true;
  } catch (const std::exception& e) {
    FError = {"Exception", e.what(), 0};
    FFailed = true;
  } catch (...) {
    FError = {"Exception", "Unknown error", 0};
    FFailed = true;
  }
  // An empty message that is not a failure is the user's stop travelling out of the work.
  if (FFailed && FError.Message.empty() && FTerminated) FFailed = false;
  FEnded = true;
  if (OnTerminate && IsMainThread()) {
    // No main thread to hand over to (the worker is never the installed one, or the program is
    // ending and has taken it down): run it here, while the owner still waits for us. The handler
    // reports its own failures, and may free the thread (a thread started to free itself).
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    try {
      SynchronizeWithMainThread([this] { OnTerminate(*this); });
    } catch (...) {
    }
    --gLiveThreads;
    if (alive->load()) FFinished = true;
    NotifyMainThreadWaiters();
    return;
  }
  // After FFinished the owner may free the object at any moment: touch only copies from here.
  const bool hasHandler = static_cast<bool>(OnTerminate);
  std::shared_ptr<std::atomic<bool>> alive = FAlive;
  TORVAThread* self = this;
  --gLiveThreads;
  FFinished = true;
  if (hasHandler)
    QueueCompletionOnMainThread([self, alive] {
      if (alive->load()) self->OnTerminate(*self);
    });
  NotifyMainThreadWaiters();
}

void TORVAThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FHoldMutex);
    FTerminated = true;
    FHold = false;
  }
  FHoldChanged.notify_all();
}

void TORVAThread::WaitFor() {
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    // From its completion handler (run on the thread when there is no main thread, as at the
    // program's end) the work has ended, which is all a wait could see; from the work itself it
    // would never return.
    if (FEnded) return;
    throw EOrvaError("A thread cannot wait for itself.", HC_Unexpected_Error);
  }
  WaitOnMainThread([this] { return FFinished.load(); });
  FThread.join();
}

void TORVAThread::Hold() {
  std::lock_guard<std::mutex> lock(FHoldMutex);
  if (!FTerminated) FHold = true;
}

void TORVAThread::Release() {
  {
    std::lock_guard<std::mutex> lock(FHoldMutex);
    FHold = false;
  }
  FHoldChanged.notify_all();
}

bool TORVAThread::CheckStop() {
  if (FHold) {
    std::unique_lock<std::mutex> lock(FHoldMutex);
    FHoldChanged.wait(lock, [this] { return !FHold.load(); });
  }
  return FTerminated;
}

void TORVAThread::Synchronize(const std::function<void()>& fn) { SynchronizeWithMainThread(fn); }

TThreadOutcome TORVAThread::Outcome() const {
  if (!FEnded) return toRunning;
  if (FFailed) return toFailed;
  return FTerminated ? toStopped : toFinished;
}

int TORVAThread::LiveThreadCount() { return gLiveThreads.load(); }

bool MultithreadCalcRunning() { return gMultithreadCalcs.load() > 0; }
TMultithreadCalcGuard::TMultithreadCalcGuard() { ++gMultithreadCalcs; }
TMultithreadCalcGuard::~TMultithreadCalcGuard() { --gMultithreadCalcs; }
int NumSingleThreadedMLAnalyses() { return gSingleThreadedMLAnalyses.load(); }
TSingleThreadedCalcGuard::TSingleThreadedCalcGuard() { ++gSingleThreadedMLAnalyses; }
TSingleThreadedCalcGuard::~TSingleThreadedCalcGuard() { --gSingleThreadedMLAnalyses; }

void ShowThreadErrorReport(const TORVAThread& thread) {
  if (thread.Outcome() != toFailed || thread.FatalError().Message.empty()) return;
  ShowErrorReport(thread.FatalError().ClassName, thread.FatalError().Message);
}

}  // namespace orva
