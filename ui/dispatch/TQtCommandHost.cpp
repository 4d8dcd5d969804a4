#include "ui/dispatch/TQtCommandHost.h"

#include <QApplication>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "analysis/options/IAnalysisPrefs.h"
#include "core/IUserDialogs.h"
#include "core/MSharedHelpers.h"
#include "data/MD_Sequences.h"
#include "data/MOtuInfo.h"
#include "dispatch/ITreeExplorer.h"
#include "dispatch/MRunningAnalyses.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TSelectOutgroupTaxaDlg.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {

namespace {

std::string UsedTaxonName(const TAnalysisInfo& Info, const TOtuInfo& Otu) {
  return Info.OtuInfoAccess.Name ? Info.OtuInfoAccess.Name(Otu) : Otu.Name;
}

}  // namespace

TQtCommandHost::TQtCommandHost() = default;
TQtCommandHost::~TQtCommandHost() = default;

std::string TQtCommandHost::ActiveDataFileName() { return GetActiveDataFileName(); }

std::string TQtCommandHost::ActiveDataTitle() { return GetActiveDataTitle(); }

bool TQtCommandHost::GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) {
  AnalysisPrefs().Model().Environment().NumSingleThreadMLRuns = RunningAnalyses().NumSingleThreadedMLAnalyses();
  return ICommandHost::GetAnalysisOptions(Info, Operation);
}

bool TQtCommandHost::SelectOutgroupTaxa(TAnalysisInfo& Info) {
  TSelectOutgroupTaxaDlg dlg(QApplication::activeWindow());
  QStringList names;
  for (const TOtuInfo* otu : Info.MyUsedOtuInfos) names << ToQString(UsedTaxonName(Info, *otu));
  dlg.SetTaxa(names);
  if (dlg.exec() != QDialog::Accepted) return false;
  if (!dlg.IsSelectionUsable()) return true;  // the caller finds no outgroup and says so
  const QStringList& chosen = dlg.OutgroupTaxa();
  const QSet<QString> outgroup(chosen.begin(), chosen.end());
  for (TOtuInfo* otu : Info.MyUsedOtuInfos) otu->IsOutgroup = outgroup.contains(ToQString(UsedTaxonName(Info, *otu)));
  return true;
}

bool TQtCommandHost::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  return orva::InputQuery(Caption, Prompt, Value);
}

void TQtCommandHost::ProcessMessages() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

std::unique_ptr<TSequenceList> TQtCommandHost::AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  return ICommandHost::AlignQueryToReferences(Info, Aligner);
}

std::unique_ptr<ITreeExplorer> TQtCommandHost::NewTreeExplorer() { return std::make_unique<TTreeViewForm>(); }

void TQtCommandHost::AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) {
  if (!Explorer) return;
  if (auto* window = dynamic_cast<TTreeViewForm*>(Explorer.get())) {
    // A closed window goes once its close has finished, not inside its own close event.
    window->OnClosed = [this, window] {
      QTimer::singleShot(0, [this, window] {
        auto it = std::find_if(FExplorers.begin(), FExplorers.end(),
                               [window](const std::unique_ptr<ITreeExplorer>& e) { return e.get() == window; });
        if (it != FExplorers.end()) FExplorers.erase(it);
      });
    };
  }
  FExplorers.push_back(std::move(Explorer));
}

}  // namespace orva
