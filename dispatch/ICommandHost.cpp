#include "dispatch/ICommandHost.h"

#include "core/EOrvaError.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "dispatch/MAnalysisSummary.h"

namespace orva {

TD_InputSeqData* ICommandHost::ActiveSeqData() { return D_InputSeqData(); }

TD_InputDistdata* ICommandHost::ActiveDistData() { return D_InputDistData(); }

void ICommandHost::UseAllTaxa(TAnalysisInfo& Info) {
  if (TD_InputSeqData* seq = ActiveSeqData(); seq && seq->OtuInfos) {
    for (int i = 0; i < seq->OtuInfos->NoOfOtus(); ++i) seq->OtuInfos->Otu(i)->IsUsed = true;
  }
  Info.PrepareTaxaAndGroups(Info.InitialUsrOperation);
}

bool ICommandHost::GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) {
  return Info.GetAnalysisOptions(Operation);
}

bool ICommandHost::LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool TreeRequired,
                                    TTreeType AutomaticMethod) {
  return Info.LoadUserTreeFile(Operation, Info.UserTreeFile, TreeRequired, AutomaticMethod, nullptr, Info.ProgressWindow);
}

void ICommandHost::Use46SpeciesTree(TAnalysisInfo& Info) { Info.Use46SpeciesTree(); }

void ICommandHost::FinishSummary(TAnalysisInfo& Info) {
  if (Info.AnalysisSummary) Info.AnalysisSummary.get()->FinishSummary(Info);
}

void ICommandHost::AlignQueryToReferences(TNevrixAnalysisInfo&, TQueryAligner) {
  throw EOrvaError("Nevrix analysis is not yet supported for the visual version of ORVA.");
}

}  // namespace orva
