#pragma once
// The plain-text record of one analysis run saved beside its results: what was analysed, with
// which settings, how long it took, how much memory it used, and the key numbers and messages the
// analysis produced. The run state owns it; the preferences step fills the settings, the analysis
// code the values and messages, the completion handler finishes it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/KeywordConsts.h"

namespace orva {

class TAnalysisSummary {
 public:
  using TClock = std::chrono::system_clock;

  // Sets AnalysisSetting text "name-value" as "name=value"; a text that does not split into
  // exactly two non-blank pieces at '-' is skipped.
  void AddAnalysisSetting(const std::string& Setting);
  // "name" padded to 40 characters + "= " + value.
  void AddCalculatedValue(const std::string& Name, const std::string& Value);
  void AddTestStatistic(const std::string& Name, const std::string& Value);
  // The first call puts the four caption header lines in front; every line is prefixed "; ".
  void AddCaption(const std::vector<std::string>& Lines);
  void AddMessage(const std::string& Message);
  // End time now; taxa, sites and the first tree's sum of branch lengths from the run.
  void FinishSummary(const TAnalysisInfo& Info);
  std::string GetDataTypeName() const;
  // Raises when a number is not a number or the memory query fails.
  std::vector<std::string> BuildSummaryLines() const;

  TClock::time_point StartTime = TClock::now();
  TClock::time_point EndTime{};
  int NumTaxa = 0;
  int NumSites = 0;
  std::string DataFileName;
  TSnTokenCode DataType = snNoToken;
  std::unique_ptr<std::vector<std::string>> ModelInfoWithoutClock, ModelInfoWithClock;
  double SumOfBranchLengths = -1;
  std::unique_ptr<std::vector<std::string>> CalculatedValues, TestStatistics, CaptionLines, Messages;
  std::int64_t MLMemoryRequired = -1;
  std::vector<std::string> AnalysisSettings;
  // The peak working set in MiB; the process's own unless a test stands one in.
  double (*PeakMemoryMB)() = nullptr;

 private:
  std::vector<std::string> HeaderLines() const;
};

// How the run state reaches, frees and copies its summary.
TAnalysisSummaryAccess AnalysisSummaryAccess();
TForeignOps<TAnalysisSummary> AnalysisSummaryOps();
// Gives Info a new summary with the access above.
void AttachAnalysisSummary(TAnalysisInfo& Info);
// Every new run state gets a summary from here on.
void InstallAnalysisSummaryFactory();

}  // namespace orva
