#pragma once
// The result pages and tables (caption templates in a browser window, spreadsheet tables) that
// the terminators call for results without a tree window. Each takes the finished run over and
// frees it at the end. The result viewers implement them; until then the program's host frees
// the run, and the runner and tests record what they are given.

#include <memory>

namespace orva {

struct TAnalysisRun;
class TCorrelationTest;

class IResultPages {
 public:
  virtual ~IResultPages() = default;
  virtual void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) = 0;
  virtual void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) = 0;
  virtual void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> Run) = 0;
  virtual void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> Run) = 0;
  virtual void ShowModelTestResult(std::unique_ptr<TAnalysisRun> Run) = 0;
  virtual void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> Run) = 0;
};

// Pages that show nothing: each frees the run it is given.
class TNoResultPages : public IResultPages {
 public:
  void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowModelTestResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> Run) override;
};

}  // namespace orva
