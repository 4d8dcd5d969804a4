#pragma once
// The timetree workbook: the node table of a relative-time computation (relative, calibrated or
// tip-dated) as one worksheet "Timetree", and the caption as a worksheet "Caption" when there is
// one. The computer fills its builder whenever it writes a node table or reads a session.

#include <memory>
#include <string>
#include <vector>

#include "engines/timetree/MRelTimeTreeNode.h"

namespace orva {

class TExcelWrite;
class TReltimeComputer;

class TReltimeExportBuilder {
 public:
  enum TExportKind { ekCalibrated = 0, ekRelTime = 1, ekSampleTimes = 2 };

  TReltimeExportBuilder();
  ~TReltimeExportBuilder();
  TReltimeExportBuilder(const TReltimeExportBuilder&) = delete;
  TReltimeExportBuilder& operator=(const TReltimeExportBuilder&) = delete;

  // The computer and the nodes are borrowed and must outlive the next GetSpreadsheet; the names,
  // labels (null for none) and time arrays are copied.
  void InitCalibrated(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                      const TRelTimeTreeNodeArray& nodes, const std::vector<std::string>* nodeLabels,
                      bool noDataCoverage, const std::vector<double>& minTimes, const std::vector<double>& maxTimes);
  void InitSampleTimes(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                       const TRelTimeTreeNodeArray& nodes, const std::vector<std::string>* nodeLabels,
                       bool noDataCoverage, const std::vector<double>& sampleTimes);
  void InitRelTime(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
                   const TRelTimeTreeNodeArray& nodes, const std::vector<std::string>* nodeLabels,
                   bool noDataCoverage);
  void SetCaption(const std::vector<std::string>& lines) { FCaption = lines; }

  // A new workbook; the caller owns it. Raises before any Init.
  std::unique_ptr<TExcelWrite> GetSpreadsheet();

  bool IsInitialized() const { return FIsInitialized; }
  int ExportKind() const { return FExportKind; }

 private:
  void Init(const TReltimeComputer* computer, const std::vector<std::string>& taxonNames,
            const TRelTimeTreeNodeArray& nodes, const std::vector<std::string>* nodeLabels, bool noDataCoverage,
            int kind);
  std::vector<std::string> Headers() const;
  void TaxonRow(TExcelWrite& w, int index) const;
  void InternalRow(TExcelWrite& w, int index) const;

  const TReltimeComputer* FComputer = nullptr;
  TRelTimeTreeNodeArray FNodes;
  bool FNoDataCoverage = false;
  std::vector<std::string> FTaxonNames;
  std::vector<std::string> FNodeLabels;
  std::vector<std::string> FCaption;
  std::vector<double> FMinTimes;
  std::vector<double> FMaxTimes;
  std::vector<double> FSampleTimes;
  int FExportKind = ekRelTime;
  std::unique_ptr<TExcelWrite> FWriter;
  bool FIsInitialized = false;
};

}  // namespace orva
