#pragma once
// Evolutionary probabilities: for the focal taxon (the first taxon of a rooted user tree) and
// every site, the probability of each state given the history of its relatives. The user tree is
// cut back along the focal lineage (the sister clades of the focal taxon removed one by one); each
// pruned tree is fitted by maximum likelihood on a worker thread, which collects the focal leaf's
// expected state probabilities (its own residue left out) and the likelihood tree; each
// likelihood tree is turned into relative times; per site the probabilities of the pruned trees
// are averaged with weights from the time spanned by the sequences without a gap there.
//
// Threads: the EP thread waits for its worker, the worker for one likelihood thread at a time, so
// the shared run state is never touched by two of them at once. The worker's hand-over and each
// likelihood thread's results are taken on the main thread (Synchronize) before the waiting
// thread goes on. Stop: the progress window's Stop (it ends the running likelihood thread and
// sets the stop request) or a True answer of OnProgress/OnStatus; the EP thread and its worker
// check it between pruned trees and in the weights pass, and a stopped run has no result.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MORVAThread.h"
#include "engines/likelihood/MLTreeThread.h"
#include "engines/likelihood/MLTree.h"

namespace orva {

class TAnalysisInfo;
class TMLTreeAnalyzer;
class TReltimeComputer;
class TTreeData;
class TCalcPosteriorProbsThread;

// The expected state probabilities of node Node at every site (entry 0 for site 1), each site's
// records sorted by state name, from a fitted analyser.
using TNodeStateProbsFunc = std::function<void(TMLTreeAnalyzer&, int Node, TAncStateRecArrayArray& Probs)>;
// The analyser's expected-state query: at a leaf its own residue is left out, so the
// probabilities come from the rest of the tree (with it, the observed residue would be near 1).
void GetNodeStateProbs(TMLTreeAnalyzer& Analyzer, int Node, TAncStateRecArrayArray& Probs);

// The likelihood analysis of one pruned tree, the run state prepared for it (its tree, names and
// sequences): fills Probs (per site, node 0, sorted by state name) and Tree (the likelihood tree
// over the pruned tree's taxa, outgroup marked). False when it was stopped; raises on failure.
// Empty: the likelihood thread of the engine.
using TEpTreeAnalysisFunc =
    std::function<bool(TCalcPosteriorProbsThread& Worker, TAncStateRecArrayArray& Probs, std::unique_ptr<TTreeData>& Tree)>;
// The pruned-tree series of the user tree (taxon 0 focal); empty: the sister-clade series.
using TEpPruneFunc = std::function<std::vector<std::unique_ptr<TTreeData>>(
    const TTreeData& Tree, const std::vector<std::string>& Names, std::vector<std::string>& Newicks,
    std::vector<std::vector<std::string>>& NameLists)>;

using TEpProgressFunc = std::function<bool(int Percent)>;                           // True cancels
using TEpStatusFunc = std::function<bool(int Percent, const std::string& Text)>;  // True cancels

class TEpThread : public TORVAThread {
 public:
  // Takes the run state over; copies its sequences (one per taxon, in the user tree's order).
  // The launcher has set in it: the user tree list (rooted, the focal taxon first), the taxa with
  // their outgroup marks (the worker's group lines come from them), InitialUsrOperation dtdoEpML
  // (so the likelihood threads mark the outgroup), the model options and the progress window.
  explicit TEpThread(std::unique_ptr<TAnalysisInfo> Info);
  ~TEpThread() override;

  // Set by the launcher before Start.
  TEpProgressFunc OnProgress;
  TEpStatusFunc OnStatus;
  TMLModelFactory ModelFactory;          // the likelihood model of each pruned tree
  TMakeClockTreeFunc MakeClockTree;      // handed to the likelihood threads (unused without a clock)
  TEpTreeAnalysisFunc AnalyzeTree;       // empty: the likelihood thread
  TNodeStateProbsFunc NodeStateProbs;    // empty: GetNodeStateProbs
  TEpPruneFunc PruneTrees;               // empty: the sister-clade series

  std::unique_ptr<TAnalysisInfo> AnalysisInfo;
  std::vector<std::string> Log;
  std::vector<std::unique_ptr<TTreeData>> PrunedTrees;
  std::vector<std::string> PrunedNewicks;
  std::vector<std::vector<std::string>> PrunedNames;
  std::vector<std::string> AllSeqs;
  std::vector<std::unique_ptr<TTreeData>> MLTrees;
  std::unique_ptr<TReltimeComputer> RelTimeComputer;
  std::vector<std::unique_ptr<TTreeData>> RelTimeTrees;
  TAncStateRecArrayArrayArray Probabilities;          // [pruned tree][site] -> records of node 0
  std::vector<std::vector<double>> UngappedTimes;     // [pruned tree][site]
  std::vector<std::vector<double>> Weights;           // [site][pruned tree]
  std::vector<std::vector<double>> EvolutionaryProbs;  // [state][site]
  int NoOfOTUs = 0;
  int NoOfStates = 4;
  bool IsSuccess = false;
  bool Cancelled = false;  // the last callback answer
  // The run was stopped (Stop, or a callback asking to cancel): no result, nothing to report.
  bool WasStopped() const { return FStopped; }

  // The stop request: this thread's, or the progress window's Stop.
  bool StopRequested() const;
  // Worker thread: the worker's percent, shown on the main thread; its answer is not used.
  void ForwardProgress(int Percent);

  // The time spanned by the ungapped taxa: Tree (with Names) without the Gapped taxa, its total
  // branch length; 0 when fewer than two taxa are left.
  static double UngappedTimeSpan(const TTreeData& Tree, const std::vector<std::string>& Names,
                                 const std::vector<std::string>& Gapped);

 protected:
  void Execute() override;

 private:
  void Prune();
  void ComputePosteriorProbs();
  // Main thread: takes the worker's results over.
  void WorkerDone(TCalcPosteriorProbsThread& Worker);
  void ComputeRelTimes();
  void ComputeUngappedTimes();
  void ComputeWeights();
  void ComputeEvolutionaryProbs();
  void DoProgress();
  void DoStatus();
  void CheckStopped();

  int FProgressPercent = 0;
  int FStatusPercent = 0;
  std::string FStatusText;
  bool FStopped = false;
};

class TCalcPosteriorProbsThread : public TORVAThread {
 public:
  // Nothing is owned but the group lines and the log; the lists are the EP thread's.
  TCalcPosteriorProbsThread(TAnalysisInfo& Info, const std::vector<std::string>& AllSeqs,
                            const std::vector<std::vector<std::string>>& NameLists,
                            const std::vector<std::string>& Newicks);
  ~TCalcPosteriorProbsThread() override;

  TAnalysisInfo& AnalysisInfo;
  const std::vector<std::string>& AllSeqs;
  const std::vector<std::vector<std::string>>& NameLists;
  const std::vector<std::string>& Newicks;
  const std::vector<std::string>& FirstNames;
  std::vector<std::string> GroupLines;
  std::vector<std::unique_ptr<TTreeData>> ResultTrees;
  TAncStateRecArrayArrayArray Probabilities;
  int CurrentTree = 0;
  bool IsSuccess = false;
  bool Stopped = false;
  std::vector<std::string> Log;

  std::function<void(int)> OnProgress;
  TEpStatusFunc OnStatus;
  std::function<bool()> StopRequested;  // the EP thread's stop request
  TMLModelFactory ModelFactory;
  TMakeClockTreeFunc MakeClockTree;
  TEpTreeAnalysisFunc AnalyzeTree;
  TNodeStateProbsFunc NodeStateProbs;

  // The run state prepared for pruned tree I: its Newick text, names, sequences and count.
  void PrepareAnalysisInfo(int I);
  // The likelihood thread on the prepared run state (the default of AnalyzeTree).
  bool AnalyzeWithLikelihoodThread(TAncStateRecArrayArray& Probs, std::unique_ptr<TTreeData>& Tree);

 protected:
  void Execute() override;

 private:
  bool AnalyzePrunedTrees();
  bool AnalyzePrunedTree();
};

}  // namespace orva
