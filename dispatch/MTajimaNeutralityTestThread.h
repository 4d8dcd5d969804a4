#pragma once
// Tajima's test of neutrality on the prepared sequences of a run: segregating sites, nucleotide
// (or amino-acid) diversity, Watterson's estimate and Tajima's D with its standard error. The
// thread computes; its completion handler (ProcessTestCmds.h) asks it for the result page, the
// spreadsheet export and the summary lines in the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/MORVAThread.h"

namespace orva {

class TAnalysisSummary;
class TLegendGenerator;
class TTajimaNeutralityTestExport;

// What the test found. The per-site count of differing pairs is C(m, 2) - sum C(c_k, 2) over the m
// sequences without a gap at the site and the counts c_k of its states: the same integers as a
// loop over all pairs.
struct TTajimaNeutralityStats {
  int n = 0, L = 0;
  std::int64_t PairCount = 0, Total = 0, S = 0;
  double pS = 0, pi = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, e1 = 0, e2 = 0, Theta = 0, Diff = 0, SE = 0, D = 0;
  // D is computed only when SE > 1e-11.
  bool HasD() const { return SE > 1e-11; }
};

// Percent done; true asks to stop.
using TTestProgress = std::function<bool(int Percent)>;

// Counts Seqs (L site codes each; GapCode: no datum) into Stats. False when Progress asked to stop.
// Raises "Floating point division by zero" for fewer than two sequences or no site.
bool ComputeTajimaNeutrality(const std::vector<std::string>& Seqs, int L, int GapCode, TTajimaNeutralityStats& Stats,
                             const TTestProgress& Progress = {});
// The named values of the result page, in page order.
std::vector<std::pair<std::string, std::string>> TajimaNeutralityNamedValues(const TTajimaNeutralityStats& Stats,
                                                                            bool Amino,
                                                                            const std::string& CodonPositions);

class TTajimaNeutralityTestThread : public TORVAThread {
 public:
  explicit TTajimaNeutralityTestThread(std::unique_ptr<TAnalysisInfo> Info);
  ~TTajimaNeutralityTestThread() override;

  TTestProgress ProgressCallback;
  bool StopRequested() const { return FStopRequested; }
  bool Success() const { return FSuccess; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const TTajimaNeutralityStats& Stats() const { return FStats; }
  TAnalysisInfo* Info() const { return FInfo.get(); }
  std::unique_ptr<TAnalysisInfo> TakeInfo() { return std::move(FInfo); }
  bool IsAmino() const;

  // Main thread, after the end.
  std::string GetResultHtml();
  std::vector<std::pair<std::string, std::string>> NamedValues() const;
  // A new export holding the results (the caller owns it).
  std::unique_ptr<TTajimaNeutralityTestExport> GetExport();
  void AddToSummary(TAnalysisSummary& Summary) const;

 protected:
  void Execute() override;

 private:
  bool CallProgress(int Percent);

  std::unique_ptr<TAnalysisInfo> FInfo;
  bool FStopRequested = false;
  bool FSuccess = true;
  std::string FErrorMessage;
  TTajimaNeutralityStats FStats;
  std::unique_ptr<TLegendGenerator> FCaption;
};

}  // namespace orva
