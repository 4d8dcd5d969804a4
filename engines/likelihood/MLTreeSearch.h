#pragma once
// The heuristic search for the maximum-likelihood tree of an analyser's sequences.
//
// The search works in passes. In a pass every node except the root is handed out once to one of N
// searchers (the coordinator's own and N-1 worker threads); around a node N with a parent (a child
// of the root stands for the unrooted tree's branch through the root) the searcher prunes N's
// sibling subtree S and regrafts it onto every branch that a walk from N reaches (down into N's
// subtree, up along N's ancestors and into their other children), at most SearchLevel window steps
// away and only while the path walked is not clearly longer than zero (the branch-swap filter, in
// standard errors). Then the other side of N's branch, everything above N, moves into N's subtree
// the same way, so that both sides of every branch are pruned whatever the stored root. Each
// regraft is scored on a small private window of the tree: its nodes' vectors are held per pattern
// by the searcher, everything outside comes from the vectors cached in the shared tree, and the
// window's branch lengths are re-optimised. A regraft that raises the log likelihood by more than
// deltaL is a candidate (TSwapData). After the pass the coordinator sorts all candidates by gain
// and applies together every one whose window touches no node changed by a better one; when that
// lowers the log likelihood, the tree goes back to its backup and the candidates are tried alone in
// gain order until one raises it (none does: the backup stays, ending the passes). The passes also
// end once one gains less than kPassTolerance. After the passes, rounds of interchanges with the
// whole tree's lengths optimised run while they gain. The automatic start searches from both its
// fitted distance tree and its fitted parsimony tree (the likelier first, the other with at most
// three steps, given up once two more passes at its last pass's gain could not bring it level with
// the first end) and keeps the likelier end (for interchanges alone, level 1, both starts are
// fitted just far enough to tell). Then (MLTreePerturb.cpp) a made start adds parsimony trees by
// random addition, the likeliest of them searched too, and rounds of random interchanges on a tree
// of the pool of the likeliest ends, each followed by the search, go on until a number of rounds
// in a row that grows with the taxa finds no likelier tree: the level chooses the rearrangements,
// not whether the search may leave the optimum nearest to its start.
//
// Threads: during a pass the shared tree is only read; each searcher writes its own window, model
// copy and candidate list. The coordinator changes the tree only while every worker waits. Every
// searcher evaluates with a model copy made the same way at the start of each pass, each node's
// search reads only the tree as it was at the start of the pass, and equal gains are ordered by
// the moved subtree, the kind and the target: the candidate set, and so the tree, is the same for
// any number of threads.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/MRandom.h"
#include "engines/likelihood/MLTreeThread.h"
#include "engines/likelihood/MLTree.h"

namespace orva {

class TMLTreeAnalyzer;
class TMLTreeSearchThread;

// One candidate regraft: window positions 0..Size (0 the window's top, 1 the parent P of the moved
// subtree, 2 the moved subtree S, 3 the node N it leaves), S moved onto the branch of position
// Size-1 (Kind 1) or Size (Kind 2), with the optimised lengths and standard errors of positions
// 1..Size. Kinds 3 and 4 move the other side of N's branch instead, everything above N, into N's
// subtree: positions 0 and 2 are N's parent, 1 and 3 N itself, whose node becomes the new
// neighbour of the part above; BLen[1] is then the branch below that neighbour towards N, BLen[2]
// its own branch.
struct TSwapData {
  explicit TSwapData(int Size);
  std::int32_t Kind = 0;
  double Gain = 0;
  std::vector<std::int32_t> NodeIndex;
  std::vector<double> BLen;
  std::vector<double> SE;
  bool Applied = false;
  std::int32_t Size = 0;
  bool Above() const { return Kind > 2; }
  std::int32_t Target() const { return NodeIndex[static_cast<std::size_t>(Kind % 2 == 1 ? Size - 1 : Size)]; }
};

// The candidates' order: the larger gain first; equal gains by the moved subtree's index, the kind,
// the target's index, then the window's size and top. -1, 0 or 1.
int CompareSwapData(const TSwapData& A, const TSwapData& B);

// Link operations on any node type with anc, des1 and des2. RemoveNode: X's parent B leaves the
// path between its parent A and X's sibling (X stays B's child). InsertNode: B, with X and T as
// its children, goes into the branch above T.
template <class TNode>
void RemoveNode(TNode& X) {
  TNode* b = X.anc;
  TNode* a = b->anc;
  TNode* s = b->des1 == &X ? b->des2 : b->des1;
  if (a->des1 == b) a->des1 = s;
  else a->des2 = s;
  s->anc = a;
}
template <class TNode>
void InsertNode(TNode& B, TNode& X, TNode& T) {
  X.anc = &B;
  B.des1 = &X;
  B.des2 = &T;
  TNode* a = T.anc;
  B.anc = a;
  if (a->des1 == &T) a->des1 = &B;
  else a->des2 = &B;
  T.anc = &B;
}

// One searcher of the pass: takes nodes from the coordinator until none is left and records its
// candidates. The coordinator runs entry 0 itself; entries 1..N-1 run on worker threads.
class TMLTreeSearchOnNodeThread {
 public:
  TMLTreeSearchOnNodeThread(TMLTreeSearchThread& MainThread, int ThreadIndex);
  ~TMLTreeSearchOnNodeThread();
  TMLTreeSearchOnNodeThread(const TMLTreeSearchOnNodeThread&) = delete;
  TMLTreeSearchOnNodeThread& operator=(const TMLTreeSearchOnNodeThread&) = delete;

  const int ThreadIndex;
  std::vector<std::unique_ptr<TSwapData>> SwapList;
  TMLTree* Tree = nullptr;
  int SearchLevel = 1;
  double BLensFilter = 3.5;
  double deltaL = 1e-6;
  int MaxIter = 20;
  std::unique_ptr<TGammaRateVariationModel> Model;
  // Regrafts evaluated in this searcher's last pass.
  std::int64_t RegraftsTried = 0;
  // The passes at the last pass's rate a regraft's window may still need to catch up with the tree.
  static constexpr int kCatchUpPasses = 2;

  // The workspace for a pass: the settings of the coordinator, Model (a copy made by the
  // coordinator, taken over) and the window's storage.
  void Initialize(std::unique_ptr<TGammaRateVariationModel> ModelCopy);
  // One pass: nodes from the coordinator until none is left.
  void Search();
  // True when no candidate was recorded around Node.
  bool SearchOnNode(TMLTreeNode& Node);

 private:
  struct TLocal;
  bool FilterLets() const;
  void LoadEdge(TLocal& L, TMLTreeNode& Real, TLocal* Anc);
  void SetTop(TMLTreeNode& Real, TLocal& Inner);
  TLocal& LinkTop(TMLTreeNode& Real, TLocal& Inner);
  void SetVirtualTop(TMLTreeNode& Root, TLocal& Inner);
  void OutsideAt(const TMLTreeNode& Real, const TMLTreeNode& Child, double* Out, std::int32_t* OutS);
  void KeepBase();
  bool PrepareLocalTree(TMLTreeNode& N);
  bool PrepareAboveTree(TMLTreeNode& N);
  int WalkLimit() const { return SearchLevel + (FAtRoot ? 1 : 0); }
  bool AddChildren(int i);
  bool AddParent(int i);
  void RemoveChildren(int i);
  void ResetLocalBLens();
  bool SearchDown();
  bool SearchUp();
  bool TryRegrafts();
  double Evaluate(double OldLnL);
  double ComputeLocalLnL();
  void OptimizeLocalBLens(TLocal& Y, double& LnL);
  void PrepareEigenBasis();
  void PrepareWindowSums(const double* AboveL, const std::int32_t* AboveS, TLocal& Y);
  void UpdateMatrices(TLocal& L);
  void ComputeChildSide(TLocal& L, double BLen);
  void AddSwapData(int Kind, int Size, double Gain);

  TMLTreeSearchThread& FMain;
  std::vector<TMLTreeNode*> FWinNode;
  std::vector<std::unique_ptr<TLocal>> FLocal;
  std::vector<std::int32_t> FIdentity;
  // The vector outside the branch being optimised, at its parent.
  TAlignedDoubles FA;
  std::vector<std::int32_t> FAS;
  // A leaf's distinct vectors through its branch.
  TAlignedDoubles FLeafC;
  std::vector<std::int32_t> FLeafCS;
  // A branch's site likelihoods as sums of exponentials in its length (the model's eigen system,
  // the branch's coefficients per pattern): the probes of a Newton step cost one short pass each
  // instead of new matrices and a new vector. FSums is null for a model without an eigen system.
  std::unique_ptr<TBranchScratch> FSums;
  double FPathVar = 0;
  double FPathLen = 0;
  int FNoOfExpansions = 0;
  int FPatterns = 0;
  // The moved subtree is a child of the root: its attachment in the unrooted tree is N itself.
  bool FAtRoot = false;
  // The moved part is everything above N (the window is rooted on N's branch).
  bool FAbove = false;
  // Positions 1..3 as the window was prepared, to which every regraft returns.
  struct TBase {
    double BLen = 0, Vb = 0;
  };
  TBase FBase[4];
};

// The search, as the analysis dispatch runs it (building its analyser from the run's options, or
// using the one it was given) and as TMLTreeAnalyzer::SearchMLTree runs it on an existing analyser.
class TMLTreeSearchThread : public TMLTreeThread {
 public:
  using TMLTreeThread::TMLTreeThread;
  ~TMLTreeSearchThread() override;

  // Set by the analyser's SearchMLTree: progress is neither shown nor asked for a stop.
  bool SkipProgress = false;
  // The analyser's thread count when the search began (at least 1).
  int NoOfThreads = 1;

  // Results and counters of the last search from its first start: passes run, candidates applied
  // per pass, passes that fell back to the best candidate alone and those restored to their
  // backup (these two over the whole search).
  int IterationsRun = 0;
  // Passes of the whole search, every start and perturbation round with them.
  int PassesRun = 0;
  std::vector<int> AppliedPerIteration;
  int Fallbacks = 0;
  int Restores = 0;
  std::int64_t RegraftsTried = 0;
  // Fitted starts searched in the last search (the automatic start searches from two).
  int StartsSearched = 0;
  // The last search from a start was given up: it could not catch up with the other start's end.
  bool GaveUp = false;
  // The passes end once one gains less than this (log units); the interchange rounds follow.
  static constexpr double kPassTolerance = 0.01;
  // The passes at the last pass's gain a second start may still need to catch up with the first
  // start's end (from its second pass on).
  static constexpr int kCatchUpPasses = 2;
  // The level of the search from the second of two starts at most.
  static constexpr int kSecondStartLevel = 3;
  // The tolerance to which the automatic start fits its two starting trees (log units).
  static constexpr double kStartTolerance = 0.1;
  static constexpr int kMaxSearchLevel = 1 << 20;
  // The stochastic part of the last search (MLTreePerturb.cpp): parsimony starts by random
  // addition fitted, perturbation rounds run and those that found a likelier tree.
  int RandomStarts = 0;
  int PerturbationRounds = 0;
  int PerturbationGains = 0;
  // Rounds in a row without a likelier tree that end the perturbation (Setting: the analyser's
  // SearchStopRounds, -1 for as many as n taxa call for).
  static int StopRoundsFor(int NoOfOTUs, int Setting);
  // The same for a bootstrap replicate's search.
  static int ReplicateStopRoundsFor(int NoOfOTUs);
  // Random interchanges of one perturbation of a tree of n taxa.
  static int PerturbationSizeFor(int NoOfOTUs);
  // Parsimony starts by random addition of a search from the automatic start, and how many of
  // the likeliest of them are searched.
  static int RandomStartsFor(int NoOfOTUs);
  static constexpr int kSearchedRandomStarts = 2;
  // The likeliest distinct trees kept for perturbation.
  static constexpr int kPoolSize = 5;
  // A round counts as a gain when it raises the best log likelihood by more than this.
  static constexpr double kRoundGain = 0.02;
  // Passes over the branch lengths of a new start or a perturbed tree before its search (whose
  // windows and closing rounds refit them).
  static constexpr int kPerturbedFitPasses = 2;
  // The tolerance of the branch lengths' fits of the stochastic part (log units).
  static constexpr double kStochasticTolerance = 0.02;
  // Rounds of interchanges with the whole tree's branch lengths run after the passes.
  int NNIRounds = 0;
  static constexpr int kMaxNNIRounds = 100;
  // The branch-swap filter that lets every path through (the interchange rounds).
  static constexpr double kUnfiltered = 2147483647.0;
  // Candidates of the last pass of rearrangements, before they were applied (for the tests).
  std::vector<TSwapData> LastCandidates;
  // The least time between two progress reports.
  std::chrono::milliseconds ReportInterval{150};
  // Called by every searcher before it searches around a node (tests: a failing worker).
  std::function<void(int ThreadIndex, const TMLTreeNode& Node)> BeforeNode;

  // Runs the search on the calling thread with MLTreeAnalyzer (set by the caller); false when it
  // was stopped. Exceptions leave it after every worker has ended.
  bool SearchAnalyzer();

  // Called by the searchers.
  TMLTreeNode* GetNextNode();
  void ReportNodeDone(TMLTreeNode& Node, bool NoSwapFound);
  // The share of nodes (other than the root) for which the last search found nothing; below 100
  // until the end.
  int GetProgressPercent() const;
  // Progress of the search (throttled to one report per 150 ms); True asks it to stop.
  bool SearchProgress(int Progress, const std::string& StatusText);
  // Settings as every searcher copies them.
  int SearchLevelSetting() const { return FSearchLevel; }
  double BLensFilterSetting() const { return FBLensFilter; }
  double DeltaLSetting() const { return FDeltaL; }
  // The windows of interchanges fit a regraft's lengths to at most kWindowTolerance, also where
  // the stochastic part or the analyser fits the whole tree's more coarsely: a regraft whose
  // lengths start at 0 is otherwise given up however much it would gain.
  double WindowDeltaLSetting() const { return FWindowDeltaL; }
  static constexpr double kWindowTolerance = 1e-6;
  int MaxIterSetting() const { return FMaxIter; }
  bool Aborting() const { return FAbort.load(); }

  // Merges, sorts and applies the candidates of a pass; the number applied.
  int ApplySwaps();
  // Sorts List and applies it to Tree as a pass's candidates are applied (Applied set on those
  // that were); the number applied, 0 when even the best alone lowered the log likelihood and the
  // tree was restored.
  int ApplyCandidateList(TMLTree& Tree, std::vector<std::unique_ptr<TSwapData>>& List);

 protected:
  void Search() override;
  bool Initialize() override;

 private:
  void RunSearch();
  // A fitted starting tree: the analyser's initial topology, the fitted tree and its model.
  struct TFittedStart {
    std::unique_ptr<TTreeData> Init, Tree;
    std::unique_ptr<TGammaRateVariationModel> Model;
    double LnL = 0;
  };
  bool FitParsimonyStart(TFittedStart& Other);
  TFittedStart CaptureStart();
  void LoadStart(TFittedStart& Start);
  bool SearchFromOtherStart(TFittedStart& Other, double FirstStartLnL);
  void TakeSettings();
  // The pool of the likeliest distinct trees found, all under the model the search goes on with.
  struct TPoolTree {
    std::unique_ptr<TTreeData> Tree;
    double LnL = 0;
  };
  void AddToPool(std::vector<TPoolTree>& Pool);
  bool SearchRandomStarts(std::vector<TPoolTree>& Pool);
  bool Perturb(std::vector<TPoolTree>& Pool);
  void RandomInterchanges(TRandomGenerator& Random, int Count);
  bool SearchFromStart(int MaxLevel = kMaxSearchLevel, double Goal = -HUGE_VAL);
  void StartPass();
  void RunPass();
  // One pass and the application of its candidates (AppliedLast); false when it was stopped.
  bool RunPassAndApply();
  void RootOnLeaf();
  void WorkerLoop(int Index, int Seen);
  void StopWorkers();
  int ApplyCompatibleSwaps(std::vector<std::unique_ptr<TSwapData>>& Merged);
  bool TryApplySwap(const TSwapData& C);
  void ApplyAboveSwap(const TSwapData& C, const std::vector<TMLTreeNode*>& Nodes);
  void MarkPathToRoot(const TSwapData& C);
  void Recompute();
  void RestoreBackup(const TTreeData& Backup);

  TMLTree* FTree = nullptr;
  int FSearchLevel = 1;
  double FBLensFilter = 3.5;
  double FDeltaL = 1e-6;
  double FWindowDeltaL = 1e-6;
  int FMaxIter = 20;
  std::vector<std::unique_ptr<TMLTreeSearchOnNodeThread>> FSearchers;
  std::vector<std::thread> FWorkers;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDoneChanged;
  int FGeneration = 0;
  int FDoneCount = 0;
  bool FQuit = false;
  std::exception_ptr FFailure;
  std::atomic<bool> FAbort{false};
  std::atomic<int> FNextNode{0};
  std::unique_ptr<std::atomic<bool>[]> FNoSwap;
  std::atomic<int> FNoSwapCount{0};
  std::chrono::steady_clock::time_point FLastReport{};
  bool FStopped = false;
  int AppliedLast = 0;
  std::int64_t FPassRegrafts = 0;
};

}  // namespace orva
