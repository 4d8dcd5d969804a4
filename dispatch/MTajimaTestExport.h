#pragma once
// The spreadsheets of Tajima's tests: the neutrality test's one-row table and the relative rate
// test's counts, each with its caption on a second sheet. The threads fill them; the browser
// window that shows the page saves them in the type the user chose.

#include <string>
#include <vector>

#include "dispatch/MTestPages.h"
#include "dispatch/MTajimaClockTestThread.h"
#include "dispatch/MTajimaNeutralityTestThread.h"

namespace orva {

class TTajimaNeutralityTestExport final : public TTestMatrixExport {
 public:
  TTajimaNeutralityTestExport();
  void WriteResults(const TTajimaNeutralityStats& Stats, const std::vector<std::string>& Caption);
  // Output on, then SaveExport.
  void DoExport(int ExportType, std::string& FileName) override;
  void BuildWorkbook(bool OutputEnabled) override;
  std::string GetDefaultFileName() const override { return "tajima_neutrality_test"; }
};

class TTajimaClockTestExport final : public TTestMatrixExport {
 public:
  TTajimaClockTestExport();
  void WriteResults(const TTajimaClockCounts& Counts, TDistType Component, bool Amino,
                    const std::vector<std::string>& Caption);
  void DoExport(int ExportType, std::string& FileName) override;
  void BuildWorkbook(bool OutputEnabled) override;
  std::string GetDefaultFileName() const override { return "tajima_clock_test"; }
};

// The rows after the first four of the relative rate sheet: (label, count) by component.
std::vector<std::pair<std::string, std::int64_t>> TajimaClockUniqueRows(const TTajimaClockCounts& Counts,
                                                                         TDistType Component, bool Amino);

}  // namespace orva
