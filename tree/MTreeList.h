#pragma once
// A list of trees over one set of taxa, with the taxon names, species names, internal-node
// labels, captions of the per-tree numbers, the support-value scale and the rooted flag; it
// reads and writes Newick text and its session record. The list owns its trees.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tree/MTreeData.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;

struct TNewickExportOptions {
  bool BranchLengths = true;
  bool BootstrapValues = false;
  bool NodeLabels = false;
  bool GeneDuplications = false;
  bool Speciations = false;
  bool DivergenceTimes = false;
  bool RelativeTimes = false;
};

struct TOutgroupNameValuePair {
  std::string Name;
  bool Value = false;
};
using TOutgroupNameValuePairArray = std::vector<TOutgroupNameValuePair>;

// Receives the reading progress of a Newick import as a percentage.
using TNewickProgress = std::function<void(int percent)>;

class TTreeList {
 public:
  TTreeList();
  virtual ~TTreeList() = default;

  virtual void Clear();

  std::vector<std::string> Information;
  std::string FreqName;
  std::string ValueName;
  std::string Value2Name;
  std::string StatsName;
  double MaxStats = -1;
  std::vector<std::string> OTUNames;
  std::vector<std::string> InternalNodeLabels;
  bool isRooted = false;
  TNewickExportOptions NewickExportOptions;

  int Count() const { return static_cast<int>(FItems.size()); }
  int NoOfTrees() const { return Count(); }
  int NoOfOTUs() const;
  TTreeData* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  // Puts Tree at Index and hands back the tree that was there.
  std::unique_ptr<TTreeData> SetItems(int index, std::unique_ptr<TTreeData> tree);

  // Adds Tree (taking it) when it fits the list: same NoOfOTUs and isBLen as the trees there.
  // A refused tree stays with the caller and the result is -1.
  int Add(std::unique_ptr<TTreeData>& tree);
  int Add(std::unique_ptr<TTreeData>&& tree) { return Add(tree); }
  int Insert(int index, std::unique_ptr<TTreeData>& tree);
  void Delete(int index);
  void DeleteAll();
  std::unique_ptr<TTreeData> ExtractTree(int index);
  void Assign(const TTreeList& source);
  void SetInformation(const std::vector<std::string>& lines) { Information = lines; }

  bool isBLen() const;
  void SetisBLen(bool value);
  bool isSE() const;
  void SetisSE(bool value);
  bool isStats() const;
  void SetisStats(bool value);
  double TotalFrequency() const;
  void SetTotalFrequency(double value);

  std::string OTUName(int index) const;
  void SetOTUName(int index, const std::string& name);
  int IndexOfOtuName(const std::string& name) const;
  std::string SpeciesName(int index) const;
  void SetSpeciesName(const std::string& speciesName, const std::string& otuName);
  void SetSpeciesNames(const std::vector<std::string>& lines);
  bool HasSpeciesNames() const;
  const std::vector<std::string>* SpeciesNames() const { return FSpeciesNames ? &*FSpeciesNames : nullptr; }
  std::vector<std::string> GetOtuToSpeciesMap() const;
  bool HasOtuNotInList(const std::vector<std::string>& names) const;
  std::string InternalNodeLabel(int index) const;
  void SetInternalNodeLabel(int index, const std::string& label);
  int IndexOfInternalNodeLabel(const std::string& label) const;
  bool HasInternalNodeLabels() const;
  static bool HasGeneDupOrSpeciationTag(const std::string& text);

  void SetIsOutgroupMember(int index, bool value);
  bool SetOutgroupMemberByName(const std::string& name);
  void SetOutgroupMembers(const std::vector<std::string>& names);
  void ClearOutgroup();
  int GetNoOfOutgroupMembers(int treeIndex) const;
  void GetOutgroupNameValuePairs(int treeIndex, TOutgroupNameValuePairArray& pairs) const;

  int FindMrcaOfNames(const std::string& nameA, const std::string& nameB) const;
  bool GetTwoExtantTaxa(int index, int& taxonA, int& taxonB) const;

  // Session record.
  void ReadFromFile(TBinaryReader& f, int sessionVersion);
  void WriteToFile(TBinaryWriter& f) const;
  bool ReadSpeciesNames(TBinaryReader& f);
  bool WriteSpeciesNames(TBinaryWriter& f) const;

  // Newick.
  bool ImportFromNewick(std::string newickText, const std::vector<std::string>* otuNames,
                        bool showProgress = false, const TNewickProgress& progress = {});
  bool ImportFromNewickFile(const std::string& fileName, const std::vector<std::string>* otuNames,
                            bool showProgress = false, const TNewickProgress& progress = {});
  // The text ImportFromNewickFile reads from FileName (its lines joined); false when the file
  // cannot be opened. ImportFromNewick of that text is ImportFromNewickFile.
  static bool ReadNewickFileText(const std::string& fileName, std::string& text);
  // Why the last import failed when the trees themselves are at fault (a taxon twice, trees
  // over different taxa); empty for a text that is no Newick at all.
  const std::string& ImportError() const { return FImportError; }
  static std::string GetNewickName(const std::string& name);
  std::string OutputNewickTree(int treeIndex, bool useBLen, bool useStats, double cutOff);
  std::string OutputNewickTreeByOptions(int treeIndex, const TNewickExportOptions& options,
                                        double cutOff);
  std::vector<std::string> OutputAllNewickTrees(const TNewickExportOptions& options,
                                                double cutOff);
  bool WriteNewickTree(std::ostream& f, int treeIndex, bool useBLen, bool useStats,
                       double cutOff);
  bool ExportToNewickFile(int treeIndex, const std::string& fileName, bool useBLen,
                          bool useStats, double cutOff);
  bool ExportAllToNewickFile(const std::string& fileName, bool useBLen, bool useStats,
                             double cutOff, int maxTrees);
  // Newick of a tree in no list: this list is cleared, takes Names and the tree for the
  // writing, and hands the tree back.
  std::string OutputTreeDataAsNewick(std::unique_ptr<TTreeData>& tree,
                                     const std::vector<std::string>& names);

 private:
  std::string FImportError;
  bool ParseNewickTrees(std::string& text, const std::vector<std::string>* otuNames,
                        bool showProgress, const TNewickProgress& progress);
  void InterpretNumbersAfterColons();
  std::string BuildNewick(int treeIndex, bool useBLen, bool useStats, double cutOff) const;

  std::vector<std::unique_ptr<TTreeData>> FItems;
  std::optional<std::vector<std::string>> FSpeciesNames;
  int FCounter = 0;
};

}  // namespace orva
