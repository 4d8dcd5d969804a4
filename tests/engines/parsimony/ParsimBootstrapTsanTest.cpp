// The parsimony bootstraps under concurrency: the coordinator and its workers share the replicate
// pool, the merged partitions and the progress counters while the main thread reads the counters,
// holds the work (as while the user is asked whether to stop) and stops it. Small data, so that a
// ThreadSanitizer build runs the whole file in seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/MORVAThread.h"
#include "engines/parsimony/MMPTreeSearchThread.h"
#include "engines/parsimony/MParsimBootstrap.h"
#include "tests/engines/parsimony/ParsimTestData.h"
#include "tree/MPartitionList.h"

namespace orva {
namespace {
using testdata::TreeLikeData;

constexpr int kTaxa = 9, kSites = 48, kReps = 12;

enum TBootKind { bkSPR, bkBranchBound, bkMiniMini, bkRandomAddition };

// One bootstrap of a kind, with its list and partitions, and the counters the progress window reads.
struct TBootRun {
  TTreeList List;
  TPartitionList Partitions{kTaxa, 10000};
  std::unique_ptr<TORVAThread> Thread;
  std::function<int()> Merged, Taken;

  TBootRun(TBootKind Kind, const std::vector<std::vector<std::uint32_t>>& Codes, int Workers) {
    switch (Kind) {
      case bkSPR: {
        auto t = std::make_unique<TBootstrapMPTreeSearchThread>(&List, Codes, kSites, 8, Workers, 50, 1e12);
        t->BootstrapPartitions = &Partitions;
        t->NoOfBootReps = kReps;
        t->RunSeed = 31;
        t->SetSearchLevel(2);
        Bind(std::move(t));
        break;
      }
      case bkBranchBound: {
        auto t = std::make_unique<TBootstrapBranchBoundSearchThread>(&List, Codes, kSites, 8, kReps, Workers, 50, 1e12);
        t->BootstrapPartitions = &Partitions;
        t->RunSeed = 31;
        Bind(std::move(t));
        break;
      }
      case bkMiniMini: {
        auto t = std::make_unique<TBootstrapMiniMini_CNISearchThread>(&List, Codes, kSites, 8, 1, 1, kReps, Workers, 50, 1e12);
        t->BootstrapPartitions = &Partitions;
        t->RunSeed = 31;
        Bind(std::move(t));
        break;
      }
      case bkRandomAddition: {
        auto t = std::make_unique<TBootstrapRBA_CNISearchThread>(&List, Codes, kSites, 8, 1, 2, kReps);
        t->BootstrapPartitions = &Partitions;
        t->RunSeed = 31;
        Bind(std::move(t));
        break;
      }
    }
  }
  template <class T>
  void Bind(std::unique_ptr<T> t) {
    T* p = t.get();
    Merged = [p] { return p->RepsMerged(); };
    Taken = [p] { return p->RepsTaken(); };
    Thread = std::move(t);
  }
  std::vector<std::vector<double>> Supports() const {
    std::vector<std::vector<double>> s;
    for (int i = 0; i < List.Count(); ++i) {
      auto a = List.Items(i)->StatsArray();
      s.emplace_back(a.begin(), a.end());
    }
    return s;
  }
};

// Every kind on 1 and 3 workers while the main thread polls the counters: the same supports, each
// replicate handed out and merged once.
TEST(ParsimBootstrapTsanTest, WorkersShareThePoolWhileTheCountersAreRead) {
  const auto codes = TreeLikeData(kTaxa, kSites, 12);
  for (TBootKind kind : {bkSPR, bkBranchBound, bkMiniMini, bkRandomAddition}) {
    std::vector<std::vector<std::vector<double>>> supports;
    for (int workers : {1, 3}) {
      TBootRun run(kind, codes, workers);
      run.Thread->Start();
      int lastMerged = 0;
      while (!run.Thread->Finished()) {
        const int merged = run.Merged(), taken = run.Taken();
        EXPECT_GE(merged, lastMerged) << kind;
        EXPECT_LE(merged, kReps) << kind;
        EXPECT_LE(taken, kReps) << kind;
        lastMerged = merged;
        std::this_thread::yield();
      }
      run.Thread->WaitFor();
      EXPECT_EQ(run.Thread->Outcome(), toFinished) << kind;
      EXPECT_EQ(run.Merged(), kReps) << kind;
      EXPECT_EQ(run.Taken(), kReps) << kind;
      EXPECT_DOUBLE_EQ(run.Partitions.TotalFrequency(), kReps) << kind << " each replicate merged once";
      EXPECT_FALSE(MultithreadCalcRunning());
      supports.push_back(run.Supports());
    }
    EXPECT_EQ(supports[0], supports[1]) << kind;
  }
}

// A hold (the Stop question) and a stop from the main thread while workers run: the run ends,
// the partitions hold exactly the merged replicates and nothing is left running.
TEST(ParsimBootstrapTsanTest, HoldAndStopWhileWorkersRun) {
  const auto codes = TreeLikeData(kTaxa, kSites, 13);
  for (TBootKind kind : {bkSPR, bkBranchBound, bkMiniMini}) {
    TBootRun run(kind, codes, 3);
    run.Thread->Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (run.Taken() < 2 && !run.Thread->Finished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    run.Thread->Hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Thread->Release();
    run.Thread->Terminate();
    run.Thread->WaitFor();
    EXPECT_LE(run.Merged(), run.Taken()) << kind;
    EXPECT_LE(run.Taken(), kReps) << kind;
    EXPECT_DOUBLE_EQ(run.Partitions.TotalFrequency(), run.Merged()) << kind;
    EXPECT_FALSE(MultithreadCalcRunning());
  }
  EXPECT_EQ(TORVAThread::LiveThreadCount(), 0);
}

}  // namespace
}  // namespace orva
