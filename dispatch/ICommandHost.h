#pragma once
// What the command processors reach outside the analysis: the active data, the preferences and
// user-tree steps, the questions they ask, the windows of other subsystems and the result
// windows. The program's host (ui/dispatch) works over the existing windows; the runner and the
// tests answer from a script. The processors start their threads only through the run registry
// (MRunRegistry.h) and record running analyses only in MRunningAnalyses.h, never through a host.

#include <memory>
#include <string>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MDistPack.h"
#include "analysis/options/MTreePack.h"

namespace orva {

class TD_InputDistdata;
class TD_InputSeqData;
class TEpThreadTerminator;
class TSequenceList;
class IResultPages;
class ITreeExplorer;

class ICommandHost {
 public:
  virtual ~ICommandHost() = default;

  // ---- the active data ----
  // The active sequence data (null when none); the active distance data (null when none).
  virtual TD_InputSeqData* ActiveSeqData();
  virtual TD_InputDistdata* ActiveDistData();
  virtual std::string ActiveDataFileName() = 0;
  virtual std::string ActiveDataTitle() = 0;
  // Marks every taxon of the active data used and fills the run's used taxa.
  virtual void UseAllTaxa(TAnalysisInfo& Info);

  // ---- the preferences and the user tree (TAnalysisInfo's own steps by default) ----
  // The preferences dialog; false when the user cancelled.
  virtual bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation);
  // The user tree of Info.UserTreeFile fitted to the used taxa; with TreeRequired no automatic
  // tree is offered, else AutomaticMethod builds one. False when the user refused.
  virtual bool LoadUserTreeFile(TAnalysisInfo& Info, TDistTreeDlgOption Operation, bool TreeRequired,
                                TTreeType AutomaticMethod);
  virtual void Use46SpeciesTree(TAnalysisInfo& Info);
  // The summary of a run that ended in failure is closed.
  virtual void FinishSummary(TAnalysisInfo& Info);

  // ---- questions ----
  // The taxa-and-groups dialog on its outgroup page with the used taxa; true when the user
  // pressed OK (the chosen taxa are then marked as outgroup in the active data).
  virtual bool SelectOutgroupTaxa(TAnalysisInfo& Info) = 0;
  // A one-line input box; false when cancelled. Value holds the start text and the answer.
  virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) = 0;
  // Lets the application process pending messages (no user input, so no command starts in the
  // middle of a launch). Headless hosts do nothing.
  virtual void ProcessMessages() {}

  // ---- windows of other subsystems ----
  // The personal-genome window's two search actions enabled again.
  virtual void EnableAncestorActions() {}
  // The file holding the placement mode's query (one sequence in FASTA format); empty when none
  // was named.
  virtual std::string PlacementQueryFile() { return {}; }
  // The placement mode's alignment of the query (Info's target) to each reference, the used taxa
  // of the active data in their order: MUSCLE (Profile: a profile alignment) or ClustalW. Entries
  // 2k and 2k+1 of the list are the aligned query and reference k. Raises when the aligner is not
  // available or a pair cannot be aligned. By default ClustalW runs in-process and MUSCLE, which
  // has no link in this build, is refused.
  enum TQueryAligner { qaMuscle, qaMuscleProfile, qaClustalW };
  virtual std::unique_ptr<TSequenceList> AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner);

  // The output dialog and caption of an EP run's outputs (none by default: nothing is written).
  virtual void SetUpEpOutputs(TEpThreadTerminator& /*Outputs*/) {}

  // ---- result windows ----
  // A new tree explorer (owned by the caller until adopted); null when the program has none.
  virtual std::unique_ptr<ITreeExplorer> NewTreeExplorer() = 0;
  // The explorer, now showing a result, belongs to the application (or the runner) from here.
  virtual void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) = 0;
  virtual IResultPages& ResultPages() = 0;
};

}  // namespace orva
