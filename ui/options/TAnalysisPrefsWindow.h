#pragma once
// The analysis preferences window behind the run state's preferences seam: the configuration and
// the queries are the window's model; showing is the window's modal loop (or, in a session
// self-test, its OK without a loop). Installed for its lifetime.

#include "analysis/options/IAnalysisPrefs.h"

namespace orva {

class TAnalysisPrefDlg;

class TAnalysisPrefsWindow final : public IAnalysisPrefs {
 public:
  explicit TAnalysisPrefsWindow(TAnalysisPrefDlg& dlg);
  ~TAnalysisPrefsWindow() override;
  TAnalysisPrefsWindow(const TAnalysisPrefsWindow&) = delete;
  TAnalysisPrefsWindow& operator=(const TAnalysisPrefsWindow&) = delete;

  TAnalysisPrefsModel& Model() override;
  void SetRequest(TProcessPack* request) override;
  void SetNoOfTaxa(int) override {}
  TModalResult ShowModal() override;
  bool RunOkWithoutUser() override;

 private:
  TAnalysisPrefDlg& FDlg;
  IAnalysisPrefs* FPrevious = nullptr;
};

}  // namespace orva
