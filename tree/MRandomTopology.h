#pragma once
// Random topologies for the tree input window: taxa joined in rounds of random pairs, the odd
// one carried to the next round, the last node formed being the root.

#include <memory>
#include <vector>

namespace orva {

class TTreeData;
class TRandomGenerator;

// Joins the nodes of Pool in rounds: internal node Offset+k gets the k-th random pair, node
// N+Offset+k goes on to the next round, and an entry left over is carried after them. Tree must
// have N taxa; Pool holds node numbers (0..N-1 for the taxa).
void RandomJoinTaxa(TTreeData& tree, int offset, int n, std::vector<int> pool, TRandomGenerator& random);

// A tree of N taxa (at least 2) without branch lengths, built by RandomJoinTaxa.
std::unique_ptr<TTreeData> RandomTopology(int n, TRandomGenerator& random);

}  // namespace orva
