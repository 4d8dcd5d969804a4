#pragma once
// The spreadsheet of the likelihood test of the molecular clock: the log likelihoods, parameter
// counts and rate-variation parameters with and without the clock, and the caption as a note.

#include <string>
#include <vector>

#include "dispatch/MTestPages.h"

namespace orva {

class TAnalysisInfo;
class TModelInfoList;

class TClockTestExport final : public TTestMatrixExport {
 public:
  TClockTestExport();
  // Models: item 0 without the clock, item 1 with it.
  void WriteClockTestTable(const TAnalysisInfo& Info, const TModelInfoList& Models,
                           const std::vector<std::string>& Caption);
  void DoExport(int ExportType, std::string& FileName) override;
  void BuildWorkbook(bool OutputEnabled) override;
  std::string GetDefaultFileName() const override { return "molecular_clock_test"; }
};

// The parameters of the clock model counted as the page shows them: its own count less the taxa
// of the first tree, plus 2.
int ClockModelParams(const TAnalysisInfo& Info, int ClockModelParams);

}  // namespace orva
