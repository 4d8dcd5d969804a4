// The run registry and the record of running analyses: handlers run on the main thread, the
// run is kept until its handler ran, and each run lowers exactly what it raised.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dispatch/MRunRegistry.h"
#include "dispatch/MRunningAnalyses.h"
#include "tests/dispatch/FakeCommandHost.h"

namespace orva {
namespace {

// Drives the run registry with two small helpers: a thread that spins until it is opened or
// stopped, and a completion handler that writes its call and its own destruction into a log held
// by the test. The first test hands thread, handler and mark together to StartAnalysisThread,
// pumps the main thread until the runs are over and compares the log in exact order. The second
// works on marks alone, without a thread. Both read the shared RunningAnalyses() state, so each
// has to leave it lowered.
class TGate final : public TORVAThread {
 public:
  std::atomic<bool> Open{false};
  static std::atomic<int> Freed;
  // The thread is joined here because Execute reads Open, a member of this class that is gone once
  // this destructor has finished. Terminate comes first: a gate that was never opened would
  // otherwise keep WaitFor waiting.
  ~TGate() override {
    Terminate();
    WaitFor();
    ++Freed;
  }

 protected:
  void Execute() override {
    while (!Open && !CheckStop()) std::this_thread::yield();
  }
};
std::atomic<int> TGate::Freed{0};

class TRecorder final : public IThreadTerminator {
 public:
  explicit TRecorder(std::vector<std::string>& Log, std::string Name) : FLog(Log), FName(std::move(Name)) {}
  ~TRecorder() override { FLog.push_back("free " + FName); }
  void OnThreadDone(TORVAThread& Sender) override {
    // The counts are read while the handler runs, so they still include the run being reported:
    // the single run logs single=1, and the count is 0 afterwards.
    FLog.push_back(FName + (IsMainThread() ? " on main" : " off main") +
                   (Sender.Outcome() == toStopped ? " stopped" : " finished") + " multi=" +
                   std::to_string(RunningAnalyses().MultithreadedCalcIsRunning()) +
                   " single=" + std::to_string(RunningAnalyses().NumSingleThreadedMLAnalyses()));
  }

 private:
  std::vector<std::string>& FLog;
  std::string FName;
};

TEST(RunRegistryTest, HandlersRunOnTheMainThreadAndEachRunLowersWhatItRaised) {
  THeadlessMainThread main;
  std::vector<std::string> log;
  TGate::Freed = 0;
  // A multi-threaded run, then a single-threaded likelihood run that ends first.
  auto multi = std::make_unique<TGate>();
  TGate* multiGate = multi.get();
  std::unique_ptr<TORVAThread> t1 = std::move(multi);
  std::unique_ptr<IThreadTerminator> r1 = std::make_unique<TRecorder>(log, "multi");
  TRunMark m1 = RunningAnalyses().RaiseForThreads(4, true);
  StartAnalysisThread(t1, r1, m1);
  // Starting the run takes over all three objects and leaves the caller's variables empty.
  EXPECT_FALSE(t1 || r1 || m1.Raised());

  auto single = std::make_unique<TGate>();
  single->Open = true;
  std::unique_ptr<TORVAThread> t2 = std::move(single);
  std::unique_ptr<IThreadTerminator> r2 = std::make_unique<TRecorder>(log, "single");
  TRunMark m2 = RunningAnalyses().RaiseForThreads(1, true);
  EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());
  EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 1);
  StartAnalysisThread(t2, r2, m2);
  WaitOnMainThread([] { return PendingAnalysisRuns() == 1; });
  // The single run is over: its count is back to 0 and the other's flag stays set.
  EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0);
  EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());
  // Stopped rather than opened, which is why the log says "stopped" here and "finished" for the
  // single run.
  multiGate->Terminate();
  WaitForAnalysisRuns();
  EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());
  EXPECT_EQ(TGate::Freed, 2);
  const std::vector<std::string> expected{"single on main finished multi=1 single=1", "free single",
                                          "multi on main stopped multi=1 single=0", "free multi"};
  EXPECT_EQ(log, expected);
}

TEST(RunRegistryTest, AMarkNotHandedOnLowersItselfAndLowersOnce) {
  {
    TRunMark mark = RunningAnalyses().Raise(rrMultithreaded);
    EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());
    TRunMark moved = std::move(mark);
    mark.Lower();  // empty: nothing
    EXPECT_TRUE(RunningAnalyses().MultithreadedCalcIsRunning());
    moved.Lower();
    // A second Lower must not count down again.
    moved.Lower();
    EXPECT_FALSE(RunningAnalyses().MultithreadedCalcIsRunning());
    TRunMark other = RunningAnalyses().Raise(rrSingleThreadedML);
    EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 1);
  }
  EXPECT_EQ(RunningAnalyses().NumSingleThreadedMLAnalyses(), 0);
  EXPECT_EQ(PendingAnalysisRuns(), 0);
}

}  // namespace
}  // namespace orva
