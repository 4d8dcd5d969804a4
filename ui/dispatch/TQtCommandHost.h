#pragma once
// The program's command host: the command processors reach the program's windows through it.
// Preferences, progress windows and message boxes come through their own seams (installed by
// the analysis road, MAnalysisRoad.h); this host adds the outgroup dialog, the one-line input box,
// letting pending messages run and the tree explorer windows, each kept until it is closed.
// Result pages are not built yet.

#include <QObject>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/ICommandHost.h"
#include "dispatch/MResultPages.h"

namespace orva {

class TQtCommandHost : public ICommandHost {
 public:
  TQtCommandHost();
  ~TQtCommandHost() override;
  TQtCommandHost(const TQtCommandHost&) = delete;
  TQtCommandHost& operator=(const TQtCommandHost&) = delete;

  std::string ActiveDataFileName() override;
  std::string ActiveDataTitle() override;
  // The live count of single-threaded likelihood runs goes to the preferences before they show.
  bool GetAnalysisOptions(TAnalysisInfo& Info, TDistTreeDlgOption Operation) override;
  // "Select Outgroup Taxa" with the used taxa; on OK with a usable choice the outgroup flags of
  // the used taxa become that choice, on OK without one they stay as they were.
  bool SelectOutgroupTaxa(TAnalysisInfo& Info) override;
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
  void ProcessMessages() override;
  // The placement mode's query file, named by whoever starts the placement (none by default).
  void SetPlacementQueryFile(std::string File) { FPlacementQueryFile = std::move(File); }
  std::string PlacementQueryFile() override { return FPlacementQueryFile; }
  // The host's aligners (ClustalW in this process; MUSCLE refused until its link exists) under a
  // wait cursor.
  std::unique_ptr<TSequenceList> AlignQueryToReferences(TNevrixAnalysisInfo& Info, TQueryAligner Aligner) override;
  std::unique_ptr<ITreeExplorer> NewTreeExplorer() override;
  // Keeps the window while it is open; a closed window is freed.
  void AdoptTreeExplorer(std::unique_ptr<ITreeExplorer> Explorer) override;
  IResultPages& ResultPages() override { return FPages; }
  // An EP run's outputs get the program's caption generator (the output dialog is the installed one).
  void SetUpEpOutputs(TEpThreadTerminator& Outputs) override;

 private:
  TResultPages FPages;
  std::string FPlacementQueryFile;
  // The context of the queued frees of closed windows: it goes after the windows (declared before
  // them), taking with it what is still queued, so nothing runs on a host that is gone.
  QObject FLifetime;
  std::vector<std::unique_ptr<ITreeExplorer>> FExplorers;
};

}  // namespace orva
