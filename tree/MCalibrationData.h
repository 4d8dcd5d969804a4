#pragma once
// Divergence-time calibrations and tip dates of timetrees: one calibration, the reader of
// calibration files, and the owning set that loads, validates and turns them into node times.
// Also the operations of tree records and tree lists that turn calibration names and labels
// into node numbers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tree/ICalibrationsValidator.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;
class TTreeList;

enum TCalibrationCategory : std::uint8_t { ccDivergenceTime = 0, ccSamplingTime = 1 };

// Session versions from which the binary calibration record carries its category byte.
inline constexpr int CALIBRATION_CATEGORY_SESSION_VERSION = 1002;

class TCalibrationTime {
 public:
  explicit TCalibrationTime(bool isSamplingTime = false);
  virtual ~TCalibrationTime() = default;

  std::string MrcaName;
  std::string CalibrationName;
  std::int32_t AltNodeIndex = 0;
  TCalibrationCategory Category = ccDivergenceTime;
  std::int32_t Index = -1;
  double MinTime = -1.0;  // a time counts only when above 0
  double MaxTime = -1.0;
  std::int32_t NodeID = -1;
  std::string NodeName;
  std::int32_t TaxonAId = -1;
  std::int32_t TaxonBId = -1;
  std::string TaxonA;
  std::string TaxonB;
  bool IsEditing = false;
  std::int32_t NoOfTaxa = 0;
  std::int32_t TreeViewNodeId = -1;
  bool IsSamplingTime = false;
  bool IsValid = true;
  bool IsSelected = true;

  void Assign(const TCalibrationTime& other);

  std::string GetMrcaName() const;
  std::string GetCalibrationName() const;
  std::string GetNodeLabel() const;
  int GetTreeViewNodeIndex() const;
  int GetTreeViewNodeId() const;
  void SetTreeViewNodeId(int id);
  void SetCalibrationName(const std::string& name) { CalibrationName = name; }
  void SetCalibrationCategory(TCalibrationCategory category) { Category = category; }

  std::string GetCalibrationString() const;
  std::string GetMrcaCalibrationString() const;
  std::string GetSampleTimeString() const;
  std::string GetTaxaCalibrationString() const;

  // One binary record. Records of sessions older than the category version are read as
  // divergence-time calibrations; the writer writes the layout of SessionVersion. Both return
  // false on any error; a failed read leaves this calibration unchanged.
  bool WriteToFile(TBinaryWriter& f, int sessionVersion = CALIBRATION_CATEGORY_SESSION_VERSION) const;
  bool ReadFromFile(TBinaryReader& f, int sessionVersion = CALIBRATION_CATEGORY_SESSION_VERSION);

 private:
  std::string TimeString() const;
  std::string NameString() const;
};

// Owning list of calibrations.
using TCalibrationList = std::vector<std::unique_ptr<TCalibrationTime>>;
using T2DArrayOfCalibrationtime = std::vector<TArrayOfCalibrationTime>;

class TCalibrationReader {
 public:
  explicit TCalibrationReader(int noOfTaxa) : FNoOfTaxa(noOfTaxa) {}

  // False when the file does not exist. A parse error raises and appends nothing.
  bool ReadCalibrations(const std::string& fileName, TCalibrationList& list);
  // Parses the stored file into Calibrations (replaced only when the whole file parsed).
  void ParseCalibrationFile(TCalibrationList& calibrations);
  // Parses calibration-file text; the same rules and messages as the file.
  static TCalibrationList ParseCalibrationText(const std::string& text, int noOfTaxa);

  int NoOfTaxa() const { return FNoOfTaxa; }
  const std::string& FileName() const { return FFileName; }

 private:
  int FNoOfTaxa;
  std::string FFileName;
};

// What the set needs of the analysis it belongs to.
class ICalibrationAnalysisInfo {
 public:
  virtual ~ICalibrationAnalysisInfo() = default;
  virtual int NoOfTaxa() const = 0;
  // The user's tree list, or null.
  virtual const TTreeList* MyOriTreeList() const = 0;
};

class TCalibrations {
 public:
  // Without a validator, the one of the installed factory.
  explicit TCalibrations(std::unique_ptr<TCalibrationsValidator> validator = nullptr);
  virtual ~TCalibrations();
  TCalibrations(const TCalibrations&) = delete;
  TCalibrations& operator=(const TCalibrations&) = delete;

  int GetCount() const { return static_cast<int>(FItems.size()); }
  TCalibrationTime* GetCalibration(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  int Add(std::unique_ptr<TCalibrationTime> calibration);
  void Delete(int index);
  void Clear();

  void SetInfo(const ICalibrationAnalysisInfo* analysisInfo);
  void SetTreeList(const TTreeList& list);
  TTreeList* GetTreeList() const { return FTreeList.get(); }
  void SetCalibrationCategory(TCalibrationCategory category) { Category = category; }
  bool GetIsSampleTimes() const { return Category == ccSamplingTime; }
  void Assign(const TCalibrations& other);

  // False for a missing file. A file that fails to parse, or whose calibrations would mix tip
  // dates with divergence times, raises and leaves the set as it was.
  bool LoadFromFile(const std::string& fileName);
  // Never raises: failures become Msg and a false result.
  bool Validate(std::string& msg);

  int GetNumValidCalibrations() const;
  void RemoveInvalid();
  // New copies of the valid and selected calibrations; the caller owns them.
  void GetValidCalibrations(TCalibrationList& list) const;
  void GetCalibrationKinds(bool& hasDivTimes, bool& hasSampleTimes) const;
  void GetCalibratedNodeIds(TArrayOfInteger& ids) const;
  void GetMinMaxTimes(TDivTimesArray& minTimes, TDivTimesArray& maxTimes, bool useAltIndex, int noOfOTUs) const;
  void GetSampleTimes(TDivTimesArray& times, const std::vector<std::string>& otuNames) const;
  // Calibrations gets one entry per name, null where the taxon has no date.
  void GetSampleTimeCalibrations(TDivTimesArray& times, TCalibrationList& calibrations,
                                 const std::vector<std::string>& otuNames) const;
  void ExportToStrings(std::vector<std::string>& lines) const;
  void ExportSelectedToStrings(std::vector<std::string>& lines) const;

  // The records in list order, without a count (the caller writes it).
  bool WriteToFile(TBinaryWriter& f, int sessionVersion = CALIBRATION_CATEGORY_SESSION_VERSION) const;
  // Appends Count records; when any fails the set stays as it was and the result is false.
  bool ReadFromFile(TBinaryReader& f, int count, int sessionVersion = CALIBRATION_CATEGORY_SESSION_VERSION);

  TCalibrationsValidator* Validator() const { return FValidator.get(); }

  bool IsValidated = false;
  TCalibrationCategory Category = ccDivergenceTime;
  bool UseAltNodeIndex = false;

 private:
  // Disables the calibrations the validator lists as invalid and rewrites Msg as their list.
  void DisableInvalidCalibrations(std::string& msg);
  // Copies of the valid and selected calibrations as a borrowed array for one check.
  TArrayOfCalibrationTime Borrow(const TCalibrationList& list) const;

  std::unique_ptr<TCalibrationReader> FReader;
  std::unique_ptr<TCalibrationsValidator> FValidator;
  TCalibrationList FItems;
  const ICalibrationAnalysisInfo* FAnalysisInfo = nullptr;
  std::unique_ptr<TTreeList> FTreeList;
};

// Calibrations on trees: node ids of internal nodes are internal indices of the tree (of the
// list's first tree), node ids of tip dates are taxon indices.
// Fills missing node ids by MRCA; true when any calibration then has a node id.
bool ResolveCalibrationNodeIds(const TTreeData& tree, TCalibrations& calibrations);
// Fills node id, taxon ids and names from names and labels; raises for unknown names.
void ResolveCalibrationNode(TTreeList& list, TCalibrationTime& calibration);
// ResolveCalibrationNode for every calibration; failures name the calibration.
void ResolveCalibrations(TTreeList& list, TCalibrations& calibrations);
bool FinalizeCalibration(TTreeList& list, TCalibrationTime& calibration);
void LabelCalibratedNodes(TTreeList& list, const TCalibrations& calibrations);

}  // namespace orva
