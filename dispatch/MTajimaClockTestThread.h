#pragma once
// Tajima's relative rate test for three sequences: A, B and the outgroup C. The site
// configurations of the three are counted, the changes unique to A are compared with those unique
// to B by a chi-square test (one degree of freedom, two when transitions and transversions are
// tested separately), and the page, export and summary lines are made in the main thread after
// the end.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/options/MDistPack.h"
#include "core/MORVAThread.h"
#include "dispatch/MTajimaNeutralityTestThread.h"

namespace orva {

class TAnalysisInfo;
class TAnalysisSummary;
class TLegendGenerator;
class TTajimaClockTestExport;

struct TTajimaClockCounts {
  std::int64_t m_iii = 0, m_ijk = 0, m_ijj = 0, m_iji = 0, m_iij = 0;
  std::int64_t ts_ijj = 0, ts_iji = 0, ts_iij = 0, tv_ijj = 0, tv_iji = 0, tv_iij = 0;
  double ChiSquare = 0;
  int DegFreedom = 0;
  double ChiSquareP = 0;
};

// (m1 - m2)^2 / (m1 + m2), 0 when both are 0.
double TajimaChiSquare(std::int64_t m1, std::int64_t m2);
// Whole differences when Component is gdAll or the data are amino acids, else transitions and
// transversions (nucleotide codes A 0, T 1, C 2, G 3). False when Progress asked to stop.
bool ComputeTajimaClockTest(const std::string& A, const std::string& B, const std::string& C, int L,
                            TDistType Component, bool Amino, TTajimaClockCounts& Counts,
                            const TTestProgress& Progress = {});
// The words for the component on the page ("All differences", ...) and its code ("gdAll", ...).
std::pair<std::string, std::string> TajimaChangesConsidered(TDistType Component);
// Whole differences are counted for this component.
bool TajimaWholeDifferences(TDistType Component, bool Amino);

class TTajimaClockTestThread : public TORVAThread {
 public:
  // Taxa: the names of A, B and C.
  TTajimaClockTestThread(std::unique_ptr<TAnalysisInfo> Info, std::vector<std::string> Taxa);
  ~TTajimaClockTestThread() override;

  void SetProgressEvent(TTestProgress Progress) { FProgress = std::move(Progress); }
  bool StopRequested() const { return FStopRequested; }
  bool Success() const { return FSuccess; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const TTajimaClockCounts& Counts() const { return FCounts; }
  TDistType Component() const { return FComponent; }
  bool IsAmino() const { return FAmino; }
  const std::vector<std::string>& Taxa() const { return FTaxa; }
  TAnalysisInfo* Info() const { return FInfo.get(); }

  // Main thread, after the end.
  std::string GetResultHtml();
  std::vector<std::pair<std::string, std::string>> NamedValues() const;
  std::vector<std::string> GetCaptionLines();
  std::unique_ptr<TTajimaClockTestExport> GetExport();
  void AddToSummary(TAnalysisSummary& Summary) const;

 protected:
  void Execute() override;

 private:
  std::unique_ptr<TLegendGenerator> BuildCaptionGenerator();

  std::unique_ptr<TAnalysisInfo> FInfo;
  std::vector<std::string> FTaxa;
  TTestProgress FProgress;
  bool FStopRequested = false;
  bool FSuccess = false;
  std::string FErrorMessage;
  TDistType FComponent = gdAll;
  bool FAmino = false;
  TTajimaClockCounts FCounts;
  std::string FChangeText;
};

}  // namespace orva
