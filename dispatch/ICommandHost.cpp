/*
 * Gives the command host its default behaviour: the global active data, the analysis object's own
 * option and tree steps, and the alignment of a query to the references. Steps here that need
 * sequence data fetch it through the virtual ActiveSeqData, so a host that overrides it redirects
 * them as well. The alignment copies the run's used taxa into a fresh sequence list and hands it,
 * with the target's name and sequence, to the chosen aligner.
 */
#include "dispatch/ICommandHost.h"

#include "core/EOrvaError.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MOtuInfo.h"
#include "data/MD_Sequences.h"
#include "dispatch/MAnalysisSummary.h"
#include "dispatch/MMuscleAlign.h"
#include "engines/alignment/MAlnWorkSet.h"

namespace orva {

TD_InputSeqData* ICommandHost::ActiveSeqData() { return D_InputSeqData(); }

TD_InputDistdata* ICommandHost::ActiveDistData() { return D_InputDistData(); }

void ICommandHost::UseAllTaxa(TAnalysisInfo& Info) {
  // The flags are set before PrepareTaxaAndGroups, which fills the run's used taxa; without
  // sequence data only that call is made.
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

std::unique_ptr<TSequenceList> ICommandHost::AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner) {
  TD_InputSeqData* data = ActiveSeqData();
  if (Aligner == qaMuscleProfile) {
    // The profile is the references' own alignment, gaps and all.
    TSequenceList refs;
    // Without active data the residues are treated as DNA, here and for the other aligners below.
    refs.IsDNA = !data || data->IsNuc;
    for (const TOtuInfo* otu : Info.MyUsedOtuInfos) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = otu->Name;
      // A taxon without data still adds an empty sequence; skipping it would shift the later
      // references against their pair entries 2k and 2k+1.
      if (otu->Data) seq->SetSeqData(static_cast<const char*>(otu->Data));
      refs.Add(std::move(seq));
    }
    return MuscleProfileAlignPairs(refs, Info.NevrixTargetName, Info.NevrixTargetSequence, refs.IsDNA);
  }
  TAlignmentWorkSet work;
  work.Sequences->IsDNA = !data || data->IsNuc;
  work.Sequences->IsProteinCoding = false;
  // The references as the user typed them: the alignment's gaps are not the pair's.
  for (const TOtuInfo* otu : Info.MyUsedOtuInfos) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = otu->Name;
    std::string residues;
    // Data is read up to its zero byte, and AC--G T becomes ACGT.
    if (otu->Data)
      for (const char* c = static_cast<const char*>(otu->Data); *c; ++c)
        if (*c != '-' && *c != ' ') residues += *c;
    seq->SetSeqData(std::move(residues));
    work.Sequences->Add(std::move(seq));
  }
  if (Aligner == qaMuscle)
    return MusclePairwiseAlignPairs(*work.Sequences, Info.NevrixTargetName, Info.NevrixTargetSequence,
                                    work.Sequences->IsDNA);
  const TStringList settings{work.Sequences->IsDNA ? "DataType=DNA" : "DataType=Protein"};
  return work.ClustalPairwiseAlignPairs(Info.NevrixTargetName, Info.NevrixTargetSequence, settings);
}

}  // namespace orva
