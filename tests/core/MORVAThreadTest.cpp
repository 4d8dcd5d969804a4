#include "core/MORVAThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "tests/core/FakeProgressDisplay.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

using namespace std::chrono_literals;

class LambdaThread : public TORVAThread {
 public:
  explicit LambdaThread(std::function<void(LambdaThread&)> body) : FBody(std::move(body)) {}
  ~LambdaThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override { FBody(*this); }

 private:
  std::function<void(LambdaThread&)> FBody;
};

// Answers like the fake, but keeps the main thread's queue running for a while first, as a modal
// question does, and counts how far the worker got meanwhile.
class SlowDialogs : public testing::FakeUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    const int before = Steps->load();
    const auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until) {
      RunMainThreadQueue();
      std::this_thread::sleep_for(5ms);
    }
    StepsWhileAsked = Steps->load() - before;
    return FakeUserDialogs::ShowMessageDialog(request);
  }
  std::atomic<int>* Steps = nullptr;
  int StepsWhileAsked = -1;
};

TEST(ORVAThreadTest, WorkerStoppedFromProgressWindowEndsCleanly) {
  testing::FakeMainThread mainThread;
  testing::FakeProgressDisplayFactory displays;
  SlowDialogs dialogs;
  std::atomic<int> steps{0};
  dialogs.Steps = &steps;
  dialogs.Answers.push_back(mrYes);

  TRuntimeProgress progress;
  int completions = 0;
  TThreadOutcome outcome = toRunning;
  {
    // About a second of work in 100 steps, each reported to the window.
    LambdaThread worker([&](LambdaThread& self) {
      for (int i = 1; i <= 100; ++i) {
        if (self.CheckStop()) return;
        std::this_thread::sleep_for(10ms);
        ++steps;
        self.Synchronize([&, i] {
          progress.UpdatePercentProgress(i);
          progress.UpdateRunStatusInfo("Status", "Step " + std::to_string(i));
        });
      }
    });
    worker.OnTerminate = [&](TORVAThread& t) {
      ++completions;
      outcome = t.Outcome();
    };
    progress.SetThread(&worker);
    progress.Show();
    worker.Start();
    EXPECT_EQ(TORVAThread::LiveThreadCount(), 1);
    WaitOnMainThread([&] { return progress.PercentDone() >= 20; });

    progress.StopBitBtnClick();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_LE(dialogs.StepsWhileAsked, 1);  // the work waited at its next check
    worker.WaitFor();
    RunMainThreadQueue();
    EXPECT_EQ(worker.Outcome(), toStopped);
  }
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(outcome, toStopped);
  EXPECT_LT(steps.load(), 100);
  EXPECT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_FALSE(progress.GetVisible());
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

struct FailureCase {
  const char* name;
  int kind;  // 0 project error, 1 out of memory, 2 other exception, 3 user stop, 4 shown already
  TThreadOutcome outcome;
  std::string className;
  size_t reports;
};

class ThreadFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ThreadFailureTest, RecordedAndReportedOnce) {
  const FailureCase& c = GetParam();
  testing::FakeMainThread mainThread;
  testing::FakeUserDialogs dialogs;
  {
    LambdaThread worker([&](LambdaThread& self) {
      switch (c.kind) {
        case 0: throw EOrvaError("No common sites", HC_No_Common_Sites);
        case 1: throw std::bad_alloc();
        case 2: throw std::runtime_error("vector::at");
        case 3:
          self.Terminate();
          RaiseErrorMessage(HC_User_Stopped, "User stopped the computation.", false);
        default: throw EOrvaError("");
      }
    });
    int completions = 0;
    worker.OnTerminate = [&](TORVAThread& t) {
      ++completions;
      ShowThreadErrorReport(t);
    };
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(worker.Outcome(), c.outcome);
    if (c.outcome == toFailed) {
      EXPECT_EQ(worker.FatalError().ClassName, c.className);
    }
    RunMainThreadQueue();
    RunMainThreadQueue();
    EXPECT_EQ(completions, 1);
  }
  ASSERT_EQ(dialogs.Shown.size(), c.reports);
  if (c.reports) {
    EXPECT_EQ(dialogs.Shown[0].Caption, "Oh no! ORVA encountered an error!");
    EXPECT_NE(dialogs.Shown[0].Text.find(c.kind == 1 ? "allocate sufficient memory" : "Description: " + c.className),
              std::string::npos);
  }
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreadFailureTest,
    ::testing::Values(FailureCase{"ProjectError", 0, toFailed, "Exception", 1},
                      FailureCase{"OutOfMemory", 1, toFailed, "EOutOfMemory", 1},
                      FailureCase{"StandardException", 2, toFailed, "Exception", 1},
                      FailureCase{"UserStop", 3, toStopped, "", 0},
                      FailureCase{"MessageShownBefore", 4, toFailed, "Exception", 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(ORVAThreadTest, MainThreadWaitingKeepsSynchronizedCallsRunning) {
  testing::FakeMainThread mainThread;
  int ranOnMain = 0;
  std::string rethrown;
  LambdaThread worker([&](LambdaThread& self) {
    self.Synchronize([&] { ++ranOnMain; });
    try {
      self.Synchronize([] { throw EOrvaError("from the main thread"); });
    } catch (const EOrvaError& e) {
      rethrown = e.Message();
    }
  });
  worker.Start();
  worker.WaitFor();  // would deadlock if the waiting main thread ran nothing
  EXPECT_EQ(ranOnMain, 1);
  EXPECT_EQ(rethrown, "from the main thread");
  EXPECT_EQ(worker.Outcome(), toFinished);
}

TEST(ORVAThreadTest, CompletionsWaitForDeferralAndSkipFreedThreads) {
  testing::FakeMainThread mainThread;
  int completions = 0;
  {
    TDeferCompletions defer;
    LambdaThread worker([](LambdaThread&) {});
    worker.OnTerminate = [&](TORVAThread&) { ++completions; };
    worker.Start();
    worker.WaitFor();
    RunMainThreadQueue();
    EXPECT_EQ(completions, 0);  // held back
  }
  RunMainThreadQueue();  // the thread was freed before its completion could run
  EXPECT_EQ(completions, 0);

  {
    LambdaThread worker([](LambdaThread&) {});
    worker.OnTerminate = [&](TORVAThread&) { ++completions; };
    {
      TDeferCompletions defer;
      worker.Start();
      worker.WaitFor();
      RunMainThreadQueue();
    }
    EXPECT_EQ(RunMainThreadQueue(), 1);
    EXPECT_EQ(completions, 1);
  }
}

TEST(ORVAThreadTest, WithoutMainThreadTheCompletionRunsBeforeWaitForReturns) {
  TThreadOutcome outcome = toRunning;
  LambdaThread worker([](LambdaThread&) { throw EOrvaError("bad tree"); });
  worker.OnTerminate = [&](TORVAThread& t) { outcome = t.Outcome(); };
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(outcome, toFailed);
  EXPECT_EQ(worker.FatalError().Message, "bad tree");
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

// A thread started to free itself (its handler deletes it, as the page-archive checks at start-up
// do) that ends when there is no main thread any more, at the program's end: the handler runs on
// the thread itself, and the delete there, with its destructors' waits, must neither throw (which
// ends the program from a destructor) nor touch the freed object.
TEST(ORVAThreadTest, AThreadMayFreeItselfFromItsHandlerWithoutAMainThread) {
  std::atomic<bool> freed{false};
  std::atomic<bool> waitedInside{false};
  auto* worker = new LambdaThread([&](LambdaThread& self) {
    try {
      self.WaitFor();  // from the work itself this can never return
    } catch (const EOrvaError&) {
      waitedInside = true;
    }
  });
  // The handler's own captures go with the thread, so nothing of it is touched after the delete.
  worker->OnTerminate = [&freed](TORVAThread& t) {
    freed = true;
    delete &t;
  };
  worker->Start();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!freed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(freed.load());
  EXPECT_TRUE(waitedInside.load());
  while (TORVAThread::LiveThreadCount() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

}  // namespace
}  // namespace orva
