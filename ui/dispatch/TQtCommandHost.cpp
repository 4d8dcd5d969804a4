/*
 * Carries out command requests that need the Qt application: wait cursor, event processing,
 * dialogs and tree windows. Option gathering and query alignment are prepared here and then handed
 * to the ICommandHost base. Outgroup picking runs a modal dialog on the active data and copies the
 * result to the run's taxa. Tree explorers handed over are kept in FExplorers, which owns them
 * until their window closes.
 */
#include "ui/dispatch/TQtCommandHost.h"

#include <QApplication>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "analysis/options/IAnalysisPrefs.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MSharedHelpers.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_Sequences.h"
#include "data/MOtuInfo.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MRunningAnalyses.h"
#include "engines/timetree/threads/MEpThreadTerminator.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {

TQtCommandHost::TQtCommandHost() = default;
TQtCommandHost::~TQtCommandHost() = default;

std::string TQtCommandHost::ActiveDataFileName() { return GetActiveDataFileName(); }

std::string TQtCommandHost::ActiveDataTitle() { return GetActiveDataTitle(); }

bool TQtCommandHost::GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) {
  // Must precede the base call, so that the options are gathered with the current count of
  // single-threaded ML runs.
  AnalysisPrefs().Model().Environment().NumSingleThreadMLRuns = RunningAnalyses().NumSingleThreadedMLAnalyses();
  return ICommandHost::GetAnalysisOptions(Info, Operation);
}

bool TQtCommandHost::SelectOutgroupTaxa(TAnalysisInfo& Info) {
  // The taxa and groups dialog of the active data on its outgroup page, with the used taxa.
  auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
  // Holds a dialog only when there is no shared one to borrow; it is then freed on return.
  std::unique_ptr<TTaxaGpsDlg> own;
  TTaxaGpsDlg* dlg = windows != nullptr ? windows->TaxaGpsDlg() : nullptr;
  if (dlg == nullptr) {
    own = std::make_unique<TTaxaGpsDlg>(QApplication::activeWindow());
    dlg = own.get();
  }
  // Without an explorer the dialog's display order has no state to go to: a plain record takes it.
  TPlainSeqDisplayState order;
  // True only if neither a sequence nor a distance display state is installed, so an installed one
  // is never replaced.
  const bool noState = InstalledSeqDisplayState() == nullptr && InstalledDistDisplayState() == nullptr;
  if (noState) SetSeqDisplayState(&order);
  dlg->FillGroupTree(true);
  dlg->ShowOutgroupPage();
  dlg->SaveOutgroupOnClose() = true;
  const bool accepted = dlg->exec() == QDialog::Accepted;
  // A borrowed dialog outlives this call, so its flag and page are put back whether or not the
  // user accepted.
  dlg->SaveOutgroupOnClose() = false;
  dlg->ShowGroupsPage();
  // The record is a local of this function; the global pointer must not outlast it.
  if (noState) SetSeqDisplayState(nullptr);
  if (!accepted) return false;
  // The dialog flags the active data's taxa; the run's used taxa follow them (by record, else by name).
  QSet<QString> outgroup;
  QSet<const TOtuInfo*> records;
  if (const TAllOtuInfo* all = dlg->GetOtuInfos())
    for (int i = 0; i < all->NoOfOtus(); ++i)
      if (const TOtuInfo* o = all->Otu(i); o != nullptr && o->IsOutgroup) {
        outgroup.insert(ToQString(o->Name));
        records.insert(o);
      }
  // Overwrites every flag: with A and B picked, a used taxon C loses an earlier outgroup mark. An
  // empty pick clears them all.
  for (TOtuInfo* otu : Info.MyUsedOtuInfos)
    otu->IsOutgroup = records.contains(otu) || outgroup.contains(ToQString(otu->Name));
  return true;
}

bool TQtCommandHost::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  // The qualifier picks the free function; without it the method would call itself.
  return orva::InputQuery(Caption, Prompt, Value);
}

void TQtCommandHost::ProcessMessages() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

std::unique_ptr<TSequenceList> TQtCommandHost::AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor after the base call has returned, and also when it throws.
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  return ICommandHost::AlignQueryToReferences(Info, Aligner);
}

void TQtCommandHost::SetUpEpOutputs(TEpThreadTerminator& Outputs) {
  Outputs.LegendGenerator = []() -> std::unique_ptr<ILegendGenerator> { return std::make_unique<TLegendGenerator>(); };
}

std::unique_ptr<ITreeExplorer> TQtCommandHost::NewTreeExplorer() { return std::make_unique<TTreeViewForm>(); }

void TQtCommandHost::AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) {
  if (!Explorer) return;
  if (auto* window = dynamic_cast<TTreeViewForm*>(Explorer.get())) {
    // A closed window goes once its close has finished, not inside its own close event.
    window->OnClosed = [this, window] {
      // FLifetime as context drops the pending call if the host goes first. The search by address
      // makes a second close harmless, since nothing is found then.
      QTimer::singleShot(0, &FLifetime, [this, window] {
        auto it = std::find_if(FExplorers.begin(), FExplorers.end(),
                               [window](const std::unique_ptr<ITreeExplorer>& e) { return e.get() == window; });
        if (it != FExplorers.end()) FExplorers.erase(it);
      });
    };
  }
  FExplorers.push_back(std::move(Explorer));
}

}  // namespace orva
