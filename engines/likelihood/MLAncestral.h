#pragma once
// Ancestral states and site rates of a fitted likelihood tree, over all nodes and sites at once.
// The per-node queries are methods of TMLTree (MLTree.h); these batch forms walk site by site so
// that the gap sets of a column are worked out once for all nodes.

#include <functional>
#include <span>
#include <vector>

#include "engines/likelihood/MLTree.h"

namespace orva {

// The state letters of the model's data type ("A", "T", "C", "G" or the 20 amino acids); empty
// for another data type.
const std::vector<std::string>& AncStateLetters(int SeqDataType);

// Visits every site 1..NoOfSites and, at each, every node 0..2n-2 but the root with the records of
// GetAncStateProb (Expected false) or GetExpAncStateProb (true) and the answer; one set of
// records is reused, so nothing is allocated per node and site.
using TAncStateVisitor = std::function<void(int Node, int Site, bool Has, std::span<const TAncStateRec> States)>;
void ForEachAncState(const TMLTree& Tree, bool Expected, const TAncStateVisitor& Visit);

// Out[node][site - 1] for every node 0..2n-2 and site 1..NoOfSites: the records of
// GetAncStateProb (Expected false) or GetExpAncStateProb (true); Has[node][site - 1] the answer.
// The root's entries keep their letters and zeros. The vectors must be current (ComputeAllL0).
void ComputeAllAncStates(const TMLTree& Tree, bool Expected, TAncStateRecArrayArrayArray& Out,
                         std::vector<std::vector<bool>>* Has = nullptr);

// The gap set ('-' is 2, anything else 1, both 3) that decides whether a node has data at a
// site, for every node 0..2n-2; a leaf's own set, an internal node's meet of its three sides.
void ComputeNodeGapSets(const TMLTree& Tree, int Site, std::vector<std::uint8_t>& Gap);

}  // namespace orva
