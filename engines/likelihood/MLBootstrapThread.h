#pragma once
// The nonparametric bootstrap of a maximum-likelihood tree, in the background: the likelihood tree
// of the whole alignment (the reference), then replicates whose sites are redrawn with replacement
// as per-site counts (the model's site weights; no alignment is copied), each searched for its own
// likelihood tree and counted as splits in the run's partition list. The reference tree and model
// are what the analyser holds afterwards, so the completion handler shows the reference tree with
// the replicates' split frequencies.
//
// Replicates run side by side on W workers, each with its own copy of the analyser (model, trees,
// counts, generator; the sequences copied once per worker) searching on one thread at the replicate
// settings. Replicate r draws its sites and its random taxon order from ReplicateSeed(RunSeed, r)
// and its tree enters the partition list in replicate order, so supports do not depend on W.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/likelihood/MLTreeThread.h"

namespace orva {

class TPartitionList;
class TRandomGenerator;
class TRuntimeProgress;

// Counts[0..N] := 0, then N draws of a site 1..N with replacement, each adding one to its count.
void ResampleSiteCounts(std::vector<std::int32_t>& Counts, int N, TRandomGenerator& Random);

// The search of a likelihood tree on the analyser's sequences and current site weights, from a new
// initial tree; Progress (may be null) shows its own progress. False when it was stopped.
// SearchNewMLTree is the analyser's tree search at the analyser's settings; FitNewInitialTree
// only fits a new initial tree (a quick stand-in for tests).
using TMLTreeSearchFunc = std::function<bool(TMLTreeAnalyzer&, TRuntimeProgress* Progress)>;
bool SearchNewMLTree(TMLTreeAnalyzer& A, TRuntimeProgress* Progress);
bool FitNewInitialTree(TMLTreeAnalyzer& A, TRuntimeProgress* Progress);

class TBootstrapMLThread : public TMLTreeThread {
 public:
  using TMLTreeThread::TMLTreeThread;
  ~TBootstrapMLThread() override;

  // Set by the launcher: the run's partition list (not owned), BootReps, the thread option and
  // the run's seed.
  TPartitionList* PartitionList = nullptr;
  std::int32_t NoOfReps = 0;
  std::int32_t NoOfThreads = 1;
  std::int32_t RunSeed = 1;
  TMLTreeSearchFunc SearchMLTree = SearchNewMLTree;
  // Milliseconds of a steady clock (a test can make the reference search look long).
  std::function<std::int64_t()> NowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };

  // Results: the replicate under way (0-based), the replicates finished and merged, and the
  // workers used.
  std::int32_t CurrentRep = 0;
  std::int32_t RepsDone = 0;
  int WorkersUsed = 0;
  // Percent after Finished of Reps replicates: truncated.
  static int ReplicatePercent(int Finished, int Reps) { return Reps > 0 ? Finished * 100 / Reps : 0; }
  // The stage gauge's caption while the replicates run.
  static std::string ReplicateStage(int Finished, int Reps) {
    return "Bootstrap replicates: " + std::to_string(Finished) + " of " + std::to_string(Reps) + " done";
  }

 protected:
  void Search() override;
  bool Initialize() override;

 private:
  void RunReplicates(double ReferenceMs);
};

}  // namespace orva
