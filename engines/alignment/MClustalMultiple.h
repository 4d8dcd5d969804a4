#pragma once
// The multiple stage of the ClustalW aligner: weights and similarities from the guide tree, then
// the profile alignments along the tree (sequences too far from all others wait), then the
// delayed sequences one at a time, most similar first.

#include <array>
#include <functional>
#include <vector>

#include "engines/alignment/MClustalGuideTree.h"
#include "engines/alignment/MClustalRun.h"

namespace orva {

// The sets of the rooted tree, children first: per set, 1 (left), 2 (right) or 0 per sequence.
// After (when given) gets, per set, the sets last aligned within its left and right subtrees (-1:
// none), which must be done before it.
std::vector<std::vector<int>> ClustalTreeSets(const TClustalGuideTree& tree,
                                              std::vector<std::array<int, 2>>* after = nullptr);

// Runs the stage on Run (D holds the pairwise distances; it becomes the similarities). Returns
// N on success, 0 when cancelled or the divergence question was answered Abort, -1 when a profile
// matrix could not be built. Steps receive (set, sequences, score, mean similarity of the
// groups), in set order; sequences 0 means delayed. The tree's independent subtrees are aligned
// on up to Settings.Threads threads, with the results of one thread.
int ClustalMultipleAlign(TClustalRun& run, const TTreeData& guideTree,
                         const std::function<void(int, int, int, double)>& onStep = {});

}  // namespace orva
