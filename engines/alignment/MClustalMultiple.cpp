#include "engines/alignment/MClustalMultiple.h"

#include <functional>

#include "engines/alignment/MClustalPairwise.h"
#include "engines/alignment/MClustalProfileAlign.h"

namespace orva {

std::vector<std::vector<int>> ClustalTreeSets(const TClustalGuideTree& tree) {
  const int n = tree.NumLeaves();
  std::vector<std::vector<int>> sets;
  std::function<std::vector<int>(int)> walk = [&](int p) {
    std::vector<int> set(static_cast<std::size_t>(n), 0);
    const TGuideTreeNode& node = tree.Node(p);
    if (node.Left >= 0) {
      if (tree.Node(node.Left).IsLeaf) {
        set[static_cast<std::size_t>(node.Left)] = 1;
      } else {
        const std::vector<int> below = walk(node.Left);
        for (int i = 0; i < n; ++i)
          if (below[static_cast<std::size_t>(i)] != 0) set[static_cast<std::size_t>(i)] = 1;
      }
    }
    if (node.Right >= 0) {
      if (tree.Node(node.Right).IsLeaf) {
        set[static_cast<std::size_t>(node.Right)] = 2;
      } else {
        const std::vector<int> below = walk(node.Right);
        for (int i = 0; i < n; ++i)
          if (below[static_cast<std::size_t>(i)] != 0) set[static_cast<std::size_t>(i)] = 2;
      }
      sets.push_back(set);
    }
    return set;
  };
  walk(tree.Root());
  return sets;
}

int ClustalMultipleAlign(TClustalRun& run, const TTreeData& guideTree, const std::function<void(int, int, int, double)>& onStep) {
  const int n = run.NumSeqs();
  const auto un = static_cast<std::size_t>(n);
  const TClustalGuideTree tree(guideTree);
  run.Weights = tree.SequenceWeights();
  if (ClustalTreeSimilarities(tree, run.D) && !run.IgnoreDivergent()) return 0;
  auto S = [&](int i, int j) { return run.D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };

  std::vector<int> maxid(un, -1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (j != i && maxid[static_cast<std::size_t>(i)] < S(i, j)) maxid[static_cast<std::size_t>(i)] = static_cast<int>(S(i, j));

  std::vector<char> aligned(un, 0);
  int alignedCount = 0;
  const std::vector<std::vector<int>> sets = ClustalTreeSets(tree);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<int> group = sets[s];
    int entries = 0;
    for (int i = 0; i < n; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      if (group[ui] != 0 && maxid[ui] > run.Settings.DivergenceCutoff) {
        ++entries;
        if (!aligned[ui]) {
          aligned[ui] = 1;
          ++alignedCount;
        }
      }
    }
    double mean = 0;
    const int score = entries > 0 ? ClustalProfileAlign(run, group, aligned, &mean) : 0;
    if (score < 0) return -1;
    if (run.Terminated()) return 0;
    if (onStep) onStep(static_cast<int>(s) + 1, entries > 0 && score > 0 ? entries : 0, score, mean);
  }

  const std::vector<int> treeWeight = run.Weights;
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
    int best = -1, chosen = 0;
    for (int i = 0; i < n; ++i)
      if (!aligned[static_cast<std::size_t>(i)] && maxid[static_cast<std::size_t>(i)] > best) {
        best = maxid[static_cast<std::size_t>(i)];
        chosen = i;
      }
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
