#pragma once
// Patristic distances: the path lengths between taxa along a tree's branches.

#include <memory>
#include <string>
#include <vector>

namespace orva {

class TTreeData;

class TPatristicDist {
 public:
  int TaxonA = -1;
  int TaxonB = -1;
  std::string Name;
  double Distance = -1;  // -1: not computed

  void Assign(const TPatristicDist& other);
};

// An owning list of distances, with a number and a value that its users set.
class TPatristicDistances {
 public:
  int IntValue = 0;
  double DoubleValue = 0;

  int Count() const { return static_cast<int>(FItems.size()); }
  TPatristicDist* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  int Add(std::unique_ptr<TPatristicDist> item);
  void Clear() { FItems.clear(); }
  void Assign(const TPatristicDistances& other);

 private:
  std::vector<std::unique_ptr<TPatristicDist>> FItems;
};

// The N x N matrix (row-major) of path lengths between the taxa of Tree, from its branch
// lengths (all zero when it has none). The two branches at the root count as one path either
// way, so rooting does not change the result.
std::vector<double> ComputePatristicDistances(const TTreeData& tree);

}  // namespace orva
