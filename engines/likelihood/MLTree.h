#pragma once
// The likelihood tree: 2n-1 nodes over n aligned sequences, one substitution model and a
// starting topology. Columns are compressed to distinct weighted patterns of character classes
// (15 nucleotide or 21 amino-acid classes, patterns in order of their first included site,
// weight = the sites' summed weight, weight-0 sites left out). At every node each side (below
// des1, below des2, the root side) names, per pattern, the group of patterns whose data agree on
// that side's taxa; conditional likelihoods are held once per group, densely as
// [group][rate][state] in 64-byte aligned blocks, with a per-group count of rescalings by 2^256
// against underflow. Memory therefore grows with distinct groups, not with sites.
//
// Per-site views (Config0/1/2, RootConfig, ...) answer through the site-to-pattern map: a group
// is named by its first included site, 0 for an excluded site.
//
// Every walk over the tree is iterative. The tree owns its nodes; sequences, model and the
// given TTreeData stay the caller's.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MForeignOwner.h"
#include "engines/likelihood/MSubstitutionModel.h"

namespace orva {

class TTreeData;
class TReltimeComputer;
class TSiteLnLSum;

// An owning 64-byte aligned block of doubles.
class TAlignedDoubles {
 public:
  TAlignedDoubles() = default;
  ~TAlignedDoubles();
  TAlignedDoubles(const TAlignedDoubles& Other);
  TAlignedDoubles& operator=(const TAlignedDoubles& Other);
  void Resize(std::size_t Count);  // contents not kept
  void Release();
  void Swap(TAlignedDoubles& Other) noexcept {
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
  }
  double* data() { return FData; }
  const double* data() const { return FData; }
  std::size_t size() const { return FSize; }

 private:
  double* FData = nullptr;
  std::size_t FSize = 0;
};

// Below 2^-256 a group's largest entry is multiplied by 2^256 and its scale count grows.
inline constexpr double LikelihoodScaleThreshold = 0x1p-256;
inline constexpr double LikelihoodScaleFactor = 0x1p256;
inline constexpr double LnLikelihoodScaleThreshold = -177.445678223346;  // ln 2^-256
// Multiplies a block of N entries by 2^256 while its largest magnitude Best lies below 2^-256;
// returns the steps taken, which the block's scale count grows by.
int RescaleBlock(double* Block, std::size_t N, double Best);
// A row of ones: the vector of a side that holds no data (twenty states at most).
extern const double LikelihoodOnes[20];
// A site whose likelihood is 0 or not a number adds this to the log likelihood.
inline constexpr double ZeroSiteLnL = -11399;

// A read-only array of pattern or group numbers. Copies share the storage: a leaf's groups serve
// its parent's side towards it, and every side on which all patterns are distinct holds the
// tree's one identity array. New contents always go to fresh storage (a shared array is never
// written), which is not zero-filled.
class TIndexArray {
 public:
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  const std::int32_t* data() const { return FData.get(); }
  const std::int32_t* begin() const { return FData.get(); }
  const std::int32_t* end() const { return FData.get() + FSize; }
  const std::int32_t& operator[](std::size_t i) const { return FData[i]; }
  // Storage for Count entries, contents undefined, to be filled before the array is read or
  // shared (reused when this array alone holds storage of that size).
  std::int32_t* Allocate(std::size_t Count) { return Fresh(Count); }
  // Count entries copied from First.
  void Assign(const std::int32_t* First, std::size_t Count);
  // 0, 1, ..., Count-1.
  void AssignIdentity(std::size_t Count);
  // The same storage as Other, which remains the one that counts it as held.
  void Share(const TIndexArray& Other);
  void clear();
  // Bytes this array counts as held: those it allocated, not those it shares.
  std::size_t HeldBytes() const { return FOwner ? FSize * sizeof(std::int32_t) : 0; }

 private:
  std::int32_t* Fresh(std::size_t Count);
  std::shared_ptr<std::int32_t[]> FData;
  std::size_t FSize = 0;
  bool FOwner = true;
};

// One side of a node: the group of every pattern, the first pattern of every group, and the
// vectors and scale counts of the groups.
struct TMLNodeSide {
  TIndexArray Group;         // per pattern
  TIndexArray FirstPattern;  // per group
  TAlignedDoubles L;                       // [group][rate][state]; a leaf: [group][state]
  std::vector<std::int32_t> Scale;         // per group
  int NoOfGroups() const { return static_cast<int>(FirstPattern.size()); }
};

class TMLTree;

// One state of an ancestral-state answer: its letter (for predicted leaf states followed by "*"
// where the leaf shows it) and its probability.
struct TAncStateRec {
  std::string Name;
  double Prob = 0;
};
using TAncStateRecArray = std::vector<TAncStateRec>;            // per state
using TAncStateRecArrayArray = std::vector<TAncStateRecArray>;   // per site
using TAncStateRecArrayArrayArray = std::vector<TAncStateRecArrayArray>;  // per node

// Private copies of a model for worker threads (each thread computes with its own). An empty
// function stands for the engine's own model copies.
using TModelCopyFunc = std::function<std::unique_ptr<TGammaRateVariationModel>(const TGammaRateVariationModel&)>;
// The model copy the engine's threads use: Copier when given, else the engine's own; raises
// when the model cannot be copied.
std::unique_ptr<TGammaRateVariationModel> CopyModelFor(const TModelCopyFunc& Copier, const TGammaRateVariationModel& Model);

// A read-only view of one node side's groups, vectors and scale counts.
struct TMLSideView {
  const std::int32_t* Group = nullptr;
  const double* L = nullptr;
  const std::int32_t* Scale = nullptr;
};

class TMLTreeNode {
 public:
  TMLTreeNode(int Index, bool IsOTU, int NoOfOTUs, int NoOfSites, int NoOfRates, int NoOfStates);

  std::int32_t index = 0;
  TMLTreeNode* anc = nullptr;
  TMLTreeNode* des1 = nullptr;
  TMLTreeNode* des2 = nullptr;
  double blen = 0;
  double vb = 0;
  double height = 0;
  std::int32_t depth = 0;
  std::int32_t size = 0;
  bool flag = false;
  bool NoSwapFound = false;
  bool FixedBLen = false;
  double DataCoverage = 0;
  std::int32_t NoOfSites = 0;
  std::int32_t NoOfStates = 0;
  std::int32_t NoOfRates = 0;
  bool IsOutgroupMember = false;
  // Transition matrices of the node's branch, [rate][parent state][child state].
  std::vector<double> Prob;
  // The same matrices transposed, [rate][child state][parent state], for the kernels.
  std::vector<double> ProbT;
  // Side 0 the root side, 1 below des1, 2 below des2; a leaf keeps its class groups and state
  // vectors in side 1 only.
  TMLNodeSide Side[3];
  // Per pattern: the log likelihood of the last site sum evaluated at this node.
  std::vector<double> SiteLnL;

  bool IsOTU() const { return des1 == nullptr || des2 == nullptr; }
  double SE() const;
  void SetSE(double Value);
  double* ProbOf(int Rate) { return Prob.data() + static_cast<std::size_t>(Rate) * NoOfStates * NoOfStates; }
  const double* ProbOf(int Rate) const { return Prob.data() + static_cast<std::size_t>(Rate) * NoOfStates * NoOfStates; }
  // Deep copy of a node of the same dimensions (links, lengths, flags, matrices, groups,
  // vectors); height and the outgroup flag are not copied.
  void Assign(const TMLTreeNode& Source);
  // Bytes of storage this node holds.
  std::int64_t GetMemorySize() const;

 private:
  friend class TMLTree;
  bool FCreatedAsLeaf = false;
};

// What a worker's branch step writes: the branch's matrices (in a node of the tree's dimensions
// that holds no vectors) and the parent's recomputed side; everything else is read from the tree.
struct TBranchScratch {
  TBranchScratch(int NoOfRates, int NoOfStates) : Matrices(0, false, 0, 0, NoOfRates, NoOfStates) {}
  TMLTreeNode Matrices;
  TAlignedDoubles L;
  std::vector<std::int32_t> Scale;
  // With a model's eigen system the branch's site likelihoods are sums of exponentials in its
  // length: per pattern and rate one coefficient per eigenvalue (Theta) and a scale count. The
  // eigen system, the matrices that carry both sides into its basis, and one length's
  // exponentials.
  TAlignedDoubles Theta;
  std::vector<std::int32_t> ThetaScale;
  std::vector<double> EigenU, EigenW, Lambda, ToBasisUp, ToBasisDown, Exps;
  // The root side of a leaf's parent whose children are both leaves (the tree keeps none for such
  // a node during the branch passes), computed for the node RootSideOf.
  TAlignedDoubles RootL;
  std::vector<std::int32_t> RootScale;
  const TMLTreeNode* RootSideOf = nullptr;
};

// One branch's result of a worker's Newton step.
struct TBranchStepResult {
  double BLen = 0;
  double Vb = 0;
};

class TMLTree {
 public:
  // An empty tree that receives a copy through Assign.
  TMLTree();
  // Raises for no sequences, an empty or unequal sequence, or a tree that does not fit.
  TMLTree(const TSeqStrings& Seqs, const TTreeData& InitialTree, TGammaRateVariationModel* Model);
  // The tree borrows the sequences: a temporary would not outlive it.
  TMLTree(TSeqStrings&&, const TTreeData&, TGammaRateVariationModel*) = delete;
  ~TMLTree();
  TMLTree(const TMLTree&) = delete;
  TMLTree& operator=(const TMLTree&) = delete;

  const TSeqStrings* Seqs = nullptr;
  TGammaRateVariationModel* Model = nullptr;
  // The relative-time computer of the clock-tree steps; empty until that engine provides one.
  TForeignOwner<TReltimeComputer> ReltimeComputer;
  std::int32_t NoOfOTUs = 0;
  std::int32_t NoOfSites = 0;
  double LogLikelihood = 0;
  std::int32_t MaxIter = 20;
  double deltaL = 1e-4;
  bool Initialized = false;
  bool Canceled = false;
  bool CancelCheckOnly = false;
  TCheckCancelFunc CheckCancel;
  TMLTreeNode* Root = nullptr;
  std::vector<std::unique_ptr<TMLTreeNode>> Node;  // 2n entries, the last empty
  // The copies of Model for the branch-length workers and Assign; empty: the engine's own.
  TModelCopyFunc ModelCopier;
  // For reports: full evaluations (ComputeLogLikelihood), parallel branch passes, finalizing sweeps
  // and rounds of the model's parameters run so far.
  std::int64_t FullEvaluations = 0;
  std::int64_t BranchPasses = 0;
  std::int64_t FinalizingSweeps = 0;
  std::int64_t ModelRounds = 0;

  int NoOfThreads() const { return FNoOfThreads; }
  // Likelihood cells (patterns x rates x states x states) that a branch-length worker must have
  // in each pass before another thread is taken (0: every thread asked for).
  std::int64_t MinCellsPerThread = 0;
  void SetNoOfThreads(int Value) { FNoOfThreads = Value < 1 ? 1 : Value; }

  // Topology, lengths, standard errors, coverage and outgroup flags; raises with a message
  // naming the node when the tree has another taxon count, a child outside 0..2n-2, a node
  // named twice or not exactly one root. Support values never fix a branch.
  void SetTreeData(const TTreeData& Tree);
  bool GetTreeData(TTreeData& Tree) const;
  void ResetNodes();
  void UpdateSizeDepth();
  std::int64_t GetMemorySize() const;
  // Reports to CheckCancel and raises the abort ("EAbort", "Operation aborted") on a cancel.
  void UpdateProgress(int Percent, const std::string& Status);

  // ---- patterns and site configurations ----
  int NoOfPatterns() const { return static_cast<int>(FPatternWeight.size()); }
  // The pattern of a site (1..NoOfSites), -1 for an excluded site.
  int PatternOfSite(int Site) const { return FSitePattern[static_cast<std::size_t>(Site)]; }
  // The per-site configuration of a node side (0 root side, 1 des1, 2 des2): the first included
  // site of the site's group, 0 for site 0 and excluded sites.
  int SiteConfig(const TMLTreeNode& X, int SideIndex, int Site) const;
  int RootConfig(int Site) const { return SiteConfig(*Root, 0, Site); }
  void InitLeafStates();
  void InitSiteConfig();
  void ComputeDes1Config(TMLTreeNode& X);
  void ComputeDes2Config(TMLTreeNode& X);
  void ComputeUpperConfig(TMLTreeNode& X);

  // ---- likelihood ----
  void Initialize(bool InitModel);
  void InitNodeProbs();
  void InitNodeProb(TMLTreeNode& X);
  double ComputeLogLikelihood();
  double SumLogLikelihood();
  void ComputeAllL0();
  double GetLogLikelihoodAtNode(TMLTreeNode& X) { return LogLikelihoodAtNode(X, *Model); }
  double LogLikelihoodAtNode(TMLTreeNode& X, const TSubstitutionModel& M);
  void OptimizeModelParameters();
  // The model's parameters refitted in rounds on the fixed tree until a round gains less than
  // Tolerance (at most MaxRounds); LogLikelihood is then that of one full evaluation.
  void OptimizeModelParametersToConvergence(double Tolerance, int MaxRounds);
  void ComputeL1(TMLTreeNode& X);
  void ComputeL2(TMLTreeNode& X);
  void ComputeL0(TMLTreeNode& X);
  // The site sum over side views laid out per pattern or per group (S0 null: no root side), for
  // vectors held outside the tree; reads only.
  double SumSideViews(const TMLSideView* S0, const TMLSideView& S1, const TMLSideView& S2,
                      const TSubstitutionModel& M) const {
    int zero = 0;
    return SumSites(S0, S1, S2, M, nullptr, zero);
  }
  // After a rearrangement in place, with flag False on every node whose branch or subtree changed
  // and on the path to the root: the site configurations of the changed nodes' child sides (their
  // vectors' storage resized to the new groups) and every root-side configuration
  // (UpdateDirtySiteConfig), then the child-side vectors of the changed nodes (UpdateDirtyL).
  void UpdateDirtySiteConfig();
  void UpdateDirtyL(TMLTreeNode& X);
  // ---- branch lengths and the whole fit (MLTreeOptimize.cpp) ----
  // The Newton step of Node's branch, evaluated at its parent (OptimizeBLen) or at Node itself
  // (OptimizeBLenFromTop, an internal node); in place, returns the log likelihood after it.
  // MaxSteps > 1: the step is repeated while it is held to doubling or halving the length
  // (mlnewton::NewtonBLenSteps), as the passes and sweeps of OptimizeBLens take it.
  double OptimizeBLen(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta, int MaxSteps = 1);
  double OptimizeBLenFromTop(TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta, int MaxSteps = 1);
  // The same step as OptimizeBLen on private storage: the tree is only read, so any number of
  // threads may run it on different branches at once. Below a parent whose children are both
  // leaves the parent's root side is computed into S (ReuseRootSide: kept from S's last step when
  // that was on the same parent, with the tree unchanged since).
  TBranchStepResult OptimizeBLenShared(const TMLTreeNode& X, const TSubstitutionModel& M, double LnL, double Delta,
                                       TBranchScratch& S, bool ReuseRootSide = false, int MaxSteps = 1) const;
  // The Newton steps a branch takes at most in one visit of the passes and sweeps while each is
  // held to doubling or halving its length.
  static constexpr int kMaxHeldSteps = 24;
  // An internal node other than the root whose children are both leaves: its root side is read
  // only by its own two branch steps, so the branch passes keep none for it in the tree.
  static bool IsCherry(const TMLTreeNode& X) { return X.anc && X.des1 && X.des2 && X.des1->IsOTU() && X.des2->IsOTU(); }
  // The root sides the branch passes read (every internal node's but those of cherries), and
  // LogLikelihood from the root.
  void ComputePassRootSides();
  // For a model with an eigen system (false for any other): X's branch's site likelihoods as
  // sums of exponentials in its length, from the tree as it stands; reads only. Every length is
  // then one pass over the patterns (BranchSumsLnL) instead of new vectors and a site sum.
  bool PrepareBranchSums(const TMLTreeNode& X, const TSubstitutionModel& M, TBranchScratch& S) const;
  // Whether the sums are likely to cost less than probing X's branch the usual way.
  bool BranchSumsPay(const TMLTreeNode& X) const;
  // The log likelihood with the prepared branch at length BLen.
  double BranchSumsLnL(const TSubstitutionModel& M, double BLen, TBranchScratch& S) const;
  // Every branch length: parallel passes on NoOfThreads threads, then finalizing sweeps.
  void OptimizeBLens(const TCheckCancelFunc& Check, int Progress, const std::string& Status);
  // One run of the parallel passes; 0, or 1 when it was told to stop.
  int IterateBLens();
  // The gain below which a pass, a run of passes or a sweep ends the branch-length work.
  double BLenTolerance() const { return FRoundTolerance > deltaL ? FRoundTolerance : deltaL; }
  bool FinalizeBLens(const TCheckCancelFunc& Check, int Progress, const std::string& Status);
  // Branch lengths and model parameters in turn until the log likelihood settles; false when
  // Check asked to cancel. A round works its lengths and parameters only to a thousandth of what
  // the round before gained (the first round: to a millionth of the log likelihood), never finer
  // than deltaL: the next round moves them again. The last round, gaining less than deltaL, works
  // to deltaL.
  bool Optimize(const TCheckCancelFunc& Check, const std::string& Status);
  // A deep copy of Source that owns its sequences and a copy of Source's model, so it computes
  // and outlives Source, with a copy of Source's relative-time computer when it has one. Without
  // sequences or a model in Source the tree keeps its own.
  void Assign(const TMLTree& Source);

  // ---- ancestral states and site rates (MLAncestral.cpp) ----
  // They read the current vectors (ComputeAllL0 first) and change nothing. Sites are 1..NoOfSites;
  // the answer is false where the site has no data at that node, with the probabilities 0.
  // Posterior of each rate category (Probs[0..NoOfRates-1]) and of the invariant class
  // (Probs[NoOfRates]); a gap-only or excluded site leaves Probs[NoOfRates] as it was.
  bool GetSiteRateProbs(int Site, std::span<double> Probs) const;
  // Marginal state probabilities at a node (4 or 20 records); the root answers false untouched.
  bool GetAncStateProb(int NodeIndex, int Site, std::span<TAncStateRec> States) const;
  // The same, except that a leaf's own character is left out: the state expected there from the
  // rest of the tree, the leaf's possible states marked with "*".
  bool GetExpAncStateProb(int NodeIndex, int Site, std::span<TAncStateRec> States) const;

  // ---- outgroup rooting and the clock-constrained tree (MLRooting.cpp, MLClockTree.cpp) ----
  // Roots the tree in place on the branch above the outgroup (the nodes' IsOutgroupMember); the
  // outgroup becomes the root's des2. Needs Initialize again afterwards.
  void RootOnOutgroup();
  // One Newton step on an internal node's height, moving its own and its children's lengths; a
  // child of the root also takes one with the root moving along (the other side's length moves).
  void OptimizeNodeHeight(TMLTreeNode& V, double& LnL, double Delta);
  // One post-order pass of height steps over both subtrees of the root; the number of leaves of
  // des1 (the ingroup).
  int OptimizeHeights(bool Des2First, double Delta);
  // The tree rooted on Tree's outgroup and made clock-like by the relative-time computer, with
  // Optimize its heights fitted under the likelihood; Tree receives the rooted tree, its times as
  // lengths and their standard errors. The likelihood tree holds the clock tree afterwards (not
  // initialised when Optimize is false). Raises the computer's message when it gives no times.
  int OptimizeClockTree(TTreeData& Tree, bool Optimize, const std::vector<double>& SampleTimes, double MaxRateRatio,
                        const TCheckCancelFunc& Check);
  // The relative times anchored by minimum and maximum divergence times per node; Tree is written
  // only when anchoring gives a result. Raises "Invalid divergence time constraints" when the
  // constraint check is on and they cannot hold.
  bool ComputeAnchoredTimes(TTreeData& Tree, std::vector<double>& MinTimes, std::vector<double>& MaxTimes,
                            double MaxRateRatio);
  void SetCheckTimeConstraints(bool Value);
  // The owned relative-time computer, made on first use.
  TReltimeComputer& OwnReltimeComputer();

  // The scratch of the steps in place, made for the model's dimensions on first use and kept
  // between calls. The parallel passes' thread 0 works in it too: it runs in the caller's thread
  // while no step in place does, and one set of pattern-sized buffers then serves both stages.
  TBranchScratch& SerialScratch(const TSubstitutionModel& M);

  // Sites of non-zero weight whose likelihood was 0 or not a number in the last site sum.
  int NoOfZeroLikelihoodSites() const { return FZeroSites; }
  // Internal nodes children first (des1 subtree, des2 subtree, node).
  const std::vector<TMLTreeNode*>& PostOrder() const { return FPostOrder; }

 private:
  void SetClockTrial(TMLTreeNode& X, double BLen);
  // The step of OptimizeNodeHeight with Top the third branch that moves (none at the root) by K
  // per unit up.
  void StepNodeHeight(TMLTreeNode& V, double& LnL, double Delta, TMLTreeNode* Top, double K);
  double LnLAround(TMLTreeNode& V);
  void InitHeightsFromLengths();
  void SpreadFlatHeights();
  void SetLengthsFromHeights();
  void OptimizeRootHeight(double Delta);
  // One Newton step on the log of a factor that scales all internal heights of V's subtree (V the
  // root: of the whole tree) at once.
  void ScaleSubtreeHeights(TMLTreeNode& V);
  void WriteClockTree(TTreeData& Tree, bool FromHeights);
  void CheckSeqs() const;
  void BuildPatterns();
  void BuildPostOrder();
  void PairGroups(const TMLNodeSide& A, const TMLNodeSide& B, TMLNodeSide& Out);
  void AllocateSide(TMLNodeSide& S, int Rates, int States);
  void CheckMemory(std::int64_t Bytes) const;
  void ComputeChildSide(TMLTreeNode& X, int SideIndex);
  // X's root side into OutL and OutScale (room for X's root-side groups); reads only.
  void FillRootSide(const TMLTreeNode& X, double* OutL, std::int32_t* OutScale) const;
  bool PrepareBranchSums(const TMLTreeNode& X, const TSubstitutionModel& M, TBranchScratch& S, const double* AboveL,
                         const std::int32_t* AboveScale) const;
  // The finalizing sweeps lend a cherry that holds no root side the one of the serial scratch
  // (which the passes' thread 0 fills for its cherries) while they work below it, and take it
  // back after.
  void LendRootSide(TMLTreeNode& X);
  void ReturnRootSide(TMLTreeNode& X);
  // KeepSiteLnL false: the node's per-pattern logs are left as they are (a branch step's probes).
  double SiteSum(TMLTreeNode& X, bool WithL0, const TSubstitutionModel& M, bool KeepSiteLnL = true);
  // The child side towards D (branch matrices PT, null for length 0) with Layout's groups into
  // OutL and OutScale; reads only.
  void FillChildSide(const TMLTreeNode& D, const double* PT, const TMLNodeSide& Layout, double* OutL,
                     std::int32_t* OutScale) const;
  // The site sum over the views (S0 null: no root side); SiteLnL may be null.
  double SumSites(const TMLSideView* S0, const TMLSideView& S1, const TMLSideView& S2, const TSubstitutionModel& M,
                  double* SiteLnL, int& ZeroSites) const;
  // X's root side has site configurations of its own (an internal node).
  bool AboveHasGroups(const TMLTreeNode& X) const;
  // The sum of site log likelihoods over this tree's patterns.
  TSiteLnLSum SiteLnLSum(const TSubstitutionModel& M, double* SiteLnL) const;
  std::unique_ptr<TBranchScratch> FSerialScratch;
  std::unique_ptr<TSeqStrings> FOwnSeqs;
  std::unique_ptr<TGammaRateVariationModel> FOwnModel;

  int FNoOfThreads = 2;
  // The gain below which the branch passes, runs and sweeps stop: deltaL, or coarser in a round of
  // Optimize.
  double FRoundTolerance = 0;
  // Patterns: classes column by column ([pattern][taxon]), weights, site counts, first sites.
  std::vector<std::uint8_t> FPatternClasses;
  std::vector<double> FPatternWeight;
  std::vector<std::int32_t> FPatternSites;
  std::vector<std::int32_t> FPatternFirstSite;
  std::vector<std::uint8_t> FPatternNoData;  // 1: no taxon has a state (gaps or missing only)
  std::vector<std::uint8_t> FPatternSimple;  // 1: weight 1 and data
  std::vector<std::int32_t> FPatternConstState;
  std::vector<std::int32_t> FSitePattern;
  std::uint8_t FPatternsForType = 255;
  std::vector<TMLTreeNode*> FPostOrder;
  int FZeroSites = 0;
  // The pair table of PairGroups and its output before it is copied to fresh storage, reused.
  std::vector<std::int32_t> FPairTable;
  std::vector<std::int32_t> FPairTouched;
  std::vector<std::int32_t> FPairGroup;
  std::vector<std::int32_t> FPairFirst;
  std::vector<std::int32_t> FPairStart;
  std::vector<std::int32_t> FPairOrder;
  std::vector<std::int32_t> FPairLabel;
  // 0 .. NoOfPatterns-1, shared by every side on which all patterns are distinct.
  TIndexArray FIdentity;
};

}  // namespace orva
