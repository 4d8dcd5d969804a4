/*
 * Runs a likelihood analysis on a worker thread and carries its progress, cancellation and failure
 * back to the main thread. Execute calls the derived class's Search and turns the way it ends into
 * a return value, the cancel flag or a stored exception text. BuildAnalyzer makes the model, the
 * optional user tree and the analyser from the analysis information, so it has to come before the
 * steps that use the analyser. MLTreeAnalyzer is the pointer the code works through;
 * FOwnedAnalyzer holds ownership only until StoreAnalyzerInRunState hands it to the run state.
 */
#include "engines/likelihood/MLTreeThread.h"

#include <algorithm>
#include <new>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MEngineSettings.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "core/MRuntimeProgress.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

// Why a user tree cannot be used: a taxon the data lack is named.
EOrvaError UserTreeError(const std::string& newick, const TStringList& taxa, const std::string& importError) {
  // Read again without the taxa list, so that the names are the tree's own and can be compared
  // with the data. The first unknown name wins over the import error, which wins over the general
  // message.
  TTreeList plain;
  if (plain.ImportFromNewick(newick, nullptr))
    for (const std::string& name : plain.OTUNames)
      if (std::find(taxa.begin(), taxa.end(), name) == taxa.end())
        return EOrvaError("The user tree names the taxon \"" + name + "\", which the data do not hold.");
  if (!importError.empty()) return EOrvaError("The user tree cannot be used: " + importError);
  return EOrvaError("The user tree is not a valid Newick tree.");
}

}  // namespace

// ---------------- TMLTreeThread ----------------

TMLTreeThread::TMLTreeThread(std::unique_ptr<TMLTreeAnalyzer> Analyzer)
    : LastProgressTime(std::chrono::steady_clock::now()), FOwnedAnalyzer(std::move(Analyzer)) {
  MLTreeAnalyzer = FOwnedAnalyzer.get();
}

// A derived class whose own members Search uses must stop the thread in its own destructor, as
// those members are already gone when this one runs.
TMLTreeThread::~TMLTreeThread() {
  // Execute uses this object's members: end it before they go.
  StopAndWait();
}

TAnalysisInfo& TMLTreeThread::Info() const {
  if (!AnalysisInfo) throw EOrvaError("The likelihood thread was started without its analysis information.");
  return *AnalysisInfo;
}

void TMLTreeThread::Execute() {
  // Failure is the preset, so each early return or throw below leaves 1; only a Search that ends
  // without a cancel or a stop sets 0.
  SetReturnValue(1);
  if (Terminated()) {
    IsCancelled = true;
    return;
  }
  try {
    Search();
    if (IsCancelled) Terminate();  // a cancel inside Search (silent abort caught there)
    if (Terminated())
      IsCancelled = true;
    else
      SetReturnValue(0);
  } catch (const EOrvaError& e) {
    if (IsSilentAbort(e)) {
      IsCancelled = true;
      Terminate();  // the outcome then says stopped, never finished
      return;
    }
    ExceptionName = e.ClassName();
    ExceptionMessage = e.Message();
    throw;  // the thread base records the failed outcome with class and message
  } catch (const std::bad_alloc&) {
    // This handler must stand before the one for std::exception, the base of bad_alloc, or it
    // would not be reached.
    ExceptionName = "EOutOfMemory";
    ExceptionMessage = "Out of memory";
    throw;
  } catch (const std::exception& e) {
    ExceptionName = "Exception";
    ExceptionMessage = e.what();
    throw;
  }
}

// With one unchanged text below 100 percent, reports at 0, 20 and 60 ms show the first and the
// third: 20 is under the interval, 60 is over it. A report that is dropped still returns the stop
// state, so the caller can stop between two shown reports.
bool TMLTreeThread::ReportSubProgress(int Progress, const std::string& StatusText) {
  // Each report waits for the main thread; the fits report far more often than a gauge can show,
  // so a report goes there only when its text changes, at the end, or after a short while.
  constexpr auto kSubReportInterval = std::chrono::milliseconds(50);
  const auto now = std::chrono::steady_clock::now();
  if (OnSubProgress && !Terminated() &&
      (now - FLastSubReport >= kSubReportInterval || Progress >= 100 || StatusText != FLastSubStatus)) {
    FLastSubReport = now;
    FLastSubStatus = StatusText;
    SubProgressPercent = Progress;
    SubProgressStatus = StatusText;
    Synchronize([this] { DoReportSubProgress(); });
  }
  return Terminated();
}

void TMLTreeThread::DoReportSubProgress() {
  if (OnSubProgress) IsCancelled = OnSubProgress(SubProgressPercent, SubProgressStatus);
  if (IsCancelled) Terminate();
}

void TMLTreeThread::UpdateRunStatus(const std::string& Name, const std::string& Value) {
  RunStatusName = Name;
  RunStatusValue = Value;
  // Tested here to spare the wait for the main thread, and again inside the call because the
  // dialog may have gone by the time it runs.
  if (!ProgressDlg) return;
  Synchronize([this] {
    if (!ProgressDlg) return;
    ProgressDlg->UpdateRunStatusInfo(RunStatusName, RunStatusValue);
    ProgressDlg->Refresh();
  });
}

std::string TMLTreeThread::LogLikelihoodText(double LogL) {
  // Written as a negation so that NaN, like zero and positive values, gives an empty text; the
  // caller then leaves the dialog's line as it was.
  if (!(LogL < -1e-12)) return {};
  return FloatToStrFixed(LogL, 12, 4);
}

// Expects a dialog; AnalyzerProgress tests for one before it reports.
void TMLTreeThread::DoOnProgress() {
  ProgressDlg->UpdateRunStatusInfo("Status", Status);
  ProgressDlg->UpdatePercentProgress(Progress);
  if (MLTreeAnalyzer && MLTreeAnalyzer->MLTree()) {
    const std::string text = LogLikelihoodText(MLTreeAnalyzer->GetLogLikelihood());
    if (!text.empty()) ProgressDlg->UpdateRunStatusInfo("Log Likelihood", text);
  }
  ProgressDlg->Refresh();
}

bool TMLTreeThread::AnalyzerProgress(int Progress, const std::string& StatusText) {
  this->Progress = Progress;
  Status = StatusText;
  if (ProgressDlg) {
    try {
      OnProgress(Progress);
    } catch (...) {
      // A failure to repaint never stops the analysis.
    }
  }
  return Terminated();
}

void TMLTreeThread::BuildAnalyzer(const std::function<void(TTreeList&)>& Mark) {
  BuildAnalyzer(Mark, SearchSettingsOf(Info()));
}

// The analyser is replaced last, so an exception on the way leaves the former one in place,
// although MyOriTreeList may already be new. Without a user tree that list stays empty and the
// analyser receives a null tree.
void TMLTreeThread::BuildAnalyzer(const std::function<void(TTreeList&)>& Mark, const TEngineSettings& Settings) {
  TAnalysisInfo& m = Info();
  if (!ModelFactory) throw EOrvaError("The likelihood thread was started without its model factory.");
  std::unique_ptr<TGammaRateVariationModel> model =
      ModelFactory(m, [this](int p, const std::string& s) { return ReportSubProgress(p, s); });
  if (!model) throw EOrvaError("No substitution model was made for the analysis.");
  model->OnProgress = [this](int p, const std::string& s) { return ReportSubProgress(p, s); };
  m.MyOriTreeList = std::make_unique<TTreeList>();
  std::unique_ptr<TTreeData> tree;
  if (m.MyTreePack && m.MyTreePack->ContainsTreeType(ttUserTree)) {
    TTreeList& list = *m.MyOriTreeList;
    if (!list.ImportFromNewick(m.UserTreeNewick, &m.MyTaxaNames) || list.Count() == 0)
      throw UserTreeError(m.UserTreeNewick, m.MyTaxaNames, list.ImportError());
    // Mark runs before the first tree is copied, so what it changes in that tree reaches the
    // analyser too.
    if (Mark) Mark(list);
    // Without statistics: support values would otherwise fix the branches they sit on.
    tree = std::make_unique<TTreeData>(m.NoOfSeqs, false, false, false);
    tree->Assign(*list.Items(0));
    tree->SetisStats(false);
    // Knowing all the tree's names is not enough: a tree of 9 taxa for 10 sequences is refused
    // here.
    if (tree->NoOfOTUs() != static_cast<int>(m.MySeqStrings.size()))
      throw EOrvaError("The user tree has " + std::to_string(tree->NoOfOTUs()) + " taxa, the data " +
                       std::to_string(m.MySeqStrings.size()) + ".");
  }
  FOwnedAnalyzer = std::make_unique<TMLTreeAnalyzer>(std::make_unique<TSeqStrings>(m.MySeqStrings), std::move(tree),
                                                     std::move(model), Settings);
  MLTreeAnalyzer = FOwnedAnalyzer.get();
}

// MLTreeAnalyzer still points to the same object afterwards, now owned by the run state. A second
// call, or one with an analyser this thread never owned, does nothing.
void TMLTreeThread::StoreAnalyzerInRunState() {
  if (!FOwnedAnalyzer) return;
  Info().MyMLAnalyzer.reset(FOwnedAnalyzer.release(), MLTreeAnalyzerOps());
}

void TMLTreeThread::ApplySearchSettings() {
  TAnalysisInfo& m = Info();
  // The analyser gets a pointer to the list, not a copy, so the analysis information must outlive
  // its use.
  MLTreeAnalyzer->OtuNames = &m.MyTaxaNames;
  if (m.MyTreePack) m.MyTreePack->SetMLInitialTreesMethod(m.MLInitialTreesMethod);
}

// Works through the plain pointer, so it also serves after ownership has moved to the run state.
// CheckCancel returns to its saved value while the others are cleared, and RuntimeProgress is
// cleared only if it is this thread's dialog.
void TMLTreeThread::DetachCallbacks() {
  TMLTreeAnalyzer* a = MLTreeAnalyzer;
  if (!a) return;
  a->CheckCancel = SavedCheckCancel;
  a->CheckAbortFunc = nullptr;
  if (a->MLTree()) a->MLTree()->CheckCancel = nullptr;
  if (a->GetModel()) a->GetModel()->OnProgress = nullptr;
  if (a->RuntimeProgress == ProgressDlg) a->RuntimeProgress = nullptr;
}

}  // namespace orva
