/*
 * Runs the model test on a worker thread. Search has Initialize build the analyzer and hook its
 * cancel callback, then passes it to RunModelTest, which must be set by then. The hooked callback
 * leads the analyzer's progress into AnalyzerProgress, while DoOnProgress puts the percentage,
 * status and log likelihood into the dialog.
 */
#include "engines/likelihood/MModelTestThread.h"

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MProteinModels.h"

namespace orva {

// ---------------- TModelTestThread ----------------

TModelTestThread::TModelTestThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer, int NoOfThreads)
    : TMLTreeThread(std::move(Analyzer)), NoOfThreads(NoOfThreads) {}

// The wait belongs here, while RunModelTest and this class's overrides still exist for a worker
// that is running.
TModelTestThread::~TModelTestThread() { StopAndWait(); }

bool TModelTestThread::Initialize() {
  TAnalysisInfo& m = Info();
  // The candidates' category count is the analysis option, whatever the run's own model uses.
  BuildAnalyzer(nullptr, ModelTestSettingsOf(m));
  TMLTreeAnalyzer& a = *MLTreeAnalyzer;
  SavedCheckCancel = a.CheckCancel;
  a.CheckCancel = [this](int p, const std::string& s) { return AnalyzerProgress(p, s); };
  UpdateRunStatus("Status", "Making initial tree");
  StoreAnalyzerInRunState();
  a.OtuNames = &m.MyTaxaNames;
  if (m.MyTreePack) m.MyTreePack->SetMLInitialTreesMethod(m.MLInitialTreesMethod);
  a.RuntimeProgress = ProgressDlg;
  return true;
}

void TModelTestThread::Search() {
  LastProgressTime = std::chrono::steady_clock::now();
  // Stands before Initialize so that its destructor also runs when a later line throws.
  const TDetachGuard detach{*this};
  if (!Initialize()) throw EOrvaError("Failed to initialize TModelTestThread");
  if (!RunModelTest) throw EOrvaError("The model test is not available in this build.");
  // The cast gives null, and so false, for a null model too.
  const bool protein = dynamic_cast<TProteinMatrixModel*>(MLTreeAnalyzer->GetModel()) != nullptr;
  RunModelTest(*MLTreeAnalyzer, protein, NoOfThreads);
}

void TModelTestThread::DoOnProgress() {
  ProgressDlg->UpdatePercentProgress(Progress);
  ProgressDlg->UpdateRunStatusInfo("Status", Status);
  if (MLTreeAnalyzer && MLTreeAnalyzer->MLTree()) {
    const std::string text = LogLikelihoodText(MLTreeAnalyzer->GetLogLikelihood());
    if (!text.empty()) ProgressDlg->UpdateRunStatusInfo("Log Likelihood", text);
  }
  ProgressDlg->Refresh();
}

}  // namespace orva
