#pragma once
// One strictly bifurcating tree over N taxa in flat arrays. Nodes 0..N-1 are the taxa, nodes
// N..2N-2 the internal nodes (internal index k is node N+k); trees built here keep the root as
// the last internal node. Branch-indexed arrays have 2N-2 entries: entry i is the branch that
// leads into node i from its parent.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orva {

class TBinaryReader;
class TBinaryWriter;

struct TInternalNode {
  std::int32_t des1 = 0;
  std::int32_t des2 = 0;
};

class TTreeData {
 public:
  TTreeData(int noOfOTUs, bool bLen, bool se, bool stats);
  virtual ~TTreeData() = default;

  std::unique_ptr<TTreeData> Clone() const;
  // False and no change when Source has another number of taxa.
  bool Assign(const TTreeData& source);
  void AssignDataCoverage(const TTreeData& source);

  double Freq = 0;
  double Value = 0;
  double Value2 = 0;

  int NoOfOTUs() const { return FNoOfOTUs; }
  // Ignored below 2 or when unchanged; otherwise resizes every array keeping its leading part.
  void SetNoOfOTUs(int value);

  // The arrays themselves, for engines that fill a fresh tree. BLenArray and SEArray are empty
  // exactly when the tree has no branch lengths / standard errors.
  std::span<TInternalNode> NodeArray() { return FNodes; }
  std::span<const TInternalNode> NodeArray() const { return FNodes; }
  std::span<double> BLenArray() { return FBLen; }
  std::span<const double> BLenArray() const { return FBLen; }
  std::span<double> SEArray() { return FSE; }
  std::span<const double> SEArray() const { return FSE; }
  std::span<double> StatsArray() { return FStats; }
  std::span<const double> StatsArray() const { return FStats; }

  // Internal node Index (0..N-2) into Node; false and Node unchanged outside that range.
  bool Node(int index, TInternalNode& node) const;

  double BLen(int index) const;
  // Raises when the tree has no branch lengths; indices outside 0..2N-3 are ignored.
  void SetBLen(int index, double value);
  double SE(int index) const;
  void SetSE(int index, double value);
  double Stats(int index) const;
  void SetStats(int index, double value);
  double DataCoverage(int internalIndex) const;
  void SetDataCoverage(int internalIndex, double value);
  bool IsGeneDupEvent(int index) const;
  void SetIsGeneDupEvent(int index, bool value);
  bool IsSpeciationEvent(int index) const;
  void SetIsSpeciationEvent(int index, bool value);
  bool IsOutgroupMember(int taxon) const;
  void SetIsOutgroupMember(int taxon, bool value);

  bool isBLen() const { return !FBLen.empty(); }
  void SetisBLen(bool value);
  bool isSE() const { return !FSE.empty(); }
  void SetisSE(bool value);
  bool isStats() const { return FIsStats; }
  void SetisStats(bool value);
  double SBL() const;

  // Internal index of the root (the highest-numbered internal node nobody names as a child);
  // -1 when there is none.
  int GetRootIndex() const;
  // Internal index of the lowest internal node whose clade holds both nodes: a node and its
  // descendant give the upper node (when internal), the root gives the root; -1 when either
  // number lies outside 0..2N-2.
  int FindMrca(int nodeA, int nodeB) const;
  bool GetTwoExtantTaxa(int index, int& taxonA, int& taxonB) const;
  bool IsSameTree(const TTreeData& other) const;
  int GetNoOfOutgroupMembers() const;
  int GetNoOfGeneDups() const;
  int GetNoOfSpeciations() const;
  std::int64_t GetMemorySize() const;

  void RemoveOTU(int index);
  void InsertOTU(int index);

  // The tree record of a session file. The tree must already have the stored N and flags.
  void ReadFromFile(TBinaryReader& f, int sessionVersion);
  void WriteToFile(TBinaryWriter& f) const;

  // Parent node number of every node (-1 for the root and for unreferenced nodes).
  std::vector<int> ParentArray() const;

 private:
  // Rebuilds the tree over NewN taxa: node NewNumber[old] takes over old node's branch entries
  // and flags (-1 drops them); Nodes are the new internal nodes.
  void Rebuild(int newN, const std::vector<int>& newNumber, std::vector<TInternalNode> nodes);

  int FNoOfOTUs = 2;
  std::vector<TInternalNode> FNodes;
  std::vector<double> FBLen;
  std::vector<double> FSE;
  std::vector<double> FStats;
  std::vector<bool> FIsGeneDup;
  std::vector<bool> FIsSpeciation;
  std::vector<bool> FIsOutgroup;
  std::vector<double> FDataCoverage;
  bool FIsStats = false;
};

// Every node but one internal node (the root) is named exactly once as a child and every node is
// reached from that root; checked without recursion, so no cycle or depth can hang it.
bool FormsOneBinaryTree(const TTreeData& tree);

}  // namespace orva
