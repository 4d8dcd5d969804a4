#pragma once
// Summarises many trees over the same N taxa by their splits: every split is kept once with the
// summed weight of the trees that hold it and the running weighted mean length of its branch;
// every distinct topology is kept once as the ascending list of its split indices. Splits and
// topologies are found through hash tables, so adding a tree costs N-3 lookups whatever the
// number of splits stored. Rebuilds trees from stored topologies, builds a greedy consensus
// tree, tells how often the splits of a given tree were seen and writes the bootstrap
// partition text.

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/MPartition.h"
#include "tree/MTreeData.h"

namespace orva {

class TTreeList;

class TTopology {
 public:
  explicit TTopology(int noOfOTUs);

  double Freq = 0;
  double Value = 0;
  double Value2 = 0;
  int Counter = 0;
  std::vector<int> SplitIndices;

  int NoOfOTUs() const { return FNoOfOTUs; }
  void Assign(const TTopology& other) { *this = other; }
  void AddFreq(double value) { Freq += value; }

 private:
  int FNoOfOTUs = 0;
};

class TPartitionList {
 public:
  TPartitionList(int noOfOTUs, int maxNoOfTrees);

  std::vector<std::string> Information;
  std::string ValueName;
  std::string Value2Name;
  std::string FreqName = "Frequency";
  std::string FreqCaption;
  std::string GetFreqCaption() const { return FreqCaption.empty() ? FreqName : FreqCaption; }
  // Optional N x N distance matrix (row-major, empty when absent).
  std::vector<double> DistanceMatrix;
  std::vector<std::string> OTUNames;
  std::string OTUName(int index) const;
  void SetOTUName(int index, const std::string& name);
  unsigned char Flags = 0;

  int NoOfOTUs() const { return FNoOfOTUs; }
  int MaxNoOfTrees() const { return FMaxNoOfTrees; }
  // Never below the number of topologies already stored.
  void SetMaxNoOfTrees(int value);

  int NoOfTrees() const { return static_cast<int>(FTopologies.size()); }
  int NoOfPartitions() const { return static_cast<int>(FPartitions.size()); }
  const TPartition& Partition(int index) const { return *FPartitions.at(static_cast<std::size_t>(index)); }
  const TTopology& Topology(int index) const { return *FTopologies.at(static_cast<std::size_t>(index)); }
  double Freq(int index) const;
  double Value(int index) const;
  double Value2(int index) const;
  // Total weight of the trees added (of the distinct topologies in the distinct adds).
  double TotalFrequency() const;
  bool HasBranchLengths() const;
  std::span<const double> TerminalBLens() const { return FTerminalBLens; }

  // Frees all stored topologies and splits; names, captions and terminal lengths stay.
  void Reset();

  // Adds a tree of N taxa (N of at least 4) with its Freq as weight; trees with branch lengths
  // also update the mean lengths. True when a new topology was stored.
  bool AddTree(const TTreeData& tree, bool distinctOnly);
  void AddTreeList(const TTreeList& list, bool distinctOnly);
  bool AddNodeArray(std::span<const TInternalNode> nodes, double value);
  void AddPartitionList(const TPartitionList& other);

  // Stats (optional, one entry per internal node) receives how often the split of each internal
  // node was seen. The index of the stored topology equal to the tree, -1 when there is none.
  int CompareTree(std::span<const TInternalNode> nodes, std::span<double> stats = {});

  // Tree of stored topology Index with the splits' frequencies as support values and their mean
  // lengths on the internal branches; null outside 0..NoOfTrees-1.
  std::unique_ptr<TTreeData> GetTree(int index) const;
  void GetTreeList(TTreeList& list) const;
  // Greedy consensus into a tree of N taxa: splits in order of frequency (ties in storage
  // order), each kept when compatible with all kept before. The frequency and mean length of
  // the split made by internal node k go to Stats and BLen entry k (the internal index; the
  // caller moves them to the branch entries); nodes that only resolve a multifurcation get 0.
  void BuildConsensusTree(TTreeData& tree) const;
  void SortTopologiesByFreq();

  void BuildBootstrapPartitionsText(int noOfReps, double cutOff);
  const std::vector<std::string>& PartitionsText() const { return FPartitionsText; }
  std::vector<std::string> GetPartitionsText() const { return FPartitionsText; }
  std::vector<std::string> WriteBootstrapHeader(int noOfReps, double cutOff) const;

  void Assign(const TPartitionList& source);

 private:
  // Fills the work splits (N-3, normalised by taxon N-1) with their branch lengths; false when
  // the tree cannot be split.
  bool SplitTree(std::span<const TInternalNode> nodes, std::span<const double> blens);
  int FindPartition(const TPartition& split) const;
  int AppendPartition(const TPartition& split);
  int FindTopology(const std::vector<int>& indices) const;
  void StoreTopology(const TTopology& topology);
  void RebuildIndexes();
  void UpdateTerminalLengths(double w, double d, std::span<const double> blens);
  bool AddSplitTree(double w, double v, std::span<const double> blens, bool distinct);

  int FNoOfOTUs = 0;
  int FMaxNoOfTrees = 0;
  int FRootSide = 0;
  std::vector<TPartition> FWorkSplits;
  std::vector<double> FWorkLengths;
  std::vector<int> FNodeSplit;  // per internal node: its work split, -1 for none
  std::vector<std::uint32_t> FNodeBits;  // per internal node: the taxa below it
  double FFreqSum = 0;  // sum of the stored splits' Freq
  TTopology FWorkTopology;
  std::vector<std::unique_ptr<TPartition>> FPartitions;
  std::vector<std::unique_ptr<TTopology>> FTopologies;
  std::unordered_multimap<std::size_t, int> FPartitionIndex;
  std::unordered_multimap<std::size_t, int> FTopologyIndex;
  std::vector<double> FTerminalBLens;
  std::vector<std::string> FPartitionsText;
};

}  // namespace orva
