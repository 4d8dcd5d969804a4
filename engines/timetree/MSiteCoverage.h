#pragma once
// Data coverage of every internal node: the share of sites at which both sides of the node have
// data (a taxon below each child with a character that is not a gap or missing). Computed from
// per-node bit sets of the sites with data below the node, one pass from the leaves up.

namespace orva {

class TAnalysisInfo;

class TSiteCoverageComputer {
 public:
  // Writes the coverage of tree TreeIndex of the analysis's tree list into that tree; the two
  // root branches are merged into the second, as the tree adapter builds an unrooted tree. An
  // analysis without sequences gives coverage 0 at every node.
  void ComputeSiteCoverage(TAnalysisInfo& analysisInfo, int treeIndex);
  bool IsComputed = false;
};

}  // namespace orva
