/*
 * Aligns the sequences progressively along the guide tree, then adds the ones left out.
 * ClustalMultipleAlign overwrites run.D with tree similarities, decides from them which sequences
 * are close enough, and passes the sets of ClustalTreeSets to AlignTreeSets, which runs them in
 * turn or on worker threads. Scores come back in a vector indexed by set, while the rows being
 * aligned live in run. The sequences still waiting then join one at a time, with run.Weights
 * recomputed for each.
 */
#include "engines/alignment/MClustalMultiple.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MClustalProfileAlign.h"

namespace orva {

// The walk is post-order, so a set has a higher number than the sets inside it; AlignTreeSets
// relies on that in its plain loop and its depth pass. For ((0,1),2) the sets are {1,2,0} and
// {1,1,2}, and after holds {-1,-1} and {0,-1}.
std::vector<std::vector<int>> ClustalTreeSets(const TClustalGuideTree& tree, std::vector<std::array<int, 2>>* after) {
  const int n = tree.NumLeaves();
  std::vector<std::vector<int>> sets;
  if (after) after->clear();
  // Walk returns the subtree's set and the last set that aligned within it (-1: none).
  std::function<std::vector<int>(int, int&)> walk = [&](int p, int& last) {
    std::vector<int> set(static_cast<std::size_t>(n), 0);
    const TGuideTreeNode& node = tree.Node(p);
    int leftLast = -1, rightLast = -1;
    if (node.Left >= 0) {
      if (tree.Node(node.Left).IsLeaf) {
        set[static_cast<std::size_t>(node.Left)] = 1;
      } else {
        const std::vector<int> below = walk(node.Left, leftLast);
        for (int i = 0; i < n; ++i)
          if (below[static_cast<std::size_t>(i)] != 0) set[static_cast<std::size_t>(i)] = 1;
      }
    }
    last = leftLast;
    if (node.Right >= 0) {
      if (tree.Node(node.Right).IsLeaf) {
        set[static_cast<std::size_t>(node.Right)] = 2;
      } else {
        const std::vector<int> below = walk(node.Right, rightLast);
        for (int i = 0; i < n; ++i)
          if (below[static_cast<std::size_t>(i)] != 0) set[static_cast<std::size_t>(i)] = 2;
      }
      sets.push_back(set);
      if (after) after->push_back({leftLast, rightLast});
      last = static_cast<int>(sets.size()) - 1;
    }
    return set;
  };
  int last = -1;
  walk(tree.Root(), last);
  return sets;
}

namespace {

struct TStepResult {
  int Entries = 0;
  int Score = 0;
  double Mean = 0;
};

// The tree's profile alignments; a set waits only for the sets below it, so those of disjoint
// subtrees run at once on up to Workers threads (each touches only its own sequences' rows). The
// results are those of the sets taken one by one in order. Returns false when stopped; Score -1
// marks a set whose profile matrix could not be built.
bool AlignTreeSets(TClustalRun& run, const std::vector<std::vector<int>>& sets,
                   const std::vector<std::array<int, 2>>& after, const std::vector<char>& aligned,
                   const std::vector<int>& maxid, int workers, std::vector<TStepResult>& results,
                   const std::function<void(std::size_t)>& onDone) {
  const std::size_t count = sets.size();
  const int n = run.NumSeqs();
  results.assign(count, TStepResult{});
  // Works on a copy of the set, so sets stays as given. A set without a sequence above the cutoff
  // is not aligned and scores 0, which ClustalMultipleAlign reports as delayed.
  auto runStep = [&](std::size_t k) {
    std::vector<int> group = sets[k];
    int entries = 0;
    for (int i = 0; i < n; ++i)
      if (group[static_cast<std::size_t>(i)] != 0 && maxid[static_cast<std::size_t>(i)] > run.Settings.DivergenceCutoff)
        ++entries;
    TStepResult& r = results[k];
    r.Entries = entries;
    r.Score = entries > 0 ? ClustalProfileAlign(run, group, aligned, &r.Mean) : 0;
  };
  // A negative score or a stop ends the loop before onDone, and the later results keep score 0.
  // The return value tells about the stop alone; the caller finds a negative score in results.
  if (workers <= 1 || count < 2) {
    for (std::size_t k = 0; k < count; ++k) {
      runStep(k);
      if (results[k].Score < 0 || run.Terminated()) return !run.Terminated();
      onDone(k);
    }
    return true;
  }
  // A set is ready once the sets below it are done; the ready set farthest from the root first
  // (the longest chain above it bounds the run).
  std::vector<int> parent(count, -1), waiting(count, 0), depth(count, 0);
  for (std::size_t k = 0; k < count; ++k)
    for (int below : after[k])
      if (below >= 0) {
        parent[static_cast<std::size_t>(below)] = static_cast<int>(k);
        ++waiting[k];
      }
  // Parents have higher numbers than their children, so going downwards settles a parent's depth
  // before it is needed.
  for (std::size_t k = count; k-- > 0;)
    if (parent[k] >= 0) depth[k] = depth[static_cast<std::size_t>(parent[k])] + 1;
  auto later = [&](std::size_t a, std::size_t b) { return depth[a] < depth[b] || (depth[a] == depth[b] && a > b); };
  std::vector<std::size_t> ready;
  for (std::size_t k = 0; k < count; ++k)
    if (waiting[k] == 0) ready.push_back(k);
  std::make_heap(ready.begin(), ready.end(), later);

  std::mutex lock;
  std::condition_variable changed;
  std::vector<char> done(count, 0);
  std::size_t finished = 0, reported = 0;
  bool stop = false;
  std::exception_ptr failure;
  auto work = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return stop || !ready.empty() || finished == count; });
      if (stop || finished == count) return;
      std::pop_heap(ready.begin(), ready.end(), later);
      const std::size_t k = ready.back();
      ready.pop_back();
      guard.unlock();
      bool failed = false;
      // The set runs with the lock released, or no two sets could overlap. An exception must not
      // leave the thread, so the first one is kept and thrown again on the calling thread after
      // the joins.
      try {
        runStep(k);
        failed = results[k].Score < 0 || run.Terminated();
      } catch (...) {
        guard.lock();
        if (!failure) failure = std::current_exception();
        guard.unlock();
        failed = true;
      }
      guard.lock();
      done[k] = 1;
      ++finished;
      if (failed) stop = true;
      // The last child to finish releases its parent set; after a stop nothing more is queued.
      if (const int up = parent[k]; !stop && up >= 0 && --waiting[static_cast<std::size_t>(up)] == 0) {
        ready.push_back(static_cast<std::size_t>(up));
        std::push_heap(ready.begin(), ready.end(), later);
      }
      changed.notify_all();
    }
  };
  const auto threads = static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(workers), count));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t w = 0; w < threads; ++w) pool.emplace_back(work);
  // The steps are reported in their order as they are done, from this thread.
  {
    std::unique_lock<std::mutex> guard(lock);
    while (reported < count && !stop) {
      changed.wait(guard, [&] { return stop || done[reported] != 0; });
      // onDone runs without the lock, so a slow callback does not hold up the workers. A failing
      // set raises stop under the same lock that marks it done, so it is not reported.
      while (!stop && reported < count && done[reported] != 0) {
        const std::size_t k = reported++;
        guard.unlock();
        onDone(k);
        guard.lock();
      }
    }
  }
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return !run.Terminated();
}

}  // namespace

// The weights and similarities both come from the re-rooted tree, and run.D changes its meaning
// before S reads it. IgnoreDivergent is asked only when some pair is too divergent.
int ClustalMultipleAlign(TClustalRun& run, const TTreeData& guideTree, const std::function<void(int, int, int, double)>& onStep) {
  const int n = run.NumSeqs();
  const auto un = static_cast<std::size_t>(n);
  const TClustalGuideTree tree(guideTree);
  run.Weights = tree.SequenceWeights();
  if (ClustalTreeSimilarities(tree, run.D) && !run.IgnoreDivergent()) return 0;
  auto S = [&](int i, int j) { return run.D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };

  // maxid is the highest similarity to another sequence cut to a whole number, so 75.6 meets the
  // cutoff as 75.
  std::vector<int> maxid(un, -1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (j != i && maxid[static_cast<std::size_t>(i)] < S(i, j)) maxid[static_cast<std::size_t>(i)] = static_cast<int>(S(i, j));

  // Which sequences the tree's sets align: those within the cutoff of some other (the rest wait
  // for the second pass).
  std::vector<char> aligned(un, 0);
  int alignedCount = 0;
  std::vector<std::array<int, 2>> after;
  const std::vector<std::vector<int>> sets = ClustalTreeSets(tree, &after);
  for (const std::vector<int>& group : sets)
    for (int i = 0; i < n; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      if (group[ui] != 0 && maxid[ui] > run.Settings.DivergenceCutoff && !aligned[ui]) {
        aligned[ui] = 1;
        ++alignedCount;
      }
    }
  std::vector<TStepResult> results;
  bool broken = false;
  const bool finished = AlignTreeSets(run, sets, after, aligned, maxid, run.Settings.Threads, results,
                                      [&](std::size_t k) {
                                        const TStepResult& r = results[k];
                                        if (r.Score < 0) broken = true;
                                        if (broken || !onStep) return;
                                        onStep(static_cast<int>(k) + 1, r.Entries > 0 && r.Score > 0 ? r.Entries : 0,
                                               r.Score, r.Mean);
                                      });
  for (const TStepResult& r : results)
    if (r.Score < 0) return -1;
  if (!finished || run.Terminated()) return 0;

  // The loop below overwrites run.Weights in each round, so the tree's own weights are kept aside
  // to start from again.
  const std::vector<int> treeWeight = run.Weights;
  // No sequence passed the cutoff, so one member of a closest pair starts the profile that the
  // others join. best is a whole number while S has fractions, so among pairs with the same whole
  // part a later one can take over.
  if (alignedCount == 0) {
    int best = -1, seed = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (best < S(i, j)) {
          best = static_cast<int>(S(i, j));
          seed = i;
        }
    aligned[static_cast<std::size_t>(seed)] = 1;
    ++alignedCount;
  }
  while (alignedCount < n) {
    for (int i = 0; i < n; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      if (aligned[ui]) continue;
      maxid[ui] = -1;
      for (int j = 0; j < n; ++j)
        if (aligned[static_cast<std::size_t>(j)] && maxid[ui] < S(i, j)) maxid[ui] = static_cast<int>(S(i, j));
    }
    // Similarities are 0 or more, so starting from -1 guarantees a choice; the lowest index wins a
    // tie.
    int best = -1, chosen = 0;
    for (int i = 0; i < n; ++i)
      if (!aligned[static_cast<std::size_t>(i)] && maxid[static_cast<std::size_t>(i)] > best) {
        best = maxid[static_cast<std::size_t>(i)];
        chosen = i;
      }
    // Aligned sequences near the chosen one count more: tree weights 500 and 300 with similarities
    // 80 and 50 give 40000 and 15000, scaled to 727 and 272. If the products sum to 0, equal
    // weights avoid the division by zero.
    long long sum = 0;
    for (int j = 0; j < n; ++j)
      if (aligned[static_cast<std::size_t>(j)]) {
        run.Weights[static_cast<std::size_t>(j)] = static_cast<int>(treeWeight[static_cast<std::size_t>(j)] * S(j, chosen));
        sum += run.Weights[static_cast<std::size_t>(j)];
      }
    if (sum == 0) {
      for (int& w : run.Weights) w = 1;
      sum = n;
    }
    for (int j = 0; j < n; ++j)
      if (aligned[static_cast<std::size_t>(j)]) {
        int& w = run.Weights[static_cast<std::size_t>(j)];
        w = static_cast<int>(w * kClustalWeightScale / sum);
        if (w < 1) w = 1;
      }
    // The chosen sequence stands alone as group 2 against the aligned profile as group 1. It is
    // already marked as aligned for the call and belongs to the profile in the next round.
    std::vector<int> group(un, 0);
    for (int j = 0; j < n; ++j)
      if (aligned[static_cast<std::size_t>(j)]) group[static_cast<std::size_t>(j)] = 1;
    group[static_cast<std::size_t>(chosen)] = 2;
    aligned[static_cast<std::size_t>(chosen)] = 1;
    ++alignedCount;
    const int score = ClustalProfileAlign(run, group, aligned);
    if (score < 0) return -1;
    if (run.Terminated()) return 0;
  }
  return n;
}

}  // namespace orva
