#pragma once
// Gene duplications and speciations of a gene tree, on a worker thread. Without a species tree a
// node is a duplication when the species under its two children overlap; with one, the gene tree
// is reconciled by mapping every gene node to the least common ancestor of its species and a node
// mapped to the image of one of its children is a duplication, any other a speciation. A rooted
// gene tree is labelled as it stands; an unrooted one is tried in each of its 2N-3 rootings and
// every rooting with the fewest duplications is kept, each once.
//
// Species are the lower-cased names, numbered, and held per node as bit sets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/distance/MTreeSearchThread.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeList.h"

namespace orva {

// Links Nodes (2n-1 nodes, which it makes when it holds another count) as Tree's topology: leaf i
// is an OTU with species Species[i], internal node n+k joins Tree's pair k. Indices are positions.
void LinkSimpleTreeNodes(TSimpleTreeNodeArray& Nodes, const TTreeData& Tree, const std::vector<std::string>& Species);

class TGeneDuplicationThread : public TTreeSearchThread {
 public:
  explicit TGeneDuplicationThread(bool ShowResultsInNewWindow);
  ~TGeneDuplicationThread() override;

  std::string ErrorMessage;
  std::unique_ptr<TTreeList> SpeciesTreeList;
  TSimpleTreeNodeArray GeneNodes;
  TSimpleTreeNode* GeneRoot = nullptr;
  TSimpleTreeNodeArray SpeciesNodes;
  TSimpleTreeNode* SpeciesRoot = nullptr;
  int NoOfOtus = 0;
  int NoOfSpecies = 0;
  std::unique_ptr<TTreeList> GeneTreeList;
  bool IsSuccess = false;
  bool ShowResultsInNewWindow;
  int NodeCounter = 0;
  bool InRootingSearch = false;
  std::function<void(TSimpleTreeNodeArray& Nodes)> OnGeneTreeNodes;
  bool IsUsingSpeciesTree = false;
  bool IsGeneTreeRooted = false;

  // After the mode flags and NoOfOtus. An unrooted gene tree's nodes are linked from the list's
  // first tree and species names; a rooted one's come linked from the caller.
  void SetTrees(std::unique_ptr<TTreeList> GeneTrees, std::unique_ptr<TTreeList> SpeciesTrees,
                TSimpleTreeNodeArray Genes, TSimpleTreeNodeArray Species);
  // Worker thread: stores the percentage and shows it through the window, whatever ShowProgress.
  void OnProgress(int Percent);
  // Completion handler (main thread): hands the labelled gene nodes of a rooted tree on.
  void NotifyGeneTreeNodes();
  // The number of duplications of the first result tree (0 before a result).
  int NoOfGeneDuplications() const;

  // The labelling passes on a tree given by its root (nodes of Nodes); exposed for the benchmark.
  void MarkDuplicationsBySpeciesOverlap(TSimpleTreeNodeArray& Nodes, TSimpleTreeNode* Root);
  void ReconcileWithSpeciesTree(TSimpleTreeNodeArray& Nodes, TSimpleTreeNode* Root, bool NumberSpecies);

 protected:
  void Search() override;
  void DoOnProgress() override;

 private:
  using TWord = std::uint64_t;
  void PrepareSpecies();
  // Refuses a gene tree read with a node of more than two children (beyond the three branches at
  // the root of an unrooted tree): the labels need a bifurcating tree.
  void CheckBifurcating() const;
  void BuildSpeciesSets(const TSimpleTreeNodeArray& Nodes, TSimpleTreeNode* Root);
  void NumberSpeciesTree();
  TSimpleTreeNode* MapToSpeciesNode(TSimpleTreeNode* GeneNode) const;
  // True asks the pass to stop (only outside a rooting search, at most every 500 ms a report).
  bool PassCheck(int visited, int total, int less);
  void WriteFlags(TTreeData& Tree, const TSimpleTreeNodeArray& Nodes) const;
  void LabelRooted();
  void SearchRootings();

  std::vector<std::string> FSpeciesNames;  // by id
  std::vector<int> FLeafSpecies;           // gene leaf -> species id
  std::vector<TSimpleTreeNode*> FSpeciesLeafOf;  // species id -> species-tree leaf (or nullptr)
  std::vector<int> FPreorder;                    // species node index -> preorder number
  std::vector<TSimpleTreeNode*> FImage;          // gene node index -> species node
  std::vector<TWord> FSets;                      // gene node index x FWords
  std::size_t FWords = 0;
  std::vector<TSimpleTreeNode*> FOrder;          // post-order scratch
  std::chrono::steady_clock::time_point FLastReport;
  bool FStopped = false;
};

}  // namespace orva
