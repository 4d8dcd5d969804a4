#pragma once
// Relative node times (RelTime) from a rooted tree with branch lengths: every ingroup node gets a
// height on a relative time scale, every branch a rate, and every node an analytical variance of
// its height from which confidence intervals follow. Calibrations turn the heights into
// divergence times; sample times of the tips date the tree by a root-to-tip regression.
//
// Nodes 0..N-1 are the taxa and N+k is internal node k of the tree, as in TTreeData. A computer
// is used by one thread at a time; every walk over the tree is iterative, so trees of any depth
// are computed on a worker thread's stack.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/timetree/MRelTimeTreeNode.h"
#include "tree/TNode.h"

namespace orva {

using TRelTimeNodeStorage = std::vector<TRelTimeTreeNode, TNodeArrayAllocator<TRelTimeTreeNode>>;

class TBinaryReader;
class TBinaryWriter;
class TCalibrations;
class TCorrelationTest;
class TCorrTestDataList;
struct TCorrTestScratch;
class TReltimeExportBuilder;
class TTreeData;

// One line per row; cells separated by a tab.
using TNodeTable = std::vector<std::string>;

// The two root-to-tip regressions of tip dating (distance on sample time): over all ingroup
// leaves, and over the bins of sample times (geometric mean distance per bin).
struct TTipDateRegression {
  double Slope = 0;
  double Intercept = 0;
  double BinnedSlope = 0;
  double BinnedIntercept = 0;
  int Bins = 0;
  bool UsedBinned = false;
};

using TDivTimesArray = std::vector<double>;

class TReltimeComputer {
 public:
  TReltimeComputer();
  ~TReltimeComputer();
  TReltimeComputer(const TReltimeComputer&) = delete;
  TReltimeComputer& operator=(const TReltimeComputer&) = delete;

  // Deep copy of the tree, the nodes (re-linked among themselves), the factors, the calibration
  // arrays and the constraint check; sample times, the original heights, the log and the callback
  // stay.
  void Assign(const TReltimeComputer& source);

  bool IsEmpty() const { return FNodes.empty(); }
  int GetNumNodes() const { return static_cast<int>(FNodes.size()); }
  // Null outside 0..GetNumNodes()-1.
  TRelTimeTreeNode* GetNode(int index) const;
  double GetNodeHeight(int index) const;
  void GetNodeHeights(std::vector<double>& heights) const;
  TRelTimeTreeNode* Root() const { return FRoot; }
  int NoOfOtus() const { return FNoOfOtus; }
  void ClearNodes();

  // Heights fitted elsewhere on the computer's own tree (one per node index, as GetNodeHeights
  // gives them), replacing the relative times; each internal node's interval keeps its width
  // around the new height. Raises when the count does not match the nodes.
  void SetFittedHeights(const std::vector<double>& heights);
  // Keeps a copy of the tree and builds the nodes (used by callers that fill heights themselves).
  void SetTreeData(const TTreeData& treeData);
  // The computer's own tree: the input re-rooted on its outgroup after a computation.
  const TTreeData* TreeData() const { return FTreeData.get(); }

  void SetCheckConstraints(bool value) { FCheckConstraints = value; }
  bool CheckConstraints() const { return FCheckConstraints; }
  void SetLatestSampleTime(double value) { FLatestSampleTime = value; }
  void SetIsBLensOnly(bool value) { FIsBLensOnly = value; }
  bool IsBLensOnly() const { return FIsBLensOnly; }
  bool IsSampleTimes() const { return FIsSampleTimes; }
  bool IsSE() const { return FIsSE; }
  double MaxRateRatio() const { return FMaxRateRatio; }
  double TimeFactor() const { return FTimeFactor; }
  double MinTimeFactor() const { return FMinTimeFactor; }
  double MaxTimeFactor() const { return FMaxTimeFactor; }
  double LatestSampleTime() const { return FLatestSampleTime; }
  double ZValue() const { return FZValue; }
  // The factors of a timetree restored from a stored analysis.
  void SetTimeFactors(double timeFactor, double minTimeFactor, double maxTimeFactor) {
    FTimeFactor = timeFactor;
    FMinTimeFactor = minTimeFactor;
    FMaxTimeFactor = maxTimeFactor;
  }
  std::string SpareText;
  bool SpareFlag = false;

  // One line per failed computation.
  const std::vector<std::string>& Log() const { return FLog; }

  // Called on the computing thread while the nodes are built, with a percentage.
  std::function<void(int)> OnProgress;

  // The plain computation: a new tree of the same taxa whose branch lengths are relative times
  // and whose standard errors are the square roots of the height variances; null on failure,
  // with one line in Log().
  std::unique_ptr<TTreeData> ComputeRelTimeBLens(const TTreeData& treeData, double maxRateRatio);

  // Divergence times from minimum and maximum times per node index (0 = none); the arrays are
  // propagated in place. Raises "Invalid divergence time constraints" when they cannot hold.
  std::unique_ptr<TTreeData> ComputeCalibratedTimes(TDivTimesArray& minTimes, TDivTimesArray& maxTimes);
  // A relative pass, then the calibrations (which know their internal node) applied, and the
  // calibrated node table, labelled by the calibrations, written into ExportList; raises on
  // failure with the failure's message.
  std::unique_ptr<TTreeData> ComputeCalibratedTimetree(const TTreeData& treeData, TNodeTable& exportList,
                                                       double maxRateRatio, TCalibrations& calibrations,
                                                       const std::vector<std::string>& otuNames);
  // The same, placing each calibration without a node on the most recent common ancestor of its
  // two taxa in the relative-time tree first; NodeLabels receives one label per internal node.
  std::unique_ptr<TTreeData> ComputeCalibratedTimetreeOnMrcas(const TTreeData& treeData, TNodeTable& exportList,
                                                              double maxRateRatio, TCalibrations& calibrations,
                                                              std::vector<std::string>& nodeLabels,
                                                              const std::vector<std::string>& otuNames);
  // The plain computation and its node table; raises on failure.
  std::unique_ptr<TTreeData> ComputeRelTimeBLensWithTable(const TTreeData& treeData, TNodeTable& exportList,
                                                          double maxRateRatio,
                                                          const std::vector<std::string>* nodeLabels,
                                                          const std::vector<std::string>& otuNames);
  // Tip dating: one sample time per taxon (0 = none); null on failure with one line in Log().
  std::unique_ptr<TTreeData> ComputeRelTimeWithSampleTimes(const TTreeData& treeData,
                                                           const TDivTimesArray& sampleTimes, double maxRateRatio);
  const TTipDateRegression& TipDateRegression() const { return FRegression; }

  // The rate correlation test on the relative times of TreeData (MCorrTest.cpp): the four pair
  // lists of CollectCorrTestPairs handed to a computed test, which the caller owns. Raises the
  // computation's log line when the relative times fail.
  std::unique_ptr<TCorrelationTest> ComputeCorrTest(const TTreeData& treeData, double maxRateRatio);
  // The pairs of branch rates of the current nodes, in node-index order, outgroup taxa, the root
  // and the root's children never first: sisters, parent and child, grandparent and grandchild,
  // great-grandparent and great-grandchild (the last three without zero-length branches).
  void CollectCorrTestPairs(TCorrTestDataList& sisters, TCorrTestDataList& parentChild,
                            TCorrTestDataList& grandparents, TCorrTestDataList& greatGrandparents);

  // Times of node Index in the calibration's units, with and without the calibration bounds.
  double GetDivTime(int index) const;
  double GetMinDivTime(int index) const;
  double GetMaxDivTime(int index) const;
  double GetMinDivTimeNoConstraint(int index) const;
  double GetMaxDivTimeNoConstraint(int index) const;
  const TDivTimesArray& MinTimes() const { return FMinTimes; }
  const TDivTimesArray& MaxTimes() const { return FMaxTimes; }
  const TDivTimesArray& UserMinTimes() const { return FUserMinTimes; }
  const TDivTimesArray& UserMaxTimes() const { return FUserMaxTimes; }
  const std::vector<double>& OrigHeights() const { return FOrigHeights; }
  const TDivTimesArray& SampleTimes() const { return FSampleTimes; }
  const TRelTimeTreeNodeArray& Nodes() const { return FNodes; }

  // Interval bounds in relative units, for error bars.
  double GetMaxRelTime(int index) const;
  double GetMinRelTime(int index) const;
  // Internal nodes first (0..N-2), then the leaves (N-1..2N-2).
  int GetTableNodeId(int index) const;

  // The node tables (tab-separated, fixed-width cells); each also fills the export builder. A
  // missing label list, or a missing or empty entry, labels a node "-".
  void WriteRelTimeNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                             const std::vector<std::string>* nodeLabels);
  void WriteCalibratedNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                                const std::vector<std::string>* nodeLabels, const TDivTimesArray& minTimes,
                                const TDivTimesArray& maxTimes);
  void WriteSampleTimesNodeTable(TNodeTable& exportList, const std::vector<std::string>& otuNames,
                                 const TDivTimesArray& sampleTimes, const std::vector<std::string>* nodeLabels);
  // Refills the export builder after a session was read, for the kind of table the run made.
  void RebuildExports(const std::vector<std::string>& otuNames, const std::vector<std::string>* nodeLabels);

  // The timetree as NEXUS text (through the installed NEXUS writer) and as Newick text; with
  // UseDivTimes the lengths are in the calibration's units.
  std::vector<std::string> GetNexusExport(const std::vector<std::string>& otuNames, bool useDivTimes,
                                          bool exportDataCoverage);
  std::string GetNewickString(const std::vector<std::string>& otuNames, bool useDivTimes) const;

  // The session record. Reading checks every count, length, id and value and leaves the computer
  // as it was on failure ("corrupt session file"); SetTreeDataFromSession then re-links the nodes.
  void WriteToFile(TBinaryWriter& f) const;
  void ReadFromFile(TBinaryReader& f);
  void SetTreeDataFromSession(const TTreeData& treeData);

  // The spreadsheet exporter of the node tables; Release hands it to the caller and raises when
  // no table has filled it yet.
  TReltimeExportBuilder* ExportBuilder() const { return FExportBuilder.get(); }
  void SetExportBuilder(std::unique_ptr<TReltimeExportBuilder> builder);
  std::unique_ptr<TReltimeExportBuilder> ReleaseExportBuilder();

  // The steps of the computations, public for the calibration and export code and for tests.
  void InitNodes(const TTreeData& tree);
  void RootOnOutgroup();
  void UpdateSizesAndDepths();
  std::unique_ptr<TTreeData> ComputeNodeHeights();
  void ComputeVariances();
  // Rates of Node's subtree from the heights (pre-order).
  void ComputeLineageRates(TRelTimeTreeNode* node);
  // Stretches C's subtree after its parent's height exceeded the path through C by X.
  void ScaleSubtreeHeights(TRelTimeTreeNode* c, double x);
  void PrepareTipDates();
  void FitHeightsToConstraints();
  void ComputeCalibratedIntervals();

  // The height pass without tip offsets defers the subtree stretch (linear in the taxa); this
  // forces the direct pass, which the comparison tests use as the reference.
  bool UseDirectHeightPass = false;

 private:
  void ComputeHeightsDirect(TRelTimeTreeNode* start);
  // RootOnOutgroup on nodes whose flags are all clear.
  void RerootOnOutgroup();
  // ComputeNodeHeights without the result tree (its heights and errors stay in the pass arrays);
  // false on failure, with the log line.
  bool NodeHeights();
  // ComputeRelTimeBLens, the result tree only where Result is given; false on failure.
  bool RelTimeBLens(const TTreeData& treeData, double maxRateRatio, std::unique_ptr<TTreeData>* result);
  // ComputeNodeHeights' passes on arrays in pre-order (MReltimeComputer.cpp).
  struct TPassArrays;
  void GatherPassArrays(TRelTimeTreeNode* start);
  void PassHeights();
  void PassRates();
  void PassHeightAndAncestralVariances();
  double PassVariances();
  std::unique_ptr<TPassArrays> FPass;
  void ScaleVariancesBelow(TRelTimeTreeNode* capped);
  void HeightVariance(TRelTimeTreeNode* node);
  void AncestralVariances(TRelTimeTreeNode* start);
  // Pre-order of Start's subtree (des1 before des2) into Order.
  void PreOrder(TRelTimeTreeNode* start, std::vector<TRelTimeTreeNode*>& order) const;
  void Validate(const TTreeData& tree) const;
  std::unique_ptr<TTreeData> ResultTree(const std::vector<double>& heights, const std::vector<double>& ses);
  void WriteTopology(TTreeData& tree) const;
  // Min/max propagated down and up the tree; false when a maximum falls below a minimum.
  bool PropagateConstraints(TDivTimesArray& minTimes, TDivTimesArray& maxTimes);
  // The largest minimum ratio and the smallest positive maximum ratio over the internal nodes.
  void TimeFactorBounds(const TDivTimesArray& minTimes, const TDivTimesArray& maxTimes, double& lo, double& hi) const;
  void ShiftSubtree(TRelTimeTreeNode* node, double dh);
  void MarkOutgroupPaths();
  double Spread(const TRelTimeTreeNode& node) const;
  std::unique_ptr<TTreeData> RelativePass(const TTreeData& treeData, double maxRateRatio);

  bool FIsBLensOnly = false;
  bool FCheckConstraints = true;
  std::unique_ptr<TTreeData> FTreeData;
  int FNoOfOtus = 0;
  // The nodes themselves, contiguous and kept between computations of the same size (on huge
  // pages when large: first touching small pages costs more than a large tree's whole test).
  TRelTimeNodeStorage FStorage;
  void MakeNodes(int count);
  TRelTimeTreeNodeArray FNodes;
  TRelTimeTreeNode* FRoot = nullptr;
  double FTimeFactor = 0;
  double FMinTimeFactor = 0;
  double FMaxTimeFactor = 0;
  double FLatestSampleTime = 0;
  TDivTimesArray FMinTimes;
  TDivTimesArray FMaxTimes;
  TDivTimesArray FUserMinTimes;
  TDivTimesArray FUserMaxTimes;
  TDivTimesArray FSampleTimes;
  bool FIsSampleTimes = false;
  double FMaxRateRatio = 20.0;
  std::vector<double> FOrigHeights;
  std::vector<std::string> FLog;
  bool FIsSE = false;
  double FZValue = 1.96;
  TTipDateRegression FRegression;
  std::unique_ptr<TReltimeExportBuilder> FExportBuilder;
  // Scratch for the walks, kept to avoid allocating per computation.
  std::vector<TRelTimeTreeNode*> FOrder;
  std::vector<TRelTimeTreeNode*> FPassOrder;
  mutable std::vector<TRelTimeTreeNode*> FStack;
  std::vector<int> FChildScratch, FIndexOrder, FIndexStack, FSizeScratch, FDepthScratch;  // UpdateSizesAndDepths'
  std::vector<std::uint8_t> FReachedScratch;  // PreOrder's
  mutable std::vector<int> FValidateParent, FValidateStack;  // Validate's
  std::vector<std::pair<TRelTimeTreeNode*, double>> FShiftStack;
  // The four pair lists of the rate correlation test, kept between tests.
  std::unique_ptr<TCorrTestScratch> FCorrTestScratch;
};

}  // namespace orva
