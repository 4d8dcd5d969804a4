#pragma once
// The tree explorer's tree box: a whole tree list (or the splits of a partition list) of which
// any tree or the consensus is shown; each tree index is prepared, rooted and given its own
// subtree attributes once, and keeps them while other trees are shown.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MPublishedProperties.h"
#include "ui/treedraw/TTreeCustomControl.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;
class TCalibrations;
class TCalibrationTime;
class TPartitionList;
class TTreeData;
class TTreeList;
struct TNewickExportOptions;

struct TAncStatesExportItem {
  int Index = 0;
  std::string Des1, Des2, Label;
};

class TTreeBox : public TTreeCustomControl {
  Q_OBJECT
 public:
  explicit TTreeBox(QWidget* parent = nullptr);
  ~TTreeBox() override;

  void InitDefaultValues();

  // ---- loading ----
  // Owns the list in every case; False for an empty list (the box unchanged) or a failed set-up
  // (the box cleared).
  bool SetTreeList(std::unique_ptr<TTreeList> treeList, bool autoRoot);
  void SetTreeListRooted(bool value);
  // False after clearing the box when the splits cannot be shown; LoadError then says why.
  bool SetPartitionList(std::unique_ptr<TPartitionList> partitionList);
  const std::string& LoadError() const { return FLoadError; }
  void AssignPartitionList(TPartitionList& target) const;
  TPartitionList* GetPartitionList() const { return FPartitionList.get(); }
  bool HasPartitions() const;
  void AssignTreeListTo(TTreeList& target) const;
  TTreeList* TreeList() const { return FTreeList.get(); }

  // ---- tree index ----
  int NoOfTrees() const { return FNoOfTrees; }
  int TreeIndex() const { return FTreeIndex; }
  void SetTreeIndex(int index);
  // The list tree itself for TreeIndex > 0; for 0 a copy of the consensus (the caller owns it).
  TTreeData* GetCurrentTree(std::unique_ptr<TTreeData>& consensusCopy);
  void GetTreeData(TTreeData& tree) override;
  double GetTreeSBL(int index);
  double GetTreeValue(int index);
  double GetTreeValue2(int index);
  double GetTreeFreq(int index);
  void SetTreeValue(int index, double value);
  void SetTreeValue2(int index, double value);
  bool IsTreeReady(int index) const;
  std::vector<std::string> GetInformation() const;

  // ---- read-only properties ----
  bool isValue() const;
  bool isValue2() const;
  bool isFreq() const;
  bool GetisBranchLength() const override;
  bool GetisSE() const override;
  bool GetisStats() const override;
  bool GetisTimes() const override { return FIsTimesFlag; }
  void SetisTimes(bool value) { FIsTimesFlag = value; }
  double TotalFrequency() const;
  std::string StatsName() const;
  double MaxStats() const;
  bool isConsensus() const { return FConsensusTree != nullptr; }
  bool isAncState() const { return !AncStateProc; }
  int CondenseValue() const { return FTreeIndex == 0 ? FListCondenseValue : FCondenseValue; }
  void SetCondenseValue(int value);
  int ConsensusValue() const { return FConsensusValue; }
  void SetConsensusValue(int value);
  const std::string& SourceName() const { return FSourceName; }
  int FreqDecimals = 0;
  std::string FreqName;
  int SessionVersion() const { return FSessionVersion; }

  // ---- callbacks ----
  std::function<void(TTreeData&)> BLenFunc, SEFunc, StatsFunc;
  std::function<double(TTreeData&)> ValueFunc, Value2Func;
  std::function<void(std::vector<std::string*>&, int site, TTreeData&)> AncStateProc;
  std::function<void(int node, int site, std::vector<std::string>&, TTreeData&)> AncProbFunc;

  // ---- virtual steps ----
  void AllocateNodes() override;
  void ClearTree() override;
  void SetupTree() override;
  void ComputeStatsPercent() override;
  void SetShowTopologyOnly(bool value) override;
  void SetShowOTUMarker(bool value) override;
  void MakeRootOnBranch(TNode* node, bool useHeights) override;
  void AssignTreeAttrib(TTreeCustomControl& source) override;
  void NameEditChange() override;

  void PrepareTree(int index);
  void ComputeConsensusTree();
  void LoadNodesFromTree(int index);
  void StoreNodesInTree(int index);
  void MarkRootSplit(bool hasOutgroup);

  // ---- subtree and group attributes ----
  void LoadTreeAttribList();
  void DeleteTreeAttrib(int index);
  bool GetSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex) const;
  void SetSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex);
  // SetSubtreeAttrib of many taxa (index, entry) at once: the entries applied once at the end.
  void SetTaxaAttribs(std::vector<std::pair<int, TNodeAttrib>>& entries);
  void ClearSubtreeAttrib(int nodeIndex, bool recursive);
  void ClearAllSubtreeAttrib();
  void OverwriteAttribDownstream(int nodeIndex);
  void SetTaxonMarkerOfSubtree(int nodeIndex, const TNodeMarker& marker);
  // Lines "taxon=group".
  void SetGroupInfo(const std::vector<std::string>& pairs);
  void GetGroupAttrib(TNodeAttrib& attrib, const std::string& groupName) const;
  void SetGroupAttrib(const TNodeAttrib& attrib, const std::string& groupName);
  void SetTaxonMarkerOfGroup(const std::string& groupName, const TNodeMarker& marker);
  void ClearOutgroupMarks();
  void SetOutgroupCluster(TColor color, int nodeIndex);
  void SetOutgroupAttrib(TNode* root, bool firstSide, TColor color);
  int TreeAttribCount(int treeIndex) const;

  // ---- services ----
  void SetOTUName(int index, const std::string& name);
  std::vector<std::string> GetOTUNames() const;
  void GetOutgroupTaxa(std::vector<std::string>& list) const;
  bool HasSpeciesNames() const;
  bool HasInternalNodeLabels() const;
  void GetInternalNodeLabels(std::vector<std::string>& list) const;
  bool SetSpeciesNames(const std::vector<std::string>& pairs);
  void SetAncStateProc(std::function<void(std::vector<std::string*>&, int, TTreeData&)> proc);
  void ComputeAncStates();
  std::string GetAncState(const std::function<void(std::vector<std::string*>&, int, TTreeData&)>& proc, int index, int site);
  double AncStateProb(const std::string& state, int index);
  int SiteIndex() const { return FSiteIndex; }
  void SetSiteIndex(int value);
  int MaxSiteIndex() const { return FMaxSiteIndex; }
  void SetMaxSiteIndex(int value);
  void SetDataCoverage(const TTreeData& tree);
  // The nodes that carry calibration marks, from the calibrations in use.
  void SetCalibrations(const TCalibrations& calibrations);
  bool FinalizeCalibration(TCalibrationTime& calibration);
  std::vector<TAncStatesExportItem> GetAncStatesExportHeader() const;
  void GetSubtree(TTreeBox& target);
  void SetGeneDupEvents(const TSimpleTreeNodeArray& nodes);

  // ---- caption values: from the tree list's information lines, empty when no line fits ----
  std::string CodonPositionsInfo() const;
  std::string LabelledSitesInfo() const;
  std::string TreeCI() const;
  std::string TreeCI_infosites() const;
  std::string TreeRCI() const;
  std::string TreeRCI_infosites() const;
  std::string TreeRI() const;
  std::string TreeRI_infosites() const;
  std::string SiteIndexForCaption() const;
  // The label of internal node I of the tree list (empty when absent).
  std::function<std::string(int)> GetNodeLabelFunc();
  std::vector<std::string> GetSpeciesNamesList() const;

  // Published properties by name ("True"/"False", numbers); unknown names and bad values raise.
  static const TPublishedProperties<TTreeBox>& Published();
  void SetPublished(const std::string& name, const std::string& value);

  // ---- tree sessions ----
  // The box's record of a tree session; nothing without a tree list.
  void WriteToFile(TBinaryWriter& f);
  // Reads one record of a file of SessionVersion and rebuilds the box. Any failure clears the box
  // and raises with the first message ("corrupt session file" for a value out of bounds).
  bool ReadFromFile(TBinaryReader& f, int sessionVersion);
  // The settings the record keeps and its attribute entries, one per line.
  std::vector<std::string> GetDebugStrings() const;

  // ---- tree texts ----
  bool ImportFromNewickStandard(const std::string& fileName, bool forceUnrooted);
  bool ImportFromNewickString(const std::string& text);
  bool ImportFromNewickString(const std::string& text, const std::vector<std::string>& otuNames);
  // The earlier edition's tree file (OldTreeFileName); False when there is none. A damaged file
  // clears the box and raises naming the file and line.
  bool ImportFromORVA();
  static std::string OldTreeFileName();
  std::string GetNewickTree(const TNewickExportOptions& options);
  std::string GetNewickTree();
  std::string GetBootstrapNewickString(const TNewickExportOptions& options);
  std::vector<std::string> GetAllNewickTrees(const TNewickExportOptions& options);
  // The exports raise naming the file when it cannot be written.
  void ExportCurrentTreeToNewickFile(const std::string& fileName);
  void ExportAllTreesToNewickFile(const std::string& fileName);
  void ExportCurrentTreeToFile(const std::string& fileName);
  void ExportAllTreesToFile(const std::string& fileName);

  std::string Title;  // a plain field of the explorer
  bool Closing = false;

 protected:
  TNodeAttrib* NewSubtreeAttrib() override;
  void FreeSubtreeAttrib(TNodeAttrib* attrib) override;

 private:
  // The first (or last) information line holding Key, read by the ':' or the '=' ... '(' rule.
  std::string InfoLineValue(const std::string& key, bool lastLine, bool colonRule) const;
  TTreeData* TreeAt(int index) const;
  bool ValidIndex(int index) const;
  void ClearAttribListsAndReady();
  // The entry stored for the subtree at the node, not yet applied; false for an index out of range.
  bool StoreSubtreeAttrib(TNodeAttrib& attrib, int nodeIndex);
  // Entries starting strictly below Node, each bottom-up.
  std::vector<int> EntriesBelow(const TNode* node) const;
  int OwnEntryOf(const TNode* node) const;
  void ReadRecord(TBinaryReader& f, int sessionVersion);
  void RebuildAfterReading();
  void ReadOldTreeFile(const std::string& fileName);
  // The support cut-off of the Newick writers for the list tree shown.
  double ListNewickCutoff() const;
  double ConsensusNewickCutoff() const;
  // A list of the consensus alone, named as the nodes are.
  std::unique_ptr<TTreeList> NewConsensusList() const;
  void WriteOwnTreeFile(const std::string& fileName, bool allTrees);

  int FSessionVersion = 16;
  int FWriteVersion = 16;
  int FNoOfTrees = 0;
  int FTreeIndex = 0;
  int FSiteIndex = 0, FMaxSiteIndex = 0;
  int FConsensusValue = 0;
  bool FConsIsValue = false, FConsIsValue2 = false;
  int FListCondenseValue = 0;
  bool FSavedCondensed = false, FSavedTopologyOnly = false, FSavedIsRooted = false;
  std::string FLoadError;  // why the last SetPartitionList failed
  bool FIsTimesFlag = false;
  bool FSessionFlag = false;
  std::unique_ptr<TTreeList> FTreeList;
  std::unique_ptr<TTreeData> FConsensusTree;
  std::unique_ptr<TPartitionList> FPartitionList;
  std::vector<char> FNodesReady, FTreeReady;
  std::vector<std::string*> FCharStateRefs;  // to every record's state, made by CharStateRefs()
  std::vector<std::unique_ptr<TNodeAttribList>> FTreeAttribLists;
  std::vector<std::string*>& CharStateRefs();
};

}  // namespace orva
