#pragma once
// The command processors behind the analysis dispatcher: each entry of the dispatch table goes
// to its processor with the host the program (or the runner) installed. Entries whose processor
// is not built yet keep the dispatcher's refusal.

#include "analysis/options/IAnalysisRouter.h"

namespace orva {

class ICommandHost;

class TAnalysisRouter final : public IAnalysisRouter {
 public:
  explicit TAnalysisRouter(ICommandHost& Host);
  // Installs this router for its lifetime (the previous one comes back after).
  void Install();
  ~TAnalysisRouter() override;
  TAnalysisRouter(const TAnalysisRouter&) = delete;
  TAnalysisRouter& operator=(const TAnalysisRouter&) = delete;

  void ProcessDistTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessDistMatrixTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessParsimTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessMLTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessMLIQTreeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessDistCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessDisparityCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessMCLPatternCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessMLRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessSeqRelTimeLSCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessUserTreeRelTimeCommand(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void LaunchDatamonkeyCodonSelection(TDistTreeDlgOption Op, TProcessPack& Request) override;
  void ProcessTajimaNeutralityTest(TProcessPack& Request) override;
  void ProcessTajimaRelRateTest(TProcessPack& Request) override;
  void ProcessNevrixCommand(TProcessPack& Request) override;
  void ShowDistDataGroupAverages(TDistType Kind) override;

 private:
  ICommandHost& FHost;
  bool FInstalled = false;
  IAnalysisRouter* FPrevious = nullptr;
};

}  // namespace orva
