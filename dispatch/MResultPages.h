#pragma once
// The table half of the result display: likelihood and rate-correlation results without a tree
// window become a caption page in a browser window (with the export the window keeps), or a
// table written in the output format the user chooses (position-by-position rates). Each page is
// built apart from its showing, so the runner and tests read the same page the window shows.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/IResultPages.h"
#include "dispatch/MTestPages.h"

namespace orva {

class TAnalysisInfo;
class TCorrelationTest;
class TExcelWrite;
class TModelInfo;

// A page: its template, HTML, named values, export (may be null) and caption as plain lines.
struct TResultPage {
  std::string Template, Html;
  TNamedValues Values;
  std::unique_ptr<TTestMatrixExport> Export;
  std::vector<std::string> CaptionLines;
};

// 1 when A's BIC is larger, -1 when smaller, 0 when equal or not comparable.
int CompareModelsByBIC(const TModelInfo& A, const TModelInfo& B);
// The fitted models of the analyser, smallest BIC first; equal BICs keep the analyser's order.
std::vector<const TModelInfo*> ModelsByBIC(const TAnalysisInfo& Info);
std::string TreeUsedString(const TAnalysisInfo& Info);

TResultPage BuildCorrTestPage(const TAnalysisInfo& Info, const TCorrelationTest& Test, bool IsML);
TResultPage BuildClockTestPage(const TAnalysisInfo& Info);
TResultPage BuildSubstitutionPatternPage(const TAnalysisInfo& Info);
TResultPage BuildModelTestPage(const TAnalysisInfo& Info);

// ---- position-by-position rates ----
// False when an XLS file cannot take the table (more than 32760 sites, or more than 250 taxa in
// the first tree).
bool SiteRatesXlsAllowed(const TAnalysisInfo& Info);
// The cells of the table: the category rates, each site's number in the full alignment, its rate
// relative to the mean, and the probabilities of the K categories (then the invariant class) of
// every site, K + 1 per site.
struct TSiteRatesData {
  bool Invar = false;
  std::vector<double> CategoryRates;
  std::vector<std::int32_t> SiteNumbers;
  std::vector<double> RelRates;
  std::vector<double> Probs;
};
// The header rows and one row per site into sheet 0 of W, the most probable class of each site
// framed, a frame round the table.
void WriteSiteRatesSheet(const TSiteRatesData& Data, TExcelWrite& W, const std::function<void(int)>& Progress = {});
// The table "Data" (and its caption on "Caption") into W; Progress gets the percent done.
void WriteSiteRatesTable(const TAnalysisInfo& Info, TExcelWrite& W, const std::function<void(int)>& Progress = {});
// The table written in ExportType (2 shown as text, 3 text file, 4/5 CSV, 6-9 and 11/12 workbooks)
// to FileName; ShowText receives the shown text lines. Raises "Unable to write position by
// position rates: " + the reason.
void WriteSiteRatesOutput(const TAnalysisInfo& Info, int ExportType, const std::string& FileName,
                          const std::function<void(int)>& Progress = {});

// The routines of the result display over a browser window, the output prompt and the editor.
class TResultPages final : public IResultPages {
 public:
  void ShowCorrTestMLResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowCorrTestBLenResult(std::unique_ptr<TAnalysisRun> Run, std::unique_ptr<TCorrelationTest> Test) override;
  void ShowMLClockTestResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowSubstitutionPatternResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowModelTestResult(std::unique_ptr<TAnalysisRun> Run) override;
  void ShowSiteRatesResult(std::unique_ptr<TAnalysisRun> Run) override;
};

}  // namespace orva
